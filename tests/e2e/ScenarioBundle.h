#pragma once
// Private copies of the built Carmolith bundle. A module keeps its state in statics, once per
// loaded copy, so every scenario loads a copy of its own, under its own path, with the content it
// needs: the shipped blob, a blob packed from other files, broken bytes or none at all. Its PiPL is
// the built one until the content changes.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace e2e
{

using Files = std::map<std::string, std::string>;

// The shipped content, file name to text.
Files ShippedContent();

class ScenarioBundle
{
public:
    // A copy of the built module with the shipped blob.
    ScenarioBundle();
    ~ScenarioBundle();
    ScenarioBundle(ScenarioBundle const&) = delete;
    ScenarioBundle& operator=(ScenarioBundle const&) = delete;

    // Replaces the blob with one packed from these files, and the PiPL with the one the build
    // would make from their config.xml (read as the module reads it, problems and all).
    void setContent(Files const& files);
    // Replaces the blob with these bytes as they are.
    void setBlobBytes(std::vector<unsigned char> const& bytes);
    void removeBlob();

    std::string modulePath() const;
    // Contents/Resources/Carmolith.rsrc, the bundle's PiPL.
    std::filesystem::path resourceFilePath() const;
    std::filesystem::path const& folder() const
    {
        return m_Folder;
    }

private:
    std::filesystem::path blobPath() const;

    std::filesystem::path m_Root;
    std::filesystem::path m_Folder;
};

} // namespace e2e
