// The plug-in object goes at process exit, and with it every GL object the script made. Those belong
// to the plug-in's context: tearing down must not delete names in whatever context the host has
// current at that moment. Checked after the plug-in object is gone, from an exit handler that was
// registered before it was built (so it runs after its destructor).

#include "TestBundle.h"

#include "platform/mac/CGL.h"
#include "plugin/IPlugin.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{

constexpr GLsizei kHostTextures = 16;
CGLContextObj s_Host = nullptr;
GLuint s_Names[kHostTextures] = {};

void CheckHostTexturesSurvived()
{
    CGLSetCurrentContext(s_Host);
    for (GLuint name : s_Names)
    {
        if (!glIsTexture(name))
        {
            std::fprintf(stderr, "the plug-in's teardown deleted the host's texture %u\n", name);
            std::fflush(stderr);
            _exit(EXIT_FAILURE);
        }
    }
}

TEST(Teardown, LeavesTheHostsGLObjectsAlone)
{
    // The host's own context, with textures whose names the plug-in's context also hands out.
    CGLPixelFormatAttribute const attributes[] = {kCGLPFAAccelerated, CGLPixelFormatAttribute(0)};
    CGLPixelFormatObj format = nullptr;
    GLint count = 0;
    CGLChoosePixelFormat(attributes, &format, &count);
    CGLCreateContext(format, nullptr, &s_Host);
    CGLDestroyPixelFormat(format);
    ASSERT_NE(s_Host, nullptr);
    ASSERT_EQ(CGLSetCurrentContext(s_Host), kCGLNoError);
    glGenTextures(kHostTextures, s_Names);
    for (GLuint name : s_Names)
        glBindTexture(GL_TEXTURE_2D, name);
    ASSERT_TRUE(glIsTexture(s_Names[0]));
    std::atexit(CheckHostTexturesSurvived);

    static plugintest::TestBundle s_Bundle(std::map<std::string, std::string>{
        {"fx.js", "function setup() { for (var i = 0; i < 8; ++i) QX_initTexture(4, 4, 8); "
                  "QX_initRenderTarget(8, 8, 8); QX_initParam(\"Other\", QX_Type.LAYER); }"}});
    unsigned short path[260] = {};
    std::string const folder = s_Bundle.folder();
    std::memcpy(path, folder.c_str(), folder.size() + 1);
    ASSERT_TRUE(GetPlugin(0).globalSetup(nullptr, path));

    // The host's context is current when the process ends.
    ASSERT_EQ(CGLSetCurrentContext(s_Host), kCGLNoError);
}

} // namespace
