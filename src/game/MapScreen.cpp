/*
 * Runs the map screen from key press to drawing. UpdateMapScreenKey toggles MapScreenState, and
 * DrawMapScreen loads the pictures on its first call, then draws backdrop, shade, level picture
 * and marker in that order. Closing releases the texture slots, which are remembered together with
 * their names.
 */
#include "game/MapScreen.h"

#include <cmath>
#include <string>

#include "LUA/LogMgr.h"
#include "core/Config.h"
#include "core/LoopState.h"
#include "game/ActionKeys.h"
#include "game/Interface.h"
#include "render/CameraState.h"
#include "render/FrameClock.h"
#include "render/ScreenDraw.h"
#include "render/TextureTables.h"
#include "render/Video.h"
#include "world/LevelLoadEntry.h"
#include "world/LevelText.h"

uint8_t MapScreenState = 0;
MapBlink MapMarkerBlink;

namespace {

const char* const kBackdrop = "textures/maps/map.dds";
int32_t g_viewMapSlot = -1;
int32_t g_backdropSlot = -1;
// The slots' names when they were loaded.
std::string g_viewMapName, g_backdropName;

std::string SlotName(int32_t slot) { return slot >= 0 ? ModelTextureTable[slot].name : ""; }

// Releases the slot only while it still holds the picture it was loaded with.
void ReleaseSlot(int32_t& slot, const std::string& name) {
  if (slot >= 0 && !name.empty() && SlotName(slot) == name) ReleaseModelTexture(slot);
  // The slot is forgotten in either case, so a second release does nothing.
  slot = -1;
}

IDirect3DTexture9* SlotTexture(int32_t slot) {
  if (slot < 0 || slot >= kModelTextureTableSize) return nullptr;
  IDirect3DTexture9* t = ModelTextureTable[slot].texture;
  return t == kTexturePlaceholder ? nullptr : t;
}

// The whole texture of the slot stretched over the screen.
void DrawFullScreen(int32_t slot, uint8_t blend) {
  int w = 0, h = 0;
  // The size must be positive because the scale divides by it: a 512 wide texture on a 1024 wide
  // screen is drawn at scale 2.
  if (!SlotTexture(slot) || !GetMdlTextureSize(slot, &w, &h) || w <= 0 || h <= 0) return;
  DrawScreenImage(SlotTexture(slot), 0.0f, 0.0f, nullptr, blend, 0, 0xFFFFFFFFu, ScreenWidth / float(w),
                  ScreenHeight / float(h), 0.0f, 0.0f, 0, 0.0f);
}

MapCalibration LevelCalibration() {
  MapCalibration c;
  for (int i = 0; i < 2; ++i) {
    c.worldLeftTop[i] = LevelSettings.map3dLeftTop[i];
    c.worldRightBottom[i] = LevelSettings.map3dRightBottom[i];
    c.pictureLeftTop[i] = LevelSettings.map2dLeftTop[i];
    c.pictureRightBottom[i] = LevelSettings.map2dRightBottom[i];
  }
  return c;
}

void DrawMarker() {
  float at[2];
  if (!MapMarkerPosition(LevelCalibration(), CameraState.eye[0], CameraState.eye[2], ScreenWidth, ScreenHeight,
                         at))
    return;
  const LegacySprite* sprite = GetLegacySprite(25);
  if (!sprite || sprite->page < 0 || sprite->page >= kInterfaceTextureCount) return;
  IDirect3DTexture9* texture = SlotTexture(InterfaceTextureIndices[sprite->page]);
  if (!texture) return;
  const int rect[4] = {sprite->x, sprite->y, sprite->width, sprite->height};
  // The blink goes into the top byte over white: alpha 0.5 gives 127, or 0x7F, and the sprite
  // keeps its own colours.
  const uint32_t alpha = static_cast<uint32_t>(MapMarkerBlink.alpha * 255.0f) & 0xFF;
  DrawScreenImage(texture, at[0], at[1], rect, kBlendAlpha, 0, (alpha << 24) | 0xFFFFFFu,
                  ScreenWidth / 1024.0f * 0.5f, ScreenHeight / 768.0f * 0.5f, 0.0f, 0.0f, 1, 0.0f);
}

}  // namespace

bool MapMarkerPosition(const MapCalibration& c, float cameraX, float cameraZ, float screenWidth,
                       float screenHeight, float out[2]) {
  const float worldWidth = std::fabs(c.worldLeftTop[0] - c.worldRightBottom[0]);
  const float worldDepth = std::fabs(c.worldLeftTop[1] - c.worldRightBottom[1]);
  // Without calibration keys both corners are zero: there is nothing to
  // scale by, and no marker is drawn.
  if (!(worldWidth > 0.0f) || !(worldDepth > 0.0f)) return false;
  // Maps the distance from the left-top corner linearly. With world x from 0 to 200, picture x
  // from 100 to 500 and the camera at 50, x is 100 + 400 / 200 * 50 = 200 on a 1024 wide screen.
  const float x = (c.pictureLeftTop[0] + std::fabs(c.pictureLeftTop[0] - c.pictureRightBottom[0]) / worldWidth *
                                             std::fabs(cameraX - c.worldLeftTop[0])) *
                  screenWidth / 1024.0f;
  // The same mapping for depth, with the distance scaled by 0.68 before the picture's top is
  // added: the numbers above would give 168 at height 768.
  const float y = (c.pictureLeftTop[1] + std::fabs(c.pictureLeftTop[1] - c.pictureRightBottom[1]) / worldDepth *
                                             std::fabs(cameraZ - c.worldLeftTop[1]) * 0.68f) *
                  screenHeight / 768.0f;
  // The output is written only on success, so a caller must not read it after false.
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  out[0] = x;
  out[1] = y;
  return true;
}

void MapBlink::Step(float frameFactor) {
  // At a frame factor of 1 a fade takes about 20 steps in each direction.
  const float step = frameFactor * 0.05f;
  if (falling) {
    alpha -= step;
    if (alpha < 0.0f) {
      alpha = 0.0f;
      falling = 0;
    }
  } else {
    alpha += step;
    // DrawMarker relies on this limit: an alpha of 1.05 would become 267, which its byte mask cuts
    // to 11, and the marker would nearly vanish at its brightest.
    if (alpha > 1.0f) {
      alpha = 1.0f;
      falling = 1;
    }
  }
}

void LoadMapScreen() {
  // Frees slots from an earlier load and sets both to -1, which the check below needs when the
  // level names no picture.
  ReleaseMapScreen();
  if (LevelSettings.viewMap[0]) g_viewMapSlot = CreateMdlTexture(LevelSettings.viewMap);
  if (g_viewMapSlot < 0) {
    ENGINE_LOG(1, "map screen: no map picture for this level (%s)",
               LevelSettings.viewMap[0] ? LevelSettings.viewMap : "no VIEWMAP line");
    return;
  }
  g_viewMapName = SlotName(g_viewMapSlot);
  // The backdrop is optional: with a negative slot DrawFullScreen skips it and the level picture
  // still appears.
  g_backdropSlot = CreateMdlTexture(kBackdrop);
  g_backdropName = SlotName(g_backdropSlot);
  ENGINE_LOG(1, "map screen shown: %s", LevelSettings.viewMap);
}

void ReleaseMapScreen() {
  // A level change may have released the slots and given them to others.
  ReleaseSlot(g_viewMapSlot, g_viewMapName);
  ReleaseSlot(g_backdropSlot, g_backdropName);
}

void DrawMapScreen() {
  if (g_viewMapSlot < 0) LoadMapScreen();
  // Clearing the state after a failed load ends the map screen instead of leaving it up with
  // nothing to draw.
  if (g_viewMapSlot < 0) {
    MapScreenState = 0;
    return;
  }
  MapMarkerBlink.Step(FrameFactor.load());
  DrawFullScreen(g_backdropSlot, kBlendOpaque);
  // The backdrop keeps 0x60/0xFF of its brightness.
  DrawScreenShade(0.0f, 0.0f, ScreenWidth, ScreenHeight, 0x9F000000u);
  DrawFullScreen(g_viewMapSlot, kBlendAlpha);
  DrawMarker();
}

void ToggleMapScreen() {
  // Closing is handled before the conditions below, so an open map can be closed whatever the menu
  // or video state.
  if (MapScreenState == 1) {
    MapScreenState = 0;
    ReleaseMapScreen();
    ENGINE_LOG(1, "map screen closed");
    return;
  }
  // Opening needs a loaded level with no menu and no video. Only the state changes here; the
  // pictures wait for DrawMapScreen.
  if (MenuState.load() != 0 || !LevelLoaded.load() || VideoPlaying.load() || MapScreenState != 0) return;
  MapScreenState = 1;
}

void UpdateMapScreenKey() {
  if (IsActionKeyPressed(kMapActionSlot)) ToggleMapScreen();
}
