// The authoring guide documents every native the script host registers, and nothing it does not.

#include "tests/scripting/ScriptTest.h"

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace
{

// Headings of the form "### `QX_name(arguments)`" in docs/authoring.md.
std::set<std::string> DocumentedNatives()
{
    std::ifstream in(QX_AUTHORING_GUIDE);
    EXPECT_TRUE(in.good()) << QX_AUTHORING_GUIDE;
    std::set<std::string> names;
    std::regex const heading("^### `([A-Za-z_][A-Za-z0-9_]*)\\(.*\\)`\\s*$");
    std::string line;
    std::smatch match;
    while (std::getline(in, line))
        if (std::regex_match(line, match, heading))
            names.insert(match[1]);
    return names;
}

class AuthoringGuide : public ScriptTest
{
};

TEST_F(AuthoringGuide, DocumentsEveryRegisteredNative)
{
    // The global functions the host adds: the QX_ natives and the print/alert pair.
    std::string const json = Json("(function(g) { return Object.getOwnPropertyNames(g).filter(function(n) {"
                                  "  return typeof g[n] == 'function' && (/^QX_/.test(n) || n == 'print' ||"
                                  "  n == 'alert'); }); })(this)");
    std::set<std::string> registered;
    std::regex const name("\"([^\"]+)\"");
    for (std::sregex_iterator it(json.begin(), json.end(), name), end; it != end; ++it)
        registered.insert((*it)[1]);
    ASSERT_GE(registered.size(), 30u) << json;

    std::set<std::string> const documented = DocumentedNatives();
    for (std::string const& native : registered)
        EXPECT_TRUE(documented.count(native)) << native << " is registered but not in docs/authoring.md";
    for (std::string const& native : documented)
        EXPECT_TRUE(registered.count(native)) << native << " is in docs/authoring.md but not registered";
}

} // namespace
