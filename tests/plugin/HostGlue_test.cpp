// The host glue against a plug-in object of the test's own: the calls a frame makes and their order,
// the frame lock on every way out, where read-back rows land in the output world, and how host
// parameter values are converted. The entry point is linked into this program and driven by the
// host stand-in; GetPlugin below replaces the real plug-in object for the whole program.

#include "host/Host.h"
#include "plugin/IPlugin.h"
#include "plugin/Quorvix.h"
#include "sdk/Effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

using host::Frame;
using host::Host;
using host::PixelOrder;
using host::World;

// Records the name of each call in m_Calls, answers from the public fields a test sets, and keeps
// what it was handed (sizes, parameter values, uploads) for the checks; GetPlugin hands out the
// single instance s_Plugin for every index.
class FakePlugin : public IPlugin
{
public:
    // One grabIntoTexture call as received; m_Bytes holds h * rowBytes bytes copied from the
    // pixels, or stays empty when the pointer was null.
    struct Upload
    {
        int m_Slot;
        unsigned m_Width, m_Height, m_Bpc;
        long m_RowBytes;
        std::vector<unsigned char> m_Bytes;
    };

    // Assigns a default-constructed object, so every field returns to its initialiser, including
    // the call log, the uploads and the lock depth.
    void reset()
    {
        *this = FakePlugin();
    }

    bool globalSetup(void*, unsigned short const*) override
    {
        return true;
    }
    bool resetup() override
    {
        return true;
    }
    void release() override {}
    // Hands out the address of m_State; the order test checks that setSequenceData later receives
    // this same pointer.
    void* initSequenceData() override
    {
        return &m_State;
    }
    void releaseSequenceData(void*) override {}
    void setSequenceData(void* state) override
    {
        log("setSequenceData");
        m_Current = state;
    }
    // Answers m_Begins; false models a plug-in that will not render, after which the glue copies
    // the input to the output.
    bool begin(bool) override
    {
        log("begin");
        return m_Begins;
    }
    // Records the size it was asked about and answers the configured extent, or the asked size
    // where an extent field is zero; for example 100 x 80 with extents 200 and 0 answers 200 x 80.
    void preRender(unsigned w, unsigned h, unsigned& ow, unsigned& oh) override
    {
        log("preRender");
        m_PreRenderInput = {w, h};
        ow = m_ExtentWidth ? m_ExtentWidth : w;
        oh = m_ExtentHeight ? m_ExtentHeight : h;
    }
    void render(double time, unsigned w, unsigned h, unsigned bpc, float aspect) override
    {
        log("render");
        m_Time = time;
        m_RenderWidth = w;
        m_RenderHeight = h;
        m_RenderBpc = bpc;
        m_PixelAspect = aspect;
    }
    void end() override
    {
        log("end");
    }
    void preUIUpdate() override
    {
        log("preUIUpdate");
    }
    unsigned getNumParams() const override
    {
        return unsigned(m_Params.size());
    }
    // An index past the list answers Parameter::invalid instead of reading past the vector.
    Parameter const& getParamDesc(unsigned index) const override
    {
        return index < m_Params.size() ? m_Params[index] : Parameter::invalid;
    }
    Parameter const& getParam(unsigned index) const override
    {
        return getParamDesc(index);
    }
    // Stored per index in a map, so a second set of the same index overwrites the first.
    void setParam(unsigned index, Parameter::Value& value) override
    {
        log("setParam");
        m_Set[index] = value;
    }
    // The tests expect slot -1 for the effect's input and the parameter's index for a chosen
    // layer.
    void grabIntoTexture(int slot, void* pixels, unsigned w, unsigned h, unsigned bpc, long rowBytes) override
    {
        log("grabIntoTexture");
        Upload upload{slot, w, h, bpc, rowBytes, {}};
        if (pixels)
        {
            auto const* bytes = static_cast<unsigned char const*>(pixels);
            upload.m_Bytes.assign(bytes, bytes + std::size_t(h) * std::size_t(rowBytes));
        }
        m_Uploads.push_back(upload);
    }
    // Null when m_Result is empty; the tests use that to stand for a render target that could not
    // be made or read.
    void* grabResultBegin() override
    {
        log("grabResultBegin");
        return m_Result.empty() ? nullptr : m_Result.data();
    }
    void grabResultEnd(void*) override
    {
        log("grabResultEnd");
    }
    // A window of m_Result read as floats, rows m_RenderWidth wide.
    float const* grabResultRows(uint32_t x, uint32_t y, uint32_t width, uint32_t rows) override
    {
        // A window starting past the right edge, or rows running past the end of m_Result, answers
        // null. With m_RenderWidth 4, one row is 64 bytes; x 1, y 1, width 2, rows 1 copies 32
        // bytes from byte 80.
        log("grabResultRows");
        // Four float channels per pixel.
        size_t const rowBytes = size_t(m_RenderWidth) * 4 * sizeof(float);
        if (size_t(x) + width > m_RenderWidth || (size_t(y) + rows) * rowBytes > m_Result.size())
            return nullptr;
        m_Window.resize(size_t(width) * rows * 4);
        for (uint32_t r = 0; r < rows; ++r)
            std::memcpy(&m_Window[size_t(r) * width * 4], m_Result.data() + (y + r) * rowBytes + x * 4 * sizeof(float),
                        size_t(width) * 4 * sizeof(float));
        // m_Window is reused, so the returned pointer is only good until the next call.
        return m_Window.data();
    }
    unsigned getVersion() override
    {
        return 0;
    }
    unsigned getFlags() override
    {
        return 0x02000000;
    }
    unsigned getFlags2() override
    {
        return 0x1400;
    }
    std::string getString(PluginString) override
    {
        return "Glue";
    }
    unsigned getNumFeedbackFrames() override
    {
        return 0;
    }
    std::string getErrorText() override
    {
        return "";
    }
    bool isInputRequested() override
    {
        log("isInputRequested");
        return m_WantsInput;
    }
    // With m_LockWorks false the call fails without touching the depth; otherwise each success
    // adds one, so a depth of 0 after a frame proves every lock was released.
    bool lockFrame() override
    {
        log("lockFrame");
        if (!m_LockWorks)
            return false;
        ++m_LockDepth;
        return true;
    }
    void releaseFrame() override
    {
        // Decremented unconditionally: a release without a matching lock drives the depth below
        // zero, which the tests' checks for 0 would show.
        log("releaseFrame");
        --m_LockDepth;
    }
    int flatten(void*) override
    {
        return 0;
    }
    void unflatten(void*) override {}
    void showOptions(void*) override {}
    void setCompositionSize(unsigned w, unsigned h, float aspect) override
    {
        log("setCompositionSize");
        m_CompWidth = w;
        m_CompHeight = h;
        m_CompAspect = aspect;
    }
    void setInputOrigin(int x, int y) override
    {
        log("setInputOrigin");
        m_OriginX = x;
        m_OriginY = y;
    }
    void setCamera(float*, float*, float, float, float) override
    {
        log("setCamera");
    }
    void setDownsampleRatio(float x, float y) override
    {
        log("setDownsampleRatio");
        m_DownsampleX = x;
        m_DownsampleY = y;
    }

    // Appends in call order; AFrameCallsThePluginInItsOrder compares the whole sequence.
    void log(char const* call)
    {
        m_Calls.push_back(call);
    }
    int count(std::string const& call) const
    {
        return int(std::count(m_Calls.begin(), m_Calls.end(), call));
    }

    int m_State = 0;
    void* m_Current = nullptr;
    std::vector<Parameter> m_Params;
    std::vector<std::string> m_Calls;
    bool m_Begins = true;
    bool m_LockWorks = true;
    bool m_WantsInput = true;
    int m_LockDepth = 0;
    unsigned m_ExtentWidth = 0, m_ExtentHeight = 0;
    std::pair<unsigned, unsigned> m_PreRenderInput{};
    std::vector<unsigned char> m_Result;
    std::vector<float> m_Window;
    std::vector<Upload> m_Uploads;
    std::map<unsigned, Parameter::Value> m_Set;
    double m_Time = 0;
    unsigned m_RenderWidth = 0, m_RenderHeight = 0, m_RenderBpc = 0;
    float m_PixelAspect = 0;
    unsigned m_CompWidth = 0, m_CompHeight = 0;
    float m_CompAspect = 0;
    int m_OriginX = 0, m_OriginY = 0;
    float m_DownsampleX = 0, m_DownsampleY = 0;
};

// One instance for the whole program: its state outlives each test, hence the reset in SetUp.
FakePlugin s_Plugin;

} // namespace

// Every index maps to the same fake object.
IPlugin& GetPlugin(unsigned)
{
    return s_Plugin;
}

namespace
{

// The id is 0x01000001 plus the number of parameters already stored in s_Plugin.m_Params when the
// call is made: each push_back in HostValuesAreConvertedForThePlugin raises it by one, while
// parameters built together in one brace list all see the same count.
Parameter MakeParam(char const* name, Parameter::Type type, uint32_t flags = 0)
{
    Parameter p;
    p.m_Name = name;
    p.m_UIName = name;
    p.m_Type = type;
    p.m_Id = 0x01000001u + uint32_t(s_Plugin.m_Params.size());
    p.m_Flags = flags;
    return p;
}

// The process-wide state of the glue as a freshly loaded module has it.
void ResetGlue()
{
    // The glue's globals live as long as the process, so each test zeroes them as a freshly loaded
    // module would have them.
    s_NeedsPurge = false;
    for (uint32_t* start :
         {&s_ParamsNum, &s_ParamsStart, &s_PointsStart, &s_ColorsStart, &s_LayersStart, &s_Points2Start,
          &s_TextureStart, &s_PathsStart, &s_BoolsStart, &s_PopupsStart, &s_AngleStart})
        *start = 0;
    s_MapPlugin2AEParam.clear();
    s_MapAEParam2Plugin.clear();
}

// Alpha full, red x % 256, green y % 256, blue 7, each scaled per depth: 1 at 8 bits, 128 at 16
// bits (alpha 255 becomes 32640), 1/256 otherwise. At 8 bits pixel (3, 2) is 255, 3, 2, 7.
std::shared_ptr<World> Pattern(int width, int height, int bits, PixelOrder order = PixelOrder::ARGB)
{
    auto world = std::make_shared<World>(width, height, bits, order);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            double const scale = bits == 8 ? 1.0 : bits == 16 ? 128.0 : 1.0 / 256.0;
            double argb[4] = {255.0 * scale, double(x % 256) * scale, double(y % 256) * scale, 7.0 * scale};
            world->setChannels(x, y, argb);
        }
    return world;
}

// 8-bit pixels with their channels reversed: Premiere Pro's blue, green, red, alpha from the
// engine's alpha, red, green, blue, and back.
std::vector<unsigned char> Reversed8(unsigned char const* pixels, std::size_t bytes)
{
    // Each whole 4-byte group is reversed in place (1, 2, 3, 4 becomes 4, 3, 2, 1); bytes past the
    // last whole group are kept as they are.
    std::vector<unsigned char> out(pixels, pixels + bytes);
    for (std::size_t i = 0; i + 4 <= bytes; i += 4)
        std::reverse(out.begin() + std::ptrdiff_t(i), out.begin() + std::ptrdiff_t(i + 4));
    return out;
}

class HostGlue : public testing::Test
{
protected:
    void SetUp() override
    {
        // Both the fake and the glue are process-wide, so each test starts from their defaults.
        s_Plugin.reset();
        ResetGlue();
    }

    // A host of the given kind with the effect applied; parameters as the fake declares them.
    std::unique_ptr<Host> open(Host::App app, Host::Road road = Host::Road::Classic)
    {
        auto host = std::make_unique<Host>(app);
        host->attach(EntryPointFunc, "/nonexistent/Glue.plugin/Contents/MacOS/Glue");
        // Opening runs parameter set-up with whatever parameters the fake holds at this point, so
        // tests fill m_Params before calling open.
        EXPECT_EQ(host->open(), PF_Err_NONE);
        host->renderSettings().m_Road = road;
        host->renderSettings().m_HonourModuleDepths = false;
        // Cleared so that a test sees only the calls its own frame makes, not those of set-up.
        s_Plugin.m_Calls.clear();
        return host;
    }

    // A read-back of w x h pixels whose bytes number themselves (16 bits: values given).
    static std::vector<unsigned char> ReadBack(unsigned w, unsigned h, unsigned bpc)
    {
        // w * h * bpc / 2 bytes: 4 per pixel at 8 bits and 16 (four floats) at 32; 6 x 4 at 8 bits
        // is 96 bytes. Byte i holds (i * 13 + 1) modulo 256, so neighbouring bytes differ and a
        // shifted row shows up.
        std::vector<unsigned char> bytes(std::size_t(w) * h * bpc / 2);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(i * 13 + 1);
        return bytes;
    }
};

TEST_F(HostGlue, AFrameCallsThePluginInItsOrder)
{
    s_Plugin.m_Params = {MakeParam("Level", Parameter::FLOAT)};
    auto host = open(Host::App::AfterEffects);
    host->setInput(Pattern(6, 4, 8));
    // 30 over a time scale of 24 is the 1.25 seconds checked below.
    host->inData().current_time = 30;
    host->inData().time_scale = 24;
    s_Plugin.m_Result = ReadBack(6, 4, 8);

    Frame frame;
    ASSERT_EQ(host->render(frame), PF_Err_NONE);
    // Sequence data and sizes come before begin, parameters before the frame lock, the input
    // upload, the render and the read-back inside the lock, and end before releaseFrame.
    std::vector<std::string> const expected = {"setSequenceData",
                                               "setCompositionSize",
                                               "setInputOrigin",
                                               "setDownsampleRatio",
                                               "begin",
                                               "setParam",
                                               "lockFrame",
                                               "isInputRequested",
                                               "grabIntoTexture",
                                               "render",
                                               "grabResultBegin",
                                               "grabResultEnd",
                                               "end",
                                               "releaseFrame"};
    EXPECT_EQ(s_Plugin.m_Calls, expected);
    EXPECT_EQ(s_Plugin.m_Current, &s_Plugin.m_State);
    EXPECT_EQ(s_Plugin.m_Time, 1.25);
    EXPECT_EQ(s_Plugin.m_RenderWidth, 6u);
    EXPECT_EQ(s_Plugin.m_RenderBpc, 8u);
    EXPECT_EQ(s_Plugin.m_PixelAspect, 1.0f);
    ASSERT_EQ(s_Plugin.m_Uploads.size(), 1u);
    EXPECT_EQ(s_Plugin.m_Uploads[0].m_Slot, -1);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(std::memcmp(frame.m_Output.row(y), s_Plugin.m_Result.data() + y * 24, 24), 0) << y;
    EXPECT_EQ(s_Plugin.m_LockDepth, 0);
}

TEST_F(HostGlue, SixteenBitReadBackIsNarrowedToTheHostsRange)
{
    auto host = open(Host::App::AfterEffects);
    host->setInput(Pattern(2, 1, 16));
    host->renderSettings().m_Bits = 16;
    // A 16-bit frame is read as floats: rounded onto 0..65535 as the driver would, then narrowed.
    float const step = 1.0f / 65535.0f;
    // Each float is taken to 0..65535 by x * 65535, rounded and clamped (NaN gives 0), then halved
    // and raised by one above 32768: 32769 steps give 16384 + 1 = 16385, 1.5 clamps to 65535 and
    // gives 32768, 40000 steps give 20001.
    float const readBack[8] = {-0.25f, step, 2 * step, 32768 * step, 32769 * step, 1.5f, std::nanf(""), 40000 * step};
    uint16_t const expected[8] = {0, 0, 1, 16384, 16385, 32768, 0, 20001};
    // Two pixels of four floats, copied as raw bytes.
    s_Plugin.m_Result.resize(sizeof readBack);
    std::memcpy(s_Plugin.m_Result.data(), readBack, sizeof readBack);
    Frame frame;
    ASSERT_EQ(host->render(frame), PF_Err_NONE);
    uint16_t out[8];
    std::memcpy(out, frame.m_Output.row(0), sizeof out);
    EXPECT_EQ(std::vector<uint16_t>(out, out + 8), std::vector<uint16_t>(expected, expected + 8));
}

TEST_F(HostGlue, PremiereCentresASmallerFrameInTheClearedOutput)
{
    // The script's extent for a 120 x 60 layer: the output keeps the layer's size, and is cleared
    // when the frame is narrower, lower, or both. The host's output starts out holding its marker,
    // so a margin left uncleared shows.
    struct Case
    {
        int m_Width;
        int m_Height;
    };
    for (Case c : {Case{100, 50}, Case{100, 60}, Case{120, 50}})
    {
        SCOPED_TRACE(std::to_string(c.m_Width) + "x" + std::to_string(c.m_Height));
        auto host = open(Host::App::PremierePro);
        host->setInput(Pattern(120, 60, 8, PixelOrder::BGRA));
        s_Plugin.m_ExtentWidth = c.m_Width;
        s_Plugin.m_ExtentHeight = c.m_Height;
        s_Plugin.m_Result = ReadBack(c.m_Width, c.m_Height, 8);

        Frame frame;
        ASSERT_EQ(host->frameSetup(frame), PF_Err_NONE);
        ASSERT_NE(host->frameData(), nullptr);
        uint32_t size[2];
        // The frame data starts with the extent's width and height as two 32-bit values.
        std::memcpy(size, *host->frameData(), sizeof size);
        EXPECT_EQ(size[0], uint32_t(c.m_Width));
        EXPECT_EQ(size[1], uint32_t(c.m_Height));
        EXPECT_EQ(frame.m_OutWidth, 120);
        ASSERT_EQ(host->render(frame), PF_Err_NONE);
        EXPECT_EQ(s_Plugin.m_RenderWidth, uint32_t(c.m_Width));
        EXPECT_EQ(s_Plugin.m_RenderHeight, uint32_t(c.m_Height));

        World const& out = frame.m_Output;
        // The frame is centred in the 120 x 60 output: 100 x 50 starts at column 10, row 5; 100 x
        // 60 at column 10, row 0; 120 x 50 at column 0, row 5.
        int const left = (120 - c.m_Width) / 2;
        int const top = (60 - c.m_Height) / 2;
        std::size_t const rowBytes = std::size_t(c.m_Width) * 4;
        // One full output row of 120 pixels at 4 bytes: 480 zero bytes.
        std::vector<unsigned char> const zero(120 * 4, 0);
        for (int y = 0; y < 60; ++y)
        {
            if (y < top || y >= top + c.m_Height)
            {
                EXPECT_EQ(std::memcmp(out.row(y), zero.data(), zero.size()), 0) << y;
                continue;
            }
            EXPECT_EQ(std::memcmp(out.row(y), zero.data(), std::size_t(left) * 4), 0) << y;
            // The engine's channel order goes back into Premiere Pro's on the way.
            EXPECT_EQ(std::memcmp(out.row(y) + left * 4,
                                  Reversed8(s_Plugin.m_Result.data() + (y - top) * rowBytes, rowBytes).data(),
                                  rowBytes),
                      0)
                << y;
            // The right margin starts after the left margin and the frame's own row bytes.
            EXPECT_EQ(std::memcmp(out.row(y) + left * 4 + rowBytes, zero.data(), std::size_t(left) * 4), 0) << y;
        }
        ASSERT_EQ(host->frameSetdown(frame), PF_Err_NONE);
        // Frame set-down gives the frame data back, leaving none behind.
        EXPECT_EQ(host->frameData(), nullptr);
    }
}

TEST_F(HostGlue, AFrameLargerThanTheOutputIsCroppedAroundItsCentre)
{
    for (int bits : {8, 16})
    {
        SCOPED_TRACE(bits);
        s_Plugin.reset();
        auto host = open(Host::App::PremierePro);
        host->renderSettings().m_Bits = bits;
        host->setInput(Pattern(20, 10, bits, PixelOrder::BGRA));
        s_Plugin.m_ExtentWidth = 40;
        s_Plugin.m_ExtentHeight = 30;
        // 16-bit frames are read as floats: each one a step of the full range, which narrows to half
        // of it (rounded up past the middle).
        std::vector<unsigned char> const values = ReadBack(40, 30, 8);
        std::vector<uint16_t> narrowed;
        if (bits == 8)
        {
            s_Plugin.m_Result = values;
        }
        else
        {
            std::vector<float> floats;
            for (std::size_t i = 0; i < values.size(); ++i)
            {
                uint16_t const step = uint16_t(i * 977 + values[i]);
                floats.push_back(float(step) * (1.0f / 65535.0f));
                // The same narrowing as the 16-bit read-back above: 40000 gives 20001, 32768 gives
                // 16384.
                narrowed.push_back(uint16_t((step >> 1) + (step > 32768 ? 1 : 0)));
            }
            s_Plugin.m_Result.resize(floats.size() * sizeof(float));
            std::memcpy(s_Plugin.m_Result.data(), floats.data(), s_Plugin.m_Result.size());
        }
        Frame frame;
        ASSERT_EQ(host->frameSetup(frame), PF_Err_NONE);
        // A host that keeps its own output size, smaller than the frame data asks for.
        frame.m_Output = World(20, 10, bits, PixelOrder::BGRA, 8);
        ASSERT_EQ(host->render(frame), PF_Err_NONE);
        EXPECT_TRUE(frame.m_Output.paddingIntact());
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    // Channel c of the engine's pixel lands in channel 3 - c of Premiere Pro's.
                    std::size_t const from = (std::size_t(y + 10) * 40 + std::size_t(x + 10)) * 4 + std::size_t(c);
                    unsigned const expected = bits == 8 ? values[from] : narrowed[from];
                    unsigned got = 0;
                    if (bits == 8)
                        got = frame.m_Output.row(y)[x * 4 + 3 - c];
                    else
                        got = reinterpret_cast<uint16_t const*>(frame.m_Output.row(y))[x * 4 + 3 - c];
                    ASSERT_EQ(got, expected) << x << "," << y << " channel " << c;
                }
        host->frameSetdown(frame);
    }
}

TEST_F(HostGlue, PremiereUploadsTheLayersWindowOfTheSourceWorld)
{
    auto host = open(Host::App::PremierePro);
    host->setInput(Pattern(30, 20, 8, PixelOrder::BGRA));
    // The layer starts at column 10, row 5 of the 30 x 20 world, so only 20 of its columns and 15
    // of its rows exist there.
    host->renderSettings().m_SourceOrigin = PF_Point{10, 5};
    s_Plugin.m_Result = ReadBack(20, 15, 8);
    Frame frame;
    ASSERT_EQ(host->frameSetup(frame), PF_Err_NONE);
    // The layer reaches past the world's right and bottom edges: that part is uploaded as zero.
    host->inData().width = 24;
    host->inData().height = 17;
    ASSERT_EQ(host->render(frame), PF_Err_NONE);
    host->frameSetdown(frame);

    ASSERT_EQ(s_Plugin.m_Uploads.size(), 1u);
    FakePlugin::Upload const& upload = s_Plugin.m_Uploads[0];
    EXPECT_EQ(upload.m_Slot, -1);
    EXPECT_EQ(upload.m_Width, 24u);
    EXPECT_EQ(upload.m_Height, 17u);
    // Row bytes follow the layer's width: 24 pixels of 4 bytes.
    EXPECT_EQ(upload.m_RowBytes, 96);
    World const& source = frame.m_Input;
    for (int y = 0; y < 17; ++y)
    {
        unsigned char const* row = upload.m_Bytes.data() + y * 96;
        if (y < 15)
        {
            // In the engine's channel order.
            EXPECT_EQ(std::memcmp(row, Reversed8(source.row(y + 5) + 40, 80).data(), 80), 0) << y;
            EXPECT_TRUE(std::all_of(row + 80, row + 96, [](unsigned char b) { return b == 0; })) << y;
        }
        else
        {
            // Rows 15 and 16 lie below the world and are all zero.
            EXPECT_TRUE(std::all_of(row, row + 96, [](unsigned char b) { return b == 0; })) << y;
        }
    }
}

TEST_F(HostGlue, WithoutAFrameLockNothingIsRendered)
{
    auto host = open(Host::App::AfterEffects);
    host->setInput(Pattern(4, 4, 8));
    s_Plugin.m_LockWorks = false;
    Frame frame;
    // The frame fails as a whole: with no lock taken there is no render, no end and nothing to
    // release, and the output stays untouched.
    EXPECT_EQ(host->render(frame), PF_Err_INTERNAL_FAILURE);
    EXPECT_EQ(s_Plugin.count("render"), 0);
    EXPECT_EQ(s_Plugin.count("end"), 0);
    EXPECT_EQ(s_Plugin.count("releaseFrame"), 0);
    EXPECT_TRUE(frame.m_Output.unrendered());
}

TEST_F(HostGlue, RenderWithoutAParameterListOrAnInputDoesNothingAndSucceeds)
{
    auto host = open(Host::App::AfterEffects);
    host->setInput(Pattern(4, 4, 8));
    World output(4, 4, 8, PixelOrder::ARGB);
    output.fill(host::Rgba{0.25f, 0.5f, 0.75f, 1.0f});
    World const before = output;
    // A RENDER command with no parameter list must make no plug-in call at all and succeed.
    EXPECT_EQ(host->command(PF_Cmd_RENDER, nullptr, output.def()), PF_Err_NONE);
    EXPECT_TRUE(s_Plugin.m_Calls.empty());
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(std::memcmp(output.row(y), before.row(y), 16), 0) << y;
}

TEST_F(HostGlue, TheInputIsCopiedWhenThePluginDoesNotBegin)
{
    auto host = open(Host::App::AfterEffects);
    host->setInput(Pattern(5, 3, 8));
    s_Plugin.m_Begins = false;
    s_Plugin.m_Result = ReadBack(5, 3, 8);
    Frame frame;
    ASSERT_EQ(host->render(frame), PF_Err_NONE);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(frame.m_Output.row(y), frame.m_Input.row(y), 20), 0) << y;
    EXPECT_EQ(s_Plugin.m_LockDepth, 0);
    // A copy that fails is the frame's answer.
    host->setCallError("copy", 0x777);
    Frame failed;
    EXPECT_EQ(host->render(failed), 0x777);
}

// A frame the plug-in rendered but cannot read back (its render target could not be made, or the
// driver could not read it) is an error of the effect in one line, and the output is left
// transparent: the input copied there would pass for a rendered frame. At 16 bits the frame is read
// as floats, by another road.
TEST_F(HostGlue, AFrameWithoutAReadBackIsAnErrorAndLeftTransparent)
{
    for (Host::App app : {Host::App::AfterEffects, Host::App::PremierePro})
    {
        for (int bits : {8, 16, 32})
        {
            SCOPED_TRACE(std::to_string(int(app)) + ", " + std::to_string(bits) + " bits");
            PixelOrder const order = app == Host::App::PremierePro ? PixelOrder::BGRA : PixelOrder::ARGB;
            auto host = open(app);
            std::vector<std::string> lines;
            host->setEffectErrorHook([&lines](std::string const& line) { lines.push_back(line); });
            host->renderSettings().m_Bits = bits;
            host->setInput(Pattern(5, 3, bits, order));
            // An empty result makes grabResultBegin answer null, whatever the depth and host.
            s_Plugin.m_Result.clear();
            Frame frame;
            ASSERT_EQ(host->frameSetup(frame), PF_Err_NONE);
            ASSERT_EQ(host->render(frame), PF_Err_NONE);
            host->frameSetdown(frame);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find("could not make or read back the frame's render target of 5 x 3 pixels"),
                      std::string::npos)
                << lines[0];
            EXPECT_EQ(host->effectErrors(), 1);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x)
                    EXPECT_EQ(frame.m_Output.pixel(x, y).a, 0.0f) << x << ", " << y;
            EXPECT_EQ(s_Plugin.m_LockDepth, 0);
        }
    }
}

TEST_F(HostGlue, AnOutputOfAnotherDepthGetsTheInputInstead)
{
    // The read-back has the input's depth: rows of it would not fit an output of another.
    for (Host::App app : {Host::App::AfterEffects, Host::App::PremierePro})
    {
        PixelOrder const order = app == Host::App::PremierePro ? PixelOrder::BGRA : PixelOrder::ARGB;
        auto host = open(app);
        host->renderSettings().m_Bits = 32;
        host->setInput(Pattern(4, 2, 32, order));
        s_Plugin.m_Result = ReadBack(4, 2, 32);
        Frame frame;
        ASSERT_EQ(host->frameSetup(frame), PF_Err_NONE);
        // An 8-bit output where the read-back is 32 bits, with padding that must survive.
        frame.m_Output = World(4, 2, 8, order, 4);
        ASSERT_EQ(host->render(frame), PF_Err_NONE);
        host->frameSetdown(frame);
        // The read-back was still begun and ended once, even though it could not be used.
        EXPECT_EQ(s_Plugin.count("grabResultEnd"), 1);
        EXPECT_TRUE(frame.m_Output.paddingIntact());
        // Within half an 8-bit step, since the input is converted into the 8-bit output.
        EXPECT_NEAR(frame.m_Output.pixel(3, 1).r, frame.m_Input.pixel(3, 1).r, 0.5 / 255);
        EXPECT_NEAR(frame.m_Output.pixel(3, 1).g, frame.m_Input.pixel(3, 1).g, 0.5 / 255);
    }
}

TEST_F(HostGlue, ErrorsThrownInAFrameGiveTheFrameLockBack)
{
    // Gives the frame a colour parameter to read, which brings the colour parameter suite into
    // play.
    s_Plugin.m_Params = {MakeParam("Tint", Parameter::COLOR)};
    struct Case
    {
        Host::App m_App;
        Host::Road m_Road;
        char const* m_Suite;
        A_long m_Version;
        PF_Err m_Err;
    };
    // Each case takes one suite away on one host and road; the frame must answer 13 for the pixel
    // data suite and 516 for every other missing suite.
    Case const cases[] = {
        {Host::App::AfterEffects, Host::Road::Classic, kPFPixelDataSuite, kPFPixelDataSuiteVersion1, 13},
        {Host::App::AfterEffects, Host::Road::Smart, kPFPixelDataSuite, kPFPixelDataSuiteVersion1, 13},
        {Host::App::AfterEffects, Host::Road::Classic, kAEGPItemSuite, kAEGPItemSuiteVersion10, 516},
        {Host::App::AfterEffects, Host::Road::Smart, kAEGPCompSuite, kAEGPCompSuiteVersion9, 516},
        {Host::App::AfterEffects, Host::Road::Smart, kPFColorParamSuite, kPFColorParamSuiteVersion1, 516},
        {Host::App::PremierePro, Host::Road::Classic, kPFHandleSuite, kPFHandleSuiteVersion2, 516},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.m_Suite);
        auto host = open(c.m_App, c.m_Road);
        host->setInput(Pattern(4, 4, 8, c.m_App == Host::App::PremierePro ? PixelOrder::BGRA : PixelOrder::ARGB));
        host->setSuiteMissing(c.m_Suite, c.m_Version);
        Frame frame;
        EXPECT_EQ(host->renderFrame(frame), c.m_Err);
        // At least one lock was taken, so the depth of 0 shows it was also given back.
        EXPECT_GE(s_Plugin.count("lockFrame"), 1);
        EXPECT_EQ(s_Plugin.m_LockDepth, 0);
        EXPECT_EQ(host->openParamCheckouts(), 0);
        EXPECT_EQ(host->escapedExceptions(), 0);
        // Every suite acquired on the way was given back.
        host->setSuiteMissing(c.m_Suite, c.m_Version, false);
        EXPECT_EQ(host->suites().outstanding(), 0);
    }
}

TEST_F(HostGlue, FrameSetUpSkipsTheFrameLockOnlyForTheEffectApi13Point0And13Point1)
{
    struct Case
    {
        Host::App m_App;
        A_short m_Major, m_Minor;
        int m_Locks;
    };
    // After Effects at effect API 13.0 and 13.1 takes no lock in frame set-up; 13.2, 12.0 and
    // Premiere Pro take one.
    for (Case c : {Case{Host::App::AfterEffects, 13, 1, 0}, Case{Host::App::AfterEffects, 13, 0, 0},
                   Case{Host::App::AfterEffects, 13, 2, 1}, Case{Host::App::AfterEffects, 12, 0, 1},
                   Case{Host::App::PremierePro, 13, 1, 1}})
    {
        for (Host::Road road : {Host::Road::Classic, Host::Road::Smart})
        {
            // Premiere Pro is not tested on the smart road.
            if (c.m_App == Host::App::PremierePro && road == Host::Road::Smart)
                continue;
            auto host = open(c.m_App, road);
            host->setInput(Pattern(4, 4, 8));
            host->inData().version = PF_SpecVersion{c.m_Major, c.m_Minor};
            Frame frame;
            ASSERT_EQ(road == Host::Road::Smart ? host->smartPreRender(frame) : host->frameSetup(frame), PF_Err_NONE);
            EXPECT_EQ(s_Plugin.count("lockFrame"), c.m_Locks) << c.m_Major << "." << c.m_Minor;
            EXPECT_EQ(s_Plugin.count("preRender"), 1);
            EXPECT_EQ(s_Plugin.m_LockDepth, 0);
            // Only the classic road has a frame set-down to call.
            if (road == Host::Road::Classic)
                host->frameSetdown(frame);
        }
    }
}

TEST_F(HostGlue, AtReducedResolutionTheScriptsExtentIsScaledOnce)
{
    struct Case
    {
        Host::App m_App;
        unsigned m_ExtentWidth, m_ExtentHeight;
        A_long m_Width, m_Height;
    };
    // A 100 x 80 layer at half resolution; the extent is asked at full resolution on both RENDER
    // roads and scaled by the downsample factors once.
    for (Case c : {Case{Host::App::AfterEffects, 0, 0, 50, 40}, Case{Host::App::AfterEffects, 200, 40, 100, 20},
                   Case{Host::App::PremierePro, 0, 0, 50, 40}, Case{Host::App::PremierePro, 200, 40, 100, 20}})
    {
        auto host = open(c.m_App);
        host->setInput(Pattern(100, 80, 8));
        host->inData().downsample_x = {1, 2};
        host->inData().downsample_y = {1, 2};
        s_Plugin.m_ExtentWidth = c.m_ExtentWidth;
        s_Plugin.m_ExtentHeight = c.m_ExtentHeight;
        Frame frame;
        ASSERT_EQ(host->frameSetup(frame), PF_Err_NONE);
        EXPECT_EQ(s_Plugin.m_PreRenderInput, (std::pair<unsigned, unsigned>{100, 80}));
        EXPECT_EQ(frame.m_OutWidth, c.m_Width);
        EXPECT_EQ(frame.m_OutHeight, c.m_Height);
        host->frameSetdown(frame);
    }
}

TEST_F(HostGlue, SmartPreRenderCentresAnExtentOnTheLayersMaximumRectangle)
{
    auto host = open(Host::App::AfterEffects, Host::Road::Smart);
    host->setInput(Pattern(100, 100, 8));
    s_Plugin.m_ExtentWidth = 200;
    s_Plugin.m_ExtentHeight = 50;
    Frame frame;
    ASSERT_EQ(host->smartPreRender(frame), PF_Err_NONE);
    EXPECT_EQ(s_Plugin.m_PreRenderInput, (std::pair<unsigned, unsigned>{100, 100}));
    PF_LRect const& r = frame.m_PreRender.result_rect;
    // The 200 x 50 extent centred on the 100 x 100 rectangle: left (100 - 200) / 2 = -50, right
    // -50 + 200 = 150, top (100 - 50) / 2 = 25, bottom 75.
    EXPECT_EQ(r.left, -50);
    EXPECT_EQ(r.top, 25);
    EXPECT_EQ(r.right, 150);
    EXPECT_EQ(r.bottom, 75);
    EXPECT_EQ(frame.m_PreRender.flags, 1);
}

TEST_F(HostGlue, SmartPreRenderReturnsExtraPixelsUnlessTheLayerLiesInsideTheRequest)
{
    // The layer's maximum rectangle is 0, 0, 100, 80. Inside means left and top at or after the
    // request's, right and bottom strictly before its right and bottom edges.
    struct Case
    {
        PF_LRect m_Request;
        PF_RenderOutputFlags m_Flags;
    };
    // Rectangles are left, top, right, bottom. {0, 0, 101, 81} is inside, so no flag; {0, 0, 100,
    // 80} meets both right and bottom edges, so extra pixels are returned. The result rectangle is
    // the layer's own in every case.
    Case const cases[] = {
        {{-10, -10, 101, 81}, 0},
        {{0, 0, 101, 81}, 0},
        {{-10, -10, 100, 81}, PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS}, // right edges meet
        {{-10, -10, 101, 80}, PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS}, // bottom edges meet
        {{1, -10, 101, 81}, PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS},
        {{-10, 1, 101, 81}, PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS},
        {{0, 0, 100, 80}, PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS},
    };
    for (Case const& c : cases)
    {
        PF_LRect const& q = c.m_Request;
        SCOPED_TRACE(std::to_string(q.left) + "," + std::to_string(q.top) + "," + std::to_string(q.right) + "," +
                     std::to_string(q.bottom));
        auto host = open(Host::App::AfterEffects, Host::Road::Smart);
        host->setInput(Pattern(100, 80, 8));
        host->renderSettings().m_SmartRequest = q;
        Frame frame;
        ASSERT_EQ(host->smartPreRender(frame), PF_Err_NONE);
        EXPECT_EQ(frame.m_PreRender.flags, c.m_Flags);
        PF_LRect const& r = frame.m_PreRender.result_rect;
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.right, 100);
        EXPECT_EQ(r.bottom, 80);
    }
}

TEST_F(HostGlue, CompositionSizeComesFromTheHostsSuites)
{
    struct Case
    {
        Host::App m_App;
        char const* m_Failing;
        unsigned m_Width, m_Height;
        float m_Aspect;
    };
    // If GetLayerParentComp or GetItemFromComp fails, frame set-up still succeeds and the plug-in
    // gets a zero size and aspect; Premiere Pro gets the composition's 1920 x 1080 at 10 / 11.
    Case const cases[] = {
        {Host::App::AfterEffects, nullptr, 1920, 1080, 10.0f / 11.0f},
        {Host::App::AfterEffects, "GetLayerParentComp", 0, 0, 0.0f},
        {Host::App::AfterEffects, "GetItemFromComp", 0, 0, 0.0f},
        {Host::App::PremierePro, nullptr, 1920, 1080, 10.0f / 11.0f},
    };
    for (Case const& c : cases)
    {
        auto host = open(c.m_App);
        host->setInput(Pattern(8, 8, 8));
        host->composition().m_Width = 1920;
        host->composition().m_Height = 1080;
        host->composition().m_PixelAspect = {10, 11};
        if (c.m_Failing)
            host->setCallError(c.m_Failing, 0x55);
        Frame frame;
        ASSERT_EQ(host->frameSetup(frame), PF_Err_NONE);
        EXPECT_EQ(s_Plugin.m_CompWidth, c.m_Width);
        EXPECT_EQ(s_Plugin.m_CompHeight, c.m_Height);
        EXPECT_EQ(s_Plugin.m_CompAspect, c.m_Aspect);
        host->frameSetdown(frame);
    }
}

TEST_F(HostGlue, ParamsSetupMapsOnlyVisibleParameters)
{
    // The hidden parameter and the one of unknown type are not mapped: plug-in indices 1, 2 and 4
    // become host indices 1, 2 and 3.
    s_Plugin.m_Params = {MakeParam("Hidden", Parameter::FLOAT, Parameter::Hidden),
                         MakeParam("Colour", Parameter::COLOR), MakeParam("Point", Parameter::POINT),
                         MakeParam("Nothing", Parameter::UNKNOWN), MakeParam("Layer", Parameter::LAYER)};
    auto host = open(Host::App::AfterEffects);
    // Four host parameters: the three visible ones and one more, which is all a host that refuses
    // every parameter keeps, as checked below.
    EXPECT_EQ(host->numParams(), 4);
    EXPECT_EQ(host->params()[1].uu.id, 3);
    EXPECT_EQ(host->params()[2].uu.id, 4);
    EXPECT_EQ(s_MapPlugin2AEParam, (std::map<unsigned, unsigned>{{1, 1}, {2, 2}, {4, 3}}));
    EXPECT_EQ(s_MapAEParam2Plugin, (std::map<unsigned, unsigned>{{1, 1}, {2, 2}, {3, 4}}));
    // Each type's block starts at the host index of its first parameter: colour 1, point 2, layer
    // 3.
    EXPECT_EQ(s_ColorsStart, 1u);
    EXPECT_EQ(s_PointsStart, 2u);
    EXPECT_EQ(s_LayersStart, 3u);
    EXPECT_EQ(s_ParamsStart, 0u);
    EXPECT_EQ(s_ParamsNum, 4u);

    // A host that refuses parameters: set-up goes on with none.
    ResetGlue();
    auto refusing = std::make_unique<Host>(Host::App::AfterEffects);
    refusing->attach(EntryPointFunc, "/nonexistent/Glue.plugin/Contents/MacOS/Glue");
    refusing->setCallError("add_param", 0x99);
    EXPECT_EQ(refusing->open(), PF_Err_NONE);
    // Only the one parameter remains, and no plug-in parameter is mapped.
    EXPECT_EQ(refusing->numParams(), 1);
    EXPECT_TRUE(s_MapPlugin2AEParam.empty());
}

TEST_F(HostGlue, HostValuesAreConvertedForThePlugin)
{
    Parameter scaled = MakeParam("Radius", Parameter::FLOAT, Parameter::ScaleByWidth | Parameter::ScaleByHeight);
    s_Plugin.m_Params = {scaled};
    s_Plugin.m_Params.push_back(MakeParam("Centre", Parameter::POINT2D, Parameter::RemoveScale));
    s_Plugin.m_Params.push_back(MakeParam("Plain", Parameter::POINT2D));
    s_Plugin.m_Params.push_back(MakeParam("Turn", Parameter::ANGLE));
    s_Plugin.m_Params.push_back(MakeParam("On", Parameter::BOOL));
    s_Plugin.m_Params.push_back(MakeParam("Mode", Parameter::POPUP));
    s_Plugin.m_Params.push_back(MakeParam("Tint", Parameter::COLOR));
    s_Plugin.m_Params.push_back(MakeParam("Where", Parameter::POINT));
    s_Plugin.m_Params.push_back(MakeParam("Other", Parameter::LAYER));
    s_Plugin.m_Params.push_back(MakeParam("Empty", Parameter::LAYER));
    s_Plugin.m_Params.push_back(MakeParam("Group", Parameter::GROUP_START));
    auto host = open(Host::App::AfterEffects);
    host->setInput(Pattern(8, 8, 8));
    host->params().setLayer(9, Pattern(3, 2, 8));
    // Points in full-resolution pixels: at the downsample below the host hands both over as (10, 6).
    for (auto const& [index, values] : std::map<PF_ParamIndex, std::vector<double>>{{1, {40}},
                                                                                    {2, {20, 24}},
                                                                                    {3, {20, 24}},
                                                                                    {4, {-30.25}},
                                                                                    {5, {1}},
                                                                                    {6, {3}},
                                                                                    {7, {0, 51, 255, 102}},
                                                                                    {8, {1.5, 2.5, -3.5}}})
        ASSERT_TRUE(host->params().setValue(index, values));
    // Half resolution across, quarter resolution down, pixels twice as wide as tall.
    host->inData().downsample_x = {1, 2};
    host->inData().downsample_y = {1, 4};
    host->inData().pixel_aspect_ratio = {2, 1};

    // Frame set-up leaves the layers out; the render passes them all.
    Frame frame;
    ASSERT_EQ(host->frameSetup(frame), PF_Err_NONE);
    // Plug-in parameter 8, a layer, is not set during frame set-up.
    EXPECT_EQ(s_Plugin.m_Set.count(8), 0u);
    ASSERT_EQ(host->render(frame), PF_Err_NONE);
    host->frameSetdown(frame);

    auto lanes = [](unsigned index)
    {
        Parameter::Value const& v = s_Plugin.m_Set.at(index);
        return std::vector<float>{v.x, v.y, v.z, v.w};
    };
    // Scaled by width and height: 40 * 1/2 * 1/4 = 5.
    EXPECT_EQ(lanes(0), (std::vector<float>{5, 0, 0, 0}));
    // RemoveScale undoes the downsample and multiplies x by the pixel aspect: (10 * 2 * 2, 6 * 4)
    // = (40, 24).
    EXPECT_EQ(lanes(1), (std::vector<float>{40, 24, 0, 0}));
    // Without RemoveScale the host's downsampled values pass as they are.
    EXPECT_EQ(lanes(2), (std::vector<float>{10, 6, 0, 0}));
    EXPECT_EQ(lanes(3), (std::vector<float>{-30.25f, 0, 0, 0}));
    EXPECT_EQ(s_Plugin.m_Set.at(4).GetInt(), 1);
    EXPECT_EQ(s_Plugin.m_Set.at(5).GetInt(), 3);
    // Each colour channel divided by 255: 51 gives 0.2, 102 gives 0.4.
    EXPECT_EQ(lanes(6), (std::vector<float>{0.0f, 0.2f, 1.0f, 0.4f}));
    EXPECT_EQ(lanes(7), (std::vector<float>{1.5f, 2.5f, -3.5f, 0}));
    // A chosen layer is uploaded into its parameter's texture under its own frame lock.
    EXPECT_EQ(s_Plugin.m_Set.at(8).GetInt(), 9);
    EXPECT_EQ(s_Plugin.m_Set.at(9).GetInt(), 0);
    EXPECT_EQ(lanes(10), (std::vector<float>{0, 0, 0, 0}));
    auto layer = std::find_if(s_Plugin.m_Uploads.begin(), s_Plugin.m_Uploads.end(),
                              [](FakePlugin::Upload const& u) { return u.m_Slot == 8; });
    ASSERT_NE(layer, s_Plugin.m_Uploads.end());
    // The layer's texture is uploaded at 8 bits, the depth of its world.
    EXPECT_EQ(layer->m_Bpc, 8u);
    EXPECT_EQ(s_Plugin.m_LockDepth, 0);
    EXPECT_EQ(host->openParamCheckouts(), 0);
}

TEST_F(HostGlue, AFailedCheckOutStopsTheOthers)
{
    s_Plugin.m_Params = {MakeParam("A", Parameter::FLOAT), MakeParam("B", Parameter::FLOAT)};
    auto host = open(Host::App::AfterEffects);
    host->setInput(Pattern(4, 4, 8));
    host->clearParamCheckouts();
    host->setCallError("checkout_param", 0x31);
    s_Plugin.m_Result = ReadBack(4, 4, 8);
    Frame frame;
    // The frame still succeeds: the failed checkout stops the others, one attempt is recorded, no
    // value is set, and none is left checked out.
    EXPECT_EQ(host->render(frame), PF_Err_NONE);
    EXPECT_EQ(host->paramCheckouts().size(), 1u);
    EXPECT_TRUE(s_Plugin.m_Set.empty());
    EXPECT_EQ(host->openParamCheckouts(), 0);
}

TEST_F(HostGlue, UpdateParamsUIRunsTheScriptsRuleAndPushesTheState)
{
    Parameter longName = MakeParam("Long", Parameter::FLOAT, Parameter::Disabled);
    longName.m_UIName = std::string(40, 'n');
    s_Plugin.m_Params = {longName, MakeParam("Other", Parameter::FLOAT)};
    auto host = open(Host::App::AfterEffects);
    // Opening the effect does not run the script's UI rule.
    EXPECT_EQ(s_Plugin.count("preUIUpdate"), 0);
    host->clearParamChanges();
    ASSERT_EQ(host->updateParamsUI(), PF_Err_NONE);
    EXPECT_EQ(s_Plugin.count("preUIUpdate"), 1);
    EXPECT_TRUE(host->params()[1].ui_flags & PF_PUI_DISABLED);
    EXPECT_FALSE(host->params()[2].ui_flags & PF_PUI_DISABLED);
    // The 40-character name is cut to 31 characters.
    EXPECT_EQ(std::string(host->params()[1].name), std::string(31, 'n'));

    // A refused update stops the others; the maps are still rebuilt.
    s_MapAEParam2Plugin.clear();
    host->clearParamChanges();
    host->setCallError("UpdateParamUI", 0x42);
    ASSERT_EQ(host->updateParamsUI(), PF_Err_NONE);
    // A refused update stops the remaining ones, yet the call succeeds, both maps are rebuilt for
    // the two parameters, and every suite is given back.
    EXPECT_TRUE(host->paramChanges().empty());
    EXPECT_EQ(s_MapAEParam2Plugin.size(), 2u);
    EXPECT_EQ(host->suites().outstanding(), 0);
}

} // namespace
