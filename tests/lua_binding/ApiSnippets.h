// Test helpers of the script API suites: a Lua state with the engine's
// functions, snippet tables run in order in it, and the check that a list of
// names is bound.
#pragma once

#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <initializer_list>
#include <string>
#include <utility>

#include "LuaSnippet.h"
#include "LUA/EngineFunctions.h"

class ScriptApiTest : public ::testing::Test {
 protected:
  void OpenState() {
    L = luaL_newstate();
    luaL_openlibs(L);
    RegisterEngineFunctions(L);
  }
  void CloseState() {
    if (L) lua_close(L);
    L = nullptr;
  }
  // Each snippet's results (or the start of its error, "error: ...").
  void RunCases(std::initializer_list<std::pair<const char*, const char*>> cases) {
    for (const auto& c : cases) {
      const std::string got = RunLuaSnippet(L, c.first);
      const std::string expected = c.second;
      const bool error = expected.compare(0, 6, "error:") == 0;
      EXPECT_EQ(error ? got.substr(0, expected.size()) : got, expected) << c.first;
    }
  }
  // Every listed name is a global function of the state.
  void ExpectBound(const char* const* names, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      lua_getglobal(L, names[i]);
      EXPECT_TRUE(lua_isfunction(L, -1)) << names[i];
      lua_pop(L, 1);
    }
  }
  lua_State* L = nullptr;
};
