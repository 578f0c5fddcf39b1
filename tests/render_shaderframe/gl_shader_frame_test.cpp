// The demo level drawn by the shader path's frame on gl, checked on
// read-back pixels: the floors show their baked light maps, and a closed
// zone portal around the second room hides that room until its game
// variable opens it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "../../tools/MeshWriter.h"
#include "DemoLevelGame.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/DeviceSetup.h"
#include "persons/ModelTable.h"
#include "platform/d3d9/d3d9_testing.h"
#include "render/CameraState.h"
#include "render/FixedFrame.h"
#include "render/DeferredEffects.h"
#include "render/ShadowMaps.h"
#include "render/Weather.h"
#include "render/WeatherDraw.h"
#include "render/EffectSets.h"
#include "render/MapBatches.h"
#include "render/MapCells.h"
#include "render/LevelPass.h"
#include "render/ShaderFrame.h"
#include "render/TextureTables.h"
#include "render/RenderSurfaces.h"
#include "render/WorldDraw.h"
#include "render/ZonePortals.h"
#include "world/LevelLoad.h"
#include "world/LevelMapFile.h"
#include "world/MapModels.h"
#include "world/LevelTrigger.h"
#include "world/SceneRecords.h"
#include "world/TriggerActions.h"

namespace {

class ShaderFrameDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!demo.Open(64, 48)) GTEST_SKIP() << GlTestDevice::kNoGL;
    ASSERT_NE(demo.device, nullptr);
    device = demo.device;
    ASSERT_TRUE(demo.WriteLevel({}));
    LoadLevel("levels/demo.txt", 1);
    DemoLevelGame::FrameStates();
  }
  void TearDown() override {
    ZonePortalRecords.clear();
    ClearGlobalFlags();
    demo.Close();
  }
  // One frame looking straight down at (x, z) of the floor from 300 above;
  // the pixel in the middle of the view.
  uint32_t FloorPixel(float x, float z) { return demo.FloorPixel(x, z); }
  // The rain's depth map alone: the deferred effect's depth techniques, the
  // shared depth surface of the off-screen passes and the weather's objects.
  void PrepareRainDepthMap() {
    ASSERT_TRUE(demo.game.CopyDemoShaders({"deffered.psh"}));
    LoadDeferredEffects();
    ASSERT_NE(DeferredEffectSet.effects[0], nullptr);
    CreateShadowMaps(device);
    InitRainVolume(16, 2000.0f);
    ASSERT_NE(Def_Rain.depthSurface, nullptr);
  }
  static void ReleaseRainDepthMap() {
    ReleaseRainVolume();
    ReleaseShadowMaps();
    ClearEffectSet(DeferredEffectSet);
  }

  DemoLevelGame demo;
  IDirect3DDevice9* device = nullptr;
};

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int s = 0; s < 24; s += 8) {
    const int d = int((a >> s) & 255) - int((b >> s) & 255);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

uint32_t Want(float x, float z) {
  const std::array<float, 3> light = compileddemo::BakedLight({x, 0.0f, z}, {0, 1, 0});
  uint32_t want = 0xFF000000u;
  for (int i = 0; i < 3; ++i) want |= uint32_t(std::min(1.0f, light[i]) * 255.0f) << (16 - 8 * i);
  return want;
}

int Brightness(uint32_t c) { return int((c >> 16) & 255) + int((c >> 8) & 255) + int(c & 255); }

// Through the shader path the floors show the light the baker computed
// there: bright under the lamps, dim in the unlit corners, never black;
// with the demo's scene effect file loaded the level goes through its
// light-mapped pass, without it through the plain level drawing.
TEST_F(ShaderFrameDemo, FloorsShowTheirBakedLightMaps) {
  ASSERT_EQ(LevelMaps[0].loaded, 1);
  for (bool shipped : {false, true}) {
  SCOPED_TRACE(shipped ? "shipped scene effect" : "no scene effect");
  if (shipped) {
    ASSERT_TRUE(demo.game.CopyDemoSceneEffect());
    LoadSceneEffects();
    ASSERT_TRUE(LevelPassAvailable());
    // The test folder has no texture files: the materials get a white one,
    // so that the pixels show the light maps alone, as without the effect.
    ASSERT_TRUE(demo.SolidMaterials(0xFFFFFFFFu));
  }
  const struct {
    const char* name;
    float x, z;
  } cases[] = {{"beside the warm lamp, out of its beam's shadow", -420, 200},
               {"under the cool lamp", 300, 350},
               {"first room's far corner", -460, 460},
               {"second room's near corner", 40, 40}};
  std::vector<int> brightness;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t pixel = FloorPixel(c.x, c.z);
    EXPECT_TRUE(Near(pixel, Want(c.x, c.z), 8)) << std::hex << pixel << " want " << Want(c.x, c.z);
    EXPECT_GT(Brightness(pixel), 3 * 0x30) << std::hex << pixel;
    brightness.push_back(Brightness(pixel));
  }
  EXPECT_GT(std::min(brightness[0], brightness[1]), std::max(brightness[2], brightness[3]) + 200);
  EXPECT_GT(MapBatchPrimitives(LevelMaps[0], 0) + MapBatchPrimitives(LevelMaps[0], 1), 0u);
  }
  demo.RestoreMaterials();
  ClearEffectSet(SceneEffectSet);
}

// A zone portal whose box holds the second room (x 0..500, z 0..500) with
// the condition "variable 5 at least 3": while it is closed the room's floor
// is not drawn (the frame's black shows through); setting the variable opens
// the portal and the room is drawn again, and stays drawn.
TEST_F(ShaderFrameDemo, ClosedZonePortalHidesTheRoomBehindIt) {
  ASSERT_EQ(LevelMaps[0].loaded, 1);
  ZonePortalRecords.assign(1, ZonePortalRecord());
  ZonePortalRecord& p = ZonePortalRecords[0];
  auto set = [&](size_t off, float x, float y, float z) {
    p.SetF32(off, x);
    p.SetF32(off + 4, y);
    p.SetF32(off + 8, z);
  };
  set(zoneportal::kPosition, 250, 0, 250);
  set(zoneportal::kCornerA, -255, -10, -255);
  set(zoneportal::kCornerB, 255, 450, 255);
  p.SetU8(zoneportal::kConditions, 2);
  p.SetI32(zoneportal::kConditions + 4, 5);
  p.SetI32(zoneportal::kConditions + 8, 3);
  BuildZonePortalBoxes();

  const uint32_t hidden = FloorPixel(300, 350);
  EXPECT_EQ(ClosedZonePortalCount(), 1);
  EXPECT_EQ(p.U8(zoneportal::kInView), 1);
  EXPECT_LT(Brightness(hidden), 3 * 0x10) << std::hex << hidden;
  // The first room, outside the box, is drawn as ever.
  const uint32_t firstRoom = FloorPixel(-420, 200);
  EXPECT_TRUE(Near(firstRoom, Want(-420, 200), 8)) << std::hex << firstRoom;
  EXPECT_EQ(p.U8(zoneportal::kInView), 0);  // the second room is out of this view

  GlobalFlags[5] = 3;
  const uint32_t shown = FloorPixel(300, 350);
  EXPECT_EQ(p.U8(zoneportal::kOpen), 1);
  EXPECT_TRUE(Near(shown, Want(300, 350), 8)) << std::hex << shown;
  GlobalFlags[5] = 0;
  EXPECT_TRUE(Near(FloorPixel(300, 350), Want(300, 350), 8));
}

// The rain's depth map read back: the depth it stores over a world point,
// and the point's own depth in the map's view.
class RainDepthReadBack {
 public:
  explicit RainDepthReadBack(IDirect3DDevice9* device) {
    if (device->CreateOffscreenPlainSurface(512, 512, D3DFMT_R32F, D3DPOOL_SYSTEMMEM, &plain_, nullptr) != D3D_OK ||
        device->GetRenderTargetData(Def_Rain.depthSurface, plain_) != D3D_OK)
      return;
    D3DLOCKED_RECT lr{};
    if (plain_->LockRect(&lr, nullptr, D3DLOCK_READONLY) != D3D_OK) return;
    texels_.resize(512u * 512u);
    for (size_t v = 0; v < 512; ++v)
      std::memcpy(&texels_[v * 512], static_cast<const uint8_t*>(lr.pBits) + v * size_t(lr.Pitch), 512 * 4);
    plain_->UnlockRect();
  }
  ~RainDepthReadBack() {
    if (plain_) plain_->Release();
  }
  bool read() const { return !texels_.empty(); }
  float Stored(float x, float y, float z, float* own) const {
    D3DXVECTOR4 s;
    const D3DXVECTOR3 p(x, y, z);
    D3DXVec3Transform(&s, &p, &Def_Rain.shadowTrans);
    *own = s.z / s.w;
    const int u = std::clamp(int(s.x / s.w * 512.0f), 0, 511), v = std::clamp(int(s.y / s.w * 512.0f), 0, 511);
    return texels_[size_t(v) * 512 + size_t(u)];
  }

 private:
  IDirect3DSurface9* plain_ = nullptr;
  std::vector<float> texels_;
};

// A box model written into the game folder and loaded, placed in the main
// map as a map model standing at (x, y, z) (its bottom there), half an edge
// `half` each way; the instance's index.
size_t PlaceBox(const GlGameFolder& game, float x, float y, float z, float half) {
  game.MakeFolders({"models"});
  EXPECT_TRUE(game.WriteFiles({{"models/rain_box.msh", meshwriter::Write(meshwriter::RigidBox(half, half))}}));
  const int32_t model = LoadModel("models/rain_box.msh", 0, 0, 0);
  EXPECT_GE(model, 0);
  LevelMap& map = LevelMaps[0];
  MapModelInstance m;
  m.stored.modelIndex = model;
  m.stored.enabled = 1;
  D3DXMATRIX world;
  D3DXMatrixTranslation(&world, x, y, z);
  std::memcpy(m.stored.world, &world, sizeof m.stored.world);
  const D3DXVECTOR3 centre(x, y + half, z), extent(half, half, half);
  for (int i = 0; i < 3; ++i) {
    m.stored.centre[i] = (&centre.x)[i];
    m.stored.halfExtent[i] = half;
  }
  m.stored.radius = D3DXVec3Length(&extent);
  m.worldMin = centre - extent;
  m.worldMax = centre + extent;
  map.mapModels.push_back(m);
  map.drawOrder.push_back(uint32_t(map.mapModels.size() - 1));
  map.mapModelCount = uint32_t(map.mapModels.size());
  return map.mapModels.size() - 1;
}

// The rain's depth map, seen from straight above the drop box's centre,
// holds the level's surfaces: over the floor the floor's own depth (the
// floor is open to the sky, a point below it is covered), beyond the
// level's edge the far value (open sky everywhere).
TEST_F(ShaderFrameDemo, RainDepthMapHoldsTheLevelSeenFromAbove) {
  ASSERT_NO_FATAL_FAILURE(PrepareRainDepthMap());
  Def_Rain.centre = D3DXVECTOR3(0, 0, 250);
  RenderRainDepthMap(Def_Rain);
  const RainDepthReadBack map(device);
  ASSERT_TRUE(map.read());
  float own = 0;
  for (const auto& [x, z] : {std::make_pair(-300.0f, 200.0f), std::make_pair(300.0f, 350.0f)}) {
    SCOPED_TRACE(testing::Message() << "floor at " << x << ", " << z);
    const float stored = map.Stored(x, 0.0f, z, &own);
    EXPECT_NEAR(stored, own, 0.002f);
    map.Stored(x, -50.0f, z, &own);
    EXPECT_GT(own, stored + 0.002f) << "under the floor: covered";
  }
  EXPECT_EQ(map.Stored(-1500.0f, 0.0f, 250.0f, &own), 1.0f) << "beyond the level: open sky";
  ReleaseRainDepthMap();
}

// The placed map models stand in the rain's depth map too: over a box on
// the floor the map holds the box's top, so the floor under it is covered
// (rain stops on the box); with the instance switched off the floor there
// is open again. The box's cell is not one the camera sees: the view from
// above does not go by the camera's cells.
TEST_F(ShaderFrameDemo, RainDepthMapHoldsPlacedMapModels) {
  ASSERT_NO_FATAL_FAILURE(PrepareRainDepthMap());
  const size_t box = PlaceBox(demo.game, -300.0f, 0.0f, 200.0f, 60.0f);
  LevelMaps[0].mapModels[box].mapCell = 0;
  MapCellVisible[0] = 0;
  const float eyeBefore[3] = {CameraState.eye[0], CameraState.eye[1], CameraState.eye[2]};
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "box on" : "box off");
    LevelMaps[0].mapModels[box].stored.enabled = enabled ? 1 : 0;
    Def_Rain.centre = D3DXVECTOR3(0, 0, 250);
    RenderRainDepthMap(Def_Rain);
    EXPECT_EQ(DepthPassMode, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(CameraState.eye[i], eyeBefore[i]) << "the camera is given back";
    const RainDepthReadBack map(device);
    ASSERT_TRUE(map.read());
    float own = 0;
    const float stored = map.Stored(-300.0f, 0.0f, 200.0f, &own);
    if (enabled) {
      EXPECT_GT(own, stored + 0.002f) << "the floor under the box is covered";
      float top = 0;
      const float storedTop = map.Stored(-300.0f, 120.0f, 200.0f, &top);
      EXPECT_NEAR(storedTop, top, 0.002f) << "the box's top is stored";
    } else {
      EXPECT_NEAR(stored, own, 0.002f) << "without the box the floor is open";
    }
    // Beside the box the floor stays open either way.
    EXPECT_NEAR(map.Stored(-420.0f, 0.0f, 200.0f, &own), own, 0.002f);
  }
  ReleaseRainDepthMap();
}

// One pixel of the lit colour (deferred buffer 3, half floats or 8-bit
// ARGB) as red, green and blue.
std::array<float, 3> LitColour(IDirect3DDevice9* device, UINT x, UINT y) {
  std::array<float, 3> out{-1, -1, -1};
  IDirect3DSurface9* source = nullptr;
  IDirect3DSurface9* copy = nullptr;
  if (!DeferredBuffers[3] || FAILED(DeferredBuffers[3]->GetSurfaceLevel(0, &source))) return out;
  D3DSURFACE_DESC desc{};
  source->GetDesc(&desc);
  D3DLOCKED_RECT lr{};
  if (SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                    nullptr)) &&
      SUCCEEDED(device->GetRenderTargetData(source, copy)) &&
      SUCCEEDED(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
    const uint8_t* row = static_cast<const uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch);
    if (desc.Format == D3DFMT_A16B16G16R16F) {
      uint16_t h[4];
      std::memcpy(h, row + size_t(x) * 8, 8);
      auto half = [](uint16_t v) {
        const int e = (v >> 10) & 31, m = v & 1023;
        const float f = e == 0 ? std::ldexp(float(m), -24) : std::ldexp(1.0f + float(m) / 1024.0f, e - 15);
        return (v & 0x8000) ? -f : f;
      };
      out = {half(h[0]), half(h[1]), half(h[2])};
    } else if (desc.Format == D3DFMT_A8R8G8B8) {
      uint32_t c;
      std::memcpy(&c, row + size_t(x) * 4, 4);
      out = {float((c >> 16) & 255) / 255.0f, float((c >> 8) & 255) / 255.0f, float(c & 255) / 255.0f};
    }
    copy->UnlockRect();
  }
  if (copy) copy->Release();
  source->Release();
  return out;
}

// The wet-surface pass in the rain level's frame: the lit colour of a floor
// open to the sky is darker with the rain than in the same frame dry, while
// a floor under a roof (a plate placed high above it, which the rain's depth
// map holds) keeps its colour. The frames look straight down from below the
// plate's height; the middle pixel of the lit colour is compared.
TEST_F(ShaderFrameDemo, WetSurfacesDarkenOnlyFloorsOpenToTheSky) {
  ASSERT_TRUE(demo.game.CopyDemoShaders({"shdrs.psh", "level.fxh", "grass.fxh", "deffered.psh", "effects.psh"}));
  ASSERT_TRUE(demo.CreateFrameObjects());
  LoadMiscEffects();
  ASSERT_NE(MiscEffectSet.effects[0], nullptr);
  ASSERT_NE(MiscEffectSet.effects[0]->GetTechniqueByName("WetSurface"), nullptr);
  ASSERT_TRUE(demo.SolidMaterials(0xFF808080u));
  const int32_t savedStencilBits = StencilBits;
  StencilBits = 8;  // as the start-up sets it for a depth surface with stencil
  const uint8_t savedDisableSun = cv::disable_sun;
  cv::disable_sun = 1;  // no lightning flash changes the light between the frames
  const WeatherHooks savedHooks = GetWeatherHooks();
  WeatherHooks hooks = savedHooks;
  hooks.renderDepthMap = RenderRainDepthMap;
  SetWeatherHooks(hooks);
  InitRainVolume(16, 2000.0f);
  ASSERT_NE(Def_Rain.depthSurface, nullptr);
  // The roof: a plate from 200 to 320 above the floor at (300, 350).
  PlaceBox(demo.game, 300.0f, 200.0f, 350.0f, 60.0f);

  const struct {
    const char* name;
    float x, z;
    bool open;
  } cases[] = {{"open floor", -300, 200, true}, {"floor under the roof", 300, 350, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const float eye[3] = {c.x, 150.0f, c.z}, target[3] = {c.x, 0.0f, c.z};
    WeatherMode = 0;
    Def_Rain.activeDrops = 0;
    demo.Frame(eye, target);
    const std::array<float, 3> dry = LitColour(device, 32, 24);
    WeatherMode = 1;
    demo.Frame(eye, target);
    const std::array<float, 3> wet = LitColour(device, 32, 24);
    ASSERT_GT(dry[0] + dry[1] + dry[2], 0.1f) << "the floor is drawn";
    for (int k = 0; k < 3; ++k) {
      if (c.open) {
        EXPECT_LT(wet[k], dry[k] * 0.8f) << "channel " << k << ": " << wet[k] << " dry " << dry[k];
      } else {
        EXPECT_NEAR(wet[k], dry[k], 0.01f) << "channel " << k;
      }
    }
  }
  EXPECT_EQ(Def_Rain.flashOn, 0);

  WeatherMode = 0;
  Def_Rain.activeDrops = 0;
  SetWeatherHooks(savedHooks);
  ReleaseRainVolume();
  cv::disable_sun = savedDisableSun;
  StencilBits = savedStencilBits;
  demo.RestoreMaterials();
}

}  // namespace
