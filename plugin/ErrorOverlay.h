#pragma once

#include <string>

class RenderTarget;

// Shows why an effect cannot render: the text, white on transparent black, in the target's top-left
// corner as the host displays the frame (row 0 at the top). Needs the plug-in's GL context current.
// Returns false and leaves the target untouched when the target is not usable or the text is empty.
bool DrawErrorOverlay(RenderTarget& target, std::string const& text);
