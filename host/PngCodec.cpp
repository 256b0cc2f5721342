#include "host/PngCodec.h"
#include "host/PngFilters.h"
#include "host/StdioFile.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace host
{

namespace
{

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
    // libpng reads an ancillary chunk it knows into memory whole, the text of a compressed one whole
    // again, and only warns when one passes its chunk limit: a file of a few bytes that claims
    // gigabytes for a text chunk gets them allocated and cleared. The chunks that do not change the
    // pixels read here are skipped unread instead (tRNS does: it stays), under libpng's own safe
    // limits for whatever is read: 8 MB for a chunk or what one decompresses to, 1000 ancillary
    // chunks. The image's size is checked against the header at once, before any row is allocated.
    static const png_byte kSkipped[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0"
                                       "sBIT\0sCAL\0sPLT\0sRGB\0sTER\0tEXt\0tIME\0zTXt";
    png_set_keep_unknown_chunks(r.m_Png, PNG_HANDLE_CHUNK_NEVER, kSkipped, int(sizeof kSkipped / 5));
    png_set_chunk_malloc_max(r.m_Png, 8000000);
    png_set_chunk_cache_max(r.m_Png, 1000);
    png_set_user_limits(r.m_Png, PngCodec::kMaxSide, PngCodec::kMaxSide);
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

// For the smallest file: the filter plan that deflates a sample of the rows, as the file will hold
// them, smallest (see PngFilters), as libpng's filter mask.
int SmallestFilterMask(const PngCodec::Image& image)
{
    const std::size_t rowBytes = std::size_t(image.m_Width) * 4 * std::size_t(image.m_Depth / 8);
    const unsigned char* rows = image.m_Samples.data();
    std::vector<unsigned char> bigEndian;
    if (image.m_Depth == 16)
    {
        bigEndian.assign(image.m_Samples.begin(), image.m_Samples.end());
        for (std::size_t i = 0; i + 1 < bigEndian.size(); i += 2)
            std::swap(bigEndian[i], bigEndian[i + 1]);
        rows = bigEndian.data();
    }
    const int masks[] = {PNG_FILTER_NONE, PNG_FILTER_SUB,   PNG_FILTER_UP,
                         PNG_FILTER_AVG,  PNG_FILTER_PAETH, PNG_ALL_FILTERS};
    return masks[PngFilters::Smallest(rows, rowBytes, image.m_Height, 4 * image.m_Depth / 8)];
}

bool WriteImage(Writer& w, std::FILE* file, png_bytep* rows, png_uint_32 width, png_uint_32 height, int depth,
                int smallestFilters)
{
    if (setjmp(png_jmpbuf(w.m_Png)))
        return false;
    png_init_io(w.m_Png, file);
    if (!smallestFilters)
    {
        // One cheap row filter and zlib's fastest level: most of the saving for little of the time.
        png_set_filter(w.m_Png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_compression_level(w.m_Png, 1);
    }
    else
    {
        png_set_filter(w.m_Png, PNG_FILTER_TYPE_BASE, smallestFilters);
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

} // namespace

bool PngCodec::Decode(const std::string& path, Image& image, std::string& error)
{
    StdioFile file(std::fopen(path.c_str(), "rb"));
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
    if (width > kMaxSide || height > kMaxSide)
    {
        error = path + " is larger than " + std::to_string(kMaxSide) + " pixels on a side";
        return false;
    }
    image.m_Samples.resize(std::size_t(width) * height * 4 * std::size_t(depth / 8));
    std::vector<png_bytep> rows = Rows(image.m_Samples.data(), std::size_t(width) * 4 * std::size_t(depth / 8), height);
    if (!ReadImage(reader, rows.data()))
    {
        error = path + ": " + (reader.m_Message.empty() ? "unreadable PNG" : reader.m_Message);
        return false;
    }
    image.m_Width = width;
    image.m_Height = height;
    image.m_Depth = depth;
    return true;
}

bool PngCodec::Encode(const std::string& path, const Image& image, std::string& error, bool smallest)
{
    StdioFile file(std::fopen(path.c_str(), "wb"));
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
    // libpng reads the rows it writes; its row type is not const.
    std::vector<png_bytep> rows =
        Rows(const_cast<unsigned char*>(image.m_Samples.data()),
             std::size_t(image.m_Width) * 4 * std::size_t(image.m_Depth / 8), png_uint_32(image.m_Height));
    if (!WriteImage(writer, file.get(), rows.data(), png_uint_32(image.m_Width), png_uint_32(image.m_Height),
                    image.m_Depth, smallest ? SmallestFilterMask(image) : 0))
    {
        error = path + ": " + writer.m_Message;
        return false;
    }
    return true;
}

} // namespace host
