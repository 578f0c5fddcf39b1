#include "game/save/FrameSaves.h"

#include "core/LoopState.h"
#include "core/StartupLog.h"
#include "game/ActionKeys.h"
#include "game/Interface.h"
#include "game/Menu.h"
#include "game/TextTables.h"
#include "game/Weapons.h"
#include "game/save/SaveSlots.h"
#include "render/FrameClock.h"
#include "render/RenderDevice.h"
#include "render/RenderSurfaces.h"
#include "render/Video.h"
#include "sound/SoundStreams.h"
#include "world/TriggerActions.h"

namespace {

void ShowSystemText(int entry) {
  char16_t text[256] = {};
  GetTextLine("txt/system.txt", entry, text, 256);
  ShowHudMessage(text);
}

}  // namespace

bool CheckAutosave() {
  const bool heldOff = PlayerStateFlags[0] || PlayerStateFlags[1] || MenuState.load() != 0 ||
                       HeroControlBlocked.load() != 0;
  const double now = SceneClock.load();
  if (heldOff) {
    if (AutosaveTime != 0.0) AutosaveTime = now + 2.0;
    return false;
  }
  if (VideoPlaying.load() || AutosaveTime <= 0.0 || now < AutosaveTime || FrameCounter.load() < 3) return false;
  AutosaveTime = 0.0;
  CurrentSaveSlot = 13;
  // The slot's screenshot "scr.dds" is the screenshot surface, filled with
  // this frame's picture.
  CopyFrameToMenuBackground();
  // The slot is not cleared first: the new save is made beside it and swapped
  // in whole, so a failed or interrupted save leaves the previous autosave.
  WriteStartupLog("SaveNewGame Start");
  SaveMusicPosition();
  SaveAmbientStreamPosition();
  const bool saved = SaveNewGame(kAutoSaveSlot, kWorkingSlot);
  WriteStartupLog(saved ? "SaveNewGame Ok" : "SaveNewGame failed");
  CurrentSaveSlot = kWorkingSlot;
  if (saved) {
    char16_t text[256] = {};
    GetTextLine("txt/system.txt", 15, text, 256);
    ShowHudMessage(text);
  }
  GetMenuManager();
  GetMenuManager();
  return true;
}

void RunPendingMenuLoad() {
  MenuManager* menu = GetMenuManager();
  if (!menu || !menu->loadRequested) return;
  CurrentSaveSlot = kWorkingSlot;
  DeleteSavedGame();
  if (LoadGameHeader(menu->loadSlot) && !CopySaveSlot(kWorkingSlot, menu->loadSlot))
    WriteStartupLog("CopySaveSlot failed: the level loads without its saved state");
  menu->loadRequested = 0;
}

void QuickLoadStep() {
  // Main thread only: whether the key was down at the last look.
  static bool keyWasDown = false;
  const bool down = IsActionKeyDown(25);
  const bool pressed = down && !keyWasDown;
  keyWasDown = down;
  if (VideoPlaying.load() || BenchmarkState.load() != 0 || !pressed) return;
  if (!SaveSlotHasHeader(kQuickSaveSlot)) return;
  CurrentSaveSlot = kWorkingSlot;
  DeleteSavedGame();
  if (!CopySaveSlot(kWorkingSlot, kQuickSaveSlot) || !LoadGameHeader(kWorkingSlot)) return;
  MenuState = 0;
  AutosaveTime = 0.0;
  ShowSystemText(13);
}
