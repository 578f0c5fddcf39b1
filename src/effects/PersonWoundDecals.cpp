/*
 * Queues (person, code) pairs under one mutex until the frame's drawing drops them or a caller
 * takes them.
 */
#include "effects/PersonWoundDecals.h"

#include <mutex>

uint8_t WoundDecalsOn = 0;

namespace {
std::mutex g_lock;
std::vector<std::pair<int32_t, int32_t>> g_requests;
}  // namespace

void AddPersonWoundDecal(int32_t person, int32_t code) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_requests.size() < kMaxWoundRequestsPerFrame) g_requests.emplace_back(person, code);
}

void DrawPersonWoundDecals() {
  std::lock_guard<std::mutex> lock(g_lock);
  g_requests.clear();
}

std::vector<std::pair<int32_t, int32_t>> TakePersonWoundDecalRequests() {
  std::lock_guard<std::mutex> lock(g_lock);
  std::vector<std::pair<int32_t, int32_t>> out;
  // The swap hands over the list and empties the queue within one lock.
  out.swap(g_requests);
  return out;
}
