/*
 * Makes lights, emitters and sounds follow the bones of a person. The attach functions append
 * records that hold a person index, a bone index and an offset; UpdateAttachments then puts each
 * offset through the bone's current matrix and passes the result to the dynamic lights, the
 * emitter instance or the sound voice. An owner that is not shown switches its records off, and
 * here only the SetAttached functions switch them on again. The three lists are read and changed
 * under LightTableMutex.
 */
#include "scene/lights/AttachedLights.h"

#include <cmath>
#include <cstring>

#include "base/math/MathUtilRandom.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"
#include "persons/animation/Skeleton.h"
#include "base/winapi/d3dx_math.h"
#include "effects/DynamicLights.h"
#include "effects/EffectPasses.h"
#include "effects/particles/EmitterInstances.h"
#include "device/FrameClock.h"
#include "device/CameraState.h"
#include "world/WorldLights.h"
#include "sound/VoiceTable.h"

std::vector<std::unique_ptr<AttachedLight>> AttachedLights;
std::vector<std::unique_ptr<AttachedEmitter>> AttachedEmitters;
std::vector<std::unique_ptr<AttachedSound>> AttachedSounds;

namespace {

PersonRecord* Owner(int32_t person) {
  if (person < 0 || person >= kPersonTableSize) return nullptr;
  return PersonTable[person];
}

// The owner is shown: in use, drawn, with a posed model instance.
bool OwnerShown(int32_t person) {
  const PersonRecord* r = Owner(person);
  if (!r || !r->inUse || !r->ModelInstance || !r->ModelInstance->BoneMatrices) return false;
  return r->sceneByte164 != 0;
}

// The bone's world matrix, null when the bone lies outside the instance.
const D3DXMATRIX* BoneMatrix(int32_t person, int32_t bone) {
  // Owner and instance are not tested here, so callers must first have confirmed a posed model
  // instance, as OwnerShown does.
  const PersonModelInstance* m = Owner(person)->ModelInstance;
  if (bone < 0 || bone >= m->MaxBones) return nullptr;
  // A matrix takes 16 elements, so bone 3 starts at element 48.
  return reinterpret_cast<const D3DXMATRIX*>(m->BoneMatrices + size_t(bone) * 16);
}

// Transforms v as a point, so the matrix translation applies, unlike the beam direction in
// UpdateLight.
D3DXVECTOR3 Through(const D3DXMATRIX& m, const float v[3]) {
  D3DXVECTOR3 in(v[0], v[1], v[2]), out;
  D3DXVec3TransformCoord(&out, &in, &m);
  return out;
}

float Random01() { return float(EngineRand()) / 32767.0f; }

// Advances Level, the brightness from 0 to 255. Kinds 0 and 2 blend from EffectFrom toward
// EffectTo; when the timer runs out, the level reached becomes the new start and a random target
// is drawn, 153 to 255 for kind 0 and 0 to 255 for kind 2. With ticks of 1 and the default rate
// the timer ends on every call, so a step from 100 toward 200 stops at 125.
void StepLevel(AttachedLight& a, float ticks) {
  switch (a.EffectKind) {
    case 0:
    case 2: {
      a.EffectTimer -= ticks;
      a.EffectBlend = std::fmin(1.0f, a.EffectBlend + a.EffectBlendRate * ticks);
      const float blended = a.EffectFrom + (a.EffectTo - a.EffectFrom) * a.EffectBlend;
      // The range test keeps the integer cast defined: huge values and NaN become 0. The fraction
      // is dropped, so 125.7 gives 125.
      a.Level = float((blended > -1.0e9f && blended < 1.0e9f ? int32_t(blended) : 0) % 256);
      if (a.EffectTimer > 0) break;
      // Starting from the level just shown avoids a jump in brightness when the target changes.
      a.EffectFrom = a.Level;
      a.EffectBlend = 0;
      a.EffectTimer = 1.0f / 30.0f;
      a.EffectTo = a.EffectKind == 0 ? (0.6f + 0.4f * Random01()) * 255.0f : Random01() * 255.0f;
      break;
    }
    case 4:
    case 7:
      a.Level = 255.0f;
      break;
    case 8:
      a.Level = 0.0f;
      break;
    default:
      break;
  }
}

// Scales the three colour channels by level / 255 and drops bits 24 to 31. At level 127, 0xFF8000
// becomes 0x7F3F00.
uint32_t ScaledColour(uint32_t colour, float level) {
  uint32_t out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    float c = float((colour >> shift) & 0xFF) * level / 255.0f;
    c = c > 255.0f ? 255.0f : (c < 0 ? 0 : c);
    out |= uint32_t(c) << shift;
  }
  return out;
}

void UpdateLight(AttachedLight& a, float ticks) {
  if (!OwnerShown(a.OwnerPerson)) {
    // UpdateAttachments skips disabled lights, so this one stays dark after the owner reappears
    // until it is enabled again.
    a.Enabled = 0;
    return;
  }
  const D3DXMATRIX* m = BoneMatrix(a.OwnerPerson, a.Bone);
  // A bone outside the instance only skips this frame; the record stays enabled.
  if (!m) return;
  D3DXVECTOR3 position = Through(*m, a.Offset);
  // One factor serves all three axes, so the light shakes along the line of Jitter. With draws
  // from 0 to 32767 it moves at most half of Jitter either way.
  const float g = float(EngineRand() - EngineRand()) / 65534.0f;
  position += D3DXVECTOR3(a.Jitter[0], a.Jitter[1], a.Jitter[2]) * g;
  D3DXVECTOR3 dir(a.Direction[0], a.Direction[1], a.Direction[2]), beam;
  // A normal transform leaves out the translation, so the beam only turns with the bone;
  // normalizing then removes any bone scale.
  D3DXVec3TransformNormal(&beam, &dir, m);
  D3DXVec3Normalize(&beam, &beam);
  StepLevel(a, ticks);
  const float pos[3] = {position.x, position.y, position.z};
  const float beamDir[3] = {beam.x, beam.y, beam.z};
  AddDynamicLight(pos, a.Radius, ScaledColour(a.Colour, a.Level), 0, a.LightKindByte, a.HalfCone, a.HalfCone,
                  beamDir, -1, 0.0f);
}

void UpdateEmitter(AttachedEmitter& a) {
  if (!OwnerShown(a.OwnerPerson)) {
    a.Enabled = 0;
    // The emitter is still placed and paused below when the owner is posed.
    if (!Owner(a.OwnerPerson) || !Owner(a.OwnerPerson)->ModelInstance ||
        !Owner(a.OwnerPerson)->ModelInstance->BoneMatrices)
      return;
  }
  const D3DXMATRIX* m = BoneMatrix(a.OwnerPerson, a.Bone);
  if (!m) return;
  const D3DXVECTOR3 p = Through(*m, a.Offset);
  {
    // The inner block ends the accessor's life before RefreshEmitterInstance is called on the same
    // instance.
    EmitterAccess e(a.EmitterInstance);
    if (!e) return;
    e->position = p;
    // Shown by its owner while enabled, paused (not drawn) otherwise.
    if (a.Enabled) e->isOn = 1;
    // isOn is never cleared here; a disabled record is paused through ownerShows alone.
    e->ownerShows = a.Enabled ? 1 : 0;
  }
  if (a.Enabled) RefreshEmitterInstance(a.EmitterInstance);
}

void UpdateSound(AttachedSound& a) {
  if (!OwnerShown(a.OwnerPerson)) {
    a.Enabled = 0;
    return;
  }
  const D3DXMATRIX* m = BoneMatrix(a.OwnerPerson, a.Bone);
  if (!m) return;
  const D3DXVECTOR3 p = Through(*m, a.Offset);
  const float position[3] = {p.x, p.y, p.z};
  SetVoicePosition(a.Voice, position);
  SoundVoice* v = GetSoundVoice(a.Voice);
  if (!v) return;
  if (a.Enabled) {
    v->Released = 0;
    v->RewindOnStart = 0;
    v->Active = 1;
    // The distance to the eye is passed squared: an offset of (3, 4, 0) gives 25, not 5.
    const float d[3] = {p.x - CameraState.eye[0], p.y - CameraState.eye[1], p.z - CameraState.eye[2]};
    PlayVoice(a.Voice, v->Looping, false, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  } else {
    // Reached when the record was switched off while its owner is shown, and repeated each frame
    // until it is enabled again.
    v->Active = 0;
    StopVoice(a.Voice);
  }
}

// Gives -1 for a bad person index, an empty table slot or a null name. Callers treat a negative
// result as not found.
int32_t BoneOf(int32_t owner, const char* bone) {
  const PersonRecord* r = Owner(owner);
  if (!r || !bone) return -1;
  return FindBoneIndex(bone, r->modelIndex);
}

// Works on all three lists because their records share OwnerPerson, Bone and Enabled. Every match
// is switched, so two lights on one bone cannot be switched separately.
template <class List>
void SetEnabled(List& list, int32_t owner, int32_t bone, bool on) {
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  for (auto& a : list)
    if (a->OwnerPerson == owner && a->Bone == bone) a->Enabled = on ? 1 : 0;
}

}  // namespace

// The result is a status, not an index. Owner and bone are not checked here; UpdateLight disables
// or skips a record that does not resolve. The three arrays must each hold three floats.
int32_t AttachLight(int32_t owner, int32_t bone, int32_t kind, float radius, float coneDegrees,
                    const float direction[3], const float offset[3], uint32_t colour, const float jitter[3],
                    int32_t effectKind) {
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  auto a = std::make_unique<AttachedLight>();
  a->LightKindByte = uint8_t(kind);
  a->OwnerPerson = owner;
  a->Bone = bone;
  a->Radius = radius;
  // Full cone in degrees to half cone in radians: 90 becomes about 0.785.
  a->HalfCone = coneDegrees * 0.5f * 3.14159265f / 180.0f;
  std::memcpy(a->Direction, direction, sizeof(a->Direction));
  std::memcpy(a->Offset, offset, sizeof(a->Offset));
  a->Colour = colour;
  std::memcpy(a->Jitter, jitter, sizeof(a->Jitter));
  a->EffectKind = uint8_t(effectKind);
  AttachedLights.push_back(std::move(a));
  return 0;
}

int32_t AttachEmitter(int32_t owner, int32_t bone, const char* emitterFile, const float offset[3]) {
  const int32_t instance = LoadEmitterInstance(emitterFile);
  // A failed load returns before the list is touched, so no record holds instance -1.
  if (instance == -1) return -1;
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  if (EmitterAccess e{instance}) e->ownerDriven = 1;
  auto a = std::make_unique<AttachedEmitter>();
  a->OwnerPerson = owner;
  a->Bone = bone;
  a->EmitterInstance = instance;
  std::memcpy(a->Offset, offset, sizeof(a->Offset));
  AttachedEmitters.push_back(std::move(a));
  return 0;
}

int32_t AttachSound(int32_t owner, int32_t bone, const char* soundFile, int32_t loop, int32_t positional,
                    const float offset[3], float minDistance, float maxDistance) {
  // Full volume at the origin until the first update places it; a pending
  // play of the voice is cut, a busy voice is not shared, loaded on demand.
  const D3DXVECTOR3 origin(0.0f, 0.0f, 0.0f);
  const int32_t voice = RegisterSound(soundFile, minDistance, maxDistance, 0, uint8_t(positional), &origin,
                                      uint8_t(loop), 1, 0, 0, 0);
  // As with emitters, a failed registration leaves no record behind.
  if (voice == -1) return -1;
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  auto a = std::make_unique<AttachedSound>();
  a->OwnerPerson = owner;
  a->Bone = bone;
  a->Voice = voice;
  std::memcpy(a->Offset, offset, sizeof(a->Offset));
  AttachedSounds.push_back(std::move(a));
  return 0;
}

void SetAttachedLightsEnabled(int32_t owner, int32_t bone, bool on) { SetEnabled(AttachedLights, owner, bone, on); }
void SetAttachedEmittersEnabled(int32_t owner, int32_t bone, bool on) {
  SetEnabled(AttachedEmitters, owner, bone, on);
}
void SetAttachedSoundsEnabled(int32_t owner, int32_t bone, bool on) { SetEnabled(AttachedSounds, owner, bone, on); }

// The frame factor is loaded once, so all lights of this update advance by the same step.
void UpdateAttachments() { UpdateAttachments(AveragedFrameFactor.load()); }

// Disabled lights are skipped because a light not queued is simply absent. Emitters and sounds are
// visited even when disabled, since they must be paused or stopped. Without shader lighting the
// lights are neither queued nor advanced.
void UpdateAttachments(float ticks) {
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  if (PassState.shaderLighting)
    for (auto& a : AttachedLights)
      if (a->Enabled) UpdateLight(*a, ticks);
  for (auto& a : AttachedEmitters) UpdateEmitter(*a);
  for (auto& a : AttachedSounds) UpdateSound(*a);
}

// Frees the records only; the emitter instances and voices they refer to by index are not released
// here.
void ClearAttachments() {
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  AttachedLights.clear();
  AttachedEmitters.clear();
  AttachedSounds.clear();
}

// The bone name is resolved once and only its index is stored, so a later change of the owner's
// model does not look it up again.
int32_t EntityAttachLight(int32_t owner, const char* bone, int32_t kind, float radius, float coneDegrees,
                          const float direction[3], const float offset[3], int32_t colour, const float jitter[3],
                          int32_t effectKind) {
  const int32_t b = BoneOf(owner, bone);
  if (b < 0) return -1;
  return AttachLight(owner, b, kind, radius, coneDegrees, direction, offset, uint32_t(colour), jitter, effectKind);
}

void EntitySetLightsEnabled(int32_t owner, const char* bone, bool on) {
  const int32_t b = BoneOf(owner, bone);
  if (b >= 0) SetAttachedLightsEnabled(owner, b, on);
}

int32_t EntityAttachEmitter(int32_t owner, const char* bone, const char* emitterFile, const float offset[3]) {
  const int32_t b = BoneOf(owner, bone);
  if (b < 0) return -1;
  return AttachEmitter(owner, b, emitterFile, offset);
}

void EntitySetEmittersEnabled(int32_t owner, const char* bone, bool on) {
  const int32_t b = BoneOf(owner, bone);
  if (b >= 0) SetAttachedEmittersEnabled(owner, b, on);
}

int32_t EntityAttachSound(int32_t owner, const char* bone, const char* soundFile, int32_t loop, int32_t positional,
                          const float offset[3], float minDistance, float maxDistance) {
  const int32_t b = BoneOf(owner, bone);
  if (b < 0) return -1;
  return AttachSound(owner, b, soundFile, loop, positional, offset, minDistance, maxDistance);
}

void EntitySetSoundsEnabled(int32_t owner, const char* bone, bool on) {
  const int32_t b = BoneOf(owner, bone);
  if (b >= 0) SetAttachedSoundsEnabled(owner, b, on);
}
