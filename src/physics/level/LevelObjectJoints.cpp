/*
 * Decodes the joint records of level objects into links and turns them into physics joints between
 * the objects' bodies. A record keeps each field as its own array, so a link is gathered from, or
 * scattered to, the byte offsets below. MarkLinkedNakModels notes which rows are linked to another
 * row; createNakModelJoints walks the same records, places each joint from the stored placement of
 * a row and hands it to the scene. The bodies must exist before that, because a row without an
 * actor gets no joints of its own.
 */
#include "physics/level/LevelObjectJoints.h"

#include <cmath>
#include <cstring>

#include "physics/bodies/DynamicBody.h"
#include "physics/Physics.h"
#include "base/winapi/d3dx_math.h"
#include "world/NakModel.h"

// One byte per level object row: 255 when a link between objects names the row at either end,
// otherwise 0. Rebuilt whole by MarkLinkedNakModels.
std::vector<uint8_t> NakModelJointMarks;

namespace {

// Field offsets in the joint set-up record, one array of 128 per field.
constexpr size_t kUsed = 0;           // byte
constexpr size_t kToWorld = 128;      // byte
constexpr size_t kBreakable = 256;    // byte
constexpr size_t kKind = JointSetup::kJointKinds;          // byte (640)
// Four-byte fields step by 4 per slot and three-float fields by 12: the target of slot 5 is at 768
// + 20 = 788, its anchor at 5376 + 60 = 5436.
constexpr size_t kTarget = 768;       // int32
constexpr size_t kLowLimit = 1280;    // float, degrees
constexpr size_t kHighLimit = 1792;   // float, degrees
constexpr size_t kAxisRotation = JointSetup::kFirstAngles;  // 3 floats (2304)
constexpr size_t kMotor = JointSetup::kSecondAngles;        // 3 floats (3840)
constexpr size_t kAnchor = 5376;      // 3 floats, engine units
constexpr size_t kSwingLimit = 6912;  // float, degrees
constexpr size_t kBreakForce = 7424;  // 3 floats, the first used
constexpr size_t kBreakTorque = 8960; // 3 floats, the first used
static_assert(kBreakTorque + 128 * 12 <= sizeof(JointSetup), "link fields fit the record");

constexpr float kDegrees = 0.017453292f;

template <typename T>
T Get(const JointSetup& s, size_t offset) {
  T v;
  // Copied with memcpy because the record is plain bytes, and reading them through a cast pointer
  // would break the aliasing rules.
  std::memcpy(&v, s.bytes + offset, sizeof v);
  return v;
}
template <typename T>
void Put(JointSetup& s, size_t offset, T v) {
  std::memcpy(s.bytes + offset, &v, sizeof v);
}

// The rotation of a level object's placement (row vectors, as D3DX).
D3DXMATRIX PlacementRotation(const NakModel& o) {
  D3DXMATRIX m;
  D3DXMatrixRotationYawPitchRoll(&m, o.placeYaw, o.placePitch, o.placeRoll);
  return m;
}

NxActor* BodyActor(Physics& world, int row) {
  GameDynamicBody* body = world.FindBodyOfRow(uint32_t(row));
  return body ? body->m_actor : nullptr;
}

void SetLimit(NxJointLimitDesc& limit, float degrees) {
  limit.value = degrees * kDegrees;
  limit.restitution = 0.0f;
  limit.hardness = 0.5f;
}

void SetSpring(NxSpringDesc& spring) {
  spring.spring = 0.0f;
  spring.damper = 1.0f;
  spring.targetValue = 0.0f;
}

}  // namespace

NakModelLink ReadNakModelLink(const JointSetup& s, int slot) {
  NakModelLink l;
  if (slot < 0 || slot >= kNakModelLinkSlots) return l;
  const size_t i = size_t(slot);
  l.used = s.bytes[kUsed + i];
  l.toWorld = s.bytes[kToWorld + i];
  l.breakable = s.bytes[kBreakable + i];
  l.jointType = s.bytes[kKind + i];
  l.target = Get<int32_t>(s, kTarget + 4 * i);
  l.lowLimit = Get<float>(s, kLowLimit + 4 * i);
  l.highLimit = Get<float>(s, kHighLimit + 4 * i);
  l.swingLimit = Get<float>(s, kSwingLimit + 4 * i);
  l.breakForce = Get<float>(s, kBreakForce + 12 * i);
  l.breakTorque = Get<float>(s, kBreakTorque + 12 * i);
  for (size_t k = 0; k < 3; ++k) {
    l.axisRotation[k] = Get<float>(s, kAxisRotation + 12 * i + 4 * k);
    l.motor[k] = Get<float>(s, kMotor + 12 * i + 4 * k);
    l.anchor[k] = Get<float>(s, kAnchor + 12 * i + 4 * k);
  }
  return l;
}

// Mirror of ReadNakModelLink. Of the break force and torque just the first float is written; the
// other two keep their bytes. A slot out of range changes nothing.
void WriteNakModelLink(JointSetup& s, int slot, const NakModelLink& l) {
  if (slot < 0 || slot >= kNakModelLinkSlots) return;
  const size_t i = size_t(slot);
  s.bytes[kUsed + i] = l.used;
  s.bytes[kToWorld + i] = l.toWorld;
  s.bytes[kBreakable + i] = l.breakable;
  s.bytes[kKind + i] = l.jointType;
  Put(s, kTarget + 4 * i, l.target);
  Put(s, kLowLimit + 4 * i, l.lowLimit);
  Put(s, kHighLimit + 4 * i, l.highLimit);
  Put(s, kSwingLimit + 4 * i, l.swingLimit);
  Put(s, kBreakForce + 12 * i, l.breakForce);
  Put(s, kBreakTorque + 12 * i, l.breakTorque);
  for (size_t k = 0; k < 3; ++k) {
    Put(s, kAxisRotation + 12 * i + 4 * k, l.axisRotation[k]);
    Put(s, kMotor + 12 * i + 4 * k, l.motor[k]);
    Put(s, kAnchor + 12 * i + 4 * k, l.anchor[k]);
  }
}

void MarkLinkedNakModels() {
  const size_t count = NakModels.rows.size();
  NakModelJointMarks.assign(count, 0);
  for (size_t j = 0; j < count && j < NakModels.jointSetups.size(); ++j) {
    for (int m = 0; m < kNakModelLinkSlots; ++m) {
      const NakModelLink link = ReadNakModelLink(NakModels.jointSetups[j], m);
      // A link to the world has no second object, so it marks no row.
      if (!link.used || link.toWorld) continue;
      NakModelJointMarks[j] = 255;
      if (link.target >= 0 && size_t(link.target) < count) NakModelJointMarks[size_t(link.target)] = 255;
    }
  }
}

namespace {
// The two ends may come in either order, and a null b matches a joint to the world. The scene has
// a single joint iterator, so it is rewound before the walk.
bool JointBetween(NxScene& scene, const NxActor* a, const NxActor* b) {
  bool found = false;
  scene.resetJointIterator();
  while (NxJoint* joint = scene.getNextJoint()) {
    NxActor* ends[2] = {nullptr, nullptr};
    joint->getActors(&ends[0], &ends[1]);
    if ((ends[0] == a && ends[1] == b) || (ends[0] == b && ends[1] == a)) found = true;
  }
  return found;
}
}  // namespace

// False means there is no scene; links that cannot be built are passed over and the result is
// still true. With onlyMissing, a pair already joined by any joint is skipped, whichever slot made
// it.
bool Physics::createNakModelJoints(bool onlyMissing) {
  if (!m_scene) return false;
  const size_t count = NakModels.rows.size();
  for (size_t l = 0; l < count && l < NakModels.jointSetups.size(); ++l) {
    NxActor* own = BodyActor(*this, int(l));
    if (!own) continue;
    for (int m = 0; m < kNakModelJointSlots; ++m) {
      const NakModelLink link = ReadNakModelLink(NakModels.jointSetups[l], m);
      if (!link.used || link.target < 0 || size_t(link.target) >= count) continue;
      // Anchor and axis are given in the frame of the target's placement, or of the link's own row
      // when it goes to the world.
      const size_t frame = link.toWorld ? l : size_t(link.target);
      NxActor* second = link.toWorld ? nullptr : BodyActor(*this, link.target);
      if (onlyMissing && JointBetween(*m_scene, own, second)) continue;
      if (l < GameBodies.size() && GameBodies[l].actor) GameBodies[l].jointed = 1;
      const NakModel& f = NakModels.rows[frame];
      const D3DXMATRIX rotation = PlacementRotation(f);
      const D3DXVECTOR3 anchorLocal(link.anchor[0], link.anchor[1], link.anchor[2]);
      D3DXVECTOR3 anchor;
      // Rotates without translating; the row's position is added next and the sum goes to metres.
      // Anchor (0, 100, 0) on an unrotated row at (200, 0, 0) gives (2, 1, 0).
      D3DXVec3TransformNormal(&anchor, &anchorLocal, &rotation);
      const NxVec3 globalAnchor((anchor.x + f.position[0]) * 0.01f, (anchor.y + f.position[1]) * 0.01f,
                                (anchor.z + f.position[2]) * 0.01f);
      NxVec3 globalAxis(0, 1, 0);
      if (link.jointType == 1 || link.jointType == 2) {
        D3DXMATRIX slotRotation;
        // The stored order is pitch, yaw, roll while D3DX takes yaw first, hence index 1 before 0.
        // These angles are used as radians, unlike the limits, which are in degrees.
        D3DXMatrixRotationYawPitchRoll(&slotRotation, link.axisRotation[1], link.axisRotation[0],
                                       link.axisRotation[2]);
        const D3DXVECTOR3 up(0, 1, 0);
        D3DXVECTOR3 inSlot, axis;
        D3DXVec3TransformNormal(&inSlot, &up, &slotRotation);
        D3DXVec3TransformNormal(&axis, &inSlot, &rotation);
        globalAxis = NxVec3(axis.x, axis.y, axis.z);
        globalAxis.normalize();
      }
      NxFixedJointDesc fixed;
      NxSphericalJointDesc spherical;
      NxRevoluteJointDesc revolute;
      NxJointDesc* desc = nullptr;
      switch (link.jointType) {
        case 0:
          desc = &fixed;
          break;
        case 1:
          spherical.flags = NX_SJF_TWIST_LIMIT_ENABLED | NX_SJF_SWING_LIMIT_ENABLED | NX_SJF_TWIST_SPRING_ENABLED |
                            NX_SJF_SWING_SPRING_ENABLED;
          SetLimit(spherical.twistLimit.low, link.lowLimit);
          SetLimit(spherical.twistLimit.high, link.highLimit);
          SetLimit(spherical.swingLimit, link.swingLimit);
          SetSpring(spherical.twistSpring);
          SetSpring(spherical.swingSpring);
          spherical.projectionDistance = 0.15f;
          spherical.projectionMode = NX_JPM_POINT_MINDIST;
          desc = &spherical;
          break;
        case 2:
          revolute.flags = 0;
          // A range of -180 to 180 is a full turn and gets no limit; -90 to 90 is limited to about
          // -1.571 and 1.571 radians.
          if (!(std::fabs(link.lowLimit + 180.0f) < 0.001f && std::fabs(link.highLimit - 180.0f) < 0.001f)) {
            revolute.flags |= NX_RJF_LIMIT_ENABLED;
            SetLimit(revolute.limit.low, link.lowLimit);
            SetLimit(revolute.limit.high, link.highLimit);
          }
          revolute.flags |= NX_RJF_SPRING_ENABLED;
          SetSpring(revolute.spring);
          if (link.motor[0] != 0.0f) {
            revolute.flags |= NX_RJF_MOTOR_ENABLED;
            revolute.motor.velTarget = link.motor[0];
            revolute.motor.maxForce = link.motor[1];
            revolute.motor.freeSpin = static_cast<int>(link.motor[2]) != 0;
          }
          revolute.projectionDistance = 0.15f;
          revolute.projectionAngle = 0.0872f;
          revolute.projectionMode = NX_JPM_POINT_MINDIST;
          desc = &revolute;
          break;
        default:
          // Continues the slot loop, so a link of another kind makes no joint.
          continue;
      }
      desc->actor[0] = own;
      desc->actor[1] = second;
      // Needs the actors set above: the helper converts the world-space anchor, and the next call
      // the axis, into each actor's local frame.
      NxGetUtilLib()->NxJointDesc_SetGlobalAnchor(*desc, globalAnchor);
      NxGetUtilLib()->NxJointDesc_SetGlobalAxis(*desc, globalAxis);
      if (!desc->isValid()) continue;
      NxJoint* joint = m_scene->createJoint(*desc);
      // A joint not marked breakable keeps the PhysX default, which does not break. A stored force
      // of 500 is passed as 5.
      if (joint && link.breakable) joint->setBreakable(link.breakForce * 0.01f, link.breakTorque * 0.01f);
    }
  }
  return true;
}
