#pragma once

class IPlugin;

// One level of the plug-in's frame lock, held for a scope. Handlers that take the lock hold it in
// one of these, so that an error return or an exception can never leave the lock behind.
class FrameLock
{
public:
    // take false: the scope runs without the lock (hosts whose threading needs it so).
    explicit FrameLock(IPlugin& plugin, bool take = true);
    ~FrameLock();
    FrameLock(FrameLock const&) = delete;
    FrameLock& operator=(FrameLock const&) = delete;

    bool taken() const
    {
        return m_Taken;
    }
    // Gives the level back before the scope ends; nothing when it was not taken.
    void release();

private:
    IPlugin& m_Plugin;
    bool m_Taken = false;
};
