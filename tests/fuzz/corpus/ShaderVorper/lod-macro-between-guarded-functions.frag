#version 120
#ifdef GL_ARB_shader_texture_lod
#extension GL_ARB_shader_texture_lod : enable
uniform sampler2D sInput0;
vec4 near(vec2 uv) { return texture2D(sInput0, uv); }
#define TAP(s, p) texture2DLod(s, p, 0.0)
vec4 far(vec2 uv) { return texture2D(sInput0, uv.yx) * 0.5 + TAP(sInput0, uv) * 0.5; }
#else
#define TAP(s, p) texture2D(s, p)
uniform sampler2D sInput0;
vec4 near(vec2 uv) { return texture2D(sInput0, uv); }
vec4 far(vec2 uv) { return texture2D(sInput0, uv.yx); }
#endif
void main() { gl_FragColor = mix(near(gl_TexCoord[0].st), far(gl_TexCoord[0].st), 0.25); }
