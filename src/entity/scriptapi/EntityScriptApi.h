// The entity functions of the script API: looking entities up and placing
// them, their state and RPG values, behaviour requests, brains, perception
// and AI events, turrets and waypoints, items and bone attachments, level
// music, the weather and the player's controller; the script class "CEntity"
// and the constant tables "BehaviorType" and "BrainType".
//
// Every function reads the entity list of the game object at the moment of
// the call. A nil entity, an entity made by a script (it has no person
// record) or an entity without the ability an operation needs makes the call
// do nothing and answer a neutral value (nil, false, 0, -1, the zero vector
// or ""); no function raises a script error of its own. Indices that come
// from scripts are checked against their tables first.
#pragma once

#include <cstdint>
#include <string>

#include "base/math/MathUtil.h"
#include "entity/behaviours/ActionBehavior.h"

class CEntity;
struct lua_State;

// Binds the functions, the class and the constant tables into the state
// (once per state, after the engine's other modules).
void RegisterEntityScriptApi(lua_State* L);
// The global names bound, in binding order (tests).
const char* const* EntityScriptApiNames(size_t* count);

// What a script value of the class "CEntity" holds: the ID of an entity of
// the list, or an entity the script made itself (no person record, no
// abilities, ID 0), which the script owns.
struct ScriptEntityRef {
  int32_t id = 0;
  CEntity* own = nullptr;
};


namespace entityscript {

// The entity a script may work on: null for nil and for an entity without a
// person record.
CEntity* Usable(CEntity* entity);

// --- lookup, placement, state, RPG values -----------------------------------
CEntity* GetEntityByID(uint32_t id);
CEntity* GetEntityByTechName(const std::string& name);
CEntity* GetEntityPlayer();
Vec3 GetEntityPosition(CEntity* entity);
void SetEntityPosition(CEntity* entity, const Vec3& position);
float GetEntityDirection(CEntity* entity);
void SetEntityDirection(CEntity* entity, float angle);
int32_t GetHostilityGroup(CEntity* entity);
void SetHostilityGroup(CEntity* entity, int32_t group);
void EntityEnable(CEntity* entity, bool on);
void SetEntityFocus(CEntity* entity, bool focus);
void SetEntityFocus(CEntity* entity, bool focus, bool passEvents);
int32_t GetEntityBehavior(CEntity* entity);
bool IsEntityFire(CEntity* entity);
std::string GetEntityPlayAnimName(CEntity* entity);
void EntityLookAt(CEntity* entity, const Vec3& point);
void EntityForceAnimationGroup(CEntity* entity, const char* group);
void SetBattleState(CEntity* entity, bool on);
void SetEntityInteractive(CEntity* entity, bool on);
void EntityCanPush(CEntity* entity, bool on);
void EntityIgnorePush(CEntity* entity, bool on);
void EntitySetStamina(CEntity* entity, float value);
void LinkDoorToDoor(int32_t firstId, int32_t secondId);
void SetDoorExitPoints(CEntity* entity, int32_t left, int32_t right);

// The life values of the entity whose ID is the person index (the engine
// functions "getPersonHealth", "setPersonHealth", "isPersonDead" and
// "personKill"): -1 for an index outside the person table or without an
// entity (or its RPG ability). The kill posts the largest damage, kind 5.
float GetPersonHealth(int32_t index);
int32_t SetPersonHealth(int32_t index, float value);
int32_t IsPersonDead(int32_t index);
int32_t PersonKill(int32_t index);

// --- behaviour requests -------------------------------------------------------
void EntityStay(CEntity* entity);
void EntityInstantStay(CEntity* entity);
void EntityMove(CEntity* entity, const Vec3& point, const std::string& group);
void EntityMove(CEntity* entity, const Vec3& point, bool flag);
void EntitySearch(CEntity* entity, const Vec3& point);
void EntityCheck(CEntity* entity, const Vec3& point);
void EntityAction(CEntity* actor, CEntity* target, const std::string& action);
void EntityAction(CEntity* actor, CEntity* target, const std::string& action, const std::string& param);
void EntityAction(CEntity* actor, CEntity* target, const std::string& action, bool walk);
void ChangeAction(CEntity* actor, CEntity* oldTarget, CEntity* newTarget, const std::string& oldAction,
                  const std::string& newAction);
void EntityPatrol(CEntity* entity, const std::string& path);
void EntityPatrolAtPoint(CEntity* entity, const Vec3& point, float range);
void EntityToStay(CEntity* entity, const char* name);
void EntityBattle(CEntity* entity, CEntity* enemy);
void EntityTeamMate(CEntity* entity, CEntity* leader);
void EntityCoverAttack(CEntity* entity, const Vec3& point);
void EntityAnimation(CEntity* entity, const std::string& name);
void EntityAnimation(CEntity* entity, const std::string& name, float timeLimit);
void EntityInstantAnimation(CEntity* entity, const std::string& name);
void EntityInstantAnimation(CEntity* entity, const std::string& name, float timeLimit);
void EntityAnimationGroup(CEntity* entity, const std::string& name);
void EntityHelicopter(CEntity* entity, const std::string& route);
void EntityHelicopterMove(CEntity* entity, const Vec3& point);
void SetAsDefaultBehavior(CEntity* entity);

// --- brains, perception, AI events, turrets, waypoints -----------------------
void BrainTarget(CEntity* entity, CEntity* target);
void EntityRemoveBrain(CEntity* entity, int32_t type);
void SetDoorLockByPerson(CEntity* door, int32_t person);
void SetSlotTexture(CEntity* entity, const std::string& slot, const std::string& texture, int32_t part);
void EnableSlot(CEntity* entity, const std::string& slot, bool on);
void PlayerDangerousEvent(float radius);
void PlayerUnDangerousEvent(const Vec3& point, float radius);
void CreateTurretForNak(uint32_t object, const std::string& descFile, const std::string& bone);
void WaypointsEnable(int32_t group, bool on);

// --- items, bone attachments, bones -----------------------------------------
void EntityGiveItem(CEntity* entity, const std::string& item);
void EntityRemoveItem(CEntity* entity, const std::string& item);
void EntitySetItemTexture(CEntity* entity, const std::string& item, const std::string& texture);
bool IsEntityHaveItem(CEntity* entity, const std::string& item);
void SetToolDraw(CEntity* entity, bool draw);
void EntityAttachLight(CEntity* entity, const std::string& bone, int32_t type, float radius, float cone,
                       const Vec3& direction, const Vec3& offset, uint32_t colour, const Vec3& jitter,
                       int32_t flicker);
void EntityEnableLight(CEntity* entity, const std::string& bone);
void EntityDisableLight(CEntity* entity, const std::string& bone);
// A null offset is the zero vector.
void AddAttachedEmitter(CEntity* entity, const std::string& bone, const std::string& file, const Vec3* offset);
void EnableAttachedEmitter(CEntity* entity, const std::string& bone);
void DisableAttachedEmitter(CEntity* entity, const std::string& bone);
void AddAttachedSound(CEntity* entity, const std::string& bone, const std::string& file, uint8_t loop,
                      uint8_t positional, const Vec3* offset, float minDistance, float maxDistance);
void PlayAttachedSound(CEntity* entity, const std::string& bone);
void StopAttachedSound(CEntity* entity, const std::string& bone);
Vec3 EntityGetBonePos(CEntity* entity, const std::string& bone);
Vec3 EntityGetBoneDir(CEntity* entity, const std::string& bone, const Vec3& direction);

// --- level music, weather, the player's controller ---------------------------
uint32_t ScriptAddLevelMusic(const char* file);
// A null position is the zero vector.
uint32_t ScriptAdd3DLevelMusic(const char* file, const Vec3* position, float inner, float outer);
void Script3DLevelMusicPos(uint32_t number, const Vec3* position);
void ScriptLevelMusicVol(uint32_t number, float percent);
void MusicSetVol(uint32_t number, float percent);
void MusicFadeDown(uint32_t number, float speed);
void MusicFadeUp(uint32_t number, float speed);
void MusicPlay(uint32_t number);
void MusicPause(uint32_t number);
void MusicStop(uint32_t number);
void MusicResetPos(uint32_t number);
void MusicSetRepeat(uint32_t number, bool repeat);
void SetRain(int32_t mode);
bool EntityPlayerAttachToActorShape(uint32_t object, uint32_t shape);
bool EntityPlayerAttachToActorShape(uint32_t object, uint32_t shape, const Vec3& offset);
bool EntityPlayerDetachFromActor();
bool IsPlayerAnimPlayed(int32_t n);
void PlayPlayerAnim(int32_t n);

}  // namespace entityscript
