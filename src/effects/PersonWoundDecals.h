// Person wound decals: wounds laid on a skinned person's own mesh. The
// person update hands each pending wound (the person and its wound code) to
// AddPersonWoundDecal; the shader-path frame draws the wounds of the nearby
// persons once a frame with DrawPersonWoundDecals. (The wound geometry will
// lay nothing while WoundDecalsOn is 0.)
//
// The wound geometry is not built yet: this service keeps the requests of
// the current frame (at most kMaxWoundRequestsPerFrame, the rest dropped),
// and the frame's drawing clears them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

extern uint8_t WoundDecalsOn;
constexpr size_t kMaxWoundRequestsPerFrame = 32;

void AddPersonWoundDecal(int32_t person, int32_t code);
void DrawPersonWoundDecals();
// The (person, code) requests since the last drawing or call.
std::vector<std::pair<int32_t, int32_t>> TakePersonWoundDecalRequests();
