/*
 * Advances the widget layer by the frame time, then updates the front-end menu.
 */
#include "game/MenuStateMachine.h"

#include "LUA/SIManager.h"
#include "game/Menu.h"
#include "render/FrameClock.h"

void MenuStateMachine() {
  if (ScripInterfaceManager* manager = GetWidgetManager()) manager->Update(FrameTime.load());
  GetMenuManager()->Update();
}
