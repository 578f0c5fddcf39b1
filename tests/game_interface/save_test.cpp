// The interface's record in the hero-state file: a round trip with three
// items and the second selected, and damaged or short records, which are
// refused with a fresh, cleared interface instead of a half-read one.
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "InterfaceFixture.h"
#include "game/PlayerController.h"

namespace {

using gitest::InterfaceTest;

class Record : public InterfaceTest {
 protected:
  // A level in progress: three items, the second selected, a pending press.
  std::string SavedLevel() {
    for (const char* name : {"key", "rope", "saw"}) gi->AddItem(name, 10);
    Step();
    MouseOver("rope_image_1", false, true);
    Step();
    EXPECT_TRUE(gi->IsItemSelected("rope"));
    gi->rage = 0.25f;
    gi->rating = 42.5f;
    gi->shownRating = 40.0f;
    gi->comboCount = 2;
    gi->completedCount = 2;
    gi->itemScrollTarget = 3.0f;
    gi->nearlyDoneTime = 1.5f;
    gi->levelTime = 33.0f;
    gi->pressedButton = "Hud_exit_button";
    gi->pressTimer = 0.05f;
    PlayerController::Get().slowMotionLatch = 1;
    std::ostringstream out;
    EXPECT_TRUE(SaveGameInterfaceState(out));
    PlayerController::Get().slowMotionLatch = 0;
    return out.str();
  }
};

TEST_F(Record, ARoundTripRebuildsTheItemsAndKeepsTheSelection) {
  const std::string bytes = SavedLevel();
  SetTrapsCount(9);  // the level file's value; the saved one wins
  std::istringstream in(bytes);
  ASSERT_TRUE(LoadGameInterfaceState(in, true));
  gi = GetGameInterface();
  ASSERT_EQ(gi->items.size(), 3u);
  EXPECT_EQ(gi->items[0].name, "key");
  EXPECT_EQ(gi->items[1].name, "rope");
  EXPECT_EQ(gi->items[2].name, "saw");
  EXPECT_EQ(gi->items[1].imageName, "rope_image_4");  // new names from the counter
  EXPECT_EQ(gi->items[1].displayText, u"Key");
  EXPECT_TRUE(gi->IsItemSelected("rope"));
  EXPECT_EQ(gi->selectedItem.imageName, "rope_image_4");
  EXPECT_EQ(gi->rage, 0.25f);
  EXPECT_EQ(gi->rating, 42.5f);
  EXPECT_EQ(gi->shownRating, 40.0f);
  EXPECT_EQ(gi->comboCount, 2);
  EXPECT_EQ(gi->completedCount, 2);
  EXPECT_EQ(gi->itemScrollTarget, 3.0f);
  EXPECT_EQ(gi->nearlyDoneTime, 1.5f);
  EXPECT_EQ(gi->levelTime, 0.0f);  // not saved
  EXPECT_EQ(LevelTrapsCount, 3);
  EXPECT_EQ(PlayerController::Get().slowMotionLatch, 1);
  PlayerController::Get().slowMotionLatch = 0;
  // The selection frame sits on the rebuilt image; the saved press opens
  // the level-complete dialog when its time runs out.
  Step();
  float l = 0, t = 0, r = 0, b = 0, fl = 0, ft = 0, fr = 0, fb = 0;
  siElementGetPosition("rope_image_4", l, t, r, b);
  siElementGetPosition("Hud_selection_item", fl, ft, fr, fb);
  EXPECT_TRUE(Visible("Hud_selection_item"));
  EXPECT_FLOAT_EQ(fl, l);
  Step();
  Step();
  EXPECT_TRUE(gi->levelCompleteShown);
}

TEST_F(Record, ACheckOnlyReadChangesNothing) {
  const std::string bytes = SavedLevel();
  GameInterface* before = gi;
  gi->AddItem("oil", 11);
  std::istringstream in(bytes);
  ASSERT_TRUE(LoadGameInterfaceState(in, false));
  EXPECT_EQ(GetGameInterface(), before);
  EXPECT_EQ(gi->items.size(), 4u);
}

TEST_F(Record, DamagedOrShortRecordsLeaveAFreshClearedInterface) {
  const std::string good = SavedLevel();
  // Offsets in the record: the item count follows the enemy icon's name,
  // the pressed button's name ("Hud_exit_button", its 8-byte length first)
  // and the press timer; the rating lies before the shown rating, the
  // change age and the rage bar's name with its length.
  const size_t countAt = good.find("Hud_enemy_icon") + 14 + 8 + 15 + 4;
  const size_t ratingAt = good.find("Hud_Fury") - 8 - 4 - 4 - 4;
  ASSERT_LT(countAt, good.size());
  const auto withCount = [&](int32_t n) {
    std::string s = good;
    std::memcpy(&s[countAt], &n, 4);
    return s;
  };
  std::string nanRating = good;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::memcpy(&nanRating[ratingAt], &nan, 4);
  float rating = 0;
  std::memcpy(&rating, &good[ratingAt], 4);
  ASSERT_EQ(rating, 42.5f);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", std::string()},
      {"header only", good.substr(0, 40)},
      {"cut in the items", good.substr(0, countAt + 30)},
      {"cut before the last value", good.substr(0, good.size() - 2)},
      {"negative item count", withCount(-1)},
      {"item count beyond the bytes left", withCount(1 << 28)},
      {"rating not a number", nanRating},
      {"not an archive", std::string(200, 'x')},
  };
  std::istringstream first(good);
  ASSERT_TRUE(LoadGameInterfaceState(first, true));
  Step();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<HudItem> loaded = GetGameInterface()->items;
    std::istringstream check(c.bytes);
    EXPECT_FALSE(LoadGameInterfaceState(check, false));
    EXPECT_EQ(GetGameInterface()->items.size(), 3u);  // untouched
    std::istringstream in(c.bytes);
    EXPECT_FALSE(LoadGameInterfaceState(in, true));
    GameInterface* now = GetGameInterface();
    EXPECT_TRUE(now->items.empty());
    EXPECT_TRUE(now->IsItemSelected(""));
    EXPECT_EQ(now->rating, 0.0f);
    EXPECT_EQ(now->completedCount, 0);
    EXPECT_TRUE(now->pressedButton.empty());
    for (const HudItem& item : loaded) EXPECT_FALSE(Visible(item.imageName));
    // Back to the level in progress for the next case.
    std::istringstream again(good);
    ASSERT_TRUE(LoadGameInterfaceState(again, true));
    Step();
  }
}

}  // namespace
