// QX_surfaceQuantize's bridge on a 3840x2160 8-bit surface, frame after frame: at one size, as an
// effect quantises its frame, and with the size changing every call, which makes the float surface
// it works on afresh each time (what every call cost before the bridge kept it).
//
//   build/bench/scripting/bench_surface_quantize

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/Surface.h"
#include "scripting/SurfaceBridge.h"

namespace
{

Surface Frame(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> bytes(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
    Surface surface;
    surface.grabPixels(bytes.data(), width, height, 8, int64_t(width) * 4, true, true);
    return surface;
}

// A hardware palette without dithering: the least work around the float surface.
constexpr uint32_t kColours = 9;
constexpr uint32_t kNoDithering = 1;

void SameSize(benchmark::State& state)
{
    Surface surface = Frame(3840, 2160);
    // The first call makes the float surface; the frames after it are what is measured.
    QuantizeSurface(surface, false, kColours, kNoDithering, 0.0f, false, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(QuantizeSurface(surface, false, kColours, kNoDithering, 0.0f, false, nullptr));
    state.SetItemsProcessed(state.iterations() * 3840 * 2160);
}

void SizeChanging(benchmark::State& state)
{
    Surface a = Frame(3840, 2160), b = Frame(3840, 2159);
    bool first = true;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(QuantizeSurface(first ? a : b, false, kColours, kNoDithering, 0.0f, false, nullptr));
        first = !first;
    }
    state.SetItemsProcessed(state.iterations() * 3840 * 2160);
}

BENCHMARK(SizeChanging)->Unit(benchmark::kMillisecond);
BENCHMARK(SameSize)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
