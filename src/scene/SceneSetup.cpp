/*
 * Brings the program from a bare device to its first frame: processor flags, defaults, tables,
 * textures, menu layout, lights, shaders, console and sounds. App_OneTimeSceneInit runs these
 * steps in a fixed order, because the tables and flags are cleared early and filled by later
 * steps. It ends by choosing a benchmark level, a command-line level or the menu, and then starts
 * the clocks and the menu music. Work on the device is skipped when there is none, so the rest of
 * the set-up still runs.
 */
#include "scene/SceneSetup.h"

#include <cpuid.h>

#include <cstdio>
#include <cstdlib>
#include <vector>
#include <cstring>

#include "physics/level/LevelVolumes.h"
#include "physics/items/ToolTable.h"
#include "core/Config.h"
#include "core/Console.h"
#include "core/ConsoleVars.h"
#include "device/FileSystemTextures.h"
#include "core/LevelRequest.h"
#include "base/math/MathUtil.h"
#include "base/math/MathUtilRandom.h"
#include "base/log/StartupLog.h"
#include "core/ProgramModes.h"
#include "core/TextTables.h"
#include "core/LoopState.h"
#include "scene/persons/PersonsFrame.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonControl.h"
#include "persons/PersonTable.h"
#include "base/winapi/d3dx_math.h"
#include "platform/d3dx/d3dx_tex.h"
#include "platform/win32/process.h"
#include "scene/BloodPulses.h"
#include "device/FrameClock.h"
#include "scene/FrameHooks.h"
#include "device/RenderDevice.h"
#include "scene/FixedCamera.h"
#include "scene/FixedFrame.h"
#include "device/surfaces/RenderSurfaces.h"
#include "device/surfaces/SurfacesEffects.h"
#include "device/TextureTables.h"
#include "sound/SoundSets.h"
#include "sound/SoundStreams.h"
#include "device/CameraState.h"
#include "world/LevelMapFile.h"
#include "world/LevelTrigger.h"
#include "world/NakModel.h"
#if __has_include("device/ShaderSets.h")
#include "device/ShaderSets.h"
#include "scene/visibility/ZonePortals.h"
#include "effects/VisualEffects.h"
#include "scene/visibility/MapCells.h"
#include "world/GrassModelSlots.h"
#include "effects/DynamicLights.h"
#define FRAME_HAVE_SHADER_SETS 1
#endif

// Set from the processor's feature bits by DetectProcessor; 0 means not available.
int32_t Use3DNow = 0;
// Uses the same numbering as kFixed, so a slot number is also an entry number there.
IDirect3DTexture9* FixedTextures[kFixedTextureCount] = {};
IDirect3DVolumeTexture9* MaterialsVolumeTexture = nullptr;
int32_t BurningTexture = -1;
int32_t FireDirectionTexture = -1;
IDirect3DTexture9* CursorTextures[kCursorCount] = {};
CursorRecord CursorRecords[kCursorCount] = {};
int32_t AimCursorIndex = 1;
uint32_t AimColour = 0xFFFFFFFFu;
int32_t AimVolumeIndex = -1;
int32_t GrenadeToolNumber = 0;
int32_t MainHeroGrenadeToolNumber = 0;
int32_t GrenadeToolNumber2 = 0;
int32_t MainHeroGrenadeToolNumber2 = 0;
float CartridgeCaseFieldOfView = 0.0f;
double SetupClockMinutes = 0.0;
double ToolClockMinutes = 0.0;

namespace {

// The older menu's sprite and glyph tables belong to the interface.
void MenuSprite(int slot, int page, int left, int top, int width, int height) {
  // Without a registered hook the call does nothing, so the set-up also runs when no interface is
  // attached.
  if (auto set = GetFrameHooks().setMenuSprite) set(slot, page, left, top, width, height);
}

void GlyphRect(int slot, int left, int top, int right, int bottom) {
  if (auto set = GetFrameHooks().setGlyphRect) set(slot, left, top, right, bottom);
}

constexpr UINT kFull = 0;  // a full mip chain
// D3DFMT_UNKNOWN makes D3DX take the format from the file.
constexpr D3DFORMAT kFile = D3DFMT_UNKNOWN;

// A null name marks a slot that the general loading loop leaves alone.
struct FixedTexture {
  const char* name;
  UINT levels;
  D3DFORMAT format;
};

// The fixed textures in load order; the light-map pair (entries 17 and 18)
// is chosen at load time.
const FixedTexture kFixed[kFixedTextureCount] = {
    {"textures/eff/gray.bmp", 1, kFile},
    {"textures/trasser.bmp", kFull, D3DFMT_DXT3},
    {"textures/eff/laser.bmp", kFull, D3DFMT_DXT5},
    {"textures/eff/laser_noise.bmp", kFull, D3DFMT_DXT5},
    {"textures/glaz.bmp", kFull, kFile},
    {"textures/fire00.dds", kFull, kFile},
    {"textures/fire01.bmp", kFull, D3DFMT_DXT3},
    {"textures/fire02.bmp", kFull, D3DFMT_DXT3},
    {"textures/fire03.bmp", kFull, D3DFMT_DXT3},
    {"textures/eff/fire_01.bmp", kFull, D3DFMT_DXT3},
    {"textures/mask_blur.dds", 1, kFile},
    {"textures/glow1.dds", 1, kFile},
    {"textures/rain.dds", 1, kFile},
    {"textures/snow.dds", 1, kFile},
    {"textures/eff/sky1.bmp", 8, D3DFMT_DXT1},
    {"textures/eff/bwnoise.bmp", 8, D3DFMT_DXT1},
    {nullptr, 0, kFile},  // the volume texture "textures/materials.dds"
    {nullptr, 0, kFile},  // first light map
    {nullptr, 0, kFile},  // second light map
    {"textures/lmaps/map22.bmp", 1, D3DFMT_DXT3},
    {"textures/sun.bmp", kFull, D3DFMT_A8R8G8B8},
    {"textures/moon.bmp", kFull, D3DFMT_A8R8G8B8},
    {"textures/burn_map.bmp", kFull, D3DFMT_DXT1},
    {"textures/burn_colors.bmp", kFull, D3DFMT_A8R8G8B8},
    {"textures/particles/sun_flares/flare.dds", kFull, kFile},
    {"textures/particles/sun_flares/flare_01.dds", kFull, kFile},
    {"textures/64shade.bmp", kFull, D3DFMT_A8R8G8B8},
    {"textures/edgeimage.dds", 4, kFile},
    {"textures/decals/all.dds", kFull, kFile},
    {nullptr, 0, kFile},
    {nullptr, 0, kFile},
};

// Overwrites the slot without releasing what it held, so each slot should be loaded only once.
void LoadFixed(IDirect3DDevice9* device, int slot, const char* name, UINT levels, D3DFORMAT format) {
  CreateTextureFromPackage(device, name, D3DX_DEFAULT, D3DX_DEFAULT, levels, 0, format, D3DPOOL_MANAGED, D3DX_DEFAULT,
                           D3DX_DEFAULT, 0, nullptr, nullptr, &FixedTextures[slot]);
}

// A volume texture read from the disk directly (not through the package).
void LoadVolumeFromDisk(IDirect3DDevice9* device, const char* name, IDirect3DVolumeTexture9** out) {
  *out = nullptr;
  // A missing or empty file is not an error: the output stays null and start-up goes on, so users
  // of the volume texture must expect null.
  FILE* f = std::fopen(name, "rb");
  if (!f) return;
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  if (!bytes.empty())
    D3DXCreateVolumeTextureFromFileInMemory(device, bytes.data(), static_cast<UINT>(bytes.size()), out);
}

// Reads the processor's features with CPUID. UseSse keeps its earlier value if leaf 1 cannot be
// read, whereas Use3DNow starts again from 0.
void DetectProcessor() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Bit 25 of EDX in leaf 1 reports SSE.
  if (__get_cpuid(1, &a, &b, &c, &d)) UseSse = (d >> 25) & 1u;
  Use3DNow = 0;
  // The extended leaves are optional, so the highest one is asked for before 0x80000001 is read;
  // bit 31 of its EDX reports 3DNow!.
  const unsigned maxExtended = __get_cpuid_max(0x80000000u, nullptr);
  if (maxExtended >= 0x80000001u && __get_cpuid(0x80000001u, &a, &b, &c, &d)) Use3DNow = (d >> 31) & 1u;
}

// Five floats, 20 bytes; the 24 vertices of the six quads take 480 bytes.
struct CubeVertex {
  float x, y, z, u, v;
};

// Six quads (bottom-left, bottom-right, top-left, top-right seen from inside).
void FillCubeFaceBuffer() {
  // The buffer is not created here. If it is missing or cannot be locked, its contents are left
  // alone.
  if (!CubeFaceBuffer) return;
  void* data = nullptr;
  if (FAILED(CubeFaceBuffer->Lock(0, 0, &data, 0)) || !data) return;
  const CubeVertex v[24] = {
      // the wall at z = 1000
      {-1000, -250, 1000, 0, 0}, {1000, -250, 1000, 0, 0}, {-1000, 750, 1000, 0, 0}, {1000, 750, 1000, 0, 0},
      // the wall at x = 1000
      {1000, -250, 1000, 0, 0}, {1000, -250, -1000, 0, 0}, {1000, 750, 1000, 0, 0}, {1000, 750, -1000, 0, 0},
      // the wall at x = -1000
      {-1000, -250, -1000, 0, 0}, {-1000, -250, 1000, 0, 0}, {-1000, 750, -1000, 0, 0}, {-1000, 750, 1000, 0, 0},
      // the ceiling at y = 500, coordinates 0..10
      {-5000, 500, 5000, 0, 0}, {5000, 500, 5000, 10, 0}, {-5000, 500, -5000, 0, 10}, {5000, 500, -5000, 10, 10},
      // the plane at y = -5000
      {-5000, -5000, -5000, 0, 0}, {5000, -5000, -5000, 0, 0}, {-5000, -5000, 5000, 0, 0}, {5000, -5000, 5000, 0, 0},
      // the wall at z = -1000
      {1000, -250, -1000, 0, 0}, {-1000, -250, -1000, 0, 0}, {1000, 750, -1000, 0, 0}, {-1000, 750, -1000, 0, 0},
  };
  // Copies the smaller of the two sizes, so a change to either the array or the buffer cannot run
  // past the other.
  std::memcpy(data, v, sizeof v < kCubeFaceBufferBytes ? sizeof v : kCubeFaceBufferBytes);
  CubeFaceBuffer->Unlock();
}

void FillSprites() {
  // Eight rows in three columns of the same page. Rows are 87 apart but 85 high, which leaves a
  // gap of two: row 3 starts at 261 and ends at 346. Slots k, 100 + k and 120 + k therefore hold
  // the three pictures of the same item.
  for (int k = 0; k < 8; ++k) {
    MenuSprite(k, 0, 0, 87 * k, 286, 85);
    MenuSprite(100 + k, 0, 287, 87 * k, 286, 85);
    MenuSprite(120 + k, 0, 574, 87 * k, 286, 85);
  }
  MenuSprite(10, 0, 459, 599, 80, 47);
  MenuSprite(110, 0, 459, 647, 80, 47);
  MenuSprite(11, 0, 332, 599, 126, 47);
  MenuSprite(111, 0, 332, 647, 126, 47);
  MenuSprite(24, 0, 0, 698, 321, 81);
  MenuSprite(25, 0, 339, 726, 78, 10);
  MenuSprite(26, 0, 331, 767, 174, 13);
  MenuSprite(27, 0, 327, 748, 118, 10);
  MenuSprite(27, 0, 50, 774, 109, 16);
  MenuSprite(28, 0, 120, 783, 200, 78);
  MenuSprite(29, 0, 0, 952, 1024, 72);
  // The x positions are not in order: slot 30 takes 180, to the right of all the others, while
  // slots 31 to 39 run from 34 to 163.
  const int xs[10] = {180, 34, 45, 62, 79, 96, 112, 130, 146, 163};
  for (int i = 0; i < 10; ++i) MenuSprite(30 + i, 0, xs[i], 880, 13, 16);
  MenuSprite(40, 0, 149, 805, 16, 15);
  MenuSprite(43, 0, 1039, 427, 81, 275);
  MenuSprite(44, 0, 982, 247, 275, 81);
  MenuSprite(45, 0, 1120, 427, 81, 275);
  MenuSprite(46, 0, 982, 338, 275, 81);
}

void LoadCursors(IDirect3DDevice9* device) {
  static const char* const kNames[kCursorCount] = {
      "textures/Interface/CURSORS/cursor_base.dds",      "textures/Interface/CURSORS/cross_01.dds",
      "textures/Interface/kvlogo.dds",                   "textures/Interface/CURSORS/icon_take.dds",
      "textures/Interface/CURSORS/icon_stranglehold.dds", "textures/Interface/CURSORS/icon_use.dds"};
  for (int i = 0; i < kCursorCount; ++i) {
    CreateTextureFromPackage(device, kNames[i], D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, kFile, D3DPOOL_MANAGED,
                             D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &CursorTextures[i]);
    CursorRecord& r = CursorRecords[i];
    // Starts from a fresh record, so cursor 0, which skips the block below, keeps the default
    // width and flag.
    r = CursorRecord{};
    r.scale = 0.5f;
    if (i > 0) {
      D3DSURFACE_DESC desc{};
      // If the texture is missing, the width stays at its default, though the flag is still set.
      if (CursorTextures[i] && SUCCEEDED(CursorTextures[i]->GetLevelDesc(0, &desc)))
        r.width = static_cast<int32_t>(desc.Width);
      r.flag = 1;
    }
  }
}

}  // namespace

// Gives the screen rectangle of menu item k, scaled from a 1024 by 768 layout; 0.0013020834 is
// 1/768. At 1280 by 960 both factors are 1.25, so item 1 has left 590, right 590 + 691 = 1281, top
// 150 + 67 = 217 and bottom 217 + 62 = 279.
SpriteMenuRect SpriteMenuItemRect(int k, float screenWidth, float screenHeight) {
  const float sx = screenWidth / 1024.0f;
  const float sy = screenHeight * 0.0013020834f;
  SpriteMenuRect r;
  r.left = static_cast<int32_t>(472.0f * sx);
  r.right = r.left + static_cast<int32_t>(553.0f * sx);
  // Cut to a whole number before it is multiplied by k, so all items are the same distance apart;
  // 67.5 becomes 67 for every one of them.
  const int32_t step = static_cast<int32_t>(54.0f * sy);
  r.top = static_cast<int32_t>(120.0f * sy + static_cast<float>(k * step));
  r.bottom = static_cast<int32_t>(120.0f * sy + static_cast<float>(k * step) + static_cast<float>(static_cast<int32_t>(50.0f * sy)));
  return r;
}

void SetRendererDefaults() {
  ComputeCopyTexSize();
  CartridgeCaseFieldOfView = 45.0f;
  cv::mblur = 0;
  cv::blurf = 100;
  InterfaceTextureIndices[15] = -1;
  GrenadeToolNumber = 60;
  MainHeroGrenadeToolNumber = 9960;
  GrenadeToolNumber2 = 99;
  MainHeroGrenadeToolNumber2 = 9999;
  cv::fov = 60.0f;
  // Derived from GameSpeedFactor, which must be set before this runs; a factor of 1.0 gives 100.
  cv::speed = static_cast<int32_t>(100.0f * GameSpeedFactor);
}

int App_OneTimeSceneInit() {
  // May be null; the steps below that use it directly test it first.
  IDirect3DDevice9* device = RenderDevice.device;

  // 1-2. Processor and renderer defaults.
  DetectProcessor();
  SetRendererDefaults();


  // 3. Tables.
  SelectVectorRoutines();
  InitCellLists();
  LoadNakTypeTexts();
  LoadGroupRelations("txt/group.txt");
  // Must come before the first CreateMdlTexture call below, or the textures registered there would
  // be cleared again.
  ClearTextureTables();
  ClearModelAndPersonTables();

  // 4.
  for (auto& f : LocalFlags) f = 0;
  for (auto& f : GlobalFlags) f = 0;
  LevelMaps[0].loaded = 0;
  LevelMaps[1].loaded = 0;
  CameraDistance = 500.0f;
  cv::gravity = 0;
  // -1 stands for no texture. Slots 0 and 5 are filled further down, so this loop has to stay
  // ahead of them.
  for (int32_t& slot : InterfaceTextureIndices) slot = -1;
  // Set after the flags were cleared, since the loop above would wipe it.
  GlobalFlags[0] = PlayerClass;

  // 5. Advance the random generator by the low byte of the clock.
  for (uint32_t n = 0; n < (timeGetTime() & 0xFFu); ++n) (void)EngineRand();

  // 6. Fixed textures.
  if (device) {
    // Skips the entries without a name: 16 is the volume texture loaded next, 17 and 18 are chosen
    // below, and 29 and 30 are not loaded here.
    for (int i = 0; i < kFixedTextureCount; ++i)
      if (kFixed[i].name) LoadFixed(device, i, kFixed[i].name, kFixed[i].levels, kFixed[i].format);
    LoadVolumeFromDisk(device, "textures/materials.dds", &MaterialsVolumeTexture);
    // Frees an earlier texture before the pointer is overwritten.
    SafeRelease(RandomOffsetTexture);
    CreateRandomOffsetTexture(device, 64, 64, &RandomOffsetTexture);
    // Zeroed first, so if the query fails outside the shader path, the limit reads as 0 and the
    // light maps for fewer than three textures are taken.
    D3DCAPS9 caps{};
    device->GetDeviceCaps(&caps);
    // Slots 17 and 18 are always loaded as a pair from the same branch: one pair for the shader
    // path, one for devices that blend fewer than three textures at once, and one for the rest.
    if (NewRendererSwitch) {
      LoadFixed(device, 17, "textures/lmaps/map01.bmp", kFull, D3DFMT_A8R8G8B8);
      LoadFixed(device, 18, "textures/lmaps/light01.dds", kFull, D3DFMT_A8R8G8B8);
    } else if (caps.MaxSimultaneousTextures < 3) {
      LoadFixed(device, 17, "textures/lmaps/map01.bmp", 2, D3DFMT_A8R8G8B8);
      LoadFixed(device, 18, "textures/lmaps/map10.bmp", 2, D3DFMT_A8R8G8B8);
    } else {
      LoadFixed(device, 17, "textures/lmaps/map0.bmp", 3, D3DFMT_DXT3);
      LoadFixed(device, 18, "textures/lmaps/map1.bmp", 3, D3DFMT_DXT3);
    }
  }

  // 7. Projection and camera.
  D3DXMATRIX proj;
  // A starting projection with an angle of 1.57 radians, about 90 degrees, showing depths from 30
  // to 5000.
  D3DXMatrixPerspectiveFovLH(&proj, 1.57f, 0.75f, 30.0f, 5000.0f);
  if (device) device->SetTransform(D3DTS_PROJECTION, &proj);
  CameraState.eye[0] = 0.0f;
  CameraState.eye[1] = 1500.0f;
  CameraState.eye[2] = 0.0f;
  CurrentFps = 30.0f;

  // 8-9.
  FillCubeFaceBuffer();
  ResetGrassModelSlots();
  ClearDecals();
  // Covers all four map slots, including the two already cleared in step 4.
  for (int i = 0; i < 4; ++i) LevelMaps[i].loaded = 0;

  // 10-13. Burning texture, sprites, HUD slots and the sprite menu.
  BurningTexture = CreateMdlTexture("textures/eff/fired.dds");
  FillSprites();
  InterfaceTextureIndices[5] = CreateMdlTexture("textures/eff/night_vis_mask.dds", 0, 0.0f, 0, D3DFMT_UNKNOWN, 0, 1);
  FireDirectionTexture = CreateMdlTexture("textures/interface/fire_direction.dds", 0, 0.0f, 0, D3DFMT_UNKNOWN, 0, 1);
  InterfaceTextureIndices[0] = CreateMdlTexture("textures/interface/hud_512.dds", 0, 0.0f, 0, D3DFMT_UNKNOWN, 0, 1);
  MenuSprite(48, 0, 21, 257, 5, 17);
  MenuSprite(49, 0, 76, 287, 17, 5);
  MenuSprite(499, 5, 0, 0, 512, 512);
  // Slots 50 to 57 get both a picture and a screen rectangle under the same number. The pictures
  // are 50 apart on the page, while the rectangles depend on the screen size, so ScreenWidth and
  // ScreenHeight must be final by now.
  for (int k = 0; k < 8; ++k) {
    MenuSprite(50 + k, 12, 230, 386 + 50 * k, 553, 46);
    const SpriteMenuRect r = SpriteMenuItemRect(k, ScreenWidth, ScreenHeight);
    GlyphRect(50 + k, r.left, r.top, r.right, r.bottom);
  }

  // 14. Cursors.
  if (device) LoadCursors(device);

  // 15. Lights, shaders, console, tools.
  InitDynamicLights();
#ifdef FRAME_HAVE_SHADER_SETS
  // Compiled only when the shader set header exists in the build.
  InitShaders();
#endif
  Console::RegisterAll();
  RegisterToolFiles();
  // The menu is the default; only the benchmark branch below turns it off.
  MenuState = 1;
  EnableMaterialTexturesOnDemand();
  ClearDecalKinds();

  // 16. Start mode: the benchmark level, the command-line level or the menu.
  PageScreen = 0;
  CurrentSaveSlot = 999;
  if (BenchmarkState.load() != 0) {
    // With post-processing on, the scene is drawn into a texture, so that texture's top level
    // becomes the render target before the benchmark starts.
    if (ScenePostprocessing && SceneTarget && device) {
      IDirect3DSurface9* level = nullptr;
      if (SUCCEEDED(SceneTarget->GetSurfaceLevel(0, &level))) {
        device->SetRenderTarget(0, level);
        // GetSurfaceLevel added a reference. The device holds its own on the current target, so
        // this one can be given back.
        level->Release();
      }
      // The main depth surface stays current.
    }
    MenuState = 0;
    static const char* const kBenchmarks[3] = {"levels/benchmark/benchmark1.txt", "levels/benchmark/benchmark2.txt",
                                               "levels/benchmark/benchmark3.txt"};
    // Read before the state is set to 1 below, because until then it carries the number of the
    // benchmark.
    const int32_t which = BenchmarkState.load();
    // Numbers outside 1 to 3 request no level, but the benchmark state and record are still set
    // up.
    if (which >= 1 && which <= 3) RequestLevelLoad(kBenchmarks[which - 1], 0);
    BenchmarkState = 1;
    AllocateBenchmarkRecord();
  } else if (!MapBatchMode) {
    MenuState = 1;
    if (LoadLevelFromCommandLine) RequestLevelLoad(" ", 1);
  }

  // 17. Clocks.
  const uint32_t now = timeGetTime();
  // Milliseconds to minutes: 90000 gives 1.5.
  SetupClockMinutes = static_cast<double>(now) * 0.001 / 60.0;
  // Taken after the slow loading above, so the first frame is measured from here. The same reading
  // feeds all three clocks, which keeps them in step.
  ResetFrameClockReference(now);
  ToolClockMinutes = SetupClockMinutes;

  // 18.
  JumpToNextPortal();
  // Physics and gravity come on only now; gravity was switched off in step 4 for the length of the
  // set-up.
  cv::phizik = 1;
  cv::gravity = 1;
  // Rain and snow volumes are made for the shader path only.
  if (NewRendererSwitch) {
    InitRainVolume(6000, 2000);
    SnowBox::Init(16380, 2000);
  }

  // 19. Menu music.
  std::strncpy(MenuMusicName, "music//menu.ogg", sizeof MenuMusicName - 1);
  // The position is saved before the volume goes to 0; the ambient stream below follows the same
  // order, after an update.
  SaveMusicPosition();
  SetMusicVolume(0);
  UpdateAmbientStream();
  SaveAmbientStreamPosition();
  SetAmbientStreamVolume(0);
  LoadMenuSounds();
  // The only result: a texture or sound that fails to load does not stop the start-up or reach the
  // caller.
  return 0;
}
