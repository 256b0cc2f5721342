#pragma once
// What a host learns of an effect module before it loads any of its code: the PiPL, read from the
// bundle's resource file (Contents/Resources/<module>.rsrc) on macOS, or from the module's "PIPL"
// resource on Windows. The host calls the function the PiPL names for its platform, and holds the
// module to the PiPL's version and flags at GLOBAL_SETUP, as the applications do.

#include <string>

#include "sdk/OutData.h"
#include "sdk/PiPL.h"

namespace host
{

class ModulePiPL
{
public:
    // Reads and checks the PiPL of the module at modulePath: well-formed, an effect, with an entry
    // point for this host's platform. False, with the reason in error(), otherwise.
    bool read(const std::string& modulePath);
    void reset();

    bool isRead() const
    {
        return m_Read;
    }
    const pipl::Effect& effect() const
    {
        return m_Effect;
    }
    // Why the last read failed; empty after a good one.
    const std::string& error() const
    {
        return m_Error;
    }
    // The function the PiPL names for this host's platform.
    const std::string& entryPoint() const
    {
        return m_EntryPoint;
    }

    // Whether GLOBAL_SETUP's answer must agree with the PiPL (the default). Tests that hand a module
    // content from outside its bundle, which its PiPL cannot know, turn it off.
    void setChecksAnswer(bool checks)
    {
        m_ChecksAnswer = checks;
    }
    // Compares GLOBAL_SETUP's answer with the PiPL when the check is on and a PiPL was read. False,
    // with one line saying what differs in mismatch(), when they disagree. Premiere Pro learns the
    // depths an effect takes from its pixel formats, so there the depth flags, which the effect may
    // clear after declaring its formats, and Premiere Pro's own flags are not compared.
    bool checkAnswer(A_u_long version, PF_OutFlags outFlags, PF_OutFlags2 outFlags2, bool premiere);
    const std::string& mismatch() const
    {
        return m_Mismatch;
    }

    // Where a macOS bundle keeps the module's resources.
    static std::string ResourceFilePath(const std::string& modulePath);
    // The entry-point property this host reads: x64 on Windows, the macOS code of this machine's
    // architecture otherwise.
    static uint32_t EntryPointKey();

private:
    bool fail(const std::string& error);

    bool m_Read = false;
    pipl::Effect m_Effect;
    std::string m_EntryPoint;
    std::string m_Error;
    bool m_ChecksAnswer = true;
    std::string m_Mismatch;
};

} // namespace host
