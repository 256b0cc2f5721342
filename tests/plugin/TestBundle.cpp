#include "TestBundle.h"

#include "tools/BlobPack.h"

#include <unistd.h>

namespace plugintest
{

TestBundle::TestBundle(std::map<std::string, std::string> const& files)
{
    static int s_Serial = 0;
    m_Root = std::filesystem::temp_directory_path() /
             ("qx-plugin-" + std::to_string(getpid()) + "-" + std::to_string(s_Serial++));
    m_Folder = m_Root / "Test.plugin";
    std::filesystem::create_directories(m_Folder / "Contents" / "Resources");
    std::vector<BlobPack::Member> members;
    for (auto const& [name, text] : files)
        members.push_back({name, std::vector<unsigned char>(text.begin(), text.end())});
    std::vector<unsigned char> archive = BlobPack::MakeArchive(members, BlobPack::Compression::Auto);
    BlobPack::Scramble(archive);
    BlobPack::WriteFile(m_Folder / "Contents" / "Resources" / "blob.dat", archive);
}

TestBundle::~TestBundle()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_Root, ignored);
}

} // namespace plugintest
