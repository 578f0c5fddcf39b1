/*
 * Makes and fills the quad that the HDR chain draws across its target, and releases the
 * sprite-batch buffers. CreateGlowQuadBuffer reads CopyUMax and CopyVMax, so ComputeCopyTexSize
 * has to run before it. It frees the old buffer first, so it can be called again after a device
 * reset.
 */
#include "device/surfaces/SurfacesEffects.h"

#include "platform/win32/window.h"
#include "device/RenderDevice.h"
#include "device/surfaces/RenderSurfaces.h"

namespace {
constexpr UINT kMbSetForeground = 0x00010000;
}  // namespace

IDirect3DVertexBuffer9* GlowQuadBuffer = nullptr;
IDirect3DVertexBuffer9* SpriteBatchBuffers[kSpriteBatchCount] = {};

void CreateGlowQuadBuffer(float width, float height) {
  IDirect3DDevice9* device = RenderDevice.device;
  SafeRelease(GlowQuadBuffer);
  if (!device) return;
  if (FAILED(device->CreateVertexBuffer(kGlowQuadBufferBytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                        &GlowQuadBuffer, nullptr)) ||
      !GlowQuadBuffer)
    return;
  void* data = nullptr;
  if (FAILED(GlowQuadBuffer->Lock(0, 0, &data, 0)) || !data) {
    MessageBoxA(nullptr, "Couldn't lock quad buffer!", "ERROR", MB_TOPMOST | kMbSetForeground);
    return;
  }
  // Half a texel is added because Direct3D 9 puts pixel centres on whole coordinates and texel
  // centres on halves. A width of 1024 gives du = 0.5 / 1024, about 0.00049.
  const float s = CopyUMax, t = CopyVMax;
  const float du = 0.5f / width, dv = 0.5f / height;
  const float quad[4][5] = {
      {-1.0f, -1.0f, 0.0f, 0.0f + du, t + dv},
      {-1.0f, 1.0f, 0.0f, 0.0f + du, 0.0f + dv},
      {1.0f, 1.0f, 0.0f, s + du, 0.0f + dv},
      {1.0f, -1.0f, 0.0f, s + du, t + dv},
  };
  float* v = static_cast<float*>(data);
  for (const auto& vertex : quad)
    for (float f : vertex) *v++ = f;
  GlowQuadBuffer->Unlock();
}

void ReleaseSpriteBatchBuffers() {
  for (IDirect3DVertexBuffer9*& buffer : SpriteBatchBuffers) SafeRelease(buffer);
}

// Rain, snow and decals come with the visual effects.
void InitRainVolume(int, int) {}
void SnowBox::Init(int, int) {}
