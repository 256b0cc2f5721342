// Images the script loads from its content with QX_initTexture, as qx_host runs them. One that is
// missing, damaged or not decodable is told like a missing shader file: one line naming the file,
// and the run ends with the code of an effect that met an error, while the script keeps the id it
// was given and the frames render. One whose size, as its header declares it, would pass the
// script's memory budget is refused before it is decoded, and a member whose directory entry
// claims more than its stream gives costs what the stream gives: the host stays small.

#include "EffectScenario.h"
#include "HostProcess.h"
#include "ScenarioBundle.h"

#include "host/PngFile.h"
#include "host/World.h"
#include "tests/tools/BlobFixtures.h"
#include "tools/BlobPack.h"

#include <gtest/gtest.h>

#include <miniz.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace
{

using host::PixelOrder;
using host::World;

// The bytes of a PNG image of this world, as the host writes it.
std::string PngBytes(World const& world)
{
    BlobFixtures::ScratchFolder folder;
    std::string error;
    EXPECT_TRUE(host::PngFile::Write((folder / "image.png").string(), world, error)) << error;
    std::ifstream in(folder / "image.png", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void PutBe32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char(value >> (24 - 8 * i));
}

std::string Chunk(char const* type, std::string const& data)
{
    std::string chunk(4, '\0');
    PutBe32(chunk, 0, uint32_t(data.size()));
    chunk += std::string(type, 4) + data;
    uint32_t const crc =
        uint32_t(mz_crc32(MZ_CRC32_INIT, reinterpret_cast<unsigned char const*>(chunk.data()) + 4, chunk.size() - 4));
    std::string tail(4, '\0');
    PutBe32(tail, 0, crc);
    return chunk + tail;
}

// A complete grey PNG of side x side black pixels, deflated a band of rows at a time: a file of
// a few hundred kilobytes for a gigapixel-sized image.
std::string BlackPng(uint32_t side)
{
    std::string header(13, '\0');
    PutBe32(header, 0, side);
    PutBe32(header, 4, side);
    header[8] = 8; // bits per sample; colour type 0 (grey), no interlace
    mz_stream stream{};
    EXPECT_EQ(mz_deflateInit(&stream, MZ_BEST_SPEED), MZ_OK);
    std::string const rows(size_t(side + 1) * 64, '\0'); // 64 rows, each a filter byte and its samples
    std::string compressed;
    std::string buffer(1 << 16, '\0');
    for (uint32_t done = 0; done < side; done += 64)
    {
        stream.next_in = reinterpret_cast<unsigned char const*>(rows.data());
        stream.avail_in = mz_uint32(rows.size());
        int const flush = done + 64 >= side ? MZ_FINISH : MZ_NO_FLUSH;
        int status = MZ_OK;
        do
        {
            stream.next_out = reinterpret_cast<unsigned char*>(buffer.data());
            stream.avail_out = mz_uint32(buffer.size());
            status = mz_deflate(&stream, flush);
            compressed.append(buffer.data(), buffer.size() - stream.avail_out);
        } while (stream.avail_in > 0 || (flush == MZ_FINISH && status != MZ_STREAM_END));
    }
    mz_deflateEnd(&stream);
    return "\x89PNG\r\n\x1a\n" + Chunk("IHDR", header) + Chunk("IDAT", compressed) + Chunk("IEND", "");
}

// Loads grain.png in setup() and checks what it was given: an id, and a texture usable or not.
std::string Script(bool usable)
{
    return std::string("var fill, grain;\n"
                       "function setup() {\n"
                       "  fill = QX_initShader(\"fill\");\n"
                       "  grain = QX_initTexture(\"grain.png\");\n"
                       "  if (!(grain > 0)) throw new Error(\"no id\");\n"
                       "  var usable = QX_setTextureParam(grain, QX_GL.TEXTURE_MIN_FILTER, QX_GL.NEAREST);\n"
                       "  if (usable !== ") +
           (usable ? "true" : "false") +
           ") throw new Error(\"usable: \" + usable);\n"
           "}\n"
           "function draw() { QX_renderShader(fill, QX_getSequenceRT(), false); }\n";
}

e2e::Files Content(bool usable)
{
    return {{"config.xml", e2e::Config()},
            {"fx.js", Script(usable)},
            {"fill.frag", "void main() { gl_FragColor = vec4(0.25, 0.5, 0.75, 1.0); }\n"}};
}

// How much more than an effect without images the host may hold when an image claims more:
// far less than any of the claims below.
constexpr long kRoomKb = 256L << 10;

// Both frames are written at the layer's size and show what draw() filled them with.
void ExpectFramesDrawn(e2e::HostProcess const& run)
{
    ASSERT_EQ(run.m_Frames.size(), 2u);
    for (World const& frame : run.m_Frames)
    {
        ASSERT_EQ(frame.width(), 8);
        ASSERT_EQ(frame.height(), 4);
        host::Rgba const p = frame.pixel(3, 2);
        EXPECT_TRUE(std::abs(p.r - 0.25f) < 0.01f && std::abs(p.g - 0.5f) < 0.01f && std::abs(p.b - 0.75f) < 0.01f &&
                    p.a == 1.0f)
            << p.r << " " << p.g << " " << p.b << " " << p.a;
    }
}

World Input()
{
    World input(8, 4, 8, PixelOrder::ARGB);
    input.fill(host::Rgba{0.2f, 0.4f, 0.6f, 1.0f});
    return input;
}

// The most the host holds for an effect without images, the first run of the test's process.
long PlainHostKb()
{
    e2e::ScenarioBundle bundle;
    bundle.setContent(Content(false));
    e2e::HostProcess const run = e2e::RunHost(bundle, Input());
    EXPECT_EQ(run.m_Exit, 3) << run.m_Errors; // grain.png is missing
    return run.m_PeakResidentKb;
}

TEST(ContentImages, AnImageNotLoadedIsToldWithItsFileAndKeepsItsId)
{
    World image(16, 8, 8, PixelOrder::ARGB);
    image.fill(host::Rgba{1.0f, 0.5f, 0.0f, 1.0f});
    std::string const png = PngBytes(image);
    struct Case
    {
        char const* what;
        // grain.png's bytes; null for no such member.
        std::string const* bytes;
        // The one line's text after "grain.png: error: QX_initTexture: "; null when it loads.
        char const* said;
    };
    std::string const garbage = "this is no image";
    std::string const headerOnly = png.substr(0, 33); // signature and IHDR, no pixels
    std::string const empty;
    Case const cases[] = {
        {"no such member", nullptr, "no such image file"},
        {"an empty member", &empty, "no such image file"},
        {"bytes of no image", &garbage, "the image cannot be decoded"},
        {"a PNG header without pixels", &headerOnly, "the image cannot be decoded"},
        {"a PNG image", &png, nullptr},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        e2e::Files files = Content(c.said == nullptr);
        if (c.bytes)
            files["grain.png"] = *c.bytes;
        e2e::ScenarioBundle bundle;
        bundle.setContent(files);
        e2e::HostProcess const run = e2e::RunHost(bundle, Input());
        EXPECT_EQ(run.m_Exit, c.said ? 3 : 0) << run.m_Errors;
        if (c.said)
        {
            EXPECT_EQ(run.linesWith("grain.png"), 1) << run.m_Errors;
            EXPECT_EQ(run.linesWith(std::string("grain.png: error: QX_initTexture: ") + c.said), 1) << run.m_Errors;
        }
        EXPECT_EQ(run.linesWith("error"), c.said ? 1 : 0) << run.m_Errors;
        ExpectFramesDrawn(run);
    }
}

TEST(ContentImages, AnImagePastTheBudgetIsRefusedFromItsHeaderAndTheHostStaysSmall)
{
    long const plainKb = PlainHostKb();
    std::string const bigPng = BlackPng(16384);
    ASSERT_LT(bigPng.size(), size_t(2) << 20);
    std::string bigHeader = PngBytes(World(8, 8, 8, PixelOrder::ARGB)).substr(0, 33);
    PutBe32(bigHeader, 16, 16384);
    PutBe32(bigHeader, 20, 16384);
    std::string const bigHdr = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 16384 +X 16384\n";
    std::string const image = PngBytes(World(2048, 2048, 8, PixelOrder::ARGB));
    struct Case
    {
        char const* what;
        std::string const* bytes;
        char const* environment;
    } const cases[] = {
        {"a PNG image of 16384 x 16384 under 100 MB", &bigPng, "QX_SCRIPT_MEMORY=100"},
        {"a PNG header of 16384 x 16384 under 768 MB", &bigHeader, "QX_SCRIPT_MEMORY=768"},
        {"a Radiance header of 16384 x 16384 under 768 MB", &bigHdr, "QX_SCRIPT_MEMORY=768"},
        {"a PNG image of 2048 x 2048 under 16 MB", &image, "QX_SCRIPT_MEMORY=16"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        e2e::Files files = Content(false);
        files["grain.png"] = *c.bytes;
        e2e::ScenarioBundle bundle;
        bundle.setContent(files);
        e2e::HostProcess const run = e2e::RunHost(bundle, Input(), c.environment);
        EXPECT_EQ(run.m_Exit, 3) << run.m_Errors;
        // setup() ends at the refusal: one line, naming the native, the file and the budget.
        EXPECT_EQ(run.linesWith("error"), 1) << run.m_Errors;
        EXPECT_EQ(run.linesWith("QX_initTexture: grain.png: "), 1) << run.m_Errors;
        EXPECT_EQ(run.linesWith("QX_SCRIPT_MEMORY"), 1) << run.m_Errors;
        ExpectFramesDrawn(run);
        EXPECT_LT(run.m_PeakResidentKb, plainKb + kRoomKb);
    }
}

// A 16-bit image holds about twice what its 8-bit twin holds while it decodes (16 bytes a pixel for
// RGBA against 8): under a budget between the two, the twin loads and the 16-bit image is refused.
TEST(ContentImages, A16BitImageCountsWhatItsDecoderHolds)
{
    struct Case
    {
        int bits;
        bool loads;
    } const cases[] = {{8, true}, {16, false}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.bits);
        World image(1024, 1024, c.bits, PixelOrder::ARGB);
        image.fill(host::Rgba{1.0f, 0.5f, 0.0f, 1.0f});
        e2e::Files files = Content(c.loads);
        files["grain.png"] = PngBytes(image);
        e2e::ScenarioBundle bundle;
        bundle.setContent(files);
        e2e::HostProcess const run = e2e::RunHost(bundle, Input(), "QX_SCRIPT_MEMORY=14");
        EXPECT_EQ(run.m_Exit, c.loads ? 0 : 3) << run.m_Errors;
        EXPECT_EQ(run.linesWith("QX_initTexture: grain.png: "), c.loads ? 0 : 1) << run.m_Errors;
        EXPECT_EQ(run.linesWith("QX_SCRIPT_MEMORY"), c.loads ? 0 : 1) << run.m_Errors;
        ExpectFramesDrawn(run);
    }
}

TEST(ContentImages, AMemberClaimingMoreThanItsStreamGivesCostsWhatTheStreamGives)
{
    long const plainKb = PlainHostKb();
    // A megabyte that does not compress: its deflate stream is as long, so a claim of 400 MB is
    // one deflate could give, and one the budget of 1 GB has room for.
    std::string noise(size_t(1) << 20, '\0');
    std::mt19937 random(11);
    for (char& c : noise)
        c = char(random());
    e2e::Files files = Content(false);
    e2e::ScenarioBundle bundle;
    bundle.setContent(files);
    std::vector<BlobPack::Member> members;
    for (auto const& [name, text] : files)
        members.push_back({name, BlobFixtures::ToBytes(text)});
    members.push_back({"grain.png", BlobFixtures::ToBytes(noise)});
    BlobFixtures::Bytes archive = BlobPack::MakeArchive(members, BlobPack::Compression::Deflate);
    BlobFixtures::PutLe32(archive, BlobFixtures::CentralHeader(archive, "grain.png") + 24, 400u << 20);
    BlobPack::Scramble(archive);
    bundle.setBlobBytes(archive);

    e2e::HostProcess const run = e2e::RunHost(bundle, Input(), "QX_SCRIPT_MEMORY=1024");
    EXPECT_EQ(run.m_Exit, 3) << run.m_Errors;
    EXPECT_EQ(run.linesWith("error"), 1) << run.m_Errors;
    EXPECT_EQ(run.linesWith("grain.png: error: QX_initTexture: no such image file"), 1) << run.m_Errors;
    ExpectFramesDrawn(run);
    EXPECT_LT(run.m_PeakResidentKb, plainKb + kRoomKb);
}

} // namespace
