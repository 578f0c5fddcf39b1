// The script functions of rays, segment-against-trigger tests and the
// physics bodies of level objects: sleeping and waking, kinematic switching,
// velocity and forces, and vectors and points between world space and a
// body's own space. Bodies are those of the level-object rows; a row without
// a body, or an index outside the table, answers -1 (or the zero vector).
#pragma once

#include <cstdint>

#include "core/MathUtil.h"

struct lua_State;

// The segment a..b (centimetres) meets trigger `trigger`'s box; false for a
// bad index or without a physics world.
bool segmentTriggerIntersect(Vec3& a, Vec3& b, uint32_t trigger);

// Laser aim beams: queued for the next frame's draw through the game
// object's beam queue (bound at start-up; unbound, nothing is queued).
struct LaserQueueHook {
  void (*queue)(const Vec3& start, const Vec3& direction, float length, uint8_t flag, float width, uint32_t colour,
                uint32_t value) = nullptr;
};
void SetLaserQueueHook(const LaserQueueHook& hook);
const LaserQueueHook& GetLaserQueueHook();
// A fan of beams from `origin` in the plane the angles (radians) turn the x
// axis into, from -halfAngle to +halfAngle in steps; with `raycast` each
// stops at the first obstacle. 0 when nothing is queued (a zero length, step
// or half angle, a step above the half angle, no physics world for a
// raycast fan, or a fan outside the view), else 1.
int32_t drawLaserAimSector(Vec3& origin, float length, float step, float halfAngle, Vec3& angles, int32_t raycast,
                           float width, const struct ARGBColor& colour, uint32_t extra);

void RegisterRayBodyFunctions(lua_State* L);
const char* const* RayBodyFunctionNames(size_t* count);
