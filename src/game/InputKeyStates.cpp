/*
 * Holds the key and action state bytes and zeroes the three tables together, so no earlier press
 * survives.
 */
#include "game/InputKeyStates.h"

#include <cstring>

uint8_t KeyStateCurrent[256];
uint8_t KeyStatePrevious[256];
uint8_t ActionStateTable[64];

void ClearKeyStates() {
  std::memset(KeyStateCurrent, 0, sizeof KeyStateCurrent);
  std::memset(KeyStatePrevious, 0, sizeof KeyStatePrevious);
  std::memset(ActionStateTable, 0, sizeof ActionStateTable);
}
