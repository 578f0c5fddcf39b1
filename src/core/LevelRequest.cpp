/*
 * Holds the loading-screen state and records which level to load next. RequestLevelLoad makes its
 * checks before its first write, so a refused name leaves the earlier request as it was.
 */
#include "core/LevelRequest.h"

#include <cstring>
#include <mutex>

#include "base/log/LogMgr.h"
#include "base/files/FileSystem.h"
#include "base/StringUtil.h"

LevelLoadControlRecord LevelLoadControl;
std::atomic<uint8_t> LevelStartPending{0};

char CurrentLevelName[512] = {};
char ScreenName[256] = {};
uint8_t HasScreenPicture = 0;
int32_t ScreenPage = 0;
uint8_t PageAdvance = 0;
char16_t LoadingText[512] = {};
float LoadingPulse = 0.0f;
uint8_t LoadingPulseFalling = 0;
std::atomic<int32_t> DaytimeFlag{1};

namespace {
// Guards levelMusicName alone; the getter returns its own string, so no caller reads the buffer
// outside the lock.
std::mutex g_musicNameLock;
}  // namespace

void SetLevelMusicName(const char* name) {
  std::lock_guard<std::mutex> lock(g_musicNameLock);
  CopyBounded(LevelLoadControl.levelMusicName, sizeof LevelLoadControl.levelMusicName, name);
}

std::string GetLevelMusicName() {
  std::lock_guard<std::mutex> lock(g_musicNameLock);
  return LevelLoadControl.levelMusicName;
}

bool RequestLevelLoad(const char* name, int mode) {
  if (!name) return false;
  const size_t len = strnlen(name, sizeof LevelLoadControl.levelName);
  // strnlen stops at 512, so this also catches a name with no terminator in that range; 511
  // characters is the longest accepted.
  if (len >= sizeof LevelLoadControl.levelName) {
    ENGINE_LOG(3, "level name of %zu characters or more refused", len);
    return false;
  }
  char normal[sizeof LevelLoadControl.levelName] = {};
  // NormalizeConfinedPath refuses empty text, so an empty name skips it and is recorded as the
  // zero-filled buffer.
  if (name[0] && !NormalizeConfinedPath(name, normal, sizeof normal)) {
    ENGINE_LOG(3, "level name refused, it leaves the level folder: %s", name);
    return false;
  }
  SetLevelMusicName("");
  LevelStartPending = 1;
  LevelLoadControl.started = 0;
  PageAdvance = 0;
  LevelLoadControl.inStep = 0;
  CopyBounded(LevelLoadControl.levelName, sizeof LevelLoadControl.levelName, normal);
  LevelLoadControl.mode = static_cast<uint8_t>(mode);
  return true;
}

