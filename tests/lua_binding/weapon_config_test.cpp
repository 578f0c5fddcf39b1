// Weapon configurations: the store, its text files confined to the
// configuration folder, and its script functions.
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GameDir.h"
#include "LuaSnippet.h"
#include "LUA/LogMgr.h"
#include "LUA/other/WeaponCfg.h"

namespace {

// stat answers for folders as well as files, so true means that something stands at the path, not
// that it can be read.
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// What a store with untouched defaults writes: the pairs sorted by name, one space between name
// and value, a newline after each. The save test compares the whole text, so a default added to
// the store needs its line here at its sorted place.
const char* const kDefaultsText =
    "max_attack_radius 1\n"
    "min_attack_radius 1\n"
    "projectile_energy 1\n"
    "projectile_speed 1\n"
    "rnd_projectile_energy 1\n"
    "rnd_projectile_speed 1\n"
    "scatter 1\n";

// A store whose files live in a folder of the test, with a log of its own.
class WeaponConfig : public ::testing::Test {
 protected:
  // The order matters: the folder is entered first because the other paths hang on it, g_LogMgr is
  // noted before the test makes a LogMgr, and cfg exists before a store is pointed at it. mkdir
  // fails on a folder that is already there, so its check also shows that the test starts with an
  // empty cfg.
  void SetUp() override {
    ASSERT_TRUE(m_dir.entered());
    m_previousLog = g_LogMgr;
    m_log.reset(new LogMgr(m_dir / "log.html"));
    ASSERT_EQ(::mkdir((m_dir / "cfg").c_str(), 0755), 0);
    m_store.reset(new WeaponConfigManager(m_dir / "cfg/"));
  }
  // The test's log goes before the old pointer is put back, so g_LogMgr ends with the earlier
  // value whatever the destructor does to it. Leaving the folder comes last, when the log no
  // longer needs it.
  void TearDown() override {
    m_log.reset();
    g_LogMgr = m_previousLog;
    ASSERT_TRUE(m_dir.Leave());
  }
  std::string LogText() const { return testfiles::ReadFile(m_dir / "log.html"); }
  std::string Cfg(const std::string& name) const { return m_dir / ("cfg/" + name); }

  testfiles::GameDir m_dir;
  std::unique_ptr<LogMgr> m_log;
  LogMgr* m_previousLog = nullptr;
  std::unique_ptr<WeaponConfigManager> m_store;
};

TEST_F(WeaponConfig, DefaultsAndValueFunctions) {
  WeaponConfigManager& s = *m_store;
  // Registering a name the table already has answers 0 and keeps its value, here 1 and not 5. A
  // new name answers 1 and takes the value given.
  EXPECT_EQ(s.RegValue("scatter", 5.0f), 0);
  EXPECT_EQ(s.GetValue("scatter"), 1.0f);
  EXPECT_EQ(s.RegValue("recoil", 0.25f), 1);
  EXPECT_EQ(s.GetValue("recoil"), 0.25f);
  // The new value is the answer: 1 + 0.5 = 1.5. Such halves and quarters are exact in a float, so
  // plain equality works.
  EXPECT_EQ(s.IncValue("projectile_speed", 0.5f), 1.5f);
  EXPECT_EQ(s.GetValue("projectile_speed"), 1.5f);
  s.SetValue("scatter", 3.0f);
  EXPECT_EQ(s.GetValue("scatter"), 3.0f);

  // Names not in the table: logged, -1, nothing added.
  s.SetValue("nope", 2.0f);
  EXPECT_EQ(s.GetValue("nope"), -1.0f);
  EXPECT_EQ(s.IncValue("nope", 1.0f), -1.0f);
  EXPECT_EQ(s.Values().count("nope"), 0u);
  EXPECT_NE(LogText().find("Weapon config with name nope is not found"), std::string::npos);

  // A sum that overflows keeps the value.
  s.SetValue("scatter", 3e38f);
  // 3e38 + 3e38 is beyond the largest float, about 3.4e38. The answer is the same -1 that an
  // unknown name gets.
  EXPECT_EQ(s.IncValue("scatter", 3e38f), -1.0f);
  EXPECT_EQ(s.GetValue("scatter"), 3e38f);
}

TEST_F(WeaponConfig, SaveWritesSortedPairsAndLoadReplacesTheTable) {
  WeaponConfigManager& s = *m_store;
  ASSERT_EQ(s.Save("defaults.cfg"), 1);
  EXPECT_EQ(testfiles::ReadFile(Cfg("defaults.cfg")), kDefaultsText);
  EXPECT_TRUE(s.CurrentFileName().empty()) << "the named forms leave the current file alone";

  // White space of whatever kind separates the words, so line ends play no part in the pairing:
  // scatter 0.5, zoom 2, zoom 3.25, speed 1e2, then dangling with nothing after it.
  ASSERT_TRUE(m_dir.Write("cfg/pistol.cfg", "scatter 0.5\r\nzoom 2\n\nzoom 3.25 speed\t1e2 dangling"));
  ASSERT_EQ(s.Load("pistol.cfg"), 1);
  const std::map<std::string, float> expected = {{"scatter", 0.5f}, {"speed", 100.0f}, {"zoom", 3.25f}};
  EXPECT_EQ(s.Values(), expected) << "later pairs win, a name without a value is dropped, the defaults are gone";
  EXPECT_EQ(s.GetValue("projectile_speed"), -1.0f);

  // The parameterless forms use the current file name.
  s.SetCurrentFileName("Sub.CFG");
  s.SetValue("zoom", 1.0f / 3.0f);
  ASSERT_EQ(s.Save(), 1);
  // Values are written with six significant digits, so 1/3 does not survive a save unchanged; the
  // load below gives 0.333333.
  EXPECT_EQ(testfiles::ReadFile(Cfg("sub.cfg")), "scatter 0.5\nspeed 100\nzoom 0.333333\n");
  // A different value is set in between, so that the check after the load can pass only if the
  // file was really read.
  s.SetValue("zoom", 9.0f);
  ASSERT_EQ(s.Load(), 1);
  EXPECT_FLOAT_EQ(s.GetValue("zoom"), 0.333333f);

  // A name with a space does not come back as one name.
  s.RegValue("two words", 4.0f);
  // Save still answers 1 here. On the way back scatter 0.5 and speed 100 pair up, then two is
  // paired with words, and the load fails.
  ASSERT_EQ(s.Save("space.cfg"), 1);
  ASSERT_EQ(s.Load("space.cfg"), 0) << "'words' is read where a value belongs";
}

// Every failed load answers 0, logs the file and keeps the table as it was.
TEST_F(WeaponConfig, FailedLoadsKeepTheTable) {
  // A good pair stands before the broken one, so the unchanged table shows that a load takes
  // effect as a whole or not at all.
  ASSERT_TRUE(m_dir.Write("cfg/word.cfg", "scatter 2 speed fast"));
  ASSERT_TRUE(m_dir.Write("cfg/nan.cfg", "scatter nan"));
  ASSERT_TRUE(m_dir.Write("cfg/inf.cfg", "scatter inf"));
  ASSERT_TRUE(m_dir.Write("cfg/huge.cfg", "scatter 1e999"));
  ASSERT_TRUE(m_dir.Write("cfg/tail.cfg", "scatter 2.5x"));
  // 2u << 20 is 2097152 spaces, followed by a valid pair: the size is the one reason to refuse
  // this file.
  ASSERT_TRUE(m_dir.Write("cfg/big.cfg", std::string(2u << 20, ' ') + "scatter 2"));
  // This file exists and parses, so the rows that name it fail because of where it lies, not
  // because it is missing.
  ASSERT_TRUE(m_dir.Write("outside.cfg", "scatter 2"));
  const std::string outside = m_dir / "outside.cfg";
  const struct {
    const char* name;
    const char* logged;
  } cases[] = {
      {"missing.cfg", "missing.cfg cannot be opened"},
      {"word.cfg", "word.cfg holds a value that is not a finite number"},
      {"nan.cfg", "nan.cfg holds a value"},
      {"inf.cfg", "inf.cfg holds a value"},
      {"huge.cfg", "huge.cfg holds a value"},
      {"tail.cfg", "tail.cfg holds a value"},
      {"big.cfg", "big.cfg is larger than"},
      {"../outside.cfg", "../outside.cfg is refused"},
      {outside.c_str(), "outside.cfg is refused"},
      {"a/./b.cfg", "is refused"},
      {"", "is refused"},
  };
  for (const auto& c : cases) {
    // The copy is taken anew for each row, before the load, so a row is judged by what its own
    // load changed.
    const auto before = m_store->Values();
    EXPECT_EQ(m_store->Load(c.name), 0) << c.name;
    EXPECT_EQ(m_store->Values(), before) << c.name;
    EXPECT_NE(LogText().find(c.logged), std::string::npos) << c.name;
  }
  EXPECT_EQ(m_store->Load(), 0) << "no current file";
  EXPECT_NE(LogText().find("You trying to load weapon config, but filename is unknown"), std::string::npos);
  EXPECT_EQ(m_store->GetValue("scatter"), 1.0f);
}

TEST_F(WeaponConfig, SavesStayInTheFolderAndReportFailure) {
  EXPECT_EQ(m_store->Save(), 0);
  EXPECT_NE(LogText().find("You trying to save weapon config, but filename is unknown"), std::string::npos);
  // From inside cfg the three names lead to the same place, escape.cfg in the test's root: one
  // step up, down into a and two up, and by absolute path. One existence check therefore serves
  // them all.
  for (const std::string& name : {std::string("../escape.cfg"), std::string("a/../../escape.cfg"), m_dir / "escape.cfg"}) {
    EXPECT_EQ(m_store->Save(name), 0) << name;
    EXPECT_FALSE(Exists(m_dir / "escape.cfg")) << name;
  }
  // A file that cannot be created is a failure, not a success.
  EXPECT_EQ(m_store->Save("no_such_folder/x.cfg"), 0);
  EXPECT_NE(LogText().find("cannot be written"), std::string::npos);
}

TEST(WeaponConfigText, ParsesPairsAndRefusesBrokenValues) {
  const struct {
    const char* text;
    bool ok;
    // What the map holds afterwards, also on failure: "a 1 b 1,5" answers false but leaves a = 1.
    // A caller that must keep its old table on failure has to parse into a separate map.
    std::map<std::string, float> values;
  } cases[] = {
      {"", true, {}},
      {"a 1 b -2.5e1", true, {{"a", 1.0f}, {"b", -25.0f}}},
      {"a\t1\r\n\r\na 2\n", true, {{"a", 2.0f}}},
      {"lonely", true, {}},
      {"a 1 b", true, {{"a", 1.0f}}},
      {"a x", false, {}},
      {"a 0x10", false, {}},
      {"a -inf", false, {}},
      {"a 1 b 1,5", false, {{"a", 1.0f}}},
  };
  for (const auto& c : cases) {
    std::map<std::string, float> got;
    EXPECT_EQ(ParseWeaponConfig(c.text, got), c.ok) << c.text;
    EXPECT_EQ(got, c.values) << c.text;
  }
  // The pairs come out in name order whatever order they were given in, and six significant digits
  // turn 1234567 into 1.23457e+06.
  EXPECT_EQ(FormatWeaponConfig({{"b", 1234567.0f}, {"a", 0.5f}, {"c", 1e-7f}}), "a 0.5\nb 1.23457e+06\nc 1e-07\n");
}

// The script functions reach the program's store, whose files live in the
// user data folder of the test run.
TEST(WeaponConfigScripts, FunctionsByName) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  RegisterWeaponConfigFunctions(L);
  // The rows share one store and must run in this order. Scatter is set to 2 and saved in
  // copy.cfg, set to 5, then loaded back as 2, which the later non-finite row still finds. The
  // empty file name has to be read before script.cfg is set.
  const struct {
    const char* code;
    const char* expected;  // results, or the start of an error
  } cases[] = {
      {"return weaponConfigRegValue('scatter', 7), weaponConfigGetValue('scatter')", "0 1"},
      {"return weaponConfigIncValue('projectile_speed', 0.5), weaponConfigGetValue('projectile_speed')", "1.5 1.5"},
      {"weaponConfigSetValue('scatter', 2) return weaponConfigGetValue('scatter')", "2"},
      {"return weaponConfigGetValue('none'), weaponConfigIncValue('none', 1)", "-1 -1"},
      {"return weaponConfigGetCurrentFileName()", ""},
      {"return weaponConfigLoad(), weaponConfigSave()", "0 0"},
      {"weaponConfigSetCurrentFileName('script.cfg') return weaponConfigGetCurrentFileName()", "script.cfg"},
      {"return weaponConfigSave(), weaponConfigSave('copy.cfg')", "1 1"},
      {"weaponConfigSetValue('scatter', 5) return weaponConfigLoad('copy.cfg'), weaponConfigGetValue('scatter')", "1 2"},
      {"return weaponConfigSave('../../escape.cfg'), weaponConfigLoad('/etc/passwd')", "0 0"},
      // non-finite numbers change nothing
      {"return weaponConfigRegValue('fresh', 0/0), weaponConfigGetValue('fresh')", "255 -1"},
      {"weaponConfigSetValue('scatter', 1/0) return weaponConfigIncValue('scatter', -1/0), weaponConfigGetValue('scatter')",
       "-1 2"},
      // wrong types are script errors
      {"return weaponConfigGetValue(1)", "error: [string \"return weaponConfigGetValue(1)\"]:1: no matching overload"},
      {"return weaponConfigSetValue('scatter')", "error: "},
      {"return weaponConfigLoad({})", "error: "},
      {"return weaponConfigSave('a', 'b')", "error: "},
      {"return weaponConfigIncValue('scatter', '1')", "error: "},
  };
  for (const auto& c : cases) {
    const std::string got = RunLuaSnippet(L, c.code);
    const std::string expected = c.expected;
    const bool error = expected.compare(0, 6, "error:") == 0;
    // An error row compares just the beginning, so "error: " accepts whatever message follows,
    // while a result row must match in full.
    EXPECT_EQ(error ? got.substr(0, expected.size()) : got, expected) << c.code;
  }
  lua_close(L);
}

}  // namespace
