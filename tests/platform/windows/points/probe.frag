uniform vec2 Plain;
uniform vec2 Full;

// The left half shows Plain, the right half Full: x and y as red and green levels out of 255.
void main()
{
    vec2 point = gl_TexCoord[0].x < 0.5 ? Plain : Full;
    gl_FragColor = vec4(point / 255.0, 0.0, 1.0);
}
