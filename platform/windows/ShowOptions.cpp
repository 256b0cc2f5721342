// The Windows deliverable's options panel: one frame into the window the caller names, drawn with
// the context the caller has made current there.

#include "platform/windows/OptionsGui.h"
#include "plugin/AEQuorvix2.h"

void AEQuorvix2::showOptions(void* window)
{
    OptionsGui::drawFrame(window);
}
