// First pass: levels, then a tint, written as straight (not premultiplied) colour so that the
// palette stage matches the colours a pixel shows, whatever its opacity.
uniform sampler2D sInput0;
uniform float InputBlack;
uniform float InputWhite;
uniform float Gamma;
uniform float TintAmount;
uniform vec4 TintColour;
// Subtracted from the result: the Bayer maps dither a frame lowered by the mean offset they add.
uniform float Offset;

void main()
{
    vec4 source = texture2D(sInput0, gl_TexCoord[0].xy);
    float alpha = source.a;
    // Opaque pixels are taken as they are: 16-bit white reaches the shader as 65534/65535, and
    // dividing by that would brighten every opaque pixel by a step.
    vec3 straight = source.rgb;
    if (alpha <= 0.0)
        straight = vec3(0.0);
    else if (alpha < 0.9999)
        straight = source.rgb / alpha;

    // Input black and white are on the 0 to 255 scale of the sliders; white below black inverts.
    float range = (InputWhite - InputBlack) / 255.0;
    if (abs(range) < 1.0 / 65535.0)
        range = 1.0 / 65535.0;
    vec3 levels = clamp((straight - InputBlack / 255.0) / range, 0.0, 1.0);
    if (Gamma != 1.0)
        levels = pow(levels, vec3(1.0 / max(Gamma, 0.01)));

    vec3 tinted = mix(levels, levels * TintColour.rgb, clamp(TintAmount / 100.0, 0.0, 1.0));
    gl_FragColor = vec4(tinted - Offset, alpha);
}
