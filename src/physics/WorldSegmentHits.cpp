/*
 * Casts one ray through RaycastClosest and accepts the result only when the nearest shape belongs
 * to a level object's body. A nearer shape of another kind in the groups therefore hides a level
 * object behind it. The outputs are written after the last check, so on -1 they keep their old
 * values.
 */
#include "physics/WorldSegmentHits.h"

#include "physics/Physics.h"
#include "physics/Raycasts.h"
#include "physics/bodies/DynamicBody.h"

namespace {

// Owner kinds of level-object bodies (kind 8 is one too, though this
// engine's bodies are made as 1 or 6).
bool LevelObjectBodyKind(int32_t kind) {
  return kind == kBodyLevelObject || kind == kBodyOwnModelLevelObject || kind == 8;
}

}  // namespace

int32_t SegmentHitsWorld(const D3DXVECTOR3& start, const D3DXVECTOR3& direction, const D3DXVECTOR3& end,
                         D3DXVECTOR3& hitPoint, uint8_t& material, D3DXVECTOR3& normal, int32_t* value, int32_t) {
  const D3DXVECTOR3 delta = end - start;
  NxRaycastHit hit;
  // `end` only supplies the reach; the ray itself follows `direction`.
  NxShape* shape = RaycastClosest(start, direction, D3DXVec3Length(&delta), hit, kWorldSegmentGroups, kRayAllShapes);
  if (!shape) return -1;
  NxActor& actor = shape->getActor();
  if (actor.getGroup() != kActorGroupGameBody) return -1;
  const auto* owner = static_cast<const GameObject*>(actor.userData);
  if (!owner || !LevelObjectBodyKind(owner->kind)) return -1;
  hitPoint = D3DXVECTOR3(hit.worldImpact.x * 100.0f, hit.worldImpact.y * 100.0f, hit.worldImpact.z * 100.0f);
  normal = D3DXVECTOR3(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z);
  material = uint8_t(hit.materialIndex);
  if (value) *value = owner->modelIndex;
  return owner->objIndex;
}
