// Texture creation from picture files, mip filtering, surface loads, normal
// maps and saving.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_tex.h"
#include "platform/d3dx/d3dx_tex_file.h"
#include "platform/d3dx/d3dx_tex_pixels.h"

using namespace d3dx_tex;

namespace {

// One level of a texture being built: its slices, tightly packed.
struct LevelData {
  // Sizes are in texels even for block-compressed formats; RowBytes and RowCount turn them into
  // bytes and rows. depth stays 1 except for volume levels.
  uint32_t width = 0, height = 0, depth = 1;
  // Slice z starts at z * RowBytes(fmt, width) * RowCount(fmt, height), with no padding between
  // rows or slices. BuildChain writes this layout and the Fill... functions read it, so both sides
  // must change together.
  std::vector<uint8_t> bytes;
};

// Smallest power of two not below v: 300 gives 512, 256 stays 256, and both 0 and 1 give 1. The
// test against 0x80000000 stops the shift at the top bit; without it p would wrap to 0 and the
// loop would not end for larger v.
uint32_t NextPow2(uint32_t v) {
  uint32_t p = 1;
  while (p < v && p < 0x80000000u) p <<= 1;
  return p;
}

// Turns a size argument into texels. For a 300-texel file, 0 or D3DX_DEFAULT gives 512, the two
// "from the file" values give 300, and any other number is returned as asked, even when it is no
// power of two. The 2D, cube and volume creators pass width and height on to FitToDevice for the
// device's own limits.
uint32_t PickSize(UINT requested, uint32_t fileSize) {
  if (requested == 0 || requested == D3DX_DEFAULT) return NextPow2(fileSize);
  if (requested == D3DX_DEFAULT_NONPOW2 || requested == D3DX_FROM_FILE) return fileSize;
  return requested;
}

// The size the device accepts: at most its largest texture, powers of two
// where it needs them.
void FitToDevice(IDirect3DDevice9* device, uint32_t* w, uint32_t* h) {
  D3DCAPS9 caps{};
  // Without caps there is nothing to fit to, so the sizes stay as they are and the later create
  // call decides.
  if (FAILED(device->GetDeviceCaps(&caps))) return;
  // A device with the conditional flag does take other sizes under restrictions, so only a strict
  // power-of-two device forces the rounding.
  if ((caps.TextureCaps & D3DPTEXTURECAPS_POW2) && !(caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL)) {
    *w = NextPow2(*w);
    *h = NextPow2(*h);
  }
  // The cap comes after the rounding, because rounding up can pass the limit: 5000 becomes 8192
  // and then 4096 on a device whose maximum is 4096. Each side is capped on its own, so the aspect
  // ratio may change. A reported maximum of 0 counts as no limit.
  if (caps.MaxTextureWidth && *w > caps.MaxTextureWidth) *w = caps.MaxTextureWidth;
  if (caps.MaxTextureHeight && *h > caps.MaxTextureHeight) *h = caps.MaxTextureHeight;
}

// True only when this layer can encode the format and the device reports that it can use it for
// this resource type and usage. PickFormat calls it for the wanted format and then for each
// substitute.
bool DeviceTakesFormat(IDirect3DDevice9* device, D3DFORMAT f, DWORD usage, D3DRESOURCETYPE type) {
  // Comes first because BuildChain has to encode into the format; device support alone is not
  // enough.
  if (!IsCodecFormat(f)) return false;
  IDirect3D9* d3d = nullptr;
  // With no IDirect3D9 object to ask, the answer is yes, and the create call has the last word.
  if (FAILED(device->GetDirect3D(&d3d)) || !d3d) return true;
  D3DDISPLAYMODE mode{};
  device->GetDisplayMode(0, &mode);
  // mode starts zeroed and D3DFMT_UNKNOWN is 0, so a display mode that was not filled in falls
  // back to X8R8G8B8 instead of passing an unknown adapter format to the check.
  D3DFORMAT adapter = mode.Format == D3DFMT_UNKNOWN ? D3DFMT_X8R8G8B8 : mode.Format;
  // Only the render-target and dynamic bits of the usage are put to the device; other usage bits
  // do not influence the choice of format.
  HRESULT hr = d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, adapter,
                                      usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC), type, f);
  // GetDirect3D added a reference, which has to be given back before returning.
  d3d->Release();
  return SUCCEEDED(hr);
}

// The requested format, the file's format for "unknown", or the nearest
// format the device has when it lacks that one.
D3DFORMAT PickFormat(IDirect3DDevice9* device, D3DFORMAT requested, D3DFORMAT fileFormat, DWORD usage,
                     D3DRESOURCETYPE type) {
  D3DFORMAT f = requested;
  // D3DX_DEFAULT is accepted here as a third way to say "the file's format", besides the two
  // format constants.
  if (f == D3DFMT_UNKNOWN || f == D3DFMT_FROM_FILE || DWORD(f) == D3DX_DEFAULT) f = fileFormat;
  if (DeviceTakesFormat(device, f, usage, type)) return f;
  // Both lists are tried in order, 8 bits per channel first and the 16-bit formats after it. The
  // opaque list ends with A8R8G8B8, which can still hold an opaque picture when the device has
  // neither of the other two.
  static const D3DFORMAT withAlpha[] = {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5};
  static const D3DFORMAT opaque[] = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A8R8G8B8};
  const D3DFORMAT* list = FormatHasAlpha(f) ? withAlpha : opaque;
  for (int i = 0; i < 3; ++i)
    if (DeviceTakesFormat(device, list[i], usage, type)) return list[i];
  // With no substitute available the wanted format goes back unchanged. The creators then reject
  // it through IsCodecFormat, or the device's create call returns its own error.
  return f;
}

// Level count for a texture of the final size, always between 1 and the full chain. With
// D3DX_FROM_FILE, a file of 9 levels and a skip of 2 gives 7; a skip of 9 or more gives 1. An
// explicit request of 10 for a 64x64 texture is cut to its 7 possible levels.
uint32_t PickLevels(UINT requested, uint32_t fileLevels, uint32_t skip, uint32_t w, uint32_t h, uint32_t d) {
  uint32_t full = FullChainLevels(w, h, d);
  uint32_t levels;
  if (requested == 0 || requested == D3DX_DEFAULT)
    levels = full;
  else if (requested == D3DX_FROM_FILE)
    levels = fileLevels > skip ? fileLevels - skip : 1;
  else
    levels = requested;
  return std::max(1u, std::min(levels, full));
}

// Filter for scaling the top image; D3DX_DEFAULT is replaced here so that Resample does not
// receive the all-ones value.
DWORD ImageFilter(DWORD filter) { return filter == D3DX_DEFAULT ? (D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER) : filter; }
// The mip filter argument carries two values: the filter in the low bits and a skip count in bits
// 26 to 30. This strips the count. D3DX_SKIP_DDS_MIP_LEVELS(2, D3DX_FILTER_BOX) comes out as
// D3DX_FILTER_BOX here and as 2 from SkipLevelsOf.
DWORD MipFilterOf(DWORD mipFilter) {
  if (mipFilter == D3DX_DEFAULT) return D3DX_FILTER_BOX;
  return mipFilter & ~(D3DX_SKIP_DDS_MIP_LEVELS_MASK << D3DX_SKIP_DDS_MIP_LEVELS_SHIFT);
}
uint32_t SkipLevelsOf(DWORD mipFilter) {
  // D3DX_DEFAULT has all bits set, so without this test it would read as a request to skip 31
  // levels.
  if (mipFilter == D3DX_DEFAULT) return 0;
  return (mipFilter >> D3DX_SKIP_DDS_MIP_LEVELS_SHIFT) & D3DX_SKIP_DDS_MIP_LEVELS_MASK;
}

// Copies row by row because a locked surface or a file may pad its rows, so the two pitches can
// differ. rows is a RowCount value: for block formats it counts rows of blocks, not of texels. The
// two buffers must not overlap.
void CopyRows(uint8_t* dst, size_t dstPitch, const uint8_t* src, size_t srcPitch, size_t rowBytes, uint32_t rows) {
  for (uint32_t y = 0; y < rows; ++y) std::memcpy(dst + y * dstPitch, src + y * srcPitch, rowBytes);
}

// Decodes one surface of the file, false when the file has no such face, level or slice or it does
// not decode. The colour key is applied here, on the file's own texels before any scaling, because
// filtering would blend the exact colour it looks for; key 0 leaves the picture alone.
bool DecodeSlice(const ImageFile& file, uint32_t face, uint32_t level, uint32_t slice, D3DCOLOR key, Picture* out) {
  const FileSurface* s = file.SurfaceAt(face, level, slice);
  if (!s || !DecodeFileSurface(file, *s, out)) return false;
  if (key) ApplyColorKey(out, key);
  return true;
}

// The levels of one face (or of a volume) in the target size, format and
// level count, taken from the file's own levels where their sizes match and
// filtered from the level above where they do not.
HRESULT BuildChain(const ImageFile& file, uint32_t face, uint32_t w, uint32_t h, uint32_t d, uint32_t levels,
                   D3DFORMAT fmt, DWORD filter, DWORD mipFilter, D3DCOLOR key, uint32_t skip,
                   std::vector<LevelData>* out) {
  const uint32_t fw = file.info.Width, fh = file.info.Height, fileLevels = file.info.MipLevels;
  // Relies on the file having at least one level; a count of 0 would wrap around in the
  // subtraction. A skip beyond the chain settles on the last level.
  uint32_t s0 = std::min(skip, fileLevels - 1);
  // Looks for a file level that already has the target size, starting at the first one not
  // skipped. A 1024x1024 file with a full chain asked for as 256x256 finds level 2, so its own
  // levels are used instead of scaled ones. With no match s0 stays at the skipped-to level, which
  // is then the source for scaling.
  for (uint32_t i = s0; i < fileLevels; ++i) {
    if (MipSize(fw, i) == w && MipSize(fh, i) == h && file.LevelDepth(i) == d) {
      s0 = i;
      break;
    }
  }
  // Tested before the level buffers are allocated, with the product taken in 64 bits so that large
  // sizes cannot wrap to a small number.
  if (uint64_t(w) * h * d > kMaxImagePixels) return D3DXERR_INVALIDDATA;
  out->assign(levels, LevelData());
  std::vector<Picture> prev;  // the level above, decoded
  int prevFileLevel = -1;      // or the file level it was copied from, still to decode
  for (uint32_t l = 0; l < levels; ++l) {
    LevelData& ld = (*out)[l];
    ld.width = MipSize(w, l);
    ld.height = MipSize(h, l);
    // A volume halves its depth per level along with the other sizes; for 2D and cube chains d is
    // 1 and stays so.
    ld.depth = d > 1 ? MipSize(d, l) : 1;
    const uint64_t sliceBytes = SurfaceBytes(fmt, ld.width, ld.height);
    const size_t rowBytes = size_t(RowBytes(fmt, ld.width));
    ld.bytes.assign(size_t(sliceBytes) * ld.depth, 0);
    std::vector<Picture> cur;
    // Level l of the texture corresponds to level s0 + l of the file, as both halve at each step.
    uint32_t sl = s0 + l;
    // All three sizes are compared, as the file's chain may end early or, when the top had to be
    // scaled, have other sizes than the target at this level.
    bool fromFile = sl < fileLevels && MipSize(fw, sl) == ld.width && MipSize(fh, sl) == ld.height &&
                    file.LevelDepth(sl) == ld.depth;
    // Same format and no key: the file's bytes are taken as they are, which avoids the loss of
    // decoding and encoding again, for example with DXT blocks. A colour key needs the decoded
    // texels, so it rules this path out.
    if (fromFile && file.pixelFormat == fmt && key == 0) {
      for (uint32_t z = 0; z < ld.depth; ++z) {
        const FileSurface* s = file.SurfaceAt(face, sl, z);
        if (!s) return D3DXERR_INVALIDDATA;
        // The file's surface has its own pitch, while the destination is packed, so its pitch is
        // rowBytes itself.
        CopyRows(ld.bytes.data() + z * sliceBytes, rowBytes, s->data, s->pitch, rowBytes,
                 RowCount(fmt, ld.height));
      }
      // The copied level was not decoded. Only its file level is remembered, and the next level
      // decodes it if it has to be filtered; a chain copied entirely from the file decodes
      // nothing.
      prev.clear();
      prevFileLevel = int(sl);
      continue;
    }
    cur.resize(ld.depth);
    if (fromFile) {
      for (uint32_t z = 0; z < ld.depth; ++z)
        if (!DecodeSlice(file, face, sl, z, key, &cur[z])) return D3DXERR_INVALIDDATA;
    } else if (l == 0) {
      // The top level matches nothing in the file, so it is scaled from s0. Each slice is
      // resampled in width and height only.
      uint32_t srcDepth = file.LevelDepth(s0);
      for (uint32_t z = 0; z < ld.depth; ++z) {
        Picture src;
        // Across the depth the nearest lower source slice is taken, without blending. Going from 3
        // slices to 4, z = 0, 1, 2, 3 reads slices 0, 0, 1, 2. The product is formed in 64 bits.
        uint32_t zs = std::min(srcDepth - 1, uint32_t(uint64_t(z) * srcDepth / ld.depth));
        if (!DecodeSlice(file, face, s0, zs, key, &src)) return D3DXERR_INVALIDDATA;
        cur[z] = Resample(src, ld.width, ld.height, filter);
      }
    } else {
      // An empty prev means that the level above was copied as raw bytes, so its slices are
      // decoded now.
      if (prev.empty()) {
        if (prevFileLevel < 0) return D3DXERR_INVALIDDATA;
        uint32_t pd = file.LevelDepth(uint32_t(prevFileLevel));
        prev.resize(pd);
        // Key 0 is right here: the raw copy that set prevFileLevel happens only when there is no
        // colour key.
        for (uint32_t z = 0; z < pd; ++z)
          if (!DecodeSlice(file, face, uint32_t(prevFileLevel), z, 0, &prev[z])) return D3DXERR_INVALIDDATA;
      }
      for (uint32_t z = 0; z < ld.depth; ++z) {
        // Slice z of the smaller level comes from slices 2z and 2z + 1 above it, both held to the
        // last existing slice. From 4 slices to 2, z = 1 averages slices 2 and 3.
        uint32_t z0 = std::min<uint32_t>(uint32_t(prev.size()) - 1, 2 * z);
        uint32_t z1 = std::min<uint32_t>(uint32_t(prev.size()) - 1, 2 * z + 1);
        Picture a = Resample(prev[z0], ld.width, ld.height, mipFilter);
        // The average is made only when the depth really shrinks and there are two different
        // slices. A 2D level, or a volume already down to one slice, uses the single resampled
        // picture.
        cur[z] = prev.size() > ld.depth && z1 != z0
                     ? AverageSlices(a, Resample(prev[z1], ld.width, ld.height, mipFilter))
                     : a;
      }
    }
    for (uint32_t z = 0; z < ld.depth; ++z)
      if (!EncodeSurface(fmt, cur[z], ld.bytes.data() + z * sliceBytes, rowBytes)) return D3DERR_INVALIDCALL;
    // The decoded pictures of this level become the source for the next one. Filtering therefore
    // starts from the pictures as they were before encoding, and the rounding of a low-precision
    // format does not add up from level to level.
    prev.swap(cur);
    // Marks prev as holding the level above, so no file level is waiting to be decoded.
    prevFileLevel = -1;
  }
  return D3D_OK;
}

// Writes the packed levels into a lockable texture, which is either the texture itself or its
// system-memory copy. The loop ends at the smaller of the two level counts, so neither the data
// nor the texture is indexed past its end.
HRESULT FillTextureLevels(IDirect3DTexture9* tex, D3DFORMAT fmt, const std::vector<LevelData>& data) {
  for (uint32_t l = 0; l < data.size() && l < tex->GetLevelCount(); ++l) {
    D3DLOCKED_RECT lr{};
    HRESULT hr = tex->LockRect(l, &lr, nullptr, 0);
    // The levels before this one are already unlocked, so nothing is left locked on this return.
    if (FAILED(hr)) return hr;
    size_t row = size_t(RowBytes(fmt, data[l].width));
    CopyRows(static_cast<uint8_t*>(lr.pBits), size_t(lr.Pitch), data[l].bytes.data(), row, row,
             RowCount(fmt, data[l].height));
    tex->UnlockRect(l);
  }
  return D3D_OK;
}

// The index f is used directly as the D3DCUBEMAP_FACES value, so faces must be in the order +X,
// -X, +Y, -Y, +Z, -Z.
HRESULT FillCubeLevels(IDirect3DCubeTexture9* tex, D3DFORMAT fmt, const std::vector<LevelData> faces[6]) {
  for (uint32_t f = 0; f < 6; ++f) {
    const std::vector<LevelData>& data = faces[f];
    for (uint32_t l = 0; l < data.size() && l < tex->GetLevelCount(); ++l) {
      D3DLOCKED_RECT lr{};
      HRESULT hr = tex->LockRect(D3DCUBEMAP_FACES(f), l, &lr, nullptr, 0);
      if (FAILED(hr)) return hr;
      size_t row = size_t(RowBytes(fmt, data[l].width));
      CopyRows(static_cast<uint8_t*>(lr.pBits), size_t(lr.Pitch), data[l].bytes.data(), row, row,
               RowCount(fmt, data[l].height));
      tex->UnlockRect(D3DCUBEMAP_FACES(f), l);
    }
  }
  return D3D_OK;
}

HRESULT FillVolumeLevels(IDirect3DVolumeTexture9* tex, D3DFORMAT fmt, const std::vector<LevelData>& data) {
  for (uint32_t l = 0; l < data.size() && l < tex->GetLevelCount(); ++l) {
    D3DLOCKED_BOX lb{};
    HRESULT hr = tex->LockBox(l, &lb, nullptr, 0);
    if (FAILED(hr)) return hr;
    const LevelData& ld = data[l];
    size_t row = size_t(RowBytes(fmt, ld.width));
    uint32_t rows = RowCount(fmt, ld.height);
    // Slices are copied one at a time because SlicePitch may be larger than RowPitch times the
    // rows, while the source has no gaps between slices.
    for (uint32_t z = 0; z < ld.depth; ++z)
      CopyRows(static_cast<uint8_t*>(lb.pBits) + size_t(z) * size_t(lb.SlicePitch), size_t(lb.RowPitch),
               ld.bytes.data() + size_t(z) * row * rows, row, row, rows);
    tex->UnlockBox(l);
  }
  return D3D_OK;
}

// Default-pool resources cannot be locked unless dynamic: they are filled
// through a system-memory copy and UpdateTexture.
bool NeedsStaging(DWORD usage, D3DPOOL pool) { return pool == D3DPOOL_DEFAULT && !(usage & D3DUSAGE_DYNAMIC); }

// Shared first step of the creators and of the file-to-surface load: checks the arguments and
// parses the file.
HRESULT ParseForCreate(const void* data, UINT size, D3DXIMAGE_INFO* info, ImageFile* file) {
  if (!data || size == 0) return D3DERR_INVALIDCALL;
  HRESULT hr = ReadImageFile(data, size, false, file);
  if (FAILED(hr)) return hr;
  // The description is handed out as soon as parsing succeeds, so the caller has it even when a
  // later step, such as making the texture, fails.
  if (info) *info = file->info;
  return D3D_OK;
}

// Runs body and turns a failed allocation into E_OUTOFMEMORY, so that the vectors used inside need
// no checks of their own. Other exceptions pass through. The creators null their output pointer
// before coming here, so it is also null after this failure.
template <class F>
HRESULT Guarded(F&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Runs body(bytes, size) on the whole contents of a file: D3DERR_NOTFOUND
// when it cannot be read, D3DXERR_INVALIDDATA when it is empty.
template <class F>
HRESULT WithFileBytes(const char* path, F&& body) {
  return Guarded([&]() -> HRESULT {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes)) return D3DERR_NOTFOUND;
    if (bytes.empty()) return D3DXERR_INVALIDDATA;
    // The bytes live only for the length of this call, so body must be finished with them, and
    // with anything pointing into them, when it returns.
    return body(bytes.data(), UINT(bytes.size()));
  });
}

// Makes a texture with create(usage, pool, &texture) and writes its levels
// with fill(texture); a default-pool one is filled through a system-memory
// copy and UpdateTexture. The texture is released again when anything fails.
template <class T, class Create, class Fill>
HRESULT CreateFilledTexture(IDirect3DDevice9* device, DWORD usage, D3DPOOL pool, Create&& create, Fill&& fill,
                            T** out) {
  T* tex = nullptr;
  HRESULT hr = create(usage, pool, &tex);
  // A create call that reports success but leaves a null pointer is treated as a failure, so the
  // code below can rely on tex.
  if (FAILED(hr) || !tex) return FAILED(hr) ? hr : D3DERR_INVALIDCALL;
  if (NeedsStaging(usage, pool)) {
    T* staging = nullptr;
    // The same create callback makes the system-memory copy, which gives it the size, format and
    // level count that UpdateTexture needs to match. Its usage is 0, as flags such as render
    // target belong to the final texture only.
    hr = create(0, D3DPOOL_SYSTEMMEM, &staging);
    if (SUCCEEDED(hr)) hr = fill(staging);
    // UpdateTexture copies from a system-memory texture to a default-pool one, the only pair of
    // pools it accepts.
    if (SUCCEEDED(hr)) hr = device->UpdateTexture(staging, tex);
    // Runs after success and failure alike, as the copy is of no use once UpdateTexture has been
    // called.
    SafeRelease(staging);
  } else {
    hr = fill(tex);
  }
  // *out is written only past this point, so the caller never receives a texture whose levels were
  // not filled.
  if (FAILED(hr)) {
    tex->Release();
    return hr;
  }
  *out = tex;
  return D3D_OK;
}

// --- reading surfaces back ------------------------------------------------------

// The bytes of a surface (tightly packed) with its description; render
// targets are read through GetRenderTargetData.
HRESULT ReadSurface(IDirect3DSurface9* surface, D3DSURFACE_DESC* desc, std::vector<uint8_t>* bytes) {
  HRESULT hr = surface->GetDesc(desc);
  if (FAILED(hr)) return hr;
  if (!IsCodecFormat(desc->Format)) return D3DERR_INVALIDCALL;
  size_t row = size_t(RowBytes(desc->Format, desc->Width));
  uint32_t rows = RowCount(desc->Format, desc->Height);
  bytes->assign(row * rows, 0);
  D3DLOCKED_RECT lr{};
  // The direct lock is tried first and costs no extra surface. A failure is not final yet, as a
  // render target is usually not lockable.
  if (SUCCEEDED(surface->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
    CopyRows(bytes->data(), row, static_cast<const uint8_t*>(lr.pBits), size_t(lr.Pitch), row, rows);
    surface->UnlockRect();
    return D3D_OK;
  }
  // GetRenderTargetData works on render targets only, so there is no other way to read a different
  // surface that refuses the lock.
  if (!(desc->Usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
  IDirect3DDevice9* device = nullptr;
  if (FAILED(surface->GetDevice(&device)) || !device) return D3DERR_INVALIDCALL;
  IDirect3DSurface9* copy = nullptr;
  // The copy must be in system memory and have the target's size and format, as
  // GetRenderTargetData neither scales nor converts.
  hr = device->CreateOffscreenPlainSurface(desc->Width, desc->Height, desc->Format, D3DPOOL_SYSTEMMEM, &copy,
                                           nullptr);
  if (SUCCEEDED(hr)) hr = device->GetRenderTargetData(surface, copy);
  if (SUCCEEDED(hr)) hr = copy->LockRect(&lr, nullptr, D3DLOCK_READONLY);
  if (SUCCEEDED(hr)) {
    CopyRows(bytes->data(), row, static_cast<const uint8_t*>(lr.pBits), size_t(lr.Pitch), row, rows);
    copy->UnlockRect();
  }
  SafeRelease(copy);
  // Gives back the reference that GetDevice added; every path after the device was obtained comes
  // through here.
  device->Release();
  return hr;
}

// Checks a rectangle rather than trimming it: on a 64x64 surface {32, 32, 80, 64} is refused, not
// cut to 64. Empty and inverted rectangles are refused too, and a null one means the whole
// surface. After a true result *out lies inside w by h and has at least one texel.
bool ClipRect(const RECT* r, uint32_t w, uint32_t h, RECT* out) {
  if (!r) {
    *out = RECT{0, 0, LONG(w), LONG(h)};
    return true;
  }
  // The tests for negative values come first; with them passed and right > left, the casts to
  // unsigned below cannot turn a negative edge into a huge one.
  if (r->left < 0 || r->top < 0 || r->right <= r->left || r->bottom <= r->top || uint32_t(r->right) > w ||
      uint32_t(r->bottom) > h)
    return false;
  *out = *r;
  return true;
}

// Does not check r against the picture; callers pass a rectangle that ClipRect has accepted.
Picture Crop(const Picture& src, const RECT& r) {
  Picture out(uint32_t(r.right - r.left), uint32_t(r.bottom - r.top));
  for (uint32_t y = 0; y < out.height; ++y)
    for (uint32_t x = 0; x < out.width; ++x) out.at(x, y) = src.at(uint32_t(r.left) + x, uint32_t(r.top) + y);
  return out;
}

// Writes a picture into a rectangle of a surface, converting to its format.
HRESULT WritePictureToSurface(IDirect3DSurface9* dst, const RECT* dstRect, const Picture& src, DWORD filter) {
  D3DSURFACE_DESC desc{};
  HRESULT hr = dst->GetDesc(&desc);
  if (FAILED(hr)) return hr;
  if (!IsCodecFormat(desc.Format)) return D3DERR_INVALIDCALL;
  RECT r;
  if (!ClipRect(dstRect, desc.Width, desc.Height, &r)) return D3DERR_INVALIDCALL;
  // The picture is brought to the size of the rectangle, not of the surface, so a source of
  // another size is stretched to fill it.
  Picture scaled = Resample(src, uint32_t(r.right - r.left), uint32_t(r.bottom - r.top), ImageFilter(filter));
  bool whole = r.left == 0 && r.top == 0 && uint32_t(r.right) == desc.Width && uint32_t(r.bottom) == desc.Height;

  // The whole surface in its format, with the rectangle written in.
  std::vector<uint8_t> bytes;
  size_t row = size_t(RowBytes(desc.Format, desc.Width));
  uint32_t rows = RowCount(desc.Format, desc.Height);
  // For a part of the surface the present contents are read and decoded, the rectangle is
  // replaced, and the whole is encoded again. This lets a rectangle start anywhere, even inside a
  // 4x4 block of a compressed format. The texels around it go through decoding and encoding as
  // well.
  if (!whole) {
    hr = ReadSurface(dst, &desc, &bytes);
    if (FAILED(hr)) return hr;
    Picture full;
    if (!DecodeSurface(desc.Format, bytes.data(), row, desc.Width, desc.Height, &full)) return D3DERR_INVALIDCALL;
    for (uint32_t y = 0; y < scaled.height; ++y)
      for (uint32_t x = 0; x < scaled.width; ++x) full.at(uint32_t(r.left) + x, uint32_t(r.top) + y) = scaled.at(x, y);
    // From here on scaled is a picture of the full surface in both cases, so the encoding and
    // upload below need no special case.
    scaled = std::move(full);
  } else {
    bytes.assign(row * rows, 0);
  }
  EncodeSurface(desc.Format, scaled, bytes.data(), row);

  D3DLOCKED_RECT lr{};
  // The whole surface is locked because bytes now describes all of it.
  if (SUCCEEDED(dst->LockRect(&lr, nullptr, 0))) {
    CopyRows(static_cast<uint8_t*>(lr.pBits), size_t(lr.Pitch), bytes.data(), row, row, rows);
    dst->UnlockRect();
    return D3D_OK;
  }
  // Not lockable (default pool): through a system-memory surface.
  IDirect3DDevice9* device = nullptr;
  if (FAILED(dst->GetDevice(&device)) || !device) return D3DERR_INVALIDCALL;
  IDirect3DSurface9* staging = nullptr;
  hr = device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &staging,
                                           nullptr);
  if (SUCCEEDED(hr)) hr = staging->LockRect(&lr, nullptr, 0);
  if (SUCCEEDED(hr)) {
    CopyRows(static_cast<uint8_t*>(lr.pBits), size_t(lr.Pitch), bytes.data(), row, row, rows);
    staging->UnlockRect();
    // UpdateSurface copies from system memory to the default pool without converting, which is why
    // the staging surface has the destination's size and format. Null rectangle and point mean the
    // whole surface.
    hr = device->UpdateSurface(staging, nullptr, dst, nullptr);
  }
  SafeRelease(staging);
  device->Release();
  return hr;
}

// Common path of the loads from memory and from a surface: decodes the source rectangle, applies
// the key and passes the picture on for scaling and writing. srcRect is required, as raw memory
// has no size of its own to fall back on, and src must hold all the rows that the rectangle
// reaches.
HRESULT LoadFromMemoryImpl(IDirect3DSurface9* dst, const RECT* dstRect, const uint8_t* src, D3DFORMAT srcFormat,
                           UINT srcPitch, const RECT* srcRect, DWORD filter, D3DCOLOR key) {
  if (!dst || !src || !srcRect || !IsCodecFormat(srcFormat)) return D3DERR_INVALIDCALL;
  const RECT& r = *srcRect;
  if (r.left < 0 || r.top < 0 || r.right <= r.left || r.bottom <= r.top) return D3DERR_INVALIDCALL;
  uint32_t w = uint32_t(r.right - r.left), h = uint32_t(r.bottom - r.top);
  // Limits the decoded picture before it is allocated; the product is formed in 64 bits.
  if (uint64_t(w) * h > kMaxImagePixels) return D3DERR_INVALIDCALL;
  Picture pic;
  if (IsBlockFormat(srcFormat)) {
    // Block rows start at multiples of four.
    if ((r.left & 3) || (r.top & 3)) return D3DERR_INVALIDCALL;
    // srcPitch is the distance between rows of blocks here, and a unit is one block. A rectangle
    // at left 8, top 4 starts one block row down and two blocks in: src + srcPitch + 2 *
    // FormatUnitBytes(srcFormat).
    const uint8_t* start = src + size_t(r.top / 4) * srcPitch + size_t(r.left / 4) * FormatUnitBytes(srcFormat);
    if (!DecodeSurface(srcFormat, start, srcPitch, w, h, &pic)) return D3DERR_INVALIDCALL;
  } else {
    // In the other formats a unit is counted per texel, so left and top are used undivided.
    const uint8_t* start = src + size_t(r.top) * srcPitch + size_t(r.left) * FormatUnitBytes(srcFormat);
    if (!DecodeSurface(srcFormat, start, srcPitch, w, h, &pic)) return D3DERR_INVALIDCALL;
  }
  // The key is applied before WritePictureToSurface scales, while the texels still have their
  // exact source colours.
  if (key) ApplyColorKey(&pic, key);
  return WritePictureToSurface(dst, dstRect, pic, filter);
}

// The surface of a level (and cube face) of a 2D or cube texture.
HRESULT LevelSurface(IDirect3DBaseTexture9* base, D3DRESOURCETYPE type, uint32_t face, uint32_t level,
                     IDirect3DSurface9** surface) {
  // The casts rely on type being what base->GetType() returned, and on it not being a volume,
  // which has no surfaces. face matters for cubes only. The caller owns the returned reference.
  HRESULT hr = type == D3DRTYPE_CUBETEXTURE
                   ? static_cast<IDirect3DCubeTexture9*>(base)->GetCubeMapSurface(D3DCUBEMAP_FACES(face), level,
                                                                                  surface)
                   : static_cast<IDirect3DTexture9*>(base)->GetSurfaceLevel(level, surface);
  if (FAILED(hr) || !*surface) return FAILED(hr) ? hr : D3DERR_INVALIDCALL;
  return D3D_OK;
}

// Reads level `level` of any texture kind (face for cubes) into pictures (slices).
HRESULT ReadLevelPictures(IDirect3DBaseTexture9* base, uint32_t face, uint32_t level, D3DFORMAT* fmt,
                          std::vector<Picture>* out) {
  // Gives one picture per slice for a volume and exactly one picture for the other kinds.
  // WriteLevelPictures is the counterpart that takes such a vector back.
  D3DRESOURCETYPE type = base->GetType();
  out->clear();
  if (type == D3DRTYPE_VOLUMETEXTURE) {
    auto* vol = static_cast<IDirect3DVolumeTexture9*>(base);
    D3DVOLUME_DESC vd{};
    HRESULT hr = vol->GetLevelDesc(level, &vd);
    if (FAILED(hr)) return hr;
    if (!IsCodecFormat(vd.Format)) return D3DERR_INVALIDCALL;
    D3DLOCKED_BOX lb{};
    hr = vol->LockBox(level, &lb, nullptr, D3DLOCK_READONLY);
    if (FAILED(hr)) return hr;
    out->resize(vd.Depth);
    // Decodes straight from the locked memory, so the level stays locked until the last slice is
    // done.
    for (uint32_t z = 0; z < vd.Depth; ++z)
      DecodeSurface(vd.Format, static_cast<const uint8_t*>(lb.pBits) + size_t(z) * size_t(lb.SlicePitch),
                    size_t(lb.RowPitch), vd.Width, vd.Height, &(*out)[z]);
    vol->UnlockBox(level);
    *fmt = vd.Format;
    return D3D_OK;
  }
  IDirect3DSurface9* surface = nullptr;
  HRESULT hr = LevelSurface(base, type, face, level, &surface);
  if (FAILED(hr)) return hr;
  D3DSURFACE_DESC desc{};
  std::vector<uint8_t> bytes;
  hr = ReadSurface(surface, &desc, &bytes);
  // ReadSurface has made its own copy of the bytes, so the surface can go before they are decoded,
  // and before the result is tested.
  surface->Release();
  if (FAILED(hr)) return hr;
  out->resize(1);
  DecodeSurface(desc.Format, bytes.data(), size_t(RowBytes(desc.Format, desc.Width)), desc.Width, desc.Height,
                &(*out)[0]);
  *fmt = desc.Format;
  return D3D_OK;
}

HRESULT WriteLevelPictures(IDirect3DBaseTexture9* base, uint32_t face, uint32_t level,
                           const std::vector<Picture>& slices) {
  // The pictures must already have the level's size, and there must be at least one. A volume's
  // slices are encoded directly into the locked level without any scaling step.
  D3DRESOURCETYPE type = base->GetType();
  if (type == D3DRTYPE_VOLUMETEXTURE) {
    auto* vol = static_cast<IDirect3DVolumeTexture9*>(base);
    D3DVOLUME_DESC vd{};
    HRESULT hr = vol->GetLevelDesc(level, &vd);
    if (FAILED(hr)) return hr;
    D3DLOCKED_BOX lb{};
    hr = vol->LockBox(level, &lb, nullptr, 0);
    if (FAILED(hr)) return hr;
    // Stops at the smaller of the level's depth and the number of pictures, so neither is
    // exceeded.
    for (uint32_t z = 0; z < vd.Depth && z < slices.size(); ++z)
      EncodeSurface(vd.Format, slices[z], static_cast<uint8_t*>(lb.pBits) + size_t(z) * size_t(lb.SlicePitch),
                    size_t(lb.RowPitch));
    vol->UnlockBox(level);
    return D3D_OK;
  }
  IDirect3DSurface9* surface = nullptr;
  HRESULT hr = LevelSurface(base, type, face, level, &surface);
  if (FAILED(hr)) return hr;
  // Callers pass a picture of the level's own size, so no filter is wanted; the null rectangle
  // replaces the whole level and avoids reading the old contents.
  hr = WritePictureToSurface(surface, nullptr, slices[0], D3DX_FILTER_NONE);
  surface->Release();
  return hr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Image information.

HRESULT D3DXGetImageInfoFromFileInMemory(const void* pSrcData, UINT SrcDataSize, D3DXIMAGE_INFO* pSrcInfo) {
  return Guarded([&]() -> HRESULT {
    if (!pSrcData || SrcDataSize == 0 || !pSrcInfo) return D3DERR_INVALIDCALL;
    ImageFile file;
    HRESULT hr = ReadImageFile(pSrcData, SrcDataSize, true, &file);
    // The caller's structure is written on success only and keeps its former contents otherwise.
    if (SUCCEEDED(hr)) *pSrcInfo = file.info;
    return hr;
  });
}

HRESULT D3DXGetImageInfoFromFileA(const char* pSrcFile, D3DXIMAGE_INFO* pSrcInfo) {
  return Guarded([&]() -> HRESULT {
    std::vector<uint8_t> bytes;
    if (!pSrcFile || !pSrcInfo) return D3DERR_INVALIDCALL;
    if (!ReadWholeFile(pSrcFile, &bytes)) return D3DERR_NOTFOUND;
    return D3DXGetImageInfoFromFileInMemory(bytes.data(), UINT(bytes.size()), pSrcInfo);
  });
}

// ---------------------------------------------------------------------------
// 2D textures.

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* pDevice, const void* pSrcData, UINT SrcDataSize,
                                            UINT Width, UINT Height, UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                            D3DPOOL Pool, DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey,
                                            D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* pPalette,
                                            IDirect3DTexture9** ppTexture) {
  // Cleared before any check, so each failure below leaves the caller with null instead of an old
  // pointer.
  if (ppTexture) *ppTexture = nullptr;
  if (!pDevice || !ppTexture) return D3DERR_INVALIDCALL;
  return Guarded([&]() -> HRESULT {
    ImageFile file;
    HRESULT hr = ParseForCreate(pSrcData, SrcDataSize, pSrcInfo, &file);
    if (FAILED(hr)) return hr;
    // Skipped levels of the file's chain make its first used level the top.
    uint32_t skip = SkipLevelsOf(MipFilter);
    // Highest file level that may be used. Sizes taken from the file refer to it: a 1024-wide file
    // with a skip of 2 gives a 256-wide texture.
    uint32_t top = std::min(skip, file.info.MipLevels - 1);
    uint32_t w = PickSize(Width, MipSize(file.info.Width, top));
    uint32_t h = PickSize(Height, MipSize(file.info.Height, top));
    FitToDevice(pDevice, &w, &h);
    // Has to follow FitToDevice, since the length of a full chain depends on the final size.
    uint32_t levels = PickLevels(MipLevels, file.info.MipLevels, skip, w, h, 1);
    D3DFORMAT fmt = PickFormat(pDevice, Format, file.info.Format, Usage, D3DRTYPE_TEXTURE);
    // PickFormat returns the wanted format when it finds no substitute, and that may be one that
    // cannot be encoded here.
    if (!IsCodecFormat(fmt)) return D3DERR_INVALIDCALL;

    std::vector<LevelData> data;
    // Face 0 is used for every kind of file, and depth 1 takes the first slice. All pixels are
    // ready before a texture is made, so a file that does not decode costs no device resource.
    hr = BuildChain(file, 0, w, h, 1, levels, fmt, ImageFilter(Filter), MipFilterOf(MipFilter), ColorKey, skip,
                    &data);
    if (FAILED(hr)) return hr;

    return CreateFilledTexture(
        pDevice, Usage, Pool,
        [&](DWORD usage, D3DPOOL pool, IDirect3DTexture9** t) {
          // Called once for the texture itself and, for a non-dynamic default-pool one, once more
          // with usage 0 and the system-memory pool.
          return pDevice->CreateTexture(w, h, levels, usage, fmt, pool, t, nullptr);
        },
        [&](IDirect3DTexture9* t) { return FillTextureLevels(t, fmt, data); }, ppTexture);
  });
}

HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* pDevice, const void* pSrcData, UINT SrcDataSize,
                                          IDirect3DTexture9** ppTexture) {
  // The defaults mean: sizes rounded up to powers of two, a full mip chain, the file's format and
  // no colour key. The managed pool can be locked, so the levels are written without a staging
  // copy.
  return D3DXCreateTextureFromFileInMemoryEx(pDevice, pSrcData, SrcDataSize, D3DX_DEFAULT, D3DX_DEFAULT,
                                             D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                             D3DX_DEFAULT, 0, nullptr, nullptr, ppTexture);
}

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* pDevice, const char* pSrcFile, UINT Width, UINT Height,
                                     UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, DWORD Filter,
                                     DWORD MipFilter, D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                     PALETTEENTRY* pPalette, IDirect3DTexture9** ppTexture) {
  if (ppTexture) *ppTexture = nullptr;
  if (!pDevice || !pSrcFile || !ppTexture) return D3DERR_INVALIDCALL;
  // The in-memory creator repeats the argument checks and does the rest; the file's bytes stay
  // alive until it returns.
  return WithFileBytes(pSrcFile, [&](const uint8_t* bytes, UINT size) {
    return D3DXCreateTextureFromFileInMemoryEx(pDevice, bytes, size, Width, Height, MipLevels, Usage, Format, Pool,
                                               Filter, MipFilter, ColorKey, pSrcInfo, pPalette, ppTexture);
  });
}

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9* pDevice, const char* pSrcFile, IDirect3DTexture9** ppTexture) {
  return D3DXCreateTextureFromFileExA(pDevice, pSrcFile, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                      D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                      nullptr, ppTexture);
}

// ---------------------------------------------------------------------------
// Cube textures.

HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* pDevice, const void* pSrcData, UINT SrcDataSize,
                                                UINT Size, UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                                D3DPOOL Pool, DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey,
                                                D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* pPalette,
                                                IDirect3DCubeTexture9** ppCubeTexture) {
  if (ppCubeTexture) *ppCubeTexture = nullptr;
  if (!pDevice || !ppCubeTexture) return D3DERR_INVALIDCALL;
  return Guarded([&]() -> HRESULT {
    ImageFile file;
    HRESULT hr = ParseForCreate(pSrcData, SrcDataSize, pSrcInfo, &file);
    if (FAILED(hr)) return hr;
    // Slices of a volume are not faces, so such a file is turned down instead of being shown on
    // all six sides.
    if (file.info.ResourceType == D3DRTYPE_VOLUMETEXTURE) return D3DXERR_INVALIDDATA;
    // Faces are square, so the longer side decides: a 256x128 picture gives faces of 256, and the
    // short side is stretched.
    uint32_t s = PickSize(Size, std::max(file.info.Width, file.info.Height));
    uint32_t s2 = s;
    // FitToDevice limits width and height separately. Two copies of the size go in and the smaller
    // one is kept, so the square meets both limits.
    FitToDevice(pDevice, &s, &s2);
    s = std::min(s, s2);
    uint32_t skip = SkipLevelsOf(MipFilter);
    uint32_t levels = PickLevels(MipLevels, file.info.MipLevels, skip, s, s, 1);
    D3DFORMAT fmt = PickFormat(pDevice, Format, file.info.Format, Usage, D3DRTYPE_CUBETEXTURE);
    if (!IsCodecFormat(fmt)) return D3DERR_INVALIDCALL;

    std::vector<LevelData> faces[6];
    for (uint32_t f = 0; f < 6; ++f) {
      uint32_t srcFace = file.faces == 6 ? f : 0;
      // True only for a file without six faces. The chain built for face 0 is copied to the
      // others, which saves decoding and filtering the same picture five more times.
      if (f > 0 && srcFace == 0) {
        faces[f] = faces[0];
        continue;
      }
      hr = BuildChain(file, srcFace, s, s, 1, levels, fmt, ImageFilter(Filter), MipFilterOf(MipFilter), ColorKey,
                      skip, &faces[f]);
      if (FAILED(hr)) return hr;
    }
    return CreateFilledTexture(
        pDevice, Usage, Pool,
        [&](DWORD usage, D3DPOOL pool, IDirect3DCubeTexture9** t) {
          return pDevice->CreateCubeTexture(s, levels, usage, fmt, pool, t, nullptr);
        },
        [&](IDirect3DCubeTexture9* t) { return FillCubeLevels(t, fmt, faces); }, ppCubeTexture);
  });
}

HRESULT D3DXCreateCubeTextureFromFileInMemory(IDirect3DDevice9* pDevice, const void* pSrcData, UINT SrcDataSize,
                                              IDirect3DCubeTexture9** ppCubeTexture) {
  return D3DXCreateCubeTextureFromFileInMemoryEx(pDevice, pSrcData, SrcDataSize, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                 D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                 nullptr, nullptr, ppCubeTexture);
}

HRESULT D3DXCreateCubeTextureFromFileExA(IDirect3DDevice9* pDevice, const char* pSrcFile, UINT Size,
                                         UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, DWORD Filter,
                                         DWORD MipFilter, D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                         PALETTEENTRY* pPalette, IDirect3DCubeTexture9** ppCubeTexture) {
  if (ppCubeTexture) *ppCubeTexture = nullptr;
  if (!pDevice || !pSrcFile || !ppCubeTexture) return D3DERR_INVALIDCALL;
  return WithFileBytes(pSrcFile, [&](const uint8_t* bytes, UINT size) {
    return D3DXCreateCubeTextureFromFileInMemoryEx(pDevice, bytes, size, Size, MipLevels, Usage, Format, Pool, Filter,
                                                   MipFilter, ColorKey, pSrcInfo, pPalette, ppCubeTexture);
  });
}

// ---------------------------------------------------------------------------
// Volume textures.

HRESULT D3DXCreateVolumeTextureFromFileInMemoryEx(IDirect3DDevice9* pDevice, const void* pSrcData,
                                                  UINT SrcDataSize, UINT Width, UINT Height, UINT Depth,
                                                  UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                                  DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey,
                                                  D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* pPalette,
                                                  IDirect3DVolumeTexture9** ppVolumeTexture) {
  if (ppVolumeTexture) *ppVolumeTexture = nullptr;
  if (!pDevice || !ppVolumeTexture) return D3DERR_INVALIDCALL;
  return Guarded([&]() -> HRESULT {
    ImageFile file;
    HRESULT hr = ParseForCreate(pSrcData, SrcDataSize, pSrcInfo, &file);
    if (FAILED(hr)) return hr;
    uint32_t w = PickSize(Width, file.info.Width), h = PickSize(Height, file.info.Height);
    // The depth follows the same rules as the other sizes: by default 5 slices become 8, and
    // BuildChain then repeats some source slices to fill them.
    uint32_t d = PickSize(Depth, file.info.Depth);
    // FitToDevice looks at width and height only, so the depth gets its own limit here, before
    // anything is allocated for it.
    if (d > kMaxVolumeDepth) return D3DERR_INVALIDCALL;
    FitToDevice(pDevice, &w, &h);
    uint32_t skip = SkipLevelsOf(MipFilter);
    // The depth counts for the full chain too: a volume that is deeper than it is wide goes on
    // until its depth is down to 1.
    uint32_t levels = PickLevels(MipLevels, file.info.MipLevels, skip, w, h, d);
    D3DFORMAT fmt = PickFormat(pDevice, Format, file.info.Format, Usage, D3DRTYPE_VOLUMETEXTURE);
    if (!IsCodecFormat(fmt)) return D3DERR_INVALIDCALL;
    std::vector<LevelData> data;
    hr = BuildChain(file, 0, w, h, d, levels, fmt, ImageFilter(Filter), MipFilterOf(MipFilter), ColorKey, skip,
                    &data);
    if (FAILED(hr)) return hr;
    return CreateFilledTexture(
        pDevice, Usage, Pool,
        [&](DWORD usage, D3DPOOL pool, IDirect3DVolumeTexture9** t) {
          return pDevice->CreateVolumeTexture(w, h, d, levels, usage, fmt, pool, t, nullptr);
        },
        [&](IDirect3DVolumeTexture9* t) { return FillVolumeLevels(t, fmt, data); }, ppVolumeTexture);
  });
}

HRESULT D3DXCreateVolumeTextureFromFileInMemory(IDirect3DDevice9* pDevice, const void* pSrcData, UINT SrcDataSize,
                                                IDirect3DVolumeTexture9** ppVolumeTexture) {
  return D3DXCreateVolumeTextureFromFileInMemoryEx(pDevice, pSrcData, SrcDataSize, D3DX_DEFAULT, D3DX_DEFAULT,
                                                   D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                   D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                                   ppVolumeTexture);
}

HRESULT D3DXCreateVolumeTextureFromFileA(IDirect3DDevice9* pDevice, const char* pSrcFile,
                                         IDirect3DVolumeTexture9** ppVolumeTexture) {
  if (ppVolumeTexture) *ppVolumeTexture = nullptr;
  if (!pDevice || !pSrcFile || !ppVolumeTexture) return D3DERR_INVALIDCALL;
  return WithFileBytes(pSrcFile, [&](const uint8_t* bytes, UINT size) {
    return D3DXCreateVolumeTextureFromFileInMemory(pDevice, bytes, size, ppVolumeTexture);
  });
}

// ---------------------------------------------------------------------------
// Mip filtering.

HRESULT D3DXFilterTexture(IDirect3DBaseTexture9* pBaseTexture, const PALETTEENTRY* pPalette, UINT SrcLevel,
                          DWORD Filter) {
  if (!pBaseTexture) return D3DERR_INVALIDCALL;
  return Guarded([&]() -> HRESULT {
    // D3DX_DEFAULT stands for the top level. As a plain number it would fail the range check that
    // follows.
    uint32_t src = SrcLevel == D3DX_DEFAULT ? 0 : SrcLevel;
    uint32_t count = pBaseTexture->GetLevelCount();
    if (src >= count) return D3DERR_INVALIDCALL;
    DWORD filter = Filter == D3DX_DEFAULT ? D3DX_FILTER_BOX : Filter;
    D3DRESOURCETYPE type = pBaseTexture->GetType();
    // Each face of a cube is filtered by itself, so texels across a shared edge do not influence
    // each other.
    uint32_t faces = type == D3DRTYPE_CUBETEXTURE ? 6 : 1;
    for (uint32_t face = 0; face < faces; ++face) {
      std::vector<Picture> prev;
      D3DFORMAT fmt = D3DFMT_UNKNOWN;
      // The source level is read from the texture once. Later levels are filtered from pictures
      // kept in memory, so encoding loss does not build up and written levels are not read back.
      HRESULT hr = ReadLevelPictures(pBaseTexture, face, src, &fmt, &prev);
      if (FAILED(hr)) return hr;
      for (uint32_t l = src + 1; l < count; ++l) {
        // Halves each side but never below 1, as the device does for its own levels: 8x2, 4x1,
        // 2x1, 1x1.
        uint32_t w = std::max(1u, prev[0].width / 2), h = std::max(1u, prev[0].height / 2);
        uint32_t d = type == D3DRTYPE_VOLUMETEXTURE ? std::max<uint32_t>(1u, uint32_t(prev.size()) / 2) : 1u;
        std::vector<Picture> cur(d);
        for (uint32_t z = 0; z < d; ++z) {
          // The same pairing of slices as in BuildChain: 2z and 2z + 1, held to the last slice,
          // averaged only when the depth shrinks.
          uint32_t z0 = std::min<uint32_t>(uint32_t(prev.size()) - 1, 2 * z);
          uint32_t z1 = std::min<uint32_t>(uint32_t(prev.size()) - 1, 2 * z + 1);
          Picture a = Resample(prev[z0], w, h, filter);
          cur[z] = (prev.size() > d && z1 != z0) ? AverageSlices(a, Resample(prev[z1], w, h, filter)) : a;
        }
        hr = WriteLevelPictures(pBaseTexture, face, l, cur);
        if (FAILED(hr)) return hr;
        prev.swap(cur);
      }
    }
    return D3D_OK;
  });
}

// ---------------------------------------------------------------------------
// Surface loads.

HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9* pDestSurface, const PALETTEENTRY* pDestPalette,
                                  const RECT* pDestRect, const void* pSrcMemory, D3DFORMAT SrcFormat,
                                  UINT SrcPitch, const PALETTEENTRY* pSrcPalette, const RECT* pSrcRect,
                                  DWORD Filter, D3DCOLOR ColorKey) {
  return Guarded([&]() -> HRESULT {
    return LoadFromMemoryImpl(pDestSurface, pDestRect, static_cast<const uint8_t*>(pSrcMemory), SrcFormat, SrcPitch,
                              pSrcRect, Filter, ColorKey);
  });
}

HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* pDestSurface, const PALETTEENTRY* pDestPalette,
                                   const RECT* pDestRect, IDirect3DSurface9* pSrcSurface,
                                   const PALETTEENTRY* pSrcPalette, const RECT* pSrcRect, DWORD Filter,
                                   D3DCOLOR ColorKey) {
  if (!pDestSurface || !pSrcSurface) return D3DERR_INVALIDCALL;
  return Guarded([&]() -> HRESULT {
    D3DSURFACE_DESC desc{};
    std::vector<uint8_t> bytes;
    // The source is copied out and unlocked before the destination is touched, so both may be the
    // same surface, even with overlapping rectangles.
    HRESULT hr = ReadSurface(pSrcSurface, &desc, &bytes);
    if (FAILED(hr)) return hr;
    RECT r;
    if (!ClipRect(pSrcRect, desc.Width, desc.Height, &r)) return D3DERR_INVALIDCALL;
    // ReadSurface packs its rows, so the pitch is RowBytes and not the pitch of the locked
    // surface. For a block format LoadFromMemoryImpl still wants left and top to be multiples of
    // four.
    return LoadFromMemoryImpl(pDestSurface, pDestRect, bytes.data(), desc.Format,
                              UINT(RowBytes(desc.Format, desc.Width)), &r, Filter, ColorKey);
  });
}

HRESULT D3DXLoadSurfaceFromFileInMemory(IDirect3DSurface9* pDestSurface, const PALETTEENTRY* pDestPalette,
                                        const RECT* pDestRect, const void* pSrcData, UINT SrcDataSize,
                                        const RECT* pSrcRect, DWORD Filter, D3DCOLOR ColorKey,
                                        D3DXIMAGE_INFO* pSrcInfo) {
  if (!pDestSurface) return D3DERR_INVALIDCALL;
  return Guarded([&]() -> HRESULT {
    ImageFile file;
    HRESULT hr = ParseForCreate(pSrcData, SrcDataSize, pSrcInfo, &file);
    if (FAILED(hr)) return hr;
    Picture pic;
    // Always the first face, top level and first slice. The whole picture is decoded and keyed
    // before the source rectangle is cut out, so the rectangle needs no block alignment.
    if (!DecodeSlice(file, 0, 0, 0, ColorKey, &pic)) return D3DXERR_INVALIDDATA;
    RECT r;
    if (!ClipRect(pSrcRect, pic.width, pic.height, &r)) return D3DERR_INVALIDCALL;
    return WritePictureToSurface(pDestSurface, pDestRect, Crop(pic, r), Filter);
  });
}

// ---------------------------------------------------------------------------
// Normal maps.

HRESULT D3DXComputeNormalMap(IDirect3DTexture9* pTexture, IDirect3DTexture9* pSrcTexture,
                             const PALETTEENTRY* pSrcPalette, DWORD Flags, DWORD Channel, float Amplitude) {
  if (!pTexture || !pSrcTexture) return D3DERR_INVALIDCALL;
  return Guarded([&]() -> HRESULT {
    std::vector<Picture> src;
    D3DFORMAT fmt;
    HRESULT hr = ReadLevelPictures(pSrcTexture, 0, 0, &fmt, &src);
    if (FAILED(hr)) return hr;
    D3DSURFACE_DESC desc{};
    hr = pTexture->GetLevelDesc(0, &desc);
    if (FAILED(hr)) return hr;
    // Brings the heights to the size of the target's top level, so the loops below can use one set
    // of coordinates for both.
    Picture heights = Resample(src[0], desc.Width, desc.Height, D3DX_FILTER_TRIANGLE);
    const uint32_t w = heights.width, h = heights.height;
    std::vector<float> hv(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const Color4& c = heights.at(x, y);
        float v;
        // Compares the whole value, so exactly one channel flag is expected; a combination of
        // flags, or 0, falls to the default and reads red.
        switch (Channel) {
          case D3DX_CHANNEL_GREEN: v = c.g; break;
          case D3DX_CHANNEL_BLUE: v = c.b; break;
          case D3DX_CHANNEL_ALPHA: v = c.a; break;
          // The three weights add up to 1, so a grey texel keeps its value as height.
          case D3DX_CHANNEL_LUMINANCE: v = 0.2125f * c.r + 0.7154f * c.g + 0.0721f * c.b; break;
          default: v = c.r; break;
        }
        hv[size_t(y) * w + x] = v;
      }
    }
    const bool mirrorU = (Flags & D3DX_NORMALMAP_MIRROR_U) != 0, mirrorV = (Flags & D3DX_NORMALMAP_MIRROR_V) != 0;
    // Reads a height at most one texel outside the map, which is all the loops below ask for.
    // Adding the width once is therefore enough to wrap: with w = 4, x = -1 gives 3 and x = 4
    // gives 0. Signed 64-bit coordinates let -1 exist at all.
    auto at = [&](int64_t x, int64_t y) {
      // Neighbours past an edge wrap around, or with mirroring repeat the edge texel.
      x = mirrorU ? std::clamp<int64_t>(x, 0, w - 1) : (x + w) % w;
      y = mirrorV ? std::clamp<int64_t>(y, 0, h - 1) : (y + h) % h;
      return hv[size_t(y) * w + size_t(x)];
    };
    // Flips x and y only; z keeps pointing out of the surface.
    const float sign = (Flags & D3DX_NORMALMAP_INVERTSIGN) ? -1.0f : 1.0f;
    std::vector<Picture> level(1, Picture(w, h));
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        // Left minus right neighbour, so a surface rising to the right leans to the left. The
        // difference spans two texels and is not halved. With heights 0.2 and 0.6 and Amplitude 1,
        // nx is -0.4.
        float nx = sign * Amplitude * (at(int64_t(x) - 1, y) - at(int64_t(x) + 1, y));
        float ny = sign * Amplitude * (at(x, int64_t(y) - 1) - at(x, int64_t(y) + 1));
        // The 1 is the z component, which also keeps the length at 1 or more, so the division
        // needs no test. A flat spot gives the colour (0.5, 0.5, 1); nx = -0.4 with ny = 0 has
        // length 1.077 and gives about (0.31, 0.5, 0.96).
        float len = std::sqrt(nx * nx + ny * ny + 1.0f);
        level[0].at(x, y) = Color4{0.5f + 0.5f * nx / len, 0.5f + 0.5f * ny / len, 0.5f + 0.5f / len, 1.0f};
      }
    }
    uint32_t count = pTexture->GetLevelCount();
    for (uint32_t l = 0; l < count; ++l) {
      // Each lower level is the box-filtered half of the one above, made from the packed colours
      // in memory. The halving has to come before the write, so that level[0] has the size of
      // level l.
      if (l > 0) level[0] = HalfSize(level[0], D3DX_FILTER_BOX);
      hr = WriteLevelPictures(pTexture, 0, l, level);
      if (FAILED(hr)) return hr;
    }
    return D3D_OK;
  });
}

// ---------------------------------------------------------------------------
// Saving.

HRESULT D3DXSaveTextureToFileA(const char* pDestFile, D3DXIMAGE_FILEFORMAT DestFormat,
                               IDirect3DBaseTexture9* pSrcTexture, const PALETTEENTRY* pSrcPalette) {
  if (!pDestFile || !*pDestFile || !pSrcTexture) return D3DERR_INVALIDCALL;
  if (DestFormat != D3DXIFF_DDS) return D3DERR_INVALIDCALL;
  return Guarded([&]() -> HRESULT {
    D3DRESOURCETYPE type = pSrcTexture->GetType();
    DdsDescription desc;
    desc.levels = pSrcTexture->GetLevelCount();
    desc.cube = type == D3DRTYPE_CUBETEXTURE;
    desc.volume = type == D3DRTYPE_VOLUMETEXTURE;
    // Holds one entry per surface, in the order a DDS file stores them: all levels of the first
    // face, then all of the next. In a cube with 3 levels, face f level l is entry 3f + l. A
    // volume has one entry per level, containing all its slices.
    std::vector<std::vector<uint8_t>> surfaces;
    uint32_t faces = desc.cube ? 6 : 1;
    for (uint32_t face = 0; face < faces; ++face) {
      for (uint32_t l = 0; l < desc.levels; ++l) {
        if (desc.volume) {
          auto* vol = static_cast<IDirect3DVolumeTexture9*>(pSrcTexture);
          D3DVOLUME_DESC vd{};
          HRESULT hr = vol->GetLevelDesc(l, &vd);
          if (FAILED(hr)) return hr;
          // The file header describes the top level only; readers derive the sizes of the others
          // by halving.
          if (l == 0) {
            desc.format = vd.Format;
            desc.width = vd.Width;
            desc.height = vd.Height;
            desc.depth = vd.Depth;
          }
          D3DLOCKED_BOX lb{};
          hr = vol->LockBox(l, &lb, nullptr, D3DLOCK_READONLY);
          if (FAILED(hr)) return hr;
          size_t row = size_t(RowBytes(vd.Format, vd.Width));
          uint32_t rows = RowCount(vd.Format, vd.Height);
          std::vector<uint8_t> bytes(row * rows * vd.Depth);
          // Removes the padding of rows and slices, so that the entry is packed the same way as
          // the one ReadSurface gives for other textures.
          for (uint32_t z = 0; z < vd.Depth; ++z)
            CopyRows(bytes.data() + z * row * rows, row,
                     static_cast<const uint8_t*>(lb.pBits) + size_t(z) * size_t(lb.SlicePitch), size_t(lb.RowPitch),
                     row, rows);
          vol->UnlockBox(l);
          surfaces.push_back(std::move(bytes));
          continue;
        }
        IDirect3DSurface9* surface = nullptr;
        HRESULT hr = desc.cube ? static_cast<IDirect3DCubeTexture9*>(pSrcTexture)
                                     ->GetCubeMapSurface(D3DCUBEMAP_FACES(face), l, &surface)
                               : static_cast<IDirect3DTexture9*>(pSrcTexture)->GetSurfaceLevel(l, &surface);
        if (FAILED(hr) || !surface) return FAILED(hr) ? hr : D3DERR_INVALIDCALL;
        D3DSURFACE_DESC sd{};
        std::vector<uint8_t> bytes;
        hr = ReadSurface(surface, &sd, &bytes);
        surface->Release();
        if (FAILED(hr)) return hr;
        // Faces of a cube share size and format, so the first surface read speaks for all of them.
        if (face == 0 && l == 0) {
          desc.format = sd.Format;
          desc.width = sd.Width;
          desc.height = sd.Height;
        }
        surfaces.push_back(std::move(bytes));
      }
    }
    std::string blob;
    if (!WriteDds(desc, surfaces, &blob)) return D3DERR_INVALIDCALL;
    // The file is written only once the complete contents exist in memory, so a texture that
    // cannot be read leaves the disk untouched. E_FAIL means that the write itself failed.
    return WriteWholeFile(pDestFile, blob) ? D3D_OK : E_FAIL;
  });
}

HRESULT D3DXSaveSurfaceToFileA(const char* pDestFile, D3DXIMAGE_FILEFORMAT DestFormat,
                               IDirect3DSurface9* pSrcSurface, const PALETTEENTRY* pSrcPalette,
                               const RECT* pSrcRect) {
  if (!pDestFile || !*pDestFile || !pSrcSurface) return D3DERR_INVALIDCALL;
  if (DestFormat != D3DXIFF_BMP && DestFormat != D3DXIFF_DDS) return D3DERR_INVALIDCALL;
  return Guarded([&]() -> HRESULT {
    D3DSURFACE_DESC sd{};
    std::vector<uint8_t> bytes;
    HRESULT hr = ReadSurface(pSrcSurface, &sd, &bytes);
    if (FAILED(hr)) return hr;
    RECT r;
    if (!ClipRect(pSrcRect, sd.Width, sd.Height, &r)) return D3DERR_INVALIDCALL;
    Picture pic;
    // The whole surface is decoded first and the rectangle cut from the picture, so it may start
    // anywhere, even inside a compressed block.
    if (!DecodeSurface(sd.Format, bytes.data(), size_t(RowBytes(sd.Format, sd.Width)), sd.Width, sd.Height, &pic))
      return D3DERR_INVALIDCALL;
    Picture part = Crop(pic, r);
    std::string blob;
    if (DestFormat == D3DXIFF_BMP) {
      // A 24-bit BMP has no room for alpha, so only the colours are kept.
      WriteBmp24(part, &blob);
    } else {
      DdsDescription desc;
      desc.format = sd.Format;
      desc.width = part.width;
      desc.height = part.height;
      std::vector<std::vector<uint8_t>> surfaces(1);
      // Sized for the cut-out part, not the surface. A block format rounds up to whole blocks: a
      // 10x6 part takes 3 by 2 blocks.
      surfaces[0].assign(size_t(SurfaceBytes(sd.Format, part.width, part.height)), 0);
      // The part is encoded again in the surface's own format, so with a compressed format the
      // saved texels can differ slightly from those on the surface.
      EncodeSurface(sd.Format, part, surfaces[0].data(), size_t(RowBytes(sd.Format, part.width)));
      if (!WriteDds(desc, surfaces, &blob)) return D3DERR_INVALIDCALL;
    }
    return WriteWholeFile(pDestFile, blob) ? D3D_OK : E_FAIL;
  });
}
