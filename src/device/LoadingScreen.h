// What the loading screen of a level start needs of the device, the texture
// loaders, 2D drawing, fonts and the input devices.
#pragma once

#include <cstdint>

#include "base/winapi/win32_types.h"

struct IDirect3DTexture9;
class Font;

// Device state as the cooperative-level test reports it.
constexpr HRESULT kLoadingDeviceLost = static_cast<HRESULT>(0x88760868u);
constexpr HRESULT kLoadingDeviceNotReset = static_cast<HRESULT>(0x88760869u);
// The device's cooperative-level test (S_OK, kLoadingDeviceLost, kLoadingDeviceNotReset).
HRESULT LoadingScreenTestDevice();
// Resets the device with the presentation parameters of the set-up.
HRESULT LoadingScreenResetDevice();
// Creates every default-pool object again after a reset.
void CreateDynamicLightBuffers();

// A texture from the package (default size, one mip level, managed pool);
// null when it cannot be loaded. The image's size goes to width and height.
IDirect3DTexture9* LoadingScreenLoadTexture(const char* name, UINT* width, UINT* height);
void LoadingScreenReleaseTexture(IDirect3DTexture9* texture);
// Releases the level's textures before a level load (device/TextureTables.h);
// returns the model-texture high-water mark.
int32_t ReleaseLevelTextures();

// Clears target, depth (and stencil) to opaque black, begins the scene and sets
// the depth function to always.
void LoadingScreenBeginFrame();
// Ends the scene and presents.
void LoadingScreenEndFrame();
// One textured quad in screen pixels; sourceRect is left, top, width, height
// in texels or null for the whole texture.
void DrawScreenImage(IDirect3DTexture9* texture, float x, float y, const int* sourceRect, uint8_t blendKind,
                     uint8_t alphaRef, uint32_t colour, float scaleX, float scaleY, float uOffset,
                     float vOffset, uint8_t centred, float angle);
void DrawScreenImageFiltered(IDirect3DTexture9* texture, float x, float y, const int* sourceRect,
                             uint8_t blendKind, uint8_t alphaRef, uint32_t colour, float scaleX, float scaleY,
                             float uOffset, float vOffset, uint8_t centred, float angle);
// Text with source-alpha blending, centred horizontally between left and right, from top down.
void LoadingScreenDrawText(Font* font, const char16_t* text, int left, int right, int top, uint32_t colour);

// Keyboard (256 bytes) and mouse (20 bytes) read straight from the input devices.
struct LoadingMouseState {
  int32_t x = 0, y = 0, z = 0;
  uint8_t buttons[8] = {};
};
constexpr HRESULT kLoadingInputLost = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT kLoadingNotAcquired = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT kLoadingNotInitialized = static_cast<HRESULT>(0x80070015u);
HRESULT LoadingScreenReadKeyboard(uint8_t state[256]);
HRESULT LoadingScreenAcquireKeyboard();
HRESULT LoadingScreenReadMouse(LoadingMouseState* state);
HRESULT LoadingScreenAcquireMouse();
