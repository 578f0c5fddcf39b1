/*
 * Binds the engine's functions, value classes and constants to Lua for the level scripts.
 * RegisterEngineFunctions runs one registration group after another, and each group ties script
 * names to C++ functions. Where a subsystem's signature does not suit a script call, a small entry
 * function in between converts vectors, colours, paths and indices. Person health, camera and
 * fight calls go through g_hooks, which is read at call time, so an unset hook gives a fallback
 * answer or no action. Script variables and sounds go to the script object that is running, or to
 * the script factory for global variables. Many functions report failure by value, often -1, 0 or
 * a zero vector.
 */
#include "scripts/EngineFunctions.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "physics/ParticleEmitter.h"
#include "core/StepTime.h"
#include "scripts/LevelScripts.h"
#include "base/log/LogMgr.h"
#include "core/LuaBind.h"
#include "scripts/interface/SIManager.h"
#include "scripts/ScriptFactory.h"
#include "scripts/ScriptInterface.h"
#include "scripts/ZoneFunctions.h"
#include "scripts/scripts.h"
#include "physics/bodies/BodyContacts.h"
#include "physics/bodies/DynamicBody.h"
#include "physics/Explosions.h"
#include "physics/Physics.h"
#include "physics/items/ToolTable.h"
#include "physics/items/WorldItems.h"
#include "core/DebugQueues.h"
#include "core/LevelRequest.h"
#include "persons/PersonControl.h"
#include "persons/PersonModelInstance.h"
#include "scene/SceneSetup.h"
#include "persons/PersonTable.h"
#include "platform/physx/physx.h"
#include "scene/lights/ScriptLights.h"
#include "world/WorldLights.h"
#include "world/LevelTrigger.h"
#include "world/MapModels.h"
#include "world/NakModel.h"

// Channels are in the range 0 to 255, not 0 to 1. Each is turned into an integer and cut to its
// low 8 bits, so 256 becomes 0 instead of staying at full strength. Alpha 255, red 128, green 0,
// blue 64 pack to 0xFF800040.
uint32_t ARGBColor::Packed() const {
  auto byte = [](float v) { return static_cast<uint32_t>(lb::TruncateToInt64(v)) & 0xFFu; };
  return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

namespace {
// Shared by the person, camera and fight entries below. Each of them tests its hook before the
// call, so a partly filled set is allowed.
EngineFunctionHooks g_hooks;
}  // namespace

// Replaces the whole set at once. A hook left empty in the new set is switched off, even if the
// earlier set had it.
void SetEngineFunctionHooks(const EngineFunctionHooks& hooks) { g_hooks = hooks; }

// --- vectors ---------------------------------------------------------------------

float getLenght(const Vec3* v) { return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z); }

// Goes through getLenght on the difference, so the order of the two points does not matter.
float getDist(const Vec3* a, const Vec3* b) {
  const Vec3 d(a->x - b->x, a->y - b->y, a->z - b->z);
  return getLenght(&d);
}

// A vector of length zero has no direction and comes back as the default Vec3, which avoids
// dividing by zero. Otherwise (3, 0, 4) has length 5, k is 0.2 and the result is (0.6, 0, 0.8).
Vec3 normalizeVec3(const Vec3* v) {
  const float length = getLenght(v);
  if (length == 0.0f) return Vec3();
  const float k = 1.0f / length;
  return Vec3(v->x * k, v->y * k, v->z * k);
}

// --- script context ------------------------------------------------------------------

int32_t getScriptOwnerType() { return CurrentScriptOwner.ownerType; }
int32_t getScriptOwnerID() { return CurrentScriptOwner.ownerId; }

// Stores the number as it comes, without checking it against the scriptExecResult table. The wait
// time keeps whatever value it had; only the two-argument form below changes it.
int32_t setScriptExecResult(int32_t result) {
  CurrentScriptOwner.execResult = result;
  return 1;
}

int32_t setScriptExecResult(int32_t result, float seconds) {
  CurrentScriptOwner.execResult = result;
  CurrentScriptOwner.waitSeconds = seconds;
  return 1;
}

// Outside a script object's turn there is no script to change.
void setScriptUpdateFreq(uint8_t steps) {
  if (ScriptFactory* f = GetScriptFactory())
    if (GameScript* s = f->GetCurrentScript()) s->updateFrequency = steps;
}

namespace {

// The constant answer 1 gives the three log functions a status for the script, like the other
// setters here.
int32_t LogRow(int level, const std::string& text) {
  LogWrite(level, text, nullptr, 0, false);
  return 1;
}
// Scripts can log at levels 4, 3 and 1 through these three functions; the level number is fixed
// here and not chosen by the script.
int32_t logCritical(const std::string& text) { return LogRow(4, text); }
int32_t logError(const std::string& text) { return LogRow(3, text); }
int32_t logWarning(const std::string& text) { return LogRow(1, text); }

}  // namespace

// --- game variables -------------------------------------------------------------------

int32_t getGlobalFlag(int32_t index) {
  // As an unsigned number -1 becomes 4294967295, so one comparison refuses negative and too large
  // indices. The failure value -1 can also be a stored flag value, so a script cannot tell the two
  // apart from the answer alone.
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kGlobalFlagCount)) return -1;
  return GlobalFlags[index].load();
}

int32_t setGlobalFlag(int32_t index, int32_t value) {
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kGlobalFlagCount)) return -1;
  // The zone portal conditions read the same flags, so a value stored here can open a portal at
  // the next UpdateZonePortals.
  GlobalFlags[index].store(value);
  return 1;
}

// --- level objects ----------------------------------------------------------------------

namespace {

// Level object rows and physics bodies share one index. Null means either that the index is
// outside the body list or that the body has no actor, and callers treat both cases alike.
NxActor* NakActor(int32_t index) {
  if (static_cast<size_t>(index) >= GameBodies.size()) return nullptr;
  return GameBodies[index].actor;
}

}  // namespace

// The physics actor is asked first because it holds the simulated place; the row's own position
// serves only objects without an actor. An unknown row answers the default Vec3, which a script
// cannot tell from an object standing there.
Vec3 getNakPosition(int32_t index) {
  const NakModel* row = GetNakModel(index);
  if (!row) return Vec3();
  if (NxActor* actor = NakActor(index)) {
    const NxVec3 p = actor->getGlobalPosition();
    // Physics coordinates are a hundredth of level units: 1.5 in the physics scene is 150 for the
    // script. setNakPosition applies the inverse factor, so the two must change together.
    return Vec3(p.x * 100.0f, p.y * 100.0f, p.z * 100.0f);
  }
  const float* p = row->worldPosition();
  return Vec3(p[0], p[1], p[2]);
}

// Answers -1 when there is no such row, 0 when the row has no actor or the point is not finite,
// and 1 once the move was ordered. An object without an actor is not moved.
int32_t setNakPosition(int32_t index, Vec3& point) {
  if (!GetNakModel(index)) return -1;
  NxActor* actor = NakActor(index);
  if (!actor) return 0;
  const NxVec3 target(point.x * 0.01f, point.y * 0.01f, point.z * 0.01f);
  if (!target.isFinite()) {
    // A non-finite pose would poison the physics scene: refused.
    ENGINE_LOG(4, "setNakPosition !nxPos.isFinite()");
    return 0;
  }
  // isDynamic comes first because body flags belong to dynamic actors only. A kinematic actor is
  // given a target that it moves to in the next simulation step, so getNakPosition may still
  // answer the old place right after this call.
  if (actor->isDynamic() && actor->readBodyFlag(NX_BF_KINEMATIC)) {
    actor->moveGlobalPosition(target);
  } else {
    // A sleeping body would stay asleep at its new place and not fall or react. Static actors have
    // no sleep state, so they skip this and are just placed.
    if (actor->isDynamic()) actor->wakeUp(0.4f);
    actor->setGlobalPosition(target);
  }
  return 1;
}

// Guarded accessors of level-object rows: a bad index (tested unsigned)
// answers the failure value and changes nothing.
namespace {
NakModel* Nak(int32_t index) { return static_cast<uint32_t>(index) < NakModels.count ? GetNakModel(index) : nullptr; }
}  // namespace

// A missing row and an object with no hit points left can both read 0. isNakDead tells them apart,
// with -1 for the missing row.
float getNakHealth(int32_t index) {
  const NakModel* n = Nak(index);
  return n ? n->hitPoints : 0.0f;
}
int32_t setNakHealth(int32_t index, float value) {
  NakModel* n = Nak(index);
  if (!n) return -1;
  n->hitPoints = value;
  // Zero or less must also run the damage path, as nakKill does; writing the number alone would
  // not call DamageNakModel. The stored value is already in place when the damage call starts.
  if (value <= 0.0f) DamageNakModel(index, 1000000.0f, false, 0.0f);
  return 1;
}
float getNakHealthRelMax(int32_t index) {
  const NakModel* n = Nak(index);
  // With 50 of 200 hit points the answer is 25. A row whose maximum is 0 answers 0 instead of
  // dividing by it.
  return n && n->maxHitPoints != 0.0f ? n->hitPoints / n->maxHitPoints * 100.0f : 0.0f;
}
int32_t setNakHealthRelMax(int32_t index, float percent) {
  NakModel* n = Nak(index);
  if (!n) return -1;
  // The inverse of the getter: 25 percent of 200 stores 50. The result is not limited, so 150
  // percent stores 300. Unlike setNakHealth, this form only writes the number and does not call
  // DamageNakModel.
  n->hitPoints = percent * 0.01f * n->maxHitPoints;
  return 1;
}
// Three answers: 1 dead, 0 alive, -1 no such row. In Lua 0 and -1 both count as true, so a script
// has to compare the number.
int32_t isNakDead(int32_t index) {
  const NakModel* n = Nak(index);
  return n ? (n->hitPoints <= 0.0f ? 1 : 0) : -1;
}
// The row is checked first so that the script gets -1 for a bad index. Hit points are left to
// DamageNakModel and not written here.
int32_t nakKill(int32_t index) {
  if (!Nak(index)) return -1;
  DamageNakModel(index, 1000000.0f, false, 0.0f);
  return 1;
}

// --- wrappers with the script signatures ------------------------------------------------

namespace {

// Constant answers of functions whose game side does not exist in the game.
int32_t MinusOne0() { return -1; }
// One such function can stand behind several script names: this one answers for both
// isMainHeroInTrigger and isMainHeroInZoneProp. Changing its value therefore changes both.
int32_t MinusOne1(int32_t) { return -1; }
int32_t MinusOneU(uint32_t) { return -1; }
int32_t OneUB(uint32_t, bool) { return 1; }
int32_t OneUFF(uint32_t, float, float) { return 1; }
int32_t OneUI(uint32_t, int32_t) { return 1; }
int32_t OneUV(uint32_t, Vec3&) { return 1; }
int32_t OneIF(int32_t, float) { return 1; }
int32_t ZeroUF(uint32_t, float) { return 0; }
// Both outputs are set to zero so that the script receives defined numbers. The registration names
// them by position, counted from 0, as PureOut<1, 2>.
int32_t OneOutFF(uint32_t, float& a, float& b) {
  a = b = 0.0f;
  return 1;
}
void Nothing(bool) {}

// Gives the binding a function without a result, so nothing that dofileres might return reaches
// the script.
void DofileresEntry(const std::string& name) { dofileres(name); }

// The last argument is accepted from the script but not used; DrawScriptText gets a constant 0 in
// its place. drawScriptText2 does the same.
void DrawScriptTextEntry(const std::string& text, Vec3& position, uint32_t colour, bool) {
  DrawScriptText(text, position, colour, 0);
}
void DrawScriptText2Entry(const std::string& text, Vec3& position, uint32_t colour, bool) {
  DrawScriptText2(text, position, colour, 0);
}
void DrawVectorEntry(Vec3& from, Vec3& direction, float length, uint32_t colour) {
  DrawVector(from, direction, length, colour);
}
void DrawVector2PointEntry(Vec3& from, Vec3& to, uint32_t colour) { DrawVector2Point(from, to, colour); }

// Equal after lower-casing and turning backslashes into slashes (file names).
bool IsStrEqual(const std::string& a, const std::string& b) {
  // Folding replaces one character by one character, so texts of different length cannot match and
  // the loop may index both with i.
  if (a.size() != b.size()) return false;
  // Only A to Z are lowered, whatever the locale; other bytes must match exactly. A path written
  // with backslashes and capitals equals the same path with slashes and small letters.
  const auto fold = [](char c) {
    if (c == '\\') return '/';
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  };
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

float GetTimeDelta() { return GetStepTime()->step; }

void SetLevelName(const std::string& name) {
  // One byte is kept back for the terminator, so a longer name is cut to fit the buffer instead of
  // running past it.
  const size_t n = std::min(name.size(), sizeof(CurrentLevelName) - 1);
  std::memcpy(CurrentLevelName, name.data(), n);
  CurrentLevelName[n] = 0;
}
// The bounded length search stops at the end of the buffer, so reading ends there even if no
// terminator is found. A name with an embedded zero byte comes back only up to that byte.
std::string GetLevelName() { return std::string(CurrentLevelName, strnlen(CurrentLevelName, sizeof CurrentLevelName)); }

int32_t PropertyZoneSetPositionEntry(uint32_t volume, Vec3& position) {
  return propertyZoneSetPosition(volume, position);
}
// Builds a Vec3 from the result, since that is the vector class scripts know from
// RegisterValueClasses.
Vec3 PropertyZoneGetPositionEntry(uint32_t volume) { return Vec3(propertyZoneGetPosition(volume)); }
void SetPropertyVolumeEntry(uint32_t volume, Vec3& position, Vec3& angles) {
  setPropertyVolumePositionAndOrientation(volume, position, angles);
}

// The description arrives as a copy, so the script's own LightDesc keeps its values and can be
// used for another light. A result of -1 would reach the script as 4294967295; the other light
// entries cast the index back to a signed number.
uint32_t AddScriptWorldLightEntry(LightDesc desc, Vec3& position, Vec3& rotation) {
  const float p[3] = {position.x, position.y, position.z};
  const float r[3] = {rotation.x, rotation.y, rotation.z};
  return static_cast<uint32_t>(AddScriptWorldLight(desc, p, r));
}
void DisableScriptLightEntry(uint32_t index) { DisableScriptLight(static_cast<int32_t>(index)); }
void SetLightDirectionEntry(uint32_t index, Vec3 target) {
  const float t[3] = {target.x, target.y, target.z};
  SetLightDirection(static_cast<int32_t>(index), t);
}
void SetScriptLightPositionEntry(uint32_t index, Vec3& position) {
  const float p[3] = {position.x, position.y, position.z};
  SetScriptLightPosition(static_cast<int32_t>(index), p);
}
void SetWorldLightEffectEntry(uint32_t index, uint8_t kind) { SetWorldLightEffect(static_cast<int32_t>(index), kind); }

// Widget functions whose files a script names: inside the game folder.
int32_t AddScriptSpriteEntry(const std::string& sprite, const lb::GamePath& texture, int32_t x1, int32_t y1,
                             int32_t x2, int32_t y2) {
  // The path comes out of GamePath, not from a plain string. A new widget function that opens a
  // file needs the same parameter type to stay inside the game folder.
  return addScriptSprite(sprite, texture.path, x1, y1, x2, y2);
}
int32_t AddElementPanelEntry(const std::string& name, const lb::GamePath& xmlFile, const std::string& parent) {
  return addElementPanel(name, xmlFile.path, parent);
}
int32_t AddStaticTextFromUniFileEntry(const std::string& name, const lb::GamePath& textFile, uint32_t line) {
  return addStaticTextFromUniFile(name, textFile.path, line);
}
int32_t AddStaticTextEntry(const std::string& name, const lb::GamePath& xmlFile) {
  return addStaticText(name, xmlFile.path);
}

// Widget functions whose colour crosses as the script class ARGBColor.
SIColor ToSIColor(const ARGBColor& c) { return SIColor{c.a, c.r, c.g, c.b}; }
// Here the channels are read by field name, while ToSIColor fills SIColor by position. Reordering
// the members of SIColor would leave this function right and swap channels in the other one.
ARGBColor SiElementGetColorEntry(const std::string& name) {
  const SIColor c = siElementGetColor(name);
  return ARGBColor(c.a, c.r, c.g, c.b);
}
int32_t SiElementSetColorEntry(const std::string& name, const ARGBColor& colour) {
  return siElementSetColor(name, ToSIColor(colour));
}
int32_t SiElementSetColorLerpParamEntry(const std::string& name, const ARGBColor& colour, float rate) {
  return siElementSetColorLerpParam(name, ToSIColor(colour), rate);
}
// The fire key is blocked while the low 8 bits of the flag are not all zero.
void BlockFireKeyEntry(uint8_t on) { blockFireKey(on != 0); }
// The colour form that takes four numbers: they only fill the call's
// arguments, the script gets the status.
uint8_t DigitCounterGetColorStatus(const std::string& name, float, float, float, float) {
  // digitCounterGetColor needs four variables to write to. They are dropped afterwards and only
  // its status is returned.
  float r = 0, g = 0, b = 0, a = 0;
  return digitCounterGetColor(name, r, g, b, a);
}

// Script emitters: the vector getters fill the script's Vec3; the emitter
// file is named inside the game folder.
bool CreatePEmitterEntry(const std::string& name, const lb::GamePath& file) { return pescript::Create(name, file.path); }
// Writes into the Vec3 object that the script passed and returns only success or failure, so the
// script has to create the vector before the call. getPEGlobalPos and getPEDir work in the same
// way.
bool GetPERelPosEntry(const std::string& name, lb::Into<Vec3> out) {
  return pescript::GetRelativePosition(name, *out.object);
}
bool SetPERelPosEntry(const std::string& name, Vec3& v) { return pescript::SetRelativePosition(name, v); }
bool GetPEGlobalPosEntry(const std::string& name, lb::Into<Vec3> out) {
  return pescript::GetGlobalPosition(name, *out.object);
}
bool SetPEGlobalPosEntry(const std::string& name, Vec3& v) { return pescript::SetGlobalPosition(name, v); }
bool GetPEDirEntry(const std::string& name, lb::Into<Vec3> out) { return pescript::GetDirection(name, *out.object); }
bool SetPEDirEntry(const std::string& name, Vec3& v) { return pescript::SetDirection(name, v); }
// Unlike the position and direction getters, this one returns a new Vec3, so the script passes
// only the name and gets no success flag.
Vec3 GetPEVolumeSizeEntry(const std::string& name) {
  const D3DXVECTOR3 v = pescript::GetVolumeSize(name);
  return Vec3(v.x, v.y, v.z);
}
bool SetPEVolumeSizeEntry(const std::string& name, Vec3& v) { return pescript::SetVolumeSize(name, v); }
// The form with the name alone switches the emitter on.
bool ActivatePEOn(const std::string& name) { return pescript::Activate(name, true); }

// --- physics and level functions of other subsystems --------------------------------

uint32_t CreateToolEntry(const std::string& name, Vec3 position, Vec3 scale) {
  // The tool code takes plain float arrays, so both vectors are copied in x, y, z order. The same
  // conversion recurs in the entries for lights, explosions, sounds and bones.
  const float p[3] = {position.x, position.y, position.z};
  const float k[3] = {scale.x, scale.y, scale.z};
  return static_cast<uint32_t>(CreateTool(name.c_str(), p, k));
}
int32_t StaticMeshEnableEntry(uint32_t index, uint8_t enable) {
  return StaticMeshEnable(static_cast<int32_t>(index), enable);
}
void SetDynamicCanDamageEntry(uint32_t row, bool canDamage) {
  SetDynamicCanDamage(static_cast<int32_t>(row), canDamage);
}
void AddSphericalExplosionEntry(Vec3 position, const std::string& type) {
  const float p[3] = {position.x, position.y, position.z};
  addSphericalExplosion(p, type.c_str());
}
Vec3 GetDynamicBodyRootColliderPosEntry(uint32_t row) {
  // Preset to zero because the call reports nothing back here: if it leaves the array untouched,
  // the script gets (0, 0, 0).
  float p[3] = {0, 0, 0};
  GetDynamicBodyRootColliderPos(static_cast<int32_t>(row), p);
  return Vec3(p[0], p[1], p[2]);
}
int32_t MeshAttachToActorShapeEntry(uint32_t row, uint32_t meshRow, uint32_t shape, Vec3 offset, Vec3 angles,
                                    Vec3 scale) {
  // Offset, angles and scale have the same type, so a swapped pair would still compile. The order
  // here must follow the arguments of MeshAttachToActorShape.
  const float o[3] = {offset.x, offset.y, offset.z};
  const float a[3] = {angles.x, angles.y, angles.z};
  const float k[3] = {scale.x, scale.y, scale.z};
  return MeshAttachToActorShape(static_cast<int32_t>(row), static_cast<int32_t>(meshRow), static_cast<int32_t>(shape),
                                o, a, k);
}

// --- persons ------------------------------------------------------------------------

PersonRecord* PersonAt(uint32_t index) {
  // Both limits are needed: the count may be larger than the table, and a negative count turns
  // into a huge unsigned number that only the table size stops. A valid index can still give null
  // for an empty slot, and the record's active flag is not looked at.
  if (index >= static_cast<uint32_t>(PersonCount) || index >= static_cast<uint32_t>(kPersonTableSize)) return nullptr;
  return PersonTable[index];
}
// Health by absolute value belongs to the game side and is asked through a hook. Without one the
// answer is -1, the same as for the set, dead and kill calls below.
float GetPersonHealthEntry(int32_t index) {
  return g_hooks.personHealth ? g_hooks.personHealth(index) : -1.0f;
}
int32_t SetPersonHealthEntry(int32_t index, float value) {
  return g_hooks.setPersonHealth ? g_hooks.setPersonHealth(index, value) : -1;
}
int32_t IsPersonDeadEntry(int32_t index) { return g_hooks.isPersonDead ? g_hooks.isPersonDead(index) : -1; }
int32_t PersonKillEntry(int32_t index) { return g_hooks.personKill ? g_hooks.personKill(index) : -1; }
// Leaves out the square root, which is enough for comparing distances. Since a sum of squares
// cannot be negative, -1 is free to mean that one of the persons is missing. Offsets of 3, 0 and 4
// give 25.
float PersonDistanceSq(uint32_t a, uint32_t b) {
  const PersonRecord* pa = PersonAt(a);
  const PersonRecord* pb = PersonAt(b);
  if (!pa || !pb) return -1.0f;
  float d = 0.0f;
  for (int k = 0; k < 3; ++k) d += (pa->position[k] - pb->position[k]) * (pa->position[k] - pb->position[k]);
  return d;
}
float GetPersToPersDistSq(uint32_t a, uint32_t b) { return PersonDistanceSq(a, b); }
float GetPersToPersDist(uint32_t a, uint32_t b) {
  const float d = PersonDistanceSq(a, b);
  // The missing-person mark must be caught before the square root, which would turn -1 into NaN. A
  // squared distance of 25 gives 5.
  return d < 0.0f ? -1.0f : std::sqrt(d);
}
// Tests a box around person b, not a sphere, with its sides included. Answers -1 when either
// person is missing, which a script must tell from the plain no, 0.
int32_t IsPersonInPersonZone(uint32_t a, uint32_t b, float size) {
  const PersonRecord* pa = PersonAt(a);
  const PersonRecord* pb = PersonAt(b);
  if (!pa || !pb) return -1;
  const float dx = std::fabs(pa->position[0] - pb->position[0]);
  const float dy = std::fabs(pa->position[1] - pb->position[1]);
  const float dz = std::fabs(pa->position[2] - pb->position[2]);
  // Height has a second limit of 90 units whatever the size: with size 200, a height difference of
  // 95 still answers 0. With size 50 the size itself is the tighter limit.
  return dx <= size && dy <= size && dz <= size && dy <= 90.0f ? 1 : 0;
}
// Reads the person record directly and not through the health hook, so it works without hooks. A
// missing person and a maximum of 0 both answer 0. A negative index becomes a large unsigned
// number and is refused by PersonAt.
float GetPersonHealthRelMax(int32_t index) {
  const PersonRecord* p = PersonAt(static_cast<uint32_t>(index));
  return p && p->maxHitPoints != 0.0f ? p->hitPoints / p->maxHitPoints * 100.0f : 0.0f;
}
int32_t SetPersonHealthRelMax(int32_t index, float percent) {
  PersonRecord* p = PersonAt(static_cast<uint32_t>(index));
  if (!p) return -1;
  // Writes the record without calling the setPersonHealth hook and without limiting the
  // percentage: 50 percent of 120 stores 60, 200 percent stores 240.
  p->hitPoints = percent * 0.01f * p->maxHitPoints;
  return 1;
}
Vec3 GetPersonHeadPosition(int32_t) { return Vec3(); }

// Person control and bones by index. The index arrives unsigned: a negative
// number is a very large index, refused as outside the person table (-1).
int32_t PersonIndex(uint32_t index) { return index > uint32_t(INT32_MAX) ? -1 : int32_t(index); }
// Both bytes go on as numbers here, while the switches below reduce theirs to true or false, so 2
// means the same as 1 there but not necessarily here.
int32_t PersSetBaseEntry(uint32_t person, uint8_t set, uint8_t flag) { return PersSetBase(PersonIndex(person), set, flag); }
int32_t PersWaitAnyBaseEntry(uint32_t person) { return PersWaitAnyBase(PersonIndex(person)); }
int32_t PersSetTraccerEntry(uint32_t person, uint8_t on) { return PersSetTraccer(PersonIndex(person), on != 0); }
int32_t PersSetShootLightEntry(uint32_t person, uint8_t on) { return PersSetShootLight(PersonIndex(person), on != 0); }
int32_t PersAiControlEntry(uint32_t person, uint8_t on) { return PersAiControl(PersonIndex(person), on != 0); }
// A person without a model instance answers (0, 0, 0).
Vec3 GetPersonBonePosEntry(uint32_t person, const std::string& bone) {
  float out[3] = {0.0f, 0.0f, 0.0f};
  // A negative result is the failure sign, and out is not used then. Index errors take the same
  // path, because PersonIndex hands on -1.
  if (GetPersonBonePos(PersonIndex(person), bone.c_str(), out) < 0) return Vec3();
  return Vec3(out[0], out[1], out[2]);
}
// The vector turned by the bone's matrix; a person without a model instance
// answers (0, 0, 0).
Vec3 GetPersonBoneDirEntry(uint32_t person, const std::string& bone, Vec3& v) {
  // The input is a copy, so the script's vector keeps its value and the turned one is returned as
  // a new object.
  const float in[3] = {v.x, v.y, v.z};
  float out[3] = {0.0f, 0.0f, 0.0f};
  if (GetPersonBoneDir(PersonIndex(person), bone.c_str(), in, out) < 0) return Vec3();
  return Vec3(out[0], out[1], out[2]);
}
// The index is signed here and goes on without PersonIndex. The maximum comes before the minimum,
// both in the script call and in the call below; as both are vectors, swapping them would go
// unnoticed by the compiler.
void SetBoneScaleEntry(int32_t person, const std::string& bone, uint8_t mode, Vec3 scale, Vec3 maxScale,
                       Vec3 minScale, float speed) {
  const float s[3] = {scale.x, scale.y, scale.z};
  const float hi[3] = {maxScale.x, maxScale.y, maxScale.z};
  const float lo[3] = {minScale.x, minScale.y, minScale.z};
  SetPersonBoneScale(person, bone.c_str(), mode, s, hi, lo, speed);
}

// The grenade tools: the id is stored and the tool loaded, ready to throw.
void SetGrenadeTool(int32_t& slot, uint32_t id) {
  // The slot is written before loading, so it holds the new id whatever LoadTool does. Scripts get
  // no status, and the id is not checked here.
  slot = static_cast<int32_t>(id);
  LoadTool(static_cast<int>(id), 0);
}
// The four setters differ only in the global they write. Each one loads its tool at once, so a
// script can call them before the grenade is needed.
void SetGrenadeToolNum(uint32_t id) { SetGrenadeTool(GrenadeToolNumber, id); }
void SetMainHeroGrenadeToolNum(uint32_t id) { SetGrenadeTool(MainHeroGrenadeToolNumber, id); }
void SetGrenadeToolNum2(uint32_t id) { SetGrenadeTool(GrenadeToolNumber2, id); }
void SetMainHeroGrenadeToolNum2(uint32_t id) { SetGrenadeTool(MainHeroGrenadeToolNumber2, id); }

// --- script variables ------------------------------------------------------------
// The per-script forms need the running script object: outside a turn they
// answer false (or 0) and change nothing. A one-argument register or set
// uses 0, a one-argument increment 1.

GameScript* RunningScript() {
  // Looked up anew on every call, because the running script changes from turn to turn; the
  // pointer should not be kept beyond the call.
  ScriptFactory* f = GetScriptFactory();
  return f ? f->GetCurrentScript() : nullptr;
}
bool RegVar2(const std::string& n, float v) {
  GameScript* s = RunningScript();
  // The test for a running script comes first, so RegVar is not called on a null pointer and the
  // script gets false.
  return s && s->RegVar(n, v);
}
bool RegVar1(const std::string& n) { return RegVar2(n, 0.0f); }
// The running script object's named sounds; the sound file stays inside the
// game folder.
bool AddScriptSoundEntry(const std::string& name, const lb::GamePath& file, float minDistance, float maxDistance,
                         Vec3& position) {
  // Sounds belong to the script object that is running, so play and stop find a name only through
  // that object.
  GameScript* s = RunningScript();
  const float at[3] = {position.x, position.y, position.z};
  return s && s->AddSound(name, file.path, minDistance, maxDistance, at);
}
bool PlayScriptSoundEntry(const std::string& name, int32_t loop, int32_t rewind, const Vec3* position) {
  GameScript* s = RunningScript();
  const float at[3] = {position->x, position->y, position->z};
  return s && s->PlaySound(name, loop, rewind, at);
}
bool StopScriptSoundEntry(const std::string& name) {
  GameScript* s = RunningScript();
  return s && s->StopSound(name);
}
// The answer 0 can mean a stored zero or that no script is running.
float GetVar(const std::string& n) {
  GameScript* s = RunningScript();
  return s ? s->GetVar(n) : 0.0f;
}
bool SetVar2(const std::string& n, float v) {
  GameScript* s = RunningScript();
  return s && s->SetVar(n, v);
}
bool SetVar1(const std::string& n) { return SetVar2(n, 0.0f); }
bool IncVar2(const std::string& n, float v) {
  GameScript* s = RunningScript();
  return s && s->IncVar(n, v);
}
bool IncVar1(const std::string& n) { return IncVar2(n, 1.0f); }
// Global variables live in the factory, so these forms also work when no script object has its
// turn. They need only the factory itself.
bool RegVarGlobal2(const std::string& n, float v) {
  ScriptFactory* f = GetScriptFactory();
  return f && f->RegGlobalVar(n, v);
}
bool RegVarGlobal1(const std::string& n) { return RegVarGlobal2(n, 0.0f); }
float GetVarGlobal(const std::string& n) {
  ScriptFactory* f = GetScriptFactory();
  return f ? f->GetGlobalVar(n) : 0.0f;
}
bool SetVarGlobal2(const std::string& n, float v) {
  ScriptFactory* f = GetScriptFactory();
  return f && f->SetGlobalVar(n, v);
}
bool SetVarGlobal1(const std::string& n) { return SetVarGlobal2(n, 0.0f); }
bool IncVarGlobal2(const std::string& n, float v) {
  ScriptFactory* f = GetScriptFactory();
  return f && f->IncGlobalVar(n, v);
}
bool IncVarGlobal1(const std::string& n) { return IncVarGlobal2(n, 1.0f); }

// --- Vec3 operators ---------------------------------------------------------------

int Vec3Add(lua_State* L) {
  // Operators are plain Lua functions: the operands are at stack places 1 and 2, and the returned
  // 1 is the number of results. A pair that is not two vectors ends in NoMatch. The sum is pushed
  // as a new object, so neither operand changes.
  if (!lb::IsObject<Vec3>(L, 1) || !lb::IsObject<Vec3>(L, 2)) return lb::NoMatch(L, "Vec3.__add");
  const Vec3& a = *lb::ToObject<Vec3>(L, 1);
  const Vec3& b = *lb::ToObject<Vec3>(L, 2);
  lb::PushObject<Vec3>(L, Vec3(a.x + b.x, a.y + b.y, a.z + b.z));
  return 1;
}
// Operand order matters here: place 1 is the left side in the script, so the result is left minus
// right.
int Vec3Sub(lua_State* L) {
  if (!lb::IsObject<Vec3>(L, 1) || !lb::IsObject<Vec3>(L, 2)) return lb::NoMatch(L, "Vec3.__sub");
  const Vec3& a = *lb::ToObject<Vec3>(L, 1);
  const Vec3& b = *lb::ToObject<Vec3>(L, 2);
  lb::PushObject<Vec3>(L, Vec3(a.x - b.x, a.y - b.y, a.z - b.z));
  return 1;
}
int Vec3Mul(lua_State* L) {
  int v = 1, n = 2;
  // Lua passes operands in written order, so 2 * v arrives with the number first. Swapping the two
  // places lets one body serve both forms.
  if (lua_type(L, 1) == LUA_TNUMBER) std::swap(v, n);
  // Two vectors are refused, since neither place holds a number then. The type test is strict: a
  // text such as "2" is not accepted, although lua_tonumber could convert it.
  if (!lb::IsObject<Vec3>(L, v) || lua_type(L, n) != LUA_TNUMBER) return lb::NoMatch(L, "Vec3.__mul");
  const Vec3& a = *lb::ToObject<Vec3>(L, v);
  const float k = static_cast<float>(lua_tonumber(L, n));
  lb::PushObject<Vec3>(L, Vec3(a.x * k, a.y * k, a.z * k));
  return 1;
}
// Only vector divided by number is defined; a number on the left is refused. The vector is
// multiplied by the reciprocal: (10, 20, 30) / 4 uses k = 0.25 and gives (2.5, 5, 7.5). A divisor
// of 0 gives components that are infinite or NaN.
int Vec3Div(lua_State* L) {
  if (!lb::IsObject<Vec3>(L, 1) || lua_type(L, 2) != LUA_TNUMBER) return lb::NoMatch(L, "Vec3.__div");
  const Vec3& a = *lb::ToObject<Vec3>(L, 1);
  const float k = 1.0f / static_cast<float>(lua_tonumber(L, 2));
  lb::PushObject<Vec3>(L, Vec3(a.x * k, a.y * k, a.z * k));
  return 1;
}
// Lua calls this only when both sides are userdata and not the same object; comparing a vector
// with a number or nil is false without coming here.
int Vec3Eq(lua_State* L) {
  if (!lb::IsObject<Vec3>(L, 1) || !lb::IsObject<Vec3>(L, 2)) return lb::NoMatch(L, "Vec3.__eq");
  const Vec3& a = *lb::ToObject<Vec3>(L, 1);
  const Vec3& b = *lb::ToObject<Vec3>(L, 2);
  // Compares with a tolerance of FLT_EPSILON, so tiny rounding differences need not make two
  // vectors unequal.
  lua_pushboolean(L, a.NearlyEqual(b, FLT_EPSILON));
  return 1;
}

// The game camera.
void StartCameraShakeEntry(float a, float b) {
  if (g_hooks.startCameraShake) g_hooks.startCameraShake(a, b);
}
// A null point is dropped here because the hook receives the vector itself, not a pointer.
void LookAtPointEntry(const Vec3* p) {
  if (p && g_hooks.lookAtPoint) g_hooks.lookAtPoint(*p);
}
void LookAtHelpPointEntry(const Vec3* p) {
  if (p && g_hooks.lookAtHelpPoint) g_hooks.lookAtHelpPoint(*p);
}
// Both arguments go on unchanged. Without a hook the call has no effect, and the script is not
// told.
void ShowCameraViewEntry(uint32_t id, bool on) {
  if (g_hooks.showCameraView) g_hooks.showCameraView(id, on);
}

// The player's orders. Times that are not finite numbers are refused.
bool IsHeroFightEntry() { return g_hooks.isHeroFight && g_hooks.isHeroFight(); }
void ClearFightStateEntry() {
  if (g_hooks.clearFightState) g_hooks.clearFightState();
}
void SetEndFightTimeEntry(float seconds) {
  // This test stands before the hook test, so a bad time is logged even when no hook is set.
  // Negative times are finite and are passed on.
  if (!std::isfinite(seconds)) {
    ENGINE_LOG(3, "SetEndFightTime: the time is not a finite number");
    return;
  }
  if (g_hooks.setEndFightTime) g_hooks.setEndFightTime(seconds);
}
void StartUnhideEntry() {
  if (g_hooks.startUnhide) g_hooks.startUnhide();
}
// Without a hook the answer is an empty text, so the script always receives a string and not nil.
std::string GetUnhideAnimEntry() { return g_hooks.getUnhideAnim ? g_hooks.getUnhideAnim() : std::string(); }
void SetUnhideAnimEntry(const std::string& name) {
  if (g_hooks.setUnhideAnim) g_hooks.setUnhideAnim(name);
}
void StartInstallTrapEntry(const std::string& script, float seconds) {
  // Refused as a whole: the trap is not started with some default duration. The script name is
  // passed on without a check.
  if (!std::isfinite(seconds)) {
    ENGINE_LOG(3, "StartInstallTrap: the duration is not a finite number");
    return;
  }
  if (g_hooks.startInstallTrap) g_hooks.startInstallTrap(script, seconds);
}

// Kept by hand beside the registration functions further down: nothing ties the two together, so a
// new Def needs a line here as well. A name with several forms, such as regVar, appears once.
// Classes and constant tables are not listed.
const char* const kNames[] = {
    "dofileres",
    "getDist",
    "getLenght",
    "normalizeVec3",
    "getMainHeroID",
    "getPersonTool",
    "isMainHeroInNakModelZone",
    "isMainHeroInPersonZone",
    "isMainHeroInTrigger",
    "isMainHeroInZoneProp",
    "setMainHeroDisableMove",
    "turretFlameThrower",
    "turretGetAimAngles",
    "turretSetAim",
    "turretSetAimAngles",
    "turretSetFire",
    "getScriptOwnerID",
    "getScriptOwnerType",
    "setScriptExecResult",
    "setScriptUpdateFreq",
    "logCritical",
    "logError",
    "logWarning",
    "bindScriptToAnyGameObject",
    "regVar",
    "getVar",
    "setVar",
    "incVar",
    "regVarGlobal",
    "getVarGlobal",
    "setVarGlobal",
    "incVarGlobal",
    "addScriptSound",
    "playScriptSound",
    "stopScriptSound",
    "getGlobalFlag",
    "setGlobalFlag",
    "isStrEqual",
    "getTimeDelta",
    "setLevelName",
    "getLevelName",
    "getNakPosition",
    "setNakPosition",
    "getNakHealth",
    "setNakHealth",
    "getNakHealthRelMax",
    "setNakHealthRelMax",
    "isNakDead",
    "nakKill",
    "isNakModelInZoneProp",
    "isPersonInZoneProp",
    "propertyZoneGetPosition",
    "propertyZoneSetPosition",
    "setPropertyVolumePositionAndOrientation",
    "drawScriptText",
    "drawScriptText2",
    "drawVector",
    "drawVector2Point",
    "AddScriptWorldLight",
    "DisableScriptLight",
    "SetLightDirection",
    "SetScriptLightPosition",
    "SetWorldLightEffect",
    "getMouseState",
    "addScriptSprite",
    "addStaticImage",
    "addImageSet",
    "addElementPanel",
    "addStaticTextFromUniFile",
    "addStaticText",
    "siElementIsVisible",
    "siElementSetVisible",
    "siElementShow",
    "siElementHide",
    "siElementSetRenderQueue",
    "siElementGetRotation",
    "siElementSetRotation",
    "siElementGetBlendType",
    "siElementSetBlendType",
    "siElementGetAlphaTest",
    "siElementSetAlphaTest",
    "siElementGetZOrder",
    "siElementSetZOrder",
    "siElementGetPosition",
    "siElementSetPosition",
    "siElementGetCenterPos",
    "siElementSetCenterPos",
    "siElementGetMetrics",
    "siElementSetMetrics",
    "siElementGetSizeMode",
    "siElementSetSizeMode",
    "siElementGetColor",
    "siElementSetColor",
    "siElementIsFlashing",
    "siElementSetFlashing",
    "siElementGetFlashingTTL",
    "siElementSetFlashingTTL",
    "siElementSetFlashingParam",
    "siElementGetScrollParams",
    "siElementSetScrollParams",
    "siElementSetColorLerpParam",
    "siElementIsOnTop",
    "siElementSetOnTop",
    "siElementSetParent",
    "siElementGetParent",
    "siElementDelete",
    "siElementSetRendetTarget",
    "imageSetAddSprite",
    "imageSetGetCurrent",
    "imageSetGetCurrentName",
    "imageSetSetCurrent",
    "imageSetSetCurrentName",
    "buttonEnable",
    "buttonCheck",
    "staticTextSetFont",
    "staticTextSetText",
    "staticTextSetRowWidthHeight",
    "staticTextGetNumSimbols",
    "staticTextSetNumSimbols",
    "staticTextGetOriginalLen",
    "blockFireKey",
    "addDigitCounter",
    "digitCounterAddSprite",
    "digitCounterSetValue",
    "digitCounterSetRect",
    "digitCounterGetRect",
    "digitCounterSetAlphaTest",
    "digitCounterGetAlphaTest",
    "digitCounterSetBlendType",
    "digitCounterGetBlendType",
    "digitCounterSetColor",
    "digitCounterGetColor",
    "getCursorType",
    "setCursorType",
    "createPEmitter",
    "bindPEToObject",
    "unbindPE",
    "activatePE",
    "isPEActive",
    "setOnlyPosUpdate",
    "getPERelPos",
    "setPERelPos",
    "getPEGlobalPos",
    "setPEGlobalPos",
    "getPEDir",
    "setPEDir",
    "getPEAutoUnbindTime",
    "setPEAutoUnbindTime",
    "getPSize",
    "setPSize",
    "getPLifeTime",
    "setPLifeTime",
    "getPEVolumeSize",
    "setPEVolumeSize",
    "getPStartAlpha",
    "getPEndAlpha",
    "setPStartAlpha",
    "setPEndAlpha",
    "CreateTool",
    "StaticMeshEnable",
    "SetDynamicCanDamage",
    "GetDynamicBodyRootColliderPos",
    "MeshAttachToActorShape",
    "addSphericalExplosion",
    "setGrenadeToolNum",
    "setMainHeroGrenadeToolNum",
    "setGrenadeToolNum2",
    "setMainHeroGrenadeToolNum2",
    "getPersonHealth",
    "setPersonHealth",
    "isPersonDead",
    "personKill",
    "getPersToPersDist",
    "getPersToPersDistSq",
    "isPersonInPersonZone",
    "getPersonHealthRelMax",
    "setPersonHealthRelMax",
    "getPersonHeadPosition",
    "PersSetBase",
    "PersWaitAnyBase",
    "PersSetTraccer",
    "PersSetShootLight",
    "PersAiControl",
    "getPersonBonePos",
    "getPersonBoneDir",
    "SetBoneScale",
    "StartCameraShake",
    "lookAtPoint",
    "lookAtHelpPoint",
    "showCameraView",
    "IsHeroFight",
    "ClearFightState",
    "SetEndFightTime",
    "StartUnhide",
    "GetUnhideAnim",
    "SetUnhideAnim",
    "StartInstallTrap",
};

}  // namespace

// The array is static and stays valid for the whole run; callers must not free it. It has no
// closing null entry, so the count is needed to walk it, and count must point to a variable.
const char* const* EngineFunctionNames(size_t* count) {
  *count = sizeof(kNames) / sizeof(kNames[0]);
  return kNames;
}

namespace {

using lb::Def;
using lb::PureOut;
using lb::Sig;

// The value classes scripts create and read.
void RegisterValueClasses(lua_State* L) {
  // The texts are the names scripts use, so their spelling, "dinamic" included, is part of the
  // script interface. A C++ member can be renamed freely as long as its text stays.
  lb::Class<LightDesc>(L, "LightDesc")
      .Ctor<>()
      .Property("type", &LightDesc::type)
      .Property("a", &LightDesc::a)
      .Property("r", &LightDesc::r)
      .Property("g", &LightDesc::g)
      .Property("b", &LightDesc::b)
      .Property("atten_start", &LightDesc::atten_start)
      .Property("atten_end", &LightDesc::atten_end)
      .Property("fov", &LightDesc::fov)
      .Property("shadows", &LightDesc::shadows)
      .Property("shade_quality", &LightDesc::shade_quality)
      .Property("specular", &LightDesc::specular)
      .Property("dinamic", &LightDesc::dinamic);
  // The constructor with four numbers takes alpha first, then red, green and blue, as
  // SiElementGetColorEntry calls it.
  lb::Class<ARGBColor>(L, "ARGBColor")
      .Ctor<>()
      .Ctor<float, float, float, float>()
      .Property("a", &ARGBColor::a)
      .Property("r", &ARGBColor::r)
      .Property("g", &ARGBColor::g)
      .Property("b", &ARGBColor::b);
  // Scripts see this class under the name "contact", not its C++ name. Its fields are registered
  // as read-only, so a script can inspect a contact but not alter it.
  lb::Class<ContactElement>(L, "contact")
      .Ctor<>()
      .ReadOnly("depth", &ContactElement::depth)
      .ReadOnly("pos", &ContactElement::pos)
      .ReadOnly("normal", &ContactElement::normal)
      .ReadOnly("colID", &ContactElement::colID)
      .ReadOnly("material", &ContactElement::material)
      .ReadOnly("objectID", &ContactElement::objectID)
      .ReadOnly("averageColor", &ContactElement::averageColor);
  lb::Class<MouseEvent>(L, "MouseEvent")
      .Ctor<>()
      .ReadOnly("posX", &MouseEvent::posX)
      .ReadOnly("posY", &MouseEvent::posY)
      .ReadOnly("b1Down", &MouseEvent::b1Down)
      .ReadOnly("b1Up", &MouseEvent::b1Up)
      .ReadOnly("b1Click", &MouseEvent::b1Click)
      .ReadOnly("b2Down", &MouseEvent::b2Down)
      .ReadOnly("b2Up", &MouseEvent::b2Up)
      .ReadOnly("b2Click", &MouseEvent::b2Click)
      .ReadOnly("b3Down", &MouseEvent::b3Down)
      .ReadOnly("b3Up", &MouseEvent::b3Up)
      .ReadOnly("b3Click", &MouseEvent::b3Click);
  lb::Class<TargetSector>(L, "TargetSector")
      .Ctor<>()
      .ReadOnly("FrontBack", &TargetSector::FrontBack)
      .ReadOnly("LeftRight", &TargetSector::LeftRight)
      .ReadOnly("angle", &TargetSector::angle);
  // The coordinates are writable because functions such as setNakPosition and getPERelPos work on
  // a Vec3 that the script created. The five operators lead to the functions above; unary minus
  // and text conversion are not registered here.
  lb::Class<Vec3>(L, "Vec3")
      .Ctor<>()
      .Ctor<float, float, float>()
      .Property("x", &Vec3::x)
      .Property("y", &Vec3::y)
      .Property("z", &Vec3::z)
      .Metamethod("__add", &Vec3Add)
      .Metamethod("__sub", &Vec3Sub)
      .Metamethod("__mul", &Vec3Mul)
      .Metamethod("__div", &Vec3Div)
      .Metamethod("__eq", &Vec3Eq);
}

// The constant tables, each a class of static members.
void RegisterConstantTables(lua_State* L) {
  // These numbers reach the engine as plain integers, so a changed value here must be matched in
  // the C++ code that reads it.
  lb::Constants(L, "SizeMode", {{"FreeProportion", 0}, {"KeepSpriteProportion", 1}, {"KeepOriginalSpriteSize", 2}});
  lb::Constants(L, "MetricsMode", {{"Relative", 0}, {"Absolute", 1}, {"Inherited", 2}, {"ClipByParent", 3}});
  // Each value is a single bit, so a combination such as 4 + 256 = 260 still shows which kinds are
  // in it.
  lb::Constants(L, "CollisionID",
                {{"TERRAIN", 1},
                 {"STATIC", 2},
                 {"DYNAMIC", 4},
                 {"DOOR", 16},
                 {"MOVER", 128},
                 {"PERSON", 256},
                 {"VEHICLE", 32768}});
  // Values for setScriptExecResult, which stores them unchanged. Its second form also sets a
  // number of seconds.
  lb::Constants(L, "scriptExecResult", {{"ResOK", 0}, {"ResERR", 1}, {"ResSTOP", 2}, {"ResDEL", 3}, {"ResWait", 4}});
  lb::Constants(L, "scriptOwnerType", {{"TriggerType", 0}, {"NakModelType", 1}, {"ToolType", 2}, {"PersonType", 3}});
  lb::Constants(L, "personSpecialActionState", {{"Afraid", 0}, {"Cure", 1}});
  lb::Constants(L, "personUpDownStates", {{"Stand", 0}, {"Sit", 1}, {"Lie", 2}});
  // Both names are -1, the failure answer of functions such as getGlobalFlag, isNakDead and
  // nakKill, so scripts can compare against a name.
  lb::Constants(L, "errorCode", {{"ErrorResult", -1}, {"UndefID", -1}});
}

// Level scripts.
void RegisterLevelScriptFunctions(lua_State* L) {
  Def<&DofileresEntry>(L, "dofileres");
}

// Vectors and the functions with fixed answers.
void RegisterVectorAndFixedAnswerFunctions(lua_State* L) {
  Def<&getDist>(L, "getDist");
  Def<&getLenght>(L, "getLenght");
  Def<&normalizeVec3>(L, "normalizeVec3");
  // From here to the end of the group the answers are fixed. They are not uniform:
  // isMainHeroInNakModelZone answers 1, isMainHeroInPersonZone 0 and the trigger and zone tests
  // -1, so a script branch on them always goes the same way.
  Def<&MinusOne0>(L, "getMainHeroID");
  Def<&MinusOneU>(L, "getPersonTool");
  Def<&OneIF>(L, "isMainHeroInNakModelZone");
  Def<&ZeroUF>(L, "isMainHeroInPersonZone");
  Def<&MinusOne1>(L, "isMainHeroInTrigger");
  Def<&MinusOne1>(L, "isMainHeroInZoneProp");
  Def<&Nothing>(L, "setMainHeroDisableMove");
  Def<&OneUB>(L, "turretFlameThrower");
  Def<&OneOutFF, PureOut<1, 2>>(L, "turretGetAimAngles");
  Def<&OneUV>(L, "turretSetAim");
  Def<&OneUFF>(L, "turretSetAimAngles");
  Def<&OneUI>(L, "turretSetFire");
}

// Script context and logging.
void RegisterScriptContextFunctions(lua_State* L) {
  Def<&getScriptOwnerID>(L, "getScriptOwnerID");
  Def<&getScriptOwnerType>(L, "getScriptOwnerType");
  // The casts pick one of the two overloads; the bare name would be ambiguous as a template
  // argument.
  Def(L, "setScriptExecResult",
      {Sig<static_cast<int32_t (*)(int32_t)>(&setScriptExecResult)>(),
       Sig<static_cast<int32_t (*)(int32_t, float)>(&setScriptExecResult)>()});
  Def<&setScriptUpdateFreq>(L, "setScriptUpdateFreq");
  Def<&logCritical>(L, "logCritical");
  Def<&logError>(L, "logError");
  Def<&logWarning>(L, "logWarning");
  Def<&bindScriptToAnyGameObject>(L, "bindScriptToAnyGameObject");
}

// Script variables.
void RegisterScriptVariableFunctions(lua_State* L) {
  // Shorter script forms are separate functions because C++ default arguments are not part of a
  // function's type and would be lost when its address is taken. The same holds for the other
  // pairs below.
  Def(L, "regVar", {Sig<&RegVar1>(), Sig<&RegVar2>()});
  Def<&GetVar>(L, "getVar");
  Def(L, "setVar", {Sig<&SetVar1>(), Sig<&SetVar2>()});
  Def(L, "incVar", {Sig<&IncVar1>(), Sig<&IncVar2>()});
  Def(L, "regVarGlobal", {Sig<&RegVarGlobal1>(), Sig<&RegVarGlobal2>()});
  Def<&GetVarGlobal>(L, "getVarGlobal");
  Def(L, "setVarGlobal", {Sig<&SetVarGlobal1>(), Sig<&SetVarGlobal2>()});
  Def(L, "incVarGlobal", {Sig<&IncVarGlobal1>(), Sig<&IncVarGlobal2>()});
  Def<&AddScriptSoundEntry>(L, "addScriptSound");
  Def<&PlayScriptSoundEntry>(L, "playScriptSound");
  Def<&StopScriptSoundEntry>(L, "stopScriptSound");
}

// Game state.
void RegisterGameStateFunctions(lua_State* L) {
  Def<&getGlobalFlag>(L, "getGlobalFlag");
  Def<&setGlobalFlag>(L, "setGlobalFlag");
  Def<&IsStrEqual>(L, "isStrEqual");
  Def<&GetTimeDelta>(L, "getTimeDelta");
  Def<&SetLevelName>(L, "setLevelName");
  Def<&GetLevelName>(L, "getLevelName");
}

// Level objects and level volumes.
void RegisterLevelObjectFunctions(lua_State* L) {
  Def<&getNakPosition>(L, "getNakPosition");
  Def<&setNakPosition>(L, "setNakPosition");
  Def<&getNakHealth>(L, "getNakHealth");
  Def<&setNakHealth>(L, "setNakHealth");
  Def<&getNakHealthRelMax>(L, "getNakHealthRelMax");
  Def<&setNakHealthRelMax>(L, "setNakHealthRelMax");
  Def<&isNakDead>(L, "isNakDead");
  Def<&nakKill>(L, "nakKill");
  Def<&isNakModelInZoneProp>(L, "isNakModelInZoneProp");
  Def<&isPersonInZoneProp>(L, "isPersonInZoneProp");
  // The volume calls that carry vectors go through entries, while the two zone tests above are
  // bound directly.
  Def<&PropertyZoneGetPositionEntry>(L, "propertyZoneGetPosition");
  Def<&PropertyZoneSetPositionEntry>(L, "propertyZoneSetPosition");
  Def<&SetPropertyVolumeEntry>(L, "setPropertyVolumePositionAndOrientation");
}

// Physics and level functions.
void RegisterPhysicsFunctions(lua_State* L) {
  Def<&CreateToolEntry>(L, "CreateTool");
  Def<&StaticMeshEnableEntry>(L, "StaticMeshEnable");
  Def<&SetDynamicCanDamageEntry>(L, "SetDynamicCanDamage");
  Def<&GetDynamicBodyRootColliderPosEntry>(L, "GetDynamicBodyRootColliderPos");
  Def<&MeshAttachToActorShapeEntry>(L, "MeshAttachToActorShape");
  Def<&AddSphericalExplosionEntry>(L, "addSphericalExplosion");

  Def<&SetGrenadeToolNum>(L, "setGrenadeToolNum");
  Def<&SetMainHeroGrenadeToolNum>(L, "setMainHeroGrenadeToolNum");
  Def<&SetGrenadeToolNum2>(L, "setGrenadeToolNum2");
  Def<&SetMainHeroGrenadeToolNum2>(L, "setMainHeroGrenadeToolNum2");
}

// Persons.
void RegisterPersonFunctions(lua_State* L) {
  // This and the next three calls depend on g_hooks and answer -1 until the hooks are set. The
  // percent forms further down work on the person record itself.
  Def<&GetPersonHealthEntry>(L, "getPersonHealth");
  Def<&SetPersonHealthEntry>(L, "setPersonHealth");
  Def<&IsPersonDeadEntry>(L, "isPersonDead");
  Def<&PersonKillEntry>(L, "personKill");
  Def<&GetPersToPersDist>(L, "getPersToPersDist");
  Def<&GetPersToPersDistSq>(L, "getPersToPersDistSq");
  Def<&IsPersonInPersonZone>(L, "isPersonInPersonZone");
  Def<&GetPersonHealthRelMax>(L, "getPersonHealthRelMax");
  Def<&SetPersonHealthRelMax>(L, "setPersonHealthRelMax");
  Def<&GetPersonHeadPosition>(L, "getPersonHeadPosition");
  Def<&PersSetBaseEntry>(L, "PersSetBase");
  Def<&PersWaitAnyBaseEntry>(L, "PersWaitAnyBase");
  Def<&PersSetTraccerEntry>(L, "PersSetTraccer");
  Def<&PersSetShootLightEntry>(L, "PersSetShootLight");
  Def<&PersAiControlEntry>(L, "PersAiControl");
  Def<&GetPersonBonePosEntry>(L, "getPersonBonePos");
  Def<&GetPersonBoneDirEntry>(L, "getPersonBoneDir");
  Def<&SetBoneScaleEntry>(L, "SetBoneScale");
}

// The game camera.
void RegisterCameraFunctions(lua_State* L) {
  // Registration does not look at the hooks, so SetEngineFunctionHooks may run before or after it.
  // Calls made in between have no effect or give the fallback answer.
  Def<&StartCameraShakeEntry>(L, "StartCameraShake");
  Def<&LookAtPointEntry>(L, "lookAtPoint");
  Def<&LookAtHelpPointEntry>(L, "lookAtHelpPoint");
  Def<&ShowCameraViewEntry>(L, "showCameraView");
  Def<&IsHeroFightEntry>(L, "IsHeroFight");
  Def<&ClearFightStateEntry>(L, "ClearFightState");
  Def<&SetEndFightTimeEntry>(L, "SetEndFightTime");
  Def<&StartUnhideEntry>(L, "StartUnhide");
  Def<&GetUnhideAnimEntry>(L, "GetUnhideAnim");
  Def<&SetUnhideAnimEntry>(L, "SetUnhideAnim");
  Def<&StartInstallTrapEntry>(L, "StartInstallTrap");
}

// Debug drawing.
void RegisterDebugDrawFunctions(lua_State* L) {
  Def<&DrawScriptTextEntry>(L, "drawScriptText");
  Def<&DrawScriptText2Entry>(L, "drawScriptText2");
  Def<&DrawVectorEntry>(L, "drawVector");
  Def<&DrawVector2PointEntry>(L, "drawVector2Point");
}

// Script lights.
void RegisterScriptLightFunctions(lua_State* L) {
  // Returns the index that the other light functions take, so a script has to keep it for as long
  // as it wants to change the light.
  Def<&AddScriptWorldLightEntry>(L, "AddScriptWorldLight");
  Def<&DisableScriptLightEntry>(L, "DisableScriptLight");
  Def<&SetLightDirectionEntry>(L, "SetLightDirection");
  Def<&SetScriptLightPositionEntry>(L, "SetScriptLightPosition");
  Def<&SetWorldLightEffectEntry>(L, "SetWorldLightEffect");
}

// Widgets.
void RegisterWidgetFunctions(lua_State* L) {
  Def<&getMouseState>(L, "getMouseState");
  Def<&AddScriptSpriteEntry>(L, "addScriptSprite");
  Def<&addStaticImage>(L, "addStaticImage");
  Def<&addImageSet>(L, "addImageSet");
  Def<&AddElementPanelEntry>(L, "addElementPanel");
  Def<&AddStaticTextFromUniFileEntry>(L, "addStaticTextFromUniFile");
  Def<&AddStaticTextEntry>(L, "addStaticText");
  Def<&siElementIsVisible>(L, "siElementIsVisible");
  Def<&siElementSetVisible>(L, "siElementSetVisible");
  Def<&siElementShow>(L, "siElementShow");
  Def<&siElementHide>(L, "siElementHide");
  Def<&siElementSetRenderQueue>(L, "siElementSetRenderQueue");
  Def<&siElementGetRotation>(L, "siElementGetRotation");
  Def<&siElementSetRotation>(L, "siElementSetRotation");
  Def<&siElementGetBlendType>(L, "siElementGetBlendType");
  Def<&siElementSetBlendType>(L, "siElementSetBlendType");
  Def<&siElementGetAlphaTest>(L, "siElementGetAlphaTest");
  Def<&siElementSetAlphaTest>(L, "siElementSetAlphaTest");
  Def<&siElementGetZOrder>(L, "siElementGetZOrder");
  Def<&siElementSetZOrder>(L, "siElementSetZOrder");
  // PureOut lists the positions of output parameters counted from 0. Position 0, the element name,
  // stays an input. If the parameters of the C++ function are reordered, these numbers must
  // follow.
  Def<&siElementGetPosition, PureOut<1, 2, 3, 4>>(L, "siElementGetPosition");
  Def<&siElementSetPosition>(L, "siElementSetPosition");
  Def<&siElementGetCenterPos, PureOut<1, 2>>(L, "siElementGetCenterPos");
  Def<&siElementSetCenterPos>(L, "siElementSetCenterPos");
  Def<&siElementGetMetrics>(L, "siElementGetMetrics");
  Def<&siElementSetMetrics>(L, "siElementSetMetrics");
  Def<&siElementGetSizeMode>(L, "siElementGetSizeMode");
  Def<&siElementSetSizeMode>(L, "siElementSetSizeMode");
  // Colours use the entries because the widget code works with SIColor, while scripts know only
  // ARGBColor.
  Def<&SiElementGetColorEntry>(L, "siElementGetColor");
  Def<&SiElementSetColorEntry>(L, "siElementSetColor");
  Def<&siElementIsFlashing>(L, "siElementIsFlashing");
  Def<&siElementSetFlashing>(L, "siElementSetFlashing");
  Def<&siElementGetFlashingTTL>(L, "siElementGetFlashingTTL");
  Def<&siElementSetFlashingTTL>(L, "siElementSetFlashingTTL");
  Def<&siElementSetFlashingParam>(L, "siElementSetFlashingParam");
  Def<&siElementGetScrollParams, PureOut<1, 2, 3>>(L, "siElementGetScrollParams");
  Def<&siElementSetScrollParams>(L, "siElementSetScrollParams");
  Def<&SiElementSetColorLerpParamEntry>(L, "siElementSetColorLerpParam");
  Def<&siElementIsOnTop>(L, "siElementIsOnTop");
  Def<&siElementSetOnTop>(L, "siElementSetOnTop");
  Def<&siElementSetParent>(L, "siElementSetParent");
  Def<&siElementGetParent>(L, "siElementGetParent");
  Def<&siElementDelete>(L, "siElementDelete");
  // The spelling is the name scripts call and also stands in kNames, so both places would have to
  // change together.
  Def<&siElementSetRendetTarget>(L, "siElementSetRendetTarget");
  Def<&imageSetAddSprite>(L, "imageSetAddSprite");
  Def<&imageSetGetCurrent>(L, "imageSetGetCurrent");
  Def<&imageSetGetCurrentName>(L, "imageSetGetCurrentName");
  Def<&imageSetSetCurrent>(L, "imageSetSetCurrent");
  Def<&imageSetSetCurrentName>(L, "imageSetSetCurrentName");
  Def<&buttonEnable>(L, "buttonEnable");
  Def<&buttonCheck>(L, "buttonCheck");
  Def<&staticTextSetFont>(L, "staticTextSetFont");
  Def<&staticTextSetText>(L, "staticTextSetText");
  Def<&staticTextSetRowWidthHeight>(L, "staticTextSetRowWidthHeight");
  Def<&staticTextGetNumSimbols>(L, "staticTextGetNumSimbols");
  Def<&staticTextSetNumSimbols>(L, "staticTextSetNumSimbols");
  Def<&staticTextGetOriginalLen>(L, "staticTextGetOriginalLen");
  Def<&BlockFireKeyEntry>(L, "blockFireKey");
}

// Digit counters and the cursor type.
void RegisterDigitCounterFunctions(lua_State* L) {
  Def<&addDigitCounter>(L, "addDigitCounter");
  Def<&digitCounterAddSprite>(L, "digitCounterAddSprite");
  Def<&digitCounterSetValue>(L, "digitCounterSetValue");
  Def<&digitCounterSetRect>(L, "digitCounterSetRect");
  Def<&digitCounterGetRect, PureOut<1, 2, 3, 4>>(L, "digitCounterGetRect");
  Def<&digitCounterSetAlphaTest>(L, "digitCounterSetAlphaTest");
  Def<&digitCounterGetAlphaTest>(L, "digitCounterGetAlphaTest");
  Def<&digitCounterSetBlendType>(L, "digitCounterSetBlendType");
  Def<&digitCounterGetBlendType>(L, "digitCounterGetBlendType");
  Def<&digitCounterSetColor>(L, "digitCounterSetColor");
  // Two forms under one name: in the first, positions 1 to 4 are the colour outputs after the
  // counter name; the second takes four numbers in those places and answers only the status.
  Def(L, "digitCounterGetColor",
      {Sig<&digitCounterGetColor, PureOut<1, 2, 3, 4>>(), Sig<&DigitCounterGetColorStatus>()});
  Def<&getCursorType>(L, "getCursorType");
  Def<&setCursorType>(L, "setCursorType");
}

// Script particle emitters.
void RegisterScriptEmitterFunctions(lua_State* L) {
  Def<&CreatePEmitterEntry>(L, "createPEmitter");
  Def<&pescript::BindToObject>(L, "bindPEToObject");
  Def<&pescript::Unbind>(L, "unbindPE");
  // The first form takes the name and the switch, the second only the name and always switches on.
  // Switching off therefore needs the two-argument form.
  Def(L, "activatePE", {Sig<&pescript::Activate>(), Sig<&ActivatePEOn>()});
  Def<&pescript::IsActive>(L, "isPEActive");
  Def<&pescript::SetOnlyPositionUpdate>(L, "setOnlyPosUpdate");
  // Vector access runs through the entries above, while getters and setters of single numbers are
  // bound straight to pescript.
  Def<&GetPERelPosEntry>(L, "getPERelPos");
  Def<&SetPERelPosEntry>(L, "setPERelPos");
  Def<&GetPEGlobalPosEntry>(L, "getPEGlobalPos");
  Def<&SetPEGlobalPosEntry>(L, "setPEGlobalPos");
  Def<&GetPEDirEntry>(L, "getPEDir");
  Def<&SetPEDirEntry>(L, "setPEDir");
  Def<&pescript::GetAutoUnbindTime>(L, "getPEAutoUnbindTime");
  Def<&pescript::SetAutoUnbindTime>(L, "setPEAutoUnbindTime");
  Def<&pescript::GetSize>(L, "getPSize");
  Def<&pescript::SetSize>(L, "setPSize");
  Def<&pescript::GetLifeTime>(L, "getPLifeTime");
  Def<&pescript::SetLifeTime>(L, "setPLifeTime");
  Def<&GetPEVolumeSizeEntry>(L, "getPEVolumeSize");
  Def<&SetPEVolumeSizeEntry>(L, "setPEVolumeSize");
  Def<&pescript::GetStartAlpha>(L, "getPStartAlpha");
  Def<&pescript::GetEndAlpha>(L, "getPEndAlpha");
  Def<&pescript::SetStartAlpha>(L, "setPStartAlpha");
  Def<&pescript::SetEndAlpha>(L, "setPEndAlpha");
}

}  // namespace

// The engine's script surface, one group after the other.
void RegisterEngineFunctions(lua_State* L) {
  // Value classes come first; the functions of later groups take and return them, for instance
  // Vec3, LightDesc and ARGBColor.
  RegisterValueClasses(L);
  RegisterConstantTables(L);
  RegisterLevelScriptFunctions(L);
  RegisterVectorAndFixedAnswerFunctions(L);
  RegisterScriptContextFunctions(L);
  RegisterScriptVariableFunctions(L);
  RegisterGameStateFunctions(L);
  RegisterLevelObjectFunctions(L);
  RegisterPhysicsFunctions(L);
  RegisterPersonFunctions(L);
  RegisterCameraFunctions(L);
  RegisterDebugDrawFunctions(L);
  RegisterScriptLightFunctions(L);
  RegisterWidgetFunctions(L);
  RegisterDigitCounterFunctions(L);
  // A new group has to be called from this function, or its names stay unknown to scripts even if
  // they are listed in kNames.
  RegisterScriptEmitterFunctions(L);
}
