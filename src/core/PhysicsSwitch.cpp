/*
 * Keeps the physics flag, which starts off, as an atomic.
 */
#include "core/PhysicsSwitch.h"

std::atomic<uint8_t> PhysicsEnabledFlag{0};

bool PhysicsEnabled() { return PhysicsEnabledFlag.load() != 0; }
