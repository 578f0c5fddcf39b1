// Switching persons to their ragdolls, posing models from the bodies,
// reading the lying position and pushing single bones.
#include <cstring>

#include "physics/ragdolls/Ragdoll.h"
#include "physics/ragdolls/RagdollPose.h"
#include "core/PhysicsSwitch.h"
#include "persons/models/ModelDraw.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonTable.h"
#include "base/winapi/d3dx_math.h"

namespace {

// Null for a number outside either table or for an empty slot. The ragdoll limit is tested here as
// well, because callers index RagdollRows with the same number once they have a record.
PersonRecord* Person(int person) {
  return person >= 0 && person < kPersonTableSize && person < kRagdollRowCount ? PersonTable[person] : nullptr;
}
bool HasBodies(int person) { return person >= 0 && person < kRagdollRowCount && RagdollRows[person].bodyCount > 0; }

// The model the person is drawn with: its level of detail when one is chosen.
int32_t DrawnModel(const PersonRecord& p) {
  // Slot 0 is not looked up in LodModels: at level 0, or at a level out of range, the person's own
  // model is the drawn one.
  if (p.CurrentLod > 0 && p.CurrentLod < kPersonLodSlots) return p.LodModels[p.CurrentLod];
  return p.modelIndex;
}

// Elements 12 to 14 are the translation row, so the box encloses bone origins and not the skin
// around them.
void GrowBounds(const float* m, float lo[3], float hi[3]) {
  for (int k = 0; k < 3; ++k) {
    lo[k] = std::min(lo[k], m[12 + k]);
    hi[k] = std::max(hi[k], m[12 + k]);
  }
}

// The product is built in a local matrix first, so out may share memory with a or b.
void Multiply(float* out, const float* a, const float* b) {
  D3DXMATRIX r;
  D3DXMatrixMultiply(&r, reinterpret_cast<const D3DXMATRIX*>(a), reinterpret_cast<const D3DXMATRIX*>(b));
  std::memcpy(out, &r, 64);
}

}  // namespace

bool RagdollBodyMatrix(const RagdollBody& body, float out[16]) {
  if (!body.actor) return false;
  const NxMat34 pose = body.actor->getGlobalPose();
  pose.M.getColumnMajorStride4(out);  // the physics columns become rows
  // The stride-4 copy fills three of every four floats, so the fourth column and the translation
  // row are set by hand. Metres become centimetres: 1.5 gives 150.
  out[3] = out[7] = out[11] = 0.0f;
  out[12] = pose.t.x * 100.0f;
  out[13] = pose.t.y * 100.0f;
  out[14] = pose.t.z * 100.0f;
  out[15] = 1.0f;
  // The scale is applied only when at least one component is zero. With (1, 1, 0) the third row
  // becomes 0 and the body is flattened, while (2, 2, 2) leaves the matrix unscaled.
  if (body.scale[0] == 0.0f || body.scale[1] == 0.0f || body.scale[2] == 0.0f)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) out[4 * r + c] *= body.scale[r];
  return true;
}

// Gives -1 when the model is null, the bone is out of range or its record is not wholly inside
// BonePhysics. The number read from the record is not compared with any ragdoll row, so callers
// check it against theirs.
int RagdollBodyEntryOfBone(const ModelRecord* model, int bone) {
  if (!model || bone < 0 || uint32_t(bone) >= model->BoneCount ||
      (size_t(bone) + 1) * kBonePhysicsRecordSize > model->BonePhysics.size())
    return -1;
  int32_t entry;
  // The records are raw bytes, so the entry is copied out and needs no alignment.
  std::memcpy(&entry, model->BonePhysics.data() + size_t(bone) * kBonePhysicsRecordSize + bone_physics::kBodyEntry,
              sizeof entry);
  return entry;
}

void ActivatePersonRagdoll(int person) {
  PersonRecord* p = Person(person);
  if (!p) return;
  // A person barred from ragdolls leaves here before any ragdoll state is touched.
  if (PersonNoRagdoll(person)) {
    SetPersonDying(person, false);
    return;
  }
  const int32_t base = p->modelIndex, drawn = DrawnModel(*p);
  // The build has to come before bodyCount is read, as the count decides whether the models are
  // posed from the ragdoll. With physics off nothing is built and the count already in the row
  // decides.
  if (PhysicsEnabled()) BuildPersonRagdoll(person, false);
  RagdollRecord& row = RagdollRows[person];
  const uint8_t poseByte = row.bodyCount > 0 ? 1 : 0;
  SetPersonRagdollActive(person, poseByte);
  if (!poseByte) SetPersonRagdollAvailable(person, false);
  // The base and the drawn model both get the flag; they are the same model when no level of
  // detail is chosen.
  ModelPassStateOf(base).PoseFromRagdoll = poseByte;
  ModelPassStateOf(drawn).PoseFromRagdoll = poseByte;
  // Both flags are cleared so that the bodies touch the world and are also pushed back by it.
  if (PhysicsEnabled())
    for (RagdollBody& b : row.bodies)
      if (b.actor) {
        b.actor->clearActorFlag(NX_AF_DISABLE_COLLISION);
        b.actor->clearActorFlag(NX_AF_DISABLE_RESPONSE);
      }
  row.active = 1;
  row.secondFlag = 1;
}

// False means nothing was changed. Bodies without an actor are skipped and do not turn the answer
// to false.
bool SetRagdollKinematic(int person, bool kinematic) {
  if (!PhysicsEnabled() || person >= PersonCount || !Person(person) || !HasBodies(person)) return false;
  for (RagdollBody& b : RagdollRows[person].bodies) {
    if (!b.actor) continue;
    if (kinematic)
      b.actor->raiseBodyFlag(NX_BF_KINEMATIC);
    else
      b.actor->clearBodyFlag(NX_BF_KINEMATIC);
    // The collision group belongs to the shape, not the actor, so each shape has to follow the
    // switch or it would go on colliding by the rules of the old mode.
    const NxU32 n = b.actor->getNbShapes();
    NxShape* const* shapes = b.actor->getShapes();
    for (NxU32 i = 0; i < n; ++i)
      shapes[i]->setGroup(kinematic ? kCollisionGroupKinematicRagdoll : kCollisionGroupSimulatedRagdoll);
  }
  return true;
}

// Leaves out untouched when the bone has no usable body, so the caller's earlier contents remain
// and must be meaningful.
void TakeBoneMatrixFromRagdoll(int person, int bone, float out[16]) {
  const PersonRecord* p = Person(person);
  if (!p || !HasBodies(person)) return;
  const RagdollRecord& row = RagdollRows[person];
  const int entry = RagdollBodyEntryOfBone(GetModel(p->modelIndex), bone);
  // The entry is tested against both bodyCount and the size of bodies, because the two are
  // separate values and the index must be valid for the container.
  if (entry < 0 || uint32_t(entry) >= row.bodyCount || size_t(entry) >= row.bodies.size()) return;
  RagdollBodyMatrix(row.bodies[size_t(entry)], out);
}

// Works in two passes: bones with a body are placed first, then the rest are hung on their parents
// in BoneOrder. If either model is missing, the position is returned unchanged and nothing is
// posed.
float* PoseModelFromRagdoll(int person) {
  PersonRecord* p = Person(person);
  if (!p) return nullptr;
  ModelRecord* b = GetModel(p->modelIndex);
  ModelRecord* d = GetModel(DrawnModel(*p));
  if (!b || !d) return p->position;
  constexpr int kTakenFlags = 512;
  // The box starts inside out, so the first bone sets both corners.
  float lo[3] = {1e8f, 1e8f, 1e8f}, hi[3] = {-1e8f, -1e8f, -1e8f};
  bool taken[kTakenFlags] = {};
  const uint32_t drawnBones = std::min<uint32_t>(d->BoneCount, uint32_t(d->Bones.size()));
  ModelPose& pose = d->Pose;
  if (pose.BoneWorldMatrices.size() < size_t(drawnBones) * 16) pose.BoneWorldMatrices.resize(size_t(drawnBones) * 16);
  if (pose.SkinMatrixArray.size() < size_t(drawnBones) * 16) pose.SkinMatrixArray.resize(size_t(drawnBones) * 16);
  // A level out of range falls back to map 0, matching DrawnModel, which then picks the base
  // model.
  const int lod = p->CurrentLod >= 0 && p->CurrentLod < kPersonLodSlots ? p->CurrentLod : 0;
  const uint32_t records = uint32_t(std::min<size_t>(b->BoneCount, b->BonePhysics.size() / kBonePhysicsRecordSize));
  // Here i counts bones of the base model, which owns the physics records, and j is the matching
  // bone of the drawn model. A bone that the chosen level lacks is skipped.
  for (uint32_t i = 0; i < records && i < uint32_t(kPersonBoneSlots); ++i) {
    if (b->BonePhysics[size_t(i) * kBonePhysicsRecordSize + bone_physics::kHasBody] == 0) continue;
    const int32_t j = p->BaseToLodBones[lod][i];
    if (j < 0 || uint32_t(j) >= drawnBones || j >= kTakenFlags) continue;
    // Marked so that the second pass does not replace the body's matrix with one derived from the
    // parent.
    taken[j] = true;
    float* bone = &pose.BoneWorldMatrices[size_t(j) * 16];
    TakeBoneMatrixFromRagdoll(person, int(i), bone);
    // With row vectors the left matrix acts first: the skin offset, then the bone's world matrix.
    Multiply(&pose.SkinMatrixArray[size_t(j) * 16], d->Bones[size_t(j)].skinOffset, bone);
    GrowBounds(bone, lo, hi);
  }
  // This pass needs BoneOrder to list parents before their children, since a child reads its
  // parent's finished world matrix.
  for (size_t k = 0; k < d->BoneOrder.size(); ++k) {
    const int32_t j = d->BoneOrder[k];
    if (j < 0 || uint32_t(j) >= drawnBones || (j < kTakenFlags && taken[j])) continue;
    float* bone = &pose.BoneWorldMatrices[size_t(j) * 16];
    const int32_t parent = d->Bones[size_t(j)].parent;
    // The first bone in the order, and one without a valid parent, keeps the world matrix it
    // already holds; its skin matrix and the bounds are still updated from that.
    if (k != 0 && parent >= 0 && uint32_t(parent) < drawnBones)
      Multiply(bone, d->Bones[size_t(j)].bind, &pose.BoneWorldMatrices[size_t(parent) * 16]);
    Multiply(&pose.SkinMatrixArray[size_t(j) * 16], d->Bones[size_t(j)].skinOffset, bone);
    GrowBounds(bone, lo, hi);
  }
  for (int k = 0; k < 3; ++k) {
    pose.BoundsMin[k] = lo[k];
    pose.BoundsMax[k] = hi[k];
    b->Position[k] = d->Position[k] = 0.0f;
    p->position[k] = 0.0f;
  }
  return p->position;
}

// The root is the first bone in the base model's BoneOrder, found through its body entry. On
// false, out is not written.
bool GetRagdollRootPosition(int person, float out[3]) {
  const PersonRecord* p = Person(person);
  if (!PhysicsEnabled() || person >= PersonCount || !p || !HasBodies(person) || p->modelIndex == -1) return false;
  const ModelRecord* model = GetModel(p->modelIndex);
  if (!model || model->BoneOrder.empty() || model->BoneOrder[0] == -1) return false;
  const RagdollRecord& row = RagdollRows[person];
  const int entry = RagdollBodyEntryOfBone(model, model->BoneOrder[0]);
  if (entry < 0 || uint32_t(entry) >= row.bodyCount || size_t(entry) >= row.bodies.size()) return false;
  const NxActor* actor = row.bodies[size_t(entry)].actor;
  if (!actor) return false;
  const NxVec3 at = actor->getGlobalPosition() * 100.0f;
  out[0] = at.x;
  out[1] = at.y;
  out[2] = at.z;
  return true;
}

// The point is in centimetres and is converted to metres for the SDK; the impulse is passed as it
// is.
void PushNearestRagdollBody(int person, const float impulse[3], const float point[3]) {
  if (person < 0 || person >= kRagdollRowCount) return;
  const NxVec3 at(point[0] * 0.01f, point[1] * 0.01f, point[2] * 0.01f);
  NxActor* nearest = nullptr;
  float best = 0.0f;
  for (const RagdollBody& body : RagdollRows[person].bodies) {
    NxActor* actor = body.actor;
    // Static and kinematic actors do not answer to impulses, so they must not win the search over
    // a body that can move.
    if (!actor || !actor->isDynamic() || actor->readBodyFlag(NX_BF_KINEMATIC)) continue;
    // Squared distances order the bodies just as true ones would, without a square root.
    const float d = (actor->getGlobalPosition() - at).magnitudeSquared();
    if (!nearest || d < best) {
      nearest = actor;
      best = d;
    }
  }
  // The impulse acts at the given point and not at the body's centre, so it can also make the body
  // spin.
  if (nearest) nearest->addForceAtPos(NxVec3(impulse[0], impulse[1], impulse[2]), at, NX_IMPULSE, true);
}

// True says that the person has a ragdoll to address, not that an impulse was applied: a body that
// cannot be pushed gives true as well.
bool PushRagdollBone(int person, int bone, const float direction[3], float scale) {
  const PersonRecord* p = Person(person);
  if (!PhysicsEnabled() || person >= PersonCount || !p || !HasBodies(person) || p->modelIndex == -1 || bone == -1)
    return false;
  const RagdollRecord& row = RagdollRows[person];
  int entry = RagdollBodyEntryOfBone(GetModel(p->modelIndex), bone);
  // A bone without a valid body of its own passes the push to body 0.
  if (entry < 0 || uint32_t(entry) >= row.bodyCount || size_t(entry) >= row.bodies.size()) entry = 0;
  NxActor* actor = row.bodies[size_t(entry)].actor;
  if (!actor || !actor->isDynamic() || actor->readBodyFlag(NX_BF_KINEMATIC)) return true;
  actor->addForce(NxVec3(direction[0], direction[1], direction[2]) * scale, NX_IMPULSE, true);
  return true;
}
