// Ray questions against the physics scene for the rest of the engine: the
// closest shape along a ray, whether anything lies along a ray, whether
// anything lies between two points, and the closest hit as an engine record
// (point and distance in centimetres, surface material and owner of what was
// hit). Centimetres in (x0.01 to metres) and out; masks of collision-group
// bits; every query counted in the world's counters; nothing is hit while
// "nx_disable_raycast" has switched raycasts off or there is no scene.
#pragma once

#include <cstdint>

#include "base/winapi/d3dx_math.h"
#include "platform/physx/physx.h"

// The closest hit in engine units.
struct PhysicsRayHit {
  float distance = 0;      // centimetres
  D3DXVECTOR3 point{};     // centimetres
  D3DXVECTOR3 normal{};    // unit length
  uint32_t shapeGroup = 0; // collision group of the hit shape
  uint32_t material = 0;   // physics material index of the hit
  // By the actor group of the hit actor: the level object or world item
  // index of a game or ragdoll body, the instance index of a placed map
  // model; -1 otherwise (the terrain included).
  int32_t owner = -1;
  // Surface material of the engine: per triangle for the terrain, the
  // body's for game and ragdoll bodies, the material of the model's texture
  // for placed map models; -1 otherwise.
  int32_t gameMaterial = -1;
  // Terrain hits: the face tag of the hit triangle's map material; -1 otherwise.
  int32_t faceTag = -1;
  uint32_t faceIndex = 0;  // triangle index for triangle meshes
  uint16_t actorGroup = 0; // actor group of the hit actor
};

struct MapModelActorRecord;
// The surface material of a placed map model's texture: the material the
// texture lists give the diffuse texture of the model's first material; -1
// without one.
int32_t MapModelTextureMaterial(const MapModelActorRecord& record);

// Shape types (static 1, dynamic 2, all 3) and groups are passed through.
constexpr int kRayAllShapes = NX_ALL_SHAPES;

// The closest shape within the maximum distance, its hit in `hit` (metres);
// null for a non-positive maximum distance (not counted).
NxShape* RaycastClosest(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float maxDistance,
                        NxRaycastHit& hit, uint32_t groups, int shapeType);
// Whether any shape lies on the ray within the maximum distance.
bool RaycastAny(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float maxDistance, uint32_t groups,
                int shapeType);
// Whether any shape lies between the points (note the argument order).
bool SegmentBlocked(const D3DXVECTOR3& start, const D3DXVECTOR3& end, int shapeType, uint32_t groups);
// Whether a static or dynamic shape of the groups meets the capsule swept by
// `radius` along start..end (centimetres); false for a radius that is not
// positive.
bool CapsuleOverlapsShapes(const D3DXVECTOR3& start, const D3DXVECTOR3& end, float radius, uint32_t groups);
// The closest hit as an engine record; false when nothing was hit, or when
// the hit actor of a terrain, body or map-model group has no user data.
bool RaycastClosestHit(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float maxDistance,
                       PhysicsRayHit& out, uint32_t groups, int shapeType);
