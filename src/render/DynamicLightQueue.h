// Short dynamic lights queued for the next frame (muzzle flashes). The
// dynamic light queue is not built yet: lights are counted for the tests.
#pragma once

// Queues a light at the point; the queue index, or -1 when full.
int AddDynamicLight(const float position[3], float radius, unsigned colour);
int TakeDynamicLightCount();
