// Second pass: the palette colours over the levelled image by Strength percent, premultiplied again
// for the host.
uniform sampler2D sGraded;
uniform sampler2D sPalette;
uniform bool UsePalette;
uniform float Strength;

void main()
{
    vec4 graded = texture2D(sGraded, gl_TexCoord[0].xy);
    vec3 colour = graded.rgb;
    if (UsePalette)
    {
        vec3 palette = texture2D(sPalette, gl_TexCoord[0].xy).rgb;
        // At full strength the palette colour as it is, not a mix that may round it.
        if (Strength >= 100.0)
            colour = palette;
        else
            colour = mix(colour, palette, clamp(Strength / 100.0, 0.0, 1.0));
    }
    float alpha = graded.a;
    // Opaque pixels stay as they are: a 16-bit layer's opaque alpha reaches the shaders as
    // 65534/65535 (the host's white widened), and multiplying by it would darken every palette
    // colour by a step.
    if (alpha < 0.9999)
        colour *= alpha;
    gl_FragColor = vec4(colour, alpha);
}
