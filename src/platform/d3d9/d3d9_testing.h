// Test hooks of the Direct3D 9 layer and its adapter model. The engine never
// includes this header; tests use it to describe the simulated adapter of
// the null backend, to look at the calls a device received, to simulate a
// lost device and to read back the pixels the gl backend presented.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d9/d3d9.h"

struct SDL_Window;

namespace d3d9 {

constexpr int kSamplerSlots = 21;  // samplers 0..15, the displacement and four vertex samplers

// A format the adapter supports: for which resource types (bit 1 << type)
// and with which usages (D3DUSAGE_RENDERTARGET, D3DUSAGE_DEPTHSTENCIL,
// D3DUSAGE_DYNAMIC, D3DUSAGE_AUTOGENMIPMAP ...).
struct FormatSupport {
  D3DFORMAT format;
  DWORD resourceTypes;
  DWORD usages;
};
constexpr DWORD RTypeBit(D3DRESOURCETYPE type) { return 1u << type; }

// Multisample types a surface format supports (bit n for type n).
struct MultiSampleSupport {
  D3DFORMAT format;
  DWORD typeMask;
  DWORD qualityLevels;  // of D3DMULTISAMPLE_NONMASKABLE
};

// What an adapter reports and accepts. The null backend takes it from the
// test (SetNullAdapter); the gl backend fills it from OpenGL and SDL.
struct AdapterDesc {
  bool createFails = false;       // Direct3DCreate9 returns null
  bool displayModeFails = false;  // GetAdapterDisplayMode fails
  UINT adapterCount = 1;
  D3DCAPS9 caps{};
  D3DADAPTER_IDENTIFIER9 identifier{};
  D3DDISPLAYMODE desktop{};
  // Full-screen display modes, in the order EnumAdapterModes lists them.
  std::vector<D3DDISPLAYMODE> modes;
  // (display format, back-buffer format) pairs a full-screen device can use.
  std::vector<std::pair<D3DFORMAT, D3DFORMAT>> fullscreenTypes;
  // Back-buffer formats a windowed device can use on the desktop format.
  std::vector<D3DFORMAT> windowedBackBuffers;
  std::vector<FormatSupport> formats;
  // (render-target format, depth format) pairs that work together; empty:
  // every supported depth format works with every target format.
  std::vector<std::pair<D3DFORMAT, D3DFORMAT>> depthStencilMatches;
  std::vector<MultiSampleSupport> multiSample;
  // Extra device-creation failures (driver refusals): a non-zero result ends
  // the creation with it, after the parameter checks passed.
  std::function<HRESULT(const D3DPRESENT_PARAMETERS&, DWORD behaviorFlags)> createDeviceFilter;
  // The next n CreateOffscreenPlainSurface calls fail with
  // D3DERR_OUTOFVIDEOMEMORY (null backend).
  int failOffscreenSurfaceCreates = 0;
  UINT textureMemory = 256u << 20;
  // Queries of the null backend: GetData answers S_FALSE this many times
  // after each issue, then the occlusion result (visible pixels).
  int queryPendingPolls = 0;
  DWORD occlusionResult = 1;
};

// A typical shader-model-3 adapter: modes from 640 x 480 to 1920 x 1080 at
// 60, 75 and 85 Hz in X8R8G8B8 and R5G6B5, desktop 1920 x 1080 X8R8G8B8,
// the usual texture, target and depth formats, 2, 4 and 8 samples.
AdapterDesc DefaultNullAdapter();
// The adapter the next null Direct3D objects simulate.
void SetNullAdapter(const AdapterDesc& adapter);
// The adapter of a Direct3D object (either backend), or null for another object.
AdapterDesc* AdapterOf(IDirect3D9* d3d);

struct CreateDeviceAttempt {
  UINT adapter;
  D3DDEVTYPE type;
  HWND window;
  DWORD behaviorFlags;
  D3DPRESENT_PARAMETERS params;
  HRESULT result;
};
// Every CreateDevice call made on a Direct3D object, in order.
const std::vector<CreateDeviceAttempt>& CreateDeviceAttempts(IDirect3D9* d3d);

struct StateSet {
  DWORD index;  // stage or sampler; 0 for render states
  DWORD type;
  DWORD value;
};
struct ClearCall {
  std::vector<D3DRECT> rects;
  DWORD flags;
  D3DCOLOR color;
  float z;
  DWORD stencil;
  D3DVIEWPORT9 viewport;
  IDirect3DSurface9* target;
};
struct ResourceCall {
  D3DRESOURCETYPE type;
  UINT length;  // bytes of a buffer, width of a surface
  UINT height;
  DWORD usage;
  DWORD fvfOrFormat;
  D3DPOOL pool;
  HRESULT result;
};
// A draw as the null backend saw it, with the state it would have used.
struct DrawRecord {
  D3DPRIMITIVETYPE type;
  UINT primitiveCount;
  UINT vertexCount;  // vertices or indices read
  bool indexed;
  bool userMemory;   // DrawPrimitiveUP / DrawIndexedPrimitiveUP
  UINT startVertex;
  INT baseVertex;
  UINT minIndex;
  UINT numVertices;
  UINT startIndex;
  UINT stride;       // of user memory, else of stream 0
  DWORD fvf;         // 0 when a vertex declaration was used
  IDirect3DVertexDeclaration9* declaration;
  IDirect3DVertexShader9* vertexShader;
  IDirect3DPixelShader9* pixelShader;
  IDirect3DSurface9* renderTarget;
  IDirect3DBaseTexture9* textures[8];
  DWORD renderStates[D3DRS_COUNT];
  DWORD stageStates[8][D3DTSS_COUNT];
  DWORD samplerStates[8][D3DSAMP_COUNT];
  D3DVIEWPORT9 viewport;
  RECT scissor;
  D3DMATRIX world, view, projection;
  // The vertices of a user-memory draw (the numVertices from minIndex for
  // indexed ones, starting at vertex 0), as bytes.
  std::vector<uint8_t> vertices;
  std::vector<uint8_t> indices;
};
enum CopyKind { kCopyStretchRect, kCopyUpdateSurface, kCopyUpdateTexture,
                kCopyGetRenderTargetData, kCopyColorFill, kCopyFrontBuffer };
struct CopyCall {
  int kind;
  IDirect3DResource9* source;
  IDirect3DResource9* destination;
  RECT sourceRect;  // all zero for "whole"
  RECT destRect;
  HRESULT result;
};
// The calls a device received (the null backend records them).
struct CallRecord {
  std::vector<DrawRecord> draws;  // the first 4096 of them (drawCount counts all)
  int drawCount = 0;
  std::vector<CopyCall> copies;
  int evictManaged = 0;
  std::vector<StateSet> renderStates;
  std::vector<StateSet> samplerStates;
  std::vector<StateSet> stageStates;
  std::vector<ClearCall> clears;
  std::vector<D3DVIEWPORT9> viewports;
  std::vector<ResourceCall> creates;
  std::vector<D3DGAMMARAMP> gammaRamps;
  std::vector<DWORD> gammaFlags;
  int beginScenes = 0;
  int endScenes = 0;
  int presents = 0;
  int resets = 0;
};
const CallRecord& DeviceRecord(IDirect3DDevice9* device);
void ClearDeviceRecord(IDirect3DDevice9* device);
// Makes TestCooperativeLevel and Present report D3DERR_DEVICELOST or
// D3DERR_DEVICENOTRESET (or D3D_OK again).
void SimulateDeviceState(IDirect3DDevice9* device, HRESULT state);
// Resources of the device that are alive (externally referenced or bound),
// its back buffers and automatic depth-stencil surface included.
int LiveResourceCount(IDirect3DDevice9* device);
const D3DPRESENT_PARAMETERS& DevicePresentParameters(IDirect3DDevice9* device);
DWORD DeviceBehaviorFlags(IDirect3DDevice9* device);

// gl backend: the pixels of the back buffer as presented last (after
// Present) or as drawn so far, top row first, as 0xAARRGGBB values. False on
// the null backend or when nothing can be read.
bool ReadBackBuffer(IDirect3DDevice9* device, std::vector<uint32_t>& pixels, UINT* width,
                    UINT* height);
// gl backend: the first OpenGL error raised in the device's context since
// the last look (GL_NO_ERROR, 0, for none); later ones are dropped.
unsigned TakeGLError(IDirect3DDevice9* device);
// gl backend: the OpenGL renderer string of the device's context.
std::string GLRendererName(IDirect3DDevice9* device);
// gl backend: a window handle for an SDL window the test made itself (the
// window layer's handles work as they are).
HWND RegisterTestWindow(SDL_Window* window);
void UnregisterTestWindow(HWND window);

}  // namespace d3d9
