/*
 * Manages the device objects of the shadow code: one static caster buffer in a global, and a
 * shadow map allocated on the heap. Both release functions clear what they free, so they can be
 * called repeatedly.
 */
#include "device/surfaces/SurfacesShadows.h"

#include "device/RenderDevice.h"

ShadowCasterBuffer ShadowCasters;
ShadowMapObject* ShadowMap = nullptr;

void ShadowCasterBuffer::Create() {
  ShadowCasterBuffer& c = ShadowCasters;
  IDirect3DDevice9* device = RenderDevice.device;
  SafeRelease(c.buffer);
  if (!device) return;
  device->CreateVertexBuffer(kShadowCasterBufferBytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &c.buffer,
                             nullptr);
  void* data = nullptr;
  if (c.buffer && SUCCEEDED(c.buffer->Lock(0, 0, &data, 0)) && data) {
    static const float corners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    float* v = static_cast<float*>(data);
    // Each vertex carries its quad's index beside the corner: 512 quads x 4 vertices x 12 bytes
    // fill the 24576 bytes exactly, with indices 0 to 511.
    for (int q = 0; q < kShadowCasterQuads; ++q)
      for (const auto& corner : corners) {
        *v++ = static_cast<float>(q);
        *v++ = corner[0];
        *v++ = corner[1];
      }
    c.buffer->Unlock();
  }
  c.vertexCount = 4 * kShadowCasterQuads;
  c.ready = 1;
  c.ready2 = 1;
}

void ShadowCasterBuffer::Release() {
  SafeRelease(ShadowCasters.buffer);
  ShadowCasters.ready = 0;
  ShadowCasters.ready2 = 0;
}

void ReleaseShadowMap() {
  if (!ShadowMap) return;
  SafeRelease(ShadowMap->depthSurface);
  SafeRelease(ShadowMap->surface);
  SafeRelease(ShadowMap->texture);
  delete ShadowMap;
  ShadowMap = nullptr;
}

