// The keys of the map screen.
#include "app/MapScreenKeys.h"

#include "core/Console.h"
#include "core/LevelRequest.h"
#include "core/LoopState.h"
#include "core/TestMode.h"
#include "platform/win32/process.h"
#include "device/video/Video.h"
#include "game/Interface.h"
#include "game/screens/MapScreen.h"
#include "platform/win32/window.h"
#include "world/LevelLoadEntry.h"

bool MapScreenMayOpen() {
  return MenuState == 0 && PageScreen == 0 && !VideoPlaying.load() && !ConsoleOpen.load() && LevelLoaded == 1 &&
         !LevelStartPending.load();
}

void CloseMapScreen() {
  MapScreenState = 0;
  ReleaseMapScreen();
  TestRow("map screen: closed at frame %lld", static_cast<long long>(TestClockFrames()));
}

void ToggleMapScreen() {
  // Hiding comes before the check, so a shown map can be closed even when MapScreenMayOpen would
  // refuse to open it.
  if (MapScreenState == 1) {
    CloseMapScreen();
    return;
  }
  if (!MapScreenMayOpen()) return;
  MapScreenState = 1;
  TestRow("map screen: shown at frame %lld", static_cast<long long>(TestClockFrames()));
}

bool MapScreenKeyDown(int32_t key, bool repeat) {
  // With the map hidden, Escape is not taken and goes on to the caller's other rules.
  if (key == VK_ESCAPE && MapScreenState == 1) {
    CloseMapScreen();
    return true;
  }
  if (key == VK_TAB && !repeat) {
    // ToggleMapScreen checks this too, but without the test here a Tab that opens nothing would
    // still be reported as taken.
    if (MapScreenState != 1 && !MapScreenMayOpen()) return false;
    ToggleMapScreen();
    return true;
  }
  return false;
}
