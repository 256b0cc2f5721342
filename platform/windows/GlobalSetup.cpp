// The Windows deliverable's global set-up: the content comes from a resource of the module, and the
// OpenGL entry points beyond 1.1 are loaded through GLEW once the new context is current.

#include "engine/OpenGL.h"

#include "engine/BlobReader.h"
#include "engine/Config.h"
#include "engine/OpenGLContext.h"
#include "plugin/AEQuorvix2.h"
#include "plugin/FrameLock.h"
#include "platform/windows/OptionsGui.h"

// module: the plug-in module's instance handle; the path buffer is not used on Windows.
bool AEQuorvix2::globalSetup(void* module, unsigned short const*)
{
    BlobReader::getInstance().init(module);
    m_Config.reset(new Config(module));
    // A repeated set-up replaces the context, which goes with its hidden window; the options
    // panel's GL objects lived in it too, so the panel makes them again on the new one.
    if (releaseForNewContext())
        OptionsGui::contextLost();
    m_GLContext.reset(new OpenGLContext());
    if (m_GLContext->init() != 0)
        return false;
    FrameLock lock(*this);
    // Without the entry points the first call beyond GL 1.1 would jump through a null pointer: the
    // set-up fails instead (the host is told 512).
    if (glewInit() != GLEW_OK)
        return false;
    resetup();
    m_SetupDone = true;
    return true;
}
