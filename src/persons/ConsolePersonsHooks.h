// The player's active tool list, as far as the console's "addtool" uses it.
#pragma once

// Enters the tool into the player's active tool list.
void AddToolToActiveList(int toolId);
// The last tool id handed to AddToolToActiveList (0 for none yet); stands in
// for the active tool list until that list exists.
extern int LastToolAddedToActiveList;
