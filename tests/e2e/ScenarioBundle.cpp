#include "ScenarioBundle.h"

#include "tools/BlobPack.h"
#include "tools/BundleFiles.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace e2e
{

namespace fs = std::filesystem;

Files ShippedContent()
{
    Files files;
    for (fs::directory_entry const& entry : fs::directory_iterator(QX_CONTENT_DIR))
    {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        files[entry.path().filename().string()] = text.str();
    }
    return files;
}

ScenarioBundle::ScenarioBundle()
{
    // A folder no one else has: one left behind by a test process that ended early may carry the name
    // a pid and a serial would give, since pids are reused.
    std::string root = (fs::temp_directory_path() / "qx-e2e-XXXXXX").string();
    if (!mkdtemp(root.data()))
        throw std::runtime_error("cannot make a folder for a scenario bundle under " + root);
    m_Root = root;
    m_Folder = m_Root / "Carmolith.plugin";
    // A test that crashed, or a sanitized run, leaves its folder behind; a later process may get the
    // same id.
    fs::remove_all(m_Root);
    fs::create_directories(m_Folder / "Contents" / "MacOS");
    fs::create_directories(m_Folder / "Contents" / "Resources");
    // A copy, not a link: the loader treats a second link to a loaded file as the same module.
    fs::copy_file(QX_BUNDLE_MODULE, modulePath());
    fs::copy_file(QX_BUNDLE_BLOB, blobPath());
    fs::copy_file(QX_BUNDLE_RSRC, resourceFilePath());
}

ScenarioBundle::~ScenarioBundle()
{
#if !defined(QX_SANITIZED)
    std::error_code ignored;
    fs::remove_all(m_Root, ignored);
#endif
    // A sanitized run keeps every loaded module mapped until the process ends (host::Module), and the
    // leak check at exit reads the module files to name allocation sites: the copies stay, in the
    // temporary folder that the sanitizer script empties.
}

void ScenarioBundle::setContent(Files const& files)
{
    std::vector<BlobPack::Member> members;
    for (auto const& [name, text] : files)
        members.push_back({name, std::vector<unsigned char>(text.begin(), text.end())});
    std::vector<unsigned char> archive = BlobPack::MakeArchive(members, BlobPack::Compression::Auto);
    BlobPack::Scramble(archive);
    BlobPack::WriteFile(blobPath(), archive);

    auto config = files.find("config.xml");
    BlobPack::WriteFile(resourceFilePath(),
                        BundleFiles::MacResourceFileForContent(QX_PIPL_DESCRIPTION,
                                                               config == files.end() ? std::string() : config->second));
}

void ScenarioBundle::setBlobBytes(std::vector<unsigned char> const& bytes)
{
    BlobPack::WriteFile(blobPath(), bytes);
}

void ScenarioBundle::removeBlob()
{
    fs::remove(blobPath());
}

std::string ScenarioBundle::modulePath() const
{
    return (m_Folder / "Contents" / "MacOS" / "Carmolith").string();
}

fs::path ScenarioBundle::resourceFilePath() const
{
    return m_Folder / "Contents" / "Resources" / "Carmolith.rsrc";
}

fs::path ScenarioBundle::blobPath() const
{
    return m_Folder / "Contents" / "Resources" / "blob.dat";
}

} // namespace e2e
