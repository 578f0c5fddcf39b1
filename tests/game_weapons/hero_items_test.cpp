// The hero's usable item mode and the weapon-effect tables at a level's
// start: an ended mode leaves no full-screen item for the frame and the
// plain view, and the tables free only what is in use.
#include <gtest/gtest.h>

#include "core/ConsoleVars.h"
#include "game/HeroItems.h"
#include "render/SceneSetup.h"
#include "game/WeaponEffects.h"

namespace {

TEST(HeroItemsTest, AnEndedModeLeavesThePlainViewAndNoFullScreenItem) {
  const float fov = cv::fov;
  ActiveItemMode = HeroItemMode{804, 1, 3, -1};
  UpdateActiveItemMode();
  EXPECT_EQ(ActiveItemKind, 804) << "the frame draws the mode's full-screen image";
  cv::fov = 30.0f;
  HeroViewScale = 2.0f;
  CancelActiveItemMode();
  UpdateActiveItemMode();
  EXPECT_EQ(ActiveItemKind, 0);
  EXPECT_FLOAT_EQ(cv::fov, 70.0f);
  EXPECT_FLOAT_EQ(HeroViewScale, kDefaultViewScale);
  EXPECT_EQ(ActiveItemMode.slot, 3) << "the slot stays until the level load resets the mode";
  ResetItemModeState();
  EXPECT_EQ(ActiveItemMode.slot, 0);
  cv::fov = fov;
}

TEST(HeroItemsTest, LevelStartResetsRestoreSavedMinesAndClearCounters) {
  SavedMineValues[0] = 4, SavedMineValues[1] = 7;
  MineValues[0] = MineValues[1] = 0;
  BombWord = 9;
  ResetBombState();
  EXPECT_EQ(MineValues[0], 4);
  EXPECT_EQ(MineValues[1], 7);
  EXPECT_EQ(BombWord, 0);
  HitStatistics[3] = 12;
  ResetHitStatistics();
  EXPECT_EQ(HitStatistics[3], 0);
  SelectAimColour = 0xFFFF0000u;
  ResetSelectAimColor();
  EXPECT_EQ(SelectAimColour, 0xFFFFFFFFu);
}

TEST(WeaponEffectsTest, LevelStartFreesEntriesAndSlots) {
  WeaponEffectTables[0][5] = WeaponEffectEntry{1, 3, -1};
  WeaponEffectTables[1][511] = WeaponEffectEntry{1, 2, -1};
  WeaponEffectTables[1][7] = WeaponEffectEntry{0, 6, -1};
  FreeWeaponEffectTables();
  EXPECT_EQ(WeaponEffectTables[0][5].inUse, 0);
  EXPECT_EQ(WeaponEffectTables[1][511].inUse, 0) << "the last entry of the second table too";
  EXPECT_EQ(WeaponEffectTables[1][7].state, 6) << "freeing leaves the state byte";
  ResetWeaponEffectStates();
  EXPECT_EQ(WeaponEffectTables[0][5].state, 0);

  WeaponEffectSlots[127].inUse = 1;
  WeaponEffectSlots[127].emitters[0] = 1 << 20;  // no such instance: nothing to switch off
  ClearWeaponEffectSlots();
  EXPECT_EQ(WeaponEffectSlots[127].inUse, 0);
  WeaponEffectSlots[127].emitters[0] = -1;
}

}  // namespace
