/*
 * Holds one level of the frame lock, taken only when asked for and granted, and gives it back at
 * most once.
 */
#include "plugin/FrameLock.h"

#include "plugin/IPlugin.h"

FrameLock::FrameLock(IPlugin& plugin, bool take) : m_Plugin(plugin), m_Taken(take && plugin.lockFrame()) {}

FrameLock::~FrameLock()
{
    release();
}

void FrameLock::release()
{
    if (!m_Taken)
        return;
    // Cleared first, so the destructor after an early release gives nothing back.
    m_Taken = false;
    m_Plugin.releaseFrame();
}
