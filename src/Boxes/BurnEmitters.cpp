/*
 * Answers id and particle count queries from a table that is replaced whole by
 * SetBurnEmittersForTest. Restarts don't touch that table: they pile up in EmitterRestarts, which
 * nothing here empties.
 */
#include "Boxes/BurnEmitters.h"

namespace {
std::vector<BurnEmitterState> g_emitters;
// The test for a negative id keeps entries left at the default -1 from matching a query for -1.
const BurnEmitterState* Find(int emitter) {
  for (const BurnEmitterState& e : g_emitters)
    if (e.emitter == emitter && emitter >= 0) return &e;
  return nullptr;
}
}  // namespace

std::vector<EmitterRestart> EmitterRestarts;

int BurnEmitter(int i) {
  // A table filled with fewer than four entries gives -1 for the rest.
  if (i < 0 || i >= kBurnEmitterCount || size_t(i) >= g_emitters.size()) return -1;
  return g_emitters[size_t(i)].emitter;
}

int EmitterLiveParticles(int emitter) {
  const BurnEmitterState* e = Find(emitter);
  return e ? e->live : 0;
}

int EmitterMaxParticles(int emitter) {
  const BurnEmitterState* e = Find(emitter);
  return e ? e->maximum : 0;
}

void RestartEmitterAt(int emitter, const float position[3]) {
  EmitterRestarts.push_back({emitter, {position[0], position[1], position[2]}});
}

void SetBurnEmittersForTest(const std::vector<BurnEmitterState>& emitters) { g_emitters = emitters; }
