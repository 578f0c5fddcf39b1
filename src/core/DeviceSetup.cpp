/*
 * Defines the storage of the device's set-up values and what they hold before start-up fills them
 * in, mostly zero or null. No device object is created or released here.
 */
#include "core/DeviceSetup.h"

// The list holds plain pointers, so clearing it would not free the modes.
std::vector<AdapterMode*> AdapterModeList;
D3DCAPS9 DeviceCaps{};
D3DPRESENT_PARAMETERS PresentParams{};
char AdapterDescription[512] = {};
int32_t ShaderModelA = 0;
int32_t ShaderModelB = 0;
int32_t PixelShaderLevel = 0;
TextureFormatFlags TextureFormatSupport{};
D3DFORMAT AdapterFormat = D3DFMT_X8R8G8B8;
int32_t ColorBits = 0;
int32_t StencilBits = 0;
// Starts as write-only (8); adding the dynamic flag 0x200 gives 0x208.
int32_t VertexBufferUsage = D3DUSAGE_WRITEONLY;
int32_t HardwareTnL = 0;
int32_t ClipPlanesOk = 0;
DWORD DeviceMaxSimultaneousTextures = 0;
DWORD DeviceMaxAnisotropy = 0;
float DeviceCreationScreenWidth = 0.0f;
float DeviceCreationScreenHeight = 0.0f;
IDirect3DSurface9* MenuBackgroundSurface = nullptr;
IDirect3DIndexBuffer9* QueryIndexBuffer = nullptr;
IDirect3DVertexBuffer9* QueryUvBuffer = nullptr;
IDirect3DVertexBuffer9* SmallVertexBuffer = nullptr;
IDirect3DIndexBuffer9* QuadIndexBufferA = nullptr;
IDirect3DIndexBuffer9* QuadIndexBufferB = nullptr;
float ShadowTexBias[4][4] = {};
D3DVIEWPORT9 ShadowViewport{};
D3DGAMMARAMP GammaRamp{};
