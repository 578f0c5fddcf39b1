/*
 * Gives the loading screen thin wrappers over the shared device, package textures, fonts and input
 * devices. A frame is drawn between LoadingScreenBeginFrame and LoadingScreenEndFrame, which pair
 * BeginScene with EndScene before presenting. Device and input calls hand their HRESULT back, so
 * that the caller decides when to reset or acquire again. Each function checks for its missing
 * device first.
 */
#include "device/LoadingScreen.h"

#include <cstring>

#include "base/log/LogMgr.h"
#include "device/FileSystemTextures.h"
#include "core/Input.h"
#include "core/DeviceSetup.h"
#include "platform/d3d9/d3d9.h"
#include "device/Font.h"
#include "device/RenderDevice.h"
#include "device/ScreenDraw.h"

HRESULT LoadingScreenTestDevice() {
  IDirect3DDevice9* device = RenderDevice.device;
  // Without a device the answer is S_OK, so a caller sees no loss and has no reason to attempt a
  // reset.
  return device ? device->TestCooperativeLevel() : S_OK;
}

HRESULT LoadingScreenResetDevice() {
  IDirect3DDevice9* device = RenderDevice.device;
  if (!device) return E_FAIL;
  const HRESULT hr = device->Reset(&PresentParams);
  if (FAILED(hr)) ENGINE_LOG(3, "Reset Error :%x", static_cast<unsigned>(hr));
  return hr;
}

IDirect3DTexture9* LoadingScreenLoadTexture(const char* name, UINT* width, UINT* height) {
  if (width) *width = 0;
  if (height) *height = 0;
  if (!name || !RenderDevice.device) return nullptr;
  D3DXIMAGE_INFO info{};
  IDirect3DTexture9* texture = nullptr;
  CreateTextureFromPackage(RenderDevice.device, name, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                           D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &texture);
  // Success is judged by the texture pointer, not by a return code; on failure width and height
  // keep the zeros set above.
  if (texture) {
    if (width) *width = info.Width;
    if (height) *height = info.Height;
  }
  return texture;
}
void LoadingScreenReleaseTexture(IDirect3DTexture9* texture) {
  if (texture) texture->Release();
}

void LoadingScreenBeginFrame() {
  IDirect3DDevice9* device = RenderDevice.device;
  if (!device) return;
  DWORD flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
  // Direct3D rejects the whole Clear when stencil is requested on a depth buffer that has none, so
  // the flag depends on StencilBits.
  if (StencilBits > 0) flags |= D3DCLEAR_STENCIL;
  device->Clear(0, nullptr, flags, D3DCOLOR_ARGB(255, 0, 0, 0), 1.0f, 0);
  device->BeginScene();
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
  const RECT rect{left, top, right, top};
  font->DrawTextWideCentered(colour, text, 0, &rect);
}

// One read of a device; the caller acquires and reads again on lost input.
HRESULT LoadingScreenReadKeyboard(uint8_t state[256]) {
  // The atomic pointer is loaded once, so the null test and the call use the same value.
  IDirectInputDevice8A* keyboard = g_pKeyboard.load();
  if (!keyboard) return kLoadingNotInitialized;
  return keyboard->GetDeviceState(256, state);
}

HRESULT LoadingScreenAcquireKeyboard() {
  IDirectInputDevice8A* keyboard = g_pKeyboard.load();
  return keyboard ? keyboard->Acquire() : kLoadingNotInitialized;
}

HRESULT LoadingScreenReadMouse(LoadingMouseState* state) {
  IDirectInputDevice8A* mouse = g_pMouse.load();
  if (!mouse) return kLoadingNotInitialized;
  // The read goes into a local structure, so a failed read leaves the caller's state unchanged. On
  // success all eight buttons are copied; state itself must not be null.
  DIMOUSESTATE2 read{};
  const HRESULT hr = mouse->GetDeviceState(sizeof read, &read);
  if (FAILED(hr)) return hr;
  state->x = read.lX;
  state->y = read.lY;
  state->z = read.lZ;
  std::memcpy(state->buttons, read.rgbButtons, sizeof state->buttons);
  return hr;
}

HRESULT LoadingScreenAcquireMouse() {
  IDirectInputDevice8A* mouse = g_pMouse.load();
  return mouse ? mouse->Acquire() : kLoadingNotInitialized;
}
