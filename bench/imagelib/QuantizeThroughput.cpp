// Throughput of the three quantisation tasks the effect content uses most, each beside
// ImageMagick's convert doing the same kind of work on the same pixels in the same run.
//
//   build-*/bench/imagelib/bench_QuantizeThroughput [--benchmark_filter=...]
//
// Our side is timed around ImageLib::Quantize alone, on the float surface the script bridge would
// hand it. convert is timed as a whole process (start-up, reading and writing a PPM file
// included), since that is how it does the job; a plain read-and-write run is reported beside it
// to show how much of its time that is.

#include "imagelib/Palettes.h"
#include "imagelib/Quantize.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace
{

using ImageLib::Pixel32;
using ImageLib::Surface;

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr double kMegapixels = double(kWidth) * kHeight / 1e6;

// ---- A deterministic, photograph-like test image -------------------------------------------

uint32_t Hash(int32_t x, int32_t y, uint32_t seed)
{
    uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return h;
}

double Lattice(int32_t x, int32_t y, uint32_t seed)
{
    return double(Hash(x, y, seed) & 0xFFFFFF) / double(0xFFFFFF);
}

double Smooth(double t)
{
    return t * t * (3.0 - 2.0 * t);
}

// Value noise, smoothly interpolated, in 0..1.
double Noise(double x, double y, uint32_t seed)
{
    int32_t const x0 = int32_t(std::floor(x)), y0 = int32_t(std::floor(y));
    double const fx = Smooth(x - x0), fy = Smooth(y - y0);
    double const a = Lattice(x0, y0, seed), b = Lattice(x0 + 1, y0, seed);
    double const c = Lattice(x0, y0 + 1, seed), d = Lattice(x0 + 1, y0 + 1, seed);
    return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

double Fractal(double x, double y, uint32_t seed, int octaves)
{
    double sum = 0, amplitude = 0.5, total = 0;
    for (int i = 0; i < octaves; ++i)
    {
        sum += amplitude * Noise(x, y, seed + i);
        total += amplitude;
        x *= 2.03;
        y *= 2.03;
        amplitude *= 0.5;
    }
    return sum / total;
}

// A sky over hills with a few soft-edged round objects, soft light, texture and sensor grain:
// smooth gradients, many distinct colours and some sharp edges, as in a photograph.
std::vector<uint8_t> MakeTestImage()
{
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    struct Ball
    {
        double x, y, r, cr, cg, cb;
    } const balls[] = {{420, 700, 150, 0.85, 0.25, 0.2},
                       {1250, 640, 210, 0.2, 0.45, 0.8},
                       {1620, 860, 120, 0.95, 0.8, 0.3},
                       {860, 880, 90, 0.4, 0.75, 0.35}};
    for (uint32_t y = 0; y < kHeight; ++y)
    {
        for (uint32_t x = 0; x < kWidth; ++x)
        {
            double const u = double(x) / kWidth, v = double(y) / kHeight;
            double const horizon = 0.45 + 0.12 * Fractal(u * 3, 0.5, 11, 5);
            double r, g, b;
            if (v < horizon)
            {
                double const t = v / horizon;
                double const cloud = std::fmax(0.0, Fractal(u * 6, v * 10, 3, 6) - 0.45) * 1.6;
                r = 0.35 + 0.45 * t + cloud;
                g = 0.55 + 0.35 * t + cloud;
                b = 0.95 - 0.1 * t + cloud * 0.8;
            }
            else
            {
                double const t = (v - horizon) / (1 - horizon);
                double const grass = Fractal(u * 40, v * 40, 7, 5);
                double const field = Fractal(u * 4, v * 4, 5, 4);
                r = 0.25 + 0.35 * field + 0.15 * grass - 0.1 * t;
                g = 0.45 + 0.25 * field + 0.2 * grass - 0.15 * t;
                b = 0.15 + 0.1 * field + 0.05 * grass;
            }
            for (auto const& ball : balls)
            {
                double const dx = x - ball.x, dy = y - ball.y;
                double const d = std::sqrt(dx * dx + dy * dy) / ball.r;
                if (d < 1.0)
                {
                    double const edge = std::fmin(1.0, (1.0 - d) * 12.0);
                    double const shade =
                        0.45 +
                        0.55 * std::fmax(0.0, 1.0 - (dx + 0.6 * ball.r) * (dx + 0.6 * ball.r) / (4 * ball.r * ball.r) -
                                                  (dy + 0.5 * ball.r) * (dy + 0.5 * ball.r) / (4 * ball.r * ball.r));
                    r = r * (1 - edge) + ball.cr * shade * edge;
                    g = g * (1 - edge) + ball.cg * shade * edge;
                    b = b * (1 - edge) + ball.cb * shade * edge;
                }
            }
            double const vignette = 1.0 - 0.35 * ((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5));
            double const grain = (double(Hash(int32_t(x), int32_t(y), 99) & 0xFF) / 255.0 - 0.5) * 0.03;
            double const channels[3] = {r, g, b};
            for (int c = 0; c < 3; ++c)
            {
                double const value = channels[c] * vignette + grain;
                rgb[(size_t(y) * kWidth + x) * 3 + c] =
                    uint8_t(std::lround(std::fmin(1.0, std::fmax(0.0, value)) * 255));
            }
        }
    }
    return rgb;
}

// ---- Shared fixture: the image as bytes, as a PPM file and as a float surface ---------------

struct Fixture
{
    std::vector<uint8_t> rgb;
    Surface<Pixel32> source;
    std::string dir;
    std::string input;
    std::string palette;
    std::string output;
    std::string convert;

    Fixture() : rgb(MakeTestImage()), source(kWidth, kHeight)
    {
        // The script bridge's 8-bit to float rule: (b / 256) x the float nearest to 256/255.
        float const widen = 1.0039216f;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
            {
                uint8_t const* p = &rgb[(size_t(y) * kWidth + x) * 3];
                source.At(x, y) = Pixel32(1.0f, float(p[0]) / 256.0f * widen, float(p[1]) / 256.0f * widen,
                                          float(p[2]) / 256.0f * widen);
            }

        char pattern[] = "/tmp/imagelib-bench-XXXXXX";
        char const* made = mkdtemp(pattern);
        dir = made != nullptr ? made : "/tmp";
        input = dir + "/input.ppm";
        palette = dir + "/c64.ppm";
        output = dir + "/output.ppm";
        WritePpm(input, kWidth, kHeight, rgb);

        Pixel32 const* c64 = ImageLib::GetPalette(ImageLib::HWPalette(5));
        std::vector<uint8_t> bytes;
        for (uint32_t i = 0; i < ImageLib::GetPaletteLen(ImageLib::HWPalette(5)); ++i)
            for (int lane = 1; lane < 4; ++lane)
                bytes.push_back(uint8_t(std::lround(c64[i].Lane(lane) * 255.0f)));
        WritePpm(palette, 16, 1, bytes);

        // The real program, not a wrapper that might stand in for it on PATH.
        for (char const* candidate : {"/usr/bin/convert-im6.q16", "/usr/bin/convert", "/usr/local/bin/convert"})
            if (access(candidate, X_OK) == 0)
            {
                convert = candidate;
                break;
            }
    }

    ~Fixture()
    {
        std::remove(input.c_str());
        std::remove(palette.c_str());
        std::remove(output.c_str());
        rmdir(dir.c_str());
    }

    static void WritePpm(std::string const& path, uint32_t w, uint32_t h, std::vector<uint8_t> const& rgb)
    {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << w << " " << h << "\n255\n";
        out.write(reinterpret_cast<char const*>(rgb.data()), std::streamsize(rgb.size()));
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void CopyInto(Surface<Pixel32>& dst, Surface<Pixel32> const& src)
{
    std::memcpy(dst.Data(), src.Data(), size_t(src.RowStride()) * src.Height());
}

// ---- Benchmarks ----------------------------------------------------------------------------

void RunOurs(benchmark::State& state, unsigned colours, ImageLib::DitheringMode mode, float value)
{
    Fixture& f = Shared();
    Surface<Pixel32> work(kWidth, kHeight);
    for (auto _ : state)
    {
        CopyInto(work, f.source);
        auto const start = std::chrono::steady_clock::now();
        ImageLib::Quantize(work, colours, mode, value, true, nullptr);
        auto const stop = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(work.Data());
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    state.counters["MP/s"] = benchmark::Counter(kMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

void RunConvert(benchmark::State& state, std::vector<std::string> const& operation)
{
    Fixture& f = Shared();
    if (f.convert.empty())
    {
        state.SkipWithError("ImageMagick's convert is not installed");
        return;
    }
    std::vector<std::string> args = {f.convert, f.input};
    args.insert(args.end(), operation.begin(), operation.end());
    args.push_back(f.output);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state)
    {
        auto const start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            state.SkipWithError("convert failed");
            break;
        }
        auto const stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    state.counters["MP/s"] = benchmark::Counter(kMegapixels * double(state.iterations()), benchmark::Counter::kIsRate);
}

using ImageLib::DitheringMode;

void Ours_FloydSteinberg_C64(benchmark::State& s)
{
    RunOurs(s, 13, DitheringMode::FloydSteinberg, 0.0f);
}
void Ours_FloydSteinberg_Octree256(benchmark::State& s)
{
    RunOurs(s, 7, DitheringMode::FloydSteinberg, 0.0f);
}
void Ours_Bayer8x8_EGA(benchmark::State& s)
{
    RunOurs(s, 20, DitheringMode::Bayer8x8, 0.25f);
}

void Convert_FloydSteinberg_C64(benchmark::State& s)
{
    RunConvert(s, {"-dither", "FloydSteinberg", "-remap", Shared().palette});
}
void Convert_FloydSteinberg_Octree256(benchmark::State& s)
{
    RunConvert(s, {"-dither", "FloydSteinberg", "-colors", "256"});
}
void Convert_Bayer8x8_EGA(benchmark::State& s)
{
    RunConvert(s, {"-ordered-dither", "o8x8"});
}
void Convert_ReadWriteOnly(benchmark::State& s)
{
    RunConvert(s, {});
}

BENCHMARK(Ours_FloydSteinberg_C64)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Convert_FloydSteinberg_C64)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Ours_FloydSteinberg_Octree256)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Convert_FloydSteinberg_Octree256)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Ours_Bayer8x8_EGA)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Convert_Bayer8x8_EGA)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Convert_ReadWriteOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Prints the usual table, then each task's throughput beside convert's and their ratio.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(std::vector<Run> const& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (auto const& run : runs)
            if (!run.error_occurred && run.iterations > 0)
                m_Rates[run.benchmark_name()] = kMegapixels * double(run.iterations) / run.real_accumulated_time;
    }

    void Summary() const
    {
        std::printf("\n%-28s %12s %16s %8s\n", "task (1920x1080)", "ours MP/s", "ImageMagick MP/s", "ratio");
        for (char const* task : {"FloydSteinberg_C64", "FloydSteinberg_Octree256", "Bayer8x8_EGA"})
        {
            double const ours = Rate(std::string("Ours_") + task);
            double const theirs = Rate(std::string("Convert_") + task);
            std::printf("%-28s %12.2f %16.2f %8.2f\n", task, ours, theirs, theirs > 0 ? ours / theirs : 0.0);
        }
        double const io = Rate("Convert_ReadWriteOnly");
        if (io > 0)
            std::printf("%-28s %12s %16.2f\n", "convert read+write only", "-", io);
    }

private:
    double Rate(std::string const& prefix) const
    {
        for (auto const& entry : m_Rates)
            if (entry.first.rfind(prefix, 0) == 0)
                return entry.second;
        return 0.0;
    }

    std::map<std::string, double> m_Rates;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Summary();
    benchmark::Shutdown();
    return 0;
}
