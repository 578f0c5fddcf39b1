// Environment cubes drawn on gl: the demo level loaded on another thread
// queues its level object's cube; the main thread draws it, and the saved
// DDS faces show the floor below, the sky above and the wall towards +x;
// the reloaded cube record is DXT1. The debug snapshot is numbered past
// existing files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "../../tools/DemoLevel.h"
#include "../support/CompiledDemo.h"
#include "base/log/LogMgr.h"
#include "FrameTestDevice.h"
#include "TestFiles.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"

#include "game/Menu.h"
#include "core/LoopState.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/d3dx/d3dx_tex.h"
#include "platform/win32/window.h"
#include "scene/Capture.h"
#include "scene/FixedFrame.h"
#include "device/RenderDevice.h"
#include "device/TextureTables.h"
#include "device/CameraState.h"
#include "app/LevelLoad.h"
#include "world/LevelMapFile.h"
#include "world/NakModel.h"

namespace {

constexpr uint32_t kSky = 0xFF2040A0u;  // the clear colour

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int s = 0; s < 24; s += 8) {
    int d = static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

// A texel of an uncompressed 32-bit 256 x 256 one-level cube file (faces
// +X, -X, +Y, -Y, +Z, -Z one after the other behind the 128-byte header).
// The baked light of the demo floor at (x, 0, z) over the untextured (white)
// material, as a pixel.
uint32_t FloorAt(float x, float z) {
  const std::array<float, 3> light = compileddemo::BakedLight({x, 0.0f, z}, {0, 1, 0});
  uint32_t pixel = 0xFF000000u;
  for (int i = 0; i < 3; ++i) pixel |= uint32_t(std::min(1.0f, light[i]) * 255.0f) << (16 - 8 * i);
  return pixel;
}

// A lit level surface (floor or wall): at least the map's ambient light in
// every channel and not the sky.
bool LevelSurface(uint32_t texel) {
  for (int s = 0; s < 24; s += 8)
    if (((texel >> s) & 255) < 0x3C) return false;
  return !Near(texel, kSky, 8);
}

uint32_t CubeTexel(const std::string& dds, int face, int x, int y) {
  const size_t at = 128 + (size_t(face) * 256 * 256 + size_t(y) * 256 + size_t(x)) * 4;
  if (dds.size() < at + 4) return 0;
  uint32_t v;
  std::memcpy(&v, dds.data() + at, 4);
  return v | 0xFF000000u;
}

class CubeOnGl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl.Open(64, 48, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED))
      GTEST_SKIP() << GlTestDevice::kNoGL;
    ASSERT_NE(gl.device, nullptr);
    device = gl.device;
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    char cwd[4096];
    oldDir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    for (const char* f : {"maps", "levels", "saves", "sshoots"}) mkdir(f, 0755);
    log = std::make_unique<LogMgr>(dir.path() + "/scripts.html");
    ASSERT_TRUE(compileddemo::WriteDemoLevel(dir.path()));
    cv::deffered = 0;
    ScenePostprocessing = 0;
    LevelClearColour = kSky;
    ClearCubeTexRequests();
  }
  void TearDown() override {
    ClearCubeTexRequests();
    ReleaseLevelTextures();
    for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
    if (!oldDir.empty()) {
      EXPECT_EQ(chdir(oldDir.c_str()), 0);
    }
    log.reset();
    gl.Close();
    MenuState = 1;
  }
  // The demo scene with its first level object asking for a cube.
  void WriteCubeScene() {
    scenewriter::SceneFile scene = demolevel::Scene();
    scene.nakModels[0].U8(736, 1).U8(737, 1);
    const std::string bytes = scene.Write();
    ASSERT_TRUE(demolevel::WriteBytes(dir.path() + "/maps/demo.scn", bytes.data(), bytes.size()));
  }

  FrameTestDevice gl;
  IDirect3DDevice9* device = nullptr;  // gl.device
  testfiles::TempDir dir;
  std::string oldDir;
  std::unique_ptr<LogMgr> log;
};

TEST_F(CubeOnGl, LoadQueuesTheCubeAndTheMainThreadDrawsItIntoTheFileAndTheTable) {
  WriteCubeScene();
  std::thread loader([] { LoadLevel("levels/demo.txt", 1); });
  loader.join();
  ASSERT_EQ(LevelMaps[0].loaded, 1);
  ASSERT_GE(NakModels.rows.size(), 1u);
  ASSERT_EQ(PendingCubeTexRequests(), 1);
  struct stat st {};
  EXPECT_NE(stat("saves/cubetemp.dds", &st), 0) << "the load thread drew the cube";

  // Draw the cube in the second room, 150 above its floor, beside the wall's
  // doorway (z 200..300).
  NakModels.rows[0].boundsCentre[0] = 250.0f;
  NakModels.rows[0].boundsCentre[1] = 150.0f;
  NakModels.rows[0].boundsCentre[2] = 120.0f;
  ClearCubeTexRequests();
  RequestCubeTex(&NakModels, 0, NakModels.rows[0].boundsCentre);
  const float eyeBefore = CameraState.eye[1];
  EXPECT_EQ(RunCubeTexRequests(), 1);
  EXPECT_EQ(CameraState.eye[1], eyeBefore);  // the camera is put back
  const int32_t index = NakModels.rows[0].cubeTexture;
  ASSERT_GE(index, 0);

  const std::string dds = testfiles::ReadFile("saves/cubetemp.dds");
  ASSERT_EQ(dds.size(), 128u + 6u * 256u * 256u * 4u);
  EXPECT_EQ(dds.substr(0, 4), "DDS ");
  const int kPosX = 0, kNegX = 1, kPosY = 2, kNegY = 3;
  const uint32_t below = FloorAt(250.0f, 120.0f);
  EXPECT_TRUE(Near(CubeTexel(dds, kNegY, 128, 128), below, 6)) << std::hex << CubeTexel(dds, kNegY, 128, 128);
  EXPECT_TRUE(Near(CubeTexel(dds, kPosY, 128, 128), kSky, 1)) << std::hex << CubeTexel(dds, kPosY, 128, 128);
  // Towards -x the wall between the rooms (300 high, 250 away) fills the
  // face up to about row 51; the sky shows above it.
  EXPECT_TRUE(LevelSurface(CubeTexel(dds, kNegX, 128, 128))) << std::hex << CubeTexel(dds, kNegX, 128, 128);
  EXPECT_TRUE(LevelSurface(CubeTexel(dds, kNegX, 128, 64))) << std::hex << CubeTexel(dds, kNegX, 128, 64);
  EXPECT_TRUE(Near(CubeTexel(dds, kNegX, 128, 5), kSky, 1)) << std::hex << CubeTexel(dds, kNegX, 128, 5);
  // Towards +x: sky at eye height, the floor in the lowest rows.
  EXPECT_TRUE(Near(CubeTexel(dds, kPosX, 128, 128), kSky, 1)) << std::hex << CubeTexel(dds, kPosX, 128, 128);
  EXPECT_TRUE(LevelSurface(CubeTexel(dds, kPosX, 128, 250))) << std::hex << CubeTexel(dds, kPosX, 128, 250);

  IDirect3DCubeTexture9* cube = CubeTextureTable[index].texture;
  ASSERT_NE(cube, nullptr);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(cube->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Format, D3DFMT_DXT1);
  EXPECT_EQ(cube->GetLevelCount(), 1u);
  // The floor face decodes to the floor colour.
  IDirect3DSurface9* face = nullptr;
  IDirect3DSurface9* plain = nullptr;
  ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &face), D3D_OK);
  ASSERT_EQ(device->CreateOffscreenPlainSurface(256, 256, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &plain, nullptr),
            D3D_OK);
  EXPECT_EQ(D3DXLoadSurfaceFromSurface(plain, nullptr, nullptr, face, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(plain->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  uint32_t texel;
  std::memcpy(&texel, static_cast<const uint8_t*>(lr.pBits) + 128 * lr.Pitch + 128 * 4, 4);
  plain->UnlockRect();
  EXPECT_TRUE(Near(texel, below, 12)) << std::hex << texel;
  face->Release();
  plain->Release();
}

TEST_F(CubeOnGl, DebugSnapshotAtTheCameraSkipsExistingNumbers) {
  LoadLevel("levels/demo.txt", 1);
  ASSERT_EQ(LevelMaps[0].loaded, 1);
  testfiles::WriteFile("sshoots/cube000000.dds", "old");
  CubeSnapshotNumber = 0;
  CameraState.eye[0] = -250.0f;
  CameraState.eye[1] = 150.0f;
  CameraState.eye[2] = 250.0f;
  cv::fov = 60.0f;
  CaptureCubeMap();
  EXPECT_EQ(cv::fov, 60.0f);
  EXPECT_EQ(testfiles::ReadFile("sshoots/cube000000.dds"), "old");
  const std::string dds = testfiles::ReadFile("sshoots/cube000001.dds");
  ASSERT_EQ(dds.size(), 128u + 6u * 256u * 256u * 4u);
  EXPECT_TRUE(Near(CubeTexel(dds, 3, 128, 128), FloorAt(-250.0f, 250.0f), 6)) << std::hex << CubeTexel(dds, 3, 128, 128);
  EXPECT_TRUE(Near(CubeTexel(dds, 2, 128, 128), kSky, 1)) << std::hex << CubeTexel(dds, 2, 128, 128);
  EXPECT_EQ(CubeSnapshotNumber, 2);
}

}  // namespace
