// Saved-game slots: folders "saveNNN" in the player's profile folder (1 to 12
// the player's slots, 13 the autosave, 14 the quick-save that F9 loads, 999
// the working copy of the running game), each with the header "last.sav",
// the screenshot "scr.dds" and the dumps of the levels saved into it.
//
// A slot other than the working slot is never changed in place: its new
// content is made in "saveNNN.new" and swapped in by two renames, and
// RecoverSaveSlots puts back the previous content when a swap was cut short,
// so a crash at any moment leaves either the new or the previous save.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kAutoSaveSlot = 13;
constexpr int32_t kQuickSaveSlot = 14;
constexpr int32_t kWorkingSlot = 999;

// The profile folder of the current player (ends in '/'): the user folder's
// "Profile/<name>/". Made by the first save into it. Empty without a user folder, and so
// are the slot folders: nothing is saved or loaded then.
std::string ProfileFolder();
// Chooses the player's profile. Names that are empty, longer than 64
// characters, hold a separator or a control character, or are "." or ".."
// are refused (false; the profile stays).
bool SetProfileName(const std::string& name);

// The folder of slot `slot` (0 to 999; ends in '/'), empty for other numbers.
std::string SaveSlotFolder(int32_t slot);
std::string SaveSlotHeaderPath(int32_t slot);
bool SaveSlotHasHeader(int32_t slot);
// The slot that saving and loading address (CurrentSaveSlot of the frame).
int32_t CurrentSaveSlotNumber();

// The name under which a saved-game file is reported: a file of the working
// slot while it holds a copy of another slot (a load copies the loaded slot
// there) is named in the slot the player loaded, followed by where it was
// read; any other path is returned as it is.
std::string SavedFileName(const std::string& path);

// Deletes every file of the current slot and its sub-folders (the folders stay).
bool DeleteSavedGame();
// Makes slot `to` a copy of slot `from`, sub-folders included. False when
// `from` has no folder or a file could not be copied (`to` is then unchanged).
bool CopySaveSlot(int32_t to, int32_t from);
// Saves the running game into slot `slot`, starting from the files of slot
// `from` (the working slot): its level dumps, then the running level's dump
// and files, the header and the screenshot. False, with slot `slot` as it
// was, when anything could not be written.
bool SaveNewGame(int32_t slot, int32_t from);
// Reads the first part of the slot's header and requests the saved level.
// False (nothing requested) when there is no header or it is refused: too
// short, an unterminated level path, or a level path outside the "levels"
// folder or naming no level file.
bool LoadGameHeader(int32_t slot);
// Applies the rest of the header kept by LoadGameHeader (the level start
// calls it once the level is loaded). False when none was pending or the
// header was short.
bool LoadGameHeaderRest();
// True while LoadGameHeader's rest waits for LoadGameHeaderRest.
bool GameHeaderRestPending();
// Makes the autosave due at once (the script function "MakeAutoSave").
void MakeAutoSave();
// Finishes or undoes slot swaps cut short by a crash, and removes
// half-made slots.
void RecoverSaveSlots();

// The saves and loads the frame runs after it is presented: the autosave,
// the menu's pending load and the quick load.
// The autosave rule: postponed by 2 s of scene time while a menu is open,
// the hero's controls are locked or a player-state flag is set; taken once
// SceneClock reaches AutosaveTime (from the third counted frame on, no video
// playing). True when the save was taken (the frame ends there).
bool CheckAutosave();
// The pending load the menu asked for (clear the working slot, read the
// requested slot's header, copy that slot into the working slot).
void RunPendingMenuLoad();
// The quick load when the quick-load action (F9) is pressed and the
// quick-save slot 14 has a header: slot 14 becomes the working slot 999 and
// loads. The key held down loads once; the next load needs a new press.
void QuickLoadStep();
