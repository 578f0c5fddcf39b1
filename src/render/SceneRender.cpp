#include "render/SceneRender.h"

#include "render/FrameClock.h"
#include "render/InitAppRender.h"

namespace {
// Until the frame paths exist a frame clears the back buffer and presents it,
// so the window shows frames at the paced rate.
void ClearAndPresent() {
  IDirect3DDevice9* device = RenderDevice.device;
  if (!device || device->TestCooperativeLevel() != D3D_OK) return;
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0);
  if (device->BeginScene() == D3D_OK) device->EndScene();
  device->Present(nullptr, nullptr, nullptr, nullptr);
}
}  // namespace

void RenderFrame() { ClearAndPresent(); }
void RenderFrameFixed() { ClearAndPresent(); }
void PollKeyboardAndMouse() {}
void CopyFrameToMenuBackground() {}
