/*
 * Draws the 2D layer over the scene and steps the menu logic; both do nothing while a video plays.
 * DrawInterfaceFrame resets the viewport, picks the time step for the widget manager, draws the
 * black bands beneath the widgets when they apply, and ends by setting depth test and texture
 * addressing for later drawing. MenuFrame passes control to one of two menu updaters. MenuState
 * and PageScreen steer both paths.
 */
#include "game/InterfaceFrame.h"

#include "core/StepTime.h"
#include "scripts/interface/SIManager.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/LoopState.h"
#include "game/Interface.h"
#include "game/screens/PageScreens.h"
#include "platform/d3d9/d3d9.h"
#include "scene/FixedFrame.h"
#include "device/FrameClock.h"
#include "device/RenderDevice.h"
#include "device/ScreenDraw.h"
#include "device/TextureTables.h"
#include "device/video/Video.h"

// The clamp turns the negative result of a very wide screen into no band: 1024 x 768 gives (768 -
// 576) / 2 = 96, while 1920 x 800 gives -140 and so 0.
int32_t WideBandHeight(int32_t width, int32_t height) {
  const int32_t band = WideBand(width, height);
  return band > 0 ? band : 0;
}

namespace {

// Two black bands, top and bottom, drawn with the first texel of the HUD
// texture and a colour factor of 0; without that texture as plain black quads.
void DrawBand(IDirect3DDevice9* device, IDirect3DTexture9* texture, float y, float width, float height) {
  if (texture) {
    const int source[4] = {0, 0, 1, 1};
    DrawScreenImage(texture, 0.0f, y, source, 0, 0, 0xFF000000u, width, height, 0.0f, 0.0f, 0, 0.0f);
    return;
  }
  struct Vertex {
    float x, y, z, rhw;
    DWORD colour;
  };
  const Vertex quad[4] = {{0.0f, y, 0.0f, 1.0f, 0xFF000000u},
                          {width, y, 0.0f, 1.0f, 0xFF000000u},
                          {width, y + height, 0.0f, 1.0f, 0xFF000000u},
                          {0.0f, y + height, 0.0f, 1.0f, 0xFF000000u}};
  // The quad is already in screen space and carries its own colour, so texture and shaders are
  // unbound and stage 0 passes the diffuse colour through.
  device->SetTexture(0, nullptr);
  device->SetVertexShader(nullptr);
  device->SetPixelShader(nullptr);
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex));
}

void DrawWideBands(IDirect3DDevice9* device) {
  const int32_t W = static_cast<int32_t>(ScreenWidth), H = static_cast<int32_t>(ScreenHeight);
  const int32_t b = WideBandHeight(W, H);
  if (b <= 0) return;
  const int32_t slot = InterfaceTextureIndices[0];
  IDirect3DTexture9* texture = nullptr;
  // An index outside the table or the placeholder leaves the texture null, which sends DrawBand to
  // its plain quads.
  if (slot >= 0 && slot < kModelTextureTableSize && ModelTextureTable[slot].texture != kTexturePlaceholder)
    texture = ModelTextureTable[slot].texture;
  // The bands write alpha as well as colour; afterwards the mask goes back to colour only.
  device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  DrawBand(device, texture, 0.0f, static_cast<float>(W), static_cast<float>(b));
  DrawBand(device, texture, static_cast<float>(H - b), static_cast<float>(W), static_cast<float>(b));
  device->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);
}

}  // namespace

void DrawInterfaceFrame() {
  if (VideoPlaying.load()) return;
  IDirect3DDevice9* device = RenderDevice.device;
  if (device) {
    D3DVIEWPORT9 viewport{};
    // Only the top edge moves back to 0; the size already set stays.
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
    // With a menu up the widgets advance by FrameTime, so they do not depend on the game's step.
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
