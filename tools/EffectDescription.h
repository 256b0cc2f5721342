#pragma once

#include <cstdint>
#include <string>

#include "sdk/PiPL.h"
#include "tools/ConfigNumbers.h"

// The one description of an effect from which the build makes its PiPL for both platforms and its
// macOS bundle's Info.plist and PkgInfo. A text of "key value" lines; # starts a comment:
//
//   kind eFKT                   four-character codes
//   name Carmolith              printable ASCII text (name, category, match-name, bundle-identifier)
//   entry-point EntryPointFunc  the exported function every platform's entry-point property names
//   pipl-version 2.0            MAJOR.MINOR (pipl-version, api-version, version)
//   version config              "config": from config.xml's version keys, as GLOBAL_SETUP answers
//   out-flags config            "config": from config.xml's FLAGS (FLAGS2 for out-flags2), as
//                               GLOBAL_SETUP answers; or a number, decimal or 0x hexadecimal
//   info 0, reserved-info 8     numbers
//   creator FXTC                the bundle's creator code
//
// Every key must be given exactly once.
struct EffectDescription
{
    // Entry points are left out: each platform names its own (forWindows, forMac).
    pipl::Effect m_Effect;
    std::string m_EntryPoint;
    std::string m_BundleIdentifier;
    uint32_t m_Creator = 0;

    // Throws std::runtime_error naming `source` and the line for anything it cannot use, and when a
    // value is to come from the configuration but `config` is null.
    static EffectDescription Read(const std::string& text, const std::string& source, const ConfigNumbers* config);

    // The Windows module's PiPL: the x64 entry point.
    pipl::Effect forWindows() const;
    // The macOS bundle's PiPL: the Intel and Apple silicon entry points.
    pipl::Effect forMac() const;
};
