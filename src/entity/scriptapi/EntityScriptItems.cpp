// Script functions on an entity's items, the lights, emitters and sounds
// hung on the bones of its model, and where its bones are.
#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/InventoryAb.h"
#include "entity/scriptapi/EntityScriptApi.h"
#include "entity/scriptapi/EntityScriptInternal.h"
#include "persons/animation/BasicBlender.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"
#include "persons/animation/SkeletonAnimator.h"
#include "scene/lights/AttachedLights.h"

namespace entityscript {

namespace {

// The entity's ID when it has a person record to hang things on, else -1.
int32_t Owner(CEntity* entity) {
  // Entities made by scripts have ID 0, which would pass the callers' "owner >= 0" test; Usable
  // turns them into -1 first, so nothing is attached under ID 0.
  CEntity* e = Usable(entity);
  return e ? e->GetID() : -1;
}

// The attachment functions take plain arrays of three floats, so each vector is copied into a
// local array that lasts for the call.
void ToFloats(const Vec3& v, float out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// The bone's world matrix in the current track of the entity's animation player.
const AnimationBone* Bone(CEntity* entity, const std::string& name) {
  // Each step may be missing: the entity, its animation ability, the blender, the current track or
  // the bone itself. Any gap gives null, which the two callers turn into the zero vector. The
  // pointer leads into the track's own data, so they read it at once and do not store it.
  CEntity* e = Usable(entity);
  CAnimationAb* ab = e ? e->Ability<CAnimationAb>(kAnimationSlot) : nullptr;
  BasicBlender* blender = ab ? ab->Blender() : nullptr;
  const SkeletonAnimator* track = blender ? blender->Current() : nullptr;
  return track ? track->GetBoneByName(name) : nullptr;
}

}  // namespace

// --- items --------------------------------------------------------------------------

namespace {

// Every item function goes through this lookup, so an entity without an inventory ignores changes
// and answers false to IsEntityHaveItem.
CInventoryAb* Inventory(CEntity* entity) {
  CEntity* e = Usable(entity);
  return e ? e->Ability<CInventoryAb>(kInventorySlot) : nullptr;
}

}  // namespace

void SelectBattleItem(CEntity* entity, bool battle) {
  CInventoryAb* inventory = Inventory(entity);
  if (!inventory) return;
  if (battle)
    inventory->SelectHighestSlotItem();
  else
    inventory->SelectLowestSlotItem();
}

void EntityGiveItem(CEntity* entity, const std::string& item) {
  if (CInventoryAb* inventory = Inventory(entity)) inventory->AddItem(item);
}

void EntityRemoveItem(CEntity* entity, const std::string& item) {
  if (CInventoryAb* inventory = Inventory(entity)) inventory->RemoveItem(item);
}

void EntitySetItemTexture(CEntity* entity, const std::string& item, const std::string& texture) {
  if (CInventoryAb* inventory = Inventory(entity)) inventory->SetItemTexture(item, texture);
}

bool IsEntityHaveItem(CEntity* entity, const std::string& item) {
  const CInventoryAb* inventory = Inventory(entity);
  return inventory && inventory->HasItem(item);
}

void SetToolDraw(CEntity* entity, bool draw) {
  CEntity* e = Usable(entity);
  // The person record is read without a test of its own because Usable lets through only entities
  // that have one; the model instance may still be null. The stored flag is the reverse of the
  // argument: draw = true writes 0, draw = false writes 1.
  if (PersonModelInstance* instance = e ? e->GetPersRecord()->ModelInstance : nullptr)
    instance->HideAttachedModels = draw ? 0 : 1;
}

// --- bone attachments -----------------------------------------------------------------

void EntityAttachLight(CEntity* entity, const std::string& bone, int32_t type, float radius, float cone,
                       const Vec3& direction, const Vec3& offset, uint32_t colour, const Vec3& jitter,
                       int32_t flicker) {
  const int32_t owner = Owner(entity);
  if (owner < 0) return;
  // In the call below, the leading "::" selects the global function of the same name rather than
  // this one. Only the low byte of the type is passed, so 257 arrives as 1, and the colour is
  // merely cast to a signed type.
  float d[3], o[3], j[3];
  ToFloats(direction, d);
  ToFloats(offset, o);
  ToFloats(jitter, j);
  ::EntityAttachLight(owner, bone.c_str(), int32_t(type & 0xFF), radius, cone, d, o, int32_t(colour), j, flicker);
}

void EntityEnableLight(CEntity* entity, const std::string& bone) {
  const int32_t owner = Owner(entity);
  // Attaching returns no handle to the script, so lights are switched by owner and bone name; the
  // script must give the same bone name it attached with. Emitters and sounds work the same way.
  if (owner >= 0) EntitySetLightsEnabled(owner, bone.c_str(), true);
}

void EntityDisableLight(CEntity* entity, const std::string& bone) {
  const int32_t owner = Owner(entity);
  if (owner >= 0) EntitySetLightsEnabled(owner, bone.c_str(), false);
}

void AddAttachedEmitter(CEntity* entity, const std::string& bone, const std::string& file, const Vec3* offset) {
  const int32_t owner = Owner(entity);
  if (owner < 0) return;
  float o[3];
  // A null offset becomes a default Vec3. That temporary lives until the end of this statement,
  // long enough for ToFloats to copy it.
  ToFloats(offset ? *offset : Vec3(), o);
  EntityAttachEmitter(owner, bone.c_str(), file.c_str(), o);
}

void EnableAttachedEmitter(CEntity* entity, const std::string& bone) {
  const int32_t owner = Owner(entity);
  if (owner >= 0) EntitySetEmittersEnabled(owner, bone.c_str(), true);
}

void DisableAttachedEmitter(CEntity* entity, const std::string& bone) {
  const int32_t owner = Owner(entity);
  if (owner >= 0) EntitySetEmittersEnabled(owner, bone.c_str(), false);
}

void AddAttachedSound(CEntity* entity, const std::string& bone, const std::string& file, uint8_t loop,
                      uint8_t positional, const Vec3* offset, float minDistance, float maxDistance) {
  const int32_t owner = Owner(entity);
  if (owner < 0) return;
  float o[3];
  ToFloats(offset ? *offset : Vec3(), o);
  EntityAttachSound(owner, bone.c_str(), file.c_str(), loop, positional, o, minDistance, maxDistance);
}

void PlayAttachedSound(CEntity* entity, const std::string& bone) {
  const int32_t owner = Owner(entity);
  // Play and stop are one switch on the sounds of the bone, set to true here and to false in
  // StopAttachedSound.
  if (owner >= 0) EntitySetSoundsEnabled(owner, bone.c_str(), true);
}

void StopAttachedSound(CEntity* entity, const std::string& bone) {
  const int32_t owner = Owner(entity);
  if (owner >= 0) EntitySetSoundsEnabled(owner, bone.c_str(), false);
}

// --- bones ------------------------------------------------------------------------------

Vec3 EntityGetBonePos(CEntity* entity, const std::string& bone) {
  const AnimationBone* b = Bone(entity, bone);
  // The matrix follows the Direct3D row-vector layout, so the translation is in the fourth row. A
  // missing bone gives the zero vector, which a script cannot tell from a bone that really is at
  // the world origin.
  return b ? Vec3(b->world._41, b->world._42, b->world._43) : Vec3();
}

Vec3 EntityGetBoneDir(CEntity* entity, const std::string& bone, const Vec3& direction) {
  const AnimationBone* b = Bone(entity, bone);
  if (!b) return Vec3();
  // The direction turned by the bone's world matrix, without its translation.
  const D3DXMATRIX& m = b->world;
  // The vector is multiplied from the left, so direction (0, 0, 1) returns the third row (_31,
  // _32, _33). The result is not normalised: a matrix that scales by 2 returns a vector twice as
  // long.
  return Vec3(direction.x * m._11 + direction.y * m._21 + direction.z * m._31,
              direction.x * m._12 + direction.y * m._22 + direction.z * m._32,
              direction.x * m._13 + direction.y * m._23 + direction.z * m._33);
}

}  // namespace entityscript
