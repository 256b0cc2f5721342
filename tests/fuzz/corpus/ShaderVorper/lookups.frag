uniform sampler2D s; uniform samplerCube env;
void main() {
  vec4 a = texture2D(s, gl_TexCoord[0].st);
  vec4 b = texture2DLod(s, vec2(0.5), 2.0);
  vec4 c = textureCube(env, vec3(1.0, 0.0, 0.0));
  gl_FragColor = a + b + c;
}
