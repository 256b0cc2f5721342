/*
 * Hands out host suites one at a time, only when first asked for. Each typed accessor casts what
 * acquire returns for its slot, and acquire keeps the table in m_Suites so later calls need no
 * host call. The destructor releases every table acquired, last slot first. A suite the host
 * cannot give is thrown as PF_Err_MISSING_SUITE rather than returned.
 */
#include "sdk/AEGP_SuiteHandler.h"

namespace
{

struct SuiteName
{
    const char* name;
    A_long version;
};

// In the order of AEGP_SuiteHandler::Slot.
const SuiteName s_Names[] = {
    {kPFHandleSuite, kPFHandleSuiteVersion2},
    {kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7},
    {kPFColorParamSuite, kPFColorParamSuiteVersion1},
    {kPFPluginHelperSuite2, kPFPluginHelperSuite2Version2},
    {kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1},
    {kAEGPLayerSuite, kAEGPLayerSuiteVersion11},
    {kAEGPCompSuite, kAEGPCompSuiteVersion9},
    {kAEGPItemSuite, kAEGPItemSuiteVersion10},
};

} // namespace

AEGP_SuiteHandler::AEGP_SuiteHandler(const PF_BasicSuite* basic) : m_Basic(basic) {}

AEGP_SuiteHandler::~AEGP_SuiteHandler()
{
    // Only filled slots are released, and a slot is filled only after m_Basic has answered. A
    // handler that acquired nothing makes no call here.
    for (int slot = SlotCount - 1; slot >= 0; --slot)
        if (m_Suites[slot])
            m_Basic->ReleaseSuite(s_Names[slot].name, s_Names[slot].version);
}

const void* AEGP_SuiteHandler::acquire(Slot slot) const
{
    if (m_Suites[slot])
        return m_Suites[slot];
    // The slot stays empty on any failure, so a later call for it asks the host again.
    if (!m_Basic || !m_Basic->AcquireSuite)
        throw PF_Err_MISSING_SUITE;
    const void* suite = nullptr;
    PF_Err err = m_Basic->AcquireSuite(s_Names[slot].name, s_Names[slot].version, &suite);
    // A success code with a null table is thrown the same way as a refusal.
    if (err != PF_Err_NONE || !suite)
        throw PF_Err_MISSING_SUITE;
    m_Suites[slot] = suite;
    return suite;
}

const PF_HandleSuite2* AEGP_SuiteHandler::HandleSuite2() const
{
    return static_cast<const PF_HandleSuite2*>(acquire(Handle));
}

const AEGP_UtilitySuite7* AEGP_SuiteHandler::UtilitySuite7() const
{
    return static_cast<const AEGP_UtilitySuite7*>(acquire(Utility));
}

const PF_ColorParamSuite1* AEGP_SuiteHandler::ColorParamSuite1() const
{
    return static_cast<const PF_ColorParamSuite1*>(acquire(ColorParam));
}

const PF_PluginHelperSuite2* AEGP_SuiteHandler::PluginHelperSuite2() const
{
    return static_cast<const PF_PluginHelperSuite2*>(acquire(PluginHelper));
}

const AEGP_PFInterfaceSuite1* AEGP_SuiteHandler::PFInterfaceSuite1() const
{
    return static_cast<const AEGP_PFInterfaceSuite1*>(acquire(PFInterface));
}

const AEGP_LayerSuite11* AEGP_SuiteHandler::LayerSuite11() const
{
    return static_cast<const AEGP_LayerSuite11*>(acquire(Layer));
}

const AEGP_CompSuite9* AEGP_SuiteHandler::CompSuite9() const
{
    return static_cast<const AEGP_CompSuite9*>(acquire(Comp));
}

const AEGP_ItemSuite10* AEGP_SuiteHandler::ItemSuite10() const
{
    return static_cast<const AEGP_ItemSuite10*>(acquire(Item));
}
