/*
 * Copies render target 0 at half size into a surface made on demand, and later stretches that
 * picture back into part of render target 0. Both copies work out the same half-screen rectangle,
 * so the area read matches the area written while the screen size stays the same.
 */
#include "scene/ZoomCapture.h"

#include "core/Config.h"
#include "scene/ZoomView.h"
#include "device/RenderDevice.h"

IDirect3DSurface9* ZoomCaptureSurface = nullptr;

namespace {

// Fractions are cut off: a 1365 by 767 screen gives 682 by 383.
RECT HalfScreen() {
  return RECT{0, 0, LONG(ScreenWidth * 0.5f), LONG(ScreenHeight * 0.5f)};
}

}  // namespace

bool CreateZoomCaptureSurface() {
  if (ZoomCaptureSurface) return true;
  IDirect3DDevice9* d = RenderDevice.device;
  const RECT half = HalfScreen();
  if (!d || half.right <= 0 || half.bottom <= 0) return false;
  if (FAILED(d->CreateRenderTarget(UINT(half.right), UINT(half.bottom), D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0,
                                   FALSE, &ZoomCaptureSurface, nullptr))) {
    ZoomCaptureSurface = nullptr;
    return false;
  }
  return ZoomCaptureSurface != nullptr;
}

void ReleaseZoomCaptureSurface() { SafeRelease(ZoomCaptureSurface); }

void CopyZoomCapture() {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!ZoomCaptureFlag || !d || !CreateZoomCaptureSurface()) return;
  IDirect3DSurface9* target = nullptr;
  if (FAILED(d->GetRenderTarget(0, &target)) || !target) return;
  const RECT half = HalfScreen();
  d->StretchRect(target, nullptr, ZoomCaptureSurface, &half, D3DTEXF_LINEAR);
  // GetRenderTarget added a reference, so each successful call needs this Release to avoid leaking
  // the target.
  target->Release();
}

void DrawZoomCapture(const RECT& destination) {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d || !ZoomCaptureSurface) return;
  IDirect3DSurface9* target = nullptr;
  if (FAILED(d->GetRenderTarget(0, &target)) || !target) return;
  const RECT half = HalfScreen();
  d->StretchRect(ZoomCaptureSurface, &half, target, &destination, D3DTEXF_LINEAR);
  target->Release();
}
