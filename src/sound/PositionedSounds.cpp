#include "sound/PositionedSounds.h"

#include <mutex>

#include "core/Config.h"

namespace {
std::mutex g_lock;
std::vector<PositionedSoundRequest> g_requests;
}  // namespace

void PlayPositionedSound(const PositionedSoundRequest& request) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_requests.size() < 4096) g_requests.push_back(request);
}

bool SoundSystemOn() { return SoundOn != 0; }

std::vector<PositionedSoundRequest> TakePositionedSoundRequests() {
  std::lock_guard<std::mutex> lock(g_lock);
  std::vector<PositionedSoundRequest> out;
  out.swap(g_requests);
  return out;
}
