#include "render/SceneRender.h"

#include "render/FrameClock.h"
#include "render/InitAppRender.h"


// The shader path draws through the fixed-function frame until its own
// passes exist, so both settings of "deffered" show the level.
void RenderFrame() { RenderFrameFixed(); }
void PollKeyboardAndMouse() {}
void CopyFrameToMenuBackground() {}
