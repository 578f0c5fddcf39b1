/*
 * Keeps a fixed table of video texture names with their modes; an empty name marks a free entry,
 * so adding, looking up and clearing all work on the same array.
 */
#include "render/MaterialsVideoTextures.h"

#include <strings.h>

#include <string>

namespace {

struct VideoTextureEntry {
  std::string name;
  int32_t mode = -1;
  uint8_t keep = 0;
};

VideoTextureEntry g_videoTextures[kVideoTextureTableSize];

}  // namespace

int32_t FindOrAddVideoTexture(const char* name, int32_t mode, uint8_t keep) {
  if (!name || !*name) return -1;
  // The whole table is searched before a free entry is taken, so a known name is not added twice;
  // its stored mode and keep stay as first given.
  for (int32_t i = 0; i < kVideoTextureTableSize; ++i)
    if (!g_videoTextures[i].name.empty() && strcasecmp(g_videoTextures[i].name.c_str(), name) == 0) return i;
  for (int32_t i = 0; i < kVideoTextureTableSize; ++i) {
    if (!g_videoTextures[i].name.empty()) continue;
    g_videoTextures[i].name = name;
    g_videoTextures[i].mode = mode;
    g_videoTextures[i].keep = keep;
    return i;
  }
  return -1;
}

const char* VideoTextureName(int32_t index) {
  if (index < 0 || index >= kVideoTextureTableSize) return "";
  // The pointer belongs to the entry and goes stale once ClearVideoTextures resets it.
  return g_videoTextures[index].name.c_str();
}

int32_t VideoTextureMode(int32_t index) {
  if (index < 0 || index >= kVideoTextureTableSize) return -1;
  return g_videoTextures[index].mode;
}

void ClearVideoTextures() {
  for (VideoTextureEntry& e : g_videoTextures) e = VideoTextureEntry{};
}
