// Releasing and making again everything the renderer keeps in the default
// pool. A device reset needs every default-pool object released first; the
// frame paths release around a reset, the level start around a level load,
// and the shutdown releases before the device goes.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

// The device's surfaces the restore keeps: the main depth-stencil surface,
// the frame's back-buffer surface and a second back-buffer reference (the
// one the application set-up reads).
extern IDirect3DSurface9* MainDepthStencilSurface;
extern IDirect3DSurface9* FrameBackBufferSurface;
extern IDirect3DSurface9* BackBufferSurface2;

// The size in bytes of the map-geometry vertex buffer (positions only: the
// main map's portal quads, MapPortalVertexBuffer of the map reader), which the
// level map loader records (0: none).
extern int32_t MapPositionBufferSize;

// The dynamic-light index buffer of a map slot: 4000 quads of six 16-bit
// indices (v, v + 1, v + 2, v + 2, v + 1, v + 3 with v = 4q).
constexpr UINT kDynamicLightIndexBytes = 48000;
constexpr int kDynamicLightQuads = 4000;
void WriteDynamicLightIndices(uint16_t* indices, int quads);
// Creates and fills a dynamic-light index buffer (write-only, default pool)
// with the start-up log lines around each step; null when it cannot be made.
// A failed lock leaves the buffer unfilled.
IDirect3DIndexBuffer9* CreateDynamicLightIndexBuffer(IDirect3DDevice9* device);

// Sampler defaults of the eight stages after a restore.
void SetDefaultSamplerStates(IDirect3DDevice9* device);

// Releases every default-pool object the renderer holds; every slot is null
// afterwards. Safe to call again.
void ReleaseDynamicLightBuffers();
// Makes them all again for the current device.
void CreateDynamicLightBuffers();

// The default-pool objects of the subsystems above the device layer (the
// level map's slots and light queries, projector slabs, the distortion and
// zoom targets, decal textures, shadow maps, deferred buffers, particle
// objects, the debug drawer): the release and the restore below and the main
// objects' reach them through these steps, filled by the application at
// start-up. An empty step is skipped.
struct DeviceObjectSteps {
  void (*releaseMapLightQueries)() = nullptr;
  void (*releaseMapSlotIndexBuffers)() = nullptr;
  void (*createMapSlotIndexBuffers)() = nullptr;
  // The map reader's position buffer (MapPositionBufferSize bytes).
  IDirect3DVertexBuffer9** mapPortalVertexBuffer = nullptr;
  void (*releaseProjectorSlabs)() = nullptr;
  void (*releaseDistortionTarget)() = nullptr;
  void (*releaseZoomCaptureSurface)() = nullptr;
  void (*resetDebugDraw)() = nullptr;
  void (*loadDecalTextures)() = nullptr;
  void (*createShadowMaps)(IDirect3DDevice9* device) = nullptr;
  void (*releaseShadowMaps)() = nullptr;
  void (*createDeferredBuffers)() = nullptr;
  void (*releaseDeferredBuffers)() = nullptr;
  void (*releaseParticleObjects)() = nullptr;
};
void SetDeviceObjectSteps(const DeviceObjectSteps& steps);
const DeviceObjectSteps& GetDeviceObjectSteps();
// Runs a step when it is set.
inline void RunDeviceObjectStep(void (*step)()) {
  if (step) step();
}
