#pragma once
// Point values live in the project in full-resolution layer pixels, as the user gives them. A host
// hands them to an effect in the pixels of the frame it renders, so at a downsample of 1/N they
// reach the module N times smaller (which is what an effect's own correction for the downsample
// undoes), and a value the module hands back is taken in those pixels too. Only 2D points are
// scaled: their values are what the module reads; defaults and every other type pass unchanged.

#include "sdk/Params.h"

namespace host
{

// The definition as the module gets it at this downsample.
PF_ParamDef InFramePixels(PF_ParamDef def, PF_RationalScale x, PF_RationalScale y);
// A definition the module handed back at this downsample, in full-resolution layer pixels again.
PF_ParamDef InLayerPixels(PF_ParamDef def, PF_RationalScale x, PF_RationalScale y);

} // namespace host
