// 16-bit frames reach the float textures through the driver's unsigned-short conversions. Any faster
// road (converting on the CPU) must store and read back the same values bit for bit: every 16-bit
// value on the way in, and on the way out every step's value, the floats on and beside the edge
// between two steps, and what lies outside 0..1.
#include "engine/RenderTarget.h"

#include "tests/engine/GlTestContext.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

constexpr uint32_t kWidth = 256;

// The bound texture's level 0 as floats, as stored.
std::vector<float> StoredFloats(uint32_t height)
{
    std::vector<float> stored(size_t(kWidth) * height * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, stored.data());
    return stored;
}

TEST(Unorm16Conversion, UploadStoresTheDriversFloatsForEveryValue)
{
    GlTestContext gl;
    uint32_t const height = 65536 / (kWidth * 4);
    std::vector<uint16_t> values(65536);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = uint16_t(i);

    Texture texture;
    texture.init(kWidth, height, 16, true);
    texture.grabPixels(values.data(), kWidth, height, 16, 0, true, false);
    glBindTexture(GL_TEXTURE_2D, texture.m_GLName);
    std::vector<float> const ours = StoredFloats(height);

    GLuint reference = 0;
    glGenTextures(1, &reference);
    glBindTexture(GL_TEXTURE_2D, reference);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kWidth, height, 0, GL_RGBA, GL_UNSIGNED_SHORT, values.data());
    std::vector<float> const drivers = StoredFloats(height);
    glDeleteTextures(1, &reference);

    ASSERT_EQ(ours.size(), drivers.size());
    size_t differing = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        differing += std::memcmp(&ours[i], &drivers[i], sizeof(float)) != 0;
    EXPECT_EQ(differing, 0u);
}

TEST(Unorm16Conversion, ReadBackRoundsAsTheDriverDoes)
{
    GlTestContext gl;
    std::vector<float> floats;
    for (int k = 0; k < 65536; ++k)
    {
        float const step = float(k) / 65535.0f;
        float const edge = (float(k) + 0.5f) / 65535.0f;
        for (float f : {step, std::nextafter(step, 2.0f), edge, std::nextafter(edge, 0.0f), std::nextafter(edge, 2.0f)})
            floats.push_back(f);
    }
    for (float f :
         {-1.0f, -0.0f, -1e-30f, 1.0f, 1.0000001f, 2.0f, 1e30f, -1e30f, std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        floats.push_back(f);
    while (floats.size() % (kWidth * 4) != 0)
        floats.push_back(0.5f);
    uint32_t const height = uint32_t(floats.size() / (kWidth * 4));

    RenderTarget target;
    ASSERT_TRUE(target.init(kWidth, height, 16));
    glBindTexture(GL_TEXTURE_2D, target.m_GLName);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, height, GL_RGBA, GL_FLOAT, floats.data());

    std::vector<uint16_t> drivers(floats.size());
    glBindFramebuffer(GL_FRAMEBUFFER, target.m_Framebuffer);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, kWidth, height, GL_RGBA, GL_UNSIGNED_SHORT, drivers.data());

    void* mapped = target.grabBegin();
    ASSERT_NE(mapped, nullptr);
    std::vector<uint16_t> ours(floats.size());
    std::memcpy(ours.data(), mapped, ours.size() * sizeof(uint16_t));
    target.grabEnd(mapped);

    size_t differing = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        if (ours[i] != drivers[i])
        {
            if (++differing <= 5)
                ADD_FAILURE() << "float " << floats[i] << ": driver " << drivers[i] << ", read-back " << ours[i];
        }
    EXPECT_EQ(differing, 0u);
}

} // namespace
