#include "sound/SceneSound.h"

#include <map>
#include <mutex>

namespace {
std::mutex g_lock;
std::map<int32_t, uint8_t> g_flags;
}  // namespace

void SetupEaxZones() {}

void SetVoiceSceneFlag(int32_t voice, uint8_t flag) {
  if (voice < 0) return;
  std::lock_guard<std::mutex> lock(g_lock);
  g_flags[voice] = flag;
}

uint8_t GetVoiceSceneFlag(int32_t voice) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = g_flags.find(voice);
  return it == g_flags.end() ? 0 : it->second;
}
