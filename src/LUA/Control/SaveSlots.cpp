/*
 * Turns each save-slot call into a short text in SaveSlotRequests, in call order, and touches no
 * file. The header path is built separately from the user data folder and is not recorded. The
 * loading flag starts at 0 and is not changed here.
 */
#include "LUA/Control/SaveSlots.h"

#include <cstdio>

#include "game/UserDataFolder.h"

RecordedCalls<std::string> SaveSlotRequests;

void ClearSaveSlot() { SaveSlotRequests.Add("clear"); }

void SaveGame(int slot, int from) {
  SaveSlotRequests.Add("save " + std::to_string(slot) + " " + std::to_string(from));
}

void CopySaveSlot(int to, int from) {
  SaveSlotRequests.Add("copy " + std::to_string(to) + " " + std::to_string(from));
}

void LoadGameHeader(int slot) { SaveSlotRequests.Add("header " + std::to_string(slot)); }

std::string SaveSlotHeaderPath(int slot) {
  char name[32];
  // The number is padded to three digits: slot 7 gives "save007/last.sav".
  std::snprintf(name, sizeof name, "save%3.3d/last.sav", slot);
  return GetUserDataFolder() + "Profile/saves/" + name;
}

std::atomic<uint8_t> SavedGameLoading{0};
void LoadGameData() {}
void ReadSavedGameHeaderRest(FILE*) {}
