// Physics-world services of the placed map models and the level-object
// motion: the closest-hit raycast of the view-ray fade (the shape's owner kind
// and owner index come with the hit) and the kinematic mover of a moving
// level object. Minimal homes until the physics world exists: the raycast
// answers with the hit a test (or nobody) put into MapmodelsRaycastAnswer;
// the mover keeps the last matrix of each object.
#pragma once

#include <cstdint>
#include <map>

#include "platform/d3dx/d3dx_math.h"

// Owner kinds of physics shapes that belong to placed map models.
constexpr int32_t kShapeOwnerMapModel = 3;
constexpr int32_t kShapeOwnerMapModelPart = 7;

struct RaycastOwnerHit {
  float distance = 0;  // metres (the engine's units / 100)
  int32_t ownerKind = -1;
  int32_t owner = -1;  // instance index for the map-model kinds
};

// The closest shape on the ray within length (engine units); false for none.
bool RaycastClosest(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float length, RaycastOwnerHit& hit);

// The minimal cast's answer: a hit when hits is set.
struct MapmodelsRaycastAnswerRecord {
  bool hits = false;
  RaycastOwnerHit hit;
  int calls = 0;
};
extern MapmodelsRaycastAnswerRecord MapmodelsRaycastAnswer;

// Moves the kinematic body of level object `object` to the world matrix.
void MoverSetPosition(int32_t object, const D3DXMATRIX& world);
// The last matrix handed to MoverSetPosition per object.
extern std::map<int32_t, D3DXMATRIX> MoverPositions;
