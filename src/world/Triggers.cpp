/*
 * Holds the storage of an atomic flag, zero at program start.
 */
#include "world/Triggers.h"

std::atomic<uint8_t> LevelLoaded{0};
