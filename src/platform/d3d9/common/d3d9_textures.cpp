// Textures of the device layer (2D, cube, volume) with their levels in
// memory, and the software pixel conversions both backends use.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d9/common/d3d9_common.h"

namespace d3d9 {

namespace {

// Halves the size once per level and stops at 1, so a width of 5 gives 2, 1, 1 for levels 1 to 3.
// The clamp keeps the short side of a non-square texture from reaching 0 while the long side still
// has levels left.
UINT LevelSize(UINT size, UINT level) { return std::max(1u, size >> level); }

D3DSURFACE_DESC LevelDesc(const TextureCore& t, UINT level) {
  return D3DSURFACE_DESC{t.Format(),
                         D3DRTYPE_SURFACE,
                         t.Usage(),
                         t.Pool(),
                         D3DMULTISAMPLE_NONE,
                         0,
                         LevelSize(t.Width(), level),
                         LevelSize(t.Height(), level)};
}

// Levels of the default pool can be locked only when dynamic; render
// targets and depth-stencil textures never.
bool LevelsLockable(D3DPOOL pool, DWORD usage) {
  if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) return false;
  return pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC);
}

}  // namespace

// The interface and TextureCore are unrelated types to the compiler, so the pointer must first go
// down to the concrete class, which knows both and adjusts the address. A new texture class needs
// its own case here, otherwise it yields null just as a null texture does.
TextureCore* CoreOf(IDirect3DBaseTexture9* texture) {
  if (!texture) return nullptr;
  switch (texture->GetType()) {
    case D3DRTYPE_TEXTURE: return static_cast<Texture2DImpl*>(texture);
    case D3DRTYPE_CUBETEXTURE: return static_cast<CubeTextureImpl*>(texture);
    case D3DRTYPE_VOLUMETEXTURE: return static_cast<VolumeTextureImpl*>(texture);
    default: return nullptr;
  }
}

// Creates all level objects up front, so levels must already be the final count; 0 would leave the
// texture without any level and make the m_levels - 1 in SetLOD wrap around. Volume textures fill
// m_volumes and return early, the others fill m_surfaces.
TextureCore::TextureCore(DeviceBase* device, D3DRESOURCETYPE type, D3DFORMAT format, DWORD usage,
                         D3DPOOL pool, UINT width, UINT height, UINT depth, UINT levels)
    : ResourceCore(device, type, pool, false), m_format(format), m_usage(usage), m_width(width),
      m_height(height), m_depth(depth), m_levels(levels) {
  if (type == D3DRTYPE_VOLUMETEXTURE) {
    for (UINT l = 0; l < levels; ++l) {
      D3DVOLUME_DESC d{format, D3DRTYPE_VOLUME, usage, pool, LevelSize(width, l),
                       LevelSize(height, l), LevelSize(depth, l)};
      m_volumes.push_back(new VolumeImpl(this, d, l));
    }
    return;
  }
  bool lockable = LevelsLockable(pool, usage);
  // The order fixes the index of each surface: all levels of face 0, then all of face 1, and so
  // on. In a cube with 3 levels, level 0 of face 1 is entry 3.
  for (UINT f = 0; f < Faces(); ++f)
    for (UINT l = 0; l < levels; ++l)
      m_surfaces.push_back(new SurfaceImpl(device, LevelDesc(*this, l), lockable, false, this, f, l));
}

// The texture owns its levels through raw pointers and deletes them whatever references were
// handed out. That is why a reference on a volume level is counted on the texture itself.
TextureCore::~TextureCore() {
  for (SurfaceImpl* s : m_surfaces) delete s;
  for (VolumeImpl* v : m_volumes) delete v;
}

// Raises the version on every call, but only a change of level 0 makes generated mips stale, as
// the lower levels are derived from it. A null region records no dirty area, so a caller that
// needs one must call AddDirty itself, as VolumeImpl::LockBox does.
void TextureCore::ContentChanged(UINT face, UINT level, const RECT* region) {
  ++m_version;
  if (level == 0 && AutoGenMips()) mipsStale = true;
  if (region) {
    // Dirty areas are kept in level 0 pixels, so the region is scaled up: 4 to 8 on level 2
    // becomes 16 to 32.
    RECT r{region->left << level, region->top << level, region->right << level,
           region->bottom << level};
    AddDirty(face, &r);
  }
}

// Keeps one bounding box per face, not a list. Adding (0,0,4,4) and then (8,8,12,12) leaves
// (0,0,12,12), including the untouched pixels between them. A null rect marks the whole face. It
// takes no lock; AddDirtyRect and AddDirtyBox take the device lock before calling it.
void TextureCore::AddDirty(UINT face, const RECT* rect, UINT front, UINT back) {
  Dirty& d = m_dirty[face < 6 ? face : 0];
  if (!rect) {
    d.any = d.all = true;
    return;
  }
  // The whole face is already marked, so a rectangle can add nothing.
  if (d.all && d.any) return;
  // With any unset, the stored box holds no valid area and must be overwritten; merging with it
  // would drag in old or initial bounds.
  if (!d.any) {
    d.rect = *rect;
    d.front = front;
    d.back = back;
  } else {
    d.rect.left = std::min(d.rect.left, rect->left);
    d.rect.top = std::min(d.rect.top, rect->top);
    d.rect.right = std::max(d.rect.right, rect->right);
    d.rect.bottom = std::max(d.rect.bottom, rect->bottom);
    d.front = std::min(d.front, front);
    d.back = std::max(d.back, back);
  }
  d.any = true;
}

// Only managed textures have a settable LOD; for other pools the value is ignored and 0 is
// returned. The request is clamped to the last level, so with 4 levels a request for 9 stores 3.
template <class I>
DWORD TextureBase<I>::SetLOD(DWORD lodNew) {
  std::lock_guard<std::recursive_mutex> lock(m_device->Lock());
  DWORD old = lod;
  if (m_pool == D3DPOOL_MANAGED) lod = std::min<DWORD>(lodNew, m_levels - 1);
  return m_pool == D3DPOOL_MANAGED ? old : 0;
}

template <class I>
DWORD TextureBase<I>::GetLOD() {
  std::lock_guard<std::recursive_mutex> lock(m_device->Lock());
  return lod;
}

// Rejecting D3DTEXF_NONE leaves the previous filter in place. A new filter does not set mipsStale
// here, so the call by itself asks for no new mips.
template <class I>
HRESULT TextureBase<I>::SetAutoGenFilterType(D3DTEXTUREFILTERTYPE type) {
  if (type == D3DTEXF_NONE) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_device->Lock());
  autoGenFilter = type;
  return D3D_OK;
}

template <class I>
D3DTEXTUREFILTERTYPE TextureBase<I>::GetAutoGenFilterType() {
  return autoGenFilter;
}

// Builds nothing itself: it only sets the stale flag that a change of level 0 also sets. Without
// automatic mips it has no effect.
template <class I>
void TextureBase<I>::GenerateMipSubLevels() {
  std::lock_guard<std::recursive_mutex> lock(m_device->Lock());
  if (AutoGenMips()) mipsStale = true;
}

// The template bodies live in this source file, so other translation units can link only against
// the versions instantiated here. A further interface type needs its own line.
template class TextureBase<IDirect3DTexture9>;
template class TextureBase<IDirect3DCubeTexture9>;
template class TextureBase<IDirect3DVolumeTexture9>;

// 2D ------------------------------------------------------------------------

Texture2DImpl::Texture2DImpl(DeviceBase* device, UINT width, UINT height, UINT levels,
                             DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : TextureBase(device, D3DRTYPE_TEXTURE, format, usage, pool, width, height, 1, levels) {}

HRESULT Texture2DImpl::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (!desc || level >= m_levels) return D3DERR_INVALIDCALL;
  *desc = LevelDesc(*this, level);
  return D3D_OK;
}

// The output is cleared before the level is checked, so a bad level leaves the caller with null
// and not an old pointer. On success the caller receives a reference it must release.
HRESULT Texture2DImpl::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (level >= m_levels) return D3DERR_INVALIDCALL;
  SurfaceImpl* s = Surface(0, level);
  s->AddRef();
  *surface = s;
  return D3D_OK;
}

HRESULT Texture2DImpl::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                                DWORD flags) {
  if (level >= m_levels) {
    // The result is cleared on a bad level so that the caller cannot go on writing through a stale
    // pBits.
    if (lockedRect) *lockedRect = D3DLOCKED_RECT{0, nullptr};
    return D3DERR_INVALIDCALL;
  }
  return Surface(0, level)->LockRect(lockedRect, rect, flags);
}

HRESULT Texture2DImpl::UnlockRect(UINT level) {
  if (level >= m_levels) return D3DERR_INVALIDCALL;
  return Surface(0, level)->UnlockRect();
}

// The rectangle is in level 0 pixels and is passed on unscaled; null marks the whole texture.
HRESULT Texture2DImpl::AddDirtyRect(const RECT* rect) {
  std::lock_guard<std::recursive_mutex> lock(m_device->Lock());
  AddDirty(0, rect);
  return D3D_OK;
}

// Cube ----------------------------------------------------------------------

CubeTextureImpl::CubeTextureImpl(DeviceBase* device, UINT edge, UINT levels, DWORD usage,
                                 D3DFORMAT format, D3DPOOL pool)
    : TextureBase(device, D3DRTYPE_CUBETEXTURE, format, usage, pool, edge, edge, 1, levels) {}

HRESULT CubeTextureImpl::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (!desc || level >= m_levels) return D3DERR_INVALIDCALL;
  *desc = LevelDesc(*this, level);
  return D3D_OK;
}

HRESULT CubeTextureImpl::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level,
                                           IDirect3DSurface9** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  // The negative Z face is the last of the six, so this one comparison bounds the face index
  // before it is used to pick a surface.
  if (face > D3DCUBEMAP_FACE_NEGATIVE_Z || level >= m_levels) return D3DERR_INVALIDCALL;
  SurfaceImpl* s = Surface(face, level);
  s->AddRef();
  *surface = s;
  return D3D_OK;
}

HRESULT CubeTextureImpl::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* lockedRect,
                                  const RECT* rect, DWORD flags) {
  if (face > D3DCUBEMAP_FACE_NEGATIVE_Z || level >= m_levels) {
    if (lockedRect) *lockedRect = D3DLOCKED_RECT{0, nullptr};
    return D3DERR_INVALIDCALL;
  }
  return Surface(face, level)->LockRect(lockedRect, rect, flags);
}

HRESULT CubeTextureImpl::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
  if (face > D3DCUBEMAP_FACE_NEGATIVE_Z || level >= m_levels) return D3DERR_INVALIDCALL;
  return Surface(face, level)->UnlockRect();
}

HRESULT CubeTextureImpl::AddDirtyRect(D3DCUBEMAP_FACES face, const RECT* rect) {
  if (face > D3DCUBEMAP_FACE_NEGATIVE_Z) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_device->Lock());
  AddDirty(face, rect);
  return D3D_OK;
}

// Volume --------------------------------------------------------------------

VolumeImpl::VolumeImpl(TextureCore* container, const D3DVOLUME_DESC& desc, UINT level)
    : m_texture(container), m_desc(desc), m_level(level) {
  // For compressed formats both pitches count blocks: a 6 x 6 DXT1 slice has 2 rows of 2 blocks,
  // so 16 bytes per row and 32 per slice. With a depth of 4 the level takes 128 bytes, all zeroed.
  m_rowPitch = D3DFormatRowPitch(desc.Format, desc.Width);
  m_slicePitch = m_rowPitch * D3DFormatRowCount(desc.Format, desc.Height);
  m_data.assign(static_cast<size_t>(m_slicePitch) * desc.Depth, 0);
}

// A volume has no count of its own. Holding one level therefore keeps the whole texture alive, and
// releasing it gives up a reference on the texture.
ULONG VolumeImpl::AddRef() { return m_texture->AddRefCore(); }
ULONG VolumeImpl::Release() { return m_texture->ReleaseCore(); }
HRESULT VolumeImpl::GetDevice(IDirect3DDevice9** device) {
  return m_texture->GetDeviceCore(device);
}

HRESULT VolumeImpl::GetDesc(D3DVOLUME_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = m_desc;
  return D3D_OK;
}

// Reports a change of this level without recording a dirty box, since the region passed is null.
void VolumeImpl::Touch() { m_texture->ContentChanged(0, m_level, nullptr); }

// All checks come before any state changes, so a refused lock leaves the volume unlocked, its
// version unchanged and nothing dirty. The result is zeroed early, which makes every later failure
// return a null pBits.
HRESULT VolumeImpl::LockBox(D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) {
  if (!locked) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(m_texture->Device()->Lock());
  *locked = D3DLOCKED_BOX{0, 0, nullptr};
  // One lock per level at a time: a second LockBox fails until UnlockBox has run.
  if (m_locked || !LevelsLockable(m_desc.Pool, m_desc.Usage)) return D3DERR_INVALIDCALL;
  size_t offset = 0;
  if (box) {
    // Right, Bottom and Back are exclusive, so a 16 wide level accepts Right = 16, while empty or
    // reversed boxes are refused. The values are unsigned, so no check against 0 is needed.
    if (box->Right <= box->Left || box->Bottom <= box->Top || box->Back <= box->Front ||
        box->Right > m_desc.Width || box->Bottom > m_desc.Height || box->Back > m_desc.Depth)
      return D3DERR_INVALIDCALL;
    // A pointer can only address whole blocks, so the box must start on a multiple of 4 in x and
    // y. For DXT5 at Left 8, Top 4, Front 0 the offset is one row pitch plus 2 * 16 bytes. Slices
    // are not grouped into blocks, so Front may have any value.
    if (UINT block = D3DFormatBlockBytes(m_desc.Format)) {
      if (box->Left % 4 || box->Top % 4) return D3DERR_INVALIDCALL;
      offset = static_cast<size_t>(box->Front) * m_slicePitch +
               static_cast<size_t>(box->Top / 4) * m_rowPitch + (box->Left / 4) * block;
    } else {
      offset = static_cast<size_t>(box->Front) * m_slicePitch +
               static_cast<size_t>(box->Top) * m_rowPitch +
               static_cast<size_t>(box->Left) * D3DFormatBits(m_desc.Format) / 8;
    }
  }
  m_locked = true;
  // A read-only lock reports no change here. For other locks the change is reported now and again
  // in UnlockBox, because the caller writes through the pointer between the two calls, and a copy
  // made in that time would otherwise pass as current.
  if (!(flags & D3DLOCK_READONLY)) {
    m_texture->ContentChanged(0, m_level, nullptr);
    // The box is in this level's pixels while dirty areas are in level 0 pixels, so only level 0
    // is recorded. D3DLOCK_NO_DIRTY_UPDATE suppresses the dirty box but not the new version.
    if (!(flags & D3DLOCK_NO_DIRTY_UPDATE) && m_level == 0) {
      if (box) {
        RECT r{static_cast<LONG>(box->Left), static_cast<LONG>(box->Top),
               static_cast<LONG>(box->Right), static_cast<LONG>(box->Bottom)};
        m_texture->AddDirty(0, &r, box->Front, box->Back);
      } else {
        m_texture->AddDirty(0, nullptr);
      }
    }
  }
  locked->pBits = m_data.data() + offset;
  locked->RowPitch = static_cast<INT>(m_rowPitch);
  locked->SlicePitch = static_cast<INT>(m_slicePitch);
  return D3D_OK;
}

HRESULT VolumeImpl::UnlockBox() {
  std::lock_guard<std::recursive_mutex> lock(m_texture->Device()->Lock());
  if (!m_locked) return D3DERR_INVALIDCALL;
  m_locked = false;
  // m_locked does not remember the lock flags, so the version rises here after a read-only lock
  // too.
  m_texture->ContentChanged(0, m_level, nullptr);
  return D3D_OK;
}

VolumeTextureImpl::VolumeTextureImpl(DeviceBase* device, UINT width, UINT height, UINT depth,
                                     UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : TextureBase(device, D3DRTYPE_VOLUMETEXTURE, format, usage, pool, width, height, depth,
                  levels) {}

HRESULT VolumeTextureImpl::GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) {
  if (!desc || level >= m_levels) return D3DERR_INVALIDCALL;
  *desc = Volume(level)->Desc();
  return D3D_OK;
}

// The reference is counted on the texture, through VolumeImpl::AddRef, and the caller must release
// it.
HRESULT VolumeTextureImpl::GetVolumeLevel(UINT level, IDirect3DVolume9** volume) {
  if (!volume) return D3DERR_INVALIDCALL;
  *volume = nullptr;
  if (level >= m_levels) return D3DERR_INVALIDCALL;
  Volume(level)->AddRef();
  *volume = Volume(level);
  return D3D_OK;
}

HRESULT VolumeTextureImpl::LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box,
                                   DWORD flags) {
  if (level >= m_levels) {
    if (locked) *locked = D3DLOCKED_BOX{0, 0, nullptr};
    return D3DERR_INVALIDCALL;
  }
  return Volume(level)->LockBox(locked, box, flags);
}

HRESULT VolumeTextureImpl::UnlockBox(UINT level) {
  if (level >= m_levels) return D3DERR_INVALIDCALL;
  return Volume(level)->UnlockBox();
}

HRESULT VolumeTextureImpl::AddDirtyBox(const D3DBOX* box) {
  std::lock_guard<std::recursive_mutex> lock(m_device->Lock());
  if (!box) {
    AddDirty(0, nullptr);
  } else {
    // AddDirty keeps the x and y bounds in a RECT and the slice range apart, so the box is split
    // in two.
    RECT r{static_cast<LONG>(box->Left), static_cast<LONG>(box->Top),
           static_cast<LONG>(box->Right), static_cast<LONG>(box->Bottom)};
    AddDirty(0, &r, box->Front, box->Back);
  }
  return D3D_OK;
}

// ---------------------------------------------------------------------------
// Pixel conversions.

namespace {

// The top bits of each channel are repeated in the freed low bits, so that 0 stays 0 and the
// maximum becomes exactly 255. Red 16 gives 128 | 4 = 132; a plain shift would end at 248 for red
// 31.
uint32_t Expand565(uint16_t c) {
  uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  return 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) |
         ((b << 3) | (b >> 2));
}

// The weights must add up to div, which keeps the result within a byte. The division truncates:
// 255 and 0 with weights 2 and 1 give 170.
uint8_t Lerp8(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb, uint32_t div) {
  return static_cast<uint8_t>((a * wa + b * wb) / div);
}

// The four colours of a DXT colour block; `opaque` forces four-colour mode
// (DXT3 and DXT5 blocks).
void BlockPalette(const uint8_t* block, bool opaque, uint32_t out[4]) {
  // The endpoints are stored low byte first and are put together bytewise, so neither the
  // alignment of the block nor the byte order of the host matters.
  uint16_t c0 = static_cast<uint16_t>(block[0] | (block[1] << 8));
  uint16_t c1 = static_cast<uint16_t>(block[2] | (block[3] << 8));
  out[0] = Expand565(c0);
  out[1] = Expand565(c1);
  uint32_t ch0[3] = {(out[0] >> 16) & 255, (out[0] >> 8) & 255, out[0] & 255};
  uint32_t ch1[3] = {(out[1] >> 16) & 255, (out[1] >> 8) & 255, out[1] & 255};
  // The order of the raw 565 values selects the mode. If c0 is greater, entries 2 and 3 lie at one
  // and two thirds of the way from c0 to c1; otherwise entry 2 is the midpoint and entry 3 is
  // transparent.
  if (c0 > c1 || opaque) {
    uint8_t a[3], b[3];
    for (int i = 0; i < 3; ++i) {
      a[i] = Lerp8(ch0[i], ch1[i], 2, 1, 3);
      b[i] = Lerp8(ch0[i], ch1[i], 1, 2, 3);
    }
    out[2] = 0xFF000000u | (a[0] << 16) | (a[1] << 8) | a[2];
    out[3] = 0xFF000000u | (b[0] << 16) | (b[1] << 8) | b[2];
  } else {
    uint8_t m[3];
    for (int i = 0; i < 3; ++i) m[i] = Lerp8(ch0[i], ch1[i], 1, 1, 2);
    out[2] = 0xFF000000u | (m[0] << 16) | (m[1] << 8) | m[2];
    out[3] = 0;  // transparent black
  }
}

// Decodes one 4 x 4 block into 16 ARGB values, row by row.
void DecodeBlock(D3DFORMAT f, const uint8_t* block, uint32_t texels[16]) {
  // A DXT1 block is just the 8 colour bytes; in the other formats 8 bytes of alpha come first.
  const uint8_t* colour = f == D3DFMT_DXT1 ? block : block + 8;
  uint32_t palette[4];
  BlockPalette(colour, f != D3DFMT_DXT1, palette);
  uint32_t bits = colour[4] | (colour[5] << 8) | (colour[6] << 16) |
                  (static_cast<uint32_t>(colour[7]) << 24);
  // Each texel takes 2 bits, starting from the lowest. A first index byte of 0xE4 gives the top
  // row palette entries 0, 1, 2, 3.
  for (int i = 0; i < 16; ++i) texels[i] = palette[(bits >> (2 * i)) & 3];
  // DXT2 and DXT4 differ from DXT3 and DXT5 only in holding premultiplied colours. They are
  // decoded alike, and the colours are returned as stored.
  if (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) {
    for (int i = 0; i < 16; ++i) {
      // Two texels share a byte, the even one in the low half. Multiplying by 17 stretches 0 to 15
      // over 0 to 255, so 8 becomes 136.
      uint32_t a = (block[i / 2] >> ((i & 1) * 4)) & 15;
      texels[i] = (texels[i] & 0xFFFFFFu) | ((a * 17) << 24);
    }
  } else if (f == D3DFMT_DXT4 || f == D3DFMT_DXT5) {
    uint32_t a0 = block[0], a1 = block[1];
    uint32_t alpha[8] = {a0, a1};
    // The endpoint order again selects the mode. With a0 greater there are six steps between the
    // endpoints: 255 and 0 give 6 * 255 / 7 = 218 for entry 2. Otherwise there are four steps, and
    // entries 6 and 7 are fixed at 0 and 255.
    if (a0 > a1) {
      for (int i = 1; i < 7; ++i) alpha[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
      for (int i = 1; i < 5; ++i) alpha[i + 1] = ((5 - i) * a0 + i * a1) / 5;
      alpha[6] = 0;
      alpha[7] = 255;
    }
    // The sixteen 3-bit indices fill 48 bits. They are gathered in 64 bits because an index can
    // cross a 32-bit border, as that of texel 10 does in bits 30 to 32.
    uint64_t abits = 0;
    for (int i = 0; i < 6; ++i) abits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
      texels[i] = (texels[i] & 0xFFFFFFu) | (alpha[(abits >> (3 * i)) & 7] << 24);
  }
}

uint8_t ToByte(float v) {
  // Written as a negated test so that NaN, for which every comparison is false, also ends as 0.
  // Together with the next test it keeps the cast in range, even for infinity. In between, values
  // are rounded: 0.5 gives 128.
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

// Exponent 0 covers zero and subnormals, which lack the hidden leading bit. Otherwise 1024
// restores that bit, and 25 is the bias of 15 plus the 10 mantissa bits: 0x3C00 has exponent 15,
// so 1024 * 2^-10 = 1.
float HalfToFloat(uint16_t h) {
  uint32_t sign = (h >> 15) & 1, exp = (h >> 10) & 31, mant = h & 1023;
  float v;
  if (exp == 0)
    v = std::ldexp(static_cast<float>(mant), -24);
  else if (exp == 31)
    v = mant ? NAN : INFINITY;
  else
    v = std::ldexp(static_cast<float>(mant | 1024), static_cast<int>(exp) - 25);
  return sign ? -v : v;
}

}  // namespace

// Writes w * h values to out without gaps, whatever the source pitch. For compressed formats the
// pitch spans one row of blocks, not one row of pixels. An unsupported format returns false at the
// first pixel, before anything is written.
bool ReadPixelsARGB(D3DFORMAT f, const uint8_t* data, UINT pitch, UINT x0, UINT y0, UINT w,
                    UINT h, uint32_t* out) {
  if (D3DFormatIsCompressed(f)) {
    UINT block = D3DFormatBlockBytes(f);
    for (UINT y = 0; y < h; ++y) {
      for (UINT x = 0; x < w; ++x) {
        UINT px = x0 + x, py = y0 + y;
        uint32_t texels[16];
        // The area may start anywhere within a block, so the block is looked up and decoded anew
        // for each pixel. Pixel (5, 2) lies in block 1 of the first row, at texel 2 * 4 + 1 = 9.
        DecodeBlock(f, data + static_cast<size_t>(py / 4) * pitch + (px / 4) * block, texels);
        out[static_cast<size_t>(y) * w + x] = texels[(py % 4) * 4 + (px % 4)];
      }
    }
    return true;
  }
  UINT bpp = D3DFormatBits(f) / 8;
  for (UINT y = 0; y < h; ++y) {
    const uint8_t* row = data + static_cast<size_t>(y0 + y) * pitch + static_cast<size_t>(x0) * bpp;
    for (UINT x = 0; x < w; ++x) {
      const uint8_t* p = row + static_cast<size_t>(x) * bpp;
      uint32_t v = 0;
      // The size test keeps 8-bit formats from reading p[1], which for the last pixel may lie past
      // the end of the data.
      uint16_t s = static_cast<uint16_t>(bpp >= 2 ? (p[0] | (p[1] << 8)) : 0);
      switch (f) {
        // The format names list channels from the highest bits down, so in memory blue comes first
        // here. The A8B8G8R8 pair has red first and swaps the two.
        case D3DFMT_A8R8G8B8: v = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); break;
        case D3DFMT_X8R8G8B8: v = 0xFF000000u | p[0] | (p[1] << 8) | (p[2] << 16); break;
        case D3DFMT_A8B8G8R8: v = p[2] | (p[1] << 8) | (p[0] << 16) | (static_cast<uint32_t>(p[3]) << 24); break;
        case D3DFMT_X8B8G8R8: v = 0xFF000000u | p[2] | (p[1] << 8) | (p[0] << 16); break;
        case D3DFMT_R8G8B8: v = 0xFF000000u | p[0] | (p[1] << 8) | (p[2] << 16); break;
        case D3DFMT_R5G6B5: v = Expand565(s); break;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5: {
          uint32_t r = (s >> 10) & 31, g = (s >> 5) & 31, b = s & 31;
          uint32_t a = (f == D3DFMT_X1R5G5B5 || (s & 0x8000)) ? 255 : 0;
          v = (a << 24) | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
          break;
        }
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4: {
          uint32_t a = f == D3DFMT_X4R4G4B4 ? 15 : (s >> 12) & 15;
          v = ((a * 17) << 24) | ((((s >> 8) & 15) * 17) << 16) | ((((s >> 4) & 15) * 17) << 8) | ((s & 15) * 17);
          break;
        }
        case D3DFMT_A8: v = static_cast<uint32_t>(p[0]) << 24; break;
        // The multiplication copies the luminance into red, green and blue: 0x80 becomes 0x808080.
        case D3DFMT_L8: v = 0xFF000000u | (p[0] * 0x010101u); break;
        case D3DFMT_A8L8: v = (static_cast<uint32_t>(p[1]) << 24) | (p[0] * 0x010101u); break;
        // A format with red only reads green, blue and alpha as 1, so a red of 0.5 becomes
        // 0xFF80FFFF. Values outside 0 to 1 are clamped by ToByte.
        case D3DFMT_R16F: v = 0xFF000000u | (ToByte(HalfToFloat(s)) << 16) | 0xFFFFu; break;
        case D3DFMT_R32F: {
          float fv;
          std::memcpy(&fv, p, 4);
          v = 0xFF000000u | (ToByte(fv) << 16) | 0xFFFFu;
          break;
        }
        case D3DFMT_A16B16G16R16F: {
          uint16_t c[4];
          std::memcpy(c, p, 8);
          // The four halves lie in memory as red, green, blue, alpha, hence c[3] goes to the top
          // byte and c[0] to red.
          v = (ToByte(HalfToFloat(c[3])) << 24) | (ToByte(HalfToFloat(c[0])) << 16) |
              (ToByte(HalfToFloat(c[1])) << 8) | ToByte(HalfToFloat(c[2]));
          break;
        }
        default: return false;
      }
      out[static_cast<size_t>(y) * w + x] = v;
    }
  }
  return true;
}

// Counterpart of ReadPixelsARGB for a single pixel, with p already pointing at it. It covers fewer
// formats: compressed and half-float ones return false and leave p untouched. Narrow channels drop
// their low bits, yet a colour read from such a format survives the round trip, as red 132 goes
// back to 16 in 5 bits.
bool WritePixelARGB(D3DFORMAT f, uint8_t* p, uint32_t c) {
  uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
  auto put16 = [p](uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  };
  switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      p[0] = static_cast<uint8_t>(b); p[1] = static_cast<uint8_t>(g);
      // The unused byte is filled with 255, so the pixel also reads as opaque if its bytes are
      // taken as a format with alpha.
      p[2] = static_cast<uint8_t>(r); p[3] = static_cast<uint8_t>(f == D3DFMT_X8R8G8B8 ? 255 : a);
      return true;
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
      p[0] = static_cast<uint8_t>(r); p[1] = static_cast<uint8_t>(g);
      p[2] = static_cast<uint8_t>(b); p[3] = static_cast<uint8_t>(f == D3DFMT_X8B8G8R8 ? 255 : a);
      return true;
    case D3DFMT_R8G8B8:
      p[0] = static_cast<uint8_t>(b); p[1] = static_cast<uint8_t>(g); p[2] = static_cast<uint8_t>(r);
      return true;
    case D3DFMT_R5G6B5: put16(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); return true;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      // One bit of alpha is left, so 128 and above counts as opaque.
      put16(((f == D3DFMT_X1R5G5B5 || a >= 128) ? 0x8000u : 0u) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
      return true;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
      put16(((f == D3DFMT_X4R4G4B4 ? 15 : a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
      return true;
    case D3DFMT_A8: p[0] = static_cast<uint8_t>(a); return true;
    // Luminance is taken from red alone, without weighing in green and blue. This is exact for
    // greys, which is what reading L8 yields.
    case D3DFMT_L8: p[0] = static_cast<uint8_t>(r); return true;
    case D3DFMT_A8L8: p[0] = static_cast<uint8_t>(r); p[1] = static_cast<uint8_t>(a); return true;
    case D3DFMT_R32F: {
      float v = r / 255.0f;
      std::memcpy(p, &v, 4);
      return true;
    }
    default: return false;
  }
}

}  // namespace d3d9

// The result 0 for uncompressed formats doubles as a test; D3DFormatRowPitch and
// VolumeImpl::LockBox branch on it.
UINT D3DFormatBlockBytes(D3DFORMAT f) {
  if (f == D3DFMT_DXT1) return 8;
  if (D3DFormatIsCompressed(f)) return 16;
  return 0;
}

// Partial blocks count in full: a width of 5 in DXT1 takes 2 blocks, 16 bytes. Other rows are
// padded to a multiple of 4 bytes, so 3 pixels of 24 bits take 12 bytes, not 9.
UINT D3DFormatRowPitch(D3DFORMAT f, UINT width) {
  if (UINT block = D3DFormatBlockBytes(f)) return ((width + 3) / 4) * block;
  return (width * D3DFormatBits(f) / 8 + 3) & ~3u;
}

// Counts the rows that the pitch refers to, so pitch times this count is the size of an image. A
// compressed level of height 1 still needs a full row of blocks.
UINT D3DFormatRowCount(D3DFORMAT f, UINT height) {
  return D3DFormatIsCompressed(f) ? (height + 3) / 4 : height;
}

// Decodes a whole image from its top left corner. The caller must supply room for width * height
// values in out.
bool D3DDecodeToARGB(D3DFORMAT format, const void* data, UINT pitch, UINT width, UINT height,
                     uint32_t* out) {
  if (!data || !out) return false;
  return d3d9::ReadPixelsARGB(format, static_cast<const uint8_t*>(data), pitch, 0, 0, width,
                              height, out);
}
