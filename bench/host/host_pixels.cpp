// The host stand-in's pixel work on a 1920x1080 frame: a layer converted into the frame's depth,
// a PNG file read into a world and a frame written out, each beside the road it replaces (every
// channel through a double, World::channels / setChannels and pixel / setPixel), measured in the
// same run; and the two compressions of a dithered frame, with the file sizes they give.
//
//   build/bench/host/bench_host_pixels

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/PngCodec.h"
#include "host/PngFile.h"
#include "host/World.h"

namespace
{

using host::PixelOrder;
using host::PngCodec;
using host::PngFile;
using host::Rgba;
using host::World;

// Every benchmark here works on a frame of this size and reports kWidth x kHeight items per
// iteration, so its rates are in pixels.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A smooth photo-like layer at 8 bits.
const World& Layer()
{
    // Built on the first call and kept for the process; the benchmarks that call Layer() before
    // their loop keep that build out of their timing.
    static const World layer = []
    {
        World world(kWidth, kHeight, 8, PixelOrder::ARGB);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                world.setPixel(x, y,
                               Rgba{x / float(kWidth), y / float(kHeight), 0.5f + 0.5f * std::sin(x * 0.01f), 1.0f});
        return world;
    }();
    return layer;
}

// A frame reduced to 8 colours with a Bayer 4x4 pattern, as a dithering effect leaves it.
const World& Dithered()
{
    static const World frame = []
    {
        static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
        World world(kWidth, kHeight, 8, PixelOrder::ARGB);
        const World& layer = Layer();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const Rgba p = layer.pixel(x, y);
                // The Bayer entries 0..15 become thresholds strictly between 0 and 1: 0 gives
                // 0.03125 and 15 gives 0.96875. Each channel is set to 0 or 1 against its
                // threshold, so at most 2 x 2 x 2 = 8 colours remain.
                const float t = (bayer[y % 4][x % 4] + 0.5f) / 16.0f;
                world.setPixel(x, y, Rgba{p.r > t ? 1.0f : 0.0f, p.g > t ? 1.0f : 0.0f, p.b > t ? 1.0f : 0.0f, 1});
            }
        return world;
    }();
    return frame;
}

std::string TempPath(const char* name)
{
    static const std::string folder = []
    {
        // mkdtemp replaces the XXXXXX in place with a unique suffix and creates the folder, once
        // per process; every name is then placed in that folder.
        std::string pattern = (std::filesystem::temp_directory_path() / "qx-bench-host-XXXXXX").string();
        return std::string(mkdtemp(pattern.data()));
    }();
    return folder + "/" + name;
}

void Convert(benchmark::State& state)
{
    const int bits = int(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Layer().converted(bits, PixelOrder::BGRA, 32));
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void ConvertThroughDoubles(benchmark::State& state)
{
    const int bits = int(state.range(0));
    const World& layer = Layer();
    // Scales the 8-bit layer's channel values, 0..255, to the target depth: a channel of 255 stays
    // 255 at 8 bits, becomes 32768 at 16 bits and 1.0 at 32 bits.
    const double factor = (bits == 8 ? 255.0 : bits == 16 ? 32768.0 : 1.0) / 255.0;
    for (auto _ : state)
    {
        World out = World::Uncleared(kWidth, kHeight, bits, PixelOrder::BGRA, 32);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                double argb[4];
                layer.channels(x, y, argb);
                for (double& v : argb)
                    v *= factor;
                out.setChannels(x, y, argb);
            }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void ReadPng(benchmark::State& state)
{
    std::string error;
    // The file is written once, before the loop, so every iteration reads the same bytes and only
    // the read is timed.
    PngFile::Write(TempPath("layer.png"), Layer(), error);
    for (auto _ : state)
    {
        World world;
        PngFile::Read(TempPath("layer.png"), world, error);
        benchmark::DoNotOptimize(world);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void ReadPngThroughDoubles(benchmark::State& state)
{
    std::string error;
    PngFile::Write(TempPath("layer.png"), Layer(), error);
    for (auto _ : state)
    {
        PngCodec::Image image;
        PngCodec::Decode(TempPath("layer.png"), image, error);
        World world = World::Uncleared(kWidth, kHeight, 8, PixelOrder::ARGB);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                // Decoded samples are taken as four bytes per pixel, row after row, with kWidth
                // pixels to a row.
                const unsigned char* s = image.m_Samples.data() + (std::size_t(y) * kWidth + x) * 4;
                float v[4];
                for (int c = 0; c < 4; ++c)
                    v[c] = s[c] / 255.0f;
                // Colour is multiplied by alpha before it goes into the world: a sample of 128
                // with an alpha of 255 gives 128 / 255, about 0.502.
                world.setPixel(x, y, Rgba{v[0] * v[3], v[1] * v[3], v[2] * v[3], v[3]});
            }
        benchmark::DoNotOptimize(world);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void WritePng(benchmark::State& state)
{
    const bool smallest = state.range(0) != 0;
    std::string error;
    for (auto _ : state)
        PngFile::Write(TempPath("frame.png"), Dithered(), error,
                       smallest ? PngFile::Compression::Smallest : PngFile::Compression::Fast);
    // Read after the loop, so this is the size of the file that the last iteration wrote with the
    // chosen compression.
    state.counters["file_bytes"] = double(std::filesystem::file_size(TempPath("frame.png")));
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void WritePngThroughDoubles(benchmark::State& state)
{
    std::string error;
    const World& frame = Dithered();
    for (auto _ : state)
    {
        PngCodec::Image image;
        image.m_Width = kWidth;
        image.m_Height = kHeight;
        image.m_Samples.resize(std::size_t(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const Rgba p = frame.pixel(x, y);
                const float a = std::clamp(p.a, 0.0f, 1.0f);
                // Colour is divided by alpha, the reverse of the read; where alpha is 0 the colour
                // is written as 0 rather than divided. Each value is then clamped to 0..1 and
                // rounded to a byte: 1.0 gives 255 and 0.5 gives 128.
                const float v[4] = {a > 0 ? p.r / a : 0, a > 0 ? p.g / a : 0, a > 0 ? p.b / a : 0, a};
                for (int c = 0; c < 4; ++c)
                    image.m_Samples[(std::size_t(y) * kWidth + x) * 4 + c] =
                        static_cast<unsigned char>(std::round(std::clamp(double(v[c]), 0.0, 1.0) * 255.0));
            }
        PngCodec::Encode(TempPath("frame.png"), image, error, false);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Each road through doubles is registered just before the road that replaces it, so the two print
// side by side.
BENCHMARK(ConvertThroughDoubles)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(Convert)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadPngThroughDoubles)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadPng)->Unit(benchmark::kMillisecond);
BENCHMARK(WritePngThroughDoubles)->Unit(benchmark::kMillisecond);
// 0: fast, 1: smallest.
BENCHMARK(WritePng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
