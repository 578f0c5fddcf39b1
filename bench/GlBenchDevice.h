// A device on the gl backend in a hidden window for the benchmarks that
// draw (SDL's offscreen driver, Mesa's llvmpipe).
#pragma once

#include <SDL.h>

#include <cstdlib>

#include "../tests/support/TestPresentParams.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"

// A device on the gl backend in a hidden window; no device where the
// machine has no OpenGL 3.3 core.
struct GlBenchDevice {
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  SDL_Window* window = nullptr;
  HWND hwnd = nullptr;
  D3DPRESENT_PARAMETERS params{};
  void (*finish)() = nullptr;

  bool Open(UINT width, UINT height) {
    setenv("ENGINE_RENDERER", "gl", 1);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) return false;
    window = SDL_CreateWindow("bench", 0, 0, int(width), int(height), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return false;
    hwnd = d3d9::RegisterTestWindow(window);
    params = WindowedTestParams(width, height, hwnd);
    if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device) != D3D_OK)
      device = nullptr;
    finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    return device != nullptr;
  }
  ~GlBenchDevice() {
    SafeRelease(device);
    SafeRelease(d3d);
    if (window) {
      d3d9::UnregisterTestWindow(hwnd);
      SDL_DestroyWindow(window);
    }
    unsetenv("ENGINE_RENDERER");
  }
};
