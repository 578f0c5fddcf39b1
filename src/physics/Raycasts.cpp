/*
 * Turns centimetre queries into PhysX casts in metres and turns the closest hit back into engine
 * units. The casts convert their input, fetch the world and its scene through one helper, and
 * answer "no hit" when there is no scene. The engine-record query builds on the plain closest
 * cast, then goes by the hit actor's group to decide what type its user data has. That group and
 * the user data set on an actor must therefore agree, as the pointer casts check nothing
 * themselves.
 */
#include "physics/Raycasts.h"

#include <cmath>

#include "physics/bodies/DynamicBody.h"
#include "physics/level/LevelPhysics.h"
#include "world/SurfaceMaterials.h"
#include "physics/Physics.h"
#include "physics/PhysXUtils.h"
#include "persons/models/ModelTable.h"
#include "world/MapModels.h"

namespace {

NxVec3 ToMetres(const D3DXVECTOR3& v) { return NxVec3(v.x * 0.01f, v.y * 0.01f, v.z * 0.01f); }

// The direction normalised (unchanged when its length is 0).
NxVec3 Direction(const D3DXVECTOR3& v) {
  // Only the proportions matter here, so nothing is scaled to metres: (3, 0, 4) has length 5 and
  // becomes (0.6, 0, 0.8). The length test avoids a division by zero.
  NxVec3 d(v.x, v.y, v.z);
  const float length = d.magnitude();
  if (length != 0.0f) d /= length;
  return d;
}

// A non-null scene implies a non-null `world`, which is why callers test only the scene before
// they touch the world's switch and counters.
NxScene* QueryScene(Physics*& world) {
  world = GetPhysics();
  return world ? world->scene() : nullptr;
}

}  // namespace

int32_t MapModelTextureMaterial(const MapModelActorRecord& record) {
  if (!record.instance) return -1;
  const ModelRecord* model = GetModel(record.instance->stored.modelIndex);
  if (!model || model->materials.empty()) return -1;
  return SurfaceMaterials::FindByTexture(model->materials[0].textures.name);
}

NxShape* RaycastClosest(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float maxDistance,
                        NxRaycastHit& hit, uint32_t groups, int shapeType) {
  const NxRay ray(ToMetres(origin), Direction(direction));
  // Written as a negated comparison so that a NaN distance is refused along with zero and negative
  // ones.
  if (!(maxDistance > 0.0f)) return nullptr;
  Physics* world;
  NxScene* scene = QueryScene(world);
  if (!scene || world->m_raycastsDisabled) return nullptr;
  ++world->m_raycastClosestCount;
  return scene->raycastClosestShape(ray, NxShapesType(shapeType), hit, groups, maxDistance * 0.01f, 0xFFFFFFFF,
                                    nullptr, nullptr);
}

bool RaycastAny(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float maxDistance, uint32_t groups,
                int shapeType) {
  const NxRay ray(ToMetres(origin), Direction(direction));
  Physics* world;
  NxScene* scene = QueryScene(world);
  if (!scene || world->m_raycastsDisabled) return false;
  ++world->m_raycastAnyCount;
  return scene->raycastAnyShape(ray, NxShapesType(shapeType), groups, maxDistance * 0.01f, nullptr, nullptr);
}

bool SegmentBlocked(const D3DXVECTOR3& start, const D3DXVECTOR3& end, int shapeType, uint32_t groups) {
  const D3DXVECTOR3 delta = end - start;
  const float length = D3DXVec3Length(&delta);
  // Points 300 cm apart make a cast 3 m long; coincident points pass a zero direction and a zero
  // length.
  const NxRay ray(ToMetres(start), length != 0.0f ? Direction(delta) : NxVec3(0, 0, 0));
  Physics* world;
  NxScene* scene = QueryScene(world);
  if (!scene || world->m_raycastsDisabled) return false;
  ++world->m_raycastAnyCount;
  return scene->raycastAnyShape(ray, NxShapesType(shapeType), groups, length * 0.01f, nullptr, nullptr);
}

bool CapsuleOverlapsShapes(const D3DXVECTOR3& start, const D3DXVECTOR3& end, float radius, uint32_t groups) {
  if (!(radius > 0.0f)) return false;
  Physics* world;
  NxScene* scene = QueryScene(world);
  if (!scene) return false;
  const NxCapsule capsule(NxSegment(ToMetres(start), ToMetres(end)), radius * 0.01f);
  return scene->checkOverlapCapsule(capsule, NX_ALL_SHAPES, groups, nullptr);
}

bool RaycastClosestHit(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float maxDistance,
                       PhysicsRayHit& out, uint32_t groups, int shapeType) {
  // A record per call: the casts run on the worker and the main thread.
  NxRaycastHit hit;
  NxShape* shape = RaycastClosest(origin, direction, maxDistance, hit, groups, shapeType);
  if (!shape) return false;
  // From here on the record is being filled, so a false result further down can leave it partly
  // written; its fields count only when the result is true.
  out.distance = hit.distance * 100.0f;
  out.point = D3DXVECTOR3(hit.worldImpact.x * 100.0f, hit.worldImpact.y * 100.0f, hit.worldImpact.z * 100.0f);
  out.normal = D3DXVECTOR3(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z);
  out.shapeGroup = shape->getGroup();
  out.material = hit.materialIndex;
  out.faceIndex = hit.faceID;
  out.faceTag = -1;
  NxActor& actor = shape->getActor();
  out.actorGroup = actor.getGroup();
  switch (out.actorGroup) {
    case kActorGroupTerrain: {
      const auto* part = static_cast<const TriangleMeshData*>(actor.userData);
      if (!part) return false;
      // The face index is checked against the count before either array is read: with 100
      // triangles, 99 is looked up and 100 gives -1 for both values.
      const bool inside = hit.faceID < part->triangleCount;
      out.gameMaterial = inside ? part->materials[hit.faceID] : -1;
      out.faceTag = inside ? part->faceTags[hit.faceID] : -1;
      out.owner = -1;
      break;
    }
    case kActorGroupGameBody:
    case kActorGroupRagdoll: {
      const auto* owner = static_cast<const GameObject*>(actor.userData);
      if (!owner) return false;
      out.gameMaterial = owner->surface;
      out.owner = owner->objIndex;
      break;
    }
    case kActorGroupMapModel: {
      const auto* record = static_cast<const MapModelActorRecord*>(actor.userData);
      if (!record) return false;
      out.gameMaterial = MapModelTextureMaterial(*record);
      out.owner = record->index;
      break;
    }
    default:
      out.owner = -1;
      out.gameMaterial = -1;
      break;
  }
  return true;
}
