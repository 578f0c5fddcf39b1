/*
 * Keeps effect sounds in a fixed table and takes each from request to playback. CreateSoundSource
 * reuses an idle source, shares a loaded sample or records a new source; ServiceSoundLoader passes
 * queued ones to the loader thread and, on a later call, takes over the results and carries out
 * the play requests recorded meanwhile. UpdateSoundSources then keeps volume, position and reach
 * up to date. Queued and LoadState say which side owns a source, so frame code tests them before
 * it touches a buffer. The source lock covers buffer and name changes, and two events hand batches
 * back and forth.
 */
#include "sound/SoundSources.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "base/log/LogMgr.h"
#include "core/ConsoleVars.h"
#include "core/DebugQueues.h"
#include "base/log/StartupLog.h"
#include "core/LoopState.h"
#include "sound/SoundDevice.h"
#include "sound/VoiceTable.h"
#include "sound/WaveFile.h"

uint8_t& ShowSoundSources = cv::sdebug;
bool (*SoundSourceBonePosition)(int32_t entityId, int32_t bone, float out[3]) = nullptr;
void (*SoundSourceDebugSphere)(const D3DXVECTOR3& centre, float radius, uint32_t colour) = nullptr;

namespace {

std::unique_ptr<SoundSource> g_sources[kSoundSourceCapacity];
std::atomic<int32_t> g_count{0};
// Held while a source's buffer or name changes and while the loader looks
// for a source to share.
std::mutex g_sourceLock;

// The loader hand-over: two auto-reset events, Busy and PendingCount.
struct Event {
  std::mutex m;
  std::condition_variable cv;
  bool set;
  explicit Event(bool initially) : set(initially) {}
  void Set() {
    {
      std::lock_guard<std::mutex> lock(m);
      set = true;
    }
    cv.notify_all();
  }
  // Waits until set, then clears it (auto-reset). False when `stop` rose.
  bool Wait(const std::atomic<bool>* stop = nullptr) {
    std::unique_lock<std::mutex> lock(m);
    // The predicate also catches a Set made before the wait began, and spurious wake-ups. When
    // both the event and the stop flag are up the event wins, so a batch already handed over is
    // still loaded.
    cv.wait(lock, [&] { return set || (stop && stop->load()); });
    if (!set) return false;
    set = false;
    return true;
  }
};
// Never destroyed: the loader thread is not joined on every road out of the
// program (the tool modes return from main), and destroying a condition
// variable a thread still waits on blocks the exit.
Event& g_request = *new Event(false);
// Starts set, because no batch is running yet: the first ServiceSoundLoader hand-over waits on it
// and must pass at once.
Event& g_done = *new Event(true);
std::atomic<uint8_t> g_busy{0};
std::atomic<int32_t> g_pending{0};
std::atomic<bool> g_stop{false};
std::atomic<bool> g_running{false};

std::mutex g_recentLock;
std::vector<PositionedSoundRequest> g_recent;

bool DeviceUsable() { return SoundEnabled && SoundDeviceReady; }

// Length and sum are compared first, so the full name comparison runs only for likely matches. A
// source without a buffer never matches, as it has no sample to share.
bool NameMatches(const SoundSource& s, const char* name, uint32_t length, int32_t sum, uint8_t is3D) {
  return s.Buffer && s.NameLength == length && s.NameSum == sum && s.Requested3D == is3D &&
         SoundNameMatches(s.Name, name, length);
}

void ReleaseBuffer(SoundSource& s) {
  // The loader may be examining this source as a sharing candidate, so the buffer must not vanish
  // outside the lock.
  std::lock_guard<std::mutex> lock(g_sourceLock);
  if (s.Buffer) s.Buffer->Stop();
  s.Buffer.reset();
}

// Shares `from`'s sample (the caller holds the source lock).
void ShareBuffer(SoundSource& s, const SoundSource& from, int32_t fromIndex) {
  // A stereo sample asked for as 3D plays 2D, as its first source does.
  s.Is3D = from.Is3D;
  // A reused slot may carry the mark of an earlier failed load. Left set, it would make FailedSlot
  // offer the slot again as soon as this buffer is released.
  s.LoadFailed = 0;
  s.Buffer = from.Buffer->Duplicate(s.Is3D ? dsound::SoundBuffer::kCtrl3D : 0);
  // A shared source gives its buffer back once it is idle, unless it was asked for with forceNew;
  // UpdateSoundSources does the release.
  s.ReleaseWhenIdle = !s.ForceNew;
  s.Duration = from.Duration;
  s.SharedFrom = fromIndex;
  if (s.Buffer) ResetSourceEax(s);
}

// Loads the file into the source; false leaves it without a buffer.
bool LoadSourceWave(const char* name, SoundSource& s) {
  s.Occlusion.OcclusionMaterial = -2;
  WaveData wave;
  if (LoadWaveFile(name, wave) != WaveLoad::Ok) return false;
  if (s.Is3D && wave.channels > 1) s.Is3D = 0;
  auto buffer = BufferFromWave(wave, s.Is3D);
  if (!buffer) {
    ENGINE_LOG(3, "error with %s", name);
    return false;
  }
  // Bytes divided by channels, bytes per sample and rate give seconds: 176400 bytes of 16-bit
  // stereo at 44100 Hz last 176400 / 2 / 2 / 44100 = 1 second.
  s.Duration = float(wave.samples.size()) / wave.channels / (wave.bitsPerSample / 8) / float(wave.samplesPerSecond);
  // The lock is taken only to put the finished buffer in place, so reading the file does not hold
  // up the other thread.
  std::lock_guard<std::mutex> lock(g_sourceLock);
  s.Buffer = std::move(buffer);
  return true;
}

// Gives the source the next index, or returns -1 and destroys it when the table is full. The count
// is raised only after the slot is filled, so a thread that reads the count first never meets an
// empty slot below it.
int32_t Append(std::unique_ptr<SoundSource> s) {
  const int32_t n = g_count.load();
  if (size_t(n) >= kSoundSourceCapacity) {
    ENGINE_LOG(3, "Sound source list full: %s not loaded", s->Name);
    return -1;
  }
  s->OwnIndex = n;
  g_sources[n] = std::move(s);
  g_count.store(n + 1);
  return n;
}

float ListenerDistance(const SoundSource& s) {
  const float dx = s.Position[0] - ListenerPosition.x, dy = s.Position[1] - ListenerPosition.y,
              dz = s.Position[2] - ListenerPosition.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// True from the queued request until ServiceSoundLoader has taken over the result, including the
// time when the load is done but LoadState is still 2.
bool Busy(const SoundSource& s) { return s.Queued || s.LoadState != 0; }

// Moves an owned source to its bone; it keeps its last position when the
// entity, its skeleton or the bone is gone.
void FollowOwner(SoundSource& s) {
  if (s.OwnerEntity == -1 || !SoundSourceBonePosition) return;
  float at[3];
  if (!SoundSourceBonePosition(s.OwnerEntity, s.OwnerBone, at)) return;
  // A NaN or infinite position would spread into the distance, the volume and the buffer position,
  // so the last good one is kept.
  if (!std::isfinite(at[0]) || !std::isfinite(at[1]) || !std::isfinite(at[2])) return;
  std::memcpy(s.Position, at, sizeof(s.Position));
}

// Gives a slot every field of a newly made source, keeping its index (the
// caller holds the source lock).
void TakeOver(SoundSource& slot, SoundSource& fresh) {
  // OwnIndex is the one field left alone. A field added to SoundSource needs a line here as well,
  // or a reused slot keeps the value of its previous sound.
  std::memcpy(slot.Name, fresh.Name, sizeof(slot.Name));
  slot.MinDistance = fresh.MinDistance;
  slot.MaxDistance = fresh.MaxDistance;
  slot.MaxDistanceSquared = fresh.MaxDistanceSquared;
  slot.VolumeScale = fresh.VolumeScale;
  slot.Is3D = fresh.Is3D;
  slot.Looping = fresh.Looping;
  slot.KeepAlive = fresh.KeepAlive;
  std::memcpy(slot.Position, fresh.Position, sizeof(slot.Position));
  slot.Buffer = std::move(fresh.Buffer);
  slot.Occlusion = fresh.Occlusion;
  slot.NameLength = fresh.NameLength;
  slot.NameSum = fresh.NameSum;
  slot.SavedStatus = fresh.SavedStatus;
  slot.SavedPosition = fresh.SavedPosition;
  slot.SavedVolume = fresh.SavedVolume;
  slot.ReleaseWhenIdle = fresh.ReleaseWhenIdle;
  slot.SharedFrom = fresh.SharedFrom;
  slot.Duration = fresh.Duration;
  slot.SlowMotionExempt = fresh.SlowMotionExempt;
  slot.NoOcclusion = fresh.NoOcclusion;
  slot.OwnerEntity = fresh.OwnerEntity;
  slot.OwnerBone = fresh.OwnerBone;
  slot.StopRequested = fresh.StopRequested;
  slot.PlayRequested = fresh.PlayRequested;
  slot.RequestedLoop = fresh.RequestedLoop;
  slot.RequestedRewind = fresh.RequestedRewind;
  slot.RequestedKeepAlive = fresh.RequestedKeepAlive;
  slot.ForceNew = fresh.ForceNew;
  slot.Requested3D = fresh.Requested3D;
  slot.LoadFailed = fresh.LoadFailed.load();
  slot.LoadState = fresh.LoadState.load();
  slot.Queued = fresh.Queued.load();
}

// A slot whose queued load failed, free to take a new name; -1 when none.
int32_t FailedSlot(int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const SoundSource& s = *g_sources[i];
    if (s.LoadFailed && !Busy(s) && !s.Buffer) return i;
  }
  return -1;
}

void ApplyListenerPosition(SoundSource& s) {
  if (!s.Is3D || !s.Buffer) return;
  const D3DXVECTOR3 p = ToListenerSpace(s.Position);
  s.Buffer->SetPosition(p.x, p.y, p.z);
}

// One batch on the loader thread over the sources that existed at its start.
void LoadQueuedSources() {
  const int32_t n = g_count.load();
  for (int32_t i = 0; i < n; ++i) {
    SoundSource& s = *g_sources[i];
    if (s.LoadState != 1) continue;
    bool shared = false;
    {
      std::lock_guard<std::mutex> lock(g_sourceLock);
      for (int32_t j = 0; j < n && !shared; ++j) {
        const SoundSource& c = *g_sources[j];
        // Sources still waiting or loading are passed over. If sources 3 and 5 ask for the same
        // file in one batch, 3 loads it and moves to LoadState 2, and 5 then finds it here and
        // shares the sample. Is3D still equals the requested flag at this point, because only
        // loading or sharing changes it.
        if (j == i || c.LoadState == 1 || c.Queued || !NameMatches(c, s.Name, s.NameLength, s.NameSum, s.Is3D))
          continue;
        ShareBuffer(s, c, j);
        shared = true;
      }
    }
    if (!shared) LoadSourceWave(s.Name, s);
    s.LoadFailed = s.Buffer ? 0 : 1;
    // Written last, since it gives the source back to the frame side. A failed load goes straight
    // to 0, so ServiceSoundLoader skips it and the recorded play request is not carried out.
    s.LoadState = s.Buffer ? 2 : 0;
  }
}

}  // namespace

// The pointer stays good until FreeSoundSources, because a record is neither moved nor deleted
// before that, even when its slot takes another name.
SoundSource* SoundSourceAt(int32_t index) {
  if (index < 0 || index >= g_count.load()) return nullptr;
  return g_sources[index].get();
}

int32_t SoundSourceCount() { return g_count.load(); }

// Returns the index of a source ready for SetPlacement and Play, or -1. An idle match is reset and
// returned as it is, a match in use gets an extra source on its sample, and an unknown name
// becomes a new source, loaded at once or left to the loader thread.
int32_t CreateSoundSource(const std::string& nameString, bool is3D, bool queued, bool forceNew) {
  const char* name = nameString.c_str();
  if (!SoundEnabled || nameString.size() < 4) return -1;
  if (!SoundNameAllowed(name)) {
    ENGINE_LOG(3, "Sound name refused (too long or outside the game folder): %.64s", name);
    return -1;
  }
  uint32_t length;
  int32_t sum;
  SoundNameKeys(name, length, sum);
  const int32_t n = g_count.load();
  int32_t freeSlot = -1;
  for (int32_t i = 0; i < n; ++i) {
    SoundSource& s = *g_sources[i];
    if (Busy(s)) continue;
    if (!s.Buffer) {
      // Remembers the first idle source without a buffer, as a home for an extra source if a match
      // turns up further on.
      if (freeSlot < 0) freeSlot = i;
      continue;
    }
    if (!NameMatches(s, name, length, sum, is3D)) continue;
    const bool plays = (s.Buffer->GetStatus() & dsound::kStatusPlaying) != 0;
    if (plays || s.KeepAlive || forceNew) {
      int32_t slot = freeSlot;
      // The walk stopped at the match, so sources behind it have not been looked at yet; the table
      // grows only when none of them is free either.
      if (slot < 0)
        for (int32_t j = n - 1; j >= 0 && slot < 0; --j)
          if (!Busy(*g_sources[j]) && !g_sources[j]->Buffer) slot = j;
      SoundSource* extra;
      if (slot < 0) {
        slot = Append(std::make_unique<SoundSource>());
        if (slot < 0) return -1;
      }
      extra = g_sources[slot].get();
      extra->PlayRequested = extra->StopRequested = 0;
      extra->OwnerEntity = -1;
      extra->SlowMotionExempt = 0;
      extra->Requested3D = is3D;
      extra->ForceNew = forceNew;
      extra->Looping = extra->KeepAlive = 0;
      {
        std::lock_guard<std::mutex> lock(g_sourceLock);
        // An extra source is never found by name (a reused slot may still
        // carry the name of a file whose load failed).
        extra->Name[0] = 0;
        extra->NameLength = 0;
        extra->NameSum = 0;
        ShareBuffer(*extra, s, i);
      }
      return slot;
    }
    s.OwnerEntity = -1;
    s.Looping = s.KeepAlive = 0;
    s.PlayRequested = s.StopRequested = 0;
    return i;
  }
  auto s = std::make_unique<SoundSource>();
  s->Is3D = is3D;
  s->Requested3D = is3D;
  s->ForceNew = forceNew;
  s->NameLength = length;
  s->NameSum = sum;
  std::strncpy(s->Name, name, sizeof(s->Name) - 1);
  if (!queued) {
    // Without queueing, the file is read on the calling thread, and a failure leaves no entry in
    // the table.
    if (!LoadSourceWave(name, *s)) return -1;
  } else {
    s->Queued = 1;
  }
  // A queued request takes a slot whose queued load failed rather than keep
  // it for good (a missing file asked for again and again must not fill the
  // list). The record stays where it is: a caller may still hold its pointer.
  const int32_t failed = queued ? FailedSlot(n) : -1;
  int32_t index;
  if (failed >= 0) {
    SoundSource& slot = *g_sources[failed];
    std::lock_guard<std::mutex> lock(g_sourceLock);
    TakeOver(slot, *s);
    index = failed;
  } else {
    index = Append(std::move(s));
  }
  // Tells ServiceSoundLoader that there is a reason to start a batch; the count itself is only
  // compared with zero.
  if (index >= 0 && queued) ++g_pending;
  return index;
}

SoundSource* GetSoundSource(const std::string& name, bool is3D, bool queued, bool forceNew) {
  if (name.empty()) return nullptr;
  return SoundSourceAt(CreateSoundSource(name, is3D, queued, forceNew));
}

SoundSource* GetInterfaceSoundSource(const std::string& name, bool is3D, bool queued, bool forceNew) {
  return GetSoundSource(name, is3D, queued, forceNew);
}

void SoundSource::SetPlacement(const float position[3], float minDistance, float maxDistance, float volumeScale) {
  VolumeScale = volumeScale;
  std::memcpy(Position, position, sizeof(Position));
  // A minimum of 0 means 30 percent of the maximum: a reach of 1000 starts to fade at 300.
  MinDistance = minDistance == 0.0f ? 0.3f * maxDistance : minDistance;
  MaxDistance = maxDistance;
  MaxDistanceSquared = maxDistance * maxDistance;
  // For a source still being loaded only the fields are stored; ServiceSoundLoader calls this
  // again with them once the buffer is there.
  if (LoadState == 0 && !Queued && Is3D && Buffer) {
    // Both buffer distances are the full reach, so DirectSound's own roll-off does not begin
    // inside it and Level alone provides the fading.
    Buffer->SetMinDistance(MaxDistance);
    Buffer->SetMaxDistance(MaxDistance);
    ApplyListenerPosition(*this);
  }
}

// The fall-off is 0 up to MinDistance and grows linearly to DistanceFalloffRange at MaxDistance:
// with 300 and 1000, a listener 650 away gets half the range. If MaxDistance is not above
// MinDistance there is no fall-off, which also avoids a division by zero. The sum with occlusion
// is held at -10000, the lowest level DirectSound takes.
int32_t SoundSource::Level() const {
  const float d = ListenerDistance(*this);
  int32_t f = 0;
  if (d > MinDistance && MaxDistance > MinDistance)
    f = int32_t((d - MinDistance) / (MaxDistance - MinDistance) * float(DistanceFalloffRange));
  int32_t level = VolumeFromPercent(f, int32_t(float(EffectsVolume) * VolumeScale));
  if (!NoOcclusion) level += Occlusion.OcclusionCurrent.level;
  return std::max(-10000, level);
}

void SoundSource::Play(bool looping, bool rewind, bool keepAlive, bool distanceFlag) {
  if (!DeviceUsable()) return;
  NoOcclusion = !distanceFlag;
  // The request is only recorded, and a later call overwrites an earlier one.
  if (Queued || LoadState != 0 || !Buffer) {
    RequestedLoop = Looping = looping;
    PlayRequested = 1;
    RequestedRewind = rewind;
    RequestedKeepAlive = keepAlive;
    return;
  }
  Looping = looping;
  KeepAlive = keepAlive;
  // Looping and KeepAlive are already stored, so a kept-alive source that is out of reach now is
  // started by UpdateSoundSources when the listener comes near.
  if (ListenerDistance(*this) > MaxDistance) {
    Buffer->Stop();
    return;
  }
  // The occlusion state is brought up to date first, because Level adds its current value to the
  // volume set below.
  if (Is3D && distanceFlag)
    TestSourceOcclusion(*this, true);
  else
    AdvanceSourceOcclusion(*this);
  Buffer->SetVolume(Level());
  ApplyListenerPosition(*this);
  if (rewind) Buffer->SetCurrentPosition(0);
  Buffer->Play(Looping != 0);
}

void SoundSource::Stop() {
  // While loading, the stop is recorded and cancels a recorded play when ServiceSoundLoader takes
  // the source over.
  if (Queued || LoadState != 0)
    StopRequested = 1;
  else if (Buffer)
    Buffer->Stop();
}

void SoundSource::SetEmitterEntity(int32_t entityId, int32_t boneIndex) {
  OwnerEntity = entityId;
  OwnerBone = entityId == -1 ? -1 : boneIndex;
}

void UpdateSoundSources(bool mayTestAgain) {
  if (MenuState != 0) return;
  const int32_t n = g_count.load();
  for (int32_t i = 0; i < n; ++i) {
    SoundSource& s = *g_sources[i];
    if (Busy(s) || !s.Buffer) continue;
    if (mayTestAgain) s.Occlusion.OcclusionTested = 0;
    if (ShowSoundSources && (s.Buffer->GetStatus() & dsound::kStatusPlaying)) {
      char text[192];
      std::snprintf(text, sizeof text, "%s [%3.1f][%3.1f]", s.Name, s.MaxDistance, s.VolumeScale);
      const D3DXVECTOR3 at(s.Position[0], s.Position[1], s.Position[2]);
      DrawScriptText2(text, at, 0xFFFFFFFFu, 0);
      if (SoundSourceDebugSphere) SoundSourceDebugSphere(at, s.MaxDistance, 0xFF00FF00u);
    }
    if (s.StopRequested) {
      s.StopRequested = 0;
      s.Buffer->Stop();
    }
    const bool plays = (s.Buffer->GetStatus() & dsound::kStatusPlaying) != 0;
    // Silent kept-alive sources follow their owner too, since the range test below decides from
    // the position whether they start again.
    if (plays || s.KeepAlive) FollowOwner(s);
    const bool inRange = ListenerDistance(s) <= s.MaxDistance;
    if (plays) {
      AdvanceSourceOcclusion(s);
      s.Buffer->SetFrequency(SlowMotionFrequency(s.SlowMotionExempt));
      if (!inRange) {
        s.Buffer->Stop();
        continue;
      }
      s.Buffer->SetVolume(s.Level());
      ApplyListenerPosition(s);
      if (s.Is3D) TestSourceOcclusion(s, false);
    } else if (s.KeepAlive && inRange) {
      // Continues without a rewind. Play stores the inverse of its last argument in NoOcclusion,
      // so passing !NoOcclusion leaves that setting as it was.
      s.Play(s.Looping, false, true, !s.NoOcclusion);
    } else if (s.ReleaseWhenIdle && !s.Looping) {
      // The emptied slot can then be reused by CreateSoundSource for an extra source.
      ReleaseBuffer(s);
    }
  }
}

// Call it regularly: one call hands a batch over, and a later one, after the batch has ended,
// makes its sources playable. While a batch runs it returns at once.
void ServiceSoundLoader() {
  if (g_busy) return;
  const int32_t n = g_count.load();
  for (int32_t i = 0; i < n; ++i) {
    SoundSource& s = *g_sources[i];
    if (s.LoadState != 2) continue;
    // Has to be cleared before the calls below, because SetPlacement and Play would otherwise
    // treat the source as still loading and only store the request again.
    s.LoadState = 0;
    const float position[3] = {s.Position[0], s.Position[1], s.Position[2]};
    s.SetPlacement(position, s.MinDistance, s.MaxDistance, s.VolumeScale);
    if (s.PlayRequested && !s.StopRequested) s.Play(s.RequestedLoop, s.RequestedRewind, s.RequestedKeepAlive, !s.NoOcclusion);
    s.PlayRequested = 0;
    s.StopRequested = 0;
  }
  if (g_pending == 0 || g_busy || !g_running) return;
  for (int32_t i = 0; i < n; ++i) {
    SoundSource& s = *g_sources[i];
    if (!s.Queued) continue;
    // Set before Queued is cleared, so the source counts as busy throughout the hand-over.
    s.LoadState = 1;
    s.Queued = 0;
  }
  g_done.Wait();
  g_pending = 0;
  // Must come before the request is set. The loader clears it at the end of the batch, and a later
  // write here could overwrite that and leave the loader marked busy for good.
  g_busy = 1;
  g_request.Set();
}

// Busy and PendingCount start clear with the program; the thread leaves them
// alone, so sources queued before it runs are loaded by its first batch.
void SoundLoaderThread() {
  g_stop = false;
  g_running = true;
  while (g_request.Wait(&g_stop)) {
    LoadQueuedSources();
    // Set before g_busy is cleared, so once the loader looks free, the wait in ServiceSoundLoader
    // passes at once.
    g_done.Set();
    g_busy = 0;
    std::this_thread::yield();
  }
  g_running = false;
}

void StopSoundLoaderThread() {
  WaitForSoundLoader();
  {
    // Under the event's lock, so the loader cannot miss the wake-up between
    // its test and its wait.
    std::lock_guard<std::mutex> lock(g_request.m);
    g_stop = true;
  }
  g_request.cv.notify_all();
  // Polls for about one second (500 times 2 ms) and then returns even if the thread has not ended.
  for (int i = 0; i < 500 && g_running; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void WaitForSoundLoader() {
  if (!g_busy) return;
  g_done.Wait();
  // The wait used up the auto-reset event. Without setting it again, the next hand-over in
  // ServiceSoundLoader would block forever.
  g_done.Set();
}

namespace {
std::atomic<uint32_t> g_generation{0};
}  // namespace

uint32_t SoundSourcesGeneration() { return g_generation.load(); }

void FreeSoundSources() {
  // The loader works on its sources by reference and mostly outside the lock, so its batch has to
  // end before they are destroyed.
  WaitForSoundLoader();
  ++g_generation;
  const int32_t n = g_count.load();
  std::lock_guard<std::mutex> lock(g_sourceLock);
  // Lowered before the slots are emptied, so an index lookup returns null rather than reaching a
  // slot being cleared.
  g_count.store(0);
  for (int32_t i = 0; i < n; ++i) {
    if (g_sources[i] && g_sources[i]->Buffer) g_sources[i]->Buffer->Stop();
    g_sources[i].reset();
  }
  g_pending = 0;
}

// Level 0 is not a buffer level here but means back to normal: effects volume, scale and
// occlusion. That value leaves out distance, which UpdateSoundSources adds again for playing
// sources.
void SetAllSourcesVolume(int32_t level) {
  const int32_t n = g_count.load();
  for (int32_t i = 0; i < n; ++i) {
    SoundSource& s = *g_sources[i];
    if (Busy(s) || !s.Buffer) continue;
    if (level != 0) {
      s.Buffer->SetVolume(level);
    } else {
      int32_t normal = VolumeFromPercent(0, int32_t(float(EffectsVolume) * s.VolumeScale));
      if (!s.NoOcclusion) normal += s.Occlusion.OcclusionCurrent.level;
      s.Buffer->SetVolume(std::max(-10000, normal));
    }
  }
}

// Only records the state and stops nothing. ResumeSoundSources restarts just the sources that were
// playing at this moment, from the saved position.
void SuspendSoundSources() {
  const int32_t n = g_count.load();
  for (int32_t i = 0; i < n; ++i) {
    SoundSource& s = *g_sources[i];
    if (Busy(s) || !s.Buffer) continue;
    s.SavedPosition = s.Buffer->GetCurrentPosition();
    s.SavedStatus = s.Buffer->GetStatus();
    s.SavedVolume = s.Buffer->GetVolume();
  }
}

void ResumeSoundSources() {
  const int32_t n = g_count.load();
  for (int32_t i = 0; i < n; ++i) {
    SoundSource& s = *g_sources[i];
    if (Busy(s) || !s.Buffer || !(s.SavedStatus & dsound::kStatusPlaying)) continue;
    s.Buffer->SetCurrentPosition(s.SavedPosition);
    s.Buffer->Play((s.SavedStatus & dsound::kStatusLooping) != 0);
    s.Buffer->SetVolume(s.SavedVolume);
  }
}

// Empties the idle sources but keeps their records, so pointers held elsewhere stay usable.
// Sources still queued are left for the loader.
float clear_snd_cashe(const char*, const std::string&) {
  WaitForSoundLoader();
  const int32_t n = g_count.load();
  for (int32_t i = 0; i < n; ++i) {
    SoundSource& s = *g_sources[i];
    if (Busy(s)) continue;
    std::lock_guard<std::mutex> lock(g_sourceLock);
    s.Name[0] = 0;
    s.NameLength = 0;
    if (s.Buffer) s.Buffer->Stop();
    s.Buffer.reset();
  }
  return 0.0f;
}

float get_snd_stats(const char*, const std::string&) {
  const int32_t n = g_count.load();
  for (int32_t i = 0; i < n; ++i) {
    SoundSource& s = *g_sources[i];
    if (Busy(s) || !s.Buffer) continue;
    const uint32_t status = s.Buffer->GetStatus();
    if (status & dsound::kStatusPlaying) {
      WriteStartupLog(s.Name);
      WriteStartupLog("DSBSTATUS_PLAYING");
      if (status & dsound::kStatusLooping) WriteStartupLog("DSBSTATUS_LOOPING");
    }
    if (status & dsound::kStatusBufferLost) WriteStartupLog("DSBSTATUS_BUFFERLOST");
  }
  return 0.0f;
}

bool SoundSystemOn() { return SoundEnabled != 0; }

void PlayPositionedSound(const PositionedSoundRequest& r) {
  {
    std::lock_guard<std::mutex> lock(g_recentLock);
    // Requests are recorded even while sound is off; at 64 entries the oldest makes room.
    if (g_recent.size() >= 64) g_recent.erase(g_recent.begin());
    g_recent.push_back(r);
  }
  if (!SoundEnabled) return;
  if (r.voice >= 0) {
    PlayVoiceAt(r.voice, 0, true, r.position);
    return;
  }
  // Since forceNew is false, an idle source of this file is used again, while one that is playing
  // gets an extra source, so overlapping shots do not cut each other off.
  SoundSource* s = GetSoundSource(r.file, true, r.queued, false);
  if (!s) return;
  s->SetPlacement(r.position, r.minDistance, r.maxDistance, r.volume);
  s->Play(false, true, false, true);
}

std::vector<PositionedSoundRequest> TakePositionedSoundRequests() {
  std::lock_guard<std::mutex> lock(g_recentLock);
  std::vector<PositionedSoundRequest> out;
  out.swap(g_recent);
  return out;
}

void PlaySoundAtListener(SoundSource* source, float minDistance, float maxDistance, float volumeScale) {
  if (!source) return;
  const D3DXVECTOR3 at = ListenerPositionNow();
  const float position[3] = {at.x, at.y, at.z};
  source->SetPlacement(position, minDistance, maxDistance, volumeScale);
  // The last argument turns occlusion off for this sound. The position was taken once above, so
  // the sound stays where the listener stood.
  source->Play(false, true, false, false);
}
