#include "base/math/MathUtilRandom.h"

#include <atomic>
#include <cstdint>

namespace {
thread_local uint32_t t_randState = 1;
// RestartRandomSequences counts up; a thread whose count is behind starts
// again at seed 1 before its next draw.
std::atomic<uint32_t> g_restarts{0};
thread_local uint32_t t_restarts = 0;
}

int EngineRand() {
  const uint32_t restarts = g_restarts.load(std::memory_order_relaxed);
  if (restarts != t_restarts) {
    t_restarts = restarts;
    t_randState = 1;
  }
  t_randState = t_randState * 214013u + 2531011u;
  return int((t_randState >> 16) & 0x7FFFu);
}

void EngineSrand(unsigned int seed) {
  t_restarts = g_restarts.load(std::memory_order_relaxed);
  t_randState = seed;
}

void RestartRandomSequences() { g_restarts.fetch_add(1, std::memory_order_relaxed); }

int RandomInt(float x) {
  if (x == 0.0f) return 0;
  int r = int(float(EngineRand()) / 32767.0f * x);
  return float(r) >= x ? r - 1 : r;
}
