/*
 * Keeps the script objects of a level and gives each its turn, running its compiled text in the
 * shared Lua state. The factory's pass walks the objects by key; a turn goes through the object's
 * own checks, takes the chunk from the store, calls it and then acts on the result the script left
 * in CurrentScriptOwner. Objects with the same file share one text and one chunk, while variables,
 * sounds and timing belong to the object. An object removed while its turn runs is parked until
 * that turn is over. For saved games, sound states are stored before saving, then sources are
 * recreated and their states restored, in that order.
 */
#include "scripts/ScriptFactory.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <x86intrin.h>

#include "scripts/LevelScripts.h"
#include "base/log/LogMgr.h"
#include "scripts/scripts.h"
#include "core/ConsoleVars.h"
#include "core/DebugQueues.h"
#include "base/files/FileSystem.h"
#include "base/files/ResourceManager.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"
#include "sound/SoundSources.h"
#include "sound/VoiceTable.h"

ScriptRunStats ScriptStats;
bool ScriptChunkCaching = true;

// --- script texts -------------------------------------------------------------

ScriptChunkStore::~ScriptChunkStore() {
  // Registry references can be released only while the Lua state exists, so the state must outlive
  // the store or LuaState must be null by now.
  for (auto& entry : m_chunks) Forget(entry.second);
}

// Puts the entry back to "not compiled yet", which makes the next PushChunk compile its text again
// and also try again after an earlier load error.
void ScriptChunkStore::Forget(Entry& e) {
  if (e.ref >= 0 && LuaState) luaL_unref(LuaState, LUA_REGISTRYINDEX, e.ref);
  e.ref = -2;
  e.loadStatus = 0;
  e.loadError.clear();
}

bool ScriptChunkStore::Load(const std::string& name) {
  if (!LuaState || name.empty()) return false;
  // A stored text is not read again, so a file changed on disk takes effect only through
  // ReloadAll.
  if (m_chunks.count(name)) return true;
  std::string text;
  if (!ReadGameScriptFile(name.c_str(), text)) return false;
  m_chunks[name].text = std::move(text);
  return true;
}

const std::string& ScriptChunkStore::Find(const std::string& name) const {
  auto it = m_chunks.find(name);
  return it == m_chunks.end() ? m_notFound : it->second.text;
}

// The new text is read before the old chunk is dropped, so a file that cannot be read keeps its
// last text and goes on running. Script objects and their variables are not touched.
void ScriptChunkStore::ReloadAll() {
  if (!LuaState) return;
  for (auto& entry : m_chunks) {
    std::string text;
    if (!ReadGameScriptFile(entry.first.c_str(), text)) continue;
    Forget(entry.second);
    entry.second.text = std::move(text);
  }
}

// Leaves exactly one value on the stack in every case: the function on 0, otherwise an error
// message.
int ScriptChunkStore::PushChunk(lua_State* L, const std::string& name) {
  auto it = m_chunks.find(name);
  if (it == m_chunks.end()) {
    lua_pushstring(L, "chunk not found");
    return LUA_ERRSYNTAX;
  }
  Entry& e = it->second;
  if (!ScriptChunkCaching) {
    // luaL_loadbuffer takes bytecode as readily as source, so the text is checked before it gets
    // there.
    if (IsPrecompiledChunk(e.text.data(), e.text.size())) {
      lua_pushstring(L, "precompiled chunks are not accepted");
      return LUA_ERRSYNTAX;
    }
    const std::string chunkName = "@" + name;
    return luaL_loadbuffer(L, e.text.data(), e.text.size(), chunkName.c_str());
  }
  // Both marks together mean "not tried yet". A failed compile sets loadStatus, so a broken text
  // is compiled once and its stored error is given back on later turns.
  if (e.ref == -2 && e.loadStatus == 0) {
    int status;
    if (IsPrecompiledChunk(e.text.data(), e.text.size())) {
      lua_pushstring(L, "precompiled chunks are not accepted");
      status = LUA_ERRSYNTAX;
    } else {
      // Named after its file, so an error message names the file and the line.
      const std::string chunkName = "@" + name;
      status = luaL_loadbuffer(L, e.text.data(), e.text.size(), chunkName.c_str());
    }
    if (status != 0) {
      e.loadStatus = status;
      // The message is copied before the pop, because the pointer belongs to the Lua string on the
      // stack.
      const char* message = lua_tostring(L, -1);
      e.loadError = message ? message : "";
      lua_pop(L, 1);
    } else {
      // luaL_ref pops the function, which is why it is fetched back from the registry below.
      e.ref = luaL_ref(L, LUA_REGISTRYINDEX);
    }
  }
  if (e.loadStatus != 0) {
    lua_pushlstring(L, e.loadError.data(), e.loadError.size());
    return e.loadStatus;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, e.ref);
  return 0;
}

// --- script objects -------------------------------------------------------------

GameScript::GameScript() : file("default") { reserved[0] = reserved[1] = reserved[2] = 0; }

GameScript::GameScript(const std::string& fileName) : file(fileName) {}

namespace {
// The record's source while it exists.
SoundSource* LiveSource(const SoundPtr& sound) {
  // Sources are freed by the sound system, not by the record. Stored pointers must pass this check
  // before use, as one from an older generation may lead to freed memory.
  return sound.generation == SoundSourcesGeneration() ? sound.source : nullptr;
}
}  // namespace

bool GameScript::AddSound(const std::string& name, const std::string& soundFile, float minDistance,
                          float maxDistance, const float position[3]) {
  if (name.empty() || sounds.count(name)) return false;
  // The source is got before the record is made, so a file that fails leaves the name free for
  // another try.
  SoundSource* source = GetSoundSource(soundFile, true, false, true);
  if (!source) return false;
  source->SetPlacement(position, minDistance, maxDistance, 1.0f);
  SoundPtr& sound = sounds[name];
  sound.file = soundFile;
  sound.source = source;
  sound.generation = SoundSourcesGeneration();
  return true;
}

bool GameScript::PlaySound(const std::string& name, int32_t loop, int32_t rewind, const float position[3]) {
  // The name is checked before the sound switch, so an unknown name answers false even while sound
  // is off.
  auto it = name.empty() ? sounds.end() : sounds.find(name);
  if (it == sounds.end()) return false;
  if (!SoundSystemOn()) return true;
  if (SoundSource* source = LiveSource(it->second)) {
    // Only the position is new; the distances are the source's own, fed back unchanged.
    source->SetPlacement(position, source->MinDistance, source->MaxDistance, 1.0f);
    source->Play(loop != 0, rewind != 0, false, true);
  }
  return true;
}

bool GameScript::StopSound(const std::string& name) {
  auto it = name.empty() ? sounds.end() : sounds.find(name);
  if (it == sounds.end()) return false;
  if (!SoundSystemOn()) return true;
  if (SoundSource* source = LiveSource(it->second)) source->Stop();
  return true;
}

void ScriptFactory::StoreAllSoundStates() {
  // Has to come before the copying, since the records take the sources' saved status, position and
  // volume and not the buffers' live values.
  SuspendAllSounds();
  for (auto& entry : m_scripts)
    for (auto& named : entry.second->sounds) {
      SoundPtr& sound = named.second;
      const SoundSource* source = LiveSource(sound);
      // A record without a live source keeps the values it already had.
      if (sound.file.empty() || !source) continue;
      sound.minDistance = source->MinDistance;
      sound.maxDistance = source->MaxDistance;
      for (int k = 0; k < 3; ++k) sound.position[k] = source->Position[k];
      sound.stateFlags = int32_t(source->SavedStatus);
      sound.stateBytes[0] = source->Looping;
      sound.stateBytes[1] = source->KeepAlive;
      sound.playPosition = int32_t(source->SavedPosition);
      sound.volume = source->SavedVolume;
    }
}

// Must run before RestoreAllSoundStates, which skips records that have no source of the current
// generation.
void ScriptFactory::RecreateAllSounds() {
  for (auto& entry : m_scripts)
    for (auto& named : entry.second->sounds) {
      SoundPtr& sound = named.second;
      sound.source = nullptr;
      if (sound.file.empty()) continue;
      sound.source = GetSoundSource(sound.file, true, false, false);
      sound.generation = SoundSourcesGeneration();
      if (sound.source) sound.source->SetPlacement(sound.position, sound.minDistance, sound.maxDistance, 1.0f);
    }
}

void ScriptFactory::RestoreAllSoundStates() {
  for (auto& entry : m_scripts)
    for (auto& named : entry.second->sounds) {
      const SoundPtr& sound = named.second;
      SoundSource* source = LiveSource(sound);
      if (sound.file.empty() || !source) continue;
      source->MinDistance = sound.minDistance;
      source->MaxDistance = sound.maxDistance;
      // The square is stored beside the distance and must change with it: 20 gives 400.
      source->MaxDistanceSquared = sound.maxDistance * sound.maxDistance;
      for (int k = 0; k < 3; ++k) source->Position[k] = sound.position[k];
      source->SavedStatus = uint32_t(sound.stateFlags);
      source->Looping = sound.stateBytes[0];
      source->KeepAlive = sound.stateBytes[1];
      source->SavedPosition = uint32_t(sound.playPosition);
      source->SavedVolume = sound.volume;
      if (!source->Buffer) continue;
      // With bit 0 for playing and bit 2 for looping, flags of 5 start a looping sound, 1 plays it
      // once, and 4 leaves it stopped.
      if (sound.stateFlags & int32_t(dsound::kStatusPlaying))
        source->Buffer->Play((sound.stateFlags & int32_t(dsound::kStatusLooping)) != 0);
      source->Buffer->SetCurrentPosition(uint32_t(sound.playPosition));
      source->Buffer->SetVolume(sound.volume);
    }
}

namespace {

// Whether a person's script may run now; sets the delete flag of a person
// that has burnt away.
bool PersonAllowsRun(GameScript& s) {
  // An owner outside the table or in an empty slot does not hold the script back.
  if (s.ownerId < 0 || s.ownerId >= kPersonTableSize) return true;
  PersonRecord* p = PersonTable[s.ownerId];
  if (!p) return true;
  if (!p->sceneByte164 || !p->sceneByte128) return false;
  // 1 only skips the turn, while 2 marks the object, which the factory erases when its next pass
  // reaches it. Other values let the script run.
  const uint8_t burning = p->ModelInstance ? p->ModelInstance->Burning : 0;
  if (burning == 1) return false;
  if (burning == 2) {
    s.deleteFlag = 1;
    return false;
  }
  return true;
}

}  // namespace

// One turn: the checks come first, then the run, then the exec result. The order matters, since
// the step counter moves on even for a person whose script may not run, while the wait time stands
// still for that person.
void GameScript::Update(float step, ScriptFactory& factory) {
  lua_State* L = LuaState;
  if (!L || !active || cv::scripts_update == 0) return;
  // With updateFrequency 3 the counter goes 0, 1, 2 over two skipped turns and the third one runs.
  // Both 0 and 1 run on every turn.
  if (frameCounter + 1 < updateFrequency) {
    ++frameCounter;
    return;
  }
  frameCounter = 0;
  if (ownerType == kOwnerPerson && !PersonAllowsRun(*this)) return;
  // A wait of 1.0 with steps of 0.5 uses up two turns and the third runs. The counter alone ends
  // the wait; the waiting flag stays set.
  if (waiting && waitCounter > 0.0f) {
    waitCounter -= step;
    return;
  }
  // Script functions learn whose script is running from this global record, so it has to be filled
  // before the call.
  CurrentScriptOwner.ownerType = ownerType;
  CurrentScriptOwner.ownerId = ownerId;
  if (factory.Chunks().Find(file).empty()) {
    ENGINE_LOG(4, "Chunk [%s] not found", file.c_str());
    return;
  }
  // The object may be removed during the run (it then lives until the
  // factory's turn ends), so only copies are used after the call.
  const std::string name = file;
  const int type = ownerType;
  const int id = ownerId;
  {
    LuaStackGuard guard(L);
    const int loadStatus = factory.Chunks().PushChunk(L, name);
    if (loadStatus != 0) {
      // A broken script would fail on every turn, so an error is reported only when its status
      // differs from the last one reported.
      if (loadStatus != lastLoadStatus) {
        ReportLuaError(name.c_str(), type, id, loadStatus);
        lastLoadStatus = loadStatus;
      }
    } else {
      ++ScriptStats.runs[name];
      const int status = lua_pcall(L, 0, LUA_MULTRET, 0);
      if (status != 0) {
        // An error value may be a table or nil, for which lua_tostring gives null, so those draw
        // an empty text. The screen text appears on every failing turn, unlike the report below.
        const int t = lua_type(L, -1);
        DrawScriptText((t == LUA_TSTRING || t == LUA_TNUMBER) ? lua_tostring(L, -1) : "", D3DXVECTOR3(10, 50, 0),
                       0xFFFF0000u, 0);
        if (status != lastRunStatus) {
          ReportLuaError(name.c_str(), type, id, status);
          lastRunStatus = status;
        }
      }
    }
  }
  // The result counts even when the run ended in an error, if the script had set it by then.
  switch (CurrentScriptOwner.execResult) {
    case ResSTOP:
      active = 0;
      break;
    case ResDEL:
      // Only marks the object: erasing it here would destroy it while this method still runs.
      deleteFlag = 1;
      break;
    case ResWait:
      waitCounter = CurrentScriptOwner.waitSeconds;
      waiting = 1;
      break;
    default:
      break;
  }
  // The record is shared by all scripts, so without this reset a script that sets no result would
  // inherit the STOP or DEL of the one before it.
  CurrentScriptOwner.execResult = ResOK;
  CurrentScriptOwner.ownerType = -1;
}

// --- variables ------------------------------------------------------------------

namespace {

// emplace does not overwrite: registering a name with 5 when it holds 3 answers false and keeps 3.
// A script can therefore register its variables at the top on every run without losing their
// values.
bool RegIn(std::map<std::string, float>& vars, const std::string& name, float value) {
  return !name.empty() && vars.emplace(name, value).second;
}
// A name not registered reads as 0 and is not created, so it looks the same as a variable holding
// 0.
float GetIn(const std::map<std::string, float>& vars, const std::string& name) {
  auto it = vars.find(name);
  return it == vars.end() ? 0.0f : it->second;
}
// With add, 3 and a value of 2 give 5; without it the result is 2. Neither way creates a variable.
bool ChangeIn(std::map<std::string, float>& vars, const std::string& name, float value, bool add) {
  auto it = vars.find(name);
  if (name.empty() || it == vars.end()) return false;
  it->second = add ? it->second + value : value;
  return true;
}

}  // namespace

bool GameScript::RegVar(const std::string& name, float value) { return RegIn(variables, name, value); }
float GameScript::GetVar(const std::string& name) const { return GetIn(variables, name); }
bool GameScript::SetVar(const std::string& name, float value) { return ChangeIn(variables, name, value, false); }
bool GameScript::IncVar(const std::string& name, float delta) { return ChangeIn(variables, name, delta, true); }

bool ScriptFactory::RegGlobalVar(const std::string& name, float value) { return RegIn(globalVariables, name, value); }
float ScriptFactory::GetGlobalVar(const std::string& name) const { return GetIn(globalVariables, name); }
bool ScriptFactory::SetGlobalVar(const std::string& name, float value) {
  return ChangeIn(globalVariables, name, value, false);
}
bool ScriptFactory::IncGlobalVar(const std::string& name, float delta) {
  return ChangeIn(globalVariables, name, delta, true);
}

// --- the factory ---------------------------------------------------------------

ScriptFactory::ScriptFactory() { ENGINE_LOG(1, "Creating ScriptFactory"); }

// The chunk store is a member and goes after this body, releasing its references into the Lua
// state.
ScriptFactory::~ScriptFactory() {
  ENGINE_LOG(1, "Destroying ScriptFactory");
  m_cursor = nullptr;
  m_scripts.clear();
  m_retired.clear();
}

// Refuses silently: an empty key, a name without ".script" somewhere in it, a key in use, or a
// text that is missing or empty. A new object is inactive until SetScriptActive is called, and
// that call in turn ignores a key that was refused here.
void ScriptFactory::AddScript(const std::string& key, const std::string& fileName, int ownerType, int ownerId) {
  GetOrCreateLuaState();
  if (key.empty() || fileName.empty() || fileName.find(".script") == std::string::npos) return;
  if (m_scripts.count(key)) return;
  auto script = std::make_unique<GameScript>(fileName);
  script->ownerType = ownerType;
  script->ownerId = ownerId;
  if (!m_chunks.Load(fileName) || m_chunks.Find(fileName).empty()) return;
  m_scripts.emplace(key, std::move(script));
}

GameScript* ScriptFactory::Find(const std::string& key) const {
  auto it = m_scripts.find(key);
  return it == m_scripts.end() ? nullptr : it->second.get();
}

void ScriptFactory::SetScriptActive(const std::string& key, uint8_t flag) {
  if (GameScript* s = Find(key)) s->active = flag;
}

void ScriptFactory::RemoveScript(const std::string& key) {
  auto it = m_scripts.find(key);
  if (it == m_scripts.end()) return;
  // The running object's Update is still on the call stack, so ownership moves aside and Update of
  // the factory frees it after the turn.
  if (it->second.get() == m_cursor) m_retired.push_back(std::move(it->second));
  m_scripts.erase(it);
}

// The running object is parked as in RemoveScript. The stored texts stay, so adding the same files
// again needs no reading.
void ScriptFactory::Clear() {
  for (auto& entry : m_scripts)
    if (entry.second.get() == m_cursor) m_retired.push_back(std::move(entry.second));
  m_scripts.clear();
}

// Serves a pending reload first, so that the pass already runs the new texts, then gives every
// object its turn.
void ScriptFactory::Update(float step) {
  if (cv::scripts_reload == 1) {
    cv::scripts_reload = 0;
    m_chunks.ReloadAll();
  } else if (cv::scripts_reload == 2) {
    cv::scripts_reload = 0;
    RunStartupScript("scripts/startup/startup.script");
  }
  // Only the low 32 bits are kept. The unsigned subtraction below survives one wrap: from
  // 0xFFFFFFF0 to 0x10 gives 32 ticks.
  const uint32_t start = static_cast<uint32_t>(__rdtsc());
  // Visiting by key keeps the pass valid whatever a script adds or removes
  // during its turn; a key added after the current one is visited too.
  auto it = m_scripts.begin();
  while (it != m_scripts.end()) {
    // A copy, because the turn may erase this entry and the key is still needed to find the next
    // one. Keys sort as text, so "nakScript10" comes before "nakScript2".
    const std::string key = it->first;
    GameScript* script = it->second.get();
    if (script->deleteFlag) {
      m_scripts.erase(it);
    } else {
      m_cursor = script;
      script->Update(step, *this);
      // The cursor is cleared before the parked objects are freed, so it never points at a deleted
      // one.
      m_cursor = nullptr;
      m_retired.clear();
    }
    it = m_scripts.upper_bound(key);
  }
  const uint32_t ticks = static_cast<uint32_t>(__rdtsc()) - start;
  if (ticks != 0) {
    ++ScriptStats.updates;
    ScriptStats.tickTotal += static_cast<float>(ticks);
    ScriptStats.averageTicks = ScriptStats.tickTotal / static_cast<float>(ScriptStats.updates);
  }
}

// Returned by reference so that the owner can set and clear the pointer; it is null until then.
ScriptFactory*& ScriptFactorySlot() {
  static ScriptFactory* factory = nullptr;
  return factory;
}

ScriptFactory* GetScriptFactory() { return ScriptFactorySlot(); }

// A null name becomes the empty key, which AddScript refuses, and the call then has no effect.
void ActivateScriptObject(const char* name, int32_t flag) {
  if (ScriptFactory* f = GetScriptFactory()) f->SetScriptActive(name ? name : "", static_cast<uint8_t>(flag));
}
