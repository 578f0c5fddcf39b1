// The binding layer between engine functions and Lua 5.1: free functions
// with overloads chosen by argument count and Lua type, value classes with
// constructors, read-write properties, read-only fields and operators,
// constant tables, pure out-values returned after the function's result, and
// objects passed by reference. A call that matches no signature raises a
// script error in the calling script; no engine function then runs.
//
// Conversions: int truncates toward zero, uint truncates through a signed
// 64-bit value (a negative number arrives as a very large index), a byte
// keeps the low 8 bits, strings are copied, bound class objects are passed by
// value, by reference or by address as the signature says.
//
// Values that match a signature can still be refused before the engine
// function runs: a number that is not finite (NaN or an infinity, as an
// argument or in a float field of a bound object) or a file name that leaves
// the game folder. The call then changes nothing, writes a log row naming
// the function and answers the failure value of its result type (-1 for
// signed numbers, all bits set for unsigned ones, false, a zero vector, an
// empty text, nil, or no value for a function without a result).
// Constructors and the operators of value classes compute values and take
// any number.
//
// Lua errors are raised only from frames that hold no C++ object with a
// destructor: the match runs first, then the call, then the results are
// pushed.
#pragma once

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/math/MathUtil.h"

namespace lb {

// ---------------------------------------------------------------------------
// Bound classes: a userdata holding the object itself, with the class's
// metatable (kept in the registry under the address of ClassKey<T>::key).
// ---------------------------------------------------------------------------

template <class T>
struct ClassKey {
  static char key;
};
template <class T>
char ClassKey<T>::key = 0;

// The class a C++ type is bound as (the engine's D3DX vectors are scripts' Vec3).
template <class T>
struct BoundAs {
  using type = T;
};
template <>
struct BoundAs<D3DXVECTOR3> {
  using type = Vec3;
};

template <class T>
inline bool IsObject(lua_State* L, int idx) {
  using B = typename BoundAs<T>::type;
  if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx)) return false;
  lua_pushlightuserdata(L, &ClassKey<B>::key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  const bool same = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return same;
}

template <class T>
inline T* ToObject(lua_State* L, int idx) {
  using B = typename BoundAs<T>::type;
  static_assert(sizeof(B) == sizeof(T), "a bound alias has the layout of its class");
  return reinterpret_cast<T*>(lua_touserdata(L, idx));
}

template <class T>
inline T* PushObject(lua_State* L, const T& value) {
  using B = typename BoundAs<T>::type;
  static_assert(std::is_trivially_destructible<B>::value, "bound value classes need no destructor");
  void* block = lua_newuserdata(L, sizeof(B));
  T* object = new (block) T(value);
  lua_pushlightuserdata(L, &ClassKey<B>::key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_setmetatable(L, -2);
  return object;
}

// ---------------------------------------------------------------------------
// Number conversions (defined for every double, NaN and infinities included).
// ---------------------------------------------------------------------------

inline int64_t TruncateToInt64(double d) {
  if (!(d == d)) return 0;
  if (d >= 9.2e18) return INT64_MAX;
  if (d <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(d);
}
inline int32_t ToInt(double d) {
  const int64_t v = TruncateToInt64(d);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}
inline uint32_t ToUint(double d) { return static_cast<uint32_t>(TruncateToInt64(d)); }

// ---------------------------------------------------------------------------
// Parameter kinds. Arg<P>::Match tests the Lua value, Arg<P>::Holder keeps the
// converted value for the call, Arg<P>::Pass hands it to the function.
// ---------------------------------------------------------------------------

// Arg<P>::Refusal names why a matching value may not reach the engine
// function (null when it may).

template <class P, class Enable = void>
struct Arg;

// A value every engine function may take as it is.
struct AnyValue {
  static const char* Refusal(lua_State*, int) { return nullptr; }
};

constexpr const char* kNotFinite = "is not a finite number";

template <class N>
struct NumberArg {
  static bool Match(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
  static const char* Refusal(lua_State* L, int idx) { return std::isfinite(lua_tonumber(L, idx)) ? nullptr : kNotFinite; }
};

// The float fields of a bound object (of the class registered under `key`)
// are all finite.
bool FiniteFields(lua_State* L, int idx, void* key);
template <class T>
const char* ObjectRefusal(lua_State* L, int idx) {
  using B = typename BoundAs<T>::type;
  bool finite = false;
  if constexpr (std::is_base_of<D3DXVECTOR3, B>::value) {
    const B* v = ToObject<B>(L, idx);
    finite = std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z);
  } else {
    finite = FiniteFields(L, idx, &ClassKey<B>::key);
  }
  return finite ? nullptr : kNotFinite;
}

template <>
struct Arg<int32_t> : NumberArg<int32_t> {
  using Holder = int32_t;
  static Holder Get(lua_State* L, int idx) { return ToInt(lua_tonumber(L, idx)); }
  static int32_t Pass(Holder& h) { return h; }
};
template <>
struct Arg<uint32_t> : NumberArg<uint32_t> {
  using Holder = uint32_t;
  static Holder Get(lua_State* L, int idx) { return ToUint(lua_tonumber(L, idx)); }
  static uint32_t Pass(Holder& h) { return h; }
};
template <>
struct Arg<uint8_t> : NumberArg<uint8_t> {
  using Holder = uint8_t;
  static Holder Get(lua_State* L, int idx) { return static_cast<uint8_t>(ToUint(lua_tonumber(L, idx)) & 0xFFu); }
  static uint8_t Pass(Holder& h) { return h; }
};
template <>
struct Arg<float> : NumberArg<float> {
  using Holder = float;
  static Holder Get(lua_State* L, int idx) { return static_cast<float>(lua_tonumber(L, idx)); }
  static float Pass(Holder& h) { return h; }
};
template <>
struct Arg<bool> : AnyValue {
  using Holder = bool;
  static bool Match(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TBOOLEAN; }
  static Holder Get(lua_State* L, int idx) { return lua_toboolean(L, idx) != 0; }
  static bool Pass(Holder& h) { return h; }
};
template <>
struct Arg<std::string> : AnyValue {
  using Holder = std::string;
  static bool Match(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static Holder Get(lua_State* L, int idx) {
    size_t n = 0;
    const char* s = lua_tolstring(L, idx, &n);
    return std::string(s, n);
  }
  static const std::string& Pass(Holder& h) { return h; }
};
template <>
struct Arg<const std::string&> : Arg<std::string> {};
template <>
struct Arg<const char*> : AnyValue {
  // The text stays alive on the Lua stack for the call.
  using Holder = const char*;
  static bool Match(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static Holder Get(lua_State* L, int idx) { return lua_tostring(L, idx); }
  static const char* Pass(Holder& h) { return h; }
};

template <class P>
using Bare = std::remove_cv_t<std::remove_reference_t<std::remove_pointer_t<P>>>;

// P is the parameter wrapper W of some class.
template <class P, template <class> class W>
struct IsWrapper : std::false_type {};
template <class T, template <class> class W>
struct IsWrapper<W<T>, W> : std::true_type {};

// A parameter that takes an object of a bound value class or nil (null).
template <class T>
struct OrNil {
  T* object = nullptr;
};

// A parameter that takes a script's object of a bound value class which the
// function only writes: its value on entry is not read, so it is not checked.
template <class T>
struct Into {
  T* object = nullptr;
};

// A file name chosen by a script, confined to the game folder: normalised
// (lower case, forward slashes); a name that is empty, absolute, has a drive
// prefix, a "." or ".." component or a trailing separator, or is too long,
// is refused.
struct GamePath {
  std::string path;
};
// The confined form of a script's file name; false for a refused name.
bool ConfineGamePath(const char* name, std::string& out);

// Engine-owned classes passed to scripts by address (nil is the null
// address). A specialisation with kBound true says how a script value names
// an object:
//   static bool Is(lua_State*, int idx);     a value of the class
//   static T* Resolve(lua_State*, int idx);  the object, or null when it is gone
//   static void Push(lua_State*, T*);        a script value for a non-null object
template <class T>
struct RefClass {
  static constexpr bool kBound = false;
};
template <class T>
constexpr bool kIsRefClass = RefClass<T>::kBound;

template <class P>
constexpr bool kIsClassParam = std::is_class<Bare<P>>::value && !std::is_same<Bare<P>, std::string>::value &&
                               !std::is_same<Bare<P>, GamePath>::value && !IsWrapper<Bare<P>, OrNil>::value &&
                               !IsWrapper<Bare<P>, Into>::value && !kIsRefClass<Bare<P>>;

template <class T>
struct Arg<OrNil<T>> {
  using Holder = OrNil<T>;
  static bool Match(lua_State* L, int idx) { return lua_isnil(L, idx) || IsObject<T>(L, idx); }
  static const char* Refusal(lua_State* L, int idx) { return lua_isnil(L, idx) ? nullptr : ObjectRefusal<T>(L, idx); }
  static Holder Get(lua_State* L, int idx) { return Holder{lua_isnil(L, idx) ? nullptr : ToObject<T>(L, idx)}; }
  static OrNil<T> Pass(Holder& h) { return h; }
};

template <class T>
struct Arg<Into<T>> : AnyValue {
  using Holder = Into<T>;
  static bool Match(lua_State* L, int idx) { return IsObject<T>(L, idx); }
  static Holder Get(lua_State* L, int idx) { return Holder{ToObject<T>(L, idx)}; }
  static Into<T> Pass(Holder& h) { return h; }
};

template <>
struct Arg<GamePath> {
  using Holder = GamePath;
  static bool Match(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static const char* Refusal(lua_State* L, int idx) {
    std::string confined;
    return ConfineGamePath(lua_tostring(L, idx), confined) ? nullptr : "is a file name outside the game folder";
  }
  static Holder Get(lua_State* L, int idx) {
    Holder h;
    ConfineGamePath(lua_tostring(L, idx), h.path);
    return h;
  }
  static const GamePath& Pass(Holder& h) { return h; }
};
template <>
struct Arg<const GamePath&> : Arg<GamePath> {};

template <class P>
struct Arg<P, std::enable_if_t<std::is_pointer<P>::value && kIsRefClass<Bare<P>>>> : AnyValue {
  using T = Bare<P>;
  using Holder = T*;
  static bool Match(lua_State* L, int idx) { return lua_isnil(L, idx) || RefClass<T>::Is(L, idx); }
  static Holder Get(lua_State* L, int idx) { return lua_isnil(L, idx) ? nullptr : RefClass<T>::Resolve(L, idx); }
  static P Pass(Holder& h) { return h; }
};

// A class object by value or const reference: a copy.
template <class P>
struct Arg<P, std::enable_if_t<kIsClassParam<P> && !std::is_pointer<P>::value &&
                               (!std::is_reference<P>::value || std::is_const<std::remove_reference_t<P>>::value)>> {
  using T = Bare<P>;
  using Holder = T;
  static bool Match(lua_State* L, int idx) { return IsObject<T>(L, idx); }
  static const char* Refusal(lua_State* L, int idx) { return ObjectRefusal<T>(L, idx); }
  static Holder Get(lua_State* L, int idx) { return *ToObject<T>(L, idx); }
  static const T& Pass(Holder& h) { return h; }
};
// A class object by non-const reference or address: the script's own object.
template <class P>
struct Arg<P, std::enable_if_t<kIsClassParam<P> &&
                               (std::is_pointer<P>::value || (std::is_lvalue_reference<P>::value &&
                                                              !std::is_const<std::remove_reference_t<P>>::value))>> {
  using T = Bare<P>;
  using Holder = T*;
  static bool Match(lua_State* L, int idx) { return IsObject<T>(L, idx); }
  static const char* Refusal(lua_State* L, int idx) { return ObjectRefusal<T>(L, idx); }
  static Holder Get(lua_State* L, int idx) { return ToObject<T>(L, idx); }
  static P Pass(Holder& h) {
    if constexpr (std::is_pointer<P>::value)
      return h;
    else
      return *h;
  }
};

// A pure out-value: not passed by the script, zero before the call, pushed
// after the function's result.
template <class P>
struct OutArg {
  using T = std::remove_reference_t<P>;
  using Holder = T;
  static T& Pass(Holder& h) { return h; }
};

// ---------------------------------------------------------------------------
// Results.
// ---------------------------------------------------------------------------

inline void Push(lua_State* L, int32_t v) { lua_pushnumber(L, v); }
inline void Push(lua_State* L, uint32_t v) { lua_pushnumber(L, v); }
inline void Push(lua_State* L, uint8_t v) { lua_pushnumber(L, v); }
inline void Push(lua_State* L, float v) { lua_pushnumber(L, v); }
inline void Push(lua_State* L, double v) { lua_pushnumber(L, v); }
inline void Push(lua_State* L, bool v) { lua_pushboolean(L, v ? 1 : 0); }
inline void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
inline void Push(lua_State* L, const char* v) { lua_pushstring(L, v ? v : ""); }
template <class T, std::enable_if_t<std::is_class<T>::value, int> = 0>
inline void Push(lua_State* L, const T& v) {
  PushObject<T>(L, v);
}
template <class T, std::enable_if_t<kIsRefClass<T>, int> = 0>
inline void Push(lua_State* L, T* v) {
  if (v)
    RefClass<T>::Push(L, v);
  else
    lua_pushnil(L);
}

// ---------------------------------------------------------------------------
// Functions.
// ---------------------------------------------------------------------------

// Parameter positions (0-based) that are pure out-values.
template <size_t... I>
struct PureOut {
  static constexpr bool Has(size_t i) { return ((i == I) || ... || false); }
};
using NoOut = PureOut<>;

struct Overload {
  int (*call)(lua_State*);    // converts, calls and pushes; returns the result count
  bool (*match)(lua_State*);  // the arguments on the stack fit this signature
};

template <auto F>
struct FnTraits;
template <class R, class... A, R (*F)(A...)>
struct FnTraits<F> {
  using Result = R;
  using Params = std::tuple<A...>;
  static constexpr size_t kCount = sizeof...(A);
};

// The answer of a refused call: -1 for signed numbers, all bits set for
// unsigned ones, false, nil for an address, a default object (a zero vector,
// an empty text) for a class.
template <class R>
void PushFailure(lua_State* L) {
  if constexpr (std::is_same<R, bool>::value)
    lua_pushboolean(L, 0);
  else if constexpr (std::is_integral<R>::value && std::is_signed<R>::value)
    lua_pushnumber(L, -1);
  else if constexpr (std::is_integral<R>::value)
    lua_pushnumber(L, static_cast<double>(std::numeric_limits<R>::max()));
  else if constexpr (std::is_floating_point<R>::value)
    lua_pushnumber(L, -1);
  else if constexpr (std::is_pointer<R>::value)
    lua_pushnil(L);
  else
    Push(L, R{});
}

// Writes the log row of a refused call: the function (the entry's first
// upvalue), the argument's position and the reason.
void LogRefusal(lua_State* L, int idx, const char* reason);

template <auto F, class Outs, bool kChecked = true>
struct Binder {
  using Traits = FnTraits<F>;
  using R = typename Traits::Result;
  static constexpr size_t N = Traits::kCount;
  template <size_t I>
  using Param = std::tuple_element_t<I, typename Traits::Params>;
  template <size_t I>
  using ArgOf = std::conditional_t<Outs::Has(I), OutArg<Param<I>>, Arg<Param<I>>>;

  // The Lua stack index of parameter i (out-values take none).
  static constexpr int LuaIndex(size_t i) {
    int idx = 1;
    for (size_t k = 0; k < i; ++k)
      if (!Outs::Has(k)) ++idx;
    return idx;
  }
  static constexpr int ScriptArgCount() {
    int n = 0;
    for (size_t k = 0; k < N; ++k)
      if (!Outs::Has(k)) ++n;
    return n;
  }

  template <size_t I>
  static bool MatchOne(lua_State* L) {
    if constexpr (Outs::Has(I))
      return true;
    else
      return Arg<Param<I>>::Match(L, LuaIndex(I));
  }
  template <size_t... I>
  static bool MatchAll([[maybe_unused]] lua_State* L, std::index_sequence<I...>) {
    return (MatchOne<I>(L) && ...);
  }
  static bool Match(lua_State* L) {
    return lua_gettop(L) == ScriptArgCount() && MatchAll(L, std::make_index_sequence<N>());
  }

  // The first argument the engine function may not take: its stack index and
  // the reason; false when every argument may pass.
  template <size_t I>
  static bool RefuseOne(lua_State* L, int& idx, const char*& reason) {
    if constexpr (Outs::Has(I)) {
      return false;
    } else {
      reason = Arg<Param<I>>::Refusal(L, LuaIndex(I));
      idx = LuaIndex(I);
      return reason != nullptr;
    }
  }
  template <size_t... I>
  static bool Refused([[maybe_unused]] lua_State* L, [[maybe_unused]] int& idx,
                      [[maybe_unused]] const char*& reason, std::index_sequence<I...>) {
    return (RefuseOne<I>(L, idx, reason) || ...);
  }
  template <size_t I>
  static void PushZeroOut(lua_State* L) {
    if constexpr (Outs::Has(I)) Push(L, typename ArgOf<I>::Holder{});
  }
  template <size_t... I>
  static int PushRefused(lua_State* L, std::index_sequence<I...>) {
    int pushed = 0;
    if constexpr (!std::is_void<R>::value) {
      PushFailure<std::decay_t<R>>(L);
      pushed = 1;
    }
    (PushZeroOut<I>(L), ...);
    return pushed + static_cast<int>(N) - ScriptArgCount();
  }

  template <size_t I>
  static typename ArgOf<I>::Holder Load(lua_State* L) {
    if constexpr (Outs::Has(I))
      return typename ArgOf<I>::Holder{};
    else
      return Arg<Param<I>>::Get(L, LuaIndex(I));
  }
  template <size_t I, class Tuple>
  static void PushOut(lua_State* L, Tuple& h) {
    if constexpr (Outs::Has(I)) Push(L, std::get<I>(h));
  }
  template <size_t... I>
  static void PushOuts(lua_State* L, std::tuple<typename ArgOf<I>::Holder...>& h, std::index_sequence<I...>) {
    (PushOut<I>(L, h), ...);
  }
  template <size_t... I>
  static int Invoke(lua_State* L, std::index_sequence<I...> seq) {
    std::tuple<typename ArgOf<I>::Holder...> h(Load<I>(L)...);
    (void)h;
    int pushed = 0;
    if constexpr (std::is_void<R>::value) {
      F(ArgOf<I>::Pass(std::get<I>(h))...);
    } else {
      Push(L, F(ArgOf<I>::Pass(std::get<I>(h))...));
      pushed = 1;
    }
    if constexpr (!std::is_same<Outs, NoOut>::value) PushOuts(L, h, seq);
    return pushed + static_cast<int>(N) - ScriptArgCount();
  }
  static int Call(lua_State* L) {
    if constexpr (kChecked) {
      int idx = 0;
      const char* reason = nullptr;
      if (Refused(L, idx, reason, std::make_index_sequence<N>())) {
        LogRefusal(L, idx, reason);
        return PushRefused(L, std::make_index_sequence<N>());
      }
    }
    return Invoke(L, std::make_index_sequence<N>());
  }
};

// One signature of a function: the engine function F, with the parameter
// positions listed in Outs returned as out-values.
template <auto F, class Outs = NoOut>
constexpr Overload Sig() {
  return Overload{&Binder<F, Outs>::Call, &Binder<F, Outs>::Match};
}
// A constructor's signature: values are made from any numbers.
template <auto F>
constexpr Overload CtorSig() {
  return Overload{&Binder<F, NoOut, false>::Call, &Binder<F, NoOut, false>::Match};
}

// Raises the script error of a call that matches no signature.
int NoMatch(lua_State* L, const char* name);

// The entry of a function with one signature (no overload table to walk).
template <auto F, class Outs>
int SingleEntry(lua_State* L) {
  if (!Binder<F, Outs>::Match(L)) return NoMatch(L, lua_tostring(L, lua_upvalueindex(1)));
  return Binder<F, Outs>::Call(L);
}

// Binds the global `name` to the signatures (tried in order; the first whose
// argument count and types fit is called).
void Def(lua_State* L, const char* name, std::initializer_list<Overload> overloads);
// The same for a function with one signature.
template <auto F, class Outs = NoOut>
void Def(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_pushcclosure(L, &SingleEntry<F, Outs>, 1);
  lua_setfield(L, LUA_GLOBALSINDEX, name);
}

// ---------------------------------------------------------------------------
// Value classes.
// ---------------------------------------------------------------------------

enum class FieldKind : uint8_t { Float, Int, Uint, Byte, Bool, Vec3 };

struct FieldDesc {
  FieldKind kind;
  bool readOnly;
  size_t offset;
};

template <class F>
constexpr FieldKind KindOf() {
  if constexpr (std::is_same<F, float>::value)
    return FieldKind::Float;
  else if constexpr (std::is_same<F, int32_t>::value)
    return FieldKind::Int;
  else if constexpr (std::is_same<F, uint32_t>::value)
    return FieldKind::Uint;
  else if constexpr (std::is_same<F, uint8_t>::value)
    return FieldKind::Byte;
  else if constexpr (std::is_same<F, bool>::value)
    return FieldKind::Bool;
  else {
    static_assert(std::is_base_of<D3DXVECTOR3, F>::value, "field kind not bound");
    return FieldKind::Vec3;
  }
}

// The metatable's members, kept in the registry per class.
void CreateClass(lua_State* L, void* key, const char* name, size_t size);
void AddField(lua_State* L, void* key, const char* name, FieldDesc desc);
void AddConstructor(lua_State* L, void* key, Overload ctor);
void SetMetamethod(lua_State* L, void* key, const char* event, lua_CFunction f);
// A method: obj:name(...) calls f with the object first.
void AddMethod(lua_State* L, void* key, const char* name, lua_CFunction f);

template <class T, class... A>
T Construct(A... a) {
  return T(a...);
}

template <class T>
class Class {
 public:
  Class(lua_State* L, const char* name) : m_L(L) { CreateClass(L, &ClassKey<T>::key, name, sizeof(T)); }
  // A constructor with these parameter types (T(A...)); the class table is callable.
  template <class... A>
  Class& Ctor() {
    AddConstructor(m_L, &ClassKey<T>::key, CtorSig<&Construct<T, A...>>());
    return *this;
  }
  template <class F, class Owner>
  Class& Property(const char* name, F Owner::*member) {
    return Field(name, member, false);
  }
  template <class F, class Owner>
  Class& ReadOnly(const char* name, F Owner::*member) {
    return Field(name, member, true);
  }
  // A method whose engine function takes the object (by value or reference) first.
  template <auto F>
  Class& Method(const char* name) {
    AddMethod(m_L, &ClassKey<T>::key, name, &SingleEntry<F, NoOut>);
    return *this;
  }
  Class& Metamethod(const char* event, lua_CFunction f) {
    SetMetamethod(m_L, &ClassKey<T>::key, event, f);
    return *this;
  }

 private:
  template <class F, class Owner>
  Class& Field(const char* name, F Owner::*member, bool readOnly) {
    T probe{};
    const size_t offset = reinterpret_cast<const char*>(&(probe.*member)) - reinterpret_cast<const char*>(&probe);
    AddField(m_L, &ClassKey<T>::key, name, FieldDesc{KindOf<F>(), readOnly, offset});
    return *this;
  }
  lua_State* m_L;
};

// A constant table: a global table of named numbers (scriptExecResult.ResWait).
void Constants(lua_State* L, const char* name, std::initializer_list<std::pair<const char*, double>> members);

}  // namespace lb
