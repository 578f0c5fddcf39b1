/*
 * Loads texture files into slot tables that callers address by number, and binds, evicts and
 * releases them. CreateMdlTexture picks a slot and the file to use, LoadSlot builds the texture,
 * and LoadModelTexture binds it, loading it first when the slot was marked on demand. Map and cube
 * textures go through tables of their own, with one create function each. A slot pointer can be
 * null, a real texture or kTexturePlaceholder, which stands for a picture still to be loaded and
 * must not be dereferenced or released. LiveTextureCount follows real textures, so each creation
 * is paired with Counted and each release with a decrement. ReleaseLevelTextures empties the
 * tables between levels but spares model slots marked keep.
 */
#include "device/TextureTables.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/log/LogMgr.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "base/files/FileSystem.h"
#include "device/FileSystemTextures.h"
#include "core/DeviceSetup.h"
#include "base/files/ResourceManager.h"
#include "base/log/StartupLog.h"
#include "platform/d3dx/d3dx_tex.h"
#include "device/RenderDevice.h"
#include "device/surfaces/SurfacesShadows.h"
#include "device/FrameClock.h"

// Cells are heap records made by CreateMapTexture when first needed; a null cell and a cell
// without a texture both count as free.
ModelTextureRecord* TextureTable[kTextureTableSize] = {};
ModelTextureRecord ModelTextureTable[kModelTextureTableSize] = {};
// One past the highest model slot in use. EvictModelTexture scans up to here, so a function that
// fills slots has to raise it.
int32_t ModelTextureHighWater = 0;
CubeTextureRecord CubeTextureTable[kCubeTextureTableSize] = {};
// Changed with relaxed atomics because it is a plain tally: no other data is published through it.
std::atomic<int32_t> LiveTextureCount{0};
std::atomic<int32_t> LiveSurfaceCount{0};
uint8_t MaterialTexturesOnDemand = 0;
// Slots in ModelTextureTable, -1 for none. ReleaseLevelTextures puts an entry back to -1 when it
// releases the slot the entry names.
int32_t InterfaceTextureIndices[kInterfaceTextureCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                           -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
IDirect3DTexture9* GrayTexture = nullptr;
IDirect3DTexture9* BumpFireTexture = nullptr;
int32_t MipMapTestTextureIndex = -1;

namespace {

// Marks "no colour known". The same value results from a picture whose channels average 128 or
// more, since TextureMeanColour doubles and caps them at 255.
constexpr uint32_t kNoMeanColour = 0xFFFFFFFFu;
// The three mip-map test textures (valid while MipMapTestTextureIndex is not -1).
int32_t g_mipMapTest[3] = {-1, -1, -1};

// The placeholder is a non-null marker and no COM object, so this test has to come before a call
// through a slot's pointer.
bool RealTexture(const IDirect3DTexture9* t) { return t && t != kTexturePlaceholder; }

// Lowers the live count only for real textures and clears the pointer in each case, so it can be
// called on null, on the placeholder, or twice in a row.
void ReleaseTexture(IDirect3DTexture9*& t) {
  if (RealTexture(t)) {
    t->Release();
    LiveTextureCount.fetch_sub(1, std::memory_order_relaxed);
  }
  t = nullptr;
}

// Takes null, so callers can pass on the result of a creation without testing it first. The
// placeholder must not be passed: ReleaseTexture would never take it off the count again.
void Counted(const void* made) {
  if (made) LiveTextureCount.fetch_add(1, std::memory_order_relaxed);
}

bool SameName(const char* stored, const std::string& name) {
  return std::strlen(stored) == name.size() && strcasecmp(stored, name.c_str()) == 0;
}

// Cuts a name that is too long and always terminates it. A cut name would no longer match in
// SameName, which is why the create functions turn long names away before they store them.
void StoreName(char* dst, size_t capacity, const std::string& name) {
  size_t n = std::min(name.size(), capacity - 1);
  std::memcpy(dst, name.data(), n);
  dst[n] = '\0';
}

// The name up to and including the dot of its extension, and the extension;
// false when the last path component has no dot.
bool SplitExtension(const std::string& name, std::string* base, std::string* ext) {
  size_t dot = name.rfind('.');
  size_t slash = name.rfind('/');
  // A dot before the last slash belongs to a folder: "maps.old/wall" has no extension, while
  // "maps.old/wall.tga" splits into "maps.old/wall." and "tga".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  *base = name.substr(0, dot + 1);
  *ext = name.substr(dot + 1);
  return true;
}

bool IsDdsFamily(const std::string& name) {
  std::string base, ext;
  if (!SplitExtension(name, &base, &ext)) return false;
  return strcasecmp(ext.c_str(), "dds") == 0 || strcasecmp(ext.c_str(), "ddc") == 0;
}

bool Exists(const std::string& name) { return FileExists(name.c_str()); }

// The file loaded for a name: "dds" beside it, then "ddc", then the name
// itself; empty when none exists.
std::string PreferredFile(const std::string& base, const std::string& name) {
  if (Exists(base + "dds")) return base + "dds";
  if (Exists(base + "ddc")) return base + "ddc";
  if (Exists(name)) return name;
  return std::string();
}

// Needs both the device's DXT1 support and the user's setting; callers fall back to an
// uncompressed format otherwise.
bool CompressionInUse() { return TextureFormatSupport.dxt1 && TextureCompression; }

void LogFailure(const char* what, const char* name) {
  WriteStartupLog(what);
  WriteStartupLog(name ? name : "");
}

// The placeholder counts as a texture here. An on-demand slot whose load failed has a null texture
// but stays taken, because its onDemand mark is still set.
bool SlotFree(const ModelTextureRecord& r) { return r.texture == nullptr && !r.resident && !r.onDemand; }

// Empties a slot completely (its texture released).
void ClearSlot(ModelTextureRecord& r) {
  // A render-target slot lets go of its record: the record's surface would
  // keep the texture alive, and the device restore must not refill the slot.
  if (r.renderTargetRecord) SafeRelease(r.renderTargetRecord->surface);
  // The record pointer is dropped together with the flag, so that a later picture in this slot is
  // not taken for a render target.
  r.renderTarget = 0;
  r.renderTargetRecord = nullptr;
  ReleaseTexture(r.texture);
  r.name[0] = '\0';
  r.resident = 0;
  r.onDemand = 0;
  r.keep = 0;
}

// Turns a mip mode into a level count: -1 gives the single level of a render target, 0 to 99 give
// that number, and other modes, such as 100 and 101, give 0. Direct3D reads 0 as a full chain down
// to 1x1.
UINT LevelsOfMipMode(int32_t mipMode) {
  if (mipMode == -1) return 1;
  if (mipMode >= 0 && mipMode < 100) return UINT(mipMode);
  return 0;
}

// Bytes of one row of a level (rows of 4x4 blocks for DXT formats) and the
// number of rows.
size_t LevelRowBytes(D3DFORMAT f, UINT width) {
  // Partial blocks count as whole ones: a DXT1 row 10 texels wide has (10 + 3) / 4 = 3 blocks of 8
  // bytes, so 24 bytes; the other DXT formats take 48.
  if (D3DFormatIsCompressed(f)) return size_t((width + 3) / 4) * (f == D3DFMT_DXT1 ? 8 : 16);
  return size_t(width) * D3DFormatBits(f) / 8;
}
UINT LevelRows(D3DFORMAT f, UINT height) { return D3DFormatIsCompressed(f) ? (height + 3) / 4 : height; }

// Copies level `srcLevel` of one texture into level `dstLevel` of another
// without filtering: byte for byte when size and format agree, else through
// D3DX without scaling.
void CopyLevelUnfiltered(IDirect3DTexture9* src, UINT srcLevel, IDirect3DTexture9* dst, UINT dstLevel) {
  D3DSURFACE_DESC sd{}, dd{};
  if (FAILED(src->GetLevelDesc(srcLevel, &sd)) || FAILED(dst->GetLevelDesc(dstLevel, &dd))) return;
  if (sd.Width == dd.Width && sd.Height == dd.Height && sd.Format == dd.Format) {
    D3DLOCKED_RECT s{}, d{};
    if (FAILED(src->LockRect(srcLevel, &s, nullptr, D3DLOCK_READONLY))) return;
    if (SUCCEEDED(dst->LockRect(dstLevel, &d, nullptr, 0))) {
      size_t row = LevelRowBytes(sd.Format, sd.Width);
      // Rows are copied one at a time because the two pitches may differ and may be larger than
      // the row itself. For DXT formats a row is a line of blocks, so there are about a quarter as
      // many rows as texel lines.
      for (UINT y = 0; y < LevelRows(sd.Format, sd.Height); ++y)
        std::memcpy(static_cast<uint8_t*>(d.pBits) + size_t(y) * size_t(d.Pitch),
                    static_cast<const uint8_t*>(s.pBits) + size_t(y) * size_t(s.Pitch), row);
      dst->UnlockRect(dstLevel);
    }
    src->UnlockRect(srcLevel);
    return;
  }
  // Reached when size or format differ. D3DX converts the format here, but with D3DX_FILTER_NONE
  // it does not stretch the picture to the new size.
  IDirect3DSurface9* ss = nullptr;
  IDirect3DSurface9* ds = nullptr;
  if (SUCCEEDED(src->GetSurfaceLevel(srcLevel, &ss)) && SUCCEEDED(dst->GetSurfaceLevel(dstLevel, &ds)))
    D3DXLoadSurfaceFromSurface(ds, nullptr, nullptr, ss, nullptr, nullptr, D3DX_FILTER_NONE, 0);
  SafeRelease(ss);
  SafeRelease(ds);
}

// A level of a texture as 32-bit A8R8G8B8 texels in a system-memory surface
// (null when it cannot be read).
IDirect3DSurface9* LevelAsArgb(IDirect3DTexture9* tex, UINT level) {
  // GetDevice adds a reference, which is given back before the return. The returned surface
  // belongs to the caller, who must release it.
  IDirect3DDevice9* device = nullptr;
  if (FAILED(tex->GetDevice(&device)) || !device) return nullptr;
  D3DSURFACE_DESC desc{};
  IDirect3DSurface9* copy = nullptr;
  IDirect3DSurface9* surface = nullptr;
  if (SUCCEEDED(tex->GetLevelDesc(level, &desc)) &&
      SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                    &copy, nullptr)) &&
      SUCCEEDED(tex->GetSurfaceLevel(level, &surface))) {
    // The conversion lets callers read four plain bytes per texel whatever the texture's own
    // format, including DXT blocks. A failed conversion drops the copy, so the result is null and
    // not a surface with undefined contents.
    if (FAILED(D3DXLoadSurfaceFromSurface(copy, nullptr, nullptr, surface, nullptr, nullptr, D3DX_FILTER_NONE, 0)))
      SafeRelease(copy);
  } else {
    SafeRelease(copy);
  }
  SafeRelease(surface);
  device->Release();
  return copy;
}

// A du/dv texture of the source's size (managed pool). With `everyLevel`
// each level is built from the source's level of the same size; otherwise
// level 0 is built and the chain filtered.
IDirect3DTexture9* BuildBumpTexture(IDirect3DTexture9* src, D3DFORMAT format, UINT levels, bool everyLevel) {
  IDirect3DDevice9* device = RenderDevice.device;
  D3DSURFACE_DESC d0{};
  if (!device || FAILED(src->GetLevelDesc(0, &d0))) return nullptr;
  IDirect3DTexture9* bump = nullptr;
  if (FAILED(device->CreateTexture(d0.Width, d0.Height, levels, 0, format, D3DPOOL_MANAGED, &bump, nullptr)) || !bump)
    return nullptr;
  // V8U8 holds just the two difference bytes; the 32-bit format used at shader level 20 and above
  // has two more, which BuildBumpDuDv sets to zero.
  const uint32_t outBytes = format == D3DFMT_V8U8 ? 2 : 4;
  // The two chains can differ in length, for example when the source file carries few levels, so
  // only levels present in both are visited.
  UINT count = everyLevel ? std::min(bump->GetLevelCount(), src->GetLevelCount()) : 1;
  for (UINT l = 0; l < count; ++l) {
    IDirect3DSurface9* argb = LevelAsArgb(src, l);
    // A level that cannot be read is passed over and the rest are still built. The finished
    // texture is returned uncounted; the caller passes it to Counted.
    if (!argb) continue;
    D3DSURFACE_DESC sd{}, bd{};
    argb->GetDesc(&sd);
    bump->GetLevelDesc(l, &bd);
    D3DLOCKED_RECT s{}, d{};
    if (sd.Width == bd.Width && sd.Height == bd.Height && SUCCEEDED(argb->LockRect(&s, nullptr, D3DLOCK_READONLY))) {
      if (SUCCEEDED(bump->LockRect(l, &d, nullptr, 0))) {
        BuildBumpDuDv(static_cast<const uint8_t*>(s.pBits), size_t(s.Pitch), sd.Width, sd.Height,
                      static_cast<uint8_t*>(d.pBits), size_t(d.Pitch), outBytes);
        bump->UnlockRect(l);
      }
      argb->UnlockRect();
    }
    argb->Release();
  }
  if (!everyLevel) D3DXFilterTexture(bump, nullptr, 0, D3DX_DEFAULT);
  return bump;
}

// Copies the alpha byte of every texel of level 0 from one 32-bit texture to another of the same size.
void CopyAlphaLevel0(IDirect3DTexture9* from, IDirect3DTexture9* to) {
  D3DSURFACE_DESC a{}, b{};
  if (FAILED(from->GetLevelDesc(0, &a)) || FAILED(to->GetLevelDesc(0, &b))) return;
  // Both must be 32-bit because the loop below takes the alpha as byte 3 of each 4-byte texel;
  // other layouts are left untouched.
  if (a.Width != b.Width || a.Height != b.Height || D3DFormatBits(a.Format) != 32 || D3DFormatBits(b.Format) != 32)
    return;
  D3DLOCKED_RECT s{}, d{};
  if (FAILED(from->LockRect(0, &s, nullptr, D3DLOCK_READONLY))) return;
  if (SUCCEEDED(to->LockRect(0, &d, nullptr, 0))) {
    for (UINT y = 0; y < a.Height; ++y) {
      const uint8_t* sr = static_cast<const uint8_t*>(s.pBits) + size_t(y) * size_t(s.Pitch);
      uint8_t* dr = static_cast<uint8_t*>(d.pBits) + size_t(y) * size_t(d.Pitch);
      for (UINT x = 0; x < a.Width; ++x) dr[4 * x + 3] = sr[4 * x + 3];
    }
    to->UnlockRect(0);
  }
  from->UnlockRect(0);
}

// Levels from half the count down are overwritten from the grey texture, unscaled.
void GreyDistantLevels(IDirect3DTexture9* tex) {
  if (!GrayTexture) return;
  IDirect3DSurface9* grey = nullptr;
  if (FAILED(GrayTexture->GetSurfaceLevel(0, &grey)) || !grey) return;
  UINT count = tex->GetLevelCount();
  // Integer division sets the start: with 10 levels, 5 to 9 turn grey and 0 to 4 keep the picture,
  // so the distance at which the lower levels come into use shows on screen.
  for (UINT l = count / 2; l < count; ++l) {
    IDirect3DSurface9* dst = nullptr;
    if (SUCCEEDED(tex->GetSurfaceLevel(l, &dst)) && dst)
      D3DXLoadSurfaceFromSurface(dst, nullptr, nullptr, grey, nullptr, nullptr, D3DX_FILTER_NONE, 0);
    SafeRelease(dst);
  }
  grey->Release();
}

// The load settings of one CreateMdlTexture call, kept together so that the numbered variants load
// the same way as the first file.
struct MdlArgs {
  uint8_t key;
  float amplitude;
  int32_t mipMode;
  D3DFORMAT format;
  uint8_t copyHeightAlpha;
  uint8_t onDemand;
  uint8_t reduction;
  uint8_t keep;
};

// Loads one file into one slot (whose name and key are set). False for a
// failure that empties the slot (bump maps switched off, no bump texture).
bool LoadSlot(int32_t slot, const std::string& file, const MdlArgs& a) {
  ModelTextureRecord& r = ModelTextureTable[slot];
  IDirect3DDevice9* device = RenderDevice.device;
  // Direct3D 9 allows render targets only in the default pool, whose contents are lost on a device
  // reset. Other textures go to the managed pool, which the runtime restores by itself.
  const bool renderTarget = a.mipMode == -1;
  const UINT levels = LevelsOfMipMode(a.mipMode);
  const DWORD usage = renderTarget ? D3DUSAGE_RENDERTARGET : 0;
  const D3DPOOL pool = renderTarget ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
  // A failed first attempt is made once more, except for bump maps and single levels.
  const bool retry = a.mipMode != 101 && levels != 1;
  IDirect3DTexture9* tex = nullptr;

  // Key 1 asks for a normal map computed from a height picture. The file is loaded twice because
  // the result is written over one copy while the heights are read from the red channel of the
  // other.
  if (a.key == 1) {
    IDirect3DTexture9* height = nullptr;
    CreateTextureFromPackage(device, file.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, levels, 0, D3DFMT_X8R8G8B8,
                             D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &tex);
    CreateTextureFromPackage(device, file.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, levels, 0, D3DFMT_X8R8G8B8,
                             D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &height);
    Counted(tex);
    Counted(height);
    if (tex && height) {
      D3DXComputeNormalMap(tex, height, nullptr, 0, D3DX_CHANNEL_RED, a.amplitude);
      // The alpha goes in after the normals are computed and before the filtering, so that the
      // lower levels are derived from it as well.
      if (a.copyHeightAlpha) CopyAlphaLevel0(height, tex);
      D3DXFilterTexture(tex, nullptr, 0, D3DX_DEFAULT);
    }
    ReleaseTexture(height);
    r.meanColour = kNoMeanColour;
  } else if (IsDdsFamily(file)) {
    // DDS files can wait: the slot gets the placeholder and LoadModelTexture reads the file at the
    // first bind. Other formats are loaded here even when on demand, since their mean colour is
    // taken from the picture.
    if (a.onDemand) {
      tex = kTexturePlaceholder;
    } else {
      D3DFORMAT f = renderTarget ? D3DFMT_A8R8G8B8 : a.format;
      int reduction = renderTarget ? 0 : a.reduction;
      for (int attempt = 0; attempt < (retry ? 2 : 1) && !tex; ++attempt)
        CreateTextureFromPackageScaledFwd(device, file.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, levels, usage, f, pool,
                                          D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &tex, reduction);
      Counted(tex);
    }
    r.meanColour = kNoMeanColour;
  } else {
    // Render targets have a fixed format. For other textures D3DFMT_UNKNOWN leaves the choice to
    // this code: DXT1 when compression is in use, else 32 bits. A format named by the caller is
    // kept.
    D3DFORMAT f = a.format;
    if (renderTarget)
      f = D3DFMT_A8R8G8B8;
    else if (f == D3DFMT_UNKNOWN)
      f = CompressionInUse() ? D3DFMT_DXT1 : D3DFMT_A8R8G8B8;
    for (int attempt = 0; attempt < (retry ? 2 : 1) && !tex; ++attempt)
      CreateTextureFromPackage(device, file.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, levels, usage, f, pool,
                               D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &tex);
    Counted(tex);
    r.meanColour = TextureMeanColour(tex, 0);
  }

  // A file that is found but is no readable picture (truncated, corrupt)
  // fails like a missing one.
  if (!tex) {
    ClearSlot(r);
    return false;
  }
  r.texture = tex;
  r.loadCount++;
  r.keep = a.keep;
  // An on-demand slot starts as not resident even if a picture was loaded above; that is what
  // makes LoadModelTexture load it at the first bind.
  r.resident = a.onDemand ? 0 : 1;
  if (renderTarget) {
    r.renderTarget = 1;
    if (RealTexture(tex)) r.renderTargetRecord = RegisterRenderTargetTexture(slot);
  }

  // Mode 101 turns the loaded picture into a bump map: the picture serves as the height source and
  // is replaced by its du/dv texture. With bump mapping off the slot is emptied and the call
  // fails.
  if (a.mipMode == 101) {
    if (!BumpMapping) {
      ClearSlot(r);
      return false;
    }
    if (RealTexture(r.texture)) {
      IDirect3DTexture9* bump = BuildBumpTexture(r.texture, cv::ps >= 20 ? D3DFMT_X8R8G8B8 : D3DFMT_V8U8, 0, true);
      if (!bump) {
        ClearSlot(r);
        return false;
      }
      Counted(bump);
      // The source is released only after the bump texture exists. Both are counted for a moment,
      // and the tally is right again after this line.
      ReleaseTexture(r.texture);
      r.texture = bump;
    }
  }
  if (a.mipMode == 100 && RealTexture(r.texture)) GreyDistantLevels(r.texture);
  return true;
}

// The on-demand marks of a slot.
void MarkOnDemand(ModelTextureRecord& r, UINT levels, D3DFORMAT format) {
  // Stores what LoadModelTexture needs to load the file later. The level count fits the byte, as
  // LevelsOfMipMode returns at most 99.
  r.mipLevels = uint8_t(levels);
  r.format = format;
  r.onDemand = 1;
  r.resident = 0;
}

}  // namespace

// Whether a normalised name written by the engine stays inside the game
// folder: relative, with no ".." component and no drive prefix.
bool StaysInGameFolder(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find(':') != std::string::npos) return false;
  size_t start = 0;
  // Walks the components between slashes. "a/../b" is refused at its second component, while
  // "a..b/c" passes because only a component of exactly two dots counts. The last component ends
  // at the name's length, which moves start past it and ends the loop.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

namespace {

bool ModificationTime(const std::string& name, struct timespec* out) {
  struct stat st {};
  // Looks at the file on disk and not in a package; out is written only on success.
  if (stat(ResolveDiskPath(name).c_str(), &st) != 0) return false;
  *out = st.st_mtim;
  return true;
}

}  // namespace

// Reads byte 0 of each 4-byte source texel as its height and writes the height minus its right
// neighbour, then minus the one below. Results are kept modulo 256: heights 100 and 103 give 253,
// which a signed format reads as -3. The edges repeat themselves, so the last column has a zero
// first byte and the last row a zero second byte.
void BuildBumpDuDv(const uint8_t* src, size_t srcPitch, uint32_t width, uint32_t height, uint8_t* dst,
                   size_t dstPitch, uint32_t outBytes) {
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = src + size_t(y) * srcPitch;
    // The last row is its own row below, the last column its own right neighbour.
    const uint8_t* below = y + 1 < height ? row + srcPitch : row;
    uint8_t* out = dst + size_t(y) * dstPitch;
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t right = x + 1 < width ? x + 1 : x;
      uint8_t h = row[4 * size_t(x)];
      out[outBytes * x + 0] = uint8_t(h - row[4 * size_t(right)]);
      out[outBytes * x + 1] = uint8_t(h - below[4 * size_t(x)]);
      for (uint32_t b = 2; b < outBytes; ++b) out[outBytes * x + b] = 0;
    }
  }
}

// Empties the map and cube tables, deleting the map records as well. Model slots are not touched
// here.
void ClearTextureTables() {
  for (ModelTextureRecord*& cell : TextureTable) {
    if (cell) {
      ReleaseTexture(cell->texture);
      delete cell;
      cell = nullptr;
    }
  }
  for (CubeTextureRecord& c : CubeTextureTable) {
    if (c.texture) {
      c.texture->Release();
      LiveTextureCount.fetch_sub(1, std::memory_order_relaxed);
    }
    c = CubeTextureRecord{};
  }
}

// Returns the slot of a texture, loading it if needed, or -1 with a line in the startup log. The
// name is normalised and cut first, an existing slot is looked for next, and only then is the file
// chosen and loaded, so a texture already held needs no file.
int32_t CreateMdlTexture(const char* name, uint8_t key, float amplitude, int32_t mipMode, D3DFORMAT format,
                         uint8_t copyHeightAlpha, uint8_t onDemand, uint8_t reduction, uint8_t keep, uint8_t) {
  std::string n = name ? name : "";
  NormalizePath(n);
  std::string base, ext;
  if (!SplitExtension(n, &base, &ext)) {
    LogFailure("CreateMdlTexture failed", name);
    return -1;
  }
  // The slot is named as looked up: the converted "ddc" file when there is
  // one, else the name with its extension cut to three characters. Later
  // lookups of the same name compare against the same cut name.
  const std::string lookup = Exists(base + "ddc") ? base + "ddc" : base + ext.substr(0, 3);
  // The stored name needs room for its terminator, so a name of exactly kTextureNameLength
  // characters is refused too.
  if (lookup.size() >= size_t(kTextureNameLength)) {
    LogFailure("CreateMdlTexture failed", name);
    return -1;
  }
  int32_t slot = -1;
  for (int32_t i = 0; i < kModelTextureTableSize; ++i) {
    const ModelTextureRecord& r = ModelTextureTable[i];
    // The key is part of the identity: the same file as a plain picture and as a computed normal
    // map takes two slots. The placeholder counts as a texture here, so an on-demand slot is found
    // before its first load.
    if (r.texture && r.key == key && SameName(r.name, lookup)) return i;
    if (SlotFree(r)) {
      slot = i;
      break;
    }
  }
  // The file can differ from the slot's name: with both "wall.dds" and "wall.ddc" present, the
  // slot is called "wall.ddc" but "wall.dds" is loaded.
  const std::string file = PreferredFile(base, lookup);
  if (slot < 0 || file.empty()) {  // a full table, or no file
    LogFailure("CreateMdlTexture failed", name);
    return -1;
  }

  const MdlArgs args{key, amplitude, mipMode, format, copyHeightAlpha, onDemand, reduction, keep};
  ModelTextureRecord& first = ModelTextureTable[slot];
  first.key = key;
  StoreName(first.name, sizeof first.name, lookup);
  if (!LoadSlot(slot, file, args)) {
    LogFailure("CreateMdlTexture failed", name);
    return -1;
  }
  const UINT levels = LevelsOfMipMode(mipMode);
  // Has to follow LoadSlot, which fills in the slot's state; from here on the slot waits for its
  // first bind.
  if (onDemand) MarkOnDemand(first, levels, format);

  // Numbered variants: the three characters before the extension count up
  // (water000.dds, water001.dds, ...) into the following slots.
  int32_t loaded = 1;
  std::string fileBase, fileExt;
  SplitExtension(file, &fileBase, &fileExt);
  // Takes off the trailing dot. For "textures/water000.dds" the stem is "textures/water000", and
  // replacing its last three characters gives "textures/water001.dds".
  const std::string stem = fileBase.substr(0, fileBase.size() - 1);
  const size_t lastSlash = stem.rfind('/');
  const size_t stemNameLength = lastSlash == std::string::npos ? stem.size() : stem.size() - lastSlash - 1;
  // Only the file name's own length counts, so that cutting three characters cannot reach into the
  // slash or the folder before it.
  if (stemNameLength >= 3) {
    for (int32_t number = 1; number <= 999; ++number) {
      char digits[8];
      std::snprintf(digits, sizeof digits, "%3.3d", number);
      const std::string variant = stem.substr(0, stem.size() - 3) + digits + "." + fileExt;
      // The first missing number ends the chain: with 001 and 003 on disk, only 001 is loaded.
      if (!Exists(variant)) break;
      const int32_t next = slot + number;
      // Frame n must sit exactly n slots after the first, so a taken slot ends the chain and the
      // variant is not moved elsewhere. The frames loaded so far stay valid.
      if (next >= kModelTextureTableSize || ModelTextureTable[next].resident || ModelTextureTable[next].onDemand) {
        char slotText[16];
        std::snprintf(slotText, sizeof slotText, "%d", next);
        WriteStartupLog("CreateAnimMdlTexture failed, Slot used");
        WriteStartupLog(variant.c_str());
        WriteStartupLog(slotText);
        break;
      }
      ModelTextureRecord& r = ModelTextureTable[next];
      ReleaseTexture(r.texture);
      r.key = key;
      StoreName(r.name, sizeof r.name, variant);
      // LoadSlot has emptied this slot on failure, so the chain simply ends with the frames before
      // it.
      if (!LoadSlot(next, variant, args)) break;
      // Every slot of an on-demand chain loads at its first bind.
      if (onDemand) MarkOnDemand(r, levels, format);
      r.frameCount = 1;
      ++loaded;
    }
  }
  // Only the first slot carries the length of the chain. With water000 to water003 starting at
  // slot 10, slot 10 gets 4, slots 11 to 13 keep 1, and the high-water mark becomes at least 14.
  first.frameCount = loaded;
  ModelTextureHighWater = std::max(ModelTextureHighWater, std::min(slot + loaded, int32_t(kModelTextureTableSize)));
  return slot;
}

// Binds a slot's texture to a stage, reading the file first when the slot is on demand and not
// resident. Slot numbers out of range, such as the -1 of a failed creation, leave the stage as it
// is.
void LoadModelTexture(DWORD stage, int32_t slot) {
  if (slot < 0 || slot >= kModelTextureTableSize) return;
  ModelTextureRecord& r = ModelTextureTable[slot];
  IDirect3DDevice9* device = RenderDevice.device;
  if (r.onDemand && !r.resident) {
    // A picture that was loaded at once (not DDS) is dropped before it is loaded again.
    ReleaseTexture(r.texture);
    std::string name = r.name, base, ext;
    std::string file = SplitExtension(name, &base, &ext) ? PreferredFile(base, name) : std::string();
    if (file.empty()) file = name;
    D3DFORMAT f = r.format;
    if (f == D3DFMT_UNKNOWN && !IsDdsFamily(file)) f = CompressionInUse() ? D3DFMT_DXT1 : D3DFMT_A8R8G8B8;
    IDirect3DTexture9* tex = nullptr;
    CreateTextureFromPackageScaledFwd(device, file.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, r.mipLevels, 0, f,
                                      D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &tex, 0);
    // After a failed load the texture is null and the slot not resident, so the stage is cleared
    // below and the next bind tries the file again.
    if (tex) {
      Counted(tex);
      r.texture = tex;
      r.resident = 1;
    }
  }
  // Stamped at each bind; EvictModelTexture measures a texture's idle time from it.
  r.lastUse = float(SceneClock.load(std::memory_order_relaxed));
  if (device) device->SetTexture(stage, RealTexture(r.texture) ? r.texture : nullptr);
}

// Frees at most one texture per call: the on-demand one unused the longest, provided it has been
// idle for more than kModelTextureIdleSeconds. Textures loaded at once are passed over, as they
// have no path to load again. On a tie the lower slot goes.
void EvictModelTexture() {
  const float now = float(SceneClock.load(std::memory_order_relaxed));
  int32_t best = -1;
  float bestIdle = -1.0f;
  const int32_t end = std::min(ModelTextureHighWater, int32_t(kModelTextureTableSize));
  for (int32_t i = 0; i < end; ++i) {
    const ModelTextureRecord& r = ModelTextureTable[i];
    if (!r.onDemand || !r.resident) continue;
    float idle = now - r.lastUse;
    if (idle > bestIdle) {
      best = i;
      bestIdle = idle;
    }
  }
  if (best < 0 || !(bestIdle > kModelTextureIdleSeconds)) return;
  ModelTextureRecord& r = ModelTextureTable[best];
  // ReleaseTexture leaves null, so the placeholder has to be set after it. CreateMdlTexture
  // matches only slots with a non-null texture, and without the placeholder it would not find this
  // one by name.
  ReleaseTexture(r.texture);
  // The slot still names an existing file; it loads again at its next bind.
  r.texture = kTexturePlaceholder;
  r.resident = 0;
}

// Frees a slot unless it is marked keep.
void ReleaseModelTexture(int32_t slot) {
  if (slot < 0 || slot >= kModelTextureTableSize) return;
  ModelTextureRecord& r = ModelTextureTable[slot];
  if (r.keep) return;
  // A slot still waiting for its load needs just its mark and placeholder removed to count as
  // free. Its old name stays behind, but lookups ignore slots without a texture.
  if (r.onDemand && !r.resident) {
    ReleaseTexture(r.texture);
    r.onDemand = 0;
    return;
  }
  r.name[0] = '\0';
  ReleaseTexture(r.texture);
  r.resident = 0;
  r.onDemand = 0;
  r.frameCount = 0;
}

// The number of animation frames that start at this slot: 0 for a free or invalid slot, else at
// least 1. Asked for a later frame of a chain, it answers 1.
int32_t ModelTextureFrames(int32_t slot) {
  if (slot < 0 || slot >= kModelTextureTableSize) return 0;
  const ModelTextureRecord& r = ModelTextureTable[slot];
  if (SlotFree(r)) return 0;
  return r.frameCount > 1 ? r.frameCount : 1;
}

// Empties the map and cube tables and the model slots not marked keep, then returns the new
// high-water mark. With kept slots 3 and 8 the result is 9; with none it is 0.
int32_t ReleaseLevelTextures() {
  for (ModelTextureRecord*& cell : TextureTable) {
    if (!cell) continue;
    ReleaseTexture(cell->texture);
    delete cell;
    cell = nullptr;
  }
  int32_t highestKeep = -1;
  for (int32_t i = 0; i < kModelTextureTableSize; ++i) {
    if (ModelTextureTable[i].keep) {
      highestKeep = i;
      continue;
    }
    ReleaseModelTexture(i);
    for (int32_t& index : InterfaceTextureIndices)
      if (index == i) index = -1;
  }
  for (CubeTextureRecord& c : CubeTextureTable) {
    if (c.texture) {
      c.texture->Release();
      LiveTextureCount.fetch_sub(1, std::memory_order_relaxed);
    }
    c.texture = nullptr;
    c.name[0] = '\0';
  }
  ModelTextureHighWater = highestKeep + 1;
  return ModelTextureHighWater;
}

// Returns the table index of a map texture, loading it if needed, or -1 with a log line. Qualities
// 1 to 3 halve the picture that many times; other values load it whole.
int32_t CreateMapTexture(const char* name, D3DFORMAT format, uint8_t copyMips, uint8_t scaleFromFile) {
  std::string n = name ? name : "";
  std::string base, ext;
  if (!SplitExtension(n, &base, &ext)) {
    LogFailure("CreateMapTexture failed", name);
    return -1;
  }
  const std::string cut = base + ext.substr(0, 3);
  if (cut.size() >= size_t(kTextureNameLength)) {
    LogFailure("CreateMapTexture failed", name);
    return -1;
  }
  int32_t index = -1;
  for (int32_t i = 0; i < kTextureTableSize; ++i) {
    ModelTextureRecord* cell = TextureTable[i];
    // A record whose texture was released or failed to load is used again, so a cell's record is
    // allocated once and stays until the table is cleared.
    if (!cell || !cell->texture) {
      index = i;
      break;
    }
    if (SameName(cell->name, cut)) return i;
  }
  if (index < 0) {  // every entry holds a texture
    LogFailure("CreateMapTexture failed", name);
    return -1;
  }
  if (!TextureTable[index]) TextureTable[index] = new ModelTextureRecord();
  ModelTextureRecord& cell = *TextureTable[index];
  StoreName(cell.name, sizeof cell.name, cut);

  IDirect3DDevice9* device = RenderDevice.device;
  IDirect3DTexture9* tex = nullptr;
  const int32_t quality = TextureQuality;
  if (quality <= 0 || quality > 3) {
    CreateTextureFromPackage(device, cut.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 0, 0, format, D3DPOOL_MANAGED,
                             D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &tex);
    Counted(tex);
  } else {
    // The whole picture is loaded first to learn its size and format, and in the copyMips case to
    // supply the levels. It is released once the smaller texture is made.
    IDirect3DTexture9* whole = nullptr;
    CreateTextureFromPackage(device, cut.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 0, 0, D3DFMT_UNKNOWN,
                             D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &whole);
    Counted(whole);
    D3DSURFACE_DESC d0{};
    if (whole && SUCCEEDED(whole->GetLevelDesc(0, &d0))) {
      // At quality 2 a 1024x512 picture becomes 256x128. The floor of 2 keeps small pictures from
      // shrinking to nothing: 4 >> 3 would be 0.
      const UINT w = std::max<UINT>(2, d0.Width >> quality), h = std::max<UINT>(2, d0.Height >> quality);
      if (scaleFromFile) {
        CreateTextureFromPackage(device, cut.c_str(), w, h, 0, 0, d0.Format, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                 D3DX_DEFAULT, 0, nullptr, nullptr, &tex);
      } else if (copyMips) {
        const UINT wholeLevels = whole->GetLevelCount();
        // Leaves out the levels that are too large: a 1024x1024 picture with 11 levels at quality
        // 2 gives 9, and its level 2 becomes level 0 of the new texture.
        const UINT levels = wholeLevels > UINT(quality) ? wholeLevels - UINT(quality) : 1;
        if (device && SUCCEEDED(device->CreateTexture(w, h, levels, 0, d0.Format, D3DPOOL_MANAGED, &tex, nullptr))) {
          for (UINT i = UINT(quality); i < wholeLevels && i - UINT(quality) < levels; ++i)
            CopyLevelUnfiltered(whole, i, tex, i - UINT(quality));
        }
      } else if (CompressionInUse()) {
        CreateTextureFromPackage(device, cut.c_str(), w, h, 8, 0, D3DFMT_DXT1, D3DPOOL_MANAGED,
                                 D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR, D3DX_DEFAULT, 0, nullptr, nullptr, &tex);
      } else {
        CreateTextureFromPackage(device, cut.c_str(), w, h, 8, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                 D3DX_DEFAULT, 0, nullptr, nullptr, &tex);
      }
      Counted(tex);
    }
    ReleaseTexture(whole);
  }
  cell.texture = tex;
  if (!tex) {  // found but no readable picture: fails like a missing file
    cell.name[0] = '\0';
    LogFailure("CreateMapTexture failed", name);
    return -1;
  }
  cell.resident = 1;
  return index;
}

// Returns the index of a cube texture, or -1 without logging. The whole table is searched for the
// name, while the first free entry is remembered for a new load.
int32_t FindOrLoadCubeTexture(const char* name, int32_t mipLevels) {
  if (!name || !*name) return -1;
  const std::string n = name;
  if (n.size() >= size_t(kCubeTextureNameLength)) return -1;  // longer than a record holds
  int32_t index = -1;
  for (int32_t i = 0; i < kCubeTextureTableSize; ++i) {
    const CubeTextureRecord& c = CubeTextureTable[i];
    if (c.texture && SameName(c.name, n)) return i;
    if (!c.texture && index < 0) index = i;
  }
  // The named file itself must exist, even when a "dds" beside it is the one that gets loaded
  // below.
  if (index < 0 || !Exists(n)) return -1;
  CubeTextureRecord& c = CubeTextureTable[index];
  StoreName(c.name, sizeof c.name, n);
  std::string base, ext;
  IDirect3DDevice9* device = RenderDevice.device;
  UINT levels = mipLevels < 0 ? 0 : UINT(mipLevels);
  if (SplitExtension(n, &base, &ext) && Exists(base + "dds")) {
    CreateCubeTextureFromPackageFwd(device, (base + "dds").c_str(), D3DX_DEFAULT, levels, 0, D3DFMT_UNKNOWN,
                                    D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &c.texture);
  } else {
    CreateCubeTextureFromPackageFwd(device, n.c_str(), D3DX_DEFAULT, levels, 0,
                                    CompressionInUse() ? D3DFMT_DXT1 : D3DFMT_R5G6B5, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                    D3DX_DEFAULT, 0, nullptr, nullptr, &c.texture);
  }
  Counted(c.texture);
  // After a failed load the entry keeps its name but has no texture, so the next search treats it
  // as free.
  return c.texture ? index : -1;
}

void SetTextureByIndex(DWORD stage, int32_t index) {
  if (index < 0 || index >= kTextureTableSize) return;
  IDirect3DTexture9* tex = TextureTable[index] ? TextureTable[index]->texture : nullptr;
  // With drawmipmap on, a test picture chosen by the texture's height is shown in place of the map
  // texture.
  if (cv::drawmipmap) {
    SetMipMapTestTexture(tex);
    return;
  }
  if (RenderDevice.device) RenderDevice.device->SetTexture(stage, RealTexture(tex) ? tex : nullptr);
}

void SetMipMapTestTexture(IDirect3DTexture9* texture) {
  // The test pictures are loaded at the first use. If the first of them fails, the index stays -1
  // and the next call tries again.
  if (MipMapTestTextureIndex == -1) {
    static const char* const kNames[3] = {"textures/mip_map0.dds", "textures/mip_map1.dds", "textures/mip_map2.dds"};
    for (int i = 0; i < 3; ++i) g_mipMapTest[i] = CreateMdlTexture(kNames[i], 0, 0.0f, 0, D3DFMT_DXT1);
    MipMapTestTextureIndex = g_mipMapTest[0];
    if (MipMapTestTextureIndex == -1) return;
  }
  UINT height = 0;
  D3DSURFACE_DESC desc{};
  if (RealTexture(texture) && SUCCEEDED(texture->GetLevelDesc(0, &desc))) height = desc.Height;
  // Height 2048 takes the first picture and 1024 the second; other heights, and textures that
  // cannot be measured, take the third.
  int32_t slot = height == 2048 ? g_mipMapTest[0] : height == 1024 ? g_mipMapTest[1] : g_mipMapTest[2];
  LoadModelTexture(0, slot);
}

// Averages a small level of the texture to get one opaque colour, or kNoMeanColour when there is
// nothing to read.
uint32_t TextureMeanColour(IDirect3DTexture9* texture, uint8_t limitToLevel3) {
  if (!RealTexture(texture)) return kNoMeanColour;
  const UINT levels = texture->GetLevelCount();
  if (levels == 0) return kNoMeanColour;
  // The last level has the fewest texels, a single one in a full chain. With the limit set and
  // more than three levels, the third (index 2) is averaged instead.
  const UINT level = (limitToLevel3 && levels > 3) ? 2 : levels - 1;
  IDirect3DSurface9* copy = LevelAsArgb(texture, level);
  if (!copy) return kNoMeanColour;
  D3DSURFACE_DESC desc{};
  copy->GetDesc(&desc);
  D3DLOCKED_RECT lr{};
  uint32_t result = kNoMeanColour;
  if (SUCCEEDED(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
    uint64_t sum[3] = {0, 0, 0};  // blue, green, red
    for (UINT y = 0; y < desc.Height; ++y) {
      const uint8_t* row = static_cast<const uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch);
      for (UINT x = 0; x < desc.Width; ++x)
        for (int c = 0; c < 3; ++c) sum[c] += row[4 * x + c];
    }
    copy->UnlockRect();
    // The mean over all texels of the level (width x height), doubled and capped.
    const uint64_t texels = uint64_t(desc.Width) * desc.Height;
    uint32_t channel[3];
    // The division cuts the fraction before the doubling: a sum of 403 over 4 texels gives 100 and
    // then 200. A mean of 150 would give 300 and is capped at 255.
    for (int c = 0; c < 3; ++c) channel[c] = uint32_t(std::min<uint64_t>(255, (sum[c] / texels) * 2));
    result = 0xFF000000u | (channel[2] << 16) | (channel[1] << 8) | channel[0];
  }
  copy->Release();
  return result;
}

// Returns a model slot holding the DXT5 normal map of a source picture, kept on disk as a cache:
// "models/rock.tga" uses "models/rock_pnrm.dds". The cache is rebuilt when it is older than its
// source or either date cannot be read. Names shorter than four characters give -1.
int32_t LoadNormalMapTexture(const char* name, int32_t keep) {
  if (!name || std::strlen(name) < 4) return -1;
  std::string source = name;
  NormalizePath(source);
  const size_t dot = source.find('.');
  const std::string cached = (dot == std::string::npos ? source : source.substr(0, dot)) + "_pnrm.dds";
  auto loadCached = [&]() {
    return CreateMdlTexture(cached.c_str(), 0, 0.0f, 0, D3DFMT_UNKNOWN, 0, MaterialTexturesOnDemand,
                            uint8_t(std::clamp<int32_t>(BumpMapQuality, 0, 3)), uint8_t(keep != 0));
  };
  // With a package in use the cached file is tried first, without comparing dates; if that fails,
  // the disk files are looked at as usual.
  if (GetResourceManager()->UsePackage()) {
    int32_t slot = loadCached();
    if (slot != -1) return slot;
  }
  struct timespec sourceTime {}, cachedTime {};
  if (ModificationTime(source, &sourceTime) && ModificationTime(cached, &cachedTime) &&
      (cachedTime.tv_sec > sourceTime.tv_sec ||
       (cachedTime.tv_sec == sourceTime.tv_sec && cachedTime.tv_nsec >= sourceTime.tv_nsec)))
    return loadCached();

  // Rebuild the cache. It is written beside its source, inside the game
  // folder only: a name from data that would lead outside is not written.
  if (!StaysInGameFolder(cached)) {
    ENGINE_LOG(3, "normal-map cache %s would lie outside the game folder; not written", cached.c_str());
    return -1;
  }
  IDirect3DDevice9* device = RenderDevice.device;
  IDirect3DTexture9* image = nullptr;
  // The NONPOW2 sizes keep the picture's own dimensions instead of rounding them to powers of two.
  // System memory is enough, since this copy is only edited and compressed, never bound.
  CreateTextureFromPackage(device, source.c_str(), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0,
                           D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                           &image);
  // Without a readable source the cached file may still be there by itself, so it is tried as it
  // stands.
  if (!image) return loadCached();
  Counted(image);
  D3DSURFACE_DESC desc{};
  D3DLOCKED_RECT lr{};
  if (FAILED(image->GetLevelDesc(0, &desc)) || FAILED(image->LockRect(0, &lr, nullptr, 0))) {
    ReleaseTexture(image);
    return -1;
  }
  // (B, G, R, A) becomes (A, G, A, R): X into alpha, the old alpha into red and blue.
  for (UINT y = 0; y < desc.Height; ++y) {
    uint8_t* row = static_cast<uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch);
    for (UINT x = 0; x < desc.Width; ++x) {
      uint8_t* t = row + 4 * size_t(x);
      // Both values are read before any byte is overwritten, as red and alpha trade places: the
      // bytes (10, 20, 30, 40) become (40, 20, 40, 30). DXT5 codes alpha apart from the colour, so
      // X does not share its precision with green.
      const uint8_t r = t[2], a = t[3];
      t[0] = a;
      t[2] = a;
      t[3] = r;
    }
  }
  image->UnlockRect(0);
  IDirect3DTexture9* dxt = nullptr;
  if (device &&
      SUCCEEDED(device->CreateTexture(desc.Width, desc.Height, 0, 0, D3DFMT_DXT5, D3DPOOL_SYSTEMMEM, &dxt, nullptr))) {
    Counted(dxt);
    IDirect3DSurface9* from = nullptr;
    IDirect3DSurface9* to = nullptr;
    if (SUCCEEDED(image->GetSurfaceLevel(0, &from)) && SUCCEEDED(dxt->GetSurfaceLevel(0, &to)) &&
        SUCCEEDED(D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr, D3DX_DEFAULT, 0)) &&
        SUCCEEDED(D3DXFilterTexture(dxt, nullptr, 0, D3DX_DEFAULT))) {
      // The result is not tested here: the load at the end fails, and returns -1, if no usable
      // cache file came out of this.
      D3DXSaveTextureToFileA(cached.c_str(), D3DXIFF_DDS, dxt, nullptr);
    }
    SafeRelease(from);
    SafeRelease(to);
    ReleaseTexture(dxt);
  }
  ReleaseTexture(image);
  return loadCached();
}

// Makes BumpFireTexture anew, releasing the one before, and tells whether it exists. Without a
// device the old texture is left in place.
bool CreateBumpFire() {
  IDirect3DDevice9* device = RenderDevice.device;
  if (!device) return false;
  ReleaseTexture(BumpFireTexture);
  // At shader level 20 and above the DDS file is used as it is; below that a V8U8 du/dv texture is
  // computed from the bitmap.
  if (cv::ps >= 20) {
    CreateTextureFromPackage(device, "textures/eff/shader_02.dds", 128, 128, 1, 0, D3DFMT_A8R8G8B8,
                             D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &BumpFireTexture);
    Counted(BumpFireTexture);
    return BumpFireTexture != nullptr;
  }
  IDirect3DTexture9* source = nullptr;
  CreateTextureFromPackage(device, "textures/eff/shader_02.bmp", 128, 128, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                           D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &source);
  if (!source) return false;
  Counted(source);
  // Eight levels are the full chain of a 128x128 texture, from 128 down to 1. Level 0 is computed
  // and the others are filtered from it.
  BumpFireTexture = BuildBumpTexture(source, D3DFMT_V8U8, 8, false);
  Counted(BumpFireTexture);
  ReleaseTexture(source);
  return BumpFireTexture != nullptr;
}

// LoadNormalMapTexture reads the switch at each load, so textures created earlier keep the way
// they were loaded.
void EnableMaterialTexturesOnDemand() { MaterialTexturesOnDemand = 1; }

// Fails for a slot whose on-demand picture is not loaded, as the placeholder has no size. Either
// output pointer may be null, and on failure neither is written.
bool GetMdlTextureSize(int32_t slot, int* width, int* height) {
  if (slot < 0 || slot >= kModelTextureTableSize) return false;
  IDirect3DTexture9* texture = ModelTextureTable[slot].texture;
  D3DSURFACE_DESC desc{};
  if (!RealTexture(texture) || FAILED(texture->GetLevelDesc(0, &desc))) return false;
  if (width) *width = static_cast<int>(desc.Width);
  if (height) *height = static_cast<int>(desc.Height);
  return true;
}
