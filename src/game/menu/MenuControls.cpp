// Menu controls, their events and key binding (scaffold: filled in by the menu work).
#include "game/Menu.h"

void MenuManager::CreateButtons() {}
void MenuManager::CreateBars() {}
void MenuManager::CreateCheckBoxes() {}
void MenuManager::OnElementEvent(SIInterfaceElement*, int) {}
void MenuManager::OnKeyButtonClicked(SIInterfaceElement*) {}
void MenuManager::BeginKeyCapture(int slot) { bindingSlot = slot; }
bool MenuManager::KeyCaptureStep() { return false; }
void MenuManager::CreateKeyButtons() {}
