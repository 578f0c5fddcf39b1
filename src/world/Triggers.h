// Level triggers, their actions and the camera and screen modes the actions
// switch: the one header the main loop and the level start include.
#pragma once

#include <atomic>
#include <cstdint>

#include "world/LevelTrigger.h"
#include "world/TriggerActions.h"

// Set while a level is loaded.
extern std::atomic<uint8_t> LevelLoaded;
