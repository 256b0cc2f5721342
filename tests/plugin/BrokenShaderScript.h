#pragma once
// An effect script with one shader that does not compile. While a shader has error text the
// script's draw() (which would paint the frame red) does not run; the frame shows the error instead.

namespace plugintest
{

inline constexpr char kBrokenShaderScript[] = R"(
var red, broken;
function setup()
{
    red = QX_initShader("red", "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }");
    broken = QX_initShader("broken", "void main() { this is not glsl; }");
}
function draw() { QX_renderShader(red, QX_getSequenceRT(), false); }
)";

} // namespace plugintest
