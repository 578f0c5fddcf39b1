// Level loading: LoadLevel turns a level name into a running level on the
// level-load thread, in a fixed order of steps, each with paired start-up log
// lines and most with a "loading time [%s] is [%f] sec" row in the engine log.
// Also the routines that work on one map slot as a whole, the flag files, the
// hero tool preload and the level physics preparation.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "persons/models/ModelTable.h"
#include "world/LevelLoadEntry.h"

struct LevelMap;
struct D3DXPLANE;
struct D3DXVECTOR3;
struct NakModelTable;

// The readers of the other level units as the load calls them. The defaults
// are the engine's own functions; tests may replace them to watch the order
// or to feed broken input. A null entry is skipped with a log row.
struct LevelLoadServices {
  LevelMap* maps = nullptr;          // the four map slots
  int32_t* mapSlotKind = nullptr;    // kind of the map being read (0 main, 1 environment, 2 collision)
  void (*loadMapFile)(LevelMap& slot, const char* name, uint8_t mode) = nullptr;
  void (*releaseMap)(LevelMap& slot) = nullptr;  // frees a slot's buffers and arrays
  bool (*loadSceneFile)(const char* name) = nullptr;  // false: the file was rejected
  NakModelTable* nakModels = nullptr;            // the level objects
  void (*freeNakModelBuffers)() = nullptr;
  void (*initNakModelColliders)() = nullptr;
  void (*placeNakModelColliders)() = nullptr;
  int (*createMapTexture)(const char* name, uint32_t format, uint8_t copyMips, uint8_t scaleFromFile) = nullptr;
};
extern LevelLoadServices LevelLoadReaders;
// The engine's own readers (what LevelLoadReaders starts as).
LevelLoadServices DefaultLevelLoadServices();

// LoadLevel and LoadingProgress are declared in world/LevelLoadEntry.h (the
// level start's view). A level that cannot be loaded leaves LevelLoadFailed set.
// Set by a load that could not open its level file (or was given a name
// outside the level folder); cleared at the start of every load. The level
// start returns to the menu when it finds it set.
extern std::atomic<uint8_t> LevelLoadFailed;

void ClearMap(LevelMap& slot);
void LoadMapTextures(LevelMap& slot);
// Copies the main map's surface material numbers into a collision map's
// materials of the same texture name (ignoring case).
void InitMapMaterials(LevelMap& slot);

// Reads "flags/local.txt" and "flags/global.txt" ("%d %d" lines: index and
// value) into the game variables; lines whose index lies outside the table
// are skipped.
void LoadFlagsFiles();
void RecallAllHeroTools();
void ReleaseLevelPhysicsRows();
void InitPhisic();

// The collision bounds of a set of boxes: centre and half extents of the
// axis-aligned box over every enabled box's eight rotated corners, and that
// box's eight corners in the order (-x,-y,-z), (-x,-y,+z), (-x,+y,-z),
// (-x,+y,+z), (+x,-y,-z), (+x,-y,+z), (+x,+y,-z), (+x,+y,+z). False when no
// box is enabled.
bool ComputeCollisionBounds(const std::vector<ModelCollisionBox>& boxes, float centre[3], float halfExtents[3],
                            float corners[8][3]);

// Level loads in the program's life.
extern int32_t LevelLoadCount;
// The debug hit counter of the running level (cleared by the level load
// and the level start).
extern int32_t LevelDebugHitCounter;
// The pick-up sound's file name (scripts change it).
extern char PickupSoundName[256];
