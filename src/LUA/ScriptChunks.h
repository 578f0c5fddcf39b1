// Running a chunk of Lua code from content on behalf of an owner (type 3 is
// a person): loaded into the script state, then run with the current script
// owner set. The Lua runtime is not built yet: chunks are kept in a list
// that the tests read.
#pragma once

#include <string>
#include <vector>

struct ScriptChunkRun {
  std::string code;
  int ownerType;
  int ownerIndex;
};

void RunScriptChunk(const std::string& code, int ownerType, int ownerIndex);
std::vector<ScriptChunkRun> TakeScriptChunkRuns();
