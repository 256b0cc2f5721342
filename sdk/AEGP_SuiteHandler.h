#pragma once
// Acquires suites from the basic suite on first use and releases them all when it goes. A suite
// the host does not have throws PF_Err_MISSING_SUITE (516), so handlers create one of these on the
// stack and let the entry point turn the throw into the command's result.

#include "sdk/AEGPSuites.h"
#include "sdk/BasicSuite.h"
#include "sdk/PFSuites.h"

class AEGP_SuiteHandler
{
public:
    explicit AEGP_SuiteHandler(const PF_BasicSuite* basic);
    ~AEGP_SuiteHandler();
    AEGP_SuiteHandler(const AEGP_SuiteHandler&) = delete;
    AEGP_SuiteHandler& operator=(const AEGP_SuiteHandler&) = delete;

    const PF_HandleSuite2* HandleSuite2() const;
    const AEGP_UtilitySuite7* UtilitySuite7() const;
    const PF_ColorParamSuite1* ColorParamSuite1() const;
    const PF_PluginHelperSuite2* PluginHelperSuite2() const;
    const AEGP_PFInterfaceSuite1* PFInterfaceSuite1() const;
    const AEGP_LayerSuite11* LayerSuite11() const;
    const AEGP_CompSuite9* CompSuite9() const;
    const AEGP_ItemSuite10* ItemSuite10() const;

private:
    enum Slot
    {
        Handle,
        Utility,
        ColorParam,
        PluginHelper,
        PFInterface,
        Layer,
        Comp,
        Item,
        SlotCount
    };

    const void* acquire(Slot slot) const;

    const PF_BasicSuite* m_Basic;
    // Filled lazily by the const accessors.
    mutable const void* m_Suites[SlotCount] = {};
};
