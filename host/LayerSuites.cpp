// After Effects' general suites as far as an effect asks them about itself: its layer, the
// composition the layer sits in, and that composition's size and pixel aspect.

#include "host/Host.h"
#include "host/HostSuites.h"

namespace host
{

namespace
{

// The output is cleared before the host check, so it is null even when no host is serving.
// effect_ref must resolve to the serving host itself.
PF_Err GetEffectLayer(PF_ProgPtr effect_ref, AEGP_LayerH* layer)
{
    PF_Err err;
    Host* host = Host::Serving("GetEffectLayer", err);
    if (layer)
        *layer = nullptr;
    if (!host)
        return err;
    if (!layer || Host::FromRef(effect_ref) != host)
        return PF_Err_BAD_CALLBACK_PARAM;
    *layer = host->effectLayer();
    return PF_Err_NONE;
}

// The effect's layer starts at the composition's start, so both times are the same.
PF_Err ConvertEffectToCompTime(PF_ProgPtr effect_ref, A_long what_time, A_u_long time_scale, A_Time* comp_time)
{
    PF_Err err;
    Host* host = Host::Serving("ConvertEffectToCompTime", err);
    if (!host)
        return err;
    if (!comp_time || Host::FromRef(effect_ref) != host)
        return PF_Err_BAD_CALLBACK_PARAM;
    *comp_time = A_Time{what_time, time_scale};
    return PF_Err_NONE;
}

PF_Err GetEffectCamera(PF_ProgPtr effect_ref, const A_Time* comp_time, A_Matrix4* camera_matrix,
                       A_FpLong* dist_to_image_plane, A_short* image_plane_width, A_short* image_plane_height)
{
    PF_Err err;
    Host* host = Host::Serving("GetEffectCamera", err);
    if (!host)
        return err;
    if (Host::FromRef(effect_ref) != host)
        return PF_Err_BAD_CALLBACK_PARAM;
    // Argument checks and the record of the query are left to Host::effectCamera.
    return host->effectCamera(comp_time, camera_matrix, dist_to_image_plane, image_plane_width, image_plane_height);
}

PF_Err GetLayerParentComp(AEGP_LayerH layer, AEGP_CompH* comp)
{
    PF_Err err;
    Host* host = Host::Serving("GetLayerParentComp", err);
    if (comp)
        *comp = nullptr;
    if (!host)
        return err;
    // The comp is handed out only for the effect's own layer handle.
    if (!comp || layer != host->effectLayer())
        return PF_Err_BAD_CALLBACK_PARAM;
    *comp = host->effectComp();
    return PF_Err_NONE;
}

PF_Err GetItemFromComp(AEGP_CompH comp, AEGP_ItemH* item)
{
    PF_Err err;
    Host* host = Host::Serving("GetItemFromComp", err);
    if (item)
        *item = nullptr;
    if (!host)
        return err;
    // Only the effect's composition leads to an item, and it is always the effect's item.
    if (!item || comp != host->effectComp())
        return PF_Err_BAD_CALLBACK_PARAM;
    *item = host->effectItem();
    return PF_Err_NONE;
}

PF_Err GetItemDimensions(AEGP_ItemH item, A_long* width, A_long* height)
{
    PF_Err err;
    Host* host = Host::Serving("GetItemDimensions", err);
    if (!host)
        return err;
    if (!width || !height || item != host->effectItem())
        return PF_Err_BAD_CALLBACK_PARAM;
    // Size and aspect come from effectiveComposition rather than m_Comp directly.
    const Host::Composition comp = host->effectiveComposition();
    *width = comp.m_Width;
    *height = comp.m_Height;
    return PF_Err_NONE;
}

PF_Err GetItemPixelAspectRatio(AEGP_ItemH item, A_Ratio* pixel_aspect)
{
    PF_Err err;
    Host* host = Host::Serving("GetItemPixelAspectRatio", err);
    if (!host)
        return err;
    if (!pixel_aspect || item != host->effectItem())
        return PF_Err_BAD_CALLBACK_PARAM;
    *pixel_aspect = host->effectiveComposition().m_PixelAspect;
    return PF_Err_NONE;
}

// The table is initialized by position, so the two null entries are the second and fourth members
// in the suite's declared order.
const AEGP_PFInterfaceSuite1 s_PFInterface = {GetEffectLayer, nullptr, ConvertEffectToCompTime, nullptr,
                                              GetEffectCamera};
AEGP_LayerSuite11 MakeLayerSuite()
{
    AEGP_LayerSuite11 suite{};
    suite.GetLayerParentComp = GetLayerParentComp;
    return suite;
}
AEGP_CompSuite9 MakeCompSuite()
{
    AEGP_CompSuite9 suite{};
    suite.GetItemFromComp = GetItemFromComp;
    return suite;
}
AEGP_ItemSuite10 MakeItemSuite()
{
    AEGP_ItemSuite10 suite{};
    suite.GetItemDimensions = GetItemDimensions;
    suite.GetItemPixelAspectRatio = GetItemPixelAspectRatio;
    return suite;
}
const AEGP_LayerSuite11 s_Layer = MakeLayerSuite();
const AEGP_CompSuite9 s_Comp = MakeCompSuite();
const AEGP_ItemSuite10 s_Item = MakeItemSuite();

} // namespace

// Every query with all pointers present is logged, camera or not. Without a camera, the outputs
// get the values of a default Camera and the call returns PF_Err_BAD_CALLBACK_PARAM.
PF_Err Host::effectCamera(const A_Time* compTime, A_Matrix4* matrix, A_FpLong* distance, A_short* planeWidth,
                          A_short* planeHeight)
{
    if (!compTime || !matrix || !distance || !planeWidth || !planeHeight)
        return PF_Err_BAD_CALLBACK_PARAM;
    // The time is logged before the camera is looked at, so failed queries show in m_CameraQueries
    // too.
    m_CameraQueries.push_back(*compTime);
    const Camera camera = m_Comp.m_Camera.value_or(Camera{});
    *matrix = camera.m_Matrix;
    *distance = camera.m_Distance;
    *planeWidth = camera.m_PlaneWidth;
    *planeHeight = camera.m_PlaneHeight;
    return m_Comp.m_Camera ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}

const AEGP_PFInterfaceSuite1* PFInterfaceSuiteTable()
{
    return &s_PFInterface;
}
const AEGP_LayerSuite11* LayerSuiteTable()
{
    return &s_Layer;
}
const AEGP_CompSuite9* CompSuiteTable()
{
    return &s_Comp;
}
const AEGP_ItemSuite10* ItemSuiteTable()
{
    return &s_Item;
}

} // namespace host
