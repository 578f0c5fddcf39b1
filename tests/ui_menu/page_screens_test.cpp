// The page screens' combination locks: the grid's cells on the 800 x 600
// layout, the three-pick locks that close after the third pick (setting
// their variable only on the right sequence), a click on a shared edge that
// picks both cells, and the five-pick lock's finish cells.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "../ui_widgets/UiTestSupport.h"
#include "LUA/SIManager.h"
#include "core/LoopState.h"
#include "game/Interface.h"
#include "game/Menu.h"
#include "game/PageScreens.h"
#include "render/TextureTables.h"
#include "world/LevelTrigger.h"

namespace {

class PageScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int flag : {100, 101, 133}) GlobalFlags[flag] = 0;
    InterfaceTextureIndices[kPageTextureSlot] = -1;
    PageScreen = 0;
  }
  void TearDown() override {
    PageScreen = 0;
    PageScreenData = PageScreenState();
  }
  void Open(int kind) {
    PageScreen = kind;
    LayoutPageScreen();
  }
  // A click on the middle of each cell in turn.
  void Pick(std::initializer_list<int> cells) {
    for (int cell : cells) {
      const PageRect* r = PageScreenRect(cell);
      ASSERT_NE(r, nullptr) << cell;
      PageScreenClick((r->left + r->right) / 2, (r->top + r->bottom) / 2);
    }
  }
  std::vector<int> Picks() const {
    return std::vector<int>(PageScreenData.selection, PageScreenData.selection + PageScreenData.selectionCount);
  }
  uitest::ScreenSize screen{800, 600};
};

TEST_F(PageScreens, CellsAndPickSlotsLieOnTheLayoutOfTheirLock) {
  struct Case {
    int kind, id;
    PageRect rect;
  } const cases[] = {
      {3, 300, {26, 226, 133, 312}},  {3, 327, {668, 484, 775, 570}}, {3, 350, {92, 26, 218, 112}},
      {3, 354, {596, 26, 722, 112}},  {2, 300, {240, 225, 347, 344}}, {4, 308, {454, 463, 561, 582}},
      {2, 352, {454, 36, 561, 155}},
  };
  for (const Case& c : cases) {
    Open(c.kind);
    const PageRect* r = PageScreenRect(c.id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->left, c.rect.left) << c.kind << " " << c.id;
    EXPECT_EQ(r->top, c.rect.top) << c.kind << " " << c.id;
    EXPECT_EQ(r->right, c.rect.right) << c.kind << " " << c.id;
    EXPECT_EQ(r->bottom, c.rect.bottom) << c.kind << " " << c.id;
  }
  EXPECT_EQ(PageScreenRect(299), nullptr);
  EXPECT_EQ(PageScreenRect(355), nullptr);
}

TEST_F(PageScreens, AThreePickLockClosesAfterTheThirdPickAndOpensOnlyToItsSequence) {
  struct Case {
    int kind;
    std::initializer_list<int> cells;
    int flag;
    bool opened;
  } const cases[] = {
      {2, {300, 304, 308}, 133, true},
      {2, {308, 304, 300}, 133, false},
      {4, {302, 304, 306}, 101, true},
      {4, {300, 304, 308}, 101, false},
  };
  for (const Case& c : cases) {
    SetUp();
    Open(c.kind);
    Pick({*c.cells.begin()});
    Pick({*(c.cells.begin() + 1)});
    EXPECT_EQ(PageScreen, c.kind) << "two picks keep the lock open";
    Pick({*(c.cells.begin() + 2)});
    EXPECT_EQ(PageScreen, 0);
    EXPECT_EQ(GlobalFlags[c.flag].load(), c.opened ? 1 : 0) << c.kind;
    EXPECT_EQ(InterfaceTextureIndices[kPageTextureSlot], -1);
  }
}

TEST_F(PageScreens, AClickOnASharedEdgePicksBothCellsInOrder) {
  Open(2);
  const PageRect* left = PageScreenRect(300);
  PageScreenClick(left->right, (left->top + left->bottom) / 2);
  EXPECT_EQ(Picks(), (std::vector<int>{300, 301}));
  EXPECT_EQ(PageScreen, 2);
}

TEST_F(PageScreens, AFrameLaysThePageOutAndTakesItsClickWithoutAPicture) {
  PageScreen = 4;
  MouseState = MouseEvent();
  UpdatePageScreen();  // the first frame lays the page out
  const PageRect* cell = PageScreenRect(305);
  MouseState.posX = float(cell->left + 5);
  MouseState.posY = float(cell->top + 5);
  MouseState.b1Click = true;
  UpdatePageScreen();
  MouseState = MouseEvent();
  UpdatePageScreen();  // no click, no pick
  EXPECT_EQ(Picks(), std::vector<int>{305});
  // A new opening starts with no picks.
  ClosePageScreen();
  PageScreen = 4;
  UpdatePageScreen();
  EXPECT_TRUE(Picks().empty());
}

TEST_F(PageScreens, TheFivePickLockTakesFivePicksAndEndsOnAFinishCell) {
  // The right five and a finish cell open it.
  Open(3);
  Pick({301, 309, 317, 311, 303});
  EXPECT_EQ(PageScreen, 3);
  Pick({326});
  EXPECT_EQ(PageScreen, 0);
  EXPECT_EQ(GlobalFlags[100].load(), 1);
  // A sixth pick is not taken; the right five with a sixth still open it.
  GlobalFlags[100] = 0;
  Open(3);
  Pick({301, 309, 317, 311, 303, 305});
  EXPECT_EQ(Picks(), (std::vector<int>{301, 309, 317, 311, 303}));
  Pick({320});
  EXPECT_EQ(GlobalFlags[100].load(), 1);
  // A finish cell after fewer picks closes the lock shut.
  GlobalFlags[100] = 0;
  Open(3);
  Pick({301, 309, 317});
  Pick({327});
  EXPECT_EQ(PageScreen, 0);
  EXPECT_EQ(GlobalFlags[100].load(), 0);
}

}  // namespace
