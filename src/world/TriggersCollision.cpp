/*
 * Provides a segment query that reports no obstruction for any arguments.
 */
#include "world/TriggersCollision.h"

bool RayBlocked(const float*, const float*, uint32_t) { return false; }
