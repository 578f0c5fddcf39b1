// Test helper: script functions that record their calls (name with "()",
// the owner type and id of the run) in the engine's Lua state, so that tests
// of code that runs script chunks see which chunks ran and for whom.
#pragma once

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <string>
#include <vector>

#include "scripts/scripts.h"

struct RecordedRun {
  std::string code;
  int ownerType = -1;
  int ownerIndex = -1;
};

// The recorded runs since the last call; the recording functions step,
// early, late, dothis and f0 to f30 are defined on first use.
inline std::vector<RecordedRun> TakeRecordedLuaRuns() {
  lua_State* L = GetOrCreateLuaState();
  std::vector<RecordedRun> runs;
  if (!L) return runs;
  const int top = lua_gettop(L);
  lua_getglobal(L, "__recorded");
  if (lua_isnil(L, -1)) {
    std::string code = "__recorded = {}\nlocal function rec(n) return function() "
                       "__recorded[#__recorded + 1] = {n .. '()', getScriptOwnerType(), getScriptOwnerID()} end end\n";
    for (const char* n : {"step", "early", "late", "dothis"}) code += std::string(n) + " = rec('" + n + "')\n";
    code += "for i = 0, 30 do _G['f' .. i] = rec('f' .. i) end\n";
    luaL_dostring(L, code.c_str());
  } else {
    const int n = static_cast<int>(lua_objlen(L, -1));
    for (int i = 1; i <= n; ++i) {
      lua_rawgeti(L, -1, i);
      RecordedRun r;
      lua_rawgeti(L, -1, 1);
      r.code = lua_tostring(L, -1);
      lua_rawgeti(L, -2, 2);
      r.ownerType = static_cast<int>(lua_tonumber(L, -1));
      lua_rawgeti(L, -3, 3);
      r.ownerIndex = static_cast<int>(lua_tonumber(L, -1));
      lua_pop(L, 4);
      runs.push_back(r);
    }
    luaL_dostring(L, "__recorded = {}");
  }
  lua_settop(L, top);
  return runs;
}
