// The rating rules: what completed actions are worth with and without rage,
// the chain bonus, the time bonus, a level without actions, and the medal a
// perfect run earns for any number of actions.
#include <cmath>
#include <string>
#include <vector>

#include "InterfaceFixture.h"
#include "sound/AlarmMusic.h"

namespace {

using gitest::InterfaceTest;

class Rating : public InterfaceTest {};

// 'i' IncComplitedActions; 'r' AddRage(0.5) (a chain while rage is above 0,
// so never for the first); 'z' AddRage after the rage has run out.
void RunCalls(GameInterface* gi, const std::string& calls) {
  for (char c : calls) {
    if (c == 'i') gi->IncComplitedActions();
    if (c == 'r') gi->AddRage(0.5f);
    if (c == 'z') {
      gi->rage = 0.0f;
      gi->AddRage(0.5f);
    }
  }
}

TEST_F(Rating, ActionsChainsAndTimeBonusAddUp) {
  const struct {
    int traps;
    const char* calls;
    float levelTime;  // gold 60, silver 120
    float rating;
    int combo;
  } cases[] = {
      {1, "i", 10, 50 + 20 + 30, 1},        // one action: the chain bonus is the whole 20
      {1, "r", 10, 50 + 30, 0},             // rage 0: no chain
      {3, "rrr", 10, 100, 2},               // the perfect run: 50 + 20 + 30
      {3, "rrr", 90, 90, 2},                // silver time: +20
      {3, "rrr", 200, 70, 2},               // no time left: no bonus
      {3, "rr", 10, 50.0f * 2 / 3 + 10, 1}, // not done yet: no time bonus
      {3, "rzr", 10, 90, 1},                // the rage ran out between two actions
      {4, "iiii", 10, 50 + 4 * 20.0f / 3 + 30, 4},  // chain bonus on every action
      {0, "iir", 10, 0, 0},                 // no actions in the level: the rating stays
      {-2, "r", 10, 0, 0},
  };
  for (const auto& c : cases) {
    DestroyGameInterface();
    SetLevel(c.traps, 1, 60, 120);
    gi = GetGameInterface();
    gi->levelTime = c.levelTime;
    RunCalls(gi, c.calls);
    SCOPED_TRACE(std::string(c.calls) + " of " + std::to_string(c.traps));
    EXPECT_NEAR(gi->rating, c.rating, 1e-3f);
    EXPECT_EQ(gi->comboCount, c.combo);
    EXPECT_EQ(gi->completedCount, static_cast<int>(std::string(c.calls).size()));
    EXPECT_TRUE(std::isfinite(gi->rating));
  }
}

TEST_F(Rating, ARiseRestartsTheBlinkAndTheShownValueClimbsToIt) {
  gi->IncComplitedActions();
  EXPECT_EQ(gi->ratingChangeAge, 0.0f);
  float before = gi->shownRating;
  for (int i = 0; i < 10; ++i) {
    Step();
    EXPECT_GE(gi->shownRating, before);
    before = gi->shownRating;
  }
  EXPECT_NEAR(gi->shownRating, 8.0f * 0.02f * 10, 1e-3f);  // 8 points a second
  for (int i = 0; i < 2000; ++i) Step();
  EXPECT_EQ(gi->shownRating, gi->rating);  // never beyond
}

TEST_F(Rating, NearlyCompletedCountsTimeAndTellsTheMusic) {
  SetLevel(2, 1, 60, 120);
  gi->DisableAutoEndLevel();
  Step();
  EXPECT_FALSE(::ActionsNearlyCompleted);
  gi->IncComplitedActions();
  gi->IncComplitedActions();
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_TRUE(::ActionsNearlyCompleted);
  EXPECT_NEAR(gi->nearlyDoneTime, 0.1f, 1e-4f);
  EXPECT_NEAR(NearlyCompletedTime, gi->nearlyDoneTime, 1e-6f);
  // Auto end is off: reaching the count changes nothing but the rating.
  EXPECT_FALSE(gi->statsShown);
  EXPECT_EQ(HeroControlBlocked.load(), 0);
}

TEST_F(Rating, ALevelWithoutActionsNeverEndsByItself) {
  SetLevel(0, 0, 60, 120);
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_EQ(gi->levelWinTime, 0.0f);
  EXPECT_EQ(HeroControlBlocked.load(), 0);
}

TEST_F(Rating, AWonLevelBlocksTheHeroAndStopsTheClock) {
  SetLevel(1, 1, 60, 120);
  gi->IncComplitedActions();
  Step();
  EXPECT_EQ(HeroControlBlocked.load(), 1);
  const float clock = gi->levelTime;
  for (int i = 0; i < 200; ++i) Step();
  EXPECT_EQ(gi->levelTime, clock);
  EXPECT_TRUE(gi->levelWinStarted);  // after 2.5 s
}

// A perfect run (every action with rage but the first, before the gold
// time) earns the gold medal for any number of actions, although the float
// shares do not always add up to exactly 100; 99.9 earns none.
TEST_F(Rating, APerfectRunOfAnyLengthEarnsTheMedal) {
  for (int n = 2; n <= 16; ++n) {  // one action alone is never chained
    DestroyGameInterface();
    SetLevel(n, 1, 60, 120);
    gi = GetGameInterface();
    gi->levelTime = 10;
    RunCalls(gi, std::string(static_cast<size_t>(n), 'r'));
    gi->StartStatsScreen();
    UnscaledFrameTime = 0.02f;
    Step();
    EXPECT_EQ(gi->medal, 2) << n << " actions, rating " << gi->rating;
  }
  const struct {
    float rating, levelTime;
    int medal;
  } cases[] = {{99.9f, 10, 0}, {100.0f, 10, 2}, {100.0f, 90, 1}, {99.9f, 90, 0}, {100.0f, 200, 0}};
  for (const auto& c : cases) {
    DestroyGameInterface();
    SetLevel(3, 1, 60, 120);
    gi = GetGameInterface();
    gi->completedCount = 3;
    gi->rating = c.rating;
    gi->levelTime = c.levelTime;
    gi->StartStatsScreen();
    Step();
    EXPECT_EQ(gi->medal, c.medal) << c.rating << " at " << c.levelTime;
  }
}

}  // namespace

namespace {

TEST_F(Rating, ALevelWithoutActionsIsNeverCompleted) {
  const struct {
    int traps, done;
    bool all, nearly;
  } cases[] = {{0, 0, false, false}, {-1, -1, false, false}, {2, 2, true, true}, {2, 1, false, false},
               {2, 0, false, false}};
  for (const auto& c : cases) {
    SetTrapsCount(c.traps);
    gi->completedCount = c.done;
    EXPECT_EQ(gi->AllActionsCompleted(), c.all) << c.traps << " " << c.done;
    EXPECT_EQ(gi->ActionsNearlyCompleted(), c.nearly) << c.traps << " " << c.done;
  }
}

}  // namespace
