#include "render/SceneRender.h"

#include <cstring>

#include "core/Input.h"
#include "game/ActionKeys.h"

#include "render/FrameClock.h"
#include "render/InitAppRender.h"


// The shader path draws through the fixed-function frame until its own
// passes exist, so both settings of "deffered" show the level.
void RenderFrame() { RenderFrameFixed(); }
// The keyboard half of the per-frame input poll: the key state the camera
// and the action keys read. A failed read (no device, input lost twice)
// leaves the state as it was. The relative mouse motion is read once a
// frame by the fixed frame itself (into MouseDeviceState), so the poll
// leaves the mouse alone and the action keys take its latest read.
void PollKeyboardAndMouse() {
  BYTE state[256];
  if (FAILED(ReadKeyboardState(state))) return;
  std::memcpy(KeyboardState, state, sizeof KeyboardState);
  UpdateActionKeys();
  UpdateMouseClickFlags();
}
