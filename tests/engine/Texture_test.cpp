#include "engine/Context.h"
#include "engine/Surface.h"
#include "engine/Texture.h"

#include "tests/engine/GlTestContext.h"
#include "tests/engine/TextureProbe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <unistd.h>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using probe::As;
using probe::Bytes;
using probe::Fetch;

namespace
{

class TextureTest : public GlTest
{
protected:
    ~TextureTest() override
    {
        for (std::string const& path : m_Files)
            std::remove(path.c_str());
    }

    // Per process: test programs of several builds may run at the same time.
    std::string tempPath(char const* name)
    {
        m_Files.push_back(testing::TempDir() + "/texture_test_" + std::to_string(getpid()) + "_" + name);
        return m_Files.back();
    }

    std::vector<std::string> m_Files;
};

// The texture's CPU copy as plain bytes, to compare.
template <class Copy>
std::vector<uint8_t> CpuCopy(Copy const& copy)
{
    return std::vector<uint8_t>(copy.begin(), copy.end());
}

// 3 x 2 pixels, every channel different.
std::vector<uint8_t> Pixels8()
{
    std::vector<uint8_t> pixels(24);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(7 + i * 10);
    return pixels;
}

std::vector<float> Pixels32()
{
    std::vector<float> pixels(24);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = -1.5f + 0.3125f * float(i); // spans negative values and values above 1
    return pixels;
}

std::vector<uint8_t> Pixels(uint32_t bpc)
{
    return bpc == 8 ? Pixels8() : Bytes(Pixels32());
}

void WriteFile(std::string const& path, std::string const& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

void Convert(std::string const& arguments)
{
    std::string command = "convert " + arguments + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A 2 x 2 Radiance image: top row (2, 0, 0) and (0, 1, 0), bottom row (0, 0, 0.5) and (1, 1, 1).
std::string Radiance(char const* signature)
{
    std::string file = std::string(signature) + "FORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 2\n";
    unsigned char const rgbe[] = {128, 0, 0, 130, 0, 128, 0, 129, 0, 0, 128, 128, 128, 128, 128, 129};
    file.append(reinterpret_cast<char const*>(rgbe), sizeof rgbe);
    return file;
}

} // namespace

TEST_F(TextureTest, HostPixelsRoundTripExactlyAt8And32Bits)
{
    // The same bytes stand for an ARGB world and a BGRA world: both are uploaded unchanged and
    // shaders read them through the gbar lookup order and write them back in argb order.
    for (uint32_t bpc : {8u, 32u})
    {
        for (char const* order : {"rgba", "gbar.argb"})
        {
            SCOPED_TRACE(std::to_string(bpc) + " " + order);
            std::vector<uint8_t> const pixels = Pixels(bpc);
            Texture texture;
            texture.init(3, 2, bpc, true);
            texture.grabPixels(pixels.data(), 3, 2, bpc, 3 * bpc / 2, true, true);
            EXPECT_EQ(Fetch(texture, bpc, order), pixels);
            EXPECT_EQ(CpuCopy(texture.Pixels()), pixels);
        }
    }
}

TEST_F(TextureTest, ACopyLeftInTheTextureReadsBackByteForByte)
{
    // Packed 8- and 32-bit rows go to GL without a CPU copy; the copy read back later must be the
    // same bytes: every byte value, and floats GL could be tempted to change (NaNs with payloads,
    // negative zero, subnormals, infinities, the largest values).
    std::vector<uint8_t> bytes(256 * 4);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + i / 256);
    uint32_t const specials[] = {0x7FC00001u, 0xFFC12345u, 0x7F800001u, 0x80000000u, 0x00000001u, 0x807FFFFFu,
                                 0x7F800000u, 0xFF800000u, 0x7F7FFFFFu, 0x3F800000u, 0x00800000u, 0xBF000000u};
    std::vector<uint8_t> floats(sizeof specials * 4);
    for (size_t i = 0; i < floats.size() / 4; ++i)
        std::memcpy(&floats[i * 4], &specials[(i * 5) % std::size(specials)], 4);
    struct Case
    {
        uint32_t bpc, width, height;
        std::vector<uint8_t> const& pixels;
    } const cases[] = {{8, 64, 4, bytes}, {32, 4, 3, floats}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.bpc);
        Texture texture;
        texture.init(c.width, c.height, c.bpc, true);
        texture.grabPixels(c.pixels.data(), c.width, c.height, c.bpc, 0, true, true);
        EXPECT_EQ(CpuCopy(texture.Pixels()), c.pixels);
        // New storage of another size, and giving up the GL name, keep the last upload's copy.
        texture.grabPixels(c.pixels.data(), c.width, c.height, c.bpc, 0, true, true);
        texture.grabPixels(nullptr, c.width + 1, c.height, c.bpc, 0, true, true);
        EXPECT_EQ(CpuCopy(texture.Pixels()), c.pixels);
        texture.grabPixels(c.pixels.data(), c.width, c.height, c.bpc, 0, true, true);
        texture.release();
        EXPECT_EQ(CpuCopy(texture.Pixels()), c.pixels);
    }
}

TEST_F(TextureTest, DecodedOrderFetchesAlphaFirst)
{
    std::vector<uint8_t> const rgba = {10, 20, 30, 40, 50, 60, 70, 80};
    Texture texture;
    texture.init(2, 1, 8, true);
    texture.grabPixels(rgba.data(), 2, 1, 8, 8, false, false);
    EXPECT_EQ(Fetch(texture, 8), (std::vector<uint8_t>{40, 10, 20, 30, 80, 50, 60, 70}));
    EXPECT_EQ(Fetch(texture, 8, "gbar"), rgba);

    // The next upload in host order drops the swizzle again.
    texture.grabPixels(rgba.data(), 2, 1, 8, 8, true, false);
    EXPECT_EQ(Fetch(texture, 8), rgba);
}

TEST_F(TextureTest, SixteenBitHostValuesAreWidened)
{
    std::vector<uint16_t> const host = {0, 1, 16384, 16385, 16386, 32767, 32768, 100};
    std::vector<uint16_t> const widened = {0, 2, 32768, 32768, 32770, 65532, 65534, 200};
    Texture texture;
    texture.init(2, 1, 16, true);
    texture.grabPixels(host.data(), 2, 1, 16, 16, true, true);
    // The copy is read back from the texture, which leaves the framebuffer bound for reading as it
    // was.
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    EXPECT_EQ(As<uint16_t>(CpuCopy(texture.Pixels())), widened);
    GLint bound = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    EXPECT_EQ(As<uint16_t>(Fetch(texture, 16)), widened);
    EXPECT_EQ(texture.m_Bpc, 16u);

    // Without the conversion the values stay, so host white samples as about one half.
    texture.grabPixels(host.data(), 2, 1, 16, 16, true, false);
    EXPECT_EQ(As<uint16_t>(Fetch(texture, 16)), host);
    EXPECT_NEAR(As<float>(Fetch(texture, 32))[6], 0.5f, 1e-4f);
}

TEST_F(TextureTest, PaddedRowsUploadThroughTheRowLength)
{
    // Padding of two whole pixels, and padding that is not a whole number of pixels.
    for (uint32_t bpc : {8u, 16u, 32u})
    {
        for (uint32_t padding : {bpc, 2u})
        {
            SCOPED_TRACE(testing::Message() << bpc << " bits, " << padding << " bytes of padding");
            uint32_t const row = 3 * bpc / 2;
            uint32_t const stride = row + padding;
            std::vector<uint8_t> packed = Pixels(bpc == 16 ? 8 : bpc);
            std::vector<uint8_t> expected = packed;
            if (bpc == 16)
            {
                std::vector<uint16_t> values(24);
                for (size_t i = 0; i < values.size(); ++i)
                    values[i] = uint16_t(700 * i); // below 16384, where widening doubles
                packed = Bytes(values);
                for (uint16_t& v : values)
                    v = uint16_t(2 * v);
                expected = Bytes(values);
            }
            std::vector<uint8_t> padded(2 * stride, 0xEE);
            for (uint32_t r = 0; r < 2; ++r)
                std::copy_n(packed.begin() + r * row, row, padded.begin() + r * stride);

            Texture texture;
            texture.init(3, 2, bpc, true);
            texture.grabPixels(padded.data(), 3, 2, bpc, stride, true, true);
            EXPECT_EQ(Fetch(texture, bpc), expected);
            EXPECT_EQ(texture.m_RowBytes, int64_t(stride));
            ASSERT_EQ(texture.Pixels().size(), size_t(2 * stride));
            // The CPU copy keeps the rows as given; converted rows get zero padding.
            uint8_t const pad = bpc == 16 ? 0 : 0xEE;
            EXPECT_EQ(texture.Pixels()[stride - 1], pad);
            EXPECT_EQ(texture.Pixels()[2 * stride - 1], pad);
            EXPECT_TRUE(std::equal(expected.begin() + row, expected.end(), texture.Pixels().begin() + stride));
        }
    }
}

// Frames of one size reuse the texture's storage and CPU copy; nothing of an earlier upload may
// show through a later one, whatever sizes and depths come in between.
TEST_F(TextureTest, RepeatedUploadsLeaveNothingOfEarlierOnes)
{
    // One pixel per row, two rows 12 bytes apart: 8-bit rows with 8 bytes of padding and 16-bit
    // rows with 4 take the same 24 bytes.
    std::vector<uint8_t> packed = Pixels8();
    packed.resize(8);
    std::vector<uint16_t> const values = {1, 2, 3, 4, 32768, 16385, 7, 8};
    std::vector<uint8_t> eight(24, 0xEE);
    std::vector<uint8_t> wide(24, 0xEE);
    for (uint32_t r = 0; r < 2; ++r)
    {
        std::memcpy(eight.data() + 12 * r, packed.data() + 4 * r, 4);
        std::memcpy(wide.data() + 12 * r, values.data() + 4 * r, 8);
    }
    std::vector<uint16_t> const widened = {2, 4, 6, 8, 65534, 32768, 14, 16};
    std::vector<uint8_t> widenedRows(24, 0);
    for (uint32_t r = 0; r < 2; ++r)
        std::memcpy(widenedRows.data() + 12 * r, widened.data() + 4 * r, 8);
    std::vector<float> const floats = Pixels32();

    Texture texture;
    texture.init(1, 2, 8, true);
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        texture.grabPixels(eight.data(), 1, 2, 8, 12, true, true);
        EXPECT_EQ(CpuCopy(texture.Pixels()), eight);
        EXPECT_EQ(Fetch(texture, 8), packed);
        // The widened copy has zero padding even where the previous copy had 0xEE.
        texture.grabPixels(wide.data(), 1, 2, 16, 12, true, true);
        EXPECT_EQ(CpuCopy(texture.Pixels()), widenedRows);
        EXPECT_EQ(As<uint16_t>(Fetch(texture, 16)), widened);
        texture.grabPixels(floats.data(), 3, 2, 32, 0, true, false);
        EXPECT_EQ(As<float>(Fetch(texture, 32)), floats);
        texture.grabPixels(floats.data(), 3, 2, 32, 0, true, false);
        EXPECT_EQ(As<float>(Fetch(texture, 32)), floats);
    }

    // The texture's own copy handed back, as a surface viewing it would, uploads what it holds.
    std::vector<uint8_t> const own = CpuCopy(texture.Pixels());
    texture.grabPixels(texture.Pixels().data(), 3, 2, 32, 0, true, false);
    EXPECT_EQ(CpuCopy(texture.Pixels()), own);
    EXPECT_EQ(As<float>(Fetch(texture, 32)), floats);
    texture.grabPixels(widenedRows.data(), 1, 2, 16, 12, true, false);
    texture.grabPixels(texture.Pixels().data(), 1, 2, 16, 12, true, false);
    EXPECT_EQ(CpuCopy(texture.Pixels()), widenedRows);
}

// Large frames are copied and uploaded in bands; every band, the last and shorter one too, must
// arrive where it belongs.
TEST_F(TextureTest, LargeFramesArriveWhole)
{
    uint32_t const width = 600;
    uint32_t const height = 500;
    for (uint32_t bpc : {8u, 16u, 32u})
    {
        SCOPED_TRACE(testing::Message() << bpc << " bits");
        size_t const row = size_t(width) * bpc / 2;
        size_t const stride = row + 8;
        std::vector<uint8_t> padded(height * stride, 0xEE);
        std::vector<uint8_t> expected(height * row);
        std::vector<uint8_t> copy(height * stride, 0);
        for (uint32_t r = 0; r < height; ++r)
        {
            for (size_t i = 0; i < row; i += bpc / 8)
            {
                // Distinct per row and column; 16-bit values stay below 16384, where widening doubles,
                // and 32-bit ones are small whole floats.
                uint32_t const value = (r * 131 + uint32_t(i) * 7) % 8000;
                uint8_t* in = padded.data() + r * stride + i;
                uint8_t* out = expected.data() + r * row + i;
                if (bpc == 8)
                {
                    *in = *out = uint8_t(value);
                }
                else if (bpc == 16)
                {
                    uint16_t const host = uint16_t(value);
                    uint16_t const widened = uint16_t(2 * value);
                    std::memcpy(in, &host, 2);
                    std::memcpy(out, &widened, 2);
                }
                else
                {
                    float const f = float(value);
                    std::memcpy(in, &f, 4);
                    std::memcpy(out, &f, 4);
                }
            }
            std::memcpy(copy.data() + r * stride, bpc == 16 ? expected.data() + r * row : padded.data() + r * stride,
                        bpc == 16 ? row : stride);
        }
        Texture texture;
        texture.init(width, height, bpc, true);
        for (int round = 0; round < 2; ++round)
        {
            texture.grabPixels(padded.data(), width, height, bpc, int64_t(stride), true, true);
            EXPECT_TRUE(CpuCopy(texture.Pixels()) == copy);
            EXPECT_TRUE(Fetch(texture, bpc) == expected);
        }
    }
}

TEST_F(TextureTest, ZeroStrideMeansPackedAndShortStrideIsRefused)
{
    std::vector<uint8_t> const pixels = Pixels8();
    Texture texture;
    texture.init(3, 2, 8, true);
    texture.grabPixels(pixels.data(), 3, 2, 8, 0, true, true);
    EXPECT_EQ(Fetch(texture, 8), pixels);
    EXPECT_EQ(texture.m_RowBytes, 12);
    EXPECT_EQ(CpuCopy(texture.Pixels()), pixels);

    // A 16-bit stride shorter than its row would be read and converted past the caller's buffer.
    std::vector<uint16_t> const shortRows(3 * 4 * 2, 100);
    texture.grabPixels(shortRows.data(), 3, 2, 16, 12, true, true);
    EXPECT_EQ(texture.m_Bpc, 8u);
    EXPECT_EQ(CpuCopy(texture.Pixels()), pixels);
    EXPECT_EQ(Fetch(texture, 8), pixels);
}

TEST_F(TextureTest, UnknownDepthIsRefusedWithPixelsAndStoredAsEightBitWithout)
{
    std::vector<uint8_t> const pixels = Pixels8();
    Texture texture;
    texture.init(3, 2, 8, true);
    texture.grabPixels(pixels.data(), 3, 2, 8, 12, true, false);
    std::vector<uint8_t> junk(1024, 1);
    for (uint32_t bpc : {0u, 4u, 12u, 64u})
        texture.grabPixels(junk.data(), 5, 5, bpc, 100, true, false);
    EXPECT_EQ(texture.m_Width, 3u);
    EXPECT_EQ(texture.m_Bpc, 8u);
    EXPECT_EQ(Fetch(texture, 8), pixels);

    texture.grabPixels(nullptr, 4, 4, 0, 0, true, true);
    EXPECT_EQ(texture.m_Bpc, 8u);
    EXPECT_EQ(texture.m_Width, 4u);
    Texture storage;
    EXPECT_TRUE(storage.init(2, 2, 0, true));
    EXPECT_EQ(storage.m_Bpc, 8u);
    EXPECT_EQ(Fetch(storage, 8).size(), 16u);
}

TEST_F(TextureTest, StorageOnlyUploadKeepsTheCpuCopyAndRecordsTheDescription)
{
    std::vector<uint8_t> const pixels = Pixels8();
    Texture texture;
    texture.init(3, 2, 8, true);
    EXPECT_EQ(texture.m_RowBytes, 0);
    texture.grabPixels(pixels.data(), 3, 2, 8, 12, true, false);
    texture.grabPixels(nullptr, 5, 4, 32, 80, false, true);
    EXPECT_EQ(CpuCopy(texture.Pixels()), pixels);
    EXPECT_EQ(texture.m_Width, 5u);
    EXPECT_EQ(texture.m_Height, 4u);
    EXPECT_EQ(texture.m_Bpc, 32u);
    EXPECT_EQ(texture.m_RowBytes, 80);
    EXPECT_FALSE(texture.m_HostOrder);
    GLint width = 0;
    GLint format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(format, GL_RGBA32F);
}

TEST_F(TextureTest, UploadResetsSamplingSetByTheScript)
{
    std::vector<uint8_t> const pixels = Pixels8();
    Texture texture;
    texture.init(3, 2, 8, true);
    texture.setParameter(GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    texture.setParameter(GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
    EXPECT_EQ(value, GL_NEAREST);

    texture.grabPixels(pixels.data(), 3, 2, 8, 12, true, false);
    glBindTexture(GL_TEXTURE_2D, texture.m_GLName);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_REPEAT);
}

TEST_F(TextureTest, GrabSurfaceUploadsRowsFlippedOrNot)
{
    std::vector<uint8_t> const pixels = Pixels8();
    std::vector<uint8_t> flipped(pixels.begin() + 12, pixels.end());
    flipped.insert(flipped.end(), pixels.begin(), pixels.begin() + 12);

    Surface surface;
    surface.grabPixels(const_cast<uint8_t*>(pixels.data()), 3, 2, 8, 12, true, true);
    Texture texture;
    texture.grabSurface(surface, false);
    EXPECT_EQ(Fetch(texture, 8), pixels);
    texture.grabSurface(surface, true);
    EXPECT_EQ(Fetch(texture, 8), flipped);
    EXPECT_TRUE(texture.m_HostOrder);

    // A surface without pixels gives storage of its size.
    Surface empty;
    empty.init(4, 3, 32, true);
    texture.grabSurface(empty, true);
    EXPECT_EQ(texture.m_Width, 4u);
    EXPECT_EQ(texture.m_Bpc, 32u);
    EXPECT_EQ(CpuCopy(texture.Pixels()), flipped);
}

TEST_F(TextureTest, LeakCheckRaisesItsThresholdBy32)
{
    Texture::m_TextureCheckCounter = 32;
    std::vector<std::unique_ptr<Texture>> textures;
    auto next = [&]
    {
        textures.push_back(std::make_unique<Texture>());
        textures.back()->init(1, 1, 8, true);
        return textures.back()->m_GLName;
    };
    uint32_t name = 0;
    while ((name = next()) <= 32)
        EXPECT_EQ(Texture::m_TextureCheckCounter, 32u);
    EXPECT_EQ(name, 33u);
    EXPECT_EQ(Texture::m_TextureCheckCounter, 64u);
    while ((name = next()) < 64)
        EXPECT_EQ(Texture::m_TextureCheckCounter, 64u);
    EXPECT_EQ(next(), 65u);
    EXPECT_EQ(Texture::m_TextureCheckCounter, 96u);
    Texture::m_TextureCheckCounter = 32;
}

TEST_F(TextureTest, LoadsPngWithOrientationAndChannelOrder)
{
    std::string const path = tempPath("quad.png");
    Convert("-size 1x1 \\( xc:red xc:lime +append \\) \\( xc:blue 'xc:rgba(255,255,255,0.4)' +append \\) "
            "-append PNG32:" +
            path);
    Texture texture;
    ASSERT_TRUE(texture.load(path));
    EXPECT_EQ(texture.m_Path, path);
    EXPECT_EQ(texture.m_Width, 2u);
    EXPECT_EQ(texture.m_Height, 2u);
    EXPECT_EQ(texture.m_Bpc, 8u);
    EXPECT_FALSE(texture.m_HostOrder);
    EXPECT_EQ(texture.m_RowBytes, 8);
    // Top row first, red, green, blue, alpha in memory; a fetch gives alpha first.
    std::vector<uint8_t> const rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 102};
    EXPECT_EQ(CpuCopy(texture.Pixels()), rgba);
    EXPECT_EQ(Fetch(texture, 8, "gbar"), rgba);
    EXPECT_EQ(Fetch(texture, 8)[0], 255);
    EXPECT_EQ(Fetch(texture, 8)[1], 255);
    EXPECT_EQ(Fetch(texture, 8)[12], 102);
}

TEST_F(TextureTest, LoadsJpegAndGreyImagesAsOpaqueRgba)
{
    std::string const jpeg = tempPath("halves.jpg");
    Convert("-size 16x16 xc:red -fill blue -draw 'rectangle 0,8 15,15' -quality 100 " + jpeg);
    Texture texture;
    ASSERT_TRUE(texture.load(jpeg));
    ASSERT_EQ(texture.m_Width, 16u);
    std::vector<uint8_t> const fetched = Fetch(texture, 8, "gbar");
    auto pixel = [&](int x, int y) { return &fetched[size_t(y * 16 + x) * 4]; };
    EXPECT_GT(pixel(4, 2)[0], 230);
    EXPECT_LT(pixel(4, 2)[2], 30);
    EXPECT_LT(pixel(4, 13)[0], 30);
    EXPECT_GT(pixel(4, 13)[2], 230);
    EXPECT_EQ(pixel(4, 13)[3], 255);

    std::string const grey = tempPath("grey.png");
    Convert("-size 1x1 xc:'gray(50%)' -type Grayscale PNG8:" + grey);
    Texture greyTexture;
    ASSERT_TRUE(greyTexture.load(grey));
    ASSERT_EQ(greyTexture.Pixels().size(), 4u);
    EXPECT_EQ(greyTexture.Pixels()[0], greyTexture.Pixels()[2]);
    EXPECT_EQ(greyTexture.Pixels()[3], 255);
}

TEST_F(TextureTest, LoadsRadianceAsFloat)
{
    std::string const path = tempPath("image.hdr");
    WriteFile(path, Radiance("#?RADIANCE\n"));
    Texture texture;
    ASSERT_TRUE(texture.load(path));
    EXPECT_EQ(texture.m_Bpc, 32u);
    EXPECT_EQ(texture.m_RowBytes, 32);
    std::vector<float> const rgba = {2, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0.5f, 1, 1, 1, 1, 1};
    EXPECT_EQ(As<float>(CpuCopy(texture.Pixels())), rgba);
    EXPECT_EQ(As<float>(Fetch(texture, 32, "gbar")), rgba);
}

TEST_F(TextureTest, OnlyTheFullRadianceSignatureTakesTheFloatRoad)
{
    // The decoder knows this header too, but without our signature it is read as 8-bit.
    std::string const rgbe = tempPath("rgbe.hdr");
    WriteFile(rgbe, Radiance("#?RGBE\n"));
    Texture texture;
    ASSERT_TRUE(texture.load(rgbe));
    EXPECT_EQ(texture.m_Bpc, 8u);
    EXPECT_EQ(texture.Pixels().size(), 16u);

    for (std::string const& bytes : {std::string("#?RADIANC"), std::string("#?RADIANCE") + '\r', std::string("")})
    {
        std::string const path = tempPath("broken");
        WriteFile(path, bytes);
        Texture broken;
        EXPECT_FALSE(broken.load(path));
        EXPECT_EQ(broken.m_GLName, 0u);
    }
}

TEST_F(TextureTest, UndecodableFileGivesAnIdWithoutGlName)
{
    std::string const path = tempPath("not_an_image.png");
    WriteFile(path, "this is plain text, not pixels");
    Context context;
    context.Init();
    uint32_t id = context.InitResource<Texture>(path.c_str());
    EXPECT_EQ(id, 0x04000001u);
    Texture& texture = context.GetResource<Texture>(id);
    EXPECT_NE(&texture, &Texture::invalid);
    EXPECT_EQ(texture.m_GLName, 0u);
    EXPECT_TRUE(texture.Pixels().empty());

    uint32_t missing = context.InitResource<Texture>("/no/such/file.png");
    EXPECT_EQ(context.GetResource<Texture>(missing).m_GLName, 0u);
    EXPECT_TRUE(context.GetResource<Texture>(missing).m_Path.empty());

    // A texture that already had an image keeps it when a later load fails.
    std::string const good = tempPath("keep.hdr");
    WriteFile(good, Radiance("#?RADIANCE\n"));
    ASSERT_TRUE(texture.load(good));
    GLuint name = texture.m_GLName;
    EXPECT_FALSE(texture.load(path));
    EXPECT_EQ(texture.m_GLName, name);
    EXPECT_EQ(texture.m_Bpc, 32u);
}
