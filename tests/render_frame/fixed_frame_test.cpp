// The fixed-function frame: its pure rules (letterbox band, far distance,
// fade steps, sprite-menu rectangles) and the demo level drawn on gl from a
// fixed camera, checked on read-back pixels.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "../../tools/DemoLevel.h"
#include "LUA/LogMgr.h"
#include "TestFiles.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/InitApp.h"
#include "game/FrameGame.h"
#include "game/Menu.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/win32/window.h"
#include "render/FixedFrame.h"
#include "render/FrameMapBatches.h"
#include "render/InitAppRender.h"
#include "render/SceneSetup.h"
#include "render/WorkerRender.h"
#include "world/LevelLoad.h"
#include "world/LevelMapFile.h"

namespace {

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
    setenv("ENGINE_RENDERER", "gl", 1);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) GTEST_SKIP() << "no OpenGL 3.3 core here";
    window = SDL_CreateWindow("demo frame", 0, 0, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    hwnd = d3d9::RegisterTestWindow(window);
    PresentParams = D3DPRESENT_PARAMETERS{};
    PresentParams.BackBufferWidth = 64;
    PresentParams.BackBufferHeight = 48;
    PresentParams.BackBufferFormat = D3DFMT_A8R8G8B8;
    PresentParams.BackBufferCount = 1;
    PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    PresentParams.hDeviceWindow = hwnd;
    PresentParams.Windowed = TRUE;
    PresentParams.EnableAutoDepthStencil = TRUE;
    PresentParams.AutoDepthStencilFormat = D3DFMT_D24S8;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &PresentParams,
                                &device),
              D3D_OK);
    RenderDevice.device = device;
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    ScreenWidth = 64;
    ScreenHeight = 48;

    char cwd[4096];
    oldDir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    mkdir("maps", 0755);
    mkdir("levels", 0755);
    log = std::make_unique<LogMgr>(dir.path() + "/scripts.html");
    ASSERT_TRUE(demolevel::WriteDemoLevel(dir.path()));
    LoadLevel("levels/demo.txt", 1);
  }
  void TearDown() override {
    for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
    if (!oldDir.empty()) EXPECT_EQ(chdir(oldDir.c_str()), 0);
    log.reset();
    RenderDevice.device = nullptr;
    SafeRelease(device);
    SafeRelease(d3d);
    if (window) {
      d3d9::UnregisterTestWindow(hwnd);
      SDL_DestroyWindow(window);
    }
    MenuState = 1;
    unsetenv("ENGINE_RENDERER");
  }
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }

  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  SDL_Window* window = nullptr;
  HWND hwnd = nullptr;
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
  cv::deffered = 0;
  MenuState = 0;
  ScenePostprocessing = 0;
  MapScreenState = 0;
  cv::wide = 0;
  cv::fov = 60.0f;
  LevelClearColour = 0xFF2040A0u;
  // Above the first room (x -500..0, z 0..500, floor at y 0) looking down
  // its middle towards the far wall: the floor fills the lower screen, the
  // sky (the clear colour) the upper corners beyond the walls.
  CameraState.eye[0] = -250.0f;
  CameraState.eye[1] = 150.0f;
  CameraState.eye[2] = -300.0f;
  CameraState.target[0] = -250.0f;
  CameraState.target[1] = 150.0f;
  CameraState.target[2] = 500.0f;
  ASSERT_EQ(RenderFrameFixed(), 0);
  EXPECT_GT(MapBatchPrimitives(LevelMaps[0], 0) + MapBatchPrimitives(LevelMaps[0], 1), 0u);
  ASSERT_TRUE(d3d9::ReadBackBuffer(device, pixels, &width, &height));
  ASSERT_EQ(width, 64u);
  // The floor: the map's ambient colour (16 per channel in the file, four
  // times that in the device) over the untextured white material.
  const uint32_t floor = 0xFF404040u;
  EXPECT_TRUE(Near(At(32, 44), floor, 2)) << std::hex << At(32, 44);
  EXPECT_TRUE(Near(At(20, 40), floor, 2)) << std::hex << At(20, 40);
  // Straight ahead at eye height: beyond the room, the clear colour.
  EXPECT_TRUE(Near(At(32, 2), LevelClearColour, 1)) << std::hex << At(32, 2);
}

}  // namespace

namespace {

// On the null backend: a lost device skips the frame; a device that needs a
// reset is reset within the frame and nothing is drawn; the next frame draws.
TEST(FixedFrameDevice, LostAndNotResetDevicesDrawNothing) {
  setenv("ENGINE_RENDERER", "null", 1);
  d3d9::SetNullAdapter(d3d9::DefaultNullAdapter());
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "fixed frame test";
  RegisterClassA(&wc);
  HWND window = CreateWindowA("fixed frame test", "frame", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
  PresentParams = D3DPRESENT_PARAMETERS{};
  PresentParams.Windowed = TRUE;
  PresentParams.BackBufferWidth = 640;
  PresentParams.BackBufferHeight = 480;
  PresentParams.BackBufferFormat = D3DFMT_X8R8G8B8;
  PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
  PresentParams.EnableAutoDepthStencil = TRUE;
  PresentParams.AutoDepthStencilFormat = D3DFMT_D24S8;
  PresentParams.hDeviceWindow = window;
  IDirect3DDevice9* device = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &PresentParams,
                              &device),
            D3D_OK);
  RenderDevice.device = device;
  ScreenWidth = 640;
  ScreenHeight = 480;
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
  device->Release();
  d3d->Release();
  DestroyWindow(window);
  unsetenv("ENGINE_RENDERER");
}

}  // namespace
