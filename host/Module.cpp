#include "host/Module.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace host
{

namespace
{

void* OpenLibrary(const std::string& path, std::string& error)
{
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module)
        error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void*>(module);
#else
    // Local binding keeps the module's own copies of shared code apart from the host's.
    int flags = RTLD_NOW | RTLD_LOCAL;
#if defined(QX_SANITIZED)
    // A sanitized run keeps every module mapped until the process ends, as an application keeps
    // its plug-ins, so that leak reports at exit can still name the module's allocation sites.
    flags |= RTLD_NODELETE;
#endif
    void* handle = dlopen(path.c_str(), flags);
    if (!handle)
    {
        const char* reason = dlerror();
        error = reason ? reason : "cannot load " + path;
    }
    return handle;
#endif
}

void* FindSymbol(void* handle, const char* name)
{
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
    return dlsym(handle, name);
#endif
}

void CloseLibrary(void* handle)
{
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

} // namespace

Module::~Module()
{
    unload();
}

bool Module::load(const std::string& path, const std::string& entryPoint)
{
    unload();
    m_Error.clear();
    m_Handle = OpenLibrary(path, m_Error);
    if (!m_Handle)
        return false;
    m_Entry = reinterpret_cast<PF_EntryPointFunc>(FindSymbol(m_Handle, entryPoint.c_str()));
    if (!m_Entry)
    {
        m_Error = path + " exports no " + entryPoint;
        unload();
        return false;
    }
    m_Path = path;
    return true;
}

void Module::attach(PF_EntryPointFunc entry, const std::string& path)
{
    unload();
    m_Error.clear();
    m_Entry = entry;
    m_Path = path;
}

void Module::unload()
{
    if (m_Handle)
        CloseLibrary(m_Handle);
    m_Handle = nullptr;
    m_Entry = nullptr;
    m_Path.clear();
}

void* Module::symbol(const char* name) const
{
    return m_Handle ? FindSymbol(m_Handle, name) : nullptr;
}

} // namespace host
