// The page screens' combination locks on an 800 x 600 screen (the virtual
// screen at scale 1): picks, shared cell edges, the finish cells and the
// game variables set on a match.
#include <initializer_list>

#include "ScreensFixture.h"
#include "core/ActionKeys.h"
#include "game/Interface.h"
#include "game/screens/LegacyScreens.h"
#include "game/screens/PageScreens.h"
#include "scene/FixedFrame.h"
#include "scripts/interface/SIElementPanel.h"
#include "world/LevelTrigger.h"

namespace gstest {
namespace {

class PageScreenTest : public ScreensTest {
 protected:
  // Calls Open itself instead of ScreensTest::SetUp, which would open a 1024 x 768 device. The
  // lock flags and FireKeyBlocked are globals that the base fixture leaves alone, so they are
  // reset here.
  void SetUp() override {
    Open(800, 600);
    for (int flag : {kPageLockAFlag, kPageLockBFlag, kPageLockFiveFlag}) SetGlobalFlag(flag, 0);
    FireKeyBlocked = false;
    MenuState = 1;
  }
  void TearDown() override {
    MouseClickFlags.clicked[0] = 0;
    ScreensTest::TearDown();
  }

  void Open(UINT width, UINT height) { ScreensTest::Open(width, height); }
  // Cells have no valid rectangles for this page until its first UpdatePageScreen, so a test must
  // call this before ClickCell. The click flag is cleared first so that the layout frame picks
  // nothing.
  void OpenPage(int32_t kind) {
    PageScreen = kind;
    MouseClickFlags.clicked[0] = 0;
    UpdatePageScreen();  // laid out at the first frame
  }
  // One frame with a click at (x, y).
  void ClickAt(float x, float y) {
    MouseCursor[0] = x;
    MouseCursor[1] = y;
    MouseClickFlags.clicked[0] = 1;
    UpdatePageScreen();
    // Without this a later UpdatePageScreen would count the same click again.
    MouseClickFlags.clicked[0] = 0;
  }
  // The centre of a cell's rectangle.
  void ClickCell(int cell) {
    const LegacyGlyphRect* r = GetGlyphRect(cell);
    ASSERT_NE(r, nullptr);
    ClickAt((r->x1 + r->x2) * 0.5f, (r->y1 + r->y2) * 0.5f);
  }
};

TEST_F(PageScreenTest, LayoutPlacesTheCellsOnTheVirtualScreen) {
  OpenPage(kPageLockA);
  const LegacyGlyphRect* last = GetGlyphRect(308);
  // Cell 308 is in column 2 and row 2, counted from 0, of a three by three grid of 107 x 119
  // cells. It spans 454 to 561 across and 463 to 582 down.
  EXPECT_EQ(last->x1, 240 + 2 * 107);
  EXPECT_EQ(last->y1, 225 + 2 * 119);
  EXPECT_EQ(last->x2, 240 + 3 * 107);
  EXPECT_EQ(last->y2, 225 + 3 * 119);
  EXPECT_EQ(GetGlyphRect(352)->y1, 36);
  EXPECT_EQ(GetLegacySprite(308)->y, 600 + 2 * 119);
  EXPECT_EQ(GetLegacySprite(400)->page, kLegacyPageSlot);
  OpenPage(kPageLockFive);
  // Six widths of 107 from 26 give a left edge of 668; four heights of 86 from 226 give a bottom
  // edge of 570.
  EXPECT_EQ(GetGlyphRect(327)->x1, 26 + 6 * 107);
  EXPECT_EQ(GetGlyphRect(327)->y2, 226 + 4 * 86);
  EXPECT_EQ(GetGlyphRect(354)->x2, 92 + 5 * 126);
}

// The third pick closes the lock whether or not the code matches. Only the game flag tells the two
// results apart.
TEST_F(PageScreenTest, ThreePickLockClosesAfterTheThirdPick) {
  struct Case {
    int32_t kind;
    const uint16_t* code;
    int32_t flag;
    bool match;
  };
  const Case cases[] = {
      {kPageLockA, kPageLockACode, kPageLockAFlag, true},
      {kPageLockA, kPageLockACode, kPageLockAFlag, false},
      {kPageLockB, kPageLockBCode, kPageLockBFlag, true},
      {kPageLockB, kPageLockBCode, kPageLockBFlag, false},
  };
  for (const Case& c : cases) {
    // An earlier matching case sets the flag, so it must be cleared before the mismatch is tried.
    SetGlobalFlag(c.flag, 0);
    FireKeyBlocked = false;
    OpenPage(c.kind);
    ClickCell(c.code[0]);
    ClickCell(c.code[1]);
    ASSERT_EQ(PageScreen, c.kind);
    EXPECT_EQ(PageScreenLock.selectionCount, 2);
    // The wrong cell is 301, or 303 when the code itself ends in 301, so it can never match by
    // chance.
    ClickCell(c.match ? c.code[2] : (c.code[2] == 301 ? 303 : 301));
    EXPECT_EQ(PageScreen, 0) << c.kind;
    EXPECT_EQ(GetGlobalFlag(c.flag), c.match ? 1 : 0) << c.kind;
    EXPECT_TRUE(FireKeyBlocked);
  }
}

// Cell rectangles include both of their edges, so x = 347 lies in cells 300 and 301. Cells are
// tested in rising order, which fixes the order of the picks.
TEST_F(PageScreenTest, ClickOnASharedEdgePicksBothCellsInOrder) {
  OpenPage(kPageLockA);
  const LegacyGlyphRect* left = GetGlyphRect(300);
  ASSERT_EQ(left->x2, GetGlyphRect(301)->x1);
  ClickAt(static_cast<float>(left->x2), (left->y1 + left->y2) * 0.5f);
  ASSERT_EQ(PageScreenLock.selectionCount, 2);
  EXPECT_EQ(PageScreenLock.selection[0], 300);
  EXPECT_EQ(PageScreenLock.selection[1], 301);
  // The corner of four cells: only the third pick is taken, then the lock closes.
  const LegacyGlyphRect* centre = GetGlyphRect(304);
  // The point (347, 344) touches cells 300, 301, 303 and 304. Two picks are already held, so 300
  // becomes the third, although it was picked before: repeats are allowed.
  ClickAt(static_cast<float>(centre->x1), static_cast<float>(centre->y1));
  EXPECT_EQ(PageScreenLock.selectionCount, 3);
  EXPECT_EQ(PageScreenLock.selection[2], 300);
  EXPECT_EQ(PageScreen, 0);
}

// A cursor over the lock is not enough, and a click that hits no cell leaves the page open.
TEST_F(PageScreenTest, NoClickPicksNothing) {
  OpenPage(kPageLockB);
  MouseCursor[0] = 300.0f;
  MouseCursor[1] = 300.0f;
  UpdatePageScreen();
  EXPECT_EQ(PageScreenLock.selectionCount, 0);
  ClickAt(5.0f, 5.0f);  // outside every cell
  EXPECT_EQ(PageScreenLock.selectionCount, 0);
  EXPECT_EQ(PageScreen, kPageLockB);
}

// Unlike the three-pick locks, this one stays open after its last pick and closes only on a finish
// cell. Closing works with any number of picks, but the flag needs all five to match in order.
TEST_F(PageScreenTest, FivePickLockIgnoresASixthPickAndFinishesOnAFinishCell) {
  struct Case {
    const char* name;
    int picks;       // cells of the code picked, in order
    bool sixth;      // a further cell after the five
    int finish;      // the finish cell clicked
    bool flagged;
  };
  const Case cases[] = {
      {"the code then finish", 5, false, 320, true},
      {"a sixth pick is ignored", 5, true, 326, true},
      {"fewer than five", 4, false, 327, false},
      {"none", 0, false, 320, false},
  };
  for (const Case& c : cases) {
    SetGlobalFlag(kPageLockFiveFlag, 0);
    OpenPage(kPageLockFive);
    for (int i = 0; i < c.picks; ++i) ClickCell(kPageLockFiveCode[i]);
    if (c.sixth) ClickCell(300);
    EXPECT_EQ(PageScreenLock.selectionCount, c.picks) << c.name;
    EXPECT_EQ(PageScreen, kPageLockFive) << c.name;
    ClickCell(c.finish);
    EXPECT_EQ(PageScreen, 0) << c.name;
    EXPECT_EQ(GetGlobalFlag(kPageLockFiveFlag), c.flagged ? 1 : 0) << c.name;
  }
  // A wrong fifth cell: five picks that are not the code.
  OpenPage(kPageLockFive);
  for (int i = 0; i < 4; ++i) ClickCell(kPageLockFiveCode[i]);
  // This case relies on the code's fifth cell being something other than 301.
  ClickCell(301);
  ClickCell(320);
  EXPECT_EQ(GetGlobalFlag(kPageLockFiveFlag), 0);
}

TEST_F(PageScreenTest, PageDrawsNothingWithoutItsTextureAndItsPictureWithIt) {
  // OpenPage already runs one frame, so the record has to be cleared before it.
  d3d9::ClearDeviceRecord(null.device);
  OpenPage(kPageNote);
  EXPECT_EQ(d3d9::DeviceRecord(null.device).drawCount, 0);
  LoadSlot(kLegacyPageSlot, "textures/interface/settings.dds", 8, 8);
  d3d9::ClearDeviceRecord(null.device);
  UpdatePageScreen();
  EXPECT_EQ(d3d9::DeviceRecord(null.device).drawCount, 2);  // the page and the strip
  ClosePageScreen();
  EXPECT_EQ(PageScreen, 0);
  EXPECT_EQ(InterfaceTextureIndices[kLegacyPageSlot], -1);
}

TEST_F(PageScreenTest, ReopenedLockStartsWithoutPicks) {
  OpenPage(kPageLockA);
  ClickCell(300);
  ASSERT_EQ(PageScreenLock.selectionCount, 1);
  // The page is left after a single pick. If that pick survived, the reopened lock would close
  // after only two more.
  PageScreen = 0;
  ClosePageScreen();
  OpenPage(kPageLockA);
  EXPECT_EQ(PageScreenLock.selectionCount, 0);
}

}  // namespace
}  // namespace gstest
