// The device's set-up values that InitApp fills at start-up and the renderer
// reads: the adapter's modes and capabilities, the presentation parameters,
// the shared buffers, the shadow-map bias and viewport and the gamma ramp.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"

// One display mode of the adapter mode list.
struct AdapterMode {
  uint32_t height;
  uint32_t width;
};
// Modes of adapter 0 (X8R8G8B8) of at least 1024 x 768, one per size, in
// the adapter's order. The entries live for the whole run.
extern std::vector<AdapterMode*> AdapterModeList;

// Caps of adapter 0, hardware device.
extern D3DCAPS9 DeviceCaps;
// Presentation parameters of the device (also used to reset it).
extern D3DPRESENT_PARAMETERS PresentParams;
// The adapter's description text.
extern char AdapterDescription[512];
// Pixel shader models (11, 14, 20 or 30) and the pixel-shader level 1 to 4.
extern int32_t ShaderModelA;
extern int32_t ShaderModelB;
extern int32_t PixelShaderLevel;

// Texture formats the device supports (tested as textures of the adapter format).
struct TextureFormatFlags {
  uint8_t dxt1, dxt3, dxt5;
  uint8_t a8r8g8b8, x8r8g8b8, r8g8b8, r5g6b5, x1r5g5b5;
  uint8_t a16b16g16r16, a16b16g16r16f, p8;
};
extern TextureFormatFlags TextureFormatSupport;
// The adapter format of later format checks: the back-buffer format, with
// A8R8G8B8 taken as X8R8G8B8.
extern D3DFORMAT AdapterFormat;

// Colour and stencil depth of the created device.
extern int32_t ColorBits;
extern int32_t StencilBits;
// Usage of dynamic vertex buffers: 8 (write-only) or 0x208 (dynamic, write-only).
extern int32_t VertexBufferUsage;
// 1 when the device does transform and lighting in hardware.
extern int32_t HardwareTnL;
// 1 when the device has at least 5 user clip planes.
extern int32_t ClipPlanesOk;
// The device's simultaneous textures and maximum anisotropy.
extern DWORD DeviceMaxSimultaneousTextures;
extern DWORD DeviceMaxAnisotropy;
// The screen size when the device was created (the off-screen target's size).
extern float DeviceCreationScreenWidth;
extern float DeviceCreationScreenHeight;

// 400 x 300 R5G6B5 system-memory surface for the menu background and the
// saved-game pictures (null when it could not be made).
extern IDirect3DSurface9* MenuBackgroundSurface;
// Shared buffers made at start-up.
extern IDirect3DIndexBuffer9* QueryIndexBuffer;   // 144 bytes, 16-bit, managed
extern IDirect3DVertexBuffer9* QueryUvBuffer;     // 96 bytes, positions, default pool
extern IDirect3DVertexBuffer9* SmallVertexBuffer; // 16 bytes, managed
extern IDirect3DIndexBuffer9* QuadIndexBufferA;   // 32-bit quads (v, v+1, v+2, v+1, v+2, v+3)
extern IDirect3DIndexBuffer9* QuadIndexBufferB;   // 32-bit quads (v, v+1, v+2, v+2, v+3, v+1)
constexpr int QuadIndexBufferQuads = 2778;
constexpr UINT QuadIndexBufferBytes = 400000;

// Shadow texture bias (row-major) and the shadow-map viewport.
extern float ShadowTexBias[4][4];
extern D3DVIEWPORT9 ShadowViewport;
// Red, green and blue gamma tables (identical).
extern D3DGAMMARAMP GammaRamp;
