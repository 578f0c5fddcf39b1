// The voice table: effect sounds that the engine plays by index. One voice
// per loaded WAV file (or per extra copy of one sharing its sample), each with
// its own buffer. Registering a loaded name gives the same voice, or an extra
// copy on the same sample, so each file is read once. The table lives for a
// level; FreeAllSounds empties it.
//
// Threads: registration runs on the level-load, main and worker threads; it is
// serialised by a lock, and a voice is published only once it is complete.
// Voices never move: their pointers sit in a table of fixed capacity, so an
// index read on one thread stays valid while another appends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/RecordImage.h"
#include "base/winapi/d3dx_math.h"
#include "platform/dsound/dsound.h"
#include "sound/SoundOcclusion.h"

struct SoundVoice {
  char Name[128] = {};
  float MinDistance = 0.0f;
  float MaxDistance = 1000.0f;
  float MaxDistanceSquared = 1000000.0f;
  int32_t Volume = 0;
  uint8_t Is3D = 0;
  uint8_t Looping = 0;
  uint8_t Active = 0;
  uint8_t Playing = 0;
  uint8_t RewindOnStart = 1;
  float Position[3] = {0, 0, 0};
  float Velocity[3] = {0, 0, 0};
  dsound::SoundBufferPtr Buffer;
  OcclusionState Occlusion;
  uint8_t Released = 0;
  uint8_t CutPending = 0;
  uint8_t CutPendingReset = 0;
  uint32_t NameLength = 0;
  int32_t NameSum = 0;
  std::vector<std::pair<uint32_t, uint32_t>> Pauses;
  uint32_t SavedStatus = 0;
  uint32_t SavedPosition = 0;
  uint8_t SavedActive = 0;
  uint8_t SavedPlaying = 0;
  int32_t SavedVolume = 0;
  uint8_t SlowMotionExempt = 0;
  // The level map's fires mark their flame voices.
  uint8_t StartedByFire = 0;
};

constexpr size_t kVoiceTableCapacity = 16384;
// Extra copies made since the last FreeAllSounds (the statistics overlay).
extern uint32_t DuplicatedVoiceCount;

// Voice `index`, or null for -1 and indices outside the table.
SoundVoice* GetSoundVoice(int32_t index);
int32_t VoiceCount();

int32_t RegisterSound(const char* name, float minDistance, float maxDistance, int32_t volume, uint8_t is3D,
                      const D3DXVECTOR3* position, uint8_t looping, uint8_t cutPending, uint8_t shareIfBusy,
                      int32_t category, uint8_t findPauses);
void PlayVoice(int32_t index, uint8_t looping, bool rewind, float distanceSquared);
void PlayVoiceAt(int32_t index, uint8_t looping, bool rewind, const float* position);
void StopVoice(int32_t index);
uint32_t GetVoiceStatus(int32_t index);
// The voice's buffer is playing now (false for -1 and while the sound is off).
bool IsVoicePlaying(int32_t index);
void SetVoicePosition(int32_t index, const float position[3]);
void SetVoiceVelocity(int32_t index, const float velocity[3]);
int32_t VoiceIndexIfSoundOn(int32_t index);
void MarkVoiceSlowMotionExempt(int32_t index);
void MarkVoiceStartedByFire(int32_t index);
void SetAllSoundsVolume(int32_t level);
void ApplyEffectsVolumeToVoice(int32_t index);
void SuspendAllSounds();
void ResumeAllSounds();
void FreeAllSounds();
void UpdateVoices(bool mayTestAgain);
// The level's sound points (the scene file's 180-byte records), bound by the
// application at start-up; while unbound the level has none.
struct LevelSoundPointRows {
  size_t (*count)() = nullptr;
  RecordImage<180>* (*row)(size_t index) = nullptr;
};
void SetLevelSoundPointRows(const LevelSoundPointRows& rows);
void UpdateSoundPointRepeats();
void ResetVoiceCounters();

// Quiet runs of 16-bit data (magnitude below 1500 for more than 75 samples),
// as (start, end) sample indices.
std::vector<std::pair<uint32_t, uint32_t>> FindPauses(const uint8_t* samples, uint32_t bytes, int bitsPerSample);

// A voice without a sample at the end of the table (tests of the callers
// that switch voices by index); -1 when the table is full.
int32_t AppendBlankVoice();

// Length and character sum (signed bytes) of a name: the cheap lookup keys.
void SoundNameKeys(const char* name, uint32_t& length, int32_t& sum);
// The same name over the new name's length, ignoring case.
bool SoundNameMatches(const char* stored, const char* name, uint32_t length);
