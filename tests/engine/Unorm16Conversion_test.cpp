// 16-bit frames travel to and from the float textures as floats converted on the CPU. The values
// stored and read back must be the driver's own, bit for bit: every 16-bit value on the way in, and
// on the way out every step's value, the floats on and beside the edge between two steps, and what
// lies outside 0..1. The conversions run in pieces of uneven length, so that both their vector
// loops and the values left over at the end are compared.
#include "engine/RenderTarget.h"
#include "engine/Unorm16.h"

#include "tests/engine/GlTestContext.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kWidth = 256;

// fn(offset, count) over 0..total in pieces of 7, 9, 27 and 64 values, so that every loop of the
// conversions runs: 16, 8 and single values (27 = 16 + 8 + 3) as well as long runs.
template <class Fn>
void InPieces(size_t total, Fn fn)
{
    static size_t const pieces[] = {7, 9, 27, 64};
    for (size_t at = 0, k = 0; at < total; at += pieces[k % 4], ++k)
        fn(at, std::min(pieces[k % 4], total - at));
}

// Each vector variant of the conversions (those the processor lacks fall back to narrower ones).
struct Variant
{
    Unorm16::Vectors m_Vectors;
    char const* m_Name;
};
Variant const kVariants[] = {
    {Unorm16::Vectors::Widest, "widest vectors"}, {Unorm16::Vectors::Sse2, "SSE2"}, {Unorm16::Vectors::None, "none"}};

// Sets a variant for the scope, and the widest again after it.
class UsingVectors
{
public:
    explicit UsingVectors(Unorm16::Vectors vectors)
    {
        Unorm16::UseVectors(vectors);
    }
    ~UsingVectors()
    {
        Unorm16::UseVectors(Unorm16::Vectors::Widest);
    }
    UsingVectors(UsingVectors const&) = delete;
    UsingVectors& operator=(UsingVectors const&) = delete;
};

// The bound texture's level 0 as floats, as stored.
std::vector<float> StoredFloats(uint32_t height)
{
    std::vector<float> stored(size_t(kWidth) * height * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, stored.data());
    return stored;
}

// The driver's own upload of values as unsigned shorts, as stored.
std::vector<float> DriversFloats(std::vector<uint16_t> const& values, uint32_t height)
{
    GLuint reference = 0;
    glGenTextures(1, &reference);
    glBindTexture(GL_TEXTURE_2D, reference);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kWidth, height, 0, GL_RGBA, GL_UNSIGNED_SHORT, values.data());
    std::vector<float> drivers = StoredFloats(height);
    glDeleteTextures(1, &reference);
    return drivers;
}

size_t DifferingFloats(std::vector<float> const& ours, std::vector<float> const& drivers)
{
    EXPECT_EQ(ours.size(), drivers.size());
    size_t differing = 0;
    for (size_t i = 0; i < std::min(ours.size(), drivers.size()); ++i)
        differing += std::memcmp(&ours[i], &drivers[i], sizeof(float)) != 0;
    return differing;
}

TEST(Unorm16Conversion, UploadStoresTheDriversFloatsForEveryValue)
{
    GlTestContext gl;
    uint32_t const height = 65536 / (kWidth * 4);
    std::vector<uint16_t> values(65536);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = uint16_t(i);
    std::vector<uint16_t> widened(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        widened[i] = Unorm16::Widen(values[i]);
    std::vector<float> const drivers = DriversFloats(values, height);
    std::vector<float> const driversWidened = DriversFloats(widened, height);

    for (auto [vectors, name] : kVariants)
        for (bool widen : {false, true})
        {
            SCOPED_TRACE(std::string(name) + (widen ? ", host values, widened" : ", full range"));
            UsingVectors scope(vectors);
            std::vector<float> const& expected = widen ? driversWidened : drivers;
            std::vector<float> converted(values.size());
            InPieces(values.size(),
                     [&](size_t at, size_t count) { Unorm16::ToFloats(&values[at], &converted[at], count, widen); });
            EXPECT_EQ(DifferingFloats(converted, expected), 0u);
            if (widen)
            {
                // Widening alone, for rows the texture copies as they are.
                std::vector<uint16_t> wide(values.size());
                InPieces(values.size(),
                         [&](size_t at, size_t count) { Unorm16::WidenRow(&values[at], &wide[at], count); });
                EXPECT_EQ(wide, widened);
            }

            // Through a texture, and its CPU copy read back from what it stored.
            Texture texture;
            texture.init(kWidth, height, 16, true);
            texture.grabPixels(values.data(), kWidth, height, 16, 0, true, widen);
            glBindTexture(GL_TEXTURE_2D, texture.m_GLName);
            EXPECT_EQ(DifferingFloats(StoredFloats(height), expected), 0u);
            std::vector<uint8_t, UninitialisedAllocator<uint8_t>> const& copy = texture.Pixels();
            std::vector<uint16_t> const& copied = widen ? widened : values;
            ASSERT_EQ(copy.size(), copied.size() * 2);
            EXPECT_EQ(std::memcmp(copy.data(), copied.data(), copy.size()), 0);
        }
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
          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
          -std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min()})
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

    // As the plug-in reads a frame: floats, a band of rows at a time, narrowed on the CPU.
    std::vector<float> read(floats.size());
    for (uint32_t y = 0; y < height; y += 3)
    {
        uint32_t const rows = std::min(3u, height - y);
        float const* band = target.grabFloatRows(0, y, kWidth, rows);
        ASSERT_NE(band, nullptr);
        std::memcpy(&read[size_t(y) * kWidth * 4], band, size_t(rows) * kWidth * 4 * sizeof(float));
    }
    EXPECT_EQ(DifferingFloats(read, floats), 0u);

    for (auto [vectors, name] : kVariants)
        for (bool narrow : {false, true})
        {
            SCOPED_TRACE(std::string(name) + (narrow ? ", narrowed for the host" : ", full range"));
            UsingVectors scope(vectors);
            std::vector<uint16_t> ours(floats.size());
            InPieces(read.size(),
                     [&](size_t at, size_t count) { Unorm16::FromFloats(&read[at], &ours[at], count, narrow); });
            size_t differing = 0;
            for (size_t i = 0; i < ours.size(); ++i)
            {
                uint16_t const expected = narrow ? Unorm16::Narrow(drivers[i]) : drivers[i];
                if (ours[i] != expected && ++differing <= 5)
                    ADD_FAILURE() << "float " << floats[i] << ": driver " << expected << ", ours " << ours[i];
            }
            EXPECT_EQ(differing, 0u);
        }
}

} // namespace
