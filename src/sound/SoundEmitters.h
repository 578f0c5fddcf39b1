// Level sound emitters: streamed sounds with a volume, a fade, a pause state
// and, for 3D emitters, a position with distance fall-off, left-right pan and
// occlusion. They follow the menu (paused while it shows), are addressed by
// their index in SoundEmitterList and go into the saved game as 412-byte
// records written and read field by field (the stream handle slot of a saved
// record is written as zero and ignored when read).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/audio/audio.h"
#include "base/winapi/d3dx_math.h"
#include "sound/SoundOcclusion.h"

struct SoundEmitter {
  char name[256] = {};
  int32_t nameLength = 0;
  // The music fade's fields (used only by MusicFade).
  float FadeFactor = 1.0f;
  uint8_t FadeDirection = 0;  // 0 none, 1 down, 2 up
  float FadeSpeed = 0.0f;     // per frame tick of 1/30 s
  audio::OutputStreamPtr stream;
  float fadeValue = 1.0f;
  float volume = 1.0f;
  uint8_t fadeState = 0;  // 0 none, 1 down, 2 up
  float fadeSpeed = 0.0f;
  uint8_t active = 0;
  uint8_t paused = 0;
  OcclusionState occlusion;
  float occlusionFactor = 1.0f;
  float distanceFactor = 1.0f;
  uint8_t is3D = 0;
  float position[3] = {0, 0, 0};
  float minDistance = 0.0f;
  float maxDistance = 0.0f;
  uint8_t savedPlaying = 0;
  int32_t savedPosition = 0;
  uint8_t savedRepeat = 0;
  float savedVolume = 0.0f;
  uint8_t hasStream = 0;

  // The music fade: direction 0 fades down, 1 up; speed per frame tick.
  void StartFade(int direction, float speed);
  void UpdateFade();
  static void SetVolume(int32_t emitter, float volume);
};

constexpr size_t kSoundEmitterRecordSize = 412;
// Saved games name at most this many emitters.
constexpr int32_t kSoundEmitterSaveLimit = 4096;

extern std::vector<SoundEmitter*> SoundEmitterList;
extern int32_t LastMenuStateEmitters;

// The frame's length in ticks of 1/30 s.
float FrameTicksNow();
// 'w' or 'W' third from the end: WAV (1), else Ogg Vorbis (2).
int EmitterFileFormat(const char* name);

SoundEmitter* GetSoundEmitter(int32_t index);
// A new record named `name` with its stream opened (stopped); null for an
// empty or too long name or a stream that cannot be opened.
SoundEmitter* NewSoundEmitter(const char* name);
int32_t AddSoundEmitter(const char* name);
int32_t AddSoundEmitter3D(const char* name, const float position[3], float minDistance, float maxDistance);
void PlayEmitter(int32_t emitter);
void PauseEmitter(int32_t emitter);
void StopEmitter(int32_t emitter);
void RewindEmitter(int32_t emitter);
void SetEmitterRepeat(int32_t emitter, bool repeat);
void FadeEmitterDown(int32_t emitter, float speed);
void FadeEmitterUp(int32_t emitter, float speed);
bool IsEmitterPlaying(int32_t emitter);
void SetEmitterFadeFactor(int32_t emitter, float value);
void UpdateEmitterPlacement(SoundEmitter& e, bool withOcclusion);
// One emitter's per-frame step (menu pause and resume, placement, fades,
// stop and resume by level); `lastMenuState` is the list's previous menu state.
void StepEmitter(SoundEmitter& e, int32_t lastMenuState, bool withOcclusion, bool ownVolume);
void UpdateSoundEmitters();
bool SaveSoundEmitters(FILE* file);
bool LoadSoundEmitters(FILE* file);
void ResumeSoundEmitters();
void FreeSoundEmitters();
// Stops every emitter's stream (a level start that loads a new level).
void StopLevelEmitterStreams();

// One record as saved (tests and the saved-game code).
void WriteEmitterRecord(const SoundEmitter& e, uint8_t out[kSoundEmitterRecordSize]);
void ReadEmitterRecord(const uint8_t in[kSoundEmitterRecordSize], SoundEmitter& e);
