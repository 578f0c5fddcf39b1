// The state tables of the action-key module that the input set-up clears.
// (A minimal home: the action-key module itself owns these tables.)
#pragma once

#include <cstdint>

// Keyboard scan-code states of this poll and of the previous one.
extern uint8_t KeyStateCurrent[256];
extern uint8_t KeyStatePrevious[256];
// One state byte per action.
extern uint8_t ActionStateTable[64];

// Zero-fills the two key state tables and the action state table.
void ClearKeyStates();
