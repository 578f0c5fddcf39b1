/*
 * Builds a Lua state whose file, loader and debug entries are replaced by confined ones, then runs
 * script text in it and logs failures. CreateLuaState does the set-up inside OpenState: libraries
 * first, replacements next, bound modules after them. A failed load or call leaves its error value
 * on top of the stack, where ReportLuaError reads it, so reporting must come before the stack is
 * restored. RunScriptChunk shows that order on the shared LuaState and sets CurrentScriptOwner for
 * the run.
 */
#include "scripts/scripts.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstring>

#include "base/log/LogMgr.h"
#include "physics/scripts/PhysXScripts.h"
#include "core/DebugQueues.h"
#include "base/files/FileSystem.h"
#include "base/files/ResourceManager.h"
#include "base/files/UserDataFolder.h"

CurrentScriptOwnerRecord CurrentScriptOwner;
lua_State* LuaState = nullptr;

namespace {
// Read only in OpenState, so modules set after a state exists add nothing to it.
ScriptModules g_modules;
}  // namespace

void SetScriptModules(const ScriptModules& modules) { g_modules = modules; }

LuaStackGuard::LuaStackGuard(lua_State* L) : m_L(L), m_top(L ? lua_gettop(L) : 0) {}
LuaStackGuard::~LuaStackGuard() {
  if (m_L) lua_settop(m_L, m_top);
}

bool IsPrecompiledChunk(const char* text, size_t length) { return length > 0 && text[0] == LUA_SIGNATURE[0]; }

bool ReadGameScriptFile(const char* name, std::string& text) {
  char confined[kMaxFileNameLength + 1];
  if (!name || !NormalizeConfinedPath(name, confined, sizeof(confined))) return false;
  ResourceManager* rm = GetResourceManager();
  if (!rm) return false;
  ResourceFile* file = rm->Open(confined);
  if (!file) return false;
  // The buffer gets the file's full size, then shrinks to the bytes really read, so a short read
  // leaves no zero padding.
  text.assign(file->GetSize(), '\0');
  const size_t got = text.empty() ? 0 : file->Read(&text[0], 1, text.size());
  text.resize(got);
  ResourceManager::Close(file);
  return true;
}

namespace {

int Panic(lua_State* L) {
  const char* message = lua_tostring(L, -1);
  LogWrite(4, LogFormat("Lua panic: unprotected error (%s)", message ? message : "no message"), "scripts/scripts", 0);
  return 0;  // the library then ends the process
}

// --- the confined library entries ------------------------------------------

// loadstring(text [, name]) without precompiled chunks.
int SafeLoadString(lua_State* L) {
  size_t n = 0;
  const char* s = luaL_checklstring(L, 1, &n);
  const char* chunkName = luaL_optstring(L, 2, s);
  // luaL_loadbuffer in Lua 5.1 takes source and precompiled code alike, so the test has to come
  // before it.
  if (IsPrecompiledChunk(s, n)) {
    lua_pushnil(L);
    lua_pushstring(L, "precompiled chunks are not accepted");
    return 2;
  }
  if (luaL_loadbuffer(L, s, n, chunkName) == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

// loadfile(name): through the resource manager, inside the game folder.
int SafeLoadFile(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  bool loaded = false;
  bool refused = false;
  {
    // The block ends the string's life before lua_pushfstring below, since a Lua error raised
    // there may jump out without running destructors.
    std::string text;
    if (ReadGameScriptFile(name, text)) {
      if (IsPrecompiledChunk(text.data(), text.size()))
        refused = true;
      else
        loaded = luaL_loadbuffer(L, text.data(), text.size(), name) == 0;
      if (!loaded && !refused) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
      }
    }
  }
  if (loaded) return 1;
  lua_pushnil(L);
  lua_pushfstring(L, refused ? "cannot load %s: precompiled chunk" : "cannot open %s", name);
  return 2;
}

int SafeDoFile(lua_State* L) {
  const int base = lua_gettop(L);
  lua_pushcfunction(L, &SafeLoadFile);
  lua_pushvalue(L, 1);
  // Success gives the chunk and a filler nil, failure gives nil and the message. So nil in the
  // lower slot means failure, with the message already on top for lua_error; otherwise the pop
  // removes the filler.
  lua_call(L, 1, 2);
  if (lua_isnil(L, -2)) return lua_error(L);
  lua_pop(L, 1);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - base;
}

// The confined form of a script-chosen path: reads stay in the game folder,
// writes go to the user data folder. False for a refused name.
bool ConfinePath(const char* name, bool write, std::string& out) {
  char confined[kMaxFileNameLength + 1];
  if (!name || !NormalizeConfinedPath(name, confined, sizeof(confined))) return false;
  // Without a user folder a script writes nowhere.
  if (write && GetUserDataFolder().empty()) return false;
  // The two parts are joined with no separator, so the folder text must end with its own.
  out = write ? GetUserDataFolder() + confined : std::string(confined);
  return true;
}

// io.open(name [, mode]) over the library's own opener (upvalue 1).
int SafeIoOpen(lua_State* L) {
  const int base = lua_gettop(L);
  const char* name = luaL_checkstring(L, 1);
  const char* mode = luaL_optstring(L, 2, "r");
  // Any w, a or + counts as writing: "r+" goes to the user folder, "rb" to the game folder. A
  // plain "r" does not look in the user folder, even for a file the script wrote.
  const bool write = std::strpbrk(mode, "wa+") != nullptr;
  bool ok = false;
  {
    std::string path;
    ok = ConfinePath(name, write, path);
    if (ok) {
      lua_pushvalue(L, lua_upvalueindex(1));
      lua_pushlstring(L, path.data(), path.size());
      lua_pushstring(L, mode);
    }
  }
  if (!ok) {
    lua_pushnil(L);
    lua_pushfstring(L, "%s: path refused", name);
    return 2;
  }
  lua_call(L, 2, LUA_MULTRET);
  return lua_gettop(L) - base;
}

// io.lines([name]) with a name read inside the game folder.
int SafeIoLines(lua_State* L) {
  if (lua_isnoneornil(L, 1)) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_call(L, 0, 1);
    return 1;
  }
  const char* name = luaL_checkstring(L, 1);
  bool ok = false;
  {
    std::string path;
    ok = ConfinePath(name, false, path);
    if (ok) {
      lua_pushvalue(L, lua_upvalueindex(1));
      lua_pushlstring(L, path.data(), path.size());
    }
  }
  // A refusal raises an error, because a for loop given nil would try to call it as its iterator.
  if (!ok) return luaL_error(L, "%s: path refused", name);
  lua_call(L, 1, 1);
  return 1;
}

// io.input/io.output take open files only (a name would bypass the rules).
int SafeIoRedirect(lua_State* L) {
  if (lua_type(L, 1) == LUA_TSTRING) return luaL_error(L, "open the file with io.open first");
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  return 1;
}

// Expects the io table on top of the stack and leaves it there. The library's function becomes
// upvalue 1, so the wrapper still reaches it after the field is overwritten.
void WrapIo(lua_State* L, const char* field, lua_CFunction wrapper) {
  lua_getfield(L, -1, field);
  lua_pushcclosure(L, wrapper, 1);
  lua_setfield(L, -2, field);
}

// Loads a text made by engine code; a load that redefines "load" keeps its
// reader form but goes through the checked loadstring.
const char kPrelude[] =
    "local loadstring, concat = loadstring, table.concat\n"
    "load = function(reader, name)\n"
    "  local parts = {}\n"
    "  while true do\n"
    "    local p = reader()\n"
    "    if p == nil or p == '' then break end\n"
    "    if type(p) ~= 'string' then return nil, 'reader function must return a string' end\n"
    "    parts[#parts + 1] = p\n"
    "  end\n"
    "  return loadstring(concat(parts), name or '=(load)')\n"
    "end\n";

// Runs inside lua_cpcall, so an error raised here becomes a status in CreateLuaState. The
// replacements need the opened libraries, and the modules run once the globals are finished. The
// os and package libraries are not in the list, so scripts do not get them from here.
int OpenState(lua_State* L) {
  static const luaL_Reg kLibs[] = {{"", luaopen_base},
                                   {LUA_TABLIBNAME, luaopen_table},
                                   {LUA_IOLIBNAME, luaopen_io},
                                   {LUA_STRLIBNAME, luaopen_string},
                                   {LUA_MATHLIBNAME, luaopen_math},
                                   {LUA_DBLIBNAME, luaopen_debug}};
  for (const luaL_Reg& lib : kLibs) {
    lua_pushcfunction(L, lib.func);
    lua_pushstring(L, lib.name);
    lua_call(L, 1, 0);
  }
  // io without popen, its file names confined
  lua_getglobal(L, "io");
  lua_pushnil(L);
  lua_setfield(L, -2, "popen");
  WrapIo(L, "open", &SafeIoOpen);
  WrapIo(L, "lines", &SafeIoLines);
  WrapIo(L, "input", &SafeIoRedirect);
  WrapIo(L, "output", &SafeIoRedirect);
  lua_pop(L, 1);
  // debug reduced to traceback
  lua_getglobal(L, "debug");
  lua_getfield(L, -1, "traceback");
  // The new table slides under the traceback function, so setfield finds the function on top; the
  // last pop drops the old table.
  lua_newtable(L);
  lua_insert(L, -2);
  lua_setfield(L, -2, "traceback");
  lua_setglobal(L, "debug");
  lua_pop(L, 1);
  // base loaders: no precompiled chunks, files through the game folder
  lua_register(L, "loadstring", &SafeLoadString);
  lua_register(L, "loadfile", &SafeLoadFile);
  lua_register(L, "dofile", &SafeDoFile);
  // The prelude captures loadstring in a local when it runs, so the checked version must already
  // be registered, or load would keep using the library's own.
  if (luaL_loadbuffer(L, kPrelude, sizeof(kPrelude) - 1, "=prelude") != 0) return lua_error(L);
  lua_call(L, 0, 0);
  if (g_modules.engineFunctions) g_modules.engineFunctions(L);
  RegisterPhysicsScriptFunctions(L);
  if (g_modules.entities) g_modules.entities(L);
  return 0;
}

}  // namespace

lua_State* CreateLuaState() {
  lua_State* L = luaL_newstate();
  if (!L) return nullptr;
  lua_atpanic(L, &Panic);
  // A raised error comes back as a status here instead of reaching Panic, which would end the
  // process.
  if (lua_cpcall(L, &OpenState, nullptr) != 0) {
    const char* message = lua_tostring(L, -1);
    LogWrite(4, LogFormat("Lua state set-up failed: %s", message ? message : ""), "scripts/scripts", 0);
    // The message belongs to the state, so it is logged before closing. A half-built state is
    // never returned.
    lua_close(L);
    return nullptr;
  }
  return L;
}

lua_State* GetOrCreateLuaState() {
  // A failed creation leaves LuaState null, so the next call tries again.
  if (!LuaState) LuaState = CreateLuaState();
  return LuaState;
}

int RunLuaText(lua_State* L, const char* text, size_t length) {
  if (IsPrecompiledChunk(text, length)) {
    // Pushing a message with the syntax status makes a refusal look like a failed load, so callers
    // handle both alike.
    lua_pushstring(L, "precompiled chunks are not accepted");
    return LUA_ERRSYNTAX;
  }
  const int status = luaL_loadbuffer(L, text, length, nullptr);
  if (status != 0) return status;
  return lua_pcall(L, 0, LUA_MULTRET, 0);
}

int RunScriptFile(lua_State* L, const char* name) {
  std::string text;
  if (!ReadGameScriptFile(name, text)) return kLuaFileError;
  // A string chunk: the text ends at its first zero byte. It is named after
  // its file, so an error message names the file and the line.
  const size_t length = std::strlen(text.c_str());
  if (IsPrecompiledChunk(text.c_str(), length)) {
    lua_pushstring(L, "precompiled chunks are not accepted");
    return LUA_ERRSYNTAX;
  }
  const std::string chunkName = std::string("@") + name;
  const int status = luaL_loadbuffer(L, text.c_str(), length, chunkName.c_str());
  if (status != 0) return status;
  return lua_pcall(L, 0, LUA_MULTRET, 0);
}

void RunScriptChunk(const std::string& code, int ownerType, int ownerIndex) {
  lua_State* L = LuaState;
  if (!L) return;
  // Drops the chunk's results or error value on return, after ReportLuaError has read the top.
  LuaStackGuard guard(L);
  // The old owner is saved so that a chunk started from within another script gives the outer one
  // its owner back; the protected call brings Lua errors back to the restoring lines.
  const int savedType = CurrentScriptOwner.ownerType;
  const int savedId = CurrentScriptOwner.ownerId;
  CurrentScriptOwner.ownerType = ownerType;
  CurrentScriptOwner.ownerId = ownerIndex;
  const int status = RunLuaText(L, code.data(), code.size());
  if (status != 0) ReportLuaError(code.c_str(), ownerType, ownerIndex, status);
  CurrentScriptOwner.ownerType = savedType;
  CurrentScriptOwner.ownerId = savedId;
}

void ReportLuaError(const char* scriptName, int ownerType, int ownerId, int status) {
  lua_State* L = LuaState;
  if (!L || status < 2 || status > 6) return;
  const char* statusName = "LUA_ERRMEM";
  // Status 4 is the one value in range without a case and keeps the name set above.
  switch (status) {
    case 2:
      statusName = "LUA_ERRRUN";
      break;
    case 3:
      statusName = "LUA_ERRSYNTAX";
      break;
    case 5:
      statusName = "LUA_ERRERR";
      break;
    case 6:
      statusName = "LUA_ERRFILE";
      break;
    default:
      break;
  }
  std::string description;
  const int t = lua_type(L, -1);
  // Another type, such as a table, would give a null pointer here, so its description stays empty.
  if (t == LUA_TSTRING || t == LUA_TNUMBER) description = lua_tostring(L, -1);
  const char* ownerName = "undefID";
  // Only types 0 to 3 have names; kOwnerLevel and kOwnerNone print as undefID.
  switch (ownerType) {
    case 0:
      ownerName = "TriggerType";
      break;
    case 1:
      ownerName = "NakModelType";
      break;
    case 2:
      ownerName = "ToolType";
      break;
    case 3:
      ownerName = "PersonType";
      break;
    default:
      break;
  }
  // Status 2 for a.lua with owner type 2 and id 5 gives: LUA_ERRRUN in [a.lua] with ownerType
  // [ToolType] ownerID [5].
  const std::string first = LogFormat("%s in [%s] with ownerType [%s] ownerID [%d]", statusName,
                                      scriptName ? scriptName : "", ownerName, ownerId);
  const std::string second = "LUA ERROR DESRIPTION : " + description;
  LogWrite(3, first, "scripts/scripts", 237);
  LogWrite(1, second, nullptr, 0, false);
  DrawScriptText(first, D3DXVECTOR3(10, 50, 0), 0xFFFF0000u, 0);
  DrawScriptText(second, D3DXVECTOR3(10, 70, 0), 0xFFFF0000u, 0);
}
