#include "render/MapmodelsRender.h"

std::vector<EmitterMove> EmitterMoves;

void MoveEmitterBy(int32_t emitter, const float step[3]) {
  if (emitter < 0 || emitter >= 4096) return;
  EmitterMoves.push_back({emitter, {step[0], step[1], step[2]}});
}
