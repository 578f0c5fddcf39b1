/*
 * Puts engine functions, value classes and constant tables into a Lua state and serves the calls
 * scripts then make on them. CreateClass must come first for a class; the functions that add
 * fields, methods, constructors and metamethods find it again through the registry, from key to
 * metatable and from metatable to its record of fields and constructors. At run time Lua enters
 * through closures whose upvalues carry what they need: OverloadEntry and ConstructEntry try
 * signatures in order, while IndexEntry and NewIndexEntry look a name up in the field table and
 * read or write the object's bytes at the recorded offset.
 */
#include "core/LuaBind.h"

#include "base/log/LogMgr.h"
#include "base/files/FileSystem.h"

namespace lb {

// Runs inside the entry closure's own frame, so upvalue 1 is the name that Def or AddMethod stored
// there.
void LogRefusal(lua_State* L, int idx, const char* reason) {
  const char* name = lua_tostring(L, lua_upvalueindex(1));
  ENGINE_LOG(3, "%s: argument %d %s, call refused", name ? name : "?", idx, reason);
}

// On refusal out keeps its old content, since it is assigned only after the name has passed.
bool ConfineGamePath(const char* name, std::string& out) {
  char confined[kMaxFileNameLength + 1];
  if (!name || !NormalizeConfinedPath(name, confined, sizeof confined)) return false;
  out = confined;
  return true;
}

int NoMatch(lua_State* L, const char* name) {
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  luaL_addstring(&b, "no matching overload of '");
  luaL_addstring(&b, name ? name : "?");
  luaL_addstring(&b, "' for the arguments (");
  const int n = lua_gettop(L);
  for (int i = 1; i <= n; ++i) {
    if (i > 1) luaL_addstring(&b, ", ");
    luaL_addstring(&b, luaL_typename(L, i));
  }
  luaL_addstring(&b, ")");
  luaL_pushresult(&b);
  // The message carries the caller's position like any script error.
  luaL_where(L, 1);
  // The position was pushed last, so it moves below the message before the two are joined.
  lua_insert(L, -2);
  lua_concat(L, 2);
  return lua_error(L);
}

namespace {

int OverloadEntry(lua_State* L) {
  const Overload* list = static_cast<const Overload*>(lua_touserdata(L, lua_upvalueindex(2)));
  // The userdata's byte size gives the count, so none is stored: a block of 3 * sizeof(Overload)
  // bytes yields 3.
  const size_t count = lua_objlen(L, lua_upvalueindex(2)) / sizeof(Overload);
  for (size_t i = 0; i < count; ++i)
    if (list[i].match(L)) return list[i].call(L);
  return NoMatch(L, lua_tostring(L, lua_upvalueindex(1)));
}

void PushMetatable(lua_State* L, void* key) {
  lua_pushlightuserdata(L, key);
  lua_rawget(L, LUA_REGISTRYINDEX);
}

// A class's binding tables live in the registry, keyed by its metatable, so
// that no script reaches them: [1] the field table (name -> FieldDesc or
// method), [2] the constructor list.
enum { kFieldsSlot = 1, kCtorsSlot = 2 };
// Leaves exactly one value on the stack, the requested table; the metatable and the record are
// consumed on the way.
void PushClassTable(lua_State* L, void* key, int slot) {
  PushMetatable(L, key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_rawgeti(L, -1, slot);
  lua_remove(L, -2);
}

// The value at idx is an object of the class whose metatable is at mtIndex.
bool IsInstance(lua_State* L, int idx, int mtIndex) {
  // When there is no metatable lua_getmetatable pushes nothing, so this early return needs no pop.
  if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx)) return false;
  const bool same = lua_rawequal(L, -1, mtIndex) != 0;
  lua_pop(L, 1);
  return same;
}

// The script error of a metamethod called with a value of another kind.
int WrongSelf(lua_State* L, const char* event) {
  const char* cls = lua_tostring(L, lua_upvalueindex(2));
  return luaL_error(L, "%s.%s called on a %s", cls ? cls : "?", event, luaL_typename(L, 1));
}

void PushField(lua_State* L, const char* object, const FieldDesc& d) {
  const char* p = object + d.offset;
  switch (d.kind) {
    case FieldKind::Float:
      lua_pushnumber(L, *reinterpret_cast<const float*>(p));
      break;
    case FieldKind::Int:
      lua_pushnumber(L, *reinterpret_cast<const int32_t*>(p));
      break;
    case FieldKind::Uint:
      lua_pushnumber(L, *reinterpret_cast<const uint32_t*>(p));
      break;
    case FieldKind::Byte:
      lua_pushnumber(L, *reinterpret_cast<const uint8_t*>(p));
      break;
    case FieldKind::Bool:
      lua_pushboolean(L, *reinterpret_cast<const bool*>(p));
      break;
    case FieldKind::Vec3:
      // The script receives a copy, so changing a component of the result leaves the object as it
      // was; the whole vector must be assigned back.
      PushObject<Vec3>(L, *reinterpret_cast<const Vec3*>(p));
      break;
  }
}

// Stores the value at the top of the stack; false when its type does not fit.
bool StoreField(lua_State* L, char* object, const FieldDesc& d, int idx) {
  char* p = object + d.offset;
  if (d.kind == FieldKind::Bool) {
    if (lua_type(L, idx) != LUA_TBOOLEAN) return false;
    *reinterpret_cast<bool*>(p) = lua_toboolean(L, idx) != 0;
    return true;
  }
  if (d.kind == FieldKind::Vec3) {
    if (!IsObject<Vec3>(L, idx)) return false;
    *reinterpret_cast<Vec3*>(p) = *ToObject<Vec3>(L, idx);
    return true;
  }
  // The exact type is tested, so a numeric string such as "5" is refused rather than converted.
  if (lua_type(L, idx) != LUA_TNUMBER) return false;
  const double v = lua_tonumber(L, idx);
  // Int clamps while Uint and Byte wrap: 1e10 stores 2147483647 in an Int, -1 stores 4294967295 in
  // a Uint, and 300 stores 44 in a Byte. NaN becomes 0 in these three but stays NaN in a Float,
  // where FiniteFields can find it later.
  switch (d.kind) {
    case FieldKind::Float:
      *reinterpret_cast<float*>(p) = static_cast<float>(v);
      break;
    case FieldKind::Int:
      *reinterpret_cast<int32_t*>(p) = ToInt(v);
      break;
    case FieldKind::Uint:
      *reinterpret_cast<uint32_t*>(p) = ToUint(v);
      break;
    case FieldKind::Byte:
      *reinterpret_cast<uint8_t*>(p) = static_cast<uint8_t>(ToUint(v) & 0xFFu);
      break;
    default:
      break;
  }
  return true;
}

// The metamethods' upvalues: 1 the field table, 2 the class name, 3 the metatable.
int IndexEntry(lua_State* L) {
  if (!IsInstance(L, 1, lua_upvalueindex(3))) return WrongSelf(L, "__index");
  lua_settop(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (lua_isfunction(L, -1)) return 1;  // a method
  const FieldDesc* d = lua_type(L, -1) == LUA_TUSERDATA ? static_cast<const FieldDesc*>(lua_touserdata(L, -1)) : nullptr;
  // Reading an unknown name gives nil, whereas NewIndexEntry raises an error for one.
  if (!d) {
    lua_pushnil(L);
    return 1;
  }
  PushField(L, static_cast<const char*>(lua_touserdata(L, 1)), *d);
  return 1;
}

int NewIndexEntry(lua_State* L) {
  if (!IsInstance(L, 1, lua_upvalueindex(3))) return WrongSelf(L, "__newindex");
  lua_settop(L, 3);
  // Looks up a copy of the key, because rawget replaces it and the messages below still need the
  // original at index 2.
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  const FieldDesc* d = lua_type(L, -1) == LUA_TUSERDATA ? static_cast<const FieldDesc*>(lua_touserdata(L, -1)) : nullptr;
  // The descriptor outlives this pop because the field table still holds it.
  lua_pop(L, 1);
  // lua_tostring would turn a number key into a string in place, so a key that is not a string is
  // reported by its type.
  const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : luaL_typename(L, 2);
  if (!d) return luaL_error(L, "no property '%s' in class '%s'", key, lua_tostring(L, lua_upvalueindex(2)));
  if (d->readOnly) return luaL_error(L, "property '%s' is read-only", key);
  if (!StoreField(L, static_cast<char*>(lua_touserdata(L, 1)), *d, 3))
    return luaL_error(L, "property '%s' cannot take a %s", key, luaL_typename(L, 3));
  return 0;
}

int ToStringEntry(lua_State* L) {
  if (!IsInstance(L, 1, lua_upvalueindex(3))) return WrongSelf(L, "__tostring");
  lua_pushfstring(L, "%s: %p", lua_tostring(L, lua_upvalueindex(2)), lua_touserdata(L, 1));
  return 1;
}

// __call of the class table: the constructors (upvalue 2) without the table
// itself (upvalue 3).
int ConstructEntry(lua_State* L) {
  if (!lua_rawequal(L, 1, lua_upvalueindex(3))) return NoMatch(L, lua_tostring(L, lua_upvalueindex(1)));
  // Lua passes the called table as the first argument. Removing it puts the script's arguments at
  // index 1, where the signatures expect them: a call with three arguments arrives as four values.
  lua_remove(L, 1);
  const int n = static_cast<int>(lua_objlen(L, lua_upvalueindex(2)));
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, lua_upvalueindex(2), i);
    const Overload* o = static_cast<const Overload*>(lua_touserdata(L, -1));
    // The pop must come before match, which compares the stack height with the argument count. The
    // list keeps the overload alive.
    lua_pop(L, 1);
    if (o->match(L)) return o->call(L);
  }
  return NoMatch(L, lua_tostring(L, lua_upvalueindex(1)));
}

}  // namespace

void Def(lua_State* L, const char* name, std::initializer_list<Overload> overloads) {
  lua_pushstring(L, name);
  void* block = lua_newuserdata(L, overloads.size() * sizeof(Overload));
  // The initializer list's array ends with the caller's expression, so the closure owns a copy
  // that Lua frees with it.
  std::memcpy(block, overloads.begin(), overloads.size() * sizeof(Overload));
  lua_pushcclosure(L, &OverloadEntry, 2);
  lua_setfield(L, LUA_GLOBALSINDEX, name);
}

void CreateClass(lua_State* L, void* key, const char* name, size_t) {
  lua_newtable(L);  // mt
  lua_newtable(L);  // mt fields
  // __index, __newindex and __tostring over the field table, each checking
  // that it was given an object of this class
  const struct {
    const char* event;
    lua_CFunction f;
  } kEvents[] = {{"__index", &IndexEntry}, {"__newindex", &NewIndexEntry}, {"__tostring", &ToStringEntry}};
  for (const auto& e : kEvents) {
    lua_pushvalue(L, -1);
    lua_pushstring(L, name);
    // With the table copy and the name pushed, -4 is the metatable, which becomes upvalue 3 for
    // the IsInstance check.
    lua_pushvalue(L, -4);
    lua_pushcclosure(L, e.f, 3);
    lua_setfield(L, -3, e.event);
  }
  // getmetatable gives the class name: the metatable stays out of reach
  lua_pushstring(L, name);
  lua_setfield(L, -3, "__metatable");
  // registry[mt] = {fields, ctors}; registry[key] = mt
  lua_createtable(L, 2, 0);  // mt fields record
  lua_insert(L, -2);
  lua_rawseti(L, -2, kFieldsSlot);
  lua_newtable(L);  // mt record ctors
  lua_rawseti(L, -2, kCtorsSlot);
  lua_pushvalue(L, -2);
  lua_insert(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);  // mt
  lua_pushlightuserdata(L, key);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  lua_pop(L, 1);
  // the class table, callable through its constructors
  lua_newtable(L);  // cls
  lua_newtable(L);  // cls clsmt
  lua_pushstring(L, name);
  // Both registry entries must exist by now. The closure shares the list itself, so constructors
  // added later are found too.
  PushClassTable(L, key, kCtorsSlot);
  lua_pushvalue(L, -4);
  lua_pushcclosure(L, &ConstructEntry, 3);
  lua_setfield(L, -2, "__call");
  lua_pushstring(L, name);
  lua_setfield(L, -2, "__metatable");
  lua_setmetatable(L, -2);
  lua_setfield(L, LUA_GLOBALSINDEX, name);
}

void AddField(lua_State* L, void* key, const char* name, FieldDesc desc) {
  // Fields are stored as userdata and methods as functions in the same table; that difference is
  // how IndexEntry tells them apart, and a repeated name replaces the earlier entry.
  PushClassTable(L, key, kFieldsSlot);
  *static_cast<FieldDesc*>(lua_newuserdata(L, sizeof(FieldDesc))) = desc;
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

void AddConstructor(lua_State* L, void* key, Overload ctor) {
  PushClassTable(L, key, kCtorsSlot);
  *static_cast<Overload*>(lua_newuserdata(L, sizeof(Overload))) = ctor;
  // The new constructor is on top, so the list is at -2; appending at length + 1 makes
  // registration order the order of trial.
  lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
  lua_pop(L, 1);
}

void SetMetamethod(lua_State* L, void* key, const char* event, lua_CFunction f) {
  PushMetatable(L, key);
  // The function gets no upvalues, unlike the handlers from CreateClass, and it replaces one of
  // those if the event is the same.
  lua_pushcfunction(L, f);
  lua_setfield(L, -2, event);
  lua_pop(L, 1);
}

void AddMethod(lua_State* L, void* key, const char* name, lua_CFunction f) {
  PushClassTable(L, key, kFieldsSlot);
  // The name becomes upvalue 1, which SingleEntry and LogRefusal read for their messages.
  lua_pushstring(L, name);
  lua_pushcclosure(L, f, 1);
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

// The object must already have matched the class of key, as its bytes are read by that class's
// offsets. Only registered Float and Vec3 fields are examined.
bool FiniteFields(lua_State* L, int idx, void* key) {
  const char* object = static_cast<const char*>(lua_touserdata(L, idx));
  bool finite = true;
  PushClassTable(L, key, kFieldsSlot);
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    if (lua_type(L, -1) == LUA_TUSERDATA) {
      const FieldDesc* d = static_cast<const FieldDesc*>(lua_touserdata(L, -1));
      const float* f = reinterpret_cast<const float*>(object + d->offset);
      if (d->kind == FieldKind::Float) finite = finite && std::isfinite(f[0]);
      if (d->kind == FieldKind::Vec3) finite = finite && std::isfinite(f[0]) && std::isfinite(f[1]) && std::isfinite(f[2]);
    }
    // Drops the value but keeps the key, which lua_next needs to go on. The loop has no early
    // exit, so the final pop finds just the field table.
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return finite;
}

void Constants(lua_State* L, const char* name, std::initializer_list<std::pair<const char*, double>> members) {
  lua_newtable(L);
  for (const auto& m : members) {
    lua_pushnumber(L, m.second);
    lua_setfield(L, -2, m.first);
  }
  // Replaces any global that already has this name; the members are not merged.
  lua_setfield(L, LUA_GLOBALSINDEX, name);
}

}  // namespace lb
