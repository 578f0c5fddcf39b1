/*
 * Records each requested chunk with its owner in g_runs; TakeScriptChunkRuns hands the records
 * over.
 */
#include "LUA/ScriptChunks.h"

#include "core/RecordedCalls.h"

namespace {
RecordedCalls<ScriptChunkRun> g_runs;
}

void RunScriptChunk(const std::string& code, int ownerType, int ownerIndex) {
  g_runs.Add({code, ownerType, ownerIndex});
}

std::vector<ScriptChunkRun> TakeScriptChunkRuns() { return g_runs.Take(); }
