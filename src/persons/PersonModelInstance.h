// The model instance of a drawn person: the bone buffers the animation
// writes and the drawing reads, the bone queries of scripts and game code,
// the scripted scale of one bone, the burn-away state and the weapon bones.
//
// Poses between threads: the game worker publishes a pose with PublishPose
// and the frame takes it with CopyPose; both hold the instance's pose lock,
// so a frame never reads a pose half written.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

struct ModelRecord;
struct PersonRecord;

constexpr int kPersonPartModels = 32;
constexpr int kPersonPartCandidates = 64;

struct PersonModelInstance {
  explicit PersonModelInstance(int personIndex);
  PersonModelInstance(const PersonModelInstance&) = delete;
  PersonModelInstance& operator=(const PersonModelInstance&) = delete;
  ~PersonModelInstance() { ReleaseBuffers(); }

  uint8_t Visible = 0;
  uint8_t PoseReady = 0;
  int32_t PersonIndex = -1;
  int32_t BaseModelIndex = -1;
  int32_t CurrentModelIndex = -1;
  float CameraDistance = 0;
  ModelRecord* CurrentModel = nullptr;
  PersonRecord* Person = nullptr;
  uint8_t Burning = 0;
  float BurnValue = 0;
  int32_t HasParts = 0;
  int32_t PartModels[kPersonPartModels];
  int32_t PartCandidates[kPersonPartCandidates];
  float WorldMatrix[16] = {};
  float MuzzlePosition[3] = {0, 0, 0};
  float MuzzleDirection[3] = {0, 0, 0};
  float* SkinMatrices = nullptr;  // MaxBones matrices, 16-byte aligned
  float* BoneMatrices = nullptr;  // MaxBones matrices, 16-byte aligned
  int32_t MaxBones = 0;
  int32_t ScaledBone = -1;
  float BoneScale[3] = {1, 1, 1};
  float BoneScaleMax[3] = {0, 0, 0};
  float BoneScaleMin[3] = {0, 0, 0};
  uint8_t BoneScaleMode = 0;
  float BoneScaleSpeed = 0;
  float HighlightColor[4] = {0, 0, 0, 0};
  int32_t WeaponBone = -1;
  int32_t LeftWeaponBone = -1;
  int32_t DamageBone = -1;
  uint8_t HideAttachedModels = 0;
  // The free animation of behaviours: an animation played outside the AI
  // for a time (seconds), over once that time has passed.
  uint8_t FreeAnimationActive = 0;
  float FreeAnimationElapsed = 0;
  float FreeAnimationDuration = 0;

  // Both bone buffers exist (an instance without them is never drawn).
  bool HasBuffers() const { return SkinMatrices && BoneMatrices; }
  // Frees the bone buffers (the list frees the instance).
  void ReleaseBuffers();
  // The bone's entry of BoneMatrices (its world matrix, the person's
  // position included), found in the person's model; the identity for a
  // missing bone.
  void GetBoneMatrix(const char* boneName, float out[16]) const;
  // Starts the scripted scale of a bone of the current model; -1 when the
  // model lacks the bone.
  int SetBoneScale(const char* boneName, int mode, const float scale[3], const float maxScale[3],
                   const float minScale[3], float speed);
  // Starts the animation on both layers of the person without blending, as
  // the free animation lasting `duration` seconds; the setter's answer.
  bool PlayFreeAnimation(int animation, float duration);
  // Adds the frame's seconds to the free animation and ends it once its
  // duration has passed.
  void AdvanceFreeAnimation(float seconds);
  // Restarts the burn emitters along the ragdoll's bodies while
  // -1.75 <= BurnValue <= -0.75.
  void PlaceBurnEmitters();

  // Copies a pose of `count` bones (world and skin matrices, 16 floats each)
  // into the bone buffers and sets PoseReady; false when count is outside
  // 1..MaxBones or the buffers are missing.
  bool PublishPose(const float* bones, const float* skins, int count);
  // Copies the first `count` bones of the last pose out; false as above.
  bool CopyPose(float* bones, float* skins, int count) const;

 private:
  mutable std::mutex m_poseLock;
};

// Every instance in creation order; it owns them.
extern std::vector<PersonModelInstance*> PersonModelInstanceList;

// Builds the instance of a person that has its record and model, links it
// into the person record and appends it to the list; null (and a log row)
// when the person or its model is missing or a bone buffer cannot be had.
PersonModelInstance* CreatePersonModelInstance(int personIndex);

// The world matrix (16 floats) of a bone of the posed model of the person in
// table slot `person`; null when the slot is empty or the bone is not posed.
const float* PersonBoneMatrix(int32_t person, int32_t bone);

// The script bone queries by person index; -1 for an index outside the
// person table or a person without an instance, else 0.
int GetPersonBonePos(int person, const char* boneName, float out[3]);
int GetPersonBoneDir(int person, const char* boneName, const float v[3], float out[3]);
int SetPersonBoneScale(int person, const char* boneName, int mode, const float scale[3], const float maxScale[3],
                       const float minScale[3], float speed);
