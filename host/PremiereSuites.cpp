// Premiere Pro's suites for the sequence (timeline) an effect sits in: which one it is, its frame
// size and its pixel aspect.

#include <limits>

#include "host/Host.h"
#include "host/HostSuites.h"

namespace host
{

namespace
{

// The one timeline this host has.
constexpr PrTimelineID kTimeline = 1;

PF_Err GetContainingTimelineID(PF_ProgPtr effect_ref, PrTimelineID* timeline)
{
    PF_Err err;
    Host* host = Host::Serving("GetContainingTimelineID", err);
    if (!host)
        return err;
    if (!timeline || Host::FromRef(effect_ref) != host)
        return PF_Err_BAD_CALLBACK_PARAM;
    *timeline = kTimeline;
    return PF_Err_NONE;
}

PF_Err GetFrameRect(PrTimelineID timeline, PrRect* frame)
{
    PF_Err err;
    Host* host = Host::Serving("GetFrameRect", err);
    if (!host)
        return err;
    if (!frame || timeline != kTimeline)
        return PF_Err_BAD_CALLBACK_PARAM;
    const Host::Composition comp = host->effectiveComposition();
    // The record holds 16-bit numbers; a larger frame cannot be described.
    if (comp.m_Width > std::numeric_limits<A_short>::max() || comp.m_Height > std::numeric_limits<A_short>::max())
        return PF_Err_BAD_CALLBACK_PARAM;
    *frame = PrRect{0, 0, static_cast<A_short>(comp.m_Height), static_cast<A_short>(comp.m_Width)};
    return PF_Err_NONE;
}

PF_Err GetPixelAspectRatio(PrTimelineID timeline, A_u_long* num, A_u_long* den)
{
    PF_Err err;
    Host* host = Host::Serving("GetPixelAspectRatio", err);
    if (!host)
        return err;
    if (!num || !den || timeline != kTimeline)
        return PF_Err_BAD_CALLBACK_PARAM;
    const A_Ratio aspect = host->effectiveComposition().m_PixelAspect;
    *num = static_cast<A_u_long>(aspect.num);
    *den = aspect.den;
    return PF_Err_NONE;
}

PF_UtilitySuite3 MakeUtilitySuite()
{
    PF_UtilitySuite3 suite{};
    suite.GetContainingTimelineID = GetContainingTimelineID;
    return suite;
}

const PF_UtilitySuite3 s_Utility = MakeUtilitySuite();
const PrSequenceInfoSuite2 s_SequenceInfo = {GetFrameRect, GetPixelAspectRatio};

} // namespace

const PF_UtilitySuite3* PFUtilitySuiteTable()
{
    return &s_Utility;
}
const PrSequenceInfoSuite2* SequenceInfoSuiteTable()
{
    return &s_SequenceInfo;
}

} // namespace host
