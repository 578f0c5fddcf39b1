// The sprite menu: its layout at two screen sizes, the textures it loads on
// demand, hover and click on its bars, the entries' actions, and the menu
// state machine's choice between it and the front-end menu.
#include <cstring>

#include "SpriteMenuFixture.h"
#include "core/Console.h"
#include "game/Menu.h"
#include "scripts/interface/SIElementPanel.h"
#include "scripts/interface/SIManager.h"

namespace spritetest {
namespace {

// Drives the menu through its global state and reads the outcome back from those globals. The
// layout tests call InitMainMenuButtons directly, while the frame tests place the cursor, run
// MenuStateMachine through Frame and then look at button positions, texture slots, counted sounds
// and MenuState. MainMenuButtons holds three banks: the bar at the entry's number, its hover bar
// 10 further on and its label 20 further on. Entries 4 and 5 share one row, and only 5 is enabled
// there.
TEST(SpriteMenuLayoutTest, RowsHitRectanglesAndSlidesAtTwoScreenSizes) {
  struct Case {
    float width, height;
    int entry;
    int32_t rect[4];
    float y, barIn, barSpeed;
    float labelStart, labelY, labelIn, labelSpeed;
  };
  // Positions are laid out for 1024 x 768 and scaled to the screen. A row's top is 186 + 40 * row,
  // where the row is the entry up to 4 and the entry less 1 from 5 on. Entry 7 is thus in row 6 at
  // 186 + 240 = 426, and at 800 x 600 it is at 426 * 0.78125 = 332.8125.
  const Case cases[] = {
      {1024, 768, 0, {590, 186, 1024, 226}, 186, 590, 50, 1024, 190, 690, 30},
      {1024, 768, 3, {590, 306, 1024, 346}, 306, 590, 50, 1144, 310, 690, 30},
      {1024, 768, 5, {590, 346, 1024, 386}, 346, 590, 50, 1184, 350, 690, 30},  // the row of entry 4
      {1024, 768, 7, {590, 426, 1024, 466}, 426, 590, 50, 1264, 430, 690, 30},
      {800, 600, 0, {460, 145, 800, 176}, 145.3125f, 460.9375f, 39.0625f, 800, 148.4375f, 539.0625f, 23.4375f},
      {800, 600, 3, {460, 239, 800, 270}, 239.0625f, 460.9375f, 39.0625f, 893.75f, 242.1875f, 539.0625f,
       23.4375f},
      {800, 600, 5, {460, 270, 800, 301}, 270.3125f, 460.9375f, 39.0625f, 925, 273.4375f, 539.0625f, 23.4375f},
      {800, 600, 7, {460, 332, 800, 364}, 332.8125f, 460.9375f, 39.0625f, 987.5f, 335.9375f, 539.0625f, 23.4375f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", entry " << c.entry);
    ScreenWidth = c.width;
    ScreenHeight = c.height;
    MainMenuRebuild = true;
    InitMainMenuButtons();
    EXPECT_FALSE(MainMenuRebuild);
    const MenuButton& bar = MainMenuButtons[c.entry];
    const MenuButton& hover = MainMenuButtons[10 + c.entry];
    const MenuButton& label = MainMenuButtons[20 + c.entry];
    for (const MenuButton* b : {&bar, &hover, &label}) {
      // All three buttons of an entry share one rectangle, wherever they are in their slide. Its
      // edges are whole pixels with the fraction cut off: the bottom edge 226 scales to 176.5625
      // and becomes 176.
      for (int k = 0; k < 4; ++k) EXPECT_EQ(b->hitRect[k], c.rect[k]) << k;
      EXPECT_FLOAT_EQ(b->outX, c.width);
      EXPECT_EQ(b->blend, 1);
      EXPECT_EQ(b->slideOut, 0);
      EXPECT_EQ(b->enabled, 1);
    }
    EXPECT_FLOAT_EQ(bar.x, c.width);
    EXPECT_FLOAT_EQ(bar.y, c.y);
    EXPECT_FLOAT_EQ(bar.inX, c.barIn);
    EXPECT_FLOAT_EQ(bar.speed, c.barSpeed);
    EXPECT_EQ(bar.normalSprite, 206);
    EXPECT_FALSE(bar.hoverDriven);
    EXPECT_EQ(hover.normalSprite, 207);
    EXPECT_TRUE(hover.hoverDriven);
    EXPECT_FLOAT_EQ(hover.speed, c.barSpeed);
    // The link points into the MainMenuButtons array itself, so the address is compared and not
    // the contents.
    EXPECT_EQ(hover.linked, &label);
    EXPECT_TRUE(hover.hasLinked);
    // Labels start 40 units further right for each row, which makes the lower ones arrive later:
    // entry 5 in row 4 starts at 1024 + 160 = 1184, or 925 on the 800 wide screen.
    EXPECT_FLOAT_EQ(label.x, c.labelStart);
    EXPECT_FLOAT_EQ(label.y, c.labelY);
    EXPECT_FLOAT_EQ(label.inX, c.labelIn);
    EXPECT_FLOAT_EQ(label.speed, c.labelSpeed);
    EXPECT_EQ(label.normalSprite, 50 + c.entry);
    EXPECT_EQ(label.highSprite, 60 + c.entry);
    EXPECT_FALSE(label.hoverDriven);
  }
  // The multiplayer entry's three buttons are off.
  for (int row : {4, 14, 24}) EXPECT_EQ(MainMenuButtons[row].enabled, 0) << row;
  // The screen size is global and this test has no fixture to restore it, so the 800 x 600 of the
  // last case would carry over into later tests.
  ScreenWidth = 1024;
  ScreenHeight = 768;
}

TEST(SpriteMenuLayoutTest, SpritesOfTheLabelsBarsAndPicture) {
  InitMainMenuButtons();
  struct Case {
    int id, page, x, y, width, height;
  };
  // The normal captions (50 to 57) and the lit ones (60 to 67) lie side by side on page 15, so a
  // pair has the same y and differs only in x, 0 against 273.
  const Case cases[] = {
      {50, 15, 0, 4, 254, 26},     {57, 15, 0, 256, 254, 26},  {60, 15, 273, 4, 254, 26},
      {67, 15, 273, 256, 254, 26}, {400, 3, 0, 0, 1024, 768},  {206, 15, 2, 456, 800, 33},
      {207, 15, 2, 496, 800, 33},  {208, 15, 0, 536, 800, 26}, {209, 15, 0, 570, 800, 26},
  };
  for (const Case& c : cases) {
    const LegacySprite* s = GetLegacySprite(c.id);
    ASSERT_NE(s, nullptr) << c.id;
    EXPECT_EQ(s->page, c.page) << c.id;
    EXPECT_EQ(s->x, c.x) << c.id;
    EXPECT_EQ(s->y, c.y) << c.id;
    EXPECT_EQ(s->width, c.width) << c.id;
    EXPECT_EQ(s->height, c.height) << c.id;
  }
}

using SpriteMenuFrameTest = SpriteMenuTest;

// The draw count includes buttons still beyond the right edge: entry 7's label starts at 1264 and
// is counted from the first frame.
TEST_F(SpriteMenuFrameTest, FirstFrameLoadsTheTexturesOnceAndDrawsPictureAndButtons) {
  // The picture and the 21 buttons that are on (entry 4's three are off).
  EXPECT_EQ(DrawsOfOneFrame(), 22);
  const int32_t menu = InterfaceTextureIndices[kLegacyOptionsSlot];
  const int32_t picture = InterfaceTextureIndices[kSpriteMenuPictureSlot];
  const int32_t page = InterfaceTextureIndices[kLegacyMenuSlot];
  EXPECT_GE(menu, 0);
  EXPECT_GE(picture, 0);
  EXPECT_GE(page, 0);
  EXPECT_EQ(DrawsOfOneFrame(), 22);
  EXPECT_EQ(InterfaceTextureIndices[kLegacyOptionsSlot], menu) << "loaded again";
  EXPECT_EQ(InterfaceTextureIndices[kSpriteMenuPictureSlot], picture);
  // The labels slide in from the right, staggered by their rows.
  for (int i = 0; i < 60; ++i) Frame();
  // Entry 7's label has 1264 - 690 = 574 units to go, 20 frames at 30 a frame, so 60 frames are
  // ample. As 574 is no multiple of 30, resting at exactly 690 also shows that the last step is
  // cut short at the target.
  for (int entry : {0, 3, 7}) EXPECT_FLOAT_EQ(MainMenuButtons[20 + entry].x, 690.0f) << entry;
  EXPECT_FLOAT_EQ(MainMenuButtons[0].x, 590.0f);
  EXPECT_FLOAT_EQ(MainMenuButtons[10].x, 1024.0f) << "a hover bar stays out without the mouse";
  // Play resumes: every texture of the menu goes.
  ReleaseSpriteMenuTextures();
  for (int slot : {kLegacyOptionsSlot, kSpriteMenuPictureSlot, kLegacyMenuSlot})
    EXPECT_EQ(InterfaceTextureIndices[slot], -1) << slot;
}

TEST_F(SpriteMenuFrameTest, MissingTexturesDrawNothingAndAreNotAskedForEveryFrame) {
  for (const char* name : {kSpriteMenuTexture, kSpriteMenuPicture, kSpriteSaveLoadTexture})
    std::filesystem::remove(game / name);
  EXPECT_EQ(DrawsOfOneFrame(), 0);
  EXPECT_EQ(InterfaceTextureIndices[kLegacyOptionsSlot], -1);
  // Put back, they are not read until the menu is next opened.
  for (const char* name : {kSpriteMenuTexture, kSpriteMenuPicture, kSpriteSaveLoadTexture})
    ASSERT_TRUE(game.Write(name, texfiles::SolidArgbDds(16, 16, 0xFF808080u)));
  Frame();
  EXPECT_EQ(InterfaceTextureIndices[kLegacyOptionsSlot], -1);
  // The release also forgets the failed attempt, so the next frame tries the files again.
  ReleaseSpriteMenuTextures();
  Frame();
  EXPECT_GE(InterfaceTextureIndices[kLegacyOptionsSlot], 0);
}

TEST_F(SpriteMenuFrameTest, WithTheWidgetManagerTheSpriteMenuIsNotDrawn) {
  ScripInterfaceManager* manager = new ScripInterfaceManager();
  ASSERT_EQ(GetWidgetManager(), manager);
  // A marker that is no layout position: either a new layout or one slide step would change it.
  MainMenuButtons[20].x = 123.0f;
  PointAtEntry(0);
  d3d9::ClearDeviceRecord(null.device);
  Frame(true);
  EXPECT_EQ(InterfaceTextureIndices[kLegacyOptionsSlot], -1);
  EXPECT_FLOAT_EQ(MainMenuButtons[20].x, 123.0f) << "a sprite button moved";
  EXPECT_TRUE(Sounds().empty());
  EXPECT_EQ(MenuState.load(), 1) << "the new-game entry was chosen";
  EXPECT_TRUE(GetMenuManager()->menuActive);
  // The other frame tests need the state without a widget manager, so this one must not outlive
  // the test.
  delete manager;
}

TEST_F(SpriteMenuFrameTest, HoverSoundPlaysOncePerChangeOfTheBar) {
  struct Step {
    int entry;  // -1: away from the bars
    int frames;
    size_t sounds;  // counted so far
  };
  // The sound counts are running totals, since the list is cleared only when the fixture opens.
  // Moving away adds nothing but does reset the hovered bar, which is why entry 0 then brings the
  // total from 2 to 3.
  const Step steps[] = {
      {1, 3, 1},   // onto entry 1: once, not every frame
      {2, 2, 2},   // the next bar
      {-1, 2, 2},  // away: none
      {0, 2, 3},   // entry 0 after none counts as a change too
      {0, 1, 3},
      {4, 2, 4},   // the shared row: entry 5
      {5, 1, 4},
  };
  for (const Step& s : steps) {
    if (s.entry < 0)
      Point(100.0f, 100.0f);
    else
      PointAtEntry(s.entry);
    for (int f = 0; f < s.frames; ++f) Frame();
    EXPECT_EQ(Sounds().size(), s.sounds) << "entry " << s.entry;
  }
  for (int id : Sounds()) EXPECT_EQ(id, 6);
  // The cursor was placed on entry 4's row, yet the disabled entry is passed over and 5 is
  // recorded.
  EXPECT_EQ(SpriteMenuHovered, 5);
}

TEST_F(SpriteMenuFrameTest, HoverLightsTheLabelOnceTheBarIsIn) {
  PointAtEntry(2);
  Frame();
  EXPECT_FALSE(MainMenuButtons[22].highlighted);
  // The hover bar travels 1024 - 590 = 434 units at 50 a frame, which takes 9 frames. One frame is
  // too few to light the label and 20 more are enough.
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_FLOAT_EQ(MainMenuButtons[12].x, 590.0f);
  EXPECT_TRUE(MainMenuButtons[22].highlighted);
  EXPECT_FALSE(MainMenuButtons[21].highlighted);
  // Without a loaded level a click on the save entry does nothing.
  Frame(true);
  EXPECT_EQ(MenuState.load(), 1);
  // The mouse leaves: the bar slides out and the label goes dark.
  Point(100.0f, 100.0f);
  // A single frame is enough here: the label does not wait for the bar to slide all the way back.
  Frame();
  EXPECT_FALSE(MainMenuButtons[22].highlighted);
}

// The same click is made three times while only the conditions change: continuing needs a loaded
// level and ResumeBlocked at zero.
TEST_F(SpriteMenuFrameTest, TheSharedRowIsTheContinueEntry) {
  Frame();
  PointAtEntry(4);
  Frame(true);
  EXPECT_EQ(MenuState.load(), 1) << "continue without a loaded level";
  LevelLoaded = 1;
  ResumeBlocked = 1;
  Frame(true);
  EXPECT_EQ(MenuState.load(), 1) << "continue in a game that may not be resumed";
  ResumeBlocked = 0;
  // Cleared first so that the value checked below can only come from this click.
  FireKeyBlocked = false;
  Frame(true);
  EXPECT_EQ(MenuState.load(), 0);
  EXPECT_TRUE(FireKeyBlocked);
  EXPECT_TRUE(MainMenuRebuild);
  for (int slot : {kLegacyOptionsSlot, kSpriteMenuPictureSlot, kLegacyMenuSlot})
    EXPECT_EQ(InterfaceTextureIndices[slot], -1) << slot;
  EXPECT_EQ(LevelLoaded.load(), 1) << "the multiplayer entry cleared the level";
  FireKeyBlocked = false;
}

// Calls the entry's action directly, without cursor or hit test, so each case depends only on the
// globals set in the loop.
TEST_F(SpriteMenuFrameTest, EntriesSetTheirStates) {
  struct Case {
    int entry;
    uint8_t levelLoaded, levelPending;
    int32_t state;
    bool quit;
  };
  const Case cases[] = {
      {1, 0, 0, 3, false},  // load
      {1, 0, 1, 1, false},  // load while a level load is pending: nothing
      {2, 0, 0, 1, false},  // save without a level: nothing
      {2, 1, 0, 2, false},
      {3, 0, 0, 5, false},  // options
      {6, 0, 0, 6, false},  // credits
      {7, 0, 0, 1, true},   // exit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "entry " << c.entry);
    MenuState = 1;
    QuitRequested = 0;
    MainMenuRebuild = false;
    LevelLoaded = c.levelLoaded;
    LevelStartPending = c.levelPending;
    ChooseSpriteMenuEntry(c.entry);
    EXPECT_EQ(MenuState.load(), c.state);
    EXPECT_EQ(QuitRequested.load() != 0, c.quit);
    // A new layout is asked for only when the entry leaves the main page. Exit keeps state 1 and
    // just raises QuitRequested, so the flag stays false.
    EXPECT_EQ(MainMenuRebuild, c.state != 1);
  }
  // Leaving the main page marks the save and load page for a fresh layout.
  SaveLoadPageStale = false;
  MenuState = 5;
  Frame();
  EXPECT_TRUE(SaveLoadPageStale);
}

// A new game takes two frames: the click only moves to state 7, and the next frame copies
// StartLevelName into the load request, marks the level start as pending, releases the textures
// and closes the menu.
TEST_F(SpriteMenuFrameTest, NewGameClickStartsTheLevelAtTheNextFrame) {
  StartLevelName = "levels/demo/demo.txt";
  Frame();
  PointAtEntry(0);
  SpriteMenuNewGame = false;
  Frame(true);
  EXPECT_EQ(MenuState.load(), 7);
  EXPECT_TRUE(SpriteMenuNewGame);
  EXPECT_TRUE(MainMenuRebuild);
  Frame();
  EXPECT_EQ(MenuState.load(), 0);
  EXPECT_EQ(LevelStartPending.load(), 1);
  EXPECT_STREQ(LevelLoadControl.levelName, "levels/demo/demo.txt");
  for (int slot : {kLegacyOptionsSlot, kSpriteMenuPictureSlot, kLegacyMenuSlot})
    EXPECT_EQ(InterfaceTextureIndices[slot], -1) << slot;
  // The fixture resets the load request but not this name, so it is emptied here for the tests
  // that follow.
  StartLevelName.clear();
}

}  // namespace
}  // namespace spritetest
