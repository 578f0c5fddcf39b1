// A gl device on a hidden SDL window for the shader tests.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"

class GLShaderDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ENGINE_RENDERER", "gl", 1);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) GTEST_SKIP() << "no OpenGL 3.3 core here";
    window = SDL_CreateWindow("shader test", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    hwnd = d3d9::RegisterTestWindow(window);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = hwnd;
    pp.Windowed = TRUE;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                &device),
              D3D_OK);
  }
  void TearDown() override {
    SafeRelease(device);
    SafeRelease(d3d);
    if (window) {
      d3d9::UnregisterTestWindow(hwnd);
      SDL_DestroyWindow(window);
    }
    unsetenv("ENGINE_RENDERER");
  }
  // The back buffer's pixel at (x, y), rows from the top.
  uint32_t Pixel(int x, int y) {
    std::vector<uint32_t> pixels;
    UINT w = 0, h = 0;
    if (!d3d9::ReadBackBuffer(device, pixels, &w, &h)) return 0xDEADBEEF;
    return pixels[static_cast<size_t>(y) * w + x];
  }
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  SDL_Window* window = nullptr;
  HWND hwnd = nullptr;
};
