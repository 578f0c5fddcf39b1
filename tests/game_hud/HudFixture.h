// The message line, dialog line and breathing on the sound layer's loopback
// output, in a game folder with text tables, voices and the free font, and a
// recording null device for what gets drawn. Time is the scene clock, set by
// the tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "../sound_system/SoundSystemFixture.h"
#include "NullTestDevice.h"
#include "TestFiles.h"
#include "core/ActionKeys.h"
#include "core/Config.h"
#include "core/LoopState.h"
#include "device/Font.h"
#include "device/FrameClock.h"
#include "device/RenderDevice.h"
#include "device/CameraState.h"
#include "game/hud/HeroBreathing.h"
#include "game/hud/HudMessages.h"
#include "persons/PersonTable.h"
#include "platform/d3d9/d3d9_testing.h"
#include "scripts/interface/SIElementPanel.h"
#include "sound/SoundDevice.h"
#include "sound/SoundStreams.h"
#include "sound/VoiceTable.h"

namespace hudtest {

constexpr int kSkipSlot = 6;

// A text of n characters.
inline std::u16string Chars(int n, char16_t c = u'a') { return std::u16string(size_t(n), c); }

// A numbered UTF-16 table line.
inline std::u16string Entry(int n, const std::u16string& text) {
  const std::string number = std::to_string(n);
  return std::u16string(number.begin(), number.end()) + u" " + text + u"\r\n";
}

class HudTest : public soundtest::SoundSystemTest {
 protected:
  void SetUp() override {
    soundtest::SoundSystemTest::SetUp();
    SceneClock = 100.0;
    MenuState = 0;
    DrawDialogText = 1;
    DialogOwner = -1;
    FireKeyBlocked = false;
    ActionKeyTable[kSkipSlot] = 30;  // a keyboard key, so the edge flag tells
    ResetActionKeys();
    ResetHudMessages();
    HeroHealthValue = 100.0f;
    ScreenWidth = 1024;
    ScreenHeight = 768;
  }
  void TearDown() override {
    SoundOn = 1;
    ResetHudMessages();
    ResetActionKeys();
    delete MainFont;
    MainFont = nullptr;
    RenderDevice.device = nullptr;
    null.Close();
    ReleasePersonTable();
    soundtest::SoundSystemTest::TearDown();
  }
  void Tables(const std::u16string& dialogs, const std::u16string& help = u"") {
    ASSERT_TRUE(dir.Write("txt/dialogs.txt", testfiles::Utf16(dialogs)));
    ASSERT_TRUE(dir.Write("txt/levels_help.txt", testfiles::Utf16(help)));
  }
  // The dialog voice of entry n, `frames` long at the loopback's rate.
  void Voice(int n, int frames) {
    char name[64];
    std::snprintf(name, sizeof name, "sounds/persons/dialogs/%4.4d.wav", n);
    Wav(name, 300, frames);
  }
  // One frame: the listener's step (ends finished one-shots) and the HUD.
  void Frame() {
    UpdateSoundListener();
    UpdateHudMessages();
  }
  void Press(bool on) { ActionKeyEdges[kSkipSlot] = on ? 1 : 0; }
  // The null device as the render device with the free font as the screen font.
  void OpenDevice() {
    ASSERT_EQ(null.Open(NullTestDevice::Params(1024, 768)), D3D_OK);
    RenderDevice.device = null.device;
    ASSERT_TRUE(dir.Write("font.ttf", testfiles::ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")));
    MainFont = new Font("font", 16, 0);
    ASSERT_EQ(MainFont->InitDeviceObjects(null.device), S_OK);
    ASSERT_EQ(MainFont->RestoreDeviceObjects(), S_OK);
  }
  int Draws() { return d3d9::DeviceRecord(null.device).drawCount; }
  NullTestDevice null;
};

}  // namespace hudtest
