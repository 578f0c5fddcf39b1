/*
 * Defines the device record and the renderer's shared switches and counters, and applies the
 * configured texture filtering to the device.
 */
#include "device/RenderDevice.h"

#include "core/Config.h"

RenderDeviceRecord RenderDevice;
DWORD DefaultLockFlags = 0;
std::atomic<int32_t> DeviceObjectCount{0};
uint8_t BumpFireReady = 0;
uint8_t ModelNormalMapSwitch = 1;
std::atomic<int32_t> BenchmarkState{0};

void ApplyTextureFiltering() {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  // The setting affects minification on stages 0 and 1 only; stage 7 stays linear. A device reset
  // restores default sampler states, so the filters must be applied again afterwards.
  DWORD minFilter = TextureFiltering != 0 ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR;
  d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(0, D3DSAMP_MINFILTER, minFilter);
  d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(1, D3DSAMP_MINFILTER, minFilter);
  d->SetSamplerState(7, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(7, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(7, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
}
