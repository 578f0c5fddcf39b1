// Binds the entity functions into the Lua state under their script names,
// with the class "CEntity" and the constant tables "BehaviorType" and
// "BrainType".
#include "entity/scriptapi/EntityScriptApi.h"

#include "entity/Entity.h"
#include "entity/helpers/WaypointSearch.h"
#include "core/LuaBind.h"
#include "game/save/SaveSlots.h"
#include "game/interface/GameInterface.h"
#include "game/weapons/WeaponConfig.h"

// A script value of the class "CEntity" names an entity of the list by its
// ID, so that a value kept across a level change finds the entity now in
// that slot (or nil) rather than a deleted one.
namespace lb {
// Lets functions bound with CEntity* parameters or results work on ScriptEntityRef values. The Lua
// value holds either a list ID, looked up afresh at each use, or a pointer to a detached entity
// that the script owns.
template <>
struct RefClass<CEntity> {
  static constexpr bool kBound = true;
  // Has to hold before Resolve is called, because Resolve uses the converted reference without a
  // null check.
  static bool Is(lua_State* L, int idx) { return IsObject<ScriptEntityRef>(L, idx); }
  static CEntity* Resolve(lua_State* L, int idx) {
    const ScriptEntityRef* ref = ToObject<ScriptEntityRef>(L, idx);
    // The owned pointer is tested first. A detached entity carries ID 0, so a lookup by ID would
    // find whatever the list holds at 0 instead.
    if (ref->own) return ref->own;
    // A negative ID names no entity. Without this test the cast would turn -1 into 4294967295 and
    // look that up.
    return ref->id < 0 ? nullptr : entityscript::GetEntityByID(uint32_t(ref->id));
  }
  // Reads the ID from `entity`, so null must be handled before the call. The owned pointer stays
  // null, so collecting the Lua value never deletes an entity of the list.
  static void Push(lua_State* L, CEntity* entity) { PushObject(L, ScriptEntityRef{entity->GetID(), nullptr}); }
};
}  // namespace lb

namespace {

using namespace entityscript;

// The class's constructor: a detached entity in its default state (no
// person record, no abilities, ID 0) that the script owns.
ScriptEntityRef NewScriptEntity() {
  auto* entity = new CEntity();
  entity->SetID(0);
  // Putting the pointer in `own` is what hands the entity to the script: CollectEntity deletes it
  // when Lua collects the value.
  return ScriptEntityRef{0, entity};
}

// Answers from the reference alone, without a lookup, so the number comes back even if the list no
// longer has an entity there. A reference with ID -1 gives 4294967295.
uint32_t GetPers(const ScriptEntityRef& ref) { return ref.own ? 0u : uint32_t(ref.id); }

// The __gc handler. It is bound as a raw Lua function, so it checks its argument itself before
// converting it.
int CollectEntity(lua_State* L) {
  if (!lb::IsObject<ScriptEntityRef>(L, 1)) return lb::NoMatch(L, "CEntity.__gc");
  auto* ref = lb::ToObject<ScriptEntityRef>(L, 1);
  // References to list entities have no owned pointer and pass through untouched; their entities
  // belong to the list.
  if (ref->own) {
    delete ref->own;
    // Cleared so that a second call on the same value finds nothing to delete.
    ref->own = nullptr;
  }
  return 0;
}

// The __eq handler. Each push creates a new Lua object, so two results of GetEntityByID for the
// same entity would differ by identity; comparing the contents makes them equal.
int SameEntity(lua_State* L) {
  if (!lb::IsObject<ScriptEntityRef>(L, 1) || !lb::IsObject<ScriptEntityRef>(L, 2))
    return lb::NoMatch(L, "CEntity.__eq");
  // Both fields are needed. A detached entity and list entity 0 share ID 0 and differ in `own`
  // alone, while two references to list entity 5 have ID 5 and a null pointer on both sides and
  // are equal.
  const bool same = lb::ToObject<ScriptEntityRef>(L, 1)->id == lb::ToObject<ScriptEntityRef>(L, 2)->id &&
                    lb::ToObject<ScriptEntityRef>(L, 1)->own == lb::ToObject<ScriptEntityRef>(L, 2)->own;
  lua_pushboolean(L, same ? 1 : 0);
  return 1;
}

// The functions whose vector is taken by address: nil stands for the zero
// vector. Files a script names stay inside the game folder.
void AddAttachedEmitterEntry(CEntity* entity, const std::string& bone, const lb::GamePath& file,
                             lb::OrNil<Vec3> offset) {
  // The wrapper unpacks the script-side types into the plain path and vector pointer that the
  // function takes. Scripts see it under the name without "Entry", like the wrappers below.
  AddAttachedEmitter(entity, bone, file.path, offset.object);
}
void AddAttachedSoundEntry(CEntity* entity, const std::string& bone, const lb::GamePath& file, uint8_t loop,
                           uint8_t positional, lb::OrNil<Vec3> offset, float minDistance, float maxDistance) {
  // Offset and path are unpacked; the flags and the two distances pass through in the same order.
  AddAttachedSound(entity, bone, file.path, loop, positional, offset.object, minDistance, maxDistance);
}
// The C string points into `file`, which lives until the call returns.
uint32_t ScriptAddLevelMusicEntry(const lb::GamePath& file) { return ScriptAddLevelMusic(file.path.c_str()); }
uint32_t ScriptAdd3DLevelMusicEntry(const lb::GamePath& file, lb::OrNil<Vec3> position, float inner, float outer) {
  // Here both the path and the position need unpacking, and the music number is returned to the
  // script.
  return ScriptAdd3DLevelMusic(file.path.c_str(), position.object, inner, outer);
}
void CreateTurretForNakEntry(uint32_t object, const lb::GamePath& descFile, const std::string& bone) {
  // The description file is the second script argument and the bone the third, the same order as
  // in the function itself.
  CreateTurretForNak(object, descFile.path, bone);
}
void Script3DLevelMusicPosEntry(uint32_t number, lb::OrNil<Vec3> position) {
  Script3DLevelMusicPos(number, position.object);
}

using Ent = CEntity*;
using Str = const std::string&;
using V = const Vec3&;

// The names bound by the five functions from RegisterLookupAndState to RegisterMusicWeatherPlayer,
// in the same order. Nothing derives one from the other, so a function added there must be added
// here by hand. BusyWayPoint, MakeAutoSave and the names of the weapon and interface registrations
// are not listed.
const char* const kNames[] = {
    "GetEntityByID", "GetEntityByTechName", "GetEntityPlayer", "GetEntityPosition", "SetEntityPosition",
    "GetEntityDirection", "SetEntityDirection", "GetHostilityGroup", "SetHostilityGroup", "EntityEnable",
    "SetEntityFocus", "GetEntityBehavior", "IsEntityFire", "GetEntityPlayAnimName", "EntityLookAt",
    "EntityForceAnimationGroup", "SetBattleState", "SetEntityInteractive", "EntityCanPush", "EntityIgnorePush",
    "EntitySetStamina", "LinkDoorToDoor", "SetDoorExitPoints", "EntityStay", "EntityInstantStay", "EntityMove",
    "EntitySearch", "EntityCheck", "EntityAction", "ChangeAction", "EntityPatrol", "EntityPatrolAtPoint",
    "EntityToStay", "EntityBattle", "EntityTeamMate", "EntityCoverAttack", "EntityAnimation",
    "EntityInstantAnimation", "EntityAnimationGroup", "EntityHelicopter", "EntityHelicopterMove",
    "SetAsDefaultBehavior", "BrainTarget", "EntityRemoveBrain", "SetDoorLockByPerson", "SetSlotTexture",
    "EnableSlot", "PlayerDangerousEvent", "PlayerUnDangerousEvent", "CreateTurretForNak", "WaypointsEnable",
    "EntityGiveItem", "EntityRemoveItem", "EntitySetItemTexture", "IsEntityHaveItem", "SetToolDraw",
    "EntityAttachLight", "EntityEnableLight", "EntityDisableLight", "AddAttachedEmitter", "EnableAttachedEmitter",
    "DisableAttachedEmitter", "AddAttachedSound", "PlayAttachedSound", "StopAttachedSound", "EntityGetBonePos",
    "EntityGetBoneDir", "ScriptAddLevelMusic", "ScriptAdd3DLevelMusic", "Script3DLevelMusicPos",
    "ScriptLevelMusicVol", "MusicSetVol", "MusicFadeDown", "MusicFadeUp", "MusicPlay", "MusicPause", "MusicStop",
    "MusicResetPos", "MusicSetRepeat", "SetRain", "EntityPlayerAttachToActorShape", "EntityPlayerDetachFromActor",
    "IsPlayerAnimPlayed", "PlayPlayerAnim",
};

// The short form lb::Def<&F> takes the parameter types from the function itself, so it works where
// the name has a single overload. Overloaded names need the list form with explicit signatures.
void RegisterLookupAndState(lua_State* L) {
  lb::Def<&GetEntityByID>(L, "GetEntityByID");
  lb::Def<&GetEntityByTechName>(L, "GetEntityByTechName");
  lb::Def<&GetEntityPlayer>(L, "GetEntityPlayer");
  lb::Def<&GetEntityPosition>(L, "GetEntityPosition");
  lb::Def<&SetEntityPosition>(L, "SetEntityPosition");
  lb::Def<&GetEntityDirection>(L, "GetEntityDirection");
  lb::Def<&SetEntityDirection>(L, "SetEntityDirection");
  lb::Def<&GetHostilityGroup>(L, "GetHostilityGroup");
  lb::Def<&SetHostilityGroup>(L, "SetHostilityGroup");
  lb::Def<&EntityEnable>(L, "EntityEnable");
  // Two overloads share one script name. The casts are needed because the address of an overloaded
  // function is ambiguous; the forms differ in the number of arguments, two or three.
  lb::Def(L, "SetEntityFocus",
          {lb::Sig<static_cast<void (*)(Ent, bool)>(&SetEntityFocus)>(),
           lb::Sig<static_cast<void (*)(Ent, bool, bool)>(&SetEntityFocus)>()});
  lb::Def<&GetEntityBehavior>(L, "GetEntityBehavior");
  lb::Def<&IsEntityFire>(L, "IsEntityFire");
  lb::Def<&GetEntityPlayAnimName>(L, "GetEntityPlayAnimName");
  lb::Def<&EntityLookAt>(L, "EntityLookAt");
  lb::Def<&EntityForceAnimationGroup>(L, "EntityForceAnimationGroup");
  lb::Def<&SetBattleState>(L, "SetBattleState");
  lb::Def<&SetEntityInteractive>(L, "SetEntityInteractive");
  lb::Def<&EntityCanPush>(L, "EntityCanPush");
  lb::Def<&EntityIgnorePush>(L, "EntityIgnorePush");
  lb::Def<&EntitySetStamina>(L, "EntitySetStamina");
  lb::Def<&LinkDoorToDoor>(L, "LinkDoorToDoor");
  lb::Def<&SetDoorExitPoints>(L, "SetDoorExitPoints");
}

void RegisterBehaviorRequests(lua_State* L) {
  lb::Def<&EntityStay>(L, "EntityStay");
  lb::Def<&EntityInstantStay>(L, "EntityInstantStay");
  // Both forms take three arguments, so the type of the last one, string or boolean, is all that
  // tells them apart.
  lb::Def(L, "EntityMove",
          {lb::Sig<static_cast<void (*)(Ent, V, Str)>(&EntityMove)>(),
           lb::Sig<static_cast<void (*)(Ent, V, bool)>(&EntityMove)>()});
  lb::Def<&EntitySearch>(L, "EntitySearch");
  lb::Def<&EntityCheck>(L, "EntityCheck");
  // One form has three arguments and two have four; those two differ in whether the fourth is a
  // string or a boolean.
  lb::Def(L, "EntityAction",
          {lb::Sig<static_cast<void (*)(Ent, Ent, Str)>(&EntityAction)>(),
           lb::Sig<static_cast<void (*)(Ent, Ent, Str, Str)>(&EntityAction)>(),
           lb::Sig<static_cast<void (*)(Ent, Ent, Str, bool)>(&EntityAction)>()});
  lb::Def<&ChangeAction>(L, "ChangeAction");
  lb::Def<&EntityPatrol>(L, "EntityPatrol");
  lb::Def<&EntityPatrolAtPoint>(L, "EntityPatrolAtPoint");
  lb::Def<&EntityToStay>(L, "EntityToStay");
  lb::Def<&EntityBattle>(L, "EntityBattle");
  lb::Def<&EntityTeamMate>(L, "EntityTeamMate");
  lb::Def<&EntityCoverAttack>(L, "EntityCoverAttack");
  // The number at the end is optional for the script, through a separate overload rather than a
  // default value.
  lb::Def(L, "EntityAnimation",
          {lb::Sig<static_cast<void (*)(Ent, Str)>(&EntityAnimation)>(),
           lb::Sig<static_cast<void (*)(Ent, Str, float)>(&EntityAnimation)>()});
  lb::Def(L, "EntityInstantAnimation",
          {lb::Sig<static_cast<void (*)(Ent, Str)>(&EntityInstantAnimation)>(),
           lb::Sig<static_cast<void (*)(Ent, Str, float)>(&EntityInstantAnimation)>()});
  lb::Def<&EntityAnimationGroup>(L, "EntityAnimationGroup");
  lb::Def<&EntityHelicopter>(L, "EntityHelicopter");
  lb::Def<&EntityHelicopterMove>(L, "EntityHelicopterMove");
  lb::Def<&SetAsDefaultBehavior>(L, "SetAsDefaultBehavior");
}

void RegisterAI(lua_State* L) {
  lb::Def<&BrainTarget>(L, "BrainTarget");
  lb::Def<&EntityRemoveBrain>(L, "EntityRemoveBrain");
  lb::Def<&SetDoorLockByPerson>(L, "SetDoorLockByPerson");
  lb::Def<&SetSlotTexture>(L, "SetSlotTexture");
  lb::Def<&EnableSlot>(L, "EnableSlot");
  lb::Def<&PlayerDangerousEvent>(L, "PlayerDangerousEvent");
  lb::Def<&PlayerUnDangerousEvent>(L, "PlayerUnDangerousEvent");
  // Bound through its wrapper so that the description file arrives as a GamePath. Binding
  // CreateTurretForNak directly would take any string as the path.
  lb::Def<&CreateTurretForNakEntry>(L, "CreateTurretForNak");
  lb::Def<&WaypointsEnable>(L, "WaypointsEnable");
}

void RegisterItemsAndBones(lua_State* L) {
  lb::Def<&EntityGiveItem>(L, "EntityGiveItem");
  lb::Def<&EntityRemoveItem>(L, "EntityRemoveItem");
  lb::Def<&EntitySetItemTexture>(L, "EntitySetItemTexture");
  lb::Def<&IsEntityHaveItem>(L, "IsEntityHaveItem");
  lb::Def<&SetToolDraw>(L, "SetToolDraw");
  // The cast names the exact overload with ten parameters. It is the one form bound, so a script
  // has no shorter way to call it.
  lb::Def<static_cast<void (*)(Ent, Str, int32_t, float, float, V, V, uint32_t, V, int32_t)>(&EntityAttachLight)>(
      L, "EntityAttachLight");
  lb::Def<&EntityEnableLight>(L, "EntityEnableLight");
  lb::Def<&EntityDisableLight>(L, "EntityDisableLight");
  // The wrapper is what allows nil as the offset; the same holds for AddAttachedSound below.
  lb::Def<&AddAttachedEmitterEntry>(L, "AddAttachedEmitter");
  lb::Def<&EnableAttachedEmitter>(L, "EnableAttachedEmitter");
  lb::Def<&DisableAttachedEmitter>(L, "DisableAttachedEmitter");
  lb::Def<&AddAttachedSoundEntry>(L, "AddAttachedSound");
  lb::Def<&PlayAttachedSound>(L, "PlayAttachedSound");
  lb::Def<&StopAttachedSound>(L, "StopAttachedSound");
  lb::Def<&EntityGetBonePos>(L, "EntityGetBonePos");
  lb::Def<&EntityGetBoneDir>(L, "EntityGetBoneDir");
}

void RegisterMusicWeatherPlayer(lua_State* L) {
  // The three music functions that take a file or an optional position go through wrappers; the
  // rest of the music calls take their arguments directly.
  lb::Def<&ScriptAddLevelMusicEntry>(L, "ScriptAddLevelMusic");
  lb::Def<&ScriptAdd3DLevelMusicEntry>(L, "ScriptAdd3DLevelMusic");
  lb::Def<&Script3DLevelMusicPosEntry>(L, "Script3DLevelMusicPos");
  lb::Def<&ScriptLevelMusicVol>(L, "ScriptLevelMusicVol");
  lb::Def<&MusicSetVol>(L, "MusicSetVol");
  lb::Def<&MusicFadeDown>(L, "MusicFadeDown");
  lb::Def<&MusicFadeUp>(L, "MusicFadeUp");
  lb::Def<&MusicPlay>(L, "MusicPlay");
  lb::Def<&MusicPause>(L, "MusicPause");
  lb::Def<&MusicStop>(L, "MusicStop");
  lb::Def<&MusicResetPos>(L, "MusicResetPos");
  lb::Def<&MusicSetRepeat>(L, "MusicSetRepeat");
  lb::Def<&SetRain>(L, "SetRain");
  // The vector is an optional third argument, again as a separate overload.
  lb::Def(L, "EntityPlayerAttachToActorShape",
          {lb::Sig<static_cast<bool (*)(uint32_t, uint32_t)>(&EntityPlayerAttachToActorShape)>(),
           lb::Sig<static_cast<bool (*)(uint32_t, uint32_t, V)>(&EntityPlayerAttachToActorShape)>()});
  lb::Def<&EntityPlayerDetachFromActor>(L, "EntityPlayerDetachFromActor");
  lb::Def<&IsPlayerAnimPlayed>(L, "IsPlayerAnimPlayed");
  lb::Def<&PlayPlayerAnim>(L, "PlayPlayerAnim");
}

// Two functions of the engine module whose code sits above the scripting
// layer, so they are bound here: the reservation of a waypoint node and the
// autosave request.
void RegisterWaypointAndSaveFunctions(lua_State* L) {
  lb::Def<&BusyWayPoint>(L, "BusyWayPoint");
  lb::Def<&MakeAutoSave>(L, "MakeAutoSave");
}

}  // namespace

// Fills one Lua state with the functions, then the class, then the constant tables. All of it goes
// into the given state, so a newly created state needs its own call.
void RegisterEntityScriptApi(lua_State* L) {
  RegisterLookupAndState(L);
  RegisterBehaviorRequests(L);
  RegisterAI(L);
  RegisterItemsAndBones(L);
  RegisterMusicWeatherPlayer(L);
  RegisterWaypointAndSaveFunctions(L);
  RegisterWeaponConfigFunctions(L);
  RegisterGameInterfaceFunctions(L);

  // The class is tied to ScriptEntityRef, the type RefClass pushes, so entities returned by the
  // functions above get GetPers and the two metamethods too. GetPers is bound by its type, while
  // the metamethods are raw Lua functions that check their own arguments.
  lb::Class<ScriptEntityRef>(L, "CEntity")
      .Method<&GetPers>("GetPers")
      .Metamethod("__gc", &CollectEntity)
      .Metamethod("__eq", &SameEntity);
  // Lets a script create a CEntity itself. Such a value is detached, and its GetPers answers 0.
  lb::AddConstructor(L, &lb::ClassKey<ScriptEntityRef>::key, lb::Sig<&NewScriptEntity>());

  // "CriticalDamage" is listed twice where the table is written, both times 27.
  lb::Constants(L, "BehaviorType",
                {{"Invalide", -1}, {"Dummy", 0}, {"Stay", 1}, {"Move", 2}, {"Patrol", 4}, {"PatrolAtPoint", 5},
                 {"Battle", 6}, {"Search", 7}, {"ToStay", 8}, {"Animation", 9}, {"Check", 12}, {"Die", 15},
                 {"Helicopter", 21}, {"HelicopterDie", 22}, {"TeamMate", 24}, {"RobotBattle", 25},
                 {"RobotFrozen", 26}, {"CriticalDamage", 27}, {"FoundCorpse", 28}, {"InteractiveObject", 29}});
  // A separate numbering from BehaviorType: "Die" is 5 here and 15 there, "FoundCorpse" 14 here
  // and 28 there, so the tables cannot be swapped. The numbers are what EntityRemoveBrain takes as
  // its type. Those left out, such as 6 and 9, have no script name.
  lb::Constants(L, "BrainType",
                {{"FireOnSeen", 0}, {"Speaker", 1}, {"UnDangerousSound", 2}, {"DangerousSound", 3},
                 {"EnemySpotted", 4}, {"Die", 5}, {"Fear", 7}, {"Suffer", 8}, {"Damage", 11}, {"Wander", 12},
                 {"FoundCorpse", 14}, {"Marker", 16}, {"Spine", 17}, {"CoverAttack", 19}, {"Head", 20}});
}

// The table has no null at its end, so a caller that walks it needs the count; `count` itself may
// be null. The names are static and stay valid after the call.
const char* const* EntityScriptApiNames(size_t* count) {
  if (count) *count = sizeof kNames / sizeof kNames[0];
  return kNames;
}
