/*
 * Implements the utility and interaction callbacks a module reaches through PF_InData. Each
 * callback turns its effect reference into a Host with Host::FromRef and answers
 * PF_Err_BAD_CALLBACK_PARAM when there is none; otherwise it hands the work to that host. Copy,
 * fill and register_ui first ask host->callError for their call's name and return whatever error
 * it gives. UtilCallbacks hands out one shared table, while InteractCallbacks returns a fresh copy
 * on each call.
 */
#include "host/Callbacks.h"

#include <cstdarg>
#include <cstdio>

#include "host/Host.h"

namespace host
{

namespace
{

// Unbounded like the C function it stands for: the caller sizes the buffer.
int AnsiSprintf(A_char* buffer, const A_char* format, ...)
{
    // A null buffer or format returns -1 without reaching vsprintf.
    if (!buffer || !format)
        return -1;
    va_list args;
    va_start(args, format);
    int written = std::vsprintf(buffer, format, args);
    va_end(args);
    return written;
}

PF_Err GetPlatformData(PF_ProgPtr effect_ref, PF_PlatDataID which, void* data)
{
    Host* host = Host::FromRef(effect_ref);
    return host ? host->platformData(which, data) : PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err Copy(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst, const PF_Rect* src_rect,
            const PF_Rect* dst_rect)
{
    Host* host = Host::FromRef(effect_ref);
    if (!host)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (PF_Err err = host->callError("copy"))
        return err;
    return World::Copy(src, dst, src_rect, dst_rect);
}

PF_Err Fill(PF_ProgPtr effect_ref, const PF_Pixel* color, const PF_Rect* dst_rect, PF_EffectWorld* world)
{
    Host* host = Host::FromRef(effect_ref);
    if (!host)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (PF_Err err = host->callError("fill"))
        return err;
    return World::Fill(world, color, dst_rect);
}

PF_Err CheckoutParam(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long time, A_long step, A_u_long scale,
                     PF_ParamDef* param)
{
    Host* host = Host::FromRef(effect_ref);
    return host ? host->checkoutParam(index, time, step, scale, param) : PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err CheckinParam(PF_ProgPtr effect_ref, PF_ParamDef* param)
{
    Host* host = Host::FromRef(effect_ref);
    return host ? host->checkinParam(param) : PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err AddParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDef* def)
{
    Host* host = Host::FromRef(effect_ref);
    return host ? host->addParam(index, def) : PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err Progress(PF_ProgPtr effect_ref, A_long current, A_long total)
{
    Host* host = Host::FromRef(effect_ref);
    return host ? host->reportProgress(current, total) : PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err RegisterUI(PF_ProgPtr effect_ref, PF_CustomUIInfo* info)
{
    Host* host = Host::FromRef(effect_ref);
    if (!host)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (PF_Err err = host->callError("register_ui"))
        return err;
    return host->registerUI(info);
}

// The table is filled by position, so the entries must follow the order of the fields of
// PF_UtilCallbacks. The inner braces fill the first entry of its nested table.
PF_UtilCallbacks s_Utils = {Copy, Fill, GetPlatformData, {AnsiSprintf}};

} // namespace

PF_UtilCallbacks* UtilCallbacks()
{
    return &s_Utils;
}

PF_Err Host::reportProgress(A_long current, A_long total)
{
    // Each report is recorded, in order, before callError picks the answer, so a report the host
    // answers with an error is still kept.
    m_Progress.emplace_back(current, total);
    return callError("progress");
}

PF_InteractCallbacks InteractCallbacks()
{
    return PF_InteractCallbacks{CheckoutParam, CheckinParam, AddParam, Progress, RegisterUI};
}

} // namespace host
