// The Direct3D 9 device layer: the Direct3D object, the device and the
// resources the engine creates, as abstract interfaces. Two backends
// implement them (platform/d3d9/gl on OpenGL 3.3 core, platform/d3d9/null a
// simulated adapter for tests); `Direct3DCreate9` picks one at run time from
// the environment variable ENGINE_RENDERER ("gl", the default, or "null").
//
// Objects are reference counted: a create call hands out one reference,
// AddRef and Release count, and the object dies at zero. Resources keep a
// reference to their device, and the device one to its Direct3D object.
// Failures come back as the result codes of d3d9_types.h and null objects.
//
// Threads: a device created with D3DCREATE_MULTITHREADED may be called from
// any thread. Resources keep their contents in memory; the gl backend
// uploads them lazily on the thread that draws and presents (the thread that
// created the device), so creating, locking and filling never touch OpenGL.
#pragma once

#include "base/winapi/d3d9_types.h"

struct IDirect3D9;
struct IDirect3DDevice9;

struct IUnknown {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

struct IDirect3DResource9 : IUnknown {
  // Adds a reference to the device.
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  virtual D3DRESOURCETYPE GetType() = 0;
};

struct IDirect3DVertexBuffer9 : IDirect3DResource9 {
  // Locks a range (SizeToLock 0: to the end of the buffer).
  virtual HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

struct IDirect3DIndexBuffer9 : IDirect3DResource9 {
  virtual HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;
};

struct IDirect3DSurface9 : IDirect3DResource9 {
  virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
  // Only surfaces in system or scratch memory, lockable render targets and
  // lockable back buffers can be locked.
  virtual HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD Flags) = 0;
  virtual HRESULT UnlockRect() = 0;
};

// The texture kinds share their level count and automatic mip generation.
struct IDirect3DBaseTexture9 : IDirect3DResource9 {
  virtual DWORD GetLevelCount() = 0;
  // The most detailed level used when the texture is sampled (managed pool).
  virtual DWORD SetLOD(DWORD LODNew) = 0;
  virtual DWORD GetLOD() = 0;
  virtual HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE FilterType) = 0;
  virtual D3DTEXTUREFILTERTYPE GetAutoGenFilterType() = 0;
  // Rebuilds the levels below the top of a D3DUSAGE_AUTOGENMIPMAP texture.
  virtual void GenerateMipSubLevels() = 0;
};

// A 2D texture with its mip chain. Each level is a surface (GetSurfaceLevel
// adds a reference to it); locking a level of a texture in the default pool
// needs D3DUSAGE_DYNAMIC.
struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
  virtual HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT GetSurfaceLevel(UINT Level, IDirect3DSurface9** surfaceLevel) = 0;
  virtual HRESULT LockRect(UINT Level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                           DWORD Flags) = 0;
  virtual HRESULT UnlockRect(UINT Level) = 0;
  // Marks a region of level 0 (null: all) for the next UpdateTexture.
  virtual HRESULT AddDirtyRect(const RECT* dirtyRect) = 0;
};

// A cube texture: six faces, each with its mip chain.
struct IDirect3DCubeTexture9 : IDirect3DBaseTexture9 {
  virtual HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES FaceType, UINT Level,
                                    IDirect3DSurface9** cubeMapSurface) = 0;
  virtual HRESULT LockRect(D3DCUBEMAP_FACES FaceType, UINT Level, D3DLOCKED_RECT* lockedRect,
                           const RECT* rect, DWORD Flags) = 0;
  virtual HRESULT UnlockRect(D3DCUBEMAP_FACES FaceType, UINT Level) = 0;
  virtual HRESULT AddDirtyRect(D3DCUBEMAP_FACES FaceType, const RECT* dirtyRect) = 0;
};

// One level of a volume texture: slices of rows.
struct IDirect3DVolume9 : IUnknown {
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  virtual HRESULT GetDesc(D3DVOLUME_DESC* desc) = 0;
  virtual HRESULT LockBox(D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD Flags) = 0;
  virtual HRESULT UnlockBox() = 0;
};

struct IDirect3DVolumeTexture9 : IDirect3DBaseTexture9 {
  virtual HRESULT GetLevelDesc(UINT Level, D3DVOLUME_DESC* desc) = 0;
  virtual HRESULT GetVolumeLevel(UINT Level, IDirect3DVolume9** volumeLevel) = 0;
  virtual HRESULT LockBox(UINT Level, D3DLOCKED_BOX* lockedVolume, const D3DBOX* box,
                          DWORD Flags) = 0;
  virtual HRESULT UnlockBox(UINT Level) = 0;
  virtual HRESULT AddDirtyBox(const D3DBOX* dirtyBox) = 0;
};

struct IDirect3DVertexDeclaration9 : IUnknown {
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  // Copies the elements, the end marker included; with a null array only
  // the count is returned.
  virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* numElements) = 0;
};

// Shaders from assembled token streams (version token first, end token
// 0x0000FFFF last).
struct IDirect3DVertexShader9 : IUnknown {
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  virtual HRESULT GetFunction(void* data, UINT* sizeOfData) = 0;
};

struct IDirect3DPixelShader9 : IUnknown {
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  virtual HRESULT GetFunction(void* data, UINT* sizeOfData) = 0;
};

struct IDirect3DQuery9 : IUnknown {
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  virtual D3DQUERYTYPE GetType() = 0;
  virtual DWORD GetDataSize() = 0;
  virtual HRESULT Issue(DWORD IssueFlags) = 0;
  // S_OK with the result, S_FALSE while it is not ready, D3DERR_DEVICELOST
  // when the device was lost.
  virtual HRESULT GetData(void* data, DWORD size, DWORD GetDataFlags) = 0;
};

struct IDirect3DDevice9 : IUnknown {
  // D3D_OK, D3DERR_DEVICELOST (the device cannot be used now) or
  // D3DERR_DEVICENOTRESET (Reset it).
  virtual HRESULT TestCooperativeLevel() = 0;
  virtual UINT GetAvailableTextureMem() = 0;
  virtual HRESULT GetDirect3D(IDirect3D9** d3d) = 0;
  virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
  virtual HRESULT GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* mode) = 0;
  // Fails with D3DERR_INVALIDCALL while default-pool resources or references
  // to the back buffer or automatic depth-stencil surface are still held.
  virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
  virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                          const void* dirtyRegion) = 0;
  virtual HRESULT GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE type,
                                IDirect3DSurface9** backBuffer) = 0;
  virtual void SetGammaRamp(UINT iSwapChain, DWORD Flags, const D3DGAMMARAMP* ramp) = 0;
  virtual void GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* ramp) = 0;

  virtual HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                     IDirect3DVertexBuffer9** vertexBuffer,
                                     HANDLE* sharedHandle) = 0;
  virtual HRESULT CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                    IDirect3DIndexBuffer9** indexBuffer,
                                    HANDLE* sharedHandle) = 0;
  virtual HRESULT CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format,
                                     D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
                                     BOOL Lockable, IDirect3DSurface9** surface,
                                     HANDLE* sharedHandle) = 0;
  virtual HRESULT CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                            D3DMULTISAMPLE_TYPE MultiSample,
                                            DWORD MultisampleQuality, BOOL Discard,
                                            IDirect3DSurface9** surface,
                                            HANDLE* sharedHandle) = 0;
  virtual HRESULT CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                              D3DPOOL Pool, IDirect3DSurface9** surface,
                                              HANDLE* sharedHandle) = 0;

  virtual HRESULT SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* renderTarget) = 0;
  virtual HRESULT GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** renderTarget) = 0;
  virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* newZStencil) = 0;
  virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** zStencilSurface) = 0;

  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  // Clears the viewport (or the given rectangles within it) of the current
  // render target, depth and stencil buffers.
  virtual HRESULT Clear(DWORD Count, const D3DRECT* rects, DWORD Flags, D3DCOLOR Color, float Z,
                        DWORD Stencil) = 0;
  virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
  virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;

  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* value) = 0;
  virtual HRESULT SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) = 0;
  virtual HRESULT GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* value) = 0;
  virtual HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) = 0;
  virtual HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                       DWORD* value) = 0;

  virtual HRESULT SetFVF(DWORD FVF) = 0;
  virtual HRESULT GetFVF(DWORD* fvf) = 0;
  virtual HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* streamData,
                                  UINT OffsetInBytes, UINT Stride) = 0;
  virtual HRESULT SetIndices(IDirect3DIndexBuffer9* indexData) = 0;

  // Textures. Levels 0 makes the whole chain down to 1 x 1 (one level for
  // D3DUSAGE_AUTOGENMIPMAP). Render-target and depth-stencil textures live
  // in the default pool; dynamic textures not in the managed pool.
  virtual HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage,
                                D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture9** texture,
                                HANDLE* sharedHandle) = 0;
  virtual HRESULT CreateVolumeTexture(UINT Width, UINT Height, UINT Depth, UINT Levels,
                                      DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                      IDirect3DVolumeTexture9** volumeTexture,
                                      HANDLE* sharedHandle) = 0;
  virtual HRESULT CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format,
                                    D3DPOOL Pool, IDirect3DCubeTexture9** cubeTexture,
                                    HANDLE* sharedHandle) = 0;
  virtual HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture9* texture) = 0;
  virtual HRESULT GetTexture(DWORD Stage, IDirect3DBaseTexture9** texture) = 0;
  // Managed resources drop their device copies (they are made again on use).
  virtual HRESULT EvictManagedResources() = 0;

  // Copies between surfaces, with the platform's rules:
  // UpdateSurface: system memory to default pool, same format, no
  //   render-target-to-render-target or depth surfaces;
  // UpdateTexture: system-memory texture to default-pool texture of the
  //   same kind and format, at most as many levels;
  // GetRenderTargetData: a render target (not multisampled) to a
  //   system-memory surface of the same size and format;
  // StretchRect: between default-pool surfaces (render targets, plain
  //   surfaces, texture levels as the source); scaling and format
  //   conversion only into render targets;
  // ColorFill: a default-pool plain surface or render target.
  virtual HRESULT UpdateSurface(IDirect3DSurface9* sourceSurface, const RECT* sourceRect,
                                IDirect3DSurface9* destinationSurface,
                                const POINT* destPoint) = 0;
  virtual HRESULT UpdateTexture(IDirect3DBaseTexture9* sourceTexture,
                                IDirect3DBaseTexture9* destinationTexture) = 0;
  virtual HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                      IDirect3DSurface9* destSurface) = 0;
  virtual HRESULT GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9* destSurface) = 0;
  virtual HRESULT StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect,
                              IDirect3DSurface9* destSurface, const RECT* destRect,
                              D3DTEXTUREFILTERTYPE Filter) = 0;
  virtual HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) = 0;

  // Fixed-function transform, material, lights and clip planes.
  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* matrix) = 0;
  virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* matrix) = 0;
  virtual HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* matrix) = 0;
  virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
  virtual HRESULT GetMaterial(D3DMATERIAL9* material) = 0;
  virtual HRESULT SetLight(DWORD Index, const D3DLIGHT9* light) = 0;
  virtual HRESULT GetLight(DWORD Index, D3DLIGHT9* light) = 0;
  virtual HRESULT LightEnable(DWORD Index, BOOL Enable) = 0;
  virtual HRESULT GetLightEnable(DWORD Index, BOOL* enable) = 0;
  virtual HRESULT SetClipPlane(DWORD Index, const float* plane) = 0;
  virtual HRESULT GetClipPlane(DWORD Index, float* plane) = 0;
  virtual HRESULT SetScissorRect(const RECT* rect) = 0;
  virtual HRESULT GetScissorRect(RECT* rect) = 0;

  // Vertex input.
  virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* vertexElements,
                                          IDirect3DVertexDeclaration9** decl) = 0;
  virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) = 0;
  virtual HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** decl) = 0;
  virtual HRESULT GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** streamData,
                                  UINT* offsetInBytes, UINT* stride) = 0;
  virtual HRESULT SetStreamSourceFreq(UINT StreamNumber, UINT Setting) = 0;
  virtual HRESULT GetIndices(IDirect3DIndexBuffer9** indexData) = 0;

  // Drawing, from the bound streams or from user memory (UP: the stream 0
  // binding is cleared afterwards, as on the platform).
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                                UINT PrimitiveCount) = 0;
  virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex,
                                       UINT MinVertexIndex, UINT NumVertices, UINT startIndex,
                                       UINT primCount) = 0;
  virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                                  const void* vertexStreamZeroData,
                                  UINT VertexStreamZeroStride) = 0;
  virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex,
                                         UINT NumVertices, UINT PrimitiveCount,
                                         const void* indexData, D3DFORMAT IndexDataFormat,
                                         const void* vertexStreamZeroData,
                                         UINT VertexStreamZeroStride) = 0;

  // Shaders and their constants.
  virtual HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) = 0;
  virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
  virtual HRESULT GetVertexShader(IDirect3DVertexShader9** shader) = 0;
  virtual HRESULT SetVertexShaderConstantF(UINT StartRegister, const float* constantData,
                                           UINT Vector4fCount) = 0;
  virtual HRESULT GetVertexShaderConstantF(UINT StartRegister, float* constantData,
                                           UINT Vector4fCount) = 0;
  virtual HRESULT SetVertexShaderConstantI(UINT StartRegister, const int* constantData,
                                           UINT Vector4iCount) = 0;
  virtual HRESULT SetVertexShaderConstantB(UINT StartRegister, const BOOL* constantData,
                                           UINT BoolCount) = 0;
  virtual HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) = 0;
  virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
  virtual HRESULT GetPixelShader(IDirect3DPixelShader9** shader) = 0;
  virtual HRESULT SetPixelShaderConstantF(UINT StartRegister, const float* constantData,
                                          UINT Vector4fCount) = 0;
  virtual HRESULT GetPixelShaderConstantF(UINT StartRegister, float* constantData,
                                          UINT Vector4fCount) = 0;
  virtual HRESULT SetPixelShaderConstantI(UINT StartRegister, const int* constantData,
                                          UINT Vector4iCount) = 0;
  virtual HRESULT SetPixelShaderConstantB(UINT StartRegister, const BOOL* constantData,
                                          UINT BoolCount) = 0;

  // Queries: with a null out pointer only tells whether the type is
  // supported.
  virtual HRESULT CreateQuery(D3DQUERYTYPE Type, IDirect3DQuery9** query) = 0;
};

struct IDirect3D9 : IUnknown {
  virtual UINT GetAdapterCount() = 0;
  virtual HRESULT GetAdapterIdentifier(UINT Adapter, DWORD Flags,
                                       D3DADAPTER_IDENTIFIER9* identifier) = 0;
  virtual UINT GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) = 0;
  virtual HRESULT EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode,
                                   D3DDISPLAYMODE* mode) = 0;
  virtual HRESULT GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* mode) = 0;
  virtual HRESULT CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat,
                                  D3DFORMAT BackBufferFormat, BOOL Windowed) = 0;
  virtual HRESULT CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                    DWORD Usage, D3DRESOURCETYPE RType,
                                    D3DFORMAT CheckFormat) = 0;
  virtual HRESULT CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType,
                                             D3DFORMAT SurfaceFormat, BOOL Windowed,
                                             D3DMULTISAMPLE_TYPE MultiSampleType,
                                             DWORD* qualityLevels) = 0;
  virtual HRESULT CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType,
                                         D3DFORMAT AdapterFormat, D3DFORMAT RenderTargetFormat,
                                         D3DFORMAT DepthStencilFormat) = 0;
  virtual HRESULT GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* caps) = 0;
  // Creates the device for the focus window (or params->hDeviceWindow).
  // On failure *returnedDevice is null and the result tells why:
  // D3DERR_INVALIDCALL for bad parameters or a mode the adapter lacks,
  // D3DERR_NOTAVAILABLE for formats or sample types it cannot do.
  virtual HRESULT CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow,
                               DWORD BehaviorFlags, D3DPRESENT_PARAMETERS* params,
                               IDirect3DDevice9** returnedDevice) = 0;
};

// Creates the Direct3D object of the backend chosen by ENGINE_RENDERER
// ("gl" or "null"; unset or empty means "gl"). Null when SDKVersion is not
// D3D_SDK_VERSION, the backend is unknown, or its graphics system cannot be
// started (no OpenGL 3.3).
IDirect3D9* Direct3DCreate9(UINT SDKVersion);
// One observer of every frame presented (after the test clock moved on):
// the test mode's frame captures. Null to stop. Called on the presenting
// thread, outside the device's lock.
void SetPresentObserver(void (*observer)(IDirect3DDevice9* device));

// The backend name Direct3DCreate9 would pick now ("gl" or "null", or the
// unknown value as given).
const char* D3D9BackendName();

// Releases an object held in a slot and clears the slot.
template <class T>
inline void SafeRelease(T*& object) {
  if (object) {
    object->Release();
    object = nullptr;
  }
}
