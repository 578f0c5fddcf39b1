// Person ragdolls: one rigid body per marked bone of the person's model,
// joined to the parent bone's body by a six-axis joint whose settings come
// from the model's ".rgd" file. One row per person slot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "physics/ragdolls/RagdollPose.h"
#include "platform/physx/physx.h"

struct ModelRecord;

constexpr int kRagdollRowCount = 256;
// Shape collision groups of ragdoll bodies while kinematic and while simulated.
constexpr NxCollisionGroup kCollisionGroupKinematicRagdoll = 13;
constexpr NxCollisionGroup kCollisionGroupSimulatedRagdoll = 26;
// The actor's user data kind of a ragdoll body.
constexpr int32_t kRagdollLinkKind = 9;

// A ".rgd" file: a signed 32-bit count, then records of this size.
constexpr size_t kRagdollFileRecordSize = 204;
// A bone physics record of a model (one per bone) and the fields read here.
constexpr size_t kBonePhysicsRecordSize = 188;
namespace bone_physics {
constexpr size_t kHasBody = 0, kColliderKind = 1, kShapePosition = 4, kShapeAngles = 16, kHalfExtents = 28,
                 kRadius = 40, kHeight = 44, kMass = 48, kParent = 104, kJointed = 108, kBodyEntry = 112;
}
enum RagdollColliderKind : uint8_t { kColliderBox = 0, kColliderCylinder = 1, kColliderCapsule = 2, kColliderSphere = 3 };

// User data of a ragdoll body's actor, as the contact handlers read it.
struct RagdollBodyLink {
  int32_t kind = kRagdollLinkKind;
  int32_t person = -1;
  int32_t bone = -1;
  float value = 0.0f;
  int32_t spare = -1;
  float boneFactor = 1.0f;
  uint8_t material = 0;
  std::string modelName;
};

struct RagdollBody {
  uint8_t used = 0;
  uint8_t colliderKind = 0;
  int32_t modelIndex = 0;
  int32_t boneIndex = 0;
  float scale[3] = {1.0f, 1.0f, 1.0f};
  NxActor* actor = nullptr;
  NxActor* parentActor = nullptr;
  RagdollBodyLink* link = nullptr;
};

struct RagdollRecord {
  uint8_t active = 0;
  uint8_t secondFlag = 0;
  uint32_t bodyCount = 0;
  uint32_t jointCount = 0;
  std::vector<RagdollBody> bodies;
  std::vector<NxJoint*> joints;  // one slot per jointed bone, the first jointCount filled
  int32_t dropSmoke = -1;
};

// One record of a ".rgd" file.
struct RagdollJointSettings {
  int32_t bone = -1;
  NxD6JointDesc joint;
  NxVec3 axisAngles;  // degrees: x pitch, y yaw, z roll
  NxVec3 anchor;      // world, physics units
  uint8_t material = 0;
  float boneFactor = 1.0f;
  float matrix[16] = {};  // initial world matrix of the body, rows, position in cm
};

extern RagdollRecord RagdollRows[kRagdollRowCount];

// Appends one entry per record of the file; false (" not found ragdoll
// settings <name>") when it cannot be opened, false with a log line and
// nothing appended when the file is truncated or its count is out of range.
bool LoadRagdollSettings(std::vector<RagdollJointSettings*>& list, const char* fileName);
// Parses a ".rgd" image; false when it is malformed (nothing appended).
bool ParseRagdollSettings(const char* data, size_t size, const char* fileName,
                          std::vector<RagdollJointSettings*>& list);
// The collider shape of one bone (sizes in metres), or null with a log line.
NxShapeDesc* CreateRagdollShape(int kind, const ModelRecord* model, const NxVec3& halfExtents, float radius,
                                float height);
void BuildPersonRagdoll(int person, bool kinematic);
void ReleaseRagdollRow(int person);
bool ReleasePersonRagdoll(int person);
// Level start: clears every row and marks or builds the persons' ragdolls.
void InitRagdolls();
// Releases every row (level change, scene release).
void ReleaseRagdollRows();

// Control of a built ragdoll.
void ActivatePersonRagdoll(int person);
bool SetRagdollKinematic(int person, bool kinematic);
bool GetRagdollRootPosition(int person, float out[3]);
bool PushRagdollBone(int person, int bone, const float direction[3], float scale);
// Pushes the simulated (dynamic, not kinematic) body of the person's ragdoll
// nearest the point (centimetres) with the impulse; nothing without one.
void PushNearestRagdollBody(int person, const float impulse[3], const float point[3]);
void TakeBoneMatrixFromRagdoll(int person, int bone, float out[16]);
// The row's body entry of a model bone (from its bone physics record), -1 none.
int RagdollBodyEntryOfBone(const ModelRecord* model, int bone);
