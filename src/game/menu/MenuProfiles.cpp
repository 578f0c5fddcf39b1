// Player profiles (scaffold: filled in by the profiles work).
#include "game/Menu.h"

std::set<std::u16string> ProfileNames;
std::atomic<uint8_t> GameEnded{0};

bool IsValidPlayerName(const std::u16string& name) { return !name.empty(); }
std::string ProfileRootFolder() { return std::string(); }
bool DeleteFolderTree(const std::string&) { return false; }
void MenuManager::ScanProfiles() {}
void MenuManager::SetCurrentPlayer(const std::u16string&) {}
void MenuManager::LoadCurrentPlayer() {}
void MenuManager::DeleteSelectedPlayer() {}
bool MenuManager::PlayerExists(const std::u16string& name) const { return ProfileNames.count(name) != 0; }
void MenuManager::CreateDialogTexts() {}
void MenuManager::SaveCurrentPlayer() {}
bool MenuManager::LoadLevelResult(const std::string&, int32_t& time, int32_t& rating, int32_t& actionsRequired,
                                  int32_t& actionsDone, int32_t& award) {
  time = rating = actionsRequired = actionsDone = -1;
  award = 0;
  return false;
}
void MenuManager::SaveLevelResult(const std::string&, int32_t, int32_t, int32_t, int32_t, int32_t) {}
