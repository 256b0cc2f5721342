// PNG files in and out of worlds give the bytes of the float arithmetic they stand for (straight
// alpha in files, premultiplied in worlds), for every 8-bit colour and alpha pair and for deep
// samples around their steps.

#include "host/PngFile.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "host/PngCodec.h"

namespace
{

using host::PixelOrder;
using host::PngCodec;
using host::PngFile;
using host::Rgba;
using host::World;

namespace fs = std::filesystem;

class PngFileBytes : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "qx-pngfile-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the string's own buffer, so pattern then names the folder
        // it made; the ASSERT stops the test if it could not be made.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        fs::remove_all(m_Folder);
    }
    std::string path(const char* name) const
    {
        return (m_Folder / name).string();
    }

    fs::path m_Folder;
};

// A file sample of a world pixel's channel, worked out from World::pixel as fractions.
double FileSample(float colour, float alpha, double full)
{
    // Undoes premultiplying: the colour is divided by the clamped alpha, zero alpha gives 0 rather
    // than a division by zero, and the result is clamped and rounded to the file's scale. For
    // example, colour 0.25 at alpha 0.5 gives 0.5 × 255 = 127.5, which rounds to 128.
    const float a = std::clamp(alpha, 0.0f, 1.0f);
    const float v = a > 0 ? colour / a : 0;
    return std::round(std::clamp(double(v), 0.0, 1.0) * full);
}

TEST_F(PngFileBytes, EveryColourAndAlphaByteReadsAndWritesAsTheFloatArithmetic)
{
    // Pixel (c, a): red c, green 255 - c, blue c ^ a, alpha a.
    PngCodec::Image file;
    file.m_Width = 256;
    file.m_Height = 256;
    file.m_Samples.resize(256 * 256 * 4);
    // Row y is the alpha and column x the colour, so each colour and alpha pair appears once. Blue
    // c ^ a varies with both.
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c)
        {
            unsigned char* s = file.m_Samples.data() + (a * 256 + c) * 4;
            s[0] = static_cast<unsigned char>(c);
            s[1] = static_cast<unsigned char>(255 - c);
            s[2] = static_cast<unsigned char>(c ^ a);
            s[3] = static_cast<unsigned char>(a);
        }
    std::string error;
    ASSERT_TRUE(PngCodec::Encode(path("in.png"), file, error, false)) << error;

    World world;
    ASSERT_TRUE(PngFile::Read(path("in.png"), world, error)) << error;
    ASSERT_EQ(world.bitsPerChannel(), 8);
    World expected(256, 256, 8, PixelOrder::ARGB);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
        {
            const unsigned char* s = file.m_Samples.data() + (y * 256 + x) * 4;
            const float alpha = s[3] / 255.0f;
            // The expected world is filled with the same float expressions the test asserts for
            // reading. That lets rows be compared byte for byte rather than within a tolerance.
            expected.setPixel(x, y, Rgba{s[0] / 255.0f * alpha, s[1] / 255.0f * alpha, s[2] / 255.0f * alpha, alpha});
        }
    for (int y = 0; y < 256; ++y)
        ASSERT_EQ(0, std::memcmp(world.row(y), expected.row(y), world.packedRowBytes())) << "row " << y;

    // Written back from a world in either order: every world byte pair, not only those a file gives.
    for (PixelOrder order : {PixelOrder::ARGB, PixelOrder::BGRA})
    {
        World raw(256, 256, 8, order, 7);
        for (int a = 0; a < 256; ++a)
            for (int c = 0; c < 256; ++c)
            {
                // Raw channel values in A, R, G, B order, at x = c and y = a. Red may exceed alpha
                // here, a premultiplied value no file gives, so FileSample's clamp to 1 is
                // exercised.
                const double argb[4] = {double(a), double(c), double(255 - c), double(c ^ a)};
                raw.setChannels(c, a, argb);
            }
        ASSERT_TRUE(PngFile::Write(path("out.png"), raw, error)) << error;
        PngCodec::Image back;
        ASSERT_TRUE(PngCodec::Decode(path("out.png"), back, error)) << error;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
            {
                const Rgba p = raw.pixel(x, y);
                const unsigned char* s = back.m_Samples.data() + (y * 256 + x) * 4;
                // Alpha is only clamped and scaled. Colour channels go through FileSample from the
                // float pixel the world reports.
                const double want[4] = {FileSample(p.r, p.a, 255), FileSample(p.g, p.a, 255), FileSample(p.b, p.a, 255),
                                        std::round(std::clamp(double(std::clamp(p.a, 0.0f, 1.0f)), 0.0, 1.0) * 255)};
                for (int i = 0; i < 4; ++i)
                    ASSERT_EQ(s[i], want[i]) << x << "," << y << " channel " << i;
            }
    }
}

TEST_F(PngFileBytes, DeepWorldsWriteAndDeepFilesReadAsTheFloatArithmetic)
{
    for (int bits : {16, 32})
    {
        SCOPED_TRACE(bits);
        // The 16-bit world is BGRA and the float world ARGB, so both orders are written at depth.
        World raw(300, 200, bits, bits == 16 ? PixelOrder::BGRA : PixelOrder::ARGB, 4);
        // A fixed seed keeps the samples, and any failure, the same from run to run.
        std::srand(7);
        for (int y = 0; y < raw.height(); ++y)
            for (int x = 0; x < raw.width(); ++x)
            {
                double argb[4];
                for (double& v : argb)
                    v = bits == 16 ? double(std::rand() % 40000) : (std::rand() % 2400) / 2000.0 - 0.1;
                // Every tenth column has zero alpha, taking FileSample's branch that gives 0.
                if (x % 10 == 0)
                    argb[0] = 0;
                raw.setChannels(x, y, argb);
            }
        std::string error;
        ASSERT_TRUE(PngFile::Write(path("deep.png"), raw, error)) << error;
        PngCodec::Image back;
        ASSERT_TRUE(PngCodec::Decode(path("deep.png"), back, error)) << error;
        // A 16-bit world and a float world are both written as 16-bit files.
        ASSERT_EQ(back.m_Depth, 16);
        for (int y = 0; y < raw.height(); ++y)
            for (int x = 0; x < raw.width(); ++x)
            {
                const Rgba p = raw.pixel(x, y);
                uint16_t s[4];
                // Each pixel is four 16-bit samples, 8 bytes; memcpy takes them without an
                // unaligned read.
                std::memcpy(s, back.m_Samples.data() + (std::size_t(y) * 300 + x) * 8, sizeof s);
                const double want[4] = {FileSample(p.r, p.a, 65535), FileSample(p.g, p.a, 65535),
                                        FileSample(p.b, p.a, 65535),
                                        std::round(std::clamp(double(std::clamp(p.a, 0.0f, 1.0f)), 0.0, 1.0) * 65535)};
                for (int i = 0; i < 4; ++i)
                    ASSERT_EQ(s[i], want[i]) << x << "," << y << " channel " << i;
            }

        // The 16-bit file reads into a float world, premultiplied in floats.
        World read;
        ASSERT_TRUE(PngFile::Read(path("deep.png"), read, error)) << error;
        ASSERT_EQ(read.bitsPerChannel(), 32);
        // Every seventh row is checked, enough to cover the varied samples.
        for (int y = 0; y < raw.height(); y += 7)
            for (int x = 0; x < raw.width(); ++x)
            {
                uint16_t s[4];
                std::memcpy(s, back.m_Samples.data() + (std::size_t(y) * 300 + x) * 8, sizeof s);
                const float alpha = s[3] / 65535.0f;
                const Rgba got = read.pixel(x, y);
                // Exact float equality requires the reader to compute sample / 65535 times alpha
                // in float, in this order.
                EXPECT_EQ(got.r, s[0] / 65535.0f * alpha);
                EXPECT_EQ(got.g, s[1] / 65535.0f * alpha);
                EXPECT_EQ(got.b, s[2] / 65535.0f * alpha);
                EXPECT_EQ(got.a, alpha);
            }
    }
}

} // namespace
