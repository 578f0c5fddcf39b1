#include "world/TriggerActions.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "PhysX/LevelVolumes.h"
#include "PhysX/WorldItems.h"
#include "LUA/LevelObjectFunctions.h"
#include "LUA/ScriptFactory.h"
#include "core/ConsoleVars.h"
#include "core/FileSystem.h"
#include "core/LevelRequest.h"
#include "core/MathUtilRandom.h"
#include "game/Menu.h"
#include "core/LoopState.h"
#include "game/Interface.h"
#include "game/Weapons.h"
#include "game/ActionKeys.h"
#include "persons/ModelTable.h"
#include "persons/Skeleton.h"
#include "persons/PersonControl.h"
#include "persons/PersonTable.h"
#include "LUA/Control/EntityList.h"
#include "platform/win32/process.h"
#include "render/FrameClock.h"
#include "render/WorldLights.h"
#include "render/EmitterInstances.h"
#include "render/Video.h"
#include "sound/SoundEmitters.h"
#include "sound/SoundStreams.h"
#include "sound/VoiceTable.h"
#include "render/CameraState.h"
#include "world/LevelMapFile.h"
#include "world/LevelTrigger.h"
#include "world/NakModel.h"
#include "world/NakModelMotion.h"
#include "world/SceneRecords.h"

TriggerRealTimeSource TriggerRealTimeNow = [] { return static_cast<uint32_t>(timeGetTime()); };

ScreenFadeState ScreenFade;
std::atomic<int32_t> CameraPathActive{0};
std::atomic<int32_t> CameraPathIndex{0};
std::atomic<uint8_t> CameraPathPaused{0};
std::atomic<int32_t> VolumeCameraActive{0};
std::atomic<int32_t> VolumeCameraEye{0};
std::atomic<int32_t> VolumeCameraTarget{0};
std::atomic<int32_t> CinematicMode{0};
CutsceneSkipState CutsceneSkip;
ScreenQuakeState ScreenQuake;
float FovOverride = 0.0f;
uint8_t FovOverrideOn = 0;
std::atomic<int32_t> HeroControlBlocked{0};
MainHeroCameraPosition MainHeroCameraPos;
std::atomic<int32_t> FrameAbortRequested{0};
char PendingPortalTargetName[256] = {};
int32_t HeroEquipmentNumber = 0;
int32_t LoadedHeroEquipmentNumber = 0;
std::atomic<uint8_t> BenchmarkFinished{0};

bool CameraPathPlaying() {
  const int32_t path = CameraPathIndex;
  return CameraPathActive != 0 && path >= 0 && path < kCameraPathCount && CameraPaths[path].keyCount > 0;
}

float TriggerRealTimeSeconds() { return static_cast<float>(TriggerRealTimeNow() * 0.001); }


namespace {

enum class Step { Advance, Wait, AdvanceStop, EndRunner };

// A parameter converted to float as an unsigned 32-bit number.
float U(int32_t v) { return static_cast<float>(static_cast<uint32_t>(v)); }
uint8_t Low(int32_t v) { return static_cast<uint8_t>(v & 0xFF); }

// Person P: a table slot below the person count whose record is not excluded.
PersonRecord* Person(int32_t p) {
  PersonRecord* person = GetPersonRecord(p);
  return person && !person->excluded ? person : nullptr;
}

NakModel* Object(int32_t o) { return GetNakModel(o); }

MapMaterial* MainMapMaterial(int32_t index) {
  std::vector<MapMaterial>& materials = LevelMaps[0].materials;
  return index >= 0 && static_cast<size_t>(index) < materials.size() ? &materials[static_cast<size_t>(index)] : nullptr;
}

LevelTrigger* Trigger(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= TriggerTable.size()) return nullptr;
  return &TriggerTable[static_cast<size_t>(index)];
}

template <typename T>
T* Row(std::vector<T>& table, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= table.size()) return nullptr;
  return &table[static_cast<size_t>(index)];
}

// A roll of 0..100 (100 only for the largest random value).
int32_t PercentRoll() { return static_cast<int32_t>(EngineRand() / 32767.0f * 100.0f); }

bool IsBaseAnimation(int32_t animation) { return animation == 0 || animation == 128 || animation == 256; }

void SetVoiceFromEmitter(const EmitterInstance& e, uint8_t enabled) {
  const uint8_t soundFlag = e.soundOn;
  if (!soundFlag) return;
  SoundVoice* voice = GetSoundVoice(e.soundVoice);
  if (!voice) return;
  voice->Active = enabled;
  if (!voice->Looping) voice->RewindOnStart = soundFlag;
}

// Switches an emitter on afresh: on, no longer finished, in an on period
// that ends at its next step, sweep phases back at their start values and
// every particle cleared.
void RestartEmitter(EmitterInstance& e) {
  e.isOn = 1;
  e.isFinished = 0;
  e.isEmitting = 1;
  e.onOffCountdown = 0.0f;
  e.sweepPhase = e.sweepPhaseStart;
  for (Particle& particle : e.particles) particle = Particle();
  e.liveCount = 0;
}

void SetLevelSound(LevelSoundPointRecord& sound, uint8_t enabled, bool restartUnlessLooping) {
  sound.SetU8(LevelSoundPointRecord::kVoiceFlag, enabled);
  const int32_t index = sound.I32(LevelSoundPointRecord::kVoice);
  SoundVoice* voice = GetSoundVoice(index);
  if (!voice) return;
  voice->Active = enabled;
  if (restartUnlessLooping) {
    if (!voice->Looping) voice->RewindOnStart = enabled;
  } else if (enabled == 0) {
    StopVoice(index);
  }
}

float Distance(const float a[3], const float b[3]) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Codes 26 and 88: walk (or run) to a waypoint, waiting until there.
Step WalkToWaypoint(const LevelTrigger& t, int k, bool run) {
  const int32_t p1 = t.param1[k];
  PersonRecord* person = Person(p1);
  float waypoint[3];
  if (!person || !GetWaypointPosition(t.param2[k], waypoint)) return Step::Advance;
  if (person->walkDoneFlag95) return Step::Advance;
  if (Distance(person->position, waypoint) < 50.0f) {
    const int32_t base = person->AnimationBase;
    if (run) {
      person->Running = 0;
      SetPersonAnimationIfPresent(p1, base, 1, 0.2f, 0);
    } else {
      SetPersonAnimation(p1, base, 1, 0.2f, 1, 0, 0);
    }
    person->MovementStage = 0;
    return Step::Advance;
  }
  const bool special = person->secondBehaviourFlag || person->stance != 0;
  const bool targetIsWaypoint = person->moveTarget[0] == waypoint[0] && person->moveTarget[1] == waypoint[1] &&
                                person->moveTarget[2] == waypoint[2];
  if (special && targetIsWaypoint) return Step::Wait;
  person->ScriptedWalk = 0;
  if (run && person->AnimationBase != 128) person->AnimationBase = 128;
  if (person->SecondAnimState.Animation == person->AnimationBase && !person->dead &&
      !(person->group != 0 && person->groupLink != -1) && person->stance == 0)
    MovePersonToPoint(p1, waypoint, 1, Low(t.param3[k]), 1);
  return Step::Wait;
}

// Code 34: through a zone portal, possibly into another level. The portal's
// target-portal name and its visit-counting variable lie in parts of the
// record that the portal code owns and has not laid out: until it does, no
// target portal is named (the pending target name stays empty) and no
// variable counts visits.
Step GoThroughPortal(int32_t index) {
  ZonePortalRecord* portal = Row(ZonePortalRecords, index);
  if (!portal) return Step::Advance;
  PendingPortalTargetName[0] = 0;
  const std::string levelFile(portal->Text(ZonePortalRecord::kName), portal->TextLength(ZonePortalRecord::kName, 263));
  char wanted[512];
  if (NormalizeConfinedPath(levelFile.c_str(), wanted, sizeof(wanted)) && std::strcmp(wanted, CurrentLevelName) != 0 &&
      RequestLevelLoad(levelFile.c_str(), 0)) {
    FrameAbortRequested = 1;
    return Step::EndRunner;
  }
  return Step::Advance;
}

// Code 35: kill (p2 == 0) or revive.
void KillOrRevive(int32_t p1, int32_t p2) {
  PersonRecord* person = Person(p1);
  if (!person) return;
  if (p2 != 0) {
    person->dead = 0;
    person->hitPoints = person->maxHitPoints;
    return;
  }
  person->dead = 1;
  DropPersonItem(p1, 2);
  DropPersonItem(p1, 4);
  const float dx = static_cast<float>(EngineRand() - EngineRand()) / 65534.0f * 2.0f;
  const float dz = static_cast<float>(EngineRand() - EngineRand()) / 65534.0f * 2.0f;
  const float direction[3] = {dx, 0.0f, dz};
  const float* at = person->position;
  const float point[3] = {at[0], at[1] + 100.0f, at[2]};
  ApplyPersonImpulse(p1, direction, 500.0f, point);
  person->hitPoints = 0.0f;
  NotifyPersonDied(p1);
}

void WriteLines(const char* path, const std::vector<std::string>& lines) {
  FILE* file = std::fopen(path, "wt");
  if (!file) return;
  for (const std::string& line : lines) std::fprintf(file, "%s\n", line.c_str());
  std::fclose(file);
}

std::string Format(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), format, value);
  return buffer;
}

// Code 77: copy the benchmark results, write the result files in benchmark
// mode, stop the triggers and return to the menu.
void EndBenchmark() {
  BenchmarkResultAverage = AverageFps;
  BenchmarkResultMin = MinFps;
  BenchmarkResultMax = MaxFps;
  if (BenchmarkMode) {
    mkdir("benchmark", 0755);
    std::string level = CurrentLevelName;
    const size_t slash = level.find_last_of("/\\");
    if (slash != std::string::npos) level = level.substr(slash + 1);
    const size_t dot = level.find('.');
    if (dot != std::string::npos) level = level.substr(0, dot);
    WriteLines("benchmark/BenchmarkResults.txt",
               {level, "Benchmark Results:", Format("Average Fps:%4.0f", BenchmarkResultAverage),
                Format("Minimum Fps:%4.0f", BenchmarkResultMin), Format("Maximum Fps:%4.0f", BenchmarkResultMax)});
    std::vector<std::string> fps, times, polys;
    for (const BenchmarkSample& sample : BenchmarkSamples) {
      fps.push_back(Format("%4.4f", sample.fps));
      times.push_back(Format("%4.4f", sample.time));
      polys.push_back(std::to_string(sample.polygons));
    }
    WriteLines("benchmark/BenchmarkFps.txt", fps);
    WriteLines("benchmark/BenchmarkTimes.txt", times);
    WriteLines("benchmark/BenchmarkPolys.txt", polys);
  }
  TriggersEnabled = 0;
  BenchmarkFinished = 1;
  ResetMenu();
  SetAllSoundsVolume(-10000);
  MenuState = 6;
  MenuManager* menu = GetMenuManager();
  menu->Build();
  menu->ShowMainPage();
}

void HandSlotEmpty(int32_t p1, int slot) {
  PersonRecord* person = Person(p1);
  if (!person || slot < 0 || slot >= 23) return;
  StopPersonWeaponEmitters(p1, slot);
  int32_t* held = person->AttachedItems[slot];
  held[0] = held[1] = 0;
  if (!person->dead) ClearPersonWeaponModel(p1);
}

void PageScreenAction(int page, int32_t p2, bool setMenuState) {
  if (setMenuState) PageMenuState = 102;
  if (p2 != 0)
    PageScreen = page;
  else
    ClosePageScreen();
}

Step RunAction(LevelTrigger& t, int32_t self, int k) {
  const int32_t p1 = t.param1[k], p2 = t.param2[k], p3 = t.param3[k], p4 = t.param4[k];
  switch (t.actionCode[k]) {
    case 1:
      if (LevelTrigger* other = Trigger(p1)) {
        if (p2 != 0 && !TriggerConditionsHold(*other, nullptr)) break;
        if (p2 != 0 && !other->running) other->cursor = 0;
        other->running = Low(p2);
      }
      break;
    case 2:
      if (LevelTrigger* other = Trigger(p1)) {
        other->armed = Low(p2);
        other->entered = 0;
      }
      break;
    case 3:
      if (PersonRecord* person = Person(p1)) {
        person->sceneByte128 = Low(p2);
        person->SecondAnimState.Animation = -1;
        StartPersonAnimationDirect(p1, p3, 1.0f);
        person->animationEventFlags[0] = person->animationEventFlags[1] = 0;
      }
      break;
    case 4:
      if (Person(p1)) SetPersonAnimationIfPresent(p1, p2, 0, 0.2f, 2);
      break;
    case 5:
      if (NakModel* o = Object(p1)) {
        o->active = o->visible = Low(p2);
        setNakDraw(p1, p2 != 0);
        if (!o->destroyed && o->lightLinked) SetWorldLightEffect(o->linkedLight, o->visible ? 7 : 8);
      }
      break;
    case 6:
      if (NakModel* o = Object(p1)) o->animation = p2;
      break;
    case 7:
      SetWorldLightEffect(p1, Low(p2));  // out-of-range lights are ignored
      break;
    case 8:
      t.pauseStart = TriggerRealTimeSeconds();
      t.pauseLength = U(p2);
      break;
    case 9:
      if (EmitterAccess e{p1}) {
        if (p2 != 0)
          RestartEmitter(*e);
        else
          e->isFinished = 1;
        SetVoiceFromEmitter(*e, Low(p2));
      }
      break;
    case 10:
      if (LevelSoundPointRecord* sound = Row(LevelSoundPointRecords, p1)) SetLevelSound(*sound, Low(p2), false);
      break;
    case 11:
      if (LevelTrigger* other = Trigger(p1)) other->running = PercentRoll() < p2 ? 1 : 0;
      break;
    case 12:
      if (LevelTrigger* other = Trigger(p1)) other->armed = PercentRoll() < p2 ? 1 : 0;
      break;
    case 13:
      if (EmitterAccess e{p1}) {
        if (PercentRoll() < p2) {
          e->isOn = 1;
          e->isFinished = 0;
        } else {
          e->isFinished = 1;
        }
        SetVoiceFromEmitter(*e, e->isOn);
      }
      break;
    case 14:
      if (LevelSoundPointRecord* sound = Row(LevelSoundPointRecords, p1))
        SetLevelSound(*sound, PercentRoll() < p2 ? 1 : 0, true);
      break;
    case 17:
      ScreenFade.mode = 1;
      ScreenFade.colour = 0xFFFFFFFFu;
      ScreenFade.step = 0x04040404u;
      ScreenFade.direction = 1;
      break;
    case 18:
      if (LightBoltRecord* record = Row(LightBolts, p1)) record->SetU8(LightBoltRecord::kEnabled, Low(p2));
      break;
    case 19:
      CinematicMode = p2;
      break;
    case 21:
      SetLocalFlag(p1, p2);  // 0 <= P1 < 1024, else nothing
      break;
    case 22:
      SetGlobalFlag(p1, p2);  // 0 <= P1 < 2048, else nothing
      break;
    case 23:
      if (ZonePortalRecord* portal = Row(ZonePortalRecords, p1)) portal->SetU8(ZonePortalRecord::kOpen, p2 != 0);
      break;
    case 24:
      if (PersonRecord* person = Person(p1)) {
        int32_t squad = person->AttitudeToPlayer + p2;
        person->AttitudeToPlayer = squad < -3 ? -3 : (squad > 3 ? 3 : squad);
        SharePersonGroupValue(p1);
      }
      break;
    case 25: {
      PersonRecord* person = Person(p1);
      float waypoint[3];
      if (!person || !GetWaypointPosition(p2, waypoint)) break;
      if (person->group != 0 && person->groupLink != -1) break;
      person->ScriptedWalk = 0;
      if (GetPersonStance(p1) != 1) MovePersonToPoint(p1, waypoint, 1, Low(p3), 1);
      break;
    }
    case 26:
      return WalkToWaypoint(t, k, false);
    case 27:
      if (LevelTrigger* other = Trigger(p1)) {
        other->cursor = p2;
        if (p1 == self) return Step::Wait;
      }
      break;
    case 28:
      if (p1 == -1) return Step::Wait;
      if (PersonRecord* person = Person(p1)) {
        const int32_t a = person->FirstAnimState.Animation;
        if (!(a == p2 || IsBaseAnimation(a))) return Step::Wait;
      }
      break;
    case 29: {
      PersonRecord* person = Person(p1);
      float waypoint[3];
      if (!person || !GetWaypointPosition(p2, waypoint)) break;
      TurnPersonToPoint(p1, waypoint);
      if (p3 != 0) person->heading -= 3.1415927f;
      break;
    }
    case 30:
      if (PersonRecord* person = Person(p1)) {
        person->flag30 = Low(p3);
        if (p2 >= 0 && p2 <= 2) {
          person->AnimationBase = p2 * 128;
          SetPersonAnimationIfPresent(p1, p2 * 128, 1, 0.2f, 0);
        }
      }
      break;
    case 31:
      if (PersonRecord* person = Person(p1))
        if (!IsBaseAnimation(person->SecondAnimState.Animation)) return Step::Wait;
      break;
    case 34:
      return GoThroughPortal(p1);
    case 35:
      KillOrRevive(p1, p2);
      break;
    case 36:
      HeroControlBlocked = p2;
      if (p2 == 0) cv::noclip = 0;
      break;
    case 37:
      if (PersonRecord* person = Person(p1))
        for (int i = 0; i < 3; ++i) person->savedPosition[i] = person->position[i];
      break;
    case 38:
      if (Person(p1)) TryPersonSideStep(p1);
      break;
    case 39:
      if (PersonRecord* person = Person(p1))
        if (!person->dead)
          for (int i = 0; i < 3; ++i) person->position[i] = person->savedPosition[i];
      break;
    case 40:
    case 108:
      return Step::Wait;
    case 41:
      VolumeCameraActive = p2;
      break;
    case 42:
      if (Row(LevelVolumeRecords, p1)) VolumeCameraEye = p1;
      break;
    case 43:
      if (Row(LevelVolumeRecords, p1)) VolumeCameraTarget = p1;
      break;
    case 44:
      if (p1 >= 0 && p1 < kCameraPathCount) {
        CameraPathPaused = 0;
        CameraPathActive = p2;
        CameraPathIndex = p1;
        CancelActiveItemMode();
      }
      break;
    case 45:
      if (CameraPathPlaying()) return Step::Wait;
      break;
    case 46:
      if (NakModel* o = Object(p1)) {
        o->dynamic = Low(p2);
        o->dynamicRequest = p2;
        o->dynamicSince = static_cast<float>(SceneClock.load());
      }
      break;
    case 47:
      if (LevelVolumeRecord* volume = Row(LevelVolumeRecords, p1)) {
        volume->SetU8(LevelVolumeRecord::kDisabled, Low(p2));
        if (p2 != 0)
          propertyZoneEnable(p1);
        else
          propertyZoneDisable(p1);
      }
      break;
    case 48:
      if (PersonRecord* person = Person(p1)) person->BehaviourFlag48 = p2 == 0;
      break;
    case 49: {
      PersonRecord* a = Person(p1);
      PersonRecord* b = Person(p2);
      if (!a || !b || a->dead) break;
      a->sceneByte128 = 0;
      b->sceneByte128 = 1;
      b->hitPoints = a->hitPoints;
      b->heading = a->heading;
      break;
    }
    case 50:
      SetGroupRelation(p1, p2, p3);
      break;
    case 51:
      ScreenQuake.on = 1;
      ScreenQuake.start = static_cast<float>(SceneClock.load());
      ScreenQuake.duration = U(p1);
      ScreenQuake.power = p2;
      break;
    case 52:
      if (Object(p1)) StartNakModelMotion(p1, p2);
      break;
    case 53:
      if (Object(p1) && !NakModelAtPosition(p1, p2)) return Step::Wait;
      break;
    case 54:
      if (NakModel* o = Object(p1)) o->motionEnabled = Low(p2);
      break;
    case 55:
      if (Object(p1)) StartNakModelMotion(p1, -1);
      break;
    case 56:
      if (Object(p1) && !NakModelAtPosition(p1, -1)) return Step::Wait;
      break;
    case 57:
      PageScreenAction(1, p2, true);
      break;
    case 58:
      PageScreenAction(2, p2, true);
      break;
    case 59:
    case 134:
      t.waitForDialog = p3 == 0;
      if (t.actionCode[k] == 59) {
        DialogSpeakerOverride = -1;
        StartDialogTrig(p2, p1);
      } else {
        DialogSpeakerOverride = p2;
        StartDialogTrig(p1, p2);
      }
      t.cursor = k + 1;
      DialogOwnerTrigger = self;
      return Step::AdvanceStop;
    case 60:
      PageScreenAction(3, p2, false);
      break;
    case 61:
      if (PersonRecord* person = Person(p1))
        if (!(person->layer1Frame >= U(p2) || person->layer2Frame >= U(p2))) return Step::Wait;
      break;
    case 62: {
      PersonRecord* person = Person(p1);
      WorldItemRecord* item = Row(WorldItemRecords, p2);
      if (!person || !item) break;
      item->taken = 1;
      person->AttachedItems[2][0] = item->I32(WorldItemRecord::kToolId);
      person->AttachedItems[2][1] = 1;
      break;
    }
    case 63:
      if (WorldItemRecord* item = Row(WorldItemRecords, p1)) {
        const uint8_t disabled = item->U8(WorldItemRecord::kNoTool);
        if (p2 == 1 && disabled) {
          const float scale[3] = {1.0f, 1.0f, 1.0f};
          CreateToolItemBody(p1, scale);
        } else if (p2 == 0 && !disabled) {
          ReleaseToolItemBody(p1);
        }
        item->SetU8(WorldItemRecord::kNoTool, p2 == 0);
      }
      break;
    case 64:
      PageScreenAction(4, p2, false);
      break;
    case 65:
      ShowLevelHelpText(p1);
      break;
    case 67:
      if (DialogOwnerTrigger == p1) {
        MusicFade.StartFade(1, 0.1f);
        DialogPlaying = 0;
        if (SoundVoice* voice = GetSoundVoice(DialogVoice)) {
          StopVoice(DialogVoice);
          voice->Released = 1;
        }
      }
      break;
    case 69: {
      const int32_t path = CameraPathIndex;
      if (path >= 0 && path < kCameraPathCount) CameraPaths[path].playbackTime = U(p2);
      break;
    }
    case 70:
      if (CameraPathPlaying() && CameraPaths[CameraPathIndex.load()].playbackTime < U(p2)) return Step::Wait;
      break;
    case 71:
      CameraPathPaused = Low(p2);
      break;
    case 72:
    case 73: {
      const bool toBlack = t.actionCode[k] == 72;
      t.waitForFade = Low(p2);
      ScreenFade.mode = 2;
      ScreenFade.colour = toBlack ? 0xFFFFFFFFu : 0u;
      ScreenFade.step = toBlack ? 0x04040404u : 0x06060606u;
      ScreenFade.direction = toBlack ? 1 : 0;
      if (t.waitForFade) {
        t.fadeTarget = toBlack ? 0 : -1;
        return Step::AdvanceStop;
      }
      break;
    }
    case 74:
      HandSlotEmpty(p1, 2);
      break;
    case 75:
      HandSlotEmpty(p1, 4);
      break;
    case 76:
      if (t.occupied) return Step::Wait;
      break;
    case 77:
      EndBenchmark();
      return Step::EndRunner;
    case 78:
    case 79: {
      PersonRecord* hero = Person(1);
      if (!Person(p1) || !hero) break;
      hero->AnimationBase = 128;
      hero->WeaponAmmo = 10000;
      hero->Running = 1;
      if (t.actionCode[k] == 78 || EngineRand() / 32767.0f > 0.5f)
        TryPersonStepAside(1, 1);
      else
        TryPersonStepBack(1);
      break;
    }
    case 80: {
      PersonRecord* b = Person(p2);
      if (Person(p1) && b) TurnPersonToPoint(p1, b->position);
      break;
    }
    case 81:
      StartPlayVideo("video/intro1.avi");
      return Step::AdvanceStop;
    case 82:
      StartPlayVideo("video/intro2.avi");
      return Step::AdvanceStop;
    case 83:
      if (PersonRecord* person = Person(p1)) {
        person->timedFlag = 1;
        person->timedStart = static_cast<float>(SceneClock.load());
        person->timedDuration = U(p2);
      }
      break;
    case 84:
      if (PersonRecord* person = Person(p1)) {
        const int32_t base = person->AnimationBase;
        if (p2 != 0) {
          if (SetPersonAnimationIfPresent(p1, base + p3, 1, 0.5f, 2)) person->ScriptedPose = 1;
        } else if (SetPersonAnimationIfPresent(p1, base, 1, 0.5f, 2)) {
          person->ScriptedPose = 0;
        }
      }
      break;
    case 85:
      if (PersonRecord* person = Person(p1)) {
        if (p2 < 0 || p2 >= 128) break;
        // A paused instance is not drawn (its owner no longer shows it).
        if (EmitterAccess e{person->attachedEmitters[p2]}) e->ownerShows = Low(p3) ? 0 : 1;
      }
      break;
    case 86:
      if (MapMaterial* material = MainMapMaterial(p1)) {
        material->scrollU = U(p2) / 1000.0f;
        material->scrollV = U(p3) / 1000.0f;
      }
      break;
    case 87: {
      PersonRecord* person = Person(p1);
      float waypoint[3];
      if (!person || !GetWaypointPosition(p2, waypoint)) break;
      person->ScriptedWalk = 0;
      person->Running = 1;
      if (SetPersonAnimation(p1, 128, 1, 0.2f, 2, 0, 0)) person->AnimationBase = 128;
      if (GetPersonStance(p1) == 0) MovePersonToPoint(p1, waypoint, 1, Low(p3), 1);
      break;
    }
    case 88:
      return WalkToWaypoint(t, k, true);
    case 89:
      if (PersonRecord* person = Person(p1)) person->behaviourFlag89 = Low(p2);
      break;
    case 90:
      if (PersonRecord* person = Person(p1)) {
        person->zoneFlag = Low(p2);
        for (int i = 0; i < 3; ++i) person->zoneCentre[i] = person->position[i];
        person->zoneRadius = 200.0f;
      }
      break;
    case 91:
    case 92: {
      PersonRecord* person = Person(p1);
      if (!person || !Trigger(p2)) break;
      const int link = t.actionCode[k] == 91 ? 0 : 1;
      person->linkedTrigger[link] = p2;
      person->linkedTriggerDistance[link] = U(p3) * 100.0f;
      person->linkedTriggerFlag[link] = 1;
      break;
    }
    case 93:
      if (PersonRecord* person = Person(p1)) {
        person->Running = p2 == 0;
        person->BehaviourFlag48 = person->Running;
      }
      break;
    case 94:
      if (NakModel* o = Object(p1)) {
        o->hitPoints = U(p2);
        if (o->hitPoints <= 0.0f) DamageNakModel(p1, 0.0f, false, 0.0f);
      }
      break;
    case 95:
      if (PersonRecord* person = Person(p1)) person->walkDoneFlag95 = Low(p2);
      break;
    case 96:
      StartTriggerTimer(p2, p1, static_cast<uint32_t>(p3), false);
      break;
    case 97:
      StartTriggerTimer(p2, p1, static_cast<uint32_t>(p3), true);
      break;
    case 99:
      HeroEquipmentNumber = p1;
      if (p1 != LoadedHeroEquipmentNumber) HeroItemModeEnergy[0] = HeroItemModeEnergy[1] = 100.0f;
      break;
    case 101:
      if (NakModel* o = Object(p1)) {
        o->scrollSpeedU[0] = U(p2) / 1000.0f;
        o->scrollSpeedV[0] = U(p3) / 1000.0f;
      }
      break;
    case 102:
      CutsceneSkip.armed = 1;
      CutsceneSkip.ownerTrigger = self;
      CutsceneSkip.targetTrigger = p1;
      CutsceneSkip.targetSlot = p2;
      // A target slot outside 0..31 would set the target's cursor outside its list.
      if (!Trigger(p1) || p2 < 0 || p2 >= kTriggerSlots) CutsceneSkip.armed = 0;
      break;
    case 104:
      if (LevelTrigger* other = Trigger(p1)) {
        const float hero[3] = {MainHeroCameraPos.x.load(), MainHeroCameraPos.y.load() + 10.0f,
                               MainHeroCameraPos.z.load()};
        if (PointInTriggerZone(CameraState.eye, *other) || PointInTriggerZone(hero, *other)) return Step::Wait;
      }
      break;
    case 105:
      if (LevelTrigger* other = Trigger(p1)) {
        NakModel* found = nullptr;
        for (int32_t o = 0; Object(o); ++o) {
          NakModel* row = Object(o);
          if (row->active && row->modelReady && row->visible && !row->removed && row->type == p2 &&
              PointInTriggerZone(row->worldPosition(), *other)) {
            found = row;
            break;
          }
        }
        if (!found) return Step::Wait;
        if (p3 != 0) found->active = found->visible = 0;
      }
      break;
    case 106:
      AddNote(p1, 0, 1);
      break;
    case 112:
      if (NakModel* o = Object(p1))
        if (ModelRecord* m = GetModel(o->model))
          if (p2 >= 0 && p2 < 64 && static_cast<size_t>(p2) < m->boxes.size()) m->boxes[p2].enabled = Low(p3);
      break;
    case 115:
      PlayNumberedVideo(p1);
      return Step::AdvanceStop;
    case 116:
      if (PersonRecord* person = Person(p1)) person->secondBehaviourFlag = person->behaviourFlag89 = p2 != 0;
      break;
    case 117: {
      PersonRecord* a = Person(p1);
      if (!a) break;
      if (p3 == 0) {
        a->TargetPerson = -1;
      } else if (PersonRecord* b = Person(p2)) {
        a->TargetPerson = p2;
        a->behaviourFlag89 = b->behaviourFlag89 = 1;
      }
      break;
    }
    case 118:
      if (t.scriptFile[0]) {
        char name[32];
        std::snprintf(name, sizeof(name), "triggerScript%d", self);
        ActivateScriptObject(name, 1);
      }
      break;
    case 119: {
      PersonRecord* person = Person(p1);
      float waypoint[3];
      if (person && GetWaypointPosition(p2, waypoint))
        for (int i = 0; i < 3; ++i) person->position[i] = waypoint[i];
      break;
    }
    case 120:
      FovOverride = U(p1);
      FovOverrideOn = p1 != 0;
      break;
    case 121:
      if (PersonRecord* person = Person(p1)) person->scriptValue121 = p2;
      break;
    case 122:
      if (PersonRecord* person = Person(p1)) {
        if (p2 == -1) {
          person->attackPerson = 0;
        } else if (Person(p2)) {
          person->attackPerson = 1;
          person->attackPersonTarget = p2;
        }
      }
      break;
    case 123:
      if (PersonRecord* person = Person(p1)) {
        if (p2 == -1) {
          person->attackObject = 0;
        } else if (Object(p2)) {
          person->flag128 = 0;
          person->attackObject = 1;
          person->attackObjectTarget = p2;
        }
      }
      break;
    case 124:
      if (Person(p1)) MovePersonToWaypoint(p1, p2, U(p3) * 0.1f, Low(p4), 1.0f, 1.0f);
      break;
    case 125:
      if (PersonRecord* person = Person(p1)) {
        if (PersonMoveToWaypointDone(p1, false) == 0) return Step::Wait;
        person->flag125 = 0;
      }
      break;
    case 126:
      if (PersonRecord* person = Person(p1)) {
        const int32_t base = person->AnimationBase;
        if (person->SecondAnimState.Animation == base + 124 || person->SecondAnimState.Animation == base + 125) return Step::Wait;
        if (base == 0) {
          if (!SetPersonAnimationIfPresent(p1, p2, 0, 0.2f, 2) && p2 < 128)
            SetPersonAnimationIfPresent(p1, p2 + 128, 0, 0.2f, 2);
        } else if (base == 128 || base == 256) {
          SetPersonAnimationIfPresent(p1, p2 + base, 0, 0.2f, 2);
        }
        person->moveTarget[0] = 0.0f;
        person->moveTarget[1] = 1e8f;
        person->moveTarget[2] = 0.0f;
        person->ScriptedWalk = 1;
      }
      break;
    case 127:
      if (PersonRecord* person = Person(p1)) person->ScriptedWalk = p2 == 0;
      break;
    case 128:
      if (PersonRecord* person = Person(p1)) {
        person->attackObject = 0;
        person->flag128 = Low(p2);
      }
      break;
    case 129:
      if (PersonRecord* person = Person(p1)) person->flag129 = Low(p2);
      break;
    case 130:
      if (Person(p1) && Person(p2)) SwapPersonSlots(p1, p2);
      break;
    case 131:
      if (PersonRecord* person = Person(p1)) {
        if (p2 == -1)
          person->boundObject = -1;
        else if (Object(p2))
          person->boundObject = p2;
      }
      break;
    case 132:
      if (PersonRecord* person = Person(p1)) {
        person->hitPoints = U(p2);
        person->scriptValue132 = p3;
      }
      break;
    case 133:
      if (NakModel* o = Object(p1))
        if (p2 == -1 || Object(p2)) o->rideOn = p2;
      break;
    case 135:
      if (PersonRecord* person = Person(p1)) person->flag135 = Low(p2);
      break;
    case 136:
      if (PersonRecord* person = Person(p1)) {
        person->animationBaseOverride = p2 != 0;
        person->animationBaseOverrideValue = p2;
        person->AnimationBase = p2;
      }
      break;
    case 137:
      if (Person(p1) && FindPersonItemSlot(p1, p2) < 0) return Step::Wait;
      break;
    case 138:
      SetLightsEffectInVolume(p1, int8_t(Low(p2)));
      break;
    default:  // empty slots and the codes without an effect
      break;
  }
  return Step::Advance;
}

}  // namespace

void RunTriggerActions() {
  for (size_t index = 0; index < TriggerTable.size(); ++index) {
    LevelTrigger& t = TriggerTable[index];
    if (!t.running || t.disabled) continue;
    if (t.waitForDialog) {
      if (DialogPlaying) continue;
      t.waitForDialog = 0;
    }
    if (t.waitForFade) {
      if (ScreenFade.colour != static_cast<uint32_t>(t.fadeTarget) && ScreenFade.mode != 0 && !cv::deffered) continue;
      t.waitForFade = 0;
    }
    if (t.pauseLength != 0.0f) {
      if (TriggerRealTimeSeconds() - t.pauseStart < t.pauseLength) continue;
      t.pauseLength = 0.0f;
    }
    if (t.cursor >= kTriggerSlots) {
      t.running = 0;
      continue;
    }
    for (;;) {
      if (t.pauseLength != 0.0f || !t.running) {
        if (t.cursor >= kTriggerSlots) t.running = 0;
        break;
      }
      // A cursor outside the list (set by a jump or a script) ends the list
      // instead of reading past it.
      if (t.cursor < 0 || t.cursor >= kTriggerSlots) {
        t.running = 0;
        break;
      }
      const int k = t.cursor;
      const int32_t code = t.actionCode[k];
      if (t.pauseAfter[k] != 0) {
        t.pauseStart = TriggerRealTimeSeconds();
        t.pauseLength = t.pauseAfter[k] >= 1000 ? static_cast<float>(t.pauseAfter[k] - 1000) * 0.1f
                                                : static_cast<float>(t.pauseAfter[k]);
      }
      const Step step = (code >= kTriggerActionFirst && code <= kTriggerActionLast)
                            ? RunAction(t, static_cast<int32_t>(index), k)
                            : Step::Advance;
      if (step == Step::EndRunner) return;
      if (step == Step::Wait) break;
      t.cursor = k + 1;
      if (step == Step::AdvanceStop) break;
    }
  }
}
