#version 120
#define TAP(uv) \
    texture2D(s, uv)
#line 100
#ifdef GL_ARB_shader_texture_lod
#extension GL_ARB_shader_texture_lod : enable
uniform lowp sampler2D s;
void main() { gl_FragColor = texture2DLod(s, vec2(0.5), 0.0) + TAP(vec2(0.5)); }
#else
uniform sampler2D s;
void main() { gl_FragColor = texture2D(s, vec2(0.5)); }
#endif
