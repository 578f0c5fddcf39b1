// Trigger activation, keys, the Escape guards, the field of view and the
// renderer switch, and the slow-motion switches of script sounds.
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <string>

#include "ApiSnippets.h"
#include "LUA/EngineFunctions.h"
#include "LUA/GameStateFunctions.h"
#include "core/ConsoleVars.h"
#include "core/Input.h"
#include "core/LoopState.h"
#include "world/LevelTrigger.h"

namespace {

// Runs short Lua snippets against the engine's global state, then checks both the text they return
// and the C++ variables they leave behind. SetUp builds four triggers before opening the Lua
// state. The tests share process-wide globals, so values set in one test outlast it unless SetUp
// or TearDown puts them back.
class GameState : public ScriptApiTest {
 protected:
  void SetUp() override {
    // 0: free to run; 1: needs game variable 5 to be 1; 2: three runs left; 3: endless
    TriggerTable.assign(4, LevelTrigger{});
    TriggerTable[1].conditionsStart = 1;
    TriggerTable[1].conditions[0].kind = 1;
    TriggerTable[1].conditions[0].variable = 5;
    TriggerTable[1].conditions[0].value = 1;
    TriggerTable[2].repeatsLeft = 3;
    TriggerTable[3].repeatsLeft = -1;
    // TriggerActivation sets this flag to 1 and TearDown leaves it alone, so clearing it here
    // keeps trigger 1 refused at the start of each test.
    GlobalFlags[5] = 0;
    OpenState();
  }
  void TearDown() override {
    CloseState();
    TriggerTable.clear();
    MenuEscapeBlocked = MenuEscapeDisabled = 0;
    MenuEscapeDelay = 0.0f;
    // The key test writes these two by hand; left set, Escape would still read as held in later
    // tests.
    KeyboardState[1] = 0;
    LastKeyDown = 0;
  }
};

TEST_F(GameState, TriggerActivation) {
  // A non-zero start value makes the reset to 0 visible.
  TriggerTable[0].cursor = 7;
  RunCases({{"return setTriggerActive(0)", "1"}});
  EXPECT_EQ(TriggerTable[0].running, 1);
  EXPECT_EQ(TriggerTable[0].cursor, 0) << "a trigger that starts anew begins at its first action";
  TriggerTable[0].cursor = 4;
  // 257 is 0x101, whose low byte is 1, so it counts as on either way.
  RunCases({{"return setTriggerActive(0, 257)", "1"}});
  EXPECT_EQ(TriggerTable[0].cursor, 4) << "a running trigger keeps its place";
  RunCases({
      {"return setTriggerActive(0, 0)", "1"},
      {"return setTriggerActive(4, 1), setTriggerActive(-1), setTriggerActiveCheckCount(4, 1)", "-1 -1 -1"},
      // conditions
      {"return setTriggerActive(1, 1)", "0"},
      {"setGlobalFlag(5, 1) return setTriggerActive(1, 1)", "1"},
      // repeat counts: used up by starts only; none left or endless refuses
      {"return setTriggerActiveCheckCount(2, 1), setTriggerActiveCheckCount(2, 0)", "1 1"},
      {"return setTriggerActiveCheckCount(3, 1)", "0"},
      // wrong types and non-finite numbers
      {"return setTriggerActive('0')", "error: "},
      {"return setTriggerActive(0, 0/0)", "-1"},
  });
  EXPECT_EQ(TriggerTable[0].running, 0);
  // Of three runs, the start used one and the stop with 0 used none, which leaves 2.
  EXPECT_EQ(TriggerTable[2].repeatsLeft, 2);
  EXPECT_EQ(TriggerTable[3].repeatsLeft, -1);
  EXPECT_EQ(TriggerTable[0].running, 0);
}

TEST_F(GameState, KeysEscapeViewAndSwitches) {
  // 0x41 is the 65 that getFirstPressedKey returns below.
  LastKeyDown = 0x41;
  KeyboardState[1] = 0x80;  // Escape held
  RunCases({
      {"return getFirstPressedKey(), isEscapePress()", "65 true"},
      {"return getForceCheckKey(500), getForceCheckPrevKey(-1)", "0 0"},
      {"setGameFOV(85) return getGameFOV()", "85"},
      {"setGameFOV(0/0) return getGameFOV()", "85"},
      {"return enableScriptSoundSlowMo('a'), disableScriptSoundSlowMo('a')", "true false"},
      {"return getGameFOV(1)", "error: "},
      {"return disableMenuEscape('x')", "error: "},
  });
  const float fov = cv::fov;
  EXPECT_EQ(fov, 85.0f);
  // Only the low byte is kept: 258 - 256 = 2.
  RunCases({{"setDefferedMode(258)", ""}});
  EXPECT_EQ(cv::deffered, 2);
  // TearDown does not reset the mode, so the test puts it back to 0 itself.
  RunCases({{"setDefferedMode(0)", ""}});

  RunCases({{"disableMenuEscape(1)", ""}});
  EXPECT_EQ(MenuEscapeBlocked, 1);
  EXPECT_EQ(MenuEscapeDisabled, 1);
  RunCases({{"disableMenuEscape(0)", ""}});
  EXPECT_EQ(MenuEscapeBlocked, 0);
  EXPECT_EQ(MenuEscapeDisabled, 0);
  EXPECT_EQ(MenuEscapeDelay, 2.0f) << "Escape stays ignored for two seconds after a scripted scene";
}

// The names come from the module's own list, so a name added there is checked without editing this
// test.
TEST_F(GameState, EveryNameIsBound) {
  size_t count = 0;
  const char* const* names = GameStateFunctionNames(&count);
  ExpectBound(names, count);
}

}  // namespace
