#include "Entity/Brain/SpeakerEvents.h"

#include <mutex>

namespace {
std::mutex g_lock;
std::vector<std::pair<int, EventSound>> g_events;
}  // namespace

void SendSpeakerEvent(int person, const EventSound& sound) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_events.size() < 4096) g_events.emplace_back(person, sound);
}

std::vector<std::pair<int, EventSound>> TakeSpeakerEvents() {
  std::lock_guard<std::mutex> lock(g_lock);
  std::vector<std::pair<int, EventSound>> out;
  out.swap(g_events);
  return out;
}
