// An offscreen Direct3D device on the gl backend for tests: a hidden SDL
// window (SDL's offscreen driver, Mesa's llvmpipe) and a windowed device with
// an A8R8G8B8 back buffer, plus read-back of the presented pixels.
//
//   GlTestDevice gl;
//   if (!gl.Open(64, 48)) GTEST_SKIP() << GlTestDevice::kNoGL;
//   ASSERT_NE(gl.device, nullptr);
//   ... draw, Present ...
//   EXPECT_EQ(gl.Pixel(10, 10), 0xFFFF0000u);
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "TestPresentParams.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"

class GlTestDevice {
 public:
  static constexpr const char* kNoGL = "no OpenGL 3.3 core here";

  GlTestDevice() = default;
  GlTestDevice(const GlTestDevice&) = delete;
  GlTestDevice& operator=(const GlTestDevice&) = delete;
  ~GlTestDevice() { Close(); }

  // Direct3D on the gl backend and a hidden window of the given size, no
  // device yet. False when this machine has no OpenGL 3.3 core (skip the
  // test then); a window that cannot be made is a test failure (window stays
  // null).
  bool Start(UINT windowWidth, UINT windowHeight) {
    setenv("ENGINE_RENDERER", "gl", 1);
    started_ = true;
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) return false;
    window = SDL_CreateWindow("gl test device", 0, 0, static_cast<int>(windowWidth),
                              static_cast<int>(windowHeight), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
      ADD_FAILURE() << "no SDL window: " << SDL_GetError();
      return true;
    }
    hwnd = d3d9::RegisterTestWindow(window);
    return true;
  }

  // Windowed presentation parameters for the window: a width x height
  // A8R8G8B8 back buffer, with a D24S8 depth buffer when depth is set.
  D3DPRESENT_PARAMETERS Params(UINT width, UINT height, bool depth = true) const {
    return WindowedTestParams(width, height, hwnd, depth);
  }

  // Start, then a device on the window with Params(width, height, depth)
  // and the given behaviour flags. False when there is no OpenGL 3.3 core; a
  // device that cannot be made is a test failure (device stays null).
  bool Open(UINT width, UINT height, bool depth = true,
            DWORD behaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING) {
    if (!Start(width, height)) return false;
    if (!window) return true;
    params = Params(width, height, depth);
    const HRESULT hr = d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, behaviour, &params, &device);
    if (hr != D3D_OK) {
      ADD_FAILURE() << "CreateDevice failed: 0x" << std::hex << static_cast<unsigned long>(hr);
      device = nullptr;
    }
    return true;
  }

  // Releases the device (if any), Direct3D and the window.
  void Close() {
    SafeRelease(device);
    SafeRelease(d3d);
    if (window) {
      d3d9::UnregisterTestWindow(hwnd);
      SDL_DestroyWindow(window);
      window = nullptr;
      hwnd = nullptr;
    }
    if (started_) unsetenv("ENGINE_RENDERER");
    started_ = false;
  }

  // The back buffer as presented last (or drawn so far), top row first, as
  // 0xAARRGGBB values.
  bool ReadBack(std::vector<uint32_t>& pixels, UINT* width, UINT* height) const {
    return d3d9::ReadBackBuffer(device, pixels, width, height);
  }
  // One pixel of the back buffer, rows from the top; 0xDEADBEEF when nothing
  // can be read.
  uint32_t Pixel(int x, int y) const {
    std::vector<uint32_t> pixels;
    UINT w = 0, h = 0;
    if (!ReadBack(pixels, &w, &h) || x < 0 || y < 0 || static_cast<UINT>(x) >= w ||
        static_cast<UINT>(y) >= h)
      return 0xDEADBEEF;
    return pixels[static_cast<size_t>(y) * w + x];
  }

  // A managed A8R8G8B8 texture of one level holding the texels (rows from
  // the top); null with a test failure when it cannot be made.
  IDirect3DTexture9* Texture(UINT width, UINT height, const std::vector<uint32_t>& texels) const {
    IDirect3DTexture9* t = nullptr;
    D3DLOCKED_RECT lr;
    if (!device || texels.size() != static_cast<size_t>(width) * height ||
        device->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr) != D3D_OK ||
        t->LockRect(0, &lr, nullptr, 0) != D3D_OK) {
      ADD_FAILURE() << "no test texture";
      SafeRelease(t);
      return nullptr;
    }
    for (UINT y = 0; y < height; ++y)
      for (UINT x = 0; x < width; ++x)
        reinterpret_cast<uint32_t*>(static_cast<char*>(lr.pBits) + y * lr.Pitch)[x] = texels[y * width + x];
    t->UnlockRect(0);
    return t;
  }

  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  SDL_Window* window = nullptr;
  HWND hwnd = nullptr;
  D3DPRESENT_PARAMETERS params{};  // as Open passed them to CreateDevice

 private:
  bool started_ = false;
};
