// The cursor layer both frames draw, on gl, checked on read-back pixels: the
// menu cursor at the mouse (moved by the menu's offset on the fixed path
// without post-processing), the aim cursor centred on the screen in play,
// and nothing while a video plays, in a cinematic in play, with the hero's
// controls blocked or with a level volume under the aim.
#include <gtest/gtest.h>

#include <vector>

#include "FrameTestDevice.h"
#include "game/Interface.h"
#include "game/Weapons.h"
#include "game/InterfaceFrame.h"
#include "game/save/SaveSlots.h"
#include "game/Menu.h"
#include "core/LoopState.h"
#include "scene/FixedFrame.h"
#include "scene/SceneSetup.h"
#include "device/video/Video.h"
#include "scene/WorldDraw.h"
#include "world/TriggerActions.h"

namespace {

// The three colours are opaque and differ from each other, so a read-back pixel can be compared as
// a whole 32-bit value and tells which cursor, if either, covers it.
constexpr uint32_t kClear = 0xFF000000u;
constexpr uint32_t kMenuColour = 0xFFFF0000u;
constexpr uint32_t kAimColour = 0xFF00FF00u;
// Slot 0 of the cursor textures holds the menu cursor in this fixture, so the aim cursor takes
// another slot to keep the two apart.
constexpr int kAimCursor = 2;
constexpr float kMouse[2] = {8.0f, 8.0f};
// Mouse plus offset is (28, 20), far enough from the mouse at (8, 8) that the plain and the moved
// position are told apart by one pixel each.
constexpr float kOffset[2] = {20.0f, 12.0f};

// Where a cursor shows, or none.
enum class Shown { kNothing, kMenuAtMouse, kMenuAtMouseAndOffset, kAimAtCentre };

// Each test sets the global state of one frame, draws the cursor layer alone through Draw and
// reads pixels back. That state is shared with the rest of the test program, so TearDown puts it
// back.
class FrameCursor : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl.Open(64, 48)) GTEST_SKIP() << GlTestDevice::kNoGL;
    ASSERT_NE(gl.device, nullptr);
    menu = gl.Texture(4, 4, std::vector<uint32_t>(16, kMenuColour));
    aim = gl.Texture(4, 4, std::vector<uint32_t>(16, kAimColour));
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(aim, nullptr);
    // Emptying the whole table first leaves slots 0 and kAimCursor as the only ones with a
    // texture.
    for (IDirect3DTexture9*& t : CursorTextures) t = nullptr;
    CursorTextures[0] = menu;
    CursorTextures[kAimCursor] = aim;
    savedAimCursor = AimCursorIndex;
    savedAimVolume = AimVolumeIndex;
    savedAimColour = AimColour;
    // Opaque white, so the aim cursor's pixels can be expected to equal kAimColour exactly.
    AimColour = 0xFFFFFFFFu;
    MouseCursor[0] = kMouse[0];
    MouseCursor[1] = kMouse[1];
    MenuCursorOffset[0] = kOffset[0];
    MenuCursorOffset[1] = kOffset[1];
  }
  void TearDown() override {
    // The table is emptied before the textures are released, so no slot keeps a pointer to a
    // released texture. The device closes last, after everything made from it is gone.
    for (IDirect3DTexture9*& t : CursorTextures) t = nullptr;
    SafeRelease(menu);
    SafeRelease(aim);
    VideoPlaying = 0;
    CinematicMode = 0;
    CaptureCameraActive = 0;
    CameraPathActive = 0;
    HeroControlBlocked = 0;
    MenuState = 1;
    PageScreen = 0;
    ScenePostprocessing = 0;
    MenuCursorOffset[0] = MenuCursorOffset[1] = 0.0f;
    AimCursorIndex = savedAimCursor;
    AimVolumeIndex = savedAimVolume;
    AimColour = savedAimColour;
    gl.Close();
  }

  // One frame of the cursor layer alone over the clear colour.
  void Draw(bool fixedPath) {
    // Clearing before each draw removes the cursor of the case before, which would otherwise be
    // read as this one's.
    gl.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    gl.device->BeginScene();
    DrawFrameCursor(gl.device, fixedPath);
    gl.device->EndScene();
  }

  FrameTestDevice gl;
  // Null until SetUp has made them; googletest runs TearDown even when SetUp skips or fails.
  IDirect3DTexture9* menu = nullptr;
  IDirect3DTexture9* aim = nullptr;
  int32_t savedAimCursor = -1, savedAimVolume = -1;
  uint32_t savedAimColour = 0;
};

TEST_F(FrameCursor, EachPathDrawsTheCursorTheStateAsksFor) {
  struct Case {
    const char* name;
    bool fixedPath;
    // A page screen other than 0 brings up the menu cursor even while menu is 0.
    int32_t menu, page;
    uint8_t video, cinematic, blocked, postprocessing;
    int32_t aimVolume;
    Shown shown;
  };
  // The menu cursor moves by the offset only on the fixed path with neither post-processing nor a
  // cinematic. Post-processing also hides the aim cursor on the fixed path, but not on the shader
  // path.
  const Case cases[] = {
      {"fixed, menu", true, 1, 0, 0, 0, 0, 0, -1, Shown::kMenuAtMouseAndOffset},
      {"fixed, menu, post-processing", true, 1, 0, 0, 0, 0, 1, -1, Shown::kMenuAtMouse},
      {"shader, menu", false, 1, 0, 0, 0, 0, 0, -1, Shown::kMenuAtMouse},
      {"fixed, page screen in play", true, 0, 2, 0, 0, 0, 0, -1, Shown::kMenuAtMouseAndOffset},
      {"shader, page screen in play", false, 0, 2, 0, 0, 0, 0, -1, Shown::kMenuAtMouse},
      {"fixed, in play", true, 0, 0, 0, 0, 0, 0, -1, Shown::kAimAtCentre},
      {"fixed, in play, post-processing", true, 0, 0, 0, 0, 0, 1, -1, Shown::kNothing},
      {"shader, in play", false, 0, 0, 0, 0, 0, 0, -1, Shown::kAimAtCentre},
      {"shader, in play, post-processing", false, 0, 0, 0, 0, 0, 1, -1, Shown::kAimAtCentre},
      {"shader, in play, a volume under the aim", false, 0, 0, 0, 0, 0, 0, 3, Shown::kNothing},
      {"fixed, in play, a volume under the aim", true, 0, 0, 0, 0, 0, 0, 3, Shown::kNothing},
      {"shader, in play, controls blocked", false, 0, 0, 0, 0, 1, 0, -1, Shown::kNothing},
      {"fixed, in play, controls blocked", true, 0, 0, 0, 0, 1, 0, -1, Shown::kNothing},
      {"fixed, cinematic in a menu", true, 1, 0, 0, 1, 0, 0, -1, Shown::kMenuAtMouse},
      {"shader, cinematic in a menu", false, 1, 0, 0, 1, 0, 0, -1, Shown::kMenuAtMouse},
      {"shader, cinematic in play", false, 0, 0, 0, 1, 0, 0, -1, Shown::kNothing},
      {"fixed, video in a menu", true, 1, 0, 1, 0, 0, 0, -1, Shown::kNothing},
      {"shader, video in play", false, 0, 0, 1, 0, 0, 0, -1, Shown::kNothing},
  };
  // A valid index for every case, so an expected kNothing in play comes from the case's state and
  // not from a missing cursor.
  AimCursorIndex = kAimCursor;
  // Every field of the case is written on each turn, so the rows don't depend on their order.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuState = c.menu;
    PageScreen = c.page;
    VideoPlaying = c.video;
    CinematicMode = c.cinematic;
    HeroControlBlocked = c.blocked;
    ScenePostprocessing = c.postprocessing;
    AimVolumeIndex = c.aimVolume;
    Draw(c.fixedPath);
    // One pixel inside the cursor's top left corner: (9, 9) at the mouse and (29, 21) with the
    // offset.
    const int mouseX = int(kMouse[0]) + 1, mouseY = int(kMouse[1]) + 1;
    const int movedX = int(kMouse[0] + kOffset[0]) + 1, movedY = int(kMouse[1] + kOffset[1]) + 1;
    // All three places are read for each case, so a cursor in the wrong place fails as well as a
    // missing one. The moved cursor must also leave the centre pixel (32, 24) clear.
    EXPECT_EQ(gl.Pixel(mouseX, mouseY), c.shown == Shown::kMenuAtMouse ? kMenuColour : kClear) << std::hex
                                                                                            << gl.Pixel(mouseX, mouseY);
    EXPECT_EQ(gl.Pixel(movedX, movedY), c.shown == Shown::kMenuAtMouseAndOffset ? kMenuColour : kClear)
        << std::hex << gl.Pixel(movedX, movedY);
    EXPECT_EQ(gl.Pixel(32, 24), c.shown == Shown::kAimAtCentre ? kAimColour : kClear) << std::hex << gl.Pixel(32, 24);
    DWORD blend = 0;
    gl.device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(blend, DWORD(TRUE)) << "blending is on after the layer, drawn or not";
  }
}

// An aim cursor index outside the cursor textures draws nothing.
TEST_F(FrameCursor, AimCursorOutsideTheTexturesIsNotDrawn) {
  // The state of the plain in-play rows above, where a valid index shows the aim cursor on both
  // paths.
  MenuState = 0;
  AimVolumeIndex = -1;
  // The nearest values on either side of the valid range 0 to kCursorCount - 1.
  for (int32_t index : {-1, kCursorCount}) {
    SCOPED_TRACE(index);
    AimCursorIndex = index;
    for (bool fixedPath : {true, false}) {
      Draw(fixedPath);
      EXPECT_EQ(gl.Pixel(32, 24), kClear) << std::hex << gl.Pixel(32, 24);
    }
  }
}

}  // namespace
