// Script functions that find entities, place and turn them, switch them on
// and off, put them under script focus and set the RPG values scripts may
// change; the persons' life values that the engine functions read and
// change by person index.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/BehaviorAb.h"
#include "entity/abilities/BrainAb.h"
#include "entity/abilities/MoverAb.h"
#include "entity/abilities/PerceptionAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/behaviours/Behavior.h"
#include "entity/behaviours/BehaviorRequests.h"
#include "entity/brains/EventQueue.h"
#include "entity/scriptapi/EntityScriptApi.h"
#include "entity/scriptapi/EntityScriptInternal.h"
#include "entity/control/EntityList.h"
#include "entity/control/GameMgr.h"
#include "base/log/LogMgr.h"
#include "persons/animation/AnimationMapping.h"
#include "persons/PersonTable.h"
#include "scene/FixedCamera.h"

namespace entityscript {

namespace {

// RPG parameters these functions write.
constexpr int kParamCanPush = 15;
constexpr int kParamNoCollidable = 16;
constexpr int kParamDoorLeftExit = 68;
constexpr int kParamDoorRightExit = 69;
constexpr int kParamStamina = 78;
constexpr int kParamLinkDoorToDoor = 120;
// The battle behaviour's type id.
constexpr int kBattleType = 6;

// Null when the entity is unusable or has no RPG ability; the setters built on this then do
// nothing.
CRpgAb* Rpg(CEntity* entity) {
  CEntity* e = Usable(entity);
  return e ? e->Ability<CRpgAb>(kRpgSlot) : nullptr;
}

// The behaviour the entity runs: the current one, else its default.
CBehavior* RunningBehavior(CEntity* entity) {
  CEntity* e = Usable(entity);
  CBehaviorAb* ab = e ? e->Ability<CBehaviorAb>(kBehaviorSlot) : nullptr;
  if (!ab) return nullptr;
  return ab->GetRunning();
}

// Keeps NaN and infinity out of positions that scripts pass in.
bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// The gate for script-supplied pointers: it hands back the same entity, or null when that is null
// or has no person record. Code behind it may use GetPersRecord() without a further test.
CEntity* Usable(CEntity* entity) { return entity && entity->GetPersRecord() ? entity : nullptr; }

EntityList* ScriptEntityList() {
  GameMgr* g = game();
  return g ? g->m_pEM : nullptr;
}

// --- lookup ---------------------------------------------------------------------

CEntity* GetEntityByID(uint32_t id) {
  EntityList* list = ScriptEntityList();
  // The list takes a signed id, so larger values would turn negative in the cast: a script's -1
  // arrives as 4294967295 and gives null. The person record is not checked here, so a found entity
  // can still fail Usable.
  if (!list || id > uint32_t(INT32_MAX)) return nullptr;
  return list->GetByID(int(id));
}

CEntity* GetEntityByTechName(const std::string& name) {
  EntityList* list = ScriptEntityList();
  if (!list) return nullptr;
  // Only active ids are searched, and with duplicate names the first in the list's order wins.
  for (int id : list->ActiveIDs()) {
    CEntity* e = list->GetByID(id);
    const PersonRecord* person = e ? e->GetPersRecord() : nullptr;
    if (!person) continue;
    // The person's name in the scene (bounded: the field need not end in a NUL).
    const size_t length = strnlen(person->sceneFile, sizeof person->sceneFile);
    // The lengths must agree before the bytes are compared, so a name that is only the start of
    // another does not match; upper and lower case differ.
    if (length == name.size() && std::memcmp(person->sceneFile, name.data(), length) == 0) return e;
  }
  return nullptr;
}

CEntity* GetEntityPlayer() {
  EntityList* list = ScriptEntityList();
  return list ? list->GetPlayer() : nullptr;
}

int32_t GetEntityBehavior(CEntity* entity) {
  const CBehavior* b = RunningBehavior(entity);
  return b ? b->typeId : -1;
}

bool IsEntityFire(CEntity* entity) {
  const CBehavior* b = RunningBehavior(entity);
  // The type is tested first, so IsBattleFiring is asked only about a battle behaviour.
  return b && b->typeId == kBattleType && IsBattleFiring(b);
}

std::string GetEntityPlayAnimName(CEntity* entity) {
  CEntity* e = Usable(entity);
  const CAnimationAb* ab = e ? e->Ability<CAnimationAb>(kAnimationSlot) : nullptr;
  const AnimationMappingEntry* entry = ab ? ab->CurrentEntry() : nullptr;
  return entry ? entry->name : std::string();
}

// --- placement --------------------------------------------------------------------

Vec3 GetEntityPosition(CEntity* entity) {
  CEntity* e = Usable(entity);
  return e ? Vec3(e->GetPosition()) : Vec3();
}

void SetEntityPosition(CEntity* entity, const Vec3& position) {
  CEntity* e = Usable(entity);
  // A position with a non-finite part is dropped whole, and the entity stays where it was.
  if (!e || !Finite(position)) return;
  CMoverAb* mover = GetMover(e);
  // With a controller the move goes through the mover alone; the direct writes below are for
  // entities without one.
  if (mover && mover->GetController()) {
    mover->SetPosition(position);
    return;
  }
  // No controller to carry the entity: the entity and its person are placed.
  e->SetPosition(position);
  // The person record holds its own copy of the position and must be written along with the
  // entity's. Usable has already ruled out a null record.
  PersonRecord* person = e->GetPersRecord();
  person->position[0] = position.x;
  person->position[1] = position.y;
  person->position[2] = position.z;
}

// An unusable entity gives 0, which a caller cannot tell from a real yaw of 0.
float GetEntityDirection(CEntity* entity) {
  CEntity* e = Usable(entity);
  return e ? e->GetYaw() : 0.0f;
}

void SetEntityDirection(CEntity* entity, float angle) {
  CEntity* e = Usable(entity);
  if (!e) return;
  // Heading is kept twice, in the person record and as the entity's yaw; both must change
  // together.
  e->GetPersRecord()->heading = angle;
  e->SetYaw(angle);
  // For the hero the look angles follow too: camera and aim take the new yaw and both pitches
  // return to level.
  if (e->heroFlag) {
    LookAngles.cameraYaw = angle;
    LookAngles.yaw = angle;
    LookAngles.cameraPitch = 0.0f;
    LookAngles.pitch = 0.0f;
  }
}

void EntityLookAt(CEntity* entity, const Vec3& point) {
  CEntity* e = Usable(entity);
  if (CAnimationAb* ab = e ? e->Ability<CAnimationAb>(kAnimationSlot) : nullptr) ab->FacePoint(point);
}

// --- state ------------------------------------------------------------------------

int32_t GetHostilityGroup(CEntity* entity) {
  CEntity* e = Usable(entity);
  return e ? e->hostilityGroup : -1;
}

void SetHostilityGroup(CEntity* entity, int32_t group) {
  if (CEntity* e = Usable(entity)) e->hostilityGroup = group;
}

void EntityEnable(CEntity* entity, bool on) {
  CEntity* e = Usable(entity);
  // The hero is left out in both directions, so a script can neither disable nor enable it through
  // this call.
  if (!e || e->heroFlag) return;
  if (on)
    e->Enable();
  else
    e->Disable();
}

namespace {

// Focus on: the brain and perception abilities stop, the behaviour ability
// holds the entity; focus off undoes it.
void Focus(CAbility* ability, bool focus) {
  // Callers pass abilities straight from a lookup, so a missing one is skipped.
  if (!ability) return;
  if (focus)
    ability->Deactivate();
  else
    ability->Activate();
}

}  // namespace

// Treats the three abilities independently: whichever exist are switched, the others are passed
// over. The behaviour's passEvents is left as it was, unlike in the overload below.
void SetEntityFocus(CEntity* entity, bool focus) {
  CEntity* e = Usable(entity);
  if (!e) return;
  Focus(e->GetAbility(kBrainSlot), focus);
  Focus(e->GetAbility(kPerceptionSlot), focus);
  if (CBehaviorAb* b = e->Ability<CBehaviorAb>(kBehaviorSlot)) b->SetLocked(focus);
}

void SetEntityFocus(CEntity* entity, bool focus, bool passEvents) {
  CEntity* e = Usable(entity);
  if (!e) return;
  CAbility* brain = e->GetAbility(kBrainSlot);
  CAbility* perception = e->GetAbility(kPerceptionSlot);
  CBehaviorAb* behavior = e->Ability<CBehaviorAb>(kBehaviorSlot);
  // All three abilities are required before the first is touched, so a refused call leaves no
  // entity half in focus. The refusal is logged with the entity's id and name.
  if (!brain || !perception || !behavior) {
    ENGINE_LOG(3, "SetEntityFocus ~ Entity не включена ( %i | %s )", e->GetID(), e->GetName().c_str());
    return;
  }
  Focus(brain, focus);
  Focus(perception, focus);
  behavior->SetLocked(focus);
  // Passing events holds only during focus: (true, true) sets it, while (false, true) clears it,
  // so releasing the focus also resets the flag.
  behavior->passEvents = focus && passEvents;
}

void EntityForceAnimationGroup(CEntity* entity, const char* group) {
  // A null group is passed on as an empty string, never as a null pointer.
  if (CRpgAb* rpg = Rpg(entity)) rpg->SetWeaponOverride(group ? group : "");
}

void SetBattleState(CEntity* entity, bool on) {
  CEntity* e = Usable(entity);
  if (!e) return;
  CRpgAb* rpg = e->Ability<CRpgAb>(kRpgSlot);
  CAbility* inventory = e->GetAbility(kInventorySlot);
  CPerceptionAb* perception = e->Ability<CPerceptionAb>(kPerceptionSlot);
  // Nothing changes unless all three abilities exist. The inventory pointer serves only as this
  // test, since SelectBattleItem takes the entity itself.
  if (!rpg || !inventory || !perception) return;
  rpg->battle = on;
  SelectBattleItem(e, on);
  // The target is dropped on entering and on leaving battle alike.
  perception->SetTarget(nullptr);
}

// --- RPG values -------------------------------------------------------------------

void SetEntityInteractive(CEntity* entity, bool on) {
  if (CRpgAb* rpg = Rpg(entity)) rpg->SetParamBool(kRpgInteractivePerson, on);
}

void EntityCanPush(CEntity* entity, bool on) {
  if (CRpgAb* rpg = Rpg(entity)) rpg->SetParamBool(kParamCanPush, on);
}

void EntityIgnorePush(CEntity* entity, bool on) {
  CRpgAb* rpg = Rpg(entity);
  if (!rpg) return;
  rpg->SetParamBool(kParamNoCollidable, on);
  // Runs after the parameter is stored, for on and off alike; an entity without a mover just keeps
  // the parameter. Rpg has already shown the entity to be usable.
  if (CMoverAb* mover = GetMover(entity)) mover->GroupControllerShapes();
}

// The request is compared with the present value first. With 40 stored, 60 leaves 40, 25 gives 25
// and -3 gives -1. Once -1 is stored, a later 10 is above it and leaves -1, so this function
// cannot bring the stamina back.
void EntitySetStamina(CEntity* entity, float value) {
  CRpgAb* rpg = Rpg(entity);
  if (!rpg) return;
  const float current = rpg->Param(kParamStamina).floatValue;
  // Scripts may lower the stamina, never raise it.
  if (value > current)
    rpg->SetParamFloat(kParamStamina, current);
  else if (value < 0.0f)
    rpg->SetParamFloat(kParamStamina, -1.0f);
  else
    rpg->SetParamFloat(kParamStamina, value);
}

void LinkDoorToDoor(int32_t firstId, int32_t secondId) {
  // Negative ids are refused before the casts to unsigned. Both doors must then be found before
  // either is written.
  if (firstId < 0 || secondId < 0) return;
  CEntity* first = Usable(GetEntityByID(uint32_t(firstId)));
  CEntity* second = Usable(GetEntityByID(uint32_t(secondId)));
  if (!first || !second) return;
  // Each door stores the other's id: linking 12 and 30 puts 30 in door 12 and 12 in door 30.
  if (CRpgAb* rpg = first->Ability<CRpgAb>(kRpgSlot)) rpg->SetParamInt(kParamLinkDoorToDoor, secondId);
  if (CRpgAb* rpg = second->Ability<CRpgAb>(kRpgSlot)) rpg->SetParamInt(kParamLinkDoorToDoor, firstId);
}

void SetDoorExitPoints(CEntity* entity, int32_t left, int32_t right) {
  CRpgAb* rpg = Rpg(entity);
  if (!rpg) return;
  rpg->SetParamInt(kParamDoorLeftExit, left);
  rpg->SetParamInt(kParamDoorRightExit, right);
}

namespace {

// The entity of the person slot, whether or not it has a person record.
CEntity* PersonEntity(uint32_t index) {
  // One unsigned compare covers both ends: callers cast a signed index, so -1 becomes 4294967295
  // and fails like any index past the table.
  if (index >= static_cast<uint32_t>(kPersonTableSize)) return nullptr;
  EntityList* list = ScriptEntityList();
  return list ? list->GetByID(static_cast<int>(index)) : nullptr;
}
// Unlike Rpg, this asks for no person record, so the life functions below also reach entities that
// lack one.
CRpgAb* PersonRpg(uint32_t index) {
  CEntity* e = PersonEntity(index);
  return e ? e->Ability<CRpgAb>(kRpgSlot) : nullptr;
}

}  // namespace

// Returns -1 when the index is out of range or the person has no entity or RPG ability.
float GetPersonHealth(int32_t index) {
  CRpgAb* rpg = PersonRpg(static_cast<uint32_t>(index));
  return rpg ? rpg->Param(kRpgHP).floatValue : -1.0f;
}
int32_t SetPersonHealth(int32_t index, float value) {
  CRpgAb* rpg = PersonRpg(static_cast<uint32_t>(index));
  if (!rpg) return -1;
  // The value is handed on as given, with no clamping here; the 1 returned means only that an
  // ability was there to take it.
  rpg->SetParamFloat(kRpgHP, value);
  return 1;
}
// Three answers: 1 dead, 0 alive, -1 no such person. Compare with 1, because -1 also counts as
// true in a plain condition.
int32_t IsPersonDead(int32_t index) {
  CRpgAb* rpg = PersonRpg(static_cast<uint32_t>(index));
  return rpg ? (rpg->IsDead() ? 1 : 0) : -1;
}
// A script kill: the largest damage, kind 5, posted to the entity.
int32_t PersonKill(int32_t index) {
  CEntity* e = PersonEntity(static_cast<uint32_t>(index));
  // Needs only the entity, not its RPG ability, so a person whose health reads -1 can still be
  // sent the event.
  if (!e) return -1;
  CDamageEvent::TDesc desc;
  desc.damage = FLT_MAX;
  desc.staminaDamage = 0.0f;
  desc.kind = 5;
  // Health is not written here: the kill is whatever handling the posted event brings about, and 1
  // reports the posting, not a death. The event is allocated here and not deleted here; the queue
  // receives the pointer.
  auto* event = new CDamageEvent();
  event->SetDesc(desc);
  // The event names its target by id, not by pointer.
  event->target = e->GetID();
  GetEventQueue()->Post(event);
  return 1;
}

}  // namespace entityscript
