#include <gtest/gtest.h>

#include <cstdlib>

#include "NullTestDevice.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/win32/window.h"
#include "core/Config.h"
#include "game/Menu.h"
#include "core/LoopState.h"
#include "device/RenderDevice.h"
#include "scene/SceneRender.h"

using namespace d3d9;

// In play each frame clears to the level's clear colour and presents (the
// shader path draws through the fixed-function frame for now); a lost device
// draws nothing.
TEST(Frame, ClearsAndPresentsUnlessTheDeviceIsLost) {
  NullTestDevice null;
  ASSERT_EQ(null.OpenOnWindow(640, 480), D3D_OK);
  IDirect3DDevice9* device = null.device;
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
  null.Close();
}
