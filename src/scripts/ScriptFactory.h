// The script factory: one script object (GameScript) per owner (the level,
// a level object, a trigger, a person), the store of script texts, and the
// per-step pass that runs every active script object every N steps with its
// exec result (keep running, stop, delete, wait). Also the run statistics
// that outlive the factory.
//
// A script object removed or replaced during its own run lives until its
// turn ends; the cursor of the running script is cleared after every turn,
// so per-script functions called outside a run see no script.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

struct lua_State;
class ScriptFactory;
class SoundSource;

// A script object's named 3D sound. The source belongs to the sound system
// and is not saved (it is used only while the sound system's generation is
// the one it was got under: freeing the sources ends it); the rest is what a saved game keeps of it (filled just
// before saving): distances, position, the buffer's status bits (bit 0
// playing, bit 2 looping; -1 until first saved), the source's looping and
// keep-alive bytes, the play position and the volume (hundredths of a dB).
struct SoundPtr {
  std::string file;
  SoundSource* source = nullptr;
  uint32_t generation = 0;
  float minDistance = 0.0f, maxDistance = 0.0f;
  float position[3] = {0.0f, 0.0f, 0.0f};
  int32_t stateFlags = -1;
  uint8_t stateBytes[2] = {0, 0};
  int32_t playPosition = 0;
  int32_t volume = 0;
};

class GameScript {
 public:
  // The object made when loading a saved game: named "default", all bytes 0.
  GameScript();
  explicit GameScript(const std::string& fileName);

  // One turn (step time in seconds).
  void Update(float step, ScriptFactory& factory);

  // Per-script variables: false for an empty name, a registered name (Reg)
  // or a name not registered (Set, Inc); Get gives 0 for those.
  bool RegVar(const std::string& name, float value);
  float GetVar(const std::string& name) const;
  bool SetVar(const std::string& name, float value);
  bool IncVar(const std::string& name, float delta);

  // Named sounds: false for an empty name or, when adding, a name in use or
  // a file that gives no sound source; when playing or stopping, a name not
  // added. While sound is off, play and stop do nothing and answer true.
  bool AddSound(const std::string& name, const std::string& soundFile, float minDistance, float maxDistance,
                const float position[3]);
  bool PlaySound(const std::string& name, int32_t loop, int32_t rewind, const float position[3]);
  bool StopSound(const std::string& name);

  std::string file;
  uint8_t reserved[3] = {0, 0, 1};
  uint8_t active = 0;
  uint8_t deleteFlag = 0;
  int32_t ownerType = -1;
  int32_t ownerId = -1;
  int32_t lastLoadStatus = 0;
  int32_t lastRunStatus = 0;
  std::map<std::string, float> variables;
  uint8_t waiting = 0;
  float waitCounter = 0.0f;
  uint8_t frameCounter = 0;
  uint8_t updateFrequency = 1;
  std::map<std::string, SoundPtr> sounds;
};

// Script texts by file name, and per text its compiled chunk (a chunk is
// compiled once per text; each run executes its top level anew).
class ScriptChunkStore {
 public:
  ScriptChunkStore() = default;
  ~ScriptChunkStore();
  ScriptChunkStore(const ScriptChunkStore&) = delete;
  ScriptChunkStore& operator=(const ScriptChunkStore&) = delete;

  bool Load(const std::string& name);
  // The stored text, or the empty not-found text.
  const std::string& Find(const std::string& name) const;
  void ReloadAll();
  // Pushes the compiled chunk of a stored text and returns 0, or pushes the
  // load error and returns the load status. Precompiled texts are refused.
  int PushChunk(lua_State* L, const std::string& name);

 private:
  struct Entry {
    std::string text;
    int ref = -2;  // registry reference of the compiled chunk, -2 none yet
    int loadStatus = 0;
    std::string loadError;
  };
  void Forget(Entry& e);
  std::map<std::string, Entry> m_chunks;
  std::string m_notFound;
};

class ScriptFactory {
 public:
  ScriptFactory();
  ~ScriptFactory();
  ScriptFactory(const ScriptFactory&) = delete;
  ScriptFactory& operator=(const ScriptFactory&) = delete;

  void AddScript(const std::string& key, const std::string& fileName, int ownerType, int ownerId);
  void SetScriptActive(const std::string& key, uint8_t flag);
  void RemoveScript(const std::string& key);
  void Clear();
  void Update(float step);
  // The script object whose turn is running, null outside a turn.
  GameScript* GetCurrentScript() const { return m_cursor; }
  GameScript* Find(const std::string& key) const;
  size_t Count() const { return m_scripts.size(); }
  const std::map<std::string, std::unique_ptr<GameScript>>& Scripts() const { return m_scripts; }

  ScriptChunkStore& Chunks() { return m_chunks; }

  // Global variables, with the rules of the per-script ones.
  bool RegGlobalVar(const std::string& name, float value);
  float GetGlobalVar(const std::string& name) const;
  bool SetGlobalVar(const std::string& name, float value);
  bool IncGlobalVar(const std::string& name, float delta);
  std::map<std::string, float> globalVariables;

  // The script sounds around a saved game, every script object in key
  // order: their sources' state copied into the records before saving; after
  // loading, a source got again for each record and its state put back (a
  // sound that was playing plays on from its position).
  void StoreAllSoundStates();
  void RecreateAllSounds();
  void RestoreAllSoundStates();

  // The saved game's ".sfsav" (scripts/ScriptFactorySave.cpp): every script
  // object with its flags, owner, variables and timing, then the global
  // variables. A refused file (logged with `source`) changes nothing; a
  // loaded one replaces the script objects and reads their files again.
  bool Save(std::ostream& out);
  bool Load(std::istream& in, const std::string& source);

 private:
  ScriptChunkStore m_chunks;
  std::map<std::string, std::unique_ptr<GameScript>> m_scripts;
  GameScript* m_cursor = nullptr;
  // Objects removed during their own turn, freed when the turn ends.
  std::vector<std::unique_ptr<GameScript>> m_retired;
};

// The game object's script factory, null outside a level.
ScriptFactory* GetScriptFactory();
// Where the game object keeps it (made by its Init, deleted by its Release).
ScriptFactory*& ScriptFactorySlot();
// Activates the script object under the key (trigger action 117).
void ActivateScriptObject(const char* name, int32_t flag);

// Run statistics for the whole program.
struct ScriptRunStats {
  std::map<std::string, int32_t> runs;  // script file name to runs whose chunk loaded
  uint32_t updates = 0;
  float tickTotal = 0.0f;
  float averageTicks = 0.0f;
};
extern ScriptRunStats ScriptStats;

// Whether compiled chunks are kept per text (on); off compiles the text at
// every turn (the benchmark compares both).
extern bool ScriptChunkCaching;
