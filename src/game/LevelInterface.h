// The level's interface description: at every level start the widgets the
// file "scripts/interface/level.xml" names are built (panels, buttons,
// check boxes, switchers, bars, list boxes, text edits), replacing those of
// the level before. A bar can follow a game variable and a button can step
// one. Level scripts build widgets the same way once they run.
#pragma once

#include <string>

// Builds the widgets of the file (nothing, with no log row, when the file is
// missing). Main thread, after the level has loaded.
void LoadLevelInterface(const std::string& path = "scripts/interface/level.xml");
// Deletes the widgets the last load built.
void ReleaseLevelInterface();
