#define texture2D(s, p) texture2DLod(s, p, 0.0)
#define SKY(d) textureCube(env, d)
uniform sampler2D sInput0;
uniform samplerCube env;
void main()
{
    gl_FragColor = texture2DLod(sInput0,
#ifdef FLIP
        vec2(gl_TexCoord[0].x, 1.0 - gl_TexCoord[0].y));
#elif defined(NEVER)
        f(
#else
        gl_TexCoord[0].xy);
#endif
    gl_FragColor += SKY(vec3(1.0)) + textureCubeLod(env, vec3(1.0), 0.0);
}
Texel texture2D(sampler2D s, vec2 p, float w);
