// Menu pages and dialogs (scaffold: filled in by the menu work).
#include "game/Menu.h"

void MenuManager::HideAllPages() { mainPageUp = false; pageId = 0; }
void MenuManager::ShowMainPage() {
  creditsRunning = false;
  mainPageUp = true;
  menuActive = true;
  pageId = 1;
}
void MenuManager::ShowProfilesPage() {}
void MenuManager::ShowSettingsPage() {}
void MenuManager::ShowStartGamePage() {}
void MenuManager::ShowCreditsPage() {}
void MenuManager::StartIntroComics() {}
void MenuManager::PlayEndComics() {}
void MenuManager::ShowCreateProfileDialog() {}
void MenuManager::ShowSelectProfileDialog() {}
void MenuManager::ShowDeleteProfileDialog() {}
void MenuManager::ShowPlayerExistDialog() {}
void MenuManager::SetButtonsInputActive(bool) {}
void MenuManager::HighlightButton(const std::string&, bool) {}
void MenuManager::CenterTextInParent(const std::string&) {}
void MenuManager::ShowSavesPage() {}
int32_t MenuManager::SelectedSaveSlot() const { return 1; }
bool MenuManager::SaveIntoSelectedSlot() { return false; }
bool MenuManager::LoadSelectedSlot() { return false; }
void MenuManager::RefreshSaveSlotList() {}
