// A table-returning script query over 64 persons: getAllPersonInZone called
// from Lua, its hits left in "personsTable" (goal: under 50 microseconds a
// call). The bound call against a hand-written C function is measured in
// lua_scripts.cpp.
#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "LUA/EngineFunctions.h"
#include "persons/PersonTable.h"

namespace {

void BM_PersonsInZoneQuery(benchmark::State& state) {
  for (int i = 0; i < 64; ++i) {
    PersonRecord* p = AllocatePersonSlot(i);
    p->position[0] = float(i % 8) * 100.0f, p->position[2] = float(i / 8) * 100.0f;
    p->inUse = p->sceneByte128 = p->sceneByte164 = 1;
  }
  PersonCount = 64;
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  RegisterEngineFunctions(L);
  // 48 of the 64 persons are in the zone.
  luaL_loadstring(L, "local c = Vec3(350, 0, 150) return function() return getAllPersonInZone(c, 360) end");
  lua_call(L, 0, 1);
  const int query = luaL_ref(L, LUA_REGISTRYINDEX);
  int hits = 0;
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, query);
    lua_call(L, 0, 1);
    hits = static_cast<int>(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  state.counters["hits"] = hits;
  lua_close(L);
  ReleasePersonTable();
  PersonCount = 0;
}
BENCHMARK(BM_PersonsInZoneQuery)->Unit(benchmark::kMicrosecond);

}  // namespace
