#pragma once
// The bundle reference a host gives a macOS module: a CFBundleRef of the module's bundle folder,
// owned by the host for as long as the module is loaded.

#include <string>

namespace host
{

class BundleRef
{
public:
    BundleRef() = default;
    ~BundleRef();
    BundleRef(const BundleRef&) = delete;
    BundleRef& operator=(const BundleRef&) = delete;

    // Null when the folder does not exist. Made once per folder and kept.
    void* get(const std::string& bundleFolder);
    void reset();

private:
    void* m_Bundle = nullptr;
    std::string m_Folder;
};

} // namespace host
