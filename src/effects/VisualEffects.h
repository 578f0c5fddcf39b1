// Visual effects as the frames, the level load and the level start call
// them: decals, water surfaces, the distortion pass, fires, trails, rain,
// lightning and snow, wind, the animated level records and the
// post-processing manager with its night vision. Stand-in until the effects
// are built (effects/VisualEffectsStandIn.cpp): each keeps the state its
// callers read and hand over, and draws nothing. Particle emitters, sprite
// lists, projectors and burning persons are not here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/winapi/d3dx_math.h"

// --- decals ---
struct DecalRequest {
  D3DXVECTOR3 position{0, 0, 0};
  bool hasDirection = false;
  D3DXVECTOR3 direction{0, 0, 0};
  float size = 0;
  int32_t kind = 0;
  int32_t material = 0;
  uint8_t flagA = 0, flagB = 0;
};
// The requests are counted and the last one kept.
extern DecalRequest LastDecalRequest;
extern int32_t DecalRequestCount;
// A decal of `kind` and `size` at the position (direction null: none).
void AddDecalAt(const D3DXVECTOR3& position, const D3DXVECTOR3* direction, float size, int32_t kind,
                int32_t material, uint8_t flagA, uint8_t flagB);
void ClearDecalKinds();
void DrawDecals();
void ClearDecals();
void ReleaseDecalBuffers();
void LoadDecalTextures();

// --- water surfaces ---
// One 68-byte water vertex, field by field.
struct WaterVertex {
  float position[3];
  float normal[3];
  uint8_t colour[4];  // blue, green, red, alpha
  float uv[2];
  float uv2[2];
  float tangent[3];
  float binormal[3];
};
static_assert(sizeof(WaterVertex) == 68, "water vertex size");
// One per active level volume of the water kind (5), whose top face the
// volume code writes into the surface's vertices; kept in memory (no device
// buffer, no wave texture) and not drawn.
struct WaterSurface {
  std::vector<WaterVertex> vertices;  // the vertex buffer; its size is the vertex count
  bool locked = false;
  D3DXVECTOR3 topCentre{0, 0, 0};
  D3DXVECTOR3 centre{0, 0, 0};
  D3DXVECTOR3 boundsMax{0, 0, 0}, boundsMin{0, 0, 0}, boundsCentre{0, 0, 0}, boundsHalf{0, 0, 0};
  D3DXVECTOR3 corners[4];
  int32_t volume = -1;  // the level volume the surface belongs to

  // The vertex buffer's lock: the vertices to write, null when already locked.
  WaterVertex* Lock();
  void Unlock() { locked = false; }
};
extern std::vector<WaterSurface> WaterSurfaces;
// Surface `index`, null when out of range.
WaterSurface* GetWaterSurface(int32_t index);
// Level load: one surface of four vertices per active, enabled level volume
// of kind 5; each such volume is linked to its surface and the surface is
// built from the volume's box.
void BuildWaterSurfaces();
// The level volume table as the water build reads it, bound by the
// application at start-up; while unbound the level has no water.
struct WaterVolumeRows {
  size_t (*count)() = nullptr;
  // Whether row `index` is an active, enabled volume of kind 5.
  bool (*isWater)(size_t index) = nullptr;
  // Links row `index` to surface `surface` and builds the surface from the
  // row's box.
  void (*attachSurface)(size_t index, int32_t surface) = nullptr;
};
void SetWaterVolumeRows(const WaterVolumeRows& rows);
// Frees every surface (the links of the volumes are left to the next build).
void ReleaseWaterSurfaces();
void DrawWaterSurfaces();
// The water's two bump matrices (2 x 2 each), written by the frame clock.
extern float WaterBumpMatrices[2][4];

// --- fires: effects/particles/FireTable.h ---

// --- distortion, trails, animated level records ---
void DrawDistortionPass();
void LoadDistortTexture(const char* name);
// The trail pass after the world; `distortion` selects the distortion mode.
void DrawTrails(bool distortion);
void DrawEntityTrails();
void ResetModelTrails();
// The first word of the 256 sprite records and of the 512 trail records := 0.
void ClearSpriteAndTrailRecords();
void UpdateAnimatedLevelObjects();

// --- rain, lightning, wind ---
// The rain effect: the box a rain volume of the level hands over every
// frame and the fade of the rain in and out, and its per-frame steps.
struct Rain {
  // The weather mode: 0 none; the level's "RAIN" key and scripts set it, "SNOW" sets 2.
  int32_t mode = 0;
  uint8_t on = 0;
  float topHeight = 0;
  D3DXMATRIX localMatrix;
  int32_t volume = -1;
  D3DXVECTOR3 minCorner{0, 0, 0}, maxCorner{0, 0, 0};
  // Set while a rain volume is handed over; its changes start the fades.
  uint8_t volumeFlag = 0;
  float fadeStart = 0;     // game clock, seconds
  float fadeDuration = 0;  // seconds

  static void SetRainVolume(uint8_t on, const D3DXMATRIX& localMatrix, float topHeight, int32_t volume,
                            const D3DXVECTOR3& maxCorner, const D3DXVECTOR3& minCorner);
  static void Update();
  static void UpdateDropVolume();
  static void DrawDrops();
  static void DrawSplashes();
  static void UpdateLightning();
};
extern Rain RainEffect;
void InitRainLighting();
// The wind of the level as the grass reads it (direction times strength):
// no wind.
extern D3DXVECTOR3 WindVector;
void InitLevelWind();

// --- post-processing ---
struct PostProcessManager {
  // Sets the quality switches for graphics quality level 0 to 4.
  static void ApplyQuality(int32_t level);
  static void Init();
  static void SetFade(float value);
  // The post-processing passes over the composed frame.
  static void RunPasses();
};
// The two night-vision switches, read by the material passes (persons glow
// under night vision).
extern uint8_t NightVisionSwitches[2];
inline bool NightVisionOn() { return NightVisionSwitches[0] || NightVisionSwitches[1]; }
