/*
 * Keeps the person records and takes them from empty slot to finished person and back. A slot
 * needs its record, from AllocatePersonSlot or CreatePersonRecord, before CreatePerson can load
 * the model and its levels of detail, derive boxes, sounds and bone maps, and add the record to
 * PersonList. PersonTable owns the records while PersonList merely borrows them, so the release
 * functions empty the list before deleting. The ragdoll state bytes are read and written
 * atomically through shared helpers.
 */
#include "persons/PersonTable.h"

#include "persons/PersonSounds.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "persons/models/ModelFile.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonsHooks.h"
#include "persons/PersonModelInstance.h"
#include "persons/animation/Skeleton.h"
#include "platform/d3d9/d3d9.h"
#include "sound/SoundSets.h"
#include "device/RenderDevice.h"

PersonRecord* PersonTable[kPersonTableSize] = {};
int32_t PersonCount = 0;
std::vector<PersonRecord*> PersonList;
int32_t MainHeroPersons[4] = {-1, -1, -1, -1};

namespace {
constexpr int kMaxPersons = 255;
constexpr float kDegToRad = 0.017453292f;
// Offsets in the description record: the initial hit points and the view
// cone angle in degrees.
constexpr size_t kDescHealth = 560, kDescViewAngle = 572;
// The perception distances of the description record (metres in the file).
constexpr size_t kDescDistances[4] = {564, 568, 576, 584};

// Frees what a person record owns besides itself.
void ReleasePersonData(PersonRecord* p) {
  // Nulls each pointer it frees, so a second call finds nothing left to free; CreatePerson calls
  // it on a record that may still own buffers from an earlier use. DeviceObjectCount falls just
  // when a buffer existed, matching the increment after a successful creation.
  if (!p) return;
  delete p->boneWork;
  p->boneWork = nullptr;
  if (p->DecalVertexBuffer) --DeviceObjectCount;
  SafeRelease(p->DecalVertexBuffer);
  delete p->DecalTriangles;
  p->DecalTriangles = nullptr;
}

void SetIdentity(float m[16]) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}


// CreatePerson indexes arrays such as BaseToLodBones by model bone, so a model with more bones
// than kPersonBoneSlots would write past their end.
bool TooManyBones(int model) {
  const ModelRecord* m = GetModel(model);
  return m && m->Bones.size() > size_t(kPersonBoneSlots);
}
}  // namespace

std::string PersonModelFile(const PersonRecord& person) {
  const char* head = reinterpret_cast<const char*>(&person);
  return std::string(head, strnlen(head, 128));
}

PersonRecord* GetPersonRecord(int32_t p) {
  if (p < 0 || p >= PersonCount || p >= kPersonTableSize) return nullptr;
  return PersonTable[p];
}

int32_t GetPersonCount() { return PersonCount < kPersonTableSize ? PersonCount : kPersonTableSize; }

PersonRecord* AllocatePersonSlot(int slot) {
  if (slot < 0 || slot >= kPersonTableSize) return nullptr;
  if (!PersonTable[slot]) {
    PersonTable[slot] = new PersonRecord();
  } else {
    // Owned data goes first, because the assignment below overwrites the pointers to it. The
    // record keeps its address, so pointers to it in PersonList stay valid.
    ReleasePersonData(PersonTable[slot]);
    *PersonTable[slot] = PersonRecord();
  }
  return PersonTable[slot];
}

void CreatePersonRecord(int slot) {
  PersonRecord* p = AllocatePersonSlot(slot);
  if (!p) return;
  p->sceneByte164 = 0;
  p->inUse = 0;
  for (int32_t& b : p->BoneAttachedModels) b = -1;
  for (auto& array : p->indexArrays)
    for (int32_t& v : array) v = -1;
}

void ReleasePersonTable() {
  ReleaseModelInstances();
  PersonList.clear();
  for (PersonRecord*& record : PersonTable) {
    ReleasePersonData(record);
    delete record;
    record = nullptr;
  }
  PersonCount = 0;
}

// Returns the slot used, or -1. The record must already exist, with its description fields filled
// in unless keepDynamicState is set. A `slot` other than -1 wins and leaves PersonCount alone;
// next comes givenSlot; otherwise a prepared slot is searched for.
int CreatePerson(const char* modelFile, const float position[3], float heading, bool useGivenSlot,
                 unsigned givenSlot, bool keepDynamicState, bool loadStepSounds, int keep, int slot) {
  if (!modelFile || !std::strchr(modelFile, '.')) return -1;
  // A full table answers -1 without a message; a failed load still uses up
  // the slot the scene reader prepared.
  const bool full = ModelTableFull();
  const int model = GetOrLoadModel(modelFile, keep, false);
  if (model < 0) {
    if (!full) ++PersonCount;
    return -1;
  }
  if (PersonCount >= kMaxPersons) return -1;
  // A model with more bones than the person's per-bone arrays hold is refused.
  if (TooManyBones(model)) return -1;
  int chosen = -1;
  if (slot != -1) {
    chosen = slot;
  } else if (useGivenSlot) {
    chosen = int(givenSlot);
    // With PersonCount 5, given slot 5 raises the count to 6, while slot 3 is refilled and the
    // count stays 5.
    if (chosen == PersonCount) ++PersonCount;
  } else {
    for (int i = PersonCount; i < kPersonTableSize; ++i)
      if (PersonTable[i] && !PersonTable[i]->inUse) {
        chosen = i;
        break;
      }
    if (chosen < 0) return -1;
    ++PersonCount;
  }
  if (chosen < 0 || chosen >= kPersonTableSize || !PersonTable[chosen]) return -1;
  PersonRecord* p = PersonTable[chosen];
  const ModelRecord* m = GetModel(model);
  p->modelIndex = model;
  p->creationFlag = 1;
  p->inUse = 1;
  p->active = 1;
  for (int k = 0; k < 3; ++k) p->position[k] = position[k];
  p->HeadPoint[0] = position[0];
  p->HeadPoint[1] = position[1] + 100.0f;
  p->HeadPoint[2] = position[2];
  p->specialBlend = 1.0f;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(p);
  // Skipped when the record's present values are to survive: the distances are scaled in place, so
  // a second pass would multiply them by 100 again.
  if (!keepDynamicState) {
    p->heading = heading;
    uint32_t viewAngle;
    std::memcpy(&viewAngle, bytes + kDescViewAngle, 4);
    // Stores the cosine of half the angle: 120 degrees gives cos 60 = 0.5.
    p->ViewConeCos = std::cos(float(viewAngle) * kDegToRad * 0.5f);
    for (int32_t& t : p->targetIndices) t = -1;
    p->UsesSharedAnimations = 0;
    for (size_t off : kDescDistances) {
      int32_t d;
      std::memcpy(&d, bytes + off, 4);
      d *= 100;
      std::memcpy(bytes + off, &d, 4);
    }
    p->HeadBone = m->SpecialBones[kBoneHead];
    int32_t health;
    std::memcpy(&health, bytes + kDescHealth, 4);
    p->hitPoints = p->maxHitPoints = float(health);
    for (int k = 0; k < 3; ++k) p->moveStart[k] = position[k];
    p->EyePoint[0] = position[0];
    p->EyePoint[1] = position[1] + 50.0f;
    p->EyePoint[2] = position[2];
  }
  p->RigidModel = m->RigidModel;
  p->EvadeCooldown = 1.0f;
  p->LastEvadeTime = -10.0f;
  // Offsets from the position, minimum x, y, z and then maximum: 80 wide and 170 high. An enabled
  // collider of kind 1 replaces them: radius 30 and height 180 give {-30, 0, -30, 30, 180, 30},
  // centre (0, 90, 0) and half size (30, 90, 30).
  const float box[6] = {-40, 0, -40, 40, 170, 40};
  std::memcpy(p->Box, box, sizeof box);
  p->BoxFromCollider = 0;
  const ModelCollider& c = m->Colliders[0];
  if (c.Enabled && c.Kind == 1) {
    const float cyl[6] = {-c.Radius, 0, -c.Radius, c.Radius, c.Height, c.Radius};
    std::memcpy(p->Box, cyl, sizeof cyl);
    p->BoxFromCollider = 1;
    for (int k = 0; k < 3; ++k) {
      p->BoxCentre[k] = (p->Box[k] + p->Box[k + 3]) * 0.5f;
      p->BoxHalfSize[k] = (p->Box[k + 3] - p->Box[k]) * 0.5f;
    }
  }
  p->MaterialId = m->MaterialId;
  p->ModelOptions[0] = m->AttributeA;
  p->ModelOptions[1] = m->NormalMapped;
  p->ModelOptions[2] = m->OptionByte;
  p->ModelOptionValue = m->OptionValue;
  p->ModelOptionInt = m->OptionByte2;
  p->effectIndex = -1;
  const float visibility[6] = {-25, 0, -25, 25, 150, 25};
  std::memcpy(p->VisibilityBox, visibility, sizeof visibility);
  // Level-of-detail models "<base>_l1.mda" .. "_l7.mda", up to the first gap.
  p->LodCount = 1;
  LoadPersonAttachedModels(model);
  for (int32_t& l : p->LodModels) l = -1;
  p->LodModels[0] = model;
  const std::string base(modelFile);
  const std::string stem = base.substr(0, base.find('.'));
  const uint8_t normalMapped = GetModel(model)->NormalMapped;
  for (int n = 1; n < kPersonLodSlots; ++n) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_l%1.1d.mda", n);
    const int lod = LoadModel((stem + suffix).c_str(), 0, normalMapped, 0);
    // A level that fails to load or has too many bones ends the chain. With _l1 and _l2 loaded and
    // _l3 missing, LodCount is 3, the base model included.
    if (lod < 0 || TooManyBones(lod)) break;
    p->LodModels[n] = lod;
    ++p->LodCount;
  }
  for (auto& slots : p->stepSounds)
    for (int32_t& v : slots) v = -1;
  p->cries = PersonCries();
  // These resets matter while sound is off: LoadPersonVoiceSounds and LoadPersonWeaponSounds then
  // return at once and leave the lists as they find them.
  p->WeaponFire = p->WeaponAltFire = VoiceList();
  for (int32_t& v : p->WeaponVoices) v = -1;
  LoadPersonSoundSet(p->stepSounds, p->cries, nullptr, m->StepSoundFolder, loadStepSounds);
  LoadPersonVoiceSounds(*p);
  for (int32_t& b : p->BoneAttachedModels) b = -1;
  for (auto& array : p->indexArrays)
    for (int32_t& v : array) v = -1;
  MapPersonBones(chosen, keep);
  // Bone maps between the base model and each level of detail, by name.
  const ModelRecord* baseModel = GetModel(model);
  // Filling with -1 first covers what the loops below do not reach: levels past LodCount and bones
  // past the model's last. Level 0 is the base model itself.
  for (auto& row : p->BaseToLodBones)
    for (int32_t& v : row) v = -1;
  for (auto& row : p->LodToBaseBones)
    for (int32_t& v : row) v = -1;
  for (int k = 0; k < p->LodCount; ++k) {
    const ModelRecord* lod = GetModel(p->LodModels[k]);
    for (size_t j = 0; j < baseModel->Bones.size(); ++j)
      p->BaseToLodBones[k][j] = FindBoneIndexExact(baseModel->Bones[j].name, lod);
  }
  if (baseModel->FrameCount < 102) NoModelQuery(model, 0, 0, chosen);
  p->SharedAnimationSet = -1;
  for (int k = 0; k < p->LodCount; ++k) {
    const ModelRecord* lod = GetModel(p->LodModels[k]);
    for (size_t j = 0; lod && j < lod->Bones.size(); ++j)
      p->LodToBaseBones[k][j] = FindBoneIndexExact(lod->Bones[j].name, baseModel);
  }
  // The weapon sounds of the weapon held in slot 2 (set 0 without one).
  const int32_t* weapon = p->AttachedItems[2];
  int (*soundSet)(int) = GetPersonsHooks().toolWeaponSoundSet;
  // The hook is asked only when weapon[1] is positive. With no weapon, no hook or a negative
  // answer, set 0 is loaded.
  const int set = weapon[1] > 0 && soundSet ? soundSet(weapon[0]) : -1;
  LoadPersonWeaponSounds(*p, set >= 0 ? set : 0);
  SetIdentity(p->WorldMatrix);
  p->BoneCount = int32_t(baseModel->Bones.size());
  ReleasePersonData(p);
  p->boneWork = new std::vector<uint8_t>(size_t(p->BoneCount) * 96, 0);
  p->decalMaximum = int32_t(baseModel->FaceCount);
  p->DecalTriangles = new std::vector<int32_t>();
  if (IDirect3DDevice9* device = RenderDevice.device) {
    const UINT bytes = baseModel->FaceCount * 144;
    // The managed pool lets Direct3D restore the buffer after a device reset. A model without
    // faces gets none, and the object count rises just on success so that ReleasePersonData can
    // lower it again.
    if (bytes && SUCCEEDED(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED,
                                                      &p->DecalVertexBuffer, nullptr)))
      ++DeviceObjectCount;
  }
  // A person without its instance is kept but never drawn (the log says why).
  CreatePersonModelInstance(chosen);
  PersonList.push_back(p);
  return chosen;
}

// Does the work of ReleasePersonTable and then calls ReleaseUnkeptModels, once the records that
// refer to models by index are gone.
void ReleaseAllPersons() {
  ReleaseModelInstances();
  PersonList.clear();
  for (int i = 0; i < kPersonTableSize; ++i) {
    if (i >= PersonCount && !PersonTable[i]) continue;
    ReleasePersonData(PersonTable[i]);
    delete PersonTable[i];
    PersonTable[i] = nullptr;
  }
  ReleaseUnkeptModels();
  PersonCount = 0;
}

// Forgets the pointers and frees nothing; ReleaseAllPersons is the one that deletes records.
void ClearModelAndPersonTables() {
  ModelCount = 0;
  PersonCount = 0;
  for (ModelRecord*& m : ModelTable) m = nullptr;
  for (PersonRecord*& p : PersonTable) p = nullptr;
  PersonList.clear();
}

void ClearPersonRestoreFields() {
  for (PersonRecord* person : PersonList) {
    if (!person) continue;
    person->restoreWord = 0;
    person->restoreByte = 0;
  }
}

namespace {
// Checks against the table's size, not PersonCount, so prepared records past the count can be
// reached too. An empty slot gives null, which LoadByte reads as 0 and StoreByte ignores.
uint8_t* RagdollByte(int person, uint8_t PersonRecord::*field) {
  if (person < 0 || person >= kPersonTableSize || !PersonTable[person]) return nullptr;
  return &(PersonTable[person]->*field);
}
uint8_t LoadByte(int person, uint8_t PersonRecord::*field) {
  const uint8_t* b = RagdollByte(person, field);
  // Relaxed order keeps access to this one byte free of data races between threads, but promises
  // nothing about when changes to other fields become visible.
  return b ? __atomic_load_n(b, __ATOMIC_RELAXED) : 0;
}
void StoreByte(int person, uint8_t PersonRecord::*field, uint8_t value) {
  if (uint8_t* b = RagdollByte(person, field)) __atomic_store_n(b, value, __ATOMIC_RELAXED);
}
}  // namespace

int PersonRagdollActive(int person) { return LoadByte(person, &PersonRecord::RagdollActive); }
void SetPersonRagdollActive(int person, int state) {
  // The state is kept as a number cut to one byte, so 256 would become 0; the other setters store
  // 0 or 1.
  StoreByte(person, &PersonRecord::RagdollActive, uint8_t(state));
}
bool PersonRagdollAvailable(int person) { return LoadByte(person, &PersonRecord::RagdollAvailable) != 0; }
void SetPersonRagdollAvailable(int person, bool available) {
  StoreByte(person, &PersonRecord::RagdollAvailable, available ? 1 : 0);
}
bool PersonNoRagdoll(int person) { return LoadByte(person, &PersonRecord::NoRagdoll) != 0; }
void SetPersonNoRagdoll(int person, bool never) { StoreByte(person, &PersonRecord::NoRagdoll, never ? 1 : 0); }
bool PersonDying(int person) { return LoadByte(person, &PersonRecord::Dying) != 0; }
void SetPersonDying(int person, bool dying) { StoreByte(person, &PersonRecord::Dying, dying ? 1 : 0); }
void ClearPersonRagdollStates() {
  for (int i = 0; i < kPersonTableSize; ++i)
    for (uint8_t PersonRecord::*field :
         {&PersonRecord::Dying, &PersonRecord::NoRagdoll, &PersonRecord::RagdollAvailable, &PersonRecord::RagdollActive})
      StoreByte(i, field, 0);
}

// Wider than the hit test: a person with both dead and Dying set still counts as active here,
// while PersonHittable refuses whoever is dead.
bool PersonIsActive(const PersonRecord& p) {
  // Scene block bytes: +128 enabled, +164 drawn, +328 left out of the level
  // (the dead flag). The die behaviour sets that flag too, but a person it
  // is killing stays in view: its body falls as a ragdoll or plays its
  // death, which would otherwise vanish at the moment of death.
  return p.sceneByte128 && p.sceneByte164 && p.inUse && (!p.dead || p.Dying);
}
