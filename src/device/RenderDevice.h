// The Direct3D object and device with what the renderer keeps beside them,
// and the creation of the main render objects.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/d3d9/d3d9.h"

// The Direct3D object and device and what the renderer keeps with them.
struct RenderDeviceRecord {
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  // The device's multisample type (0 when multisampling is off).
  D3DMULTISAMPLE_TYPE multiSampleType = D3DMULTISAMPLE_NONE;
};
extern RenderDeviceRecord RenderDevice;

// Lock flags of the default (dynamic) vertex buffers: D3DLOCK_DISCARD with
// hardware vertex processing, else 0.
extern DWORD DefaultLockFlags;
// Device objects created so far (the renderer's statistics).
extern std::atomic<int32_t> DeviceObjectCount;
// The fire effect's bump texture was made.
extern uint8_t BumpFireReady;
// Models use normal maps (cleared without hardware transform and lighting).
extern uint8_t ModelNormalMapSwitch;
// 0 no benchmark, 1 starting, 2 measuring.
extern std::atomic<int32_t> BenchmarkState;

// Creates the renderer's main objects (buffers and render targets).
void CreateMainObjects();
// Creates the fire effect's bump texture; true when it was made.
bool CreateBumpFire();
// Sets the sampler filters of the first stages from the configured filtering.
void ApplyTextureFiltering();
