void main_() {} vec4 my_texture2D(vec2 p) { return vec4(p, 0.0, 1.0); }
// texture2D( main( textureCube
void main(void){gl_FragColor=my_texture2D(vec2(0.0));}