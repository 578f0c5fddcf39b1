// The physics switch: set once start-up has created and released the
// physics SDK; the level physics build, the physics console commands and
// the physics update run only while it is set.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<uint8_t> PhysicsEnabledFlag;
bool PhysicsEnabled();
