#include "app/LevelLoad.h"

#include "persons/PersonControl.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "entity/control/GameMgr.h"
#include "game/save/LevelDump.h"
#include "scripts/LevelScripts.h"
#include "base/log/LogMgr.h"
#include "physics/items/ToolFiles.h"
#include "physics/items/ToolTable.h"
#include "physics/ragdolls/Ragdoll.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "base/files/FileSystem.h"
#include "base/StringUtil.h"
#include "core/LevelRequest.h"
#include "base/log/StartupLog.h"
#include "game/Interface.h"
#include "game/hud/HeroBreathing.h"
#include "game/Weapons.h"
#include "game/weapons/ProjectileEffects.h"
#include "core/ActionKeys.h"
#include "physics/ParticleEmitter.h"
#include "effects/particles/WeaponEffectEmitters.h"
#include "world/BurningPersons.h"
#include "base/files/UserDataFolder.h"
#include "scene/BloodPulses.h"
#include "scene/Capture.h"
#include "device/RenderDevice.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonControl.h"
#include "persons/PersonTable.h"
#include "base/winapi/d3dx_math.h"
#include "platform/win32/process.h"
#include "platform/win32/window.h"
#include "sound/AlarmMusic.h"
#include "sound/EaxZones.h"
#include "sound/SoundEmitters.h"
#include "sound/SoundSets.h"
#include "sound/SoundStreams.h"
#include "sound/VoiceTable.h"
#include "scene/FixedCamera.h"
#include "device/CameraState.h"
#include "device/LevelFileTextures.h"
#include "device/FrameClock.h"
#include "world/FloorProbe.h"
#include "world/LevelMapFile.h"
#include "world/LevelText.h"
#include "game/PlayerController.h"
#include "world/CollisionQueries.h"
#include "world/GrassPlacement.h"
#include "world/NakModel.h"
#include "world/NakModelMotion.h"
#include "core/LoopState.h"
#include "device/TextureTables.h"
#include "world/LevelLoadEntry.h"
#include "world/SceneFile.h"
#include "world/LevelTrigger.h"
#include "world/TriggerActions.h"
#include "effects/VisualEffects.h"
#include "device/video/VideoTexture.h"
#include "scene/shadows/SunShadowSplits.h"
#include "scene/shadows/ShadowLights.h"
#include "scene/lights/ScriptLights.h"
#include "scene/SceneRender.h"
#include "scene/visibility/MapCells.h"
#include "world/GrassModelSlots.h"
#include "scene/lights/AttachedLights.h"

std::atomic<int32_t> LoadingProgress{0};
std::atomic<uint8_t> LevelLoadFailed{0};
int32_t LevelLoadCount = 0;
char PickupSoundName[256] = "sounds\\predmet\\pickup\\mag4.wav";
int32_t LevelDebugHitCounter = 0;

void ResetLevelCounter() { LevelDebugHitCounter = 0; }

namespace {

uint8_t g_levelHasRun = 0;
uint8_t g_levelMeshDebug = 0;

void Log(const char* text) { WriteStartupLog(text); }

double NowSeconds() { return static_cast<double>(timeGetTime()) * 0.001; }

void RaiseProgress(int32_t by) {
  for (int32_t i = 0; i < by; ++i) {
    Sleep(1);
    LoadingProgress.fetch_add(1);
  }
}

LevelMap& Slot(int index) { return LevelLoadReaders.maps[index]; }

void SetSlotKind(int32_t kind) {
  if (LevelLoadReaders.mapSlotKind) *LevelLoadReaders.mapSlotKind = kind;
}

void ReadMap(LevelMap& slot, const char* name) {
  if (LevelLoadReaders.loadMapFile)
    LevelLoadReaders.loadMapFile(slot, name, kMapLoadLevel);
  else
    ENGINE_LOG(3, "map reader not available: %s not loaded", name);
  // The reader passes over a map file that is not there in silence.
  if (!slot.loaded && !FileExists(name))
    ReportToUser(LogFormat("level levels/%s names the map file %s, which is not in the game folder; the level "
                           "loads without it",
                           LoadedLevelName, name));
}

// Steps 9.1 to 9.7: one optional map into its slot.
void LoadOptionalMap(LevelFile& file, const char* key, int slotIndex, int32_t kind) {
  char name[256] = {};
  if (kind == 1) LevelSettings.environmentMap = 0;
  if (!FindLevelFileName(file, key, name, sizeof name)) return;
  CopyBounded(LevelSettings.currentMapName, sizeof LevelSettings.currentMapName, name);
  SetSlotKind(kind);
  if (kind == 1) LevelSettings.environmentMap = 1;
  const std::string k = key;
  Log(("Load " + k + " Start").c_str());
  Log(name);
  const uint8_t deferred = cv::deffered;
  cv::deffered = 0;
  LevelMap& slot = Slot(slotIndex);
  ReadMap(slot, name);
  cv::deffered = deferred;
  Log(("Load " + k + " End").c_str());
  LevelPolygonCount += slot.polygonCount;
  Log(("Load " + k + " Textures Start").c_str());
  LoadMapTextures(slot);
  Log(("Load " + k + " Textures End").c_str());
  SetSlotKind(0);
  LogLoadingTime(("Load " + k).c_str());
}

// Steps 1 to 3: what the previous level left behind.
void ReleasePreviousLevel(const char* levelName) {
  LoadingProgress = 0;
  LevelLoadFailed = 0;
  LevelLoaded = 0;
  FreeSoundEmitters();
  ClearAttachments();
  ReleaseDecalBuffers();
  ResetActionKeyEdges();
  LoadGroupRelations("txt/group.txt");
  ClearLocalFlags();
  ResetItemModeState();
  LevelPolygonCount = 0;
  ClearMainHeroKnock();
  ReleaseLevelPhysicsRows();
  ClearDecals();
  ReleaseWaterSurfaces();
  if (LevelLoadReaders.freeNakModelBuffers) LevelLoadReaders.freeNakModelBuffers();
  WantedEaxEnvironment = 0;
  LevelDebugHitCounter = 0;
  ResetToolRecords();
  FrameFactor = 1.0f;
  AveragedFrameFactor = 1.0f;
  ScreenFade.mode = 2;
  ScreenFade.direction = 0;
  ScreenFade.colour = 0;
  ScreenFade.step = 0x03030303u;
  ClearSpriteAndTrailRecords();
  LevelSettings.music[0] = 0;
  LevelSettings.music2[0] = 0;
  StopMusicAndAmbientStream();
  CopyBounded(LoadedLevelName, sizeof LoadedLevelName, levelName);

  ReleaseVideoTextures();
  Log("game()->release Start");
  game()->Release();
  LogWrite(4, LogFormat("LOADLEVEL[%s]", LoadedLevelName), LogSourceName(__FILE__), __LINE__);
  Log("game()->release Ok");
  LogLoadingTime("game()->release()");

  FreeCasterCaches();
  ReleaseAllPersons();
  FreeAllSounds();
  AlarmMusicManager::Destroy();
  FreeSoundEmitters();
  FreeZoneAmbience();
  g_voices[0] = RegisterSound(PickupSoundName, -1.0f, -1.0f, 0, 0, nullptr, 0, 0, 0, 0, 0);
  g_voices[1] =
      RegisterSound("sounds/persons/voices_hero/water_splash.wav", -1.0f, -1.0f, 0, 0, nullptr, 0, 0, 0, 0, 0);
  g_voices[2] =
      RegisterSound("sounds/persons/voices_hero/underwater_stereo_l.wav", -1.0f, -1.0f, 0, 0, nullptr, 1, 0, 0, 0, 0);
  const D3DXVECTOR3 origin(0, 0, 0);
  g_voices[3] = RegisterSound("sounds/predmet/mine/mina_jump.wav", 100.0f, 2000.0f, 0, 1, &origin, 0, 0, 0, 0, 0);
  LoadMenuSounds();
  LoadToolsMapping("tools/tools_mapping.txt");
}

// A level that cannot be loaded: the previous level is gone, so triggers stop
// and the level start returns to the menu.
void FailLoad(const char* format, const char* name) {
  LogWrite(3, LogFormat(format, name), LogSourceName(__FILE__), __LINE__);
  TriggersEnabled = 0;
  LevelLoaded = 0;
  LevelLoadFailed = 1;
}

}  // namespace

LevelLoadServices DefaultLevelLoadServices() {
  LevelLoadServices s;
  s.maps = LevelMaps;
  s.mapSlotKind = &MapSlotKind;
  s.loadMapFile = &LoadMapFile;
  s.releaseMap = &FreeLevelMapContents;
  s.loadSceneFile = &LoadSceneFile;
  s.nakModels = &NakModels;
  s.freeNakModelBuffers = &FreeNakModelBuffers;
  s.initNakModelColliders = &InitNakModelColliders;
  s.placeNakModelColliders = &PlaceNakModelColliders;
  s.createMapTexture = &CreateMapTexture;
  return s;
}

LevelLoadServices LevelLoadReaders = DefaultLevelLoadServices();

namespace {

// The level file under "levels/" for the name asked for, or null when the load
// ends here (the reason is logged). The name relative to the level folder
// becomes the loaded level's name; path receives the file's path.
FILE* OpenLevelFile(const char* work, std::string& path) {
  const std::string relative = getRelFileName(work, "levels");
  char checked[512];
  if (relative.empty() || !NormalizeConfinedPath(relative.c_str(), checked, sizeof checked)) {
    FailLoad("Load level failed: level name outside the level folder (%s)", work);
    return nullptr;
  }
  CopyBounded(LoadedLevelName, sizeof LoadedLevelName, checked);
  LogLoadingTime("Reinits and bla bla bla");

  path = std::string("levels/") + checked;
  FILE* handle = OpenDataFile(path.c_str(), "rt", nullptr, nullptr);
  if (!handle) {
    FailLoad("Load level failed OpenFromResourse(%s)", checked);
    return nullptr;
  }
  return handle;
}

// The keys of the level file that come before the maps.
void InitLoading(LevelFile& file) {
  LevelLoaded = 1;
  ReadLevelKeysBeforeMaps(file);
  Log("InitLoading Start");
  Log("InitLoading Ok");
}

void ClearMaps() {
  static const char* const kClear[4][2] = {{"ClearMap Map0 Start", "ClearMap Map0 Ok"},
                                           {"ClearMap Map1 Start", "ClearMap Map1 Ok"},
                                           {"ClearMap Map2 Start", "ClearMap Map2 Ok"},
                                           {"ClearMap Map3 Start", "ClearMap Map3 Ok"}};
  for (int i = 0; i < kLevelMapSlotCount; ++i) {
    Log(kClear[i][0]);
    ClearMap(Slot(i));
    Log(kClear[i][1]);
  }
  LogLoadingTime("ClearMaps");
}

void LoadOptionalMaps(LevelFile& file) {
  LoadOptionalMap(file, "COLLIDEMAP1", 2, 2);
  LoadOptionalMap(file, "COLLIDEMAP2", 3, 2);
  LoadOptionalMap(file, "ENVIRONMENT", 1, 1);
}

// The main map of the day or the night, with the grass models.
void LoadMainMap(LevelFile& file, const std::string& path) {
  char mainMap[256] = {};
  const char* const mainMapKey = DaytimeFlag.load() ? "MAPD" : "MAPN";
  const bool hasMainMap = FindLevelFileName(file, mainMapKey, mainMap, sizeof mainMap);
  // A damaged or incomplete level file loads without a main map (its slot
  // stays empty); say which file it was.
  if (!hasMainMap)
    ENGINE_LOG(3, "Load level: level file %s (%zu lines) has no usable %s line, the level has no main map",
               path.c_str(), file.LineCount(), mainMapKey);
  if (hasMainMap) {
    CopyBounded(LevelSettings.mainMapName, sizeof LevelSettings.mainMapName, mainMap);
    char grass[64];
    for (int i = 0; i <= 10; ++i) {
      std::snprintf(grass, sizeof grass, "models/grass/grass_%2.2d.msh", i);
      LoadGrassModel(grass, i, 1.0f);
    }
    Log("Load Map Start");
    Log(mainMap);
    ReadMap(Slot(0), mainMap);
    Log("Load Map End");
    LogLoadingTime("Load Map");
    RaiseProgress(1);
    InitMapMaterials(Slot(2));
    InitMapMaterials(Slot(3));
    LogLoadingTime("InitMapMaterials");
    LevelPolygonCount += Slot(0).polygonCount;
  }
}

void LoadScene(LevelFile& file) {
  char scene[256] = {};
  if (FindLevelFileName(file, "SCENED", scene, sizeof scene)) {
    CopyBounded(LevelSettings.sceneName, sizeof LevelSettings.sceneName, scene);
    Log("Load Scene Start");
    if (LevelLoadReaders.loadSceneFile) {
      if (!LevelLoadReaders.loadSceneFile(scene)) ENGINE_LOG(3, "scene file %s was not loaded", scene);
    } else
      ENGINE_LOG(3, "scene reader not available: %s not loaded", scene);
    Log("Load Scene End");
    LogLoadingTime("Load Scene");
  }
}

// The deferred renderer's fog from the level's fog keys.
void CorrectDeferredFog() {
  if (cv::deffered) {
    if (cv::fog_start > cv::fog_end && cv::fog_end != -1.0f) {
      const float t = cv::fog_start;
      cv::fog_start = cv::fog_end;
      cv::fog_end = t;
    }
    if (cv::fog && cv::fog_def == 0) cv::fog_def = cv::fog;
    if (!cv::fog && cv::fog_def == 0) LevelSettings.fogColor = 0;
    FixedFogEnabled = 0;
    FixedFogColour = 0;
  }
}

void LoadMainMapTextures() {
  Log("Load Map Textures Start");
  SetSlotKind(0);
  LoadMapTextures(Slot(0));
  Log("Load Map Textures End");
  LogLoadingTime("Load Map Textures");
}

// Empty cell lists, the level ambience and a fresh projectile pool.
void InitShoots() {
  ClearCellLists();
  LoadLevelAmbience();
  Log("InitShoots Start");
  InitProjectileEffects();
  Log("InitShoots End");
  LogLoadingTime("InitShoots");
}

// The distortion texture and the lights of the level objects.
void InitEffectsAndObjectLights() {
  Log("InitEBMFx Start");
  LoadDistortTexture("textures/distort.bmp");
  Log("InitEBMFx End");
  Log("InitAttachedNakMdLights Start");
  CreateObjectLights();
  Log("InitAttachedNakMdLights End");
  ResetBloodPulsePool();
  Log("TempTex release Start");
  Log("TempTex release Ok");
}

// The camera's start on the floor, and its distance within the maximum.
void PlaceCamera() {
  const bool firstLoad = LevelLoadCount == 0;
  float camera[3] = {firstLoad ? -1000.0f : 0.0f, 50.0f, firstLoad ? -2000.0f : 0.0f};
  HeroCameraRideObject = -1;
  ++LevelLoadCount;
  Log("PlaceOnTerrain Camera Start");
  PlaceOnTerrain(camera, camera);
  MainHeroCameraPos.x = camera[0];
  MainHeroCameraPos.y = camera[1];
  MainHeroCameraPos.z = camera[2];
  Log("PlaceOnTerrain Camera Ok");

  if (CameraDistance > MaxCameraDistance) CameraDistance = MaxCameraDistance;
}

// The last keys of the level file; the file is closed.
void ReadLastKeysAndClose(LevelFile& file, FILE* handle) {
  ReadLevelKeysAtEnd(file);
  MarkHeroPersons(&LevelSettings.mainHero, 1);
  std::fclose(handle);
}

// The game object released once more, the physics of the level built and
// the game object started on the loaded level.
void InitPhysicsAndGame() {
  Log("DeleteLoading Start");
  Log("DeleteLoading Ok");
  LogLoadingTime("DeleteLoading");
  LoadKeyTokens("txt/key_tokens.txt");
  Log("game()->release Start");
  game()->Release();
  Log("game()->release Ok");
  Log("InitPhisic Start");
  InitPhisic();
  InitRagdolls();
  Log("InitPhisic End");
  LogLoadingTime("InitPhisic");
  Log("InitNakModelCollider Start");
  // Collision bounds first, then their placement in the world, in this order.
  if (LevelLoadReaders.initNakModelColliders) LevelLoadReaders.initNakModelColliders();
  if (LevelLoadReaders.placeNakModelColliders) LevelLoadReaders.placeNakModelColliders();
  Log("InitNakModelCollider End");
  LogLoadingTime("InitNakModelCollider");
  Log("game()->initialize Start");
  game()->Init();
  Log("game()->initialize Ok");
}

// The level's script objects, the grass and the start-up script.
void RunLevelScripts() {
  Log("InitScriptParticles Start");
  if (ParticleEmittersFactory* emitters = GetParticleEmittersFactory()) emitters->Clear();
  LoadLevelScripts();
  LogLoadingTime("InitScriptParticles");
  PlaceLevelGrass();
  RunStartupScript("scripts/startup/startup.script");
  LogLoadingTime("doStartUpScript");
  Log("InitScriptParticles End");
}

// The hero's special sounds and, with deferred rendering, the rain's lighting.
void LoadSpecialSoundsAndRain() {
  Log("BL_SpecialInit Start");
  LoadHeroSpecialSounds();
  HeroBreathing::Load();
  Log("BL_SpecialInit Ok");
  Log("Def_Rain.InitLighting Start");
  if (cv::deffered) InitRainLighting();
  Log("Def_Rain.InitLighting Ok");
}

// The game waiting in the working save slot, if any.
void LoadPendingSavedGame() {
  (void)GetUserDataFolder();
  Log("LoadSavedGame Start");
  Log(LoadSavedGame() ? "LoadSavedGame Ok" : "LoadSavedGame failed: the level keeps what was restored");
  LogLoadingTime("LoadSavedGame");
}

// Triggers run; the frame clocks skip the loading time.
void StartTriggersAndClocks(uint8_t mode) {
  TriggersEnabled = 1;
  ResetFrameClockReference(timeGetTime());
  RecallAllHeroTools();
  LogLoadingTime("RecallAllHeroTools");
  FrameMeasureSeconds = NowSeconds();
  if (mode == 1) LoadFlagsFiles();
}

// The cubes are drawn on the main thread once the load is done (the level
// start runs the queued requests); this thread never draws.
void QueueCubeTextures() {
  Log("BuildCubeTex Start");
  ClearCubeTexRequests();
  if (NakModelTable* objects = LevelLoadReaders.nakModels) {
    for (size_t i = 0; i < objects->rows.size(); ++i) {
      const NakModel& row = objects->rows[i];
      if (row.active && row.cubeMapFlags[0] && row.cubeMapFlags[1])
        RequestCubeTex(objects, static_cast<int32_t>(i), row.boundsCentre);
    }
  }
  Log("BuildCubeTex End");
}

// The water surfaces, and the state that starts afresh with each level run.
void ResetLevelRunState(uint8_t mode) {
  BuildWaterSurfaces();
  ResetZoneAmbience();
  // The level of the command line starts a game as a new game does: it is autosaved too.
  if (g_levelHasRun || mode == 1) AutosaveTime = SceneClock.load() + 2.0;
  g_levelHasRun = 1;
  FrameCounter = 0;  // no autosave in the level's first three frames
  MusicFade.StartFade(1, 0.1f);
  ResetHudMessages();
  MipMapTestTextureIndex = -1;
  g_levelMeshDebug = 0;
}

// Bombs, decal kinds, the shadow light caches and the level wind.
void ReinitEffectsAndLightCaches() {
  Log("BombFirstInit start");
  ResetBombState();
  InitWeaponEffectEmitters();
  InitBurningPersonEmitters();
  Log("BombFirstInit ok");
  Log("ReInitBaseDecalsType start");
  LoadDecalTextures();
  Log("ReInitBaseDecalsType ok");
  Log("DeletePSMLightCashe start");
  ResetShadowLights();
  Log("DeletePSMLightCashe ok");
  Log("InitPSMLightCashe start");
  CreateShadowLights(Slot(0));
  Log("InitPSMLightCashe ok");
  Log("Deferred_Dir_Light.InitCashe start");
  InitCasterCaches(Slot(0));
  Log("Deferred_Dir_Light.InitCashe ok");
  Log("LevelWind.Init start");
  if (cv::deffered) InitLevelWind();
  Log("LevelWind.Init ok");
}

}  // namespace

void LoadLevel(const char* levelName, uint8_t mode) {
  Log("LoadLevel Start");
  // The level's buffers are made on the device the set-up created.
  MapLoadDevice = RenderDevice.device;
  char work[512];
  CopyBounded(work, sizeof work, levelName);
  ReleasePreviousLevel(work);

  std::string path;
  FILE* handle = OpenLevelFile(work, path);
  if (!handle) return;
  LevelFile file;
  file.Load(handle);

  InitLoading(file);
  ClearMaps();
  LoadOptionalMaps(file);
  RaiseProgress(2);
  LoadMainMap(file, path);
  LoadScene(file);
  RaiseProgress(1);
  ReadLevelKeysAfterScene(file);
  CorrectDeferredFog();
  LoadMainMapTextures();
  RaiseProgress(1);
  InitShoots();
  RaiseProgress(1);
  InitEffectsAndObjectLights();
  PlaceCamera();
  ReadLastKeysAndClose(file, handle);
  RaiseProgress(1);

  InitPhysicsAndGame();
  RunLevelScripts();
  LoadSpecialSoundsAndRain();
  LoadPendingSavedGame();
  StartTriggersAndClocks(mode);
  QueueCubeTextures();
  ResetLevelRunState(mode);
  ReinitEffectsAndLightCaches();

  Log("LoadLevel End");
  LogLoadingTime("LoadLevel End");
}

// ---------------------------------------------------------------------------
// Map slots
// ---------------------------------------------------------------------------

void ClearMap(LevelMap& slot) {
  if (!slot.loaded || slot.nodes.empty()) return;
  // The grass buffers of the main map's polygons go with its nodes.
  if (&slot == &LevelMaps[0]) ReleaseLevelGrass();
  if (LevelLoadReaders.releaseMap) LevelLoadReaders.releaseMap(slot);
}

void LoadMapTextures(LevelMap& slot) {
  if (slot.nodes.empty()) return;
  for (MapMaterial& m : slot.materials) {
    if (!m.glow) continue;
    m.runtime284 = 0.0f;
    m.runtime288 = 0.0f;
    char name[257];
    std::memcpy(name, m.textureName, 256);
    name[256] = 0;
    const std::string stored = name;
    const size_t dot = stored.rfind('.');
    const std::string base = dot == std::string::npos ? stored : stored.substr(0, dot + 1);
    std::string chosen = stored;
    int kind = 3;  // 0 dds, 1 ddc, 2 jpg, 3 as stored
    if (dot != std::string::npos) {
      const char* exts[3] = {"dds", "ddc", "jpg"};
      for (int i = 0; i < 3; ++i) {
        const std::string candidate = base + exts[i];
        if (FileExists(candidate.c_str())) {
          chosen = candidate;
          kind = i;
          break;
        }
      }
    }
    uint8_t copyMips = 0, scaleFromFile = 0;
    if (kind == 0) {
      if (m.blendKind == 4 || m.blendKind == 255 || m.specularKind == 2)
        scaleFromFile = 1;
      else
        copyMips = 1;
    } else if (kind == 1) {
      copyMips = 1;
    }
    uint32_t format = 0;
    if (TextureQuality == 0 && !copyMips && !scaleFromFile) format = Dxt1TexturesInUse() ? kFormatDXT1 : kFormatR5G6B5;
    const int texture = LevelLoadReaders.createMapTexture
                            ? LevelLoadReaders.createMapTexture(chosen.c_str(), format, copyMips, scaleFromFile)
                            : -1;
    if (TextureQuality == 0) ++LiveTextures;
    m.value792 = texture;
    m.colour = TextureMeanColour(texture, scaleFromFile);
  }
}

namespace {
bool SameNameIgnoringCase(const char* a, const char* b, size_t size) {
  const size_t la = strnlen(a, size), lb = strnlen(b, size);
  if (la != lb) return false;
  for (size_t i = 0; i < la; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}
}  // namespace

void InitMapMaterials(LevelMap& slot) {
  LevelMap& main = Slot(0);
  if (&slot == &main) return;
  if (slot.nodes.empty() || main.nodes.empty() || !slot.loaded || !main.loaded) return;
  for (MapMaterial& m : slot.materials) {
    if (!m.glow) continue;
    for (const MapMaterial& source : main.materials) {
      if (SameNameIgnoringCase(m.textureName, source.textureName, sizeof m.textureName)) {
        m.surfaceMaterial = source.surfaceMaterial;
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Flag files, tools, physics
// ---------------------------------------------------------------------------

namespace {
// "%d %d" lines: index and value. A line whose second number does not convert
// keeps the value of the line before it.
void ReadFlagFile(const char* name, void (*store)(int32_t, int32_t), int32_t count) {
  FILE* f = OpenDiskFile(name, "rb");
  if (!f) return;
  char line[5000];
  int32_t value = 0;
  while (std::fgets(line, sizeof line, f)) {
    char* end = nullptr;
    const long index = std::strtol(line, &end, 10);
    if (end == line) continue;
    char* end2 = nullptr;
    const long v = std::strtol(end, &end2, 10);
    if (end2 != end) value = static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
    if (index < 0 || index >= count) {
      ENGINE_LOG(3, "%s: index %ld outside the table of %d entries skipped", name, index, count);
      continue;
    }
    if (store) store(static_cast<int32_t>(index), value);
  }
  std::fclose(f);
}
}  // namespace

void LoadFlagsFiles() {
  static bool devToolsRead = false;
  ReadFlagFile("flags/local.txt", &SetLocalFlag, kLocalFlagCount);
  ReadFlagFile("flags/global.txt", &SetGlobalFlag, kGlobalFlagCount);
  if (!devToolsRead) {
    devToolsRead = true;
    ReadFlagFile("flags/dev_tools.txt", nullptr, INT32_MAX);
  }
}

void RecallAllHeroTools() {
  for (int id = 800; id <= 899; ++id) LoadTool(id, 0);
}

// The level objects' physics rows, their joint rows and the level arrays
// belong to the physics world, which frees them when the game object
// releases it (before InitPhisic) and makes them for the next level.
void ReleaseLevelPhysicsRows() { ReleaseRagdollRows(); }

bool ComputeCollisionBounds(const std::vector<ModelCollisionBox>& boxes, float centre[3], float halfExtents[3],
                            float corners[8][3]) {
  float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
  bool any = false;
  for (const ModelCollisionBox& box : boxes) {
    if (!box.enabled) continue;
    any = true;
    D3DXMATRIX rot;
    D3DXMatrixRotationYawPitchRoll(&rot, box.yawPitchRoll[0], box.yawPitchRoll[1], box.yawPitchRoll[2]);
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    float corners[8][3];
    BoxCornerPoints(corners, zero, box.halfExtents);
    for (int k = 0; k < 8; ++k) {
      const D3DXVECTOR3 local(corners[k][0], corners[k][1], corners[k][2]);
      D3DXVECTOR3 p;
      D3DXVec3TransformCoord(&p, &local, &rot);
      const float w[3] = {p.x + box.centre[0], p.y + box.centre[1], p.z + box.centre[2]};
      for (int i = 0; i < 3; ++i) {
        lo[i] = std::fmin(lo[i], w[i]);
        hi[i] = std::fmax(hi[i], w[i]);
      }
    }
  }
  if (!any) return false;
  for (int i = 0; i < 3; ++i) {
    centre[i] = (lo[i] + hi[i]) * 0.5f;
    halfExtents[i] = (hi[i] - lo[i]) * 0.5f;
  }
  BoxCornerPoints(corners, centre, halfExtents);
  return true;
}

void InitPhisic() {
  NakModelTable* objects = LevelLoadReaders.nakModels;
  if (!objects) return;
  for (NakModel& row : objects->rows) {
    if (!row.modelReady) continue;
    std::memset(row.worldMatrix, 0, sizeof row.worldMatrix);
    row.worldMatrix[0] = row.worldMatrix[5] = row.worldMatrix[10] = row.worldMatrix[15] = 1.0f;
    if (row.model < 0) continue;
    float centre[3], half[3];
    if (!ComputeCollisionBounds(GetModelCollisionBoxes(row.model), centre, half, row.boxCorners)) continue;
    SetModelCollisionBounds(row.model, centre, std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]));
  }
  // The level objects' actors are made once the game object has made the
  // physics world again (BuildLevelPhysicsActors, with the level's scripts).
}
