// A gl device on a hidden SDL window for the shader tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/d3dx/d3dx_shader_asm.h"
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

// The tokens of an assembled shader (empty, with a test failure, when it
// does not assemble).
inline std::vector<DWORD> Assemble(const char* text) {
  ID3DXBuffer* shader = nullptr;
  ID3DXBuffer* errors = nullptr;
  HRESULT hr = D3DXAssembleShader(text, static_cast<UINT>(std::strlen(text)), nullptr, nullptr, 0,
                                  &shader, &errors);
  EXPECT_EQ(hr, D3D_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
  std::vector<DWORD> tokens;
  if (shader) {
    const DWORD* p = static_cast<const DWORD*>(shader->GetBufferPointer());
    tokens.assign(p, p + shader->GetBufferSize() / 4);
    shader->Release();
  }
  if (errors) errors->Release();
  return tokens;
}
