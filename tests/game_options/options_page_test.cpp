// The sprite menu's options page: key binding on working copies applied by
// OK, live video and sound settings restored (sound, gamma) by back, the
// sliders' ends, the gamma ramp, the mouse speed that survives a restart and
// the render-target size kept within the settings' range.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "GameDir.h"
#include "NullTestDevice.h"
#include "TestFiles.h"
#include "base/log/StartupLog.h"
#include "core/ActionKeys.h"
#include "core/Config.h"
#include "core/DeviceSetup.h"
#include "core/Input.h"
#include "core/LoopState.h"
#include "device/FrameClock.h"
#include "device/GammaRamp.h"
#include "device/RenderDevice.h"
#include "device/TextureTables.h"
#include "game/Interface.h"
#include "game/menu/OptionsPage.h"
#include "game/screens/LegacyScreens.h"
#include "platform/d3d9/d3d9_testing.h"
#include "scene/FixedFrame.h"

namespace options_test {
namespace {

class OptionsPageTest : public ::testing::Test {
 protected:
  // The settings as at start, on the 1024 x 768 screen the tests click on.
  static void ResetSettings() {
    ResetConfigDefaults();
    ScreenWidth = 1024.0f;
    ScreenHeight = 768.0f;
  }
  void SetUp() override {
    CreateStartupLog();
    ResetSettings();
    ASSERT_TRUE(game.Write("txt/system.txt", testfiles::Utf16(u"101 Forward\n114 Mouse sensitivity\n324 Press a key\n")));
    ASSERT_TRUE(game.Write("txt/key_tokens.txt", testfiles::Utf16(u"17 W\n30 A\n31 S\n")));
    ScreenWidth = 1024.0f;
    ScreenHeight = 768.0f;
    ASSERT_EQ(null.Open(NullTestDevice::Params(1024, 768)), D3D_OK);
    RenderDevice.device = null.device;
    for (int32_t& slot : InterfaceTextureIndices) slot = -1;
    std::memset(KeyboardState, 0, sizeof KeyboardState);
    MouseClickFlags = MouseClickFlagsRecord{};
    FrameFactor = 1.0f;
    OptionsTab = 0;
    MenuState = 5;
  }
  void TearDown() override {
    for (int32_t& slot : InterfaceTextureIndices) {
      if (slot >= 0) ReleaseModelTexture(slot);
      slot = -1;
    }
    ClearOptionsControls();
    std::memset(KeyboardState, 0, sizeof KeyboardState);
    MouseClickFlags = MouseClickFlagsRecord{};
    MenuState = 0;
    RenderDevice.device = nullptr;
    ResetConfigDefaults();
  }

  // One frame with the cursor at (x, y) of the 1024 x 768 screen; `down`
  // presses the left button at this poll (and holds it).
  void Frame(float x, float y, bool down) {
    MouseCursor[0] = x;
    MouseCursor[1] = y;
    MouseClickFlags.clicked[0] = down ? 1 : 0;
    MouseClickFlags.previous[0] = down ? 1 : 0;
    OptionsPageStep();
    MouseClickFlags = MouseClickFlagsRecord{};
  }
  void Click(float x, float y) { Frame(x, y, true); }
  void Idle() { Frame(0.0f, 0.0f, false); }
  // Clicks page button `button` (its column is x 720..976, 40 high).
  void ClickButton(int button) {
    const MenuButton& b = OptionsPageButtons[button];
    Click((b.hitRect[0] + b.hitRect[2]) * 0.5f, (b.hitRect[1] + b.hitRect[3]) * 0.5f);
  }
  // Clicks the key field drawn at y, waits about a second and holds `code`
  // until the field takes it.
  void BindKey(float y, uint8_t code) {
    Click(300.0f, y + 5.0f);
    for (int frame = 0; frame < 60; ++frame) {
      KeyboardState[code] = 0x80;
      Idle();
      KeyboardState[code] = 0;
    }
  }
  OptionsSlider* SliderAt(float y) {
    for (OptionsSlider& s : OptionsSliders)
      if (s.used && s.y == y) return &s;
    return nullptr;
  }

  testfiles::GameDir game;
  NullTestDevice null;
};

TEST_F(OptionsPageTest, BindingAKeyInUseMovesItInTheWorkingCopy) {
  ActionKeyTable[0] = 17;
  ActionKeyTable[1] = 31;
  InitOptionsPage();
  BindKey(190.0f, 17);  // slot 1's field
  EXPECT_EQ(OptionsKeyCopy[1], 17);
  EXPECT_EQ(OptionsKeyCopy[0], 0);  // unbound, no longer two actions on one key
  EXPECT_EQ(ActionKeyTable[0], 17);
  EXPECT_EQ(ActionKeyTable[1], 31);
  for (const OptionsKeyField& f : OptionsKeyFields) EXPECT_EQ(f.timer, 0.0f);
}

TEST_F(OptionsPageTest, KeyFieldWaitsBeforeTakingAKey) {
  ActionKeyTable[1] = 31;
  InitOptionsPage();
  Click(300.0f, 195.0f);
  // The key held while the field waits is not taken before the wait ends.
  KeyboardState[30] = 0x80;
  for (int frame = 0; frame < 20; ++frame) Idle();
  KeyboardState[30] = 0;
  EXPECT_EQ(OptionsKeyCopy[1], 31);
  EXPECT_GT(OptionsKeyFields[1].timer, 0.0f);
  EXPECT_EQ(OptionsKeyFields[1].colour, 0xFFFF0000u);
  // A click on another field makes that one the only waiting one.
  Click(300.0f, 155.0f);
  EXPECT_EQ(OptionsKeyFields[1].timer, 0.0f);
  EXPECT_GT(OptionsKeyFields[0].timer, 0.0f);
}

TEST_F(OptionsPageTest, BackKeepsTheKeysWhileOkAppliesEveryTabsKeys) {
  for (bool ok : {false, true}) {
    ResetSettings();
    uint8_t before[ActionKeyCount];
    std::memcpy(before, ActionKeyTable, sizeof before);
    OptionsTab = 0;
    MenuState = 5;
    InitOptionsPage();
    BindKey(150.0f, 0x2C);  // tab 0, slot 0
    ASSERT_EQ(OptionsKeyCopy[0], 0x2C);
    ClickButton(kOptionsButtonKeys + 2);
    Idle();
    ASSERT_EQ(OptionsTab, 2);
    BindKey(200.0f, 0x2D);  // tab 2, slot 8
    ASSERT_EQ(OptionsKeyCopy[8], 0x2D);
    ASSERT_EQ(OptionsKeyCopy[0], 0x2C);
    ClickButton(ok ? kOptionsButtonOk : kOptionsButtonBack);
    EXPECT_EQ(MenuState.load(), 1) << ok;
    if (ok) {
      EXPECT_EQ(ActionKeyTable[0], 0x2C);
      EXPECT_EQ(ActionKeyTable[8], 0x2D);
    } else {
      EXPECT_EQ(std::memcmp(before, ActionKeyTable, sizeof before), 0);
    }
  }
}

TEST_F(OptionsPageTest, VideoBoxesChangeAtOnceAndBackRestoresOnlySoundAndGamma) {
  CharacterShadows = 1;
  SoundVolume = 40;
  Gamma = 10;
  InitOptionsPage();
  ClickButton(kOptionsButtonVideo);
  Idle();
  ASSERT_EQ(OptionsTab, kOptionsTabVideo);
  Click(160.0f, 205.0f);  // the character shadows box
  EXPECT_EQ(CharacterShadows, 0);
  Click(160.0f + 150.0f, 645.0f);  // the gamma bar
  EXPECT_NE(Gamma, 10);
  ClickButton(kOptionsButtonSound);
  Idle();
  ASSERT_EQ(OptionsTab, kOptionsTabSound);
  Click(155.0f + 200.0f, 285.0f);  // plus on the sound volume
  EXPECT_EQ(SoundVolume, 41);
  ClickButton(kOptionsButtonBack);
  EXPECT_EQ(CharacterShadows, 0);
  EXPECT_EQ(SoundVolume, 40);
  EXPECT_EQ(Gamma, 10);
  EXPECT_EQ(MenuState.load(), 1);
}

TEST_F(OptionsPageTest, SliderEnds) {
  struct Case {
    int tab;
    float y;
    int32_t* setting;
    int32_t maximum;
  };
  const Case cases[] = {
      {kOptionsTabSound, 280.0f, &SoundVolume, 100},
      {kOptionsTabSound, 440.0f, &MusicVolume, 100},
      {kOptionsTabVideo, 360.0f, &ShadowQuality, 3},  // the render-target size: 0..3 only
      {0, 620.0f, &OptionsMouseSpeedCopy, 100},
  };
  for (const Case& c : cases) {
    OptionsTab = c.tab;
    InitOptionsPage();
    const OptionsSlider* s = SliderAt(c.y);
    ASSERT_NE(s, nullptr) << c.y;
    EXPECT_EQ(s->maximum, c.maximum);
    Frame(155.0f + 184.0f, c.y + 5.0f, true);  // held at the bar's right end
    EXPECT_EQ(s->value, c.maximum) << c.y;
    EXPECT_EQ(*c.setting, c.maximum) << c.y;
    Frame(155.0f + 20.0f, c.y + 5.0f, true);  // held at its left end
    EXPECT_EQ(*c.setting, 0) << c.y;
    Click(160.0f, c.y + 5.0f);  // minus at 0
    EXPECT_EQ(*c.setting, 0) << c.y;
    Click(155.0f + 200.0f, c.y + 5.0f);  // plus
    EXPECT_EQ(*c.setting, 1) << c.y;
  }
}

TEST_F(OptionsPageTest, GammaPercentIsLimitedAndAppliedOncePerValue) {
  InitOptionsPage();
  const d3d9::CallRecord& record = d3d9::DeviceRecord(RenderDevice.device);
  const size_t before = record.gammaRamps.size();
  SetGammaPercent(90);
  EXPECT_EQ(Gamma, 75);
  ASSERT_EQ(record.gammaRamps.size(), before + 1);
  D3DGAMMARAMP expected{};
  BuildGammaRamp(75, &expected);
  EXPECT_EQ(std::memcmp(&record.gammaRamps.back(), &expected, sizeof expected), 0);
  EXPECT_EQ(record.gammaFlags.back(), 0u);
  SetGammaPercent(80);  // 75 again: nothing new is set
  EXPECT_EQ(record.gammaRamps.size(), before + 1);
  // The page sets a gamma changed behind it on the next frame.
  Gamma = 20;
  Idle();
  ASSERT_EQ(record.gammaRamps.size(), before + 2);
  BuildGammaRamp(20, &expected);
  EXPECT_EQ(std::memcmp(&record.gammaRamps.back(), &expected, sizeof expected), 0);
  Idle();  // unchanged: not set again
  EXPECT_EQ(record.gammaRamps.size(), before + 2);
}

TEST(GammaRampTest, Values) {
  struct Case {
    int32_t percent;
    int entry;
    WORD value;
  } cases[] = {{0, 0, 0},       {0, 1, 256},       {0, 128, 32768},    {0, 255, 65280},  {75, 0, 0},
               {75, 1, 16335},  {75, 16, 32671},   {75, 128, 54947},   {75, 255, 65280}, {100, 1, 65279}};
  for (const Case& c : cases) {
    D3DGAMMARAMP ramp{};
    BuildGammaRamp(c.percent, &ramp);
    EXPECT_EQ(ramp.red[c.entry], c.value) << c.percent << " " << c.entry;
    EXPECT_EQ(ramp.green[c.entry], c.value);
    EXPECT_EQ(ramp.blue[c.entry], c.value);
  }
  D3DGAMMARAMP identity{};
  BuildGammaRamp(0, &identity);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(identity.red[i], i * 256) << i;
}

TEST_F(OptionsPageTest, MouseSensitivitySurvivesARestart) {
  const std::string path = game / "config.cfg";
  for (int32_t value : {0, 1, 37, 50, 100}) {
    MouseSpeed = 1.0f;
    OptionsTab = 0;
    MenuState = 5;
    InitOptionsPage();
    OptionsSlider* slider = SliderAt(620.0f);
    ASSERT_NE(slider, nullptr);
    slider->value = value;
    ClickButton(kOptionsButtonOk);
    const float chosen = MouseSpeed;
    EXPECT_GT(chosen, 0.5f) << value;
    EXPECT_LE(chosen, 2.0f) << value;
    ASSERT_TRUE(SaveConfigTo(path, 0));
    MouseSpeed = 1.7f;
    LoadConfigFrom(path, game / "missing.cfg");
    EXPECT_FLOAT_EQ(MouseSpeed, chosen) << value;
    InitOptionsPage();
    EXPECT_EQ(OptionsMouseSpeedCopy, value);
  }
  // A speed the slider cannot show stays when the slider was not moved.
  MouseSpeed = 1.9f;
  InitOptionsPage();
  ClickButton(kOptionsButtonOk);
  EXPECT_FLOAT_EQ(MouseSpeed, 1.9f);
}

TEST_F(OptionsPageTest, RenderTargetSizeFollowsTheShadowQuality) {
  struct Case {
    int32_t quality, kept, size;
  } cases[] = {{0, 0, 64}, {1, 1, 128}, {2, 2, 256}, {3, 3, 512}, {4, 3, 512}, {-2, 0, 64}};
  for (const Case& c : cases) {
    ShadowQuality = c.quality;
    ApplyVideoOptions();
    EXPECT_EQ(ShadowQuality, c.kept) << c.quality;
    EXPECT_EQ(OptionsRenderTargetSize, c.size) << c.quality;
    EXPECT_EQ(ShadowViewport.Width, static_cast<DWORD>(c.size));
    EXPECT_EQ(ShadowViewport.Height, static_cast<DWORD>(c.size));
  }
}

TEST_F(OptionsPageTest, TabsBuildTheirControls) {
  struct Case {
    int button;
    int tab;
    int checkBoxes, sliders, keyFields;
  } cases[] = {{kOptionsButtonVideo, 3, 8, 2, 0},    {kOptionsButtonSound, 4, 1, 3, 0},
               {kOptionsButtonControls, 0, 1, 1, 6}, {kOptionsButtonKeys + 1, 1, 0, 0, 12},
               {kOptionsButtonKeys + 2, 2, 0, 0, 14}};
  InitOptionsPage();
  for (const Case& c : cases) {
    ClickButton(c.button);
    Idle();
    EXPECT_EQ(OptionsTab, c.tab);
    int boxes = 0, sliders = 0, fields = 0;
    for (const OptionsCheckBox& b : OptionsCheckBoxes) boxes += b.used;
    for (const OptionsSlider& s : OptionsSliders) sliders += s.used;
    for (const OptionsKeyField& f : OptionsKeyFields) fields += f.used;
    EXPECT_EQ(boxes, c.checkBoxes) << c.tab;
    EXPECT_EQ(sliders, c.sliders) << c.tab;
    EXPECT_EQ(fields, c.keyFields) << c.tab;
  }
  // The key tabs' buttons slide out on the video and sound tabs.
  ClickButton(kOptionsButtonSound);
  Idle();
  EXPECT_EQ(OptionsPageButtons[kOptionsButtonKeys].slideOut, 1);
  ClickButton(kOptionsButtonKeys);  // where the hidden button would be: nothing
  Idle();
  EXPECT_EQ(OptionsTab, kOptionsTabSound);
}

TEST_F(OptionsPageTest, ControlTablesRefuseWhenFull) {
  ClearOptionsControls();
  int32_t setting = 1;
  for (int i = 0; i < kOptionsCheckBoxCount; ++i) EXPECT_EQ(AddCheckBox(&setting, 0, 0, 1, 1, 0), i);
  EXPECT_EQ(AddCheckBox(&setting, 0, 0, 1, 1, 0), -1);
  for (int i = 0; i < kOptionsSliderCount; ++i) EXPECT_EQ(AddSlider(&setting, 5, 0, 0, 0), i);
  EXPECT_EQ(AddSlider(&setting, 5, 0, 0, 0), -1);
  uint8_t key = 0;
  for (int i = 0; i < kOptionsKeyFieldCount; ++i) EXPECT_EQ(AddKeyField(&key, 0, 0, 10, 0), i);
  EXPECT_EQ(AddKeyField(&key, 0, 0, 10, 0), -1);
  EXPECT_EQ(AddCheckBox(nullptr, 0, 0, 1, 1, 0), -1);
  ClearOptionsControls();
  EXPECT_EQ(AddSlider(&setting, 5, 0, 0, 0), 0);
}

TEST_F(OptionsPageTest, NewGamePageHasThreeBoxesSharingOneChoice) {
  NewGameChoice = 7;
  PrepareNewGamePage();
  EXPECT_EQ(NewGameChoice, 0);
  const int tops[] = {382, 415, 448};
  for (int i = 0; i < 3; ++i) {
    const OptionsCheckBox& b = OptionsCheckBoxes[i];
    EXPECT_TRUE(b.used);
    EXPECT_EQ(b.setting, &NewGameChoice);
    EXPECT_EQ(b.rect[0], 420);
    EXPECT_EQ(b.rect[1], tops[i]);
    EXPECT_EQ(b.rect[2], 448);
    EXPECT_EQ(b.rect[3], tops[i] + 31);
    EXPECT_EQ(b.label, 50 + i);
    EXPECT_EQ(b.checked, 0);
  }
  EXPECT_FALSE(OptionsCheckBoxes[3].used);
}

}  // namespace
}  // namespace options_test
