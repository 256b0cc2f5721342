// The Windows deliverable's source of the content blob: the "BLOB" RCDATA resource of the plug-in
// module, holding the same scrambled bytes a blob.dat file would.

#include <windows.h>

#include "engine/BlobReader.h"

#include <vector>

void BlobReader::init(void* module)
{
    if (m_InitDone)
        return;
    m_InitDone = true;

    HMODULE const instance = static_cast<HMODULE>(module);
    HRSRC const resource = FindResourceW(instance, L"BLOB", MAKEINTRESOURCEW(10));
    if (!resource)
        return;
    DWORD const size = SizeofResource(instance, resource);
    HGLOBAL const loaded = size ? LoadResource(instance, resource) : nullptr;
    auto const* bytes = loaded ? static_cast<unsigned char const*>(LockResource(loaded)) : nullptr;
    // No resource, an empty or unloadable one: no archive, and every read opens plain files.
    if (!bytes)
        return;
    if (open(std::vector<unsigned char>(bytes, bytes + size)))
        InstallHooks();
}
