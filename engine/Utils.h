#pragma once
// File reading, path joining, the text overlay and the (silent) logging of the engine.
// Every file the engine reads goes through ReadWholeTextFile and ReadWholeFile: once the content
// blob is mounted its readers sit in the hooks and answer every read; until then the readers open
// plain files, relative to the working directory.

#include <string>
#include <vector>

// The Windows headers name a function of their own DrawText through a macro.
#ifdef DrawText
#undef DrawText
#endif

namespace Utils
{

using PathProcessor = std::wstring (*)(std::wstring const& path);
using TextReader = std::string (*)(std::wstring const& path);
using FileReader = std::vector<unsigned char> (*)(std::wstring const& path);

// Returns a copy of path; the initial value of ProcessPath.
std::wstring PassThrough(std::wstring const& path);

// Applied to the path on the plain-file road only.
extern PathProcessor ProcessPath;
// Null until the content blob is mounted; then they answer every read.
extern TextReader ReadWholeTextFileCallback;
extern FileReader ReadWholeFileCallback;

// The text up to its first NUL byte; empty when the file cannot be opened. Files of 2 GiB or more,
// and anything that is not a regular file, read as empty.
std::string ReadWholeTextFile(std::wstring const& path);
// Every byte of the file; empty when it cannot be opened, with the same limits as above.
std::vector<unsigned char> ReadWholeFile(std::wstring const& path);

// a, "/", b; separators already present are kept.
std::wstring CreatePath(std::wstring const& a, std::wstring const& b);

// Wide text (paths, member names, keys, shader names) as the bytes the file system uses: its
// characters up to the first NUL, through CoreFoundation's file-system representation (UTF-8).
// Empty when the text holds something that is no character.
std::string FileSystemBytes(std::wstring const& text);

// Draws text into the current GL framebuffer with a small built-in stroke font, as quads in the
// current colour, the first row's baseline at (x + 1, y + 4) with y pointing up. With lines of 2 or
// more, each newline-ended line gets its own row, 16 units apart, the first one at the top
// (y + 4 + 16 * (lines - 1)); at most lines rows. Needs nothing but a current GL context.
void DrawText(int x, int y, int lines, std::string const& text);

// Diagnostics; write nothing in the shipped builds.
void Log(char const* format, ...) __attribute__((format(printf, 1, 2)));
void ConLog(char const* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace Utils
