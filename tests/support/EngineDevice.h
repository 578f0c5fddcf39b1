// Makes a test's device the engine's own: RenderDevice.device, PresentParams
// as the device was made, and the screen the size of its back buffer.
#pragma once

#include "core/Config.h"
#include "core/DeviceSetup.h"
#include "platform/d3d9/d3d9.h"
#include "device/RenderDevice.h"

inline void SetEngineDevice(IDirect3DDevice9* device, const D3DPRESENT_PARAMETERS& params) {
  PresentParams = params;
  RenderDevice.device = device;
  ScreenWidth = static_cast<float>(params.BackBufferWidth);
  ScreenHeight = static_cast<float>(params.BackBufferHeight);
}
