/*
 * Records what callers hand to the visual effects and keeps the state they read back, while the
 * drawing and loading bodies are empty. A decal request is stored and counted, the rain box is
 * copied into one shared object, and water surfaces are made from level rows reached through bound
 * callbacks. SetWaterVolumeRows has to run before BuildWaterSurfaces, since unbound callbacks
 * yield no surfaces.
 */
#include "effects/VisualEffects.h"

#include "core/Config.h"
#include "device/surfaces/SurfacesEffects.h"

DecalRequest LastDecalRequest;
int32_t DecalRequestCount = 0;

void AddDecalAt(const D3DXVECTOR3& position, const D3DXVECTOR3* direction, float size, int32_t kind,
                int32_t material, uint8_t flagA, uint8_t flagB) {
  // A fresh request starts with a zero direction, so a null `direction` cannot leave the previous
  // decal's one behind.
  DecalRequest r;
  r.position = position;
  r.hasDirection = direction != nullptr;
  if (direction) r.direction = *direction;
  r.size = size;
  r.kind = kind;
  r.material = material;
  r.flagA = flagA;
  r.flagB = flagB;
  LastDecalRequest = r;
  ++DecalRequestCount;
}

void ClearDecalKinds() {}
void DrawDecals() {}
void ClearDecals() {}
void ReleaseDecalBuffers() {}
void LoadDecalTextures() {}

std::vector<WaterSurface> WaterSurfaces;
float WaterBumpMatrices[2][4] = {};

// A second Lock before Unlock gets null. The pointer goes stale once the surface list is rebuilt
// or released.
WaterVertex* WaterSurface::Lock() {
  if (locked) return nullptr;
  locked = true;
  return vertices.data();
}

WaterSurface* GetWaterSurface(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= WaterSurfaces.size()) return nullptr;
  return &WaterSurfaces[static_cast<size_t>(index)];
}

namespace {
WaterVolumeRows g_waterRows;
}  // namespace

void SetWaterVolumeRows(const WaterVolumeRows& rows) { g_waterRows = rows; }

void BuildWaterSurfaces() {
  WaterSurfaces.clear();
  const WaterVolumeRows& r = g_waterRows;
  const size_t rows = r.count && r.isWater && r.attachSurface ? r.count() : 0;
  for (size_t i = 0; i < rows; ++i) {
    if (!r.isWater(i)) continue;
    WaterSurface surface;
    surface.vertices.assign(4, WaterVertex{});
    surface.volume = static_cast<int32_t>(i);
    const int32_t index = static_cast<int32_t>(WaterSurfaces.size());
    // The surface joins the list before the callback runs, so attachSurface can already reach it
    // by index. With water in rows 0 and 3, row 3 gets surface 1.
    WaterSurfaces.push_back(surface);
    r.attachSurface(i, index);
  }
}

void ReleaseWaterSurfaces() { WaterSurfaces.clear(); }
void DrawWaterSurfaces() {}

void DrawDistortionPass() {}
void LoadDistortTexture(const char*) {}
void DrawTrails(bool) {}
void DrawEntityTrails() {}
void ResetModelTrails() {}
void ClearSpriteAndTrailRecords() {}
void UpdateAnimatedLevelObjects() {}

Rain RainEffect;

void Rain::SetRainVolume(uint8_t on, const D3DXMATRIX& localMatrix, float topHeight, int32_t volume,
                         const D3DXVECTOR3& maxCorner, const D3DXVECTOR3& minCorner) {
  RainEffect.on = on;
  RainEffect.topHeight = topHeight;
  RainEffect.localMatrix = localMatrix;
  RainEffect.volume = volume;
  // The corners arrive maximum first, unlike the order of the fields.
  RainEffect.minCorner = minCorner;
  RainEffect.maxCorner = maxCorner;
}
void Rain::Update() {}
void Rain::UpdateDropVolume() {}
void Rain::DrawDrops() {}
void Rain::DrawSplashes() {}
void Rain::UpdateLightning() {}
void SnowBox::Update() {}
void SnowBox::Draw() {}
void InitRainLighting() {}

D3DXVECTOR3 WindVector(0.0f, 0.0f, 0.0f);
void InitLevelWind() {}

// Only the copies every level makes; the per-level switch tables come with
// the post-processing manager.
void PostProcessManager::ApplyQuality(int32_t) {
  ParallaxMapping = ParallaxOption;
  LevelBumpMapping = BumpOption;
  // These are cleared at any quality level, as the level argument is not used.
  BumpMapping = 0;
  AmbientOcclusion = 0;
  HdrEffects = 0;
}
void PostProcessManager::Init() {}
void PostProcessManager::SetFade(float) {}
void PostProcessManager::RunPasses() {}

uint8_t NightVisionSwitches[2] = {0, 0};
