#version 120
#line 9223372036854775807
#extension GL_ARB_shader_texture_lod : enable
uniform sampler2D s;
void main() { gl_FragColor = texture2D(s, vec2(0.5)); }
