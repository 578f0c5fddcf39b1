// The sprite menu and its options page: the menu state machine's entries,
// the sliding buttons, and the options page's controls with the settings
// they write, applied, kept in the settings file and read back at the next
// start; bad values from the file are brought into range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "LUA/LogMgr.h"

#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/LoopState.h"
#include "game/ActionKeys.h"
#include "game/Interface.h"
#include "game/LegacyScreens.h"
#include "game/OptionsPage.h"
#include "game/SaveLoadPage.h"
#include "game/SpriteMenu.h"
#include "render/FixedFrame.h"
#include "render/FrameClock.h"
#include "render/PostProcess.h"
#include "world/LevelLoadEntry.h"

namespace {

class SpriteMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConfigDefaults();
    ScreenWidth = 1024.0f;
    ScreenHeight = 768.0f;
    FrameFactor = 1.0f;
    cv::gui = 0;
    MenuState = 1;
    QuitRequested = 0;
    LevelLoaded = 0;
    MouseClickFlags = {};
    MouseCursor[0] = MouseCursor[1] = 0.0f;
    folder = std::filesystem::temp_directory_path() / ("sprite_menu_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    cv::gui = 1;
    MenuState = 1;
    QuitRequested = 0;
    ResetConfigDefaults();
    std::filesystem::remove_all(folder);
  }
  // A click at screen pixel (x, y) at this poll.
  void ClickAt(float x, float y) {
    MouseCursor[0] = x;
    MouseCursor[1] = y;
    MouseClickFlags.clicked[0] = 1;
    MouseClickFlags.previous[0] = 1;
  }
  void Release() { MouseClickFlags = {}; }
  // A click on the check box of the setting, one frame of the page.
  bool ClickCheckBox(const int32_t* setting) {
    OptionCheckBox* box = CheckBoxOf(setting);
    if (!box) return false;
    ClickAt(float(box->rect[0] + 2), float(box->rect[1] + 2));
    OptionsPageStep();
    Release();
    return true;
  }
  // The button held over the slider at `along` pixels from its left edge.
  void HoldOnSlider(const OptionSlider& slider, float along) {
    ClickAt(slider.x + along, slider.y + 5.0f);
    MouseClickFlags.clicked[0] = 0;
    OptionsPageStep();
  }
  // The settings written and read back as at the next start.
  void Restart() {
    const std::string file = (folder / "config.cfg").string();
    ASSERT_TRUE(SaveConfigTo(file, 1));
    ResetConfigDefaults();
    LoadConfigFrom(file, (folder / "none.cfg").string());
  }
  OptionSlider* SliderOf(const int32_t* setting) {
    for (OptionSlider& s : GetOptionsPage().sliders)
      if (s.used && s.setting == setting) return &s;
    return nullptr;
  }
  OptionCheckBox* CheckBoxOf(const int32_t* setting) {
    for (OptionCheckBox& c : GetOptionsPage().checkBoxes)
      if (c.used && c.setting == setting) return &c;
    return nullptr;
  }
  std::filesystem::path folder;
};

}  // namespace

TEST_F(SpriteMenu, MainMenuLayout) {
  InitMainMenuButtons();
  // Entries 4 and 5 share the row at 346; entry 4 (multiplayer) is off.
  for (int row : {4, 14, 24}) EXPECT_FALSE(MainMenuButtons[row].enabled) << row;
  EXPECT_TRUE(MainMenuButtons[15].enabled);
  EXPECT_EQ(MainMenuButtons[15].hitRect[1], 346);
  EXPECT_EQ(MainMenuButtons[17].hitRect[1], 186 + 240);
  EXPECT_EQ(MainMenuButtons[13].hitRect[0], 590);
  EXPECT_EQ(MainMenuButtons[13].hitRect[2], 1024);
  EXPECT_EQ(MainMenuButtons[13].linked, &MainMenuButtons[23]);
  EXPECT_FALSE(MainMenuRebuild);
}

TEST_F(SpriteMenu, HoverBarSlidesInAndLightsItsLabel) {
  InitMainMenuButtons();
  MenuButton& hover = MainMenuButtons[13];
  MenuButton& label = MainMenuButtons[23];
  MouseCursor[0] = 700.0f;
  MouseCursor[1] = 310.0f;  // inside entry 3's row
  for (int i = 0; i < 20; ++i) hover.Update();
  EXPECT_FLOAT_EQ(hover.x, hover.inX);
  EXPECT_TRUE(label.highlighted);
  MouseCursor[1] = 100.0f;  // away
  hover.Update();
  EXPECT_FALSE(label.highlighted);
  for (int i = 0; i < 20; ++i) hover.Update();
  EXPECT_FLOAT_EQ(hover.x, hover.outX);
}

TEST_F(SpriteMenu, HoverChangeAndClickChooseTheEntry) {
  InitMainMenuButtons();
  MouseCursor[0] = 700.0f;
  MouseCursor[1] = 200.0f;  // entry 0
  EXPECT_EQ(MainMenuHoverStep(), -1);
  MouseCursor[1] = 230.0f;  // entry 1
  EXPECT_EQ(MainMenuHoverStep(), -1);
  EXPECT_EQ(LastHoveredMenuEntry(), 1);
  ClickAt(700.0f, 310.0f);  // entry 3
  EXPECT_EQ(MainMenuHoverStep(), 3);
  Release();
  MouseCursor[0] = 100.0f;
  EXPECT_EQ(MainMenuHoverStep(), -1);
  EXPECT_EQ(LastHoveredMenuEntry(), 0);
}

TEST_F(SpriteMenu, Entries) {
  const struct {
    const char* name;
    int entry;
    bool levelLoaded;
    int32_t state;
    int32_t quit;
  } cases[] = {
      {"save without a level does nothing", kEntrySaveGame, false, 1, 0},
      {"continue without a level does nothing", kEntryContinue, false, 1, 0},
      {"continue with a level resumes play", kEntryContinue, true, 0, 0},
      {"options opens the options page", kEntryOptions, false, 5, 0},
      {"credits", kEntryCredits, false, 6, 0},
      {"exit asks the program to end", kEntryExit, false, 1, 1},
  };
  for (const auto& c : cases) {
    MenuState = 1;
    QuitRequested = 0;
    LevelLoaded = c.levelLoaded ? 1 : 0;
    ChooseMainMenuEntry(c.entry);
    EXPECT_EQ(MenuState.load(), c.state) << c.name;
    EXPECT_EQ(QuitRequested.load(), c.quit) << c.name;
  }
}

TEST_F(SpriteMenu, StateMachineRunsTheSpriteMenuOnlyWithoutTheWidgetInterface) {
  MainMenuRebuild = true;
  cv::gui = 1;
  MenuState = 0;
  MenuStateMachine();
  EXPECT_TRUE(MainMenuRebuild) << "in play nothing runs";
  cv::gui = 0;
  MenuState = 1;
  MenuStateMachine();
  EXPECT_FALSE(MainMenuRebuild) << "the sprite menu laid out its buttons";
  // A click on the options row opens the options page.
  ClickAt(700.0f, 310.0f);
  MenuStateMachine();
  EXPECT_EQ(MenuState.load(), 5);
  // The load page runs in state 3: its back button leads to the main menu.
  Release();
  MenuState = 3;
  MenuStateMachine();
  EXPECT_EQ(MenuState.load(), 3);
  const MenuButton& back = SaveLoadButtons[kSaveLoadBackButton];
  ClickAt(float(back.hitRect[0] + 5), float(back.hitRect[1] + 5));
  MenuStateMachine();
  EXPECT_EQ(MenuState.load(), 1);
}

TEST(MenuPaths, ToForwardSlashes) {
  char path[] = "models\\person\\a.msh";
  ToForwardSlashes(path);
  EXPECT_STREQ(path, "models/person/a.msh");
  ToForwardSlashes(nullptr);
}

// --- the options page ---

TEST_F(SpriteMenu, SliderValues) {
  EXPECT_EQ(SliderValueAt(20.0f + 163.0f, 20.0f, 100), 100) << "the right end gives the maximum";
  EXPECT_EQ(SliderValueAt(500.0f, 20.0f, 3), 3);
  EXPECT_EQ(SliderValueAt(20.0f, 20.0f, 100), 0);
  EXPECT_EQ(SliderValueAt(0.0f, 20.0f, 100), 0);

  InitOptionsPage();
  BuildOptionsTab(4);
  OptionSlider* music = SliderOf(&MusicVolume);
  ASSERT_NE(music, nullptr);
  MusicVolume = 0;
  music->value = 0;
  ClickAt(music->x + 10.0f, music->y + 5.0f);  // minus at 0 keeps 0
  OptionsPageStep();
  EXPECT_EQ(MusicVolume, 0);
  Release();
  ClickAt(music->x + 200.0f, music->y + 5.0f);  // plus
  OptionsPageStep();
  EXPECT_EQ(MusicVolume, 1);
  HoldOnSlider(*music, 184.0f);  // over the bar's right end
  EXPECT_EQ(MusicVolume, 100);
  OptionsBack();
}

TEST_F(SpriteMenu, BackRestoresSoundAndGammaButNotVideo) {
  MusicVolume = 40;
  Gamma = 10;
  Mirrors = 1;
  InitOptionsPage();
  BuildOptionsTab(3);
  ASSERT_TRUE(ClickCheckBox(&Mirrors));
  EXPECT_EQ(Mirrors, 0) << "a video check box changes its setting at once";
  MusicVolume = 90;
  Gamma = 50;
  OptionsBack();
  EXPECT_EQ(MusicVolume, 40);
  EXPECT_EQ(Gamma, 10);
  EXPECT_EQ(Mirrors, 0) << "back does not undo a video setting";
  EXPECT_EQ(MenuState.load(), 1);
}

TEST_F(SpriteMenu, KeyFieldsEditACopyThatOkApplies) {
  ActionKeyTable[0] = 17;
  ActionKeyTable[1] = 31;
  InitOptionsPage();
  OptionsPageState& page = GetOptionsPage();
  // Binding slot 0 to the key of slot 1 moves it: slot 1 becomes unbound.
  page.keys[0] = 31;
  page.keys[1] = 0;
  OptionsBack();
  EXPECT_EQ(ActionKeyTable[0], 17) << "back keeps the bindings";
  EXPECT_EQ(ActionKeyTable[1], 31);
  InitOptionsPage();
  page.keys[0] = 31;
  page.keys[1] = 0;
  OptionsOk();
  EXPECT_EQ(ActionKeyTable[0], 31);
  EXPECT_EQ(ActionKeyTable[1], 0);
}

// The mouse speed slider stored slider x 0.0001 (0 to 0.01), which the
// settings file's reader replaces by 1.0: the speed set was lost at the next
// start. Its range is now the one the file keeps.
TEST_F(SpriteMenu, MouseSpeedHoldsAfterARestart) {
  const struct {
    int32_t slider;
  } cases[] = {{0}, {1}, {33}, {100}};
  for (const auto& c : cases) {
    MouseSpeed = 1.0f;
    InitOptionsPage();
    GetOptionsPage().mouseSpeed = c.slider;
    OptionsOk();
    const float set = MouseSpeed;
    EXPECT_GT(set, 0.5f) << c.slider;
    EXPECT_LE(set, 2.0f) << c.slider;
    Restart();
    EXPECT_FLOAT_EQ(MouseSpeed, set) << c.slider;
    EXPECT_EQ(MouseSpeedToSlider(MouseSpeed), std::max(c.slider, 1)) << c.slider;
  }
  // Opening and leaving with OK leaves an untouched speed as it was.
  MouseSpeed = 1.37f;
  InitOptionsPage();
  OptionsOk();
  EXPECT_FLOAT_EQ(MouseSpeed, 1.37f);
}

// The shadow quality slider allowed 4 though only 0..3 are valid, and the
// target size was read from another field. The slider now stops at 3 and the
// size follows the shadow quality.
TEST_F(SpriteMenu, ShadowQualityPicksTheTargetSize) {
  const struct {
    int32_t quality, size, kept;
  } cases[] = {{0, 64, 0}, {1, 128, 1}, {2, 256, 2}, {3, 512, 3}, {4, 512, 3}, {-2, 64, 0}};
  for (const auto& c : cases) {
    ShadowQuality = c.quality;
    ApplyVideoOptions();
    EXPECT_EQ(OptionsShadowTargetSize(), c.size) << c.quality;
    EXPECT_EQ(ShadowQuality, c.kept) << c.quality;
  }
  InitOptionsPage();
  BuildOptionsTab(3);
  OptionSlider* shadows = SliderOf(&ShadowQuality);
  ASSERT_NE(shadows, nullptr);
  EXPECT_EQ(shadows->maximum, 3);
  HoldOnSlider(*shadows, 184.0f);
  EXPECT_EQ(ShadowQuality, 3);
  OptionsBack();
}

// A video option the quality level also sets (the mirrors) was put back by
// that level at the next start; the page now stores its own choice (5).
TEST_F(SpriteMenu, VideoAndVolumeHoldAfterARestart) {
  GraphicsQuality = 0;
  Mirrors = 1;
  MusicVolume = 100;
  InitOptionsPage();
  BuildOptionsTab(3);
  ASSERT_TRUE(ClickCheckBox(&Mirrors));
  BuildOptionsTab(4);
  OptionSlider* music = SliderOf(&MusicVolume);
  ASSERT_NE(music, nullptr);
  HoldOnSlider(*music, 20.0f + 82.0f);
  Release();
  const int32_t volume = MusicVolume;
  EXPECT_GT(volume, 40);
  EXPECT_LT(volume, 60);
  OptionsOk();
  Restart();
  ApplyGraphicsPreset(static_cast<uint32_t>(GraphicsQuality));  // as the start-up does
  EXPECT_EQ(GraphicsQuality, 5);
  EXPECT_EQ(Mirrors, 0);
  EXPECT_EQ(MusicVolume, volume);
  // The page opened again shows them.
  InitOptionsPage();
  BuildOptionsTab(3);
  EXPECT_FALSE(CheckBoxOf(&Mirrors)->checked);
  BuildOptionsTab(4);
  EXPECT_EQ(SliderOf(&MusicVolume)->value, volume);
  OptionsBack();
}

TEST_F(SpriteMenu, GammaIsLimitedTo75) {
  const struct {
    int32_t percent, applied;
  } cases[] = {{90, 75}, {75, 75}, {20, 20}, {0, 0}, {-5, 0}};
  for (const auto& c : cases) {
    SetGammaPercent(c.percent);
    EXPECT_EQ(Gamma, c.applied) << c.percent;
    EXPECT_EQ(AppliedGammaPercent(), c.applied) << c.percent;
  }
  D3DGAMMARAMP ramp{};
  BuildGammaRamp(0, &ramp);
  EXPECT_EQ(ramp.red[255], 65280);
  EXPECT_EQ(ramp.green[128], 128 * 256);
  BuildGammaRamp(50, &ramp);
  EXPECT_EQ(ramp.blue[64], WORD(std::sqrt(64.0 / 255.0) * 255.0 * 256.0));
}

TEST_F(SpriteMenu, ControlTablesFillUp) {
  ClearOptionsControls();
  int32_t value = 0;
  int added = 0;
  while (AddSlider(&value, 10, 0.0f, 0.0f, 0)) ++added;
  EXPECT_EQ(added, kOptionSliderCount);
  added = 0;
  while (AddCheckBox(&value, 0.0f, 0.0f, 24.0f, 24.0f, 0)) ++added;
  EXPECT_EQ(added, kOptionCheckBoxCount);
  ClearOptionsControls();
  // A setting beyond the slider's range shows at its end.
  value = 250;
  EXPECT_EQ(AddSlider(&value, 100, 0.0f, 0.0f, 0)->value, 100);
}

// Values out of range in the settings file are brought into range when read.
TEST_F(SpriteMenu, BadSettingsValuesFromTheFile) {
  MusicVolume = 100;
  ShadowQuality = 2;
  Restart();
  const std::string file = (folder / "config.cfg").string();
  std::string bytes(ConfigFileSize, '\0');
  {
    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
  auto put = [&](size_t at, int32_t v) { std::memcpy(&bytes[at], &v, 4); };
  auto putf = [&](size_t at, float v) { std::memcpy(&bytes[at], &v, 4); };
  put(124, 5000);     // music volume
  put(133, 9);        // shadow quality
  put(80, -20);       // gamma
  putf(311, 0.004f);  // mouse speed as the old page stored it
  {
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  ResetConfigDefaults();
  LoadConfigFrom(file, (folder / "none.cfg").string());
  EXPECT_GE(MusicVolume, 0);
  EXPECT_LE(MusicVolume, 100);
  EXPECT_GE(ShadowQuality, 0);
  EXPECT_LE(ShadowQuality, 3);
  EXPECT_GE(Gamma, 0);
  EXPECT_FLOAT_EQ(MouseSpeed, 1.0f);
  InitOptionsPage();
  BuildOptionsTab(4);
  EXPECT_EQ(SliderOf(&MusicVolume)->value, MusicVolume);
  OptionsBack();
  EXPECT_EQ(OptionsShadowTargetSize(), 64 << ShadowQuality);
}

// --- the legacy screen routines ---

TEST(LegacyScreens, ExtractFileTitle) {
  const struct {
    const char* path;
    const char* title;  // null: nothing copied
  } cases[] = {
      {"levels\\l02\\l2_00.txt", "l2_00"},
      {"levels/l02/l2_00.txt", "l2_00"},
      {"levels/l2_00.txt.bak", "l2_00"},
      {"a.txt", nullptr},
      {"levels/a.txt", nullptr},
      {"levels/noext", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    char path[64];
    std::snprintf(path, sizeof path, "%s", c.path);
    char out[16] = "unchanged";
    EXPECT_EQ(ExtractFileTitle(path, out, sizeof out), c.title != nullptr) << c.path;
    EXPECT_STREQ(out, c.title ? c.title : "unchanged") << c.path;
  }
  // A long name fills the output and no more.
  char path[] = "x/abcdefghijklmnopqrstuvwxyz.txt";
  char small[8];
  EXPECT_TRUE(ExtractFileTitle(path, small, sizeof small));
  EXPECT_STREQ(small, "abcdefg");
  char out[4];
  EXPECT_FALSE(ExtractFileTitle(nullptr, out, sizeof out));
}

// A glyph table as the demo's tool writes it, with lines the reader refuses.
const char* const kFontTable =
    "# code x y width height\n"
    "32 0 0 5 20\n"
    "65 10 0 12 20\r\n"  // 'A'
    "66 30 0 11 20\n"     // 'B'
    "68 50 0 13 20\n"     // 'D': font sprite 50, also a menu label's sprite number
    "233 70 0 10 20\n"    // e acute (Latin-1)
    "\n"
    "63 90 0 9 20\n"      // '?'
    "65 0 0 1 1\n"        // 'A' again: refused
    "300 0 0 5 5\n"       // not a character of the font
    "67 0 0 0 20\n"       // no width
    "69 4090 0 10 20\n"   // past the picture's limit
    "70 1 2 3\n"          // a number short
    "71 1 2 3 4 5\n"      // one too many
    "72 -1 0 5 5\n";      // negative

TEST(LegacyScreens, BitmapFontTableAndTextWidths) {
  testfiles::TempDir logDir;
  LogMgr* previous = g_LogMgr;
  auto log = std::make_unique<LogMgr>(logDir / "scripts.html");
  EXPECT_EQ(ParseBitmapFontTable(kFontTable, "menu_font.txt"), 6);
  const std::string rows = testfiles::ReadFile(log->Path());
  log.reset();
  g_LogMgr = previous;
  EXPECT_NE(rows.find("bitmap font table [menu_font.txt] line 9 refused: its character has a glyph already"),
            std::string::npos)
      << rows;
  for (int line = 10; line <= 15; ++line)
    EXPECT_NE(rows.find("bitmap font table [menu_font.txt] line " + std::to_string(line) + " refused"),
              std::string::npos)
        << line;
  EXPECT_EQ(rows.find("line 8 refused"), std::string::npos);
  // The font's own table: the menu's sprite 50 does not take 'D' away.
  SetMenuSprite(50, kLegacyButtonsSlot, 0, 4, 254, 26);
  ASSERT_NE(BitmapFontGlyph('D'), nullptr);
  EXPECT_EQ(BitmapFontGlyph('D')->page, kLegacyFontSlot);
  EXPECT_EQ(BitmapFontGlyph('A')->width, 12) << "the first line of a character holds";
  for (int c : {int('C'), int('E'), int('F'), int('G'), int('H'), int('a'), 0x80}) EXPECT_EQ(BitmapFontGlyph(static_cast<unsigned char>(c)), nullptr) << c;
  const struct {
    const char* text;
    float width;
  } cases[] = {
      {"AB", 23.0f},
      {"A B", 28.0f},
      {"A\nB", 12.0f},           // a line break ends the text
      {"AaB", 23.0f},            // 'a' has no glyph: nothing drawn, no advance
      {"\xe9?", 19.0f},          // e acute and '?'
      {"", 0.0f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(BitmapTextWidth(c.text), c.width) << c.text;
  // Characters outside Latin-1 become '?', which the font has.
  EXPECT_EQ(BitmapFontText(u"A\u00e9\u0416"), std::string("A\xe9?"));
  EXPECT_FLOAT_EQ(BitmapTextWidth(BitmapFontText(u"\u0416\u0416").c_str()), 18.0f);

  // Placement on an 800 x 600 screen: the pen starts at the truncated pixel
  // of the virtual position and moves by the scaled widths.
  const float width = ScreenWidth, height = ScreenHeight;
  ScreenWidth = 800.0f;
  ScreenHeight = 600.0f;
  const std::vector<BitmapGlyphPlace> places = LayOutBitmapText("AaB D", 101.0f, 50.0f, 2.0f, 1.0f);
  ASSERT_EQ(places.size(), 4u);
  const float w = 800.0f / 1024.0f, h = 600.0f * 0.0013020834f;
  const float x0 = float(int(w * 101.0f));
  EXPECT_FLOAT_EQ(places[0].x, x0);
  EXPECT_FLOAT_EQ(places[0].y, float(int(h * 50.0f)));
  EXPECT_FLOAT_EQ(places[0].scaleX, w * 2.0f);
  EXPECT_FLOAT_EQ(places[0].scaleY, h);
  EXPECT_EQ(places[1].glyph, BitmapFontGlyph('B'));
  EXPECT_FLOAT_EQ(places[1].x, x0 + 12.0f * w * 2.0f);
  EXPECT_FLOAT_EQ(places[2].x, x0 + 23.0f * w * 2.0f);
  EXPECT_FLOAT_EQ(places[3].x, x0 + 28.0f * w * 2.0f);
  EXPECT_TRUE(LayOutBitmapText(nullptr, 0.0f, 0.0f, 1.0f, 1.0f).empty());
  ScreenWidth = width;
  ScreenHeight = height;
  ParseBitmapFontTable("", "none");
  EXPECT_EQ(BitmapFontGlyph('A'), nullptr);
}
