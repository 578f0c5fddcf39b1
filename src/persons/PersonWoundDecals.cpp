/*
 * Queues decal requests in call order, duplicates kept, until taken.
 */
#include "persons/PersonWoundDecals.h"

namespace {
std::vector<std::pair<int32_t, int32_t>> g_requests;
}

void AddPersonWoundDecal(int32_t person, int32_t decal) { g_requests.emplace_back(person, decal); }

std::vector<std::pair<int32_t, int32_t>> TakePersonWoundDecalRequests() {
  std::vector<std::pair<int32_t, int32_t>> out;
  // Swapping empties the queue without copying pairs.
  out.swap(g_requests);
  return out;
}
