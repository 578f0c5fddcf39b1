// The planar mirrors in the deferred frame on gl: the frame driver's
// deferred mode (G-buffer, light passes, plain or lit composite) shows what
// stands in front of a mirror, tinted, where without mirrors the screen
// shows what lies behind; the room's lamps, which light the wall a mirror
// hangs on, do not light the reflection.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cmath>
#include <string>
#include <vector>

#include "../../tools/DemoLevel.h"
#include "DemoLevelGame.h"
#include "GlGameFolder.h"
#include "GreyLevelTexture.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/DeviceSetup.h"
#include "platform/d3d9/d3d9_testing.h"
#include "device/DeferredEffects.h"
#include "scene/DeferredPasses.h"
#include "device/EffectSets.h"
#include "scene/FixedFrame.h"
#include "device/RenderDevice.h"
#include "scene/Mirrors.h"
#include "device/surfaces/RenderSurfaces.h"
#include "scene/ShaderFrame.h"
#include "device/TextureTables.h"
#include "device/ViewFrustum.h"
#include "scene/visibility/FrameVisibility.h"
#include "world/WorldLights.h"
#include "app/LevelLoad.h"
#include "world/LevelMapFile.h"
#include "world/LevelText.h"
#include "world/LevelTrigger.h"
#include "scene/WorldDraw.h"
#include "effects/VisualEffects.h"
#include "scene/FixedCamera.h"
#include "effects/DynamicLights.h"
#include "device/DeviceObjects.h"

namespace {

const float kTint[3] = {0.85f, 0.9f, 0.95f};  // the mirror tint of the scene effect

// Across the far end of the second room (z 500), facing a camera at z < 500
// (its corners 0, 1, 2 give the normal +z: the camera is on the back side).
const std::array<std::array<float, 3>, 4> kEndMirror = {{{450, 0, 500}, {450, 300, 500}, {50, 300, 500}, {50, 0, 500}}};
// On the wall between the rooms (x 0), one unit in front of it, facing the
// second room.
const std::array<std::array<float, 3>, 4> kWallMirror = {{{1, 20, 450}, {1, 280, 450}, {1, 280, 50}, {1, 20, 50}}};

int Channel(uint32_t c, int i) { return int((c >> (16 - 8 * i)) & 255); }

// One device and one load of the demo level with its two mirrors for the
// whole suite (a second gl device in one process does not start cleanly).
class DeferredMirrors : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shared = new Shared;
    shared->ready = shared->Open();
  }
  static void TearDownTestSuite() {
    delete shared;
    shared = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(shared, nullptr);
    // Only a machine without OpenGL skips; any other set-up failure fails.
    if (!shared->ready && shared->why == std::string(GlTestDevice::kNoGL)) GTEST_SKIP() << shared->why;
    ASSERT_TRUE(shared->ready) << shared->why;
    device = shared->game.gl.device;
    PlainFixedFrameStates();
    ClearGlobalFlags();
    cv::deffered = 1;
    ScenePostprocessing = 1;
    savedMirrors = Mirrors;
    Mirrors = 1;
    savedStencilBits = StencilBits;
    StencilBits = 8;  // as the start-up sets it for a depth surface with stencil
  }
  void TearDown() override {
    Mirrors = savedMirrors;
    StencilBits = savedStencilBits;
    HdrEffects = 0;
    SetLamps(true);
  }

  struct Shared {
    bool Open() {
      if (!game.Open(64, 48)) return Fail(GlTestDevice::kNoGL);
      IDirect3DDevice9* device = game.gl.device;
      game.MakeFolders({"maps", "levels", "pshaders"});
      game.OpenLog();
      if (!game.CopyDemoSceneEffect() || !game.CopyDemoFile("pshaders/deffered.psh"))
        return Fail("the effect files were not copied");
      asewriter::Scene demoScene = demoscene::DemoAse();
      demoScene.objects.push_back(demoscene::MirrorQuad("mirror_end", kEndMirror));
      demoScene.objects.push_back(demoscene::MirrorQuad("mirror_wall", kWallMirror));
      const std::vector<uint8_t> bytes = compileddemo::CompileScene(demoScene);
      if (bytes.empty()) return Fail("the level did not compile");
      const std::string scene = demolevel::Scene(0, 0, 0).Write();
      const std::string text = demolevel::LevelText();
      if (!demolevel::WriteBytes("maps/demo.map", bytes.data(), bytes.size()) ||
          !demolevel::WriteBytes("maps/demo.scn", scene.data(), scene.size()) ||
          !demolevel::WriteBytes("levels/demo.txt", text.data(), text.size()))
        return Fail("the level was not written");
      cv::deffered = 1;
      LoadLevel("levels/demo.txt", 1);
      if (LevelMaps[0].loaded != 1 || MapMirrorCount != 2) return Fail("the level with its mirrors did not load");
      PlainFixedFrameStates();
      cv::deffered = 1;
      ScreenWidth = 64;
      ScreenHeight = 48;
      ScreenSizedTargets = 1;
      ScenePostprocessing = 1;
      // The luminance targets of the lit composite are made with the rest.
      HdrEffects = 1;
      cv::hdr = 1;
      CreateMainObjects();
      HdrEffects = 0;
      if (!SceneTarget || !MirrorQuadBuffer) return Fail("no scene target or mirror quad buffer");
      LoadSceneEffects();
      LoadDeferredEffects();
      if (!DeferredEffectSet.effects[0] || !SceneEffectSet.effects[10]) return Fail("the effects did not load");
      // Every material a mid-grey texture: the pixels show the light alone.
      if (!grey.Install(device)) return Fail("no grey texture");
      return true;
    }
    bool Fail(const char* reason) {
      why = reason;
      return false;
    }
    ~Shared() {
      grey.Release();
      ClearEffectSet(SceneEffectSet);
      ClearEffectSet(DeferredEffectSet);
      ReleaseMainObjects();
      ScenePostprocessing = 0;
      HdrEffects = 0;
      for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
      MapMirrors.clear();
      MapMirrorCount = 0;
      DemoLevelGame::ReleaseLevelDeviceObjects();
      game.Close();
      cv::deffered = 0;
      MenuState = 1;
    }
    GlGameFolder game;
    GreyLevelTexture grey;
    bool ready = false;
    std::string why;
  };
  static Shared* shared;

  static void SetLamps(bool on) {
    for (auto& l : WorldLightList())
      if (l) l->Enabled = on ? 1 : 0;
  }
  // One frame of the frame driver from `eye` towards `target`.
  void Frame(const std::array<float, 3>& eye, const std::array<float, 3>& target) {
    for (int i = 0; i < 3; ++i) {
      CameraState.eye[i] = eye[i];
      CameraState.target[i] = target[i];
    }
    EXPECT_EQ(RenderFrame(), 0);
    ASSERT_TRUE(d3d9::ReadBackBuffer(device, pixels, &width, &height));
    ASSERT_EQ(width, 64u);
  }
  uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }

  IDirect3DDevice9* device = nullptr;
  std::vector<uint32_t> pixels;
  UINT width = 0, height = 0;
  int32_t savedMirrors = 0;
  int32_t savedStencilBits = 0;
};

DeferredMirrors::Shared* DeferredMirrors::shared = nullptr;

// The composites the frame ends with: the light passes' copy of the lit
// colour (no HDR), and the lit composite that tone-maps it.
struct Composite {
  const char* name;
  uint8_t hdrEffects;
};
const Composite kComposites[] = {{"plain composite", 0}, {"lit composite", 1}};

// Looking at the mirror across the room's end: row 35 meets the mirror
// below the eye and its reflected ray the floor at z about 357 in front of
// it; the pixel is that floor, as seen directly, times the tint. Without
// mirrors the same pixel looks past the room's end into the cleared black.
TEST_F(DeferredMirrors, MirrorShowsTheFloorInFrontOfIt) {
  const std::array<float, 3> eye = {250, 150, 100}, target = {250, 150, 500};
  const int row = 35;
  const float ndc = -((row + 0.5f) - 24.0f) / 24.0f;
  const float hitY = 150.0f + ndc * std::tan(30.0f * 0.017453292f) * 400.0f;
  const float t = 150.0f / (150.0f - hitY);
  const float floorZ = 900.0f - t * 400.0f;  // the image of the eye is at z 900
  SetLamps(false);  // the reflection is drawn with the baked light only
  for (const Composite& c : kComposites) {
    SCOPED_TRACE(c.name);
    HdrEffects = c.hdrEffects;
    Frame({250, 300, floorZ}, {250, 0, floorZ + 1});
    const uint32_t floor = At(32, 24);
    ASSERT_GT(Channel(floor, 1), 30) << std::hex << floor;

    Mirrors = 0;
    Frame(eye, target);
    EXPECT_LT(Channel(At(32, row), 1), 3) << std::hex << At(32, row);

    Mirrors = 1;
    Frame(eye, target);
    EXPECT_EQ(MirrorStencilReference, 2 + (MapMirrors[1].runtime90[0] == 0 ? 1 : 0));
    EXPECT_EQ(MapMirrors[0].runtime90[0], 0);
    const uint32_t mirrored = At(32, row);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(Channel(mirrored, i), Channel(floor, i) * kTint[i], 6)
          << "channel " << i << std::hex << " mirror " << mirrored << " floor " << floor;
    EXPECT_EQ(MainPassFlag, 1);
    EXPECT_FLOAT_EQ(CameraState.eye[2], 100.0f);  // the camera is restored
  }
}

// A lamp close to the wall lights the wall where the mirror hangs (seen
// with mirrors off) but not the reflection in the mirror: the light passes
// must not take the reflection for the surface behind it.
TEST_F(DeferredMirrors, LampsLightTheWallButNotTheReflection) {
  WorldLight* lamp = nullptr;
  for (auto& l : WorldLightList())
    if (l && l->Position[0] > 0.0f) lamp = l.get();
  ASSERT_NE(lamp, nullptr) << "no lamp in the second room";
  const std::array<float, 3> kept = {lamp->Position[0], lamp->Position[1], lamp->Position[2]};
  // Beside the wall's doorway (z 200..300), where the wall stands behind the mirror.
  const float moved[3] = {100.0f, 100.0f, 120.0f};
  for (int i = 0; i < 3; ++i) lamp->Position[i] = moved[i];
  const std::array<float, 3> eye = {400, 150, 120}, target = {0, 150, 120};
  // Row 35 meets the mirror (and the wall behind it) at y about 40; its
  // reflection meets the floor at x about 146.
  const int x = 32, y = 35;
  struct View {
    int32_t mirrors;
    uint32_t lit = 0, dark = 0;
  };
  for (const Composite& c : kComposites) {
    SCOPED_TRACE(c.name);
    HdrEffects = c.hdrEffects;
    View wall{0}, mirror{1};
    for (View* v : {&wall, &mirror}) {
      Mirrors = v->mirrors;
      Frame(eye, target);
      v->lit = At(x, y);
      SetLamps(false);
      Frame(eye, target);
      v->dark = At(x, y);
      SetLamps(true);
    }
    EXPECT_EQ(MapMirrors[1].runtime90[0], 0);
    EXPECT_GT(Channel(wall.lit, 2), Channel(wall.dark, 2) + 40) << std::hex << wall.lit << " " << wall.dark;
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(Channel(mirror.lit, i), Channel(mirror.dark, i), 3)
          << "channel " << i << std::hex << " " << mirror.lit << " " << mirror.dark;
    EXPECT_NE(mirror.dark & 0xFFFFFFu, wall.dark & 0xFFFFFFu) << std::hex << wall.dark;
  }
  for (int i = 0; i < 3; ++i) lamp->Position[i] = kept[i];
}

// Both mirrors in view: each keeps to its own stencil reference, so the
// frame with both is, pixel by pixel, the frame with the one mirror that
// covers the pixel (or with none), and each draws something of its own.
TEST_F(DeferredMirrors, TwoMirrorsKeepToTheirOwnPixels) {
  const std::array<float, 3> eye = {400, 150, 100}, target = {100, 150, 450};
  auto frame = [&](uint32_t count, bool swapped) {
    if (swapped) std::swap(MapMirrors[0], MapMirrors[1]);
    MapMirrorCount = count;
    Frame(eye, target);
    if (swapped) std::swap(MapMirrors[0], MapMirrors[1]);
    MapMirrorCount = 2;
    return pixels;
  };
  for (const Composite& c : kComposites) {
    SCOPED_TRACE(c.name);
    HdrEffects = c.hdrEffects;
    const std::vector<uint32_t> none = frame(0, false), endOnly = frame(1, false), wallOnly = frame(1, true);
    const std::vector<uint32_t> both = frame(2, false);
    EXPECT_EQ(MirrorStencilReference, 3);
    ASSERT_EQ(both.size(), none.size());
    auto same = [](uint32_t a, uint32_t b) {
      for (int i = 0; i < 3; ++i)
        if (std::abs(Channel(a, i) - Channel(b, i)) > 2) return false;
      return true;
    };
    int endPixels = 0, wallPixels = 0, wrong = 0;
    for (size_t i = 0; i < both.size(); ++i) {
      const bool end = !same(endOnly[i], none[i]), wall = !same(wallOnly[i], none[i]);
      endPixels += end;
      wallPixels += wall;
      EXPECT_FALSE(end && wall) << "pixel " << i % 64 << ", " << i / 64 << std::hex << " none " << none[i] << " end " << endOnly[i] << " wall " << wallOnly[i] << " both " << both[i];
      const uint32_t want = end ? endOnly[i] : (wall ? wallOnly[i] : none[i]);
      if (!same(both[i], want) && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << i % 64 << ", " << i / 64 << std::hex << ": " << both[i] << " want " << want;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(endPixels, 20);
    EXPECT_GT(wallPixels, 20);
  }
}

// After the mirrors the view planes are the real camera's again: the choice
// of visible lights that follows them in the deferred chain tests against
// them, and a lamp outside the last reflected view must not go dark.
TEST_F(DeferredMirrors, ViewPlanesAreTheCamerasAfterTheMirrors) {
  const std::array<float, 3> eye = {400, 150, 250}, target = {0, 150, 250};
  Frame(eye, target);
  ASSERT_GE(VisibilityPlanes.size(), size_t(kPortalSlotBase));
  SetupFrameVisibility();
  std::vector<PlaneSlot> before(VisibilityPlanes.begin() + kViewSlot, VisibilityPlanes.begin() + kPortalSlotBase);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  RenderMirrors();
  device->EndScene();
  ASSERT_GT(MirrorStencilReference, 1) << "no mirror drawn";
  for (uint32_t i = 0; i < before.size(); ++i) {
    const D3DXPLANE& want = before[i].plane;
    const D3DXPLANE& got = VisibilityPlanes[kViewSlot + i].plane;
    EXPECT_TRUE(std::fabs(got.a - want.a) < 1e-4f && std::fabs(got.b - want.b) < 1e-4f &&
                std::fabs(got.c - want.c) < 1e-4f && std::fabs(got.d - want.d) < 1e-2f)
        << "view plane " << kViewSlot + i << ": " << got.a << " " << got.b << " " << got.c << " " << got.d
        << " want " << want.a << " " << want.b << " " << want.c << " " << want.d;
  }
}

}  // namespace
