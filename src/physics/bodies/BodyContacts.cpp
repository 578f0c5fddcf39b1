#include "physics/bodies/BodyContacts.h"

#include <cmath>
#include <unordered_map>

#include "base/log/LogMgr.h"
#include "physics/bodies/ActorShapeUtils.h"
#include "physics/bodies/DynamicBody.h"
#include "physics/Physics.h"
#include "physics/PhysicsHooks.h"
#include "persons/models/ModelTable.h"
#include "world/NakModel.h"
#include "world/NakModelMotion.h"

std::vector<NakModelImpact> NakModelImpacts;
int (*BodyHitSoundPlayer)(const float position[3], int material, int variant, int bank) = PlayMaterialHitSound;

namespace {

// Contact-pair event bits that count as touching.
constexpr NxU32 kTouchEvents = NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_TOUCH;
// Squared normal force (N^2) a contact must exceed to be examined.
constexpr float kImpactForceSquared = 10000.0f;
// Cosine between the contact normal and the point velocity, and the
// squared point speed (m^2/s^2), that make an impact.
constexpr float kImpactCosine = 0.17f;
constexpr float kImpactSpeedSquared = 1.0f;
// Damage per m/s of point speed; smaller damage is dropped.
constexpr float kDamagePerSpeed = 7.0f;
constexpr float kMinimumDamage = 40.0f;

NakModel* LevelObject(int32_t row) { return row >= 0 ? GetNakModel(row) : nullptr; }

}  // namespace

NakModelImpact* GetNakModelImpact(int32_t row) {
  if (row < 0 || static_cast<size_t>(row) >= NakModels.rows.size()) return nullptr;
  if (static_cast<size_t>(row) >= NakModelImpacts.size()) NakModelImpacts.resize(NakModels.rows.size());
  return &NakModelImpacts[row];
}

void ClearNakModelImpact(int32_t row) {
  if (row >= 0 && static_cast<size_t>(row) < NakModelImpacts.size()) NakModelImpacts[row].reported = 0;
}

void ReleaseShapeAttachments(NxActor* actor) {
  if (!actor) return;
  const NxU32 count = actor->getNbShapes();
  NxShape* const* shapes = actor->getShapes();
  for (NxU32 i = 0; i < count; ++i) {
    delete static_cast<ShapeAttachment*>(shapes[i]->userData);
    shapes[i]->userData = nullptr;
  }
}

void GameDynamicBody::onContactNotify(NxActor* otherActor, NxContactPair& pair, NxU32 events) {
  Physics* world = GetPhysics();
  if (world && world->m_traceContacts && m_actor && otherActor) {
    const char* mine = m_actor->getName();
    const char* theirs = otherActor->getName();
    ENGINE_LOG(3, "onContactNotify [%s] with [%s]", mine ? mine : "", theirs ? theirs : "");
  }
  if (!m_actor || !m_gameObject || !m_actor->isDynamic() || !(events & kTouchEvents)) return;
  const int32_t kind = m_gameObject->kind;
  if ((kind == kBodyLevelObject || kind == kBodyCrackPiece) && m_impactsEnabled) HandleImpact(otherActor, pair, events);
}

bool GameDynamicBody::IsImpactReported() const {
  if (m_gameObject->kind == kBodyCrackPiece) return false;
  const NakModelImpact* impact = GetNakModelImpact(m_gameObject->objIndex);
  return !impact || impact->reported;
}

void GameDynamicBody::HandleImpact(NxActor* otherActor, NxContactPair& pair, NxU32 events) {
  if (!otherActor || otherActor->getDominanceGroup() == 0 || !(events & kTouchEvents)) return;
  if (pair.sumNormalForce.magnitudeSquared() <= kImpactForceSquared) return;
  if (IsImpactReported()) return;
  // The patch normal points from the pair's second shape to its first: into
  // this body when it is the first. The reports come after the step, so a
  // hard hit shows as the point moving away from the other body along it;
  // turned for a body that is the pair's second, so both orders count.
  const float intoThis = pair.actors[0] == m_actor ? 1.0f : -1.0f;
  // The points are tested in stream order; their velocities are fetched in
  // batches, one layer call for all the points of a usual pair.
  constexpr NxU32 kBatch = 8;
  NxVec3 points[kBatch], normals[kBatch], velocities[kBatch];
  NxU32 queued = 0;
  // Tests the queued points in order; true (with the impact handled) at the
  // first that is an impact.
  auto testQueued = [&]() {
    m_actor->getPointVelocities(points, queued, velocities);
    const NxU32 n = queued;
    queued = 0;
    for (NxU32 i = 0; i < n; ++i) {
      const NxVec3& v = velocities[i];
      const float s = v.magnitudeSquared();
      const float len = std::sqrt(s);
      const NxVec3 dir = len > 0.0f ? v * (1.0f / len) : v;
      if (normals[i].dot(dir) > kImpactCosine && s > kImpactSpeedSquared) {
        ReportImpact();
        if (m_canDamage) ApplyImpactDamage(otherActor, s);
        return true;
      }
    }
    return false;
  };
  NxContactStreamIterator it(pair.stream);
  while (it.goNextPair()) {
    while (it.goNextPatch()) {
      const NxVec3 normal = it.getPatchNormal() * intoThis;
      while (it.goNextPoint()) {
        points[queued] = it.getPoint();
        normals[queued] = normal;
        if (++queued == kBatch && testQueued()) return;
      }
    }
  }
  if (queued > 0) testQueued();
}

void GameDynamicBody::ReportImpact() {
  if (!m_actor || !m_gameObject) return;
  const NxVec3 p = m_actor->getGlobalPosition() * 100.0f;
  const float position[3] = {p.x, p.y, p.z};
  const int material = GetActorShapeMaterial(m_actor, 0);
  if (m_gameObject->kind == kBodyCrackPiece) {
    const ModelRecord* piece = GetModel(m_gameObject->modelIndex);
    if (BodyHitSoundPlayer) BodyHitSoundPlayer(position, material, 0, piece ? piece->WeightClass : 0);
    return;
  }
  if (m_gameObject->kind != kBodyLevelObject) return;
  NakModelImpact* impact = GetNakModelImpact(m_gameObject->objIndex);
  const NakModel* o = LevelObject(m_gameObject->objIndex);
  if (!impact || !o) return;
  for (int k = 0; k < 3; ++k) impact->position[k] = position[k];
  impact->material = static_cast<uint16_t>(material);
  impact->reported = 1;
  if (o->motionKind == 0 && GetPhysicsHooks().postNoise) GetPhysicsHooks().postNoise(position, kImpactNoiseRadius);
}

void GameDynamicBody::ApplyImpactDamage(NxActor* otherActor, float speedSquared) {
  if (!otherActor || !m_gameObject) return;
  if (otherActor->isDynamic() && !otherActor->readBodyFlag(NX_BF_KINEMATIC)) return;
  const float damage = kDamagePerSpeed * std::sqrt(speedSquared);
  if (damage < kMinimumDamage || m_gameObject->kind != kBodyLevelObject) return;
  const int32_t row = m_gameObject->objIndex;
  if (row >= 0 && static_cast<size_t>(row) < NakModels.rows.size()) DamageNakModel(row, damage, false, 0.0f);
}

void GameDynamicBody::SetPush(const float vector[3]) {
  if (m_hasShapeAttachments) return;
  for (int k = 0; k < 3; ++k) m_push[k] = vector ? vector[k] : 0.0f;
}

bool GameDynamicBody::AttachTriggerColliders() {
  if (!m_actor || !m_gameObject || m_gameObject->kind != kBodyLevelObject) return false;
  const NakModel* o = LevelObject(m_gameObject->objIndex);
  // Moving objects carry attachment colliders, and so do objects whose
  // colliders follow the bones of their animation.
  if (!o || (o->motionKind == 0 && !o->shapesFollowBones)) return false;
  const ModelRecord* model = GetModel(o->model);
  if (!model) return false;
  const NxU32 shapeCount = m_actor->getNbShapes();
  NxShape* const* shapes = m_actor->getShapes();
  NxU32 i = 0;
  const uint32_t colliders = model->ColliderCount < kColliderCount ? model->ColliderCount : kColliderCount;
  for (uint32_t c = 0; c < colliders && i < shapeCount; ++c) {
    const ModelCollider& collider = model->Colliders[c];
    if (!collider.Enabled) continue;  // disabled slots make no shape
    if (collider.AttachmentPoint && collider.AttachmentSlot != -1 && !shapes[i]->userData) {
      auto* attachment = new ShapeAttachment;
      attachment->collider = &collider;
      shapes[i]->userData = attachment;
      if (collider.Trigger) shapes[i]->setFlag(NX_TRIGGER_ENABLE, true);
      m_hasShapeAttachments = true;
    }
    ++i;
  }
  return i > 0;
}

void GameDynamicBody::WakeNearbyBodies() {
  if (!m_actor) return;
  NxBox box;
  for (int k = 0; k < 3; ++k) {
    (&box.center.x)[k] = (m_bounds.min[k] + m_bounds.max[k]) * 0.5f * 0.01f;
    (&box.extents.x)[k] = (m_bounds.max[k] - m_bounds.min[k]) * 0.5f * 0.01f;
  }
  box.rot.id();
  if (!(box.extents.x >= 0.0f && box.extents.y >= 0.0f && box.extents.z >= 0.0f)) return;  // no bounds yet
  thread_local NxShape* found[10];
  const NxU32 n = m_actor->getScene().overlapOBBShapes(box, NX_DYNAMIC_SHAPES, 10, found, nullptr);
  for (NxU32 k = 0; k < n && k < 10; ++k) {
    NxActor& actor = found[k]->getActor();
    if (actor.isSleeping()) actor.wakeUp(0.4f);
  }
}

void PullAttachedBody(NxShape& triggerShape, NxShape& otherShape, NxTriggerFlag) {
  const auto* a = static_cast<const ShapeAttachment*>(triggerShape.userData);
  if (!a) return;
  const auto* owner = static_cast<const GameObject*>(otherShape.getActor().userData);
  GameDynamicBody* other = owner ? owner->body : nullptr;
  if (!other) return;
  // The pull passes on the trigger shape's motion of the last move (its
  // previous pose and the move's time); a shape that has not moved has a
  // divisor of 0 and pulls nothing.
  if (a->divisor > 0.0f && a->collider && a->collider->Pull) {
    const NxMat34 pose = triggerShape.getGlobalPose();
    const NxVec3 r = otherShape.getGlobalPosition();
    NxVec3 local;
    pose.multiplyByInverseRT(r, local);
    const NxVec3 q = a->localPose * local;
    const NxVec3 d = ((pose.M * local + pose.t) - q) * (1.1f / a->divisor);
    NxActor* actor = other->m_actor;
    if (d.magnitude() > 0.001f && std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z) && actor &&
        actor->isDynamic() && !actor->readBodyFlag(NX_BF_KINEMATIC))
      actor->addForce(d * 25.0f, NX_IMPULSE, true);
  }
  const float zero[3] = {0, 0, 0};
  other->SetPush(zero);
}

namespace {
// The shapes whose user data is a moving-trigger record (game-step thread).
std::unordered_map<const NxShape*, MovingTriggerRecord*>& MovingTriggers() {
  static std::unordered_map<const NxShape*, MovingTriggerRecord*> shapes;
  return shapes;
}
}  // namespace

void SetMovingTriggerRecord(NxShape& shape, MovingTriggerRecord* record) {
  if (record)
    MovingTriggers()[&shape] = record;
  else if (MovingTriggers().erase(&shape) == 0)
    return;  // the user data is someone else's
  shape.userData = record;
}

MovingTriggerRecord* MovingTriggerOf(const NxShape& shape) {
  const auto it = MovingTriggers().find(&shape);
  return it != MovingTriggers().end() && it->second == shape.userData ? it->second : nullptr;
}
