// The particle emitters that moving level objects carry along (stand-in
// until the particles are built).
#pragma once

#include <cstdint>
#include <vector>

// Moves a particle emitter, its position and both corners of its box, by
// step (the visual effects' emitter table; minimal: recorded per emitter).
void MoveEmitterBy(int32_t emitter, const float step[3]);
struct EmitterMove {
  int32_t emitter;
  float step[3];
};
extern std::vector<EmitterMove> EmitterMoves;
