// Sun shadow splits: the camera's view cut into depth ranges, each with a
// light view-projection fitted to it, and the selection of what casts into
// each split (level-map polygons, placed map models, level objects, with
// size-by-distance culling). The worker runs the selection as commands 1 to
// 8. Also the caster draw of the placed map models that the rain occlusion
// pass uses.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "base/winapi/d3dx_math.h"

struct LevelMap;
struct MapModelInstance;

constexpr int kMaxShadowSplits = 8;
constexpr int kCasterCacheRecordBytes = 16;

// The sun-shadow object: split settings, the per-level caster caches and
// what the poster of the split commands stores for them.
struct DeferredDirLight {
  // Settings (SetShadowSettingsDefaults).
  uint8_t SplitCount = 3;
  float SplitDistances[4] = {10, 1500, 3500, 1};
  float DepthBias[4] = {0.00015f, 0.0002f, 0.0005f, 0.0005f};
  float SlopeBias[4] = {2.5f, 2.5f, 2.5f, 2.5f};
  // Caches (InitCasterCaches).
  uint8_t StaticShadow = 0;        // split 0 built once over the whole level
  uint8_t StaticShadowParked = 0;  // StaticShadow while suspended (rain)
  uint8_t CurrentSplit = 0;        // split being drawn (DrawMapModelCasters)
  std::vector<uint8_t> InstanceCache;  // 16 bytes per placed map model
  std::vector<uint8_t> ObjectCache;    // 16 bytes per level object
  std::vector<std::vector<uint8_t>> NodePolygonFlags;  // per octree node, per polygon entry
  // Per placed map model of the main map: caster of split n.
  std::vector<uint8_t> InstanceSplitCasters;  // kMaxShadowSplits per instance
  // Stored by whoever posts the split commands: the camera and the box of
  // the receivers.
  D3DXMATRIX View{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  D3DXMATRIX Projection{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  D3DXVECTOR3 ReceiverMin{0, 0, 0}, ReceiverMax{0, 0, 0};
  D3DXVECTOR3 CameraEye{0, 0, 0};
  D3DXVECTOR3 CameraForward{0, 0, 1};
  float FieldOfViewDegrees = 60.0f;  // vertical
  float Aspect = 4.0f / 3.0f;
  uint8_t CubeCapture = 0;  // set while a cube map is captured
  // The outcome of the last selection of each split: its light matrix.
  D3DXMATRIX SplitMatrices[kMaxShadowSplits];
};
extern DeferredDirLight Deferred_Dir_Light;

// The camera a split is fitted to.
struct SplitCamera {
  D3DXMATRIX view, projection;
  D3DXVECTOR3 boxMin, boxMax;   // receiver box
  float nearDistance = 0, farDistance = 0;
  D3DXVECTOR3 lightDirection{0, -1, 0};
  D3DXVECTOR3 eye{0, 0, 0}, forward{0, 0, 1};
  float fieldOfViewDegrees = 60, aspect = 1;
  uint8_t staticShadow = 0;
};

// Level start: the split settings' defaults (the last split distance is the
// current far distance).
void SetShadowSettingsDefaults();
// Level load (after the shadow lights): static shadow on, instance records
// with byte 1 set, object records cleared, polygon flags all 1.
void InitCasterCaches(LevelMap& map);
void FreeCasterCaches();
// The selection of casters for one split (worker commands 1 to 8).
void SetupShadowSplit(int split);
// The light view-projection of one split.
D3DXMATRIX FitSplitLightMatrix(const SplitCamera& camera);
// The eight corners of the camera frustum slice between near and far.
void SplitSliceCorners(const SplitCamera& camera, D3DXVECTOR3 out[8]);

// Size-by-distance culling: true when a caster of this size is dropped at
// this distance (instance radius or object squared box diagonal).
bool InstanceCasterTooSmall(float radius, float distance);
bool ObjectCasterTooSmall(float squaredSize, float distance);
// Caster flag of split n of placed model i of the main map / level object i.
bool InstanceCastsInSplit(uint32_t instance, int split);
bool ObjectCastsInSplit(int32_t object, int split);

// The cached instance list of the caster draw and its state.
struct CasterListFlags {
  uint8_t valid = 0;
  uint8_t rebuild = 0;
};
// Draws the placed map models into the current shadow or occlusion target
// with cull mode cullMode; returns the number of instances drawn.
uint32_t DrawMapModelCasters(LevelMap& map, D3DCULL cullMode, std::vector<uint32_t>* cachedList,
                             CasterListFlags* listFlags, bool occlusionCache, bool useSplitFlags);
