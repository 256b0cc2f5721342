#pragma once
// The content blob an effect module carries, as far as the host can judge it before the module
// reads it: on macOS the bundle's Contents/Resources/blob.dat, on Windows the module's RCDATA
// resource "BLOB". A module without its content still renders, a plain frame, and nothing else
// tells the user why.

#include <string>

namespace host
{

class ContentBlob
{
public:
    // Empty when the module's blob unscrambles to a ZIP archive; otherwise what is wrong with it.
    // bundleFolder is the folder the host found for the module (the bundle on macOS).
    static std::string Problem(const std::string& modulePath, const std::string& bundleFolder);
    // Empty unless the blob holds a "config.xml" that the module cannot parse; otherwise where and
    // why it fails ("line 3, column 1: expected <").
    static std::string ConfigProblem(const std::string& modulePath, const std::string& bundleFolder);
};

} // namespace host
