// The HUD: its widgets made once per name, items with their images,
// selection, scroll bounds and tooltip fade, the enemy icon, the rage bar.
#include <cmath>
#include <string>
#include <vector>

#include "InterfaceFixture.h"

namespace {

using gitest::InterfaceTest;

// Plays the HUD one step at a time: a test adds items, places the mouse, calls Step and reads the
// result from gi's fields and from the drawn elements. Clicks, scrolling, fades and the selection
// frame take effect inside a step, so their checks come after one or more of them. A test that
// destroys the interface must fetch gi again, while the element manager lives on, which is why
// image sets can be reused, or could grow, from level to level.
class Hud : public InterfaceTest {
 protected:
  // A set that is not found and a set without sprites both give 0, so the 0 expected of
  // Hud_enemy_icon does not show that the set exists.
  size_t SpritesOf(const std::string& set) {
    auto* images = static_cast<SIImageSet*>(manager->Lookup(set, kSIImageSet));
    return images ? images->sprites.size() : 0;
  }
};

TEST_F(Hud, ALaterLevelsInterfaceReusesTheImageSetsWithoutGrowingThem) {
  const std::vector<std::pair<std::string, size_t>> sets = {
      {"Hud_next_item", 3}, {"Hud_prev_item", 3}, {"Hud_exit_button", 4}, {"hud_medal_icon", 2},
      {"exit_ok", 3},       {"stats_ok", 3},      {"lose_dialog_ok", 3},  {"Hud_enemy_icon", 0}};
  // Sets appended to instead of reused would hold more sprites on the second pass, 6 instead of 3
  // for Hud_next_item.
  for (int level = 0; level < 3; ++level) {
    DestroyGameInterface();
    gi = GetGameInterface();
    for (const auto& s : sets) EXPECT_EQ(SpritesOf(s.first), s.second) << s.first << " level " << level;
    EXPECT_TRUE(Visible("Hud_back"));
    EXPECT_FALSE(Visible("exit_back"));
    EXPECT_EQ(imageSetGetCurrent("Hud_next_item"), 0);
  }
}

TEST_F(Hud, ItemsGetNumberedImagesAndDeleteRemovesTheFirstOfAName) {
  gi->AddItem("key", 10);
  gi->AddItem("key", 11);
  ASSERT_EQ(gi->items.size(), 2u);
  EXPECT_EQ(gi->items[0].imageName, "key_image_0");
  EXPECT_EQ(gi->items[1].imageName, "key_image_1");
  EXPECT_EQ(gi->items[0].displayText, u"Key");
  EXPECT_EQ(gi->items[0].descriptionText, u"Opens a door");
  // The description's number is the number given to AddItem plus 1000: 11 gives 1011.
  EXPECT_EQ(gi->items[1].descriptionNumber, 1011u);
  gi->DeleteItem("key");
  ASSERT_EQ(gi->items.size(), 1u);
  EXPECT_EQ(gi->items[0].imageName, "key_image_1");
  gi->DeleteItem("nothing");
  EXPECT_EQ(gi->items.size(), 1u);
  Step();
  EXPECT_FALSE(Visible("key_image_0"));
  EXPECT_TRUE(Visible("key_image_1"));
}

TEST_F(Hud, ClicksSelectMoveAndClearTheSelectionAndItsFrame) {
  EXPECT_TRUE(gi->IsItemSelected(""));  // nothing selected
  for (const char* name : {"key", "rope", "saw"}) gi->AddItem(name, 10);
  Step();  // laid out
  MouseOver("rope_image_1", false, true);
  Step();
  EXPECT_TRUE(gi->IsItemSelected("rope"));
  Step();
  float l = 0, t = 0, r = 0, b = 0, fl = 0, ft = 0, fr = 0, fb = 0;
  siElementGetPosition("rope_image_1", l, t, r, b);
  siElementGetPosition("Hud_selection_item", fl, ft, fr, fb);
  EXPECT_TRUE(Visible("Hud_selection_item"));
  EXPECT_FLOAT_EQ(fl, l);
  EXPECT_FLOAT_EQ(fr, r);
  MouseOver("saw_image_2", false, true);
  Step();
  EXPECT_TRUE(gi->IsItemSelected("saw"));
  MouseOver("saw_image_2", false, true);
  Step();
  EXPECT_EQ(gi->GetSelectedItemName(), "");
  // Deleting the selected item clears the selection.
  MouseOver("key_image_0", false, true);
  Step();
  EXPECT_TRUE(gi->IsItemSelected("key"));
  gi->DeleteItem("key");
  EXPECT_TRUE(gi->IsItemSelected(""));
  Step();
  EXPECT_FALSE(Visible("Hud_selection_item"));
}

TEST_F(Hud, TheSelectedItemNamesItselfOnTheHintLine) {
  gi->AddItem("key", 10);
  gi->SetHintLine(11);
  EXPECT_EQ(gi->hintText, u"Rope");
  Step();
  EXPECT_TRUE(gi->hintText.empty());  // drawn and cleared
  MouseOver("key_image_0", false, true);
  Step();
  EXPECT_EQ(gi->hintText, u"Use Keyon");
  gi->SetHintLine(11);  // an entity's hint does not replace the item's
  EXPECT_EQ(gi->hintText, u"Use Keyon");
}

// The bar's shift stays within [min(0, 8 - n), max(0, 8 - n)] whatever the
// arrows ask, so that a bar of more than eight items scrolls to its last.
TEST_F(Hud, TheScrollTargetStaysWhereItemsCanBeSeen) {
  // Ten items give 8 - 10 = -2, so the target lies in -2 to 0 and an asked -5 becomes -2; three
  // items give 0 to 5, and an asked 10 becomes 5.
  const struct {
    int items;
    float asked;
    float target;
  } cases[] = {{3, 10, 5}, {3, -4, 0}, {3, 2, 2}, {8, 3, 0}, {10, -5, -2}, {10, 3, 0}, {10, -1, -1}, {0, 9, 8}};
  for (const auto& c : cases) {
    DestroyGameInterface();
    gi = GetGameInterface();
    for (int i = 0; i < c.items; ++i) gi->AddItem("key", 10);
    gi->itemScrollTarget = c.asked;
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(gi->itemScrollTarget, c.target) << c.items << " items, asked " << c.asked;
    for (int i = 0; i < 100; ++i) Step();
    // Exact equality needs the moving shift to land on its target, not merely come near it.
    EXPECT_EQ(gi->itemScroll, c.target);
  }
}

TEST_F(Hud, TheNextArrowMovesTheBarOneSlotAfterItsPress) {
  for (int i = 0; i < 10; ++i) gi->AddItem("key", 10);
  // Hud_prev_item lowers the target by one, so from -1 it goes to -2, the lowest value ten items
  // allow.
  gi->itemScrollTarget = -1;
  Step();
  MouseOver("Hud_prev_item", false, true);
  Step();
  EXPECT_EQ(gi->pressedButton, "Hud_prev_item");
  MouseAt(0, 0, false);
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_EQ(gi->itemScrollTarget, -2.0f);
  EXPECT_TRUE(gi->pressedButton.empty());
  // The last item is in the last slot, the first two are off the bar.
  for (int i = 0; i < 50; ++i) Step();
  EXPECT_FALSE(Visible(gi->items[0].imageName));
  EXPECT_TRUE(Visible(gi->items[9].imageName));
  float l = 0, t = 0, r = 0, b = 0;
  siElementGetPosition(gi->items[9].imageName, l, t, r, b);
  // Item 9 shifted by -2 stands in slot 7, counted from 0, whose right edge is 7 * 60 + 320 = 740
  // on a screen 1024 wide.
  EXPECT_NEAR(r * 1024, 7 * 60 + 320, 0.01);
}

TEST_F(Hud, TheTooltipFadesInWhileHoveredAndOutAway) {
  gi->AddItem("key", 10);
  Step();
  const float dt = 0.02f;  // 255 / 750 s is 17 steps
  MouseOver("key_image_0", false);
  std::vector<float> alpha;
  for (int i = 0; i < 20; ++i) {
    Step();
    alpha.push_back(siElementGetColor("itemText_back").a);
  }
  EXPECT_TRUE(Visible("itemText_back"));
  EXPECT_NEAR(alpha[0], 15.0f, 1.0f);
  EXPECT_NEAR(alpha[5], std::trunc(6 * 750 * dt), 1.0f);
  // This is the 18th step, which would reach 18 * 15 = 270, so the stop at 255 is checked too.
  EXPECT_EQ(alpha[17], 255.0f);
  EXPECT_EQ(alpha[19], 255.0f);
  MouseAt(0, 0, false);
  // Sixteen steps take 240 off 255 and leave about 15, still visible; the two steps after them
  // bring it to 0 and hide the tooltip.
  for (int i = 0; i < 16; ++i) Step();
  EXPECT_TRUE(Visible("itemText_back"));
  EXPECT_LT(siElementGetColor("itemText_back").a, 30.0f);
  Step();
  Step();
  EXPECT_FALSE(Visible("itemText_back"));
}

TEST_F(Hud, TheEnemyIconIsMadeOnceAndShown) {
  gi->SetEnemyIcon("guard");
  gi->SetEnemyIcon("guard");
  EXPECT_EQ(SpritesOf("Hud_enemy_icon"), 1u);
  EXPECT_EQ(imageSetGetCurrentName("Hud_enemy_icon"), "guard_sprite");
}

TEST_F(Hud, TheRageBarKeepsItsBottomAndFallsWithTime) {
  gi->rage = 0.5f;
  Step();
  EXPECT_NEAR(gi->rage, 0.5f - 0.01f * 0.02f, 1e-6f);
  SISprite* sprite = FindScriptSprite("Hud_Fury_sprite");
  ASSERT_NE(sprite, nullptr);
  // At rage 0.4998 this is 257 - 78.97, cut to 178, and the element's top below is 79 + 604 = 683.
  // Picture and element thus shrink together, 79 units up from 257 and from 762.
  EXPECT_EQ(sprite->y1, static_cast<int>(257 - gi->rage * 158));
  float l = 0, t = 0, r = 0, b = 0;
  siElementGetPosition("Hud_Fury", l, t, r, b);
  EXPECT_NEAR(b * 768, 762, 0.01);
  EXPECT_NEAR(t * 768, std::trunc((1 - gi->rage) * 158) + 604, 0.01);
  gi->rage = 7.0f;
  Step();
  // The fall comes before the limit: limited first, the value would end at 0.9998.
  EXPECT_EQ(gi->rage, 1.0f);
}

}  // namespace
