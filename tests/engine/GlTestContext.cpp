#include "tests/engine/GlTestContext.h"

GlTestContext::GlTestContext() : m_Previous(CGLGetCurrentContext())
{
    m_Context.init(true);
    if (m_Context.makeCurrent() != 0 || !m_Context.lockFrame())
    {
        m_Context.release();
        throw OpenGLFault(7);
    }
}

GlTestContext::~GlTestContext()
{
    m_Context.releaseFrame();
    m_Context.releaseCurrent();
    try
    {
        m_Context.release();
    }
    catch (OpenGLFault const& fault)
    {
        ADD_FAILURE() << "the test's GL context was not destroyed (OpenGLFault " << fault.code() << ")";
    }
    // release() leaves no context current; a context that was current before comes back.
    CGLSetCurrentContext(m_Previous);
}
