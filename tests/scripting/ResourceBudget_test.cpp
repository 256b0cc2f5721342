// The memory the script's own resources may hold together: creation past the budget is a script
// error that ends the evaluation, what the script releases is given back, and the next evaluation
// (the next frame) works as before.

#include "engine/OpenGL.h"
#include "engine/ResourceBudget.h"
#include "scripting/VorpScript.h"
#include "tests/scripting/ScriptTest.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

TEST(ResourceBudgetSetting, TheLimitComesFromTheEnvironmentInMegabytes)
{
    uint64_t const fallback = ResourceBudget::DefaultLimit();
    EXPECT_GT(fallback, uint64_t(64) << 20);
    struct Case
    {
        char const* value; // null: unset
        uint64_t limit;
    } const cases[] = {
        {nullptr, fallback},        {"", fallback},     {"64", uint64_t(64) << 20},
        {"0.5", uint64_t(1) << 19}, {"0", fallback},    {"-3", fallback},
        {"lots", fallback},         {"12MB", fallback}, {"1e9", uint64_t(1e9) << 20},
        {"1e10", fallback},         {"nan", fallback},
    };
    for (Case const& c : cases)
    {
        if (c.value)
            setenv("QX_SCRIPT_MEMORY", c.value, 1);
        else
            unsetenv("QX_SCRIPT_MEMORY");
        EXPECT_EQ(ResourceBudget::ConfiguredLimit(), c.limit) << (c.value ? c.value : "unset");
    }
    unsetenv("QX_SCRIPT_MEMORY");
}

// A budget of 40 MB: two 1024 x 1024 targets at 32 bits per channel (16 MB each) fit, a third does
// not.
class ResourceBudgetTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        setenv("QX_SCRIPT_MEMORY", "40", 1);
        ScriptTest::SetUp();
        unsetenv("QX_SCRIPT_MEMORY");
    }

    // Runs body, a loop that creates resources without end, as the frame's draw(); answers what
    // the script caught.
    std::string EndlessDraw(std::string const& body)
    {
        Run(VorpScript("var made = [], caught = '', after;\n"
                       "function setup() {}\n"
                       "function draw() {\n"
                       "  try { for (;;) { " +
                       body +
                       " } } catch (e) { caught = String(e); }\n"
                       "  after = 1;\n"
                       "}\n"));
        Run("draw();");
        return Json("caught");
    }
};

TEST_F(ResourceBudgetTest, EndlessCreationStopsAtTheBudgetWithAScriptError)
{
    struct Case
    {
        char const* name;
        char const* prepare;
        char const* loop;
        int fits; // how many are made before the refusal
    } const cases[] = {
        {"render targets", "", "made.push(QX_initRenderTarget(1024, 1024, 32));", 2},
        {"surfaces read back from a target", "var rt = QX_initRenderTarget(1024, 1024, 8);",
         "made.push(QX_textureToSurface(rt));", 9}, // 4 MB target, 4 MB a surface
        {"textures made from a surface", "var s = QX_textureToSurface(QX_initRenderTarget(1024, 1024, 8));",
         "made.push(QX_surfaceToTexture(s));", 4}, // 8 MB target and surface, 8 MB a texture and its copy
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Host().Release();
        // 40 MB for the resources, and room for the engine's own heap, which counts as well.
        setenv("QX_SCRIPT_MEMORY", "41", 1);
        Host().Init();
        unsetenv("QX_SCRIPT_MEMORY");
        Run(c.prepare);
        std::string const caught = EndlessDraw(c.loop);
        EXPECT_NE(caught.find("RangeError"), std::string::npos) << caught;
        EXPECT_NE(caught.find("QX_SCRIPT_MEMORY"), std::string::npos) << caught;
        EXPECT_EQ(Json("made.length"), std::to_string(c.fits));
        EXPECT_EQ(Json("after"), "1");
        EXPECT_LE(Resources().m_ResourceBudget.used(), uint64_t(41) << 20);
        // Released resources give their memory back: the loop makes as many again.
        Run("for (var i = 0; i < made.length; ++i) QX_release(made[i]); made = [];");
        EXPECT_EQ(EndlessDraw(c.loop).empty(), false);
        EXPECT_EQ(Json("made.length"), std::to_string(c.fits));
    }
}

TEST_F(ResourceBudgetTest, AnUncaughtRefusalCostsOneEvaluationAndTheFrameStillRenders)
{
    Run(VorpScript("var frames = 0;\n"
                   "function setup() {}\n"
                   "function draw() { ++frames; var rt = QX_getSequenceRT(); for (;;) QX_initRenderTarget(1024, 1024, "
                   "32); }\n"));
    PrepareFrame(64, 32);
    Run("draw();");
    Run("draw();");
    EXPECT_EQ(Json("frames"), "2");
    // The frame's own target is the plug-in's, not counted, and still usable.
    EXPECT_TRUE(Resources().GetResource<RenderTarget>(Id("QX_getSequenceRT()")).isUsable());
    EXPECT_EQ(ReadTarget8(Id("QX_getSequenceRT()")).size(), size_t(64) * 32 * 4);
}

TEST_F(ResourceBudgetTest, ResizingATargetOrLoadingAnImageCountsToo)
{
    uint8_t const grey[4] = {128, 128, 128, 255};
    AddContent("big.tga", MakeImage(4096, 2048, grey)); // 32 MB as a texture, 32 MB its copy
    AddContent("small.tga", MakeImage(16, 16, grey));
    Run("var small = QX_initTexture('small.tga'); var caught = '';"
        "try { QX_initTexture('big.tga'); } catch (e) { caught = String(e); }");
    EXPECT_NE(Json("caught").find("QX_initTexture"), std::string::npos) << Json("caught");
    // The refused texture is not kept: ids go on from the small one.
    EXPECT_EQ(Json("QX_initTexture('small.tga') - small"), "1");

    // A surface copied into a small target makes the target as large as the surface: 12 MB of
    // storage and 12 MB of copy beside the 12 MB surface, and the 12 MB target it came from.
    Run("var rt = QX_initRenderTarget(1024, 768, 32); var s = QX_textureToSurface(rt);"
        "var target = QX_initRenderTarget(4, 4, 8); caught = '';"
        "try { QX_surfaceCopyTo(s, target, false); } catch (e) { caught = String(e); }");
    EXPECT_NE(Json("caught").find("QX_surfaceCopyTo"), std::string::npos) << Json("caught");
    EXPECT_EQ(Json("QX_getSurfaceDim(target)"), "[4,4,8]");
    Run("QX_release(rt);");
    EXPECT_EQ(Json("QX_surfaceCopyTo(s, target, false)"), "true");
    EXPECT_EQ(Json("QX_getSurfaceDim(target)"), "[1024,768,32]");
}

// Storage within the budget that the driver still cannot allocate (the offscreen renderer refuses
// a single texture of 4 GB): the target is not usable, rather than one that claims a size it has
// no storage for, and the next target works.
TEST_F(ResourceBudgetTest, StorageTheDriverRefusesLeavesTheTargetUnusable)
{
    Host().Release();
    setenv("QX_SCRIPT_MEMORY", "1e8", 1);
    Host().Init();
    unsetenv("QX_SCRIPT_MEMORY");
    Run("var huge = QX_initRenderTarget(16384, 16384, 32);");
    RenderTarget& huge = Resources().GetResource<RenderTarget>(Id("huge"));
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, huge.m_GLName);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_TRUE(!huge.isUsable() || width == 16384) << "usable without storage";
    if (!huge.isUsable())
    {
        EXPECT_EQ(Json("QX_getSurfaceDim(huge)"), "false");
        EXPECT_EQ(Resources().GetResource<Surface>(Id("QX_textureToSurface(huge)")).GetPixels(), nullptr);
    }
    Run("QX_release(huge); var next = QX_initRenderTarget(8, 8, 32);");
    EXPECT_EQ(Json("QX_getSurfaceDim(next)"), "[8,8,32]");
}

} // namespace
