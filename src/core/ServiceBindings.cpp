/*
 * Connects the core services to the renderer, sound, physics and interface by handing them
 * function pointers, lambdas and addresses of variables. BindCoreServices first fills the
 * device-step and video-hook tables through two helpers, then sets the debug outputs and the sound
 * data sources, and last registers the console commands and hooks. Nothing bound here does its
 * work during binding; it runs when the service that received it makes the call.
 */
#include "core/ServiceBindings.h"

#include "LUA/Control/GameMgr.h"
#include "LUA/SIManager.h"
#include "PhysX/PhysicsConsoleCommands.h"
#include "core/Console.h"
#include "core/DebugQueues.h"
#include "core/Profiler.h"
#include "render/DebugQueuesDraw.h"
#include "render/DeferredPasses.h"
#include "render/DeviceObjects.h"
#include "render/DistortionTarget.h"
#include "render/ParticleDrawing.h"
#include "render/ShadowMaps.h"
#include "render/TextureProjectors.h"
#include "render/Video.h"
#include "render/VisualEffects.h"
#include "render/ZoomCapture.h"
#include "world/LevelMapFile.h"
#include "world/SceneRecords.h"
#include "world/SurfacesMapDeviceObjects.h"
#include "PhysX/DebugDraw.h"
#include "render/EffectSets.h"
#include "render/FixedCamera.h"
#include "render/HdrGlow.h"
#include "persons/PersonControl.h"
#include "sound/SoundSources.h"
#include "sound/SoundStreams.h"
#include "sound/VoiceTable.h"
#include "game/Interface.h"
#include "world/LevelText.h"

namespace {

// The texts go to the widget manager's screen-text queue (dropped while there
// is no widget manager), the bars to the debug drawer's screen rectangles.
class ScreenProfilerOutput : public ProfilerOutput {
 public:
  void AddScreenText(int font, float x, float y, const std::string& text, DWORD colour, int size) override {
    // The manager is looked up on every call instead of being stored, so this output can be bound
    // before a manager exists. The size is narrowed to one byte, which the profiler's 128 fits.
    if (ScripInterfaceManager* manager = GetWidgetManager())
      manager->AddScreenTextAt(font, x, y, text, colour, static_cast<uint8_t>(size));
  }
  void AddScreenRect(float x1, float y1, float x2, float y2, DWORD colour) override {
    GetDebugDraw()->AddRect(x1, y1, x2, y2, colour);
  }
};

void BindDeviceObjectSteps() {
  DeviceObjectSteps steps;
  steps.releaseMapLightQueries = ReleaseMapLightQueries;
  steps.releaseMapSlotIndexBuffers = ReleaseMapSlotIndexBuffers;
  steps.createMapSlotIndexBuffers = CreateMapSlotIndexBuffers;
  steps.mapPortalVertexBuffer = &MapPortalVertexBuffer;
  steps.releaseProjectorSlabs = ReleaseProjectorSlabs;
  steps.releaseDistortionTarget = ReleaseDistortionTarget;
  steps.releaseZoomCaptureSurface = ReleaseZoomCaptureSurface;
  // GetDebugDraw is called when the step runs, not while the table is being filled.
  steps.resetDebugDraw = [] { GetDebugDraw()->Reset(); };
  steps.loadDecalTextures = LoadDecalTextures;
  steps.createShadowMaps = CreateShadowMaps;
  steps.releaseShadowMaps = ReleaseShadowMaps;
  steps.createDeferredBuffers = CreateDeferredBuffers;
  steps.releaseDeferredBuffers = ReleaseDeferredBuffers;
  steps.releaseParticleObjects = ReleaseParticleObjects;
  SetDeviceObjectSteps(steps);
}

void BindVideoHooks() {
  VideoHooks hooks;
  hooks.setAllSoundsVolume = SetAllSoundsVolume;
  // Saving and restoring both cover the same two streams, music and ambience. A stream added to
  // one hook has to be added to the other, or its position is lost or restored without having been
  // saved.
  hooks.saveStreamPositions = [] {
    SaveMusicPosition();
    SaveAmbientStreamPosition();
  };
  hooks.restoreStreamPositions = [] {
    RestoreMusicPosition();
    RestoreAmbientStreamPosition();
  };
  // One percentage drives both streams, so their relative levels are not kept apart here.
  hooks.setStreamVolumes = [](int32_t percent) {
    SetMusicVolume(percent);
    SetAmbientStreamVolume(percent);
  };
  hooks.startDialog = StartDialogTrig;
  // These three hooks take addresses, not values, so the receiver works on the live variables and
  // sees later changes.
  hooks.subtitleDisplayTime = &SubtitleDisplayTime;
  hooks.screenOffsetX = &MenuScreenOffsetX;
  hooks.screenOffsetY = &MenuScreenOffsetY;
  SetVideoHooks(hooks);
}

}  // namespace

void BindCoreServices() {
  BindDeviceObjectSteps();
  BindVideoHooks();
  // Static because the profiler keeps only the pointer and draws through it long after this
  // function has returned.
  static ScreenProfilerOutput profilerOutput;
  SetDefaultProfilerOutput(&profilerOutput);
  SetDefaultDebugQueueRenderer(GetDeviceDebugQueueRenderer());

  SoundSourceDebugSphere = DebugDrawSphere;
  LevelMusicNames music;
  // The sizes go along with the names so that the receiver knows each buffer's capacity. sizeof
  // gives that only while the fields are arrays; for a pointer it would give the pointer's size.
  // The ambience name sits in the music2 field.
  music.music = LevelSettings.music;
  music.musicSize = sizeof LevelSettings.music;
  music.ambience = LevelSettings.music2;
  music.ambienceSize = sizeof LevelSettings.music2;
  SetLevelMusicNames(music);
  LevelSoundPointRows points;
  // Both functions read the record container at the time of the call, so records loaded after
  // binding are seen. The row function checks no range itself: the index must be below count().
  points.count = [] { return LevelSoundPointRecords.size(); };
  points.row = [](size_t index) -> RecordImage<180>* { return &LevelSoundPointRecords[index]; };
  SetLevelSoundPointRows(points);

  // Each string is the command's name at the console, so changing its spelling, odd ones included,
  // renames the command.
  Console::BindCommand("reloadfx", ReloadEffects);
  Console::BindCommand("clear_snd_cashe", clear_snd_cashe);
  Console::BindCommand("get_snd_stats", get_snd_stats);
  Console::BindCommand("nx_vis", ConsoleCmdNxVis);
  Console::BindCommand("nx_tm", ConsoleCmdNxTm);
  Console::BindCommand("nx_act", ConsoleCmdNxAct);
  Console::BindCommand("nx_actHW", ConsoleCmdNxActHW);
  Console::BindCommand("nx_cr", ConsoleCmdNxCr);
  Console::BindCommand("nx_stats", ConsoleCmdNxStats);
  Console::BindCommand("nx_trace_contacts", ConsoleCmdNxTraceContacts);
  Console::BindCommand("nx_disable_raycast", ConsoleCmdNxDisableRaycast);
  Console::BindCommand("abreload", ConsoleCmdAbreload);
  Console::BindCommand("pause", ConsoleCmdPause);
  Console::BindCommand("set_element_pos", ConsoleCmdSetElementPos);
  // A key typed into the console puts the free camera at the eye; a line run
  // may have changed the HDR settings.
  Console::SetTypingHook(CopyEyeToFreeCamera);
  Console::SetLineDoneHook(ReloadHdrAdaptation);
  Console::SetAddToolHook(AddToolToActiveList);
}
