/*
 * Loads the renderer's effects from shader sources, with compiled copies kept beside them, and
 * records their handles by number. Each load goes through LoadEffectCached, which takes the cache
 * when it is newer than the source and otherwise compiles, then writes the cache anew. After a
 * load the fill functions look names up once and store the handles in the slot's row, so tables
 * and readers must agree on the indices. LoadEffectSets does everything for a start; ReloadEffects
 * repeats four of the sets. A slot left null means that its effect could not be had.
 */
#include "device/EffectSets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/files/FileSystem.h"
#include "core/LoopState.h"
#include "base/log/LogMgr.h"
#include "platform/win32/process.h"
#include "device/DeferredEffects.h"
#include "device/RenderDevice.h"
#include "device/surfaces/RenderSurfaces.h"

EffectSet HdrEffectSet;
EffectSet DeferredEffectSet;
EffectSet DecalEffectSet;
EffectSet DofEffectSet;
EffectSet WaterEffectSet;
EffectSet PostEffectSet;
EffectSet MiscEffectSet;
EffectSet SceneEffectSet;

// Twelve points inside the unit circle, in texels; SetBlurTaps turns them into texture
// coordinates.
const float BlurTapOffsets[12][2] = {
    {-0.326212f, -0.405805f}, {-0.840144f, -0.073580f}, {-0.695914f, 0.457137f},
    {-0.203345f, 0.620716f},  {0.962340f, -0.194983f},  {0.473434f, -0.480026f},
    {0.519456f, 0.767022f},   {0.185461f, -0.893124f},  {0.507431f, 0.064425f},
    {0.896420f, 0.412458f},   {-0.321940f, -0.932615f}, {-0.791559f, -0.597705f},
};

namespace {

// Goes into the cache names of the effects.psh variants as 80000000; the other loads in this file
// pass 0.
constexpr uint32_t kMiscVariantWord = 0x80000000u;

// Atomic because it may be set on one thread while another is compiling. Null means nobody is
// told.
std::atomic<void (*)(const char*, int)> g_effectCompiledHook{nullptr};

// Last-write time of a file on disk, to the file system's resolution.
bool WriteTime(const std::string& path, struct timespec* time) {
  struct stat st {};
  // A file that cannot be examined gives false and leaves the caller's time untouched.
  if (stat(ResolveDiskPath(path).c_str(), &st) != 0) return false;
  *time = st.st_mtim;
  return true;
}

// Source times asked for while this thread runs a set-up pass (LoadEffectSets,
// ReloadEffects): the variants of one source ask the disk once. Forgotten when
// the outermost pass ends, so the next load sees an edited source.
struct SourceTime {
  // A missing source is remembered too, so its other variants do not ask the disk again.
  bool found;
  struct timespec time;
};
struct SourceTimes {
  int depth = 0;
  std::unordered_map<std::string, SourceTime> known;
};
// One per thread, so no lock is needed, and a load on another thread neither sees nor clears these
// times.
thread_local SourceTimes t_sourceTimes;

bool SourceWriteTime(const std::string& path, struct timespec* time) {
  SourceTimes& times = t_sourceTimes;
  // Outside a pass nothing would ever clear the table, so the disk is asked directly.
  if (times.depth == 0) return WriteTime(path, time);
  auto it = times.known.find(path);
  if (it == times.known.end()) {
    SourceTime t{};
    t.found = WriteTime(path, &t.time);
    it = times.known.emplace(path, t).first;
  }
  if (it->second.found) *time = it->second.time;
  return it->second.found;
}

// One set-up pass of this thread (passes nest).
class EffectLoadPass {
 public:
  EffectLoadPass() { ++t_sourceTimes.depth; }
  ~EffectLoadPass() {
    // Only the outermost pass clears the times; an inner one ending early would make the rest of
    // the outer pass ask the disk again.
    if (--t_sourceTimes.depth == 0) t_sourceTimes.known.clear();
  }
  // A copy would lower the depth a second time when destroyed, so copying is forbidden.
  EffectLoadPass(const EffectLoadPass&) = delete;
  EffectLoadPass& operator=(const EffectLoadPass&) = delete;
};

// Strictly later: equal times give false, so a cache with the same stamp as its source counts as
// stale and is compiled again.
bool Later(const struct timespec& a, const struct timespec& b) {
  if (a.tv_sec != b.tv_sec) return a.tv_sec > b.tv_sec;
  return a.tv_nsec > b.tv_nsec;
}

HRESULT CreateFromCache(IDirect3DDevice9* device, const std::string& cache, ID3DXEffect** slot) {
  ID3DXBuffer* errors = nullptr;
  const HRESULT hr = D3DXCreateEffectFromFile(device, cache.c_str(), nullptr, nullptr,
                                              D3DXFX_NOT_CLONEABLE | D3DXFX_LARGEADDRESSAWARE,
                                              nullptr, slot, &errors);
  // A missing cache is an ordinary case and stays quiet here; only a file that exists but is
  // refused gets a log line. The error buffer may be null even on failure, hence the test.
  if (FAILED(hr) && errors && DiskPathExists(cache.c_str()))
    ENGINE_LOG(3, "effect cache %s rejected: %s", cache.c_str(),
               static_cast<const char*>(errors->GetBufferPointer()));
  SafeRelease(errors);
  return hr;
}

// Writes the compiled effect beside its source; a temporary file renamed
// over the old cache, so a failed write leaves nothing behind.
void WriteCache(const std::string& cache, const void* data, size_t size) {
  const std::string path = ResolveDiskPath(cache);
  // The temporary file sits in the same directory as the cache, so the rename stays within one
  // file system and replaces the old file in one step.
  const std::string temp = path + ".tmp";
  FILE* f = fopen(temp.c_str(), "wb");
  if (!f) return;
  const bool ok = fwrite(data, 1, size, f) == size;
  // The close is tested first because buffered data may only fail to reach the disk at that point.
  // It also runs whatever the write gave, so the file is closed before it is renamed or removed.
  if (fclose(f) != 0 || !ok || rename(temp.c_str(), path.c_str()) != 0) remove(temp.c_str());
}

// Needs the handle to be filled already; a null effect or handle is ignored. At 1024 x 768 the
// first tap, (-0.326212, -0.405805), becomes about (-0.00032, -0.00053). The taps are fixed at
// load time, so a later change of size needs them set again.
void SetBlurTaps(ID3DXEffect* effect, D3DXHANDLE handle) {
  if (!effect || !handle) return;
  // Before the post-processing targets were made their size is still 0: the
  // fixed frame then makes them at the screen size, so the taps use that.
  float w = 0.0f, h = 0.0f;
  CopyTexSizeOrScreen(&w, &h);
  // Written as a negated comparison so that a NaN is caught as well as 0; both become 1 and the
  // division below stays finite.
  if (!(w >= 1.0f)) w = 1.0f;
  if (!(h >= 1.0f)) h = 1.0f;
  D3DXVECTOR4 taps[12];
  for (int i = 0; i < 12; ++i) taps[i] = D3DXVECTOR4(BlurTapOffsets[i][0] / w, BlurTapOffsets[i][1] / h, 0.0f, 0.0f);
  effect->SetVectorArray(handle, taps, 12);
}

IDirect3DDevice9* Device() { return RenderDevice.device; }

}  // namespace

// Replaces the last four characters, taken to be the extension, with a tail naming the variant:
// "pshaders/effects.psh" with word 0x80000000 and number 2 gives
// "pshaders/effects_80000000_2_.fxc". A path of four characters or fewer loses its base
// altogether. Two variants of one source must differ in word or number, or they would overwrite
// each other's cache.
std::string EffectCacheName(const std::string& sourcePath, uint32_t variantWord, int variantNumber) {
  char tail[64];
  snprintf(tail, sizeof tail, "_%8.8x_%d_.fxc", variantWord, variantNumber);
  const std::string base =
      sourcePath.size() > 4 ? sourcePath.substr(0, sourcePath.size() - 4) : std::string();
  return base + tail;
}

// The hook replaces any earlier one, and null turns it off. It runs on the loading thread after a
// successful compile, not when an effect comes from its cache.
void SetEffectCompiledHook(void (*hook)(const char* sourcePath, int variantNumber)) {
  g_effectCompiledHook = hook;
}

// Fills the slot by one of three routes: the cache alone when the source cannot be opened, the
// cache when it is newer than the source, or a compile that also renews the cache. It returns
// nothing, so callers test the slot for null. The defines may be null; otherwise they must end
// with a null pointer.
void LoadEffectCached(IDirect3DDevice9* device, const char* sourcePath, const char* const* defines,
                      ID3DXEffect** slot, int variantNumber, uint32_t variantWord) {
  if (!sourcePath || !*sourcePath || !slot) return;
  // The old effect goes first, so any failure below leaves a null slot and not an outdated effect.
  // Handles taken from the old effect are invalid from here on.
  SafeRelease(*slot);
  // A close asked for while the effects load (a start-up compiles many):
  // the rest are left out so the program ends at once.
  if (CloseSignalReceived() || QuitRequested) {
    static std::atomic<bool> said{false};
    // The exchange lets one caller through for the whole run, even with several threads loading,
    // so the log gets a single line and not one per variant.
    if (!said.exchange(true))
      ENGINE_LOG(2, "effects from %s (variant %d) on are not loaded: the program is closing",
                 sourcePath, variantNumber);
    return;
  }
  const std::string source = sourcePath;
  const std::string cache = EffectCacheName(source, variantWord, variantNumber);

  // Opened only to learn whether the source is there. Without it the cache is used whatever its
  // age, which lets the program run from compiled files alone.
  FILE* probe = OpenDiskFile(sourcePath, "rb");
  if (!probe) {
    // A cache that exists but is refused was already logged by CreateFromCache, so only the absent
    // one is reported here.
    if (FAILED(CreateFromCache(device, cache, slot)) && !DiskPathExists(cache.c_str()))
      ENGINE_LOG(3, "effect %s (variant %d) is not loaded: the source cannot be opened and there is no %s",
                 sourcePath, variantNumber, cache.c_str());
    return;
  }
  fclose(probe);
  struct timespec sourceTime {}, cacheTime {};
  bool cacheTried = false;
  // The source time may come from the pass's table, but the cache time is read from disk for each
  // variant, since every variant has its own file.
  if (SourceWriteTime(source, &sourceTime) && WriteTime(cache, &cacheTime) &&
      Later(cacheTime, sourceTime)) {
    if (SUCCEEDED(CreateFromCache(device, cache, slot))) return;
    // A cache that does not load is compiled again from the source.
    cacheTried = true;
  }

  std::vector<D3DXMACRO> macros;
  // Each define becomes a macro with the value "1". A null list leaves only the terminator, which
  // D3DX needs to find the end.
  for (const char* const* d = defines; d && *d; ++d) macros.push_back({*d, "1"});
  macros.push_back({nullptr, nullptr});
  ID3DXEffectCompiler* compiler = nullptr;
  ID3DXBuffer* errors = nullptr;
  ID3DXBuffer* compiled = nullptr;
  if (SUCCEEDED(D3DXCreateEffectCompilerFromFile(sourcePath, macros.data(), nullptr,
                                                 D3DXSHADER_USE_LEGACY_D3DX9_31_DLL, &compiler,
                                                 &errors))) {
    // Messages from the first stage are dropped before the next call stores a new buffer in the
    // same pointer, which would otherwise leak.
    SafeRelease(errors);
    compiler->CompileEffect(0, &compiled, &errors);
  }
  // Covers both stages: a source that does not parse never reaches CompileEffect, and a failed
  // compile leaves this null.
  if (!compiled) {
    ENGINE_LOG(3, "effect %s (variant %d) failed to compile: %s", sourcePath, variantNumber,
               errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
  } else {
    SafeRelease(errors);
    // Stays null when the creation fails, so the block that stores the effect and writes the cache
    // is then skipped.
    ID3DXEffect* fresh = nullptr;
    D3DXEFFECT_DESC desc{};
    if (SUCCEEDED(D3DXCreateEffect(device, compiled->GetBufferPointer(), compiled->GetBufferSize(),
                                   nullptr, nullptr, D3DXFX_NOT_CLONEABLE, nullptr, &fresh,
                                   &errors)) &&
        SUCCEEDED(fresh->GetDesc(&desc)) && desc.Techniques == 0) {
      // A source cut short (or saved half-written) may still parse: it must
      // not replace a cache that holds the effect.
      ENGINE_LOG(3, "effect %s (variant %d) has no technique; the file may be cut short",
                 sourcePath, variantNumber);
      // Setting it to null here sends the empty effect down the failure path: no new cache, no
      // hook, and a try at the old cache at the end.
      SafeRelease(fresh);
    }
    if (fresh) {
      *slot = fresh;
      // Written only once the device has accepted the effect, so a compile that cannot be used
      // does not replace a working cache.
      WriteCache(cache, compiled->GetBufferPointer(), compiled->GetBufferSize());
      if (auto hook = g_effectCompiledHook.load()) hook(sourcePath, variantNumber);
    }
  }
  SafeRelease(errors);
  SafeRelease(compiled);
  SafeRelease(compiler);
  // A source that gives no effect falls back to the cache it would have replaced.
  if (!*slot && !cacheTried && DiskPathExists(cache.c_str())) CreateFromCache(device, cache, slot);
}

// Handles belong to their effect and are not released, only forgotten. Left in place they would
// point into a freed effect.
void ClearEffectSet(EffectSet& set) {
  for (int i = 0; i < kEffectSlots; ++i) {
    SafeRelease(set.effects[i]);
    for (D3DXHANDLE& h : set.handles[i]) h = nullptr;
  }
}

// Looks each name up and stores the handle at the index the table gives. A name the effect lacks
// yields null, so sources compiled without some parameter can share a table. An empty slot is left
// alone.
void FillEffectParameters(EffectSet& set, int slot, const EffectHandleName* names, int count) {
  ID3DXEffect* effect = set.effects[slot];
  if (!effect) return;
  for (int i = 0; i < count; ++i)
    set.handles[slot][names[i].index] = effect->GetParameterByName(nullptr, names[i].name);
}

// Techniques go into the same row as parameters, so their indices must not overlap: most tables
// here start techniques at 80.
void FillEffectTechniques(EffectSet& set, int slot, const EffectHandleName* names, int count) {
  ID3DXEffect* effect = set.effects[slot];
  if (!effect) return;
  for (int i = 0; i < count; ++i)
    set.handles[slot][names[i].index] = effect->GetTechniqueByName(names[i].name);
}

// Works on true arrays only; a pointer would give a wrong count.
#define COUNT(a) static_cast<int>(sizeof(a) / sizeof((a)[0]))

// Fills the indices that the scene and deferred sets have in common, 0 to 55 with some gaps. From
// 56 on each set has its own meaning: 56 is LightParam in the scene set and HeightFogParam in the
// deferred one.
void FillSharedSceneParameters(EffectSet& set, int slot) {
  static const EffectHandleName kShared[] = {
      {0, "WorldViewProj"}, {1, "WorldViewProjShadow"}, {2, "ShadowTrans"}, {3, "WorldView"},
      {4, "WorldViewIT"}, {5, "ViewProj"}, {6, "World"}, {7, "WorldIT"}, {8, "ProjTexMat"},
      {9, "LightDir"}, {10, "LightVector"}, {11, "LightPosition"}, {12, "EyeVector"},
      {13, "LightColor"}, {14, "LightRange"}, {15, "Ambient"}, {19, "LightHotSpot"},
      {20, "LightFalloff"}, {21, "RecipWhiteSqrt"}, {23, "FogEnd"}, {24, "Fog1"},
      {25, "FogColor"}, {26, "GlowValue"}, {27, "cLightQ"}, {28, "zfar"}, {29, "znear"},
      {30, "d_bias"}, {31, "ssd_bias"}, {33, "WorldView2"}, {34, "VolumeParam"},
      {37, "MaxEnvFogSize"}, {38, "MaxEnvSize"}, {39, "EnvRotMat"}, {40, "EyeMat"},
      {41, "ShadeOffset"}, {42, "EnvLrpfactor"}, {43, "WindPlane"}, {46, "boneMat"},
      {47, "GrassWindDir"}, {48, "SpecAlphaBumpParam"}, {49, "TexDuDv"}, {50, "exposure"},
      {51, "GlowParamTwoSided"}, {52, "ParallaxHiColor"}, {53, "ParallaxLoColor"},
      {54, "ViewDir"}, {55, "BurnClipValueBackLightOffset"},
  };
  FillEffectParameters(set, slot, kShared, COUNT(kShared));
}

void LoadSceneEffects() {
  IDirect3DDevice9* device = Device();
  // Old handles are dropped here because the fill at the end skips slots whose load failed and
  // would leave theirs dangling.
  for (int i = 0; i < 100; ++i) {
    SafeRelease(SceneEffectSet.effects[i]);
    for (D3DXHANDLE& h : SceneEffectSet.handles[i]) h = nullptr;
  }
  static const char* const kContur[] = {"CONTUR", nullptr};
  static const char* const kAlphaSelfIllum[] = {"AlphaSelfIllum", nullptr};
  static const char* const kClip[] = {"CLIPPLANE", nullptr};
  static const char* const kClipContur[] = {"CLIPPLANE", "CONTUR", nullptr};
  static const char* const kClipAlpha[] = {"CLIPPLANE", "AlphaSelfIllum", nullptr};
  // The CLIPPLANE variants sit ten above their plain counterparts: slot 12 is slot 2's
  // AlphaSelfIllum with CLIPPLANE added. The slot is also the variant number, which keeps the six
  // cache files apart.
  const struct {
    int slot;
    const char* const* defines;
  } variants[] = {{0, nullptr}, {1, kContur}, {2, kAlphaSelfIllum},
                  {10, kClip},  {11, kClipContur}, {12, kClipAlpha}};
  for (const auto& v : variants)
    LoadEffectCached(device, "pshaders/shdrs.psh", v.defines, &SceneEffectSet.effects[v.slot],
                     v.slot, 0);

  static const EffectHandleName kParams[] = {
      {56, "LightParam"}, {57, "FurParam"}, {58, "ClipPlane0"}, {59, "ShadeMaxY"},
      {60, "Black_PS_color"},
  };
  static const EffectHandleName kTechniques[] = {
      {80, "HDR_Scene"}, {81, "MRTPerPixelNormal"}, {82, "MRTSkinMeshPerPixelNormal"},
      {83, "MRTSkinMeshInterpolatedNormal"}, {84, "MRTStaticMeshInterpolatedNormal"},
      {85, "MRTStaticMeshPerPixelNormal"}, {86, "MRTWorldInterpolatedNormal"},
      {87, "MRTWorldInterpolatedNormalParallax"}, {88, "AmbientLighting"}, {98, "EBM_Scene"},
      {99, "MRTStaticMeshPerPixelNormalPack"}, {100, "MRTSkinMeshPerPixelNormalPack"},
      {101, "MRTSkinMeshInterpolatedNormalPack"}, {108, "HDR_SceneNotFogEnv"},
      {109, "EBM_SceneNotFogEnv"}, {110, "EnvDraw"}, {111, "EyeInterpolatedNormalPack"},
      {120, "MRTSkinMeshInterpolatedNormal2Bone"}, {121, "MRTSkinMeshInterpolatedNormal3Bone"},
      {122, "MRTSkinMeshInterpolatedNormal4Bone"}, {123, "MRTSkinMeshPerPixelNormal2Bone"},
      {124, "MRTSkinMeshPerPixelNormal3Bone"}, {125, "MRTSkinMeshPerPixelNormal4Bone"},
      {147, "EBM_SCR"}, {148, "PointVolumetric"}, {149, "SpotVolumetric"},
      {150, "SpotVolumetricLow"}, {151, "HDR_Scene_HeightFog"},
      {152, "HDR_SceneNotFogEnv_HeightFog"}, {153, "HardGeomLMap"},
      {154, "MRTStaticMeshInterpolatedNormalFur"}, {155, "PortalsD"}, {156, "PortalsDZ"},
      {157, "MRTSkinMeshInterpolatedNormal2BoneFur"},
      {158, "MRTSkinMeshInterpolatedNormal3BoneFur"},
      {159, "MRTSkinMeshInterpolatedNormal4BoneFur"}, {160, "HardGeomProjS"},
  };
  // Twenty slots reach past the highest one loaded, 12; the unused ones between are null and
  // skipped.
  for (int slot = 0; slot < 20; ++slot) {
    if (!SceneEffectSet.effects[slot]) continue;
    FillSharedSceneParameters(SceneEffectSet, slot);
    FillEffectParameters(SceneEffectSet, slot, kParams, COUNT(kParams));
    FillEffectTechniques(SceneEffectSet, slot, kTechniques, COUNT(kTechniques));
  }
}

void LoadPostEffects() {
  LoadEffectCached(Device(), "pshaders/postprocess.psh", nullptr, &PostEffectSet.effects[0], 0, 0);
  if (!PostEffectSet.effects[0]) return;
  // EyeVector is listed at both 2 and 19, so the two indices give the same parameter.
  static const EffectHandleName kParams[] = {
      {0, "WorldViewProj"}, {1, "WorldView"}, {2, "EyeVector"}, {3, "TexSizeUV"},
      {4, "BlurSize"}, {5, "Desaturation"}, {6, "Toning"}, {7, "LightColorS"},
      {8, "DarkColor"}, {9, "Alpha"}, {10, "m_MotionBlurParam"}, {11, "WorldViewProjPrev"},
      {12, "ProjPoint"}, {13, "invzfar"}, {14, "SunViewProj"}, {15, "SunPos"},
      {16, "SunColor"}, {17, "SunMask"}, {18, "GeaBackLerp"}, {19, "EyeVector"},
      {20, "zfar"}, {21, "proj"}, {22, "SunRayLen"}, {23, "LrpColor"}, {24, "LrpFactor"},
      {25, "texel_size"}, {26, "DOF_PARAM"}, {27, "g_avSampleOffsets"}, {28, "noiseforce"},
  };
  // Index 84 is the motion-blur technique, named "MotionBlur" in the effect file.
  static const EffectHandleName kTechniques[] = {
      {80, "AmbientOcclusion"}, {81, "GaussBlur"}, {82, "AntiAliasing"}, {83, "Sepia"},
      {84, "MotionBlur"}, {85, "SunRaysGen"}, {86, "SunRaysDraw"}, {87, "SunRaysBlur"},
      {88, "GeaMode"}, {89, "AmbientOcclusionFinal"}, {90, "ColorLerp"}, {91, "ColorAdd"},
      {92, "ColorMul"}, {93, "ColorCorrection"}, {94, "SSAOBlur"}, {95, "AmbientOcclusion1"},
      {96, "NightVis"}, {97, "BlurH"}, {98, "BlurV"}, {99, "DOF"}, {100, "SunRaysDraw1"},
      {101, "Blur"}, {102, "AmbientOcclusionGI"}, {103, "AmbientOcclusionFinalGI"},
      {104, "AmbientOcclusionFinalGI1"}, {105, "Noise"},
  };
  FillEffectParameters(PostEffectSet, 0, kParams, COUNT(kParams));
  FillEffectTechniques(PostEffectSet, 0, kTechniques, COUNT(kTechniques));
  // Has to follow the parameter fill: entry 27 is g_avSampleOffsets, whose handle is null until
  // then.
  SetBlurTaps(PostEffectSet.effects[0], PostEffectSet.handles[0][27]);
}

void LoadMiscEffects() {
  IDirect3DDevice9* device = Device();
  static const char* const kSlot0[] = {"ZBUF", "EMPTY", nullptr};
  static const char* const kSlot2[] = {"ZBUF", "CUBEMAP_REFLECTION", nullptr};
  static const char* const kSlot1[] = {"ZBUF", "FOG", "EMPTY", nullptr};
  static const char* const kSlot3[] = {"ZBUF", "FOG", "CUBEMAP_REFLECTION", nullptr};
  // The slot number works as two bits: 1 adds FOG and 2 adds CUBEMAP_REFLECTION, so slot 3 has
  // both. ZBUF is in all four.
  const struct {
    int slot;
    const char* const* defines;
  } variants[] = {{0, kSlot0}, {2, kSlot2}, {1, kSlot1}, {3, kSlot3}};
  for (const auto& v : variants)
    LoadEffectCached(device, "pshaders/effects.psh", v.defines, &MiscEffectSet.effects[v.slot],
                     v.slot, kMiscVariantWord);

  static const EffectHandleName kParams[] = {
      {0, "WorldViewProj"}, {1, "WorldView"}, {2, "EyeVector"}, {3, "WaterValues"},
      {4, "ScrollUV"}, {5, "cZExtract"}, {6, "VFogColor"}, {7, "VFogValues"},
      {8, "scr_scale"}, {9, "scr_move"}, {10, "World"}, {11, "noiseUVscroll"}, {12, "EyeDir"},
      {13, "FogValues"}, {14, "laser_shoot_color"}, {15, "laser_shoot_tex_scroll"},
      {16, "ViewDir"}, {17, "GeaHot"}, {18, "Spot_Base_Size"}, {19, "ProjTexMat"},
      {20, "Spot_Volume_Dir"}, {21, "InvView"}, {22, "Spot_Dir_Step"}, {23, "ShadowTrans"},
      {24, "VolRayStartColor"}, {25, "VolRayEndColor"}, {26, "VolRayParam"},
      {27, "VolRayColorIllum"}, {28, "RainParam"}, {29, "WaterColor"}, {30, "ZoneMat"},
      {31, "smin"}, {32, "smax"}, {33, "RainDir"}, {34, "Modulate"}, {35, "soft_param"},
      {36, "Lights"}, {37, "Ambient"}, {38, "AnimTex"}, {39, "FarNearDist"}, {40, "boneMat"},
      {41, "SunColor"}, {42, "JitterScale"},
  };
  static const EffectHandleName kTechniques[] = {
      {80, "Water"}, {81, "WaterEBM"}, {82, "WaterPoly"}, {83, "VolFogBackFaces"},
      {84, "VolFogFrontFaces"}, {85, "VolFogBackFacesOnePass"}, {86, "ApplyVolFog"},
      {87, "VolLightBackFacesOnePass"}, {88, "VolLightNMap"},
      {89, "VolLightBackFacesNoNoiseOnePass"}, {90, "LaserShoot"}, {91, "GeaMode"},
      {92, "SpotShadeVolumeLight"}, {93, "LightRayVolumeLight"}, {94, "Rain"},
      {95, "WetSurface"}, {96, "WaterSoft"}, {97, "WaterSoftRain"}, {98, "RainQueryNoShade"},
      {99, "RainQuery"}, {100, "WaterSoftEBM"}, {101, "GlassBumpReflect"},
      {102, "ZoneWetSurface"}, {103, "SoftParticleCylinder"}, {104, "SoftParticleBillboard"},
      {105, "SunBillboard"}, {106, "LightingCylinder"}, {107, "BrizgiCylinder"},
      {108, "BrizgiCylinderZone"}, {109, "ColoredMeshPack"}, {110, "Snow"},
      {111, "EbmParticleCylinder"}, {112, "EbmParticleBillboard"}, {113, "AnimPlane"},
      {114, "SoftParticleCylinderAnim"}, {115, "SoftParticleBillboardAnim"}, {116, "Trail"},
      {117, "SunRays2"}, {118, "EBM1"}, {119, "GlassBumpReflect2Bone"},
      {120, "GlassBumpReflect3Bone"}, {121, "GlassBumpReflect4Bone"}, {122, "SunRays2Add"},
      {123, "SoftParticlePlane"}, {124, "SoftParticlePlaneAnim"},
  };
  // Handles only while slot 0 holds an effect.
  for (int slot = 0; slot < 4 && MiscEffectSet.effects[0]; ++slot) {
    // One failed variant does not keep the others from getting their handles.
    if (!MiscEffectSet.effects[slot]) continue;
    FillEffectParameters(MiscEffectSet, slot, kParams, COUNT(kParams));
    FillEffectTechniques(MiscEffectSet, slot, kTechniques, COUNT(kTechniques));
  }
}

void LoadDecalEffects() {
  LoadEffectCached(Device(), "pshaders/decals.psh", nullptr, &DecalEffectSet.effects[0], 0, 0);
  if (!DecalEffectSet.effects[0]) return;
  static const EffectHandleName kParams[] = {
      {0, "WorldViewProj"}, {1, "WorldView"}, {2, "EyeVector"}, {3, "fBumpScale"},
      {4, "Ambient"}, {5, "FogEnd"}, {6, "Fog1"}, {7, "FogColor"}, {21, "boneMat"},
  };
  // The decal set's techniques follow its parameters directly.
  static const EffectHandleName kTechniques[] = {
      {8, "ReliefMapping"}, {9, "ReliefMappingFog"}, {10, "ReliefMapping1Light"},
      {11, "ReliefMapping1LightFog"}, {12, "ReliefMapping2Light"},
      {13, "ReliefMapping2LightFog"}, {14, "ReliefMapping3Light"},
      {15, "ReliefMapping3LightFog"}, {16, "ReliefMappingDecals"},
      {17, "ReliefMappingDecalsFog"}, {18, "SkinMeshDecals2Bone"}, {19, "SkinMeshDecals3Bone"},
      {20, "SkinMeshDecals4Bone"},
  };
  FillEffectParameters(DecalEffectSet, 0, kParams, COUNT(kParams));
  FillEffectTechniques(DecalEffectSet, 0, kTechniques, COUNT(kTechniques));
}

// Loads every set in turn and fills the handles right after; hdr, water and dof are handled here,
// the others in their own functions. RenderDevice.device must be set beforehand, as the effects
// are created on it.
void LoadEffectSets() {
  // Spans the nested loaders too, so the 49 deferred variants cost one look at their source's time
  // and not 49.
  EffectLoadPass pass;
  IDirect3DDevice9* device = Device();
  LoadEffectCached(device, "pshaders/hdr.psh", nullptr, &HdrEffectSet.effects[0], 0, 0);
  static const char* const kGlow[] = {"GLOW_ENABLE", nullptr};
  // Slot 0 is the variant with GLOW_ENABLE and slot 1 the plain one; the differing numbers give
  // each its own cache file.
  LoadEffectCached(device, "pshaders/dof.psh", nullptr, &DofEffectSet.effects[1], 1, 0);
  LoadEffectCached(device, "pshaders/dof.psh", kGlow, &DofEffectSet.effects[0], 0, 0);
  LoadEffectCached(device, "pshaders/water.psh", nullptr, &WaterEffectSet.effects[0], 0, 0);
  LoadSceneEffects();
  LoadPostEffects();
  LoadMiscEffects();
  LoadDecalEffects();

  if (HdrEffectSet.effects[0]) {
    static const EffectHandleName kParams[] = {
        {0, "g_fMiddleGray"}, {1, "g_avSampleOffsets"}, {2, "g_fElapsedTime"},
        {3, "BRIGHT_PASS_THRESHOLD"}, {4, "BRIGHT_PASS_OFFSET"}, {5, "g_avSampleWeights"},
        {6, "HDR_MIN"}, {7, "LUMINANCE_VECTOR"},
    };
    static const EffectHandleName kTechniques[] = {
        {80, "FinalScenePass"}, {81, "DownScale4x4"}, {82, "SampleAvgLum"},
        {83, "ResampleAvgLum"}, {84, "ResampleAvgLumExp"}, {85, "CalculateAdaptedLum"},
        {86, "CalculateAdaptedLum2"}, {87, "BrightPassFilter"}, {88, "GaussBlur5x5"},
        {89, "DownScale2x2"}, {90, "Bloom"},
    };
    FillEffectParameters(HdrEffectSet, 0, kParams, COUNT(kParams));
    FillEffectTechniques(HdrEffectSet, 0, kTechniques, COUNT(kTechniques));
  }
  if (WaterEffectSet.effects[0]) {
    static const EffectHandleName kParams[] = {
        {0, "World"}, {1, "From"}, {2, "WorldViewProj"}, {3, "Alpha"}, {4, "BumpScale"},
        {5, "textureScale"}, {6, "bumpSpeed"}, {7, "time"}, {8, "waveFreq"}, {9, "waveAmp"},
        {10, "fresnelPower"}, {11, "fresnelBias"}, {12, "hdrMultiplier"}, {13, "deepColor"},
        {14, "shallowColor"}, {15, "reflectionColor"}, {16, "reflectionAmount"},
        {17, "waterAmount"},
    };
    static const EffectHandleName kTechniques[] = {{80, "Water1"}};
    FillEffectParameters(WaterEffectSet, 0, kParams, COUNT(kParams));
    FillEffectTechniques(WaterEffectSet, 0, kTechniques, COUNT(kTechniques));
  }
  for (int slot = 0; slot < 2; ++slot) {
    if (!DofEffectSet.effects[slot]) continue;
    static const EffectHandleName kParams[] = {
        {0, "fMaxCoC"}, {1, "BUMPENVMAT00"}, {2, "BUMPENVMAT01"}, {3, "BUMPENVMAT10"},
        {4, "BUMPENVMAT11"}, {5, "vFilterTaps"},
    };
    static const EffectHandleName kTechniques[] = {{80, "CalcDOF"}, {81, "CalcDOF20"}};
    FillEffectParameters(DofEffectSet, slot, kParams, COUNT(kParams));
    // Entry 5 is vFilterTaps, filled just above. Both variants need the taps, since parameter
    // values belong to one effect and are not shared.
    SetBlurTaps(DofEffectSet.effects[slot], DofEffectSet.handles[slot][5]);
    FillEffectTechniques(DofEffectSet, slot, kTechniques, COUNT(kTechniques));
  }
  LoadDeferredEffects();
}

// Reloads the scene, post, misc and decal sets, leaving hdr, dof, water and deferred as they are.
// Both arguments are ignored and the result is 0. Sources not edited since their cache was written
// come from the cache, so only changed ones are compiled.
float ReloadEffects(const char*, const std::string&) {
  EffectLoadPass pass;
  // All four sets are emptied before the first load, handles included. If the program is closing,
  // LoadEffectCached returns early and they stay empty.
  ClearEffectSet(SceneEffectSet);
  ClearEffectSet(PostEffectSet);
  ClearEffectSet(MiscEffectSet);
  ClearEffectSet(DecalEffectSet);
  LoadSceneEffects();
  LoadPostEffects();
  LoadMiscEffects();
  LoadDecalEffects();
  return 0.0f;
}
