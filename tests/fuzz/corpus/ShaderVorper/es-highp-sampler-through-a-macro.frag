#version 100
precision mediump float;
#define SAMPLE(T, UV) texture2D(T, UV)
uniform highp sampler2D sInput0;
uniform vec2 resolution;
void main()
{
    vec2 uv = gl_FragCoord.xy / resolution;
    gl_FragColor = fract(SAMPLE(sInput0, uv) * 37.0) * 0.5 + SAMPLE(sInput0, uv.yx) * 0.5;
}
