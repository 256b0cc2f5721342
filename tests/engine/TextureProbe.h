#pragma once
// Test support: what shaders see when they fetch a texture's texels, read back through a render
// target. Needs a current GL context (GlTestContext).

#include "engine/RenderTarget.h"
#include "engine/Texture.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace probe
{

// The bytes of a render target as grabBegin maps them.
inline std::vector<uint8_t> ReadBack(RenderTarget& target)
{
    size_t const bytes = size_t(target.m_Width) * target.m_Height * target.m_Bpc / 2;
    std::vector<uint8_t> pixels(bytes);
    void* mapped = target.grabBegin();
    EXPECT_NE(mapped, nullptr);
    if (mapped)
        std::memcpy(pixels.data(), mapped, bytes);
    target.grabEnd(mapped);
    return pixels;
}

inline GLuint Compile(GLenum stage, std::string const& source)
{
    GLuint shader = glCreateShader(stage);
    char const* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    EXPECT_TRUE(ok) << source;
    return shader;
}

// Draws a full-target quad into target with a fragment shader given its body.
inline void Draw(RenderTarget& target, std::string const& fragment)
{
    GLuint vs = Compile(GL_VERTEX_SHADER, "#version 130\nvoid main() { gl_Position = gl_Vertex; }");
    GLuint fs = Compile(GL_FRAGMENT_SHADER, "#version 130\nuniform sampler2D t;\n" + fragment);
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    EXPECT_TRUE(ok);
    target.set(nullptr);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "t"), 0);
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    glUseProgram(0);
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Fetches every texel of texture (after its swizzle, then the given component order) into a new
// render target of the same size at bpc bits per channel and reads it back.
inline std::vector<uint8_t> Fetch(Texture& texture, uint32_t bpc, char const* order = "rgba")
{
    RenderTarget target;
    EXPECT_TRUE(target.init(texture.m_Width, texture.m_Height, bpc));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture.m_GLName);
    Draw(target, std::string("void main() { gl_FragColor = texelFetch(t, ivec2(gl_FragCoord.xy), 0).") + order + "; }");
    return ReadBack(target);
}

template <typename T>
std::vector<T> As(std::vector<uint8_t> const& bytes)
{
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

template <typename T>
std::vector<uint8_t> Bytes(std::vector<T> const& values)
{
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

} // namespace probe
