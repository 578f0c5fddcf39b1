/*
 * Feeds typed characters to the console and checks the history lines, the variables and the
 * handler arguments that result. The commands act on process-wide globals, so the ConsoleTest
 * fixture binds the services, rebuilds the command table and clears the lines before a test, then
 * restores the values it saved. Separate tests cover the typed accessors, drawing, and the start
 * options taken from the command line and startLevel.txt. The command line tests run inside a
 * temporary working directory because the files are named by relative paths.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/ServiceBindings.h"
#include "entity/control/GameMgr.h"
#include "TestFiles.h"
#include "core/Config.h"
#include "core/Console.h"
#include "device/ConsoleDraw.h"
#include "core/ConsoleVars.h"
#include "persons/PersonControl.h"
#include "physics/items/ToolTable.h"
#include "device/EffectSets.h"
#include "scene/FixedCamera.h"
#include "scene/HdrGlow.h"

using testfiles::TempDir;
using testfiles::WriteFile;

namespace {

std::string Line(int i) { return ConsoleLines[i]; }

// Where char is signed, the cast keeps characters above 127 from reaching OnChar as negative
// numbers.
void Type(const std::string& text) {
  for (char c : text) Console::OnChar(static_cast<unsigned char>(c));
}

// Types a line and presses Enter.
void Enter(const std::string& text) {
  Type(text);
  Console::OnChar(13);
}

// Handlers are plain functions without a context argument, so Echo leaves what it was given in
// these globals for the test to read.
std::string LastArgument;
std::string LastName;
float Echo(const char* name, const std::string& argument) {
  LastName = name;
  LastArgument = argument;
  return 1.0f;
}

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The console as the program has it: the subsystems' commands and hooks bound.
    BindCoreServices();
    // The table has to be empty before registration, because tests rely on fixed positions such as
    // 14 for "noclip".
    Console::ResetTable();
    Console::RegisterAll();
    std::memset(ConsoleLines, 0, sizeof ConsoleLines);
    ConsoleHistoryIndex = 0;
    savedFov = cv::fov;
    savedHfogColor = cv::hfog_color;
    savedSpeed = cv::speed;
    savedWire = cv::wire;
    savedHdrMax = cv::hdr_max;
    savedRenderer = NewRendererSwitch;
    savedHdrGlow = cv::hdr_glow;
    savedBump = BumpMapping;
    savedSlowmomult = cv::slowmomult;
    savedCheats = CheatSwitches;
    savedGod = cv::god;
  }
  // Values without a saved copy go back to fixed ones: speed factor 1, multicore 0, pause flags 0.
  // The final reset also drops entries that a test added, such as "echo".
  void TearDown() override {
    cv::fov = savedFov;
    cv::hfog_color = savedHfogColor;
    cv::speed = savedSpeed;
    GameSpeedFactor = 1.0f;
    cv::wire = savedWire;
    cv::hdr_max = savedHdrMax;
    NewRendererSwitch = savedRenderer;
    cv::hdr_glow = savedHdrGlow;
    BumpMapping = savedBump;
    cv::slowmomult = savedSlowmomult;
    cv::multicore = 0;
    CheatSwitches = savedCheats;
    cv::god = savedGod;
    for (uint8_t& f : ConsolePauseFlags) f = 0;
    Console::ResetTable();
  }

  float savedFov, savedHdrMax, savedHdrGlow, savedSlowmomult;
  uint32_t savedHfogColor;
  int32_t savedSpeed, savedBump;
  uint8_t savedWire, savedRenderer, savedGod;
  CheatSwitchesRecord savedCheats;
};

// Order is part of what is checked, since a lookup returns the first entry of a name. The 190
// entries are 159 variables plus 31 commands.
TEST_F(ConsoleTest, RegistersTheWholeTableInOrder) {
  EXPECT_EQ(ConsoleTableCount, 190);
  int variables = 0, commands = 0;
  for (int i = 0; i < ConsoleTableCount; ++i) {
    const ConsoleEntry& e = ConsoleTable[i];
    ASSERT_TRUE(e.inUse);
    // Comparing the two null checks with != is an exclusive or: an entry has a variable or a
    // handler, never both and never neither.
    ASSERT_TRUE((e.variable == nullptr) != (e.handler == nullptr)) << e.name;
    (e.variable ? variables : commands)++;
  }
  EXPECT_EQ(variables, 159);
  EXPECT_EQ(commands, 31);
  EXPECT_STREQ(ConsoleTable[0].name, "disable_ai");
  EXPECT_STREQ(ConsoleTable[14].name, "noclip");
  EXPECT_STREQ(ConsoleTable[189].name, "bugs");
  EXPECT_FALSE(ConsoleTable[190].inUse);
  // Shared switches point at one variable.
  EXPECT_EQ(Console::Find("deffered")->variable, &NewRendererSwitch);
  EXPECT_EQ(Console::Find("d")->variable, &NewRendererSwitch);
  EXPECT_EQ(Console::Find("hdr_glow_def")->variable, Console::Find("hdr_glow")->variable);
  EXPECT_EQ(Console::Find("bump")->variable, &BumpMapping);
  EXPECT_EQ(Console::Find("grass")->variable, &DrawVegetation);
  // "noclip" is registered twice; lookups find the first.
  EXPECT_EQ(Console::Find("noclip"), &ConsoleTable[14]);
  EXPECT_EQ(ConsoleTable[187].variable, ConsoleTable[14].variable);
  // Types of a few entries.
  EXPECT_EQ(Console::Find("ambient")->type, ConsoleHex);
  EXPECT_EQ(Console::Find("fov")->type, ConsoleFloat);
  EXPECT_EQ(Console::Find("multicore")->type, ConsoleByte);
  EXPECT_TRUE(Console::Find("multicore")->atomicVariable);
  EXPECT_EQ(Console::Find("speed")->type, ConsoleInt);
}

TEST_F(ConsoleTest, TableKeepsAtMost256EntriesAndNamesOf63Characters) {
  // 66 entries stay free after the registered table; the 67th is dropped.
  static int32_t extra = 0;
  for (int i = 0; i < 70; ++i) Console::AddVariable(("extra" + std::to_string(i)).c_str(), 0, &extra);
  EXPECT_EQ(ConsoleTableCount, 256);
  EXPECT_NE(Console::Find("extra65"), nullptr);
  EXPECT_EQ(Console::Find("extra66"), nullptr);  // dropped

  // Emptied so that the long name lands in entry 0, where it is stored cut to 63 characters.
  Console::ResetTable();
  const std::string longName(80, 'a');
  Console::AddVariable(longName.c_str(), 0, &extra);
  EXPECT_EQ(std::strlen(ConsoleTable[0].name), 63u);
  Enter(longName);  // a name longer than 63 characters matches nothing
  EXPECT_EQ(Line(1), "Unknown command");
}

TEST_F(ConsoleTest, ExecuteTable) {
  // Static because the table keeps the address, and the table is not reset until TearDown, after
  // the test body's locals are gone.
  static uint16_t shortVar = 0;
  Console::AddVariable("short_var", ConsoleShort, &shortVar);
  Console::AddCommand("echo", Echo);

  struct Case {
    const char* typed;
    const char* line1;  // newest history line afterwards
    const char* line2;
  };
  const Case cases[] = {
      {"FPS", "fps 0", "FPS"},                       // names match ignoring case
      {"fov", "fov 70.000000", "fov"},               // no value: shows
      {"fov 90", "fov 90", ""},                      // sets
      {"fov .5", "fov 70.000000", "fov .5"},         // not a decimal start: shows
      {"fov -1", "fov 70.000000", "fov -1"},         // literally -1: shows
      {"hfog_color 0xff0000", "hfog_color 0xff0000", ""},
      {"hfog_color ff0000", "hfog_color 0x0", "hfog_color ff0000"},
      {"ambient", "ambient 0x20202020", "ambient"},
      {"wire 257", "wire 257", ""},                  // byte: truncated
      {"short_var 70000", "short_var 70000", ""},    // 16 bits: truncated
      {"xyz", "Unknown command", "xyz"},
      {"fov90", "Unknown command", "fov90"},
      {"echo a b", "echo a b", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Set again for each row because expected texts such as "fov 70.000000" contain these values,
    // and an earlier row may have stored something else.
    cv::fov = 70.0f;
    cv::hfog_color = 0;
    cv::wire = 0;
    std::memset(ConsoleLines, 0, sizeof ConsoleLines);
    Enter(c.typed);
    EXPECT_EQ(Line(0), "");
    EXPECT_EQ(Line(1), c.line1);
    EXPECT_EQ(Line(2), c.line2);
  }
  // The rows above compare text, which repeats the number as typed even when it does not fit. Here
  // the stored values count: 257 in a byte becomes 1, and 70000 in 16 bits becomes 4464.
  cv::fov = 70.0f;
  Enter("fov 90");
  EXPECT_EQ(cv::fov, 90.0f);
  Enter("fov 1.5");
  EXPECT_EQ(cv::fov, 1.5f);
  Enter("hfog_color 0xff0000");
  EXPECT_EQ(cv::hfog_color, 0xff0000u);
  Enter("wire 257");
  EXPECT_EQ(cv::wire, 1);
  Enter("short_var 70000");
  EXPECT_EQ(shortVar, 70000 & 0xffff);
}

// Aliases are checked through the variable behind them: "d" and "deffered" have to write the same
// switch, and "hdr_glow_def" has to write hdr_glow.
TEST_F(ConsoleTest, StoresThroughSharedAndAtomicVariables) {
  Enter("d 0");
  EXPECT_EQ(NewRendererSwitch, 0);
  Enter("DEFFERED 1");
  EXPECT_EQ(NewRendererSwitch, 1);
  Enter("hdr_glow_def 0.5");
  EXPECT_EQ(cv::hdr_glow, 0.5f);
  Enter("bump 0");
  EXPECT_EQ(BumpMapping, 0);
  Enter("multicore 1");
  EXPECT_EQ(cv::multicore.load(), 1);
  Enter("multicore");
  EXPECT_EQ(Line(1), "multicore 1");
}

// speed is a percentage: 50 gives a factor of 0.5 and 200 gives 2.
TEST_F(ConsoleTest, SpeedAndAddtoolActAfterEveryStore) {
  Enter("speed 50");
  EXPECT_EQ(GameSpeedFactor, 0.5f);
  // A direct assignment leaves the factor at 0.5. The next store through the console, even to an
  // unrelated variable, brings it up to date.
  cv::speed = 200;
  Enter("fov 60");  // any store recomputes the factor
  EXPECT_EQ(GameSpeedFactor, 2.0f);

  // A tool that may enter the active tool list.
  ToolTable.assign(2, ToolRecord{});
  // Tool id 7 leads to record 1, whose flag admits it to the active list. The list entry then
  // holds the id 7, not the record index.
  ToolIdMap[7] = 1;
  ToolTable[1].bytes[ToolRecord::kActiveListFlag] = 1;
  std::memset(ActiveToolList, 0, sizeof ActiveToolList);
  Enter("addtool 7");
  EXPECT_EQ(ActiveToolList[0].Used, 1);
  EXPECT_EQ(ActiveToolList[0].ToolId, 7);
  ToolTable.clear();
  ToolIdMap[7] = 0;
  std::memset(ActiveToolList, 0, sizeof ActiveToolList);
  // The request is back to 0 once handled. As it is looked at after every store, a leftover 7
  // would ask for the tool again at the next one.
  EXPECT_EQ(cv::addtool, 0);
  Enter("addtool");
  EXPECT_EQ(Line(1), "addtool 0");
}

// The argument is everything after the name, leading and trailing spaces included, so a handler
// has to skip the first space itself. The name arrives in its registered spelling even when "ECHO"
// was typed.
TEST_F(ConsoleTest, CommandsGetTheirArgument) {
  Console::AddCommand("echo", Echo);
  struct Case {
    const char* typed;
    const char* argument;
  };
  const Case cases[] = {
      {"echo", ""},
      {"echo 1", " 1"},
      {"ECHO  two words ", "  two words "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The marker proves that an empty argument came from a call and is not left from before.
    LastArgument = "unset";
    Enter(c.typed);
    EXPECT_EQ(LastName, "echo");
    EXPECT_EQ(LastArgument, c.argument);
    EXPECT_EQ(Line(1), c.typed);  // a command leaves the history as typed
  }
}

// Rows run in order, mostly on and then off, so that the second has something to change. Without
// an argument killer, pdebug and profile go to 0, but ai and time go to 1. webdebug turns 5 into 1
// while profile keeps the 2, and pdebug counts 0.5 as on.
TEST_F(ConsoleTest, SwitchCommands) {
  struct Case {
    const char* typed;
    const uint8_t* value;
    uint8_t expected;
  };
  const Case cases[] = {
      {"killer 1", &cv::killer, 1},     {"killer", &cv::killer, 0},
      {"webdebug 5", &cv::webdebug, 1}, {"webdebug 0", &cv::webdebug, 0},
      {"unvisible 1", &cv::unvisible, 1}, {"unvisible x", &cv::unvisible, 0},
      {"ai 0", &cv::ai, 0},             {"ai", &cv::ai, 1},
      {"time 0", &cv::time, 0},         {"time", &cv::time, 1},
      {"pdebug 0.5", &cv::pdebug, 1},   {"pdebug", &cv::pdebug, 0},
      {"profile 2", &cv::profile, 2},   {"profile", &cv::profile, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Enter(c.typed);
    EXPECT_EQ(*c.value, c.expected);
  }
  // The fixture does not save these two, so they are set by hand after the rows have changed them.
  cv::time = 0;
  cv::ai = 1;

  Enter("aidistance 12.5");
  EXPECT_EQ(cv::aidistance, 12.5f);
  Enter("aidistance");
  EXPECT_EQ(cv::aidistance, 12.5f);  // unchanged without an argument

  // Starts from a value other than 0 so that the effect of "pause 1" can be seen.
  cv::slowmomult = 0.1f;
  Enter("pause 1");
  EXPECT_EQ(cv::slowmomult, 0.0f);
  for (uint8_t f : ConsolePauseFlags) EXPECT_EQ(f, 1);
  Enter("pause 0");
  for (uint8_t f : ConsolePauseFlags) EXPECT_EQ(f, 0);
}

// The switch name is matched ignoring case, and health sets cv::god along with its own switch.
// Unlike pdebug, the value is cut to a whole number first, so 0.5 means off.
TEST_F(ConsoleTest, FinamCheats) {
  CheatSwitches = {};
  cv::god = 0;
  Enter("finam HEALTH 1");
  EXPECT_EQ(CheatSwitches.health, 1);
  EXPECT_EQ(cv::god, 1);
  Enter("finam health 0.5");  // 0.5 truncates to 0: false
  EXPECT_EQ(CheatSwitches.health, 0);
  EXPECT_EQ(cv::god, 0);
  Enter("finam ammo");  // needs a second word
  EXPECT_EQ(CheatSwitches.ammo, 0);
  Enter("finam ammo 2");
  EXPECT_EQ(CheatSwitches.ammo, 1);
  Enter("finam killer 1");
  EXPECT_EQ(CheatSwitches.killer, 1);
  EXPECT_EQ(cv::killer, 0);  // the switch command's byte is a different variable
  // vision turns on without a second word, whereas ammo above stayed off without one.
  Enter("finam vision");
  EXPECT_EQ(CheatSwitches.vision, 1);
  // An unknown switch name is ignored; breath stands in for the switches that must stay at 0.
  Enter("finam nothing 1");
  EXPECT_EQ(CheatSwitches.breath, 0);
}

TEST_F(ConsoleTest, TypingEditingAndLineLimit) {
  Type("fov 9");
  // 8 is the backspace code. It removes the 9, so the 8 typed next completes "fov 8".
  Console::OnChar(8);
  Type("8");
  EXPECT_EQ(Line(0), "fov 8");
  Console::OnChar(13);
  EXPECT_EQ(cv::fov, 8.0f);

  Console::OnChar(13);  // Enter on an empty line does nothing
  EXPECT_EQ(Line(1), "fov 8");
  Console::OnChar(8);   // backspace on an empty line does nothing
  EXPECT_EQ(Line(0), "");

  Type(std::string(260, 'x'));
  EXPECT_EQ(Line(0).size(), 250u);  // the 251st character is dropped

  // Also empties the input line, which is still full of x; otherwise the next command could not be
  // typed.
  std::memset(ConsoleLines, 0, sizeof ConsoleLines);
  Enter("hdr_max 2");  // Enter reloads the HDR working copies
  EXPECT_EQ(HdrAdaptMax, 2.0f);
}

TEST_F(ConsoleTest, HistoryShiftAndRecall) {
  for (int i = 1; i <= 9; ++i) Enter("unknown" + std::to_string(i));
  // Each unknown line takes two history lines; line 7 is the oldest kept.
  EXPECT_EQ(Line(1), "Unknown command");
  EXPECT_EQ(Line(2), "unknown9");
  EXPECT_EQ(Line(4), "unknown8");
  EXPECT_EQ(Line(7), "Unknown command");

  // Recalling copies the chosen history line into the input line and leaves a valid index where it
  // is.
  ConsoleHistoryIndex = 2;
  Console::RecallHistory();
  EXPECT_EQ(Line(0), "unknown9");
  EXPECT_EQ(ConsoleHistoryIndex, 2);

  ConsoleHistoryIndex = 9;  // out of range: back to 1
  Console::RecallHistory();
  EXPECT_EQ(ConsoleHistoryIndex, 1);
  EXPECT_EQ(Line(0), "Unknown command");

  // Up arrow on an empty history leaves the input line unchanged.
  std::memset(ConsoleLines, 0, sizeof ConsoleLines);
  Type("abc");
  ConsoleHistoryIndex = 1;
  Console::RecallHistory();
  EXPECT_EQ(Line(0), "abc");
  // An empty line at a higher index sends the index back to 1, again without touching the typed
  // text.
  ConsoleHistoryIndex = 3;
  Console::RecallHistory();
  EXPECT_EQ(Line(0), "abc");
  EXPECT_EQ(ConsoleHistoryIndex, 1);
}

// Integer bits are read as unsigned when the result is a float: -1 is 4294967295, which rounds to
// 4294967296 as a float. Read as an integer, 0x80000000 keeps its bits and becomes INT32_MIN.
TEST(ConsoleAccess, TypedReadsAndWrites) {
  int32_t i = -1;
  EXPECT_EQ(ConsoleGetFloat(&i, ConsoleInt), 4294967296.0f);  // bits taken as unsigned
  uint32_t h = 0x80000000u;
  EXPECT_EQ(ConsoleGetFloat(&h, ConsoleHex), 2147483648.0f);
  EXPECT_EQ(ConsoleGetInt(&h, ConsoleHex), INT32_MIN);
  uint8_t b = 0;
  // A byte keeps the low 8 bits: 300 - 256 = 44.
  ConsoleSetInt(300, &b, ConsoleByte);
  EXPECT_EQ(b, 44);
  float f = 0;
  ConsoleSetInt(3, &f, ConsoleFloat);
  EXPECT_EQ(f, 3.0f);
  // Too large for an integer, so the result is held at INT32_MAX; a plain C++ cast of such a value
  // would be undefined.
  f = 1e30f;
  EXPECT_EQ(ConsoleGetInt(&f, ConsoleFloat), INT32_MAX);
  ConsoleSetFloat(2.75f, &i, ConsoleInt);
  EXPECT_EQ(i, 2);
}

// Draw is called with ConsoleOpen at 0 and at 1 and has to return from both; no drawn output is
// compared. The flag ends at 0 for later tests.
TEST(ConsoleDraw, DrawsNothingWhileClosed) {
  ConsoleOpen = 0;
  Console::Draw();
  ConsoleOpen = 1;
  Console::Draw();
  ConsoleOpen = 0;
}

// Moves into a fresh directory holding levels/a.txt, the one level file that startLevel.txt can
// name successfully.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    ASSERT_EQ(system("mkdir -p levels"), 0);
    ASSERT_TRUE(WriteFile("levels/a.txt", "LEVEL\n"));
  }
  // The working directory is restored first, because dir is destroyed only after TearDown has
  // finished.
  void TearDown() override {
    ASSERT_EQ(chdir(cwd), 0);
    LoadLevelFromCommandLine = 0;
    StartLevelName.clear();
  }
  TempDir dir;
  char cwd[4096];
};

// Flag and name are independent. The flag depends on the arguments alone, so it is 1 even when the
// level is missing; the name comes from startLevel.txt and is empty unless the trimmed contents
// name an existing file. It keeps the spelling from the file, as in "Levels\\A.TXT".
TEST_F(CommandLineTest, ArgumentsAndStartLevelFile) {
  struct Case {
    std::vector<std::string> arguments;
    const char* startLevel;  // null: no file
    const char* expectedName;
    uint8_t expectedFlag;
  };
  const Case cases[] = {
      {{"engine", "-loadlevel"}, "levels/a.txt\r\n", "levels/a.txt", 1},  // line end trimmed
      {{"engine"}, "levels/a.txt", "levels/a.txt", 0},
      {{"engine", "-debugmode"}, nullptr, "", 0},
      {{"-loadlevel"}, "  levels/a.txt \n", "levels/a.txt", 1},  // argument 0 is compared too
      {{"engine", "-LOADLEVEL"}, "levels/a.txt", "levels/a.txt", 0},  // case-sensitive
      {{"engine", "-loadlevel"}, "levels/missing.txt\n", "", 1},
      {{"engine"}, "", "", 0},
      {{"engine"}, "levels/a.txt\nlevels/b.txt\n", "", 0},
      {{"engine"}, "Levels\\A.TXT\n", "Levels\\A.TXT", 0},  // names ignore case and separators
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startLevel ? c.startLevel : "(none)");
    LoadLevelFromCommandLine = 0;
    // The leftover name shows that the call clears it, even when there is no file to read.
    StartLevelName = "left over";
    // Without this, a row with no file would read the one written for an earlier row.
    std::remove("startLevel.txt");
    if (c.startLevel) {
      ASSERT_TRUE(WriteFile("startLevel.txt", c.startLevel));
    }
    CheckCommandLineParams(c.arguments);
    EXPECT_EQ(StartLevelName, c.expectedName);
    EXPECT_EQ(LoadLevelFromCommandLine, c.expectedFlag);
  }
}

// This fixture does not fill the command table, so the test registers it and empties it again at
// the end. The target folder is made beforehand, and the two reports are checked for existence,
// not for content.
TEST_F(CommandLineTest, ResInfoWritesThePackageReports) {
  ASSERT_EQ(system("mkdir -p Resourses"), 0);
  Console::ResetTable();
  Console::RegisterAll();
  std::memset(ConsoleLines, 0, sizeof ConsoleLines);
  Enter("res_info");
  EXPECT_EQ(Line(1), "res_info");
  EXPECT_EQ(access("Resourses/not_found.txt", F_OK), 0);
  EXPECT_EQ(access("Resourses/from_disc.txt", F_OK), 0);
  Console::ResetTable();
}

}  // namespace
