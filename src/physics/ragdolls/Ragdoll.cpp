/*
 * Turns the marked bones of a person's model into PhysX actors held together by six-axis joints,
 * and keeps them in one row per person slot. BuildPersonRagdoll drives the work: it empties the
 * row, reads the settings file, creates the bodies with shapes from CreateRagdollShape, then ties
 * children to parents. Bodies come before joints because a joint names two actors, and ClearRow
 * undoes this in reverse. A body's entry number is also written into the model's bone physics
 * record. Stored sizes and positions in centimetres are scaled by 0.01 for the scene.
 */
#include "physics/ragdolls/Ragdoll.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "base/log/LogMgr.h"
#include "physics/Physics.h"
#include "core/PhysicsSwitch.h"
#include "base/files/ResourceManager.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonTable.h"
#include "base/winapi/d3dx_math.h"
#include "effects/particles/EmitterInstances.h"

// Indexed by person slot. The pointers in a row are raw, so a filled row has to go through
// ClearRow; overwriting it directly would leak its actors, joints and links. A bodyCount of 0
// means there is no ragdoll.
RagdollRecord RagdollRows[kRagdollRowCount];

namespace {

const char kRagdollSource[] = ".\\ragdoll";
const char kBuildSource[] = ".\\Boxes\\ODEphisic";
constexpr float kDegToRad = 0.017453292f;
constexpr float kHalfPi = 1.5707964f;

void Log(int level, const std::string& text, const char* source) { LogWrite(level, text, source, 0); }

// Copies bytes instead of casting the pointer, since a field in a file or record buffer need not
// be aligned for T. There is no bounds check: the caller guarantees sizeof(T) readable bytes.
template <class T>
T ReadAt(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The file name wins over the Name array. strnlen stops at the array's size, so a name that fills
// it without a terminator is still read correctly.
std::string ModelName(const ModelRecord* model) {
  if (!model) return std::string();
  return model->file.empty() ? std::string(model->Name, strnlen(model->Name, sizeof model->Name)) : model->file;
}

// The bone physics records present: one per bone, as many as the data holds.
uint32_t PhysicsRecordCount(const ModelRecord* model) {
  // Integer division drops a partial last record: 400 bytes hold two records of 188, and the
  // remaining 24 bytes are ignored. PhysicsRecord does not check its index, so callers stay below
  // this count.
  const size_t stored = model->BonePhysics.size() / kBonePhysicsRecordSize;
  return uint32_t(stored < model->BoneCount ? stored : model->BoneCount);
}
const char* PhysicsRecord(const ModelRecord* model, uint32_t bone) {
  return reinterpret_cast<const char*>(model->BonePhysics.data()) + size_t(bone) * kBonePhysicsRecordSize;
}
float RecordFloat(const ModelRecord* model, uint32_t bone, size_t offset) {
  return ReadAt<float>(PhysicsRecord(model, bone) + offset);
}
bool HasBody(const ModelRecord* model, uint32_t bone) { return PhysicsRecord(model, bone)[bone_physics::kHasBody] != 0; }
bool IsJointed(const ModelRecord* model, uint32_t bone) {
  return PhysicsRecord(model, bone)[bone_physics::kJointed] != 0;
}

// The rotation R(yaw, pitch, roll) in the physics convention (columns are
// the rows of the row-vector matrix).
NxMat33 YawPitchRoll(float yaw, float pitch, float roll) {
  D3DXMATRIX r;
  D3DXMatrixRotationYawPitchRoll(&r, yaw, pitch, roll);
  NxMat33 m;
  // Stride 4 skips the fourth float of each D3DX row, so _11 to _13 become the first column, _21
  // to _23 the second and _31 to _33 the third.
  m.setColumnMajorStride4(&r._11);
  return m;
}

void ForEachShape(NxActor* actor, NxCollisionGroup group) {
  const NxU32 n = actor->getNbShapes();
  NxShape* const* shapes = actor->getShapes();
  for (NxU32 i = 0; i < n; ++i) shapes[i]->setGroup(group);
}

// Relies on the motion constants being consecutive. The raw file integer is tested here before it
// is cast to the enum.
bool ValidMotion(int32_t m) { return m >= NX_D6JOINT_MOTION_LOCKED && m <= NX_D6JOINT_MOTION_FREE; }

NxJointLimitSoftDesc ReadLimit(const char* p) {
  NxJointLimitSoftDesc l;
  l.value = ReadAt<float>(p);
  l.restitution = ReadAt<float>(p + 4);
  l.spring = ReadAt<float>(p + 8);
  l.damping = ReadAt<float>(p + 12);
  return l;
}

}  // namespace

// All or nothing: records gather in a local list that frees itself on an early return, and reach
// the caller's list only once the whole file has passed. The caller then owns the entries and has
// to delete them.
bool ParseRagdollSettings(const char* data, size_t size, const char* fileName,
                          std::vector<RagdollJointSettings*>& list) {
  const char* name = fileName ? fileName : "";
  if (!data || size < 4) {
    Log(3, LogFormat("ragdoll settings %s: file too short", name), kRagdollSource);
    return false;
  }
  const int32_t count = ReadAt<int32_t>(data);
  // The product is taken in 64 bits so that a huge count cannot wrap, and size - 4 cannot
  // underflow after the check above. A count of 3 needs 612 bytes after the header, 616 in total;
  // extra bytes at the end are accepted.
  if (count < 0 || uint64_t(count) * kRagdollFileRecordSize > size - 4) {
    Log(3, LogFormat("ragdoll settings %s: wrong record count %d", name, count), kRagdollSource);
    return false;
  }
  std::vector<std::unique_ptr<RagdollJointSettings>> parsed;
  for (int32_t i = 0; i < count; ++i) {
    const char* r = data + 4 + size_t(i) * kRagdollFileRecordSize;
    auto s = std::make_unique<RagdollJointSettings>();
    s->bone = ReadAt<int32_t>(r);
    int32_t motions[6];
    // The six motions fill bytes 4 to 27 of the record, directly before the first limit at 28.
    for (int k = 0; k < 6; ++k) {
      motions[k] = ReadAt<int32_t>(r + 4 + 4 * k);
      if (!ValidMotion(motions[k])) {
        Log(3, LogFormat("ragdoll settings %s: record %d has a wrong motion %d", name, i, motions[k]),
            kRagdollSource);
        return false;
      }
    }
    NxD6JointDesc& j = s->joint;
    j.xMotion = NxD6JointMotion(motions[0]);
    j.yMotion = NxD6JointMotion(motions[1]);
    j.zMotion = NxD6JointMotion(motions[2]);
    j.twistMotion = NxD6JointMotion(motions[3]);
    j.swing1Motion = NxD6JointMotion(motions[4]);
    j.swing2Motion = NxD6JointMotion(motions[5]);
    j.linearLimit = ReadLimit(r + 28);
    // The five limits take 16 bytes each, from 28 up to 108. The high twist limit is stored ahead
    // of the low one.
    j.twistLimit.high = ReadLimit(r + 44);
    j.twistLimit.low = ReadLimit(r + 60);
    j.swing1Limit = ReadLimit(r + 76);
    j.swing2Limit = ReadLimit(r + 92);
    s->axisAngles.set(ReadAt<float>(r + 108), ReadAt<float>(r + 112), ReadAt<float>(r + 116));
    s->anchor.set(ReadAt<float>(r + 120), ReadAt<float>(r + 124), ReadAt<float>(r + 128));
    s->material = uint8_t(r[132]);
    s->boneFactor = ReadAt<float>(r + 136);
    // The 64 matrix bytes start at 140 and end exactly at the record size of 204. The material is
    // a single byte at 132, so bytes 133 to 135 are not read.
    std::memcpy(s->matrix, r + 140, sizeof s->matrix);
    parsed.push_back(std::move(s));
  }
  for (auto& s : parsed) list.push_back(s.release());
  return true;
}

bool LoadRagdollSettings(std::vector<RagdollJointSettings*>& list, const char* fileName) {
  ResourceManager* resources = GetResourceManager();
  ResourceFile* f = resources && fileName ? resources->Open(fileName) : nullptr;
  if (!f) {
    Log(3, std::string(" not found ragdoll settings ") + (fileName ? fileName : ""), kRagdollSource);
    return false;
  }
  const bool ok = ParseRagdollSettings(f->GetBuffer(), f->GetSize(), fileName, list);
  // The parser has copied its values out, so no entry in the list points into the file buffer once
  // it is closed.
  ResourceManager::Close(f);
  return ok;
}

// A size of exactly zero is refused with a log line, while other sizes below the minimum are
// raised to it. The caller owns the returned description. A kind outside the enum gives null
// without logging.
NxShapeDesc* CreateRagdollShape(int kind, const ModelRecord* model, const NxVec3& halfExtents, float radius,
                                float height) {
  const std::string name = ModelName(model);
  const char* n = name.c_str();
  switch (kind) {
    case kColliderBox: {
      if (halfExtents.x == 0.0f || halfExtents.y == 0.0f || halfExtents.z == 0.0f) {
        Log(3, LogFormat("Wrong box collider from [%s] with x=%f,y=%f,z=%f", n, halfExtents.x, halfExtents.y,
                         halfExtents.z),
            kRagdollSource);
        return nullptr;
      }
      auto box = std::make_unique<NxBoxShapeDesc>();
      // These are half sizes in metres: a half extent of 0.02 becomes 0.1, making the box at least
      // 0.2 thick on that axis.
      box->dimensions.set(std::max(halfExtents.x, 0.1f), std::max(halfExtents.y, 0.1f), std::max(halfExtents.z, 0.1f));
      if (!box->isValid()) {
        Log(3, LogFormat("Wrong NxBoxShapeDesc createg from [%s]", n), kRagdollSource);
        return nullptr;
      }
      return box.release();
    }
    case kColliderCylinder:
      Log(3, LogFormat("Cylindrical collider not support in PhysX [%s]", n), kRagdollSource);
      return nullptr;
    case kColliderCapsule: {
      if (radius == 0.0f || height == 0.0f) {
        Log(3, LogFormat("Wrong capsule collider from [%s] with radius=%f,height=%f", n, radius, height),
            kRagdollSource);
        return nullptr;
      }
      auto capsule = std::make_unique<NxCapsuleShapeDesc>();
      capsule->radius = std::max(radius, 0.05f);
      // PhysX measures capsule height between the centres of the two end caps, so the full length
      // is height plus twice the radius: 0.2 with radius 0.05 gives 0.3.
      capsule->height = std::max(height, 0.05f);
      if (!capsule->isValid()) {
        Log(3, LogFormat("Wrong NxCapsuleShapeDesc createg from [%s]", n), kRagdollSource);
        return nullptr;
      }
      return capsule.release();
    }
    case kColliderSphere: {
      if (radius == 0.0f) {
        Log(3, LogFormat("Wrong sphere collider from [%s] with radius=%f", n, radius), kRagdollSource);
        return nullptr;
      }
      auto sphere = std::make_unique<NxSphereShapeDesc>();
      sphere->radius = std::max(radius, 0.05f);
      if (!sphere->isValid()) {
        Log(3, LogFormat("Wrong NxSphereShapeDesc createg from [%s]", n), kRagdollSource);
        return nullptr;
      }
      return sphere.release();
    }
    default:
      return nullptr;
  }
}

namespace {

// Half the thinnest size of a bone's shape (m): a body moving further than
// that in one step could pass through a thin floor or wall.
float HalfThickness(const NxShapeDesc& shape) {
  switch (shape.getType()) {
    case NX_SHAPE_BOX: {
      const NxVec3& d = static_cast<const NxBoxShapeDesc&>(shape).dimensions;
      return std::min(d.x, std::min(d.y, d.z));
    }
    // The caps only add length, so the radius is half the thinnest size whatever the height.
    case NX_SHAPE_CAPSULE:
      return static_cast<const NxCapsuleShapeDesc&>(shape).radius;
    case NX_SHAPE_SPHERE:
      return static_cast<const NxSphereShapeDesc&>(shape).radius;
    default:
      return 0.0f;
  }
}

// Creates the body of marked bone `bone`; null when its shape or actor is refused.
NxActor* CreateBoneBody(NxScene& scene, ModelRecord* model, uint32_t bone, const RagdollJointSettings* settings,
                        int person, bool kinematic, RagdollBodyLink** linkOut) {
  using namespace bone_physics;
  const char* rec = PhysicsRecord(model, bone);
  const uint8_t kind = uint8_t(rec[kColliderKind]);
  // A PhysX capsule lies along its local Y axis. The extra quarter turn lays it along Z when the
  // stored angles are all zero. These angles are used as radians, unlike the axis angles of the
  // settings file.
  const float pitch = ReadAt<float>(rec + kShapeAngles) - (kind == kColliderCapsule ? kHalfPi : 0.0f);
  const float yaw = ReadAt<float>(rec + kShapeAngles + 4), roll = ReadAt<float>(rec + kShapeAngles + 8);
  const NxVec3 half(ReadAt<float>(rec + kHalfExtents) * 0.01f, ReadAt<float>(rec + kHalfExtents + 4) * 0.01f,
                    ReadAt<float>(rec + kHalfExtents + 8) * 0.01f);
  std::unique_ptr<NxShapeDesc> shape(CreateRagdollShape(kind, model, half, ReadAt<float>(rec + kRadius) * 0.01f,
                                                        ReadAt<float>(rec + kHeight) * 0.01f));
  if (!shape) return nullptr;
  shape->localPose = NxMat34(YawPitchRoll(yaw, pitch, roll),
                             NxVec3(ReadAt<float>(rec + kShapePosition), ReadAt<float>(rec + kShapePosition + 4),
                                    ReadAt<float>(rec + kShapePosition + 8)) *
                                 0.01f);
  NxBodyDesc body;
  NxActorDesc desc;
  desc.body = &body;
  // The density is only there to make the description valid for a dynamic actor;
  // updateMassFromShapes below replaces the resulting mass with the one from the bone's record.
  desc.density = 0.0001f;
  desc.shapes.pushBack(shape.get());
  uint8_t material = 0;
  float boneFactor = 1.0f;
  // Without settings the body stays at the identity pose in the world origin, with material 0 and
  // bone factor 1.
  if (settings) {
    NxMat33 rotation;
    rotation.setColumnMajorStride4(settings->matrix);
    desc.globalPose = NxMat34(rotation, NxVec3(settings->matrix[12], settings->matrix[13], settings->matrix[14]) * 0.01f);
    material = settings->material;
    boneFactor = settings->boneFactor;
  }
  if (!desc.isValid()) return nullptr;
  NxActor* actor = scene.createActor(desc);
  if (!actor) return nullptr;
  if (actor->getNbShapes() > 0) actor->getShapes()[0]->setMaterial(material);
  actor->setName("ragdoll");
  actor->updateMassFromShapes(0.0f, RecordFloat(model, bone, kMass));
  ForEachShape(actor, kCollisionGroupKinematicRagdoll);
  // The link is reachable from both the actor's userData and the row's body entry. The row owns
  // it, and ClearRow deletes it after the actor has been released.
  auto* link = new RagdollBodyLink();
  link->person = person;
  link->bone = int32_t(bone);
  link->boneFactor = boneFactor;
  link->material = material;
  link->modelName = ModelName(model);
  actor->userData = link;
  actor->setGroup(kActorGroupRagdoll);
  // While these two flags are raised the body takes no part in contacts, whatever its collision
  // group.
  actor->raiseActorFlag(NX_AF_DISABLE_COLLISION);
  actor->raiseActorFlag(NX_AF_DISABLE_RESPONSE);
  actor->setLinearDamping(2.5f);
  actor->setAngularDamping(2.5f);
  // Bone bodies are light and small: one struck point-blank moves further
  // than its own thickness in a step and would pass through the floor, so
  // such fast steps are swept (continuous collision).
  actor->setCCDMotionThreshold(HalfThickness(*shape));
  if (kinematic) actor->raiseBodyFlag(NX_BF_KINEMATIC);
  actor->setDominanceGroup(3);
  *linkOut = link;
  return actor;
}

}  // namespace

// Returns with an empty row when the slot, person, model or marked bones are missing, or when the
// settings name a wrong bone. Once a model is found the person is marked unavailable, and becomes
// available again only after those checks pass. A settings file that fails to load is not fatal:
// bodies are still built, but none are jointed.
void BuildPersonRagdoll(int person, bool kinematic) {
  if (person < 0 || person >= kRagdollRowCount) return;
  ReleaseRagdollRow(person);
  const PersonRecord* p = PersonTable[person];
  if (!p || p->modelIndex == -1) return;
  ModelRecord* model = GetModel(p->modelIndex);
  if (!model) return;
  SetPersonRagdollAvailable(person, false);
  const uint32_t records = PhysicsRecordCount(model);
  uint32_t bodies = 0, jointed = 0;
  // Counting first lets the row's vectors be sized once, so entries can be addressed by number
  // from then on.
  for (uint32_t k = 0; k < records; ++k)
    if (HasBody(model, k)) {
      ++bodies;
      if (IsJointed(model, k)) ++jointed;
    }
  if (bodies == 0) return;
  const std::string modelName = ModelName(model);
  Log(2, LogFormat("create ragdoll [%s]", modelName.c_str()), kBuildSource);

  std::vector<RagdollJointSettings*> settings;
  // The name is cut at its first dot: "man.x" gives "man.rgd". Without a dot, find returns npos
  // and the whole name is kept.
  LoadRagdollSettings(settings, (modelName.substr(0, modelName.find('.')) + ".rgd").c_str());
  // Deletes the settings on each way out, including the refusal below. It holds a reference, so it
  // has to be declared after the list.
  struct Owned {
    std::vector<RagdollJointSettings*>& list;
    ~Owned() {
      for (RagdollJointSettings* s : list) delete s;
    }
  } owned{settings};
  // A settings record naming a bone the model does not have refuses the ragdoll.
  for (const RagdollJointSettings* s : settings)
    if (s->bone < 0 || uint32_t(s->bone) >= records) {
      Log(3, LogFormat("ragdoll settings of [%s]: wrong bone index %d, ragdoll refused", modelName.c_str(), s->bone),
          kRagdollSource);
      return;
    }
  // When several records name the same bone, the first one wins.
  auto settingsOf = [&](uint32_t bone) -> const RagdollJointSettings* {
    for (const RagdollJointSettings* s : settings)
      if (uint32_t(s->bone) == bone) return s;
    return nullptr;
  };

  SetPersonRagdollAvailable(person, true);
  RagdollRecord& row = RagdollRows[person];
  row.bodyCount = bodies;
  row.bodies.assign(bodies, RagdollBody());
  row.joints.assign(jointed, nullptr);

  // With a null scene the row is still sized and the entry numbers are still stored, but no actors
  // or joints are created.
  NxScene* scene = PhysicsEnabled() && GetPhysics() ? GetPhysics()->scene() : nullptr;
  std::vector<int32_t> entryOfBone(records, -1);
  uint32_t e = 0;
  for (uint32_t k = 0; k < records; ++k) {
    if (!HasBody(model, k)) continue;
    // Entries count marked bones only: if bones 0, 2 and 5 have bodies, they get entries 0, 1 and
    // 2.
    const uint32_t entry = e++;
    entryOfBone[k] = int32_t(entry);
    const int32_t stored = int32_t(entry);
    // The numbering depends only on the model's own marks, so a rebuild, or another person using
    // the same model, writes the same values.
    std::memcpy(model->BonePhysics.data() + size_t(k) * kBonePhysicsRecordSize + bone_physics::kBodyEntry, &stored,
                sizeof stored);
    if (!scene) continue;
    RagdollBody& b = row.bodies[entry];
    RagdollBodyLink* link = nullptr;
    b.actor = CreateBoneBody(*scene, model, k, settingsOf(k), person, kinematic, &link);
    // A refused body leaves its entry unused with a null actor, so the numbers of later entries do
    // not shift.
    if (!b.actor) continue;
    b.link = link;
    b.used = 1;
    b.modelIndex = p->modelIndex;
    b.colliderKind = uint8_t(PhysicsRecord(model, k)[bone_physics::kColliderKind]);
    b.boneIndex = int32_t(k);
  }
  // The parent of a jointed bone: its record's parent index, when that is a
  // bone of the model with a body entry.
  std::vector<int32_t> parentEntry(records, -1);
  // This is a separate pass because a parent may have a higher bone index than its child, and its
  // actor has to exist before it can be recorded.
  for (uint32_t k = 0; k < records; ++k) {
    if (entryOfBone[k] < 0 || !IsJointed(model, k)) continue;
    const int32_t parent = ReadAt<int32_t>(PhysicsRecord(model, k) + bone_physics::kParent);
    if (parent < 0 || uint32_t(parent) >= records || entryOfBone[size_t(parent)] < 0) continue;
    parentEntry[k] = entryOfBone[size_t(parent)];
    row.bodies[size_t(entryOfBone[k])].parentActor = row.bodies[size_t(parentEntry[k])].actor;
  }
  if (scene) {
    for (uint32_t k = 0; k < records; ++k) {
      if (entryOfBone[k] < 0 || parentEntry[k] < 0) continue;
      const RagdollJointSettings* s = settingsOf(k);
      NxActor* parentActor = row.bodies[size_t(parentEntry[k])].actor;
      NxActor* actor = row.bodies[size_t(entryOfBone[k])].actor;
      // A bone skipped here takes no joint slot, so the filled slots stay packed at the front and
      // jointCount can end up below the vector's size.
      if (!s || !parentActor || !actor || row.jointCount >= row.joints.size()) continue;
      NxD6JointDesc desc = s->joint;
      // The actors have to be set before the axis and anchor helpers run, because those convert
      // world values into each actor's local frame using its current pose.
      desc.actor[0] = parentActor;
      desc.actor[1] = actor;
      D3DXMATRIX r;
      // D3DX takes yaw, pitch, roll, hence the order y, x, z. Zero angles leave the axis pointing
      // straight down; a pitch of 90 degrees turns it from (0,-1,0) to (0,0,-1).
      D3DXMatrixRotationYawPitchRoll(&r, s->axisAngles.y * kDegToRad, s->axisAngles.x * kDegToRad,
                                     s->axisAngles.z * kDegToRad);
      const D3DXVECTOR3 down(0.0f, -1.0f, 0.0f);
      D3DXVECTOR3 axis;
      D3DXVec3TransformNormal(&axis, &down, &r);
      NxGetUtilLib()->NxJointDesc_SetGlobalAxis(desc, NxVec3(axis.x, axis.y, axis.z));
      // The anchor is already in physics units, so it is not scaled by 0.01 as the matrix position
      // is.
      NxGetUtilLib()->NxJointDesc_SetGlobalAnchor(desc, s->anchor);
      desc.projectionMode = NX_JPM_NONE;
      if (!desc.isValid()) continue;
      if (NxJoint* joint = scene->createJoint(desc)) row.joints[row.jointCount++] = joint;
    }
    // Bodies with the same parent never collide with each other.
    for (size_t a = 0; a < row.bodies.size(); ++a)
      for (size_t b = a + 1; b < row.bodies.size(); ++b) {
        const RagdollBody& x = row.bodies[a];
        const RagdollBody& y = row.bodies[b];
        // Bodies without a parent actor are left out, so two roots are not treated as siblings
        // merely because both pointers are null.
        if (x.actor && y.actor && x.parentActor && x.parentActor == y.parentActor)
          scene->setActorPairFlags(*x.actor, *y.actor, NX_IGNORE_PAIR);
      }
  }
}

namespace {

// Releases the row's joints and bodies (with the CCD skeleton of a body's
// shapes when asked), deletes the links and clears the row.
void ClearRow(RagdollRecord& row, bool releaseSkeletons) {
  Physics* world = GetPhysics();
  NxScene* scene = world ? world->scene() : nullptr;
  // Without a scene the joint and actor pointers are simply dropped, but the links are still
  // deleted below.
  if (scene) {
    for (uint32_t i = 0; i < row.jointCount && i < row.joints.size(); ++i)
      if (row.joints[i]) scene->releaseJoint(*row.joints[i]);
    for (RagdollBody& b : row.bodies) {
      if (!b.actor) continue;
      const NxU32 n = b.actor->getNbShapes();
      NxShape* const* shapes = b.actor->getShapes();
      NxCCDSkeleton* skeleton = nullptr;
      // Stops at the first skeleton it finds, then detaches the skeletons from all the actor's
      // shapes before releasing that one.
      for (NxU32 i = 0; releaseSkeletons && i < n && !skeleton; ++i) skeleton = shapes[i]->getCCDSkeleton();
      if (skeleton) {
        for (NxU32 i = 0; i < n; ++i) shapes[i]->setCCDSkeleton(nullptr);
        if (world->sdk()) world->sdk()->releaseCCDSkeleton(*skeleton);
      }
      scene->releaseActor(*b.actor);
    }
  }
  for (RagdollBody& b : row.bodies) delete b.link;
  // Resets the counts and the active flag too, so clearing an already empty row is harmless.
  row = RagdollRecord();
}

}  // namespace

// Leaves CCD skeletons and the person's own flags alone, and accepts slots beyond PersonCount.
void ReleaseRagdollRow(int person) {
  if (person >= 0 && person < kRagdollRowCount) ClearRow(RagdollRows[person], false);
}

// Unlike ReleaseRagdollRow, this also releases CCD skeletons and clears the person's active state.
// It returns false, changing nothing, for an empty row or a slot out of range.
bool ReleasePersonRagdoll(int person) {
  if (person < 0 || person >= PersonCount || person >= kRagdollRowCount || RagdollRows[person].bodyCount == 0)
    return false;
  ClearRow(RagdollRows[person], true);
  SetPersonRagdollActive(person, 0);
  return true;
}

void ReleaseRagdollRows() {
  for (int i = 0; i < kRagdollRowCount; ++i) ReleaseRagdollRow(i);
}

void InitRagdolls() {
  ReleaseRagdollRows();
  for (int i = 0; i < kRagdollRowCount && i < PersonCount; ++i) {
    const PersonRecord* p = PersonTable[i];
    if (!p || !p->inUse) continue;
    // With physics on, persons are only marked here and their rows stay empty until
    // BuildPersonRagdoll is called for them.
    if (PhysicsEnabled()) {
      SetPersonRagdollAvailable(i, true);
      continue;
    }
    BuildPersonRagdoll(i, false);
    // Loaded after the build, because the build clears the row first and would reset dropSmoke to
    // -1.
    if (RagdollRows[i].bodyCount > 0) RagdollRows[i].dropSmoke = LoadEmitterInstance("emitters/drop_smoke.emt");
  }
}

