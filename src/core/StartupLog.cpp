#include "core/StartupLog.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "game/UserDataFolder.h"

namespace {
// Writers on the main, worker and load threads take turns, so lines never mix.
std::mutex& StartupLogLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

const char* StartupLogPath() {
  static const std::string path = GetUserDataFolder() + "startup_log.txt";
  return path.c_str();
}

void CreateStartupLog() {
  std::lock_guard<std::mutex> guard(StartupLogLock());
  if (FILE* f = std::fopen(StartupLogPath(), "wt")) std::fclose(f);
}

void WriteStartupLog(const char* text) {
  std::lock_guard<std::mutex> guard(StartupLogLock());
  FILE* f = std::fopen(StartupLogPath(), "at");
  if (!f) return;
  std::fprintf(f, "%s\n", text ? text : "");
  std::fclose(f);
}
