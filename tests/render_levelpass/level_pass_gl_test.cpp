// The light-mapped level pass and the planar mirrors on the gl backend: the
// demo level (with textures of known colours) drawn through the scene
// effect's "HardGeomLMap" shows its floor and wall as texture x baked light;
// a mirror at the end of the second room shows the floor in front of it,
// tinted, where without it the screen stays clear.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "../../tools/DemoLevel.h"
#include "../support/CompiledDemo.h"
#include "GlGameFolder.h"
#include "TestFiles.h"
#include "TextureFiles.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "game/Menu.h"
#include "core/LoopState.h"
#include "scene/Capture.h"
#include "scene/FixedFrame.h"
#include "platform/d3d9/d3d9_testing.h"
#include "effects/EffectPasses.h"
#include "device/EffectSets.h"
#include "scene/LevelPass.h"
#include "scene/Mirrors.h"
#include "device/surfaces/RenderSurfaces.h"
#include "device/TextureTables.h"
#include "scene/visibility/FrameVisibility.h"
#include "../render_visibility/visibility_test_util.h"
#include "app/LevelLoad.h"

namespace {

constexpr uint32_t kClear = 0xFF2040A0u;
constexpr uint32_t kGreyTexture = 0xFF808080u;  // the second floor material
const float kTint[3] = {0.85f, 0.9f, 0.95f};     // the mirror tint of the effect file

class LevelPassGl : public VisibilityTest {
 protected:
  void SetUp() override {
    VisibilityTest::SetUp();
    if (!game.Open(64, 48)) GTEST_SKIP() << GlTestDevice::kNoGL;
    ASSERT_NE(game.gl.device, nullptr);
    device = game.gl.device;
    game.MakeFolders({"maps", "levels", "textures", "textures/demo"});
    game.OpenLog();
    ASSERT_TRUE(game.CopyDemoSceneEffect());
    ASSERT_TRUE(testfiles::WriteFile("textures/demo/floor.dds", texfiles::SolidArgbDds(4, 4, 0xFFFFFFFFu)));
    ASSERT_TRUE(testfiles::WriteFile("textures/demo/floor1.dds", texfiles::SolidArgbDds(4, 4, kGreyTexture)));
    ASSERT_EQ(device->CreateVertexBuffer(kMirrorQuadBufferBytes, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                         D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &MirrorQuadBuffer, nullptr),
              D3D_OK);
    savedMirrors = Mirrors;
    cv::fov = 60.0f;
    cv::aspect = 4.0f / 3.0f;
    cv::znear = 1.0f;
    cv::zfar = 5000.0f;
    ScreenWidth = 64.0f;
    ScreenHeight = 48.0f;
  }
  void TearDown() override {
    for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
    ReleaseLevelTextures();  // the textures belong to this test's device
    ClearTextureTables();
    ClearEffectSet(SceneEffectSet);
    ReleaseLevelVertexDeclaration();
    SafeRelease(MirrorQuadBuffer);
    game.Close();
    Mirrors = savedMirrors;
    MapMirrors.clear();
    MapMirrorCount = 0;
    VisibilityTest::TearDown();
  }

  // The demo level (with a mirror when given) loaded, the scene effects made.
  void Load(const std::vector<uint8_t>& bytes) {
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(demolevel::WriteBytes("maps/demo.map", bytes.data(), bytes.size()));
    const std::string scene = demolevel::Scene(0, 0, 0).Write();
    ASSERT_TRUE(demolevel::WriteBytes("maps/demo.scn", scene.data(), scene.size()));
    const std::string text = demolevel::LevelText();
    ASSERT_TRUE(demolevel::WriteBytes("levels/demo.txt", text.data(), text.size()));
    LoadLevel("levels/demo.txt", 1);
    ASSERT_EQ(LevelMaps[0].loaded, 1);
    LoadSceneEffects();
    ASSERT_TRUE(LevelPassAvailable());
    ASSERT_NE(SceneEffectSet.effects[10], nullptr);  // the clip-plane twin
  }

  // One view: the level pass, then the mirrors, as the shader path's world
  // pass and final composite run them.
  void Draw(const D3DXVECTOR3& eye, const D3DXVECTOR3& target) {
    Look(eye, target);
    D3DXMATRIX projection, identity;
    FrameProjection(&projection);
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetTransform(D3DTS_VIEW, &FrameViewMatrix);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kClear, 1.0f, 0);
    device->BeginScene();
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    MainPassFlag = 1;
    LevelMap& map = LevelMaps[0];
    SetupFrameVisibility();
    ResetVisibleMapPolygons(map);
    CollectVisibleMapPolygons(map);
    UnlockVisibleMapPolygons(map);
    DrawLevelLightmapped(map);
    RenderMirrors();
    device->EndScene();
    ASSERT_TRUE(d3d9::ReadBackBuffer(device, pixels, &width, &height));
    ASSERT_EQ(width, 64u);
  }
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }

  static uint32_t Colour(const std::array<float, 3>& rgb) {
    uint32_t c = 0xFF000000u;
    for (int i = 0; i < 3; ++i) c |= uint32_t(std::min(1.0f, std::max(0.0f, rgb[i])) * 255.0f + 0.5f) << (16 - 8 * i);
    return c;
  }
  static bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int s = 0; s < 24; s += 8) {
      const int d = int((a >> s) & 255) - int((b >> s) & 255);
      if (d < -tolerance || d > tolerance) return false;
    }
    return true;
  }

  GlGameFolder game;
  IDirect3DDevice9* device = nullptr;
  std::vector<uint32_t> pixels;
  UINT width = 0, height = 0;
  int32_t savedMirrors = 0;
};

// Looking straight down at points of the floor and straight at the wall: the
// pixel in the middle is the material's texture times the baked light there.
TEST_F(LevelPassGl, DemoLevelShowsLightMappedFloorAndWall) {
  Load(compileddemo::MapBytes());
  struct Case {
    const char* name;
    D3DXVECTOR3 eye, target;
    std::array<float, 3> point, normal;
    float texture;
  };
  const Case cases[] = {
      {"floor under the warm lamp (white tile)", {-300, 300, 200}, {-300, 0, 201}, {-300, 0, 200}, {0, 1, 0}, 1.0f},
      {"floor under the cool lamp (grey tile)", {300, 300, 350}, {300, 0, 351}, {300, 0, 350}, {0, 1, 0}, 128.0f / 255.0f},
      {"floor in the first room's far corner", {-460, 300, 460}, {-460, 0, 461}, {-460, 0, 460}, {0, 1, 0}, 1.0f},
      // Beside the doorway (z 200..300).
      {"wall seen from the second room", {250, 150, 120}, {-100, 150, 120}, {0, 150, 120}, {1, 0, 0}, 1.0f},
  };
  std::vector<int> brightness;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Draw(c.eye, c.target);
    std::array<float, 3> want = compileddemo::BakedLight(c.point, c.normal);
    for (float& v : want) v = std::min(1.0f, v) * c.texture;
    EXPECT_TRUE(Near(At(32, 24), Colour(want), 8)) << std::hex << At(32, 24) << " want " << Colour(want);
    uint32_t triangles = 0;
    for (const UsedMaterialBuffers& b : LevelMaps[0].buffers) triangles += b.rendererCounters[0];
    EXPECT_GT(triangles, 0u);
    brightness.push_back(int((At(32, 24) >> 16) & 255) + int((At(32, 24) >> 8) & 255) + int(At(32, 24) & 255));
  }
  // The lamp's pool of light and the dim corner differ plainly.
  EXPECT_GT(brightness[0], brightness[2] + 150);
  // Looking up into the empty sky: only the clear colour.
  Draw(D3DXVECTOR3(-250, 150, 250), D3DXVECTOR3(-250, 1000, 251));
  EXPECT_TRUE(Near(At(32, 24), kClear, 1)) << std::hex << At(32, 24);
}

// A mirror across the end of the second room (z 500, facing the camera): a
// pixel whose reflected ray reaches the floor in front of the mirror shows
// that floor, tinted; the same pixel without reflections looks past the
// room's end into the clear colour. Pixels outside the mirror are unchanged.
TEST_F(LevelPassGl, MirrorShowsTheFloorInFrontOfIt) {
  // The demo's mirror: corners (450, 0, 500), (450, 300, 500), (50, 300, 500),
  // (50, 0, 500); 0, 1, 2 give the normal +z: the camera (z < 500) is on its
  // back side.
  Load(compileddemo::MapBytes());
  ASSERT_EQ(MapMirrorCount, 1u);
  const D3DXVECTOR3 eye(250, 150, 100), target(250, 150, 500);
  // Row 35 looks at the mirror about 110 units below the eye; the reflected
  // ray meets the floor at z about 357, in the middle of the white tile
  // (2, 3) of room 1.
  const int row = 35;
  const float ndc = -((row + 0.5f) - 24.0f) / 24.0f;
  const float hitY = 150.0f + ndc * std::tan(30.0f * 0.017453292f) * 400.0f;
  const float t = 150.0f / (150.0f - hitY);  // along the reflected ray from the eye's image
  const float floorZ = 900.0f - t * 400.0f;  // the image of the eye is at z 900
  std::array<float, 3> want = compileddemo::BakedLight({250, 0, floorZ}, {0, 1, 0});
  for (int i = 0; i < 3; ++i) want[i] = std::min(1.0f, want[i]) * kTint[i];

  Mirrors = 0;
  Draw(eye, target);
  EXPECT_TRUE(Near(At(32, row), kClear, 1)) << std::hex << At(32, row);
  const uint32_t outside = At(32, 46);  // the real floor below the mirror
  EXPECT_EQ(MapMirrors[0].runtime90[0], 0);  // not even culled: the pass is off

  Mirrors = 1;
  Draw(eye, target);
  EXPECT_EQ(MapMirrors[0].runtime90[0], 0);
  EXPECT_EQ(MirrorStencilReference, 2);
  EXPECT_TRUE(Near(At(32, row), Colour(want), 10)) << std::hex << At(32, row) << " want " << Colour(want);
  // Straight ahead the reflected ray leaves the room: the tint over the tint.
  const std::array<float, 3> tinted = {kTint[0] * kTint[0], kTint[1] * kTint[1], kTint[2] * kTint[2]};
  EXPECT_TRUE(Near(At(32, 24), Colour(tinted), 3)) << std::hex << At(32, 24);
  EXPECT_TRUE(Near(At(32, 46), outside, 1)) << std::hex << At(32, 46);
  EXPECT_TRUE(Near(At(1, 1), kClear, 1)) << std::hex << At(1, 1);
  EXPECT_EQ(MainPassFlag, 1);
  EXPECT_FLOAT_EQ(CameraState.eye[2], 100.0f);  // the camera is restored

  // Seen from behind (beyond z 500) the mirror is not drawn.
  Draw(D3DXVECTOR3(250, 150, 900), D3DXVECTOR3(250, 150, 0));
  EXPECT_EQ(MapMirrors[0].runtime90[0], 1);
}

// Two mirrors side by side take stencil references 1 and 2: what the second
// reflects stays inside its own pixels, the first mirror's pixels are the
// same as when it is drawn alone, and the gap between them is untouched.
TEST_F(LevelPassGl, TwoMirrorsDoNotBleedIntoEachOther) {
  asewriter::Scene scene = demoscene::DemoAse();
  scene.objects.push_back(demoscene::MirrorQuad("mirror_a", {{{240, 0, 500}, {240, 300, 500}, {20, 300, 500}, {20, 0, 500}}}));
  scene.objects.push_back(demoscene::MirrorQuad("mirror_b", {{{480, 0, 500}, {480, 300, 500}, {260, 300, 500}, {260, 0, 500}}}));
  Load(compileddemo::CompileScene(scene));
  ASSERT_EQ(MapMirrorCount, 2u);
  Mirrors = 1;
  const D3DXVECTOR3 eye(250, 150, 100), target(250, 150, 500);
  Draw(eye, target);
  EXPECT_EQ(MirrorStencilReference, 3);
  const std::vector<uint32_t> both = pixels;
  MapMirrorCount = 1;  // the first mirror alone
  Draw(eye, target);
  EXPECT_EQ(MirrorStencilReference, 2);
  auto at = [&](const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * width + x]; };
  for (int y : {20, 35}) {
    SCOPED_TRACE(y);
    EXPECT_TRUE(Near(at(both, 20, y), At(20, y), 1)) << std::hex << at(both, 20, y) << " " << At(20, y);
    EXPECT_FALSE(Near(at(both, 44, y), kClear, 8)) << std::hex << at(both, 44, y);  // the second mirror
    EXPECT_TRUE(Near(At(44, y), kClear, 1)) << std::hex << At(44, y);              // not there alone
  }
  // The gap between the mirrors (x 240..260) looks past the room's end.
  EXPECT_TRUE(Near(at(both, 32, 24), kClear, 1)) << std::hex << at(both, 32, 24);
  EXPECT_TRUE(Near(at(both, 31, 24), kClear, 1)) << std::hex << at(both, 31, 24);
}

}  // namespace

namespace {

// A texel of a saved one-level 256 x 256 X8R8G8B8 cube (faces +X, -X, +Y,
// -Y, +Z, -Z behind the 128-byte header).
uint32_t CubeFileTexel(const std::string& dds, int face, int x, int y) {
  const size_t at = 128 + (size_t(face) * 256 * 256 + size_t(y) * 256 + size_t(x)) * 4;
  if (dds.size() < at + 4) return 0;
  uint32_t v;
  std::memcpy(&v, dds.data() + at, 4);
  return v | 0xFF000000u;
}

}  // namespace

// "cube 1" at a camera in the second room, drawn through the level pass as
// the game draws: every face looks along its own axis from the camera, so the
// floor lies below, the sky above, the wall between the rooms towards -x and
// the open side towards +x; a mirror drawn in an earlier frame culls nothing.
TEST_F(LevelPassGl, CubeCaptureFacesLookAlongTheirOwnAxes) {
  Load(compileddemo::MapBytes());  // with the demo's mirror
  game.MakeFolders({"sshoots"});
  const uint8_t savedSwitch = NewRendererSwitch;
  const uint32_t savedClear = LevelClearColour;
  const int32_t savedMenu = MenuState.load();
  const int32_t savedDeferred = cv::deffered;
  NewRendererSwitch = 1;
  LevelClearColour = kClear;
  MenuState = 1;  // no game worker to wait for
  // Under the second room's lamp, beyond the wall's doorway (z 200..300).
  const D3DXVECTOR3 eye(300, 150, 350);
  const int kPosX = 0, kNegX = 1, kPosY = 2, kNegY = 3;
  for (int deferred : {1, 0}) {
    SCOPED_TRACE(deferred ? "shader-path frame" : "fixed-function frame");
    Mirrors = 1;
    Draw(D3DXVECTOR3(250, 150, 100), D3DXVECTOR3(250, 150, 500));  // the mirror's planes are set
    Look(eye, D3DXVECTOR3(300, 0, 351));  // the main camera looks down
    cv::deffered = deferred;
    CubeSnapshotNumber = 0;
    CaptureCubeMap();
    const std::string dds = testfiles::ReadFile("sshoots/cube000000.dds");
    ASSERT_EQ(dds.size(), 128u + 6u * 256u * 256u * 4u);
    std::remove("sshoots/cube000000.dds");
    auto surface = [](uint32_t texel) {
      for (int s = 0; s < 24; s += 8)
        if (((texel >> s) & 255) < 0x30) return false;
      return !Near(texel, kClear, 8);
    };
    // Below: the floor.
    const uint32_t below = CubeFileTexel(dds, kNegY, 128, 128);
    EXPECT_TRUE(surface(below)) << std::hex << below;
    // Above: only the clear colour.
    EXPECT_TRUE(Near(CubeFileTexel(dds, kPosY, 128, 128), kClear, 1)) << std::hex << CubeFileTexel(dds, kPosY, 128, 128);
    EXPECT_TRUE(Near(CubeFileTexel(dds, kPosY, 5, 5), kClear, 1)) << std::hex << CubeFileTexel(dds, kPosY, 5, 5);
    // Towards -x the wall 300 away fills the face's middle; towards +x the
    // room is open at eye height and the floor shows only in the lowest rows.
    EXPECT_TRUE(surface(CubeFileTexel(dds, kNegX, 128, 128))) << std::hex << CubeFileTexel(dds, kNegX, 128, 128);
    EXPECT_TRUE(Near(CubeFileTexel(dds, kPosX, 128, 128), kClear, 1)) << std::hex << CubeFileTexel(dds, kPosX, 128, 128);
    EXPECT_TRUE(surface(CubeFileTexel(dds, kPosX, 128, 250))) << std::hex << CubeFileTexel(dds, kPosX, 128, 250);
    // Square faces centred on their axes: left and right halves of the
    // floor face see the floor alike, top and bottom of the sky face alike.
    EXPECT_TRUE(surface(CubeFileTexel(dds, kNegY, 20, 128)) && surface(CubeFileTexel(dds, kNegY, 235, 128)));
    EXPECT_TRUE(surface(CubeFileTexel(dds, kNegY, 128, 20)) && surface(CubeFileTexel(dds, kNegY, 128, 235)));
  }
  NewRendererSwitch = savedSwitch;
  LevelClearColour = savedClear;
  MenuState = savedMenu;
  cv::deffered = savedDeferred;
}
