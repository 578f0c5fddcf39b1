// Scripting costs. (1) A Lua call into a bound engine function taking three
// numbers and a Vec3, through the binding layer and through a hand-written
// lua_CFunction doing the same work, in one state on the same loop; reports
// both times per call and their ratio (goal: at most 1.5). (2) One script
// factory pass over 300 script objects at frequency 1 (time per game step).
#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "scripts/EngineFunctions.h"
#include "base/log/LogMgr.h"
#include "core/LuaBind.h"
#include "scripts/ScriptFactory.h"
#include "scripts/scripts.h"
#include "core/ConsoleVars.h"

namespace {

float g_sink = 0.0f;

// The engine function: three numbers and a vector by reference.
float Weigh(float a, float b, float c, Vec3& v) {
  g_sink += a + b + c + v.x;
  return a * v.x + b * v.y + c * v.z;
}

// The same call written by hand over the C API.
int WeighByHand(lua_State* L) {
  const float a = static_cast<float>(luaL_checknumber(L, 1));
  const float b = static_cast<float>(luaL_checknumber(L, 2));
  const float c = static_cast<float>(luaL_checknumber(L, 3));
  if (!lb::IsObject<Vec3>(L, 4)) return luaL_typerror(L, 4, "Vec3");
  Vec3& v = *lb::ToObject<Vec3>(L, 4);
  lua_pushnumber(L, Weigh(a, b, c, v));
  return 1;
}

double TimeLoop(lua_State* L, const char* function, int calls) {
  const std::string code = std::string("local f, v = ") + function +
                           ", Vec3(1, 2, 3) local s = 0 for i = 1, " + std::to_string(calls) +
                           " do s = s + f(i, 2, 3, v) end return s";
  luaL_loadstring(L, code.c_str());
  const auto t0 = std::chrono::steady_clock::now();
  lua_pcall(L, 0, 1, 0);
  const auto t1 = std::chrono::steady_clock::now();
  lua_pop(L, 1);
  return std::chrono::duration<double>(t1 - t0).count();
}

void BM_BoundCallOverHandWritten(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  RegisterEngineFunctions(L);
  lb::Def<&Weigh>(L, "weigh");
  lua_register(L, "weighByHand", &WeighByHand);
  constexpr int kCalls = 2000000;
  double bound = 0, hand = 0;
  for (auto _ : state) {
    // Alternate the two sides so that neither gains from a warmer machine.
    hand += TimeLoop(L, "weighByHand", kCalls);
    bound += TimeLoop(L, "weigh", kCalls);
  }
  const double n = double(state.iterations()) * kCalls;
  state.counters["bound_ns"] = bound / n * 1e9;
  state.counters["hand_ns"] = hand / n * 1e9;
  state.counters["ratio"] = bound / hand;
  std::printf("bound call / hand-written call time ratio: %.3f (bound %.1f ns, hand-written %.1f ns a call; goal <= 1.5)\n",
              bound / hand, bound / n * 1e9, hand / n * 1e9);
  lua_close(L);
}
BENCHMARK(BM_BoundCallOverHandWritten)->Iterations(3)->Unit(benchmark::kMillisecond);

// A level script of ordinary size: reads and sets game variables, does a
// little vector work through bound functions.
const char kScript[] =
    "local n = getGlobalFlag(10)\n"
    "local p = Vec3(n, 2, 3)\n"
    "local q = p * 2 + Vec3(1, 1, 1)\n"
    "if getLenght(q) > 1000000 then setGlobalFlag(10, 0) else setGlobalFlag(10, n + 1) end\n"
    "local owner = getScriptOwnerID()\n"
    "if owner < 0 then logError('no owner') end\n";

void BM_ScriptFactoryPass(benchmark::State& state) {
  const bool cached = state.range(0) != 0;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "engine_bench_lua";
  std::filesystem::create_directories(dir);
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  constexpr int kScripts = 300;
  for (int i = 0; i < kScripts; ++i) {
    std::ofstream(("s" + std::to_string(i) + ".script").c_str()) << "-- script " << i << "\n" << kScript;
  }
  GetOrCreateLuaState();
  cv::scripts_update = 1;
  {
    ScriptFactory factory;
    for (int i = 0; i < kScripts; ++i) {
      const std::string key = "nakScript" + std::to_string(i);
      factory.AddScript(key, "s" + std::to_string(i) + ".script", 1, i);
      factory.SetScriptActive(key, 1);
    }
    ScriptChunkCaching = cached;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) factory.Update(1.0f / 60.0f);
    const auto t1 = std::chrono::steady_clock::now();
    ScriptChunkCaching = true;
    const double perStep = std::chrono::duration<double>(t1 - t0).count() / double(state.iterations());
    state.counters["us_per_step"] = perStep * 1e6;
    state.counters["pct_of_60Hz_step"] = perStep * 60.0 * 100.0;
  }
  std::filesystem::current_path(saved);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ScriptFactoryPass)->Arg(0)->Arg(1)->ArgName("cached")->Unit(benchmark::kMicrosecond);

}  // namespace
