// The comics player: pages and captions read from their XML (values carried
// from the page or caption before, opaque caption colours kept), the fades,
// the skips and the next comics; and the menu's opening and end comics, which
// lead to the first level and to the credits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "LUA/SIManager.h"
#include "MenuTestGame.h"
#include "core/LevelRequest.h"
#include "core/XmlTree.h"
#include "game/ComicsPlayer.h"
#include "game/CreditsScroller.h"
#include "sound/SoundStreams.h"

namespace {

ComicsFile Parse(const std::string& xml) {
  // The tree may be null, for instance for damaged text, and is passed on as it is; only the
  // Destroy call needs the check. The result is returned by value and is used after the tree is
  // gone.
  std::unique_ptr<XmlNode> root(ParseXmlTree(xml, "comics.xml"));
  ComicsFile file = ParseComicsFile(root.get());
  if (root) root->Destroy();
  return file;
}

// Adds to the menu fixture the texts the captions name, mouse presses as the menu's update sees
// them, and a current player. Its tests change global mouse, credits and level request state,
// which TearDown puts back.
class Comics : public menutest::MenuGame {
 protected:
  void SetUp() override {
    menutest::MenuGame::SetUp();
    // Replaces the base fixture's file: entry 12 stays for the level list's upText, and entry 40
    // is the caption text of the comics below.
    ASSERT_TRUE(game.Write("txt/dialogs.txt", uitest::Utf16(u"1 -\n12 Up text\n40 Hello\n2920 Press a key\n")));
  }
  void TearDown() override {
    MouseState = MouseEvent{};
    PrevMouseState = MouseEvent{};
    // Tests that reach the credits leave them open with their music chosen; closing them also
    // returns the music name to the menu's.
    CloseCredits();
    LevelStartPending = 0;
    LevelLoadControl.levelName[0] = 0;
    menutest::MenuGame::TearDown();
  }
  SIColor Colour(const std::string& name) {
    SIInterfaceElement* e = manager->FindElement(name);
    // No real channel is negative, so a missing element fails every colour check instead of
    // passing as black.
    return e ? e->GetColor() : SIColor{-1, -1, -1, -1};
  }
  // A fresh left-button press seen by the next menu update.
  void Press() {
    // A press counts as fresh only when the button was up before and is down now, so both states
    // are set.
    PrevMouseState.b1Down = false;
    MouseState.b1Down = true;
  }
  // Clearing both states keeps a later update from taking the old press a second time.
  void Release() { MouseState.b1Down = PrevMouseState.b1Down = false; }
  void MakeCurrent(const std::string& name) {
    // The player's folder has to exist beside the file naming the current player. The name is
    // appended directly, so ProfileRoot() must end with a separator.
    std::filesystem::create_directories(ProfileRoot() + name);
    ASSERT_TRUE(WriteCurrentPlayerFile(ProfileRoot(), name));
  }
};

// Page one fades in from 0 to 2 s over the top left quarter of a 1024 x 768 screen. Page two
// starts at 5 s with a fade of no length and takes both rectangles from page one.
const char* const kTwoPages =
    "<comics>"
    "<page texture=\"sheet.dds\" start_fade=\"0\" end_fade=\"2\" texture_coord=\"0 0 16 16\" "
    "screen_coord=\"0 0 512 384\"><t text=\"40\" color=\"4278190335\" pos=\"0 700 1024 768\"/></page>"
    "<page texture=\"sheet.dds\" start_fade=\"5\" end_fade=\"5\"/>"
    "</comics>";
// The same pages, followed by another comics at 30 s, well after the last page's start at 5 s.
const char* const kTwoPagesThenA =
    "<comics next_comics=\"scripts/comics/a.xml\" next_comics_start_time=\"30\">"
    "<page texture=\"sheet.dds\" start_fade=\"0\" end_fade=\"2\" texture_coord=\"0 0 16 16\" "
    "screen_coord=\"0 0 512 384\"><t text=\"40\" color=\"4278190335\" pos=\"0 700 1024 768\"/></page>"
    "<page texture=\"sheet.dds\" start_fade=\"5\" end_fade=\"5\"/>"
    "</comics>";

}  // namespace

TEST(ComicsFileTest, PagesAndCaptionsCarryMissingValuesFromTheOneBefore) {
  const ComicsFile f = Parse(
      "<c next_comics=\"scripts/comics/b.xml\" next_comics_start_time=\"30\">"
      "<p texture=\"a.dds\" start_fade=\"1\" end_fade=\"3\" render_queue=\"7\" texture_coord=\"0 0 512 256\" "
      "screen_coord=\"0 0 1024 384\"><t text=\"40\" color=\"255\" pos=\"512 384 1024 768\"/><t color=\"16\"/></p>"
      "<p texture=\"b.dds\" texture_coord=\"1 2 3\" screen_coord=\"1e39 0 1 1\"><t/></p>"
      "</c>");
  EXPECT_EQ(f.nextComics, "scripts/comics/b.xml");
  EXPECT_FLOAT_EQ(f.nextComicsStartTime, 30.0f);
  ASSERT_EQ(f.pages.size(), 2u);
  const ComicsPage& a = f.pages[0];
  EXPECT_EQ(a.texture, "a.dds");
  EXPECT_EQ(a.renderQueue, 7);
  EXPECT_FLOAT_EQ(a.endFade, 3.0f);
  // Texture rectangles stay in pixels, while screen and caption rectangles become fractions of
  // 1024 x 768: the 384 checked next becomes 384 / 768 = 0.5.
  EXPECT_FLOAT_EQ(a.textureRect[2], 512.0f);
  EXPECT_FLOAT_EQ(a.screenRect[3], 0.5f);
  ASSERT_EQ(a.texts.size(), 2u);
  EXPECT_EQ(a.texts[0].textNumber, 40);
  EXPECT_FLOAT_EQ(a.texts[0].rect[0], 0.5f);
  // The second caption keeps the first's entry and place, not its colour.
  EXPECT_EQ(a.texts[1].textNumber, 40);
  EXPECT_FLOAT_EQ(a.texts[1].rect[1], 0.5f);
  EXPECT_EQ(a.texts[1].colour, 16u);
  // A short list and a list with a non-number keep the page before's values;
  // fades and queue fall back to their defaults.
  const ComicsPage& b = f.pages[1];
  EXPECT_FLOAT_EQ(b.textureRect[2], 512.0f);
  // 1e39 is above the largest float, about 3.4e38. One bad number refuses the whole list, so the
  // last value stays 0.5 and does not become 1 / 768.
  EXPECT_FLOAT_EQ(b.screenRect[3], 0.5f);
  EXPECT_FLOAT_EQ(b.startFade, 0.0f);
  EXPECT_EQ(b.renderQueue, 1);
  ASSERT_EQ(b.texts.size(), 1u);
  // Captions carry over page borders too: this empty one takes entry 40 from the last caption of
  // page one, but its colour starts again at 0.
  EXPECT_EQ(b.texts[0].textNumber, 40);
  EXPECT_EQ(b.texts[0].colour, 0u);
  EXPECT_FLOAT_EQ(Parse("<c next_comics=\"x\"/>").nextComicsStartTime, -1.0f);
}

TEST(ComicsFileTest, CaptionColoursKeepAllThirtyTwoBits) {
  // 4278190335 does not fit a signed 32-bit number and must not be clamped to 2147483647. Negative
  // text wraps: -16777216 + 4294967296 = 4278190080, which is 0xFF000000. Digits before other
  // characters count, so "12abc" gives 12.
  const struct {
    const char* text;
    uint32_t colour;
  } cases[] = {{"4278190335", 0xFF0000FFu}, {"4294967295", 0xFFFFFFFFu}, {"-16777216", 0xFF000000u},
               {"2147483647", 0x7FFFFFFFu}, {"255", 0xFFu},           {"", 0u},
               {"red", 0u},                 {"12abc", 12u}};
  for (const auto& c : cases) EXPECT_EQ(ParseComicsColour(c.text), c.colour) << c.text;
}

TEST(ComicsFileTest, DamagedTreesGiveFewerPagesNeverACrash) {
  for (const char* xml : {"", "<c", "<c><p texture_coord=\"1e40 -1e40 inf 9\" start_fade=\"inf\"/></c>",
                          "<c next_comics_start_time=\"nan\"><p><t text=\"-5\" pos=\"1 2\"/></p></c>"}) {
    const ComicsFile f = Parse(xml);
    // A tree without pages passes this loop unchecked; what matters there is that parsing returns.
    for (const ComicsPage& p : f.pages) {
      EXPECT_TRUE(std::isfinite(p.startFade)) << xml;
      for (float v : p.textureRect) EXPECT_TRUE(std::isfinite(v)) << xml;
    }
    EXPECT_TRUE(std::isfinite(f.nextComicsStartTime)) << xml;
  }
}

TEST_F(Comics, PagesFadeInAndCaptionsTakeTheirColourTimesThePageAlpha) {
  ASSERT_TRUE(game.Write("scripts/comics/a.xml", kTwoPages));
  ComicsPlayer player("scripts/comics/a.xml");
  ASSERT_EQ(player.pages.size(), 2u);
  const std::string image = player.pages[0].imageName, caption = player.pages[0].texts[0].elementName;
  EXPECT_FALSE(Visible(image));
  player.Update(1.0f);
  // One second into a fade from 0 to 2 s gives 255 x 1 / 2 = 127.5. The element's colour holds
  // whole steps, hence 127 below, and the fade scales red as well as alpha.
  EXPECT_FLOAT_EQ(player.pages[0].alpha, 127.5f);
  EXPECT_TRUE(Visible(image));
  EXPECT_FALSE(Visible(player.pages[1].imageName));
  const SIColor c = Colour(image);
  EXPECT_FLOAT_EQ(c.a, 127.0f);
  EXPECT_FLOAT_EQ(c.r, 127.0f);
  // The clock is now 2.5 s, past the fade's end, so alpha stops at 255 where the plain ratio would
  // give 318.75.
  player.Update(1.5f);
  EXPECT_FLOAT_EQ(player.pages[0].alpha, 255.0f);
  // An opaque red caption stays opaque red.
  const SIColor t = Colour(caption);
  // The colour is 0xFF0000FF: its top byte is the alpha, and its lowest byte is read back in b,
  // with r at 0.
  EXPECT_NEAR(t.a, 255.0f, 0.01f);
  EXPECT_NEAR(t.r, 0.0f, 0.01f);
  EXPECT_NEAR(t.b, 255.0f, 0.01f);
  EXPECT_FALSE(player.AllPagesShown());
  // A page whose window is a single instant jumps to full alpha after it.
  player.Update(2.6f);
  EXPECT_FLOAT_EQ(player.pages[1].alpha, 255.0f);
  EXPECT_TRUE(player.AllPagesShown());
}

TEST_F(Comics, SkipsMoveToTheNextStartButNeverBack) {
  ASSERT_TRUE(game.Write("scripts/comics/a.xml", kTwoPages));
  ASSERT_TRUE(game.Write("scripts/comics/b.xml", kTwoPagesThenA));
  ComicsPlayer a("scripts/comics/a.xml");
  // Page one starts at 0, where the clock already stands, so the skip goes on to page two's start.
  a.SkipToNextPage();
  EXPECT_FLOAT_EQ(a.clock, 5.0f);
  a.Update(10.0f);
  // At 15 s no page is left to start and no comics follows, so the skip leaves the clock alone.
  a.SkipToNextPage();
  EXPECT_FLOAT_EQ(a.clock, 15.0f);

  ComicsPlayer b("scripts/comics/b.xml");
  EXPECT_FALSE(b.IsNextComicsDue());
  b.SkipToNextPage();
  EXPECT_FLOAT_EQ(b.clock, 5.0f);  // the unstarted page comes first
  b.SkipToNextPage();
  // With both pages started, the skip jumps to the next comics' start time, and reaching 30 s
  // exactly is enough to be due.
  EXPECT_FLOAT_EQ(b.clock, 30.0f);
  EXPECT_TRUE(b.IsNextComicsDue());
  // Each file's pages carry its own number; caption names keep counting.
  auto number = [](const std::string& image) { return std::stoi(image.substr(7)); };
  EXPECT_EQ(number(b.pages[0].imageName), number(a.pages[0].imageName) + 1);
  EXPECT_EQ(std::stoi(b.pages[0].texts[0].elementName.substr(12)),
            std::stoi(a.pages[0].texts[0].elementName.substr(12)) + 1);

  ASSERT_TRUE(game.Write("scripts/comics/c.xml", "<c next_comics=\"scripts/comics/a.xml\"/>"));
  // Without a start time the value is -1, which a clock at 0 has already passed, so the next
  // comics is due before any update.
  EXPECT_TRUE(ComicsPlayer("scripts/comics/c.xml").IsNextComicsDue());
}

TEST_F(Comics, MissingOrDamagedFilesGiveAnEmptyPlayerThatEndsAtOnce) {
  for (const char* bytes : {static_cast<const char*>(nullptr), "", "<comics><page", "\xff\xfe<\0c\0>\0"}) {
    // The file of the round before must go, or the null case would read it instead of finding
    // none.
    std::remove("scripts/comics/d.xml");
    if (bytes) {
      ASSERT_TRUE(game.Write("scripts/comics/d.xml", bytes));
    }
    ComicsPlayer player("scripts/comics/d.xml");
    EXPECT_TRUE(player.pages.empty());
    player.Update(0.1f);
    // With no pages there is nothing to wait for, so this is true at once, while no next comics
    // ever falls due.
    EXPECT_TRUE(player.AllPagesShown());
    EXPECT_FALSE(player.IsNextComicsDue());
  }
}

TEST_F(Comics, TheFirstLevelStartsAfterItsOpeningComics) {
  ASSERT_TRUE(game.Write("scripts/comics/comics_1.xml", kTwoPages));
  MakeCurrent("anna");
  MenuManager& m = Make();
  Click("start_game");
  Click("start_game_start");
  ASSERT_EQ(m.pageId, kPageIntroComics);
  EXPECT_EQ(MenuState.load(), 1);
  m.Update(0.5f);
  Press();
  m.Update(0.0f);  // skip to the second page's start
  Release();
  // The clock goes from 5 to 5.1 s, past the second page's instant. The button was released first,
  // so this update does not skip or end anything.
  m.Update(0.1f);
  EXPECT_EQ(m.pageId, kPageIntroComics);
  EXPECT_TRUE(m.comics->AllPagesShown());
  const std::string caption = m.comics->pages[0].texts[0].elementName;
  EXPECT_TRUE(Visible(caption));
  Press();
  // With all pages shown, a fresh press ends the comics and starts the level.
  m.Update(0.0f);
  EXPECT_EQ(MenuState.load(), 0);
  EXPECT_FALSE(m.menuActive);
  EXPECT_FALSE(Visible(caption)) << "no caption stays over the level";
  // The list's levels/l0.txt is requested without its folder.
  EXPECT_EQ(std::string(LevelLoadControl.levelName), "l0.txt");
}

TEST_F(Comics, TheEndComicsLeadToTheCreditsAndANewOpeningComics) {
  ASSERT_TRUE(game.Write("scripts/comics/comics_1.xml", kTwoPages));
  ASSERT_TRUE(game.Write("scripts/comics/comics_end_1.xml",
                         "<c><p texture=\"sheet.dds\" end_fade=\"1\" texture_coord=\"0 0 8 8\" "
                         "screen_coord=\"0 0 1024 768\"/></c>"));
  ASSERT_TRUE(game.Write("txt/credits.txt", uitest::Utf16(u"Made by us\n")));
  MakeCurrent("anna");
  MenuManager& end = Make();
  // What StartEndComics does on the program's menu.
  end.Build();
  end.ShowMainPage();
  end.PlayEndComics();
  ASSERT_EQ(end.pageId, kPageEndComics);
  ASSERT_EQ(end.comics->fileName, "scripts/comics/comics_end_1.xml");
  // Two seconds pass the only page's fade end at 1 s, so the next press ends the comics instead of
  // skipping.
  end.Update(2.0f);
  Press();
  end.Update(0.0f);
  EXPECT_EQ(end.pageId, kPageCredits);
  EXPECT_TRUE(end.creditsRunning);
  EXPECT_EQ(end.comics->fileName, "scripts/comics/comics_1.xml");
  EXPECT_EQ(std::string(MenuMusicName), "sounds//Tracks//final_titres.ogg");
}
