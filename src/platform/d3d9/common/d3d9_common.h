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
  // A resource with a container (a level of a texture) is not a resource of
  // its own: its references and bindings are those of the container.
  ResourceCore(DeviceBase* device, D3DRESOURCETYPE type, D3DPOOL pool, bool implicit,
               ResourceCore* container = nullptr);
  virtual ~ResourceCore();
  ResourceCore* Container() const { return m_container; }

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
  ResourceCore* m_container = nullptr;
};

template <class I>
class Resource : public I, public ResourceCore {
 public:
  Resource(DeviceBase* device, D3DRESOURCETYPE type, D3DPOOL pool, bool implicit,
           ResourceCore* container = nullptr)
      : ResourceCore(device, type, pool, implicit, container) {}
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

class TextureCore;

// A surface: a standalone one (render target, depth-stencil, plain, back
// buffer) or one level (and cube face) of a texture. The contents live in
// memory, allocated on first use; on the gl backend render targets and
// depth-stencil surfaces keep theirs in OpenGL instead.
class SurfaceImpl : public Resource<IDirect3DSurface9> {
 public:
  SurfaceImpl(DeviceBase* device, const D3DSURFACE_DESC& desc, bool lockable, bool implicit,
              TextureCore* container = nullptr, UINT face = 0, UINT level = 0);
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;

  const D3DSURFACE_DESC& Desc() const { return m_desc; }
  bool IsRenderTarget() const { return (m_desc.Usage & D3DUSAGE_RENDERTARGET) != 0; }
  bool IsDepthStencil() const { return (m_desc.Usage & D3DUSAGE_DEPTHSTENCIL) != 0; }
  bool Lockable() const { return m_lockable; }
  bool Locked() const { return m_locked; }
  UINT Pitch() const { return m_pitch; }
  UINT Rows() const { return D3DFormatRowCount(m_desc.Format, m_desc.Height); }
  // The contents (allocated zero-filled on first call).
  std::vector<uint8_t>& Data();
  uint64_t Version() const { return m_version; }
  // Called after the contents changed by a copy or fill; tells the container.
  void Touch(const RECT* region);
  TextureCore* Texture() const { return m_texture; }
  UINT Face() const { return m_face; }
  UINT Level() const { return m_level; }

 private:
  D3DSURFACE_DESC m_desc;
  bool m_lockable;
  UINT m_pitch = 0;
  std::vector<uint8_t> m_data;
  bool m_locked = false;
  bool m_lockDirty = false;
  RECT m_lockRect{};
  uint64_t m_version = 1;
  TextureCore* m_texture = nullptr;
  UINT m_face = 0;
  UINT m_level = 0;
};

// One level of a volume texture.
class VolumeImpl : public IDirect3DVolume9 {
 public:
  VolumeImpl(TextureCore* container, const D3DVOLUME_DESC& desc, UINT level);
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  HRESULT GetDesc(D3DVOLUME_DESC* desc) override;
  HRESULT LockBox(D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags) override;
  HRESULT UnlockBox() override;

  const D3DVOLUME_DESC& Desc() const { return m_desc; }
  UINT RowPitch() const { return m_rowPitch; }
  UINT SlicePitch() const { return m_slicePitch; }
  std::vector<uint8_t>& Data() { return m_data; }
  void Touch();

 private:
  TextureCore* m_texture;
  D3DVOLUME_DESC m_desc;
  UINT m_level;
  UINT m_rowPitch;
  UINT m_slicePitch;
  std::vector<uint8_t> m_data;
  bool m_locked = false;
};

// What the three texture kinds share: the level surfaces (2D: one per
// level; cube: six faces of every level, face-major), or volumes, the
// content version, and the dirty region that UpdateTexture copies.
class TextureCore : public ResourceCore {
 public:
  TextureCore(DeviceBase* device, D3DRESOURCETYPE type, D3DFORMAT format, DWORD usage,
              D3DPOOL pool, UINT width, UINT height, UINT depth, UINT levels);
  ~TextureCore() override;

  D3DFORMAT Format() const { return m_format; }
  DWORD Usage() const { return m_usage; }
  UINT Width() const { return m_width; }
  UINT Height() const { return m_height; }
  UINT Depth() const { return m_depth; }
  UINT Levels() const { return m_levels; }
  UINT Faces() const { return m_type == D3DRTYPE_CUBETEXTURE ? 6 : 1; }
  bool IsRenderTarget() const { return (m_usage & D3DUSAGE_RENDERTARGET) != 0; }
  bool IsDepthStencil() const { return (m_usage & D3DUSAGE_DEPTHSTENCIL) != 0; }
  bool AutoGenMips() const { return (m_usage & D3DUSAGE_AUTOGENMIPMAP) != 0; }
  SurfaceImpl* Surface(UINT face, UINT level) const {
    return m_surfaces[static_cast<size_t>(face) * m_levels + level];
  }
  VolumeImpl* Volume(UINT level) const { return m_volumes[level]; }
  // Bumped whenever any level may have changed.
  uint64_t Version() const { return m_version; }
  void ContentChanged(UINT face, UINT level, const RECT* region);
  // Dirty region of level 0 per face (whole texture when `all`).
  struct Dirty {
    bool any = true;
    bool all = true;
    RECT rect{};
    UINT front = 0, back = 0;
  };
  Dirty& DirtyOf(UINT face) { return m_dirty[face]; }
  void AddDirty(UINT face, const RECT* rect, UINT front = 0, UINT back = 0);
  // The level whose samples a gl draw uses first (SetLOD, managed pool).
  DWORD lod = 0;
  D3DTEXTUREFILTERTYPE autoGenFilter = D3DTEXF_LINEAR;
  bool mipsStale = false;    // autogen: the sublevels need building
  bool targetWritten = false;  // gl: drawn into since the last mip build

 protected:
  D3DFORMAT m_format;
  DWORD m_usage;
  UINT m_width, m_height, m_depth, m_levels;
  std::vector<SurfaceImpl*> m_surfaces;
  std::vector<VolumeImpl*> m_volumes;
  uint64_t m_version = 1;
  Dirty m_dirty[6];
};

// The texture core of a base texture, or null.
TextureCore* CoreOf(IDirect3DBaseTexture9* texture);

template <class I>
class TextureBase : public I, public TextureCore {
 public:
  using TextureCore::TextureCore;
  ULONG AddRef() override { return AddRefCore(); }
  ULONG Release() override { return ReleaseCore(); }
  HRESULT GetDevice(IDirect3DDevice9** device) override { return GetDeviceCore(device); }
  D3DRESOURCETYPE GetType() override { return m_type; }
  DWORD GetLevelCount() override { return m_levels; }
  DWORD SetLOD(DWORD lodNew) override;
  DWORD GetLOD() override;
  HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE type) override;
  D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override;
  void GenerateMipSubLevels() override;
};

class Texture2DImpl : public TextureBase<IDirect3DTexture9> {
 public:
  Texture2DImpl(DeviceBase* device, UINT width, UINT height, UINT levels, DWORD usage,
                D3DFORMAT format, D3DPOOL pool);
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                   DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;
  HRESULT AddDirtyRect(const RECT* rect) override;
};

class CubeTextureImpl : public TextureBase<IDirect3DCubeTexture9> {
 public:
  CubeTextureImpl(DeviceBase* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                  D3DPOOL pool);
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level,
                            IDirect3DSurface9** surface) override;
  HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* lockedRect,
                   const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
  HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const RECT* rect) override;
};

class VolumeTextureImpl : public TextureBase<IDirect3DVolumeTexture9> {
 public:
  VolumeTextureImpl(DeviceBase* device, UINT width, UINT height, UINT depth, UINT levels,
                    DWORD usage, D3DFORMAT format, D3DPOOL pool);
  HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override;
  HRESULT GetVolumeLevel(UINT level, IDirect3DVolume9** volume) override;
  HRESULT LockBox(UINT level, D3DLOCKED_BOX* lockedVolume, const D3DBOX* box,
                  DWORD flags) override;
  HRESULT UnlockBox(UINT level) override;
  HRESULT AddDirtyBox(const D3DBOX* box) override;
};

// Device objects that are not resources (they survive Reset): counted like
// resources, external references and bindings apart.
template <class I>
class DeviceObject : public I {
 public:
  explicit DeviceObject(DeviceBase* device);
  virtual ~DeviceObject();
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  void Bind();
  void Unbind();
  DeviceBase* Device() const { return m_device; }
  uint32_t backendName = 0;

 protected:
  DeviceBase* m_device;
  ULONG m_ref = 1;
  ULONG m_bind = 0;
};

class VertexDeclImpl : public DeviceObject<IDirect3DVertexDeclaration9> {
 public:
  VertexDeclImpl(DeviceBase* device, std::vector<D3DVERTEXELEMENT9> elements)
      : DeviceObject(device), m_elements(std::move(elements)) {}
  HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;
  // The elements without the end marker.
  const std::vector<D3DVERTEXELEMENT9>& Elements() const { return m_elements; }

 private:
  std::vector<D3DVERTEXELEMENT9> m_elements;
};

template <class I>
class ShaderImpl : public DeviceObject<I> {
 public:
  ShaderImpl(DeviceBase* device, std::vector<DWORD> tokens)
      : DeviceObject<I>(device), m_tokens(std::move(tokens)) {}
  HRESULT GetFunction(void* data, UINT* size) override;
  const std::vector<DWORD>& Tokens() const { return m_tokens; }

 private:
  std::vector<DWORD> m_tokens;
};
using VertexShaderImpl = ShaderImpl<IDirect3DVertexShader9>;
using PixelShaderImpl = ShaderImpl<IDirect3DPixelShader9>;

class QueryImpl : public DeviceObject<IDirect3DQuery9> {
 public:
  QueryImpl(DeviceBase* device, D3DQUERYTYPE type) : DeviceObject(device), m_type(type) {}
  ~QueryImpl() override;
  D3DQUERYTYPE GetType() override { return m_type; }
  DWORD GetDataSize() override;
  HRESULT Issue(DWORD flags) override;
  HRESULT GetData(void* data, DWORD size, DWORD flags) override;

  bool issued = false;    // an end was issued and its result not read
  bool begun = false;
  int pendingPolls = 0;   // null backend: S_FALSE answers left
  DWORD result = 0;

 private:
  D3DQUERYTYPE m_type;
};

// The vertex layout a draw reads: from the vertex declaration or the FVF.
struct VertexLayout {
  std::vector<D3DVERTEXELEMENT9> elements;  // without the end marker
  bool pretransformed = false;
  UINT fvfStride = 0;  // the FVF's vertex size (0 with a declaration)
};
bool LayoutFromFVF(DWORD fvf, VertexLayout* layout);

// One draw as the common layer checked it.
struct DrawParams {
  D3DPRIMITIVETYPE type;
  UINT primitiveCount;
  UINT vertexCount;       // vertices (or indices) the primitives use
  bool indexed = false;
  UINT startVertex = 0;   // non-indexed
  INT baseVertex = 0;     // indexed
  UINT minIndex = 0;
  UINT numVertices = 0;
  UINT startIndex = 0;
  // User-memory draws.
  const void* userVertices = nullptr;
  UINT userStride = 0;
  const void* userIndices = nullptr;
  D3DFORMAT userIndexFormat = D3DFMT_INDEX16;
};
// The number of vertices (or indices) of a primitive count.
UINT PrimitiveVertexCount(D3DPRIMITIVETYPE type, UINT primitiveCount);

// Software conversions between a format's memory layout and 0xAARRGGBB
// (formats with 8-bit channels, 16-bit packed colours, the DXT blocks on
// read, the float formats); false for a format it does not know.
bool ReadPixelsARGB(D3DFORMAT format, const uint8_t* data, UINT pitch, UINT x, UINT y, UINT width,
                    UINT height, uint32_t* out);
bool WritePixelARGB(D3DFORMAT format, uint8_t* pixel, uint32_t argb);

// ---------------------------------------------------------------------------
// The Direct3D object.

// The caps of a shader-model-3 adapter with eight texture stages, 4096-texel
// textures, anisotropic filtering and four render targets; a backend narrows
// them to what its graphics system reports.
void FillShaderModel3Caps(D3DCAPS9& caps);
// The (display format, back-buffer format) pairs full-screen devices use on
// both backends.
std::vector<std::pair<D3DFORMAT, D3DFORMAT>> CommonFullscreenTypes();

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
  // Initialises a backend's new device; on success hands it out, on failure
  // releases it and returns the failure.
  static HRESULT FinishNewDevice(DeviceBase* created, IDirect3DDevice9** device);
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
  Direct3D9Base* D3D() const { return m_d3d; }
  bool RecordsCalls() const { return m_recordCalls; }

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
  // A checked draw (the null backend records it, gl draws it).
  virtual void DoDraw(const DrawParams& draw) {}
  // Copies a rectangle between surfaces (sizes differ only into render
  // targets); the default works on the contents in memory.
  virtual void DoCopySurface(SurfaceImpl* src, const RECT& srcRect, SurfaceImpl* dst,
                             const RECT& dstRect, D3DTEXTUREFILTERTYPE filter);
  virtual void DoColorFill(SurfaceImpl* surface, const RECT& rect, D3DCOLOR color);
  // Copies a whole render target into a system-memory surface.
  virtual HRESULT DoReadRenderTarget(SurfaceImpl* target, SurfaceImpl* dst);
  virtual void DoEvictManaged() {}

 public:
  // Queries (called by QueryImpl under the device lock).
  virtual void DoQueryIssue(QueryImpl* query, DWORD flags);
  virtual HRESULT DoQueryGetData(QueryImpl* query, void* data, DWORD size, DWORD flags);
  virtual void OnQueryDestroyed(QueryImpl* query) {}
  // The layout of the next draw; false when it has no position.
  bool CurrentLayout(VertexLayout* layout) const;
  // Records a copy call (null backend).
  void RecordCopy(int kind, IDirect3DResource9* src, IDirect3DResource9* dst, const RECT* srcRect,
                  const RECT* dstRect, HRESULT result);

 protected:
  template <class T>
  static void SwapBinding(T*& slot, T* object) {
    if (slot == object) return;
    if (object) object->Bind();
    T* old = slot;
    slot = object;
    if (old) old->Unbind();
  }
  HRESULT CheckDraw(D3DPRIMITIVETYPE type, UINT primitiveCount);
  void RecordDraw(const DrawParams& draw);
  HRESULT CreateTextureChecks(D3DRESOURCETYPE type, UINT width, UINT height, UINT depth,
                              UINT* levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);

  void SetDefaultStates();
  // Transforms, material, lights, clip planes, scissor, constants.
  void ResetObjectState();
  // Drops the bindings of textures, the declaration and the shaders.
  void UnbindObjects();
  void CreateImplicitSurfaces();
  void ReleaseImplicitSurfaces();
  void UnbindAll();
  void SetBinding(SurfaceImpl*& slot, SurfaceImpl* surface);
  // False for a resource of another device (logged once): its backend
  // objects live in that device's context, so it cannot be bound or copied
  // here. Null is this device's.
  bool Owns(const ResourceCore* resource);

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
  UINT m_streamFreq[16] = {};
  IndexBufferImpl* m_indices = nullptr;

  TextureCore* m_textures[kSamplerSlots] = {};
  D3DMATRIX m_transforms[512];  // view 2, projection 3, texture 16..23, world 256..511
  D3DMATERIAL9 m_material{};
  std::vector<std::pair<DWORD, D3DLIGHT9>> m_lights;
  std::vector<DWORD> m_enabledLights;
  float m_clipPlanes[6][4] = {};
  RECT m_scissor{};
  VertexDeclImpl* m_decl = nullptr;
  bool m_useDecl = false;
  VertexShaderImpl* m_vs = nullptr;
  PixelShaderImpl* m_ps = nullptr;
  std::vector<float> m_vsConstF;  // 256 x 4
  std::vector<float> m_psConstF;  // 224 x 4
  int m_vsConstI[16][4] = {};
  int m_psConstI[16][4] = {};
  BOOL m_vsConstB[16] = {};
  BOOL m_psConstB[16] = {};

  CallRecord m_record;
  bool m_warnedForeign = false;
};

// The sampler slot of a sampler number (0..15, then the displacement and
// the four vertex samplers), or -1.
int SamplerSlot(DWORD sampler);

}  // namespace d3d9
