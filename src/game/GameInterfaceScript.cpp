// The script functions of the in-game interface, the message and dialog
// lines and the hero's orders. Each works on the interface of the running
// level (made on first use) or on the player controller.
#include <cmath>
#include <string>

#include "LUA/LuaBind.h"
#include "game/GameInterface.h"
#include "game/Interface.h"
#include "game/Menu.h"
#include "game/PlayerController.h"
#include "game/save/SlotHeader.h"

namespace {

// Asks for the object on each call, because it is destroyed and made anew between levels and a
// kept reference would dangle.
GameInterface& Ui() { return *GetGameInterface(); }

void AddItem(const std::string& name, uint32_t text) { Ui().AddItem(name, text); }
void DeleteItem(const std::string& name) { Ui().DeleteItem(name); }
bool IsItemSelected(const std::string& name) { return Ui().IsItemSelected(name); }
void SetEnemyIcon(const std::string& name) { Ui().SetEnemyIcon(name); }
void AddRage(float amount) { Ui().AddRage(amount); }
float GetRageValue() { return Ui().rage; }
void IncComplitedActions() { Ui().IncComplitedActions(); }
void DisableAutoEndLevel() { Ui().DisableAutoEndLevel(); }
void StartHelpDialog(uint32_t text) { Ui().StartHelpDialog(text); }
// Answered by the level dialogs, which own the page, not by the interface.
bool IsShowHelpDialog() { return GetLevelDialogs()->IsHelpDialogShown(); }
void StartLoseDialog() { Ui().ShowLoseDialog(); }
void StartStatsScreen() { Ui().StartStatsScreen(); }

PlayerController& Player() { return PlayerController::Get(); }

// Every state other than 0 counts as a fight.
bool IsHeroFight() { return Player().fightState != 0; }
// Clears the state and unlocks the hero in one call, so the hero does not stay locked after the
// fight state is gone.
void ClearFightState() {
  Player().fightState = 0;
  GetHeroWorld().UnlockHero();
}
void SetEndFightTime(float seconds) { Player().endFightTime = seconds; }
// Plays the animation set by SetUnhideAnim and forgets its name; with no name set it does nothing.
void StartUnhide() { PlayerController::SendQueuedCommand(); }
std::string GetUnhideAnim() { return Player().unhideAnimation; }
// While this name is not empty, a new walk or use order is not carried out at once: the controller
// plays the animation first and keeps the order pending.
void SetUnhideAnim(const std::string& name) { Player().unhideAnimation = name; }
void StartInstallTrap(const std::string& script, float seconds) { Player().StartInstallTrap(script, seconds); }

// A person number beyond the signed range, such as 4294967295, is passed on as -1 instead of being
// converted.
void StartDialog(uint32_t entry, uint32_t person) {
  StartDialogTrig(int32_t(entry), person > uint32_t(INT32_MAX) ? -1 : int32_t(person));
}

// The menu cursor's offset, added where the cursor is drawn.
void SetCursorOffsets(int32_t x, int32_t y) {
  MenuCursorOffset[0] = float(x);
  MenuCursorOffset[1] = float(y);
}

// Adds direction x scale to the hero's knock-back velocity, which the slot
// header keeps; a sum that would not be finite is refused (-1).
int32_t ApplyMainHeroKnock(Vec3& direction, float scale) {
  // A reference to the array, so the assignment below writes straight into the slot header.
  float (&knock)[3] = CurrentSlotHeader.knockVelocity;
  const float sum[3] = {knock[0] + direction.x * scale, knock[1] + direction.y * scale,
                        knock[2] + direction.z * scale};
  // All three sums are tested before one is stored, so a refused call leaves the old velocity
  // whole. With knock.x 1, direction.x 2 and scale 0.5 the new x is 2.
  for (float v : sum)
    if (!std::isfinite(v)) return -1;
  for (int k = 0; k < 3; ++k) knock[k] = sum[k];
  return 1;
}

}  // namespace

// The strings are the names scripts call, and some differ from the C++ side: "StartDialogTrig"
// reaches the local StartDialog with its person check, and "StartCredits" goes directly to
// ShowMenuCredits, not through the interface object.
void RegisterGameInterfaceFunctions(lua_State* L) {
  lb::Def<&AddItem>(L, "AddItem");
  lb::Def<&DeleteItem>(L, "DeleteItem");
  lb::Def<&IsItemSelected>(L, "IsItemSelected");
  lb::Def<&SetEnemyIcon>(L, "SetEnemyIcon");
  lb::Def<&AddRage>(L, "AddRage");
  lb::Def<&GetRageValue>(L, "GetRageValue");
  lb::Def<&IncComplitedActions>(L, "IncComplitedActions");
  lb::Def<&DisableAutoEndLevel>(L, "DisableAutoEndLevel");
  lb::Def<&StartHelpDialog>(L, "StartHelpDialog");
  lb::Def<&IsShowHelpDialog>(L, "IsShowHelpDialog");
  lb::Def<&StartLoseDialog>(L, "StartLoseDialog");
  lb::Def<&StartStatsScreen>(L, "StartStatsScreen");
  lb::Def<&ShowMenuCredits>(L, "StartCredits");
  lb::Def<&StartEndComics>(L, "StartEndComics");
  lb::Def<&IsHeroFight>(L, "IsHeroFight");
  lb::Def<&ClearFightState>(L, "ClearFightState");
  lb::Def<&SetEndFightTime>(L, "SetEndFightTime");
  lb::Def<&StartUnhide>(L, "StartUnhide");
  lb::Def<&GetUnhideAnim>(L, "GetUnhideAnim");
  lb::Def<&SetUnhideAnim>(L, "SetUnhideAnim");
  lb::Def<&StartInstallTrap>(L, "StartInstallTrap");
  lb::Def<&StartDialog>(L, "StartDialogTrig");
  lb::Def<&GetDialogTriggerMode>(L, "GetDialogTriggerMode");
  lb::Def<&SetCursorOffsets>(L, "setCursorOffsets");
  lb::Def<&ApplyMainHeroKnock>(L, "applyMainHeroKnock");
}
