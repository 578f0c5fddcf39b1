// Sound sources: effect sounds held by pointer. A source is asked for by file
// name; a loaded name shares its sample, a busy one gets an extra source on
// the same sample. A queued source is loaded by the sound loader thread; the
// place, play and stop requests made meanwhile are carried out when the load
// is done.
//
// Threads: the loader thread touches only sources in LoadState 1 and reads the
// others as sharing candidates under the source lock, which the frame side
// also holds whenever it gives a source a buffer or takes one away. Sources
// never move (a table of fixed capacity), so the loader walks the sources
// that existed when its batch started while the frame side appends.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dsound/dsound.h"
#include "sound/SoundOcclusion.h"

class SoundSource {
 public:
  void SetPlacement(const float position[3], float minDistance, float maxDistance, float volumeScale);
  void Play(bool looping, bool rewind, bool keepAlive, bool distanceFlag);
  void Stop();
  void SetEmitterEntity(int32_t entityId, int32_t boneIndex);

  char Name[128] = {};
  float MinDistance = 0.0f;
  float MaxDistance = 1000.0f;
  float MaxDistanceSquared = 1000000.0f;
  float VolumeScale = 1.0f;
  uint8_t Is3D = 0;
  uint8_t Looping = 0;
  uint8_t KeepAlive = 0;
  float Position[3] = {0, 0, 0};
  dsound::SoundBufferPtr Buffer;
  OcclusionState Occlusion;
  uint32_t NameLength = 0;
  int32_t NameSum = 0;
  uint32_t SavedStatus = 0;
  uint32_t SavedPosition = 0;
  int32_t SavedVolume = 0;
  uint8_t ReleaseWhenIdle = 0;
  int32_t SharedFrom = -1;
  int32_t OwnIndex = -1;
  float Duration = 0.0f;
  uint8_t SlowMotionExempt = 0;
  uint8_t NoOcclusion = 0;
  int32_t OwnerEntity = -1;
  int32_t OwnerBone = -1;
  std::atomic<uint8_t> Queued{0};
  std::atomic<uint8_t> LoadState{0};  // 0 idle, 1 being loaded, 2 loaded and not yet taken over
  uint8_t StopRequested = 0;
  uint8_t PlayRequested = 0;
  uint8_t RequestedLoop = 0;
  uint8_t RequestedRewind = 0;
  uint8_t RequestedKeepAlive = 0;
  uint8_t ForceNew = 0;
  // The 3D flag the source was asked for (a stereo file asked for as 3D
  // plays 2D): the lookup key, so that such a file loads once.
  uint8_t Requested3D = 0;
  // Its queued load failed: the slot may take another name.
  std::atomic<uint8_t> LoadFailed{0};  // set by the loader thread, read by the caller

  // The buffer level now: fall-off, effects volume and scale, occlusion.
  int32_t Level() const;
};

constexpr size_t kSoundSourceCapacity = 4096;
// Set by the console command "sdebug".
extern uint8_t& ShowSoundSources;

// The world position of bone `bone` of entity `entityId`; false when the
// entity, its skeleton or the bone is missing. Filled by the entity layer at
// start-up; playing sources with an owner follow it.
extern bool (*SoundSourceBonePosition)(int32_t entityId, int32_t bone, float out[3]);

// Draws the wire sphere of a playing source's reach while ShowSoundSources
// is set. Filled by the debug drawer at start-up; unset, no sphere is drawn.
extern void (*SoundSourceDebugSphere)(const D3DXVECTOR3& centre, float radius, uint32_t colour);

SoundSource* GetSoundSource(const std::string& name, bool is3D, bool queued, bool forceNew);
// The interface code's entry point (same behaviour).
SoundSource* GetInterfaceSoundSource(const std::string& name, bool is3D, bool queued, bool forceNew);
int32_t CreateSoundSource(const std::string& name, bool is3D, bool queued, bool forceNew);
// Places a source at the listener (minimum and maximum distance, volume
// scale) and plays it once from the start (the interface's sounds).
void PlaySoundAtListener(SoundSource* source, float minDistance, float maxDistance, float volumeScale);
SoundSource* SoundSourceAt(int32_t index);
int32_t SoundSourceCount();

void UpdateSoundSources(bool mayTestAgain);
void ServiceSoundLoader();
// The sound thread's body (program entry); returns after StopSoundLoaderThread.
void SoundLoaderThread();
void StopSoundLoaderThread();
// Waits for a running loader batch to end, leaving the loader ready for the
// next one (level unload, saving a game).
void WaitForSoundLoader();
void FreeSoundSources();
// Counts the FreeSoundSources calls: a source pointer taken under an earlier
// count points at a source that is gone.
uint32_t SoundSourcesGeneration();

// Parts of the voice table's suspend, resume and volume operations.
void SetAllSourcesVolume(int32_t level);
void SuspendSoundSources();
void ResumeSoundSources();

// Console commands.
float clear_snd_cashe(const char* name, const std::string& argument);
float get_snd_stats(const char* name, const std::string& argument);

// A one-shot sound at a point: a file through a sound source (queued for
// anyone but the player) or a loaded voice. Nothing while sound is off.
struct PositionedSoundRequest {
  std::string file;  // sound file (empty when a voice is played)
  int voice = -1;    // loaded voice index, -1 when a file is played
  float position[3] = {0, 0, 0};
  float minDistance = 0.0f;
  float maxDistance = 0.0f;
  float volume = 1.0f;
  int emitterPerson = -1;
  bool queued = true;
};
void PlayPositionedSound(const PositionedSoundRequest& request);
bool SoundSystemOn();
// The last requests (at most 64) since the previous call: the debug overlay
// and the callers' tests read them.
std::vector<PositionedSoundRequest> TakePositionedSoundRequests();
