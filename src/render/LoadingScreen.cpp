#include "render/LoadingScreen.h"

#include <cstring>

// No device, texture loader or input devices exist yet: the device is always
// usable, nothing loads or draws, and the input devices report no input.
HRESULT LoadingScreenTestDevice() { return S_OK; }
HRESULT LoadingScreenResetDevice() { return S_OK; }

IDirect3DTexture9* LoadingScreenLoadTexture(const char*, UINT* width, UINT* height) {
  if (width) *width = 0;
  if (height) *height = 0;
  return nullptr;
}
void LoadingScreenReleaseTexture(IDirect3DTexture9*) {}
void ReleaseLevelTextures() {}

void LoadingScreenBeginFrame() {}
void LoadingScreenEndFrame() {}
void DrawScreenImage(IDirect3DTexture9*, float, float, const int*, uint8_t, uint8_t, uint32_t, float, float, float,
                     float, uint8_t, float) {}
void DrawScreenImageFiltered(IDirect3DTexture9*, float, float, const int*, uint8_t, uint8_t, uint32_t, float, float,
                             float, float, uint8_t, float) {}
void LoadingScreenDrawText(Font*, const char16_t*, int, int, int, uint32_t) {}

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
