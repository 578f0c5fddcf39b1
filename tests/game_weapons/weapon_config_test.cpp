// The weapon configuration store: its defaults and value functions, the
// file it writes and reads, the confinement of script-chosen file names to
// "scripts/weapons/", failed saves and loads that leave the table alone, and
// the ten script functions run through a real Lua state.
#include <gtest/gtest.h>

extern "C" {
#include <lua.h>
}

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GameDir.h"
#include "LuaSnippet.h"
#include "base/log/LogMgr.h"
#include "game/weapons/WeaponConfig.h"
#include "scripts/scripts.h"

namespace {

using Table = std::map<std::string, float>;

const Table kDefaults = {{"max_attack_radius", 1.0f},     {"min_attack_radius", 1.0f},
                         {"projectile_energy", 1.0f},     {"projectile_speed", 1.0f},
                         {"rnd_projectile_energy", 1.0f}, {"rnd_projectile_speed", 1.0f},
                         {"scatter", 1.0f}};

// A game folder of its own as the current directory, with its own log.
class WeaponConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.entered());
    previousLog = g_LogMgr;
    log = std::make_unique<LogMgr>(dir / "log.html");
  }
  void TearDown() override {
    WeaponConfigs() = WeaponConfigManager();
    log.reset();
    g_LogMgr = previousLog;
    ASSERT_TRUE(dir.Leave());
  }
  std::string Log() const { return testfiles::ReadFile(dir / "log.html"); }
  // The log's row holding the text ("" when none does).
  std::string Row(const std::string& text) const {
    const std::string all = Log();
    const size_t at = all.find(LogMgr::EscapeHtml(text));
    if (at == std::string::npos) return "";
    const size_t start = all.rfind('\n', at) + 1;
    return all.substr(start, all.find('\n', at) - start);
  }
  bool RowAtLevel(const std::string& text, int level) const {
    const std::string row = Row(text);
    return !row.empty() && row.find(LogMgr::LevelColour(level)) != std::string::npos;
  }
  std::string File(const std::string& name) const { return testfiles::ReadFile(dir / name); }
  bool Exists(const std::string& path) const {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
  }

  testfiles::GameDir dir;
  std::unique_ptr<LogMgr> log;
  LogMgr* previousLog = nullptr;
};

TEST_F(WeaponConfig, DefaultsAndValueFunctions) {
  WeaponConfigManager cfg;
  EXPECT_EQ(cfg.Values(), kDefaults);
  EXPECT_EQ(cfg.GetCurrentFileName(), "");

  // A default name is already there: nothing changes.
  EXPECT_EQ(cfg.RegValue("scatter", 5.0f), 0);
  EXPECT_EQ(cfg.GetValue("scatter"), 1.0f);
  EXPECT_EQ(cfg.RegValue("recoil", 0.25f), 1);
  EXPECT_EQ(cfg.GetValue("recoil"), 0.25f);

  EXPECT_EQ(cfg.IncValue("projectile_speed", 0.5f), 1.5f);
  EXPECT_EQ(cfg.GetValue("projectile_speed"), 1.5f);
  cfg.SetValue("scatter", -2.0f);
  EXPECT_EQ(cfg.GetValue("scatter"), -2.0f);

  // Unknown names: logged at level 1, -1, the table as it was.
  const Table before = cfg.Values();
  EXPECT_EQ(cfg.GetValue("nosuch"), -1.0f);
  EXPECT_EQ(cfg.IncValue("Scatter", 1.0f), -1.0f);  // names are case-sensitive
  cfg.SetValue("nosuch2", 3.0f);
  EXPECT_EQ(cfg.Values(), before);
  for (const char* name : {"nosuch", "Scatter", "nosuch2"})
    EXPECT_TRUE(RowAtLevel(std::string("Weapon config with name ") + name + " is not found", 1)) << name;

  // The table never holds a value that is not finite.
  ASSERT_EQ(cfg.RegValue("big", 3e38f), 1);
  EXPECT_EQ(cfg.IncValue("big", 3e38f), -1.0f);
  EXPECT_EQ(cfg.GetValue("big"), 3e38f);
  EXPECT_TRUE(RowAtLevel("Weapon config big is not changed", 3));
}

TEST_F(WeaponConfig, SavedDefaultsAreSevenSortedLines) {
  WeaponConfigManager cfg;
  ASSERT_EQ(cfg.Save("defaults.cfg"), 1);
  EXPECT_EQ(File("scripts/weapons/defaults.cfg"),
            "max_attack_radius 1\nmin_attack_radius 1\nprojectile_energy 1\nprojectile_speed 1\n"
            "rnd_projectile_energy 1\nrnd_projectile_speed 1\nscatter 1\n");
}

// Values in the stream's default formatting; names in byte order (upper case
// before '_' before lower case before bytes of 0x80 and more).
TEST_F(WeaponConfig, WrittenFormat) {
  const struct {
    const char* name;
    float value;
    const char* text;
  } cases[] = {
      {"\xC3\xA9t\xC3\xA9", 0.1f, "0.1"},
      {"a", 123456789.0f, "1.23457e+08"},
      {"_x", -2.5f, "-2.5"},
      {"Z", 1e-5f, "1e-05"},
      {"b", 100000.0f, "100000"},
      {"c", 1000000.0f, "1e+06"},
      {"d", 3.14159265f, "3.14159"},
      {"e", -0.0f, "-0"},
  };
  WeaponConfigManager cfg;
  cfg.Read("", 0, "empty");
  ASSERT_TRUE(cfg.Values().empty());
  for (const auto& c : cases) ASSERT_EQ(cfg.RegValue(c.name, c.value), 1) << c.name;
  ASSERT_EQ(cfg.Save("format.cfg"), 1);
  std::string want;
  for (const char* name : {"Z", "_x", "a", "b", "c", "d", "e", "\xC3\xA9t\xC3\xA9"})
    for (const auto& c : cases)
      if (std::string(c.name) == name) want += std::string(c.name) + " " + c.text + "\n";
  EXPECT_EQ(File("scripts/weapons/format.cfg"), want);
}

TEST_F(WeaponConfig, LoadReplacesTheTable) {
  ASSERT_TRUE(dir.Write("scripts/weapons/pistol.cfg", "scatter 2\nnew_value\t3.5\r\n"));
  WeaponConfigManager cfg;
  cfg.SetCurrentFileName("other.cfg");
  ASSERT_EQ(cfg.Load("pistol.cfg"), 1);
  EXPECT_EQ(cfg.Values(), (Table{{"new_value", 3.5f}, {"scatter", 2.0f}}));
  EXPECT_EQ(cfg.GetCurrentFileName(), "other.cfg");  // the named form leaves it
  // The defaults that the file does not name are gone.
  EXPECT_EQ(cfg.GetValue("projectile_speed"), -1.0f);
  EXPECT_TRUE(RowAtLevel("Weapon config with name projectile_speed is not found", 1));
}

// Pairs of whitespace-separated tokens, whatever the lines; the last of a
// name wins; an empty file empties the table.
TEST_F(WeaponConfig, ReadingTakesTokenPairs) {
  const struct {
    const char* what;
    std::string text;
    Table table;
  } cases[] = {
      {"pairs across lines", "a 1 b\n\n2\r\n c\t\v\f-3e2 ", {{"a", 1.0f}, {"b", 2.0f}, {"c", -300.0f}}},
      {"a later entry wins", "a 1\na 4\n", {{"a", 4.0f}}},
      {"signs and forms of numbers", "p +1 q .5 r 1. s 2E1", {{"p", 1.0f}, {"q", 0.5f}, {"r", 1.0f}, {"s", 20.0f}}},
      {"empty file", "", {}},
      {"white space only", " \r\n\t ", {}},
      {"a number as a name", "5 6", {{"5", 6.0f}}},
  };
  for (const auto& c : cases) {
    WeaponConfigManager cfg;
    EXPECT_TRUE(cfg.Read(c.text.data(), c.text.size(), "mem")) << c.what;
    EXPECT_EQ(cfg.Values(), c.table) << c.what;
  }
}

// A name with white space is not read back as one name.
TEST_F(WeaponConfig, NameWithSpace) {
  {
    WeaponConfigManager cfg;
    ASSERT_EQ(cfg.RegValue("two words", 4.0f), 1);
    ASSERT_EQ(cfg.Save("space.cfg"), 1);
    // "two words 4": "words" is no number, so the load fails and keeps the table.
    EXPECT_EQ(cfg.Load("space.cfg"), 0);
    EXPECT_EQ(cfg.GetValue("two words"), 4.0f);
  }
  {
    WeaponConfigManager cfg;
    cfg.Read("", 0, "empty");
    ASSERT_EQ(cfg.RegValue("a 5 b", 2.0f), 1);
    ASSERT_EQ(cfg.Save("space2.cfg"), 1);
    ASSERT_EQ(cfg.Load("space2.cfg"), 1);
    EXPECT_EQ(cfg.Values(), (Table{{"a", 5.0f}, {"b", 2.0f}}));
  }
}

TEST_F(WeaponConfig, RoundTrip) {
  WeaponConfigManager cfg;
  cfg.SetCurrentFileName("Round.CFG");
  const Table values = {{"scatter", 0.25f},       {"projectile_speed", 3000.0f}, {"tiny", 1.5e-7f},
                        {"negative", -12.125f},   {"huge", 3.40282e38f},         {"zero", 0.0f}};
  for (const auto& v : values)
    if (cfg.RegValue(v.first, v.second) == 0) cfg.SetValue(v.first, v.second);
  const Table saved = cfg.Values();
  ASSERT_EQ(cfg.Save(), 1);
  EXPECT_FALSE(File("scripts/weapons/round.cfg").empty());  // names are normalised to lower case
  cfg.SetValue("scatter", 9.0f);
  ASSERT_EQ(cfg.RegValue("extra", 1.0f), 1);
  ASSERT_EQ(cfg.Load(), 1);
  EXPECT_EQ(cfg.Values(), saved);
  // The same file by any spelling of its name.
  WeaponConfigManager other;
  ASSERT_EQ(other.Load("scripts\\WEAPONS\\round.cfg"), 1);
  EXPECT_EQ(other.Values(), saved);
}

// Where a script's file name leads.
TEST_F(WeaponConfig, NamesResolveInsideTheFolder) {
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"pistol.cfg", "scripts/weapons/pistol.cfg"},
      {"Rifle.CFG", "scripts/weapons/rifle.cfg"},
      {"sub\\rifle.cfg", "scripts/weapons/sub/rifle.cfg"},
      {"sub//rifle.cfg", "scripts/weapons/sub/rifle.cfg"},
      {"scripts/weapons/shotgun.cfg", "scripts/weapons/shotgun.cfg"},
      {"Scripts\\Weapons\\shotgun.cfg", "scripts/weapons/shotgun.cfg"},
      {"scripts/other.cfg", "scripts/weapons/scripts/other.cfg"},
      {"no_extension", "scripts/weapons/no_extension"},
  };
  for (const auto& c : cases) {
    std::string path;
    EXPECT_TRUE(WeaponConfigPath(c.name, path)) << c.name;
    EXPECT_EQ(path, c.path) << c.name;
  }
}

// Names that would leave the folder: refused with a row naming them, 0, no
// file made, the table as it was.
TEST_F(WeaponConfig, RefusedNames) {
  const std::string outside = dir / "outside.cfg";
  const std::vector<std::string> names = {
      outside,
      "/tmp/weapon.cfg",
      "../outside.cfg",
      "../../outside.cfg",
      "a/../../outside.cfg",
      "scripts/weapons/../../outside.cfg",
      "..",
      ".",
      "./x.cfg",
      "",
      "..\\outside.cfg",
      "a\\..\\..\\outside.cfg",
      "\\outside.cfg",
      "\\\\server\\share\\x.cfg",
      "C:\\outside.cfg",
      "c:outside.cfg",
      "folder/",
      "folder\\",
      std::string("x.cfg\0/../../outside.cfg", 24),
      std::string(600, 'a'),
  };
  WeaponConfigManager cfg;
  cfg.SetValue("scatter", 7.0f);
  for (const std::string& name : names) {
    std::string path;
    EXPECT_FALSE(WeaponConfigPath(name, path)) << name;
    EXPECT_EQ(cfg.Save(name), 0) << name;
    EXPECT_EQ(cfg.Load(name), 0) << name;
    cfg.SetCurrentFileName(name);
    EXPECT_EQ(cfg.Save(), 0) << name;
    EXPECT_EQ(cfg.Load(), 0) << name;
    EXPECT_EQ(cfg.GetValue("scatter"), 7.0f) << name;
    EXPECT_EQ(cfg.Values().size(), kDefaults.size()) << name;
    if (!name.empty()) {
      const std::string shown = name.substr(0, name.find('\0'));
      EXPECT_TRUE(RowAtLevel("Weapon config file name " + shown + " is refused", 3)) << name;
    }
  }
  EXPECT_FALSE(Exists(outside));
  EXPECT_FALSE(Exists(dir / "../outside.cfg"));
  EXPECT_FALSE(Exists(dir / "scripts/outside.cfg"));
}

TEST_F(WeaponConfig, FailedSaveAnswersZero) {
  WeaponConfigManager cfg;
  // No current file name: the row of its own, nothing written.
  EXPECT_EQ(cfg.Save(), 0);
  EXPECT_TRUE(RowAtLevel("You trying to save weapon config, but filename is unknown", 3));
  EXPECT_FALSE(Exists(dir / "scripts/weapons"));

  ASSERT_EQ(mkdir((dir / "scripts").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "scripts/weapons").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "scripts/weapons/folder.cfg").c_str(), 0755), 0);
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"folder.cfg", "scripts/weapons/folder.cfg"},       // a folder of that name
      {"missing/x.cfg", "scripts/weapons/missing/x.cfg"},  // its folder is not there
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cfg.Save(c.name), 0) << c.name;
    EXPECT_TRUE(RowAtLevel(std::string("Weapon config ") + c.path + " cannot be written", 3)) << c.name;
  }
  EXPECT_FALSE(Exists(dir / "scripts/weapons/missing"));
  // The configuration folder itself is made when missing.
  ASSERT_EQ(rmdir((dir / "scripts/weapons/folder.cfg").c_str()), 0);
  ASSERT_EQ(rmdir((dir / "scripts/weapons").c_str()), 0);
  EXPECT_EQ(cfg.Save("made.cfg"), 1);
  EXPECT_TRUE(Exists(dir / "scripts/weapons/made.cfg"));

  // A write cut short (here by a file-size limit) is a failed save too.
  for (int i = 0; i < 200; ++i) cfg.RegValue("value_number_" + std::to_string(i), float(i));
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const uint8_t result = cfg.Save("cut.cfg");
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(result, 0);
}

// A load that cannot open or parse its whole file: 0, a row naming the file,
// the table as it was.
TEST_F(WeaponConfig, FailedLoadKeepsTheTable) {
  const struct {
    const char* what;
    const char* file;     // the name passed
    const char* content;  // null: no file written
    const char* row;      // start of the logged row
  } cases[] = {
      {"missing file", "missing.cfg", nullptr, "Weapon config scripts/weapons/missing.cfg cannot be opened"},
      {"name without value", "a.cfg", "scatter 2\nspeed", "Weapon config scripts/weapons/a.cfg is not loaded"},
      {"word for a number", "b.cfg", "scatter abc", "Weapon config scripts/weapons/b.cfg is not loaded"},
      {"number with a tail", "c.cfg", "scatter 1.5x", "Weapon config scripts/weapons/c.cfg is not loaded"},
      {"hexadecimal", "d.cfg", "scatter 0x10", "Weapon config scripts/weapons/d.cfg is not loaded"},
      {"out of range", "e.cfg", "scatter 1e39", "Weapon config scripts/weapons/e.cfg is not loaded"},
      {"not a number", "f.cfg", "scatter nan", "Weapon config scripts/weapons/f.cfg is not loaded"},
      {"infinity", "g.cfg", "scatter inf", "Weapon config scripts/weapons/g.cfg is not loaded"},
      {"bad entry late in the file", "h.cfg", "a 1 b 2 c 3 d -", "Weapon config scripts/weapons/h.cfg is not loaded"},
      {"a folder", "folder.cfg", nullptr, "Weapon config scripts/weapons/folder.cfg cannot be opened"},
  };
  ASSERT_TRUE(dir.Write("scripts/weapons/folder.cfg/inside", "x"));
  WeaponConfigManager cfg;
  cfg.SetValue("scatter", 7.0f);
  ASSERT_EQ(cfg.RegValue("kept", 2.0f), 1);
  const Table before = cfg.Values();
  for (const auto& c : cases) {
    if (c.content) {
      ASSERT_TRUE(dir.Write(std::string("scripts/weapons/") + c.file, c.content));
    }
    EXPECT_EQ(cfg.Load(c.file), 0) << c.what;
    cfg.SetCurrentFileName(c.file);
    EXPECT_EQ(cfg.Load(), 0) << c.what;
    EXPECT_EQ(cfg.Values(), before) << c.what;
    EXPECT_TRUE(RowAtLevel(c.row, 3)) << c.what;
  }
  EXPECT_FALSE(Row("the value abc of scatter is not a number").empty());
  EXPECT_FALSE(Row("the name speed has no value").empty());
  // No current file name: the row of its own.
  cfg.SetCurrentFileName("");
  EXPECT_EQ(cfg.Load(), 0);
  EXPECT_TRUE(RowAtLevel("You trying to load weapon config, but filename is unknown", 3));
  EXPECT_EQ(cfg.Values(), before);
}

// The ten functions as scripts call them, on the program's one store.
TEST_F(WeaponConfig, ScriptFunctions) {
  lua_State* L = CreateLuaState();
  ASSERT_NE(L, nullptr);
  const struct {
    const char* code;
    const char* expected;  // the results; an "error: " start for a script error
  } cases[] = {
      {"return weaponConfigGetCurrentFileName()", ""},
      {"return weaponConfigGetValue('scatter'), weaponConfigRegValue('scatter', 3)", "1 0"},
      {"return weaponConfigRegValue('recoil', 0.5), weaponConfigGetValue('recoil')", "1 0.5"},
      {"return weaponConfigIncValue('projectile_speed', 0.5)", "1.5"},
      {"weaponConfigSetValue('scatter', 4) return weaponConfigGetValue('scatter')", "4"},
      {"return weaponConfigGetValue('nosuch'), weaponConfigIncValue('nosuch', 1)", "-1 -1"},
      // no current file name yet
      {"return weaponConfigSave(), weaponConfigLoad()", "0 0"},
      {"weaponConfigSetCurrentFileName('lua.cfg') return weaponConfigGetCurrentFileName()", "lua.cfg"},
      {"return weaponConfigSave()", "1"},
      {"weaponConfigSetValue('scatter', 8) return weaponConfigLoad(), weaponConfigGetValue('scatter')", "1 4"},
      // the named forms leave the current file name alone
      {"return weaponConfigSave('named.cfg'), weaponConfigLoad('named.cfg'), weaponConfigGetCurrentFileName()",
       "1 1 lua.cfg"},
      {"return weaponConfigSave('../escape.cfg'), weaponConfigLoad('/etc/hostname')", "0 0"},
      // numbers that are not finite are refused by the binding: nothing changes
      {"return weaponConfigRegValue('nan', 0/0), weaponConfigGetValue('nan')", "255 -1"},
      {"weaponConfigSetValue('scatter', 1/0) return weaponConfigGetValue('scatter')", "4"},
      {"return weaponConfigIncValue('scatter', -1/0), weaponConfigGetValue('scatter')", "-1 4"},
      // wrong kinds of arguments are script errors
      {"return weaponConfigLoad(5)", "error: "},
      {"return weaponConfigSave('a.cfg', 'b.cfg')", "error: "},
      {"return weaponConfigGetValue()", "error: "},
      {"return weaponConfigRegValue('x', '1')", "error: "},
      {"return weaponConfigSetCurrentFileName(nil)", "error: "},
      {"return weaponConfigIncValue(1, 2)", "error: "},
  };
  WeaponConfigs() = WeaponConfigManager();
  for (const auto& c : cases) {
    const std::string got = RunLuaSnippet(L, c.code);
    const std::string want = c.expected;
    const bool error = want.compare(0, 7, "error: ") == 0;
    EXPECT_EQ(error ? got.substr(0, want.size()) : got, want) << c.code;
  }
  lua_close(L);
  EXPECT_EQ(File("scripts/weapons/named.cfg"), File("scripts/weapons/lua.cfg"));
  EXPECT_TRUE(RowAtLevel("weaponConfigRegValue: argument 2 is not a finite number", 3));
  EXPECT_FALSE(Exists(dir / "../escape.cfg"));
}

}  // namespace
