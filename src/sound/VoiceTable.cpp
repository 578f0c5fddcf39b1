/*
 * Loads effect sounds into a fixed table of voices and drives their buffers by index.
 * RegisterSound finds, copies or loads a voice; Active then says that a voice is wanted, while
 * Playing says that it was started. On each update UpdateVoices compares the two with the
 * listener's distance and calls PlayVoice or InternalStop. Registration and freeing share one
 * lock, while lookups rely on the atomic count alone. SuspendAllSounds must come before
 * ResumeAllSounds, which plays back the state it saved.
 */
#include "sound/VoiceTable.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/log/LogMgr.h"
#include "base/math/MathUtilRandom.h"
#include "core/ProgramModes.h"
#include "core/LoopState.h"
#include "device/FrameClock.h"
#include "sound/SoundDevice.h"
#include "sound/SoundSets.h"
#include "sound/SoundSources.h"
#include "sound/WaveFile.h"

uint32_t DuplicatedVoiceCount = 0;

namespace {

std::unique_ptr<SoundVoice> g_voices[kVoiceTableCapacity];
std::atomic<int32_t> g_count{0};
std::recursive_mutex g_registerLock;

// Level sound point fields used here (the record belongs to the scene file).
constexpr size_t kPointMaxInterval = 160;  // uint32 seconds, 0 = no repeat
constexpr size_t kPointVoiceFlag = 142;  // byte: the point is enabled
constexpr size_t kPointVoice = 156;      // int32: its voice index
// Float: the wait now running, or 0 when none has been drawn.
constexpr size_t kPointWait = 164;
// Float: the scene clock at the moment the wait was drawn.
constexpr size_t kPointWaitStart = 168;

LevelSoundPointRows g_pointRows;

bool DeviceUsable() { return SoundEnabled && SoundDeviceReady; }

// Callers hold g_registerLock, since the count is read and written in separate steps. Returns the
// new index, or -1 when the table is full, in which case the voice is destroyed.
int32_t Append(std::unique_ptr<SoundVoice> v) {
  const int32_t n = g_count.load();
  if (size_t(n) >= kVoiceTableCapacity) {
    ENGINE_LOG(3, "Voice table full: %s not registered", v->Name[0] ? v->Name : "(copy)");
    return -1;
  }
  g_voices[n] = std::move(v);
  // Raised only after the slot is filled, so a thread that sees the new count also finds the voice
  // behind it.
  g_count.store(n + 1);
  return n;
}

void ApplyVoiceDistances(SoundVoice& v) {
  if (!v.Buffer) return;
  v.Buffer->SetMinDistance(v.MinDistance);
  v.Buffer->SetMaxDistance(v.MaxDistance);
}

void ApplyVoicePosition(SoundVoice& v) {
  if (!v.Buffer || !v.Buffer->Is3D()) return;
  const D3DXVECTOR3 p = ToListenerSpace(v.Position);
  D3DXVECTOR3 vel(v.Velocity[0], v.Velocity[1], v.Velocity[2]), out;
  // The velocity is a direction, so it is only rotated into the listener's frame; the position
  // above goes through the full conversion.
  D3DXVec3TransformNormal(&out, &vel, &ListenerRotation);
  v.Buffer->SetPosition(p.x, p.y, p.z);
  v.Buffer->SetVelocity(out.x, out.y, out.z);
}

void SetArgumentFields(SoundVoice& v, float minDistance, float maxDistance, int32_t volume, uint8_t is3D,
                       const D3DXVECTOR3* position, uint8_t looping, uint8_t cutPending) {
  v.CutPending = cutPending;
  v.Is3D = is3D;
  v.Volume = volume;
  v.MinDistance = minDistance;
  v.MaxDistance = maxDistance;
  // Kept squared so that UpdateVoices can test the range without a square root: a distance of 50
  // is stored as 2500.
  v.MaxDistanceSquared = maxDistance * maxDistance;
  // Without a position the voice keeps the one it has, which for a reused voice is its previous
  // place.
  if (position) {
    v.Position[0] = position->x;
    v.Position[1] = position->y;
    v.Position[2] = position->z;
  }
  v.Looping = looping;
}

// Distances and a first occlusion test of a 3D voice, done before the voice
// is published in the table.
void SetUp3D(SoundVoice& v) {
  if (!v.Is3D) return;
  ApplyVoiceDistances(v);
  TestOcclusionAt(v.Occlusion, v.Position, true);
  v.Occlusion.OcclusionFading = 0;
}

// Loads the file into a fresh voice: false when it is missing or refused.
bool LoadVoiceWave(const char* name, SoundVoice& v, bool findPauses) {
  WaveData wave;
  if (LoadWaveFile(name, wave) != WaveLoad::Ok) return false;
  // A sound with more than one channel falls back to 2D. This must precede BufferFromWave, which
  // is given the flag.
  if (v.Is3D && wave.channels > 1) v.Is3D = 0;
  if (findPauses) v.Pauses = FindPauses(wave.samples.data(), uint32_t(wave.samples.size()), wave.bitsPerSample);
  v.Buffer = BufferFromWave(wave, v.Is3D);
  return true;
}

// Stops the buffer and clears Playing but leaves Active alone, so a voice that is still wanted can
// be started again by a later update. StopVoice clears Active itself.
void InternalStop(SoundVoice& v) {
  if (v.Buffer) {
    v.Occlusion.OcclusionMaterial = -2;
    v.Buffer->Stop();
  }
  v.Playing = 0;
  v.CutPending = v.CutPendingReset;
}

bool InMenuSet(int32_t index) {
  for (int32_t id : MenuSoundIds)
    if (id == index) return true;
  return false;
}

// The voice must have a buffer; callers check this first.
void SetPitch(SoundVoice& v) { v.Buffer->SetFrequency(SlowMotionFrequency(v.SlowMotionExempt)); }

float DistanceSquaredToListener(const SoundVoice& v) {
  const float dx = v.Position[0] - ListenerPosition.x, dy = v.Position[1] - ListenerPosition.y,
              dz = v.Position[2] - ListenerPosition.z;
  return dx * dx + dy * dy + dz * dz;
}

// Rises linearly from 0 at the minimum distance to DistanceFalloffRange at the maximum. With a
// minimum of 10 and a maximum of 50, a distance of 30 gives (30 - 10) / (50 - 10), half the range.
// The early return also avoids a division by zero when both distances are equal.
int32_t FalloffLevel(float d, float minDistance, float maxDistance) {
  if (d <= minDistance || maxDistance <= minDistance) return 0;
  return int32_t((d - minDistance) / (maxDistance - minDistance) * float(DistanceFalloffRange));
}

}  // namespace

void SoundNameKeys(const char* name, uint32_t& length, int32_t& sum) {
  length = uint32_t(strnlen(name, kSoundNameCapacity));
  sum = 0;
  // The signed cast gives the same sum whether the platform's char is signed or not. "ab" gives 97
  // + 98 = 195, and so does "ba", so equal keys still need the name comparison.
  for (uint32_t i = 0; i < length; ++i) sum += int32_t(static_cast<signed char>(name[i]));
}

// Compares only the first `length` characters, so a longer stored name could match too;
// RegisterSound compares the lengths beforehand.
bool SoundNameMatches(const char* stored, const char* name, uint32_t length) {
  return strncasecmp(stored, name, length) == 0;
}

SoundVoice* GetSoundVoice(int32_t index) {
  if (index < 0 || index >= g_count.load()) return nullptr;
  return g_voices[index].get();
}

int32_t VoiceCount() { return g_count.load(); }

void ResetVoiceCounters() { DuplicatedVoiceCount = 0; }

int32_t AppendBlankVoice() {
  std::lock_guard<std::recursive_mutex> lock(g_registerLock);
  return Append(std::make_unique<SoundVoice>());
}

// A run is recorded when a loud sample ends it, so one that lasts to the end of the data is not
// listed. Quiet samples 100 to 175 followed by a loud one at 176 give (100, 176), as 76 is more
// than 75; one sample fewer gives nothing. Data that is not 16-bit returns an empty list.
std::vector<std::pair<uint32_t, uint32_t>> FindPauses(const uint8_t* samples, uint32_t bytes, int bitsPerSample) {
  std::vector<std::pair<uint32_t, uint32_t>> pauses;
  if (bitsPerSample != 16) return pauses;
  const uint32_t n = bytes / 2;
  bool quiet = false;
  uint32_t start = 0;
  for (uint32_t i = 0; i < n; ++i) {
    // Samples are read low byte first.
    const int16_t s = int16_t(samples[2 * i] | samples[2 * i + 1] << 8);
    const bool low = std::abs(int(s)) < 1500;
    if (low && !quiet) {
      quiet = true;
      start = i;
    } else if (!low && quiet) {
      quiet = false;
      if (i - start > 75) pauses.emplace_back(start, i);
    }
  }
  return pauses;
}

// Looks for a voice with the same name and 3D setting. A released one is set up again under its
// old index, a busy one is shared or duplicated, and with no match the file is loaded. Returns -1
// when the sound is off, the name is refused, the file does not load or the table is full.
int32_t RegisterSound(const char* name, float minDistance, float maxDistance, int32_t volume, uint8_t is3D,
                      const D3DXVECTOR3* position, uint8_t looping, uint8_t cutPending, uint8_t shareIfBusy,
                      int32_t, uint8_t findPauses) {
  if (!SoundEnabled || MapCompileMode || !name || strnlen(name, 4) < 4) return -1;
  if (!SoundNameAllowed(name)) {
    ENGINE_LOG(3, "Sound name refused (too long or outside the game folder): %.64s", name);
    return -1;
  }
  std::lock_guard<std::recursive_mutex> lock(g_registerLock);
  // Reduced to 0 or 1 so that it can be compared with the stored flag.
  is3D = is3D ? 1 : 0;
  uint32_t length;
  int32_t sum;
  SoundNameKeys(name, length, sum);
  const int32_t count = g_count.load();
  for (int32_t i = 0; i < count; ++i) {
    SoundVoice& found = *g_voices[i];
    // Copies carry no name and a NameLength of 0, so they never match here: each further copy is
    // made from the named voice.
    if (!found.Buffer || found.NameLength != length || found.NameSum != sum || found.Is3D != is3D ||
        !SoundNameMatches(found.Name, name, length))
      continue;
    if (found.Released) {
      found.SlowMotionExempt = 0;
      found.Active = 0;
      found.Released = 0;
      found.Velocity[0] = found.Velocity[1] = found.Velocity[2] = 0;
      SetArgumentFields(found, minDistance, maxDistance, volume, is3D, position, looping, cutPending);
      found.Buffer->SetCurrentPosition(0);
      // -10000 is DirectSound's silence; the voice stays silent until a play or volume call sets
      // its real level.
      found.Buffer->SetVolume(-10000);
      SetUp3D(found);
      return i;
    }
    // The caller gets the voice as it stands; the distances, volume and position passed in are not
    // applied.
    if (shareIfBusy) return i;
    auto copy = std::make_unique<SoundVoice>();
    SetArgumentFields(*copy, minDistance, maxDistance, volume, is3D, position, looping, cutPending);
    copy->Buffer = found.Buffer->Duplicate(is3D ? dsound::SoundBuffer::kCtrl3D : 0);
    if (copy->Buffer) {
      copy->Buffer->SetCurrentPosition(0);
      copy->Buffer->SetVolume(-10000);
      ResetBufferEax(copy->Buffer.get());
    }
    ++DuplicatedVoiceCount;
    SetUp3D(*copy);
    return Append(std::move(copy));
  }
  auto v = std::make_unique<SoundVoice>();
  v->NameLength = length;
  v->NameSum = sum;
  // Goes before the load, which reads Is3D to choose the kind of buffer and may clear it.
  SetArgumentFields(*v, minDistance, maxDistance, volume, is3D, position, looping, cutPending);
  if (!LoadVoiceWave(name, *v, findPauses != 0)) return -1;
  std::strncpy(v->Name, name, sizeof(v->Name) - 1);
  SetUp3D(*v);
  return Append(std::move(v));
}

// Sets volume, place and pitch on each call, but starts the buffer only on a rewind or when the
// voice is not yet marked as playing. A distanceSquared of -1 means no falloff: the voice's own
// Volume is used instead.
void PlayVoice(int32_t index, uint8_t looping, bool rewind, float distanceSquared) {
  if (!DeviceUsable()) return;
  SoundVoice* vp = GetSoundVoice(index);
  if (!vp || !vp->Buffer) return;
  SoundVoice& v = *vp;
  int32_t level;
  if (v.Is3D && distanceSquared != -1.0f) {
    const float d = std::sqrt(std::max(0.0f, distanceSquared));
    // Beyond the range nothing is changed; stopping the voice is left to UpdateVoices.
    if (d > v.MaxDistance) return;
    level = VolumeFromPercent(FalloffLevel(d, v.MinDistance, v.MaxDistance), EffectsVolume);
  } else {
    level = VolumeFromPercent(v.Volume, EffectsVolume);
  }
  // The sum is held at DirectSound's lower limit: -4000 with an occlusion level of -7000 would be
  // -11000 and becomes -10000.
  level = std::max(-10000, level + v.Occlusion.OcclusionCurrent.level);
  if (v.Buffer->GetVolume() != level) v.Buffer->SetVolume(level);
  ApplyVoicePosition(v);
  bool start = false;
  if (rewind) {
    v.Buffer->SetCurrentPosition(0);
    start = true;
  } else {
    if (v.Is3D) TestVoiceOcclusion(index, true);
    if (v.Playing) {
      if (!(v.Buffer->GetStatus() & dsound::kStatusPlaying)) {
        // A one-shot whose buffer has run out is finished, so it is no longer wanted and
        // UpdateVoices will not start it again.
        if (!looping) {
          v.Active = 0;
          v.Playing = 0;
        }
        v.Occlusion.OcclusionMaterial = -2;
        v.Buffer->Stop();
        v.CutPending = v.CutPendingReset;
      }
    } else {
      start = true;
    }
  }
  if (start) {
    // Too quiet to be worth starting, but the voice is still marked as playing. A one-shot in this
    // state is ended by the next call without rewind, which finds its buffer stopped.
    if (level <= -6000)
      v.Buffer->Stop();
    else
      v.Buffer->Play(looping != 0);
    v.Playing = 1;
    v.RewindOnStart = 0;
  }
  SetPitch(v);
}

// Unlike PlayVoice, it stores the given position, works out the distance itself and sets Active,
// so that later updates carry the voice on. A null position keeps the old one.
void PlayVoiceAt(int32_t index, uint8_t looping, bool rewind, const float* position) {
  if (!DeviceUsable()) return;
  SoundVoice* vp = GetSoundVoice(index);
  if (!vp || !vp->Buffer) return;
  SoundVoice& v = *vp;
  if (position) std::memcpy(v.Position, position, sizeof(v.Position));
  int32_t level;
  if (v.Is3D && v.MaxDistance != -1.0f) {
    const float d = std::sqrt(DistanceSquaredToListener(v));
    if (d > v.MaxDistance) return;
    level = VolumeFromPercent(FalloffLevel(d, v.MinDistance, v.MaxDistance), EffectsVolume);
    level = std::max(-10000, level + v.Occlusion.OcclusionCurrent.level);
    // A voice this quiet is not started at all and its marks stay as they were.
    if (level <= -6000) return;
  } else {
    level = std::max(-10000, VolumeFromPercent(v.Volume, EffectsVolume) + v.Occlusion.OcclusionCurrent.level);
  }
  if (v.Buffer->GetVolume() != level) v.Buffer->SetVolume(level);
  ApplyVoicePosition(v);
  if (!rewind && v.Is3D) TestVoiceOcclusion(index, true);
  if (rewind) v.Buffer->SetCurrentPosition(0);
  if (v.Playing && !rewind) {
    if (!(v.Buffer->GetStatus() & dsound::kStatusPlaying)) {
      if (!looping) {
        v.Active = 0;
        v.Playing = 0;
      }
      v.Buffer->Stop();
    }
  } else {
    v.Buffer->Play(looping != 0);
    v.Active = 1;
    v.Playing = 1;
    v.RewindOnStart = 0;
  }
  SetPitch(v);
}

void StopVoice(int32_t index) {
  if (!SoundEnabled) return;
  SoundVoice* v = GetSoundVoice(index);
  if (!v) return;
  InternalStop(*v);
  // Without this the next UpdateVoices could start the voice again.
  v->Active = 0;
}

uint32_t GetVoiceStatus(int32_t index) {
  if (!SoundEnabled) return 0;
  SoundVoice* v = GetSoundVoice(index);
  return v && v->Buffer ? v->Buffer->GetStatus() : 0;
}

bool IsVoicePlaying(int32_t index) { return (GetVoiceStatus(index) & dsound::kStatusPlaying) != 0; }

void SetVoicePosition(int32_t index, const float position[3]) {
  SoundVoice* v = GetSoundVoice(index);
  if (!v || !SoundEnabled) return;
  std::memcpy(v->Position, position, sizeof(v->Position));
  ApplyVoicePosition(*v);
}

void SetVoiceVelocity(int32_t index, const float velocity[3]) {
  SoundVoice* v = GetSoundVoice(index);
  if (!v || !SoundEnabled) return;
  // Only stored here; the buffer receives it with the next ApplyVoicePosition.
  std::memcpy(v->Velocity, velocity, sizeof(v->Velocity));
}

int32_t VoiceIndexIfSoundOn(int32_t index) { return SoundEnabled ? index : -1; }

void MarkVoiceSlowMotionExempt(int32_t index) {
  if (SoundVoice* v = GetSoundVoice(index)) v->SlowMotionExempt = 1;
}

void MarkVoiceStartedByFire(int32_t index) {
  if (SoundVoice* v = GetSoundVoice(index)) v->StartedByFire = 1;
}

void ApplyEffectsVolumeToVoice(int32_t index) {
  SoundVoice* v = GetSoundVoice(index);
  if (!v || !v->Buffer || !SoundEnabled) return;
  // Scales the volume's height above -5000: a Volume of 0 at 50 percent gives 5000 * 50 / 100 -
  // 5000 = -2500, and 100 percent leaves the Volume unchanged.
  const int32_t level = std::max(-10000, ((v->Volume + 5000) * EffectsVolume) / 100 - 5000);
  v->Buffer->SetVolume(level);
}

// Level 0 is a special case that returns each voice to its own volume scaled by EffectsVolume;
// other values go to the buffers as they are.
void SetAllSoundsVolume(int32_t level) {
  if (!SoundEnabled) return;
  const int32_t n = g_count.load();
  for (int32_t i = 0; i < n; ++i) {
    SoundVoice& v = *g_voices[i];
    if (!v.Buffer) continue;
    if (level == 0)
      ApplyEffectsVolumeToVoice(i);
    else
      v.Buffer->SetVolume(level);
  }
  SetAllSourcesVolume(level);
}

// Only records the state of the voices; their buffers are stopped at the start of ResumeAllSounds.
void SuspendAllSounds() {
  if (!SoundEnabled) return;
  const int32_t n = g_count.load();
  for (int32_t i = 0; i < n; ++i) {
    SoundVoice& v = *g_voices[i];
    if (!v.Buffer) continue;
    v.SavedStatus = v.Buffer->GetStatus();
    v.SavedPosition = v.Buffer->GetCurrentPosition();
    v.SavedActive = v.Active;
    v.SavedPlaying = v.Playing;
    v.SavedVolume = v.Buffer->GetVolume();
  }
  SuspendSoundSources();
}

// Stops all voices first, then restores those with a buffer. The saved fields start at 0, so
// without an earlier SuspendAllSounds the voices would stay stopped.
void ResumeAllSounds() {
  if (!DeviceUsable()) return;
  const int32_t n = g_count.load();
  for (int32_t i = 0; i < n; ++i) {
    SoundVoice& v = *g_voices[i];
    v.Active = 0;
    v.Playing = 0;
    if (v.Buffer) v.Buffer->Stop();
  }
  for (int32_t i = 0; i < n; ++i) {
    SoundVoice& v = *g_voices[i];
    if (!v.Buffer) continue;
    v.Active = v.SavedActive;
    v.Playing = v.SavedPlaying;
    // Set before Play so that the sound goes on from where it was saved.
    v.Buffer->SetCurrentPosition(v.SavedPosition);
    if (v.SavedStatus & dsound::kStatusPlaying) v.Buffer->Play((v.SavedStatus & dsound::kStatusLooping) != 0);
    v.Buffer->SetVolume(v.SavedVolume);
  }
  ResumeSoundSources();
}

void FreeAllSounds() {
  if (!SoundEnabled) return;
  FreeSoundSources();
  std::lock_guard<std::recursive_mutex> lock(g_registerLock);
  const int32_t n = g_count.load();
  // The count drops before the slots are emptied, so from here on GetSoundVoice returns null for
  // each index.
  g_count.store(0);
  for (int32_t i = 0; i < n; ++i) {
    if (g_voices[i] && g_voices[i]->Buffer) {
      g_voices[i]->Occlusion.OcclusionMaterial = -2;
      g_voices[i]->Buffer->Stop();
    }
    g_voices[i].reset();
  }
  DuplicatedVoiceCount = 0;
}

// Brings each buffer in line with its marks. In the menu only the voices listed in MenuSoundIds
// are handled; the others are passed over untouched.
void UpdateVoices(bool mayTestAgain) {
  const int32_t n = g_count.load();
  const bool inMenu = MenuState != 0;
  for (int32_t i = 0; i < n; ++i) {
    if (inMenu && !InMenuSet(i)) continue;
    SoundVoice& v = *g_voices[i];
    if (mayTestAgain) v.Occlusion.OcclusionTested = 0;
    if (!v.Buffer || v.Released) continue;
    AdvanceOcclusion(v.Occlusion);
    const bool plays = (v.Buffer->GetStatus() & dsound::kStatusPlaying) != 0;
    // No longer wanted but still marked as playing: the sound is left alone while its buffer runs,
    // and the marks are cleared once it has stopped.
    if (!v.Active && v.Playing) {
      if (!plays) InternalStop(v);
      continue;
    }
    // A playing voice is cut now, and InternalStop puts CutPending back to its reset value, so
    // with a reset value of 0 it may start on the next update. While the mark stays set, the voice
    // is not started here.
    if (v.CutPending) {
      if (v.Playing && plays) InternalStop(v);
      continue;
    }
    // A MaxDistance of -1 marks a voice without a range; the -1 handed on as d2 makes PlayVoice
    // skip the falloff.
    const bool ranged = v.MaxDistance != -1.0f;
    const float d2 = ranged ? DistanceSquaredToListener(v) : -1.0f;
    const bool inRange = ranged && d2 <= v.MaxDistanceSquared;
    // A looping voice that leaves its range is stopped but stays Active, so it starts again when
    // the listener returns. A one-shot out of range loses Active below and does not start later.
    if (v.Looping) {
      if (ranged) {
        if (v.Active && inRange)
          PlayVoice(i, v.Looping, v.RewindOnStart, d2);
        else
          InternalStop(v);
      } else if (v.Active) {
        PlayVoice(i, v.Looping, v.RewindOnStart, -1.0f);
      } else {
        InternalStop(v);
      }
    } else if (v.Active) {
      if (ranged) {
        if (inRange)
          PlayVoice(i, v.Looping, v.RewindOnStart, d2);
        else
          v.Active = 0;
      } else {
        PlayVoice(i, v.Looping, v.RewindOnStart, -1.0f);
      }
    }
  }
}

void SetLevelSoundPointRows(const LevelSoundPointRows& rows) { g_pointRows = rows; }

// Repeats point sounds with random gaps, in two phases kept in the level's record: an idle voice
// first gets a wait, and once that has passed it is marked to start from its beginning. The voice
// itself is played by UpdateVoices.
void UpdateSoundPointRepeats() {
  if (MenuState != 0) return;
  const float now = float(SceneClock.load());
  // Both functions must be bound; otherwise there are no points to visit.
  const size_t points = g_pointRows.count && g_pointRows.row ? g_pointRows.count() : 0;
  for (size_t i = 0; i < points; ++i) {
    RecordImage<180>& p = *g_pointRows.row(i);
    SoundVoice* v = GetSoundVoice(p.I32(kPointVoice));
    if (!v || !v->Buffer) continue;
    if (!p.U8(kPointVoiceFlag)) v->Active = 0;
    // A wait is neither drawn nor checked while the sound is still marked as playing.
    if (v->Playing) continue;
    const float wait = p.F32(kPointWait);
    if (wait != 0.0f) {
      if (now - p.F32(kPointWaitStart) >= wait) {
        p.SetF32(kPointWait, 0.0f);
        v->RewindOnStart = 1;
      }
    } else if (const uint32_t interval = uint32_t(p.I32(kPointMaxInterval))) {
      p.SetF32(kPointWaitStart, now);
      // With an interval of 20, a draw of 16384 gives a wait of about 10. A draw of 0 gives 0,
      // which reads as no wait, so the next call draws again.
      p.SetF32(kPointWait, float(EngineRand()) / 32767.0f * float(interval));
    }
  }
}
