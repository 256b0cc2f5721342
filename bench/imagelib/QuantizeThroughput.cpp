// Throughput of the quantisation tasks the effect content uses most, each beside ImageMagick
// (MagickWand, one thread) and libimagequant doing the same kind of work, all in this process, on
// photographs scaled to 1280x720, 1920x1080 and 3840x2160.
//
//   build/bench/imagelib/bench_QuantizeThroughput [--rounds=N] [--sizes=720,1080,2160]
//                                                  [--photos=Storm,LadyBird,...]
//
// Every contender is timed around its quantisation call alone: our side on the float surface the
// script bridge hands over, the peers on the 8-bit pixels they take (making and copying their
// images happens before the clock starts). The contenders of a task take turns in every round, the
// one going first changing from round to round, so that a busy machine slows all of them alike;
// the ratio printed is the median over rounds of the per-round ratio, with its spread. Copying the
// float image once (memcpy) is timed in the same rounds as the bound on any road that reads and
// writes every pixel: "of copy" says how close our road comes to it.

#include "imagelib/Palettes.h"
#include "imagelib/Quantize.h"

#include <libimagequant.h>
#include <stb_image.h>
#include <stb_image_resize.h>
#include <wand/MagickWand.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

using ImageLib::DitheringMode;
using ImageLib::Pixel32;
using ImageLib::Surface;
using Clock = std::chrono::steady_clock;

char const* const kPhotoDir = "/usr/share/backgrounds/mate/nature/";

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t const n = v.size();
    return n == 0 ? 0.0 : (n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}

// One photograph at one size: its 8-bit pixels for the peers and its float surface for us.
struct Input
{
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb, rgba;
    Surface<Pixel32> source;
    MagickWand* magick = nullptr;

    ~Input()
    {
        if (magick != nullptr)
            DestroyMagickWand(magick);
    }
};

// Decodes the photograph, crops its middle to 16:9 and scales that to width x height.
bool Load(std::string const& path, uint32_t width, uint32_t height, Input& in)
{
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 3);
    if (pixels == nullptr)
        return false;
    int cropW = w, cropH = int(int64_t(w) * 9 / 16);
    if (cropH > h)
        cropH = h, cropW = int(int64_t(h) * 16 / 9);
    unsigned char const* origin = pixels + (size_t((h - cropH) / 2) * w + (w - cropW) / 2) * 3;
    in.width = width;
    in.height = height;
    in.rgb.resize(size_t(width) * height * 3);
    bool const ok =
        stbir_resize_uint8(origin, cropW, cropH, w * 3, in.rgb.data(), int(width), int(height), int(width) * 3, 3) != 0;
    stbi_image_free(pixels);
    if (!ok)
        return false;

    in.rgba.resize(size_t(width) * height * 4);
    in.source = Surface<Pixel32>(width, height);
    // The script bridge's 8-bit to float rule: (b / 256) x the float nearest to 256/255.
    float const widen = 1.0039216f;
    for (size_t i = 0; i < size_t(width) * height; ++i)
    {
        uint8_t const* p = &in.rgb[i * 3];
        std::memcpy(&in.rgba[i * 4], p, 3);
        in.rgba[i * 4 + 3] = 255;
        in.source.At(uint32_t(i % width), uint32_t(i / width)) =
            Pixel32(1.0f, float(p[0]) / 256.0f * widen, float(p[1]) / 256.0f * widen, float(p[2]) / 256.0f * widen);
    }
    in.magick = NewMagickWand();
    return MagickConstituteImage(in.magick, width, height, "RGB", CharPixel, in.rgb.data()) == MagickTrue;
}

// A palette as a one-row ImageMagick image, for its remap.
MagickWand* PaletteWand(std::vector<Pixel32> const& palette)
{
    std::vector<uint8_t> bytes;
    for (Pixel32 const& p : palette)
        for (int lane = 1; lane < 4; ++lane)
            bytes.push_back(uint8_t(std::lround(std::clamp(p.Lane(lane), 0.0f, 1.0f) * 255.0f)));
    MagickWand* wand = NewMagickWand();
    MagickConstituteImage(wand, palette.size(), 1, "RGB", CharPixel, bytes.data());
    return wand;
}

std::vector<Pixel32> WebPalette()
{
    std::vector<Pixel32> p;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                p.push_back(Pixel32(1.0f, r / 5.0f, g / 5.0f, b / 5.0f));
    return p;
}

// A contender runs the task once and returns the seconds its quantisation call took.
struct Contender
{
    std::string name;
    std::function<double()> run;
};

struct Task
{
    std::string name;
    std::vector<Contender> contenders; // ours first
};

Contender Ours(Input& in, Surface<Pixel32>& work, unsigned colours, DitheringMode mode, float value, Pixel32* palette)
{
    return {"ours", [&in, &work, colours, mode, value, palette]
            {
                std::memcpy(work.Data(), in.source.Data(), size_t(in.source.RowStride()) * in.height);
                auto const start = Clock::now();
                ImageLib::Quantize(work, colours, mode, value, true, palette);
                return Seconds(start, Clock::now());
            }};
}

// ImageMagick's own quantiser (-colors), dithered with Floyd-Steinberg or not at all.
Contender MagickColours(Input& in, size_t colours, bool dither)
{
    return {dither ? "ImageMagick -colors FS" : "ImageMagick -colors", [&in, colours, dither]
            {
                MagickWand* wand = CloneMagickWand(in.magick);
                QuantizeInfo info;
                GetQuantizeInfo(&info);
                info.number_colors = colours;
                info.dither = dither ? MagickTrue : MagickFalse;
                info.dither_method = dither ? FloydSteinbergDitherMethod : NoDitherMethod;
                auto const start = Clock::now();
                QuantizeImage(&info, GetImageFromMagickWand(wand));
                double const s = Seconds(start, Clock::now());
                DestroyMagickWand(wand);
                return s;
            }};
}

Contender MagickRemap(Input& in, MagickWand* palette)
{
    return {"ImageMagick -remap FS", [&in, palette]
            {
                MagickWand* wand = CloneMagickWand(in.magick);
                auto const start = Clock::now();
                MagickRemapImage(wand, palette, FloydSteinbergDitherMethod);
                double const s = Seconds(start, Clock::now());
                DestroyMagickWand(wand);
                return s;
            }};
}

Contender MagickOrdered(Input& in, char const* map)
{
    return {std::string("ImageMagick ") + map, [&in, map]
            {
                MagickWand* wand = CloneMagickWand(in.magick);
                auto const start = Clock::now();
                MagickOrderedPosterizeImage(wand, map);
                double const s = Seconds(start, Clock::now());
                DestroyMagickWand(wand);
                return s;
            }};
}

Contender ImageQuant(Input& in, std::vector<uint8_t>& out, int speed, float dither)
{
    char name[64];
    std::snprintf(name, sizeof name, "libimagequant speed %d dither %.0f", speed, double(dither));
    return {name, [&in, &out, speed, dither]
            {
                liq_attr* attr = liq_attr_create();
                liq_set_speed(attr, speed);
                liq_set_max_colors(attr, 256);
                auto const start = Clock::now();
                liq_image* image = liq_image_create_rgba(attr, in.rgba.data(), int(in.width), int(in.height), 0);
                liq_result* result = nullptr;
                if (liq_image_quantize(image, attr, &result) == LIQ_OK)
                {
                    liq_set_dithering_level(result, dither);
                    liq_write_remapped_image(result, image, out.data(), out.size());
                    liq_result_destroy(result);
                }
                liq_image_destroy(image);
                double const s = Seconds(start, Clock::now());
                liq_attr_destroy(attr);
                return s;
            }};
}

std::vector<std::string> Split(std::string const& list)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size())
    {
        size_t const comma = std::min(list.find(',', start), list.size());
        if (comma > start)
            out.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

void RunPhoto(std::string const& photo, uint32_t width, uint32_t height, int rounds)
{
    Input in;
    if (!Load(std::string(kPhotoDir) + photo + ".jpg", width, height, in))
    {
        std::printf("%s: cannot be read (is mate-backgrounds installed?)\n", photo.c_str());
        return;
    }
    Surface<Pixel32> work(width, height);
    Surface<Pixel32> copy(width, height);
    std::vector<uint8_t> indices(size_t(width) * height);
    std::vector<Pixel32> web = WebPalette();
    std::vector<Pixel32> webEnded = web;
    webEnded.push_back(Pixel32(-1.0f, 0, 0, 0)); // a full caller list has no terminator; this one does
    std::vector<Pixel32> c64(ImageLib::GetPalette(ImageLib::HWPalette(5)),
                             ImageLib::GetPalette(ImageLib::HWPalette(5)) +
                                 ImageLib::GetPaletteLen(ImageLib::HWPalette(5)));
    MagickWand* c64Wand = PaletteWand(c64);

    std::vector<Task> tasks = {
        {"C64 palette, Floyd-Steinberg",
         {Ours(in, work, 13, DitheringMode::FloydSteinberg, 0.0f, nullptr), MagickRemap(in, c64Wand)}},
        {"octree 256, Floyd-Steinberg",
         {Ours(in, work, 7, DitheringMode::FloydSteinberg, 0.0f, nullptr), MagickColours(in, 256, true),
          ImageQuant(in, indices, 4, 1.0f), ImageQuant(in, indices, 10, 1.0f)}},
        {"octree 256, no dithering",
         {Ours(in, work, 7, DitheringMode::NoDither, 0.0f, nullptr), MagickColours(in, 256, false),
          ImageQuant(in, indices, 4, 0.0f), ImageQuant(in, indices, 10, 0.0f)}},
        {"Bayer 8x8 onto 8 colours",
         {Ours(in, work, 9, DitheringMode::Bayer8x8, 0.5f, nullptr), MagickOrdered(in, "o8x8")}},
        {"Bayer 8x8 onto 216 colours",
         {Ours(in, work, 0, DitheringMode::Bayer8x8, 0.2f, webEnded.data()), MagickOrdered(in, "o8x8,6")}},
    };

    // times[task][contender][round]; the copy is timed once per round.
    std::vector<std::vector<std::vector<double>>> times(tasks.size());
    for (size_t t = 0; t < tasks.size(); ++t)
        times[t].resize(tasks[t].contenders.size());
    std::vector<double> copyTimes;
    std::memcpy(copy.Data(), in.source.Data(), size_t(in.source.RowStride()) * height); // pages in before timing
    for (int round = 0; round < rounds; ++round)
    {
        auto const start = Clock::now();
        std::memcpy(copy.Data(), in.source.Data(), size_t(in.source.RowStride()) * height);
        copyTimes.push_back(Seconds(start, Clock::now()));
        for (size_t t = 0; t < tasks.size(); ++t)
        {
            size_t const n = tasks[t].contenders.size();
            for (size_t k = 0; k < n; ++k)
            {
                size_t const c = (k + size_t(round)) % n;
                times[t][c].push_back(tasks[t].contenders[c].run());
            }
        }
    }
    DestroyMagickWand(c64Wand);

    double const megapixels = double(width) * height / 1e6;
    double const copyTime = Median(copyTimes);
    std::printf("\n%s %ux%u, %d rounds; copying the float image: %.2f ms (%.0f MP/s)\n", photo.c_str(), width, height,
                rounds, copyTime * 1e3, megapixels / copyTime);
    std::printf("  %-30s %9s %7s  %-34s %9s %7s %15s\n", "task", "ours MP/s", "of copy", "peer", "peer MP/s", "ratio",
                "ratio min..max");
    for (size_t t = 0; t < tasks.size(); ++t)
    {
        double const ours = Median(times[t][0]);
        for (size_t c = 1; c < tasks[t].contenders.size(); ++c)
        {
            std::vector<double> ratios;
            for (int r = 0; r < rounds; ++r)
                ratios.push_back(times[t][c][r] / times[t][0][r]);
            double const lo = *std::min_element(ratios.begin(), ratios.end());
            double const hi = *std::max_element(ratios.begin(), ratios.end());
            std::printf("  %-30s %9.1f %6.1f%%  %-34s %9.1f %7.2f %7.2f..%-7.2f\n", c == 1 ? tasks[t].name.c_str() : "",
                        megapixels / ours, 100.0 * copyTime / ours, tasks[t].contenders[c].name.c_str(),
                        megapixels / Median(times[t][c]), Median(ratios), lo, hi);
        }
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // libimagequant and ImageMagick both use OpenMP, which reads its thread count when the library
    // loads: run again with one thread fixed in the environment.
    char const* threads = std::getenv("OMP_NUM_THREADS");
    if (threads == nullptr || std::strcmp(threads, "1") != 0)
    {
        setenv("OMP_NUM_THREADS", "1", 1);
        execv("/proc/self/exe", argv);
        std::perror("re-running with OMP_NUM_THREADS=1");
        return 1;
    }

    int rounds = 5;
    std::vector<std::string> sizes = {"720", "1080", "2160"};
    std::vector<std::string> photos = {"Storm", "LadyBird", "Garden"};
    for (int i = 1; i < argc; ++i)
    {
        std::string const arg = argv[i];
        if (arg.rfind("--rounds=", 0) == 0)
            rounds = std::max(1, std::atoi(arg.c_str() + 9));
        else if (arg.rfind("--sizes=", 0) == 0)
            sizes = Split(arg.substr(8));
        else if (arg.rfind("--photos=", 0) == 0)
            photos = Split(arg.substr(9));
        else
        {
            std::fprintf(stderr, "usage: %s [--rounds=N] [--sizes=720,1080,2160] [--photos=Storm,...]\n", argv[0]);
            return 1;
        }
    }

    MagickWandGenesis();
    MagickSetResourceLimit(ThreadResource, 1);
    for (std::string const& size : sizes)
    {
        uint32_t const height = uint32_t(std::atoi(size.c_str()));
        uint32_t const width = height * 16 / 9;
        for (std::string const& photo : photos)
            RunPhoto(photo, width, height, rounds);
    }
    MagickWandTerminus();
    return 0;
}
