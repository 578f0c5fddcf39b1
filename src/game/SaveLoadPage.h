// The sprite menu's save and load pages (menu states 2 and 3): fourteen slot
// rows with their captions, the selected slot's screenshot and the time of its
// save, the action button (load on the load page, save on the save page) and
// the back button, laid out on the 1024 x 768 virtual screen.
#pragma once

#include <cstdint>
#include <string>

#include "game/SpriteMenu.h"

constexpr int kSaveLoadRows = 14;
// Slots the save page writes: the player's slots (the autosave and the
// quick-save slot are only loaded).
constexpr int kLastPlayerSaveSlot = 12;

// The page's buttons: rows 1 to 14 (slot n on row n), then these.
constexpr int kSaveLoadActionButton = 20;
constexpr int kSaveLoadBackButton = 21;
extern MenuButton SaveLoadButtons[kMenuButtonCount];

struct SaveLoadPageState {
  // Set when the page must be laid out afresh when next shown.
  bool stale = true;
  // Row n's slot has a saved game that a load takes (a missing or refused
  // header shows the row as empty).
  bool filled[kSaveLoadRows + 1] = {};
  // Row n's caption as the bitmap font draws it: entry 202 + n of
  // "txt/system.txt" for a filled slot, else entry 218.
  std::string captions[kSaveLoadRows + 1];
  // The time of the selected slot's save, "h:m:s d.m.yyyy"; empty for an
  // empty slot.
  std::string savedAt;
};
const SaveLoadPageState& GetSaveLoadPage();

// Lays the page out afresh at its next step (the menu sets it in every other
// state).
void MarkSaveLoadPageStale();
// Reads every row's slot and lays out the rows and buttons.
void BuildSaveLoadPage();
// One frame of the page: builds it when stale, draws it and takes the left
// mouse button's clicks (on a row, the action button, the back button).
void RunSaveLoadMenu();
// The slot selected on the page (LegacySaveSlot): selects it and loads its
// screenshot (none for an empty slot).
void SelectSaveSlot(int32_t slot);
// The action button of the load page: the selected slot is copied into the
// working slot and loads; an empty or refused slot is refused with a log row
// and the menu goes back to its main page. True when the load was started.
bool LoadSelectedSaveSlot();
// The action button of the save page: the running game is saved into the
// selected slot (1 to 12) unless saving is forbidden; the menu goes back to
// its main page. True when the save was written.
bool SaveIntoSelectedSlot();
