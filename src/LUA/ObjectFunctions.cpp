/*
 * Lets level scripts read and change persons, level objects, waypoints, portals, the camera and
 * the screen. Each binding looks up its record by index, answers a fixed value such as -1, 0 or a
 * zero vector when there is none, and otherwise works on the shared tables directly. Level objects
 * have a row in NakModels and may have a physics body at the same index in GameBodies, so
 * functions that move or hide one must mind both. RegisterObjectFunctions binds everything to Lua;
 * the hooks reach person ragdolls and waypoint routes.
 */
#include "LUA/ObjectFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "LUA/LogMgr.h"
#include "LUA/ScriptQueries.h"
#include "PhysX/Physics.h"
#include "PhysX/PhysScripts/PhysXScripts.h"
#include "PhysX/PhysXUtils.h"
#include "core/ConsoleVars.h"
#include "persons/ModelTable.h"
#include "persons/PersonControl.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"
#include "persons/Skeleton.h"
#include "platform/physx/physx.h"
#include "render/CameraState.h"
#include "core/Config.h"
#include "render/FrameClock.h"
#include "render/FrameVisibility.h"
#include "render/TextureTables.h"
#include "render/Video.h"
#include "render/WorldDraw.h"
#include "world/LevelMapFile.h"
#include "sound/VoiceTable.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"
#include "world/TriggerActions.h"

namespace {

// Calls into other modules. A hook may be unset, so each use tests it first.
ObjectFunctionHooks g_hooks;

// 180 divided by pi.
constexpr float kDegreesPerRadian = 57.295776f;
// The screen quake of screenQuakeOn lasts until it is switched off.
constexpr float kEndlessQuakeSeconds = 2000000000.0f;

// The row of a level object, or null. The index must lie below both the used count and the size of
// the table, since the two can differ. The pointer goes into the table itself, so it must not be
// kept across a change of the table's size.
NakModel* NakAt(uint32_t index) {
  if (index >= NakModels.count || index >= NakModels.rows.size()) return nullptr;
  return &NakModels.rows[index];
}
NakModel* NakAtSigned(int32_t index) { return index < 0 ? nullptr : NakAt(static_cast<uint32_t>(index)); }
// Null both for an index beyond the table and for an entry without a body, so callers need one
// test.
NxActor* BodyOf(uint32_t index) { return index < GameBodies.size() ? GameBodies[index].actor : nullptr; }

// The name after the text's last backslash.
std::string AfterLastBackslash(const char* text, size_t size) {
  // Bounded by the field's size, as the text may fill it without a terminating zero.
  const std::string full(text, strnlen(text, size));
  const size_t cut = full.rfind('\\');
  // "models\box.mdl" gives "box.mdl". Forward slashes do not count as separators, so
  // "models/box.mdl" comes back whole.
  return cut == std::string::npos ? full : full.substr(cut + 1);
}

// Lowers the letters A to Z and leaves other bytes alone, whatever the locale. With slashes set,
// backslashes become forward slashes too.
std::string LowerSlashed(std::string s, bool slashes) {
  for (char& c : s) {
    if (slashes && c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// A vector of length zero gives the zero vector instead of a division by zero. In Sector that
// makes the cosine 0, so a target at the person's own position reads as 90 degrees.
D3DXVECTOR3 Normalised(const D3DXVECTOR3& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return length > 0.0f ? D3DXVECTOR3(v.x / length, v.y / length, v.z / length) : D3DXVECTOR3(0, 0, 0);
}

// The sector rule shared by the three functions; the cosine is clamped, so
// rounding never turns the angle into NaN.
int32_t Sector(const D3DXVECTOR3& forward, const D3DXVECTOR3& toTarget, float& angle) {
  // The dot product is the cosine only for vectors of length 1, so callers must pass both
  // normalised.
  float cosine = forward.x * toTarget.x + forward.y * toTarget.y + forward.z * toTarget.z;
  cosine = std::fmax(-1.0f, std::fmin(1.0f, cosine));
  angle = std::acos(cosine) * kDegreesPerRadian;
  // The side comes from the x and z parts alone; height plays no role. With forward (1, 0, 0), a
  // target towards (0, 0, 1) gives 1 and an angle of 90, and one towards (0, 0, -1) gives -1 with
  // the same angle. Straight ahead and straight behind give 0 here and count as side 1, which
  // leaves 0 free to mean no answer.
  return forward.x * toTarget.z - forward.z * toTarget.x >= 0.0f ? 1 : -1;
}

// A person counts for sector tests when in use, enabled, drawn and not in an active ragdoll.
const PersonRecord* SectorPerson(uint32_t person) {
  const PersonRecord* p = QueryPerson(person, kPersonInUse | kPersonEnabled | kPersonDrawn);
  return p && !p->RagdollActive ? p : nullptr;
}

// The key must equal the node's group exactly; there is no key that matches all groups.
bool UsableNode(const WaypointNode& n, int32_t key) { return n.enabled && !n.blocked && n.group == key; }

// Squared distance: enough to find the nearest node and cheaper without the root. Limits compared
// with it must be squared as well.
float DistanceSq(const float* a, const Vec3& b) {
  const float dx = a[0] - b.x, dy = a[1] - b.y, dz = a[2] - b.z;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

// Replaces the whole set, so a hook left unset in the new set is no longer called.
void SetObjectFunctionHooks(const ObjectFunctionHooks& hooks) { g_hooks = hooks; }

// --- target sectors ------------------------------------------------------------------

namespace {

// Forward from the heading (and the aim pitch when asked); without the
// pitch the target is taken at the person's own height.
int32_t PersonSector(uint32_t person, const Vec3& target, float& angle, bool withPitch) {
  const PersonRecord* p = SectorPerson(person);
  // The angle is left unwritten here, so callers must look at the result before using it.
  if (!p) return 0;
  D3DXMATRIX turn;
  D3DXMatrixRotationYawPitchRoll(&turn, p->heading, withPitch ? p->AimPitch : 0.0f, 0.0f);
  // At heading 0 a person faces along +x. A heading of 90 degrees turns that to (0, 0, -1).
  const D3DXVECTOR3 ahead(1, 0, 0);
  D3DXVECTOR3 forward;
  D3DXVec3TransformNormal(&forward, &ahead, &turn);
  // With the height set to 0 the angle is measured on the ground plane, so a target right above
  // the person does not widen it.
  const D3DXVECTOR3 to(target.x - p->position[0], withPitch ? target.y - p->position[1] : 0.0f,
                       target.z - p->position[2]);
  // A rotation keeps the length of forward at 1, so the target direction alone needs normalising.
  return Sector(forward, Normalised(to), angle);
}

}  // namespace

int32_t getPersonTargetSector(uint32_t person, Vec3& target, float& angle) {
  return PersonSector(person, target, angle, false);
}

int32_t getPersonTargetSectorY(uint32_t person, Vec3& target, float& angle) {
  return PersonSector(person, target, angle, true);
}

int32_t getNakModelTargetSector(uint32_t object, Vec3& localDirection, Vec3& target, float& angle) {
  const NakModel* row = NakAt(object);
  if (!row) return 0;
  D3DXMATRIX world;
  std::memcpy(&world, row->worldMatrix, sizeof world);
  D3DXVECTOR3 forward;
  // Transforms as a direction, so the matrix's translation is left out. A scale in the world
  // matrix would still change the length, hence the normalising before Sector.
  D3DXVec3TransformNormal(&forward, &localDirection, &world);
  const Vec3 at = getNakPosition(static_cast<int32_t>(object));
  const D3DXVECTOR3 to(target.x - at.x, target.y - at.y, target.z - at.z);
  return Sector(Normalised(forward), Normalised(to), angle);
}

// --- names -------------------------------------------------------------------------------

int32_t getPersonIDByName(const std::string& name) {
  // The count is capped so the loop stays inside the table.
  const int32_t count = PersonCount < kPersonTableSize ? PersonCount : kPersonTableSize;
  // Empty slots are passed over and the lowest matching index wins. The compare is case-sensitive
  // and includes the file extension.
  for (int32_t i = 0; i < count; ++i)
    if (const PersonRecord* p = PersonTable[i])
      if (AfterLastBackslash(p->sceneFile, sizeof p->sceneFile) == name) return i;
  return -1;
}

int32_t setAnyNakModelType(const std::string& modelName, uint8_t type) {
  // An empty name would otherwise match ready rows whose file name is empty.
  if (modelName.empty()) return 0;
  // The given name is only lowered, while the row's path also gets its backslashes turned. So
  // "Models/Box.mdl" matches a stored "models\BOX.MDL", but a name given with backslashes matches
  // nothing.
  const std::string wanted = LowerSlashed(modelName, false);
  int32_t count = 0;
  for (uint32_t i = 0; i < NakModels.count && i < NakModels.rows.size(); ++i) {
    NakModel& row = NakModels.rows[i];
    if (!row.modelReady) continue;
    if (LowerSlashed(std::string(row.modelFile, strnlen(row.modelFile, sizeof row.modelFile)), true) != wanted) continue;
    row.type = type;
    ++count;
  }
  // The number of objects changed, with 0 when none matched.
  return count;
}

// --- path points -------------------------------------------------------------------------

Vec3 getPathPointPosition(uint32_t node) {
  // An unknown or disabled node gives the zero vector, which a script cannot tell from a node at
  // the origin.
  if (node >= Waypoints.nodes.size() || !Waypoints.nodes[node].enabled) return Vec3();
  const float* p = Waypoints.nodes[node].position;
  return Vec3(p[0], p[1], p[2]);
}

int32_t getPathPointNeighbour(uint32_t node) {
  // The links table is checked on its own, as it may be shorter than the node table.
  if (node >= Waypoints.nodes.size() || !Waypoints.nodes[node].enabled || node >= Waypoints.links.size()) return -1;
  const float* from = Waypoints.nodes[node].position;
  const Vec3 at(from[0], from[1], from[2]);
  int32_t best = -1;
  // Starting at infinity lets the first finite distance win without a special case for the first
  // link.
  float bestDistance = std::numeric_limits<float>::infinity();
  for (int32_t link : Waypoints.links[node]) {
    // Links come from the level file: one naming no node is passed over.
    if (link < 0 || static_cast<size_t>(link) >= Waypoints.nodes.size()) continue;
    const float d = DistanceSq(Waypoints.nodes[static_cast<size_t>(link)].position, at);
    // The strict compare keeps the earlier link on a tie. Whether the linked node is enabled or
    // blocked is not tested here, unlike in the searches below.
    if (d < bestDistance) best = link, bestDistance = d;
  }
  return best;
}

// The nearest enabled, unblocked node of group key, or -1 when there is none. An excluded value of
// -1 leaves out no node, since no index equals it.
int32_t getNearestPathPoint(Vec3& point, int32_t excluded, int32_t key) {
  int32_t best = -1;
  float bestDistance = std::numeric_limits<float>::infinity();
  for (size_t i = 0; i < Waypoints.nodes.size(); ++i) {
    if (static_cast<int32_t>(i) == excluded || !UsableNode(Waypoints.nodes[i], key)) continue;
    const float d = DistanceSq(Waypoints.nodes[i].position, point);
    if (d < bestDistance) best = static_cast<int32_t>(i), bestDistance = d;
  }
  return best;
}

// Same search with a limit in place of infinity. The compare is strict: a radius of 5 gives a
// limit of 25, so a node exactly 5 away is not found, and a radius of 0 finds nothing.
int32_t FindNearestPathPointInRadius(const Vec3& point, float radius, int32_t key) {
  int32_t best = -1;
  float bestDistance = radius * radius;
  for (size_t i = 0; i < Waypoints.nodes.size(); ++i) {
    if (!UsableNode(Waypoints.nodes[i], key)) continue;
    const float d = DistanceSq(Waypoints.nodes[i].position, point);
    if (d < bestDistance) best = static_cast<int32_t>(i), bestDistance = d;
  }
  return best;
}

// Gives the ends of a route and its first step, not the whole path. Both ends are looked up in
// group 0 within the radius; if either is missing the list is empty with a result of 0. With start
// 4, end 9 and a next hop of 6 the list is 4, 6, 9 and the result 3; without the hook, or when it
// answers a negative value, it is 4, 9 and 2. Equal ids are not merged, so a start that is also
// the end appears twice.
lb::HitList getPathPointsChain(Vec3& from, Vec3& to, float radius) {
  const int32_t start = FindNearestPathPointInRadius(from, radius, 0);
  const int32_t end = FindNearestPathPointInRadius(to, radius, 0);
  if (start < 0 || end < 0) return lb::HitList{0, nullptr, {}};
  lb::HitList chain{0, "pathTable", {start}};
  if (g_hooks.waypointNextHop) {
    const int32_t hop = g_hooks.waypointNextHop(static_cast<uint32_t>(start), static_cast<uint32_t>(end));
    if (hop >= 0) chain.ids.push_back(hop);
  }
  chain.ids.push_back(end);
  chain.result = static_cast<int32_t>(chain.ids.size());
  return chain;
}

// --- the rest of the script surface ---------------------------------------------------

namespace {

// persons
int32_t DoDamagePerson(int32_t person, float) { return QueryPerson(static_cast<uint32_t>(person), 0) ? 1 : -1; }
// 1 when some slot holds the tool, 0 when none does, -1 for no such person.
int32_t IsPersHaveTool(uint32_t person, uint32_t tool) {
  if (!QueryPerson(person, 0)) return -1;
  return FindPersonItemSlot(static_cast<int32_t>(person), static_cast<int32_t>(tool)) >= 0 ? 1 : 0;
}
// Returns half sizes, not full ones. A dead person gives the zero vector, just as a missing one
// does.
Vec3 GetPersonBoundSize(uint32_t person) {
  const PersonRecord* p = QueryPerson(person, 0);
  if (!p || p->dead) return Vec3();
  return Vec3(p->BoxHalfSize[0], p->BoxHalfSize[1], p->BoxHalfSize[2]);
}

// The writable record, with no state flags asked for, so disabled or hidden persons can be changed
// as well. The const is cast away here once for the setters below.
PersonRecord* PersonSlot(uint32_t person) { return const_cast<PersonRecord*>(QueryPerson(person, 0)); }
// Three answers: 1 drawn, 0 hidden, -1 no such person. A script must not treat the result as a
// plain truth value.
int32_t IsPersonDraw(uint32_t person) {
  const PersonRecord* p = PersonSlot(person);
  return p ? (p->sceneByte164 ? 1 : 0) : -1;
}
int32_t SetPersonDraw(uint32_t person, bool on) {
  PersonRecord* p = PersonSlot(person);
  if (!p) return -1;
  p->sceneByte164 = on ? 1 : 0;
  return 1;
}
int32_t IsPersonEnable(uint32_t person) {
  const PersonRecord* p = PersonSlot(person);
  return p ? (p->sceneByte128 ? 1 : 0) : -1;
}
// The flag is stored first; the entity's ragdoll follows it.
int32_t SetPersonEnable(uint32_t person, bool on) {
  PersonRecord* p = PersonSlot(person);
  if (!p) return -1;
  p->sceneByte128 = on ? 1 : 0;
  // The hook's answer is the result. Without a hook it is -1 although the flag has been stored, so
  // -1 does not prove that nothing changed.
  return g_hooks.personRagdoll ? g_hooks.personRagdoll(static_cast<int32_t>(person), on) : -1;
}
int32_t SetPersonCanReload(uint32_t person, int32_t flag) {
  PersonRecord* p = PersonSlot(person);
  if (!p) return -1;
  p->CanReload = flag != 0 ? 1 : 0;
  return 1;
}
// A stored group of -1 looks the same as a missing person.
int32_t GetPersonGroup(uint32_t person) {
  const PersonRecord* p = PersonSlot(person);
  return p ? p->group : -1;
}
int32_t SetPersonGroup(uint32_t person, uint32_t group) {
  PersonRecord* p = PersonSlot(person);
  if (!p) return -1;
  p->group = static_cast<int32_t>(group);
  return 1;
}
int32_t DropPersonTool(uint32_t person, uint32_t slot) {
  if (!PersonSlot(person)) return -1;
  // Script slots count in steps of two item indices: slot 3 drops item 6, and the last, slot 11,
  // drops item 22. A higher slot drops nothing but still answers 1.
  if (slot < 12) DropPersonItem(static_cast<int32_t>(person), static_cast<int32_t>(2 * slot));
  return 1;
}
void PersonClearAllAttachedTools(uint32_t person) {
  // Clears the whole array at once. AttachedItems must stay a true array in the record, as sizeof
  // of a pointer would clear just a few bytes.
  if (PersonRecord* p = PersonSlot(person)) std::memset(p->AttachedItems, 0, sizeof p->AttachedItems);
}
// The texture (key 0) becomes the material's texture on the person's model;
// a texture that cannot be made leaves the material as it was.
void SetPersonTexture(int32_t person, const lb::GamePath& texture, int32_t material) {
  // A negative number is refused before the cast to unsigned.
  const PersonRecord* p = person < 0 ? nullptr : PersonSlot(static_cast<uint32_t>(person));
  // The material changed belongs to the model record found by the instance's base model index, not
  // to the person's own instance.
  ModelRecord* model = p && p->ModelInstance ? GetModel(p->ModelInstance->BaseModelIndex) : nullptr;
  if (!model || material < 0 || static_cast<size_t>(material) >= model->materials.size()) return;
  const int32_t slot = CreateMdlTexture(texture.path.c_str(), 0);
  if (slot >= 0) model->materials[static_cast<size_t>(material)].textures.diffuseSlot = slot;
}
int32_t SetPersonGodModeByMainHero(uint32_t person, uint8_t flag) {
  PersonRecord* p = PersonSlot(person);
  if (!p) return -1;
  p->GodModeByMainHero = flag;
  return 1;
}
// Overwrites both the rotation and the translation of the person's tool; neither can be set alone.
int32_t PersSetAdditionToolParam(uint32_t person, Vec3& rotation, Vec3& translation) {
  PersonRecord* p = PersonSlot(person);
  if (!p) return -1;
  for (int k = 0; k < 3; ++k) p->ToolRotation[k] = rotation[k], p->ToolTranslation[k] = translation[k];
  return 1;
}

// main hero and camera
bool IsPlayerUnvisible() { return cv::unvisible != 0; }
// A flag and not a counter: one enable undoes any number of disables.
void DisableMainHeroControl() { HeroControlBlocked = 1; }
void EnableMainHeroControl() { HeroControlBlocked = 0; }
void GetMainHeroCameraPos(lb::Into<Vec3> out) {
  *out.object = Vec3(MainHeroCameraPos.x.load(), MainHeroCameraPos.y.load(), MainHeroCameraPos.z.load());
}
void SetMainHeroCameraPos(Vec3& v) {
  MainHeroCameraPos.x = v.x, MainHeroCameraPos.y = v.y, MainHeroCameraPos.z = v.z;
}
// The point looked at comes first and the eye second, both read from the current camera state.
void GetMainHeroAtFrom(lb::Into<Vec3> at, lb::Into<Vec3> from) {
  *at.object = Vec3(CameraState.target[0], CameraState.target[1], CameraState.target[2]);
  *from.object = Vec3(CameraState.eye[0], CameraState.eye[1], CameraState.eye[2]);
}
void SetMainHeroNoClip(uint8_t on) { cv::noclip = on; }
int32_t GetMainHeroCrouch() { return MainHeroCrouch.load(); }
void SetMainHeroCrouch(int32_t value) { MainHeroCrouch = value; }

// level objects
int32_t DoDamageNakModel(int32_t object, float damage) {
  if (!NakAtSigned(object)) return -1;
  DamageNakModel(object, damage, false, 0.0f);
  return 1;
}
// Only notes the knock in the row; nothing moves in this call. The row holds one knock, so a later
// call overwrites one that is still pending.
int32_t ApplyNakModelKnock(uint32_t object, Vec3& direction, Vec3& point, float value) {
  NakModel* row = NakAt(object);
  if (!row) return -1;
  row->knockPending = 1;
  for (int k = 0; k < 3; ++k) row->knockDirection[k] = direction[k], row->knockPoint[k] = point[k];
  row->knockForce = value;
  return 1;
}
// The length of the boxMax vector, that is the distance from the box's origin to that corner: (3,
// 4, 12) gives 13. A bad index gives -1, which no real radius can be.
float GetNakModelRadius(int32_t object) {
  const NakModel* row = NakAtSigned(object);
  if (!row) return -1.0f;
  const float* h = row->boxMax;
  return std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
}
// The boxMax corner as stored, not doubled into a full extent.
Vec3 GetNakModelBoundSize(int32_t object) {
  const NakModel* row = NakAtSigned(object);
  return row ? Vec3(row->boxMax[0], row->boxMax[1], row->boxMax[2]) : Vec3();
}
// 255 stands for a bad index, so an object whose type is 255 cannot be told from a missing one.
uint8_t GetNakModelType(uint32_t object) {
  const NakModel* row = NakAt(object);
  return row ? row->type : 255;
}
// Answers 1 or 0 where most setters here answer 1 or -1, as the result is unsigned.
uint8_t SetNakModelType(uint32_t object, uint8_t type) {
  NakModel* row = NakAt(object);
  if (!row) return 0;
  row->type = type;
  return 1;
}
std::string GetNakMeshFileName(uint32_t object) {
  const NakModel* row = NakAt(object);
  return row ? AfterLastBackslash(row->modelFile, sizeof row->modelFile) : std::string();
}
int32_t IsNakDraw(uint32_t object) {
  const NakModel* row = NakAt(object);
  return row ? (row->visible ? 1 : 0) : -1;
}
// Shows or hides the object with its physics body. A hidden body is kept
// (its collisions off), so the object shown again has the body it had.
int32_t SetNakDraw(uint32_t object, bool on) {
  NakModel* row = NakAt(object);
  if (!row) return -1;
  // Showing an object also makes it active again. Hiding leaves active as it was.
  if (on) row->active = 1;
  row->visible = on ? 1 : 0;
  // Objects without a body skip the physics part and still change their visibility.
  if (BodyOf(object)) nxActorShow(object, on);
  row->drawFlag = row->visible;
  return 1;
}
// The row stores the opposite sense, so on writes 0. Success is 0 here, not 1 as in most setters.
int32_t EnableNakSelfIllum(uint32_t object, bool on) {
  NakModel* row = NakAt(object);
  if (!row) return -1;
  row->selfIllumOff = on ? 0 : 1;
  return 0;
}
int32_t GetNakExtendedID(uint32_t object) {
  const NakModel* row = NakAt(object);
  return row ? row->extendedId : -1;
}
// Makes the texture (key 0) and keeps its slot as the object's texture.
int32_t SetNakTexture(int32_t object, const lb::GamePath& name) {
  NakModel* row = NakAtSigned(object);
  if (!row || name.path.empty()) return -1;
  // The texture is made before the row is touched, so a failure keeps the object's old texture.
  const int32_t slot = CreateMdlTexture(name.path.c_str(), 0);
  if (slot < 0) return -1;
  row->textureSlot = slot;
  return 1;
}
int32_t StartNakMotion(uint32_t object, int32_t motion) {
  NakModel* row = NakAt(object);
  // -1 marks an object without motion, so it cannot be started as one. The frame is not reset
  // here; the new motion begins with whatever animFrame holds.
  if (!row || motion == -1) return -1;
  row->animation = motion;
  return 1;
}
// -1 means either no such object or no motion. Bound under two script names.
int32_t GetNakModelMotion(uint32_t object) {
  const NakModel* row = NakAt(object);
  return row ? row->animation : -1;
}
float GetNakModelFrame(uint32_t object) {
  const NakModel* row = NakAt(object);
  return row ? row->animFrame : -1.0f;
}
int32_t GetNakAutorot(uint32_t object, lb::Into<Vec3> out) {
  const NakModel* row = NakAt(object);
  // The output vector is left untouched for a bad index, so the script must check the result
  // first.
  if (!row) return -1;
  *out.object = Vec3(row->autoRotateSpeed[0], row->autoRotateSpeed[1], row->autoRotateSpeed[2]);
  return 1;
}
int32_t SetNakAutorot(uint32_t object, Vec3& rotation) {
  NakModel* row = NakAt(object);
  if (!row) return -1;
  for (int k = 0; k < 3; ++k) row->autoRotateSpeed[k] = rotation[k];
  return 1;
}
int32_t SetNakModelFriendlyGroup(uint32_t object, uint32_t group) {
  NakModel* row = NakAt(object);
  if (!row) return -1;
  row->friendlyGroup = static_cast<int32_t>(group);
  return 1;
}
// Sets the switch, colour and width together. Turning the shield off therefore also replaces the
// other two with the values passed.
int32_t SetNakModelDrawShield(uint32_t object, uint8_t on, const ARGBColor& colour, float value) {
  NakModel* row = NakAt(object);
  if (!row) return -1;
  row->shieldOn = on;
  row->shieldColour = colour.Packed();
  row->shieldWidth = value;
  return 1;
}
int32_t SetKinematicObjectAxisRot(uint32_t object, Vec3& axis) {
  // Needs an entry in both tables, but not a body in that entry: the axis is only stored for later
  // use.
  if (!NakAt(object) || object >= GameBodies.size()) return -1;
  for (int k = 0; k < 3; ++k) GameBodies[object].rotation[k] = axis[k];
  return 1;
}

// Turns the object to face the point: its physics body when it has one (1),
// else its world matrix (0). A body whose position is no longer finite is
// left alone, so nothing non-finite reaches the physics scene.
int32_t SetNakDirection(uint32_t object, Vec3& point) {
  NakModel* row = NakAt(object);
  if (!row) return -1;
  const Vec3 at = getNakPosition(static_cast<int32_t>(object));
  // From the object to the point, not normalised.
  Vec3 direction(point.x - at.x, point.y - at.y, point.z - at.z);
  Vec3 angles;
  direction.ToAngles(angles);
  D3DXMATRIX turn;
  // The D3DX call takes yaw, pitch and roll, which are the turns about y, x and z, hence the order
  // of the arguments.
  D3DXMatrixRotationYawPitchRoll(&turn, angles.y, angles.x, angles.z);
  // With a body, the row's world matrix is not written here; only the body is turned.
  if (NxActor* actor = BodyOf(object)) {
    if (!actor->getGlobalPosition().isFinite()) {
      ENGINE_LOG(4, "setNakDirection: the body of level object %u has no finite position", object);
      return 0;
    }
    NxMat33 orientation;
    MatrixToNxMat33(orientation, turn);
    // PhysX moves a kinematic body to its target during the next step, so it pushes what it meets.
    // The other branch sets the orientation at once. The dynamic test comes first because the
    // kinematic flag has a meaning for dynamic bodies alone.
    if (actor->isDynamic() && actor->readBodyFlag(NX_BF_KINEMATIC)) {
      actor->moveGlobalOrientation(orientation);
    } else {
      // A sleeping body is woken so that the simulation takes up the new orientation. Static
      // bodies have no sleep state.
      if (actor->isDynamic()) actor->wakeUp(0.4f);
      actor->setGlobalOrientation(orientation);
    }
    return 1;
  }
  // The matrix was built from the rotation alone, so the position has to be put back or the object
  // would jump to the origin.
  turn._41 = at.x, turn._42 = at.y, turn._43 = at.z;
  std::memcpy(row->worldMatrix, &turn, sizeof row->worldMatrix);
  return 0;
}

// Bones of a level object's model: the bone's current matrix, or null for a
// bad index, an empty name, no model or a bone the model does not have.
const float* NakBone(uint32_t object, const std::string& bone) {
  const NakModel* row = NakAt(object);
  // The buffers are a separate table with its own size, so a valid row does not prove that its
  // buffer exists.
  if (!row || bone.empty() || row->model < 0 || object >= NakModels.buffers.size()) return nullptr;
  const int index = FindBoneIndex(bone.c_str(), row->model);
  const auto& bones = NakModels.buffers[object].boneMatrices;
  // The bone index comes from the model and the matrices from this object's buffer, so the index
  // is checked against the latter as well.
  if (index < 0 || static_cast<size_t>(index) >= bones.size()) return nullptr;
  return bones[static_cast<size_t>(index)].m;
}
// The bone's matrix placed by the object's world matrix.
D3DXMATRIX NakBoneWorld(const NakModel& row, const float* bone) {
  D3DXMATRIX b, world, out;
  std::memcpy(&b, bone, sizeof b);
  std::memcpy(&world, row.worldMatrix, sizeof world);
  // Bone first, then world: D3DX uses row vectors, so the left matrix acts first. Swapping the two
  // would apply the bone's offset in world space.
  D3DXMatrixMultiply(&out, &b, &world);
  return out;
}
Vec3 GetNakModelBonePos(uint32_t object, const std::string& bone) {
  const float* m = NakBone(object, bone);
  if (!m) return Vec3();
  const D3DXMATRIX w = NakBoneWorld(NakModels.rows[object], m);
  // The fourth row holds the translation, which is the bone's position in the world.
  return Vec3(w._41, w._42, w._43);
}
Vec3 GetNakModelBoneDir(uint32_t object, const std::string& bone, Vec3& v) {
  const float* m = NakBone(object, bone);
  if (!m) return Vec3();
  D3DXMATRIX b;
  std::memcpy(&b, m, sizeof b);
  D3DXVECTOR3 out;
  // Turned by the bone matrix alone, so the result is in the object's own space and not in world
  // space. Its length is not normalised.
  D3DXVec3TransformNormal(&out, &v, &b);
  return Vec3(out.x, out.y, out.z);
}
// Snaps the object onto a bone of its own model, its body with it, and
// ends its motion.
int32_t MoveNakModelInBonePos(uint32_t object, const std::string& bone) {
  const float* m = NakBone(object, bone);
  if (!m) return -1;
  // A bone was found, so the index is known to be within the rows and needs no second check.
  NakModel& row = NakModels.rows[object];
  // Computed into a copy before the row's matrix is overwritten, since it depends on the old one.
  const D3DXMATRIX w = NakBoneWorld(row, m);
  std::memcpy(row.worldMatrix, &w, sizeof row.worldMatrix);
  // The row keeps the position twice, in the matrix and on its own, and both must agree.
  row.position[0] = w._41, row.position[1] = w._42, row.position[2] = w._43;
  if (NxActor* actor = BodyOf(object)) {
    NxMat33 orientation;
    MatrixToNxMat33(orientation, w);
    // Physics lengths are a hundredth of world lengths: 250 becomes 2.5.
    const NxVec3 at(w._41 * 0.01f, w._42 * 0.01f, w._43 * 0.01f);
    // A non-finite position is kept out of the physics scene. The row has already been changed by
    // then, so just the body stays behind.
    if (at.isFinite()) {
      if (actor->isDynamic()) actor->wakeUp(0.4f);
      actor->setGlobalPose(NxMat34(orientation, at));
    }
  }
  // -1 is the value for no motion that getNakModelMotion reports. Ending the motion and resetting
  // the frame go with the new placement.
  row.animation = -1;
  row.animFrame = 0.0f;
  return 1;
}

// map portals: the disabled flag the visibility tests read
int32_t SwitchPortal(uint32_t portal, bool on) {
  if (portal >= MapPortals.size()) return -1;
  // The flag has the opposite sense to the argument: on writes 0.
  MapPortals[portal].excluded = on ? 0 : 1;
  return 1;
}
int32_t EnablePortal(uint32_t portal) { return SwitchPortal(portal, true); }
int32_t DisablePortal(uint32_t portal) { return SwitchPortal(portal, false); }

// screen and sound
int32_t StartAviVideo(const lb::GamePath& file) { return StartPlayVideo(file.path.c_str()); }
// The quake is timed from the scene clock's value at the call, so a second call starts it anew
// with its own duration and power. Power is cut to a whole number: 2.9 becomes 2, and anything
// below 1 becomes 0.
void ScreenQuakeOnAutoOff(float duration, float power) {
  ScreenQuake.start = static_cast<float>(SceneClock.load());
  ScreenQuake.duration = duration;
  ScreenQuake.power = static_cast<int32_t>(power);
  ScreenQuake.on = 1;
}
void ScreenQuakeOn(float power) { ScreenQuakeOnAutoOff(kEndlessQuakeSeconds, power); }
// Clears the duration and power too, so no values of the last quake remain.
void ScreenQuakeOff() {
  ScreenQuake.on = 0;
  ScreenQuake.duration = 0.0f;
  ScreenQuake.power = 0;
}
void AllocSoundResource(const lb::GamePath& file) {
  const D3DXVECTOR3 origin(0, 0, 0);
  RegisterSound(file.path.c_str(), 0.0f, 0.0f, 0, 1, &origin, 0, 0, 0, 0, 0);
}
uint8_t GetDebugMode() { return cv::debug; }

// A world point on the screen as the world pass draws it (its view and
// projection, the identity world, the whole screen as the viewport): x and
// y in pixels, z the depth value.
Vec3 Vec3TransformToScreen(Vec3& point) {
  D3DXMATRIX projection, world;
  FrameProjection(&projection);
  D3DXMatrixIdentity(&world);
  // The sizes are floats; a negative one is raised to 0 first, as converting it to an unsigned
  // type is undefined.
  const D3DVIEWPORT9 viewport = {0, 0, DWORD(std::max(ScreenWidth, 0.0f)), DWORD(std::max(ScreenHeight, 0.0f)),
                                 0.0f, 1.0f};
  D3DXVECTOR3 screen;
  // The world matrix is the identity because the point is already in world space. A point behind
  // the camera is projected as well, so scripts cannot take x and y alone as proof that it is in
  // view.
  D3DXVec3Project(&screen, &point, &viewport, &projection, &GameViewMatrix, &world);
  return Vec3(screen.x, screen.y, screen.z);
}
// The same as shares of the screen's width and height, z 0; (0, 0, 0)
// before the screen has a size.
Vec3 Vec3TransformToScreenRel(Vec3& point) {
  // Written as a negated test so that a NaN size is refused too, not just zero or negative ones.
  if (!(ScreenWidth > 0.0f && ScreenHeight > 0.0f)) return Vec3();
  const Vec3 p = Vec3TransformToScreen(point);
  // On a screen of 1280 by 720, the pixel (640, 180) gives (0.5, 0.25). Points outside the screen
  // give shares below 0 or above 1; nothing is clamped.
  return Vec3(p.x / ScreenWidth, p.y / ScreenHeight, 0.0f);
}

// The function names bound in RegisterObjectFunctions, in a different order. A name added to or
// removed from one must be changed in the other.
const char* const kNames[] = {
    "doDamagePerson", "isPersHaveTool", "getPersonBoundSize", "getPersonIDByName", "getPersonTargetSector",
    "getPersonTargetSectorY", "doDamageNakModel", "applyNakModelKnock", "getNakModelRadius",
    "getNakModelBoundSize", "getNakModelTargetSector", "getNakModelType", "setNakModelType",
    "setAnyNakModelType", "getNakMeshFileName", "screenQuakeOn", "screenQuakeOnAutoOff", "screenQuakeOff",
    "allocSoundResource", "getDebugMode", "isNakDraw", "EnableNakSelfIllum", "startNakMotion",
    "getNakModelMotion", "getNakMotion", "getNakModelFrame", "getNakAutorot", "setNakAutorot",
    "setNakModelFriendlyGroup", "setNakModelDrawShield", "setKinematicObjectAxisRot", "setNakDirection",
    "getPathPointPosition", "getPathPointNeighbour", "getNearestPathPoint", "getPathPointsChain",
    "isPersonDraw", "setPersonDraw", "isPersonEnable", "setPersonEnable", "setPersonCanReload", "getPersonGroup",
    "setPersonGroup", "dropPersonTool", "PersonClearAllAttachedTools", "persSetAdditionToolParam",
    "isPlayerUnvisible", "disableMainHeroControl", "enableMainHeroControl", "getMainHeroCameraPos",
    "setMainHeroCameraPos", "getMainHeroAtFrom", "setMainHeroNoClip", "enablePortal", "disablePortal",
    "startAviVideo", "getNakModelBonePos", "getNakModelBoneDir", "moveNakModelInBonePos",
    "setNakDraw", "vec3TransformToScreen", "vec3TransformToScreenRel", "getNakExtendedID", "setNakTexture",
    "setPersonTexture", "setPersonGodModeByMainHero", "getMainHeroCrouch", "setMainHeroCrouch",
};

}  // namespace

// The array is static and must not be freed. The count pointer is written without a test, so it
// must not be null.
const char* const* ObjectFunctionNames(size_t* count) {
  *count = sizeof(kNames) / sizeof(kNames[0]);
  return kNames;
}

void RegisterObjectFunctions(lua_State* L) {
  using lb::Def;
  using lb::PureOut;
  Def<&DoDamagePerson>(L, "doDamagePerson");
  Def<&IsPersHaveTool>(L, "isPersHaveTool");
  Def<&GetPersonBoundSize>(L, "getPersonBoundSize");
  Def<&getPersonIDByName>(L, "getPersonIDByName");
  // The number given to PureOut is the position of the angle among the C++ parameters, counted
  // from 0: person 0, target 1, angle 2. It must be changed along with the parameter list.
  Def<&getPersonTargetSector, PureOut<2>>(L, "getPersonTargetSector");
  Def<&getPersonTargetSectorY, PureOut<2>>(L, "getPersonTargetSectorY");
  Def<&DoDamageNakModel>(L, "doDamageNakModel");
  Def<&ApplyNakModelKnock>(L, "applyNakModelKnock");
  Def<&GetNakModelRadius>(L, "getNakModelRadius");
  Def<&GetNakModelBoundSize>(L, "getNakModelBoundSize");
  // One more parameter comes before the angle here, so its position is 3.
  Def<&getNakModelTargetSector, PureOut<3>>(L, "getNakModelTargetSector");
  Def<&GetNakModelType>(L, "getNakModelType");
  Def<&SetNakModelType>(L, "setNakModelType");
  Def<&setAnyNakModelType>(L, "setAnyNakModelType");
  Def<&GetNakMeshFileName>(L, "getNakMeshFileName");
  Def<&ScreenQuakeOn>(L, "screenQuakeOn");
  Def<&ScreenQuakeOnAutoOff>(L, "screenQuakeOnAutoOff");
  Def<&ScreenQuakeOff>(L, "screenQuakeOff");
  Def<&AllocSoundResource>(L, "allocSoundResource");
  Def<&GetDebugMode>(L, "getDebugMode");
  Def<&Vec3TransformToScreen>(L, "vec3TransformToScreen");
  Def<&Vec3TransformToScreenRel>(L, "vec3TransformToScreenRel");
  Def<&IsNakDraw>(L, "isNakDraw");
  Def<&SetNakDraw>(L, "setNakDraw");
  Def<&EnableNakSelfIllum>(L, "EnableNakSelfIllum");
  Def<&GetNakExtendedID>(L, "getNakExtendedID");
  Def<&SetNakTexture>(L, "setNakTexture");
  Def<&StartNakMotion>(L, "startNakMotion");
  Def<&GetNakModelMotion>(L, "getNakModelMotion");
  // A second script name for the function bound on the line before.
  Def<&GetNakModelMotion>(L, "getNakMotion");
  Def<&GetNakModelFrame>(L, "getNakModelFrame");
  Def<&GetNakAutorot>(L, "getNakAutorot");
  Def<&SetNakAutorot>(L, "setNakAutorot");
  Def<&SetNakModelFriendlyGroup>(L, "setNakModelFriendlyGroup");
  Def<&SetNakModelDrawShield>(L, "setNakModelDrawShield");
  Def<&SetKinematicObjectAxisRot>(L, "setKinematicObjectAxisRot");
  Def<&SetNakDirection>(L, "setNakDirection");
  Def<&getPathPointPosition>(L, "getPathPointPosition");
  Def<&getPathPointNeighbour>(L, "getPathPointNeighbour");
  Def<&getNearestPathPoint>(L, "getNearestPathPoint");
  Def<&getPathPointsChain>(L, "getPathPointsChain");
  Def<&IsPersonDraw>(L, "isPersonDraw");
  Def<&SetPersonDraw>(L, "setPersonDraw");
  Def<&IsPersonEnable>(L, "isPersonEnable");
  Def<&SetPersonEnable>(L, "setPersonEnable");
  Def<&SetPersonCanReload>(L, "setPersonCanReload");
  Def<&GetPersonGroup>(L, "getPersonGroup");
  Def<&SetPersonGroup>(L, "setPersonGroup");
  Def<&DropPersonTool>(L, "dropPersonTool");
  Def<&PersonClearAllAttachedTools>(L, "PersonClearAllAttachedTools");
  Def<&SetPersonTexture>(L, "setPersonTexture");
  Def<&SetPersonGodModeByMainHero>(L, "setPersonGodModeByMainHero");
  Def<&PersSetAdditionToolParam>(L, "persSetAdditionToolParam");
  Def<&IsPlayerUnvisible>(L, "isPlayerUnvisible");
  Def<&DisableMainHeroControl>(L, "disableMainHeroControl");
  Def<&EnableMainHeroControl>(L, "enableMainHeroControl");
  Def<&GetMainHeroCameraPos>(L, "getMainHeroCameraPos");
  Def<&SetMainHeroCameraPos>(L, "setMainHeroCameraPos");
  Def<&GetMainHeroAtFrom>(L, "getMainHeroAtFrom");
  Def<&SetMainHeroNoClip>(L, "setMainHeroNoClip");
  Def<&GetMainHeroCrouch>(L, "getMainHeroCrouch");
  Def<&SetMainHeroCrouch>(L, "setMainHeroCrouch");
  Def<&EnablePortal>(L, "enablePortal");
  Def<&DisablePortal>(L, "disablePortal");
  Def<&StartAviVideo>(L, "startAviVideo");
  Def<&GetNakModelBonePos>(L, "getNakModelBonePos");
  Def<&GetNakModelBoneDir>(L, "getNakModelBoneDir");
  Def<&MoveNakModelInBonePos>(L, "moveNakModelInBonePos");
  // The rope parameters and the animation kinds, for scripts that fill them.
  lb::Class<RopeConfig>(L, "RopeConfig")
      .Ctor<>()
      .Property("pos", &RopeConfig::pos)
      .Property("height", &RopeConfig::height)
      .Property("radius", &RopeConfig::radius)
      .Property("numsegs", &RopeConfig::numsegs)
      .Property("density", &RopeConfig::density)
      .Property("spring", &RopeConfig::spring)
      .Property("damper", &RopeConfig::damper);
  lb::Constants(L, "AnimType", {{"Default", 0}, {"OrientDepend", 1}, {"OrientIndepend", 2}});
}
