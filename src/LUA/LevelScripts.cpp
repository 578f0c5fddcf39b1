/*
 * Connects a level's data to the script runtime. LoadLevelScripts builds the physics actors, then
 * registers scripts for the level, its objects, triggers and persons with the script factory, each
 * under a key that carries its index. RunStartupScript runs a file and copies chosen Lua globals
 * into console variables and the grenade tool numbers. dofileres runs a file in an existing state
 * and copies nothing back.
 */
#include "LUA/LevelScripts.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstdio>

#include "LUA/LogMgr.h"
#include "LUA/LuaBind.h"
#include "LUA/ScriptFactory.h"
#include "LUA/scripts.h"
#include "PhysX/Physics.h"
#include "core/ConsoleVars.h"
#include "persons/PersonTable.h"
#include "world/LevelTrigger.h"
#include "world/NakModel.h"

// Both numbers keep their value when the startup script sets no global of that name.
int32_t MainHeroGrenadeToolNum = 0;
int32_t GrenadeToolNum = 0;

// The level-object and person records of this build do not carry a script
// file name yet; no object or person gets a script object until they do.
const char* NakModelScriptFile(int) { return ""; }
const char* PersonScriptFile(int) { return ""; }

void LoadLevelScripts() {
  BuildLevelPhysicsActors();
  ENGINE_LOG(1, "loadRigidEmittersInfo");
  ScriptFactory* factory = GetScriptFactory();
  // The physics actors are built by now, so a missing factory costs the level its scripts but not
  // its physics.
  if (!factory) return;
  char key[64];
  std::snprintf(key, sizeof key, "Scripts/Run/run%d", 0);
  factory->AddScript(key, "Scripts/Run/run.script", kOwnerLevel, 0);
  factory->SetScriptActive(key, 1);
  // Stops at the smaller of the two sizes, so a count larger than the table reads no row past its
  // end.
  for (uint32_t i = 0; i < NakModels.count && i < NakModels.rows.size(); ++i) {
    const NakModel& row = NakModels.rows[i];
    const char* file = NakModelScriptFile(static_cast<int>(i));
    if (!row.active || !row.modelReady || !file[0]) continue;
    std::snprintf(key, sizeof key, "nakScript%u", i);
    factory->AddScript(key, file, kOwnerNakModel, static_cast<int>(i));
    factory->SetScriptActive(key, 1);
  }
  // Trigger scripts are added but not set active here, unlike the scripts of the level, objects
  // and persons.
  for (size_t i = 0; i < TriggerTable.size(); ++i) {
    const LevelTrigger& trigger = TriggerTable[i];
    if (!trigger.scriptFile[0]) continue;
    std::snprintf(key, sizeof key, "triggerScript%zu", i);
    // The length is bounded by the field, which may be filled to its end without a terminating
    // zero.
    std::string file(trigger.scriptFile, strnlen(trigger.scriptFile, sizeof trigger.scriptFile));
    factory->AddScript(key, file, kOwnerTrigger, static_cast<int>(i));
  }
  for (int i = 0; i < PersonCount && i < kPersonTableSize; ++i) {
    const PersonRecord* p = PersonTable[i];
    if (!p || !p->inUse) continue;
    std::snprintf(key, sizeof key, "personrScript%d", i);
    factory->AddScript(key, PersonScriptFile(i), kOwnerPerson, i);
    factory->SetScriptActive(key, 1);
  }
}

namespace {

// One flag and one value for each global. The flag tells a global set to 0 from one that is not
// there, which must leave its console variable alone.
struct StartupGlobals {
  bool god = false, disableAi = false, debug = false, speed = false, fps = false, wide = false, mainHeroGrenade = false,
       grenade = false;
  double vGod = 0, vDisableAi = 0, vDebug = 0, vSpeed = 0, vFps = 0, vWide = 0, vMainHeroGrenade = 0, vGrenade = 0;
};

// Pops the value it pushed in either case, so the stack is level again for the next read.
void ReadGlobal(lua_State* L, const char* name, bool& present, double& value) {
  lua_getglobal(L, name);
  // A number, or a text that converts to one.
  if (lua_isnumber(L, -1)) {
    present = true;
    value = lua_tonumber(L, -1);
  }
  lua_pop(L, 1);
}

// Reads the globals inside a protected call (a failure cannot end the program).
int ReadStartupGlobals(lua_State* L) {
  // lua_cpcall passes its pointer argument as a light userdata, the one value on the stack.
  auto* g = static_cast<StartupGlobals*>(lua_touserdata(L, 1));
  ReadGlobal(L, "god", g->god, g->vGod);
  ReadGlobal(L, "disable_ai", g->disableAi, g->vDisableAi);
  ReadGlobal(L, "debug", g->debug, g->vDebug);
  ReadGlobal(L, "speed", g->speed, g->vSpeed);
  ReadGlobal(L, "fps", g->fps, g->vFps);
  ReadGlobal(L, "wide", g->wide, g->vWide);
  ReadGlobal(L, "MainHeroGrenadeToolNum", g->mainHeroGrenade, g->vMainHeroGrenade);
  ReadGlobal(L, "GrenadeToolNum", g->grenade, g->vGrenade);
  return 0;
}

int32_t Int(double v) { return lb::ToInt(v); }

}  // namespace

void RunStartupScript(const char* name) {
  lua_State* L = GetOrCreateLuaState();
  if (!L || !name || !name[0]) return;
  LuaStackGuard guard(L);
  const int status = RunScriptFile(L, name);
  if (status != 0) {
    ReportLuaError(name, -1, -1, status);
    return;
  }
  StartupGlobals g;
  // Values are collected first and applied after the protected call, so an error while reading
  // changes no setting.
  if (lua_cpcall(L, &ReadStartupGlobals, &g) != 0) return;
  if (g.god) cv::god = static_cast<uint8_t>(Int(g.vGod));
  if (g.disableAi) cv::disable_ai = Int(g.vDisableAi);
  if (g.debug) cv::debug = static_cast<uint8_t>(Int(g.vDebug));
  if (g.speed) {
    GameSpeedFactor = static_cast<float>(g.vSpeed);
    // The console variable holds percent, the factor a plain ratio: speed = 1.5 gives a factor of
    // 1.5 and a cv::speed of 150.
    cv::speed = Int(g.vSpeed * 100.0);
  }
  if (g.fps) cv::fps = static_cast<uint8_t>(Int(g.vFps));
  if (g.wide) cv::wide = static_cast<uint8_t>(Int(g.vWide));
  if (g.mainHeroGrenade) MainHeroGrenadeToolNum = Int(g.vMainHeroGrenade);
  if (g.grenade) GrenadeToolNum = Int(g.vGrenade);
}

void dofileres(const std::string& name) {
  // Takes the existing state and does not create one, so before the runtime is up the call does
  // nothing.
  lua_State* L = LuaState;
  if (!L) return;
  LuaStackGuard guard(L);
  const int status = RunScriptFile(L, name.c_str());
  if (status != 0) ReportLuaError(name.c_str(), 0, 0, status);
}
