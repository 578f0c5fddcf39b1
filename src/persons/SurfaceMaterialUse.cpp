/*
 * Keeps one atomic flag per surface material, so threads may mark and ask at once; numbers out of
 * range read as unused.
 */
#include "persons/SurfaceMaterialUse.h"

#include <atomic>

namespace {
std::atomic<uint8_t> g_used[kSurfaceMaterialCount];
}

void MarkSurfaceMaterialUsed(int32_t number) {
  if (number >= 0 && number < kSurfaceMaterialCount) g_used[number] = 1;
}

bool SurfaceMaterialUsed(int32_t number) {
  return number >= 0 && number < kSurfaceMaterialCount && g_used[number] != 0;
}

void ClearSurfaceMaterialUse() {
  for (auto& u : g_used) u = 0;
}
