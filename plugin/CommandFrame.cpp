/*
 * The macOS command frame: the constructor locks the recursive entry mutex, then records the
 * thread's current CGL context. The destructor makes that context current again, then unlocks.
 */
#include "plugin/CommandFrame.h"

#include "platform/mac/CGL.h"

#include <pthread.h>

namespace
{

struct GlobalMutex
{
    pthread_mutex_t m_Mutex;
    pthread_mutexattr_t m_Attributes;
};

GlobalMutex* CreateGlobalMutex()
{
    auto* mutex = new GlobalMutex();
    pthread_mutexattr_init(&mutex->m_Attributes);
    pthread_mutexattr_settype(&mutex->m_Attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex->m_Mutex, &mutex->m_Attributes);
    return mutex;
}

// Created once, also when two threads make their first call at the same moment; never destroyed.
pthread_mutex_t* EntryMutex()
{
    static GlobalMutex* const s_GlobalMutex = CreateGlobalMutex();
    return &s_GlobalMutex->m_Mutex;
}

} // namespace

CommandFrame::CommandFrame()
{
    pthread_mutex_lock(EntryMutex());
    m_CallerContext = CGLGetCurrentContext();
}

CommandFrame::~CommandFrame()
{
    // Restored even when there was none, leaving the thread without a current context as the
    // caller had it.
    CGLSetCurrentContext(static_cast<CGLContextObj>(m_CallerContext));
    pthread_mutex_unlock(EntryMutex());
}
