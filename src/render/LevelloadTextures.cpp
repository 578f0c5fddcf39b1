/*
 * Hands out texture indices and keeps a log of map texture requests, without creating a device
 * texture. Model and map textures count separately, each up to 1024, and one mutex guards the
 * counter, the names and the log.
 */
#include "render/LevelloadTextures.h"

#include <cstring>
#include <mutex>

#include "core/Config.h"

int32_t LiveVertexBuffers = 0;
int32_t LiveIndexBuffers = 0;
int32_t LiveTextures = 0;

namespace {
std::mutex g_lock;
std::vector<MapTextureRequest> g_mapRequests;
std::vector<std::string> g_mapNames;
int g_mdlCount = 0;
}  // namespace

int CreateMdlTexture(const char* name, uint8_t, float, int32_t, uint32_t, uint8_t, uint8_t, uint8_t, uint8_t, int) {
  if (!name || !std::strchr(name, '.')) return -1;
  std::lock_guard<std::mutex> lock(g_lock);
  return g_mdlCount < 1024 ? g_mdlCount++ : -1;
}

int CreateMapTexture(const char* name, uint32_t format, uint8_t copyMips, uint8_t scaleFromFile) {
  if (!name || !std::strchr(name, '.')) return -1;
  std::lock_guard<std::mutex> lock(g_lock);
  // Logged before the name lookup, so repeated names and requests refused by a full table appear
  // in the log too.
  g_mapRequests.push_back({name, format, copyMips, scaleFromFile});
  // An exact, case-sensitive match gives back the first index, so one name keeps one index.
  for (size_t i = 0; i < g_mapNames.size(); ++i)
    if (g_mapNames[i] == name) return static_cast<int>(i);
  if (g_mapNames.size() >= 1024) return -1;
  g_mapNames.push_back(name);
  return static_cast<int>(g_mapNames.size() - 1);
}

uint32_t TextureMeanColour(int texture, uint8_t) { return texture < 0 ? 0xFFFFFFFFu : 0xFF808080u; }

bool Dxt1TexturesInUse() { return TextureCompression != 0; }

std::vector<MapTextureRequest> GetMapTextureRequests() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_mapRequests;
}

void ClearMapTextureRequests() {
  std::lock_guard<std::mutex> lock(g_lock);
  // The names stay, so indices already given out keep their meaning.
  g_mapRequests.clear();
}
