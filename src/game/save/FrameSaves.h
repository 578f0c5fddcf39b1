// The saves and loads a frame driver runs after its frame is presented: the
// autosave, the menu's pending load and the quick load.
#pragma once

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
