// The level dump of a saved game: the engine's level tables in 19 items,
// written field by field into "<level>.sav" of the slot folder (packed with
// RleFilePack) and read back bounded, followed by the per-subsystem files.
// The bytes of the person and level-object records (and of the other items)
// that no engine field holds are kept from the dump last read and written
// back unchanged.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Set by LoadGameHeader; while set, a dump load restores the game and level
// variables. The level start clears it when the load has finished.
extern std::atomic<uint8_t> SavedGameLoading;

// The dump's path for `levelPath` (relative to the "levels" folder) in the
// slot folder `slotFolder` (ending in '/'): the level path with a leading
// "levels/" dropped and its extension replaced by "sav". Empty when the level
// path is empty, absolute or leaves its folder.
std::string LevelDumpPath(const std::string& slotFolder, const std::string& levelPath);

// The 19 items of the running level as bytes (unpacked).
std::vector<uint8_t> WriteLevelDumpBytes();
// Restores the running level's tables from unpacked dump bytes. Counts and
// record sizes are checked against the data and the tables, the whole dump
// before anything changes: a damaged dump (logged with `name`, with the first
// item that does not fit) changes nothing. False then.
bool ReadLevelDumpBytes(const std::vector<uint8_t>& data, const std::string& name);

// The per-subsystem files beside the dump (SaveSerializedEntities and
// LoadSerializedEntities), written and read by the entities above the level
// dump, which bind them at start-up. Unbound, no file is written or read and
// the step fails.
struct SerializedEntitySteps {
  bool (*save)(const std::string& dumpPath) = nullptr;
  bool (*load)(size_t position, const std::string& dumpPath) = nullptr;
  // Test mode: rows of the state a save took ("saved") or a load gave back
  // ("loaded").
  void (*report)(const char* when) = nullptr;
};
void SetSerializedEntitySteps(const SerializedEntitySteps& steps);

// Writes the running level's dump and its per-subsystem files into the slot
// folder `slotFolder`. False when there is no level or a file was not written.
bool SaveGame(const std::string& slotFolder);
// Restores the running level from the dump of the current slot, when there is
// one. False when a dump or a per-subsystem file was there but refused.
bool LoadSavedGame();
