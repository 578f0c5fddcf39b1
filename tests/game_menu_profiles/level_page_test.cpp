// The level list read from "scripts/levels.xml" with its page elements, and
// the level choice page: which levels are open, the carousel places, the
// slide with its jumps, the result texts and the start of a level.
#include <cmath>

#include "ProfilesFixture.h"
#include "base/files/XmlTree.h"
#include "base/math/MathUtil.h"

namespace mptest {
namespace {

using LevelList = ProfilesTest;
using LevelPage = ProfilesTest;

// Leading blanks and a minus sign are accepted, and reading stops at the first other character. No
// digits at all give 0, and a number too large for an int is held at 2147483647 instead of
// wrapping round.
TEST(LevelListNumbers, ReadTheLeadingDigits) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"12abc", 12}, {"12", 12}, {" 7", 7}, {"-3x", -3}, {"abc", 0}, {"", 0}, {"99999999999", 2147483647}};
  for (const auto& c : cases) EXPECT_EQ(ParseLeadingNumber(c.text), c.value) << c.text;
}

TEST_F(LevelList, ThreeEntriesGiveTheirNamesCaptionsAndElements) {
  WriteThreeLevels();
  menu->BuildLevelPage();
  ASSERT_EQ(menu->levels.size(), 3u);
  const LevelEntry& a = menu->levels[0];
  EXPECT_EQ(a.levelPath, "levels/a.txt");
  EXPECT_EQ(a.icon, "a.dds");
  EXPECT_EQ(a.iconInactive, "a_off.dds");
  EXPECT_EQ(a.upText, u"Up twelve");  // "12abc" is entry 12
  EXPECT_EQ(a.downText, u"Down thirteen");
  EXPECT_EQ(menu->levels[1].upText, u"Second up");
  EXPECT_TRUE(menu->levels[1].downText.empty());  // no downText attribute
  EXPECT_EQ(menu->levels[2].levelPath, "levels/c.txt");  // the element's tag is not looked at
  // Element names come from the entry's index, not from its level path: entry 1 owns
  // "level_1_icon", "level_1_time" and so on. Reordering the list therefore moves the names to
  // other levels.
  for (int i = 0; i < 3; ++i) {
    const LevelEntry& e = menu->levels[i];
    const std::string prefix = "level_" + std::to_string(i);
    EXPECT_EQ(e.iconElement, prefix + "_icon");
    EXPECT_EQ(e.ratingElement, prefix + "_rating");
    EXPECT_EQ(e.timeElement, prefix + "_time");
    EXPECT_EQ(e.actionElement, prefix + "_action");
    EXPECT_EQ(e.textBackElement, prefix + "_text_back");
    EXPECT_EQ(e.goldCupElement, prefix + "_gold_cup");
    for (const std::string* name :
         {&e.iconElement, &e.ratingElement, &e.timeElement, &e.actionElement, &e.textBackElement, &e.goldCupElement})
      EXPECT_NE(FindInterfaceElement(*name), nullptr) << *name;
    // Building leaves the elements hidden; showing them is left to UpdateLevelPage.
    EXPECT_FALSE(Visible(e.iconElement));
    EXPECT_FALSE(Visible(e.ratingElement));
    EXPECT_FALSE(Visible(e.textBackElement));
    // The cup lies one queue above the icon, so that it is drawn over the picture.
    EXPECT_EQ(siElementGetRenderQueue(e.iconElement), 16);
    EXPECT_EQ(siElementGetRenderQueue(e.goldCupElement), 17);
    EXPECT_NE(FindScriptSprite(e.iconElement + "_sprite_unactive"), nullptr);
  }
  // A second build makes no second element.
  const size_t elements = manager->Elements().size(), sprites = manager->Sprites().size();
  // Choosing a player reads the list again as well, so a repeated build has to reuse the elements
  // and sprites that already bear these names.
  menu->BuildLevelPage();
  EXPECT_EQ(menu->levels.size(), 3u);
  EXPECT_EQ(manager->Elements().size(), elements);
  EXPECT_EQ(manager->Sprites().size(), sprites);
}

TEST_F(LevelList, AMissingOrBrokenListGivesNoLevels) {
  // The null entry stands for a missing file and has to come first: the later rounds write the
  // file and nothing removes it again. The others are a cut-off tag, an empty file and text
  // without markup.
  for (const char* text : {static_cast<const char*>(nullptr), "<levels><level level=\"a\"", "", "just text"}) {
    if (text) {
      ASSERT_TRUE(game.Write("scripts/levels.xml", text));
    }
    // Two stale entries are put in first, so that an empty list afterwards proves that the failed
    // read cleared them.
    menu->levels.resize(2);
    const size_t elements = manager->Elements().size();
    LogRows().clear();
    menu->BuildLevelPage();
    EXPECT_TRUE(menu->levels.empty()) << (text ? text : "missing");
    EXPECT_EQ(manager->Elements().size(), elements);
    EXPECT_TRUE(LoggedAbout("scripts/levels.xml")) << (text ? text : "missing");
    // With no levels the selection becomes -1, and the two calls that follow have to cope with
    // that index: no entry is touched and no start is requested.
    menu->NextLevel();
    EXPECT_EQ(menu->selectedLevel, -1);
    menu->UpdateLevelPage(0.1f);
    menu->StartSelectedLevel();
    EXPECT_EQ(LevelStartPending.load(), 0);
  }
}

// Works on ReadLevelList directly instead of BuildLevelPage, so no interface elements are made for
// this long list. Five entries more than the limit are offered; those past the limit are dropped
// with a log row that names the source given as second argument.
TEST_F(LevelList, AnOversizedListKeepsItsFirstEntries) {
  std::string text = "<levels>";
  for (size_t i = 0; i < kMaxLevelEntries + 5; ++i) text += "<l level=\"levels/x" + std::to_string(i) + ".txt\"/>";
  text += "</levels>";
  XmlNode* tree = ParseXmlTree(text, "big.xml");
  ASSERT_NE(tree, nullptr);
  LogRows().clear();
  const std::vector<LevelEntry> list = ReadLevelList(*tree, "big.xml");
  // The tree goes before the list is examined, so the entries must not point into it.
  tree->Destroy();
  delete tree;
  ASSERT_EQ(list.size(), kMaxLevelEntries);
  EXPECT_EQ(list.back().levelPath, "levels/x" + std::to_string(kMaxLevelEntries - 1) + ".txt");
  EXPECT_TRUE(LoggedAbout("big.xml"));
}

// Places of the carousel, d steps right of the chosen entry, in pixels.
void ExpectPlace(const float rect[4], int d, const std::string& label) {
  // The three middle places have fixed rectangles; from two steps outwards they repeat every 356
  // pixels. For d = 2 the left edge is 707 + 356 = 1063, past the 1024 pixel screen; for d = -2
  // the right edge is 312 - 356 = -44. Entries two or more steps away are thus out of sight.
  float px[4];
  if (d <= -2) {
    const float s = 356.0f * (-d - 1);
    px[0] = 86 - s, px[1] = 209, px[2] = 312 - s, px[3] = 412;
  } else if (d == -1) {
    px[0] = 113, px[1] = 222, px[2] = 310, px[3] = 420;
  } else if (d == 0) {
    px[0] = 389, px[1] = 200, px[2] = 638, px[3] = 444;
  } else if (d == 1) {
    px[0] = 715, px[1] = 222, px[2] = 911, px[3] = 420;
  } else {
    const float s = 356.0f * (d - 1);
    px[0] = 707 + s, px[1] = 209, px[2] = 942 + s, px[3] = 412;
  }
  // The menu keeps rectangles as fractions of the screen, so the pixels of the 1024x768 layout are
  // divided by its size.
  EXPECT_FLOAT_EQ(rect[0], px[0] / 1024.0f) << label;
  EXPECT_FLOAT_EQ(rect[1], px[1] / 768.0f) << label;
  EXPECT_FLOAT_EQ(rect[2], px[2] / 1024.0f) << label;
  EXPECT_FLOAT_EQ(rect[3], px[3] / 768.0f) << label;
}

// The last column is the expected place. It is the plain difference index - selected, except that
// up to two places are carried across an end. With five levels and entry 3 chosen, entry 0 comes
// at 2 and not at -3; with seven levels and entry 6 chosen, entry 2 is too far for that and stays
// at 2 - 6 = -4.
TEST_F(LevelPage, CarouselPlacesWrapAroundTheEnds) {
  const struct {
    int n, selected, index, d;
  } cases[] = {
      {1, 0, 0, 0},                                // one level: in the centre
      {2, 0, 0, 0},  {2, 0, 1, -1}, {2, 1, 0, 1},  // two levels
      {3, 0, 1, -2}, {3, 0, 2, -1},                // the last one left of the first
      {3, 2, 0, 1},  {3, 2, 1, 2},                 // with three levels the wrap rules win
      {3, 1, 0, 2},  {3, 1, 2, -2},
      {5, 0, 1, 1},  {5, 0, 2, 2},  {5, 0, 3, -2}, {5, 0, 4, -1},
      {5, 4, 0, 1},  {5, 4, 1, 2},  {5, 4, 2, -2}, {5, 4, 3, -1},
      {5, 3, 0, 2},  {5, 3, 4, 1},  {5, 1, 4, -2}, {5, 1, 0, -1},
      {7, 6, 2, -4}, {7, 0, 3, 3},
  };
  for (const auto& c : cases) {
    SetLevelCount(c.n);
    // SelectLevel puts the icons at their places at once, unlike NextLevel and PrevLevel, which
    // leave them to slide. That is why iconRect can be compared below without an update in
    // between.
    menu->SelectLevel(c.selected);
    float rect[4];
    menu->ComputeLevelEntryRect(c.index, rect);
    const std::string label = std::to_string(c.n) + " levels, chosen " + std::to_string(c.selected) + ", entry " +
                              std::to_string(c.index);
    ExpectPlace(rect, c.d, label);
    ExpectPlace(menu->levels[c.index].iconRect, c.d, label + " (placed)");
  }
  SetLevelCount(3);
  menu->SelectLevel(7);  // past the end: the last entry
  EXPECT_EQ(menu->selectedLevel, 2);
}

TEST_F(LevelPage, NextAndPreviousWrapAndTheIconsSlide) {
  SetLevelCount(7);
  menu->SelectLevel(6);
  float before[4];
  // A copy is needed, since iconRect is the live place that the slide changes.
  std::copy(menu->levels[0].iconRect, menu->levels[0].iconRect + 4, before);
  menu->NextLevel();
  EXPECT_EQ(menu->selectedLevel, 0);
  EXPECT_EQ(menu->levels[0].iconRect[0], before[0]);  // it slides, it does not jump
  // One call makes one step of the slide. Entry 0 goes from the place right of the centre (715,
  // 222) to the centre (389, 200).
  menu->UpdateLevelPage(0.01f);
  EXPECT_FLOAT_EQ(menu->levels[0].iconRect[0], MoveTowards(715.0f / 1024.0f, 389.0f / 1024.0f, 0.01f));
  // The vertical edge moves with a tenth of the horizontal amount, 0.001 against 0.01.
  EXPECT_FLOAT_EQ(menu->levels[0].iconRect[1], MoveTowards(222.0f / 768.0f, 200.0f / 768.0f, 0.001f));
  // Entry 2 was far left (x2 < 0) and goes right of the centre: it jumps.
  const float width = (942.0f - 707.0f) / 1024.0f;
  // The jump sets the left edge to 1.1, a tenth of a screen beyond the right border, and the right
  // edge one icon width (235 pixels) further. The same update then makes the first step from
  // there. Without the jump the icon would cross the whole visible page.
  EXPECT_FLOAT_EQ(menu->levels[2].iconRect[0], MoveTowards(1.1f, 707.0f / 1024.0f, 0.01f));
  EXPECT_FLOAT_EQ(menu->levels[2].iconRect[2], MoveTowards(1.1f + width, 942.0f / 1024.0f, 0.01f));
  // And back: entry 2 is now right of the screen and goes far left.
  menu->PrevLevel();
  EXPECT_EQ(menu->selectedLevel, 6);
  menu->UpdateLevelPage(0.01f);
  // The mirrored jump: the right edge starts at -0.1, just left of the screen. The goal is place
  // -4, whose right edge is 312 - 3 * 356 = -756 pixels.
  EXPECT_FLOAT_EQ(menu->levels[2].iconRect[2], MoveTowards(-0.1f, (312.0f - 3 * 356.0f) / 1024.0f, 0.01f));
  menu->PrevLevel();
  EXPECT_EQ(menu->selectedLevel, 5);
  // Without entries there is nothing to wrap to: both directions give -1 instead of an index.
  SetLevelCount(0);
  menu->NextLevel();
  EXPECT_EQ(menu->selectedLevel, -1);
  menu->PrevLevel();
  EXPECT_EQ(menu->selectedLevel, -1);
}

TEST_F(LevelPage, PassedLevelsOpenTheNextAndChooseIt) {
  WriteThreeLevels();
  // Choosing the player also reads the level list and that player's results, so no BuildLevelPage
  // call is needed here.
  menu->SetCurrentPlayer(u"Ann");
  ASSERT_EQ(menu->levels.size(), 3u);
  EXPECT_EQ(menu->selectedLevel, 0);
  // The first entry is open without any result, a later one once the entry before it is passed.
  // Indexes outside the list, 3 and -1 here, count as closed.
  EXPECT_TRUE(menu->IsLevelAvailable(0));
  EXPECT_FALSE(menu->IsLevelAvailable(1));
  EXPECT_FALSE(menu->IsLevelAvailable(2));
  EXPECT_FALSE(menu->IsLevelAvailable(3));
  EXPECT_FALSE(menu->IsLevelAvailable(-1));
  // Passing entry 0 (as the running level's name gives it) opens entry 1 and chooses it.
  menu->SaveLevelResult("a.txt", 75, 0, 3, 2, 0);
  EXPECT_TRUE(menu->levels[0].passed);
  EXPECT_TRUE(menu->IsLevelAvailable(1));
  EXPECT_FALSE(menu->IsLevelAvailable(2));
  // The selection moves to the entry after the last passed one.
  EXPECT_EQ(menu->selectedLevel, 1);
  menu->SaveLevelResult("episod_1/b.txt", 30, 80, 3, 3, 2);
  menu->SaveLevelResult("levels/c.txt", 30, 80, 3, 3, 2);
  EXPECT_EQ(menu->selectedLevel, 2);  // the last passed one is the last entry
  // Another player has passed nothing.
  menu->SetCurrentPlayer(u"Bob");
  EXPECT_EQ(menu->selectedLevel, 0);
  EXPECT_FALSE(menu->levels[0].passed);
  // results has the order of the stored file: index 1 is the rating, index 4 the award. "No
  // result" is -1 for the rating but 0 for the award.
  EXPECT_EQ(menu->levels[0].results[1], -1);
  EXPECT_EQ(menu->levels[0].results[4], 0);
}

TEST_F(LevelPage, ResultTextsOfPassedLevels) {
  WriteThreeLevels();
  menu->SetCurrentPlayer(u"Ann");
  // The values cover the formatting: 75 seconds become 1:15, 125 become 2:05 with a padded zero,
  // and 59 stay below a minute as 0:59. The action text is done/required, so required 3 and done 2
  // read "2/3".
  menu->SaveLevelResult("a.txt", 75, 60, 3, 2, 2);
  menu->SaveLevelResult("episod_1/b.txt", 125, 70, 4, 4, 1);
  menu->SaveLevelResult("c.txt", 59, 80, 5, 1, 2);
  // Taken before the update because the queue may already hold texts; the check at the end counts
  // the increase.
  const size_t queued = manager->QueuedScreenTextCount();
  menu->UpdateLevelPage(0.02f);
  EXPECT_EQ(TextOf("level_0_time"), u"1:15");
  EXPECT_EQ(TextOf("level_0_action"), u"2/3");
  EXPECT_EQ(TextOf("level_1_time"), u"2:05");
  EXPECT_EQ(TextOf("level_2_time"), u"0:59");
  EXPECT_EQ(TextOf("level_2_rating"), u"80%");
  EXPECT_FALSE(Visible("level_0_rating"));  // entries 0 and 1 never show a rating
  EXPECT_FALSE(Visible("level_1_rating"));
  EXPECT_TRUE(Visible("level_2_rating"));
  EXPECT_TRUE(Visible("level_0_time"));
  EXPECT_TRUE(Visible("level_0_text_back"));
  // Award 2 shows the cup, award 1 does not.
  EXPECT_TRUE(Visible("level_0_gold_cup"));
  EXPECT_FALSE(Visible("level_1_gold_cup"));
  EXPECT_EQ(imageSetGetCurrent("level_0_icon"), 0);
  // Their texts sit 0.01 lower than those of later entries, one queue above the plate.
  float l, t, r, b;
  ASSERT_EQ(siElementGetPosition("level_0_time", l, t, r, b), 1);
  // Text places are derived from the icon's bottom edge, 0.05 above it, so the texts travel with
  // the icon while it slides.
  EXPECT_NEAR(t, menu->levels[0].iconRect[3] - 0.05f + 0.01f, 1e-5f);
  ASSERT_EQ(siElementGetPosition("level_2_time", l, t, r, b), 1);
  EXPECT_NEAR(t, menu->levels[2].iconRect[3] - 0.05f, 1e-5f);
  EXPECT_EQ(siElementGetRenderQueue("level_2_time"), 18);
  // The chosen entry's two caption lines for this frame.
  EXPECT_EQ(manager->QueuedScreenTextCount(), queued + 2);
}

TEST_F(LevelPage, NotPassedLevelsShowTheLockedPictureAndNoTexts) {
  WriteThreeLevels();
  menu->SetCurrentPlayer(u"Ann");
  menu->UpdateLevelPage(0.02f);
  // A closed level keeps its icon in view; the image set merely switches from picture 0 to picture
  // 1, the one made from iconUnactive.
  EXPECT_TRUE(Visible("level_1_icon"));
  EXPECT_EQ(imageSetGetCurrent("level_0_icon"), 0);
  EXPECT_EQ(imageSetGetCurrent("level_1_icon"), 1);
  for (const char* name : {"level_1_time", "level_1_action", "level_1_rating", "level_1_text_back", "level_1_gold_cup"})
    EXPECT_FALSE(Visible(name)) << name;
}

TEST_F(LevelPage, OnlyAnOpenLevelStarts) {
  WriteThreeLevels();
  menu->SetCurrentPlayer(u"Ann");
  // SelectLevel does not ask whether the entry is open, so a closed level can be chosen. The
  // refusal has to come from StartSelectedLevel.
  menu->SelectLevel(2);
  menu->StartSelectedLevel();  // closed: nothing
  EXPECT_EQ(LevelStartPending.load(), 0);
  EXPECT_TRUE(menu->menuActive);
  menu->SaveLevelResult("a.txt", 75, 60, 3, 2, 0);
  // Saving the result has moved the selection from entry 2 to the newly opened entry 1, which is
  // the one started next.
  ASSERT_EQ(menu->selectedLevel, 1);
  menu->StartSelectedLevel();
  EXPECT_EQ(LevelStartPending.load(), 1);
  // The request carries the path as the list gives it, including "levels/", and not the shorter
  // name of a running level.
  EXPECT_STREQ(LevelLoadControl.levelName, "levels/episod_1/b.txt");
  EXPECT_EQ(LevelLoadControl.mode, 0);
  EXPECT_FALSE(menu->menuActive);
}

// The leading "levels/" is optional but any further folder is part of the name: "episod_1/b.txt"
// finds entry 1 while a bare "b.txt" finds nothing. Unknown and empty names give -1, so callers
// must test the index before using it.
TEST_F(LevelPage, FindLevelIndexTakesTheRunningLevelsName) {
  WriteThreeLevels();
  menu->BuildLevelPage();
  EXPECT_EQ(menu->FindLevelIndex("a.txt"), 0);
  EXPECT_EQ(menu->FindLevelIndex("episod_1/b.txt"), 1);
  EXPECT_EQ(menu->FindLevelIndex("levels/c.txt"), 2);
  EXPECT_EQ(menu->FindLevelIndex("b.txt"), -1);
  EXPECT_EQ(menu->FindLevelIndex("unknown.txt"), -1);
  EXPECT_EQ(menu->FindLevelIndex(""), -1);
}

}  // namespace
}  // namespace mptest
