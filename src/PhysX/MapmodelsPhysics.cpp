#include "PhysX/MapmodelsPhysics.h"

MapmodelsRaycastAnswerRecord MapmodelsRaycastAnswer;

bool RaycastClosest(const D3DXVECTOR3&, const D3DXVECTOR3&, float, RaycastOwnerHit& hit) {
  MapmodelsRaycastAnswer.calls++;
  if (!MapmodelsRaycastAnswer.hits) return false;
  hit = MapmodelsRaycastAnswer.hit;
  return true;
}

std::map<int32_t, D3DXMATRIX> MoverPositions;

void MoverSetPosition(int32_t object, const D3DXMATRIX& world) { MoverPositions[object] = world; }
