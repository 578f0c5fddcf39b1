// One-time scene set-up after the device exists: processor features,
// renderer defaults, empty tables, the fixed textures and cursors, the
// legacy sprite table, shaders and console registrations, the start mode,
// the clocks and the menu music.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

// 1 when the processor reports 3DNow! (extended feature flags, bit 31).
extern int32_t Use3DNow;
// The fixed textures, in the order they are loaded (null when missing).
constexpr int kFixedTextureCount = 31;
extern IDirect3DTexture9* FixedTextures[kFixedTextureCount];
// The fixed volume texture "textures/materials.dds".
extern IDirect3DVolumeTexture9* MaterialsVolumeTexture;
// Model-texture slot of "textures/eff/fired.dds" (burning persons).
extern int32_t BurningTexture;
// The fire-direction marker's model-texture slot.
extern int32_t FireDirectionTexture;
// The cursor textures and their records.
constexpr int kCursorCount = 6;
struct CursorRecord {
  int32_t width;
  int32_t zero[2];
  float scale;
  uint8_t flag;
  int32_t last;
};
extern IDirect3DTexture9* CursorTextures[kCursorCount];
extern CursorRecord CursorRecords[kCursorCount];
// The aim cursor chosen by the scripts (index into the cursor textures), its
// colour, and the level volume under the aim (-1 none).
extern int32_t AimCursorIndex;
extern uint32_t AimColour;
extern int32_t AimVolumeIndex;
// The tool numbers of the grenade slots (script functions
// "setGrenadeToolNum", "setMainHeroGrenadeToolNum", "setGrenadeToolNum2",
// "setMainHeroGrenadeToolNum2") and the field of view, in degrees, of the
// cartridge-case drawing's own projection.
extern int32_t GrenadeToolNumber;
extern int32_t MainHeroGrenadeToolNumber;
extern int32_t GrenadeToolNumber2;
extern int32_t MainHeroGrenadeToolNumber2;
extern float CartridgeCaseFieldOfView;
// Minute value of the frame clock at set-up, and the copy kept for the tools.
extern double SetupClockMinutes;
extern double ToolClockMinutes;

// The sprite-menu hit rectangle of item k (0..7) on a screen of the given size.
struct SpriteMenuRect {
  int32_t left, top, right, bottom;
};
SpriteMenuRect SpriteMenuItemRect(int k, float screenWidth, float screenHeight);

// Returns 0 on success; any other value ends the program.
int App_OneTimeSceneInit();
// Step 2 of the set-up: the screen-to-target scale factors, the cartridge
// cases' field of view (45), "mblur" off, "blurf" 100, HUD slot 15 empty, the
// four grenade tool numbers (60, 9960, 99, 9999), "fov" 60 and "speed".
void SetRendererDefaults();
