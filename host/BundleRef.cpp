/*
 * Keeps one CFBundleRef, for the folder it was last asked for. get returns the held bundle while
 * the folder stays the same; otherwise it releases that bundle and creates one for the new folder.
 * On Windows there is no bundle and get returns null. The destructor releases through reset.
 */
#include "host/BundleRef.h"

#if !defined(_WIN32)
#include "platform/mac/CoreFoundation.h"
#endif

namespace host
{

BundleRef::~BundleRef()
{
    reset();
}

void* BundleRef::get(const std::string& bundleFolder)
{
#if defined(_WIN32)
    (void)bundleFolder;
    return nullptr;
#else
    if (m_Bundle && m_Folder == bundleFolder)
        return m_Bundle;
    reset();
    if (bundleFolder.empty())
        return nullptr;
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault,
                                                           reinterpret_cast<const UInt8*>(bundleFolder.c_str()),
                                                           static_cast<CFIndex>(bundleFolder.size()), true);
    CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
    CFRelease(url);
    m_Bundle = bundle;
    // The folder is remembered only together with a bundle, so m_Folder names a folder only while
    // a bundle is held.
    m_Folder = bundle ? bundleFolder : std::string();
    return m_Bundle;
#endif
}

void BundleRef::reset()
{
#if !defined(_WIN32)
    CFRelease(static_cast<CFTypeRef>(m_Bundle));
#endif
    m_Bundle = nullptr;
    m_Folder.clear();
}

} // namespace host
