#include "host/PngFile.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace host
{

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

// libpng reports through longjmp; the message is kept for the caller.
void OnError(png_structp png, png_const_charp message)
{
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text)
        *text = message;
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

class Reader
{
public:
    Reader()
    {
        m_Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &m_Message, OnError, OnWarning);
        if (m_Png)
            m_Info = png_create_info_struct(m_Png);
    }
    ~Reader()
    {
        png_destroy_read_struct(&m_Png, m_Info ? &m_Info : nullptr, nullptr);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    png_structp m_Png = nullptr;
    png_infop m_Info = nullptr;
    std::string m_Message;
};

class Writer
{
public:
    Writer()
    {
        m_Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &m_Message, OnError, OnWarning);
        if (m_Png)
            m_Info = png_create_info_struct(m_Png);
    }
    ~Writer()
    {
        png_destroy_write_struct(&m_Png, m_Info ? &m_Info : nullptr);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    png_structp m_Png = nullptr;
    png_infop m_Info = nullptr;
    std::string m_Message;
};

// The header, with the transforms that make every file RGBA of 8 or 16 bits in the machine's
// byte order. These functions hold no objects with destructors: a libpng error longjmps out.
bool ReadHeader(Reader& r, std::FILE* file, png_uint_32& width, png_uint_32& height, int& depth)
{
    if (setjmp(png_jmpbuf(r.m_Png)))
        return false;
    png_init_io(r.m_Png, file);
    png_read_info(r.m_Png, r.m_Info);
    width = png_get_image_width(r.m_Png, r.m_Info);
    height = png_get_image_height(r.m_Png, r.m_Info);
    depth = png_get_bit_depth(r.m_Png, r.m_Info);
    const int type = png_get_color_type(r.m_Png, r.m_Info);
    png_set_expand(r.m_Png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(r.m_Png);
    if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(r.m_Png, r.m_Info, PNG_INFO_tRNS))
        png_set_filler(r.m_Png, 0xFFFF, PNG_FILLER_AFTER);
    if (depth < 8)
        depth = 8;
    if (depth == 16)
        png_set_swap(r.m_Png);
    png_read_update_info(r.m_Png, r.m_Info);
    if (png_get_rowbytes(r.m_Png, r.m_Info) != std::size_t(width) * 4 * std::size_t(depth / 8))
    {
        r.m_Message = "unexpected row layout";
        return false;
    }
    return true;
}

bool ReadImage(Reader& r, png_bytep* rows)
{
    if (setjmp(png_jmpbuf(r.m_Png)))
        return false;
    png_read_image(r.m_Png, rows);
    png_read_end(r.m_Png, nullptr);
    return true;
}

bool WriteImage(Writer& w, std::FILE* file, png_bytep* rows, png_uint_32 width, png_uint_32 height, int depth,
                PngFile::Compression compression)
{
    if (setjmp(png_jmpbuf(w.m_Png)))
        return false;
    png_init_io(w.m_Png, file);
    if (compression == PngFile::Compression::Fast)
    {
        // One cheap row filter and zlib's fastest level: most of the saving for little of the time.
        png_set_filter(w.m_Png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_compression_level(w.m_Png, 1);
    }
    else
    {
        png_set_filter(w.m_Png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
        png_set_compression_level(w.m_Png, 9);
    }
    png_set_IHDR(w.m_Png, w.m_Info, width, height, depth, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w.m_Png, w.m_Info);
    if (depth == 16)
        png_set_swap(w.m_Png);
    png_write_image(w.m_Png, rows);
    png_write_end(w.m_Png, nullptr);
    return true;
}

std::vector<png_bytep> Rows(unsigned char* bytes, std::size_t rowBytes, png_uint_32 height)
{
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = bytes + rowBytes * y;
    return rows;
}

// Pixel bytes that are all written before they are read, so not cleared first.
std::unique_ptr<unsigned char[]> Uncleared(std::size_t size)
{
    return std::unique_ptr<unsigned char[]>(new unsigned char[size]);
}

} // namespace

bool PngFile::Read(const std::string& path, World& world, std::string& error)
{
    File file(std::fopen(path.c_str(), "rb"));
    if (!file)
    {
        error = "cannot open " + path;
        return false;
    }
    unsigned char signature[8] = {};
    if (std::fread(signature, 1, sizeof(signature), file.get()) != sizeof(signature) ||
        png_sig_cmp(signature, 0, sizeof(signature)) != 0)
    {
        error = path + " is not a PNG file";
        return false;
    }
    std::rewind(file.get());
    Reader reader;
    if (!reader.m_Info)
    {
        error = "out of memory";
        return false;
    }
    png_uint_32 width = 0, height = 0;
    int depth = 8;
    if (!ReadHeader(reader, file.get(), width, height, depth))
    {
        error = path + ": " + (reader.m_Message.empty() ? "unreadable PNG" : reader.m_Message);
        return false;
    }
    if (width > 0x7FFF || height > 0x7FFF)
    {
        error = path + " is larger than 32767 pixels on a side";
        return false;
    }
    std::unique_ptr<unsigned char[]> bytes = Uncleared(std::size_t(width) * height * 4 * std::size_t(depth / 8));
    std::vector<png_bytep> rows = Rows(bytes.get(), std::size_t(width) * 4 * std::size_t(depth / 8), height);
    if (!ReadImage(reader, rows.data()))
    {
        error = path + ": " + (reader.m_Message.empty() ? "unreadable PNG" : reader.m_Message);
        return false;
    }
    const bool deep = depth == 16;
    World out = World::Uncleared(int(width), int(height), deep ? 32 : 8, PixelOrder::ARGB);
    for (png_uint_32 y = 0; y < height; ++y)
        for (png_uint_32 x = 0; x < width; ++x)
        {
            float v[4];
            for (int c = 0; c < 4; ++c)
            {
                const std::size_t at = (std::size_t(y) * width + x) * 4 + c;
                if (deep)
                {
                    uint16_t s;
                    std::memcpy(&s, bytes.get() + at * 2, 2);
                    v[c] = s / 65535.0f;
                }
                else
                {
                    v[c] = bytes[at] / 255.0f;
                }
            }
            out.setPixel(int(x), int(y), Rgba{v[0] * v[3], v[1] * v[3], v[2] * v[3], v[3]});
        }
    world = std::move(out);
    return true;
}

bool PngFile::Write(const std::string& path, const World& world, std::string& error, Compression compression)
{
    if (world.empty() || world.width() <= 0 || world.height() <= 0)
    {
        error = "nothing to write: the image is empty";
        return false;
    }
    const int depth = world.bitsPerChannel() == 8 ? 8 : 16;
    const double full = depth == 8 ? 255.0 : 65535.0;
    const std::size_t width = std::size_t(world.width());
    std::unique_ptr<unsigned char[]> bytes = Uncleared(width * std::size_t(world.height()) * 4 * (depth / 8));
    for (int y = 0; y < world.height(); ++y)
        for (int x = 0; x < world.width(); ++x)
        {
            const Rgba p = world.pixel(x, y);
            const float a = std::clamp(p.a, 0.0f, 1.0f);
            const float v[4] = {a > 0 ? p.r / a : 0, a > 0 ? p.g / a : 0, a > 0 ? p.b / a : 0, a};
            for (int c = 0; c < 4; ++c)
            {
                const double scaled = std::round(std::clamp(double(v[c]), 0.0, 1.0) * full);
                const std::size_t at = (std::size_t(y) * width + std::size_t(x)) * 4 + std::size_t(c);
                if (depth == 8)
                {
                    bytes[at] = static_cast<unsigned char>(scaled);
                }
                else
                {
                    const uint16_t s = static_cast<uint16_t>(scaled);
                    std::memcpy(bytes.get() + at * 2, &s, 2);
                }
            }
        }
    File file(std::fopen(path.c_str(), "wb"));
    if (!file)
    {
        error = "cannot write " + path;
        return false;
    }
    Writer writer;
    if (!writer.m_Info)
    {
        error = "out of memory";
        return false;
    }
    std::vector<png_bytep> rows = Rows(bytes.get(), width * 4 * std::size_t(depth / 8), png_uint_32(world.height()));
    if (!WriteImage(writer, file.get(), rows.data(), png_uint_32(world.width()), png_uint_32(world.height()), depth,
                    compression))
    {
        error = path + ": " + writer.m_Message;
        return false;
    }
    return true;
}

} // namespace host
