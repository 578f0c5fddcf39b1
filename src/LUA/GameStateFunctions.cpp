/*
 * Script-facing wrappers over program-wide state: level triggers, keyboard and action keys, the
 * Escape guard, console variables and the main window. RegisterGameStateFunctions2 binds them to
 * Lua names, and kNames lists the same names for callers that need them without a Lua state. The
 * two trigger functions share the index lookup and SetRunning, and differ in the repeat count.
 */
#include "LUA/GameStateFunctions.h"

#include "LUA/LuaBind.h"
#include "core/ConsoleVars.h"
#include "core/Input.h"
#include "core/LoopState.h"
#include "game/ActionKeys.h"
#include "platform/dinput/dik_codes.h"
#include "platform/win32/window.h"
#include "world/LevelTrigger.h"

namespace {

constexpr float kEscapeCooldownSeconds = 2.0f;

LevelTrigger* TriggerAt(uint32_t index) { return index < TriggerTable.size() ? &TriggerTable[index] : nullptr; }

// Stores the low byte of the flag as the running state. The cursor goes back to 0 just on the
// change from stopped to running, so starting a trigger that already runs does not restart its
// actions.
int32_t SetRunning(LevelTrigger& t, int32_t flag) {
  const uint8_t on = static_cast<uint8_t>(flag & 0xFF);
  if (on && !t.running) t.cursor = 0;
  t.running = on;
  return 1;
}

}  // namespace

int32_t setTriggerActive(uint32_t index, int32_t flag) {
  LevelTrigger* t = TriggerAt(index);
  if (!t) return -1;
  // Conditions are tested for a start alone; a stop goes through whatever they say.
  if (flag != 0 && !TriggerConditionsHold(*t)) return 0;
  return SetRunning(*t, flag);
}

int32_t setTriggerActiveCheckCount(uint32_t index, int32_t flag) {
  LevelTrigger* t = TriggerAt(index);
  if (!t) return -1;
  if (flag != 0 && (t->repeatsLeft < 1 || !TriggerConditionsHold(*t))) return 0;
  SetRunning(*t, flag);
  // Tests the state just stored, so a stop costs nothing. Starting a trigger that already runs
  // does use up a repeat: with repeatsLeft at 2, two such calls leave 0 and a third returns 0.
  if (t->running) --t->repeatsLeft;
  return 1;
}

void disableMenuEscape(uint8_t flag) {
  MenuEscapeBlocked = flag;
  // Each call with 0 sets the full 2 seconds again, even when Escape was not disabled before.
  // Setting the flag leaves a delay that is already running as it is.
  if (flag) {
    MenuEscapeDisabled = 1;
  } else {
    MenuEscapeDisabled = 0;
    MenuEscapeDelay = kEscapeCooldownSeconds;
  }
}

void gameMoveToMainMenu() {
  // Posted, never awaited: the game step must not wait on the main thread.
  if (MainWindow) PostMessageA(MainWindow, WM_KEYDOWN, VK_ESCAPE, 0);
}

namespace {

int32_t SetTriggerActiveOn(uint32_t index) { return setTriggerActive(index, 1); }
int32_t GetFirstPressedKey() { return LastKeyDown.load(); }
int32_t GetForceCheckKey(int32_t action) { return IsActionKeyDown(action) ? 1 : 0; }
int32_t GetForceCheckPrevKey(int32_t action) { return IsActionKeyPressed(action) ? 1 : 0; }
// The high bit of a DirectInput key byte means the key is down.
bool IsEscapePress() { return (KeyboardState[DIK_ESCAPE] & 0x80) != 0; }
float GetGameFov() { return cv::fov; }
void SetGameFov(float degrees) { cv::fov = degrees; }
void SetDefferedMode(int32_t mode) { cv::deffered = static_cast<uint8_t>(mode & 0xFF); }
// Script sounds have no slow-motion form: the switches answer fixed values.
bool EnableScriptSoundSlowMo(const std::string&) { return true; }
bool DisableScriptSoundSlowMo(const std::string&) { return false; }

// Must stay in step with the names bound in RegisterGameStateFunctions2.
const char* const kNames[] = {
    "setTriggerActive", "setTriggerActiveCheckCount", "getFirstPressedKey", "getForceCheckKey",
    "getForceCheckPrevKey", "isEscapePress", "disableMenuEscape", "gameMoveToMainMenu", "getGameFOV",
    "setGameFOV", "setDefferedMode", "enableScriptSoundSlowMo", "disableScriptSoundSlowMo",
};

}  // namespace

const char* const* GameStateFunctionNames(size_t* count) {
  *count = sizeof(kNames) / sizeof(kNames[0]);
  return kNames;
}

void RegisterGameStateFunctions2(lua_State* L) {
  using lb::Def;
  using lb::Sig;
  // Two signatures under one name: a script may leave out the flag, which then counts as 1.
  Def(L, "setTriggerActive", {Sig<&setTriggerActive>(), Sig<&SetTriggerActiveOn>()});
  Def<&setTriggerActiveCheckCount>(L, "setTriggerActiveCheckCount");
  Def<&GetFirstPressedKey>(L, "getFirstPressedKey");
  Def<&GetForceCheckKey>(L, "getForceCheckKey");
  Def<&GetForceCheckPrevKey>(L, "getForceCheckPrevKey");
  Def<&IsEscapePress>(L, "isEscapePress");
  Def<&disableMenuEscape>(L, "disableMenuEscape");
  Def<&gameMoveToMainMenu>(L, "gameMoveToMainMenu");
  Def<&GetGameFov>(L, "getGameFOV");
  Def<&SetGameFov>(L, "setGameFOV");
  Def<&SetDefferedMode>(L, "setDefferedMode");
  Def<&EnableScriptSoundSlowMo>(L, "enableScriptSoundSlowMo");
  Def<&DisableScriptSoundSlowMo>(L, "disableScriptSoundSlowMo");
}
