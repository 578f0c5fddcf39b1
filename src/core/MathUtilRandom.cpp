/*
 * Produces pseudo-random integers from a state kept per thread, so seeding or drawing on one
 * thread leaves the others' sequences alone.
 */
#include "core/MathUtilRandom.h"

#include <cstdint>

namespace {
thread_local uint32_t t_randState = 1;
}

int EngineRand() {
  t_randState = t_randState * 214013u + 2531011u;
  return int((t_randState >> 16) & 0x7FFFu);
}

void EngineSrand(unsigned int seed) { t_randState = seed; }

int RandomInt(float x) {
  if (x == 0.0f) return 0;
  int r = int(float(EngineRand()) / 32767.0f * x);
  return float(r) >= x ? r - 1 : r;
}
