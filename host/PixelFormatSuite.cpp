/*
 * Gives effects the pixel format suite as one static table. The two calls that change an effect's
 * supported formats find their host from the effect reference; GetPixelFormat gets only a world,
 * so it asks the current host and reads the format that world already carries.
 */
#include "host/Host.h"
#include "host/HostSuites.h"

namespace host
{

namespace
{

PF_Err AddSupportedPixelFormat(PF_ProgPtr effect_ref, PF_PixelFormat format)
{
    Host* host = Host::FromRef(effect_ref);
    if (!host)
        return PF_Err_BAD_CALLBACK_PARAM;
    host->addSupportedPixelFormat(format);
    return PF_Err_NONE;
}

PF_Err ClearSupportedPixelFormats(PF_ProgPtr effect_ref)
{
    Host* host = Host::FromRef(effect_ref);
    if (!host)
        return PF_Err_BAD_CALLBACK_PARAM;
    host->clearSupportedPixelFormats();
    return PF_Err_NONE;
}

PF_Err GetPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* format)
{
    Host* current = Host::Current();
    // With no current host the call fails; any error the host gives for this call name is returned
    // before the arguments are checked.
    if (PF_Err err = current ? current->callError("GetPixelFormat") : PF_Err_BAD_CALLBACK_PARAM)
        return err;
    if (!world || !format)
        return PF_Err_BAD_CALLBACK_PARAM;
    *format = world->host_pixel_format;
    return PF_Err_NONE;
}

const PF_PixelFormatSuite1 s_Suite = {AddSupportedPixelFormat, ClearSupportedPixelFormats, nullptr, nullptr,
                                      GetPixelFormat};

} // namespace

const PF_PixelFormatSuite1* PixelFormatSuiteTable()
{
    return &s_Suite;
}

} // namespace host
