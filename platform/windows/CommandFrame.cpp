// The Windows deliverable's command frame: an unnamed Win32 mutex object, which the thread that owns
// it may take again. The caller's GL context is left alone.

#include <windows.h>

#include "plugin/CommandFrame.h"

namespace
{

// Created once, also when two threads make their first call at the same moment; never destroyed.
HANDLE EntryMutex()
{
    static HANDLE* const s_GlobalMutex = new HANDLE(CreateMutexW(nullptr, FALSE, nullptr));
    return *s_GlobalMutex;
}

} // namespace

CommandFrame::CommandFrame()
{
    WaitForSingleObject(EntryMutex(), INFINITE);
}

CommandFrame::~CommandFrame()
{
    ReleaseMutex(EntryMutex());
}
