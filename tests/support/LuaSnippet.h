// Test helper: runs a Lua snippet in a state and gives its results as text.
#pragma once

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <string>

// The snippet's results joined by spaces (each through tostring), or
// "error: <message>" when it fails to load or run. The stack is left as it was.
inline std::string RunLuaSnippet(lua_State* L, const std::string& code) {
  const int top = lua_gettop(L);
  if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
    std::string e = std::string("error: ") + lua_tostring(L, -1);
    lua_settop(L, top);
    return e;
  }
  std::string out;
  for (int i = top + 1; i <= lua_gettop(L); ++i) {
    if (!out.empty()) out += " ";
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    out += lua_tostring(L, -1);
    lua_pop(L, 1);
  }
  lua_settop(L, top);
  return out;
}
