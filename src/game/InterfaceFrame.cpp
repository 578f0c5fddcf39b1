#include "game/InterfaceFrame.h"

#include "Entity/WorkerGameMgr.h"
#include "LUA/SIManager.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "game/Menu.h"
#include "game/MenuStateMachine.h"
#include "game/PageScreens.h"
#include "platform/d3d9/d3d9.h"
#include "render/FixedFrame.h"
#include "render/FrameClock.h"
#include "render/InitAppRender.h"
#include "render/ScreenDraw.h"
#include "render/TextureTables.h"
#include "render/Video.h"

int32_t WideBandHeight(int32_t width, int32_t height) {
  const int32_t band = WideBand(width, height);
  return band > 0 ? band : 0;
}

namespace {

// Two black bands, top and bottom, drawn with the first texel of the HUD
// texture and a colour factor of 0.
void DrawWideBands(IDirect3DDevice9* device) {
  const int32_t W = static_cast<int32_t>(ScreenWidth), H = static_cast<int32_t>(ScreenHeight);
  const int32_t b = WideBandHeight(W, H);
  if (b <= 0) return;
  const int32_t slot = InterfaceTextureIndices[0];
  IDirect3DTexture9* texture = nullptr;
  if (slot >= 0 && slot < kModelTextureTableSize && ModelTextureTable[slot].texture != kTexturePlaceholder)
    texture = ModelTextureTable[slot].texture;
  device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  const int source[4] = {0, 0, 1, 1};
  DrawScreenImage(texture, 0.0f, 0.0f, source, 0, 0, 0xFF000000u, static_cast<float>(W), static_cast<float>(b), 0.0f,
                  0.0f, 0, 0.0f);
  DrawScreenImage(texture, 0.0f, static_cast<float>(H - b), source, 0, 0, 0xFF000000u, static_cast<float>(W),
                  static_cast<float>(b), 0.0f, 0.0f, 0, 0.0f);
  device->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);
}

}  // namespace

void DrawInterfaceFrame() {
  if (VideoPlaying.load()) return;
  IDirect3DDevice9* device = RenderDevice.device;
  if (device) {
    D3DVIEWPORT9 viewport{};
    if (SUCCEEDED(device->GetViewport(&viewport)) && viewport.Y != 0) {
      viewport.Y = 0;
      device->SetViewport(&viewport);
    }
  }
  ScripInterfaceManager* manager = GetWidgetManager();
  const bool menuUp = MenuState.load() != 0;
  if (cv::disablehero != 0) {
    if (device && cv::wide && !menuUp && PageScreen == 0) DrawWideBands(device);
    if (manager) manager->Render(FrameTime.load());
  } else {
    const float step = menuUp ? FrameTime.load() : GetStepTime()->step;
    if (manager) manager->Render(step);
  }
  if (device) {
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
  }
}

void MenuFrame() {
  if (MenuState.load() == 0 || VideoPlaying.load()) return;
  if (PageScreen != 0)
    UpdatePageScreen();
  else
    MenuStateMachine();
}
