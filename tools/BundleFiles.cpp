/*
 * Builds, from one effect description, the files the build writes into the macOS bundle and the
 * Windows module. The Mac resource file wraps PiPLWriter's big-endian PiPL in a single-resource
 * file from ResourceForkWriter. The Windows PiPL comes from the same writer in little-endian
 * order. The resource script only names a file that already holds those bytes.
 */
#include "tools/BundleFiles.h"

#include <sstream>

#include "tools/BlobPack.h"
#include "tools/PiPLWriter.h"
#include "tools/ResourceForkWriter.h"

namespace BundleFiles
{

namespace
{

// Escapes only what would break element text; quotes stay as written because every value here goes
// between tags.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        switch (c)
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

std::vector<uint8_t> MacResourceFile(const EffectDescription& description)
{
    return ResourceForkWriter::Write(
        {{pipl::kMacResourceType, pipl::kResourceId, PiPLWriter::Write(description.forMac(), pipl::ByteOrder::Big)}});
}

std::vector<uint8_t> MacResourceFileForContent(const std::filesystem::path& description, const std::string& config)
{
    // m_Problems is not consulted, so absent keys and unreadable text feed their zeros into the
    // PiPL.
    const ConfigNumbers numbers = ConfigNumbers::Read(config);
    const std::vector<unsigned char> text = BlobPack::ReadFile(description);
    return MacResourceFile(
        EffectDescription::Read(std::string(text.begin(), text.end()), description.string(), &numbers));
}

std::vector<uint8_t> WindowsPiPL(const EffectDescription& description)
{
    return PiPLWriter::Write(description.forWindows(), pipl::ByteOrder::Little);
}

std::string InfoPlist(const EffectDescription& description, const std::string& executable)
{
    // The host's version word back into its parts: minor in bits 15 to 18, the major version split
    // over bits 19 to 21 and 26 to 28, the build in the low 9 bits.
    const uint32_t v = description.m_Effect.m_Version;
    // For example, major 12 (binary 1100) takes its low bits, 4, from bits 19 to 21 and its high
    // bit, 1, from bits 26 to 28.
    const uint32_t major = ((v >> 19) & 7) | ((v >> 26) & 7) << 3;
    const uint32_t minor = (v >> 15) & 0xF;
    const uint32_t build = v & 0x1FF;
    // CFBundleVersion adds the build to this, so major 1, minor 2, build 7 gives 1.2 and 1.2.7.
    const std::string shortVersion = std::to_string(major) + "." + std::to_string(minor);

    const std::pair<const char*, std::string> entries[] = {
        {"CFBundleDevelopmentRegion", "en"},
        {"CFBundleExecutable", executable},
        {"CFBundleIdentifier", description.m_BundleIdentifier},
        {"CFBundleInfoDictionaryVersion", "6.0"},
        {"CFBundleName", description.m_Effect.m_Name},
        {"CFBundlePackageType", pipl::CodeText(description.m_Effect.m_Kind)},
        {"CFBundleShortVersionString", shortVersion},
        {"CFBundleSignature", pipl::CodeText(description.m_Creator)},
        {"CFBundleVersion", shortVersion + "." + std::to_string(build)},
    };
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
           "<dict>\n";
    for (const auto& [key, value] : entries)
        out << "\t<key>" << key << "</key>\n\t<string>" << Escaped(value) << "</string>\n";
    out << "</dict>\n</plist>\n";
    return out.str();
}

std::string PkgInfo(const EffectDescription& description)
{
    return pipl::CodeText(description.m_Effect.m_Kind) + pipl::CodeText(description.m_Creator);
}

std::string WindowsResourceScript(const std::string& pipl)
{
    // Escapes backslashes and double quotes for the quoted string, so C:\out\p.pipl becomes
    // C:\\out\\p.pipl.
    std::string path;
    for (char c : pipl)
    {
        if (c == '\\' || c == '"')
            path += '\\';
        path += c;
    }
    std::ostringstream out;
    // The low 10 bits of the language ID give the primary language and the bits above give the
    // sublanguage, as a Windows LANGID splits. The next line names the file as the resource's
    // data.
    out << "// The effect's PiPL, made by the build from the effect's description.\n"
        << "LANGUAGE " << (pipl::kWindowsLanguage & 0x3FF) << ", " << (pipl::kWindowsLanguage >> 10) << "\n"
        << pipl::kResourceId << " " << pipl::kWindowsResourceType << " \"" << path << "\"\n";
    return out.str();
}

} // namespace BundleFiles
