// The Lua state, script files and chunks, error reports, the script factory,
// level scripts and the start-up script.
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <memory>
#include <string>

#include "GameDir.h"
#include "entity/control/GameMgr.h"
#include "scripts/EngineFunctions.h"
#include "scripts/LevelScripts.h"
#include "base/log/LogMgr.h"
#include "scripts/ScriptFactory.h"
#include "scripts/scripts.h"
#include "core/ConsoleVars.h"
#include "app/ServiceBindings.h"
#include "game/Weapons.h"
#include "base/files/UserDataFolder.h"
#include "persons/PersonTable.h"
#include "world/LevelTrigger.h"
#include "world/NakModel.h"

#include <cstring>

namespace {

// The Lua state is shared by the tests of a process, so globals set by one test are still there in
// the next. The fixture gives each test its own folder and log, and puts the owner record and the
// script switches back to known values.
class LuaRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.entered());
    log = std::make_unique<LogMgr>(dir / "log.html");
    L = GetOrCreateLuaState();
    ASSERT_NE(L, nullptr);
    // The height is noted rather than taken as zero, because the shared state may already hold
    // values when a test begins.
    top = lua_gettop(L);
    CurrentScriptOwner = CurrentScriptOwnerRecord();
    cv::scripts_update = 1;
    cv::scripts_reload = 0;
  }
  // The stack check covers the whole test: a run that leaves a result or an error value behind
  // makes the height differ from the one noted in SetUp. The log is closed here, while its folder
  // still exists.
  void TearDown() override {
    EXPECT_EQ(lua_gettop(L), top) << "no run leaves values on the stack";
    game()->scripts = nullptr;
    log.reset();
  }
  std::string Log() const { return testfiles::ReadFile(dir / "log.html"); }
  int Count(const std::string& text) const {
    const std::string all = Log();
    int n = 0;
    // The search goes on one character after the last match, so overlapping matches count too:
    // "aa" is found twice in "aaa".
    for (size_t p = all.find(text); p != std::string::npos; p = all.find(text, p + 1)) ++n;
    return n;
  }
  // Runs code in the state; the value of global `name` as text afterwards.
  std::string Eval(const std::string& code) {
    // The guard takes the chunk's result off the stack when the function returns. The text is
    // copied into a std::string before that, because Lua's own pointer holds only while the value
    // stays on the stack.
    LuaStackGuard guard(L);
    if (RunLuaText(L, code.data(), code.size()) != 0) return std::string("error: ") + lua_tostring(L, -1);
    // The answer is the value the chunk returns. lua_tostring converts numbers but gives null for
    // booleans, tables and functions, which come back as "?"; that is why the tests wrap booleans
    // in tostring.
    return lua_isnil(L, -1) ? "nil" : (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
  }

  testfiles::GameDir dir;
  std::unique_ptr<LogMgr> log;
  lua_State* L = nullptr;
  int top = 0;
};

TEST_F(LuaRuntime, TheStateOpensItsLibrariesWithTheSafetyRules) {
  // Functions that report failure return nil and a message, so select(2, ...) picks out the
  // message, while io.lines and io.output raise an error that pcall turns into false. The escape
  // followed by Lua is the mark of a precompiled chunk; it is tried as a string and through a
  // reader function that hands it over once and then gives nil. "1function" means that traceback
  // is the one entry left in debug.
  const struct {
    const char* code;
    const char* expected;
  } cases[] = {
      {"return os", "nil"},
      {"return package", "nil"},
      {"return type(coroutine.create)", "function"},
      {"return type(string.format) .. type(table.insert) .. type(math.floor) .. type(io.write)",
       "functionfunctionfunctionfunction"},
      {"return io.popen", "nil"},
      {"local n = 0 for k in pairs(debug) do n = n + 1 end return n .. type(debug.traceback)", "1function"},
      {"return select(2, loadstring('\\27Lua junk'))", "precompiled chunks are not accepted"},
      {"return select(2, load((function() local s = '\\27Lua' return function() local r = s s = nil return r end end)()))",
       "precompiled chunks are not accepted"},
      {"return select(2, io.open('../outside.txt', 'r'))", "../outside.txt: path refused"},
      {"return select(2, io.open('/etc/passwd'))", "/etc/passwd: path refused"},
      {"return select(2, loadfile('/etc/passwd'))", "cannot open /etc/passwd"},
      {"return tostring(pcall(io.lines, '../x'))", "false"},
      {"return tostring(pcall(io.output, 'x.txt'))", "false"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.code), c.expected) << c.code;
}

TEST_F(LuaRuntime, ScriptWritesLandInTheUserDataFolderReadsInTheGameFolder) {
  EXPECT_EQ(Eval("local f = io.open('w.txt', 'w') if not f then return 'no' end f:write('hi') f:close() return 'ok'"),
            "ok");
  // The same relative name means two places: opened for writing it lies in the user data folder,
  // opened for reading it is looked up in the game folder, as the next part shows.
  EXPECT_EQ(testfiles::ReadFile(GetUserDataFolder() + "w.txt"), "hi");
  EXPECT_FALSE(testfiles::ReadFile(dir / "w.txt") == "hi");
  ASSERT_TRUE(dir.Write("data/r.txt", "game text"));
  // The file was written as data/r.txt, so the look-up does not depend on the case of the name.
  EXPECT_EQ(Eval("local f = io.open('Data/R.txt') local s = f:read('*a') f:close() return s"), "game text");
  ASSERT_TRUE(dir.Write("lib.script", "libValue = 42"));
  EXPECT_EQ(Eval("dofile('lib.script') return libValue"), "42");
}

TEST_F(LuaRuntime, RunScriptFileStatusesAndReports) {
  ASSERT_TRUE(dir.Write("ok.script", "okRan = 1 return 1, 2, 3"));
  ASSERT_TRUE(dir.Write("syntax.script", "x = = 1"));
  ASSERT_TRUE(dir.Write("table.script", "error({})"));
  ASSERT_TRUE(dir.Write("bytes.script", std::string("\x1bLua\x51", 5)));
  {
    // Each block has its own guard, which drops what the run left on the stack, be it results or
    // an error value, before the next run starts.
    LuaStackGuard g(L);
    EXPECT_EQ(RunScriptFile(L, "ok.script"), 0);
    EXPECT_EQ(RunScriptFile(L, "missing.script"), kLuaFileError);
    // ReportLuaError is not handed the error text, so it is called inside the block, while the
    // error value still lies on the stack.
    ReportLuaError("missing.script", -1, -1, kLuaFileError);
  }
  EXPECT_EQ(Count("LUA_ERRFILE in [missing.script] with ownerType [undefID] ownerID [-1]"), 1);
  {
    LuaStackGuard g(L);
    const int status = RunScriptFile(L, "syntax.script");
    EXPECT_EQ(status, 3);
    // Owner type 10 has no name in the report and is shown as undefID, just like -1; the ID is
    // printed as given.
    ReportLuaError("syntax.script", 10, 0, status);
  }
  EXPECT_EQ(Count("LUA_ERRSYNTAX in [syntax.script] with ownerType [undefID] ownerID [0]"), 1);
  EXPECT_EQ(Count("LUA ERROR DESRIPTION : syntax.script:1:"), 1) << "the description names file and line";
  {
    LuaStackGuard g(L);
    const int status = RunScriptFile(L, "table.script");
    EXPECT_EQ(status, 2);
    // Owner type 3 is shown as PersonType. Other tests here give 0 as TriggerType and 1 as
    // NakModelType.
    ReportLuaError("table.script", 3, 7, status);
  }
  EXPECT_EQ(Count("LUA_ERRRUN in [table.script] with ownerType [PersonType] ownerID [7]"), 1);
  // The error value is a table, which has no text, so the closing tag follows the colon directly.
  EXPECT_EQ(Count("LUA ERROR DESRIPTION : </"), 1) << "a table error value leaves an empty description";
  {
    LuaStackGuard g(L);
    // The refusal has the same status as a syntax error, 3, so a caller cannot tell the two apart
    // by the number.
    EXPECT_EQ(RunScriptFile(L, "bytes.script"), 3) << "a precompiled file is refused";
    EXPECT_EQ(RunScriptFile(L, "../ok.script"), kLuaFileError) << "names stay inside the game folder";
  }
  ReportLuaError("x", 0, 0, 1);
  ReportLuaError("x", 0, 0, 7);
  EXPECT_EQ(Count("in [x]"), 0) << "statuses outside 2..6 write nothing";
}

TEST_F(LuaRuntime, ChunksRunForTheirOwnerAndTheStackStaysFlat) {
  // A single leaked value per run would pile up to thousands over these rounds, and the height
  // check in TearDown would see it.
  for (int i = 0; i < 1000; ++i) {
    RunScriptChunk("chunkOwner = getScriptOwnerType() * 1000 + getScriptOwnerID() return 1, 2, 3", 3, 4);
    RunScriptChunk("error('boom')", 3, 4);
  }
  // Owner type 3 and ID 4 were packed into one number: 3 * 1000 + 4 = 3004.
  EXPECT_EQ(Eval("return chunkOwner"), "3004");
  EXPECT_EQ(CurrentScriptOwner.ownerType, -1) << "the owner is back to none after the chunk";
  // Chunks report each failure anew, so 1000 failures give 1000 rows, unlike a factory script,
  // whose repeated failure is reported once.
  EXPECT_EQ(Count("LUA_ERRRUN in [error('boom')] with ownerType [PersonType] ownerID [4]"), 1000);
}

// --- the script factory ----------------------------------------------------------

class Factory : public LuaRuntime {
 protected:
  // The base part runs first because Eval needs the state. The runs table is a Lua global that
  // outlives a test, so it is emptied here; otherwise entries of an earlier test would show up in
  // Runs.
  void SetUp() override {
    LuaRuntime::SetUp();
    factory = std::make_unique<ScriptFactory>();
    game()->scripts = factory.get();
    Eval("runs = {}");
  }
  // The game's pointer is cleared before the factory is destroyed, so it does not point at a dead
  // object while the scripts are taken down.
  void TearDown() override {
    game()->scripts = nullptr;
    factory.reset();
    LuaRuntime::TearDown();
  }
  // Adds an active script whose text is `code` under key and file name.
  void Add(const std::string& key, const std::string& file, const std::string& code, int type = 1, int id = 0) {
    // A failed ASSERT leaves Add alone and not the test that called it. The file must be written
    // before AddScript, which refuses a missing one.
    ASSERT_TRUE(dir.Write(file, code));
    factory->AddScript(key, file, type, id);
    factory->SetScriptActive(key, 1);
  }
  std::string Runs() { return Eval("return table.concat(runs, ' ')"); }
  void Steps(int n, float step = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) {
      // The counter goes up before Update, so a script sees the number of the pass it runs in. It
      // lives in the shared state, and a test that checks numbers has to set it to 0 first.
      Eval("stepNo = (stepNo or 0) + 1");
      factory->Update(step);
    }
  }
  std::unique_ptr<ScriptFactory> factory;
};

TEST_F(Factory, ScriptsRunInKeyOrderAtTheirFrequency) {
  Eval("stepNo = 0");
  Add("triggerScript0", "t.script", "runs[#runs + 1] = 't' .. stepNo");
  Add("nakScript10", "n10.script", "runs[#runs + 1] = 'n10.' .. stepNo");
  Add("nakScript2", "n2.script", "runs[#runs + 1] = 'n2.' .. stepNo");
  // Frequency 3 means one run in every three passes: this script runs in passes 1, 4 and 7, while
  // the others run in each.
  Add("Scripts/Run/run0", "run.script", "runs[#runs + 1] = 'L' .. stepNo setScriptUpdateFreq(3)", 10, 0);
  Steps(1);
  // Keys are compared character by character: the capital S comes before the small letters, and
  // nakScript10 before nakScript2 because 1 is less than 2. The order of adding plays no part.
  EXPECT_EQ(Runs(), "L1 n10.1 n2.1 t1");
  Eval("runs = {}");
  Steps(6);
  EXPECT_EQ(Runs(), "n10.2 n2.2 t2 n10.3 n2.3 t3 L4 n10.4 n2.4 t4 n10.5 n2.5 t5 n10.6 n2.6 t6 L7 n10.7 n2.7 t7");
  EXPECT_EQ(factory->GetCurrentScript(), nullptr) << "no cursor outside a turn";
  // Runs are counted per file name. The fixture does not clear the counts, and other tests use
  // run.script too, so this asks for at least the three runs made here.
  EXPECT_EQ(ScriptStats.runs["run.script"] >= 3, true);
}

TEST_F(Factory, ExecResultsStopDeleteAndWait) {
  Add("a", "stop.script", "runs[#runs + 1] = 's' setScriptExecResult(scriptExecResult.ResSTOP)");
  Add("b", "del.script", "runs[#runs + 1] = 'd' setScriptExecResult(scriptExecResult.ResDEL)");
  Add("c", "wait.script", "runs[#runs + 1] = 'w' setScriptExecResult(scriptExecResult.ResWait, 1.0)");
  // In this first pass each script runs once and its result applies from the next pass on: a is
  // stopped, b is to be deleted, c waits for 1 s.
  Steps(1, 0.25f);
  EXPECT_EQ(Runs(), "s d w");
  EXPECT_NE(factory->Find("b"), nullptr) << "a deleted script stays until its next turn";
  Eval("runs = {}");
  // Four steps of 0.25 s use up the second exactly, but the script does not run in the step that
  // ends its wait; it runs in the one after.
  Steps(4, 0.25f);
  EXPECT_EQ(Runs(), "") << "the wait lasts 1 s in steps of 0.25 s";
  EXPECT_EQ(factory->Find("b"), nullptr);
  Steps(1, 0.25f);
  EXPECT_EQ(Runs(), "w");
  factory->SetScriptActive("a", 1);
  Steps(1, 0.25f);
  EXPECT_EQ(Runs(), "w s") << "a stopped script runs again once activated (the waiting one waits again)";
  EXPECT_EQ(CurrentScriptOwner.execResult, ResOK);
  EXPECT_EQ(CurrentScriptOwner.ownerType, -1);
}

TEST_F(Factory, RefusedAdditionsAndSwitches) {
  Add("k", "one.script", "runs[#runs + 1] = 'one'");
  // A key already in use refuses the addition, so the first script stays. To replace a script, its
  // key has to be removed first.
  Add("k", "two.script", "runs[#runs + 1] = 'two'");
  Add("e", "empty.script", "");
  ASSERT_TRUE(dir.Write("plain.lua", "runs[#runs + 1] = 'lua'"));
  factory->AddScript("p", "plain.lua", 1, 0);
  factory->AddScript("m", "missing.script", 1, 0);
  factory->AddScript("", "one.script", 1, 0);
  // The second k, the empty text, the .lua name, the missing file and the empty key were refused,
  // which leaves the first k.
  EXPECT_EQ(factory->Count(), 1u);
  // A pass made while the switch is off is lost, not saved up: after switching on, one pass gives
  // one run.
  cv::scripts_update = 0;
  Steps(1);
  EXPECT_EQ(Runs(), "");
  cv::scripts_update = 1;
  Steps(1);
  EXPECT_EQ(Runs(), "one");
}

TEST_F(Factory, ReloadFlagsTakeEditedTextsAndRerunTheStartupScript) {
  Add("k", "edit.script", "runs[#runs + 1] = 'old'");
  Steps(1);
  ASSERT_TRUE(dir.Write("edit.script", "runs[#runs + 1] = 'new'"));
  // The edited file changes nothing yet, because the factory keeps the text it read earlier; this
  // pass still adds old.
  Steps(1);
  cv::scripts_reload = 1;
  // The flag is handled before the scripts of the same pass run, so this pass already uses the new
  // text. The flag then returns to 0, so one request causes one reload.
  Steps(1);
  EXPECT_EQ(cv::scripts_reload, 0);
  EXPECT_EQ(Runs(), "old old new");
  ASSERT_TRUE(dir.Write("scripts/startup/startup.script", "runs[#runs + 1] = 'startup'"));
  cv::scripts_reload = 2;
  // With 2 the start-up script runs first and the factory's scripts follow in the same pass, hence
  // "startup new".
  Steps(1);
  EXPECT_EQ(cv::scripts_reload, 0);
  EXPECT_EQ(Runs(), "old old new startup new");
}

TEST_F(Factory, ARepeatedFailureIsReportedOnce) {
  Add("k", "bad.script", "error('same')", 0, 5);
  Add("s", "syntax.script", "x = = 1", 1, 2);
  // Both scripts fail in the first pass, and the four that follow add no further rows to the log.
  Steps(5);
  EXPECT_EQ(Count("LUA_ERRRUN in [bad.script] with ownerType [TriggerType] ownerID [5]"), 1);
  EXPECT_EQ(Count("LUA_ERRSYNTAX in [syntax.script] with ownerType [NakModelType] ownerID [2]"), 1);
  EXPECT_EQ(Count("LUA ERROR DESRIPTION : bad.script:1: same"), 1);
  EXPECT_EQ(ScriptStats.runs.count("syntax.script"), 0u) << "a chunk that does not load is not counted as run";
}

TEST_F(Factory, AScriptRemovedOrReplacedDuringItsOwnRunFinishesItsTurn) {
  // The bound functions that rebind scripts are not built yet: the factory
  // is reached through a test function the script calls.
  static ScriptFactory* target = nullptr;
  // Lua takes a plain function pointer, which a lambda can become only without captures, so the
  // lambda reaches the factory through this static. It is set on every run of the test because
  // each test has its own factory.
  target = factory.get();
  lua_register(L, "removeSelf", [](lua_State*) -> int {
    // The script whose run made this call is removed here, so the factory must keep that object
    // alive until its turn is over. The removal also frees the key; without it the addition below
    // would be refused.
    target->RemoveScript("nakScript1");
    target->AddScript("nakScript1", "second.script", 1, 1);
    target->SetScriptActive("nakScript1", 1);
    setScriptExecResult(ResWait, 5.0f);  // written to the old, retired object
    return 0;
  });
  ASSERT_TRUE(dir.Write("second.script", "runs[#runs + 1] = 'second'"));
  Add("nakScript1", "first.script", "runs[#runs + 1] = 'first' removeSelf()");
  // The first pass runs the old text to its end, and the replacement, made in the middle of that
  // pass, has its first run in the second.
  Steps(2);
  EXPECT_EQ(Runs(), "first second");
  ASSERT_NE(factory->Find("nakScript1"), nullptr);
  EXPECT_EQ(factory->Find("nakScript1")->file, "second.script");
  // Zero shows that the wait of 5 s did not land on the replacement, although it was set after the
  // replacement was added under the same key.
  EXPECT_EQ(factory->Find("nakScript1")->waiting, 0);
  // The state outlives this test and its factory, so the global is cleared lest a later script
  // call it with a pointer to a destroyed factory.
  lua_pushnil(L);
  lua_setglobal(L, "removeSelf");
}

TEST_F(Factory, ScriptVariablesPerScriptAndGlobal) {
  Add("a", "a.script",
      "runs[#runs + 1] = tostring(regVar('n', 5)) .. tostring(regVar('n', 7)) .. getVar('n') .. "
      "tostring(incVar('n')) .. getVar('n') .. tostring(setVar('m', 1)) .. getVar('m') .. "
      "tostring(regVarGlobal('g')) .. tostring(incVarGlobal('g', 2.5))");
  Add("b", "b.script", "runs[#runs + 1] = getVar('n') .. ' ' .. getVarGlobal('g')");
  Steps(1);
  // Read in pieces: registering n gives true with 5, registering it again gives false and keeps 5,
  // incVar without an amount adds 1 and makes it 6, setting the unknown m gives false and m reads
  // 0. Registering and raising g both give true. Script b has no n of its own and reads 0, but
  // shares g at 2.5.
  EXPECT_EQ(Runs(), "truefalse5true6false0truetrue 0 2.5");
  EXPECT_EQ(factory->Find("a")->GetVar("n"), 6.0f);
  EXPECT_EQ(factory->GetGlobalVar("g"), 2.5f);
  EXPECT_EQ(Eval("return tostring(regVar('x', 1))"), "false") << "no script object outside a turn";
}

TEST_F(Factory, PerScriptFunctionsOutsideATurnChangeNothing) {
  Add("k", "freq.script", "runs[#runs + 1] = 'k'");
  // The call is made from Eval, so no script is having its turn and there is none to apply the
  // number to; k keeps its frequency of 1.
  Eval("setScriptUpdateFreq(5)");
  EXPECT_EQ(factory->Find("k")->updateFrequency, 1);
}

// --- start-up script and dofileres ---------------------------------------------------

TEST_F(LuaRuntime, StartupGlobalsAreCopiedWhenTheyHoldNumbers) {
  cv::god = 0;
  cv::debug = 0;
  // The speed settings are globals of the program, so they are kept here and put back at the end
  // for the tests that follow.
  const float speedBefore = GameSpeedFactor;
  const int32_t speedVarBefore = cv::speed;
  ASSERT_TRUE(dir.Write("scripts/startup/startup.script",
                        "god = 1.9 speed = '0.5' debug = 'three' wide = nil fps = 1 GrenadeToolNum = 7"));
  RunStartupScript("scripts/startup/startup.script");
  // 1.9 loses its fraction when it is copied to the integer setting.
  EXPECT_EQ(cv::god, 1);
  // A text that reads as a number is taken like a number. The factor 0.5 is also kept in cv::speed
  // as a percentage, 0.5 * 100 = 50.
  EXPECT_FLOAT_EQ(GameSpeedFactor, 0.5f);
  EXPECT_EQ(cv::speed, 50);
  EXPECT_EQ(cv::debug, 0) << "a text that is no number leaves the setting";
  EXPECT_EQ(cv::fps, 1);
  EXPECT_EQ(GrenadeToolNumber, 7);
  // god is set to 0 before the error is raised, so the Lua global does change; the setting stays
  // at 1 because copying waits for a run that succeeds.
  ASSERT_TRUE(dir.Write("scripts/startup/startup.script", "god = 0 error('late')"));
  RunStartupScript("scripts/startup/startup.script");
  EXPECT_EQ(cv::god, 1) << "a failing start-up script copies nothing";
  EXPECT_EQ(Count("LUA_ERRRUN in [scripts/startup/startup.script] with ownerType [undefID] ownerID [-1]"), 1);
  GameSpeedFactor = speedBefore;
  cv::speed = speedVarBefore;
  cv::fps = 0;
  cv::god = 0;
}

TEST_F(LuaRuntime, DofileresRunsAFileInTheCallersState) {
  ASSERT_TRUE(dir.Write("lib/helpers.script", "function helper() return 'helped' end"));
  EXPECT_EQ(Eval("dofileres('lib/helpers.script') return helper()"), "helped");
  // A missing file is logged and the calling script goes on, so a script that needs the helpers
  // must not count on dofileres to stop it.
  EXPECT_EQ(Eval("dofileres('lib/none.script') return 'went on'"), "went on");
  EXPECT_EQ(Count("LUA_ERRFILE in [lib/none.script] with ownerType [TriggerType] ownerID [0]"), 1);
  EXPECT_EQ(Eval("dofileres('../../etc/passwd') return 'refused'"), "refused");
}

TEST_F(Factory, LevelScriptsAreMadeForTheLevelAndTriggersWhichWaitForTheirAction) {
  ASSERT_TRUE(dir.Write("scripts/run/run.script", "runs[#runs + 1] = 'level'"));
  ASSERT_TRUE(dir.Write("scripts/trig.script", "runs[#runs + 1] = 'trigger' .. getScriptOwnerID()"));
  const std::vector<LevelTrigger> saved = TriggerTable;
  // Three blank triggers, of which 0 keeps an empty file name, 1 names a missing file and 2 a real
  // one, so one of them gets a script.
  TriggerTable.assign(3, LevelTrigger());
  std::strcpy(TriggerTable[2].scriptFile, "scripts/trig.script");
  std::strcpy(TriggerTable[1].scriptFile, "scripts/none.script");
  LoadLevelScripts();
  EXPECT_EQ(factory->Count(), 2u) << "the level and trigger 2 (a missing file is not added)";
  // The trigger's script is in the factory but not yet active, so the level's script runs alone
  // until ActivateScriptObject is called.
  Steps(1);
  EXPECT_EQ(Runs(), "level");
  ActivateScriptObject("triggerScript2", 1);
  Steps(1);
  EXPECT_EQ(Runs(), "level level trigger2");
  TriggerTable = saved;
}

// Every person in use gets the script its record names, owned by it and
// active at once; an empty name, a missing file or a free slot gets none,
// and a name that fills the whole field without a zero is read to its end.
TEST_F(Factory, PersonsRunTheScriptsTheirRecordsName) {
  ASSERT_TRUE(dir.Write("scripts/guard.script", "runs[#runs + 1] = 'person' .. getScriptOwnerID() .. '.' .. getScriptOwnerType()"));
  // 8 characters of folder, 113 of x and 7 of extension make 128, the full size of the field.
  const std::string longName = "scripts/" + std::string(113, 'x') + ".script";  // 128 characters
  ASSERT_TRUE(dir.Write(longName, "runs[#runs + 1] = 'long'"));
  const int32_t count = PersonCount;
  struct Row {
    bool inUse;
    std::string script;
  };
  const Row rows[] = {
      {true, "scripts/guard.script"}, {true, ""}, {false, "scripts/guard.script"},
      {true, "scripts/none.script"},  {true, "scripts/guard.script"}, {true, longName},
  };
  for (int i = 0; i < 6; ++i) {
    CreatePersonRecord(i);
    PersonTable[i]->inUse = rows[i].inUse ? 1 : 0;
    PersonTable[i]->sceneByte128 = PersonTable[i]->sceneByte164 = 1;  // enabled and drawn: its script runs
    // A name of 128 characters fills the field and leaves no room for a closing zero, so a reader
    // has to stop at the size of the field. The min keeps the copy from running past it.
    std::memcpy(PersonTable[i]->scriptFile, rows[i].script.data(),
                std::min(rows[i].script.size(), sizeof PersonTable[i]->scriptFile));
  }
  // The count has to cover the six slots before LoadLevelScripts is called. Its old value was kept
  // above and returns at the end.
  PersonCount = 6;
  EXPECT_EQ(PersonScriptFile(5), longName.substr(0, 128)) << "the field's 128 characters, no more";
  // The first index below the table and the first one past its end both answer with an empty name
  // instead of reading a record.
  EXPECT_EQ(PersonScriptFile(-1), "");
  EXPECT_EQ(PersonScriptFile(kPersonTableSize), "");
  LoadLevelScripts();
  ASSERT_NE(factory->Find("personrScript0"), nullptr);
  EXPECT_EQ(factory->Find("personrScript0")->ownerType, 3);
  EXPECT_EQ(factory->Find("personrScript4")->ownerId, 4);
  EXPECT_EQ(factory->Find("personrScript4")->active, 1);
  for (const char* none : {"personrScript1", "personrScript2", "personrScript3"})
    EXPECT_EQ(factory->Find(none), nullptr) << none;
  Steps(1);
  // Slots 0, 4 and 5 run, in key order. No level script was written in this test, so none appears
  // among them.
  EXPECT_EQ(Runs(), "person0.3 person4.3 long");
  ReleasePersonTable();
  PersonCount = count;
}

// The named-sound functions act on the running script object: outside a
// turn they answer false; a sound that cannot be made is not added, so it
// cannot be played or stopped; a file outside the game folder is refused
// with a row.
TEST_F(Factory, ScriptSoundFunctionsNeedTheRunningScript) {
  EXPECT_EQ(Eval("return tostring(addScriptSound('hum', 'sounds/hum.wav', 1, 2, Vec3()))"), "false");
  EXPECT_EQ(Eval("return tostring(stopScriptSound('hum'))"), "false");
  // The five answers are false for different reasons: the file is missing, the sound to play was
  // never added, the name to stop is empty, the file lies outside the game folder, and the last
  // call names the missing sound and a position that is not a number.
  Add("Scripts/Run/run0", "run.script",
      "runs[#runs + 1] = tostring(addScriptSound('gone', 'sounds/none.wav', 1, 2, Vec3(1, 2, 3))) "
      "runs[#runs + 1] = tostring(playScriptSound('gone', 1, 0, Vec3())) "
      "runs[#runs + 1] = tostring(stopScriptSound('')) "
      "runs[#runs + 1] = tostring(addScriptSound('out', '../outside.wav', 1, 2, Vec3())) "
      "runs[#runs + 1] = tostring(playScriptSound('gone', 1, 0, Vec3(0/0, 0, 0)))",
      10, 0);
  Steps(1);
  EXPECT_EQ(Runs(), "false false false false false");
  EXPECT_TRUE(factory->Find("Scripts/Run/run0")->sounds.empty());
  // The one row belongs to ../outside.wav. The file that is merely missing inside the folder does
  // not get this refusal text.
  EXPECT_EQ(Count("addScriptSound: argument 2 is a file name outside the game folder, call refused"), 1);
}

TEST_F(Factory, BindingAScriptToLevelObjectsByModelName) {
  const NakModelTable saved = NakModels;
  NakModels = NakModelTable();
  NakModels.count = 3;
  NakModels.rows.resize(3);
  // One model written in three ways: capital letters and backslashes must not matter when a script
  // is bound by model name.
  const char* models[3] = {"Models\\Props\\Lift.msh", "models/props/lift.msh", "models/props/lift.msh"};
  for (int i = 0; i < 3; ++i) {
    std::strcpy(NakModels.rows[i].modelFile, models[i]);
    NakModels.rows[i].active = 1;
    NakModels.rows[i].modelReady = i != 2;  // row 2 has no placed model
  }
  LoadLevelScripts();
  ASSERT_TRUE(dir.Write("lift.script", "runs[#runs + 1] = 'lift' .. getScriptOwnerID()"));
  ASSERT_TRUE(dir.Write("lift2.script", "runs[#runs + 1] = 'lift2.' .. getScriptOwnerID()"));
  // Rows 0 and 1 match and are bound. Row 2 has the same name but its modelReady is false, so it
  // is left out of the count.
  EXPECT_EQ(Eval("return bindScriptToAnyGameObject(1, 'MODELS/props/lift.msh', 'lift.script')"), "2");
  // The name matches, but these objects are of type 1; asked for type 3, the function finds
  // nothing and answers 0.
  EXPECT_EQ(Eval("return bindScriptToAnyGameObject(3, 'models/props/lift.msh', 'lift.script')"), "0");
  EXPECT_EQ(Eval("return bindScriptToAnyGameObject(1, 'models/props/none.msh', 'lift.script')"), "0");
  EXPECT_EQ(Count("Script [lift.script] binded to 2 object [MODELS/props/lift.msh]"), 1);
  Steps(1);
  EXPECT_EQ(Runs(), "lift0 lift1");
  // A script that rebinds its own object finishes its turn; the new one runs next.
  ASSERT_TRUE(dir.Write("rebind.script", "runs[#runs + 1] = 'rebind' bindScriptToAnyGameObject(1, 'models/props/lift.msh', 'lift2.script')"));
  // The objects already have lift.script, and binding replaces it: both rows count again.
  EXPECT_EQ(Eval("return bindScriptToAnyGameObject(1, 'models/props/lift.msh', 'rebind.script')"), "2");
  Eval("runs = {}");
  // In the first pass object 0 runs rebind, which gives lift2 to both objects; object 1 has its
  // turn later in that pass and already runs lift2.1. The second pass runs lift2 for 0 and 1.
  Steps(2);
  EXPECT_EQ(Runs(), "rebind lift2.1 lift2.0 lift2.1") << "the new object 0 waits for the next pass";
  NakModels = saved;
}

TEST_F(LuaRuntime, ALuaPanicIsLoggedBeforeTheProcessEnds) {
  const std::string logPath = dir / "log.html";
  // The statement runs in a child process that ends with a failure code, so the test program
  // survives. The child's memory is lost with it, which leaves the log file as the way to see what
  // it reported.
  EXPECT_EXIT(
      {
        lua_State* state = CreateLuaState();
        lua_pushnil(state);
        lua_call(state, 0, 0);  // calling nil outside a protected call
      },
      ::testing::ExitedWithCode(EXIT_FAILURE), "");
  EXPECT_NE(testfiles::ReadFile(logPath).find("Lua panic: unprotected error"), std::string::npos);
}

// The script API's modules, the entities and the player camera are reached
// through what the layers above bind at start-up. A state made without the
// modules has its libraries alone; one made without the entities' module and
// the engine functions' hooks has no entity functions, and its person and
// camera functions answer as without a game.
TEST_F(LuaRuntime, AStateMadeWithoutTheLayersAboveAnswersAsWithoutAGame) {
  // The destructor binds the start-up hooks again when the test is left, also when an ASSERT
  // returns early; later tests would otherwise run with the empty hooks.
  struct Rebind {
    ~Rebind() { BindSubsystemHooks(); }
  } rebind;
  ScriptModules engineOnly;
  engineOnly.engineFunctions = RegisterEngineFunctions;
  const struct {
    ScriptModules modules;
    const char* code;
    const char* expected;
  } cases[] = {
      {ScriptModules(), "return type(getDist) .. type(string.format)", "nilfunction"},
      {engineOnly, "return type(GetEntityByID)", "nil"},
      {engineOnly, "return getPersonHealth(0)", "-1"},
      {engineOnly, "return setPersonHealth(0, 50)", "-1"},
      {engineOnly, "return isPersonDead(0)", "-1"},
      {engineOnly, "return personKill(0)", "-1"},
      {engineOnly,
       "StartCameraShake(1, 2) lookAtPoint(Vec3(1, 2, 3)) lookAtHelpPoint(Vec3(1, 2, 3)) "
       "showCameraView(1, true) return 'done'",
       "done"},
  };
  // The hooks are emptied for the whole loop, so the person and camera functions of engineOnly
  // find nothing bound and give their answers for a missing game.
  SetEngineFunctionHooks(EngineFunctionHooks());
  for (const auto& c : cases) {
    // The modules are chosen before the state is made, since CreateLuaState takes no argument that
    // could name them.
    SetScriptModules(c.modules);
    lua_State* state = CreateLuaState();
    ASSERT_NE(state, nullptr);
    std::string got;
    if (RunLuaText(state, c.code, std::strlen(c.code)) != 0)
      got = std::string("error: ") + lua_tostring(state, -1);
    else
      got = lua_tostring(state, -1) ? lua_tostring(state, -1) : "nil";
    EXPECT_EQ(got, c.expected) << c.code;
    // Each row has a state of its own, apart from the shared L, and closes it itself. The result
    // was copied to got, so it outlives the state.
    lua_close(state);
  }
}

TEST_F(LuaRuntime, TheStateIsMadeOnceAndKeepsItsGlobals) {
  Eval("kept = 'yes'");
  // A second request gives the same pointer as SetUp got, which is why values kept in globals are
  // still there.
  EXPECT_EQ(GetOrCreateLuaState(), L);
  EXPECT_EQ(Eval("return kept"), "yes");
}

}  // namespace
