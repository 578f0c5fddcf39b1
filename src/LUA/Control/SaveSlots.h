// The save slots as the frame uses them: clearing the working slot, saving
// into a slot, copying a slot and starting the load of a slot's header.
// Stand-in until the saved-game code exists: every call is recorded (in
// SaveSlotRequests, bounded, as "clear", "save <slot> <from>",
// "copy <to> <from>", "header <slot>") and nothing is written or loaded.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/RecordedCalls.h"

// Clears the current slot (the working copy, 999, in play).
void ClearSaveSlot();
// Saves the running game into `slot` from the working slot `from`.
void SaveGame(int slot, int from);
// Copies every file of slot `from` into slot `to`.
void CopySaveSlot(int to, int from);
// Reads the first part of the slot's header and requests its level.
void LoadGameHeader(int slot);
// The header file of a slot: "saves/saveNNN/last.sav" in the player's
// profile folder.
std::string SaveSlotHeaderPath(int slot);

extern RecordedCalls<std::string> SaveSlotRequests;

// Set while a saved game is being loaded; the level start clears it.
extern std::atomic<uint8_t> SavedGameLoading;
// Loads the game waiting in the working save slot, if any.
void LoadGameData();
// Reads the rest of a saved game's header (the block after the part that
// LoadGameHeader read) from the open header file.
void ReadSavedGameHeaderRest(FILE* file);
