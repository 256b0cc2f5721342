#include "engine/Utils.h"

#include "engine/OpenGL.h"

#if !defined(_WIN32)
#include "platform/mac/CoreFoundation.h"

#include <GL/freeglut.h>
#include <X11/Xlib.h>
#endif

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
#if defined(_WIN32)
    // Windows opens the wide (UTF-16) path as it is; mode "r" is the C runtime's text mode.
    const std::wstring wideMode(mode, mode + std::strlen(mode));
    File file(_wfopen(ProcessPath(path).c_str(), wideMode.c_str()));
#else
    const std::string fsPath = FileSystemBytes(ProcessPath(path));
    if (fsPath.empty())
        return nullptr;
    File file(std::fopen(fsPath.c_str(), mode));
#endif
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

std::wstring WidenMultiByte(std::string const& text)
{
    std::wstring wide(text.size(), L'\0');
    size_t const n = std::mbstowcs(&wide[0], text.c_str(), wide.size());
    if (n != size_t(-1))
    {
        wide.resize(n);
        return wide;
    }
    wide.clear();
    for (char c : text)
        wide += wchar_t(static_cast<unsigned char>(c));
    return wide;
}

#if defined(_WIN32)
// Windows: the C runtime's wide-to-narrow conversion in the current locale.
std::string FileSystemBytes(std::wstring const& text)
{
    const std::wstring characters(text.c_str());
    const size_t size = std::wcstombs(nullptr, characters.c_str(), 0);
    if (size == static_cast<size_t>(-1))
        return std::string();
    std::string bytes(size, '\0');
    std::wcstombs(&bytes[0], characters.c_str(), size);
    return bytes;
}
#else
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
#endif

namespace
{

// freeglut must be initialised before its fonts are touched, and on this build it ends the
// process when it cannot open an X display with GLX. So it is initialised only once a display has
// been seen to open with GLX, and a missing display just leaves the overlay out. Checked once.
bool BitmapFontReady()
{
#if defined(_WIN32)
    // TODO(overlay text): no bitmap font library builds for Windows.
    return false;
#else
    static const bool s_Ready = []
    {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        int opcode = 0, event = 0, error = 0;
        const bool glx = XQueryExtension(display, "GLX", &opcode, &event, &error);
        XCloseDisplay(display);
        if (!glx)
            return false;
        int argc = 1;
        char name[] = "qx";
        char* argv[] = {name, nullptr};
        glutInit(&argc, argv);
        return true;
    }();
    return s_Ready;
#endif
}

constexpr GLsizei kFontLists = 128;

// Bytes beyond the 128 lists name no glyph; they are dropped so that no list of someone else's
// is called in their place.
void CallGlyphs(char const* text, size_t count)
{
    std::string glyphs;
    glyphs.reserve(count);
    for (size_t i = 0; i < count; ++i)
        if (static_cast<unsigned char>(text[i]) < kFontLists)
            glyphs.push_back(text[i]);
    if (!glyphs.empty())
        glCallLists(static_cast<GLsizei>(glyphs.size()), GL_UNSIGNED_BYTE, glyphs.data());
}

} // namespace

void DrawText(int x, int y, int lines, std::string const& text)
{
    static GLuint s_textListBase = 0;
    // The lists belong to the context that was current when they were built; one that lacks them
    // (a context made after that one) gets its own.
    if (s_textListBase == 0 || !glIsList(s_textListBase + ' '))
    {
        s_textListBase = 0;
        if (!BitmapFontReady())
            return;
        const GLuint first = glGenLists(kFontLists);
        if (first == 0)
            return;
        // The font's glyphs span the printable codes; the other lists stay empty.
        for (GLuint c = 0; c < static_cast<GLuint>(kFontLists); ++c)
        {
            glNewList(first + c, GL_COMPILE);
#if !defined(_WIN32)
            if (c >= 32 && c <= 126)
                glutBitmapCharacter(GLUT_BITMAP_HELVETICA_12, static_cast<int>(c));
#endif
            glEndList();
        }
        s_textListBase = first;
    }
    glListBase(s_textListBase);

    char const* const s = text.c_str();
    if (lines < 2)
    {
        glRasterPos2i(x + 1, y + 4);
        CallGlyphs(s, std::strlen(s));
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
        glRasterPos2i(x + 1, y + 4 + 16 * remaining);
        CallGlyphs(lineStart, static_cast<size_t>(p - lineStart));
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
