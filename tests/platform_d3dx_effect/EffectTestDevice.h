// A null-backend device for the effect tests.
#pragma once

#include <cstdlib>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"

class EffectTestDevice {
 public:
  EffectTestDevice() {
    setenv("ENGINE_RENDERER", "null", 1);
    d3d9::SetNullAdapter(d3d9::DefaultNullAdapter());
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = reinterpret_cast<HWND>(0x5152);
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    if (d3d_)
      d3d_->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                         &pp, &device_);
  }
  ~EffectTestDevice() {
    SafeRelease(device_);
    SafeRelease(d3d_);
    unsetenv("ENGINE_RENDERER");
  }
  IDirect3DDevice9* get() const { return device_; }

 private:
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
};
