// ABOUT and GLOBAL_SETUP: what the host learns about the effect before any instance exists.

#include "plugin/IPlugin.h"
#include "plugin/Quorvix.h"
#include "plugin/VersionAndFlags.h"

#include <string>

namespace
{

constexpr std::size_t kGlobalDataSize = 8;
constexpr std::size_t kPluginIdOffset = 4;

// Premiere Pro renders only the pixel formats an effect names.
void DeclarePixelFormats(PF_InData* in_data, PF_OutData* out_data)
{
    void const* table = nullptr;
    if (in_data->basic_suite->AcquireSuite(kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1, &table) != PF_Err_NONE ||
        !table)
        return;
    auto const* formats = static_cast<PF_PixelFormatSuite1 const*>(table);
    formats->ClearSupportedPixelFormats(in_data->effect_ref);
    formats->AddSupportedPixelFormat(in_data->effect_ref, PF_PixelFormat_BGRA_8u);
    formats->AddSupportedPixelFormat(in_data->effect_ref, PF_PixelFormat_BGRX_8u);
    if (out_data->out_flags & PF_OutFlag_DEEP_COLOR_AWARE)
    {
        formats->AddSupportedPixelFormat(in_data->effect_ref, PF_PixelFormat_BGRX_16u);
        formats->AddSupportedPixelFormat(in_data->effect_ref, PF_PixelFormat_BGRA_16u);
        out_data->out_flags &= ~PF_OutFlag_DEEP_COLOR_AWARE;
    }
    if (out_data->out_flags2 & PF_OutFlag2_FLOAT_COLOR_AWARE)
    {
        formats->AddSupportedPixelFormat(in_data->effect_ref, PF_PixelFormat_BGRA_32f);
        formats->AddSupportedPixelFormat(in_data->effect_ref, PF_PixelFormat_BGRX_32f);
        out_data->out_flags2 &= ~PF_OutFlag2_FLOAT_COLOR_AWARE;
    }
    in_data->basic_suite->ReleaseSuite(kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1);
}

// The global-data handle: byte 0 set, and outside Premiere Pro the id the host registers the
// effect under at bytes 4 to 7.
PF_Err SetUpGlobalData(PF_InData* in_data, PF_OutData* out_data)
{
    AEGP_SuiteHandler suites(in_data->basic_suite);
    PF_HandleSuite2 const* handles = suites.HandleSuite2();
    PF_Handle handle = handles->NewHandle(kGlobalDataSize);
    if (!handle)
        return PF_Err_INTERNAL_FAILURE;
    auto* block = static_cast<unsigned char*>(handles->LockHandle(handle));
    if (!block)
    {
        handles->UnlockHandle(handle);
        return PF_Err_NONE;
    }
    block[0] = 1;

    PF_Err err = PF_Err_NONE;
    if (IsPremiere(in_data))
    {
        out_data->global_data = handle;
    }
    else
    {
        std::string const name = GetPlugin(0).getString(PluginString::AGEP_ID);
        err = suites.UtilitySuite7()->RegisterPlugin(nullptr, name.c_str(),
                                                     reinterpret_cast<AEGP_PluginID*>(block + kPluginIdOffset));
        if (err == PF_Err_NONE)
            out_data->global_data = handle;
    }
    handles->UnlockHandle(handle);
    return err;
}

} // namespace

PF_Err About(PF_InData* in_data, PF_OutData* out_data)
{
    if (IsPremiere(in_data))
        return PF_Err_NONE;
    // The message field holds PF_MAX_RETURN_MSG_LEN bytes with its NUL: a longer text is cut, and the
    // text is never read as a format.
    std::string message = GetPlugin(0).getString(PluginString::ABOUT) + "\n\n";
    if (message.size() >= std::size_t(PF_MAX_RETURN_MSG_LEN))
        message.resize(PF_MAX_RETURN_MSG_LEN - 1);
    in_data->utils->ansi.sprintf(out_data->return_msg, "%s", message.c_str());
    return PF_Err_NONE;
}

PF_Err GlobalSetup(PF_InData* in_data, PF_OutData* out_data)
{
    // The bundle reference when the host has one; the resource-file path otherwise.
    unsigned short path[PF_PLATFORM_PATH_BYTES / sizeof(unsigned short)] = {};
    void* bundle = nullptr;
    in_data->utils->get_platform_data(in_data->effect_ref, PF_PlatData_BUNDLE_REF, &bundle);
    if (!bundle)
        in_data->utils->get_platform_data(in_data->effect_ref, PF_PlatData_RES_FILE_PATH, path);

    IPlugin& plugin = GetPlugin(0);
    if (!plugin.globalSetup(bundle, path))
        return PF_Err_INTERNAL_FAILURE;

    out_data->my_version = HostVersion(plugin.getVersion());
    out_data->out_flags = PF_OutFlags(plugin.getFlags()) | kAlwaysOutFlags;
    out_data->out_flags2 = PF_OutFlags2(plugin.getFlags2());
    if (IsPremiere(in_data))
        out_data->out_flags2 |= PF_OutFlag2_PPRO_DO_NOT_CLONE_SEQUENCE_DATA_FOR_RENDER;

    s_NeedsPurge = plugin.getNumFeedbackFrames() != 0;

    PF_Err const err = SetUpGlobalData(in_data, out_data);
    if (IsPremiere(in_data))
        DeclarePixelFormats(in_data, out_data);
    return err;
}
