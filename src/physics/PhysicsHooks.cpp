/*
 * Holds one shared hook set, replaced whole and read by reference.
 */
#include "physics/PhysicsHooks.h"

namespace {
PhysicsHooks g_hooks;
}  // namespace

void SetPhysicsHooks(const PhysicsHooks& hooks) { g_hooks = hooks; }

const PhysicsHooks& GetPhysicsHooks() { return g_hooks; }
