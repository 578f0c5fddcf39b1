/*
 * Runs the action lists of level triggers. RunTriggerActions goes through TriggerTable, checks
 * what a running trigger waits for, then runs its slots from the cursor on; RunAction finds the
 * handler for a slot's code, and the Step it returns decides whether the cursor moves and whether
 * the loop goes on. Handlers work on persons, objects, sounds and records through lookups that
 * give null for a bad index, or write the global state defined at the top, such as ScreenFade and
 * the camera path. Work owned by other modules goes through Hooks, where an unset hook is skipped.
 */
#include "world/TriggerActions.h"

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/ConsoleVars.h"
#include "base/files/FileSystem.h"
#include "core/LevelRequest.h"
#include "base/math/MathUtilRandom.h"
#include "core/LoopState.h"
#include "core/ActionKeys.h"
#include "persons/models/ModelTable.h"
#include "persons/animation/Skeleton.h"
#include "persons/PersonControl.h"
#include "persons/PersonTable.h"
#include "platform/win32/process.h"
#include "device/FrameClock.h"
#include "effects/particles/EmitterInstances.h"
#include "device/video/Video.h"
#include "sound/SoundEmitters.h"
#include "sound/VoiceTable.h"
#include "device/CameraState.h"
#include "world/LevelMapFile.h"
#include "world/LevelTrigger.h"
#include "world/NakModel.h"
#include "world/NakModelMotion.h"
#include "world/SceneRecords.h"

// The clock is a variable, so another millisecond source can be put in its place. Pauses count on
// it and not on SceneClock.
TriggerRealTimeSource TriggerRealTimeNow = [] { return static_cast<uint32_t>(timeGetTime()); };

ScreenFadeState ScreenFade;
// Each of these values is atomic by itself, but the group is not written as one unit, so a reader
// can meet a new active value with the old index.
std::atomic<int32_t> CameraPathActive{0};
std::atomic<int32_t> CameraPathIndex{0};
std::atomic<uint8_t> CameraPathPaused{0};
std::atomic<int32_t> VolumeCameraActive{0};
// Eye and target hold indices into LevelVolumeRecords; the handlers below store an index only
// after finding its row.
std::atomic<int32_t> VolumeCameraEye{0};
std::atomic<int32_t> VolumeCameraTarget{0};
std::atomic<int32_t> CinematicMode{0};
CutsceneSkipState CutsceneSkip;
ScreenQuakeState ScreenQuake;
// Counts only while FovOverrideOn is set; code 120 writes both.
float FovOverride = 0.0f;
uint8_t FovOverrideOn = 0;
std::atomic<int32_t> HeroControlBlocked{0};
MainHeroCameraPosition MainHeroCameraPos;
// Raised when a portal has successfully requested another level.
std::atomic<int32_t> FrameAbortRequested{0};
char PendingPortalTargetName[256] = {};
int32_t HeroEquipmentNumber = 0;
// Code 99 compares its number with this one to decide on a refill, but does not write it.
int32_t LoadedHeroEquipmentNumber = 0;
std::atomic<uint8_t> BenchmarkFinished{0};

// A path without keys counts as not playing, so codes 45 and 70 do not wait on it. The pause flag
// is not looked at: a paused path still plays in this sense.
bool CameraPathPlaying() {
  // One read into a local, so the range check and the table access use the same index even if it
  // changes meanwhile.
  const int32_t path = CameraPathIndex;
  return CameraPathActive != 0 && path >= 0 && path < kCameraPathCount && CameraPaths[path].keyCount > 0;
}

// Turns milliseconds into seconds: 2500 gives 2.5.
float TriggerRealTimeSeconds() { return static_cast<float>(TriggerRealTimeNow() * 0.001); }


namespace {

TriggerActionHooks Hooks;

// What the runner does after a slot. Advance moves the cursor and runs the next slot in the same
// call; Wait keeps the cursor, so the same slot runs again later; AdvanceStop moves the cursor but
// leaves the trigger until the next call; EndRunner leaves RunTriggerActions at once, with the
// cursor unmoved and the later triggers not run.
enum class Step { Advance, Wait, AdvanceStop, EndRunner };

// A parameter converted to float as an unsigned 32-bit number.
float U(int32_t v) { return static_cast<float>(static_cast<uint32_t>(v)); }
// Keeps the lowest eight bits: 256 becomes 0 and -1 becomes 255.
uint8_t Low(int32_t v) { return static_cast<uint8_t>(v & 0xFF); }

// Person P: a table slot below the person count whose record is not excluded.
PersonRecord* Person(int32_t p) {
  // An excluded person looks like a missing one to the handlers, and the waiting ones then advance
  // instead of holding the trigger for ever.
  PersonRecord* person = GetPersonRecord(p);
  return person && !person->excluded ? person : nullptr;
}

NakModel* Object(int32_t o) { return GetNakModel(o); }

// Looks in map slot 0 alone, so the index cannot reach another map's materials.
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

// The three animation sets start at multiples of 128, and the first number of each is its base
// animation.
bool IsBaseAnimation(int32_t animation) { return animation == 0 || animation == 128 || animation == 256; }

// Does nothing for an emitter without sound or without a voice. Since soundFlag is nonzero past
// the first test, a voice that does not loop is marked to rewind both when switched on and when
// switched off.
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
  // The particles are reset in place, so their number stays the same; liveCount has to drop to 0
  // with them.
  for (Particle& particle : e.particles) particle = Particle();
  e.liveCount = 0;
}

// The record's flag is set even when there is no voice. With restartUnlessLooping a one-shot voice
// is marked to rewind and nothing is stopped here; without it, switching off stops the voice at
// once.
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
  // With no person or no waypoint there is nothing to wait for, so the list goes on.
  if (!person || !GetWaypointPosition(t.param2[k], waypoint)) return Step::Advance;
  // Code 95 sets this flag to break off the wait. It is not cleared here, so further walks of this
  // person are passed over while it stays set.
  if (person->walkDoneFlag95) return Step::Advance;
  // Arrival means less than 50 units in three dimensions, so height counts too. Offsets of 30 and
  // 40 make exactly 50, which is not there yet.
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
  // Persons in this state keep a move order they already have. The comparison is exact, so a
  // waypoint that shifts even slightly counts as a new target.
  const bool special = person->secondBehaviourFlag || person->stance != 0;
  const bool targetIsWaypoint = person->moveTarget[0] == waypoint[0] && person->moveTarget[1] == waypoint[1] &&
                                person->moveTarget[2] == waypoint[2];
  if (special && targetIsWaypoint) return Step::Wait;
  person->ScriptedWalk = 0;
  if (run && person->AnimationBase != 128) person->AnimationBase = 128;
  // The move is ordered only once the second animation has reached the base. When a runner's base
  // has just gone from 0 to 128, a second animation of 0 no longer matches, and the order has to
  // wait for a later call. A person who fails these tests still holds the trigger on this slot.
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
  // Cleared before anything else, so a name left from an earlier portal cannot be used for this
  // one.
  PendingPortalTargetName[0] = 0;
  const std::string levelFile(portal->Text(ZonePortalRecord::kName), portal->TextLength(ZonePortalRecord::kName, 263));
  char wanted[512];
  // The normalized path is compared with the current level, so a portal into the same level
  // requests no load and the list simply goes on. The tests run in order: a load is requested only
  // for a valid, different path.
  if (NormalizeConfinedPath(levelFile.c_str(), wanted, sizeof(wanted)) && std::strcmp(wanted, CurrentLevelName) != 0 &&
      RequestLevelLoad(levelFile.c_str(), 0)) {
    // The level is about to change, so the frame is asked to stop and EndRunner keeps the
    // remaining triggers from acting on the old one.
    FrameAbortRequested = 1;
    return Step::EndRunner;
  }
  return Step::Advance;
}

// Code 35: kill (p2 == 0) or revive.
void KillOrRevive(int32_t p1, int32_t p2) {
  PersonRecord* person = Person(p1);
  if (!person) return;
  // Reviving restores full hit points only; items dropped at death are not given back here.
  if (p2 != 0) {
    person->dead = 0;
    person->hitPoints = person->maxHitPoints;
    return;
  }
  person->dead = 1;
  DropPersonItem(p1, 2);
  DropPersonItem(p1, 4);
  // The difference of two rolls lies between -32767 and 32767, so the result runs from -1 to 1
  // with small values more likely: 32767 - 0 gives 0.5 * 2 = 1. The vector is not normalized.
  const float dx = static_cast<float>(EngineRand() - EngineRand()) / 65534.0f * 2.0f;
  const float dz = static_cast<float>(EngineRand() - EngineRand()) / 65534.0f * 2.0f;
  const float direction[3] = {dx, 0.0f, dz};
  const float* at = person->position;
  // The push acts 100 units above the person's position, not at the position itself.
  const float point[3] = {at[0], at[1] + 100.0f, at[2]};
  ApplyPersonImpulse(p1, direction, 500.0f, point);
  person->hitPoints = 0.0f;
  // The hook comes last, so it finds the person already dead and at 0 hit points.
  if (Hooks.personDied) Hooks.personDied(p1);
}

void WriteLines(const char* path, const std::vector<std::string>& lines) {
  FILE* file = std::fopen(path, "wt");
  // A file that cannot be opened is left out without a message, and the caller goes on with the
  // next one.
  if (!file) return;
  for (const std::string& line : lines) std::fprintf(file, "%s\n", line.c_str());
  std::fclose(file);
}

// The text is cut to 63 characters. "Average Fps:%4.0f" with 59.6 gives "Average Fps:  60".
std::string Format(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), format, value);
  return buffer;
}

// Code 77: copy the benchmark results, write the result files in benchmark
// mode, stop the triggers and return to the menu.
void EndBenchmark() {
  // The results are copied whether or not benchmark mode is on; only the files depend on the mode.
  BenchmarkResultAverage = AverageFps;
  BenchmarkResultMin = MinFps;
  BenchmarkResultMax = MaxFps;
  if (BenchmarkMode) {
    // The result is ignored, as the folder may be there from an earlier run.
    mkdir("benchmark", 0755);
    std::string level = CurrentLevelName;
    // Strips the folders and everything from the first dot on: "levels/test.one.map" becomes
    // "test".
    const size_t slash = level.find_last_of("/\\");
    if (slash != std::string::npos) level = level.substr(slash + 1);
    const size_t dot = level.find('.');
    if (dot != std::string::npos) level = level.substr(0, dot);
    WriteLines("benchmark/BenchmarkResults.txt",
               {level, "Benchmark Results:", Format("Average Fps:%4.0f", BenchmarkResultAverage),
                Format("Minimum Fps:%4.0f", BenchmarkResultMin), Format("Maximum Fps:%4.0f", BenchmarkResultMax)});
    // The three lists grow together, so line n of each file belongs to the same sample.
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
  if (Hooks.resetMenu) Hooks.resetMenu();
  SetAllSoundsVolume(-10000);
  // Set between the two hooks: resetMenu cannot overwrite it, and showMainMenu already sees the
  // new state.
  MenuState = 6;
  if (Hooks.showMainMenu) Hooks.showMainMenu();
}

// Slots 0 to 22 are accepted. The weapon emitters are stopped before the entry is zeroed, so the
// hook can still see what was held. A dead person's weapon model is left alone.
void HandSlotEmpty(int32_t p1, int slot) {
  PersonRecord* person = Person(p1);
  if (!person || slot < 0 || slot >= 23) return;
  if (Hooks.stopPersonWeaponEmitters) Hooks.stopPersonWeaponEmitters(p1, slot);
  int32_t* held = person->AttachedItems[slot];
  held[0] = held[1] = 0;
  if (!person->dead) ClearPersonWeaponModel(p1);
}

// A nonzero P2 puts up the page and 0 closes the screen. The menu state hook, used for pages 1 and
// 2, is called in both cases.
void PageScreenAction(int page, int32_t p2, bool setMenuState) {
  if (setMenuState && Hooks.setPageMenuState) Hooks.setPageMenuState(102);
  if (p2 != 0)
    PageScreen = page;
  else if (Hooks.closePageScreen)
    Hooks.closePageScreen();
}

// One action slot as it runs: its trigger, the trigger's index, the slot's
// index in the list and its four parameters.
struct ActionSlot {
  // Refers to the row in TriggerTable, so a handler can set the trigger's waits and cursor, but
  // must not resize the table while it runs. The parameters are copies.
  LevelTrigger& t;
  int32_t self;
  int k;
  int32_t p1, p2, p3, p4;
};

using ActionHandler = Step (*)(const ActionSlot&);

// Starting needs the other trigger's conditions to hold; stopping does not. The cursor goes back
// to 0 only if the trigger was not running, so starting it twice does not restart its list. A
// trigger further down the table can act in the same call, an earlier one only in the next.
Step SetTriggerRunning(const ActionSlot& s) {
  if (LevelTrigger* other = Trigger(s.p1)) {
    if (s.p2 != 0 && !TriggerConditionsHold(*other, nullptr)) return Step::Advance;
    if (s.p2 != 0 && !other->running) other->cursor = 0;
    other->running = Low(s.p2);
  }
  return Step::Advance;
}

// The entered mark is cleared on disarming as well, so the trigger begins afresh when armed again.
Step ArmTrigger(const ActionSlot& s) {
  if (LevelTrigger* other = Trigger(s.p1)) {
    other->armed = Low(s.p2);
    other->entered = 0;
  }
  return Step::Advance;
}

Step EnablePersonAndStartAnimation(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1)) {
    person->sceneByte128 = Low(s.p2);
    // -1 is none of the base animations, so code 31 keeps waiting while it stands here.
    person->SecondAnimState.Animation = -1;
    PlayPersonTimedAnimation(s.p1, s.p3, 1.0f);
    person->animationEventFlags[0] = person->animationEventFlags[1] = 0;
  }
  return Step::Advance;
}

Step PlayPersonAnimation(const ActionSlot& s) {
  if (Person(s.p1)) SetPersonAnimationIfPresent(s.p1, s.p2, 0, 0.2f, 2);
  return Step::Advance;
}

Step SetLevelObjectVisible(const ActionSlot& s) {
  if (NakModel* o = Object(s.p1)) {
    o->active = o->visible = Low(s.p2);
    if (Hooks.setNakDraw) Hooks.setNakDraw(s.p1, s.p2 != 0);
    // The linked light follows the object, with effect 7 when shown and 8 when hidden. A destroyed
    // object no longer changes its light.
    if (!o->destroyed && o->lightLinked) SetWorldLightEffect(o->linkedLight, o->visible ? 7 : 8);
  }
  return Step::Advance;
}

Step SetLevelObjectAnimation(const ActionSlot& s) {
  if (NakModel* o = Object(s.p1)) o->animation = s.p2;
  return Step::Advance;
}

Step SetLevelLightEffect(const ActionSlot& s) {
  SetWorldLightEffect(s.p1, Low(s.p2));  // out-of-range lights are ignored
  return Step::Advance;
}

// The handler only records the pause; the runner sees the nonzero length before the next slot and
// stops there. It replaces the slot's own pauseAfter, which was set just before. P2 is in whole
// seconds and read as unsigned, so -1 means about 4.29 billion seconds.
Step PauseTrigger(const ActionSlot& s) {
  s.t.pauseStart = TriggerRealTimeSeconds();
  s.t.pauseLength = U(s.p2);
  return Step::Advance;
}

// Switching on restarts the emitter from nothing, while switching off only marks it finished and
// leaves its particles and isOn untouched.
Step SwitchEmitter(const ActionSlot& s) {
  if (EmitterAccess e{s.p1}) {
    if (s.p2 != 0)
      RestartEmitter(*e);
    else
      e->isFinished = 1;
    SetVoiceFromEmitter(*e, Low(s.p2));
  }
  return Step::Advance;
}

Step SwitchLevelSound(const ActionSlot& s) {
  if (LevelSoundPointRecord* sound = Row(LevelSoundPointRecords, s.p1)) SetLevelSound(*sound, Low(s.p2), false);
  return Step::Advance;
}

// Unlike code 1, this neither tests the other trigger's conditions nor resets its cursor, so the
// list goes on from where it stood. A failed roll stops a trigger that was running.
Step RunTriggerByChance(const ActionSlot& s) {
  if (LevelTrigger* other = Trigger(s.p1)) other->running = PercentRoll() < s.p2 ? 1 : 0;
  return Step::Advance;
}

// Leaves the entered mark as it is, which code 2 clears.
Step ArmTriggerByChance(const ActionSlot& s) {
  if (LevelTrigger* other = Trigger(s.p1)) other->armed = PercentRoll() < s.p2 ? 1 : 0;
  return Step::Advance;
}

Step SwitchEmitterByChance(const ActionSlot& s) {
  if (EmitterAccess e{s.p1}) {
    if (PercentRoll() < s.p2) {
      // No RestartEmitter here: particles already in the air stay when the roll succeeds.
      e->isOn = 1;
      e->isFinished = 0;
    } else {
      e->isFinished = 1;
    }
    SetVoiceFromEmitter(*e, e->isOn);
  }
  return Step::Advance;
}

Step SwitchLevelSoundByChance(const ActionSlot& s) {
  if (LevelSoundPointRecord* sound = Row(LevelSoundPointRecords, s.p1))
    SetLevelSound(*sound, PercentRoll() < s.p2 ? 1 : 0, true);
  return Step::Advance;
}

// Sets no waitForFade, so the trigger goes on without waiting for the flash to end.
Step WhiteFlash(const ActionSlot& s) {
  ScreenFade.mode = 1;
  ScreenFade.colour = 0xFFFFFFFFu;
  ScreenFade.step = 0x04040404u;
  ScreenFade.direction = 1;
  return Step::Advance;
}

Step EnableAnimatedRecord(const ActionSlot& s) {
  if (LightBoltRecord* record = Row(LightBolts, s.p1)) record->SetU8(LightBoltRecord::kEnabled, Low(s.p2));
  return Step::Advance;
}

Step SetCinematicMode(const ActionSlot& s) {
  CinematicMode = s.p2;
  return Step::Advance;
}

Step SetLocalGameVariable(const ActionSlot& s) {
  SetLocalFlag(s.p1, s.p2);  // 0 <= P1 < 1024, else nothing
  return Step::Advance;
}

Step SetGlobalGameVariable(const ActionSlot& s) {
  SetGlobalFlag(s.p1, s.p2);  // 0 <= P1 < 2048, else nothing
  return Step::Advance;
}

Step OpenZonePortal(const ActionSlot& s) {
  if (ZonePortalRecord* portal = Row(ZonePortalRecords, s.p1)) portal->SetU8(ZonePortalRecord::kOpen, s.p2 != 0);
  return Step::Advance;
}

// The sum is held within -3 to 3: 2 plus 5 gives 3. The group is told after the limit is applied,
// so it shares the limited value.
Step ChangeSquadValue(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1)) {
    int32_t squad = person->AttitudeToPlayer + s.p2;
    person->AttitudeToPlayer = squad < -3 ? -3 : (squad > 3 ? 3 : squad);
    SharePersonGroupValue(s.p1);
  }
  return Step::Advance;
}

// Gives the order and goes on without waiting; code 26 is the waiting form. Persons linked into a
// group are left out, and ScriptedWalk is cleared even if the stance then prevents the move.
Step SendPersonToWaypoint(const ActionSlot& s) {
  PersonRecord* person = Person(s.p1);
  float waypoint[3];
  if (!person || !GetWaypointPosition(s.p2, waypoint)) return Step::Advance;
  if (person->group != 0 && person->groupLink != -1) return Step::Advance;
  person->ScriptedWalk = 0;
  if (GetPersonStance(s.p1) != 1) MovePersonToPoint(s.p1, waypoint, 1, Low(s.p3), 1);
  return Step::Advance;
}

Step WalkToWaypointAndWait(const ActionSlot& s) {
  return WalkToWaypoint(s.t, s.k, false);
}

// For its own trigger this returns Wait, or the runner would overwrite the new cursor: a jump from
// slot 5 to 2 would end up at 6. It also keeps a backward jump from looping for ever within one
// call. The target is not checked here; the runner ends a list whose cursor lies outside it.
Step JumpTriggerCursor(const ActionSlot& s) {
  if (LevelTrigger* other = Trigger(s.p1)) {
    other->cursor = s.p2;
    if (s.p1 == s.self) return Step::Wait;
  }
  return Step::Advance;
}

Step WaitForPersonAnimation(const ActionSlot& s) {
  // A P1 of -1 holds the trigger here without any condition.
  if (s.p1 == -1) return Step::Wait;
  if (PersonRecord* person = Person(s.p1)) {
    const int32_t a = person->FirstAnimState.Animation;
    // A base animation ends the wait too, so a person already back at rest does not block the
    // list.
    if (!(a == s.p2 || IsBaseAnimation(a))) return Step::Wait;
  }
  return Step::Advance;
}

Step TurnPersonToWaypoint(const ActionSlot& s) {
  PersonRecord* person = Person(s.p1);
  float waypoint[3];
  if (!person || !GetWaypointPosition(s.p2, waypoint)) return Step::Advance;
  TurnPersonToPoint(s.p1, waypoint);
  // Half a turn from the heading just set, so the person has its back to the waypoint.
  if (s.p3 != 0) person->heading -= 3.1415927f;
  return Step::Advance;
}

// P2 picks the set: 0, 1 and 2 give the bases 0, 128 and 256. Other values change only flag30.
Step SetPersonAnimationBase(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1)) {
    person->flag30 = Low(s.p3);
    if (s.p2 >= 0 && s.p2 <= 2) {
      person->AnimationBase = s.p2 * 128;
      SetPersonAnimationIfPresent(s.p1, s.p2 * 128, 1, 0.2f, 0);
    }
  }
  return Step::Advance;
}

Step WaitForPersonSecondAnimation(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1))
    if (!IsBaseAnimation(person->SecondAnimState.Animation)) return Step::Wait;
  return Step::Advance;
}

Step EnterZonePortal(const ActionSlot& s) {
  return GoThroughPortal(s.p1);
}

Step KillOrRevivePerson(const ActionSlot& s) {
  KillOrRevive(s.p1, s.p2);
  return Step::Advance;
}

Step BlockHeroControl(const ActionSlot& s) {
  HeroControlBlocked = s.p2;
  // Giving control back also turns noclip off.
  if (s.p2 == 0) cv::noclip = 0;
  return Step::Advance;
}

// Code 39 brings the person back here. There is one saved position per person, so a second save
// replaces the first.
Step SavePersonPosition(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1))
    for (int i = 0; i < 3; ++i) person->savedPosition[i] = person->position[i];
  return Step::Advance;
}

Step PersonSideStep(const ActionSlot& s) {
  if (Person(s.p1)) TryPersonSideStep(s.p1);
  return Step::Advance;
}

Step RestorePersonPosition(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1))
    if (!person->dead)
      for (int i = 0; i < 3; ++i) person->position[i] = person->savedPosition[i];
  return Step::Advance;
}

// Nothing in the trigger's own list moves it on from here; that takes a change from outside, such
// as code 27 run by another trigger.
Step WaitForever(const ActionSlot& s) {
  return Step::Wait;
}

Step SetVolumeCameraActive(const ActionSlot& s) {
  VolumeCameraActive = s.p2;
  return Step::Advance;
}

// An index without a volume leaves the previous eye in place.
Step SetVolumeCameraEye(const ActionSlot& s) {
  if (Row(LevelVolumeRecords, s.p1)) VolumeCameraEye = s.p1;
  return Step::Advance;
}

Step SetVolumeCameraTarget(const ActionSlot& s) {
  if (Row(LevelVolumeRecords, s.p1)) VolumeCameraTarget = s.p1;
  return Step::Advance;
}

// P2 becomes the active value, so 0 ends the playback, yet the index still changes, the pause is
// lifted and the item mode is cancelled.
Step StartCameraPath(const ActionSlot& s) {
  if (s.p1 >= 0 && s.p1 < kCameraPathCount) {
    CameraPathPaused = 0;
    CameraPathActive = s.p2;
    CameraPathIndex = s.p1;
    if (Hooks.cancelActiveItemMode) Hooks.cancelActiveItemMode();
  }
  return Step::Advance;
}

// A paused path still counts as playing, so the trigger stays here until the path is no longer
// active.
Step WaitForCameraPath(const ActionSlot& s) {
  if (CameraPathPlaying()) return Step::Wait;
  return Step::Advance;
}

Step SetLevelObjectDynamic(const ActionSlot& s) {
  if (NakModel* o = Object(s.p1)) {
    o->dynamic = Low(s.p2);
    o->dynamicRequest = s.p2;
    o->dynamicSince = static_cast<float>(SceneClock.load());
  }
  return Step::Advance;
}

Step EnableLevelVolume(const ActionSlot& s) {
  if (LevelVolumeRecord* volume = Row(LevelVolumeRecords, s.p1)) {
    volume->SetU8(LevelVolumeRecord::kDisabled, Low(s.p2));
    if (s.p2 != 0) {
      if (Hooks.enableVolume) Hooks.enableVolume(s.p1);
    } else if (Hooks.disableVolume) {
      Hooks.disableVolume(s.p1);
    }
  }
  return Step::Advance;
}

// The sense is reversed: a P2 of 0 sets the flag and anything else clears it.
Step SetBehaviourFlag48(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1)) person->BehaviourFlag48 = s.p2 == 0;
  return Step::Advance;
}

// Hands over from P1 to P2: the second person takes the first one's hit points and heading. The
// position is not copied, and nothing happens if the first person is dead.
Step SwapPersonBodies(const ActionSlot& s) {
  PersonRecord* a = Person(s.p1);
  PersonRecord* b = Person(s.p2);
  if (!a || !b || a->dead) return Step::Advance;
  a->sceneByte128 = 0;
  b->sceneByte128 = 1;
  b->hitPoints = a->hitPoints;
  b->heading = a->heading;
  return Step::Advance;
}

Step ChangeGroupRelation(const ActionSlot& s) {
  SetGroupRelation(s.p1, s.p2, s.p3);
  return Step::Advance;
}

// A quake during another one starts its time again with the new duration and power.
Step StartScreenQuake(const ActionSlot& s) {
  ScreenQuake.on = 1;
  ScreenQuake.start = static_cast<float>(SceneClock.load());
  ScreenQuake.duration = U(s.p1);
  ScreenQuake.power = s.p2;
  return Step::Advance;
}

Step StartLevelObjectMotion(const ActionSlot& s) {
  if (Object(s.p1)) StartNakModelMotion(s.p1, s.p2);
  return Step::Advance;
}

// A missing object lets the list go on instead of blocking it.
Step WaitForLevelObjectPosition(const ActionSlot& s) {
  if (Object(s.p1) && !NakModelAtPosition(s.p1, s.p2)) return Step::Wait;
  return Step::Advance;
}

Step EnableLevelObjectMotion(const ActionSlot& s) {
  if (NakModel* o = Object(s.p1)) o->motionEnabled = Low(s.p2);
  return Step::Advance;
}

// The target -1 stands for the way back, and code 56 waits for the same -1.
Step ReturnLevelObject(const ActionSlot& s) {
  if (Object(s.p1)) StartNakModelMotion(s.p1, -1);
  return Step::Advance;
}

Step WaitForLevelObjectReturn(const ActionSlot& s) {
  if (Object(s.p1) && !NakModelAtPosition(s.p1, -1)) return Step::Wait;
  return Step::Advance;
}

Step ShowPage1(const ActionSlot& s) {
  PageScreenAction(1, s.p2, true);
  return Step::Advance;
}

Step ShowPage2(const ActionSlot& s) {
  PageScreenAction(2, s.p2, true);
  return Step::Advance;
}

Step StartDialogLine(const ActionSlot& s) {
  // With a P3 of 0 the runner holds the trigger while the dialogPlaying hook reports a line;
  // otherwise the next slot can run in the next call.
  s.t.waitForDialog = s.p3 == 0;
  if (Hooks.startDialogLine) {
    // Code 59 passes P2 first and -1 as the third argument, while code 134 passes P1 first and P2
    // twice.
    if (s.t.actionCode[s.k] == 59)
      Hooks.startDialogLine(s.p2, s.p1, -1, s.self);
    else
      Hooks.startDialogLine(s.p1, s.p2, s.p2, s.self);
  }
  s.t.cursor = s.k + 1;
  return Step::AdvanceStop;
}

Step ShowPage3(const ActionSlot& s) {
  PageScreenAction(3, s.p2, false);
  return Step::Advance;
}

// One of the two layers reaching frame P2 is enough to go on.
Step WaitForPersonFrame(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1))
    if (!(person->layer1Frame >= U(s.p2) || person->layer2Frame >= U(s.p2))) return Step::Wait;
  return Step::Advance;
}

// The item goes into slot 2 with a count of 1, replacing the numbers held there, and is marked as
// taken in the world.
Step GivePersonWorldItem(const ActionSlot& s) {
  PersonRecord* person = Person(s.p1);
  WorldItemRecord* item = Row(WorldItemRecords, s.p2);
  if (!person || !item) return Step::Advance;
  item->taken = 1;
  person->AttachedItems[2][0] = item->I32(WorldItemRecord::kToolId);
  person->AttachedItems[2][1] = 1;
  return Step::Advance;
}

Step EnableWorldItem(const ActionSlot& s) {
  if (WorldItemRecord* item = Row(WorldItemRecords, s.p1)) {
    // The old mark is read first, so enabling an item that is already enabled makes no second
    // body, and disabling it twice releases nothing twice.
    const uint8_t disabled = item->U8(WorldItemRecord::kNoTool);
    if (s.p2 == 1 && disabled) {
      const float scale[3] = {1.0f, 1.0f, 1.0f};
      if (Hooks.createToolItemBody) Hooks.createToolItemBody(s.p1, scale);
    } else if (s.p2 == 0 && !disabled) {
      if (Hooks.releaseToolItemBody) Hooks.releaseToolItemBody(s.p1);
    }
    item->SetU8(WorldItemRecord::kNoTool, s.p2 == 0);
  }
  return Step::Advance;
}

Step ShowPage4(const ActionSlot& s) {
  PageScreenAction(4, s.p2, false);
  return Step::Advance;
}

Step ShowHelpText(const ActionSlot& s) {
  if (Hooks.showLevelHelpText) Hooks.showLevelHelpText(s.p1);
  return Step::Advance;
}

Step EndDialogLine(const ActionSlot& s) {
  if (Hooks.endDialogLine) Hooks.endDialogLine(s.p1);
  return Step::Advance;
}

// Acts on the current path, whether or not it is active; P1 is not used.
Step SetCameraPathTime(const ActionSlot& s) {
  const int32_t path = CameraPathIndex;
  if (path >= 0 && path < kCameraPathCount) CameraPaths[path].playbackTime = U(s.p2);
  return Step::Advance;
}

// If the path stops before reaching the time, the wait ends as well.
Step WaitForCameraPathTime(const ActionSlot& s) {
  if (CameraPathPlaying() && CameraPaths[CameraPathIndex.load()].playbackTime < U(s.p2)) return Step::Wait;
  return Step::Advance;
}

Step PauseCameraPath(const ActionSlot& s) {
  CameraPathPaused = Low(s.p2);
  return Step::Advance;
}

// Code 72 starts the colour at 0xFFFFFFFF and code 73 at 0. When P2 asks for a wait, fadeTarget is
// the other end: 0 for code 72 and -1 for code 73, which the runner casts to 0xFFFFFFFF before
// comparing.
Step FadeScreen(const ActionSlot& s) {
  const bool toBlack = s.t.actionCode[s.k] == 72;
  s.t.waitForFade = Low(s.p2);
  ScreenFade.mode = 2;
  ScreenFade.colour = toBlack ? 0xFFFFFFFFu : 0u;
  ScreenFade.step = toBlack ? 0x04040404u : 0x06060606u;
  ScreenFade.direction = toBlack ? 1 : 0;
  if (s.t.waitForFade) {
    s.t.fadeTarget = toBlack ? 0 : -1;
    return Step::AdvanceStop;
  }
  return Step::Advance;
}

Step EmptyHandSlot2(const ActionSlot& s) {
  HandSlotEmpty(s.p1, 2);
  return Step::Advance;
}

Step EmptyHandSlot4(const ActionSlot& s) {
  HandSlotEmpty(s.p1, 4);
  return Step::Advance;
}

// Looks at the zone of the trigger that runs the list, not at one named by a parameter.
Step WaitWhileZoneOccupied(const ActionSlot& s) {
  if (s.t.occupied) return Step::Wait;
  return Step::Advance;
}

Step FinishBenchmark(const ActionSlot& s) {
  EndBenchmark();
  return Step::EndRunner;
}

// Acts on the person in slot 1; P1 only has to exist. Code 78 always steps aside, and code 79
// steps aside when the roll is above 0.5 and back otherwise.
Step HeroStepAside(const ActionSlot& s) {
  PersonRecord* hero = Person(1);
  if (!Person(s.p1) || !hero) return Step::Advance;
  hero->AnimationBase = 128;
  hero->WeaponAmmo = 10000;
  hero->Running = 1;
  if (s.t.actionCode[s.k] == 78 || EngineRand() / 32767.0f > 0.5f)
    TryPersonStepAside(1, 1);
  else
    TryPersonStepBack(1);
  return Step::Advance;
}

Step TurnPersonToPerson(const ActionSlot& s) {
  PersonRecord* b = Person(s.p2);
  if (Person(s.p1) && b) TurnPersonToPoint(s.p1, b->position);
  return Step::Advance;
}

// Stops after the start, so the slot behind the video does not run in the same call.
Step PlayIntroVideo1(const ActionSlot& s) {
  StartPlayVideo("video/intro1.avi");
  return Step::AdvanceStop;
}

Step PlayIntroVideo2(const ActionSlot& s) {
  StartPlayVideo("video/intro2.avi");
  return Step::AdvanceStop;
}

Step StartPersonTimedFlag(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1)) {
    person->timedFlag = 1;
    // Taken from the scene clock, unlike trigger pauses, which use real time.
    person->timedStart = static_cast<float>(SceneClock.load());
    person->timedDuration = U(s.p2);
  }
  return Step::Advance;
}

// P3 counts from the person's base: base 128 and P3 10 ask for animation 138. ScriptedPose changes
// only if the animation could be set, so the mark matches what plays.
Step PlayPersonPose(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1)) {
    const int32_t base = person->AnimationBase;
    if (s.p2 != 0) {
      if (SetPersonAnimationIfPresent(s.p1, base + s.p3, 1, 0.5f, 2)) person->ScriptedPose = 1;
    } else if (SetPersonAnimationIfPresent(s.p1, base, 1, 0.5f, 2)) {
      person->ScriptedPose = 0;
    }
  }
  return Step::Advance;
}

Step PausePersonEmitter(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1)) {
    if (s.p2 < 0 || s.p2 >= 128) return Step::Advance;
    // A paused instance is not drawn (its owner no longer shows it).
    if (EmitterAccess e{person->attachedEmitters[s.p2]}) e->ownerShows = Low(s.p3) ? 0 : 1;
  }
  return Step::Advance;
}

// Parameters are thousandths: 250 gives 0.25. They are read as unsigned, so a negative number
// turns into a huge positive speed and not a reversed one.
Step SetMaterialScroll(const ActionSlot& s) {
  if (MapMaterial* material = MainMapMaterial(s.p1)) {
    material->scrollU = U(s.p2) / 1000.0f;
    material->scrollV = U(s.p3) / 1000.0f;
  }
  return Step::Advance;
}

Step RunPersonToWaypoint(const ActionSlot& s) {
  PersonRecord* person = Person(s.p1);
  float waypoint[3];
  if (!person || !GetWaypointPosition(s.p2, waypoint)) return Step::Advance;
  person->ScriptedWalk = 0;
  person->Running = 1;
  // The base moves to 128 only if the run animation could be set.
  if (SetPersonAnimation(s.p1, 128, 1, 0.2f, 2, 0, 0)) person->AnimationBase = 128;
  // The person is sent only in stance 0, while code 25 refuses only stance 1. This code does not
  // wait; code 88 does.
  if (GetPersonStance(s.p1) == 0) MovePersonToPoint(s.p1, waypoint, 1, Low(s.p3), 1);
  return Step::Advance;
}

Step RunToWaypointAndWait(const ActionSlot& s) {
  return WalkToWaypoint(s.t, s.k, true);
}

Step SetBehaviourFlag89(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1)) person->behaviourFlag89 = Low(s.p2);
  return Step::Advance;
}

Step SetPersonZone(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1)) {
    person->zoneFlag = Low(s.p2);
    // The zone is centred on where the person stands now, so it does not move along with the
    // person.
    for (int i = 0; i < 3; ++i) person->zoneCentre[i] = person->position[i];
    person->zoneRadius = 200.0f;
  }
  return Step::Advance;
}

// A person has two links: code 91 fills the first and code 92 the second. P3 is in hundreds, so 5
// gives a distance of 500.
Step LinkPersonToTrigger(const ActionSlot& s) {
  PersonRecord* person = Person(s.p1);
  if (!person || !Trigger(s.p2)) return Step::Advance;
  const int link = s.t.actionCode[s.k] == 91 ? 0 : 1;
  person->linkedTrigger[link] = s.p2;
  person->linkedTriggerDistance[link] = U(s.p3) * 100.0f;
  person->linkedTriggerFlag[link] = 1;
  return Step::Advance;
}

// Reversed sense: a P2 of 0 makes the person run.
Step SetPersonRunning(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1)) {
    person->Running = s.p2 == 0;
    person->BehaviourFlag48 = person->Running;
  }
  return Step::Advance;
}

Step SetLevelObjectHitPoints(const ActionSlot& s) {
  if (NakModel* o = Object(s.p1)) {
    o->hitPoints = U(s.p2);
    // True only for a P2 of 0, as the unsigned reading has no negatives. The call adds no damage
    // of its own; it lets the damage code meet the object at 0 hit points now and not at its next
    // hit.
    if (o->hitPoints <= 0.0f) DamageNakModel(s.p1, 0.0f, false, 0.0f);
  }
  return Step::Advance;
}

// A nonzero value lets codes 26 and 88 pass at once for this person.
Step SetPersonWalkDoneFlag(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1)) person->walkDoneFlag95 = Low(s.p2);
  return Step::Advance;
}

// The timer takes P2 before P1. Codes 96 and 97 differ only in the last argument.
Step StartFlagTimer(const ActionSlot& s) {
  StartTriggerTimer(s.p2, s.p1, static_cast<uint32_t>(s.p3), false);
  return Step::Advance;
}

Step StartToggleTimer(const ActionSlot& s) {
  StartTriggerTimer(s.p2, s.p1, static_cast<uint32_t>(s.p3), true);
  return Step::Advance;
}

Step SetHeroEquipment(const ActionSlot& s) {
  // Written before the hook is called, so the refill can read the new number.
  HeroEquipmentNumber = s.p1;
  if (s.p1 != LoadedHeroEquipmentNumber && Hooks.refillHeroItemModes) Hooks.refillHeroItemModes();
  return Step::Advance;
}

Step SetLevelObjectScroll(const ActionSlot& s) {
  if (NakModel* o = Object(s.p1)) {
    o->scrollSpeedU[0] = U(s.p2) / 1000.0f;
    o->scrollSpeedV[0] = U(s.p3) / 1000.0f;
  }
  return Step::Advance;
}

// The fields are filled before the check, so their values mean something only while armed is set.
Step ArmCutsceneSkip(const ActionSlot& s) {
  CutsceneSkip.armed = 1;
  CutsceneSkip.ownerTrigger = s.self;
  CutsceneSkip.targetTrigger = s.p1;
  CutsceneSkip.targetSlot = s.p2;
  // A target slot outside 0..31 would set the target's cursor outside its list.
  if (!Trigger(s.p1) || s.p2 < 0 || s.p2 >= kTriggerSlots) CutsceneSkip.armed = 0;
  return Step::Advance;
}

// Waits while either the camera or the hero camera position, raised by 10, is inside the zone of
// trigger P1.
Step WaitWhileCameraInZone(const ActionSlot& s) {
  if (LevelTrigger* other = Trigger(s.p1)) {
    const float hero[3] = {MainHeroCameraPos.x.load(), MainHeroCameraPos.y.load() + 10.0f,
                           MainHeroCameraPos.z.load()};
    if (PointInTriggerZone(CameraState.eye, *other) || PointInTriggerZone(hero, *other)) return Step::Wait;
  }
  return Step::Advance;
}

Step WaitForLevelObjectInZone(const ActionSlot& s) {
  if (LevelTrigger* other = Trigger(s.p1)) {
    NakModel* found = nullptr;
    // The walk ends at the first index without an object, so the objects must be numbered without
    // gaps. The first visible one of type P2 inside the zone is taken.
    for (int32_t o = 0; Object(o); ++o) {
      NakModel* row = Object(o);
      if (row->active && row->modelReady && row->visible && !row->removed && row->type == s.p2 &&
          PointInTriggerZone(row->worldPosition(), *other)) {
        found = row;
        break;
      }
    }
    if (!found) return Step::Wait;
    // Hiding the object also keeps it from satisfying this wait a second time.
    if (s.p3 != 0) found->active = found->visible = 0;
  }
  return Step::Advance;
}

Step AddNoteEntry(const ActionSlot& s) {
  AddNote(s.p1, 0, 1);
  return Step::Advance;
}

// The boxes belong to the model record, so the change reaches other objects with the same model
// number too.
Step EnableModelCollisionBox(const ActionSlot& s) {
  if (NakModel* o = Object(s.p1))
    if (ModelRecord* m = GetModel(o->model))
      if (s.p2 >= 0 && s.p2 < 64 && static_cast<size_t>(s.p2) < m->boxes.size()) m->boxes[s.p2].enabled = Low(s.p3);
  return Step::Advance;
}

Step PlayNumberedVideoAndStop(const ActionSlot& s) {
  PlayNumberedVideo(s.p1);
  return Step::AdvanceStop;
}

// Sets both flags alike. With secondBehaviourFlag set, codes 26 and 88 do not repeat an order
// towards the same waypoint.
Step SetSecondBehaviourFlag(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1)) person->secondBehaviourFlag = person->behaviourFlag89 = s.p2 != 0;
  return Step::Advance;
}

// A P3 of 0 clears the target and needs no valid P2. Setting one raises behaviourFlag89 on both
// persons, not only on the first.
Step SetPersonTargetPerson(const ActionSlot& s) {
  PersonRecord* a = Person(s.p1);
  if (!a) return Step::Advance;
  if (s.p3 == 0) {
    a->TargetPerson = -1;
  } else if (PersonRecord* b = Person(s.p2)) {
    a->TargetPerson = s.p2;
    a->behaviourFlag89 = b->behaviourFlag89 = 1;
  }
  return Step::Advance;
}

// The script object is found by the trigger's index, so trigger 12 activates "triggerScript12". A
// trigger without a script file does nothing.
Step ActivateTriggerScript(const ActionSlot& s) {
  if (s.t.scriptFile[0]) {
    char name[32];
    std::snprintf(name, sizeof(name), "triggerScript%d", s.self);
    if (Hooks.activateScriptObject) Hooks.activateScriptObject(name, 1);
  }
  return Step::Advance;
}

// Writes the position directly; a move order the person already has is left unchanged.
Step TeleportPerson(const ActionSlot& s) {
  PersonRecord* person = Person(s.p1);
  float waypoint[3];
  if (person && GetWaypointPosition(s.p2, waypoint))
    for (int i = 0; i < 3; ++i) person->position[i] = waypoint[i];
  return Step::Advance;
}

// A P1 of 0 switches the override off.
Step SetFovOverride(const ActionSlot& s) {
  FovOverride = U(s.p1);
  FovOverrideOn = s.p1 != 0;
  return Step::Advance;
}

Step SetPersonScriptValue(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1)) person->scriptValue121 = s.p2;
  return Step::Advance;
}

// -1 drops the target, while a number without a person leaves the current one in place.
Step SetPersonAttackPerson(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1)) {
    if (s.p2 == -1) {
      person->attackPerson = 0;
    } else if (Person(s.p2)) {
      person->attackPerson = 1;
      person->attackPersonTarget = s.p2;
    }
  }
  return Step::Advance;
}

Step SetPersonAttackObject(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1)) {
    if (s.p2 == -1) {
      person->attackObject = 0;
    } else if (Object(s.p2)) {
      // The two exclude each other: an object target clears flag128, and code 128 clears
      // attackObject.
      person->flag128 = 0;
      person->attackObject = 1;
      person->attackObjectTarget = s.p2;
    }
  }
  return Step::Advance;
}

// P3 is in tenths, so 15 passes 1.5. Code 125 waits for this move to end.
Step StartPersonWaypointMove(const ActionSlot& s) {
  if (Person(s.p1)) MovePersonToWaypoint(s.p1, s.p2, U(s.p3) * 0.1f, Low(s.p4), 1.0f, 1.0f);
  return Step::Advance;
}

Step WaitForPersonWaypointMove(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1)) {
    if (PersonMoveToWaypointDone(s.p1, false) == 0) return Step::Wait;
    // Cleared only once the move is done, when the list goes on.
    person->flag125 = 0;
  }
  return Step::Advance;
}

Step PlayPersonScriptedAnimation(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1)) {
    const int32_t base = person->AnimationBase;
    // With base 128 these are animations 252 and 253; the new one is held back until they are
    // over.
    if (person->SecondAnimState.Animation == base + 124 || person->SecondAnimState.Animation == base + 125) return Step::Wait;
    // In base 0 the number is tried as it is and then in the next set: 30, then 158. In the other
    // bases it counts from the base, so 30 with base 256 gives 286.
    if (base == 0) {
      if (!SetPersonAnimationIfPresent(s.p1, s.p2, 0, 0.2f, 2) && s.p2 < 128)
        SetPersonAnimationIfPresent(s.p1, s.p2 + 128, 0, 0.2f, 2);
    } else if (base == 128 || base == 256) {
      SetPersonAnimationIfPresent(s.p1, s.p2 + base, 0, 0.2f, 2);
    }
    // Puts the move target far out of reach and marks the walk as scripted. Codes 25 and 87 clear
    // that mark when they send the person somewhere.
    person->moveTarget[0] = 0.0f;
    person->moveTarget[1] = 1e8f;
    person->moveTarget[2] = 0.0f;
    person->ScriptedWalk = 1;
  }
  return Step::Advance;
}

// Reversed sense: a P2 of 0 sets the mark.
Step SetPersonScriptedWalk(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1)) person->ScriptedWalk = s.p2 == 0;
  return Step::Advance;
}

Step SetPersonFlag128(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1)) {
    person->attackObject = 0;
    person->flag128 = Low(s.p2);
  }
  return Step::Advance;
}

Step SetPersonFlag129(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1)) person->flag129 = Low(s.p2);
  return Step::Advance;
}

Step SwapPersons(const ActionSlot& s) {
  if (Person(s.p1) && Person(s.p2)) SwapPersonSlots(s.p1, s.p2);
  return Step::Advance;
}

// -1 unbinds the person; a number without an object changes nothing.
Step BindPersonToObject(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1)) {
    if (s.p2 == -1)
      person->boundObject = -1;
    else if (Object(s.p2))
      person->boundObject = s.p2;
  }
  return Step::Advance;
}

Step SetPersonHealthAndValue(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1)) {
    // Not limited to maxHitPoints.
    person->hitPoints = U(s.p2);
    person->scriptValue132 = s.p3;
  }
  return Step::Advance;
}

Step SetLevelObjectRide(const ActionSlot& s) {
  if (NakModel* o = Object(s.p1))
    if (s.p2 == -1 || Object(s.p2)) o->rideOn = s.p2;
  return Step::Advance;
}

Step SetPersonFlag135(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1)) person->flag135 = Low(s.p2);
  return Step::Advance;
}

// A P2 of 0 ends the override and also puts the base back to 0. Other values are taken as they
// are, without a check that they are 128 or 256.
Step OverridePersonAnimationBase(const ActionSlot& s) {
  if (PersonRecord* person = Person(s.p1)) {
    person->animationBaseOverride = s.p2 != 0;
    person->animationBaseOverrideValue = s.p2;
    person->AnimationBase = s.p2;
  }
  return Step::Advance;
}

// Waits until the person has item P2; without the person the list goes on.
Step WaitForPersonItem(const ActionSlot& s) {
  if (Person(s.p1) && FindPersonItemSlot(s.p1, s.p2) < 0) return Step::Wait;
  return Step::Advance;
}

Step SetLightsInVolume(const ActionSlot& s) {
  // The low byte is passed as signed, so a P2 of -1 arrives as -1, where code 7 would pass 255.
  SetLightsEffectInVolume(s.p1, int8_t(Low(s.p2)));
  return Step::Advance;
}

// Ties a code to its handler. The order of the rows does not matter, but a code must lie within 0
// to kTriggerActionLast, since HandlerOf uses it as an array index unchecked; of two rows with the
// same code the later one would win.
struct ActionEntry {
  int32_t code;
  ActionHandler run;
};

// The handler of each action code; the codes missing here have no effect.
constexpr ActionEntry kActions[] = {
    {1, SetTriggerRunning},
    {2, ArmTrigger},
    {3, EnablePersonAndStartAnimation},
    {4, PlayPersonAnimation},
    {5, SetLevelObjectVisible},
    {6, SetLevelObjectAnimation},
    {7, SetLevelLightEffect},
    {8, PauseTrigger},
    {9, SwitchEmitter},
    {10, SwitchLevelSound},
    {11, RunTriggerByChance},
    {12, ArmTriggerByChance},
    {13, SwitchEmitterByChance},
    {14, SwitchLevelSoundByChance},
    {17, WhiteFlash},
    {18, EnableAnimatedRecord},
    {19, SetCinematicMode},
    {21, SetLocalGameVariable},
    {22, SetGlobalGameVariable},
    {23, OpenZonePortal},
    {24, ChangeSquadValue},
    {25, SendPersonToWaypoint},
    {26, WalkToWaypointAndWait},
    {27, JumpTriggerCursor},
    {28, WaitForPersonAnimation},
    {29, TurnPersonToWaypoint},
    {30, SetPersonAnimationBase},
    {31, WaitForPersonSecondAnimation},
    {34, EnterZonePortal},
    {35, KillOrRevivePerson},
    {36, BlockHeroControl},
    {37, SavePersonPosition},
    {38, PersonSideStep},
    {39, RestorePersonPosition},
    {40, WaitForever},
    {108, WaitForever},
    {41, SetVolumeCameraActive},
    {42, SetVolumeCameraEye},
    {43, SetVolumeCameraTarget},
    {44, StartCameraPath},
    {45, WaitForCameraPath},
    {46, SetLevelObjectDynamic},
    {47, EnableLevelVolume},
    {48, SetBehaviourFlag48},
    {49, SwapPersonBodies},
    {50, ChangeGroupRelation},
    {51, StartScreenQuake},
    {52, StartLevelObjectMotion},
    {53, WaitForLevelObjectPosition},
    {54, EnableLevelObjectMotion},
    {55, ReturnLevelObject},
    {56, WaitForLevelObjectReturn},
    {57, ShowPage1},
    {58, ShowPage2},
    {59, StartDialogLine},
    {134, StartDialogLine},
    {60, ShowPage3},
    {61, WaitForPersonFrame},
    {62, GivePersonWorldItem},
    {63, EnableWorldItem},
    {64, ShowPage4},
    {65, ShowHelpText},
    {67, EndDialogLine},
    {69, SetCameraPathTime},
    {70, WaitForCameraPathTime},
    {71, PauseCameraPath},
    {72, FadeScreen},
    {73, FadeScreen},
    {74, EmptyHandSlot2},
    {75, EmptyHandSlot4},
    {76, WaitWhileZoneOccupied},
    {77, FinishBenchmark},
    {78, HeroStepAside},
    {79, HeroStepAside},
    {80, TurnPersonToPerson},
    {81, PlayIntroVideo1},
    {82, PlayIntroVideo2},
    {83, StartPersonTimedFlag},
    {84, PlayPersonPose},
    {85, PausePersonEmitter},
    {86, SetMaterialScroll},
    {87, RunPersonToWaypoint},
    {88, RunToWaypointAndWait},
    {89, SetBehaviourFlag89},
    {90, SetPersonZone},
    {91, LinkPersonToTrigger},
    {92, LinkPersonToTrigger},
    {93, SetPersonRunning},
    {94, SetLevelObjectHitPoints},
    {95, SetPersonWalkDoneFlag},
    {96, StartFlagTimer},
    {97, StartToggleTimer},
    {99, SetHeroEquipment},
    {101, SetLevelObjectScroll},
    {102, ArmCutsceneSkip},
    {104, WaitWhileCameraInZone},
    {105, WaitForLevelObjectInZone},
    {106, AddNoteEntry},
    {112, EnableModelCollisionBox},
    {115, PlayNumberedVideoAndStop},
    {116, SetSecondBehaviourFlag},
    {117, SetPersonTargetPerson},
    {118, ActivateTriggerScript},
    {119, TeleportPerson},
    {120, SetFovOverride},
    {121, SetPersonScriptValue},
    {122, SetPersonAttackPerson},
    {123, SetPersonAttackObject},
    {124, StartPersonWaypointMove},
    {125, WaitForPersonWaypointMove},
    {126, PlayPersonScriptedAnimation},
    {127, SetPersonScriptedWalk},
    {128, SetPersonFlag128},
    {129, SetPersonFlag129},
    {130, SwapPersons},
    {131, BindPersonToObject},
    {132, SetPersonHealthAndValue},
    {133, SetLevelObjectRide},
    {135, SetPersonFlag135},
    {136, OverridePersonAnimationBase},
    {137, WaitForPersonItem},
    {138, SetLightsInVolume},
};

// Builds a table indexed by code on the first call and then only reads from it. Codes without a
// row stay null, which RunAction takes as nothing to do.
ActionHandler HandlerOf(int32_t code) {
  using Table = std::array<ActionHandler, kTriggerActionLast + 1>;
  static const Table table = [] {
    Table byCode{};
    for (const ActionEntry& entry : kActions) byCode[static_cast<size_t>(entry.code)] = entry.run;
    return byCode;
  }();
  return code >= 0 && code <= kTriggerActionLast ? table[static_cast<size_t>(code)] : nullptr;
}

Step RunAction(LevelTrigger& t, int32_t self, int k) {
  const ActionHandler run = HandlerOf(t.actionCode[k]);
  if (!run) return Step::Advance;  // empty slots and the codes without an effect
  return run(ActionSlot{t, self, k, t.param1[k], t.param2[k], t.param3[k], t.param4[k]});
}

}  // namespace

// Replaces the whole set, so a hook left empty in the new one is switched off.
void SetTriggerActionHooks(const TriggerActionHooks& hooks) { Hooks = hooks; }

// Gives each trigger its turn in table order. The waits are checked first, dialog, fade and then
// pause, and one still open skips the trigger for this call. TriggersEnabled is not tested here,
// so that is up to the caller.
void RunTriggerActions() {
  for (size_t index = 0; index < TriggerTable.size(); ++index) {
    LevelTrigger& t = TriggerTable[index];
    if (!t.running || t.disabled) continue;
    if (t.waitForDialog) {
      // Without a dialogPlaying hook the wait ends at once.
      if (Hooks.dialogPlaying && Hooks.dialogPlaying()) continue;
      t.waitForDialog = 0;
    }
    if (t.waitForFade) {
      // The wait ends when the colour reaches its target, when no fade is on, or when cv::deffered
      // is set.
      if (ScreenFade.colour != static_cast<uint32_t>(t.fadeTarget) && ScreenFade.mode != 0 && !cv::deffered) continue;
      t.waitForFade = 0;
    }
    if (t.pauseLength != 0.0f) {
      // A pause of 3 begun at second 10 holds the trigger until second 13.
      if (TriggerRealTimeSeconds() - t.pauseStart < t.pauseLength) continue;
      t.pauseLength = 0.0f;
    }
    if (t.cursor >= kTriggerSlots) {
      t.running = 0;
      continue;
    }
    for (;;) {
      // Tested before each slot, so a pause or a stop set by the last action takes effect at once.
      // A pause after the last slot is not waited out: the trigger stops right here.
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
      // From 1000 on the value counts tenths: 7 is 7 seconds, 1005 is half a second, 1000 is none.
      // It is set before the action, so on a slot that waits it also spaces out the tries.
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
      // Counts from k and not from the cursor, so a cursor changed by the handler survives only
      // with Wait. As the cursor rises by one on each pass, the loop ends after at most
      // kTriggerSlots slots.
      t.cursor = k + 1;
      if (step == Step::AdvanceStop) break;
    }
  }
}
