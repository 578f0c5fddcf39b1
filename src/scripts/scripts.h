// The engine's one Lua 5.1 state and the running of scripts in it: the
// state's creation with its libraries and the engine's bound functions,
// running a script file or a chunk of script text under a protected call,
// the report of a failed load or run, and the record of the script object
// now running (CurrentScriptOwner).
//
// Safety rules of the state: "io" has no popen, io.open/io.lines read only
// inside the game folder and write only inside the user data folder, "debug"
// offers only traceback, dofile/loadfile read through the resource manager
// inside the game folder, and precompiled chunks are refused everywhere.
// Engine-side Lua work runs protected; a panic logs before the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct lua_State;

// ScriptOwnerType values.
enum ScriptOwnerType : int32_t {
  kOwnerNone = -1,
  kOwnerTrigger = 0,
  kOwnerNakModel = 1,
  kOwnerTool = 2,
  kOwnerPerson = 3,
  kOwnerLevel = 10,
};

// ScriptExecResult values (Lua "scriptExecResult").
enum ScriptExecResult : int32_t { ResOK = 0, ResERR = 1, ResSTOP = 2, ResDEL = 3, ResWait = 4 };

// Lua 5.1 status values and the status of a script file that cannot be opened.
constexpr int kLuaFileError = 6;

// The script object now running.
struct CurrentScriptOwnerRecord {
  int32_t ownerType = -1;
  int32_t ownerId = -1;
  int32_t execResult = -1;
  float waitSeconds = 0.0f;
};
extern CurrentScriptOwnerRecord CurrentScriptOwner;

// The state, null until created; it lives until the program ends.
extern lua_State* LuaState;

// A new state with its libraries and every registration module; null when
// it cannot be allocated. Callers store it in LuaState.
lua_State* CreateLuaState();
// LuaState, created on first use (null only when allocation fails).
lua_State* GetOrCreateLuaState();
// The modules of the script API above the runtime, bound at start-up: the
// engine functions, run first when a state is made (before the physics
// module), and the entities' module, run last. An unbound module leaves its
// functions out of the state.
struct ScriptModules {
  void (*engineFunctions)(lua_State* L) = nullptr;
  void (*entities)(lua_State* L) = nullptr;
};
void SetScriptModules(const ScriptModules& modules);

// Restores the stack top it found when it goes (error values and results of
// a run never pile up from run to run).
class LuaStackGuard {
 public:
  explicit LuaStackGuard(lua_State* L);
  ~LuaStackGuard();
  LuaStackGuard(const LuaStackGuard&) = delete;
  LuaStackGuard& operator=(const LuaStackGuard&) = delete;

 private:
  lua_State* m_L;
  int m_top;
};

// 0 success, 6 the file cannot be opened (or its name leaves the game
// folder), otherwise the Lua status of the failed load or call. The file is
// read through the resource manager and loaded as a string chunk. On a
// failure the error value is left on top of the stack for ReportLuaError;
// callers restore the stack with a LuaStackGuard.
int RunScriptFile(lua_State* L, const char* name);
// Loads a text (its stored length, no chunk name) and calls it protected
// with all results kept; the status (0 success). A precompiled chunk is
// refused with status 3. Stack rule as RunScriptFile.
int RunLuaText(lua_State* L, const char* text, size_t length);
// Runs a chunk of script text on behalf of an owner (animation commands,
// crack scripts): the owner is set for the run and a failure is reported.
// Nothing happens without a Lua state.
void RunScriptChunk(const std::string& code, int ownerType, int ownerIndex);

// Writes the two log rows (and the two debug-mode-3 screen texts) of a
// failed load or run; nothing without a state or for a status outside 2..6.
// The error description is the top of the stack (read, not removed).
void ReportLuaError(const char* scriptName, int ownerType, int ownerId, int status);

// A whole script file through the resource manager; false when the name
// leaves the game folder or the file cannot be opened.
bool ReadGameScriptFile(const char* name, std::string& text);

// The text of a precompiled chunk starts with the escape byte.
bool IsPrecompiledChunk(const char* text, size_t length);
