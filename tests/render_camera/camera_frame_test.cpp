// The fixed frame's environment view and mirrors on the gl backend: a small
// level whose only wall stands behind the camera, a mirror in front of it and
// an environment map ahead, drawn and checked on read-back pixels.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "../../tools/DemoLevel.h"
#include "base/log/LogMgr.h"
#include "MapWriter.h"
#include "FrameTestDevice.h"
#include "TestFiles.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"

#include "game/Interface.h"
#include "game/Weapons.h"
#include "game/InterfaceFrame.h"
#include "game/save/SaveSlots.h"
#include "game/Menu.h"
#include "core/LoopState.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/win32/window.h"
#include "scene/FixedCamera.h"
#include "scene/FixedFrame.h"
#include "device/RenderDevice.h"
#include "device/surfaces/RenderSurfaces.h"
#include "device/CameraState.h"
#include "scene/WorldDraw.h"
#include "app/LevelLoad.h"
#include "world/LevelMapFile.h"
#include "world/TriggerActions.h"

namespace {

using Corners = std::array<std::array<float, 3>, 4>;

// A wall quad in the plane z = `z` spanning x and y, written in both windings
// so that it shows from either side and under either culling.
void AddWall(mapwriter::Node& n, float z, float x0, float x1, float y0, float y1) {
  for (int side = 0; side < 2; ++side) {
    const uint16_t first = static_cast<uint16_t>(n.positions.size());
    const float xa = side ? x1 : x0, xb = side ? x0 : x1;
    const float xs[4] = {xa, xb, xa, xb}, ys[4] = {y0, y0, y1, y1};
    for (int k = 0; k < 4; ++k) {
      n.positions.push_back({xs[k], ys[k], z});
      n.uvs.push_back({float(k & 1), float(k >> 1), float(k & 1), float(k >> 1)});
    }
    mapwriter::Polygon p;
    p.firstVertex = first;
    p.flags = 0x1;
    p.material = 0;
    p.normal = {0, 0, side ? 1.0f : -1.0f};  // towards the side the winding shows it to
    n.polygons.push_back(p);
  }
}

// A square wall of half size `halfSize` in the plane z = wallZ; `leftEdge`
// cuts it at that x (so that only its +x part remains).
// A floor quad at height y spanning x and z in both windings.
void AddFloor(mapwriter::Node& n, float y, float half) {
  for (int side = 0; side < 2; ++side) {
    const uint16_t first = static_cast<uint16_t>(n.positions.size());
    const float xa = side ? half : -half, xb = side ? -half : half;
    const float xs[4] = {xa, xb, xa, xb}, zs[4] = {-half, -half, half, half};
    for (int k = 0; k < 4; ++k) {
      n.positions.push_back({xs[k], y, zs[k]});
      n.uvs.push_back({float(k & 1), float(k >> 1), float(k & 1), float(k >> 1)});
    }
    mapwriter::Polygon p;
    p.firstVertex = first;
    p.flags = 0x1;
    p.material = 0;
    p.normal = {0, side ? -1.0f : 1.0f, 0};
    n.polygons.push_back(p);
  }
}

mapwriter::Map WallMap(float wallZ, float halfSize, const std::vector<Corners>& mirrors, float leftEdge = -1e9f) {
  mapwriter::Map m;
  m.min = {-halfSize, -halfSize, wallZ - 10};
  m.max = {halfSize, halfSize, wallZ + 10};
  mapwriter::Node n;
  n.min = m.min;
  n.max = m.max;
  AddWall(n, wallZ, leftEdge > -halfSize ? leftEdge : -halfSize, halfSize, -halfSize, halfSize);
  m.nodes.push_back(n);
  mapwriter::Page page;
  page.width = page.height = 4;
  page.texels = mapwriter::HdrTexels(std::vector<std::array<float, 3>>(16, {0.6f, 0.6f, 0.6f}));
  m.pages.push_back(page);
  mapwriter::Record material = mapwriter::MaterialRecord("textures/none.dds");
  material.Put<uint8_t>(258, 1);
  m.materials.push_back(material);
  m.lights.push_back(mapwriter::LightRecord(1, {0, 1000, 0}, {0, -1, 0}));
  for (const Corners& c : mirrors) m.mirrors.push_back(mapwriter::PortalRecord(c));
  return m;
}

// A 200 x 200 mirror in the plane z = 300; `facingCamera` chooses the corner
// order whose plane has the camera (at z 0) on its back side.
Corners MirrorCorners(bool facingCamera) {
  if (facingCamera) return {{{-100, 0, 300}, {100, 0, 300}, {100, 200, 300}, {-100, 200, 300}}};
  return {{{-100, 0, 300}, {-100, 200, 300}, {100, 200, 300}, {100, 0, 300}}};
}

class CameraFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl.Open(64, 48)) GTEST_SKIP() << GlTestDevice::kNoGL;
    ASSERT_NE(gl.device, nullptr);
    device = gl.device;
    ASSERT_EQ(device->CreateVertexBuffer(kMirrorQuadBufferBytes, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                         D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &MirrorQuadBuffer, nullptr),
              D3D_OK);
    char cwd[4096];
    oldDir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    mkdir("maps", 0755);
    mkdir("levels", 0755);
    log = std::make_unique<LogMgr>(dir.path() + "/scripts.html");
  }
  void TearDown() override {
    for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
    MapMirrors.clear();
    MapMirrorCount = 0;
    if (!oldDir.empty()) {
      EXPECT_EQ(chdir(oldDir.c_str()), 0);
    }
    log.reset();
    SafeRelease(MirrorQuadBuffer);
    gl.Close();
    MenuState = 1;
    Mirrors = 0;
  }

  // Writes the level (main map, optional environment map) and loads it.
  void Load(const mapwriter::Map& main, const mapwriter::Map* environment) {
    std::string text = "MAPD /maps/main.map\nMAPN /maps/main.map\nSCENED /maps/demo.scn\nAMBIENT 404040\nFOG 0\n";
    ASSERT_TRUE(Write("maps/main.map", mapwriter::WriteMap(main)));
    if (environment) {
      text += "ENVIRONMENT /maps/env.map\n";
      ASSERT_TRUE(Write("maps/env.map", mapwriter::WriteMap(*environment)));
    }
    const std::string scene = demolevel::Scene(0, 0, 0).Write();
    ASSERT_TRUE(demolevel::WriteBytes("maps/demo.scn", scene.data(), scene.size()));
    ASSERT_TRUE(demolevel::WriteBytes("levels/test.txt", text.data(), text.size()));
    LoadLevel("levels/test.txt", 1);
    ASSERT_EQ(LevelMaps[0].loaded, 1);
  }
  static bool Write(const char* name, const std::vector<uint8_t>& bytes) {
    return demolevel::WriteBytes(name, bytes.data(), bytes.size());
  }

  // One frame from `eye` towards `target` (by default from (0, 100, 0) towards +z).
  void Draw(D3DXVECTOR3 eye = D3DXVECTOR3(0, 100, 0), D3DXVECTOR3 target = D3DXVECTOR3(0, 100, 300)) {
    PlainFixedFrameStates();
    cv::fog = 0;
    ScreenFade = ScreenFadeState{};
    CameraPathActive = 0;
    VolumeCameraActive = 0;
    LevelClearColour = kClear;
    AimCamera(eye, target);
    ASSERT_EQ(RenderFrameFixed(), 0);
    ASSERT_TRUE(d3d9::ReadBackBuffer(device, pixels, &width, &height));
    ASSERT_EQ(width, 64u);
  }
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }

  static constexpr uint32_t kClear = 0xFF2040A0u;
  static constexpr uint32_t kWall = 0xFF999999u;  // the 0.6 grey of its light map over the white material
  FrameTestDevice gl;
  IDirect3DDevice9* device = nullptr;  // gl.device
  testfiles::TempDir dir;
  std::string oldDir;
  std::unique_ptr<LogMgr> log;
  std::vector<uint32_t> pixels;
  UINT width = 0, height = 0;
};

bool Near(uint32_t a, uint32_t b, int tolerance = 2) {
  for (int s = 0; s < 24; s += 8) {
    int d = static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

// The wall stands behind the camera: only a mirror can show it.
TEST_F(CameraFrame, MirrorShowsTheWallBehindTheCamera) {
  Load(WallMap(-400.0f, 1000.0f, {MirrorCorners(true)}), nullptr);
  ASSERT_EQ(MapMirrorCount, 1u);

  Mirrors = 1;
  Draw();
  // The mirror covers the screen's middle (x about 18..46, y about 11..38).
  EXPECT_TRUE(Near(At(32, 24), kWall)) << std::hex << At(32, 24);
  EXPECT_TRUE(Near(At(24, 20), kWall)) << std::hex << At(24, 20);
  // Outside the mirror the clip planes keep the reflection away.
  EXPECT_TRUE(Near(At(2, 2), kClear)) << std::hex << At(2, 2);
  EXPECT_TRUE(Near(At(61, 45), kClear)) << std::hex << At(61, 45);
  EXPECT_TRUE(Near(At(8, 24), kClear)) << std::hex << At(8, 24);
  EXPECT_EQ(MapMirrors[0].runtime90[kMirrorCulledByte], 0);

  // With reflections off only the mirror's depth is written.
  Mirrors = 0;
  Draw();
  EXPECT_TRUE(Near(At(32, 24), kClear)) << std::hex << At(32, 24);
}

// A wall behind the camera on its right (+x) shows on the mirror's right.
TEST_F(CameraFrame, MirrorKeepsLeftAndRight) {
  Load(WallMap(-400.0f, 1000.0f, {MirrorCorners(true)}, 0.0f), nullptr);
  Mirrors = 1;
  Draw();
  EXPECT_TRUE(Near(At(40, 24), kWall)) << std::hex << At(40, 24);
  EXPECT_TRUE(Near(At(24, 24), kClear)) << std::hex << At(24, 24);
}

TEST_F(CameraFrame, MirrorSeenFromItsFrontIsNotReflected) {
  Load(WallMap(-400.0f, 1000.0f, {MirrorCorners(false)}), nullptr);
  Mirrors = 1;
  Draw();
  EXPECT_EQ(MapMirrors[0].runtime90[kMirrorCulledByte], 1);
  EXPECT_TRUE(Near(At(32, 24), kClear)) << std::hex << At(32, 24);
}

// The environment map (a wall far ahead) shows where the main map, whose only
// wall is behind the camera, leaves the screen empty.
TEST_F(CameraFrame, EnvironmentMapFillsTheGaps) {
  const mapwriter::Map environment = WallMap(2000.0f, 5000.0f, {});
  Load(WallMap(-400.0f, 1000.0f, {}), &environment);
  ASSERT_EQ(LevelMaps[1].loaded, 1);
  Draw();
  EXPECT_TRUE(Near(At(32, 24), kWall)) << std::hex << At(32, 24);
  EXPECT_TRUE(Near(At(2, 2), kWall)) << std::hex << At(2, 2);

  LevelMaps[1].loaded = 0;
  Draw();
  EXPECT_TRUE(Near(At(32, 24), kClear)) << std::hex << At(32, 24);
}

// A playing camera path moves the eye to its key and ends after one frame.
// The level start's view looks straight down from (0, 1500, 0) at the origin:
// the view must stay a proper rotation and show the floor below, and the same
// holds for a view straight up at a ceiling.
TEST_F(CameraFrame, ViewStraightDownOrUpShowsTheLevel) {
  struct Case {
    const char* name;
    float floorY;
    D3DXVECTOR3 eye, target;
  };
  const Case cases[] = {
      {"down", 0.0f, D3DXVECTOR3(0, 1500, 0), D3DXVECTOR3(0, 0, 0)},
      {"up", 1500.0f, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1500, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mapwriter::Map m = WallMap(-400.0f, 10.0f, {});
    m.nodes[0].positions.clear();
    m.nodes[0].uvs.clear();
    m.nodes[0].polygons.clear();
    AddFloor(m.nodes[0], c.floorY, 3000.0f);
    m.min = m.nodes[0].min = {-3000, c.floorY - 10, -3000};
    m.max = m.nodes[0].max = {3000, c.floorY + 10, 3000};
    Load(m, nullptr);
    Draw(c.eye, c.target);
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) ASSERT_TRUE(std::isfinite(FrameViewMatrix.m[r][k]));
    EXPECT_NEAR(D3DXMatrixDeterminant(&FrameViewMatrix), 1.0f, 1e-3f);
    EXPECT_TRUE(Near(At(32, 24), kWall)) << std::hex << At(32, 24);
    EXPECT_TRUE(Near(At(4, 4), kWall)) << std::hex << At(4, 4);
    for (LevelMap& lm : LevelMaps) FreeLevelMapContents(lm);
  }
}

TEST_F(CameraFrame, CameraPathPlaysAndStops) {
  Load(WallMap(-400.0f, 1000.0f, {}), nullptr);
  CameraPath& path = CameraPaths[3];
  path = CameraPath{};
  path.keyCount = 2;
  path.positions = {D3DXVECTOR3(5, 60, 7), D3DXVECTOR3(15, 60, 7)};
  path.targets = path.positions;
  const float s = std::sqrt(0.5f);
  path.rotations = {D3DXQUATERNION(s, 0, 0, s), D3DXQUATERNION(s, 0, 0, s)};
  cv::deffered = 0;
  MenuState = 0;
  MapScreenState = 0;
  ScenePostprocessing = 0;
  CameraPathIndex = 3;
  CameraPathPaused = 0;
  CameraPathActive = 1;
  ASSERT_EQ(RenderFrameFixed(), 0);
  EXPECT_EQ(CameraPathActive.load(), 0);
  EXPECT_FLOAT_EQ(path.playbackTime, 0.0f);
  EXPECT_NEAR(CameraState.eye[1], 60.0f, 1e-4f);
  EXPECT_NEAR(CameraState.target[2] - CameraState.eye[2], 1.0f, 1e-4f);  // looking along +z
  EXPECT_NEAR(AimRayDirection[2], 1.0f, 1e-4f);
  EXPECT_NEAR(AimRayOrigin[1], 60.0f, 1e-4f);
  path = CameraPath{};
}

}  // namespace
