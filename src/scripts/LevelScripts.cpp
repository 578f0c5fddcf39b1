/*
 * Ties script files to the things of a level and makes their script objects in the factory at
 * level start. Script objects are found by text keys built from a prefix and a row number, so the
 * code that adds an object and the code that later activates or removes it must build the same
 * key. The level objects' file names sit in a table beside the rows, which a level start empties
 * and a bind call fills. The start-up script takes another path: it runs once, and its globals are
 * collected first and copied into the settings afterwards.
 */
#include "scripts/LevelScripts.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/log/LogMgr.h"
#include "core/LuaBind.h"
#include "scripts/ScriptFactory.h"
#include "scripts/scripts.h"
#include "physics/Physics.h"
#include "core/ConsoleVars.h"
#include "scene/SceneSetup.h"
#include "persons/PersonTable.h"
#include "world/LevelTrigger.h"
#include "world/NakModel.h"

namespace {
// The level objects' script names by row; the scene records of this build
// carry none, so each level starts without any.
std::vector<std::string> g_nakScripts;
}  // namespace

// The pointer leads into the name table, so it holds only until that row is bound again or the
// table is resized or reset.
const char* NakModelScriptFile(int index) {
  return index >= 0 && static_cast<size_t>(index) < g_nakScripts.size() ? g_nakScripts[index].c_str() : "";
}
std::string PersonScriptFile(int index) {
  const PersonRecord* p = index >= 0 && index < kPersonTableSize ? PersonTable[index] : nullptr;
  // The field comes from the scene file: it need not end in a zero.
  return p ? std::string(p->scriptFile, strnlen(p->scriptFile, sizeof p->scriptFile)) : std::string();
}

// A row gets a script only while it is active and its model is ready. The result counts the rows
// that took the name, even where the factory refused to make an object.
int32_t bindScriptToAnyGameObject(int32_t ownerType, const std::string& objectName, const std::string& scriptFile) {
  if (objectName.empty() || scriptFile.empty() || ownerType != kOwnerNakModel) return 0;
  std::string wanted = objectName;
  for (char& c : wanted) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ScriptFactory* factory = GetScriptFactory();
  int32_t count = 0;
  char key[64];
  for (uint32_t i = 0; i < NakModels.count && i < NakModels.rows.size(); ++i) {
    const NakModel& row = NakModels.rows[i];
    if (!row.active || !row.modelReady) continue;
    std::string model(row.modelFile, strnlen(row.modelFile, sizeof row.modelFile));
    // For example, "Props\Box.NAK" becomes "props/box.nak" before the comparison.
    for (char& c : model) c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (model != wanted) continue;
    // The table must reach row i before it is indexed, also when rows were added after the level
    // start.
    if (g_nakScripts.size() < NakModels.count) g_nakScripts.resize(NakModels.count);
    std::snprintf(key, sizeof key, "nakScript%u", i);
    // AddScript ignores a key that is in use, so the earlier object has to go first or the new
    // file would not take effect.
    if (!g_nakScripts[i].empty() && factory) factory->RemoveScript(key);
    g_nakScripts[i] = scriptFile.substr(0, 63);
    if (factory) {
      factory->AddScript(key, g_nakScripts[i], kOwnerNakModel, static_cast<int>(i));
      factory->SetScriptActive(key, 1);
    }
    ++count;
  }
  if (count > 0)
    LogWrite(2, LogFormat("Script [%s] binded to %d object [%s]", scriptFile.c_str(), count, objectName.c_str()),
             nullptr, 0, false);
  return count;
}

void LoadLevelScripts() {
  // Names are dropped before anything else, because they are kept by row number and would
  // otherwise pass to the next level's objects.
  g_nakScripts.assign(NakModels.count, std::string());
  BuildLevelPhysicsActors();
  ENGINE_LOG(1, "loadRigidEmittersInfo");
  ScriptFactory* factory = GetScriptFactory();
  // Without a factory the physics actors are still built; only the script objects are left out.
  if (!factory) return;
  char key[64];
  // The key becomes "Scripts/Run/run0", which is not the name of the file it runs.
  std::snprintf(key, sizeof key, "Scripts/Run/run%d", 0);
  factory->AddScript(key, "Scripts/Run/run.script", kOwnerLevel, 0);
  factory->SetScriptActive(key, 1);
  for (uint32_t i = 0; i < NakModels.count && i < NakModels.rows.size(); ++i) {
    const NakModel& row = NakModels.rows[i];
    const char* file = NakModelScriptFile(static_cast<int>(i));
    if (!row.active || !row.modelReady || !file[0]) continue;
    std::snprintf(key, sizeof key, "nakScript%u", i);
    factory->AddScript(key, file, kOwnerNakModel, static_cast<int>(i));
    factory->SetScriptActive(key, 1);
  }
  // Trigger objects are added but not activated, so they stay idle until something sets
  // "triggerScript<i>" active.
  for (size_t i = 0; i < TriggerTable.size(); ++i) {
    const LevelTrigger& trigger = TriggerTable[i];
    if (!trigger.scriptFile[0]) continue;
    std::snprintf(key, sizeof key, "triggerScript%zu", i);
    std::string file(trigger.scriptFile, strnlen(trigger.scriptFile, sizeof trigger.scriptFile));
    factory->AddScript(key, file, kOwnerTrigger, static_cast<int>(i));
  }
  for (int i = 0; i < PersonCount && i < kPersonTableSize; ++i) {
    const PersonRecord* p = PersonTable[i];
    if (!p || !p->inUse) continue;
    // The spelling "personrScript" is part of the key; any lookup has to use it unchanged. A
    // person with an empty file name gets no object, and the activation then finds nothing.
    std::snprintf(key, sizeof key, "personrScript%d", i);
    factory->AddScript(key, PersonScriptFile(i), kOwnerPerson, i);
    factory->SetScriptActive(key, 1);
  }
}

namespace {

// Each value counts only when its flag is set, so a global the script leaves out keeps its setting
// as it was.
struct StartupGlobals {
  bool god = false, disableAi = false, debug = false, speed = false, fps = false, wide = false, mainHeroGrenade = false,
       grenade = false;
  double vGod = 0, vDisableAi = 0, vDebug = 0, vSpeed = 0, vFps = 0, vWide = 0, vMainHeroGrenade = 0, vGrenade = 0;
};

// Leaves the Lua stack as it found it. A missing or non-numeric global touches neither output.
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
  // lua_cpcall hands its pointer over as a light userdata, the only argument on the stack.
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
  // Values are gathered in g before a setting changes, so an error while reading leaves all the
  // settings alone.
  if (lua_cpcall(L, &ReadStartupGlobals, &g) != 0) return;
  if (g.god) cv::god = static_cast<uint8_t>(Int(g.vGod));
  if (g.disableAi) cv::disable_ai = Int(g.vDisableAi);
  if (g.debug) cv::debug = static_cast<uint8_t>(Int(g.vDebug));
  // One global feeds two settings: speed = 1.5 gives a factor of 1.5 and a console value of 150.
  if (g.speed) {
    GameSpeedFactor = static_cast<float>(g.vSpeed);
    cv::speed = Int(g.vSpeed * 100.0);
  }
  if (g.fps) cv::fps = static_cast<uint8_t>(Int(g.vFps));
  if (g.wide) cv::wide = static_cast<uint8_t>(Int(g.vWide));
  if (g.mainHeroGrenade) MainHeroGrenadeToolNumber = Int(g.vMainHeroGrenade);
  if (g.grenade) GrenadeToolNumber = Int(g.vGrenade);
}

// Does nothing when no Lua state exists yet, unlike the start-up script, which creates one. An
// error in the file is reported here and not raised again.
void dofileres(const std::string& name) {
  lua_State* L = LuaState;
  if (!L) return;
  LuaStackGuard guard(L);
  const int status = RunScriptFile(L, name.c_str());
  if (status != 0) ReportLuaError(name.c_str(), 0, 0, status);
}
