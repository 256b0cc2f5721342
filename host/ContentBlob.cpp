/*
 * Reads the content blob an effect module carries, from a resource in the Windows module or from a
 * file in the bundle elsewhere, descrambles it and opens it in memory as a ZIP archive to judge
 * it. Problem reports a blob that is missing or does not open as an archive. ConfigProblem goes
 * further: it extracts config.xml and checks it against the module's XML rules. Both read the blob
 * afresh on each call and share no state. ConfigProblem stays silent about a blob that Problem
 * would report, so a caller needs both to learn everything.
 */
#include "host/ContentBlob.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <miniz.h>

#include "engine/BlobScrambler.h"
#include "tools/XmlCheck.h"

namespace host
{

namespace
{

// The blob's scrambled bytes, or what keeps the host from reading them. Where it comes from is in
// `name` either way, for the messages.
struct Blob
{
    std::vector<unsigned char> m_Bytes;
    std::string m_Name;
    std::string m_Missing;
};

#if defined(_WIN32)
// The Windows module carries its blob as a resource of its own (the bundle folder holds none).
Blob ReadBlob(const std::string& modulePath, const std::string&)
{
    Blob blob;
    blob.m_Name = "the content blob of " + modulePath;
    // Loading the module as a data file and image resource maps it for its resources only, without
    // running its code.
    HMODULE module =
        LoadLibraryExA(modulePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
    {
        blob.m_Missing = "cannot read the resources of " + modulePath;
        return blob;
    }
    HRSRC resource = FindResourceA(module, "BLOB", MAKEINTRESOURCEA(10));
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const auto* data = static_cast<const unsigned char*>(loaded ? LockResource(loaded) : nullptr);
    // A failed find, load or lock leaves data null and the bytes empty, so all three end in the
    // one message below.
    if (data)
        blob.m_Bytes.assign(data, data + SizeofResource(module, resource));
    // The bytes were copied above, before FreeLibrary unmaps the module that holds them.
    FreeLibrary(module);
    if (blob.m_Bytes.empty())
        blob.m_Missing = modulePath + " carries no content blob (RCDATA resource \"BLOB\")";
    return blob;
}
#else
Blob ReadBlob(const std::string&, const std::string& bundleFolder)
{
    Blob blob;
    const std::filesystem::path path = std::filesystem::path(bundleFolder) / "Contents" / "Resources" / "blob.dat";
    blob.m_Name = path.string();
    std::ifstream file(path, std::ios::binary);
    if (!file)
        blob.m_Missing = path.string() + " is missing";
    else
        blob.m_Bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return blob;
}
#endif

} // namespace

std::string ContentBlob::Problem(const std::string& modulePath, const std::string& bundleFolder)
{
    Blob blob = ReadBlob(modulePath, bundleFolder);
    if (!blob.m_Missing.empty())
        return blob.m_Missing;
    BlobScrambler::DescrambleBlob(blob.m_Bytes);
    mz_zip_archive zip{};
    // Only the archive's directory is read to open it. No file inside is extracted or checked, and
    // the reader is closed at once.
    if (!mz_zip_reader_init_mem(&zip, blob.m_Bytes.data(), blob.m_Bytes.size(), 0))
        return blob.m_Name + " does not unscramble to a ZIP archive";
    mz_zip_reader_end(&zip);
    return std::string();
}

std::string ContentBlob::ConfigProblem(const std::string& modulePath, const std::string& bundleFolder)
{
    Blob blob = ReadBlob(modulePath, bundleFolder);
    BlobScrambler::DescrambleBlob(blob.m_Bytes);
    mz_zip_archive zip{};
    // A missing blob, an empty one or one that is not an archive gives an empty answer here,
    // leaving that report to Problem.
    if (blob.m_Bytes.empty() || !mz_zip_reader_init_mem(&zip, blob.m_Bytes.data(), blob.m_Bytes.size(), 0))
        return std::string();
    // Found as the module finds it: by the last part of the name, whatever its case.
    std::string text;
    const int index = mz_zip_reader_locate_file(&zip, "config.xml", nullptr, MZ_ZIP_FLAG_IGNORE_PATH);
    std::size_t size = 0;
    if (index >= 0)
        if (void* bytes = mz_zip_reader_extract_to_heap(&zip, mz_uint(index), &size, 0))
        {
            text.assign(static_cast<const char*>(bytes), size);
            mz_free(bytes);
        }
    mz_zip_reader_end(&zip);
    // A blob without config.xml is no problem. One whose config.xml fails to extract is checked as
    // empty text.
    return index >= 0 ? XmlCheck::Problem(text, XmlCheck::Rules::Module) : std::string();
}

} // namespace host
