/*
 * Answers script questions about which persons and level objects are inside a trigger, a level
 * volume or a box around a point. Indices from scripts first pass through TriggerAt, NakAt or
 * QueryPerson, which give null for a bad one, and only then is a position tested. The yes/no
 * queries mostly answer 1, 0 or -1 for a bad index, and some also hand back the first match in
 * `id`. The list queries return a HitList with the matching ids and their number.
 * RegisterScriptQueryFunctions binds them all to Lua under the names in kQueryNames.
 */
#include "LUA/ScriptQueries.h"

#include <cmath>
#include <cstring>

#include "LUA/EngineFunctions.h"
#include "LUA/ZoneFunctions.h"
#include "PhysX/LevelObjectJoints.h"
#include "PhysX/LevelVolumes.h"
#include "PhysX/Physics.h"
#include "persons/PersonTable.h"
#include "platform/physx/physx.h"
#include "world/LevelTrigger.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"

namespace {

// Values of a volume's kind field: isEntitysInRoom looks only at the first and
// FindKind25VolumeAtPoint only at the second.
constexpr int32_t kVolumeKindRoom = 24;
constexpr int32_t kVolumeKindDoorway = 25;

// `size` is half the edge of the box, and the border counts as inside. With size 100 a point 100
// away on all three axes is a hit although it is about 173 away in a straight line.
bool InCube(const float* a, const float* b, float size) {
  return std::fabs(a[0] - b[0]) <= size && std::fabs(a[1] - b[1]) <= size && std::fabs(a[2] - b[2]) <= size;
}
bool InCube(const float* a, const Vec3& b, float size) {
  const float p[3] = {b.x, b.y, b.z};
  return InCube(a, p, size);
}

const LevelTrigger* TriggerAt(uint32_t index) { return index < TriggerTable.size() ? &TriggerTable[index] : nullptr; }

NakModel* NakAt(uint32_t index) {
  // Both limits are needed: count says how many objects are in use, and the size of rows guards
  // the access itself.
  if (index >= NakModels.count || index >= NakModels.rows.size()) return nullptr;
  return &NakModels.rows[index];
}
// In use, enabled and with its model loaded.
bool NakCounts(const NakModel& row) { return row.active && row.visible && row.modelReady; }
// Goes through getNakPosition instead of reading the row, so the zone tests share one source for
// an object's position.
Vec3 NakPosition(uint32_t index) { return getNakPosition(static_cast<int32_t>(index)); }
bool NakInCube(uint32_t index, const float* centre, float size) {
  const Vec3 p = NakPosition(index);
  return InCube(centre, p, size);
}

// Limits PersonCount to 0..kPersonTableSize. Without the lower limit a count of -1 would turn into
// a huge unsigned number and the loops would run off the table.
uint32_t PersonSlots() {
  return static_cast<uint32_t>(PersonCount < 0 ? 0 : (PersonCount > kPersonTableSize ? kPersonTableSize : PersonCount));
}

// The first person (by index) with the flags whose position passes `test`;
// its index in `id`.
template <class Test>
int32_t FirstPerson(uint8_t flags, int32_t& id, Test test) {
  // The lowest matching index wins. `id` is written only on a hit, so after a 0 it still holds the
  // caller's value.
  for (uint32_t i = 0; i < PersonSlots(); ++i) {
    const PersonRecord* p = QueryPerson(i, flags);
    if (p && test(i, *p)) {
      id = static_cast<int32_t>(i);
      return 1;
    }
  }
  return 0;
}

template <class Test>
lb::HitList AllPersons(uint8_t flags, Test test) {
  // The result is the number of hits, so an empty search gives 0 together with a table name,
  // whereas Failure gives no table name.
  lb::HitList hits{0, "personsTable", {}};
  for (uint32_t i = 0; i < PersonSlots(); ++i) {
    const PersonRecord* p = QueryPerson(i, flags);
    if (p && test(*p)) hits.ids.push_back(static_cast<int32_t>(i));
  }
  hits.result = static_cast<int32_t>(hits.ids.size());
  return hits;
}

template <class Test>
lb::HitList AllNakModels(Test test) {
  lb::HitList hits{0, "nakModelsTable", {}};
  // Unlike NakCounts, this does not ask for `active`, so the list queries can name objects that
  // isAnyNakModelInNakModelZone passes over.
  for (uint32_t i = 0; i < NakModels.count && i < NakModels.rows.size(); ++i)
    if (NakModels.rows[i].visible && NakModels.rows[i].modelReady && test(i)) hits.ids.push_back(static_cast<int32_t>(i));
  hits.result = static_cast<int32_t>(hits.ids.size());
  return hits;
}

// The null table name marks an answer without a list; the value goes out as the result, 0 or -1
// depending on the query.
lb::HitList Failure(int32_t value) { return lb::HitList{value, nullptr, {}}; }

// The strict filter: in use, enabled and drawn. Queries that pass 0 instead accept any person that
// has a record.
constexpr uint8_t kUED = kPersonInUse | kPersonEnabled | kPersonDrawn;

// Heavy moving level objects: dynamic, awake and at least the minimum mass.
int32_t AnyDynObjectNear(const float* centre, float size, float minimumMass) {
  // Row i of GameBodies belongs to level object i, hence the two limits. Sleeping bodies are left
  // out, so an object that has come to rest no longer counts, however heavy it is.
  for (size_t i = 0; i < GameBodies.size() && i < NakModels.rows.size(); ++i) {
    NxActor* actor = GameBodies[i].actor;
    if (!actor || !actor->isDynamic() || actor->isSleeping() || actor->getMass() < minimumMass) continue;
    const NxVec3 p = actor->getGlobalPosition();
    // Physics works in metres and the level in centimetres: a body at 1.5 is compared as 150.
    const float at[3] = {p.x * 100.0f, p.y * 100.0f, p.z * 100.0f};
    if (InCube(at, centre, size)) return 1;
  }
  return 0;
}

// Separating-axis test of an axis-aligned box against a volume's box (its
// eight world corners).
bool BoxOverlapsVolume(const D3DXVECTOR3& centre, float half, const D3DXVECTOR3 corners[8]) {
  // Corner numbers 1, 2 and 4 each differ from corner 0 in one bit, so these differences are the
  // volume's three edge directions. Another corner numbering in GetLevelVolumeCorners would break
  // the test.
  const D3DXVECTOR3 edges[3] = {corners[4] - corners[0], corners[2] - corners[0], corners[1] - corners[0]};
  const D3DXVECTOR3 unit[3] = {D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(0, 0, 1)};
  D3DXVECTOR3 axes[15];
  int n = 0;
  // Fifteen axes in all: the cube's three, the volume's three and the nine cross products of their
  // edges. Two boxes are apart exactly when their projections are apart on one of these.
  for (const auto& u : unit) axes[n++] = u;
  for (const auto& e : edges) axes[n++] = e;
  for (const auto& u : unit)
    for (const auto& e : edges) axes[n++] = D3DXVECTOR3(u.y * e.z - u.z * e.y, u.z * e.x - u.x * e.z, u.x * e.y - u.y * e.x);
  for (const auto& a : axes) {
    // Parallel edges have a cross product of almost zero, which gives no direction to test; for a
    // volume aligned with the world axes that is the case for three of the nine.
    if (a.x * a.x + a.y * a.y + a.z * a.z < 1e-12f) continue;
    float lo = INFINITY, hi = -INFINITY;
    for (int k = 0; k < 8; ++k) {
      const float d = a.x * corners[k].x + a.y * corners[k].y + a.z * corners[k].z;
      lo = std::fmin(lo, d), hi = std::fmax(hi, d);
    }
    // The cube covers c - r to c + r on the axis. With axis (1, 0, 0), centre x 100 and half 50 it
    // spans 50 to 150, so a volume from 160 to 200 is apart. The axes need no normalising, since
    // both ranges grow by the same factor. Touching counts as overlap.
    const float c = a.x * centre.x + a.y * centre.y + a.z * centre.z;
    const float r = half * (std::fabs(a.x) + std::fabs(a.y) + std::fabs(a.z));
    if (c + r < lo || c - r > hi) return false;
  }
  return true;
}

}  // namespace

// Only the conditions named in `flags` are checked, so 0 asks just for a valid index with a
// record. kPersonEnabled reads sceneByte128 and kPersonDrawn sceneByte164.
const PersonRecord* QueryPerson(uint32_t index, uint8_t flags) {
  if (index >= PersonSlots()) return nullptr;
  const PersonRecord* p = PersonTable[index];
  if (!p) return nullptr;
  if ((flags & kPersonInUse) && !p->inUse) return nullptr;
  if ((flags & kPersonEnabled) && !p->sceneByte128) return nullptr;
  if ((flags & kPersonDrawn) && !p->sceneByte164) return nullptr;
  return p;
}

// Falls back to person 0 when no hero is set, so the result is never negative, but the person may
// not exist and callers still have to check it.
int32_t MainHeroPersonIndex() { return MainHeroPersons[0] >= 0 ? MainHeroPersons[0] : 0; }

// --- zone tests -------------------------------------------------------------------

int32_t isPersonInTrigger(uint32_t trigger, uint32_t person) {
  const LevelTrigger* t = TriggerAt(trigger);
  const PersonRecord* p = QueryPerson(person, 0);
  if (!t || !p) return -1;
  return PointInTriggerZone(p->position, *t) ? 1 : 0;
}

int32_t isAnyPersonInTrigger(uint32_t trigger, int32_t& id) {
  const LevelTrigger* t = TriggerAt(trigger);
  if (!t) return -1;
  return FirstPerson(kPersonDrawn, id, [&](uint32_t, const PersonRecord& p) { return PointInTriggerZone(p.position, *t); });
}

int32_t isAnyPersonInZoneProp(int32_t volume, int32_t& id) {
  // A bad volume index answers 0 here, not -1, so it looks the same as an empty volume. Persons
  // count only while their ragdoll is active.
  if (volume < 0 || static_cast<size_t>(volume) >= LevelVolumeRecords.size()) return 0;
  return FirstPerson(kPersonDrawn, id, [&](uint32_t, const PersonRecord& p) {
    return p.RagdollActive && PointInVolume(D3DXVECTOR3(p.position), volume);
  });
}

// A person that is missing, not in use, disabled or not drawn answers 0, the same as one standing
// outside the box.
int32_t isPersonInZone(uint32_t person, Vec3& point, float size) {
  const PersonRecord* p = QueryPerson(person, kUED);
  return p && InCube(p->position, point, size) ? 1 : 0;
}

int32_t isAnyPersonInZone(Vec3& point, float size, int32_t& id) {
  return FirstPerson(kPersonDrawn, id, [&](uint32_t, const PersonRecord& p) { return InCube(p.position, point, size); });
}

// The person is taken without any flag and the object need not be enabled; only a bad index gives
// -1.
int32_t isPersonInNakModelZone(uint32_t object, uint32_t person, float size) {
  const PersonRecord* p = QueryPerson(person, 0);
  if (!NakAt(object) || !p) return -1;
  return NakInCube(object, p->position, size) ? 1 : 0;
}

int32_t isAnyPersonInNakModelZone(uint32_t object, float size, int32_t& id) {
  if (!NakAt(object)) return -1;
  // The object's position is read once before the search, so all persons are measured against the
  // same centre.
  const Vec3 c = NakPosition(object);
  return FirstPerson(kUED, id, [&](uint32_t, const PersonRecord& p) { return InCube(p.position, c, size); });
}

int32_t isAnyPersonInPersonZone(uint32_t person, float size, int32_t& id) {
  const PersonRecord* self = QueryPerson(person, 0);
  if (!self) return -1;
  return FirstPerson(kUED, id, [&](uint32_t i, const PersonRecord& p) {
    // The person at the centre is skipped, as it would otherwise find itself at distance zero.
    // That person needs no flags, but the ones found must be in use, enabled and drawn.
    return i != person && InCube(p.position, self->position, size);
  });
}

// Asks only for a valid row, so an object that is switched off still answers 0 or 1 by the
// position stored in its row.
int32_t isNakModelInTrigger(uint32_t object, uint32_t trigger) {
  const NakModel* row = NakAt(object);
  const LevelTrigger* t = TriggerAt(trigger);
  if (!row || !t) return -1;
  return PointInTriggerZone(row->position, *t) ? 1 : 0;
}

int32_t isNakModelInNakModelZone(uint32_t a, uint32_t b, float size) {
  const NakModel* ra = NakAt(a);
  const NakModel* rb = NakAt(b);
  // Stricter than the trigger test above: when either object is inactive, hidden or without its
  // loaded model the answer is -1, not 0.
  if (!ra || !rb || !NakCounts(*ra) || !NakCounts(*rb)) return -1;
  const Vec3 pa = NakPosition(a);
  const float c[3] = {pa.x, pa.y, pa.z};
  return NakInCube(b, c, size) ? 1 : 0;
}

int32_t isAnyNakModelInNakModelZone(uint32_t object, float size) {
  if (!NakAt(object)) return -1;
  const Vec3 pa = NakPosition(object);
  const float c[3] = {pa.x, pa.y, pa.z};
  for (uint32_t i = 0; i < NakModels.count && i < NakModels.rows.size(); ++i)
    if (i != object && NakCounts(NakModels.rows[i]) && NakInCube(i, c, size)) return 1;
  return 0;
}

// A bad trigger index answers 0, the same as a point outside.
int32_t isPointInTrigger(uint32_t trigger, Vec3& point) {
  const LevelTrigger* t = TriggerAt(trigger);
  if (!t) return 0;
  const float p[3] = {point.x, point.y, point.z};
  return PointInTriggerZone(p, *t) ? 1 : 0;
}

int32_t killAnyPersonInNakModelZone(uint32_t object, float) { return NakAt(object) ? 1 : -1; }

// Has no index to check, so it answers only 1 or 0; the two variants below add -1 for a bad person
// or object.
int32_t isAnyDynObjectMassInZone(Vec3& point, float size, float minimumMass) {
  const float c[3] = {point.x, point.y, point.z};
  return AnyDynObjectNear(c, size, minimumMass);
}

int32_t isAnyDynObjectMassInPersonZone(uint32_t person, float size, float minimumMass) {
  const PersonRecord* p = QueryPerson(person, 0);
  if (!p) return -1;
  return AnyDynObjectNear(p->position, size, minimumMass);
}

int32_t isAnyDynObjectMassInNakModelZone(uint32_t object, float size, float minimumMass) {
  if (!NakAt(object)) return -1;
  const Vec3 pa = NakPosition(object);
  const float c[3] = {pa.x, pa.y, pa.z};
  return AnyDynObjectNear(c, size, minimumMass);
}

// A bad index gives a default Vec3, which a script cannot tell from a trigger centred at that same
// point.
Vec3 getTriggerPosition(uint32_t trigger) {
  const LevelTrigger* t = TriggerAt(trigger);
  return t ? Vec3(t->centre[0], t->centre[1], t->centre[2]) : Vec3();
}

uint8_t isMainHeroInWater(float size) {
  // The box is centred on the main hero; without one nothing is in water.
  const PersonRecord* hero = QueryPerson(static_cast<uint32_t>(MainHeroPersonIndex()), 0);
  if (!hero) return 0;
  const D3DXVECTOR3 centre(hero->position);
  for (size_t i = 0; i < LevelVolumeRecords.size(); ++i) {
    if (LevelVolumeRecords[i].I32(LevelVolumeLayout::kKind) != kVolumeKindWater) continue;
    D3DXVECTOR3 corners[8];
    if (!GetLevelVolumeCorners(static_cast<int32_t>(i), corners)) continue;
    // The box reaches twice `size` from the hero's position each way: size 50 gives a half edge of
    // 100. The sign of `size` does not matter.
    if (BoxOverlapsVolume(centre, 2.0f * std::fabs(size), corners)) return 1;
  }
  return 0;
}

int32_t isEntitysInRoom(int32_t a, int32_t b) {
  if (!QueryPerson(static_cast<uint32_t>(a), 0) || !QueryPerson(static_cast<uint32_t>(b), 0)) return -1;
  for (size_t v = 0; v < LevelVolumeRecords.size(); ++v) {
    if (LevelVolumeRecords[v].I32(LevelVolumeLayout::kKind) != kVolumeKindRoom) continue;
    const int32_t volume = static_cast<int32_t>(v);
    // The first volume in table order that holds both persons wins. The result is its index, so 0
    // is a valid room and only -1 means none. The comparison with 1 keeps other answers, such as
    // an error value, from counting as inside.
    if (isPersonInZoneProp(volume, a) == 1 && isPersonInZoneProp(volume, b) == 1) return volume;
  }
  return -1;
}

// Returns the lowest index when several such volumes overlap at the point, and -1 when none holds
// it.
int32_t FindKind25VolumeAtPoint(const Vec3& point) {
  for (size_t v = 0; v < LevelVolumeRecords.size(); ++v)
    if (LevelVolumeRecords[v].I32(LevelVolumeLayout::kKind) == kVolumeKindDoorway && PointInVolume(point, static_cast<int>(v)))
      return static_cast<int32_t>(v);
  return -1;
}

// --- table-returning queries ---------------------------------------------------------

lb::HitList getAllPersons() {
  return AllPersons(kPersonInUse, [](const PersonRecord&) { return true; });
}

// Differs from getAllPersons only in leaving out the dead; neither asks whether a person is
// enabled or drawn.
lb::HitList getAllPersonInLevel() {
  return AllPersons(kPersonInUse, [](const PersonRecord& p) { return !p.dead; });
}

lb::HitList getAllPersonInZone(Vec3& point, float size) {
  return AllPersons(kUED, [&](const PersonRecord& p) { return InCube(p.position, point, size); });
}

lb::HitList getAllPersonInZoneRadius(Vec3& point, float radius) {
  return AllPersons(kUED, [&](const PersonRecord& p) {
    const float dx = p.position[0] - point.x, dy = p.position[1] - point.y, dz = p.position[2] - point.z;
    // Compares squares, which saves the root. This is a true sphere: with radius 100 an offset of
    // (80, 80, 0) gives 12800 against 10000 and is out, while getAllPersonInZone with size 100
    // takes it.
    return dx * dx + dy * dy + dz * dz <= radius * radius;
  });
}

lb::HitList getAllPersonInNakModelZone(uint32_t object, float size) {
  // A bad object gives 0 here, while a bad trigger in the next query gives -1.
  if (!NakAt(object)) return Failure(0);
  const Vec3 c = NakPosition(object);
  return AllPersons(kUED, [&](const PersonRecord& p) { return InCube(p.position, c, size); });
}

lb::HitList getAllPersonInTrigger(uint32_t trigger) {
  const LevelTrigger* t = TriggerAt(trigger);
  if (!t) return Failure(-1);
  return AllPersons(kUED, [&](const PersonRecord& p) { return PointInTriggerZone(p.position, *t); });
}

lb::HitList getAllPersonIDByName(const std::string& name) {
  return AllPersons(kUED, [&](const PersonRecord& p) {
    // The length is bounded because the fixed array may be filled without a final zero.
    const size_t length = strnlen(p.sceneFile, sizeof p.sceneFile);
    const std::string full(p.sceneFile, length);
    // Compares only the part after the last slash or backslash, extension and letter case
    // included: "a\b/guard.x" matches "guard.x" but not "guard" or "Guard.x".
    const size_t cut = full.find_last_of("\\/");
    return (cut == std::string::npos ? full : full.substr(cut + 1)) == name;
  });
}

lb::HitList getAllNakModelInZone(Vec3& point, float size) {
  const float c[3] = {point.x, point.y, point.z};
  return AllNakModels([&](uint32_t i) { return NakInCube(i, c, size); });
}

lb::HitList getAllNakModelsInTrigger(uint32_t trigger) {
  const LevelTrigger* t = TriggerAt(trigger);
  if (!t) return Failure(-1);
  // Tests the position from getNakPosition, whereas isNakModelInTrigger reads the one in the row.
  return AllNakModels([&](uint32_t i) {
    const Vec3 p = NakPosition(i);
    const float at[3] = {p.x, p.y, p.z};
    return PointInTriggerZone(at, *t);
  });
}

lb::HitList getAllAttachedToNakModel(uint32_t object) {
  // An object without a joint setup answers 0 with no table, just like a bad index.
  if (!NakAt(object) || object >= NakModels.jointSetups.size()) return Failure(0);
  lb::HitList hits{0, "nakModelsTable", {}};
  const JointSetup& setup = NakModels.jointSetups[object];
  for (int slot = 0; slot < kNakModelLinkSlots; ++slot) {
    const NakModelLink link = ReadNakModelLink(setup, slot);
    // Links to the world have no partner object and are skipped, as are targets outside the table.
    // Only this object's own slots are read: an object linked from its own side is not found, and
    // one linked through two slots is listed twice.
    if (link.used && !link.toWorld && link.target >= 0 && static_cast<uint32_t>(link.target) < NakModels.count)
      hits.ids.push_back(link.target);
  }
  hits.result = static_cast<int32_t>(hits.ids.size());
  return hits;
}

// --- registration ------------------------------------------------------------------

namespace {

// Def takes the function as a template argument, so these entries give the zone functions the
// exact signatures to bind.
int32_t PointInZonePropEntry(int32_t volume, Vec3& point) { return isPointInZoneProp(volume, point); }
int32_t ZoneEnableEntry(uint32_t volume) { return propertyZoneEnable(static_cast<int32_t>(volume)); }
int32_t ZoneDisableEntry(uint32_t volume) { return propertyZoneDisable(static_cast<int32_t>(volume)); }
// The hero's zone test of the second module: no point is in it.
int32_t isMainHeroInZone(Vec3&, float) { return 0; }

// Must list the same names as RegisterScriptQueryFunctions; a function added there needs its name
// here too, since ScriptQueryNames reports only this table.
const char* const kQueryNames[] = {
    "isPersonInTrigger", "isAnyPersonInTrigger", "isAnyPersonInZoneProp", "isPersonInZone", "isAnyPersonInZone",
    "isPersonInNakModelZone", "isAnyPersonInNakModelZone", "isAnyPersonInPersonZone", "isNakModelInTrigger",
    "isNakModelInNakModelZone", "isAnyNakModelInNakModelZone", "isPointInTrigger", "isPointInZoneProp",
    "killAnyPersonInNakModelZone", "isAnyDynObjectMassInZone", "isAnyDynObjectMassInPersonZone",
    "isAnyDynObjectMassInNakModelZone", "getTriggerPosition", "propertyZoneEnable", "propertyZoneDisable",
    "isMainHeroInWater", "isEntitysInRoom", "isMainHeroInZone", "getAllPersons", "getAllPersonInLevel",
    "getAllPersonInZone", "getAllPersonInZoneRadius", "getAllPersonInNakModelZone", "getAllPersonInTrigger",
    "getAllPersonIDByName", "getAllNakModelInZone", "getAllNakModelsInTrigger", "getAllAttachedToNakModel",
};

}  // namespace

const char* const* ScriptQueryNames(size_t* count) {
  *count = sizeof(kQueryNames) / sizeof(kQueryNames[0]);
  return kQueryNames;
}

// PureOut gives the zero-based position of the `id` output among the parameters: 1 after
// (trigger), 2 after (point, size). Changing a parameter list means changing this number as well.
void RegisterScriptQueryFunctions(lua_State* L) {
  using lb::Def;
  using lb::PureOut;
  Def<&isPersonInTrigger>(L, "isPersonInTrigger");
  Def<&isAnyPersonInTrigger, PureOut<1>>(L, "isAnyPersonInTrigger");
  Def<&isAnyPersonInZoneProp, PureOut<1>>(L, "isAnyPersonInZoneProp");
  Def<&isPersonInZone>(L, "isPersonInZone");
  Def<&isAnyPersonInZone, PureOut<2>>(L, "isAnyPersonInZone");
  Def<&isPersonInNakModelZone>(L, "isPersonInNakModelZone");
  Def<&isAnyPersonInNakModelZone, PureOut<2>>(L, "isAnyPersonInNakModelZone");
  Def<&isAnyPersonInPersonZone, PureOut<2>>(L, "isAnyPersonInPersonZone");
  Def<&isNakModelInTrigger>(L, "isNakModelInTrigger");
  Def<&isNakModelInNakModelZone>(L, "isNakModelInNakModelZone");
  Def<&isAnyNakModelInNakModelZone>(L, "isAnyNakModelInNakModelZone");
  Def<&isPointInTrigger>(L, "isPointInTrigger");
  Def<&PointInZonePropEntry>(L, "isPointInZoneProp");
  Def<&killAnyPersonInNakModelZone>(L, "killAnyPersonInNakModelZone");
  Def<&isAnyDynObjectMassInZone>(L, "isAnyDynObjectMassInZone");
  Def<&isAnyDynObjectMassInPersonZone>(L, "isAnyDynObjectMassInPersonZone");
  Def<&isAnyDynObjectMassInNakModelZone>(L, "isAnyDynObjectMassInNakModelZone");
  Def<&getTriggerPosition>(L, "getTriggerPosition");
  Def<&ZoneEnableEntry>(L, "propertyZoneEnable");
  Def<&ZoneDisableEntry>(L, "propertyZoneDisable");
  Def<&isMainHeroInWater>(L, "isMainHeroInWater");
  Def<&isEntitysInRoom>(L, "isEntitysInRoom");
  Def<&isMainHeroInZone>(L, "isMainHeroInZone");
  Def<&getAllPersons>(L, "getAllPersons");
  Def<&getAllPersonInLevel>(L, "getAllPersonInLevel");
  Def<&getAllPersonInZone>(L, "getAllPersonInZone");
  Def<&getAllPersonInZoneRadius>(L, "getAllPersonInZoneRadius");
  Def<&getAllPersonInNakModelZone>(L, "getAllPersonInNakModelZone");
  Def<&getAllPersonInTrigger>(L, "getAllPersonInTrigger");
  Def<&getAllPersonIDByName>(L, "getAllPersonIDByName");
  Def<&getAllNakModelInZone>(L, "getAllNakModelInZone");
  Def<&getAllNakModelsInTrigger>(L, "getAllNakModelsInTrigger");
  Def<&getAllAttachedToNakModel>(L, "getAllAttachedToNakModel");
}
