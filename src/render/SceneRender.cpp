#include "render/SceneRender.h"

#include "render/FrameClock.h"

// The frame paths are not built yet: a frame keeps the clock at its default.
void RenderFrame() {}
void RenderFrameFixed() {}
void PollKeyboardAndMouse() {}
void CopyFrameToMenuBackground() {}
