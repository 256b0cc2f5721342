#include "engine/Utils.h"

#include "platform/mac/CoreFoundation.h"

#include <GL/gl.h>
#include <stb_easy_font.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <limits>
#include <memory>
#include <vector>

namespace Utils
{

std::wstring PassThrough(std::wstring const& path)
{
    return path;
}

PathProcessor ProcessPath = PassThrough;
TextReader ReadWholeTextFileCallback = nullptr;
FileReader ReadWholeFileCallback = nullptr;

namespace
{

struct FileCloser
{
    void operator()(std::FILE* file) const
    {
        std::fclose(file);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens the file and measures it. Sizes live in a signed 32-bit integer, so a file of 2 GiB or
// more is refused rather than truncated; so is anything whose size is not a file's length.
File OpenMeasured(std::wstring const& path, char const* mode, long& size)
{
    const std::string fsPath = FileSystemBytes(ProcessPath(path));
    if (fsPath.empty())
        return nullptr;
    File file(std::fopen(fsPath.c_str(), mode));
    if (!file)
        return nullptr;
    struct stat st;
    if (fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    if (std::fseek(file.get(), 0, SEEK_END) != 0)
        return nullptr;
    size = std::ftell(file.get());
    if (size < 0 || size > std::numeric_limits<int32_t>::max())
        return nullptr;
    std::rewind(file.get());
    return file;
}

} // namespace

std::string ReadWholeTextFile(std::wstring const& path)
{
    if (ReadWholeTextFileCallback)
        return ReadWholeTextFileCallback(path);
    long size = 0;
    File file = OpenMeasured(path, "r", size);
    if (!file)
        return std::string();
    std::vector<char> buffer(static_cast<size_t>(size) + 1, 0);
    const size_t got = std::fread(buffer.data(), 1, static_cast<size_t>(size), file.get());
    buffer[got] = 0;
    return std::string(buffer.data());
}

std::vector<unsigned char> ReadWholeFile(std::wstring const& path)
{
    if (ReadWholeFileCallback)
        return ReadWholeFileCallback(path);
    long size = 0;
    File file = OpenMeasured(path, "rb", size);
    if (!file)
        return std::vector<unsigned char>();
    std::vector<unsigned char> bytes(static_cast<size_t>(size), 0);
    if (size > 0)
        std::fread(bytes.data(), 1, bytes.size(), file.get());
    return bytes;
}

std::wstring CreatePath(std::wstring const& a, std::wstring const& b)
{
    return a + L"/" + b;
}

std::string FileSystemBytes(std::wstring const& text)
{
    static_assert(sizeof(wchar_t) == 4, "wide text is UTF-32 in this deliverable");
    const size_t length = std::wcslen(text.c_str());
    CFStringRef string = CFStringCreateWithBytesNoCopy(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.c_str()), static_cast<CFIndex>(length * 4),
        kCFStringEncodingUTF32LE, false, kCFAllocatorNull);
    if (!string)
        return std::string();
    std::vector<char> buffer(static_cast<size_t>(CFStringGetMaximumSizeOfFileSystemRepresentation(string)), 0);
    const bool converted =
        CFStringGetFileSystemRepresentation(string, buffer.data(), static_cast<CFIndex>(buffer.size()));
    CFRelease(string);
    return converted ? std::string(buffer.data()) : std::string();
}

namespace
{

// The font's cells have y growing downwards from the top of the capitals, which end 7 units lower
// on the baseline; rows here have y growing upwards from the baseline.
constexpr float kCapHeight = 7.0f;
constexpr int kRowHeight = 16;
// Glyphs laid out per call of the font, so that its vertex buffer stays small whatever the text:
// no glyph takes more than 11 quads of 64 bytes.
constexpr size_t kGlyphsPerBatch = 128;
constexpr size_t kVertexFloats = kGlyphsPerBatch * 11 * 16;

// Draws the glyphs of count bytes of text as quads in the current colour, from x on the baseline.
// Only the printable ASCII codes have glyphs; any other byte draws nothing and takes no room.
void DrawRow(int x, int baseline, char const* text, size_t count)
{
    std::string glyphs;
    glyphs.reserve(count);
    for (size_t i = 0; i < count; ++i)
        if (text[i] >= 32 && text[i] <= 126)
            glyphs.push_back(text[i]);

    std::vector<float> vertices(kVertexFloats);
    float pen = 0.0f;
    for (size_t first = 0; first < glyphs.size(); first += kGlyphsPerBatch)
    {
        std::string batch = glyphs.substr(first, kGlyphsPerBatch);
        const int quads = stb_easy_font_print(pen, 0.0f, &batch[0], nullptr, vertices.data(),
                                              static_cast<int>(vertices.size() * sizeof(float)));
        pen += static_cast<float>(stb_easy_font_width(&batch[0]));
        // Each vertex is x, y, z and four colour bytes: four floats' room. The colour is the current one.
        glBegin(GL_QUADS);
        for (int v = 0; v < quads * 4; ++v)
            glVertex2f(static_cast<float>(x) + vertices[v * 4],
                       static_cast<float>(baseline) + kCapHeight - vertices[v * 4 + 1]);
        glEnd();
    }
}

} // namespace

void DrawText(int x, int y, int lines, std::string const& text)
{
    char const* const s = text.c_str();
    if (lines < 2)
    {
        DrawRow(x + 1, y + 4, s, std::strlen(s));
        return;
    }
    int remaining = lines;
    char const* lineStart = s;
    for (char const* p = s; *p;)
    {
        if (*p != '\n')
        {
            ++p;
            continue;
        }
        --remaining;
        DrawRow(x + 1, y + 4 + kRowHeight * remaining, lineStart, static_cast<size_t>(p - lineStart));
        // A run of newlines ends one line: empty lines take no row.
        while (*p == '\n')
            ++p;
        if (remaining == 0)
            break;
        lineStart = p;
    }
}

void Log(char const*, ...) {}

void ConLog(char const*, ...) {}

} // namespace Utils
