#pragma once
// A loaded effect module: the shared object (or DLL) and its exported entry point.

#include <string>

#include "sdk/EntryPoint.h"

namespace host
{

class Module
{
public:
    Module() = default;
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // False, with the reason in error(), when the file cannot be loaded or does not export the entry
    // point (the function the module's PiPL names).
    bool load(const std::string& path, const std::string& entryPoint = PF_ENTRY_POINT_NAME);
    // Drives an entry point that is already part of the process (a module linked into a test
    // program) instead of loading one; path names where it would have been loaded from.
    void attach(PF_EntryPointFunc entry, const std::string& path);
    void unload();

    bool isLoaded() const
    {
        return m_Entry != nullptr;
    }
    PF_EntryPointFunc entry() const
    {
        return m_Entry;
    }
    // The platform's handle of the loaded module (dlopen handle or HMODULE).
    void* nativeHandle() const
    {
        return m_Handle;
    }
    void* symbol(const char* name) const;
    const std::string& path() const
    {
        return m_Path;
    }
    const std::string& error() const
    {
        return m_Error;
    }

private:
    void* m_Handle = nullptr;
    PF_EntryPointFunc m_Entry = nullptr;
    std::string m_Path;
    std::string m_Error;
};

} // namespace host
