/*
 * Finds an effect module's PiPL without running any of the module's code, decodes it, and keeps
 * what the host needs from it. read() gets the raw bytes from the platform's ReadPiPLBytes and
 * passes them to PiPLReader. It then checks that the PiPL describes an effect and names a function
 * for EntryPointKey(). Every failure goes through fail(), which clears all state before storing
 * the reason, so a failed read never leaves an effect or entry point from an earlier good one.
 * checkAnswer() compares only after a successful read with the check on; otherwise it accepts any
 * answer.
 */
#include "host/ModulePiPL.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "host/PiPLReader.h"
#include "host/ResourceFork.h"

namespace host
{

namespace
{

// Gives 0x and eight upper-case hex digits; 255 becomes "0x000000FF". The 16-byte buffer holds
// those ten characters and the NUL.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}

#if defined(_WIN32)
// The module's "PIPL" resource, read without running any of the module's code.
bool ReadPiPLBytes(const std::string& modulePath, std::vector<uint8_t>& bytes, pipl::ByteOrder& order,
                   std::string& error)
{
    // Loading as a data file and image resource maps the file only for its resources, so the DLL's
    // entry point and static initializers do not run.
    HMODULE module =
        LoadLibraryExA(modulePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
        return error = "cannot read the resources of " + modulePath, false;
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(pipl::kResourceId), pipl::kWindowsResourceType);
    // Each step runs only when the one before it succeeded, so a missing resource, a failed load
    // and a failed lock all leave data null and reach the single error below.
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (data)
        bytes.assign(static_cast<const uint8_t*>(data),
                     static_cast<const uint8_t*>(data) + SizeofResource(module, resource));
    // The bytes were already copied into the vector, so the mapping can be released before the
    // result is checked.
    FreeLibrary(module);
    if (!data)
        return error = modulePath + " has no PiPL (resource PIPL 16000)", false;
    // Windows resources hold the PiPL little-endian, which is why the byte order is returned
    // rather than fixed.
    order = pipl::ByteOrder::Little;
    return true;
}
#else
// The bundle's resource file and the 'PiPL' resource in it.
bool ReadPiPLBytes(const std::string& modulePath, std::vector<uint8_t>& bytes, pipl::ByteOrder& order,
                   std::string& error)
{
    const std::string path = ModulePiPL::ResourceFilePath(modulePath);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return error = "no PiPL: cannot open " + path, false;
    // The whole resource file is read into memory; find returns a copy of the resource's bytes, or
    // nothing when the type and id are absent.
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ResourceFork fork;
    std::string why;
    if (!fork.parse(file, why))
        return error = "damaged resource file " + path + ": " + why, false;
    std::optional<std::vector<uint8_t>> pipl = fork.find(pipl::kMacResourceType, pipl::kResourceId);
    if (!pipl)
        return error = "no PiPL: " + path + " holds no 'PiPL' resource 16000", false;
    bytes = std::move(*pipl);
    // The bundle's resource file keeps the PiPL big-endian.
    order = pipl::ByteOrder::Big;
    return true;
}
#endif

} // namespace

std::string ModulePiPL::ResourceFilePath(const std::string& modulePath)
{
    namespace fs = std::filesystem;
    const fs::path module(modulePath);
    // Two parents up from the binary, then Resources: "/x/Foo.plugin/Contents/MacOS/Foo" gives
    // "/x/Foo.plugin/Contents/Resources/Foo.rsrc".
    return (module.parent_path().parent_path() / "Resources" / module.filename()).string() + ".rsrc";
}

uint32_t ModulePiPL::EntryPointKey()
{
#if defined(_WIN32)
    return pipl::kEntryPointWin64;
#elif defined(__aarch64__)
    return pipl::kEntryPointMacArm64;
#else
    return pipl::kEntryPointMacIntel64;
#endif
}

void ModulePiPL::reset()
{
    m_Read = false;
    m_Effect = pipl::Effect();
    m_EntryPoint.clear();
    m_Error.clear();
    m_Mismatch.clear();
}

// Returns false so that callers can write return fail(...) in one line.
bool ModulePiPL::fail(const std::string& error)
{
    reset();
    m_Error = error;
    return false;
}

bool ModulePiPL::read(const std::string& modulePath)
{
    reset();
    std::vector<uint8_t> bytes;
    pipl::ByteOrder order = pipl::ByteOrder::Big;
    std::string error;
    if (!ReadPiPLBytes(modulePath, bytes, order, error))
        return fail(error);
    pipl::Effect effect;
    if (!PiPLReader::Read(bytes.data(), bytes.size(), order, effect, error))
        return fail("damaged PiPL: " + error);
    // A well-formed PiPL of another kind is refused.
    if (effect.m_Kind != pipl::kEffectKind)
        return fail("the PiPL's kind is '" + pipl::CodeText(effect.m_Kind) + "', not an effect (eFKT)");
    const std::string* entry = effect.entryPoint(EntryPointKey());
    // An empty function name counts as missing, since there would be nothing to look up in the
    // module.
    if (!entry || entry->empty())
        return fail("the PiPL names no entry point for this host ('" + pipl::CodeText(EntryPointKey()) + "')");
    // State is stored only after every check has passed.
    m_Effect = effect;
    m_EntryPoint = *entry;
    m_Read = true;
    return true;
}

bool ModulePiPL::checkAnswer(A_u_long version, PF_OutFlags outFlags, PF_OutFlags2 outFlags2, bool premiere)
{
    // Cleared on every call, so mismatch() describes only the latest comparison.
    m_Mismatch.clear();
    if (!m_Read || !m_ChecksAnswer)
        return true;
    // Masks choose which bits take part; by default every bit does. For Premiere Pro, the listed
    // flags are masked out of both the answer and the PiPL. So an answer that adds only
    // DEEP_COLOR_AWARE to the PiPL's out flags still passes there.
    uint32_t flagsMask = ~0u, flags2Mask = ~0u;
    if (premiere)
    {
        flagsMask &= ~uint32_t(PF_OutFlag_DEEP_COLOR_AWARE);
        flags2Mask &= ~uint32_t(PF_OutFlag2_FLOAT_COLOR_AWARE | PF_OutFlag2_PPRO_DO_NOT_CLONE_SEQUENCE_DATA_FOR_RENDER);
    }
    const struct
    {
        const char* m_What;
        uint32_t m_Answer;
        uint32_t m_PiPL;
        uint32_t m_Mask;
    } checks[] = {{"version", version, m_Effect.m_Version, ~0u},
                  {"out flags", uint32_t(outFlags), m_Effect.m_OutFlags, flagsMask},
                  {"out flags 2", uint32_t(outFlags2), m_Effect.m_OutFlags2, flags2Mask}};
    for (const auto& check : checks)
        if ((check.m_Answer & check.m_Mask) != (check.m_PiPL & check.m_Mask))
        {
            // Only the first differing item is reported, and it shows both full values, unmasked.
            m_Mismatch = std::string("GLOBAL_SETUP answered ") + check.m_What + " " + Hex(check.m_Answer) +
                         " but the PiPL declares " + Hex(check.m_PiPL);
            return false;
        }
    return true;
}

} // namespace host
