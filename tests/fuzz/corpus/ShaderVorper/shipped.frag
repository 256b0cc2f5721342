// Levels gain, then a tint towards TintColour by Amount percent. Pixels are premultiplied, so no
// colour channel may rise above alpha.
uniform sampler2D sInput0;
uniform float Amount;
uniform float Gain;
uniform vec4 TintColour;

void main()
{
    vec4 source = texture2D(sInput0, gl_TexCoord[0].xy);
    vec3 levels = min(source.rgb * Gain, vec3(source.a));
    vec3 tinted = mix(levels, levels * TintColour.rgb, clamp(Amount / 100.0, 0.0, 1.0));
    gl_FragColor = vec4(tinted, source.a);
}
