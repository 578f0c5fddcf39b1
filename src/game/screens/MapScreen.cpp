// The map screen.
#include "game/screens/MapScreen.h"

#include <cmath>

#include "base/log/LogMgr.h"
#include "core/Config.h"
#include "device/CameraState.h"
#include "device/FrameClock.h"
#include "device/RenderDevice.h"
#include "device/ScreenDraw.h"
#include "device/TextureTables.h"
#include "game/Interface.h"
#include "game/screens/LegacyScreens.h"
#include "platform/d3d9/d3d9.h"
#include "world/LevelText.h"

// Builds the map picture from full-screen layers and then puts the camera marker on top.
// DrawMapScreen is the per-frame entry: it loads the textures through LoadMapScreen when the view
// map's slot is empty, steps the blink, draws the backdrop, darkens it, lays the view map over it
// and places the marker with MapMarkerPosition. The darkening multiplies whatever is already in
// the frame, so it has to come after the backdrop and before the view map. The drawing helpers set
// the device state they need themselves and put back only part of it, so the next draw must set
// its own blending and texture stages.
uint8_t MapScreenState = 0;
MapBlinkState MapBlink;

namespace map_screen {

constexpr int kBackdropSprite = 400;
constexpr int kMarkerSprite = 25;
constexpr const char* kHudSheet = "textures/interface/hud_512.dds";
// The picture below the map keeps 0x60/0xFF of its brightness.
constexpr uint32_t kMapDarkening = 0x60606060u;
// The marker's vertical offset is scaled by this.
constexpr float kMarkerVerticalFactor = 0.68f;

// Must match D3DFVF_XYZRHW exactly, four floats in this order, because DarkenScreen passes its
// size as the vertex stride.
struct PlainVertex {
  float x, y, z, rhw;
};

// Stretches the texture over the whole screen with already transformed vertices, so no matrix
// affects it. Source-alpha blending lets the darkened backdrop show through where the picture is
// transparent.
void DrawViewMap(IDirect3DDevice9* d, IDirect3DTexture9* texture) {
  const float w = static_cast<float>(ScreenWidth), h = static_cast<float>(ScreenHeight);
  const ScreenVertex quad[4] = {
      {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
      {w, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f},
      {w, h, 0.0f, 1.0f, 1.0f, 1.0f},
      {0.0f, h, 0.0f, 1.0f, 0.0f, 1.0f},
  };
  d->SetVertexShader(nullptr);
  d->SetPixelShader(nullptr);
  d->SetTexture(0, texture);
  // The vertices carry no colour, so colour and alpha are both taken from the texture alone.
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_ZENABLE, FALSE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
  d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex));
  // Depth testing and writing are switched back on for later draws; alpha blending stays enabled.
  d->SetRenderState(D3DRS_ZENABLE, TRUE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  // Opens the alpha channel for writing again, which DrawMapScreen had masked out.
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
}

}  // namespace map_screen

// The overshoot is cut off, not reflected: rising from 0.98 by 0.05 gives 1, and the next step
// gives 0.95. Alpha thus stays within 0..1, which DrawMapScreen relies on when it turns it into a
// byte.
void StepMapBlink(MapBlinkState& blink, float step) {
  if (blink.falling) {
    blink.alpha -= step;
    if (blink.alpha < 0.0f) {
      blink.alpha = 0.0f;
      blink.falling = 0;
    }
  } else {
    blink.alpha += step;
    if (blink.alpha > 1.0f) {
      blink.alpha = 1.0f;
      blink.falling = 1;
    }
  }
}

// Scales the camera's distance from the left-top world corner into picture units, adds the
// picture's corner and converts to pixels. Example: world x 0..1000, picture x 100..900 and camera
// x 500 give 100 + 800 / 1000 * 500 = 500, so 500 pixels on a 1024 wide screen and 1000 on a 2048
// wide one. For y, picture 50..650 with the camera halfway gives 50 + 300 * 0.68 = 254.
bool MapMarkerPosition(const float worldLeftTop[2], const float worldRightBottom[2], const float picLeftTop[2],
                       const float picRightBottom[2], float cameraX, float cameraZ, float screenWidth,
                       float screenHeight, float out[2]) {
  const float spanX = std::fabs(worldLeftTop[0] - worldRightBottom[0]);
  const float spanZ = std::fabs(worldLeftTop[1] - worldRightBottom[1]);
  // A level without calibration (or with corners on one line) has no scale.
  if (!(spanX > 0.0f) || !(spanZ > 0.0f) || !std::isfinite(spanX) || !std::isfinite(spanZ)) return false;
  const float x = (picLeftTop[0] + std::fabs(picLeftTop[0] - picRightBottom[0]) / spanX *
                                       std::fabs(cameraX - worldLeftTop[0])) *
                  screenWidth / 1024.0f;
  const float y = (picLeftTop[1] + std::fabs(picLeftTop[1] - picRightBottom[1]) / spanZ *
                                       std::fabs(cameraZ - worldLeftTop[1]) * map_screen::kMarkerVerticalFactor) *
                  screenHeight / 768.0f;
  // Catches values the span test does not see, such as a picture corner or camera position that is
  // not finite. `out` is written only on success.
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  out[0] = x;
  out[1] = y;
  return true;
}

// Releases both slots first, so a repeated call does not leave the earlier textures behind. A
// level that names no view map leaves that slot empty, which DrawMapScreen detects by the negative
// index.
void LoadMapScreen() {
  ReleaseLegacySlot(kMapViewSlot);
  ReleaseLegacySlot(kMapBackdropSlot);
  if (LevelSettings.viewMap[0])
    InterfaceTextureIndices[kMapViewSlot] = CreateMdlTexture(LevelSettings.viewMap, 0, 0.0f, 0, D3DFMT_UNKNOWN, 0, 0);
  InterfaceTextureIndices[kMapBackdropSlot] = CreateMdlTexture(kMapBackdropFile, 0, 0.0f, 0, D3DFMT_UNKNOWN, 0, 0);
  // The backdrop covers the full 1024 x 768 virtual screen; DrawMapScreen scales it to the real
  // size.
  SetMenuSprite(map_screen::kBackdropSprite, kMapBackdropSlot, 0, 0, 1024, 768);
  // The marker's HUD sheet is loaded at start-up, but a level's release of
  // its textures empties its slot: load it again for the map.
  const LegacySprite* marker = GetLegacySprite(map_screen::kMarkerSprite);
  if (marker && marker->page == kLegacyHudSlot && InterfaceTextureIndices[kLegacyHudSlot] < 0)
    InterfaceTextureIndices[kLegacyHudSlot] = CreateMdlTexture(map_screen::kHudSheet, 0, 0.0f, 0, D3DFMT_UNKNOWN, 0, 1);
}

void ReleaseMapScreen() {
  ReleaseLegacySlot(kMapViewSlot);
  ReleaseLegacySlot(kMapBackdropSlot);
}

// Loading happens at most once per call. If the view slot is still empty afterwards, the reason is
// logged, MapScreenState goes back to 0 and nothing is drawn.
void DrawMapScreen() {
  if (InterfaceTextureIndices[kMapViewSlot] < 0) LoadMapScreen();
  if (InterfaceTextureIndices[kMapViewSlot] < 0) {
    if (!LevelSettings.viewMap[0])
      ENGINE_LOG(3, "map screen: the level file names no view map (VIEWMAP)");
    else
      ENGINE_LOG(3, "map screen: view map %s is missing or unreadable", LevelSettings.viewMap);
    MapScreenState = 0;
    return;
  }
  // A FrameFactor of 1 changes alpha by 0.05, so a full rise or fall takes about 20 such frames.
  // This runs before the device check, so the blink advances even without a device.
  StepMapBlink(MapBlink, FrameFactor.load() * 0.05f);
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  const float width = static_cast<float>(ScreenWidth), height = static_cast<float>(ScreenHeight);
  const float sx = width / 1024.0f, sy = height / 768.0f;

  // Keeps the frame's alpha channel untouched while the three layers are drawn; the darkening quad
  // would otherwise multiply it too.
  d->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN |
                                                D3DCOLORWRITEENABLE_BLUE);
  DrawLegacySprite(map_screen::kBackdropSprite, 0.0f, 0.0f, kBlendOpaque, 0xffffffffu, sx, sy);
  DarkenScreen(map_screen::kMapDarkening, false);
  if (IDirect3DTexture9* view = LegacySlotTexture(kMapViewSlot)) map_screen::DrawViewMap(d, view);
  // Needed although DrawViewMap does the same, because that call is skipped when the slot has no
  // texture. It stands before the early returns below so that none of them leaves the mask in
  // place.
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);

  float at[2];
  const LevelFileSettings& s = LevelSettings;
  if (!MapMarkerPosition(s.map3dLeftTop, s.map3dRightBottom, s.map2dLeftTop, s.map2dRightBottom,
                         CameraState.eye[0], CameraState.eye[2], width, height, at))
    return;
  const LegacySprite* marker = GetLegacySprite(map_screen::kMarkerSprite);
  // The page number indexes InterfaceTextureIndices, so it is range-checked first.
  if (!marker || marker->page < 0 || marker->page >= kInterfaceTextureCount) return;
  // The HUD sheet is loaded on demand: at its first bind.
  if (InterfaceTextureIndices[marker->page] >= 0) LoadModelTexture(0, InterfaceTextureIndices[marker->page]);
  IDirect3DTexture9* texture = LegacySlotTexture(marker->page);
  if (!texture) return;
  const int rect[4] = {marker->x, marker->y, marker->width, marker->height};
  // Alpha becomes the top byte over white: 0.5 * 255 is cut to 127, giving the colour 0x7FFFFFFF.
  const uint32_t alpha = static_cast<uint32_t>(MapBlink.alpha * 255.0f) & 0xFF;
  DrawScreenImage(texture, at[0], at[1], rect, kBlendAlpha, 0, (alpha << 24) | 0x00FFFFFFu, sx * 0.5f, sy * 0.5f,
                  0.0f, 0.0f, 1, 0.0f);
}

// The colour comes from the texture factor and each channel becomes frame * factor / 255: with
// 0x60 a value of 200 drops to about 75, and 0xFF would leave it unchanged.
void DarkenScreen(uint32_t textureFactor, bool depthAlways) {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  const float w = static_cast<float>(ScreenWidth), h = static_cast<float>(ScreenHeight);
  const map_screen::PlainVertex quad[4] = {{0, 0, 0, 1}, {w, 0, 0, 1}, {w, h, 0, 1}, {0, h, 0, 1}};
  d->SetVertexShader(nullptr);
  d->SetPixelShader(nullptr);
  d->SetTexture(0, nullptr);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetRenderState(D3DRS_TEXTUREFACTOR, textureFactor);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  if (depthAlways) {
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  } else {
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
  }
  // The quad lies at depth 0, the nearest value, so writing it would hide depth-tested geometry
  // drawn later.
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetFVF(D3DFVF_XYZRHW);
  d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(map_screen::PlainVertex));
  d->SetRenderState(D3DRS_ZENABLE, TRUE);
  // Undoes the ALWAYS comparison of the `depthAlways` case, which would otherwise stay in force
  // for later draws.
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}
