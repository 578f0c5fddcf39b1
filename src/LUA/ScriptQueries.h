// The script queries of where things are: persons, level objects and points
// in trigger zones, level volumes and cubes round level objects and persons,
// heavy moving bodies near a point, the volume switches, the water test of
// the main hero, and the queries that answer with a list of indices in a
// global table ("personsTable", "nakModelsTable").
//
// Every index comes from a script and is tested (unsigned) against its table
// before anything is read: a bad one gives the failure value of the row
// (-1, 0 or the zero vector) and changes nothing. An out id is 0 unless the
// answer is 1. Cube tests: each axis differs by at most the size.
#pragma once

#include <cstdint>
#include <string>

#include "LUA/LuaBind.h"
#include "core/MathUtil.h"

struct lua_State;

// Person flags a query requires: in use, enabled, drawn.
enum PersonFlags : uint8_t { kPersonInUse = 1, kPersonEnabled = 2, kPersonDrawn = 4 };
// Person `index` when it exists and has all the flags; null otherwise.
struct PersonRecord;
const PersonRecord* QueryPerson(uint32_t index, uint8_t flags);

int32_t isPersonInTrigger(uint32_t trigger, uint32_t person);
int32_t isAnyPersonInTrigger(uint32_t trigger, int32_t& id);
int32_t isAnyPersonInZoneProp(int32_t volume, int32_t& id);
int32_t isPersonInZone(uint32_t person, Vec3& point, float size);
int32_t isAnyPersonInZone(Vec3& point, float size, int32_t& id);
int32_t isPersonInNakModelZone(uint32_t object, uint32_t person, float size);
int32_t isAnyPersonInNakModelZone(uint32_t object, float size, int32_t& id);
int32_t isAnyPersonInPersonZone(uint32_t person, float size, int32_t& id);
int32_t isNakModelInTrigger(uint32_t object, uint32_t trigger);
int32_t isNakModelInNakModelZone(uint32_t a, uint32_t b, float size);
int32_t isAnyNakModelInNakModelZone(uint32_t object, float size);
int32_t isPointInTrigger(uint32_t trigger, Vec3& point);
int32_t killAnyPersonInNakModelZone(uint32_t object, float size);
int32_t isAnyDynObjectMassInZone(Vec3& point, float size, float minimumMass);
int32_t isAnyDynObjectMassInPersonZone(uint32_t person, float size, float minimumMass);
int32_t isAnyDynObjectMassInNakModelZone(uint32_t object, float size, float minimumMass);
Vec3 getTriggerPosition(uint32_t trigger);
// 1 when a box of half size 2 x size round the main hero overlaps a water
// volume (kind 5); 0 otherwise, and without a main hero.
uint8_t isMainHeroInWater(float size);
// The first room volume (kind 24) holding both persons; -1 when there is
// none or either is missing.
int32_t isEntitysInRoom(int32_t a, int32_t b);
// The first volume of kind 25 holding the point, -1 for none.
int32_t FindKind25VolumeAtPoint(const Vec3& point);
// The main hero's person index (the first hero person, else person 0).
int32_t MainHeroPersonIndex();

// Table-returning queries (10 functions); the count of hits or the failure value.
lb::HitList getAllPersons();
lb::HitList getAllPersonInLevel();
lb::HitList getAllPersonInZone(Vec3& point, float size);
lb::HitList getAllPersonInZoneRadius(Vec3& point, float radius);
lb::HitList getAllPersonInNakModelZone(uint32_t object, float size);
lb::HitList getAllPersonInTrigger(uint32_t trigger);
lb::HitList getAllPersonIDByName(const std::string& name);
lb::HitList getAllNakModelInZone(Vec3& point, float size);
lb::HitList getAllNakModelsInTrigger(uint32_t trigger);
lb::HitList getAllAttachedToNakModel(uint32_t object);

// Binds the functions above under their script names.
void RegisterScriptQueryFunctions(lua_State* L);
// The names bound by RegisterScriptQueryFunctions (tests).
const char* const* ScriptQueryNames(size_t* count);
