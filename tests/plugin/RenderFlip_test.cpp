// Every fifth render of the process flips the plug-in's context, whichever instance renders. The
// macOS variant's flip does nothing visible, so the calls are counted where the plug-in object makes
// them: this program is linked with OpenGLContext::flip wrapped (see CMakeLists.txt).

#include "TestBundle.h"

#include "engine/OpenGLContext.h"
#include "plugin/AEQuorvix2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

int s_Renders = 0;
std::vector<int> s_FlippedAfter;

} // namespace

// The linker sends the plug-in's calls of OpenGLContext::flip here (--wrap).
extern "C" void __real__ZN13OpenGLContext4flipEv(OpenGLContext* context);
extern "C" void __wrap__ZN13OpenGLContext4flipEv(OpenGLContext* context)
{
    s_FlippedAfter.push_back(s_Renders);
    __real__ZN13OpenGLContext4flipEv(context);
}

namespace
{

TEST(RenderFlip, EveryFifthRenderFlipsTheContextWhicheverInstanceRenders)
{
    plugintest::TestBundle const bundle(
        {{"config.xml", "<MAJOR_VERSION>1</MAJOR_VERSION><FLAGS>0</FLAGS>"}, {"fx.js", "function draw() {}"}});
    unsigned short path[260] = {};
    std::string const folder = bundle.folder();
    std::memcpy(path, folder.c_str(), folder.size() + 1);
    IPlugin& plugin = GetPlugin(0);
    ASSERT_TRUE(plugin.globalSetup(nullptr, path));
    void* instances[2] = {plugin.initSequenceData(), plugin.initSequenceData()};

    ASSERT_TRUE(plugin.lockFrame());
    for (int i = 0; i < 12; ++i)
    {
        plugin.setSequenceData(instances[i % 2]);
        ASSERT_TRUE(plugin.begin(true));
        plugin.render(0.0, 4, 4, 8, 1.0f);
        ++s_Renders;
        plugin.end();
        EXPECT_EQ(s_FlippedAfter.size(), size_t(s_Renders / 5)) << "after render " << s_Renders;
    }
    plugin.releaseFrame();
    EXPECT_EQ(s_FlippedAfter, (std::vector<int>{4, 9}));
    for (void* instance : instances)
        plugin.releaseSequenceData(instance);
}

} // namespace
