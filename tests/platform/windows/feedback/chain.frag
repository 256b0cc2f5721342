uniform sampler2D sInput0;
uniform sampler2D sPrevious;
void main()
{
    vec4 now = texture2D(sInput0, gl_TexCoord[0].xy);
    vec4 before = texture2D(sPrevious, gl_TexCoord[0].xy);
    gl_FragColor = vec4(0.5 * before.r + 0.0625, 0.5 * (now.g + before.g), now.b, now.a);
}
