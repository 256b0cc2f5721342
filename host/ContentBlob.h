#pragma once
// The content blob an effect bundle carries (Contents/Resources/blob.dat), as far as the host can
// judge it before the module reads it. A module without its content still renders, a plain frame,
// and nothing else tells the user why.

#include <string>

namespace host
{

class ContentBlob
{
public:
    // Empty when the bundle's blob unscrambles to a ZIP archive; otherwise what is wrong with it.
    static std::string Problem(const std::string& bundleFolder);
    // Empty unless the blob holds a "config.xml" that the module cannot parse; otherwise where and
    // why it fails ("line 3, column 1: expected <").
    static std::string ConfigProblem(const std::string& bundleFolder);
};

} // namespace host
