// A device on the null (recording) backend for tests and benchmarks: the
// adapter set, Direct3D made and a windowed device on a made-up window handle
// (or a real window of the window layer when the code under test needs one).
// No test framework here, so benchmarks can use it too: Open returns the
// result for the caller to check.
//
//   NullTestDevice null;
//   ASSERT_EQ(null.Open(NullTestDevice::Params(640, 480)), D3D_OK);
//   ... null.device ...
#pragma once

#include <cstdlib>

#include "TestPresentParams.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/win32/window.h"

class NullTestDevice {
 public:
  NullTestDevice() = default;
  NullTestDevice(const NullTestDevice&) = delete;
  NullTestDevice& operator=(const NullTestDevice&) = delete;
  ~NullTestDevice() { Close(); }

  static HWND FakeWindow() { return reinterpret_cast<HWND>(0x1234); }

  // WindowedTestParams, on the made-up window unless one is given.
  static D3DPRESENT_PARAMETERS Params(UINT width, UINT height, bool depth = true, HWND window = FakeWindow(),
                                      D3DFORMAT format = D3DFMT_A8R8G8B8) {
    return WindowedTestParams(width, height, window, depth, format);
  }

  // Selects the null backend with `adapter`, makes Direct3D and a device with
  // `pp` (kept in params as CreateDevice left them). E_FAIL when there is no
  // Direct3D, else what CreateDevice returned.
  HRESULT Open(const D3DPRESENT_PARAMETERS& pp, DWORD behaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING,
               const d3d9::AdapterDesc& adapter = d3d9::DefaultNullAdapter()) {
    setenv("ENGINE_RENDERER", "null", 1);
    started_ = true;
    d3d9::SetNullAdapter(adapter);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) return E_FAIL;
    params = pp;
    const HRESULT hr = d3d->CreateDevice(0, D3DDEVTYPE_HAL, params.hDeviceWindow, behaviour, &params, &device);
    if (hr != D3D_OK) device = nullptr;
    return hr;
  }

  // Open on a real hidden window of the window layer, width x height, with
  // an X8R8G8B8 back buffer and a depth buffer. E_FAIL when the window
  // cannot be made.
  HRESULT OpenOnWindow(UINT width, UINT height) {
    // A test or benchmark window needs no display: the headless driver is
    // chosen explicitly (the window layer takes none on its own).
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "null test device";
    RegisterClassA(&wc);
    window = CreateWindowA("null test device", "test", 0, 0, 0, static_cast<int>(width), static_cast<int>(height),
                           nullptr, nullptr, nullptr, nullptr);
    if (!window) return E_FAIL;
    return Open(Params(width, height, true, window, D3DFMT_X8R8G8B8));
  }

  // Releases the device, Direct3D and the window (if any).
  void Close() {
    SafeRelease(device);
    SafeRelease(d3d);
    if (window) DestroyWindow(window);
    window = nullptr;
    if (started_) unsetenv("ENGINE_RENDERER");
    started_ = false;
  }

  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  HWND window = nullptr;           // made by OpenOnWindow
  D3DPRESENT_PARAMETERS params{};  // as CreateDevice left them

 private:
  bool started_ = false;
};
