// Test mode: rows of what a saved game holds, written once a save is taken
// ("saved") and once a load has put it back ("loaded"), so that a check can
// hold the two against each other.
#pragma once

void LogSaveState(const char* when);
