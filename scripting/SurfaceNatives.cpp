#include "scripting/Natives.h"

// The surface natives (CPU surfaces and the quantisation bridge) register here, between the texture
// natives and the host's own; none is registered yet.
void InitScriptingSurface(duk_context* ctx)
{
    (void)ctx;
}
