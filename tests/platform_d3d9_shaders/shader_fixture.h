// A gl device on a hidden SDL window for the shader tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "GlTestDevice.h"

class GLShaderDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl.Open(64, 64, false)) GTEST_SKIP() << GlTestDevice::kNoGL;
    ASSERT_NE(device, nullptr);
  }
  void TearDown() override {
    gl.Close();
  }
  // The back buffer's pixel at (x, y), rows from the top.
  uint32_t Pixel(int x, int y) const { return gl.Pixel(x, y); }
  GlTestDevice gl;
  IDirect3DDevice9*& device = gl.device;
};
