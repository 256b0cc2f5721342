#pragma once

#include <string>

// Turns the effect script as stored in the content into the text the script host evaluates: the prelude
// of constant objects in front, "import Q;" and the dotted "Q.X." prefix resolved, the closing call of
// setup() and default preRender/updateUIFlags callbacks when the script has none.
std::string VorpScript(std::string const& script);
