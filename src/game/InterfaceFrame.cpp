#include "game/InterfaceFrame.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/StepTime.h"
#include "LUA/SIManager.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/LoopState.h"
#include "game/HudMessages.h"
#include "game/Interface.h"
#include "platform/d3d9/d3d9.h"
#include "render/FixedFrame.h"
#include "render/FrameClock.h"
#include "render/RenderDevice.h"
#include "render/SceneSetup.h"
#include "render/ScreenDraw.h"
#include "render/TextureTables.h"
#include "render/Video.h"
#include "render/WorldDraw.h"

float MenuCursorOffset[2] = {0.0f, 0.0f};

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
  if (slot >= 0 && slot < kModelTextureTableSize && ModelTextureTable[slot].texture != kTexturePlaceholder)
    texture = ModelTextureTable[slot].texture;
  device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  DrawBand(device, texture, 0.0f, static_cast<float>(W), static_cast<float>(b));
  DrawBand(device, texture, static_cast<float>(H - b), static_cast<float>(W), static_cast<float>(b));
  device->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);
}

// The hit-direction markers: the last four hits on the hero, each kept with
// the direction its shot came from and the time it was set. The game step
// sets them, the frame draws them.
struct HitMarker {
  D3DXVECTOR3 from{0.0f, 0.0f, 0.0f};
  float setAt = 0.0f;
  bool used = false;
};
std::mutex g_markerLock;
HitMarker g_markers[kHitMarkerCount];

// Seconds since the marker was set; a marker from another level's clock
// (time ran backwards) is over.
float MarkerAge(const HitMarker& m, float now) {
  const float age = now - m.setAt;
  return m.used && age >= 0.0f ? age : kHitMarkerSeconds;
}

}  // namespace

void AddHitDirectionMarker(const float direction[3]) {
  const D3DXVECTOR3 from(-direction[0], -direction[1], -direction[2]);
  if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(from.z)) return;
  const float now = HudClock();
  std::lock_guard<std::mutex> lock(g_markerLock);
  // A free (faded) slot, else the oldest marker makes way.
  HitMarker* slot = &g_markers[0];
  for (HitMarker& m : g_markers)
    if (MarkerAge(m, now) > MarkerAge(*slot, now)) slot = &m;
  slot->from = from;
  slot->setAt = now;
  slot->used = true;
}

void ClearHitDirectionMarkers() {
  std::lock_guard<std::mutex> lock(g_markerLock);
  for (HitMarker& m : g_markers) m = HitMarker();
}

float HitMarkerAngle(const float from[3], const D3DXMATRIX& view) {
  // The camera's right axis laid on the ground, and the way ahead on the
  // ground beside it (left-handed, y up).
  float rx = view._11, rz = view._31;
  const float length = std::sqrt(rx * rx + rz * rz);
  if (!(length > 0.0f)) return 0.0f;
  rx /= length, rz /= length;
  const float right = from[0] * rx + from[2] * rz;
  const float ahead = from[0] * -rz + from[2] * rx;
  if (right == 0.0f && ahead == 0.0f) return 0.0f;
  return std::atan2(right, ahead);
}

void DrawHitDirectionMarkers() {
  const int32_t slot = FireDirectionTexture;
  if (slot < 0 || slot >= kModelTextureTableSize || !RenderDevice.device) return;
  HitMarker markers[kHitMarkerCount];
  {
    std::lock_guard<std::mutex> lock(g_markerLock);
    std::copy(g_markers, g_markers + kHitMarkerCount, markers);
  }
  const float now = HudClock();
  bool loaded = false;
  for (const HitMarker& m : markers) {
    const float age = MarkerAge(m, now);
    if (age >= kHitMarkerSeconds) continue;
    if (!loaded) {
      LoadModelTexture(0, slot);  // loaded on its first use
      loaded = true;
    }
    IDirect3DTexture9* texture = ModelTextureTable[slot].texture;
    int w = 0, h = 0;
    if (texture == kTexturePlaceholder || !GetMdlTextureSize(slot, &w, &h) || w <= 0 || h <= 0) return;
    const uint32_t alpha = static_cast<uint32_t>((1.0f - age / kHitMarkerSeconds) * 255.0f) & 0xFFu;
    const float from[3] = {m.from.x, m.from.y, m.from.z};
    DrawScreenImageFiltered(texture, ScreenWidth * 0.5f, ScreenHeight * 0.5f, nullptr, kBlendAlpha, 0,
                            (alpha << 24) | 0x00FFFFFFu, kHitMarkerSize / float(w), kHitMarkerSize / float(h), 0.0f,
                            0.0f, 1, HitMarkerAngle(from, FrameViewMatrix));
  }
}

void DrawMouseCursor(int x, int y) {
  IDirect3DDevice9* device = RenderDevice.device;
  if (!device) return;
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  DrawTextureAt(CursorTextures[0], static_cast<float>(x), static_cast<float>(y), 0, 0xFFFFFFFFu);
}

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
