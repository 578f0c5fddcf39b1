// The credits scroller: its ring of line slots, the looping UTF-16 line
// reader, the rise of the lines frame by frame, and the menu music path it
// switches (heard through the music player).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../sound_system/SoundSystemFixture.h"
#include "GameDir.h"
#include "TestFiles.h"
#include "base/log/LogMgr.h"
#include "base/log/StartupLog.h"
#include "core/Config.h"
#include "core/LoopState.h"
#include "device/FrameClock.h"
#include "device/RenderDevice.h"
#include "game/Menu.h"
#include "game/menu/Credits.h"
#include "sound/SoundStreams.h"

namespace {

std::vector<std::string>& CreditsLogRows() {
  static std::vector<std::string> rows;
  return rows;
}
void KeepCreditsLogRow(const std::string& row) { CreditsLogRows().push_back(row); }

std::u16string Units(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

// The raw bytes of a UTF-16LE text after a byte-order mark.
std::string CreditsBytes(const std::u16string& text) { return testfiles::Utf16(text, true); }

class CreditsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game.entered());
    CreateStartupLog();
    if (!g_LogMgr) ownLog = std::make_unique<LogMgr>(game / "log.html");
    CreditsLogRows().clear();
    SetLogRowObserver(&KeepCreditsLogRow);
    ScreenWidth = 1024.0f;
    ScreenHeight = 768.0f;
    FrameFactor = 1.0f;
    RenderDevice.device = nullptr;
    CloseCredits();
    CreditsScroller = CreditsScrollerState();
  }
  void TearDown() override {
    CloseCredits();
    SetLogRowObserver(nullptr);
  }
  void WriteCredits(const std::string& bytes) { ASSERT_TRUE(game.Write("txt/credits.txt", bytes)); }
  // The lines of `count` reads.
  std::vector<std::u16string> Read(int count) {
    std::vector<std::u16string> out;
    char16_t line[kCreditsLineUnits];
    for (int i = 0; i < count; ++i) {
      ReadCreditsLine(line);
      out.push_back(line);
    }
    return out;
  }

  testfiles::GameDir game;
  std::unique_ptr<LogMgr> ownLog;
};

TEST(CreditsRingTest, SizeFollowsTheScreenHeightUpToAHundredSlots) {
  const struct {
    float height;
    int32_t slots;
  } cases[] = {{768, 25}, {1080, 36}, {600, 20}, {2999, 99}, {3000, 100}, {4320, 100},
               // A screen lower than one line still keeps one slot.
               {20, 1}, {0, 1}};
  for (const auto& c : cases) EXPECT_EQ(CreditsRingSize(c.height), c.slots) << c.height;
}

TEST_F(CreditsTest, LinesKeepTheirEndsAndTheLineAfterTheLastIsTheFirst) {
  WriteCredits(CreditsBytes(u"Design\r\nProgramming\r\nThanks\r\n"));
  StartCredits();
  ASSERT_NE(CreditsScroller.file, nullptr);
  EXPECT_EQ(Read(5), (std::vector<std::u16string>{u"Design\r\n", u"Programming\r\n", u"Thanks\r\n", u"Design\r\n",
                                                   u"Programming\r\n"}));
}

TEST_F(CreditsTest, OddFilesAreReadWithoutOverrun) {
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::u16string> lines;
  } cases[] = {
      // A last line without a line end, then the loop.
      {"no final line end", CreditsBytes(u"One\nTwo"), {u"One\n", u"Two", u"One\n"}},
      // A lone trailing byte is no character: the file ends before it.
      {"odd trailing byte", CreditsBytes(u"A\r\nB\r\n") + "x", {u"A\r\n", u"B\r\n", u"A\r\n"}},
      // A file of only the byte-order mark, or shorter, gives empty lines.
      {"mark only", std::string("\xff\xfe"), {u"", u""}},
      {"one byte", std::string("\xff"), {u"", u""}},
      {"empty", std::string(), {u""}},
  };
  for (const auto& c : cases) {
    WriteCredits(c.bytes);
    StartCredits();
    EXPECT_EQ(Read(static_cast<int>(c.lines.size())), c.lines) << c.name;
  }
}

TEST_F(CreditsTest, ALineLongerThan255UnitsGoesOnInTheNextRead) {
  const std::u16string longLine(300, u'x');
  WriteCredits(CreditsBytes(longLine + u"\r\nEnd\r\n"));
  StartCredits();
  const std::vector<std::u16string> lines = Read(3);
  EXPECT_EQ(lines[0], std::u16string(255, u'x'));
  EXPECT_EQ(lines[1], std::u16string(45, u'x') + u"\r\n");
  EXPECT_EQ(lines[2], u"End\r\n");
}

TEST_F(CreditsTest, AMissingFileIsLoggedAndGivesNoLines) {
  StartCredits();
  EXPECT_EQ(CreditsScroller.file, nullptr);
  bool named = false;
  for (const std::string& row : CreditsLogRows()) named = named || row.find("txt/credits.txt") != std::string::npos;
  EXPECT_TRUE(named) << "a log row names the file";
  char16_t line[kCreditsLineUnits] = u"left over";
  EXPECT_FALSE(ReadCreditsLine(line));
  EXPECT_EQ(Units(line), u"");
  for (int frame = 0; frame < 40; ++frame) DrawCredits();
  for (int i = 0; i < CreditsScroller.ringSize; ++i) EXPECT_EQ(Units(CreditsScroller.text[i]), u"") << i;
  EXPECT_STREQ(MenuMusicName, "sounds//Tracks//final_titres.ogg") << "the music switches all the same";
}

// At one frame factor the lines rise 1.5 pixels a frame and a new one comes
// every 32 pixels of travel (the timer of 32 runs down 1.5 a frame).
TEST_F(CreditsTest, LinesRiseByTheSpeedAndFollowEach32PixelsOfTravel) {
  WriteCredits(CreditsBytes(u"First\r\nSecond\r\nThird\r\n"));
  StartCredits();
  const CreditsScrollerState& c = CreditsScroller;
  ASSERT_EQ(c.ringSize, 25);
  DrawCredits();
  EXPECT_EQ(Units(c.text[0]), u"First\r\n");
  EXPECT_TRUE(c.active[0]);
  EXPECT_FLOAT_EQ(c.y[0], 768.0f - 1.5f);
  EXPECT_FLOAT_EQ(c.timer, 32.0f);
  EXPECT_EQ(c.nextSlot, 1);
  for (int frame = 2; frame <= 22; ++frame) DrawCredits();
  EXPECT_FALSE(c.active[1]) << "after 22 frames the timer is at 0.5";
  EXPECT_FLOAT_EQ(c.timer, 0.5f);
  DrawCredits();
  ASSERT_TRUE(c.active[1]);
  EXPECT_EQ(Units(c.text[1]), u"Second\r\n");
  EXPECT_FLOAT_EQ(c.y[0], 768.0f - 23 * 1.5f);
  EXPECT_FLOAT_EQ(c.y[1], 768.0f - 1.5f);

  // At 15 frames a second (factor 2) the same travel takes half the frames.
  StartCredits();
  CreditsScroller.timer = 0.0f;
  FrameFactor = 2.0f;
  DrawCredits();
  const int slot = (c.nextSlot + c.ringSize - 1) % c.ringSize;
  EXPECT_FLOAT_EQ(c.y[slot], 768.0f - 3.0f);
  EXPECT_FLOAT_EQ(c.timer, 32.0f);
}

TEST_F(CreditsTest, TheRingComesRoundAndOldSlotsStayActive) {
  std::u16string text;
  for (int i = 0; i < 30; ++i) text += u"L" + std::u16string(1, char16_t(u'a' + i % 26)) + u"\n";
  WriteCredits(CreditsBytes(text));
  ScreenHeight = 300.0f;  // a ring of 10 slots
  StartCredits();
  const CreditsScrollerState& c = CreditsScroller;
  ASSERT_EQ(c.ringSize, 10);
  for (int line = 0; line < 11; ++line) {
    CreditsScroller.timer = 0.0f;
    DrawCredits();
  }
  EXPECT_EQ(c.nextSlot, 1);
  EXPECT_EQ(Units(c.text[0]), u"Lk\n") << "the eleventh line took slot 0 again";
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(c.active[i]) << i;
  for (int i = 10; i < kCreditsSlots; ++i) EXPECT_FALSE(c.active[i]) << "outside the ring " << i;
}

TEST_F(CreditsTest, ReopeningStartsFromTheFirstLineWithEverySlotCleared) {
  WriteCredits(CreditsBytes(u"One\nTwo\nThree\n"));
  StartCredits();
  for (int frame = 0; frame < 30; ++frame) DrawCredits();
  ASSERT_TRUE(CreditsScroller.active[1]);
  CloseCredits();
  EXPECT_EQ(CreditsScroller.file, nullptr);
  EXPECT_STREQ(MenuMusicName, "music//menu.ogg");
  StartCredits();
  for (int i = 0; i < CreditsScroller.ringSize; ++i) {
    EXPECT_FALSE(CreditsScroller.active[i]) << i;
    EXPECT_FLOAT_EQ(CreditsScroller.y[i], 768.0f) << i;
  }
  EXPECT_EQ(Read(1), std::vector<std::u16string>{u"One\n"});

  // A smaller screen at the reopening keeps the next slot inside the ring.
  CreditsScroller.nextSlot = 20;
  ScreenHeight = 300.0f;
  StartCredits();
  CreditsScroller.timer = 0.0f;
  DrawCredits();
  EXPECT_LT(CreditsScroller.nextSlot, CreditsScroller.ringSize);
  EXPECT_TRUE(CreditsScroller.active[0]);
}

// The music player follows the path the credits switch while the menu is up.
class CreditsMusicTest : public soundtest::SoundSystemTest {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    FrameFactor = 1.0f;
    MusicFade = SoundEmitter();
    MusicChangedByHand = 0;
    MusicFileName[0] = 0;
    ScreenHeight = 768.0f;
    CloseCredits();
  }
  void TearDown() override {
    CloseCredits();
    MenuState = 0;
    SoundSystemTest::TearDown();
  }
};

TEST_F(CreditsMusicTest, TheCreditsTrackPlaysWhileTheyRunAndTheMenuMusicAfter) {
  Ogg("music/menu.ogg", 441, soundtest::kRate);
  Ogg("sounds/Tracks/final_titres.ogg", 1323, soundtest::kRate);
  ASSERT_TRUE(dir.Write("txt/credits.txt", CreditsBytes(u"Thanks\r\n")));
  MenuState = 1;
  // 8192 frames: 441 Hz crosses zero about 82 times, 1323 Hz about 246.
  auto heard = [] { return soundtest::Render(8192).Crossings(); };
  startPlayMusic();
  EXPECT_STREQ(MusicFileName, "music//menu.ogg");
  EXPECT_NEAR(heard(), 82, 6) << "the menu music";

  StartCredits();
  EXPECT_STREQ(MenuMusicName, "sounds//Tracks//final_titres.ogg");
  startPlayMusic();
  ASSERT_TRUE(MusicStream);
  EXPECT_TRUE(MusicStream->isPlaying());
  EXPECT_STREQ(MusicFileName, "sounds//Tracks//final_titres.ogg");
  EXPECT_NEAR(heard(), 246, 10) << "the final titles replace the menu music";

  // The menu's older name of the closing routine closes the credits too.
  CloseMenuTextFile();
  EXPECT_EQ(CreditsScroller.file, nullptr);
  startPlayMusic();
  EXPECT_STREQ(MusicFileName, "music//menu.ogg");
  EXPECT_NEAR(heard(), 82, 6) << "the menu music again";
}

}  // namespace
