// The fixed-function frame: its pure rules (letterbox band, far distance,
// fade steps, sprite-menu rectangles), the demo level drawn on gl from a
// fixed camera, checked on read-back pixels, and the demo's shipped text
// pixel shader and post-processing effect running in the frame (the text
// overlay and the fixed glow chain), on gl and on the recording null device.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "../../tools/DemoLevel.h"
#include "../support/CompiledDemo.h"
#include "base/log/LogMgr.h"
#include "EngineDevice.h"
#include "FrameTestDevice.h"
#include "NullTestDevice.h"
#include "TestFiles.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/DeviceSetup.h"
#include "game/Interface.h"
#include "game/Weapons.h"
#include "game/InterfaceFrame.h"
#include "game/save/SaveSlots.h"
#include "core/TextTables.h"
#include "game/PlayerController.h"
#include "game/Menu.h"
#include "core/LoopState.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/win32/window.h"
#include "device/DeviceObjects.h"
#include "scene/FrameHooks.h"
#include "device/EffectSets.h"
#include "scene/FixedFrame.h"
#include "device/FixedGlow.h"
#include "device/Font.h"
#include "scene/MapBatches.h"
#include "device/RenderDevice.h"
#include "device/surfaces/RenderSurfaces.h"
#include "scene/SceneSetup.h"
#include "device/ShaderSets.h"
#include "device/TextureTables.h"
#include "device/CameraState.h"
#include "app/LevelLoad.h"
#include "world/LevelMapFile.h"
#include "world/SurfacesMapDeviceObjects.h"
#include "world/TriggerActions.h"

namespace {

// The demo's shader files and the free font, copied into the game folder
// `dir` (the current directory of the test).
void CopyDemoShaders(const std::string& dir) {
  mkdir((dir + "/pshaders").c_str(), 0755);
  for (const char* name : {"pshaders/txt.psh", "pshaders/postprocess.psh"})
    ASSERT_TRUE(testfiles::WriteFile(dir + "/" + name,
                                     testfiles::ReadFile(std::string(ENGINE_SOURCE_DIR) + "/demo/" + name)))
        << name;
  ASSERT_TRUE(testfiles::WriteFile(dir + "/font.ttf",
                                   testfiles::ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")));
}

// Loads the pixel shaders and the effects at shader level 20 the way the
// one-time set-up does, post-processing targets the size of the screen.
void LoadShippedShaders() {
  cv::ps = 20;
  ShaderModelB = 20;
  ScreenSizedTargets = 1;
  CopyTexWidth = ScreenWidth;
  CopyTexHeight = ScreenHeight;
  LoadPixelShaderList();
}

// Releases what LoadShippedShaders, the glow and the font made.
void ReleaseShippedShaders() {
  for (IDirect3DPixelShader9*& shader : PixelShaderTable) SafeRelease(shader);
  for (EffectSet* set : {&HdrEffectSet, &DofEffectSet, &WaterEffectSet, &SceneEffectSet, &PostEffectSet,
                         &MiscEffectSet, &DecalEffectSet, &DeferredEffectSet})
    ClearEffectSet(*set);
  ReleaseFixedGlowTargets();
  SafeRelease(SceneTarget);
  SafeRelease(MainDepthStencilSurface);
  SafeRelease(FrameBackBufferSurface);
  delete MainFont;
  MainFont = nullptr;
  cv::fps = 0;
  ScenePostprocessing = 0;
}

IDirect3DSurface9* Level0(IDirect3DTexture9* texture) {
  IDirect3DSurface9* level = nullptr;
  if (texture) texture->GetSurfaceLevel(0, &level);
  if (level) level->Release();  // the texture keeps it
  return level;
}

TEST(FixedFrameRules, WideBandAndFarDistanceAndFades) {
  EXPECT_EQ(WideBand(1024, 768), 96);  // viewport (0, 96, 1024, 576)
  EXPECT_EQ(WideBand(800, 600), 75);
  struct Far {
    float dx, dz, want;
  } far[] = {{3000, 4000, 5000}, {0, 100, 5000}, {6000, 0, 10000}, {0, 10000, 10000},
             {12000, 0, 12000}, {40000, 0, 30000}, {4999, 0, 5000}};
  for (const Far& f : far) EXPECT_FLOAT_EQ(LevelFarDistance(f.dx, f.dz), f.want) << f.dx << "," << f.dz;
  struct Fade {
    uint32_t colour, step;
    uint8_t direction;
    uint32_t want;
    bool done;
  } fades[] = {{0xF8F8F8F8u, 0x08080808u, 0, 0xFFFFFFFFu, true},
               {0x10203040u, 0x08080808u, 0, 0x18283848u, false},
               {0x04040404u, 0x08080808u, 1, 0u, true},
               {0x80808080u, 0x01000000u, 1, 0x7F808080u, false}};
  for (const Fade& f : fades) {
    bool done = false;
    EXPECT_EQ(StepFadeColour(f.colour, f.step, f.direction, &done), f.want);
    EXPECT_EQ(done, f.done);
  }
}

TEST(SceneSetupRules, RendererDefaults) {
  const float savedW = ScreenWidth, savedH = ScreenHeight;
  const uint8_t savedSized = ScreenSizedTargets;
  ScreenWidth = 1280.0f;
  ScreenHeight = 1024.0f;
  ScreenSizedTargets = 0;
  CopyUMax = CopyVMax = 1.0f;
  cv::mblur = 1;
  cv::blurf = 3;
  cv::fov = 90.0f;
  InterfaceTextureIndices[15] = 7;
  SetRendererDefaults();
  EXPECT_FLOAT_EQ(CopyUMax, 0.625f);
  EXPECT_FLOAT_EQ(CopyVMax, 0.5f);
  EXPECT_FLOAT_EQ(CartridgeCaseFieldOfView, 45.0f);
  EXPECT_EQ(cv::mblur, 0);
  EXPECT_EQ(cv::blurf, 100);
  EXPECT_EQ(InterfaceTextureIndices[15], -1);
  EXPECT_EQ(GrenadeToolNumber, 60);
  EXPECT_EQ(MainHeroGrenadeToolNumber, 9960);
  EXPECT_EQ(GrenadeToolNumber2, 99);
  EXPECT_EQ(MainHeroGrenadeToolNumber2, 9999);
  EXPECT_FLOAT_EQ(cv::fov, 60.0f);
  EXPECT_EQ(cv::speed, static_cast<int32_t>(100.0f * GameSpeedFactor));
  ScreenWidth = savedW;
  ScreenHeight = savedH;
  ScreenSizedTargets = savedSized;
}

TEST(SceneSetupRules, SpriteMenuRectangles) {
  SpriteMenuRect r = SpriteMenuItemRect(0, 1024, 768);
  EXPECT_EQ(r.left, 472);
  EXPECT_EQ(r.top, 120);
  EXPECT_EQ(r.right, 1025);
  EXPECT_EQ(r.bottom, 170);
  EXPECT_EQ(SpriteMenuItemRect(1, 1024, 768).top, 174);
  r = SpriteMenuItemRect(0, 800, 600);
  EXPECT_EQ(r.left, 368);
  EXPECT_EQ(r.top, 93);
  EXPECT_EQ(r.right, 800);
  EXPECT_EQ(r.bottom, 132);
  EXPECT_EQ(SpriteMenuItemRect(1, 800, 600).top, 93 + 42);
}

// The demo level loaded headless onto a gl device and drawn by the
// fixed-function frame from a fixed camera above the first room.
class DemoFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl.Open(64, 48)) GTEST_SKIP() << GlTestDevice::kNoGL;
    ASSERT_NE(gl.device, nullptr);
    device = gl.device;
    device->SetRenderState(D3DRS_LIGHTING, FALSE);

    char cwd[4096];
    oldDir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    mkdir("maps", 0755);
    mkdir("levels", 0755);
    log = std::make_unique<LogMgr>(dir.path() + "/scripts.html");
    ASSERT_TRUE(compileddemo::WriteDemoLevel(dir.path()));
    LoadLevel("levels/demo.txt", 1);
  }
  void TearDown() override {
    for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
    if (!oldDir.empty()) {
      EXPECT_EQ(chdir(oldDir.c_str()), 0);
    }
    log.reset();
    gl.Close();
    MenuState = 1;
  }
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // The fixed frame without post-processing, in play, no fade running.
  static void PlainFrameStates() {
    PlainFixedFrameStates();
    ScreenFade.mode = 0;
    LevelClearColour = 0xFF2040A0u;
  }
  // Above the first room (x -500..0, z 0..500, floor at y 0) looking down
  // its middle towards the far wall.
  static void LookDownTheFirstRoom() {
    const float eye[3] = {-250.0f, 150.0f, -300.0f}, target[3] = {-250.0f, 150.0f, 500.0f};
    AimCamera(eye, target);
  }

  FrameTestDevice gl;
  IDirect3DDevice9* device = nullptr;  // gl.device
  testfiles::TempDir dir;
  std::string oldDir;
  std::unique_ptr<LogMgr> log;
  std::vector<uint32_t> pixels;
  UINT width = 0, height = 0;
};

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int s = 0; s < 24; s += 8) {
    int d = static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

TEST_F(DemoFrame, DemoLevelDrawsLitFloorUnderTheClearColour) {
  ASSERT_EQ(LevelMaps[0].loaded, 1);
  PlainFrameStates();
  // Above the first room (x -500..0, z 0..500, floor at y 0) looking down
  // its middle towards the far wall: the floor fills the lower screen, the
  // sky (the clear colour) the upper corners beyond the walls.
  LookDownTheFirstRoom();
  // A fade from black half-way (a multiply by grey 0x80) darkens the whole
  // picture, although the world pass left clockwise culling on.
  ScreenFade = ScreenFadeState{};
  ScreenFade.mode = 2;
  ScreenFade.colour = 0xFF808080u;
  ScreenFade.step = 0x01010101u;
  ASSERT_EQ(RenderFrameFixed(), 0);
  ASSERT_TRUE(d3d9::ReadBackBuffer(device, pixels, &width, &height));
  ASSERT_EQ(width, 64u);
  const uint32_t faded = At(32, 44);
  EXPECT_TRUE(Near(At(32, 2), 0xFF102050u, 2)) << std::hex << At(32, 2);
  EXPECT_EQ(ScreenFade.colour, 0xFF818181u);  // stepped once, still running
  ScreenFade.mode = 0;

  ASSERT_EQ(RenderFrameFixed(), 0);
  EXPECT_GT(MapBatchPrimitives(LevelMaps[0], 0) + MapBatchPrimitives(LevelMaps[0], 1), 0u);
  ASSERT_TRUE(d3d9::ReadBackBuffer(device, pixels, &width, &height));
  ASSERT_EQ(width, 64u);
  // The floor: its baked light map (at least the map's ambient colour, 16
  // per channel in the file, four times that in the device) over the
  // untextured white material; the fade showed it at half brightness.
  const uint32_t floor = At(32, 44);
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t channel = (floor >> shift) & 255;
    EXPECT_GE(channel, 0x3Eu) << std::hex << floor;
    const uint32_t half = channel * 0x80 / 255;
    EXPECT_NEAR(double((faded >> shift) & 255), double(half), 2.0) << std::hex << faded << " " << floor;
  }
  EXPECT_FALSE(Near(floor, LevelClearColour, 8)) << std::hex << floor;
  // Straight ahead at eye height: beyond the room, the clear colour.
  EXPECT_TRUE(Near(At(32, 2), LevelClearColour, 1)) << std::hex << At(32, 2);
}

// The demo level's baked light maps reach the screen: looking straight down
// at points of the floor, the pixel in the middle of the view has the light
// the baker computed there (the floor's texture is missing here, so white),
// bright under a lamp and dim where only the ambient light falls.
TEST_F(DemoFrame, FloorShowsTheBakedLightMaps) {
  ASSERT_EQ(LevelMaps[0].loaded, 1);
  // The compiler packs every light map of the demo into one page.
  ASSERT_EQ(LevelMaps[0].lightMaps.size(), 1u);
  for (const LightMapPage& page : LevelMaps[0].lightMaps) EXPECT_NE(page.texture, nullptr);
  PlainFrameStates();
  struct Case {
    const char* name;
    float x, z;
  };
  const Case cases[] = {
      {"under the warm lamp", -300.0f, 200.0f},
      {"under the cool lamp", 300.0f, 350.0f},
      {"first room's far corner", -460.0f, 460.0f},
      {"second room's near corner", 40.0f, 40.0f},
  };
  std::vector<int> brightness;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float eye[3] = {c.x, 300.0f, c.z}, target[3] = {c.x, 0.0f, c.z};
    AimCamera(eye, target);
    ASSERT_EQ(RenderFrameFixed(), 0);
    ASSERT_TRUE(d3d9::ReadBackBuffer(device, pixels, &width, &height));
    ASSERT_EQ(width, 64u);
    const std::array<float, 3> light = compileddemo::BakedLight({c.x, 0.0f, c.z}, {0, 1, 0});
    uint32_t want = 0xFF000000u;
    for (int i = 0; i < 3; ++i)
      want |= uint32_t(std::min(1.0f, light[i]) * 255.0f) << (16 - 8 * i);
    EXPECT_TRUE(Near(At(32, 24), want, 8)) << std::hex << At(32, 24) << " want " << want;
    brightness.push_back(int((At(32, 24) >> 16) & 255) + int((At(32, 24) >> 8) & 255) + int(At(32, 24) & 255));
  }
  // Lit and unlit places differ plainly.
  EXPECT_GT(std::min(brightness[0], brightness[1]), std::max(brightness[2], brightness[3]) + 200);
}

// The hero's active item kind 804 covers the screen with legacy sprite entry
// 45 of its HUD picture in green; other kinds draw no full-screen image.
TEST_F(DemoFrame, ActiveItemImageCoversTheScreen) {
  PlainFrameStates();
  const int32_t slot = kModelTextureTableSize - 1;
  ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ModelTextureTable[slot].texture,
                                  nullptr),
            D3D_OK);
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(ModelTextureTable[slot].texture->LockRect(0, &lr, nullptr, 0), D3D_OK);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = 0xFFFFFFFFu;
  ModelTextureTable[slot].texture->UnlockRect(0);
  const int32_t savedHud = InterfaceTextureIndices[3];
  InterfaceTextureIndices[3] = slot;
  SetMenuSprite(45, 3, 2, 2, 4, 4);
  // The frame reads the item and the sprite table through the hooks the
  // program binds; unbound, the frame still draws and shows no image.
  const FrameHooks bound = GetFrameHooks();
  struct Case {
    int32_t kind;
    bool hooksBound;
    bool green;
  };
  for (const Case& c : {Case{804, true, true}, Case{0, true, false}, Case{804, false, false}}) {
    SCOPED_TRACE(testing::Message() << c.kind << (c.hooksBound ? " bound" : " unbound"));
    ActiveItemKind = c.kind;
    SetFrameHooks(c.hooksBound ? bound : FrameHooks{});
    const int result = RenderFrameFixed();
    SetFrameHooks(bound);
    ASSERT_EQ(result, 0);
    ASSERT_TRUE(d3d9::ReadBackBuffer(device, pixels, &width, &height));
    for (int y : {2, 24, 45})
      for (int x : {2, 32, 61}) EXPECT_EQ(Near(At(x, y), 0xFF00FF00u, 2), c.green) << x << "," << y << std::hex << " " << At(x, y);
  }
  ActiveItemKind = 0;
  SetMenuSprite(45, 0, 1120, 427, 81, 275);
  InterfaceTextureIndices[3] = savedHud;
  SafeRelease(ModelTextureTable[slot].texture);
}

// With the demo level loaded, a device that needs a reset is reset by the
// frame: the map slots' index buffers and the lights' occlusion queries are
// released first (or the reset would fail), the buffers come back, and the
// next frame draws the level as before.
TEST_F(DemoFrame, LostDeviceWithTheLevelLoadedResetsAndDrawsItAgain) {
  ASSERT_EQ(LevelMaps[0].loaded, 1);
  PlainFrameStates();
  LookDownTheFirstRoom();
  // The level start's restore after the load.
  CreateDynamicLightBuffers();
  ASSERT_NE(LevelMaps[0].dynamicLightIndexBuffer, nullptr);
  ASSERT_FALSE(LevelMaps[0].buffers.empty());
  ASSERT_NE(LevelMaps[0].buffers[0].indexBuffer, nullptr);
  // An occlusion query of a light with its result outstanding.
  MapLightQueries.assign(LevelMaps[0].lights.size(), MapLightQuery{});
  ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &MapLightQueries[0].query), D3D_OK);
  MapLightQueries[0].query->Issue(D3DISSUE_BEGIN);
  MapLightQueries[0].query->Issue(D3DISSUE_END);
  MapLightQueries[0].issued = 1;

  ASSERT_EQ(RenderFrameFixed(), 0);
  std::vector<uint32_t> before;
  ASSERT_TRUE(d3d9::ReadBackBuffer(device, before, &width, &height));

  d3d9::SimulateDeviceState(device, D3DERR_DEVICENOTRESET);
  ASSERT_EQ(RenderFrameFixed(), 0);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(MapLightQueries[0].query, nullptr);
  EXPECT_EQ(MapLightQueries[0].issued, 0);
  EXPECT_NE(LevelMaps[0].dynamicLightIndexBuffer, nullptr);
  for (const UsedMaterialBuffers& b : LevelMaps[0].buffers) {
    if (b.indexBytes) {
      EXPECT_NE(b.indexBuffer, nullptr);
    }
  }

  ASSERT_EQ(RenderFrameFixed(), 0);
  ASSERT_TRUE(d3d9::ReadBackBuffer(device, pixels, &width, &height));
  ASSERT_EQ(pixels.size(), before.size());
  for (int y = 24; y < 48; y += 4)
    for (int x = 0; x < 64; x += 8) EXPECT_TRUE(Near(At(x, y), before[size_t(y) * width + x], 2)) << x << "," << y;
  ReleaseDynamicLightBuffers();
  MapLightQueries.clear();
}

// The shipped text pixel shader and post-processing effect, loaded from the
// demo's files, run in the frame (the frame-rate overlay through the text
// shader, the fixed glow spread by its four-tap filters) while the demo level is
// drawn with post-processing on; the scene comes back through the composite.
TEST_F(DemoFrame, ShippedEffectBlursTheGlowUnderTheRestoredScene) {
  ASSERT_EQ(LevelMaps[0].loaded, 1);
  CopyDemoShaders(dir.path());
  LoadShippedShaders();
  // The files assembled and compiled through our layers; the rest of the
  // lists stay empty.
  ASSERT_NE(PixelShaderTable[89], nullptr);
  EXPECT_EQ(PixelShaderTable[88], nullptr);
  ASSERT_NE(PostEffectSet.effects[0], nullptr);
  EXPECT_NE(PostEffectSet.handles[0][kTechniqueHandleBase + 1], nullptr);  // "GaussBlur"
  EXPECT_NE(PostEffectSet.handles[0][4], nullptr);                          // "BlurSize"
  EXPECT_EQ(SceneEffectSet.effects[0], nullptr);
  MainFont = new Font("font", 12, 0);
  ASSERT_EQ(MainFont->InitDeviceObjects(device), S_OK);
  ASSERT_EQ(MainFont->RestoreDeviceObjects(), S_OK);

  PlainFrameStates();  // no fade: the level's fade-in from black is over
  ScenePostprocessing = 1;
  cv::fps = 1;
  LookDownTheFirstRoom();
  // The floor as the frame draws it without post-processing.
  ScenePostprocessing = 0;
  ASSERT_EQ(RenderFrameFixed(), 0);
  ASSERT_TRUE(d3d9::ReadBackBuffer(device, pixels, &width, &height));
  const uint32_t plainFloor = At(32, 44);
  ScenePostprocessing = 1;
  // The device's own surfaces, kept as the device-object restore keeps them.
  ASSERT_EQ(device->GetDepthStencilSurface(&MainDepthStencilSurface), D3D_OK);
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &FrameBackBufferSurface), D3D_OK);
  // The glow's sixteenth starts magenta: only the glow's passes overwrite it.
  ASSERT_TRUE(EnsureFixedPostTargets());
  ASSERT_NE(FixedGlowTextures[kFixedGlowSixteenth], nullptr);
  IDirect3DSurface9* backBuffer = nullptr;
  ASSERT_EQ(device->GetRenderTarget(0, &backBuffer), D3D_OK);
  ASSERT_EQ(device->SetRenderTarget(0, Level0(FixedGlowTextures[kFixedGlowSixteenth])), D3D_OK);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF00FFu, 1.0f, 0), D3D_OK);
  device->SetRenderTarget(0, backBuffer);
  SafeRelease(backBuffer);

  const int result = RenderFrameFixed();
  std::vector<uint32_t> glow;
  IDirect3DSurface9* copy = nullptr;
  ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 3, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
  ASSERT_EQ(device->GetRenderTargetData(Level0(FixedGlowTextures[kFixedGlowSixteenth]), copy), D3D_OK);
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      glow.push_back(reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch)[x]);
  copy->UnlockRect();
  SafeRelease(copy);
  ASSERT_TRUE(d3d9::ReadBackBuffer(device, pixels, &width, &height));
  ReleaseShippedShaders();
  ASSERT_EQ(result, 0);

  // The composite brought the scene back: floor below, sky above the
  // horizon (clear of the overlay's rows).
  EXPECT_TRUE(Near(At(32, 44), plainFloor, 2)) << std::hex << At(32, 44) << " " << plainFloor;
  EXPECT_TRUE(Near(At(32, 20), LevelClearColour, 1)) << std::hex << At(32, 20);
  // The glow: none of the magenta it started with. The sky and the floor
  // are bright enough that both filter pairs saturate their sums: every
  // channel of the sixteenth is half of the smooth sum of four halves,
  // 0.502 x (1 - 0.498^4) = 0.471 (0x78).
  for (uint32_t texel : glow) {
    EXPECT_FALSE(Near(texel, 0xFFFF00FFu, 40)) << std::hex << texel;
    EXPECT_TRUE(Near(texel & 0xFFFFFFu, 0x787878u, 3)) << std::hex << texel;
  }
}

}  // namespace

namespace {

// On the null backend: a lost device skips the frame; a device that needs a
// reset is reset within the frame and nothing is drawn; the next frame draws.
// Escape to the menu keeps the last frame, scaled into the 400 x 300
// R5G6B5 menu background: from the device's render target, or from the
// scene target (its screen-sized part) while the scene renders off-screen.
TEST(MenuBackground, TakesTheLastFrameFromTheTargetTheSceneWentTo) {
  FrameTestDevice gl;
  if (!gl.Open(64, 48)) GTEST_SKIP() << GlTestDevice::kNoGL;
  IDirect3DDevice9* device = gl.device;
  const float savedW = ScreenWidth, savedH = ScreenHeight;
  const uint8_t savedPost = ScenePostprocessing;
  ScreenWidth = 64.0f;
  ScreenHeight = 48.0f;
  ASSERT_EQ(device->CreateOffscreenPlainSurface(400, 300, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &MenuBackgroundSurface,
                                                nullptr),
            D3D_OK);
  ASSERT_EQ(device->CreateTexture(128, 128, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                  &SceneTarget, nullptr),
            D3D_OK);
  // The scene target: green over the screen's part, red beyond it.
  IDirect3DSurface9* backBuffer = nullptr;
  IDirect3DSurface9* target = nullptr;
  ASSERT_EQ(device->GetRenderTarget(0, &backBuffer), D3D_OK);
  ASSERT_EQ(SceneTarget->GetSurfaceLevel(0, &target), D3D_OK);
  device->SetRenderTarget(0, target);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
  D3DRECT screenPart{0, 0, 64, 48};
  device->Clear(1, &screenPart, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
  device->SetRenderTarget(0, backBuffer);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
  auto corners = [&]() {
    D3DLOCKED_RECT lr{};
    std::vector<uint16_t> out;
    EXPECT_EQ(MenuBackgroundSurface->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (int y : {2, 297})
      for (int x : {2, 397}) out.push_back(reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch)[x]);
    MenuBackgroundSurface->UnlockRect();
    return out;
  };
  struct Case {
    const char* name;
    uint8_t post;
    uint16_t colour;
  };
  const Case cases[] = {{"render target", 0, 0x001F}, {"scene target", 1, 0x07E0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScenePostprocessing = c.post;
    CopyFrameToMenuBackground();
    for (uint16_t texel : corners()) EXPECT_EQ(texel, c.colour) << std::hex << texel;
  }
  SafeRelease(target);
  SafeRelease(backBuffer);
  SafeRelease(SceneTarget);
  SafeRelease(MenuBackgroundSurface);
  ScenePostprocessing = savedPost;
  ScreenWidth = savedW;
  ScreenHeight = savedH;
}

TEST(FixedFrameDevice, LostAndNotResetDevicesDrawNothing) {
  NullTestDevice null;
  ASSERT_EQ(null.OpenOnWindow(640, 480), D3D_OK);
  IDirect3DDevice9* device = null.device;
  SetEngineDevice(device, null.params);
  MenuState = 0;

  d3d9::SimulateDeviceState(device, D3DERR_DEVICELOST);
  EXPECT_EQ(RenderFrameFixed(), 0);
  EXPECT_EQ(d3d9::DeviceRecord(device).presents, 0);
  EXPECT_EQ(d3d9::DeviceRecord(device).resets, 0);

  d3d9::SimulateDeviceState(device, D3DERR_DEVICENOTRESET);
  EXPECT_EQ(RenderFrameFixed(), 0);
  EXPECT_EQ(d3d9::DeviceRecord(device).resets, 1);
  EXPECT_EQ(d3d9::DeviceRecord(device).presents, 0);
  EXPECT_TRUE(d3d9::DeviceRecord(device).clears.empty());

  // The next frame draws: the device is usable again after the reset.
  EXPECT_EQ(RenderFrameFixed(), 0);
  EXPECT_EQ(d3d9::DeviceRecord(device).presents, 1);
  EXPECT_FLOAT_EQ(cv::aspect, 640.0f / 480.0f);

  MenuState = 1;
  RenderDevice.device = nullptr;
  null.Close();
}

}  // namespace

namespace {

// On the recording null backend: the frame with post-processing on draws
// the overlay text through the shipped text pixel shader, the glow sources,
// the three down-sampling passes into their targets, and the glow's
// four-tap filters.
TEST(FixedFrameDevice, ShippedShadersAndGlowPassesRunInTheFrame) {
  NullTestDevice null;
  ASSERT_EQ(null.OpenOnWindow(640, 480), D3D_OK);
  IDirect3DDevice9* device = null.device;
  SetEngineDevice(device, null.params);
  testfiles::TempDir dir;
  char cwd[4096];
  const std::string oldDir = getcwd(cwd, sizeof cwd) ? cwd : ".";
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  CopyDemoShaders(dir.path());
  LoadShippedShaders();
  ASSERT_NE(PixelShaderTable[89], nullptr);
  ASSERT_NE(PostEffectSet.effects[0], nullptr);
  MainFont = new Font("font", 12, 0);
  ASSERT_EQ(MainFont->InitDeviceObjects(device), S_OK);
  ASSERT_EQ(MainFont->RestoreDeviceObjects(), S_OK);
  device->GetDepthStencilSurface(&MainDepthStencilSurface);
  device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &FrameBackBufferSurface);
  MenuState = 0;
  ScenePostprocessing = 1;
  ScreenFade.mode = 0;
  cv::fps = 1;
  d3d9::ClearDeviceRecord(device);

  ASSERT_EQ(RenderFrameFixed(), 0);
  const d3d9::CallRecord& record = d3d9::DeviceRecord(device);
  EXPECT_EQ(record.presents, 1);

  // The overlay's glyphs through the text shader.
  int textDraws = 0;
  for (const d3d9::DrawRecord& draw : record.draws)
    textDraws += draw.pixelShader == PixelShaderTable[89] && draw.vertexShader == nullptr && draw.textures[0];
  EXPECT_GT(textDraws, 0);

  // The glow sources: their target cleared (target only) to mid grey at
  // shader level 20.
  bool sourcesCleared = false;
  for (const d3d9::ClearCall& c : record.clears)
    sourcesCleared |= c.target == Level0(FixedGlowTextures[kFixedGlowSource]) && c.flags == D3DCLEAR_TARGET &&
                      c.color == 0x80808080u;
  EXPECT_TRUE(sourcesCleared);

  // The three down-sampling passes, in order: source, target, quad size.
  struct Pass {
    IDirect3DTexture9* source;
    IDirect3DTexture9* target;
    float width, height;
    bool blended;
  } passes[] = {{SceneTarget, FixedGlowHalf, 320, 240, true},
                {FixedGlowHalf, FixedGlowQuarter, 160, 120, false},
                {FixedGlowQuarter, FixedGlowTextures[kFixedGlowEighth], 80, 60, false}};
  size_t next = 0;
  for (const d3d9::DrawRecord& draw : record.draws) {
    if (next == 3 || draw.renderTarget != Level0(passes[next].target)) continue;
    const Pass& p = passes[next++];
    SCOPED_TRACE(next);
    EXPECT_EQ(draw.textures[0], p.source);
    EXPECT_EQ(draw.type, D3DPT_TRIANGLEFAN);
    EXPECT_EQ(draw.fvf, static_cast<DWORD>(D3DFVF_XYZRHW | D3DFVF_TEX1));
    EXPECT_EQ(draw.vertexShader, nullptr);
    EXPECT_EQ(draw.pixelShader, nullptr);
    EXPECT_EQ(draw.renderStates[D3DRS_ZFUNC], static_cast<DWORD>(D3DCMP_ALWAYS));
    EXPECT_EQ(draw.renderStates[D3DRS_ALPHABLENDENABLE], p.blended ? 1u : 0u);
    if (p.blended) {
      EXPECT_EQ(draw.renderStates[D3DRS_SRCBLEND], static_cast<DWORD>(D3DBLEND_SRCALPHA));
      EXPECT_EQ(draw.renderStates[D3DRS_DESTBLEND], static_cast<DWORD>(D3DBLEND_ZERO));
    }
    EXPECT_EQ(draw.stageStates[0][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_SELECTARG1));
    EXPECT_EQ(draw.samplerStates[0][D3DSAMP_MINFILTER], static_cast<DWORD>(D3DTEXF_LINEAR));
    EXPECT_EQ(draw.samplerStates[0][D3DSAMP_ADDRESSU], static_cast<DWORD>(D3DTADDRESS_CLAMP));
    ASSERT_EQ(draw.vertices.size(), 4 * sizeof(FixedGlowVertex));
    FixedGlowVertex v[4];
    std::memcpy(v, draw.vertices.data(), sizeof v);
    EXPECT_FLOAT_EQ(v[2].x, p.width);
    EXPECT_FLOAT_EQ(v[2].y, p.height);
    EXPECT_FLOAT_EQ(v[2].rhw, 0.5f);
    EXPECT_FLOAT_EQ(v[2].u, 1.0f);  // targets the size of the screen: s = t = 1
    EXPECT_FLOAT_EQ(v[0].x, 0.0f);
  }
  EXPECT_EQ(next, 3u);

  // The glow's filters after the down-sampling, in order: cross taps of the
  // eighth into its work target, diagonal taps back, the eighth halved into
  // the sixteenth, and the two filters over the sixteenth; fixed-function
  // stages, quads shifted by -0.9 over the picture (640 x 480: 80 x 60, then
  // 40 x 30 texels).
  struct Tap {
    IDirect3DTexture9* source;
    IDirect3DTexture9* target;
    DWORD combine;  // stages 1 to 3; 0 for the plain halving
    float right;
  } taps[] = {{FixedGlowTextures[kFixedGlowEighth], FixedGlowEighthWork, D3DTOP_ADD, 79.1f},
              {FixedGlowEighthWork, FixedGlowTextures[kFixedGlowEighth], D3DTOP_ADDSMOOTH, 79.1f},
              {FixedGlowTextures[kFixedGlowEighth], FixedGlowTextures[kFixedGlowSixteenth], 0, 40.0f},
              {FixedGlowTextures[kFixedGlowSixteenth], FixedGlowSixteenthWork, D3DTOP_ADD, 39.1f},
              {FixedGlowSixteenthWork, FixedGlowTextures[kFixedGlowSixteenth], D3DTOP_ADDSMOOTH, 39.1f}};
  size_t tap = 0;
  bool downsampled = false;
  for (const d3d9::DrawRecord& draw : record.draws) {
    downsampled |= draw.renderTarget == Level0(FixedGlowTextures[kFixedGlowEighth]) && draw.textures[0] == FixedGlowQuarter;
    if (!downsampled || tap == 5 || draw.renderTarget != Level0(taps[tap].target)) continue;
    const Tap& t = taps[tap++];
    SCOPED_TRACE(tap);
    EXPECT_EQ(draw.textures[0], t.source);
    EXPECT_EQ(draw.vertexShader, nullptr);
    EXPECT_EQ(draw.pixelShader, nullptr);
    EXPECT_EQ(draw.type, D3DPT_TRIANGLEFAN);
    if (t.combine) {
      EXPECT_EQ(draw.fvf, static_cast<DWORD>(D3DFVF_XYZRHW | D3DFVF_TEX4));
      for (int stage = 1; stage < 4; ++stage) {
        EXPECT_EQ(draw.textures[stage], t.source);
        EXPECT_EQ(draw.stageStates[stage][D3DTSS_COLOROP], t.combine);
        EXPECT_EQ(draw.stageStates[stage][D3DTSS_TEXCOORDINDEX], static_cast<DWORD>(stage));
      }
      EXPECT_EQ(draw.stageStates[4][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_MODULATE));
      EXPECT_EQ(draw.renderStates[D3DRS_TEXTUREFACTOR], 0x80808080u);
      ASSERT_EQ(draw.vertices.size(), 4 * sizeof(FixedGlowTapVertex));
      FixedGlowTapVertex v[4];
      std::memcpy(v, draw.vertices.data(), sizeof v);
      EXPECT_FLOAT_EQ(v[0].x, -0.9f);
      EXPECT_FLOAT_EQ(v[2].x, t.right);
    } else {
      ASSERT_EQ(draw.vertices.size(), 4 * sizeof(FixedGlowVertex));
      FixedGlowVertex v[4];
      std::memcpy(v, draw.vertices.data(), sizeof v);
      EXPECT_FLOAT_EQ(v[2].x, t.right);
      EXPECT_EQ(draw.stageStates[1][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_DISABLE));
    }
  }
  EXPECT_EQ(tap, 5u);

  ReleaseShippedShaders();
  EXPECT_EQ(chdir(oldDir.c_str()), 0);
  MenuState = 1;
  RenderDevice.device = nullptr;
  null.Close();
}

}  // namespace
