// A 1920 x 1080 host frame on its way through the GPU: upload into the frame's render target,
// read back through the pack buffer and copy out of the mapping, at 8, 16 and 32 bits per
// channel (16-bit frames are read as floats a band of rows at a time and narrowed, as the
// plug-in reads them). Each size runs next to a plain memory copy of the same bytes (the upload's and the
// read-back's), the floor that the GPU road is compared with.

#include "engine/OpenGLContext.h"
#include "engine/RenderTarget.h"
#include "engine/Unorm16.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;

size_t FrameBytes(uint32_t bpc)
{
    return size_t(kWidth) * kHeight * bpc / 2;
}

std::vector<uint8_t> HostFrame(uint32_t bpc)
{
    std::vector<uint8_t> frame(FrameBytes(bpc));
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint8_t(i * 2654435761u >> 24);
    if (bpc == 16)
        for (size_t i = 1; i < frame.size(); i += 2)
            frame[i] &= 0x7F; // host 16-bit values stay within 0..32768
    if (bpc == 32)
        for (size_t i = 0; i < frame.size(); i += 4)
        {
            float const value = float(i % 1000) / 999.0f;
            std::memcpy(&frame[i], &value, 4);
        }
    return frame;
}

void UploadAndReadBack(benchmark::State& state)
{
    uint32_t const bpc = uint32_t(state.range(0));
    std::vector<uint8_t> const frame = HostFrame(bpc);
    std::vector<uint8_t> output(frame.size());
    RenderTarget target;
    if (!target.init(kWidth, kHeight, bpc))
    {
        state.SkipWithError("no render target");
        return;
    }
    auto roundTrip = [&]
    {
        target.grabPixels(frame.data(), kWidth, kHeight, bpc, int64_t(kWidth) * bpc / 2, true, true);
        if (bpc == 16)
        {
            size_t const rowValues = size_t(kWidth) * 4;
            uint32_t const band = Texture::BandRows(rowValues * sizeof(float));
            for (uint32_t first = 0; first < kHeight; first += band)
            {
                uint32_t const rows = std::min(band, kHeight - first);
                float const* floats = target.grabFloatRows(0, first, kWidth, rows);
                if (!floats)
                    return false;
                Unorm16::FromFloats(floats, output.data() + size_t(first) * rowValues * 2, rows * rowValues, true);
            }
            return true;
        }
        void* mapped = target.grabBegin();
        if (mapped)
            std::memcpy(output.data(), mapped, output.size());
        target.grabEnd(mapped);
        return mapped != nullptr;
    };
    // The driver builds its conversion code on first use; that is not what a frame costs.
    for (int i = 0; i < 3; ++i)
        roundTrip();
    for (auto _ : state)
    {
        if (!roundTrip())
        {
            state.SkipWithError("pack buffer not mapped");
            break;
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}

// The same bytes moved twice in memory: in (the upload) and out (the read-back).
void MemoryCopy(benchmark::State& state)
{
    uint32_t const bpc = uint32_t(state.range(0));
    std::vector<uint8_t> const frame = HostFrame(bpc);
    std::vector<uint8_t> staging(frame.size());
    std::vector<uint8_t> output(frame.size());
    for (auto _ : state)
    {
        std::memcpy(staging.data(), frame.data(), frame.size());
        benchmark::ClobberMemory();
        std::memcpy(output.data(), staging.data(), output.size());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}

} // namespace

int main(int argc, char** argv)
{
    // Interleaved so that each depth's GPU road prints next to its memory-copy floor.
    for (int bpc : {8, 16, 32})
    {
        benchmark::RegisterBenchmark("UploadAndReadBack", UploadAndReadBack)
            ->Arg(bpc)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
        benchmark::RegisterBenchmark("MemoryCopy", MemoryCopy)->Arg(bpc)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    OpenGLContext gl;
    gl.init(true);
    if (gl.makeCurrent() != 0 || !gl.lockFrame())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    gl.releaseFrame();
    gl.releaseCurrent();
    gl.release();
    benchmark::Shutdown();
    return 0;
}
