/*
 * Test fixture that restarts the script host for each test and serves the engine's file reads from
 * an in-memory map keyed by base name. It also turns script expressions into JSON text or numbers,
 * builds TGA images, prepares sequence frames and inputs, and reads render targets back. SetUp
 * clears the files and installs the read callbacks before restarting the host. TearDown releases
 * the host first and only then removes the callbacks and files.
 */
#include "tests/scripting/ScriptTest.h"

#include "engine/Utils.h"

#include <map>

namespace
{

std::map<std::wstring, std::string>& ContentFiles()
{
    // Shared by every test in the process, which is why both SetUp and TearDown clear it.
    static std::map<std::wstring, std::string> files;
    return files;
}

// Keeps only what follows the last slash or backslash, for example L"dir\\big.tga" gives
// L"big.tga", so any directory finds the same entry.
std::wstring BaseName(std::wstring const& path)
{
    std::wstring::size_type const slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::string ReadText(std::wstring const& path)
{
    auto it = ContentFiles().find(BaseName(path));
    if (it == ContentFiles().end())
        return std::string();
    // Going through c_str stops the text at its first zero byte; a missing file reads as an empty
    // string.
    return std::string(it->second.c_str());
}

std::vector<unsigned char> ReadBytes(std::wstring const& path)
{
    auto it = ContentFiles().find(BaseName(path));
    if (it == ContentFiles().end())
        return {};
    // Unlike ReadText, this keeps every byte including zeros; a missing file reads as an empty
    // vector.
    return std::vector<unsigned char>(it->second.begin(), it->second.end());
}

} // namespace

void ScriptTest::SetUp()
{
    ContentFiles().clear();
    Utils::ReadWholeTextFileCallback = ReadText;
    Utils::ReadWholeFileCallback = ReadBytes;
    Host().Release();
    Host().Init();
}

void ScriptTest::TearDown()
{
    // GL objects go while the test's context is still current.
    Host().Release();
    Utils::ReadWholeTextFileCallback = nullptr;
    Utils::ReadWholeFileCallback = nullptr;
    ContentFiles().clear();
}

std::string ScriptTest::Json(std::string const& expression)
{
    duk_context* ctx = Host().GetContext();
    std::string const code = "JSON.stringify(" + expression + ")";
    std::string result;
    // A failed evaluation answers "throws", and an expression that stringifies to nothing answers
    // "undefined"; otherwise the JSON text is returned, so a string value comes back quoted, for
    // example "\"\"" for an empty string.
    if (duk_peval_string(ctx, code.c_str()) != 0)
        result = "throws";
    else if (duk_is_undefined(ctx, -1))
        result = "undefined";
    else
        result = duk_get_string(ctx, -1);
    duk_pop(ctx);
    return result;
}

double ScriptTest::Number(std::string const& expression)
{
    duk_context* ctx = Host().GetContext();
    // Stays -1 and records a test failure if the expression throws.
    double value = -1.0;
    if (duk_peval_string(ctx, expression.c_str()) == 0)
        value = duk_to_number(ctx, -1);
    else
        ADD_FAILURE() << expression << " threw " << duk_safe_to_string(ctx, -1);
    duk_pop(ctx);
    return value;
}

void ScriptTest::AddContent(std::string const& name, std::string const& bytes)
{
    // Widens the name byte by byte, so only ASCII names match the paths read later; adding a name
    // again replaces its bytes.
    ContentFiles()[std::wstring(name.begin(), name.end())] = bytes;
}

std::string ScriptTest::MakeImage(uint32_t width, uint32_t height, uint8_t const rgba[4])
{
    // TGA, true colour, 32 bits, rows stored top first.
    std::string file(18, '\0');
    file[2] = 2;
    // Width and height are stored as little-endian 16-bit fields, so each must stay below 65536.
    file[12] = char(width & 0xFF);
    file[13] = char(width >> 8);
    file[14] = char(height & 0xFF);
    file[15] = char(height >> 8);
    file[16] = 32;
    // The descriptor sets 8 alpha bits and the top-left origin bit.
    file[17] = 0x28;
    for (uint32_t i = 0; i < width * height; ++i)
    {
        // The given colour is stored in the file's blue, green, red, alpha order.
        file += char(rgba[2]);
        file += char(rgba[1]);
        file += char(rgba[0]);
        file += char(rgba[3]);
    }
    return file;
}

std::vector<uint8_t> ScriptTest::ReadTarget8(uint32_t id)
{
    RenderTarget& target = Resources().GetResource<RenderTarget>(id);
    EXPECT_TRUE(target.isUsable());
    EXPECT_EQ(target.m_Bpc, 8u);
    std::vector<uint8_t> pixels;
    // A failed map leaves the vector empty, and grabEnd still runs so the grab is always closed.
    if (void* mapped = target.grabBegin())
    {
        auto const* bytes = static_cast<uint8_t const*>(mapped);
        // Copies width times height times 4 bytes, one byte per channel.
        pixels.assign(bytes, bytes + size_t(target.m_Width) * target.m_Height * 4);
    }
    target.grabEnd(nullptr);
    return pixels;
}

std::vector<float> ScriptTest::ReadTarget32(uint32_t id)
{
    RenderTarget& target = Resources().GetResource<RenderTarget>(id);
    EXPECT_TRUE(target.isUsable());
    EXPECT_EQ(target.m_Bpc, 32u);
    std::vector<float> pixels;
    if (void* mapped = target.grabBegin())
    {
        auto const* values = static_cast<float const*>(mapped);
        pixels.assign(values, values + size_t(target.m_Width) * target.m_Height * 4);
    }
    target.grabEnd(nullptr);
    return pixels;
}

void ScriptTest::PrepareFrame(uint32_t width, uint32_t height, uint32_t bpc, double time)
{
    Sequence::Surface frame;
    frame.m_Width = width;
    frame.m_Height = height;
    frame.m_Bpc = bpc;
    CurrentSequence().Reset(frame, time);
}

void ScriptTest::UploadInput(uint32_t slot, uint32_t width, uint32_t height, uint8_t const argb[4])
{
    Sequence::Surface image;
    image.m_Width = width;
    image.m_Height = height;
    image.m_Bpc = 8;
    // Rows are packed with no padding, and each of the width times height pixels repeats the same
    // four bytes.
    image.m_RowBytes = int64_t(width) * 4;
    for (uint32_t i = 0; i < width * height; ++i)
        image.m_Pixels.insert(image.m_Pixels.end(), argb, argb + 4);
    CurrentSequence().ResetInputTexture(image, slot);
}
