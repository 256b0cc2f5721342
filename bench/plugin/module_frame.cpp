// A 1920 x 1080 frame through the whole module at 8, 16 and 32 bits per channel, beside a bare
// OpenGL round trip of the same bytes measured in the same run: upload into a texture, one
// full-screen draw into a framebuffer of the same format (sampling as the module samples),
// read-back through a pixel-pack buffer and a copy out of the mapping. 16-bit frames travel as
// floats converted on the CPU a band of rows at a time, up and back, on both roads (the driver's
// own conversion is far slower); the driver's unsigned-short round trip is measured beside them
// too, as the road the conversions replace.
//
// Then 16-bit module frames beside 32-bit ones, in the same way (goal: a 16-bit frame costs no
// more than a 32-bit one).
//
// The module renders a pass-through effect packed into a private copy of the built bundle,
// driven by the host stand-in as After Effects with smart rendering. What the host does to
// prepare a frame (converting the source image) happens once, outside the timing.
//
// The two roads run in turn in short blocks of a few frames each, many rounds per depth, so that
// whatever else the machine does weighs on both alike. Each round gives the ratio of the two
// blocks' times; the summary at the end gives the median frame rates and the median of those
// ratios (goal: the module takes at most 10% longer than the bare road), with the spread of the
// middle half of the rounds.

#include "engine/OpenGLContext.h"
#include "engine/Texture.h"
#include "engine/Unorm16.h"
#include "host/Host.h"
#include "platform/mac/CGL.h"
#include "tools/BlobPack.h"
#include "tools/BundleFiles.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using host::Frame;
using host::Host;
using host::PixelOrder;
using host::World;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

const char* const kCopyShader = "uniform sampler2D sInput0;\n"
                                "void main() { gl_FragColor = texture2D(sInput0, gl_TexCoord[0].xy); }\n";

// Rounds per depth, and frames per road in each round.
constexpr int kRounds = 21;
constexpr int kBlockFrames = 6;

struct Comparison
{
    double m_ModuleFps = 0;
    double m_BareFps = 0;
    // Median, first and third quartile of the rounds' module-to-bare time ratios, minus one.
    double m_Overhead = 0;
    double m_OverheadLow = 0;
    double m_OverheadHigh = 0;
    // 16 bits: the bare road through the driver's unsigned-short conversions.
    double m_DriverFps = 0;
};

std::map<int, Comparison> s_Results;

// 16-bit module frames beside 32-bit ones: median frame rates and the rounds' time ratios.
struct DepthComparison
{
    bool m_Done = false;
    double m_SixteenFps = 0;
    double m_ThirtyTwoFps = 0;
    double m_Ratio = 0;
    double m_RatioLow = 0;
    double m_RatioHigh = 0;
} s_Depths;

double Quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double at = q * double(values.size() - 1);
    const std::size_t low = std::size_t(at);
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - double(low));
}

// A copy of the built bundle whose content is a pass-through effect.
class PassThroughBundle
{
public:
    PassThroughBundle()
    {
        m_Root = fs::temp_directory_path() / ("qx-bench-" + std::to_string(getpid()));
        const fs::path bundle = m_Root / "Carmolith.plugin" / "Contents";
        fs::create_directories(bundle / "MacOS");
        fs::create_directories(bundle / "Resources");
        m_Module = (bundle / "MacOS" / "Carmolith").string();
        fs::copy_file(QX_BUNDLE_MODULE, m_Module);
        const std::string config = "<MAJOR_VERSION>1</MAJOR_VERSION><AGEP_ID>Bench</AGEP_ID>"
                                   "<FLAGS>33554432</FLAGS><FLAGS2>5120</FLAGS2><FEEDBACK>0</FEEDBACK>";
        const std::string script = "var copy;\n"
                                   "function setup() { copy = QX_initShader(\"copy\"); }\n"
                                   "function draw() {\n"
                                   "  QX_setShaderParamVal(copy, \"sInput0\", QX_getSequenceTexture(0));\n"
                                   "  QX_renderShader(copy, QX_getSequenceRT(), false);\n"
                                   "}\n";
        std::vector<BlobPack::Member> members;
        for (auto [name, text] :
             {std::pair<const char*, std::string>{"config.xml", config}, {"fx.js", script}, {"copy.frag", kCopyShader}})
            members.push_back({name, std::vector<unsigned char>(text.begin(), text.end())});
        std::vector<unsigned char> archive = BlobPack::MakeArchive(members, BlobPack::Compression::Auto);
        BlobPack::Scramble(archive);
        BlobPack::WriteFile(bundle / "Resources" / "blob.dat", archive);
        BlobPack::WriteFile(bundle / "Resources" / "Carmolith.rsrc",
                            BundleFiles::MacResourceFileForContent(QX_PIPL_DESCRIPTION, config));
    }
    ~PassThroughBundle()
    {
        std::error_code ignored;
        fs::remove_all(m_Root, ignored);
    }
    PassThroughBundle(const PassThroughBundle&) = delete;
    PassThroughBundle& operator=(const PassThroughBundle&) = delete;

    const std::string& module() const
    {
        return m_Module;
    }

private:
    fs::path m_Root;
    std::string m_Module;
};

// Host values of every depth's range: 8-bit bytes, 16-bit 0..32768, floats 0..1.
std::shared_ptr<World> Source()
{
    auto world = std::make_shared<World>(kWidth, kHeight, 32, PixelOrder::ARGB);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const unsigned h = unsigned(x * 2654435761u ^ y * 40503u);
            world->setPixel(
                x, y, host::Rgba{float(h & 255) / 255, float((h >> 8) & 255) / 255, float((h >> 16) & 255) / 255, 1});
        }
    return world;
}

// The module and its host, set up once per process; a frame per depth, prepared once.
struct ModuleRig
{
    PassThroughBundle m_Bundle;
    Host m_Host{Host::App::AfterEffects};
    std::map<int, Frame> m_Frames;
    std::string m_Error;

    ModuleRig()
    {
        if (!m_Host.load(m_Bundle.module()))
        {
            m_Error = "cannot load the module: " + m_Host.loadError();
            return;
        }
        m_Host.setInput(Source());
        if (m_Host.open() != PF_Err_NONE)
            m_Error = "the module did not set up";
    }
};

ModuleRig& Rig()
{
    static ModuleRig rig;
    return rig;
}

// The next frame through the prepared frame: only the module's commands and the host's answers.
bool RenderAgain(ModuleRig& rig, Frame& frame)
{
    frame.m_Commands.clear();
    frame.m_LayerCheckouts.clear();
    frame.m_PixelCheckouts.clear();
    frame.m_PixelCheckins.clear();
    const bool rendered = rig.m_Host.renderFrame(frame) == PF_Err_NONE;
    rig.m_Host.clearParamCheckouts();
    return rendered;
}

// The first frame of a depth prepares its input and output and is checked against the input.
const char* FirstFrame(ModuleRig& rig, int bits)
{
    if (!rig.m_Error.empty())
        return rig.m_Error.c_str();
    rig.m_Host.renderSettings().m_Bits = bits;
    Frame& frame = rig.m_Frames[bits];
    if (rig.m_Host.renderFrame(frame) != PF_Err_NONE || frame.m_Bits != bits)
        return "the module did not render the frame";
    // A pass-through gives the frame back: 8-bit bytes exactly; 16-bit values and floats within
    // what sampling between texel centres of a size that is not a power of two can move them.
    double worst = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            double a[4], b[4];
            frame.m_Input.channels(x, y, a);
            frame.m_Output.channels(x, y, b);
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(a[c] - b[c]) / (bits == 8 ? 1.0 : bits == 16 ? 32768.0 : 1.0));
        }
    return worst > (bits == 8 ? 0.0 : 1e-3) ? "the frame did not come back unchanged" : nullptr;
}

// The bare road, on an OpenGL context of the engine's own. At 16 bits it converts to and from
// floats on the CPU as the module does, unless it is asked to leave that to the driver.
class GLObjects
{
public:
    GLObjects(int bits, bool driverConverts) : m_Bits(bits)
    {
        m_Internal = bits == 8 ? GL_RGBA8 : GL_RGBA32F;
        m_Type = bits == 8 ? GL_UNSIGNED_BYTE : bits == 16 && driverConverts ? GL_UNSIGNED_SHORT : GL_FLOAT;
        m_Convert = bits == 16 && !driverConverts;
        // Rows per band of the 16-bit conversions, as the module takes them.
        m_Band = int(Texture::BandRows(std::size_t(kWidth) * 4 * sizeof(float)));
        m_Floats.resize(std::size_t(kWidth) * m_Band * 4);
        // Sampled as the module samples its input, so that both draws cost the same.
        glGenTextures(1, &m_Input);
        glBindTexture(GL_TEXTURE_2D, m_Input);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, m_Internal, kWidth, kHeight, 0, GL_RGBA, m_Type, nullptr);
        glGenTextures(1, &m_Target);
        glBindTexture(GL_TEXTURE_2D, m_Target);
        glTexImage2D(GL_TEXTURE_2D, 0, m_Internal, kWidth, kHeight, 0, GL_RGBA, m_Type, nullptr);
        glGenFramebuffers(1, &m_Framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_Target, 0);
        glGenBuffers(1, &m_Pack);
        // The pack buffer's storage is made once, as the module keeps its own.
        glBindBuffer(GL_PIXEL_PACK_BUFFER, m_Pack);
        glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(kWidth) * kHeight * 4 * (bits / 8), nullptr, GL_STREAM_READ);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        m_Shader = glCreateShader(GL_FRAGMENT_SHADER);
        glShaderSource(m_Shader, 1, &kCopyShader, nullptr);
        glCompileShader(m_Shader);
        m_Program = glCreateProgram();
        glAttachShader(m_Program, m_Shader);
        glLinkProgram(m_Program);
        GLint linked = 0;
        glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
        m_Ready = linked && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~GLObjects()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &m_Framebuffer);
        glDeleteTextures(1, &m_Input);
        glDeleteTextures(1, &m_Target);
        glDeleteBuffers(1, &m_Pack);
        glDeleteProgram(m_Program);
        glDeleteShader(m_Shader);
    }
    GLObjects(const GLObjects&) = delete;
    GLObjects& operator=(const GLObjects&) = delete;

    bool ready() const
    {
        return m_Ready;
    }

    // One frame: the same steps the module takes, nothing else.
    bool roundTrip(const World& in, World& out)
    {
        glBindTexture(GL_TEXTURE_2D, m_Input);
        if (m_Convert)
        {
            // Bands of rows that stay in the cache between the conversion and the driver's copy.
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            for (int y = 0; y < kHeight; y += m_Band)
            {
                const int rows = std::min(m_Band, kHeight - y);
                for (int r = 0; r < rows; ++r)
                    Unorm16::ToFloats(in.row(y + r), m_Floats.data() + std::size_t(r) * kWidth * 4,
                                      std::size_t(kWidth) * 4, true);
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, kWidth, rows, GL_RGBA, GL_FLOAT, m_Floats.data());
            }
        }
        else
        {
            glPixelStorei(GL_UNPACK_ROW_LENGTH, in.rowBytes() * 2 / m_Bits);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, m_Type, in.row(0));
        }
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 1, 0, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glUseProgram(m_Program);
        glUniform1i(glGetUniformLocation(m_Program, "sInput0"), 0);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(0, 0);
        glTexCoord2f(1, 0);
        glVertex2f(1, 0);
        glTexCoord2f(1, 1);
        glVertex2f(1, 1);
        glTexCoord2f(0, 1);
        glVertex2f(0, 1);
        glEnd();
        glUseProgram(0);
        if (m_Convert)
        {
            // Bands of rows read as floats and narrowed while they are in the cache.
            for (int y = 0; y < kHeight; y += m_Band)
            {
                const int rows = std::min(m_Band, kHeight - y);
                glReadPixels(0, y, kWidth, rows, GL_RGBA, GL_FLOAT, m_Floats.data());
                for (int r = 0; r < rows; ++r)
                    Unorm16::FromFloats(m_Floats.data() + std::size_t(r) * kWidth * 4, out.row(y + r),
                                        std::size_t(kWidth) * 4, true);
            }
            return true;
        }
        glBindBuffer(GL_PIXEL_PACK_BUFFER, m_Pack);
        const std::size_t row = in.packedRowBytes();
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, m_Type, nullptr);
        const auto* mapped = static_cast<const unsigned char*>(glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY));
        if (mapped)
            for (int y = 0; y < kHeight; ++y)
                std::memcpy(out.row(y), mapped + row * std::size_t(y), row);
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        return mapped != nullptr;
    }

private:
    int m_Bits;
    GLint m_Internal;
    GLenum m_Type;
    bool m_Convert = false;
    int m_Band = 1;
    std::vector<float> m_Floats;
    GLuint m_Input = 0, m_Target = 0, m_Framebuffer = 0, m_Pack = 0, m_Shader = 0, m_Program = 0;
    bool m_Ready = false;
};

// The bare road's context, made once and kept for the process.
OpenGLContext& BareContext()
{
    static OpenGLContext* s_Context = []
    {
        auto* context = new OpenGLContext();
        context->init(true);
        return context;
    }();
    return *s_Context;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One depth: rounds of a block of module frames and a block of bare frames.
void Compare(benchmark::State& state)
{
    const int bits = int(state.range(0));
    ModuleRig& rig = Rig();
    if (const char* error = FirstFrame(rig, bits))
    {
        state.SkipWithError(error);
        return;
    }
    Frame& frame = rig.m_Frames[bits];
    OpenGLContext& context = BareContext();
    const World in = Source()->converted(bits, PixelOrder::ARGB);
    World out(kWidth, kHeight, bits, PixelOrder::ARGB);
    // The module's own copy of the platform layer does not know this program's context, so a
    // module frame leaves none current behind it while this copy still believes it current.
    CGLSetCurrentContext(nullptr);
    if (context.makeCurrent() != 0 || !context.lockFrame())
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    auto gl = std::make_unique<GLObjects>(bits, false);
    // At 16 bits, the driver's own conversions too.
    std::unique_ptr<GLObjects> driver = bits == 16 ? std::make_unique<GLObjects>(bits, true) : nullptr;
    // The driver builds its conversion code on first use; that is not what a frame costs.
    bool ready = true;
    for (GLObjects* road : {gl.get(), driver.get()})
        if (road)
            ready = ready && road->ready() && road->roundTrip(in, out) && road->roundTrip(in, out);
    if (!ready)
    {
        gl.reset();
        driver.reset();
    }
    context.releaseFrame();
    context.releaseCurrent();
    if (!ready)
    {
        state.SkipWithError("the bare road is not complete");
        return;
    }

    auto moduleBlock = [&]
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBlockFrames; ++i)
            if (!RenderAgain(rig, frame))
                state.SkipWithError("a frame failed");
        return Seconds(start) / kBlockFrames;
    };
    auto bareBlock = [&](GLObjects& road)
    {
        context.makeCurrent();
        context.lockFrame();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBlockFrames; ++i)
            if (!road.roundTrip(in, out))
                state.SkipWithError("pack buffer not mapped");
        const double seconds = Seconds(start) / kBlockFrames;
        context.releaseFrame();
        context.releaseCurrent();
        return seconds;
    };

    std::vector<double> moduleTimes, bareTimes, driverTimes, ratios;
    for (auto _ : state)
    {
        for (int round = 0; round < kRounds && !state.error_occurred(); ++round)
        {
            // Each road goes first in every other round, so neither always finds the other's leftovers
            // in the caches.
            double module = 0, bare = 0;
            if (round % 2 == 0)
            {
                module = moduleBlock();
                bare = bareBlock(*gl);
            }
            else
            {
                bare = bareBlock(*gl);
                module = moduleBlock();
            }
            moduleTimes.push_back(module);
            bareTimes.push_back(bare);
            ratios.push_back(module / bare);
            if (driver)
                driverTimes.push_back(bareBlock(*driver));
        }
    }
    context.makeCurrent();
    gl.reset();
    driver.reset();
    context.releaseCurrent();
    if (state.error_occurred())
        return;
    Comparison& result = s_Results[bits];
    result.m_ModuleFps = 1 / Quantile(moduleTimes, 0.5);
    result.m_BareFps = 1 / Quantile(bareTimes, 0.5);
    result.m_Overhead = Quantile(ratios, 0.5) - 1;
    result.m_OverheadLow = Quantile(ratios, 0.25) - 1;
    result.m_OverheadHigh = Quantile(ratios, 0.75) - 1;
    if (!driverTimes.empty())
        result.m_DriverFps = 1 / Quantile(driverTimes, 0.5);
    state.counters["module_fps"] = result.m_ModuleFps;
    state.counters["bare_fps"] = result.m_BareFps;
    state.counters["overhead_%"] = result.m_Overhead * 100;
}

// 16-bit module frames beside 32-bit ones, in rounds as above.
void CompareDepths(benchmark::State& state)
{
    ModuleRig& rig = Rig();
    for (int bits : {16, 32})
        if (const char* error = FirstFrame(rig, bits))
        {
            state.SkipWithError(error);
            return;
        }
    auto block = [&](int bits)
    {
        rig.m_Host.renderSettings().m_Bits = bits;
        Frame& frame = rig.m_Frames[bits];
        // The first frame after a change of depth sets up storage of the other format; it is
        // not what a frame of either depth costs.
        if (!RenderAgain(rig, frame))
            state.SkipWithError("a frame failed");
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBlockFrames; ++i)
            if (!RenderAgain(rig, frame))
                state.SkipWithError("a frame failed");
        return Seconds(start) / kBlockFrames;
    };
    std::vector<double> sixteen, thirtyTwo, ratios;
    for (auto _ : state)
        for (int round = 0; round < kRounds && !state.error_occurred(); ++round)
        {
            const bool sixteenFirst = round % 2 == 0;
            const double first = block(sixteenFirst ? 16 : 32);
            const double second = block(sixteenFirst ? 32 : 16);
            sixteen.push_back(sixteenFirst ? first : second);
            thirtyTwo.push_back(sixteenFirst ? second : first);
            ratios.push_back(sixteen.back() / thirtyTwo.back());
        }
    if (state.error_occurred())
        return;
    s_Depths.m_Done = true;
    s_Depths.m_SixteenFps = 1 / Quantile(sixteen, 0.5);
    s_Depths.m_ThirtyTwoFps = 1 / Quantile(thirtyTwo, 0.5);
    s_Depths.m_Ratio = Quantile(ratios, 0.5);
    s_Depths.m_RatioLow = Quantile(ratios, 0.25);
    s_Depths.m_RatioHigh = Quantile(ratios, 0.75);
    state.counters["ratio"] = s_Depths.m_Ratio;
}

} // namespace

int main(int argc, char** argv)
{
    for (int bits : {8, 16, 32})
        benchmark::RegisterBenchmark("ModuleBesideBare", Compare)
            ->Arg(bits)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    benchmark::RegisterBenchmark("SixteenBesideThirtyTwo", CompareDepths)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n1920x1080 frames per second, medians of %d rounds of %d frames per road (goal: the module takes at "
                "most 10%% longer than the bare OpenGL round trip)\n",
                kRounds, kBlockFrames);
    for (const auto& [bits, result] : s_Results)
        std::printf("%2d bits: module %7.1f fps, bare %7.1f fps, module takes %+6.1f%% (middle half of the rounds "
                    "%+.1f%% to %+.1f%%) %s\n",
                    bits, result.m_ModuleFps, result.m_BareFps, result.m_Overhead * 100, result.m_OverheadLow * 100,
                    result.m_OverheadHigh * 100, result.m_Overhead <= 0.10 ? "(within the goal)" : "(over the goal)");
    if (const auto sixteen = s_Results.find(16); sixteen != s_Results.end() && sixteen->second.m_DriverFps > 0)
        std::printf("16 bits through the driver's unsigned-short conversions instead: bare %7.1f fps\n",
                    sixteen->second.m_DriverFps);
    if (s_Depths.m_Done)
        std::printf("\nModule frames, medians of %d rounds of %d frames per depth (goal: a 16-bit frame costs no more "
                    "than a 32-bit one)\n16 bits %7.1f fps, 32 bits %7.1f fps, a 16-bit frame takes %.2fx the time "
                    "of a 32-bit one (middle half of the rounds %.2fx to %.2fx) %s\n",
                    kRounds, kBlockFrames, s_Depths.m_SixteenFps, s_Depths.m_ThirtyTwoFps, s_Depths.m_Ratio,
                    s_Depths.m_RatioLow, s_Depths.m_RatioHigh,
                    s_Depths.m_Ratio <= 1.0 ? "(within the goal)" : "(over the goal)");
    benchmark::Shutdown();
    return 0;
}
