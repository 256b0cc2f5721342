// Earlier frames of the effect's own layer and the composition camera, fetched between the input
// upload and the render.

#include "plugin/Quorvix.h"

// Nothing is fetched yet: input slot 1 keeps what it holds and the sequence keeps its camera.
void UploadFeedbackAndCamera(PF_InData*, PF_OutData*, PF_LayerDef*, unsigned)
{
}
