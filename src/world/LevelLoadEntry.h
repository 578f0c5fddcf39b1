// The level load as the level start and the level-load thread use it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Loads the level (runs on the level-load thread; app/LevelLoad.h has the
// rest of the level load). mode 1: the start of the command line, which also
// reads the flag files.
void LoadLevel(const char* levelName, uint8_t mode);
// Loading progress: 0 at the start of a load, 7 when it is complete.
extern std::atomic<int32_t> LoadingProgress;
constexpr int32_t kLoadingProgressTotal = 7;

// One timing row of the level load: seconds since the previous row (the
// first row of the program measures from itself).
void LogLoadingTime(const char* stepName);

// Polygons of the maps of the level loaded last.
extern uint32_t LevelPolygonCount;
// Set while a level is loaded.
extern std::atomic<uint8_t> LevelLoaded;
// Names of the level loaded last: the relative level name (512 bytes).
extern char LoadedLevelName[512];
// The level's shared voices, registered at each level load: the default
// pick-up sound, the water splash, the underwater loop and the mine jump.
extern int g_voices[4];

// The game clock's hour (0..23).
int GameClockHour();
// The level's start portal name (set by a trigger action); empty for none.
std::string GetLevelStartPortalName();
// Clears the first byte of every scene object from the first dynamic index on.
void ResetSceneObjectFlags();
// The level's debug hit counter, which the level load also clears, := 0.
void ResetLevelCounter();
// Clears the fields of every level object that a same-level restore resets.
void ClearNakModelRestoreFields();
