// piplgen: makes an effect's PiPL and bundle metadata from its description (see
// tools/EffectDescription.h).
//
//   piplgen DESCRIPTION [--config CONFIG.xml] [--executable NAME] [--rsrc OUT] [--windows-pipl OUT]
//           [--windows-rc OUT] [--info-plist OUT] [--pkginfo OUT]
//
//   --rsrc          the macOS resource file holding 'PiPL' 16000 (big-endian)
//   --windows-pipl  the Windows "PIPL" resource's bytes (little-endian)
//   --windows-rc    a resource script that puts those bytes into the Windows module
//   --info-plist    Contents/Info.plist for a bundle whose module file is --executable
//   --pkginfo       Contents/PkgInfo
//
// Values the description takes from the configuration are read from --config as the module reads
// them at GLOBAL_SETUP; a configuration the module would read as zeros nobody wrote is refused.

#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "tools/BlobPack.h"
#include "tools/BundleFiles.h"
#include "tools/EffectDescription.h"

namespace
{

int Usage()
{
    std::fputs("usage: piplgen DESCRIPTION [--config CONFIG.xml] [--executable NAME] [--rsrc OUT]\n"
               "               [--windows-pipl OUT] [--windows-rc OUT] [--info-plist OUT] [--pkginfo OUT]\n",
               stderr);
    return 2;
}

std::string TextOf(const std::string& path)
{
    const std::vector<unsigned char> bytes = BlobPack::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

void Write(const std::string& path, const std::string& text)
{
    BlobPack::WriteFile(path, std::vector<unsigned char>(text.begin(), text.end()));
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string description;
    std::map<std::string, std::string> options;
    const char* const known[] = {"--config",     "--executable", "--rsrc",   "--windows-pipl",
                                 "--windows-rc", "--info-plist", "--pkginfo"};
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        bool option = false;
        for (const char* name : known)
            option = option || args[i] == name;
        if (option && i + 1 < args.size())
        {
            options[args[i]] = args[i + 1];
            ++i;
        }
        else if (!option && args[i][0] != '-' && description.empty())
            description = args[i];
        else
            return Usage();
    }
    if (description.empty())
        return Usage();

    try
    {
        ConfigNumbers config;
        const bool hasConfig = options.count("--config") != 0;
        if (hasConfig)
        {
            config = ConfigNumbers::Read(TextOf(options["--config"]));
            for (const std::string& problem : config.m_Problems)
                std::fprintf(stderr, "piplgen: %s: %s\n", options["--config"].c_str(), problem.c_str());
            if (!config.m_Problems.empty())
                return 1;
        }
        const EffectDescription effect =
            EffectDescription::Read(TextOf(description), description, hasConfig ? &config : nullptr);

        if (options.count("--rsrc"))
            BlobPack::WriteFile(options["--rsrc"], BundleFiles::MacResourceFile(effect));
        if (options.count("--windows-pipl"))
            BlobPack::WriteFile(options["--windows-pipl"], BundleFiles::WindowsPiPL(effect));
        if (options.count("--windows-rc"))
        {
            if (!options.count("--windows-pipl"))
                throw std::runtime_error("--windows-rc needs --windows-pipl, the file it names");
            Write(options["--windows-rc"], BundleFiles::WindowsResourceScript(options["--windows-pipl"]));
        }
        if (options.count("--info-plist"))
        {
            if (!options.count("--executable"))
                throw std::runtime_error("--info-plist needs --executable, the module's file name");
            Write(options["--info-plist"], BundleFiles::InfoPlist(effect, options["--executable"]));
        }
        if (options.count("--pkginfo"))
            Write(options["--pkginfo"], BundleFiles::PkgInfo(effect));
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "piplgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
