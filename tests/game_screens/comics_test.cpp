// The comics player: loading a comics file into hidden widgets, the page
// fades and caption colours, skipping, the next comics and the end prompt.
#include <memory>

#include "ScreensFixture.h"
#include "scripts/ScriptInterface.h"

namespace gstest {
namespace {

// The base SetUp must run first, since it creates the game folder that the page texture is written
// to. It also resets the comics counters, which is why the tests can expect names starting at
// comics_1 and comics_text_0.
class ComicsTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    ASSERT_TRUE(game.Write("textures/comics/page.dds", texfiles::SolidArgbDds(4, 4, 0xFFFFFFFFu)));
  }
  // Uses EXPECT_TRUE because ASSERT_TRUE returns without a value and would not compile in a
  // function that returns a pointer. The same name is the file written and the file the player
  // loads.
  std::unique_ptr<ComicsPlayer> Play(const std::string& name, const std::string& xml) {
    EXPECT_TRUE(game.Write(name, xml));
    return std::make_unique<ComicsPlayer>(name);
  }
  // Update takes its time step from the global FrameTime, so one call stands for one frame of the
  // given length.
  static void Advance(ComicsPlayer& player, float seconds) {
    FrameTime = seconds;
    player.Update();
  }
};

// Coordinates in the file are on a 1024 x 768 screen and are stored as fractions: 512 / 1024 and
// 384 / 768 give 0.5, and 102.4 / 1024 gives 0.1.
TEST_F(ComicsTest, PageFadesInWithItsCaptionColours) {
  // 4286595104 = 0xFF804020: an opaque colour above the int range.
  auto player = Play("scripts/comics/comics_1.xml",
                     "<comics><page texture=\"textures/comics/page.dds\" start_fade=\"0\" end_fade=\"2\" "
                     "texture_coord=\"0 0 4 4\" screen_coord=\"0 0 512 384\" render_queue=\"3\">"
                     "<text text=\"10\" color=\"4286595104\" pos=\"102.4 76.8 512 384\"/></page></comics>");
  ASSERT_EQ(player->pages.size(), 1u);
  const ComicsPage& page = player->pages[0];
  EXPECT_EQ(page.imageName, "comics_1_image_0");
  EXPECT_FLOAT_EQ(page.screenRect[2], 0.5f);
  EXPECT_FLOAT_EQ(page.screenRect[3], 0.5f);
  ASSERT_EQ(page.texts.size(), 1u);
  EXPECT_EQ(page.texts[0].elementName, "comics_text_0");
  // Compared as unsigned bits, because the value does not fit a signed 32-bit integer.
  EXPECT_EQ(static_cast<uint32_t>(page.texts[0].colour), 0xFF804020u);
  EXPECT_FLOAT_EQ(page.texts[0].rect[0], 0.1f);
  EXPECT_EQ(siElementIsVisible(page.imageName), 0);
  EXPECT_EQ(siElementIsVisible("comics_text_0"), 0);
  EXPECT_EQ(siElementGetRenderQueue(page.imageName), 3);

  Advance(*player, 1.0f);
  // One second into a two-second fade gives 255 * 1 / 2 = 127.5.
  EXPECT_FLOAT_EQ(player->pages[0].alpha, 127.5f);
  EXPECT_FALSE(player->AllPagesShown());
  EXPECT_EQ(siElementIsVisible(page.imageName), 1);
  const SIColor image = siElementGetColor(page.imageName);
  // The image gets the page alpha in all four channels, cut to a whole number.
  EXPECT_FLOAT_EQ(image.a, 127.0f);
  EXPECT_FLOAT_EQ(image.r, 127.0f);
  EXPECT_FLOAT_EQ(image.g, 127.0f);
  EXPECT_FLOAT_EQ(image.b, 127.0f);
  EXPECT_EQ(siElementIsVisible("comics_text_0"), 1);
  const SIColor text = siElementGetColor("comics_text_0");
  // The caption keeps the fraction and scales its own colour by alpha / 255: 0x80 = 128 becomes
  // 64, 0x40 = 64 becomes 32 and 0x20 = 32 becomes 16.
  EXPECT_NEAR(text.a, 127.5f, 0.01f);
  EXPECT_NEAR(text.r, 64.0f, 0.01f);
  EXPECT_NEAR(text.g, 32.0f, 0.01f);
  EXPECT_NEAR(text.b, 16.0f, 0.01f);

  // The clock is now 2.5, past the fade's end at 2, so alpha stops at 255 instead of running on to
  // 318.75.
  Advance(*player, 1.5f);
  EXPECT_FLOAT_EQ(player->pages[0].alpha, 255.0f);
  EXPECT_TRUE(player->AllPagesShown());

  // Deleting the player hides its elements; they stay registered.
  player.reset();
  // The names are spelled out because page refers into the player that was just destroyed.
  EXPECT_EQ(siElementIsVisible("comics_1_image_0"), 0);
  EXPECT_EQ(siElementIsVisible("comics_text_0"), 0);
}

// With start equal to end there is no span to divide by, so the page switches from 0 to 255. At
// exactly 1.0 it is still hidden; only a clock beyond the start shows it.
TEST_F(ComicsTest, PageWithoutFadeWindowJumpsOnceTheClockPassesIt) {
  auto player = Play("c.xml", "<c><p texture=\"textures/comics/page.dds\" start_fade=\"1\" end_fade=\"1\"/></c>");
  Advance(*player, 1.0f);
  EXPECT_FLOAT_EQ(player->pages[0].alpha, 0.0f);
  EXPECT_EQ(siElementIsVisible("comics_1_image_0"), 0);
  Advance(*player, 0.01f);
  EXPECT_FLOAT_EQ(player->pages[0].alpha, 255.0f);
}

TEST_F(ComicsTest, SkipMovesToTheNextStartAndNeverBack) {
  struct Case {
    const char* name;
    const char* rootAttributes;
    float clock;
    float expected;
  };
  // The pages start at 0, 5 and 10. In the last case the page at 10 is still ahead of clock 8, yet
  // the clock stays: the next comics' time of 4 comes before that page, and a target already
  // passed does not move the clock back.
  const Case cases[] = {
      {"past the last page, no next comics", "", 12.0f, 12.0f},
      {"before a page", "", 3.0f, 5.0f},
      {"next comics at 30 after the last page", "next_comics=\"b.xml\" next_comics_start_time=\"30\"", 12.0f, 30.0f},
      {"an unstarted page comes before the next comics", "next_comics=\"b.xml\" next_comics_start_time=\"30\"",
       3.0f, 5.0f},
      {"next comics due earlier than the clock", "next_comics=\"b.xml\" next_comics_start_time=\"4\"", 8.0f, 8.0f},
  };
  for (const Case& c : cases) {
    auto player = Play("skip.xml", std::string("<c ") + c.rootAttributes +
                                       "><p start_fade=\"0\" end_fade=\"1\"/><p start_fade=\"5\" end_fade=\"6\"/>"
                                       "<p start_fade=\"10\" end_fade=\"11\"/></c>");
    // The clock is set directly, without Update, so the result depends on the start times alone.
    player->clock = c.clock;
    player->SkipToNextPage();
    EXPECT_FLOAT_EQ(player->clock, c.expected) << c.name;
  }
}

TEST_F(ComicsTest, NextComicsWithoutStartTimeIsDueAtOnce) {
  auto player = Play("a.xml", "<c next_comics=\"scripts/comics/b.xml\"><p start_fade=\"0\" end_fade=\"1\"/></c>");
  // The default of -1 lies below the starting clock of 0, so the next comics is due before the
  // first Update.
  EXPECT_FLOAT_EQ(player->nextComicsStartTime, -1.0f);
  EXPECT_TRUE(player->IsNextComicsDue());
  EXPECT_EQ(player->GetNextComicsName(), "scripts/comics/b.xml");

  auto timed = Play("t.xml", "<c next_comics=\"b.xml\" next_comics_start_time=\"2\"/>");
  EXPECT_FALSE(timed->IsNextComicsDue());
  // The due time is inclusive: a clock of exactly 2 is enough, unlike the fade without a window,
  // which needs the clock to go past it.
  Advance(*timed, 2.0f);
  EXPECT_TRUE(timed->IsNextComicsDue());
  // With a next comics the prompt never blinks.
  Advance(*timed, 1.0f);
  EXPECT_FALSE(timed->promptOn);
}

// The file number grows with each player and the page index restarts at 0, but caption numbers run
// on across players: the first file takes 0 and 1, so the second file's caption is comics_text_2.
// Shared caption numbers would make two players address the same element.
TEST_F(ComicsTest, SecondFileCarriesFileNumberTwoAndTextNumbersGoOn) {
  auto first = Play("one.xml", "<c><p><t text=\"10\" pos=\"0 0 10 10\"/><t text=\"11\" pos=\"0 0 10 10\"/></p></c>");
  auto second = Play("two.xml", "<c><p/><p texture=\"textures/comics/page.dds\"><t text=\"12\" pos=\"0 0 10 10\"/></p></c>");
  ASSERT_EQ(second->pages.size(), 2u);
  EXPECT_EQ(first->pages[0].imageName, "comics_1_image_0");
  EXPECT_EQ(second->pages[0].imageName, "comics_2_image_0");
  EXPECT_EQ(second->pages[1].imageName, "comics_2_image_1");
  ASSERT_EQ(second->pages[1].texts.size(), 1u);
  EXPECT_EQ(second->pages[1].texts[0].elementName, "comics_text_2");
  EXPECT_EQ(siElementIsVisible("comics_2_image_1"), 0);  // registered and hidden
  EXPECT_EQ(siElementIsVisible("comics_text_2"), 0);
}

TEST_F(ComicsTest, MissingFileGivesNoPagesAndTheBlinkingPrompt) {
  ComicsPlayer player("scripts/comics/none.xml");
  EXPECT_TRUE(player.pages.empty());
  EXPECT_EQ(player.prompt, u"Press a key");
  // An empty page list does not count as shown until the first Update has run.
  EXPECT_FALSE(player.AllPagesShown());
  Advance(player, 0.3f);
  EXPECT_TRUE(player.AllPagesShown());
  EXPECT_FALSE(player.promptOn);
  // The queue may already hold texts, so only the increase is checked.
  const size_t before = manager->QueuedScreenTextCount();
  Advance(player, 0.3f);  // the blink timer passes 0.5
  EXPECT_TRUE(player.promptOn);
  EXPECT_EQ(manager->QueuedScreenTextCount(), before + 1);
  // 0.6 is more than the 0.5 blink interval on its own, so the prompt flips back off.
  Advance(player, 0.6f);
  EXPECT_FALSE(player.promptOn);

  // A file that does not parse is no better than a missing one.
  auto broken = Play("broken.xml", "<c><p start_fade=");
  EXPECT_TRUE(broken->pages.empty());
}

// A list with fewer than four numbers is dropped whole, not applied in part. The values kept come
// from the element read before, even across pages: the second page's caption takes its rectangle
// from the first page's first caption.
TEST_F(ComicsTest, ShortListsAndMissingValuesKeepThePreviousOnes) {
  auto player = Play("short.xml",
                     "<c><p texture_coord=\"1 2 3 4\" screen_coord=\"0 0 512 384\">"
                     "<t text=\"10\" color=\"-1\" pos=\"0 0 1024 768\"/><t pos=\"1 2 3\"/></p>"
                     "<p texture_coord=\"9 9 9\" screen_coord=\"10 20 30\"><t text=\"12\"/></p>"
                     "<p screen_coord=\"1024 768 1024 768 5\"/></c>");
  ASSERT_EQ(player->pages.size(), 3u);
  const ComicsPage& second = player->pages[1];
  EXPECT_FLOAT_EQ(second.textureRect[0], 1.0f);
  EXPECT_FLOAT_EQ(second.textureRect[3], 4.0f);
  EXPECT_FLOAT_EQ(second.screenRect[2], 0.5f);
  EXPECT_FLOAT_EQ(second.screenRect[3], 0.5f);
  // No page here gives a render_queue, so this is the default.
  EXPECT_EQ(second.renderQueue, 1);
  const ComicsText& kept = player->pages[0].texts[1];
  EXPECT_EQ(kept.textNumber, 10);
  EXPECT_FLOAT_EQ(kept.rect[2], 1.0f);
  EXPECT_EQ(kept.colour, 0);  // a missing colour is 0, not the previous one
  EXPECT_EQ(static_cast<uint32_t>(player->pages[0].texts[0].colour), 0xFFFFFFFFu);
  EXPECT_EQ(second.texts[0].textNumber, 12);
  EXPECT_FLOAT_EQ(second.texts[0].rect[3], 1.0f);
  EXPECT_FLOAT_EQ(player->pages[2].screenRect[0], 1.0f);  // extra numbers are ignored
}

TEST_F(ComicsTest, OutOfRangeNumbersLoadWithoutHarm) {
  // The file does not exist, so the player starts without pages and the text below is loaded
  // straight into it.
  ComicsPlayer player("odd.xml");
  player.LoadFromText(
      "<c next_comics_start_time=\"1e39\"><p texture=\"textures/comics/page.dds\" "
      "texture_coord=\"1e30 -1e30 nan 4\" render_queue=\"99999999999\" start_fade=\"-5\" end_fade=\"1e40\">"
      "<t text=\"-1\" color=\"-99999999999999999999\" pos=\"\"/></p></c>");
  ASSERT_EQ(player.pages.size(), 1u);
  // 99999999999 is held at the largest 32-bit integer instead of wrapping round.
  EXPECT_EQ(player.pages[0].renderQueue, 2147483647);
  EXPECT_EQ(player.pages[0].texts[0].textNumber, -1);
  Advance(player, 1.0f);
  player.SkipToNextPage();
  // The two bounds also catch a NaN alpha, since every ordered comparison with NaN is false.
  EXPECT_GE(player.pages[0].alpha, 0.0f);
  EXPECT_LE(player.pages[0].alpha, 255.0f);
}

}  // namespace
}  // namespace gstest
