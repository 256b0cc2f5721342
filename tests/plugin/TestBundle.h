#pragma once
// A bundle folder in a scratch directory holding a content blob packed from the given files, laid
// out as the host hands it to the plug-in (the folder that holds Contents/Resources/blob.dat).

#include <filesystem>
#include <map>
#include <string>

namespace plugintest
{

class TestBundle
{
public:
    explicit TestBundle(std::map<std::string, std::string> const& files);
    ~TestBundle();
    TestBundle(TestBundle const&) = delete;
    TestBundle& operator=(TestBundle const&) = delete;

    std::string folder() const
    {
        return m_Folder.string();
    }
    // Where a module of this bundle would sit, for hosts that derive the folder from it.
    std::string modulePath() const
    {
        return (m_Folder / "Contents" / "MacOS" / "Carmolith").string();
    }

private:
    std::filesystem::path m_Root;
    std::filesystem::path m_Folder;
};

} // namespace plugintest
