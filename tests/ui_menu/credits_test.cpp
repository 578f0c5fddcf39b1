// The credits scroller: slots sized to the screen, lines read from the
// UTF-16 credits file with its loop, and the menu music path they switch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "MenuTestGame.h"
#include "core/Config.h"
#include "game/CreditsScroller.h"
#include "sound/SoundStreams.h"

namespace {

// TearDown closes the credits before the base fixture goes, so neither their file nor their music
// name reaches the next test.
class CreditsTest : public menutest::MenuGame {
 protected:
  void TearDown() override {
    CloseCredits();
    menutest::MenuGame::TearDown();
  }
  std::u16string Next() {
    char16_t line[kCreditsLineUnits];
    ReadCreditsLine(line);
    // The conversion reads up to the first zero unit, so ReadCreditsLine has to end the buffer
    // even when it has no line to give.
    return line;
  }
};

}  // namespace

TEST_F(CreditsTest, RingSizeFollowsTheScreenHeight) {
  const float saved = ScreenHeight;
  const struct {
    float height;
    int ring;
  } cases[] = {{768.0f, 25}, {1080.0f, 36}, {2999.0f, 99}, {3000.0f, 100}, {8000.0f, 100}, {0.0f, 0}};
  // One slot per full 30 pixels of height, at most 100: 768 / 30 gives 25 and 2999 / 30 gives 99,
  // while 8000 would give 266 and is capped.
  for (const auto& c : cases) {
    ScreenHeight = c.height;
    StartCredits();
    EXPECT_EQ(Credits().ringSize, c.ring) << c.height;
  }
  ScreenHeight = saved;
}

TEST_F(CreditsTest, LinesLoopAndReopeningStartsOver) {
  ASSERT_TRUE(game.Write("txt/credits.txt", uitest::Utf16(u"First\r\nSecond\r\nLast")));
  StartCredits();
  EXPECT_EQ(std::string(MenuMusicName), "sounds//Tracks//final_titres.ogg");
  EXPECT_EQ(Next(), u"First\r\n");
  EXPECT_EQ(Next(), u"Second\r\n");
  // The last line needs no line end, and the read after it starts again at the top. Line ends stay
  // part of the text.
  EXPECT_EQ(Next(), u"Last");
  EXPECT_EQ(Next(), u"First\r\n");
  EXPECT_EQ(Next(), u"Second\r\n");

  // Makes slots active and moves on in the file, so the restart has something to clear.
  StepCredits(100.0f);
  StartCredits();
  for (int i = 0; i < Credits().ringSize; ++i) EXPECT_EQ(Credits().active[i], 0) << i;
  EXPECT_EQ(Next(), u"First\r\n");

  CloseCredits();
  EXPECT_EQ(std::string(MenuMusicName), "music//menu.ogg");
  EXPECT_EQ(Next(), u"");
}

TEST_F(CreditsTest, LinesRiseThirtyTwoPixelsApartAndReuseTheRing) {
  ASSERT_TRUE(game.Write("txt/credits.txt", uitest::Utf16(u"A\nB\nC\n")));
  const float saved = ScreenHeight;
  ScreenHeight = 90.0f;  // three slots
  StartCredits();
  ASSERT_EQ(Credits().ringSize, 3);
  // A line enters at the bottom edge and moves in the same step, so it stands at 74 here, not at
  // 90.
  StepCredits(16.0f);  // the first line starts at once
  EXPECT_EQ(Credits().active[0], 1);
  EXPECT_FLOAT_EQ(Credits().y[0], 90.0f - 16.0f);
  StepCredits(16.0f);
  EXPECT_EQ(Credits().active[1], 0);
  StepCredits(16.0f);  // 32 pixels of travel: the next line
  EXPECT_EQ(Credits().active[1], 1);
  EXPECT_EQ(std::u16string(Credits().text[1]), u"B\n");
  EXPECT_FLOAT_EQ(Credits().y[1] - Credits().y[0], 32.0f);
  // These are steps four to seven. Lines start on steps 1, 3, 5 and 7, so the third takes slot 2
  // and the fourth wraps round to slot 0.
  for (int i = 0; i < 4; ++i) StepCredits(16.0f);
  // The fourth line takes the first slot again, from the file's start.
  EXPECT_EQ(std::u16string(Credits().text[0]), u"A\n");
  EXPECT_FLOAT_EQ(Credits().y[0], 90.0f - 16.0f);
  ScreenHeight = saved;
}

TEST_F(CreditsTest, DamagedOrMissingFilesGiveEmptyLines) {
  // The "missing" case never writes its bytes. The mark and the "A" are separate literals because
  // the hex escape would otherwise take in the A as another digit.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"missing", ""}, {"empty", std::string()}, {"only a mark", "\xff\xfe"}, {"odd byte", "\xff\xfe" "A"},
               {"line without end longer than a slot", uitest::Utf16(std::u16string(700, u'x'))}};
  for (const auto& c : cases) {
    std::remove("txt/credits.txt");
    if (std::strcmp(c.name, "missing") != 0) {
      ASSERT_TRUE(game.Write("txt/credits.txt", c.bytes));
    }
    StartCredits();
    // Six reads go past the end again and again: a file without a line must give empty text and
    // not loop for ever. Less than kCreditsLineUnits leaves room for the closing zero.
    for (int i = 0; i < 6; ++i) {
      const std::u16string line = Next();
      EXPECT_LT(line.size(), size_t(kCreditsLineUnits)) << c.name;
      if (std::strcmp(c.name, "line without end longer than a slot") != 0) {
        EXPECT_EQ(line, u"") << c.name;
      }
    }
    // 1600 pixels of travel, enough for about 50 line starts; the steps only have to run through.
    for (int i = 0; i < 200; ++i) StepCredits(8.0f);
  }
}
