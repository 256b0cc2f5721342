#pragma once
// Renders a fragment shader as it stands, without any of the module's rewrites, in a GL context of
// the test's own: the reference a shader written elsewhere should look like through the module.
// Everything is red, green, blue, alpha; the quad, vertex stage, filtering and storage formats are
// those the module's engine uses, so equal GLSL gives equal pixels.

#include <map>
#include <string>
#include <vector>

namespace e2e
{

// An image as red, green, blue, alpha values, row 0 first (texture coordinate t = 0): bytes 0..255
// at 8 bits, floats at 32.
struct PlainImage
{
    int m_Width = 0;
    int m_Height = 0;
    int m_Bits = 8;
    std::vector<float> m_Rgba;
};

struct PlainInputs
{
    std::map<std::string, PlainImage> m_Samplers;
    // float, vec2, vec3 or vec4 uniforms by their number of values.
    std::map<std::string, std::vector<float>> m_Uniforms;
};

// The rendering at the target's depth (8: bytes 0..255, 32: floats), or an empty image with the
// compile or link log in `error`.
PlainImage RenderPlain(std::string const& fragment, int width, int height, int bits, PlainInputs const& inputs,
                       std::string& error);

} // namespace e2e
