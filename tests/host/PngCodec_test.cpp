// PNG files that claim more than they hold: the reader refuses them from what they claim, before
// it allocates for it, and reads well-made files around them as before.

#include "host/PngCodec.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

namespace
{

using host::PngCodec;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void PutBig32(Bytes& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

// A chunk with its length, type, data and CRC; claimed, when given, is written as its length instead.
void Chunk(Bytes& out, const char* type, const Bytes& data, int64_t claimed = -1)
{
    PutBig32(out, claimed >= 0 ? uint32_t(claimed) : uint32_t(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBig32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

Bytes Header(uint32_t width, uint32_t height)
{
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutBig32(ihdr, width);
    PutBig32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA
    Chunk(out, "IHDR", ihdr);
    return out;
}

// A whole 1 x 1 RGBA file with the given chunks before its image data.
Bytes Image(const Bytes& before)
{
    Bytes out = Header(1, 1);
    out.insert(out.end(), before.begin(), before.end());
    const Bytes row = {0, 10, 20, 30, 255};
    Bytes packed(compressBound(uLong(row.size())));
    uLongf size = uLongf(packed.size());
    compress(packed.data(), &size, row.data(), uLong(row.size()));
    packed.resize(size);
    Chunk(out, "IDAT", packed);
    Chunk(out, "IEND", {});
    return out;
}

class PngCodecTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/qx-png-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
    }
    void TearDown() override
    {
        fs::remove_all(m_Folder);
    }

    bool decode(const Bytes& file, std::string& error)
    {
        const std::string path = (m_Folder / "in.png").string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
        PngCodec::Image image;
        const bool read = PngCodec::Decode(path, image, error);
        if (read)
            m_Image = image;
        return read;
    }

    fs::path m_Folder;
    PngCodec::Image m_Image;
};

TEST_F(PngCodecTest, ChunksThatClaimGigabytesAreRefusedWithoutAllocatingThem)
{
    // The 44 bytes: a header, then a chunk that claims 0x7FFFFFF0 bytes and holds none. The
    // process's peak memory must not grow by anything like what the chunk claims.
    for (const char* type : {"tEXt", "zTXt", "iTXt", "iCCP", "eXIf", "sPLT", "prVt"})
    {
        SCOPED_TRACE(type);
        Bytes file = Header(1, 1);
        Chunk(file, type, {}, 0x7FFFFFF0);
        const long before = PeakKilobytes();
        std::string error;
        EXPECT_FALSE(decode(file, error));
        EXPECT_FALSE(error.empty());
        EXPECT_LT(PeakKilobytes() - before, 256 * 1024) << error;
    }
}

TEST_F(PngCodecTest, TextThatDecompressesPastTheLimitIsSkipped)
{
    // 64 MB of zeros as compressed text: skipped with its chunk, the image reads.
    Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    const Bytes zeros(64u << 20, 0);
    Bytes packed(compressBound(uLong(zeros.size())));
    uLongf size = uLongf(packed.size());
    compress2(packed.data(), &size, zeros.data(), uLong(zeros.size()), 9);
    text.insert(text.end(), packed.begin(), packed.begin() + long(size));
    Bytes chunk;
    Chunk(chunk, "zTXt", text);
    std::string error;
    ASSERT_TRUE(decode(Image(chunk), error)) << error;
    EXPECT_EQ(m_Image.m_Width, 1u);
    EXPECT_EQ(Bytes(m_Image.m_Samples.begin(), m_Image.m_Samples.end()), (Bytes{10, 20, 30, 255}));
}

TEST_F(PngCodecTest, ImagesLargerThanTheHostRendersAreRefusedFromTheirHeader)
{
    struct Case
    {
        uint32_t width, height;
    } const cases[] = {{PngCodec::kMaxSide + 1, 1}, {1, PngCodec::kMaxSide + 1}, {0x7FFFFFFF, 0x7FFFFFFF}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Bytes file = Header(c.width, c.height);
        Chunk(file, "IEND", {});
        std::string error;
        EXPECT_FALSE(decode(file, error));
        // libpng refuses the header itself: nothing is read or allocated past it.
        EXPECT_NE(error.find("Invalid IHDR data"), std::string::npos) << error;
    }
    std::string error;
    ASSERT_TRUE(decode(Image({}), error)) << error;
    EXPECT_EQ(Bytes(m_Image.m_Samples.begin(), m_Image.m_Samples.end()), (Bytes{10, 20, 30, 255}));
}

} // namespace
