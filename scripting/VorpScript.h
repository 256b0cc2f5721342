#pragma once

#include <string>

// Turns the effect script as stored in the content into the text the script host evaluates: the prelude
// of constant objects in front, "import Q;" and the dotted "Q.X." prefix resolved, the closing call of
// setup() and default preRender/updateUIFlags callbacks when the script has none.
std::string VorpScript(std::string const& script);

// The number of lines VorpScript puts in front of the script: line n of the script is line n plus this
// of the text it returns.
long VorpScriptPreludeLines();

// True when text is one that VorpScript returned (it begins with the prelude).
bool IsVorpScript(char const* text);
