// The binding layer and the engine-functions module: Lua snippets with the
// results or errors they must give.
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstring>
#include <memory>
#include <vector>
#include <string>

#include "physics/ParticleEmitter.h"
#include "EmtWriter.h"
#include "GameDir.h"
#include "LuaSnippet.h"
#include "scripts/EngineFunctions.h"
#include "base/log/LogMgr.h"
#include "scripts/interface/SIElementPanel.h"
#include "scripts/interface/SIManager.h"
#include "core/LuaBind.h"
#include "scripts/scripts.h"
#include "effects/particles/EmitterInstances.h"
#include "world/LevelTrigger.h"

namespace {

// Functions of the fixture, one per binding rule.
std::string g_calls;
int32_t Pick(int32_t a) { return a * 10; }
int32_t Pick2(int32_t a, float b) { return static_cast<int32_t>(a * 10 + b); }
std::string PickS(const std::string& s) { return "s:" + s; }
uint32_t AsUint(uint32_t v) { return v; }
uint8_t AsByte(uint8_t v) { return v; }
bool Not(bool b) { return !b; }
int32_t Status4(const std::string& name, float& x, float& y, float& w, float& h) {
  if (name != "box") return -1;
  x = 1, y = 2, w = 3, h = 4;
  return 1;
}
void Scale(Vec3& v, float k) {
  v.x *= k, v.y *= k, v.z *= k;
}
float SumCopy(Vec3 v) {
  v.x = 100;  // a copy: the script's object keeps its value
  return v.y + v.z;
}
// A reference argument and an out-value in one signature.
int32_t Sector(uint32_t id, Vec3& at, float& angle) {
  at.x += 1.0f;
  angle = static_cast<float>(id) / 2.0f;
  return id > 3 ? -1 : 1;
}
void Record(float a) { g_calls += std::to_string(static_cast<int>(a)); }
// A vector taken by address that may be nil.
float OptLength(lb::OrNil<Vec3> v) { return v.object ? v.object->x + v.object->y + v.object->z : -1.0f; }
// A value class with a method that takes the object first.
struct Counter {
  int32_t n = 0;
};
int32_t Twice(const Counter& c, int32_t k) { return c.n * 2 + k; }
Counter MakeCounter(int32_t n) { return Counter{n}; }

// One function per result type for the refusal of values that are not
// finite; each records that it ran.
int32_t TakeInt(int32_t a) { return g_calls += "i", a; }
uint32_t TakeUint(uint32_t a) { return g_calls += "u", a; }
uint8_t TakeByte(uint8_t a) { return g_calls += "b", a; }
float TakeFloat(float a) { return g_calls += "f", a; }
bool TakeBool(float) { return g_calls += "t", true; }
Vec3 TakeVec(const Vec3& v) { return g_calls += "v", v; }
std::string TakeText(float) { return g_calls += "s", "ran"; }
void TakeNothing(Vec3) { g_calls += "n"; }
// A value class with float, vector and integer fields.
struct Probe {
  float k = 0.0f;
  Vec3 at;
  int32_t n = 0;
};
int32_t UseProbe(const Probe&) { return g_calls += "p", 1; }
// A vector the function only fills.
void Fill(lb::Into<Vec3> v) { v.object->x = 9.0f; }

class Binding : public ::testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
    RegisterEngineFunctions(L);
    lb::Def(L, "pick", {lb::Sig<&Pick>(), lb::Sig<&Pick2>(), lb::Sig<&PickS>()});
    lb::Def<&AsUint>(L, "asUint");
    lb::Def<&AsByte>(L, "asByte");
    lb::Def<&Not>(L, "notb");
    lb::Def<&Status4, lb::PureOut<1, 2, 3, 4>>(L, "status4");
    lb::Def<&Scale>(L, "scale");
    lb::Def<&SumCopy>(L, "sumCopy");
    lb::Def<&Record>(L, "record");
    lb::Def<&Sector, lb::PureOut<2>>(L, "sector");
    lb::Def<&OptLength>(L, "optLength");
    lb::Class<Counter>(L, "Counter").Property("n", &Counter::n).Method<&Twice>("twice");
    lb::Def<&MakeCounter>(L, "makeCounter");
    lb::Def<&TakeInt>(L, "takeInt");
    lb::Def<&TakeUint>(L, "takeUint");
    lb::Def<&TakeByte>(L, "takeByte");
    lb::Def<&TakeFloat>(L, "takeFloat");
    lb::Def<&TakeBool>(L, "takeBool");
    lb::Def<&TakeVec>(L, "takeVec");
    lb::Def<&TakeText>(L, "takeText");
    lb::Def<&TakeNothing>(L, "takeNothing");
    lb::Class<Probe>(L, "Probe").Ctor<>().Property("k", &Probe::k).Property("at", &Probe::at).Property("n", &Probe::n);
    lb::Def<&UseProbe>(L, "useProbe");
    lb::Def<&Fill>(L, "fill");
    g_calls.clear();
  }
  void TearDown() override { lua_close(L); }

  // The snippet's results joined by spaces, or "error: <message>".
  std::string Run(const std::string& code) { return RunLuaSnippet(L, code); }
  lua_State* L = nullptr;
};

struct Case {
  const char* code;
  const char* expected;  // results, or the start of an error message
};

TEST_F(Binding, SnippetsGiveTheirResults) {
  const Case cases[] = {
      // overloads by count and Lua type
      {"return pick(3)", "30"},
      {"return pick(3, 2.5)", "32"},
      {"return pick('a')", "s:a"},
      {"return pick(-2.9)", "-20"},  // int truncates toward zero
      // conversions
      {"return asUint(-1)", "4294967295"},
      {"return asByte(258)", "2"},
      {"return notb(false)", "true"},
      // out-values after the result, zero when the function fails first
      {"return status4('box')", "1 1 2 3 4"},
      {"return status4('none')", "-1 0 0 0 0"},
      {"return turretGetAimAngles(3)", "1 0 0"},
      {"local v = Vec3() local r, a = sector(3, v) return r, a, v.x", "1 1.5 1"},
      // references change the script's object; values are copies
      {"local v = Vec3(1, 2, 3) scale(v, 2) return v.x, v.y, v.z", "2 4 6"},
      {"local v = Vec3(1, 2, 3) local s = sumCopy(v) return s, v.x", "5 1"},
      // value classes: constructors, properties, read-only fields
      {"local v = Vec3() return v.x, v.y, v.z", "0 0 0"},
      {"local v = Vec3(1, 2, 3) v.y = 7 return v.y", "7"},
      {"local c = ARGBColor() return c.a, c.r, c.g, c.b", "255 255 255 255"},
      {"local c = ARGBColor(1, 2, 3, 4) c.g = 9 return c.a, c.g", "1 9"},
      {"local l = LightDesc() l.shadows = 257 return l.fov, l.shadows", "0 1"},
      {"local c = contact() return c.depth, c.pos.x", "0 0"},
      {"return TargetSector().angle", "0"},
      // Vec3 operators
      {"local v = Vec3(1, 2, 3) + Vec3(1, 1, 1) return v.x, v.y, v.z", "2 3 4"},
      {"local v = Vec3(1, 2, 3) - Vec3(1, 1, 1) return v.x, v.y, v.z", "0 1 2"},
      {"local v = Vec3(1, 2, 3) * 2 return v.x, v.z", "2 6"},
      {"local v = 2 * Vec3(1, 2, 3) return v.y", "4"},
      {"local v = Vec3(2, 4, 8) / 2 return v.x, v.y, v.z", "1 2 4"},
      {"local v = Vec3(1, 0, 0) / 0 return v.x == math.huge", "true"},
      {"return Vec3(1, 2, 3) == Vec3(1, 2, 3.0000001)", "true"},
      {"return Vec3(1, 2, 3) == Vec3(1, 2, 3.001)", "false"},
      // a vector by address takes nil as the null vector
      {"return optLength(Vec3(1, 2, 3)), optLength(nil)", "6 -1"},
      {"return optLength(5)", "error: [string \"return optLength(5)\"]:1: no matching overload of 'optLength'"},
      // methods take the object first; a method name is not a property
      {"local c = makeCounter(4) return c:twice(1), c.n", "9 4"},
      {"local c = makeCounter(4) return c.twice(5)",
       "error: [string \"local c = makeCounter(4) return c.twice(5)\"]:1: no matching overload of 'twice'"},
      {"local c = makeCounter(4) c.twice = 3",
       "error: [string \"local c = makeCounter(4) c.twice = 3\"]:1: no property 'twice' in class 'Counter'"},
      // constant tables
      {"return scriptExecResult.ResWait, CollisionID.DOOR, CollisionID.VEHICLE", "4 16 32768"},
      {"return errorCode.ErrorResult == errorCode.UndefID", "true"},
      {"return MetricsMode.ClipByParent, SizeMode.KeepOriginalSpriteSize, personUpDownStates.Lie", "3 2 2"},
      // functions of the module
      {"return getLenght(Vec3(3, 4, 0))", "5"},
      {"return getDist(Vec3(1, 1, 1), Vec3(1, 1, 3))", "2"},
      {"local v = Vec3() local n = normalizeVec3(v) return n.x, n.y, n.z, v.x", "0 0 0 0"},
      {"local n = normalizeVec3(Vec3(0, 0, 5)) return n.z", "1"},
      {"return getMainHeroID(), isMainHeroInPersonZone(1, 2), turretSetFire(1, 2)", "-1 0 1"},
      {"return setScriptExecResult(scriptExecResult.ResWait, 2.5), setScriptExecResult(0)", "1 1"},
      {"return setGlobalFlag(2047, 5), getGlobalFlag(2047), getGlobalFlag(2048), getGlobalFlag(-1)", "1 5 -1 -1"},
      {"return setGlobalFlag(-1, 5)", "-1"},
      {"return isStrEqual('a', 'a'), isStrEqual('a', 'b')", "true false"},
      {"return isStrEqual('Models\\\\Props\\\\Box.MSH', 'models/props/box.msh'), isStrEqual('ab', 'abc')", "true false"},
      {"setLevelName(string.rep('x', 600)) local a = #getLevelName() setLevelName('short') return a, getLevelName()",
       "511 short"},
      // the widget getters with several values answer status and values
      {"return siElementGetPosition('missing')", "-1 0 0 0 0"},
      {"return siElementGetCenterPos('missing')", "-1 0 0"},
      {"return siElementGetScrollParams('')", "-1 0 0 0"},
      // wrong arguments are script errors
      {"return pick()", "error: [string \"return pick()\"]:1: no matching overload of 'pick' for the arguments ()"},
      {"return pick(true)", "error: [string \"return pick(true)\"]:1: no matching overload of 'pick' for the arguments (boolean)"},
      {"return pick(1, 2, 3)", "error: [string \"return pick(1, 2, 3)\"]:1: no matching overload of 'pick'"},
      {"return getLenght(5)", "error: [string \"return getLenght(5)\"]:1: no matching overload of 'getLenght'"},
      {"return getLenght(ARGBColor())", "error: [string \"return getLenght(ARGBColor())\"]:1: no matching overload"},
      {"return Vec3(1, 2)", "error: [string \"return Vec3(1, 2)\"]:1: no matching overload of 'Vec3'"},
      {"return Vec3() + 1", "error: [string \"return Vec3() + 1\"]:1: no matching overload of 'Vec3.__add'"},
      {"local c = contact() c.depth = 1", "error: [string \"local c = contact() c.depth = 1\"]:1: property 'depth' is read-only"},
      {"local v = Vec3() v.x = 'a'", "error: [string \"local v = Vec3() v.x = 'a'\"]:1: property 'x' cannot take a string"},
      {"local v = Vec3() v.w = 1", "error: [string \"local v = Vec3() v.w = 1\"]:1: no property 'w' in class 'Vec3'"},
      {"return status4('box', 1)", "error: [string \"return status4('box', 1)\"]:1: no matching overload of 'status4'"},
  };
  for (const Case& c : cases) {
    const std::string got = Run(c.code);
    EXPECT_EQ(got.substr(0, std::string(c.expected).size()), c.expected) << c.code << "\n  gave: " << got;
  }
  EXPECT_EQ(lua_gettop(L), 0);
}

// A number that is not finite, as an argument or in a float field of an
// object, never reaches the function: the call answers its result type's
// failure value (out-values zero) and the script goes on.
TEST_F(Binding, NonFiniteValuesAreRefusedWithTheFailureValue) {
  const Case refused[] = {
      {"return takeInt(0/0)", "-1"},
      {"return takeUint(1/0)", "4294967295"},
      {"return takeByte(-1/0)", "255"},
      {"return takeFloat(0/0)", "-1"},
      {"return takeBool(1/0)", "false"},
      {"local v = takeVec(Vec3(0, 0/0, 0)) return v.x, v.y, v.z", "0 0 0"},
      {"return takeText(0/0)", ""},
      {"return takeNothing(Vec3(1/0, 0, 0))", ""},
      {"return pick(0/0), pick(1, -1/0), pick('a')", "-1 -1 s:a"},
      {"return optLength(Vec3(0, 0, 0/0))", "-1"},
      {"local v = Vec3(2, 0/0, 0) local r, a = sector(1, v) return r, a, v.x", "-1 0 2"},
      {"local p = Probe() p.k = 0/0 return useProbe(p)", "-1"},
      {"local p = Probe() p.at = Vec3(0, 0, 1/0) return useProbe(p)", "-1"},
  };
  for (const Case& c : refused) EXPECT_EQ(Run(c.code), c.expected) << c.code;
  EXPECT_EQ(g_calls, "") << "no refused call ran its function";

  const Case accepted[] = {
      {"local p = Probe() p.n = 0/0 return useProbe(p), p.n", "1 0"},  // an integer field holds no NaN
      {"return takeFloat(3.4e38) > 3e38, takeInt(-1e300)", "true -2147483648"},
      {"local v = Vec3(0/0, 0, 0) fill(v) return v.x", "9"},  // a vector only written is not checked
      {"local v = Vec3(0/0, 1/0, 0) return v.x ~= v.x, v.y == math.huge", "true true"},  // constructors take any number
      {"local v = Vec3(1, 0, 0) * (1/0) return v.x == math.huge", "true"},
  };
  for (const Case& c : accepted) EXPECT_EQ(Run(c.code), c.expected) << c.code;
  EXPECT_EQ(g_calls, "pfi");
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(Binding, NoEngineFunctionRunsOnAFailedMatch) {
  EXPECT_EQ(Run("record(1) record('x') record(2)").substr(0, 6), "error:");
  EXPECT_EQ(g_calls, "1") << "the call that matched no signature ran nothing, and the script stopped there";
}

TEST_F(Binding, EveryListedNameIsBound) {
  size_t count = 0;
  const char* const* names = EngineFunctionNames(&count);
  for (size_t i = 0; i < count; ++i) {
    lua_getglobal(L, names[i]);
    EXPECT_TRUE(lua_isfunction(L, -1)) << names[i];
    lua_pop(L, 1);
  }
}

TEST_F(Binding, ArgbColourPacksTruncatedLowBytes) {
  EXPECT_EQ(ARGBColor(255, 1.9f, 256, 0).Packed(), 0xFF010000u);
  EXPECT_EQ(ARGBColor().Packed(), 0xFFFFFFFFu);
}


// The bound classes' metatables are out of the scripts' reach, and each of
// their functions, called directly with values of another kind, raises a
// script error instead of reading or freeing the wrong memory. The test
// hands the real metatables to the state as "mt_<class>" (and the class
// tables' own as "cls_Vec3") to call them as a script that reached them would.
TEST(BoundClasses, MetatablesRefuseValuesOfOtherKinds) {
  lua_State* S = CreateLuaState();
  ASSERT_NE(S, nullptr);
  for (const char* cls : {"Vec3", "CEntity", "contact", "LightDesc", "ARGBColor"}) {
    ASSERT_EQ(luaL_dostring(S, (std::string("probe = ") + cls + "()").c_str()), 0) << cls;
    lua_getglobal(S, "probe");
    ASSERT_TRUE(lua_getmetatable(S, -1)) << cls;
    lua_setglobal(S, (std::string("mt_") + cls).c_str());
    lua_pop(S, 1);
  }
  lua_getglobal(S, "Vec3");
  ASSERT_TRUE(lua_getmetatable(S, -1));
  lua_setglobal(S, "cls_Vec3");
  lua_pop(S, 1);

  const struct {
    const char* code;
    const char* expected;  // the results, or the start of the error
  } cases[] = {
      // what scripts see
      {"return getmetatable(Vec3()), getmetatable(CEntity()), getmetatable(Vec3)", "Vec3 CEntity Vec3"},
      {"return getmetatable(Vec3()).__eq", "nil"},
      {"getmetatable(Vec3()).__eq(1, 2)", "error: "},
      {"setmetatable(Vec3, nil)", "error: "},
      {"return mt_Vec3.__fields, mt_Vec3.__ctors, mt_CEntity.__fields", "nil nil nil"},
      // each metamethod called with a value of another kind
      {"return mt_Vec3.__eq(1, 2)", "error: script:1: no matching overload of 'Vec3.__eq'"},
      {"return mt_Vec3.__eq(Vec3(), ARGBColor())", "error: "},
      {"return mt_Vec3.__add(Vec3(), 1)", "error: "},
      {"return mt_Vec3.__sub(CEntity(), Vec3())", "error: "},
      {"return mt_Vec3.__mul('a', Vec3())", "error: "},
      {"return mt_Vec3.__div(2, Vec3())", "error: "},
      {"return mt_Vec3.__index(1, 'x')", "error: script:1: Vec3.__index called on a number"},
      {"return mt_contact.__index(Vec3(), 'averageColor')", "error: script:1: contact.__index called on a userdata"},
      {"return mt_LightDesc.__index(ARGBColor(), 'dinamic')", "error: "},
      {"return mt_LightDesc.__newindex(Vec3(), 'dinamic', 1)", "error: "},
      {"return mt_Vec3.__newindex()", "error: "},
      {"return mt_Vec3.__tostring(nil)", "error: "},
      {"return mt_CEntity.__gc(Vec3(1, 2, 3))", "error: script:1: no matching overload of 'CEntity.__gc'"},
      {"return mt_CEntity.__gc()", "error: "},
      {"return mt_CEntity.__eq(CEntity(), 1)", "error: "},
      {"return mt_CEntity.__index(Vec3(), 'GetPers')", "error: "},
      {"return cls_Vec3.__call()", "error: script:1: no matching overload of 'Vec3'"},
      {"return cls_Vec3.__call(ARGBColor, 1, 2, 3)", "error: "},
      // odd keys on the right kind
      {"local v = Vec3() v[{}] = 1", "error: script:1: no property 'table' in class 'Vec3'"},
      {"return Vec3()[Vec3()], mt_Vec3.__index(Vec3(), 'y')", "nil 0"},
      // the right values still work
      {"local a = Vec3(1, 2, 3) return a == Vec3(1, 2, 3), mt_Vec3.__eq(a, a), tostring(a):sub(1, 5)", "true true Vec3:"},
      {"local e = CEntity() return e == e, e:GetPers(), cls_Vec3.__call(Vec3, 4, 5, 6).y", "true 0 5"},
  };
  for (const auto& c : cases) {
    std::string got;
    if (luaL_loadbuffer(S, c.code, std::strlen(c.code), "=script") != 0 || lua_pcall(S, 0, LUA_MULTRET, 0) != 0) {
      got = std::string("error: ") + lua_tostring(S, -1);
    } else {
      for (int i = 1; i <= lua_gettop(S); ++i) {
        lua_getglobal(S, "tostring");
        lua_pushvalue(S, i);
        lua_call(S, 1, 1);
        got += (i > 1 ? " " : "") + std::string(lua_tostring(S, -1));
        lua_pop(S, 1);
      }
    }
    lua_settop(S, 0);
    const bool error = std::strncmp(c.expected, "error: ", 7) == 0;
    EXPECT_EQ(error ? got.substr(0, std::strlen(c.expected)) : got, c.expected) << c.code;
  }
  lua_close(S);  // the script's own entities are freed once
}

// The engine's script functions against a real widget manager and the
// script emitter factory, in a game folder of their own with its own log.
class EngineApi : public Binding {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.entered());
    m_previousLog = g_LogMgr;
    m_log.reset(new LogMgr(m_dir / "log.html"));
    ClearEmitterInstanceTable();
    ASSERT_TRUE(m_dir.Write("emitters/smoke.emt", emtwriter::PlainEmitter("", 8).File()));
    m_manager = new ScripInterfaceManager();
    CreateParticleEmittersFactory();
    Binding::SetUp();
  }
  void TearDown() override {
    Binding::TearDown();
    DestroyParticleEmittersFactory();
    delete m_manager;
    ClearEmitterInstanceTable();
    m_log.reset();
    g_LogMgr = m_previousLog;
    FireKeyBlocked = false;
    ASSERT_TRUE(m_dir.Leave());
  }
  std::string LogText() const { return testfiles::ReadFile(m_dir / "log.html"); }
  // Runs the snippets in order in one state (later ones see what earlier ones built).
  void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      const std::string got = Run(c.code);
      const std::string expected = c.expected;
      const bool error = expected.compare(0, 6, "error:") == 0;
      EXPECT_EQ(error ? got.substr(0, expected.size()) : got, expected) << c.code;
    }
  }

  testfiles::GameDir m_dir;
  std::unique_ptr<LogMgr> m_log;
  LogMgr* m_previousLog = nullptr;
  ScripInterfaceManager* m_manager = nullptr;
};

TEST_F(EngineApi, WidgetFunctionsByName) {
  RunCases({
      {"return addImageSet('logo', '')", "1"},
      {"return addImageSet('logo', '')", "0"},  // the name is taken
      {"return addImageSet('child', 'nobody')", "0"},
      {"return addStaticText('', 'menu.xml')", "-1"},
      // colours cross as ARGBColor
      {"return siElementSetColor('logo', ARGBColor(128, 10, 20, 30))", "1"},
      {"local c = siElementGetColor('logo') return c.a, c.r, c.g, c.b", "128 10 20 30"},
      {"local c = siElementGetColor('missing') return c.a, c.r, c.g, c.b", "0 0 0 0"},
      {"return siElementSetColorLerpParam('logo', ARGBColor(), 2)", "1"},
      // values that come back after the status
      {"return siElementSetPosition('logo', 0.25, 0.5, 0.75, 1)", "1"},
      {"return siElementGetPosition('logo')", "1 0.25 0.5 0.75 1"},
      {"return siElementGetPosition('missing')", "-1 0 0 0 0"},
      {"return siElementGetCenterPos('missing')", "-1 0 0"},
      {"return siElementSetScrollParams('logo', 1, 2, 0.5)", "1"},
      {"return siElementGetScrollParams('logo')", "1 1 2 0.5"},
      // a byte keeps its low 8 bits
      {"return siElementSetZOrder('logo', 258)", "1"},
      {"return siElementGetZOrder('logo')", "2"},
      {"return siElementHide('logo'), siElementIsVisible('logo')", "1 0"},
      {"return siElementShow('logo'), siElementIsVisible('logo')", "1 1"},
      {"return siElementSetFlashingParam('logo', true, 1.5), siElementIsFlashing('logo'), "
       "siElementGetFlashingTTL('logo')",
       "1 1 1.5"},
      {"return addImageSet('child', 'logo'), siElementGetParent('child')", "1 logo"},
      {"return siElementSetParent('child', ''), siElementGetParent('child')", "-1 logo"},
      {"return siElementSetParent('child', 'child')", "0"},
      {"return siElementIsVisible('missing')", "-1"},
      {"return buttonEnable('logo', true)", "-1"},  // not a button
      {"return staticTextSetText('logo', 'hi')", "-1"},  // not a text
      {"return imageSetSetCurrentName('logo', 'nosprite')", "-1"},
      // the widget goes at the next manager update, not within the frame
      {"siElementDelete('child') return siElementIsVisible('child')", "1"},
      // the script is stopped before the engine runs anything
      {"return siElementSetVisible('logo', 1)", "error: [string \"return siElementSetVisible('logo', 1)\"]:1: no matching overload of 'siElementSetVisible'"},
      {"return siElementSetColor('logo', 5)", "error: [string \"return siElementSetColor('logo', 5)\"]:1: no matching overload of 'siElementSetColor'"},
      {"return siElementIsVisible()", "error: [string \"return siElementIsVisible()\"]:1: no matching overload"},
      {"return siElementGetPosition('logo', 1, 2, 3, 4)", "error:"},
  });
  EXPECT_NE(LogText().find("element with name [missing] not found"), std::string::npos);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(EngineApi, DigitCounterCursorAndFireKey) {
  RunCases({
      {"return addDigitCounter('score', 3, '', 0, 0, 0.5, 0.25)", "1"},
      {"digitCounterSetRect('score', 0.125, 0.75, 0.5, 0.25) return digitCounterGetRect('score')",
       "1 0.125 0.75 0.5 0.25"},
      {"return digitCounterSetColor('score', 10, 20, 30, 40)", "1"},
      {"return digitCounterGetColor('score')", "1 10 20 30 40"},
      {"return digitCounterGetColor('score', 0, 0, 0, 0)", "1"},  // the older form: the status alone
      {"return digitCounterGetColor('missing')", "255 0 0 0 0"},
      {"return digitCounterGetAlphaTest('missing')", "255"},
      {"return digitCounterGetBlendType('logo')", "255"},
      {"digitCounterSetBlendType('score', 513) return digitCounterGetBlendType('score')", "1"},
      {"setCursorType(3) return getCursorType()", "3"},
      {"setCursorType(-1) return getCursorType()", "4294967295"},
      {"return digitCounterSetValue('score', 'x')", "error:"},
  });
  EXPECT_EQ(Run("blockFireKey(256)"), "");
  EXPECT_FALSE(FireKeyBlocked) << "only the low 8 bits count";
  EXPECT_EQ(Run("blockFireKey(1)"), "");
  EXPECT_TRUE(FireKeyBlocked);
  EXPECT_EQ(Run("blockFireKey(true)").substr(0, 6), "error:");
}

TEST_F(EngineApi, ScriptEmittersByName) {
  RunCases({
      {"return createPEmitter('smoke', 'emitters/smoke.emt')", "true"},
      {"return createPEmitter('smoke', 'emitters/smoke.emt')", "false"},  // name in use
      {"return createPEmitter('other', 'emitters/none.emt')", "false"},
      {"return createPEmitter('', 'emitters/smoke.emt')", "false"},
      {"return isPEActive('smoke')", "false"},
      {"return activatePE('smoke'), isPEActive('smoke')", "true true"},  // the name alone switches on
      {"return activatePE('smoke', false), isPEActive('smoke')", "true false"},
      {"return activatePE('missing')", "false"},
      {"return setPStartAlpha('smoke', 300), getPStartAlpha('smoke')", "true 255"},
      {"return setPEndAlpha('smoke', -5), getPEndAlpha('smoke')", "true 0"},
      {"return setPSize('smoke', -1), getPSize('smoke')", "true 0"},
      {"return setPLifeTime('smoke', 12.5), getPLifeTime('smoke')", "true 12.5"},
      {"return setPEAutoUnbindTime('smoke', 2), getPEAutoUnbindTime('smoke')", "true 2"},
      {"return getPSize('missing'), getPEAutoUnbindTime('missing')", "0 0"},
      // vectors: the getter fills the script's own Vec3
      {"return setPEGlobalPos('smoke', Vec3(1, 2, 3))", "true"},
      {"local o = Vec3() local ok = getPEGlobalPos('smoke', o) return ok, o.x, o.y, o.z", "true 1 2 3"},
      {"local o = Vec3(7, 7, 7) local ok = getPEGlobalPos('missing', o) return ok, o.x", "false 7"},
      {"setPERelPos('smoke', Vec3(0, 5, 0)) local o = Vec3() getPERelPos('smoke', o) return o.y", "5"},
      {"local o = Vec3() getPEDir('smoke', o) return o.x, o.y, o.z", "0 1 0"},
      {"setPEDir('smoke', Vec3(0, 0, 1)) local o = Vec3() getPEDir('smoke', o) return o.z", "1"},
      {"setPEVolumeSize('smoke', Vec3(4, 5, 6)) local v = getPEVolumeSize('smoke') return v.x, v.y, v.z", "4 5 6"},
      {"local v = getPEVolumeSize('missing') return v.x, v.y, v.z", "0 0 0"},
      {"return setOnlyPosUpdate('smoke', true), setOnlyPosUpdate('missing', true)", "true false"},
      {"return bindPEToObject('smoke', 3, 256)", "false"},
      {"return bindPEToObject('smoke', 3, 5)", "true"},
      {"return setPSize('smoke', 'big')", "error: [string \"return setPSize('smoke', 'big')\"]:1: no matching overload of 'setPSize'"},
      {"return getPEGlobalPos('smoke')", "error:"},
      {"return activatePE('smoke', 1)", "error:"},
      {"return unbindPE('smoke'), isPEActive('smoke')", "true false"},
      {"return unbindPE('smoke')", "false"},
  });
  EXPECT_NE(LogText().find("don't create emitter [emitters/none.emt]"), std::string::npos);
  EXPECT_EQ(GetParticleEmittersFactory()->Find("smoke"), nullptr);
}

// Files a script names stay inside the game folder: a name that climbs out,
// an absolute name and a ".." component are refused with a log row, even
// where the file exists and would load.
TEST_F(EngineApi, ScriptFilesStayInsideTheGameFolder) {
  testfiles::TempDir outside;
  ASSERT_TRUE(testfiles::WriteFile(outside / "outside.emt", emtwriter::PlainEmitter("", 8).File()));
  const std::string sibling = "../" + outside.path().substr(outside.path().rfind('/') + 1) + "/outside.emt";
  const std::string cases[] = {
      sibling,
      "emitters/../" + sibling,
      outside / "outside.emt",
      m_dir / "emitters/smoke.emt",  // inside, but absolute
      "emitters/../emitters/smoke.emt",
      "./emitters/smoke.emt",
      "",
  };
  int n = 0;
  for (const std::string& file : cases) {
    const std::string name = "e" + std::to_string(n++);
    EXPECT_EQ(Run("return createPEmitter('" + name + "', '" + file + "')"), "false") << file;
    EXPECT_EQ(GetParticleEmittersFactory()->Find(name), nullptr) << file;
  }
  EXPECT_NE(LogText().find("createPEmitter: argument 2 is a file name outside the game folder, call refused"),
            std::string::npos);
  // Names inside the folder load in any letter case and with either slash.
  EXPECT_EQ(Run("return createPEmitter('in', 'Emitters\\\\Smoke.EMT')"), "true");
  EXPECT_EQ(GetParticleEmittersFactory()->Find("in")->fileName, "emitters/smoke.emt");

  // The widget files a script names are held to the same rule.
  ASSERT_TRUE(testfiles::WriteFile(outside / "panel.xml", "<p/>"));
  const std::string panel = sibling.substr(0, sibling.rfind('/')) + "/panel.xml";
  for (const std::string& code :
       {"return addElementPanel('p', '" + panel + "', '')", "return addElementPanel('p', '" + outside / "panel.xml" + "', '')",
        "return addStaticText('t', '" + panel + "')", std::string("return addStaticTextFromUniFile('u', '../t.txt', 1)"),
        std::string("return addScriptSprite('s', '/textures/sheet.dds', 0, 0, 16, 16)")})
    EXPECT_EQ(Run(code), "-1") << code;
  EXPECT_EQ(m_manager->FindElement("p"), nullptr);
  EXPECT_NE(LogText().find("addElementPanel: argument 2 is a file name outside the game folder, call refused"),
            std::string::npos);
}

// Numbers that are not finite reach no widget, emitter or game variable: the
// call answers its failure value and the stored values stay as they were.
TEST_F(EngineApi, NonFiniteNumbersChangeNothing) {
  RunCases({
      {"return createPEmitter('smoke', 'emitters/smoke.emt'), setPEGlobalPos('smoke', Vec3(1, 2, 3))", "true true"},
      {"return setPEGlobalPos('smoke', Vec3(0/0, 0, 0)), setPERelPos('smoke', Vec3(0, 1/0, 0))", "false false"},
      {"local o = Vec3() getPEGlobalPos('smoke', o) return o.x, o.y, o.z", "1 2 3"},
      {"local o = Vec3() getPERelPos('smoke', o) return o.x, o.y, o.z", "0 0 0"},
      {"return setPSize('smoke', 2), setPSize('smoke', 1/0), getPSize('smoke')", "true false 2"},
      {"setPStartAlpha('smoke', 100) return setPLifeTime('smoke', 0/0), setPStartAlpha('smoke', -1/0), "
       "getPStartAlpha('smoke')",
       "false false 100"},
      {"return setPEDir('smoke', Vec3(0/0, 0/0, 0/0)), setPEVolumeSize('smoke', Vec3(0, -1/0, 0))", "false false"},
      {"local o = Vec3(0/0, 0, 0) return getPEDir('smoke', o), o.x, o.y", "true 0 1"},  // filled, not read
      {"return addImageSet('logo', ''), siElementSetPosition('logo', 0.25, 0.5, 0.75, 1)", "1 1"},
      {"return siElementSetPosition('logo', 0/0, 0.5, 0.75, 1), siElementSetCenterPos('logo', 1/0, 0)", "-1 -1"},
      {"return siElementGetPosition('logo')", "1 0.25 0.5 0.75 1"},
      {"return siElementSetColor('logo', ARGBColor(0/0, 1, 2, 3)), siElementGetColor('logo').a", "-1 255"},
      {"return siElementSetRotation('logo', 1/0), siElementGetRotation('logo')", "-1 0"},
      {"setGlobalFlag(0, 3) return setGlobalFlag(0/0, 5), setGlobalFlag(0, 1/0), getGlobalFlag(0)", "-1 -1 3"},
  });
  EXPECT_NE(LogText().find("setPEGlobalPos: argument 2 is not a finite number, call refused"), std::string::npos);
  EXPECT_NE(LogText().find("setGlobalFlag: argument 1 is not a finite number, call refused"), std::string::npos);
  setGlobalFlag(0, 0);
}

// A static text named like a widget of another kind is refused: the widget
// is not a text to write into.
TEST_F(EngineApi, StaticTextNamedLikeAnotherWidgetIsRefused) {
  RunCases({
      {"return addImageSet('logo', '')", "1"},
      {"return addStaticText('logo', 'menu.xml')", "0"},
      {"return imageSetGetCurrent('logo')", "-1"},  // still an image set (no sprite yet)
  });
  EXPECT_NE(LogText().find("element with name [logo] exists and is not static text"), std::string::npos);
}

}  // namespace
