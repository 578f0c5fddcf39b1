/*
 * Implements the part of a Direct3D 9 layer that does not depend on how things are drawn: counted
 * resources, an adapter object answering from a description table, and a device that checks calls
 * and keeps state. CreateDevice validates and fills in the present parameters before NewDevice
 * gets them; Initialise then builds the implicit surfaces and default states. A resource lives
 * while it has outside references or is bound to a device slot, and one held from outside also
 * holds its device. Device state is guarded by one recursive lock, which the resources share.
 * Presenting and clearing go on to DoPresent and DoClear, and calls can be recorded on the way.
 */
#include "platform/d3d9/common/d3d9_common.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/log/LogMgr.h"
#include "platform/win32/process.h"

namespace d3d9 {

namespace {

// Formats accepted for the screen itself. A8R8G8B8 and A1R5G5B5 are left out because their alpha
// exists only in a back buffer; DisplayFormatOf turns them into the X forms listed here before a
// full-screen check.
bool IsDisplayFormat(D3DFORMAT f) {
  return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 ||
         f == D3DFMT_A2R10G10B10;
}

// The display formats plus the two with alpha. Only full-screen requests are tested against this
// set; windowed ones are looked up in the adapter's windowedBackBuffers list.
bool IsBackBufferFormat(D3DFORMAT f) {
  return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 ||
         f == D3DFMT_X1R5G5B5 || f == D3DFMT_A1R5G5B5 || f == D3DFMT_A2R10G10B10;
}

// The display format a full-screen back buffer needs (alpha dropped).
D3DFORMAT DisplayFormatOf(D3DFORMAT backBuffer) {
  // A8R8G8B8 becomes X8R8G8B8, while R5G6B5 and A2R10G10B10 come back unchanged because they are
  // display formats already.
  switch (backBuffer) {
    case D3DFMT_A8R8G8B8: return D3DFMT_X8R8G8B8;
    case D3DFMT_A1R5G5B5: return D3DFMT_X1R5G5B5;
    default: return backBuffer;
  }
}

// Render states are stored as DWORDs, so a float state holds the float's bit pattern: 1.0f becomes
// 0x3F800000, where a plain cast would store 1. The memcpy avoids reading a float through a DWORD
// pointer.
DWORD FloatBits(float f) {
  DWORD v;
  std::memcpy(&v, &f, 4);
  return v;
}

}  // namespace

// Folds two separate ranges of sampler numbers into one dense table index: 0 to 15 stay as they
// are and 256 to 260 become 16 to 20, so 257 gives 17. Other numbers give -1, which callers must
// refuse before indexing m_ss.
int SamplerSlot(DWORD sampler) {
  if (sampler < 16) return static_cast<int>(sampler);
  if (sampler >= 256 && sampler <= 260) return static_cast<int>(sampler - 256 + 16);
  return -1;
}

// ---------------------------------------------------------------------------
// Resources.

ResourceCore::ResourceCore(DeviceBase* device, D3DRESOURCETYPE type, D3DPOOL pool, bool implicit,
                           ResourceCore* container)
    : m_device(device), m_type(type), m_pool(pool), m_implicit(implicit),
      m_ref(implicit || container ? 0 : 1), m_container(container) {
  // A resource inside a container, such as a texture's surface, keeps no count of its own:
  // reference and bind calls are forwarded to the container. It is therefore neither registered
  // with the device nor holds a reference to it.
  if (container) return;
  m_device->ResourceCreated(this);
  // An ordinary resource starts with one reference and holds the device. An implicit surface
  // starts at 0 and does not, because the device owns it and would otherwise keep itself alive for
  // good.
  if (!implicit) m_device->AddRef();
}

// Uses m_device, so the device must still exist here; ReleaseCore gives up its device reference
// only after the deletion for that reason. Contained resources were never registered and have
// nothing to undo.
ResourceCore::~ResourceCore() {
  if (m_container) return;
  m_device->OnResourceDestroyed(this);
  m_device->ResourceDeleted(this);
}

// The device gets one reference per resource held from outside, not one per AddRef. The count can
// rise from 0 again, when GetBackBuffer hands out an implicit surface or GetRenderTarget returns
// one that only the binding kept alive, and the device reference is then taken anew.
ULONG ResourceCore::AddRefCore() {
  if (m_container) return m_container->AddRefCore();
  std::lock_guard<std::recursive_mutex> lock(m_device->Lock());
  ULONG r = ++m_ref;
  if (r == 1) m_device->AddRef();
  return r;
}

ULONG ResourceCore::ReleaseCore() {
  if (m_container) return m_container->ReleaseCore();
  // Copied to a local because the object may delete itself below, while the lock guard and the
  // final Release still need the device.
  DeviceBase* device = m_device;
  ULONG r;
  // Carries the result out of the locked block. Releasing the device may destroy it together with
  // its mutex, so that must wait until the guard has unlocked.
  bool last = false;
  {
    std::lock_guard<std::recursive_mutex> lock(device->Lock());
    // A release too many is answered with 0; decrementing would wrap the unsigned count to a huge
    // value and the resource would never be freed.
    if (m_ref == 0) return 0;
    r = --m_ref;
    if (r == 0) {
      last = true;
      // With no outside references left, a bound resource stays until Unbind drops the last
      // binding, and an implicit surface stays until DestroyImplicit.
      if (m_bind == 0 && !m_implicit) delete this;
    }
  }
  // The device reference goes last, so the device outlives the deletion.
  if (last) device->Release();
  return r;
}

// Counts the device slots that use the resource, apart from the outside references. A binding does
// not hold the device, so a device and the resources bound to it do not keep each other alive.
void ResourceCore::Bind() {
  if (m_container) return m_container->Bind();
  ++m_bind;
}

// Deletes the resource when the last binding goes and no outside reference is left, so callers
// must not touch it afterwards. No device reference is given back here: ReleaseCore already did
// that when the outside count reached 0.
void ResourceCore::Unbind() {
  if (m_container) return m_container->Unbind();
  if (m_bind > 0 && --m_bind == 0 && m_ref == 0 && !m_implicit) delete this;
}

// Deletes without looking at either count, so every slot must have let go of the surface first.
// The device calls UnbindAll before it gets here, both in Release and in Reset.
void ResourceCore::DestroyImplicit() { delete this; }

HRESULT ResourceCore::GetDeviceCore(IDirect3DDevice9** device) {
  if (!device) return D3DERR_INVALIDCALL;
  // The caller receives its own device reference and has to release it.
  m_device->AddRef();
  *device = m_device;
  return D3D_OK;
}

template <class I>
HRESULT BufferBase<I>::Lock(UINT offset, UINT size, void** data, DWORD flags) {
  if (!data) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(this->m_device->Lock());
  *data = nullptr;
  UINT length = static_cast<UINT>(m_data.size());
  // The offset is tested first so that length - offset cannot wrap, and offset + size is never
  // formed because it could overflow. With 100 bytes and offset 40, a size of 60 passes and 61
  // fails. Size 0 skips the second test and returns a pointer to the rest of the buffer.
  if (offset > length || (size != 0 && size > length - offset)) return D3DERR_INVALIDCALL;
  // Buffer locks nest, unlike surface locks: each successful Lock needs its own Unlock. The
  // pointer handed out leads straight into m_data, with no copy in between.
  ++m_locks;
  // Stays set until the last Unlock, so a read-only lock nested with a writable one cannot hide
  // the write.
  if (!(flags & D3DLOCK_READONLY)) m_wrote = true;
  *data = m_data.data() + offset;
  return D3D_OK;
}

template <class I>
HRESULT BufferBase<I>::Unlock() {
  std::lock_guard<std::recursive_mutex> lock(this->m_device->Lock());
  if (m_locks == 0) return D3DERR_INVALIDCALL;
  // The version goes up once for a whole nest of locks, and only if one of them could write. A
  // writable lock with a read-only lock inside it adds 1 at the second Unlock; read-only locks
  // alone add nothing.
  if (--m_locks == 0 && m_wrote) {
    ++m_version;
    m_wrote = false;
  }
  return D3D_OK;
}

// The template bodies are in this source file, so both variants are instantiated here for other
// source files to link against.
template class BufferBase<IDirect3DVertexBuffer9>;
template class BufferBase<IDirect3DIndexBuffer9>;

HRESULT VertexBufferImpl::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  desc->Format = D3DFMT_VERTEXDATA;
  desc->Type = D3DRTYPE_VERTEXBUFFER;
  desc->Usage = m_usage;
  desc->Pool = m_pool;
  desc->Size = static_cast<UINT>(m_data.size());
  desc->FVF = m_fvf;
  return D3D_OK;
}

HRESULT IndexBufferImpl::GetDesc(D3DINDEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  desc->Format = m_format;
  desc->Type = D3DRTYPE_INDEXBUFFER;
  desc->Usage = m_usage;
  desc->Pool = m_pool;
  desc->Size = static_cast<UINT>(m_data.size());
  return D3D_OK;
}

SurfaceImpl::SurfaceImpl(DeviceBase* device, const D3DSURFACE_DESC& desc, bool lockable,
                         bool implicit, TextureCore* container, UINT face, UINT level)
    : Resource(device, D3DRTYPE_SURFACE, desc.Pool, implicit, container), m_desc(desc),
      m_lockable(lockable), m_texture(container), m_face(face), m_level(level) {
  // For block-compressed formats one pitch covers a row of 4 x 4 blocks, that is four pixel rows;
  // LockRect divides the top edge by 4 accordingly.
  m_pitch = D3DFormatRowPitch(desc.Format, desc.Width);
}

std::vector<uint8_t>& SurfaceImpl::Data() {
  // The pixels are allocated, zeroed, on first use, so a surface whose pixels are never asked for
  // costs no system memory. Depth formats get none and return an empty vector; the depth surfaces
  // this device creates are not lockable. The cast widens the product before it can overflow 32
  // bits.
  if (m_data.empty() && !D3DFormatIsDepth(m_desc.Format))
    m_data.assign(static_cast<size_t>(m_pitch) * Rows(), 0);
  return m_data;
}

HRESULT SurfaceImpl::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = m_desc;
  return D3D_OK;
}

// Reports a change of contents made without a lock. A null region is widened to the whole surface
// here, because LockRect passes null to ContentChanged to say that no region is to be marked
// dirty.
void SurfaceImpl::Touch(const RECT* region) {
  ++m_version;
  if (!m_texture) return;
  RECT whole{0, 0, static_cast<LONG>(m_desc.Width), static_cast<LONG>(m_desc.Height)};
  m_texture->ContentChanged(m_face, m_level, region ? region : &whole);
}

HRESULT SurfaceImpl::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
  if (!lockedRect) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_device->Lock());
  // Cleared before the checks, so a refused lock leaves a null pointer and a pitch of 0 rather
  // than stale values.
  lockedRect->pBits = nullptr;
  lockedRect->Pitch = 0;
  // A surface takes one lock at a time; a second LockRect fails until UnlockRect.
  if (!m_lockable || m_locked) return D3DERR_INVALIDCALL;
  size_t offset = 0;
  RECT whole{0, 0, static_cast<LONG>(m_desc.Width), static_cast<LONG>(m_desc.Height)};
  if (rect) {
    // The rectangle must be non-empty and lie inside the surface. Negative left and top are
    // refused first, and right and bottom must be larger than those, so the casts to unsigned
    // never see a negative number.
    if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left ||
        rect->bottom <= rect->top || static_cast<UINT>(rect->right) > m_desc.Width ||
        static_cast<UINT>(rect->bottom) > m_desc.Height)
      return D3DERR_INVALIDCALL;
    if (UINT block = D3DFormatBlockBytes(m_desc.Format)) {
      // Block formats lock whole 4 x 4 blocks.
      auto aligned = [](LONG v, UINT size) { return v % 4 == 0 || static_cast<UINT>(v) == size; };
      // Left and top must fall on a block edge; right and bottom may also end at the surface edge,
      // where the last block is only partly used. In a surface 10 wide, right may be 4, 8 or 10,
      // but not 6.
      if (rect->left % 4 || rect->top % 4 || !aligned(rect->right, m_desc.Width) ||
          !aligned(rect->bottom, m_desc.Height))
        return D3DERR_INVALIDCALL;
      // Counts in blocks: with 8-byte blocks, left 4 and top 8 give 2 * pitch + 8.
      offset = static_cast<size_t>(rect->top / 4) * m_pitch + static_cast<size_t>(rect->left / 4) * block;
    } else {
      // Multiplies by the bits before dividing by 8: in a 24-bit format, left 5 gives 5 * 24 / 8 =
      // 15 bytes.
      offset = static_cast<size_t>(rect->top) * m_pitch +
               static_cast<size_t>(rect->left) * D3DFormatBits(m_desc.Format) / 8;
    }
    whole = *rect;
  }
  std::vector<uint8_t>& data = Data();
  m_locked = true;
  m_lockDirty = !(flags & D3DLOCK_READONLY);
  m_lockRect = whole;
  if (m_lockDirty) {
    ++m_version;
    if (m_texture) {
      // The platform marks the locked region dirty unless told not to.
      m_texture->ContentChanged(m_face, m_level,
                                (flags & D3DLOCK_NO_DIRTY_UPDATE) ? nullptr : &m_lockRect);
      if (flags & D3DLOCK_NO_DIRTY_UPDATE) m_lockDirty = false;
    }
  }
  lockedRect->pBits = data.data() + offset;
  lockedRect->Pitch = static_cast<INT>(m_pitch);
  return D3D_OK;
}

HRESULT SurfaceImpl::UnlockRect() {
  std::lock_guard<std::recursive_mutex> lock(m_device->Lock());
  if (!m_locked) return D3DERR_INVALIDCALL;
  m_locked = false;
  // Written contents count from the unlock on (a backend uploads the
  // version it sees, so a lock in progress must not be half-uploaded).
  if (m_lockDirty) {
    // Second rise after the one in LockRect, so a copy taken while the lock was held carries an
    // older number and counts as out of date. The region is null because LockRect has already
    // reported the rectangle.
    ++m_version;
    if (m_texture) m_texture->ContentChanged(m_face, m_level, nullptr);
  }
  m_lockDirty = false;
  return D3D_OK;
}

// ---------------------------------------------------------------------------
// The Direct3D object.

Direct3D9Base::Direct3D9Base(const AdapterDesc& adapter) : m_adapter(adapter) {}

ULONG Direct3D9Base::AddRef() { return ++m_ref; }

// Each device takes one reference in its constructor and returns it in its destructor, so this
// object outlives its devices even if the application releases it first. The result is kept in a
// local because the object may be gone by the return.
ULONG Direct3D9Base::Release() {
  ULONG r = --m_ref;
  if (r == 0) delete this;
  return r;
}

UINT Direct3D9Base::GetAdapterCount() { return m_adapter.adapterCount; }

HRESULT Direct3D9Base::GetAdapterIdentifier(UINT Adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) {
  if (Adapter >= m_adapter.adapterCount || !id) return D3DERR_INVALIDCALL;
  *id = m_adapter.identifier;
  return D3D_OK;
}

UINT Direct3D9Base::GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) {
  if (Adapter >= m_adapter.adapterCount) return 0;
  UINT n = 0;
  for (const auto& m : m_adapter.modes)
    if (m.Format == Format) ++n;
  return n;
}

// Mode counts only entries of the asked format. If the table holds X8R8G8B8, R5G6B5, X8R8G8B8,
// then mode 1 of X8R8G8B8 is the third entry.
HRESULT Direct3D9Base::EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode,
                                        D3DDISPLAYMODE* mode) {
  if (Adapter >= m_adapter.adapterCount || !mode) return D3DERR_INVALIDCALL;
  UINT n = 0;
  for (const auto& m : m_adapter.modes) {
    if (m.Format != Format) continue;
    if (n++ == Mode) {
      *mode = m;
      return D3D_OK;
    }
  }
  // A format without a single mode is reported as not available; an index past the end of an
  // existing format's list is an invalid call.
  return n == 0 ? D3DERR_NOTAVAILABLE : D3DERR_INVALIDCALL;
}

HRESULT Direct3D9Base::GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* mode) {
  if (Adapter >= m_adapter.adapterCount || !mode) return D3DERR_INVALIDCALL;
  if (m_adapter.displayModeFails) return D3DERR_NOTAVAILABLE;
  *mode = m_adapter.desktop;
  return D3D_OK;
}

HRESULT Direct3D9Base::CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat,
                                       D3DFORMAT BackBufferFormat, BOOL Windowed) {
  if (Adapter >= m_adapter.adapterCount || DevType != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
  if (!IsDisplayFormat(AdapterFormat)) return D3DERR_INVALIDCALL;
  if (Windowed) {
    // An unknown back buffer format stands for the desktop's own in windowed mode, so it is
    // accepted without consulting the list.
    if (BackBufferFormat == D3DFMT_UNKNOWN) return D3D_OK;
    // A window shares the desktop and cannot switch its format, so another adapter format can only
    // work full screen.
    if (AdapterFormat != m_adapter.desktop.Format) return D3DERR_NOTAVAILABLE;
    for (D3DFORMAT f : m_adapter.windowedBackBuffers)
      if (f == BackBufferFormat) return D3D_OK;
    return D3DERR_NOTAVAILABLE;
  }
  if (!IsBackBufferFormat(BackBufferFormat)) return D3DERR_INVALIDCALL;
  // Full screen needs the exact pair to be listed. A format that can never be a back buffer was an
  // invalid call above; a valid pair the adapter lacks is merely not available.
  for (const auto& p : m_adapter.fullscreenTypes)
    if (p.first == AdapterFormat && p.second == BackBufferFormat) return D3D_OK;
  return D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D9Base::CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType,
                                         D3DFORMAT AdapterFormat, DWORD Usage,
                                         D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) {
  if (Adapter >= m_adapter.adapterCount || DeviceType != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
  if (!IsDisplayFormat(AdapterFormat)) return D3DERR_INVALIDCALL;
  // Query-only usage bits ask about filtering and blending; the model
  // answers them with the format's support as a whole.
  DWORD wanted = Usage & ~(D3DUSAGE_QUERY_FILTER | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING);
  // The first entry for the format decides; the search does not go on to a later entry with the
  // same format.
  for (const auto& f : m_adapter.formats) {
    if (f.format != CheckFormat) continue;
    if (!(f.resourceTypes & RTypeBit(RType))) return D3DERR_NOTAVAILABLE;
    DWORD kinds = D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC |
                  D3DUSAGE_AUTOGENMIPMAP;
    // Fails when a requested kind is missing from the entry: asking for render target and dynamic
    // where only render target is listed leaves the dynamic bit over. Usage bits outside the four
    // kinds are ignored.
    if ((wanted & kinds) & ~f.usages) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
  }
  return D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D9Base::CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType,
                                                  D3DFORMAT SurfaceFormat, BOOL,
                                                  D3DMULTISAMPLE_TYPE MultiSampleType,
                                                  DWORD* qualityLevels) {
  if (Adapter >= m_adapter.adapterCount || DeviceType != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
  if (MultiSampleType > D3DMULTISAMPLE_16_SAMPLES) return D3DERR_INVALIDCALL;
  // Set to 0 first, so a refusal below reports no quality levels.
  if (qualityLevels) *qualityLevels = 0;
  if (MultiSampleType == D3DMULTISAMPLE_NONE) {
    if (qualityLevels) *qualityLevels = 1;
    return D3D_OK;
  }
  for (const auto& m : m_adapter.multiSample) {
    if (m.format != SurfaceFormat) continue;
    // Bit n of typeMask stands for the sample type with value n, so four samples test bit 4. The
    // upper limit checked above keeps the shift within the mask.
    if (!(m.typeMask & (1u << MultiSampleType))) return D3DERR_NOTAVAILABLE;
    // Only the non-maskable type can have several quality levels. The others report 1, which
    // leaves 0 as the one quality ValidatePresentParams lets through.
    if (qualityLevels)
      *qualityLevels = MultiSampleType == D3DMULTISAMPLE_NONMASKABLE ? m.qualityLevels : 1;
    return D3D_OK;
  }
  return D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D9Base::CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType,
                                              D3DFORMAT AdapterFormat,
                                              D3DFORMAT RenderTargetFormat,
                                              D3DFORMAT DepthStencilFormat) {
  if (Adapter >= m_adapter.adapterCount || DeviceType != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
  if (!IsDisplayFormat(AdapterFormat)) return D3DERR_INVALIDCALL;
  bool depthOk = false;
  for (const auto& f : m_adapter.formats)
    if (f.format == DepthStencilFormat && (f.usages & D3DUSAGE_DEPTHSTENCIL)) depthOk = true;
  if (!depthOk) return D3DERR_NOTAVAILABLE;
  // An empty list means no restrictions: a supported depth format then goes with every render
  // target format.
  if (m_adapter.depthStencilMatches.empty()) return D3D_OK;
  for (const auto& p : m_adapter.depthStencilMatches)
    if (p.first == RenderTargetFormat && p.second == DepthStencilFormat) return D3D_OK;
  return D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D9Base::GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* caps) {
  if (Adapter >= m_adapter.adapterCount || !caps) return D3DERR_INVALIDCALL;
  if (DeviceType != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  *caps = m_adapter.caps;
  // The stored caps serve every adapter number, so the two fields that depend on the question are
  // written over the copy.
  caps->DeviceType = DeviceType;
  caps->AdapterOrdinal = Adapter;
  return D3D_OK;
}

// Ignores the window and gives a fixed 640 x 480, from which ValidatePresentParams fills windowed
// sizes left at 0.
void Direct3D9Base::WindowClientSize(HWND, UINT* width, UINT* height) {
  *width = 640;
  *height = 480;
}

// Checks the parameters against the adapter and fills in defaults in place, so pp may be half
// changed on failure. CreateDevice and Reset pass a copy and write it back only after validation
// has succeeded.
HRESULT Direct3D9Base::ValidatePresentParams(D3DPRESENT_PARAMETERS& pp, HWND window) {
  if (pp.BackBufferCount > 3) return D3DERR_INVALIDCALL;
  if (pp.SwapEffect < D3DSWAPEFFECT_DISCARD || pp.SwapEffect > D3DSWAPEFFECT_COPY)
    return D3DERR_INVALIDCALL;
  if (pp.SwapEffect == D3DSWAPEFFECT_COPY && pp.BackBufferCount > 1) return D3DERR_INVALIDCALL;
  if (pp.MultiSampleType > D3DMULTISAMPLE_16_SAMPLES) return D3DERR_INVALIDCALL;
  if (pp.MultiSampleType != D3DMULTISAMPLE_NONE && pp.SwapEffect != D3DSWAPEFFECT_DISCARD)
    return D3DERR_INVALIDCALL;
  if (pp.Windowed) {
    if (pp.FullScreen_RefreshRateInHz != 0) return D3DERR_INVALIDCALL;
    // Must come before CheckDeviceType and the later checks, which need the real format.
    if (pp.BackBufferFormat == D3DFMT_UNKNOWN) pp.BackBufferFormat = m_adapter.desktop.Format;
    if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0) {
      UINT w = 0, h = 0;
      WindowClientSize(window, &w, &h);
      // Each side is filled in on its own: 800 x 0 with a 640 x 480 client area becomes 800 x 480.
      // An empty client area, as of a minimised window, gives 1, because a surface needs a size
      // above 0.
      if (pp.BackBufferWidth == 0) pp.BackBufferWidth = w ? w : 1;
      if (pp.BackBufferHeight == 0) pp.BackBufferHeight = h ? h : 1;
    }
    HRESULT hr = CheckDeviceType(0, D3DDEVTYPE_HAL, m_adapter.desktop.Format,
                                 pp.BackBufferFormat, TRUE);
    if (FAILED(hr)) return hr;
  } else {
    if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0) return D3DERR_INVALIDCALL;
    if (!IsBackBufferFormat(pp.BackBufferFormat)) return D3DERR_INVALIDCALL;
    // Modes are listed by display format, so an A8R8G8B8 back buffer is matched against X8R8G8B8
    // modes. Size must match exactly, while a refresh rate of 0 accepts whatever rate the mode
    // has.
    D3DFORMAT display = DisplayFormatOf(pp.BackBufferFormat);
    HRESULT hr = CheckDeviceType(0, D3DDEVTYPE_HAL, display, pp.BackBufferFormat, FALSE);
    if (FAILED(hr)) return hr;
    bool found = false;
    for (const auto& m : m_adapter.modes) {
      if (m.Format == display && m.Width == pp.BackBufferWidth &&
          m.Height == pp.BackBufferHeight &&
          (pp.FullScreen_RefreshRateInHz == 0 || m.RefreshRate == pp.FullScreen_RefreshRateInHz))
        found = true;
    }
    if (!found) return D3DERR_INVALIDCALL;
  }
  if (pp.MultiSampleType != D3DMULTISAMPLE_NONE) {
    DWORD levels = 0;
    HRESULT hr = CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, pp.BackBufferFormat, pp.Windowed,
                                            pp.MultiSampleType, &levels);
    if (FAILED(hr)) return D3DERR_NOTAVAILABLE;
    // Qualities run from 0 to levels - 1, so with 4 levels the highest accepted value is 3.
    if (pp.MultiSampleQuality >= levels) return D3DERR_INVALIDCALL;
  }
  if (pp.EnableAutoDepthStencil) {
    D3DFORMAT display = pp.Windowed ? m_adapter.desktop.Format : DisplayFormatOf(pp.BackBufferFormat);
    if (!D3DFormatIsDepth(pp.AutoDepthStencilFormat)) return D3DERR_INVALIDCALL;
    HRESULT hr = CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, display, pp.BackBufferFormat,
                                        pp.AutoDepthStencilFormat);
    if (FAILED(hr)) return D3DERR_NOTAVAILABLE;
    // The depth surface takes the back buffer's sample type, so its own format has to support that
    // type too.
    if (pp.MultiSampleType != D3DMULTISAMPLE_NONE &&
        FAILED(CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, pp.AutoDepthStencilFormat,
                                          pp.Windowed, pp.MultiSampleType, nullptr)))
      return D3DERR_NOTAVAILABLE;
  }
  if (pp.BackBufferCount == 0) pp.BackBufferCount = 1;
  return D3D_OK;
}

HRESULT Direct3D9Base::CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow,
                                    DWORD BehaviorFlags, D3DPRESENT_PARAMETERS* params,
                                    IDirect3DDevice9** returnedDevice) {
  // Every return goes through this helper, so refused attempts are recorded as well. A failed
  // attempt records the caller's parameters as they came; a successful one records the filled-in
  // set, because params has been overwritten by then.
  auto attempt = [&](HRESULT hr) {
    std::lock_guard<std::mutex> lock(m_lock);
    CreateDeviceAttempt a{};
    a.adapter = Adapter;
    a.type = DeviceType;
    a.window = hFocusWindow;
    a.behaviorFlags = BehaviorFlags;
    if (params) a.params = *params;
    a.result = hr;
    m_attempts.push_back(a);
    return hr;
  };
  if (returnedDevice) *returnedDevice = nullptr;
  if (!params || !returnedDevice) return attempt(D3DERR_INVALIDCALL);
  if (Adapter >= m_adapter.adapterCount) return attempt(D3DERR_INVALIDCALL);
  if (DeviceType != D3DDEVTYPE_HAL) return attempt(D3DERR_NOTAVAILABLE);
  // One window is enough: the focus window stands in when the parameters name no device window.
  HWND window = params->hDeviceWindow ? params->hDeviceWindow : hFocusWindow;
  if (!window) return attempt(D3DERR_INVALIDCALL);
  DWORD vp = BehaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                              D3DCREATE_HARDWARE_VERTEXPROCESSING |
                              D3DCREATE_MIXED_VERTEXPROCESSING);
  // Exactly one vertex processing mode must be asked for. Two of the bits together, or none, equal
  // none of the three values and are refused.
  if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
      vp != D3DCREATE_MIXED_VERTEXPROCESSING)
    return attempt(D3DERR_INVALIDCALL);
  // Mixed processing needs the hardware capability too, since part of its work runs there.
  if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
      !(m_adapter.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
    return attempt(D3DERR_INVALIDCALL);
  if ((BehaviorFlags & D3DCREATE_PUREDEVICE) && !(m_adapter.caps.DevCaps & D3DDEVCAPS_PUREDEVICE))
    return attempt(D3DERR_INVALIDCALL);
  // Works on a copy so that a failed creation leaves the caller's parameters untouched.
  D3DPRESENT_PARAMETERS pp = *params;
  if (!pp.hDeviceWindow) pp.hDeviceWindow = hFocusWindow;
  HRESULT hr = ValidatePresentParams(pp, window);
  if (FAILED(hr)) return attempt(hr);
  // An optional hook in the adapter description that can still refuse a request that passed
  // validation; its failure code becomes the result.
  if (m_adapter.createDeviceFilter) {
    hr = m_adapter.createDeviceFilter(pp, BehaviorFlags);
    if (FAILED(hr)) return attempt(hr);
  }
  hr = NewDevice(hFocusWindow, BehaviorFlags, pp, returnedDevice);
  if (SUCCEEDED(hr)) {
    // The caller sees the filled-in parameters, as the platform did.
    *params = pp;
  }
  return attempt(hr);
}

// ---------------------------------------------------------------------------
// The device.

DeviceBase::DeviceBase(Direct3D9Base* d3d, HWND focusWindow, DWORD behaviorFlags,
                       const D3DPRESENT_PARAMETERS& params, bool recordCalls)
    : m_d3d(d3d), m_focus(focusWindow), m_behavior(behaviorFlags), m_pp(params),
      m_recordCalls(recordCalls) {
  m_d3d->AddRef();
  for (int i = 0; i < 256; ++i) {
    // Default linear gamma ramp: the factor 257 spreads 0 to 255 exactly over 0 to 65535, since
    // 255 * 257 = 65535; entry 128 gives 32896.
    WORD v = static_cast<WORD>(i * 257);
    m_gamma.red[i] = m_gamma.green[i] = m_gamma.blue[i] = v;
  }
}

DeviceBase::~DeviceBase() { m_d3d->Release(); }

// Builds the surfaces and states first, so both exist when ApplyDisplayMode and Startup run.
// Startup is skipped if the display mode fails.
HRESULT DeviceBase::Initialise() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  CreateImplicitSurfaces();
  SetDefaultStates();
  HRESULT hr = ApplyDisplayMode();
  if (FAILED(hr)) return hr;
  return Startup();
}

void DeviceBase::CreateImplicitSurfaces() {
  D3DSURFACE_DESC d{};
  d.Format = m_pp.BackBufferFormat;
  d.Type = D3DRTYPE_SURFACE;
  d.Usage = D3DUSAGE_RENDERTARGET;
  d.Pool = D3DPOOL_DEFAULT;
  d.MultiSampleType = m_pp.MultiSampleType;
  d.MultiSampleQuality = m_pp.MultiSampleQuality;
  d.Width = m_pp.BackBufferWidth;
  d.Height = m_pp.BackBufferHeight;
  bool lockable = (m_pp.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
  UINT count = m_pp.BackBufferCount ? m_pp.BackBufferCount : 1;
  // Created as implicit: these surfaces start without references and do not hold the device, which
  // destroys them itself.
  for (UINT i = 0; i < count; ++i) m_backBuffers.push_back(new SurfaceImpl(this, d, lockable, true));
  if (m_pp.EnableAutoDepthStencil) {
    // Starts from the back buffer's description, so size and multisampling agree with the target
    // it is used with.
    D3DSURFACE_DESC z = d;
    z.Format = m_pp.AutoDepthStencilFormat;
    z.Usage = D3DUSAGE_DEPTHSTENCIL;
    m_autoDepth = new SurfaceImpl(this, z, false, true);
  }
  // The first back buffer becomes the current target. Without an automatic depth surface
  // m_autoDepth is null and the depth slot is emptied.
  SetBinding(m_rt[0], m_backBuffers[0]);
  SetBinding(m_ds, m_autoDepth);
}

// The slots must be unbound beforehand, or they would go on pointing at deleted surfaces.
void DeviceBase::ReleaseImplicitSurfaces() {
  for (SurfaceImpl* s : m_backBuffers) s->DestroyImplicit();
  m_backBuffers.clear();
  if (m_autoDepth) m_autoDepth->DestroyImplicit();
  m_autoDepth = nullptr;
}

// Binds the new surface before letting go of the old one, and changes the slot first, because
// Unbind may delete the old surface and the slot must not point at it then.
void DeviceBase::SetBinding(SurfaceImpl*& slot, SurfaceImpl* surface) {
  if (slot == surface) return;
  if (surface) surface->Bind();
  SurfaceImpl* old = slot;
  slot = surface;
  if (old) old->Unbind();
}

// Null passes, as it means emptying a slot. A foreign resource is refused because its counts are
// guarded by its own device's lock, which this device does not hold while binding. The warning is
// logged once per device, so a repeated mistake does not flood the log.
bool DeviceBase::Owns(const ResourceCore* resource) {
  if (!resource || resource->Device() == this) return true;
  if (!m_warnedForeign) {
    m_warnedForeign = true;
    ENGINE_LOG(2, "d3d9: a resource of another device was passed to this one; call refused");
  }
  return false;
}

// Empties every slot, the first render target included. Resources that only a binding kept alive
// are deleted on the way, so it has to run while the device can still take them off its list.
// Reset must bind a target again afterwards.
void DeviceBase::UnbindAll() {
  for (auto& s : m_streams) {
    if (s.buffer) s.buffer->Unbind();
    s = Stream{};
  }
  if (m_indices) m_indices->Unbind();
  m_indices = nullptr;
  for (auto& rt : m_rt) SetBinding(rt, nullptr);
  SetBinding(m_ds, nullptr);
  UnbindObjects();
}

void DeviceBase::SetDefaultStates() {
  // Everything starts at 0, so only defaults other than 0 need setting below, apart from a few
  // written out for clarity.
  std::fill(std::begin(m_rs), std::end(m_rs), 0u);
  // Depth testing starts on only when the device made its own depth surface; otherwise there is
  // nothing to test against.
  m_rs[D3DRS_ZENABLE] = m_pp.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
  m_rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  m_rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  m_rs[D3DRS_ZWRITEENABLE] = TRUE;
  m_rs[D3DRS_LASTPIXEL] = TRUE;
  m_rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  m_rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  m_rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  m_rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  m_rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  m_rs[D3DRS_FOGEND] = FloatBits(1.0f);
  m_rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
  m_rs[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
  m_rs[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
  m_rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  m_rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  m_rs[D3DRS_STENCILMASK] = 0xFFFFFFFFu;
  m_rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
  m_rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
  m_rs[D3DRS_CLIPPING] = TRUE;
  m_rs[D3DRS_LIGHTING] = TRUE;
  m_rs[D3DRS_COLORVERTEX] = TRUE;
  m_rs[D3DRS_LOCALVIEWER] = TRUE;
  m_rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  m_rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  m_rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
  m_rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
  m_rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
  m_rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
  m_rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
  // The low four bits enable writing red, green, blue and alpha, so 0xF lets all channels through;
  // each of the four targets has its own mask.
  m_rs[D3DRS_COLORWRITEENABLE] = 0xF;
  m_rs[D3DRS_COLORWRITEENABLE1] = 0xF;
  m_rs[D3DRS_COLORWRITEENABLE2] = 0xF;
  m_rs[D3DRS_COLORWRITEENABLE3] = 0xF;
  m_rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  m_rs[D3DRS_CCW_STENCILFAIL] = D3DSTENCILOP_KEEP;
  m_rs[D3DRS_CCW_STENCILZFAIL] = D3DSTENCILOP_KEEP;
  m_rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
  m_rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
  m_rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFFu;
  m_rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  m_rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
  m_rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
  m_rs[D3DRS_PATCHEDGESTYLE] = 0;
  m_rs[D3DRS_POSITIONDEGREE] = 3;  // cubic
  m_rs[D3DRS_NORMALDEGREE] = 1;    // linear

  for (auto& s : m_ss) {
    std::fill(std::begin(s), std::end(s), 0u);
    s[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
    s[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
    s[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    s[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
    s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    s[D3DSAMP_MAXANISOTROPY] = 1;
  }
  for (DWORD i = 0; i < D3D_MAX_TEXTURE_STAGES; ++i) {
    DWORD* t = m_tss[i];
    std::fill(t, t + D3DTSS_COUNT, 0u);
    // Stage 0 multiplies texture and incoming colour, and the later stages are off. Fixed-function
    // blending stops at the first disabled stage, so a second texture needs stage 1 switched on.
    t[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    t[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    // Each stage reads the texture coordinate set of its own number by default.
    t[D3DTSS_TEXCOORDINDEX] = i;
    t[D3DTSS_COLORARG0] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    t[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
  }
  m_viewport = D3DVIEWPORT9{0, 0, m_pp.BackBufferWidth, m_pp.BackBufferHeight, 0.0f, 1.0f};
  m_fvf = 0;
  ResetObjectState();
}

ULONG DeviceBase::AddRef() { return ++m_ref; }

// The last release tears down in order: bindings first, then the implicit surfaces that were
// bound, then Shutdown. No implicit surface can still be held from outside here, because that
// would hold a device reference. The guard's block ends before the deletion since the mutex is a
// member.
ULONG DeviceBase::Release() {
  ULONG r = --m_ref;
  if (r != 0) return r;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    UnbindAll();
    ReleaseImplicitSurfaces();
    Shutdown();
  }
  delete this;
  return 0;
}

HRESULT DeviceBase::TestCooperativeLevel() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_coop;
}

UINT DeviceBase::GetAvailableTextureMem() { return m_d3d->Adapter().textureMemory; }

HRESULT DeviceBase::GetDirect3D(IDirect3D9** d3d) {
  if (!d3d) return D3DERR_INVALIDCALL;
  m_d3d->AddRef();
  *d3d = m_d3d;
  return D3D_OK;
}

HRESULT DeviceBase::GetDeviceCaps(D3DCAPS9* caps) {
  return m_d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, caps);
}

HRESULT DeviceBase::GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* mode) {
  if (iSwapChain != 0 || !mode) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // A window runs in the desktop's mode. Full screen, the mode is put together from the present
  // parameters, and a refresh rate left at 0 is reported as 60.
  if (m_pp.Windowed) return m_d3d->GetAdapterDisplayMode(0, mode);
  mode->Width = m_pp.BackBufferWidth;
  mode->Height = m_pp.BackBufferHeight;
  mode->RefreshRate = m_pp.FullScreen_RefreshRateInHz ? m_pp.FullScreen_RefreshRateInHz : 60;
  mode->Format = DisplayFormatOf(m_pp.BackBufferFormat);
  return D3D_OK;
}

HRESULT DeviceBase::Reset(D3DPRESENT_PARAMETERS* params) {
  if (!params) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_recordCalls) ++m_record.resets;
  // Returns before anything is unbound, so a call on a lost device changes nothing but the
  // recorded count.
  if (m_coop == D3DERR_DEVICELOST) return D3DERR_DEVICELOST;
  // Bound resources without outside references are dropped by the reset;
  // every other default-pool resource and every outside reference to an
  // implicit surface must be gone already.
  UnbindAll();
  // Refused with the old surfaces still in place. The first back buffer and depth surface are
  // bound again so the device keeps a target, but the other bindings stay dropped, and Present
  // fails until a later Reset succeeds.
  if (DefaultPoolResourcesHeld()) {
    m_coop = D3DERR_DEVICENOTRESET;
    SetBinding(m_rt[0], m_backBuffers.empty() ? nullptr : m_backBuffers[0]);
    SetBinding(m_ds, m_autoDepth);
    return D3DERR_INVALIDCALL;
  }
  D3DPRESENT_PARAMETERS pp = *params;
  // Parameters without a window keep the one the device already uses.
  if (!pp.hDeviceWindow) pp.hDeviceWindow = m_pp.hDeviceWindow;
  HRESULT hr = m_d3d->ValidatePresentParams(pp, pp.hDeviceWindow);
  // Validation comes before any surface is destroyed, so bad parameters leave the old back buffers
  // usable for another try.
  if (FAILED(hr)) {
    m_coop = D3DERR_DEVICENOTRESET;
    SetBinding(m_rt[0], m_backBuffers.empty() ? nullptr : m_backBuffers[0]);
    SetBinding(m_ds, m_autoDepth);
    return hr;
  }
  // The old surfaces go while m_pp still describes them; the new ones are then built from the new
  // parameters, and the default states take their viewport size from these too.
  ReleaseImplicitSurfaces();
  m_pp = pp;
  *params = pp;
  CreateImplicitSurfaces();
  SetDefaultStates();
  // A scene left open does not survive the reset, so the next BeginScene is accepted.
  m_inScene = false;
  hr = ApplyDisplayMode();
  if (SUCCEEDED(hr)) hr = ResetSurfaces();
  if (FAILED(hr)) {
    m_coop = D3DERR_DEVICENOTRESET;
    return hr;
  }
  m_coop = D3D_OK;
  return D3D_OK;
}

// Looks for outside references that block a reset: those to default-pool resources and those to
// implicit surfaces of either kind. Managed and system-memory resources may stay. Resources with
// no outside reference are skipped, since the device alone decides about them.
bool DeviceBase::DefaultPoolResourcesHeld() const {
  for (ResourceCore* r : m_resources) {
    if (r->ExternalRefs() == 0) continue;
    if (r->Implicit() || r->Pool() == D3DPOOL_DEFAULT) return true;
  }
  return false;
}

// Atomic, so the observer can be exchanged while another thread is inside Present.
static std::atomic<void (*)(IDirect3DDevice9*)> g_presentObserver{nullptr};

HRESULT DeviceBase::Present(const RECT*, const RECT*, HWND, const void*) {
  HRESULT hr;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Any state other than OK, so also one waiting for a reset, is answered as a lost device.
    if (m_coop != D3D_OK) return D3DERR_DEVICELOST;
    if (m_recordCalls) ++m_record.presents;
    hr = DoPresent();
  }
  if (SUCCEEDED(hr)) {
    // A presented frame moves the test clock on (nothing when it is off).
    AdvanceTestClock();
    // Runs after the lock is released, so an observer that waits for another thread using the
    // device does not block it. Failed presents are not reported.
    if (auto observer = g_presentObserver.load()) observer(this);
  }
  return hr;
}

HRESULT DeviceBase::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE,
                                  IDirect3DSurface9** backBuffer) {
  if (!backBuffer) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *backBuffer = nullptr;
  if (iSwapChain != 0 || iBackBuffer >= m_backBuffers.size()) return D3DERR_INVALIDCALL;
  // The reference goes to the caller. The first one on a back buffer also takes a device reference
  // and makes Reset fail until it is released.
  m_backBuffers[iBackBuffer]->AddRef();
  *backBuffer = m_backBuffers[iBackBuffer];
  return D3D_OK;
}

void DeviceBase::SetGammaRamp(UINT iSwapChain, DWORD Flags, const D3DGAMMARAMP* ramp) {
  if (iSwapChain != 0 || !ramp) return;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_gamma = *ramp;
  if (m_recordCalls) {
    m_record.gammaRamps.push_back(*ramp);
    m_record.gammaFlags.push_back(Flags);
  }
  DoSetGammaRamp(*ramp);
}

void DeviceBase::GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* ramp) {
  if (iSwapChain != 0 || !ramp) return;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *ramp = m_gamma;
}

namespace {
bool ValidPool(D3DPOOL pool) { return pool <= D3DPOOL_SCRATCH; }
}  // namespace

HRESULT DeviceBase::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                       IDirect3DVertexBuffer9** vertexBuffer, HANDLE* shared) {
  // Without a place for the result the call is refused before recording; the failures below are
  // recorded together with their code. The other create calls follow the same pattern.
  if (!vertexBuffer) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *vertexBuffer = nullptr;
  HRESULT hr = D3D_OK;
  // Shared handles are not supported, and dynamic usage cannot be combined with the managed pool.
  if (Length == 0 || !ValidPool(Pool) || shared ||
      ((Usage & D3DUSAGE_DYNAMIC) && Pool == D3DPOOL_MANAGED))
    hr = D3DERR_INVALIDCALL;
  if (SUCCEEDED(hr)) *vertexBuffer = new VertexBufferImpl(this, Length, Usage, FVF, Pool);
  if (m_recordCalls)
    m_record.creates.push_back({D3DRTYPE_VERTEXBUFFER, Length, 0, Usage, FVF, Pool, hr});
  return hr;
}

HRESULT DeviceBase::CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                      IDirect3DIndexBuffer9** indexBuffer, HANDLE* shared) {
  if (!indexBuffer) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *indexBuffer = nullptr;
  HRESULT hr = D3D_OK;
  if (Length == 0 || !ValidPool(Pool) || shared ||
      (Format != D3DFMT_INDEX16 && Format != D3DFMT_INDEX32) ||
      ((Usage & D3DUSAGE_DYNAMIC) && Pool == D3DPOOL_MANAGED))
    hr = D3DERR_INVALIDCALL;
  if (SUCCEEDED(hr)) *indexBuffer = new IndexBufferImpl(this, Length, Usage, Format, Pool);
  if (m_recordCalls)
    m_record.creates.push_back({D3DRTYPE_INDEXBUFFER, Length, 0, Usage, Format, Pool, hr});
  return hr;
}

HRESULT DeviceBase::CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format,
                                       D3DMULTISAMPLE_TYPE MultiSample, DWORD Quality,
                                       BOOL Lockable, IDirect3DSurface9** surface,
                                       HANDLE* shared) {
  if (!surface) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *surface = nullptr;
  HRESULT hr = D3D_OK;
  const D3DCAPS9& caps = m_d3d->Adapter().caps;
  if (Width == 0 || Height == 0 || shared || Width > caps.MaxTextureWidth ||
      Height > caps.MaxTextureHeight)
    hr = D3DERR_INVALIDCALL;
  else if (FAILED(m_d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                           D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, Format)) ||
           FAILED(m_d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, Format, TRUE, MultiSample,
                                                    nullptr)))
    hr = D3DERR_NOTAVAILABLE;
  if (SUCCEEDED(hr)) {
    D3DSURFACE_DESC d{Format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                      MultiSample, Quality, Width, Height};
    *surface = new SurfaceImpl(this, d, Lockable != 0, false);
  }
  if (m_recordCalls)
    m_record.creates.push_back(
        {D3DRTYPE_SURFACE, Width, Height, D3DUSAGE_RENDERTARGET, Format, D3DPOOL_DEFAULT, hr});
  return hr;
}

HRESULT DeviceBase::CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                              D3DMULTISAMPLE_TYPE MultiSample, DWORD Quality,
                                              BOOL, IDirect3DSurface9** surface, HANDLE* shared) {
  if (!surface) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *surface = nullptr;
  HRESULT hr = D3D_OK;
  if (Width == 0 || Height == 0 || shared || !D3DFormatIsDepth(Format))
    hr = D3DERR_INVALIDCALL;
  else if (FAILED(m_d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                           D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, Format)))
    hr = D3DERR_NOTAVAILABLE;
  if (SUCCEEDED(hr)) {
    D3DSURFACE_DESC d{Format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT,
                      MultiSample, Quality, Width, Height};
    *surface = new SurfaceImpl(this, d, false, false);
  }
  if (m_recordCalls)
    m_record.creates.push_back(
        {D3DRTYPE_SURFACE, Width, Height, D3DUSAGE_DEPTHSTENCIL, Format, D3DPOOL_DEFAULT, hr});
  return hr;
}

HRESULT DeviceBase::CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                                D3DPOOL Pool, IDirect3DSurface9** surface,
                                                HANDLE* shared) {
  if (!surface) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *surface = nullptr;
  HRESULT hr = D3D_OK;
  // Writable access is needed because the failure counter below is counted down in the adapter
  // description.
  AdapterDesc& adapter = m_d3d->MutableAdapter();
  // A bit size of 0 also covers the DXT formats, which D3DFormatBits does not list, so compressed
  // plain surfaces are refused here.
  if (Width == 0 || Height == 0 || shared || Pool == D3DPOOL_MANAGED || !ValidPool(Pool) ||
      D3DFormatIsDepth(Format) || D3DFormatBits(Format) == 0)
    hr = D3DERR_INVALIDCALL;
  else if (adapter.failOffscreenSurfaceCreates > 0) {
    // Simulates running out of video memory: with the counter at 2, the next two otherwise valid
    // requests fail and the third goes on. Invalid requests do not use it up.
    --adapter.failOffscreenSurfaceCreates;
    hr = D3DERR_OUTOFVIDEOMEMORY;
  } else if (Pool != D3DPOOL_SCRATCH &&
             FAILED(m_d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                             D3DRTYPE_SURFACE, Format)))
    hr = D3DERR_NOTAVAILABLE;
  if (SUCCEEDED(hr)) {
    D3DSURFACE_DESC d{Format, D3DRTYPE_SURFACE, 0, Pool, D3DMULTISAMPLE_NONE, 0, Width, Height};
    *surface = new SurfaceImpl(this, d, true, false);
  }
  if (m_recordCalls)
    m_record.creates.push_back({D3DRTYPE_SURFACE, Width, Height, 0, Format, Pool, hr});
  return hr;
}

HRESULT DeviceBase::SetRenderTarget(DWORD index, IDirect3DSurface9* renderTarget) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Brings the adapter's count into 1 to 4, the number of slots in m_rt: a reported 0 still allows
  // one target and 8 allows four.
  DWORD maxTargets = std::min<DWORD>(4, std::max<DWORD>(1, m_d3d->Adapter().caps.NumSimultaneousRTs));
  if (index >= maxTargets) return D3DERR_INVALIDCALL;
  // Target 0 can be replaced but not removed, which the viewport code here and in SetViewport
  // relies on when it reads the surface's size.
  if (index == 0 && !renderTarget) return D3DERR_INVALIDCALL;
  auto* s = static_cast<SurfaceImpl*>(renderTarget);
  if (s && (!s->IsRenderTarget() || !Owns(s))) return D3DERR_INVALIDCALL;
  SetBinding(m_rt[index], s);
  if (index == 0) {
    // A new first target resets the viewport to its whole size.
    m_viewport = D3DVIEWPORT9{0, 0, s->Desc().Width, s->Desc().Height, 0.0f, 1.0f};
  }
  return D3D_OK;
}

HRESULT DeviceBase::GetRenderTarget(DWORD index, IDirect3DSurface9** renderTarget) {
  if (!renderTarget) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *renderTarget = nullptr;
  // Tested against the four slots, not the adapter's limit, so a slot the adapter cannot use
  // reports not found like any empty one.
  if (index >= 4) return D3DERR_INVALIDCALL;
  if (!m_rt[index]) return D3DERR_NOTFOUND;
  m_rt[index]->AddRef();
  *renderTarget = m_rt[index];
  return D3D_OK;
}

HRESULT DeviceBase::SetDepthStencilSurface(IDirect3DSurface9* newZStencil) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  auto* s = static_cast<SurfaceImpl*>(newZStencil);
  // Null is allowed and detaches the depth surface; Clear then refuses depth and stencil flags.
  if (s && (!s->IsDepthStencil() || !Owns(s))) return D3DERR_INVALIDCALL;
  SetBinding(m_ds, s);
  return D3D_OK;
}

HRESULT DeviceBase::GetDepthStencilSurface(IDirect3DSurface9** zStencilSurface) {
  if (!zStencilSurface) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *zStencilSurface = nullptr;
  if (!m_ds) return D3DERR_NOTFOUND;
  m_ds->AddRef();
  *zStencilSurface = m_ds;
  return D3D_OK;
}

HRESULT DeviceBase::BeginScene() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Scenes do not nest: a second BeginScene fails until EndScene, and EndScene fails without an
  // open scene.
  if (m_inScene) return D3DERR_INVALIDCALL;
  m_inScene = true;
  if (m_recordCalls) ++m_record.beginScenes;
  return D3D_OK;
}

HRESULT DeviceBase::EndScene() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_inScene) return D3DERR_INVALIDCALL;
  m_inScene = false;
  if (m_recordCalls) ++m_record.endScenes;
  return D3D_OK;
}

HRESULT DeviceBase::Clear(DWORD Count, const D3DRECT* rects, DWORD Flags, D3DCOLOR Color, float Z,
                          DWORD Stencil) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if ((Count > 0 && !rects) || (Flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
    return D3DERR_INVALIDCALL;
  // The stencil test below reads m_ds and depends on this check having refused an empty slot.
  if ((Flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !m_ds) return D3DERR_INVALIDCALL;
  if ((Flags & D3DCLEAR_STENCIL) && D3DFormatStencilBits(m_ds->Desc().Format) == 0)
    return D3DERR_INVALIDCALL;
  if ((Flags & D3DCLEAR_TARGET) && !m_rt[0]) return D3DERR_INVALIDCALL;
  if (Z < 0.0f || Z > 1.0f) return D3DERR_INVALIDCALL;
  if (m_recordCalls) {
    ClearCall c;
    // Copied, because the caller's array need not exist after the call.
    if (Count > 0) c.rects.assign(rects, rects + Count);
    c.flags = Flags;
    c.color = Color;
    c.z = Z;
    c.stencil = Stencil;
    c.viewport = m_viewport;
    c.target = m_rt[0];
    m_record.clears.push_back(std::move(c));
  }
  DoClear(Count, rects, Flags, Color, Z, Stencil);
  return D3D_OK;
}

HRESULT DeviceBase::SetViewport(const D3DVIEWPORT9* vp) {
  if (!vp) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const D3DSURFACE_DESC& d = m_rt[0]->Desc();
  // The sums are formed in 64 bits: X of 0xFFFFFFFF with width 2 would wrap to 1 in 32 bits and
  // pass. The depth limits are written as negated comparisons so that NaN is refused too.
  if (vp->Width == 0 || vp->Height == 0 || static_cast<uint64_t>(vp->X) + vp->Width > d.Width ||
      static_cast<uint64_t>(vp->Y) + vp->Height > d.Height || !(vp->MinZ >= 0.0f) ||
      !(vp->MaxZ <= 1.0f) || vp->MinZ > vp->MaxZ)
    return D3DERR_INVALIDCALL;
  m_viewport = *vp;
  if (m_recordCalls) m_record.viewports.push_back(*vp);
  return D3D_OK;
}

HRESULT DeviceBase::GetViewport(D3DVIEWPORT9* vp) {
  if (!vp) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *vp = m_viewport;
  return D3D_OK;
}

HRESULT DeviceBase::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
  if (State >= D3DRS_COUNT) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Only the state number is checked; the value is stored as given and GetRenderState returns it
  // unchanged.
  m_rs[State] = Value;
  if (m_recordCalls) m_record.renderStates.push_back({0, State, Value});
  return D3D_OK;
}

HRESULT DeviceBase::GetRenderState(D3DRENDERSTATETYPE State, DWORD* value) {
  if (State >= D3DRS_COUNT || !value) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *value = m_rs[State];
  return D3D_OK;
}

HRESULT DeviceBase::SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) {
  int slot = SamplerSlot(Sampler);
  // Type 0 is not a sampler state, so the first column of the table stays unused. The record
  // further down keeps the caller's sampler number, not the folded slot.
  if (slot < 0 || Type == 0 || Type >= D3DSAMP_COUNT) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_ss[slot][Type] = Value;
  if (m_recordCalls) m_record.samplerStates.push_back({Sampler, Type, Value});
  return D3D_OK;
}

HRESULT DeviceBase::GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* value) {
  int slot = SamplerSlot(Sampler);
  if (slot < 0 || Type == 0 || Type >= D3DSAMP_COUNT || !value) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *value = m_ss[slot][Type];
  return D3D_OK;
}

HRESULT DeviceBase::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) {
  if (Stage >= D3D_MAX_TEXTURE_STAGES || Type == 0 || Type >= D3DTSS_COUNT)
    return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_tss[Stage][Type] = Value;
  if (m_recordCalls) m_record.stageStates.push_back({Stage, Type, Value});
  return D3D_OK;
}

HRESULT DeviceBase::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                         DWORD* value) {
  if (Stage >= D3D_MAX_TEXTURE_STAGES || Type == 0 || Type >= D3DTSS_COUNT || !value)
    return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *value = m_tss[Stage][Type];
  return D3D_OK;
}

HRESULT DeviceBase::SetFVF(DWORD FVF) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Setting 0 clears the stored format but leaves the choice between format and declaration as it
  // was.
  m_fvf = FVF;
  // A vertex format replaces the declaration for the following draws.
  if (FVF != 0) m_useDecl = false;
  return D3D_OK;
}

HRESULT DeviceBase::GetFVF(DWORD* fvf) {
  if (!fvf) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  *fvf = m_fvf;
  return D3D_OK;
}

HRESULT DeviceBase::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* streamData,
                                    UINT OffsetInBytes, UINT Stride) {
  if (StreamNumber >= 16) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  auto* vb = static_cast<VertexBufferImpl*>(streamData);
  if (!Owns(vb)) return D3DERR_INVALIDCALL;
  Stream& s = m_streams[StreamNumber];
  // Binds before unbinding: if the same buffer is set again and nobody outside holds it, the other
  // order would delete it in between. A null buffer empties the stream.
  if (vb) vb->Bind();
  if (s.buffer) s.buffer->Unbind();
  s.buffer = vb;
  s.offset = OffsetInBytes;
  s.stride = Stride;
  return D3D_OK;
}

HRESULT DeviceBase::SetIndices(IDirect3DIndexBuffer9* indexData) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  auto* ib = static_cast<IndexBufferImpl*>(indexData);
  if (!Owns(ib)) return D3DERR_INVALIDCALL;
  // Same order as in SetStreamSource, for the same reason.
  if (ib) ib->Bind();
  if (m_indices) m_indices->Unbind();
  m_indices = ib;
  return D3D_OK;
}

}  // namespace d3d9

// ---------------------------------------------------------------------------
// Format facts.

UINT D3DFormatBits(D3DFORMAT f) {
  // Gives bits per pixel, or per index for the index formats. The default of 0 covers unknown and
  // block-compressed formats, which have no whole-pixel size to address, so callers must test for
  // 0 where they need one.
  switch (f) {
    case D3DFMT_A32B32G32R32F: return 128;
    case D3DFMT_A16B16G16R16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_Q16W16V16U16:
    case D3DFMT_G32R32F: return 64;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_G16R16:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_X8L8V8U8:
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_V16U16:
    case D3DFMT_A2W10V10U10:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24FS8:
    case D3DFMT_G16R16F:
    case D3DFMT_R32F:
    case D3DFMT_INDEX32: return 32;
    case D3DFMT_R8G8B8: return 24;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8P8:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
    case D3DFMT_L6V5U5:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D16:
    case D3DFMT_L16:
    case D3DFMT_R16F:
    case D3DFMT_CxV8U8:
    case D3DFMT_INDEX16: return 16;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_A4L4: return 8;
    default: return 0;
  }
}

bool D3DFormatIsDepth(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D32:
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D16:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24FS8: return true;
    default: return false;
  }
}

// A result of 0 makes Clear refuse the stencil flag for that depth surface.
UINT D3DFormatStencilBits(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_D24S8:
    case D3DFMT_D24FS8: return 8;
    case D3DFMT_D24X4S4: return 4;
    case D3DFMT_D15S1: return 1;
    default: return 0;
  }
}

// These formats store 4 x 4 pixel blocks, so a single pixel has no byte address of its own.
bool D3DFormatIsCompressed(D3DFORMAT f) {
  return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 ||
         f == D3DFMT_DXT5;
}

namespace d3d9 {
// Called from the resource's destructor, so the pointer is only compared, never followed. An entry
// that is not in the list is ignored.
void DeviceBase::ResourceDeleted(ResourceCore* r) {
  auto it = std::find(m_resources.begin(), m_resources.end(), r);
  if (it != m_resources.end()) m_resources.erase(it);
}
}  // namespace d3d9

// There is one observer at a time: a new one replaces the old, and null switches the notice off.
// It is called on the thread that presents.
void SetPresentObserver(void (*observer)(IDirect3DDevice9* device)) { d3d9::g_presentObserver = observer; }
