// Raycasts of the physics world as the level's collision queries call them.
// Minimal home until the physics world exists: the casts see the static level
// geometry only (the terrain, physics group 0), taken from the map slot the
// geometry queries use, both faces of every polygon. Lengths are engine
// units; the physics world converts to metres inside these functions.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/d3dx/d3dx_math.h"

// Physics group of the level terrain.
constexpr uint32_t kTerrainGroup = 0;
// Shape-type mask: all shape types.
constexpr int kAllShapeTypes = 3;

struct RaycastHit {
  float distance = 0;          // engine units
  D3DXVECTOR3 point{};         // engine units
  D3DXVECTOR3 normal{};
  uint16_t shapeMaterial = 0;
  uint32_t surfaceMaterial = 255;  // low byte: the game's surface kind, 255 none
  int32_t owner = -1;              // terrain: the triangle's game material
};

// The physics world's raycast-off flag ("nx_disable_raycast").
extern std::atomic<bool> PhysicsRaycastsOff;
// Raycasts asked of the physics world (counted also while switched off).
extern std::atomic<uint32_t> PhysicsRaycastCount;

// Whether any shape of the masked groups lies on the ray within length
// (direction need not be of unit length).
bool RaycastAny(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float length, uint32_t groupMask,
                int shapeTypes);
// The closest shape hit within length; fills the hit record.
bool RaycastClosestHit(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float length, RaycastHit& hit,
                       uint32_t groupMask, int shapeTypes);
