/*
 * Gathers noise events in one mutex-guarded list, which TakeNoiseEvents hands over whole and
 * leaves empty.
 */
#include "Entity/Brain/NoiseEvents.h"

#include <mutex>

namespace {
std::mutex g_lock;
std::vector<NoiseEvent> g_events;
}  // namespace

void PostNoiseEvent(int source, const float position[3], float radius) {
  NoiseEvent e;
  e.source = source;
  for (int k = 0; k < 3; ++k) e.position[k] = position ? position[k] : 0.0f;
  e.radius = radius;
  std::lock_guard<std::mutex> hold(g_lock);
  // Once 1024 events are waiting, new ones are dropped until the list is taken.
  if (g_events.size() < 1024) g_events.push_back(e);
}

std::vector<NoiseEvent> TakeNoiseEvents() {
  std::lock_guard<std::mutex> hold(g_lock);
  std::vector<NoiseEvent> out;
  out.swap(g_events);
  return out;
}
