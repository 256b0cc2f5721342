// Sizes reach the natives as unsigned 32-bit numbers (-1 is 4294967295), so the bytes a request asks
// of the script's memory budget pass 32 bits and reach past 64. Every native that asks the budget,
// with sizes at those limits, through qx_host in both hosts: a request past the budget is refused by
// the budget in its own words before anything reaches the graphics driver, one within it that the
// driver cannot hold is refused naming the driver's limit, and what fits is answered.

#include "EffectScenario.h"
#include "HostProcess.h"
#include "ScenarioBundle.h"

#include "host/World.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace
{

using host::PixelOrder;
using host::World;

// The words of the two refusals.
char const* const kBudget = "resource memory budget of 1000 MB (QX_SCRIPT_MEMORY)";
char const* const kDriver = "pixels a side";

struct Request
{
    // The native that asks the budget.
    char const* native;
    // draw()'s statement: it throws itself when an answer is not the one expected.
    char const* statement;
    // Words of the one line the refusal is told in; null for a request that is answered.
    char const* told;
};

Request const kRequests[] = {
    // 2^66 and 2^68 bytes: past 64 bits.
    {"QX_initRenderTarget", "QX_initRenderTarget(-1, -1, 8)", kBudget},
    {"QX_initRenderTarget", "QX_initRenderTarget(-1, -1, 32)", kBudget},
    // 2^32 pixels, 2^34 bytes: past 32 bits.
    {"QX_initRenderTarget", "QX_initRenderTarget(65536, 65536, 8)", kBudget},
    {"QX_initRenderTarget", "QX_initRenderTarget(100000, 1, 8)", kDriver},
    // An empty surface claims its size; a texture made of it would hold storage of that size.
    {"QX_surfaceToTexture", "QX_surfaceToTexture(QX_initSurface(-1, -1, 8))", kBudget},
    {"QX_surfaceToTexture", "QX_surfaceToTexture(QX_initSurface(-1, 1, 32))", kBudget},
    {"QX_surfaceToTexture", "QX_surfaceToTexture(QX_initSurface(100000, 1, 8))", kDriver},
    // A surface without pixels copies nothing, whatever size it claims.
    {"QX_surfaceCopyTo",
     "if (QX_surfaceCopyTo(QX_initSurface(-1, -1, 32), QX_initRenderTarget(4, 4, 8), false) !== false) "
     "throw new Error('copied')",
     nullptr},
    // Surfaces with pixels come of textures the driver holds: the largest side it has.
    {"QX_surfaceCopyTo",
     "var s = QX_textureToSurface(QX_initRenderTarget(16384, 1, 32));"
     " if (!QX_surfaceCopyTo(s, QX_initRenderTarget(4, 4, 8), false)) throw new Error('not copied')",
     nullptr},
    {"QX_textureToSurface",
     "var d = QX_getSurfaceDim(QX_surfaceToTexture(QX_textureToSurface(QX_initRenderTarget(1, 16384, 32))));"
     " if (d[1] !== 16384) throw new Error(d)",
     nullptr},
    // Objects whose cost no size of the script's makes.
    {"QX_initSurface", "if (!QX_initSurface(-1, -1, -1)) throw new Error('no surface')", nullptr},
    {"QX_initShader", "if (!QX_initShader('s', 'void main() { gl_FragColor = vec4(1.0); }')) throw new Error('no')",
     nullptr},
    {"QX_initParam", "if (!QX_initParam('p', QX_Type.FLOAT)) throw new Error('no parameter')", nullptr},
    // An image header of 65535 x 65535 pixels: 2^35 bytes as a texture and its copy.
    {"QX_initTexture", "QX_initTexture('huge.tga')", kBudget},
};

// A TGA header of 65535 x 65535 pixels of 32 bits, and no pixels.
std::string HugeTga()
{
    std::string header(18, '\0');
    header[2] = 2; // uncompressed true colour
    header[12] = header[13] = header[14] = header[15] = char(0xFF);
    header[16] = 32;
    header[17] = 8;
    return header + std::string(16, '\0');
}

void PrintTo(Request const& request, std::ostream* out)
{
    *out << request.statement;
}

// One test of each request, so that each runs its hosts within a test's time on a busy machine.
class BudgetRequests : public testing::TestWithParam<Request>
{
};

TEST_P(BudgetRequests, AtThe32And64BitLimitsAreRefusedBeforeTheDriver)
{
    World input(8, 4, 8, PixelOrder::ARGB);
    input.fill(host::Rgba{0.2f, 0.4f, 0.6f, 1.0f});
    Request const& request = GetParam();
    {
        e2e::ScenarioBundle bundle;
        bundle.setContent(
            {{"config.xml", e2e::Config()},
             {"fx.js", std::string("function setup() {}\nfunction draw() {\n  ") + request.statement + ";\n}\n"},
             {"huge.tga", HugeTga()}});
        for (char const* host : {"", "--host ppro"})
        {
            SCOPED_TRACE(std::string(request.statement) + " " + host);
            e2e::HostProcess const run = e2e::RunHost(bundle, input, "QX_SCRIPT_MEMORY=1000", host, 0);
            EXPECT_EQ(run.m_Exit, request.told ? 3 : 0) << run.m_Errors;
            EXPECT_EQ(run.linesWith("error"), request.told ? 1 : 0) << run.m_Errors;
            if (request.told)
            {
                EXPECT_EQ(run.linesWith(std::string("fx.js:3: error in draw(): RangeError: ") + request.native), 1)
                    << run.m_Errors;
                EXPECT_EQ(run.linesWith(request.told), 1) << run.m_Errors;
            }
            if (request.told == kBudget)
            {
                EXPECT_EQ(run.linesWith("graphics driver"), 0) << run.m_Errors;
            }
            ASSERT_EQ(run.m_Frames.size(), 1u);
            EXPECT_EQ(run.m_Frames[0].width(), 8);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, BudgetRequests, testing::ValuesIn(kRequests),
                         [](testing::TestParamInfo<Request> const& info)
                         { return std::string(info.param.native) + "_" + std::to_string(info.index); });

// The table has a request for every native that asks the budget, as the natives' sources name them.
TEST(BudgetArithmetic, EveryNativeThatAsksTheBudgetHasARequest)
{
    std::set<std::string> asking;
    std::regex const call(R"(RequireBudget\(\s*ctx,\s*(?:duk_push_sprintf\(\s*ctx,\s*)?"(QX_\w+))");
    for (auto const& entry : std::filesystem::directory_iterator(std::filesystem::path(QX_SOURCE_DIR) / "scripting"))
    {
        if (entry.path().extension() != ".cpp")
            continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        std::string const source = text.str();
        for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it)
            asking.insert((*it)[1]);
    }
    EXPECT_GE(asking.size(), 8u);
    std::set<std::string> requested;
    for (Request const& request : kRequests)
        requested.insert(request.native);
    for (std::string const& native : asking)
        EXPECT_EQ(requested.count(native), 1u) << native << " asks the budget and has no request";
}

} // namespace
