#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/win32/window.h"
#include "core/Config.h"
#include "game/Menu.h"
#include "render/InitAppRender.h"
#include "render/SceneRender.h"

using namespace d3d9;

// In play each frame clears to the level's clear colour and presents (the
// shader path draws through the fixed-function frame for now); a lost device
// draws nothing.
TEST(Frame, ClearsAndPresentsUnlessTheDeviceIsLost) {
  setenv("ENGINE_RENDERER", "null", 1);
  SetNullAdapter(DefaultNullAdapter());
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "frame test";
  RegisterClassA(&wc);
  HWND window = CreateWindowA("frame test", "frame", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  D3DPRESENT_PARAMETERS pp = {};
  pp.Windowed = TRUE;
  pp.BackBufferWidth = 640;
  pp.BackBufferHeight = 480;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D24S8;
  pp.hDeviceWindow = window;
  IDirect3DDevice9* device = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
            D3D_OK);
  RenderDevice.device = device;
  const int32_t menu = MenuState.load();
  MenuState = 0;
  // The plain frame: with post-processing the fixed frame also clears its
  // glow targets.
  const int32_t post = ScenePostprocessing;
  ScenePostprocessing = 0;

  RenderFrame();
  RenderFrameFixed();
  EXPECT_EQ(DeviceRecord(device).presents, 2);
  // Each frame clears the target once; the environment view adds a depth clear.
  std::vector<ClearCall> targetClears;
  for (const ClearCall& c : DeviceRecord(device).clears)
    if (c.flags & D3DCLEAR_TARGET) targetClears.push_back(c);
  ASSERT_EQ(targetClears.size(), 2u);
  EXPECT_EQ(targetClears[0].color, D3DCOLOR_XRGB(0, 0, 0));

  SimulateDeviceState(device, D3DERR_DEVICELOST);
  RenderFrame();
  EXPECT_EQ(DeviceRecord(device).presents, 2);

  MenuState = menu;
  ScenePostprocessing = post;
  RenderDevice.device = nullptr;
  device->Release();
  d3d->Release();
  DestroyWindow(window);
}
