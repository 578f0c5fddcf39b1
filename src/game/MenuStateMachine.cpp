#include "game/MenuStateMachine.h"

#include "LUA/SIManager.h"
#include "render/FrameClock.h"

void MenuStateMachine() {
  if (ScripInterfaceManager* manager = GetWidgetManager()) manager->Update(FrameTime.load());
}
