// The part of the Direct3D 9 layer both backends share: the adapter model
// (caps, modes, format support) behind the Direct3D object, parameter
// checking, reference counting, device state, and resources that keep their
// contents in memory. A backend derives from Direct3D9Base and DeviceBase and
// fills in the few steps that touch its graphics system.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"

namespace d3d9 {

class DeviceBase;

// ---------------------------------------------------------------------------
// Resources.

// Reference counting shared by all resources. External references (COM
// references) keep the device alive; bindings on the device (render target,
// stream source ...) keep only the resource alive. Implicit surfaces (the
// back buffers and the automatic depth-stencil surface) belong to the device
// and are never deleted through Release.
class ResourceCore {
 public:
  ResourceCore(DeviceBase* device, D3DRESOURCETYPE type, D3DPOOL pool, bool implicit);
  virtual ~ResourceCore();

  ULONG AddRefCore();
  ULONG ReleaseCore();
  void Bind();
  void Unbind();
  HRESULT GetDeviceCore(IDirect3DDevice9** device);

  DeviceBase* Device() const { return m_device; }
  D3DPOOL Pool() const { return m_pool; }
  D3DRESOURCETYPE ResourceType() const { return m_type; }
  bool Implicit() const { return m_implicit; }
  ULONG ExternalRefs() const { return m_ref; }
  // Deletes an implicit surface (called by its device only).
  void DestroyImplicit();

  // A backend's object for this resource (a GL name) and the content
  // version it holds; 0 for none.
  uint32_t backendName = 0;
  uint32_t backendName2 = 0;
  uint64_t uploadedVersion = 0;

 protected:
  DeviceBase* m_device;
  D3DRESOURCETYPE m_type;
  D3DPOOL m_pool;
  bool m_implicit;
  ULONG m_ref;
  ULONG m_bind = 0;
};

template <class I>
class Resource : public I, public ResourceCore {
 public:
  Resource(DeviceBase* device, D3DRESOURCETYPE type, D3DPOOL pool, bool implicit)
      : ResourceCore(device, type, pool, implicit) {}
  ULONG AddRef() override { return AddRefCore(); }
  ULONG Release() override { return ReleaseCore(); }
  HRESULT GetDevice(IDirect3DDevice9** device) override { return GetDeviceCore(device); }
  D3DRESOURCETYPE GetType() override { return m_type; }
};

// Vertex and index buffers: the contents live in memory; every unlock that
// may have written bumps the version, so a backend uploads when it differs.
template <class I>
class BufferBase : public Resource<I> {
 public:
  BufferBase(DeviceBase* device, D3DRESOURCETYPE type, UINT length, DWORD usage, D3DPOOL pool)
      : Resource<I>(device, type, pool, false), m_data(length), m_usage(usage) {}
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
  HRESULT Unlock() override;

  const std::vector<uint8_t>& Data() const { return m_data; }
  uint64_t Version() const { return m_version; }
  int LockCount() const { return m_locks; }
  DWORD Usage() const { return m_usage; }

 protected:
  std::vector<uint8_t> m_data;
  DWORD m_usage;
  int m_locks = 0;
  bool m_wrote = false;
  uint64_t m_version = 1;
};

class VertexBufferImpl : public BufferBase<IDirect3DVertexBuffer9> {
 public:
  VertexBufferImpl(DeviceBase* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
      : BufferBase(device, D3DRTYPE_VERTEXBUFFER, length, usage, pool), m_fvf(fvf) {}
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
  DWORD FVF() const { return m_fvf; }

 private:
  DWORD m_fvf;
};

class IndexBufferImpl : public BufferBase<IDirect3DIndexBuffer9> {
 public:
  IndexBufferImpl(DeviceBase* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
      : BufferBase(device, D3DRTYPE_INDEXBUFFER, length, usage, pool), m_format(format) {}
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
  D3DFORMAT Format() const { return m_format; }

 private:
  D3DFORMAT m_format;
};

class SurfaceImpl : public Resource<IDirect3DSurface9> {
 public:
  SurfaceImpl(DeviceBase* device, const D3DSURFACE_DESC& desc, bool lockable, bool implicit);
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;

  const D3DSURFACE_DESC& Desc() const { return m_desc; }
  bool IsRenderTarget() const { return (m_desc.Usage & D3DUSAGE_RENDERTARGET) != 0; }
  bool IsDepthStencil() const { return (m_desc.Usage & D3DUSAGE_DEPTHSTENCIL) != 0; }
  UINT Pitch() const { return m_pitch; }
  std::vector<uint8_t>& Data() { return m_data; }
  uint64_t Version() const { return m_version; }

 private:
  D3DSURFACE_DESC m_desc;
  bool m_lockable;
  UINT m_pitch = 0;
  std::vector<uint8_t> m_data;
  bool m_locked = false;
  uint64_t m_version = 1;
};

// ---------------------------------------------------------------------------
// The Direct3D object.

class Direct3D9Base : public IDirect3D9 {
 public:
  explicit Direct3D9Base(const AdapterDesc& adapter);
  virtual ~Direct3D9Base() = default;

  ULONG AddRef() override;
  ULONG Release() override;
  UINT GetAdapterCount() override;
  HRESULT GetAdapterIdentifier(UINT Adapter, DWORD Flags,
                               D3DADAPTER_IDENTIFIER9* identifier) override;
  UINT GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) override;
  HRESULT EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode,
                           D3DDISPLAYMODE* mode) override;
  HRESULT GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* mode) override;
  HRESULT CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat,
                          D3DFORMAT BackBufferFormat, BOOL Windowed) override;
  HRESULT CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                            DWORD Usage, D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) override;
  HRESULT CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SurfaceFormat,
                                     BOOL Windowed, D3DMULTISAMPLE_TYPE MultiSampleType,
                                     DWORD* qualityLevels) override;
  HRESULT CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                 D3DFORMAT RenderTargetFormat,
                                 D3DFORMAT DepthStencilFormat) override;
  HRESULT GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* caps) override;
  HRESULT CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow,
                       DWORD BehaviorFlags, D3DPRESENT_PARAMETERS* params,
                       IDirect3DDevice9** returnedDevice) override;

  const AdapterDesc& Adapter() const { return m_adapter; }
  AdapterDesc& MutableAdapter() { return m_adapter; }
  const std::vector<CreateDeviceAttempt>& Attempts() const { return m_attempts; }
  // Checks presentation parameters against the adapter (creation and Reset);
  // fills a zero back-buffer size of a windowed device from the window.
  HRESULT ValidatePresentParams(D3DPRESENT_PARAMETERS& params, HWND window);

 protected:
  // The backend's device object; called with checked parameters.
  virtual HRESULT NewDevice(HWND focusWindow, DWORD behaviorFlags,
                            const D3DPRESENT_PARAMETERS& params, IDirect3DDevice9** device) = 0;
  // The client size of a window, for a windowed back buffer of size 0.
  virtual void WindowClientSize(HWND window, UINT* width, UINT* height);

  AdapterDesc m_adapter;
  std::atomic<ULONG> m_ref{1};
  std::vector<CreateDeviceAttempt> m_attempts;
  std::mutex m_lock;
};

// ---------------------------------------------------------------------------
// The device.

class DeviceBase : public IDirect3DDevice9 {
 public:
  DeviceBase(Direct3D9Base* d3d, HWND focusWindow, DWORD behaviorFlags,
             const D3DPRESENT_PARAMETERS& params, bool recordCalls);
  virtual ~DeviceBase();

  // Creates the implicit surfaces and sets the default state; then the
  // backend's own set-up (Startup).
  HRESULT Initialise();

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT TestCooperativeLevel() override;
  UINT GetAvailableTextureMem() override;
  HRESULT GetDirect3D(IDirect3D9** d3d) override;
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* mode) override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
  HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                  const void* dirtyRegion) override;
  HRESULT GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE type,
                        IDirect3DSurface9** backBuffer) override;
  void SetGammaRamp(UINT iSwapChain, DWORD Flags, const D3DGAMMARAMP* ramp) override;
  void GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* ramp) override;
  HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                             IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) override;
  HRESULT CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                            IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) override;
  HRESULT CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format,
                             D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
                             BOOL Lockable, IDirect3DSurface9** surface,
                             HANDLE* sharedHandle) override;
  HRESULT CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                    D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
                                    BOOL Discard, IDirect3DSurface9** surface,
                                    HANDLE* sharedHandle) override;
  HRESULT CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                      IDirect3DSurface9** surface, HANDLE* sharedHandle) override;
  HRESULT SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* renderTarget) override;
  HRESULT GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** renderTarget) override;
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* newZStencil) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** zStencilSurface) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD Count, const D3DRECT* rects, DWORD Flags, D3DCOLOR Color, float Z,
                DWORD Stencil) override;
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* value) override;
  HRESULT SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override;
  HRESULT GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* value) override;
  HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override;
  HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* value) override;
  HRESULT SetFVF(DWORD FVF) override;
  HRESULT GetFVF(DWORD* fvf) override;
  HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* streamData,
                          UINT OffsetInBytes, UINT Stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9* indexData) override;

  HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format,
                        D3DPOOL Pool, IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
  HRESULT CreateVolumeTexture(UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage,
                              D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DVolumeTexture9** volumeTexture,
                              HANDLE* sharedHandle) override;
  HRESULT CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format,
                            D3DPOOL Pool, IDirect3DCubeTexture9** cubeTexture,
                            HANDLE* sharedHandle) override;
  HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture9* texture) override;
  HRESULT GetTexture(DWORD Stage, IDirect3DBaseTexture9** texture) override;
  HRESULT EvictManagedResources() override;
  HRESULT UpdateSurface(IDirect3DSurface9* sourceSurface, const RECT* sourceRect,
                        IDirect3DSurface9* destinationSurface, const POINT* destPoint) override;
  HRESULT UpdateTexture(IDirect3DBaseTexture9* sourceTexture,
                        IDirect3DBaseTexture9* destinationTexture) override;
  HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget,
                              IDirect3DSurface9* destSurface) override;
  HRESULT GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9* destSurface) override;
  HRESULT StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect,
                      IDirect3DSurface9* destSurface, const RECT* destRect,
                      D3DTEXTUREFILTERTYPE Filter) override;
  HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* matrix) override;
  HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* matrix) override;
  HRESULT SetMaterial(const D3DMATERIAL9* material) override;
  HRESULT GetMaterial(D3DMATERIAL9* material) override;
  HRESULT SetLight(DWORD Index, const D3DLIGHT9* light) override;
  HRESULT GetLight(DWORD Index, D3DLIGHT9* light) override;
  HRESULT LightEnable(DWORD Index, BOOL Enable) override;
  HRESULT GetLightEnable(DWORD Index, BOOL* enable) override;
  HRESULT SetClipPlane(DWORD Index, const float* plane) override;
  HRESULT GetClipPlane(DWORD Index, float* plane) override;
  HRESULT SetScissorRect(const RECT* rect) override;
  HRESULT GetScissorRect(RECT* rect) override;
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* vertexElements,
                                  IDirect3DVertexDeclaration9** decl) override;
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) override;
  HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** decl) override;
  HRESULT GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** streamData,
                          UINT* offsetInBytes, UINT* stride) override;
  HRESULT SetStreamSourceFreq(UINT StreamNumber, UINT Setting) override;
  HRESULT GetIndices(IDirect3DIndexBuffer9** indexData) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                        UINT PrimitiveCount) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex,
                               UINT MinVertexIndex, UINT NumVertices, UINT startIndex,
                               UINT primCount) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                          const void* vertexStreamZeroData, UINT VertexStreamZeroStride) override;
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex,
                                 UINT NumVertices, UINT PrimitiveCount, const void* indexData,
                                 D3DFORMAT IndexDataFormat, const void* vertexStreamZeroData,
                                 UINT VertexStreamZeroStride) override;
  HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
  HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
  HRESULT SetVertexShaderConstantF(UINT StartRegister, const float* constantData,
                                   UINT Vector4fCount) override;
  HRESULT GetVertexShaderConstantF(UINT StartRegister, float* constantData,
                                   UINT Vector4fCount) override;
  HRESULT SetVertexShaderConstantI(UINT StartRegister, const int* constantData,
                                   UINT Vector4iCount) override;
  HRESULT SetVertexShaderConstantB(UINT StartRegister, const BOOL* constantData,
                                   UINT BoolCount) override;
  HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
  HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
  HRESULT SetPixelShaderConstantF(UINT StartRegister, const float* constantData,
                                  UINT Vector4fCount) override;
  HRESULT GetPixelShaderConstantF(UINT StartRegister, float* constantData,
                                  UINT Vector4fCount) override;
  HRESULT SetPixelShaderConstantI(UINT StartRegister, const int* constantData,
                                  UINT Vector4iCount) override;
  HRESULT SetPixelShaderConstantB(UINT StartRegister, const BOOL* constantData,
                                  UINT BoolCount) override;
  HRESULT CreateQuery(D3DQUERYTYPE Type, IDirect3DQuery9** query) override;

  // Called by a resource when it is deleted (under the device lock).
  virtual void OnResourceDestroyed(ResourceCore* resource) {}
  std::recursive_mutex& Lock() { return m_lock; }

  // Test hooks (d3d9_testing.h).
  const CallRecord& Record() const { return m_record; }
  CallRecord& MutableRecord() { return m_record; }
  void SetCooperativeState(HRESULT state) { m_coop = state; }
  int LiveResourceCount() const { return static_cast<int>(m_resources.size()); }
  const D3DPRESENT_PARAMETERS& PresentParameters() const { return m_pp; }
  DWORD BehaviorFlags() const { return m_behavior; }
  HWND FocusWindow() const { return m_focus; }
  SurfaceImpl* CurrentRenderTarget(int index) const { return m_rt[index]; }
  SurfaceImpl* CurrentDepthStencil() const { return m_ds; }
  SurfaceImpl* BackBufferSurface() const { return m_backBuffers.empty() ? nullptr : m_backBuffers[0]; }

  void ResourceCreated(ResourceCore* r) { m_resources.push_back(r); }
  void ResourceDeleted(ResourceCore* r);
  bool DefaultPoolResourcesHeld() const;

 protected:
  // Backend steps. Startup runs once after the implicit surfaces exist;
  // Shutdown before the device is deleted. ResetSurfaces runs after Reset
  // made new implicit surfaces. The others follow their calls once the
  // common checks passed.
  virtual HRESULT Startup() { return D3D_OK; }
  virtual void Shutdown() {}
  virtual HRESULT ResetSurfaces() { return D3D_OK; }
  virtual void DoClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                       DWORD stencil) {}
  virtual HRESULT DoPresent() { return D3D_OK; }
  virtual void DoSetGammaRamp(const D3DGAMMARAMP& ramp) {}
  // A full-screen mode change on creation or Reset.
  virtual HRESULT ApplyDisplayMode() { return D3D_OK; }

  void SetDefaultStates();
  void CreateImplicitSurfaces();
  void ReleaseImplicitSurfaces();
  void UnbindAll();
  void SetBinding(SurfaceImpl*& slot, SurfaceImpl* surface);

  Direct3D9Base* m_d3d;
  HWND m_focus;
  DWORD m_behavior;
  D3DPRESENT_PARAMETERS m_pp;
  bool m_recordCalls;
  std::recursive_mutex m_lock;
  std::atomic<ULONG> m_ref{1};
  std::vector<ResourceCore*> m_resources;  // every live resource, implicit surfaces too
  HRESULT m_coop = D3D_OK;
  bool m_inScene = false;

  DWORD m_rs[D3DRS_COUNT];
  DWORD m_ss[kSamplerSlots][D3DSAMP_COUNT];
  DWORD m_tss[D3D_MAX_TEXTURE_STAGES][D3DTSS_COUNT];
  D3DVIEWPORT9 m_viewport{};
  D3DGAMMARAMP m_gamma{};
  DWORD m_fvf = 0;

  std::vector<SurfaceImpl*> m_backBuffers;
  SurfaceImpl* m_autoDepth = nullptr;
  SurfaceImpl* m_rt[4] = {};
  SurfaceImpl* m_ds = nullptr;
  struct Stream {
    VertexBufferImpl* buffer = nullptr;
    UINT offset = 0;
    UINT stride = 0;
  };
  Stream m_streams[16];
  IndexBufferImpl* m_indices = nullptr;

  CallRecord m_record;
};

// The sampler slot of a sampler number (0..15, then the displacement and
// the four vertex samplers), or -1.
int SamplerSlot(DWORD sampler);

}  // namespace d3d9
