// The level list and the level choice page (scaffold: filled in by the levels work).
#include "game/Menu.h"

void MenuManager::BuildLevelPage() {}
bool MenuManager::IsLevelAvailable(int index) const { return index == 0; }
void MenuManager::SelectLevel(int index) { selectedLevel = index; }
void MenuManager::NextLevel() {}
void MenuManager::PrevLevel() {}
void MenuManager::ComputeLevelEntryRect(int, float rect[4]) const { rect[0] = rect[1] = rect[2] = rect[3] = 0.0f; }
void MenuManager::RefreshLevelResults() {}
int MenuManager::FindLevelIndex(const std::string&) const { return -1; }
void MenuManager::StartSelectedLevel() {}
void MenuManager::UpdateLevelPage(float) {}
