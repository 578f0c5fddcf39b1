/*
 * Carries out the debug queues' drawing on the render device. BeginLines sets the state shared by
 * a batch and must come before its DrawLine calls, which change only the colour and send two
 * points.
 */
#include "device/DebugQueuesDraw.h"

#include "device/Font.h"
#include "device/RenderDevice.h"

void DeviceDebugQueueRenderer::GetProjection(D3DVIEWPORT9* viewport, D3DXMATRIX* view,
                                             D3DXMATRIX* projection, D3DXMATRIX* world) {
  // The matrices are valid even without a device; the viewport is then left untouched.
  D3DXMatrixIdentity(view);
  D3DXMatrixIdentity(projection);
  D3DXMatrixIdentity(world);
  IDirect3DDevice9* device = RenderDevice.device;
  if (!device) return;
  device->GetViewport(viewport);
  device->GetTransform(D3DTS_VIEW, view);
  device->GetTransform(D3DTS_PROJECTION, projection);
}

void DeviceDebugQueueRenderer::DrawText(float x, float y, DWORD colour, const std::string& text) {
  if (Font* font = MainFont) font->DrawText(x, y, colour, text.c_str(), 0);
}

void DeviceDebugQueueRenderer::BeginLines() {
  IDirect3DDevice9* device = RenderDevice.device;
  if (!device) return;
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  device->SetTransform(D3DTS_WORLD, &identity);
  device->SetVertexShader(nullptr);
  device->SetPixelShader(nullptr);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  // The vertices hold positions only, so the colour comes from the texture factor that DrawLine
  // sets for each line.
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  device->SetFVF(D3DFVF_XYZ);
}

void DeviceDebugQueueRenderer::DrawLine(const DebugLine& line) {
  IDirect3DDevice9* device = RenderDevice.device;
  if (!device) return;
  const float points[6] = {line.from.x, line.from.y, line.from.z, line.to.x, line.to.y, line.to.z};
  device->SetRenderState(D3DRS_TEXTUREFACTOR, line.colour);
  // One line is two vertices of three floats, a stride of 12 bytes.
  device->DrawPrimitiveUP(D3DPT_LINELIST, 1, points, 3 * sizeof(float));
}

DebugQueueRenderer* GetDeviceDebugQueueRenderer() {
  // Built on the first call and shared by all callers, who must not delete it.
  static DeviceDebugQueueRenderer renderer;
  return &renderer;
}
