#pragma once

#include "engine/ustl.h"

#include <miniz.h>

#include <string>
#include <vector>

// Serves the effect's content from the content blob: a scrambled ZIP archive loaded whole into
// memory at global set-up. Once mounted, it answers every file read of the engine through the
// read hooks of Utils; members are found by the last component of the requested path, ignoring
// ASCII case. Without a blob the hooks stay unset and reads go to plain files.
class BlobReader : public ustl::static_singleton<BlobReader>
{
public:
    BlobReader() = default;
    virtual ~BlobReader();

    BlobReader(BlobReader const&) = delete;
    BlobReader& operator=(BlobReader const&) = delete;

#if defined(_WIN32)
    // Windows: mounts the "BLOB" RCDATA resource of the plug-in module (its instance handle) and,
    // when it opens, sets the Utils read hooks. Defined in platform/windows/. Runs once.
    void init(void* module);
#else
    // Mounts the blob file "blob.dat" of the plug-in's resources folder and, when it opens, sets
    // the Utils read hooks. bundle is the host's bundle reference (a CFBundleRef) or null; path,
    // used only without a bundle, is the plug-in bundle's folder as a NUL-terminated byte string.
    // Runs once: later calls change nothing.
    void init(void* bundle, void* path);
#endif

    // Takes a blob's scrambled bytes, descrambles them and opens the archive over them, closing
    // any archive opened before. Leaves the read hooks alone, so any instance may use it.
    // Returns whether the archive opened.
    bool open(std::vector<unsigned char> blob);
    bool isOpen() const
    {
        return m_Archive != nullptr;
    }

    // The bytes of the member that the path's last component names, or nothing when there is no
    // archive, no such member, the member cannot be extracted intact, or it inflates to more than
    // the script's memory budget has room for (ResourceBudget).
    //
    // The member is inflated into the vector returned, so it is held once.
    std::vector<unsigned char> readWholeFile(std::wstring const& path);

    // The hooks: the same reads on the process's reader.
    static std::vector<unsigned char> ReadWholeFile(std::wstring const& path);
    // The member's bytes up to the first NUL.
    static std::string ReadWholeTextFile(std::wstring const& path);

private:
    void close();
    // Sets the Utils read hooks to this reader's; after the archive opened.
    static void InstallHooks();

    // The descrambled archive followed by spare bytes; the open archive reads from it.
    std::vector<unsigned char> m_Blob;
    mz_zip_archive* m_Archive = nullptr;
    bool m_InitDone = false;
};
