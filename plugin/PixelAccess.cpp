// Reading host worlds: their depth, their pixels, and handing them to the plug-in as input textures.

#include "plugin/ChannelOrder.h"
#include "plugin/HostSuite.h"
#include "plugin/IPlugin.h"
#include "plugin/Quorvix.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace
{

constexpr char const* kWorldSuiteError = "Couldn't load suite.";

int BitsOfFormat(PF_PixelFormat format)
{
    switch (format)
    {
    case PF_PixelFormat_ARGB32:
    case PF_PixelFormat_BGRA_8u:
    case PF_PixelFormat_BGRX_8u: return 8;
    case PF_PixelFormat_ARGB64:
    case PF_PixelFormat_BGRA_16u:
    case PF_PixelFormat_BGRX_16u:
    case PF_PixelFormat_AE16: return 16;
    case PF_PixelFormat_ARGB128:
    case PF_PixelFormat_BGRA_32f:
    case PF_PixelFormat_BGRX_32f:
    case PF_PixelFormat_AE32: return 32;
    default: return 0;
    }
}

// Premiere Pro answers through its pixel format suite, taken straight from the basic suite.
PF_PixelFormat PremiereFormat(PF_LayerDef* world, PF_InData* in_data)
{
    PF_PixelFormat format = PF_PixelFormat_INVALID;
    PF_BasicSuite const* basic = in_data->basic_suite;
    void const* table = nullptr;
    if (!basic || basic->AcquireSuite(kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1, &table) != PF_Err_NONE)
        return format;
    if (table)
        static_cast<PF_PixelFormatSuite1 const*>(table)->GetPixelFormat(world, &format);
    // Released also when the query failed: every acquisition is given back.
    basic->ReleaseSuite(kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1);
    return format;
}

// After Effects answers through its world suite; a host without it is told so in the message.
PF_PixelFormat AfterEffectsFormat(PF_LayerDef* world, PF_InData* in_data, PF_OutData* out_data)
{
    PF_PixelFormat format = PF_PixelFormat_INVALID;
    PF_WorldSuite2 const* suite = nullptr;
    if (AEFX_AcquireSuite(in_data, out_data, kPFWorldSuite, kPFWorldSuiteVersion2, kWorldSuiteError, &suite) !=
        PF_Err_NONE)
        return format;
    suite->GetPixelFormat(world, &format);
    AEFX_ReleaseSuite(in_data, out_data, kPFWorldSuite, kPFWorldSuiteVersion2, kWorldSuiteError);
    return format;
}

// Bytes of `pixels` columns at `bpc` bits per channel: the packed rule, four channels of bpc / 8
// bytes, computed as an unsigned 32-bit product halved.
uint32_t PackedBytes(uint32_t pixels, unsigned bpc)
{
    return uint32_t(pixels * bpc) / 2u;
}

} // namespace

uint32_t ScaleSize(A_long size, PF_RationalScale ratio)
{
    if (size <= 0)
        return 0;
    // A ratio that scales nothing sensibly (zero or negative) leaves the size as it is.
    if (ratio.num <= 0 || ratio.den == 0)
        return uint32_t(size);
    // Nearest, halves up; a layer never shrinks to nothing.
    uint64_t const scaled = (uint64_t(ratio.num) * uint64_t(size) * 2u + ratio.den) / (uint64_t(ratio.den) * 2u);
    return uint32_t(std::clamp<uint64_t>(scaled, 1u, std::numeric_limits<uint32_t>::max()));
}

int GetPixelDataBpp(PF_LayerDef* world, PF_InData* in_data, PF_OutData* out_data, int* format)
{
    PF_PixelFormat const value =
        IsPremiere(in_data) ? PremiereFormat(world, in_data) : AfterEffectsFormat(world, in_data, out_data);
    if (format)
        *format = value;
    return BitsOfFormat(value);
}

int GetPixelData(PF_InData* in_data, void** pixels, PF_LayerDef* world)
{
    HostSuite<PF_PixelDataSuite1> suite(in_data, kPFPixelDataSuite, kPFPixelDataSuiteVersion1);
    PF_PixelFloat* deep = nullptr;
    suite->GetPixelsFloat(world, nullptr, &deep);
    if (deep)
    {
        *pixels = deep;
        return 32;
    }
    PF_Pixel16* wide = nullptr;
    suite->GetPixels16(world, nullptr, &wide);
    if (wide)
    {
        *pixels = wide;
        return 16;
    }
    PF_Pixel8* narrow = nullptr;
    suite->GetPixels8(world, nullptr, &narrow);
    *pixels = narrow;
    return narrow ? 8 : 0;
}

void UploadInputSurface(PF_InData* in_data, PF_LayerDef* world, unsigned bpc, int slot)
{
    IPlugin& plugin = GetPlugin(0);
    if (!plugin.isInputRequested())
        return;

    if (!IsPremiere(in_data))
    {
        void* pixels = nullptr;
        GetPixelData(in_data, &pixels, world);
        plugin.grabIntoTexture(slot, pixels, unsigned(world->width), unsigned(world->height), bpc, world->rowbytes);
        return;
    }

    // Premiere Pro's world holds the whole downsampled source; the layer is the window of the
    // layer's own size that starts at the pre-effect source origin. Only the part of that window
    // that lies inside the world is read; the rest stays zero.
    uint32_t const w = ScaleSize(in_data->width, in_data->downsample_x);
    uint32_t const h = ScaleSize(in_data->height, in_data->downsample_y);
    uint32_t const row = PackedBytes(w, bpc);
    std::vector<unsigned char> buffer(size_t(h) * row, 0);
    if (buffer.empty())
        return;

    auto const* source = static_cast<unsigned char const*>(world->data);
    int64_t const originX = in_data->pre_effect_source_origin_x;
    int64_t const originY = in_data->pre_effect_source_origin_y;
    int64_t const firstColumn = std::max<int64_t>(0, -originX);
    int64_t const endColumn = std::min<int64_t>(w, int64_t(world->width) - originX);
    int64_t const firstRow = std::max<int64_t>(0, -originY);
    int64_t const endRow = std::min<int64_t>(h, int64_t(world->height) - originY);
    // The copy also turns the host's channel order into the engine's.
    if (source && firstColumn < endColumn && firstRow < endRow)
    {
        size_t const to = PackedBytes(uint32_t(firstColumn), bpc);
        size_t const from = PackedBytes(uint32_t(originX + firstColumn), bpc);
        CopyRowsReversed(source + (originY + firstRow) * int64_t(world->rowbytes) + from, world->rowbytes,
                         buffer.data() + size_t(firstRow) * row + to, row, uint32_t(endColumn - firstColumn),
                         uint32_t(endRow - firstRow), bpc);
    }
    plugin.grabIntoTexture(slot, buffer.data(), w, h, bpc, long(row));
}
