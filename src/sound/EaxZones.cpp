/*
 * Places boxes around the level's zones, finds the one holding the listener and drives the
 * streamed loops and one-shots from it. SetUpEaxZones and LoadLevelAmbience append emitters to
 * ZoneAmbienceList and keep their list indices, -1 for none. FindListenerEaxZone then sets
 * CurrentAmbienceZone, UpdateLevelAmbience compares it with PreviousAmbienceZone and sets fades,
 * and UpdateZoneAmbience steps the emitters. Because indices are stored, entries may only be
 * appended, or all dropped together by FreeZoneAmbience; zone records keep their old indices until
 * SetUpEaxZones rewrites them.
 */
#include "sound/EaxZones.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/math/MathUtilRandom.h"
#include "core/LoopState.h"
#include "base/winapi/d3dx_math.h"
#include "device/FrameClock.h"
#include "sound/SoundDevice.h"
#include "sound/SoundStreams.h"

std::vector<EaxZone> EaxZones;
SceneAmbience LevelAmbience;
std::vector<SoundEmitter*> ZoneAmbienceList;
int32_t LastMenuStateZones = 0;
int32_t GlobalAmbienceLoop = -1;
int32_t GlobalOneShots[4] = {-1, -1, -1, -1};
int32_t CurrentOneShot = -1;
int32_t CurrentAmbienceZone = -1;
int32_t PreviousAmbienceZone = -1;
float OneShotWaitStart = 0.0f;
float OneShotWait = 0.0f;
int32_t WantedEaxEnvironment = 0;
uint8_t UnderwaterFlag = 0;

namespace {

using L = EaxZoneLayout;
// Ambience fades move by 0.05 a second.
constexpr float kAmbienceFadePerSecond = 0.05f;

// The index counts in ZoneAmbienceList, not in EaxZones. An index of -1 or past the end gives
// null, so callers can pass "none" without a test.
SoundEmitter* Zone(int32_t index) {
  if (index < 0 || size_t(index) >= ZoneAmbienceList.size()) return nullptr;
  return ZoneAmbienceList[size_t(index)];
}

bool ZonePlays(int32_t index) {
  SoundEmitter* e = Zone(index);
  return e && e->stream && e->stream->isPlaying();
}

// Fade speed per frame tick that gives the per-second rate.
float TickSpeed() { return kAmbienceFadePerSecond / 30.0f; }

// Sets only the fade state and speed; the stream keeps playing. At 30 ticks a second the speed of
// 0.05 / 30 makes a full fade last 20 seconds.
void FadeDown(int32_t index) {
  if (SoundEmitter* e = Zone(index); e && e->stream && e->stream->isPlaying()) {
    e->fadeState = 1;
    e->fadeSpeed = TickSpeed();
  }
}

void PlayZone(int32_t index) {
  if (SoundEmitter* e = Zone(index); e && e->stream) {
    e->paused = 0;
    e->active = 1;
    // Muted before play, so the stream does not start at a volume left from earlier use.
    e->stream->setVolume(0.0f);
    e->stream->play();
  }
}

void Start(int32_t index) {
  SoundEmitter* e = Zone(index);
  if (!e || !e->stream) return;
  // Only a silent loop starts from zero. One that is still fading down keeps its fadeValue and
  // turns round from its present level, without a restart.
  if (!e->stream->isPlaying()) {
    e->fadeValue = 0.0f;
    PlayZone(index);
  }
  e->fadeState = 2;
  e->fadeSpeed = TickSpeed();
}

void AddOneShots(const char* first, int32_t volume, int32_t out[4]) {
  // Slots without a name, or whose emitter could not be made, stay -1.
  for (int j = 0; j < 4; ++j) out[j] = -1;
  const std::vector<std::string> names = OneShotNames(first, 256);
  for (size_t j = 0; j < names.size() && j < 4; ++j)
    out[j] = AddZoneAmbience(names[j].c_str(), false, AmbienceVolume(volume));
}

bool ZoneUsable(const EaxZone& z) { return z.U8(L::kEnabled) && !z.U8(L::kDisabled); }

}  // namespace

// The sign is ignored: -2500 and 2500 both give 0.75. Levels beyond 10000 either way would give a
// negative volume.
float AmbienceVolume(int32_t level) { return 1.0f - float(std::abs(level)) * 0.0001f; }

std::vector<std::string> OneShotNames(const char* first, size_t capacity) {
  std::vector<std::string> names;
  // The length is bounded by capacity, so a text that fills its field without a terminator is not
  // read past its end.
  const std::string name(first, strnlen(first, capacity));
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  const size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
  // Both digits must lie in the file name itself. "x/03.wav" has fileStart 2 and dot 4, which just
  // passes; a last dot inside a folder name fails.
  if (dot == std::string::npos || dot < fileStart + 2) return names;
  const char d1 = name[dot - 2], d2 = name[dot - 1];
  if (d1 < '0' || d1 > '9' || d2 < '0' || d2 > '9') return names;
  const int nn = (d1 - '0') * 10 + (d2 - '0');
  for (int j = 0; j < 4; ++j) {
    char number[16];
    // Pads to two digits but can grow: 98 gives 98, 99, 100 and 101. The extension becomes .wav
    // whatever the first name had.
    std::snprintf(number, sizeof number, "%2.2d.wav", nn + j);
    std::string n = name.substr(0, dot - 2) + number;
    // Capacity includes the terminator. One name that is too long drops the whole set, not just
    // itself.
    if (n.size() >= capacity) return {};
    names.push_back(n);
  }
  return names;
}

int32_t AddZoneAmbience(const char* name, bool repeat, float volume) {
  SoundEmitter* e = NewSoundEmitter(name);
  if (!e) return -1;
  e->stream->setRepeat(repeat);
  e->stream->stop();
  e->volume = volume;
  // The list owns the emitter from here until FreeZoneAmbience deletes it.
  ZoneAmbienceList.push_back(e);
  return int32_t(ZoneAmbienceList.size() - 1);
}

void SetUpEaxZones() {
  CurrentAmbienceZone = -1;
  for (EaxZone& z : EaxZones) {
    const D3DXVECTOR3 p(z.F32(L::kPosition), z.F32(L::kPosition + 4), z.F32(L::kPosition + 8));
    const D3DXVECTOR3 h(z.F32(L::kHalfExtents), z.F32(L::kHalfExtents + 4), z.F32(L::kHalfExtents + 8));
    // Moves the zone centre to the origin, turns by minus the yaw in degrees and moves back. The
    // result stays around the centre, so the box below is centre plus or minus half extents:
    // centre 10 with half extent 2 gives 8 to 12.
    D3DXMATRIX to, rot, back, m;
    D3DXMatrixTranslation(&to, -p.x, -p.y, -p.z);
    D3DXMatrixRotationY(&rot, -z.F32(L::kYaw) * float(M_PI) / 180.0f);
    D3DXMatrixTranslation(&back, p.x, p.y, p.z);
    D3DXMatrixMultiply(&m, &to, &rot);
    D3DXMatrixMultiply(&m, &m, &back);
    std::memcpy(z.bytes + L::kWorldToZone, &m, sizeof m);
    for (int i = 0; i < 3; ++i) {
      z.SetF32(L::kBoxMin + 4 * size_t(i), (&p.x)[i] - (&h.x)[i]);
      z.SetF32(L::kBoxMax + 4 * size_t(i), (&p.x)[i] + (&h.x)[i]);
    }
    // Cleared before the skip below, so a zone without ambience does not keep an index from the
    // file or an earlier set-up.
    z.SetI32(L::kLoopEmitter, -1);
    for (int j = 0; j < 4; ++j) z.SetI32(L::kOneShotEmitters + 4 * size_t(j), -1);
    if (!ZoneUsable(z) || !z.U8(L::kAmbienceZone)) continue;
    // The extra zero byte terminates a name that fills all of its field.
    char loop[L::kNameSize + 1] = {};
    std::memcpy(loop, z.Text(L::kLoopName), L::kNameSize);
    z.SetI32(L::kLoopEmitter, AddZoneAmbience(loop, true, AmbienceVolume(z.I32(L::kLoopVolume))));
    char first[L::kNameSize + 1] = {};
    std::memcpy(first, z.Text(L::kOneShotName), L::kNameSize);
    int32_t shots[4];
    AddOneShots(first, z.I32(L::kOneShotVolume), shots);
    for (int j = 0; j < 4; ++j) z.SetI32(L::kOneShotEmitters + 4 * size_t(j), shots[j]);
  }
}

void LoadLevelAmbience() {
  GlobalAmbienceLoop = AddZoneAmbience(LevelAmbience.name, true, AmbienceVolume(LevelAmbience.volume));
  if (GlobalAmbienceLoop != -1) {
    PlayZone(GlobalAmbienceLoop);
    // PlayZone starts muted; a fadeValue of 1 lets the global loop begin fully faded in, unlike a
    // loop begun by Start.
    Zone(GlobalAmbienceLoop)->fadeValue = 1.0f;
  }
  AddOneShots(LevelAmbience.randomName, LevelAmbience.randomVolume, GlobalOneShots);
  CurrentOneShot = -1;
  if (GlobalOneShots[0] != -1) {
    CurrentOneShot = GlobalOneShots[0];
    PlayZone(CurrentOneShot);
  }
}

int FindListenerEaxZone() {
  int environment = 0;
  uint32_t best = 0;
  bool inAmbience = false;
  int32_t candidate = -1;
  for (size_t i = 0; i < EaxZones.size(); ++i) {
    const EaxZone& z = EaxZones[i];
    // On equal priority the later zone wins, since only lower ones are skipped.
    if (!ZoneUsable(z) || z.U32(L::kPriority) < best) continue;
    D3DXMATRIX m;
    std::memcpy(&m, z.bytes + L::kWorldToZone, sizeof m);
    D3DXVECTOR3 local;
    D3DXVec3TransformCoord(&local, &ListenerPosition, &m);
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
      const float v = (&local.x)[k];
      // The comparison is strict: a listener exactly on a face is outside.
      inside = inside && v > z.F32(L::kBoxMin + 4 * size_t(k)) && v < z.F32(L::kBoxMax + 4 * size_t(k));
    }
    if (!inside) continue;
    best = z.U32(L::kPriority);
    if (z.U8(L::kAmbienceZone)) {
      inAmbience = true;
      // A candidate of -1 with inAmbience set means that the listener is still in the current
      // zone, which then stays as it is. The environment is left alone here, so an ambience zone
      // can overlap an environment zone found earlier.
      candidate = int32_t(i) != CurrentAmbienceZone ? int32_t(i) : -1;
    } else {
      environment = z.I32(L::kEnvironment);
    }
  }
  if (inAmbience && candidate != -1) CurrentAmbienceZone = candidate;
  if (!inAmbience) CurrentAmbienceZone = -1;
  // Being under water overrides every zone's environment.
  if (UnderwaterFlag) environment = 22;
  WantedEaxEnvironment = environment;
  return environment;
}

void UpdateLevelAmbience() {
  auto zoneLoop = [](int32_t zone) {
    return zone >= 0 && size_t(zone) < EaxZones.size() ? EaxZones[size_t(zone)].I32(L::kLoopEmitter) : -1;
  };
  // The three cases are leaving to the global loop, entering from it, and moving between two
  // zones. Each one updates PreviousAmbienceZone, so a change starts its fades once.
  if (CurrentAmbienceZone == -1 && PreviousAmbienceZone != -1) {
    FadeDown(zoneLoop(PreviousAmbienceZone));
    Start(GlobalAmbienceLoop);
    PreviousAmbienceZone = -1;
  } else if (CurrentAmbienceZone != -1 && PreviousAmbienceZone == -1) {
    Start(zoneLoop(CurrentAmbienceZone));
    FadeDown(GlobalAmbienceLoop);
    PreviousAmbienceZone = CurrentAmbienceZone;
  } else if (CurrentAmbienceZone != -1 && CurrentAmbienceZone != PreviousAmbienceZone) {
    FadeDown(zoneLoop(PreviousAmbienceZone));
    Start(zoneLoop(CurrentAmbienceZone));
    PreviousAmbienceZone = CurrentAmbienceZone;
  }
  // The wait for the next one-shot is not armed or checked while the current one plays.
  if (CurrentOneShot != -1 && ZonePlays(CurrentOneShot)) return;
  int32_t candidates[4];
  int base, spread;
  if (CurrentAmbienceZone >= 0 && size_t(CurrentAmbienceZone) < EaxZones.size()) {
    const EaxZone& z = EaxZones[size_t(CurrentAmbienceZone)];
    for (int j = 0; j < 4; ++j) candidates[j] = z.I32(L::kOneShotEmitters + 4 * size_t(j));
    base = z.I32(L::kWaitBase);
    spread = z.I32(L::kWaitSpread);
  } else {
    for (int j = 0; j < 4; ++j) candidates[j] = GlobalOneShots[j];
    base = LevelAmbience.zoneAmbience[0];
    spread = LevelAmbience.zoneAmbience[1];
  }
  const float now = float(SceneClock.load());
  // Zero means that no wait is armed. This call only draws one, and later calls measure against
  // it.
  if (OneShotWait == 0.0f) {
    OneShotWaitStart = now;
    // The difference of two draws puts the wait on either side of base, in proportion to spread.
    OneShotWait = float(base) + float(spread) * float(EngineRand() - EngineRand()) / 65534.0f;
    // An exact zero would read as unarmed and be drawn again.
    if (OneShotWait == 0.0f) OneShotWait = 1e-3f;
    return;
  }
  if (now - OneShotWaitStart < OneShotWait) return;
  OneShotWait = 0.0f;
  const int32_t pick = candidates[std::min(3, std::max(0, RandomInt(4.0f)))];
  // The wait is already cleared, so picking an empty slot plays nothing and the next call arms a
  // new wait.
  if (pick == -1 || (pick == CurrentOneShot && ZonePlays(pick))) return;
  CurrentOneShot = pick;
  if (SoundEmitter* e = Zone(pick)) {
    e->stream->setPosition(0);
    e->fadeValue = 1.0f;
    PlayZone(pick);
  }
}

void UpdateZoneAmbience() {
  const int32_t last = LastMenuStateZones;
  // Every emitter gets the same earlier menu state; it is replaced only after the loop, so none
  // misses a change.
  for (SoundEmitter* e : ZoneAmbienceList) StepEmitter(*e, last, false, false);
  LastMenuStateZones = MenuState;
}

// Emitters and indices stay valid here, unlike in FreeZoneAmbience.
void StopZoneAmbienceStreams() {
  for (SoundEmitter* e : ZoneAmbienceList)
    if (e->stream) e->stream->stop();
}

void FreeZoneAmbience() {
  for (SoundEmitter* e : ZoneAmbienceList) {
    if (e->stream) e->stream->stop();
    delete e;
  }
  ZoneAmbienceList.clear();
  GlobalAmbienceLoop = -1;
  for (int32_t& s : GlobalOneShots) s = -1;
  CurrentOneShot = -1;
  CurrentAmbienceZone = PreviousAmbienceZone = -1;
}

void ResetZoneAmbience() {
  CurrentAmbienceZone = -1;
  PreviousAmbienceZone = -1;
  // Makes the next update draw a fresh one-shot wait.
  OneShotWait = 0.0f;
}
