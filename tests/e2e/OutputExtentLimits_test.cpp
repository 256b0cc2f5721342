// An output extent that the host cannot hold, the graphics driver cannot render, or whose frame would
// pass the script's memory budget, is an error of the effect told in one line per frame: qx_host goes
// on, every frame keeps the layer's size and shows what draw() made of it, never the input, and the
// run ends with the code of an effect that met an error, never with the host out of memory. An extent
// that fits is the frame's size.

#include "EffectScenario.h"
#include "HostProcess.h"
#include "ScenarioBundle.h"

#include "host/World.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace
{

using host::PixelOrder;
using host::World;

struct Extent
{
    char const* what;
    // The arguments of QX_setOutputExtent in preRender.
    char const* arguments;
    char const* environment;
    // A text of the one line told per frame; null for an extent that fits.
    char const* said;
    int width;
    int height;
};

Extent const kExtents[] = {
    {"65536 x 65536", "65536, 65536", "", "memory budget", 8, 4},
    {"a width of 2^31", "Math.pow(2, 31), 10", "", "no size the host can hold", 8, 4},
    {"a negative width", "-1, 10", "", "no size the host can hold", 8, 4},
    {"an infinite height", "10, Infinity", "", "no size the host can hold", 8, 4},
    {"4096 x 4096 under a budget of 100 MB", "4096, 4096", "QX_SCRIPT_MEMORY=100", "memory budget of 100 MB", 8, 4},
    {"4096 x 4096 under a budget of 1.5 MB", "4096, 4096", "QX_SCRIPT_MEMORY=1.5", "memory budget of 1.5 MB", 8, 4},
    // Inside the host's limits and the budget, past the driver's largest texture (16384 on llvmpipe).
    {"20000 x 64", "20000, 64", "", "more than the graphics driver can render", 8, 4},
    // The width left at the layer's is known to the host only: the host tells it.
    {"the layer's width and a height of 10^8", "0, 1e8", "QX_SCRIPT_MEMORY=768", "QX_setOutputExtent", 8, 4},
    {"a size that fits", "20, 12", "QX_SCRIPT_MEMORY=100", nullptr, 20, 12},
};

struct Road
{
    char const* name;
    char const* options;
};

Road const kRoads[] = {
    {"After Effects, smart rendering", ""},
    {"After Effects, classic rendering", "--road classic"},
    {"Premiere Pro", "--host ppro"},
};

void PrintTo(Extent const& extent, std::ostream* out)
{
    *out << extent.what;
}

// One test of each extent, so that each runs its hosts within a test's time on a busy machine.
class OutputExtentLimits : public testing::TestWithParam<Extent>
{
};

TEST_P(OutputExtentLimits, AnExtentPastTheHostTheDriverOrTheBudgetKeepsTheLayersSize)
{
    World input(8, 4, 8, PixelOrder::ARGB);
    input.fill(host::Rgba{0.2f, 0.4f, 0.6f, 1.0f});
    Extent const& extent = GetParam();
    {
        e2e::ScenarioBundle bundle;
        bundle.setContent({{"config.xml", e2e::Config()},
                           {"fx.js", std::string("var fill;\n"
                                                 "function setup() { fill = QX_initShader(\"fill\"); }\n"
                                                 "function preRender(w, h) { QX_setOutputExtent(") +
                                         extent.arguments +
                                         "); }\n"
                                         "function draw() { QX_renderShader(fill, QX_getSequenceRT(), false); }\n"},
                           {"fill.frag", "void main() { gl_FragColor = vec4(0.25, 0.5, 0.75, 1.0); }\n"}});
        for (Road const& road : kRoads)
        {
            SCOPED_TRACE(std::string(extent.what) + ", " + road.name);
            e2e::HostProcess const run = e2e::RunHost(bundle, input, extent.environment, road.options);
            EXPECT_EQ(run.m_Exit, extent.said ? 3 : 0) << run.m_Errors;
            if (extent.said)
            {
                EXPECT_EQ(run.linesWith("QX_setOutputExtent"), 2) << run.m_Errors;
                EXPECT_EQ(run.linesWith(extent.said), 2) << run.m_Errors;
            }
            else
            {
                EXPECT_EQ(run.linesWith("error"), 0) << run.m_Errors;
            }
            EXPECT_EQ(run.linesWith("out of memory"), 0) << run.m_Errors;
            for (World const& frame : run.m_Frames)
            {
                ASSERT_EQ(frame.width(), extent.width);
                ASSERT_EQ(frame.height(), extent.height);
                host::Rgba const p = frame.pixel(extent.width / 2, extent.height / 2);
                EXPECT_NEAR(p.b, 0.75f, 0.01f) << "not the fill: " << p.r << " " << p.g << " " << p.b;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, OutputExtentLimits, testing::ValuesIn(kExtents),
                         [](testing::TestParamInfo<Extent> const& info)
                         {
                             std::string name = info.param.what;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
