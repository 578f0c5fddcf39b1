/*
 * Keeps each drawn person's pose buffers and the state hung on them. CreatePersonModelInstance
 * checks the record and model, lets the constructor size and allocate the buffers, then links the
 * instance to its person and to the owning list. Poses go in through PublishPose and come out
 * through CopyPose or by bone name, and the by-index functions at the end look up the instance and
 * forward to it. ReleaseModelInstances undoes the links and frees everything;
 * RecreateModelInstances fills the gaps afterwards.
 */
#include "persons/PersonModelInstance.h"

#include <algorithm>
#include <cstring>

#include "effects/particles/WeaponEffectEmitters.h"
#include "effects/particles/EmitterInstances.h"
#include "base/log/LogMgr.h"
#include "base/files/FileSystem.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonControl.h"
#include "persons/PersonSegmentHits.h"
#include "persons/PersonTable.h"
#include "persons/PersonsHooks.h"
#include "persons/animation/Skeleton.h"

std::vector<PersonModelInstance*> PersonModelInstanceList;

namespace {

// The diagonal of a 4 x 4 matrix lies at 0, 5, 10 and 15, the multiples of 5.
void Identity(float m[16]) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Hides the global function of the same signature for calls inside this namespace; an unqualified
// call below the namespace would be ambiguous. Null also for an empty slot within the count.
PersonRecord* PersonAt(int person) {
  if (person < 0 || person >= PersonCount || person >= kPersonTableSize) return nullptr;
  return PersonTable[person];
}

PersonModelInstance* InstanceOf(int person) {
  PersonRecord* p = PersonAt(person);
  return p ? p->ModelInstance : nullptr;
}

}  // namespace

PersonModelInstance::PersonModelInstance(int personIndex) {
  // Filled before the early returns because the two arrays have no initializers;
  // ComposePersonMultiMesh skips candidates of -1.
  std::fill(std::begin(PartModels), std::end(PartModels), -1);
  std::fill(std::begin(PartCandidates), std::end(PartCandidates), -1);
  if (personIndex < 0 || personIndex >= kPersonTableSize) return;
  PersonIndex = personIndex;
  Person = PersonTable[personIndex];
  if (!Person) return;
  BaseModelIndex = CurrentModelIndex = Person->modelIndex;
  CurrentModel = GetModel(CurrentModelIndex);
  MuzzlePosition[0] = Person->position[0];
  MuzzlePosition[1] = Person->position[1] + 150.0f;
  MuzzlePosition[2] = Person->position[2];
  // Sized for the largest bone count among the model and its levels of
  // detail, so any model the frame picks fits.
  uint32_t bones = CurrentModel ? CurrentModel->BoneCount : 0;
  for (int k = 0; k < Person->LodCount && k < kPersonLodSlots; ++k)
    if (const ModelRecord* lod = GetModel(Person->LodModels[k])) bones = std::max(bones, lod->BoneCount);
  // A model of 40 bones with a 52-bone level of detail gives 52. The pose functions refuse larger
  // counts.
  MaxBones = int32_t(bones);
  if (bones > 0) {
    const size_t bytes = size_t(bones) * 64;
    // When an allocation fails the pointer stays null while MaxBones stays above 0, which is how
    // CreatePersonModelInstance recognises the failure.
    BoneMatrices = static_cast<float*>(AllocAligned(bytes, 16));
    SkinMatrices = static_cast<float*>(AllocAligned(bytes, 16));
    if (BoneMatrices) std::memset(BoneMatrices, 0, bytes);
    if (SkinMatrices) std::memset(SkinMatrices, 0, bytes);
  }
  WeaponBone = FindBoneIndex("hlp_wpn", CurrentModel);
  LeftWeaponBone = FindBoneIndex("hlp_wpnl", CurrentModel);
  DamageBone = FindBoneIndex("hlp_dmg", CurrentModel);
  HideAttachedModels = 0;
}

// The pointers are nulled under the lock, so later pose calls answer false and the destructor's
// repeated call has no buffer left to free.
void PersonModelInstance::ReleaseBuffers() {
  std::lock_guard<std::mutex> lock(m_poseLock);
  FreeAligned(BoneMatrices);
  FreeAligned(SkinMatrices);
  BoneMatrices = SkinMatrices = nullptr;
}

void PersonModelInstance::GetBoneMatrix(const char* boneName, float out[16]) const {
  // Written first, so each early way out still leaves a valid matrix.
  Identity(out);
  // The person's own model, not the level-of-detail choice.
  const int bone = Person ? FindBoneIndex(boneName, Person->modelIndex) : -1;
  if (bone < 0 || bone >= MaxBones) return;
  std::lock_guard<std::mutex> lock(m_poseLock);
  // The entry already holds the person's position: it is returned as it is.
  if (BoneMatrices) std::memcpy(out, BoneMatrices + size_t(bone) * 16, 64);
}

// An instance scales one bone at a time: a new call replaces the previous bone. The lookup comes
// first, so an unknown name leaves the running scale as it was. Mode 0 reads only scale, other
// modes only maxScale and minScale, so the unused pointers are not touched.
int PersonModelInstance::SetBoneScale(const char* boneName, int mode, const float scale[3], const float maxScale[3],
                                      const float minScale[3], float speed) {
  const int bone = FindBoneIndex(boneName, CurrentModel);
  if (bone < 0) return -1;
  ScaledBone = bone;
  BoneScaleSpeed = speed;
  BoneScaleMode = uint8_t(mode);
  if (BoneScaleMode == 0) {
    std::memcpy(BoneScale, scale, sizeof BoneScale);
  } else {
    std::memcpy(BoneScaleMax, maxScale, sizeof BoneScaleMax);
    std::memcpy(BoneScaleMin, minScale, sizeof BoneScaleMin);
  }
  return bone;
}

void PersonModelInstance::PlaceBurnEmitters() {
  if (BurnValue < -1.75f || BurnValue > -0.75f) return;
  const PersonsHooks& hooks = GetPersonsHooks();
  const int bodies = hooks.ragdollBodyCount ? hooks.ragdollBodyCount(PersonIndex) : 0;
  // No ragdoll bodies, or -1 as the first burn emitter, means there is nothing to place.
  if (bodies <= 0 || BurnEmitter(0) == -1) return;
  for (int i = 0; i < bodies; ++i) {
    RagdollBodyPose pose;
    if (!hooks.ragdollBodyPose || !hooks.ragdollBodyPose(PersonIndex, i, &pose)) continue;
    // The last emitter is the fallback when none of them has room for another particle; otherwise
    // the first with room is taken.
    int emitter = BurnEmitter(kBurnEmitterCount - 1);
    for (int e = 0; e < kBurnEmitterCount; ++e) {
      const int candidate = BurnEmitter(e);
      EmitterAccess instance(candidate);
      if (instance && instance->liveCount < instance->maxParticles) {
        emitter = candidate;
        break;
      }
    }
    if (emitter < 0) continue;
    // Elements 12 to 14 of the body's matrix are its position.
    RestartEmitterAt(emitter, &pose.matrix[12]);
  }
}

// Bones from count up to MaxBones keep their earlier matrices. The hit boxes are placed while the
// pose lock is held, so nothing called from there may take this lock again: the mutex is not
// recursive.
bool PersonModelInstance::PublishPose(const float* bones, const float* skins, int count) {
  if (count <= 0 || count > MaxBones) return false;
  std::lock_guard<std::mutex> lock(m_poseLock);
  if (!BoneMatrices || !SkinMatrices) return false;
  std::memcpy(BoneMatrices, bones, size_t(count) * 64);
  std::memcpy(SkinMatrices, skins, size_t(count) * 64);
  // The segment hit tests read the hit boxes of the pose.
  if (Person) PlacePersonHitBoxes(*Person, bones, count);
  PoseReady = 1;
  return true;
}

// PoseReady is not consulted: before the first published pose the copy holds the zeros set by the
// constructor.
bool PersonModelInstance::CopyPose(float* bones, float* skins, int count) const {
  if (count <= 0 || count > MaxBones) return false;
  std::lock_guard<std::mutex> lock(m_poseLock);
  if (!BoneMatrices || !SkinMatrices) return false;
  std::memcpy(bones, BoneMatrices, size_t(count) * 64);
  std::memcpy(skins, SkinMatrices, size_t(count) * 64);
  return true;
}

// Meant for a person without an instance: an existing link is overwritten, and the earlier
// instance stays in the list until ReleaseModelInstances.
PersonModelInstance* CreatePersonModelInstance(int personIndex) {
  PersonRecord* person = (personIndex >= 0 && personIndex < kPersonTableSize) ? PersonTable[personIndex] : nullptr;
  if (!person) {
    ENGINE_LOG(3, "person %d has no record: no model instance", personIndex);
    return nullptr;
  }
  if (!GetModel(person->modelIndex)) {
    ENGINE_LOG(3, "person %d has no model: no model instance", personIndex);
    return nullptr;
  }
  auto* instance = new PersonModelInstance(personIndex);
  // A model without bones needs no buffers and passes. On failure the instance is deleted before
  // anything links to it.
  if (instance->MaxBones > 0 && !instance->HasBuffers()) {
    ENGINE_LOG(3, "person %d: the bone buffers of its model instance cannot be allocated", personIndex);
    delete instance;
    return nullptr;
  }
  person->ModelInstance = instance;
  PersonModelInstanceList.push_back(instance);
  return instance;
}

// Follows each instance's Person pointer, so the person records must still exist when this runs.
void ReleaseModelInstances() {
  for (PersonModelInstance* instance : PersonModelInstanceList) {
    if (!instance) continue;
    // Only a link to this very instance is cleared; a record that points to another one keeps it.
    if (instance->Person && instance->Person->ModelInstance == instance) instance->Person->ModelInstance = nullptr;
    instance->ReleaseBuffers();
    delete instance;
  }
  PersonModelInstanceList.clear();
}

void RecreateModelInstances() {
  const int count = std::min(PersonCount, kPersonTableSize);
  for (int i = 0; i < count; ++i) {
    const PersonRecord* person = PersonTable[i];
    // The model is tested here too, so a person without one is passed over without a log row.
    if (person && person->inUse && !person->ModelInstance && GetModel(person->modelIndex)) CreatePersonModelInstance(i);
  }
}

// The pointer leads into the live buffer: it shows later poses and is valid only until the buffers
// are released.
const float* PersonBoneMatrix(int32_t person, int32_t bone) {
  if (person < 0 || person >= kPersonTableSize || !PersonTable[person]) return nullptr;
  const PersonModelInstance* m = PersonTable[person]->ModelInstance;
  if (!m || !m->BoneMatrices || bone < 0 || bone >= m->MaxBones) return nullptr;
  return m->BoneMatrices + size_t(bone) * 16;
}

// A missing bone gives the zero point and still answers 0; without an instance out is left
// unwritten.
int GetPersonBonePos(int person, const char* boneName, float out[3]) {
  const PersonModelInstance* instance = InstanceOf(person);
  if (!instance) return -1;
  float m[16];
  instance->GetBoneMatrix(boneName, m);
  const bool found = FindBoneIndex(boneName, instance->Person->modelIndex) >= 0;
  out[0] = found ? m[12] : 0.0f;
  out[1] = found ? m[13] : 0.0f;
  out[2] = found ? m[14] : 0.0f;
  return 0;
}

int GetPersonBoneDir(int person, const char* boneName, const float v[3], float out[3]) {
  const PersonModelInstance* instance = InstanceOf(person);
  if (!instance) return -1;
  float m[16];
  instance->GetBoneMatrix(boneName, m);
  // Rotates v by the upper three rows and leaves the translation out: (0, 0, 1) gives elements 8
  // to 10. A missing bone returns v unchanged through the identity. out must not be v, which is
  // read again after out[0] is written.
  for (int k = 0; k < 3; ++k) out[k] = v[0] * m[k] + v[1] * m[4 + k] + v[2] * m[8 + k];
  return 0;
}

// Answers the bone's index on success, and -1 for a missing instance or bone.
int SetPersonBoneScale(int person, const char* boneName, int mode, const float scale[3], const float maxScale[3],
                       const float minScale[3], float speed) {
  PersonModelInstance* instance = InstanceOf(person);
  if (!instance) return -1;
  return instance->SetBoneScale(boneName, mode, scale, maxScale, minScale, speed);
}

bool PersonModelInstance::PlayFreeAnimation(int animation, float duration) {
  FreeAnimationElapsed = 0.0f;
  FreeAnimationActive = 1;
  FreeAnimationDuration = duration;
  // Cleared on both sides of the setter call, so neither layer starts the animation with a frame
  // blend left over.
  if (Person) Person->FirstAnimState.FrameBlend = Person->SecondAnimState.FrameBlend = 0;
  const bool started = SetPersonAnimation(PersonIndex, animation, false, 0.0f, 1, 0, true);
  if (Person) Person->FirstAnimState.FrameBlend = Person->SecondAnimState.FrameBlend = 0;
  return started;
}

void PersonModelInstance::AdvanceFreeAnimation(float seconds) {
  if (!FreeAnimationActive) return;
  FreeAnimationElapsed += seconds;
  // With a duration of 0.5 and frames of 0.2 the sum goes 0.2, 0.4, 0.6 and the third call ends
  // it.
  if (FreeAnimationElapsed >= FreeAnimationDuration) FreeAnimationActive = 0;
}
