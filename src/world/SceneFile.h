// The scene file: everything a level places in its world besides the level
// map geometry, read in one pass from start to end into the level tables
// (waypoints, zone portals, level objects, texture projectors, triggers,
// persons, world items, EAX zones, point sounds, level volumes, particle
// emitters, ambience with the joint set-ups, fog, grass and music, light
// bolts and the player's interaction records).
//
// Sections are "count, record size, records"; each record is read into a
// zero-filled record of the engine's size after its defaults are set, so an
// older, shorter record loads with defaults in its tail, and a longer one is
// cut to the engine's size with the rest skipped. Every count, size and
// index is checked before use: a file whose records would pass its end, an
// index out of range or a table overflow fails the load with a log line.
// A file that ends at a section boundary loads with the rest empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ResourceFile;
struct PersonRecord;

// Reads the scene file through the resource package. False when it cannot
// be opened (logged, tables untouched) or is rejected as corrupt (logged;
// the sections before the bad one stay loaded).
bool LoadSceneFile(const char* name);
// The same on an open file (tests, fuzzing); the file stays open.
bool ReadSceneFile(ResourceFile* file);
// A person description (".prs": the head record and two attachment blocks,
// whose models are loaded) from an open file named `name` into the person's
// record; false, logged, when it is cut short. The file stays open.
bool ReadPersonDescriptionFile(PersonRecord* person, ResourceFile* file, const std::string& name);

// The steps of the scene file's reader that belong to the layers above the
// level world, set at start-up; an unset step is skipped (no waypoint
// check, no zone portal boxes, no tool values, tools not loaded, no volume
// geometry).
struct SceneFileHooks {
  // The navigation's one check of the waypoint web, after the waypoints.
  void (*prepareWaypointWeb)() = nullptr;
  // The zone portal boxes, right after the zone portals are read.
  void (*buildZonePortalBoxes)() = nullptr;
  // The two person values of a tool; false when the tool has none.
  bool (*toolPersonValues)(int toolId, float values[2]) = nullptr;
  // Loads the tool of a world item by its file name; its id, 0 for none.
  int (*loadToolByFileName)(const char* file, int ignored, int keep) = nullptr;
  // The geometry of the level volumes, after their rows are read.
  void (*updateLevelVolumes)() = nullptr;
};
void SetSceneFileHooks(const SceneFileHooks& hooks);

// The level ambience of the scene file (SceneAmbience, LevelAmbience) is
// the sound system's.
#include "sound/EaxZones.h"

// The scene file's grass switch. Its fog block goes to the console
// variables "fog", "fog_start", "fog_end" and "fog_def", the level's fog
// colour (LevelSettings.fogColor) and the fixed-function fog switch and
// colour (FixedFogEnabled, FixedFogColour); its music name to
// LevelSettings.music.
extern uint8_t LevelGrassSwitch;
// The fixed-function fog switch and colour word.
extern uint8_t FixedFogEnabled;
extern uint32_t FixedFogColour;
// The tail's first value (3000 when the file ends before it).
extern float SceneTailValue;

// Person heading from the file's degrees: radians - 3 pi / 2, brought into
// [-2 pi, 0).
float ScenePersonHeading(float degrees);

// A file name from a record of the scene file (or of a file it names), field
// of at most max bytes: the name as written when it stays inside the game
// folder and the package, else empty with a log row naming `source` and the
// refused name. An empty field stays empty.
std::string ConfinedFileName(const std::string& source, const char* what, const void* field, size_t max);
// Fog colour for the fixed-function path: each of red, green and blue c
// becomes the integer part of sqrt(c / 255 / 2) x 255; alpha 0.
uint32_t FixedFunctionFogColour(uint32_t colour);
