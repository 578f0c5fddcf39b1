#include "game/save/SaveSlots.h"

#include <cstdio>

#include "game/UserDataFolder.h"

std::vector<std::string> SaveSlotRequests;

void ClearSaveSlot() { SaveSlotRequests.push_back("clear"); }

void SaveGame(int slot, int from) {
  SaveSlotRequests.push_back("save " + std::to_string(slot) + " " + std::to_string(from));
}

void CopySaveSlot(int to, int from) {
  SaveSlotRequests.push_back("copy " + std::to_string(to) + " " + std::to_string(from));
}

void LoadGameHeader(int slot) { SaveSlotRequests.push_back("header " + std::to_string(slot)); }

std::string SaveSlotHeaderPath(int slot) {
  char name[32];
  std::snprintf(name, sizeof name, "save%3.3d/last.sav", slot);
  return GetUserDataFolder() + "Profile/saves/" + name;
}

std::atomic<uint8_t> SavedGameLoading{0};
void LoadGameData() {}
void ReadSavedGameHeaderRest(FILE*) {}
