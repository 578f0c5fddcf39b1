/*
 * Takes down and rebuilds the renderer's default-pool objects around a device reset or a level
 * load. The release and the restore run as a pair: the first drops fonts, surfaces, buffers and
 * targets, the second makes them again on the current device and puts the sampler defaults back.
 * Objects of higher layers are reached through a table of function pointers, which has to be
 * filled before either runs, since an empty entry is skipped without a word. The file also builds
 * the index buffer for lists of quads.
 */
#include "device/DeviceObjects.h"

#include "device/surfaces/SurfacesModelBuffer.h"
#include "core/DeviceSetup.h"
#include "base/log/StartupLog.h"
#include "device/Font.h"
#include "device/RenderDevice.h"
#include "device/surfaces/RenderSurfaces.h"
#include "device/surfaces/SurfacesEffects.h"
#include "device/surfaces/SurfacesShadows.h"

IDirect3DSurface9* MainDepthStencilSurface = nullptr;
IDirect3DSurface9* FrameBackBufferSurface = nullptr;
IDirect3DSurface9* BackBufferSurface2 = nullptr;
int32_t MapPositionBufferSize = 0;

namespace {

DeviceObjectSteps g_steps;

// The main font may also sit in the cache. It is visited first and skipped there, so the action
// runs on it once.
void ForEachFont(void (*action)(Font*)) {
  if (MainFont) action(MainFont);
  for (Font* font : FontCache)
    if (font && font != MainFont) action(font);
}

}  // namespace

// The whole table is replaced: a step left null in the argument is switched off even if it was set
// before.
void SetDeviceObjectSteps(const DeviceObjectSteps& steps) { g_steps = steps; }

const DeviceObjectSteps& GetDeviceObjectSteps() { return g_steps; }

void WriteDynamicLightIndices(uint16_t* indices, int quads) {
  for (int q = 0; q < quads; ++q) {
    // Quad 1 starts at vertex 4 and gives 4, 5, 6, 6, 5, 7. Indices fit 16 bits up to 16384 quads;
    // the 4000 used here end at vertex 15999.
    const uint16_t v = static_cast<uint16_t>(4 * q);
    uint16_t* i = indices + 6 * q;
    i[0] = v;
    i[1] = static_cast<uint16_t>(v + 1);
    i[2] = static_cast<uint16_t>(v + 2);
    i[3] = static_cast<uint16_t>(v + 2);
    i[4] = static_cast<uint16_t>(v + 1);
    i[5] = static_cast<uint16_t>(v + 3);
  }
}

IDirect3DIndexBuffer9* CreateDynamicLightIndexBuffer(IDirect3DDevice9* device) {
  if (!device) return nullptr;
  IDirect3DIndexBuffer9* buffer = nullptr;
  WriteStartupLog("CreateIndexBuffer DLight Start");
  // The size is 4000 quads x 6 indices x 2 bytes = 48000, exactly what the fill below writes.
  device->CreateIndexBuffer(kDynamicLightIndexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                            &buffer, nullptr);
  WriteStartupLog("CreateIndexBuffer DLight Ok");
  WriteStartupLog("Lock IndexBufDLight");
  void* data = nullptr;
  // Nothing is written through a failed lock.
  const bool locked = buffer && SUCCEEDED(buffer->Lock(0, 0, &data, 0)) && data;
  WriteStartupLog("Fill IndexBufDLight Start");
  if (locked) WriteDynamicLightIndices(static_cast<uint16_t*>(data), kDynamicLightQuads);
  WriteStartupLog("Fill IndexBufDLight Ok");
  WriteStartupLog("Unlock IndexBufDLight");
  if (locked) buffer->Unlock();
  return buffer;
}

void SetDefaultSamplerStates(IDirect3DDevice9* device) {
  if (!device) return;
  for (DWORD s = 0; s < 8; ++s) {
    device->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    // Stages 0-2 sample without mip levels, 3-7 take the nearest one. Only stages 1-4 are clamped
    // further down; the others keep their addressing mode.
    device->SetSamplerState(s, D3DSAMP_MIPFILTER, s < 3 ? D3DTEXF_NONE : D3DTEXF_POINT);
    if (s == 0) device->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, DeviceMaxAnisotropy);
    if (s >= 1 && s <= 4) {
      device->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
      device->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
  }
}

void ReleaseDynamicLightBuffers() {
  // 1. Occlusion queries of the main map's lights, drained first.
  RunDeviceObjectStep(g_steps.releaseMapLightQueries);

  // 2. Render-target model textures.
  ReleaseRenderTargetTextures();

  // 3. The device's surfaces, the model buffer, the sprite batches, the
  // post-processing and shadow objects.
  SafeRelease(BackBufferSurface2);
  SafeRelease(MainDepthStencilSurface);
  SafeRelease(FrameBackBufferSurface);
  SafeRelease(ModelVertexBuffer);
  ReleaseSpriteBatchBuffers();
  ShadowCasterBuffer::Release();
  ReleaseShadowMap();

  // 4. and 5. The main objects; the application set-up's default-pool
  // buffer goes too, or no reset could ever succeed.
  ReleaseMainObjects();
  RunDeviceObjectStep(g_steps.releaseProjectorSlabs);
  SafeRelease(QueryUvBuffer);
  RunDeviceObjectStep(g_steps.releaseDistortionTarget);
  RunDeviceObjectStep(g_steps.releaseZoomCaptureSurface);

  // 6. Fonts.
  ForEachFont([](Font* font) {
    // Invalidate comes before delete, the mirror of init and restore when the fonts are made
    // again.
    font->InvalidateDeviceObjects();
    font->DeleteDeviceObjects();
  });

  // 7. and 8. The map slots' index buffers and geometry buffer; the debug drawer.
  RunDeviceObjectStep(g_steps.releaseMapSlotIndexBuffers);
  // The step table holds the address of the owner's pointer, so the owner's own variable is
  // cleared, not a copy.
  if (g_steps.mapPortalVertexBuffer) SafeRelease(*g_steps.mapPortalVertexBuffer);
  RunDeviceObjectStep(g_steps.resetDebugDraw);
}

void CreateDynamicLightBuffers() {
  IDirect3DDevice9* device = RenderDevice.device;
  if (!device) return;

  // 1. Fonts.
  ForEachFont([](Font* font) {
    font->InitDeviceObjects(RenderDevice.device);
    font->RestoreDeviceObjects();
  });

  // 2. and 3. (with the set-up's default-pool buffer that the release took)
  CreateMainObjects();
  // Made only when missing, as the application set-up may have made it already. 96 bytes hold
  // eight positions of three floats.
  if (!QueryUvBuffer) {
    device->CreateVertexBuffer(96, static_cast<DWORD>(VertexBufferUsage), D3DFVF_XYZ, D3DPOOL_DEFAULT,
                               &QueryUvBuffer, nullptr);
    ++DeviceObjectCount;
  }
  InitRainVolume(6000, 2000);
  SnowBox::Init(16380, 2000);

  // 4. The device's depth-stencil surface and back buffer (kept twice).
  SafeRelease(MainDepthStencilSurface);
  // The getters below overwrite these pointers with newly counted references; the old ones must be
  // released first or they would leak and block the next reset.
  SafeRelease(BackBufferSurface2);
  SafeRelease(FrameBackBufferSurface);
  device->GetDepthStencilSurface(&MainDepthStencilSurface);
  // Asked for twice so that each variable owns a reference of its own and the two can be released
  // separately.
  device->GetRenderTarget(0, &BackBufferSurface2);
  device->GetRenderTarget(0, &FrameBackBufferSurface);

  // 5. The model vertex buffer.
  SafeRelease(ModelVertexBuffer);
  // A size of 0 means no model data was recorded; the pointer then stays null.
  if (ModelVertexBufferSize > 0)
    device->CreateVertexBuffer(static_cast<UINT>(ModelVertexBufferSize), static_cast<DWORD>(VertexBufferUsage),
                               0, D3DPOOL_DEFAULT, &ModelVertexBuffer, nullptr);

  // 6. Render-target model textures.
  RestoreRenderTargetTextures(device);

  // 7. and 8. The map slots' index buffers and the geometry buffer.
  RunDeviceObjectStep(g_steps.createMapSlotIndexBuffers);
  if (IDirect3DVertexBuffer9** portals = g_steps.mapPortalVertexBuffer) {
    SafeRelease(*portals);
    if (MapPositionBufferSize > 0)
      device->CreateVertexBuffer(static_cast<UINT>(MapPositionBufferSize), static_cast<DWORD>(VertexBufferUsage),
                                 D3DFVF_XYZ, D3DPOOL_DEFAULT, portals, nullptr);
  }

  // 9. and 10.
  SetDefaultSamplerStates(device);
  RunDeviceObjectStep(g_steps.loadDecalTextures);
}
