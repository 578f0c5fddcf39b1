#include "persons/models/ModelMaterialTextures.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log/LogMgr.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "base/files/FileSystem.h"
#include "core/LoopState.h"
#include "base/files/ResourceManager.h"
#include "persons/models/ModelTable.h"
#include "persons/animation/Skeleton.h"
#include "platform/d3dx/d3dx_tex.h"
#include "platform/win32/window.h"
#include "device/RenderDevice.h"
#include "device/TextureTables.h"
#include "device/video/VideoTexture.h"

namespace {

// A name field of a material record as read from a file: it need not be
// terminated, so it is read up to its fixed length at most.
std::string FieldName(const char (&field)[kMaterialNameLength]) {
  return std::string(field, strnlen(field, kMaterialNameLength));
}

uint8_t Reduction(int32_t quality) { return uint8_t(std::clamp<int32_t>(quality, 0, 3)); }

bool InTable(int32_t slot) { return slot >= 0 && slot < kModelTextureTableSize; }

// A slot the normal-map build can use: it holds a texture and is loaded.
bool SlotUsable(int32_t slot) {
  if (!InTable(slot)) return false;
  const ModelTextureRecord& r = ModelTextureTable[slot];
  return r.texture && r.texture != kTexturePlaceholder && r.resident;
}

bool Level0(IDirect3DTexture9* t, D3DSURFACE_DESC* desc) { return t && SUCCEEDED(t->GetLevelDesc(0, desc)); }

bool ThirtyTwoBit(D3DFORMAT f) { return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8; }

void ReleaseSlotTexture(ModelTextureRecord& r) {
  if (r.texture && r.texture != kTexturePlaceholder) {
    r.texture->Release();
    LiveTextureCount.fetch_sub(1, std::memory_order_relaxed);
  }
  r.texture = nullptr;
}

// A managed DXT5 texture with a full chain holding the level 0 of the image,
// its chain filtered; null on failure.
IDirect3DTexture9* CompressedCopy(IDirect3DTexture9* image, UINT width, UINT height) {
  IDirect3DDevice9* device = RenderDevice.device;
  IDirect3DTexture9* dxt = nullptr;
  if (!device || FAILED(device->CreateTexture(width, height, 0, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &dxt, nullptr)))
    return nullptr;
  IDirect3DSurface9* from = nullptr;
  IDirect3DSurface9* to = nullptr;
  const bool ok = SUCCEEDED(image->GetSurfaceLevel(0, &from)) && SUCCEEDED(dxt->GetSurfaceLevel(0, &to)) &&
                  SUCCEEDED(D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr, D3DX_DEFAULT, 0)) &&
                  SUCCEEDED(D3DXFilterTexture(dxt, nullptr, 0, D3DX_DEFAULT));
  if (from) from->Release();
  if (to) to->Release();
  if (!ok) {
    dxt->Release();
    return nullptr;
  }
  LiveTextureCount.fetch_add(1, std::memory_order_relaxed);
  return dxt;
}

// Rewrites every texel (B, G, R, A bytes) of a 32-bit slot's image with
// `texel`, then replaces the slot's texture by its DXT5 copy; false when the
// image is not 32-bit, does not lock or cannot be compressed. The rewrite
// goes through an A8R8G8B8 copy: an X8R8G8B8 image (a normal map made from a
// height map) would drop the alpha that now carries X.
template <typename Texel>
bool RewriteAsDxt5(int32_t slot, Texel texel) {
  ModelTextureRecord& r = ModelTextureTable[slot];
  IDirect3DDevice9* device = RenderDevice.device;
  D3DSURFACE_DESC desc{};
  if (!device || !Level0(r.texture, &desc) || !ThirtyTwoBit(desc.Format)) return false;
  IDirect3DTexture9* scratch = nullptr;
  if (FAILED(device->CreateTexture(desc.Width, desc.Height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &scratch,
                                   nullptr)))
    return false;
  D3DLOCKED_RECT from{}, to{};
  bool ok = false;
  if (SUCCEEDED(r.texture->LockRect(0, &from, nullptr, D3DLOCK_READONLY))) {
    if (SUCCEEDED(scratch->LockRect(0, &to, nullptr, 0))) {
      for (UINT y = 0; y < desc.Height; ++y) {
        const uint8_t* src = static_cast<const uint8_t*>(from.pBits) + size_t(y) * size_t(from.Pitch);
        uint8_t* dst = static_cast<uint8_t*>(to.pBits) + size_t(y) * size_t(to.Pitch);
        std::memcpy(dst, src, 4 * size_t(desc.Width));
        for (UINT x = 0; x < desc.Width; ++x) texel(dst + 4 * size_t(x));
      }
      scratch->UnlockRect(0);
      ok = true;
    }
    r.texture->UnlockRect(0);
  }
  IDirect3DTexture9* dxt = ok ? CompressedCopy(scratch, desc.Width, desc.Height) : nullptr;
  scratch->Release();
  if (!dxt) return false;
  ReleaseSlotTexture(r);
  r.texture = dxt;
  return true;
}

// Only the normal map: X into alpha, the old alpha into red and blue.
int32_t NormalMapOnly(int32_t n) {
  const bool ok = RewriteAsDxt5(n, [](uint8_t* t) {
    const uint8_t red = t[2], alpha = t[3];
    t[3] = red;
    t[0] = t[2] = uint8_t(255 - alpha);
  });
  return ok ? n : -1;
}

// Only the height-derived map: X into alpha, red and blue full.
int32_t HeightMapOnly(int32_t h) {
  const bool ok = RewriteAsDxt5(h, [](uint8_t* t) {
    t[3] = t[2];
    t[0] = t[2] = 255;
  });
  return ok ? h : -1;
}

float Decode(uint8_t b) { return (float(b) - 128.0f) / 127.0f; }

// Both maps: the sum of the two normals, normalised, in a new DXT5 slot.
int32_t CombineMaps(int32_t n, int32_t h) {
  ModelTextureRecord& nr = ModelTextureTable[n];
  ModelTextureRecord& hr = ModelTextureTable[h];
  D3DSURFACE_DESC nd{}, hd{};
  if (!Level0(nr.texture, &nd) || !ThirtyTwoBit(nd.Format)) return -1;
  // The texels of the height-derived map are read as 32-bit ones too; in any
  // other format only the normal map is used.
  if (!Level0(hr.texture, &hd) || !ThirtyTwoBit(hd.Format)) return NormalMapOnly(n);
  if (nd.Width != hd.Width || nd.Height != hd.Height) {
    MessageBoxA(MainWindow, "Размер карты нормалей и карты высот должен быть одинаковый.", "Ошибка", MB_ICONERROR);
    return n;
  }
  int32_t slot = -1;
  for (int32_t i = 0; i < kModelTextureTableSize; ++i)
    if (!ModelTextureTable[i].texture) {
      slot = i;
      break;
    }
  if (slot < 0) return -1;

  D3DLOCKED_RECT nl{}, hl{};
  if (FAILED(nr.texture->LockRect(0, &nl, nullptr, 0))) return -1;
  if (FAILED(hr.texture->LockRect(0, &hl, nullptr, D3DLOCK_READONLY))) {
    nr.texture->UnlockRect(0);
    return -1;
  }
  for (UINT y = 0; y < nd.Height; ++y) {
    uint8_t* nrow = static_cast<uint8_t*>(nl.pBits) + size_t(y) * size_t(nl.Pitch);
    const uint8_t* hrow = static_cast<const uint8_t*>(hl.pBits) + size_t(y) * size_t(hl.Pitch);
    for (UINT x = 0; x < nd.Width; ++x) {
      uint8_t* t = nrow + 4 * size_t(x);
      const uint8_t* u = hrow + 4 * size_t(x);
      float vx = Decode(t[2]) + Decode(u[2]);
      float vy = Decode(t[1]) + Decode(u[1]);
      const float vz = Decode(t[0]) + Decode(u[0]);
      const float length = std::sqrt(vx * vx + vy * vy + vz * vz);
      // Opposite normals cancel out: such a texel points straight out.
      if (length > 0.0f) {
        vx /= length;
        vy /= length;
      } else {
        vx = vy = 0.0f;
      }
      const uint8_t alpha = t[3];
      t[0] = t[2] = uint8_t(255 - alpha);
      t[1] = uint8_t(vy * 127.0f + 128.0f);
      t[3] = uint8_t(vx * 127.0f + 128.0f);
    }
  }
  hr.texture->UnlockRect(0);
  nr.texture->UnlockRect(0);

  IDirect3DTexture9* dxt = CompressedCopy(nr.texture, nd.Width, nd.Height);
  if (!dxt) return -1;
  ModelTextureRecord& built = ModelTextureTable[slot];
  built.texture = dxt;
  built.name[0] = '\0';
  built.key = 0;
  built.resident = 0;
  built.onDemand = 0;
  built.keep = 0;
  built.renderTarget = 0;
  built.renderTargetRecord = nullptr;
  ModelTextureHighWater = std::max(ModelTextureHighWater, slot + 1);
  return slot;
}

bool RegularFileTime(const std::string& name, struct timespec* out) {
  if (name.empty()) return false;
  struct stat st {};
  if (stat(ResolveDiskPath(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *out = st.st_mtim;
  return true;
}

bool Older(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Empties a slot: texture released, keep, on-demand and resident cleared.
void EmptySlot(int32_t slot) {
  if (!InTable(slot)) return;
  ModelTextureRecord& r = ModelTextureTable[slot];
  ReleaseSlotTexture(r);
  r.keep = 0;
  r.onDemand = 0;
  r.resident = 0;
}

// The normal-map slot of a material entry: the cache when it is current,
// else rebuilt from the normal map and the height map and saved; -1 with
// bump mapping switched off for the model when no normal map can be made.
int32_t LoadMaterialNormalMap(MaterialFileRecord* material, ModelRecord* model, uint8_t keep) {
  const std::string cached = MaterialNormalMapCacheName(material);
  const std::string normalName = FieldName(material->normalMap);
  const std::string heightName = FieldName(material->heightMap);
  auto loadCached = [&]() {
    return CreateMdlTexture(cached.c_str(), 0, 0.0f, 0, D3DFMT_UNKNOWN, 0, MaterialTexturesOnDemand,
                            Reduction(BumpMapQuality), keep);
  };
  int32_t slot = -1;
  if (GetResourceManager()->UsePackage()) {
    slot = loadCached();
    if (slot != -1) return slot;
  }
  struct timespec cachedTime {}, sourceTime {};
  bool stale = false;
  if (RegularFileTime(cached, &cachedTime)) {
    std::string h = heightName, n = normalName;
    NormalizePath(h);
    NormalizePath(n);
    stale = (RegularFileTime(h, &sourceTime) && Older(cachedTime, sourceTime)) ||
            (RegularFileTime(n, &sourceTime) && Older(cachedTime, sourceTime));
  }
  if (!stale) slot = loadCached();
  if (slot != -1) return slot;

  // Rebuild. The cache is written beside its sources, inside the game folder
  // only: a name from data that leads outside gets no normal map.
  if (!StaysInGameFolder(cached)) {
    ENGINE_LOG(3, "material normal-map cache %s would lie outside the game folder; not written", cached.c_str());
    model->bumpMapping = 0;
    return -1;
  }
  float amplitude = material->amplitude;
  if (amplitude <= 4.0f) amplitude = 4.0f;
  material->normalSlot = CreateMdlTexture(normalName.c_str(), 0, 0.0f, 1, D3DFMT_A8R8G8B8, 0, 0, 0, keep);
  material->heightSlot = CreateMdlTexture(heightName.c_str(), 1, amplitude, 1, D3DFMT_A8R8G8B8, 0, 0, 0, keep);
  // Neither map loaded (or neither is usable: the build would answer 0,
  // which is no slot of this material).
  if (!SlotUsable(material->normalSlot) && !SlotUsable(material->heightSlot)) {
    model->bumpMapping = 0;
    return -1;
  }
  int32_t built = FindCombinedNormalMap(material);
  if (built == -1) built = BuildMaterialNormalMap(material);
  if (!InTable(built)) {
    model->bumpMapping = 0;
    return -1;
  }
  ModelTextureRecord& b = ModelTextureTable[built];
  if (FAILED(D3DXSaveTextureToFileA(cached.c_str(), D3DXIFF_DDS, b.texture, nullptr)))
    ENGINE_LOG(3, "material normal-map cache %s could not be written", cached.c_str());
  std::strncpy(b.name, cached.c_str(), sizeof b.name - 1);
  b.name[sizeof b.name - 1] = '\0';
  EmptySlot(built);
  EmptySlot(material->heightSlot);
  return CreateMdlTexture(cached.c_str(), 0, 0.0f, 0, D3DFMT_UNKNOWN, 0, MaterialTexturesOnDemand,
                          Reduction(BumpMapQuality), keep);
}

}  // namespace

std::string MaterialNormalMapCacheName(const MaterialFileRecord* material) {
  std::string name = FieldName(material->heightMap);
  if (name.size() < 5) name = FieldName(material->normalMap);
  NormalizePath(name);
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  return name + "_mp.dds";
}

int32_t FindCombinedNormalMap(const MaterialFileRecord* material) {
  const int32_t n = material->normalSlot, h = material->heightSlot;
  if (!InTable(n) || !InTable(h)) return -1;
  const std::string joined = std::string(ModelTextureTable[n].name) + ModelTextureTable[h].name;
  for (int32_t i = 0; i < kModelTextureTableSize && ModelTextureTable[i].texture; ++i) {
    const char* name = ModelTextureTable[i].name;
    if (std::strlen(name) == joined.size() && strcasecmp(name, joined.c_str()) == 0) return i;
  }
  return -1;
}

int32_t BuildMaterialNormalMap(MaterialFileRecord* material) {
  const int32_t n = material->normalSlot, h = material->heightSlot;
  const bool nUsable = SlotUsable(n), hUsable = SlotUsable(h);
  if (nUsable && hUsable) return CombineMaps(n, h);
  if (nUsable) return NormalMapOnly(n);
  if (hUsable) return HeightMapOnly(h);
  return 0;
}

void LoadMaterialTextures(MaterialFileRecord* material, ModelRecord* model, int i, uint8_t keep) {
  if (!material || !model || i < 0) return;
  if (model->materials.size() <= size_t(i)) model->materials.resize(size_t(i) + 1);
  MaterialTextureEntry& e = model->materials[size_t(i)].textures;
  const uint8_t quality = Reduction(TextureQuality);

  model->specialMaterial |= material->special;
  std::memcpy(e.name, material->diffuse, sizeof e.name);
  e.name[sizeof e.name - 1] = '\0';
  e.special = material->special;
  e.amplitude = material->amplitude * 0.001f;
  e.values[0] = material->values[0] * 0.001f;
  e.values[1] = material->values[1] * 0.001f;
  e.zeros[0] = e.zeros[1] = 0.0f;
  e.parameter = material->parameter;
  e.detailSlot = -1;

  if (material->detailFlag) {
    e.detailFlag = 1;
    e.detailBlend = material->detailBlend;
    e.detailValues[0] = material->detailValues[0];
    e.detailValues[1] = material->detailValues[1];
    e.detailSlot =
        CreateMdlTexture(FieldName(material->detail).c_str(), 0, 0.0f, 0, D3DFMT_UNKNOWN, 0, 0, quality, keep);
    if (e.detailSlot == -1) e.detailFlag = 0;
  }

  e.copiedByte = material->copiedByte;
  const std::string diffuse = FieldName(material->diffuse);
  if (e.videoMode) {
    e.diffuseSlot = FindOrAddVideoTexture(diffuse.c_str(), int32_t(e.videoMode) - 1, keep);
  } else {
    e.diffuseSlot = CreateMdlTexture(diffuse.c_str(), 0, 0.0f, e.renderTarget ? -1 : 0, D3DFMT_UNKNOWN, 0, 0,
                                     model->noReduction ? 0 : quality, keep);
  }

  if (material->special) {
    model->hasSpecialMaterials = 1;
    e.secondSlot =
        CreateMdlTexture(FieldName(material->heightMap).c_str(), 0, 0.0f, 0, D3DFMT_DXT1, 0, 0, quality, keep);
  }

  if (cv::bump && model->bumpMapping) e.normalSlot = LoadMaterialNormalMap(material, model, keep);

  e.environmentFlag = material->environmentFlag;
  if (e.environmentFlag) {
    e.environmentBlend = material->environmentBlend;
    e.cubeIndex = FindOrLoadCubeTexture(FieldName(material->environment).c_str(), 0);
  }
}
