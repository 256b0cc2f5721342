#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/EffectDescription.h"

// The files the build makes from an effect's description: the macOS bundle's PiPL and metadata,
// the Windows PiPL and the resource script that puts the Windows PiPL into the module.
namespace BundleFiles
{

// Contents/Resources/<module>.rsrc: the macOS PiPL as resource 'PiPL' 16000 of a resource file.
std::vector<uint8_t> MacResourceFile(const EffectDescription& description);
// The resource file the build would make from the description file for content whose config.xml
// is `config`, read as the module reads it, problems and all: for bundles that tests and benchmarks
// fill with content of their own.
std::vector<uint8_t> MacResourceFileForContent(const std::filesystem::path& description, const std::string& config);
// The bytes of the Windows module's "PIPL" resource 16000.
std::vector<uint8_t> WindowsPiPL(const EffectDescription& description);
// Contents/Info.plist of a bundle whose module file is `executable`.
std::string InfoPlist(const EffectDescription& description, const std::string& executable);
// Contents/PkgInfo: the package type (the effect's kind) and the creator, eight bytes.
std::string PkgInfo(const EffectDescription& description);
// A resource script that makes `pipl` (the Windows PiPL's bytes) the module's "PIPL" resource 16000
// in US English; for windres or rc.
std::string WindowsResourceScript(const std::string& pipl);

} // namespace BundleFiles
