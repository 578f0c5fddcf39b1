/*
 * Provides the loading screen's device work: textures from the package, a cleared frame around its
 * drawing, and centred text. A frame runs from LoadingScreenBeginFrame through the image and text
 * draws to LoadingScreenEndFrame, which presents it. Texture loading and both frame functions do
 * nothing without a device, and the keyboard and mouse functions report success with an idle
 * state.
 */
#include "render/LoadingScreen.h"

#include <cstring>

#include "core/FileSystemTextures.h"
#include "core/InitApp.h"
#include "platform/d3d9/d3d9.h"
#include "render/Font.h"
#include "render/InitAppRender.h"
#include "render/ScreenDraw.h"

// No device, texture loader or input devices exist yet: the device is always
// usable, nothing loads or draws, and the input devices report no input.
HRESULT LoadingScreenTestDevice() { return S_OK; }
HRESULT LoadingScreenResetDevice() { return S_OK; }

IDirect3DTexture9* LoadingScreenLoadTexture(const char* name, UINT* width, UINT* height) {
  // Zeroed first, so a failed load reports a size of 0 x 0 with its null texture.
  if (width) *width = 0;
  if (height) *height = 0;
  if (!name || !RenderDevice.device) return nullptr;
  D3DXIMAGE_INFO info{};
  IDirect3DTexture9* texture = nullptr;
  CreateTextureFromPackage(RenderDevice.device, name, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                           D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &texture);
  if (texture) {
    // The size is the source image's, which can differ from the texture's when D3DX rounds
    // dimensions.
    if (width) *width = info.Width;
    if (height) *height = info.Height;
  }
  // The caller owns the texture and gives it up through LoadingScreenReleaseTexture.
  return texture;
}
void LoadingScreenReleaseTexture(IDirect3DTexture9* texture) {
  if (texture) texture->Release();
}

void LoadingScreenBeginFrame() {
  IDirect3DDevice9* device = RenderDevice.device;
  if (!device) return;
  DWORD flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
  // Clear fails when asked for a stencil buffer that does not exist.
  if (StencilBits > 0) flags |= D3DCLEAR_STENCIL;
  device->Clear(0, nullptr, flags, D3DCOLOR_ARGB(255, 0, 0, 0), 1.0f, 0);
  device->BeginScene();
  // 2D drawing then passes whatever depth it carries.
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
}

void LoadingScreenEndFrame() {
  IDirect3DDevice9* device = RenderDevice.device;
  if (!device) return;
  device->EndScene();
  device->Present(nullptr, nullptr, nullptr, nullptr);
}

// DrawScreenImage and DrawScreenImageFiltered are the 2D drawing's own (ScreenDraw.cpp).

void LoadingScreenDrawText(Font* font, const char16_t* text, int left, int right, int top, uint32_t colour) {
  if (!font || !text) return;
  // Zero height: only left, right and top position the text.
  const RECT rect{left, top, right, top};
  font->DrawTextWideCentered(colour, text, 0, &rect);
}

HRESULT LoadingScreenReadKeyboard(uint8_t state[256]) {
  std::memset(state, 0, 256);
  return S_OK;
}
HRESULT LoadingScreenAcquireKeyboard() { return S_OK; }
HRESULT LoadingScreenReadMouse(LoadingMouseState* state) {
  *state = LoadingMouseState();
  return S_OK;
}
HRESULT LoadingScreenAcquireMouse() { return S_OK; }
