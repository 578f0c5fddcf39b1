#include "LUA/ScriptChunks.h"

#include <mutex>

namespace {
std::mutex g_lock;
std::vector<ScriptChunkRun> g_runs;
}  // namespace

void RunScriptChunk(const std::string& code, int ownerType, int ownerIndex) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_runs.size() < 4096) g_runs.push_back({code, ownerType, ownerIndex});
}

std::vector<ScriptChunkRun> TakeScriptChunkRuns() {
  std::lock_guard<std::mutex> lock(g_lock);
  std::vector<ScriptChunkRun> out;
  out.swap(g_runs);
  return out;
}
