/*
 * Keeps a list of streamed sounds and mixes each one's level once a frame. The control functions
 * take a list index and mostly set state; UpdateSoundEmitters then runs StepEmitter on the list,
 * which works out placement, advances the fade and sets the stream volume from the product of the
 * factors. MenuState, compared with LastMenuStateEmitters, decides when streams are halted and
 * restarted. The saved playback fields serve both that menu pause and the saved game:
 * LoadSoundEmitters rebuilds the list, and ResumeSoundEmitters must follow to put the saved
 * playback state on the streams.
 */
#include "sound/SoundEmitters.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "base/log/LogMgr.h"
#include "base/math/MathUtil.h"
#include "core/LoopState.h"
#include "device/FrameClock.h"
#include "device/CameraState.h"
#include "sound/AlarmMusic.h"
#include "sound/EaxZones.h"
#include "sound/SoundDevice.h"
#include "sound/SoundStreams.h"

// Owns its emitters. The functions here only append or clear the whole list, so an index stays
// valid until FreeSoundEmitters.
std::vector<SoundEmitter*> SoundEmitterList;
int32_t LastMenuStateEmitters = 0;

namespace {

// The width written comes from the type of v, so a field's type fixes its size in the record.
// Copying bytes also works at offsets that are not aligned for T.
template <typename T>
void Put(uint8_t* b, size_t at, T v) {
  std::memcpy(b + at, &v, sizeof v);
}
template <typename T>
T Get(const uint8_t* b, size_t at) {
  T v;
  std::memcpy(&v, b + at, sizeof v);
  return v;
}
// Takes 12 bytes: a value at 300 ends just before the field at 312.
void PutValues(uint8_t* b, size_t at, const OcclusionValues& v) {
  Put(b, at, v.level);
  Put(b, at + 4, v.lfRatio);
  Put(b, at + 8, v.roomRatio);
}
OcclusionValues GetValues(const uint8_t* b, size_t at) {
  return OcclusionValues{Get<int32_t>(b, at), Get<float>(b, at + 4), Get<float>(b, at + 8)};
}
bool Finite(float f) { return std::isfinite(f); }

// Needs an open stream. A reused emitter still has its last fade, pause and 3D state, so these are
// put back here. Clearing OcclusionFading makes the next AdvanceOcclusion jump straight to its
// target.
void ResetForUse(SoundEmitter& e) {
  e.stream->setRepeat(true);
  e.volume = 1.0f;
  e.fadeState = 0;
  e.fadeValue = 1.0f;
  e.active = 0;
  e.paused = 0;
  e.stream->stop();
  e.stream->setPosition(0);
  e.is3D = 0;
  e.distanceFactor = 1.0f;
  e.occlusionFactor = 1.0f;
  e.occlusion.OcclusionFading = 0;
}

// Gate for the index-based controls: a bad index, or a loaded emitter whose stream did not open,
// turns the call into a no-op.
SoundEmitter* WithStream(int32_t index) {
  SoundEmitter* e = GetSoundEmitter(index);
  return e && e->stream ? e : nullptr;
}

// The full level. With volume 1, occlusion 0.5, fade 1, distance 0.75 and MusicVolume 80 it is
// 0.3. Any factor at zero silences the emitter.
float Product(const SoundEmitter& e, bool withOcclusion) {
  return e.volume * (withOcclusion ? e.occlusionFactor : 1.0f) * e.fadeValue * e.distanceFactor *
         float(MusicVolume) * 0.01f;
}

}  // namespace

float FrameTicksNow() { return FrameFactor.load(); }

// "rain.wav" has 8 characters and 'w' at index 5, giving 1; "rain.ogg" has 'o' there, giving 2.
// Names shorter than three characters also give 2.
int EmitterFileFormat(const char* name) {
  const size_t n = strnlen(name, 256);
  return n >= 3 && (name[n - 3] == 'w' || name[n - 3] == 'W') ? 1 : 2;
}

// Sets FadeDirection and FadeSpeed, which StepEmitter does not read; its own fade runs on
// fadeState and fadeSpeed.
void SoundEmitter::StartFade(int direction, float speed) {
  FadeDirection = direction == 0 ? 1 : 2;
  FadeSpeed = speed;
}

SoundEmitter* GetSoundEmitter(int32_t index) {
  if (index < 0 || size_t(index) >= SoundEmitterList.size()) return nullptr;
  return SoundEmitterList[size_t(index)];
}

// The caller owns the result, which is not yet in the list. A name may have at most 255
// characters, so the zero-filled array keeps its terminator after the copy.
SoundEmitter* NewSoundEmitter(const char* name) {
  if (!name || !*name) return nullptr;
  const size_t length = strnlen(name, sizeof(SoundEmitter::name));
  if (length >= sizeof(SoundEmitter::name)) return nullptr;
  auto* e = new SoundEmitter();
  std::memcpy(e->name, name, length);
  e->nameLength = int32_t(length);
  e->stream = OpenStream(name, true, EmitterFileFormat(name));
  if (!e->stream) {
    delete e;
    return nullptr;
  }
  return e;
}

// Reuses the first 2D emitter of the same name, ignoring case, whose stream is not playing, and so
// saves opening the file again. Otherwise a new emitter is appended. Either way it comes back
// reset, stopped and at the start, ready for PlayEmitter; -1 means failure.
int32_t AddSoundEmitter(const char* name) {
  if (!name || !*name) return -1;
  const size_t length = strnlen(name, sizeof(SoundEmitter::name));
  if (length >= sizeof(SoundEmitter::name)) return -1;
  int32_t index = -1;
  for (size_t i = 0; i < SoundEmitterList.size() && index < 0; ++i) {
    SoundEmitter& e = *SoundEmitterList[i];
    // Lengths are compared first, so that strncasecmp over that length matches whole names and not
    // just a prefix.
    if (e.stream && !e.is3D && !e.stream->isPlaying() && size_t(e.nameLength) == length &&
        strncasecmp(e.name, name, length) == 0)
      index = int32_t(i);
  }
  if (index < 0) {
    SoundEmitter* e = NewSoundEmitter(name);
    if (!e) return -1;
    SoundEmitterList.push_back(e);
    index = int32_t(SoundEmitterList.size() - 1);
  }
  ResetForUse(*SoundEmitterList[size_t(index)]);
  return index;
}

int32_t AddSoundEmitter3D(const char* name, const float position[3], float minDistance, float maxDistance) {
  SoundEmitter* e = NewSoundEmitter(name);
  if (!e) return -1;
  // Must come before the 3D fields are set, because it clears is3D and sets distanceFactor to 1.
  ResetForUse(*e);
  e->is3D = 1;
  std::memcpy(e->position, position, sizeof e->position);
  e->minDistance = minDistance;
  e->maxDistance = maxDistance;
  // Silent until UpdateEmitterPlacement has measured the real distance.
  e->distanceFactor = 0.0f;
  SoundEmitterList.push_back(e);
  return int32_t(SoundEmitterList.size() - 1);
}

void PlayEmitter(int32_t index) {
  if (SoundEmitter* e = WithStream(index)) {
    e->paused = 0;
    e->active = 1;
    // Starts at zero volume, so nothing is heard at a wrong level before placement is known. The
    // next StepEmitter computes the factor, which is 1 for a 2D emitter, and raises the stream to
    // its level.
    e->distanceFactor = 0.0f;
    e->stream->setVolume(0.0f);
    e->stream->play();
  }
}

// Keeps the stream position and leaves active set, unlike StopEmitter, which rewinds. The paused
// flag keeps StepEmitter from restarting the stream after the menu or a fade.
void PauseEmitter(int32_t index) {
  if (SoundEmitter* e = WithStream(index)) {
    e->paused = 1;
    e->stream->stop();
  }
}

void StopEmitter(int32_t index) {
  if (SoundEmitter* e = WithStream(index)) {
    e->paused = 0;
    e->active = 0;
    e->stream->stop();
    e->stream->setPosition(0);
  }
}

void RewindEmitter(int32_t index) {
  if (SoundEmitter* e = WithStream(index)) e->stream->setPosition(0);
}

void SetEmitterRepeat(int32_t index, bool repeat) {
  if (SoundEmitter* e = WithStream(index)) e->stream->setRepeat(repeat);
}

// Starts from the current fadeValue, so reversing a fade halfway goes on from there without a
// jump. StepEmitter does the fading.
void FadeEmitterDown(int32_t index, float speed) {
  if (SoundEmitter* e = WithStream(index)) {
    e->fadeState = 1;
    e->fadeSpeed = speed;
  }
}

void FadeEmitterUp(int32_t index, float speed) {
  if (SoundEmitter* e = WithStream(index)) {
    e->fadeState = 2;
    e->fadeSpeed = speed;
  }
}

void SoundEmitter::SetVolume(int32_t index, float volume) {
  if (SoundEmitter* e = WithStream(index)) {
    e->volume = volume;
    // Leaves out distance and occlusion; the next StepEmitter brings them in, except for an
    // emitter stepped with ownVolume, which keeps this level while no fade runs. MusicVolume 80,
    // fade 1 and volume 0.5 give 0.4.
    e->stream->setVolume(float(MusicVolume) * e->fadeValue * volume * 0.01f);
  }
}

bool IsEmitterPlaying(int32_t index) {
  SoundEmitter* e = WithStream(index);
  return e && e->stream->isPlaying();
}

void SetEmitterFadeFactor(int32_t index, float value) {
  if (SoundEmitter* e = WithStream(index)) e->FadeFactor = value;
}

// Sets distanceFactor and the pan from the listener's position and the camera's view direction.
// Direction uses the horizontal plane only, while distance includes height.
void UpdateEmitterPlacement(SoundEmitter& e, bool withOcclusion) {
  if (!e.is3D) {
    e.distanceFactor = 1.0f;
    return;
  }
  const CameraStateRecord& cam = CameraState;
  const D3DXVECTOR3 toEmitter(e.position[0] - ListenerPosition.x, 0.0f, e.position[2] - ListenerPosition.z);
  const D3DXVECTOR3 look(cam.target[0] - cam.eye[0], 0.0f, cam.target[2] - cam.eye[2]);
  const float a = HeadingFromDirection(toEmitter) - HeadingFromDirection(look);
  // (0, 1, 0) turned about z by a.
  const float px = -std::sin(a), py = std::cos(a);
  // Sounds behind the view are damped, by up to a third: directly behind, py is -1 and the factor
  // is 0.67.
  const float behind = py < 0.0f ? 1.0f - std::fabs(py) * 0.33f : 1.0f;
  const D3DXVECTOR3 d3(e.position[0] - ListenerPosition.x, e.position[1] - ListenerPosition.y,
                       e.position[2] - ListenerPosition.z);
  const float d = D3DXVec3Length(&d3);
  float w = 1.0f;
  // Past maxDistance w stays 1, which means silence, and the costly occluder search is skipped.
  // With minDistance 10 and maxDistance 50, a distance of 20 gives w = 0.25 and a factor of 0.75.
  // If maxDistance is not above minDistance there is no slope: full level up to maxDistance. The
  // check also avoids a division by zero.
  if (d <= e.maxDistance) {
    if (withOcclusion) TestEmitterOcclusion(e);
    w = d > e.minDistance && e.maxDistance > e.minDistance ? (d - e.minDistance) / (e.maxDistance - e.minDistance)
                                                            : 0.0f;
  }
  // Runs out of range too, so an occlusion fade already started still finishes.
  AdvanceEmitterOcclusion(e);
  e.distanceFactor = (1.0f - w) * behind;
  if (e.stream) e.stream->setPan(-px);
}

void StepEmitter(SoundEmitter& e, int32_t lastMenuState, bool withOcclusion, bool ownVolume) {
  if (!e.stream) return;
  if (lastMenuState == 0 && MenuState != 0) {
    // The stream's state has to be read before the stop, or savedPlaying would be false and the
    // emitter would stay silent after the menu.
    if (e.active) {
      e.savedPlaying = e.stream->isPlaying();
      e.savedPosition = int32_t(e.stream->getPosition());
      e.savedRepeat = e.stream->getRepeat();
      e.savedVolume = e.stream->getVolume();
      e.stream->stop();
    }
    return;
  }
  if (lastMenuState != 0 && MenuState == 0) {
    // An emitter paused or stopped while the menu was open must not be restarted from its older
    // saved state.
    if (!e.active || e.paused) return;
    if (e.savedPlaying)
      e.stream->play();
    else
      e.stream->stop();
    e.stream->setRepeat(e.savedRepeat);
    e.stream->setPosition(e.savedPosition);
    e.stream->setVolume(e.savedVolume);
    return;
  }
  UpdateEmitterPlacement(e, withOcclusion);
  // Taken after placement, so between old and now only the fade can change the level. The stop and
  // play below therefore react to a fade reaching or leaving zero, not to distance: an emitter out
  // of range keeps running silently.
  const float old = Product(e, withOcclusion);
  if (e.fadeState == 1) {
    e.fadeValue -= e.fadeSpeed * FrameTicksNow();
    if (e.fadeValue <= 0.0f) {
      // Clamping to exactly zero is what lets the comparison with 0.0f below stop the stream.
      e.fadeValue = 0.0f;
      e.fadeState = 0;
    }
    e.stream->setVolume(Product(e, withOcclusion));
  } else if (e.fadeState == 2) {
    e.fadeValue += e.fadeSpeed * FrameTicksNow();
    if (e.fadeValue >= 1.0f) {
      e.fadeValue = 1.0f;
      e.fadeState = 0;
    }
    e.stream->setVolume(Product(e, withOcclusion));
  }
  const float now = Product(e, withOcclusion);
  // With ownVolume the level set elsewhere is left alone; a running fade above still writes it.
  if (!ownVolume && now != e.stream->getVolume()) e.stream->setVolume(now);
  if (old != 0.0f && now == 0.0f) e.stream->stop();
  if (old == 0.0f && now > 0.0f && e.active && !e.paused) e.stream->play();
}

void UpdateSoundEmitters() {
  const SoundEmitter* alarmTrack = AlarmMusicManager::CurrentTrackEmitter();
  if (!SoundDeviceReady || !SoundEnabled) {
    for (SoundEmitter* e : SoundEmitterList)
      if (e->stream && e != alarmTrack) e->stream->stop();
    StopZoneAmbienceStreams();
    return;
  }
  UpdateZoneAmbience();
  // The previous state is replaced only after the loop, so that each emitter sees the same menu
  // change.
  const int32_t last = LastMenuStateEmitters;
  for (SoundEmitter* e : SoundEmitterList) StepEmitter(*e, last, true, e == alarmTrack);
  LastMenuStateEmitters = MenuState;
}

// Offsets are the saved format and are independent of the struct's layout. The record is cleared
// first, so the gaps between fields are written as zeros.
void WriteEmitterRecord(const SoundEmitter& e, uint8_t b[kSoundEmitterRecordSize]) {
  std::memset(b, 0, kSoundEmitterRecordSize);
  std::memcpy(b, e.name, sizeof e.name);
  Put(b, 256, e.nameLength);
  Put(b, 264, e.FadeFactor);
  b[268] = e.FadeDirection;
  Put(b, 272, e.FadeSpeed);
  // 276: the stream handle, meaningless in a file: left zero.
  Put(b, 280, e.fadeValue);
  Put(b, 284, e.volume);
  b[288] = e.fadeState;
  Put(b, 292, e.fadeSpeed);
  b[297] = e.active;
  b[298] = e.paused;
  PutValues(b, 300, e.occlusion.OcclusionTarget);
  Put(b, 312, e.occlusion.OcclusionMaterial);
  b[316] = e.occlusion.OccluderFlag;
  b[317] = e.occlusion.OcclusionFading;
  Put(b, 320, e.occlusion.OcclusionFadeStart);
  Put(b, 324, e.occlusion.OcclusionFadeDuration);
  PutValues(b, 328, e.occlusion.OcclusionFadeFrom);
  PutValues(b, 340, e.occlusion.OcclusionCurrent);
  b[352] = e.occlusion.OcclusionTestDisabled;
  Put(b, 356, e.occlusionFactor);
  Put(b, 360, e.distanceFactor);
  b[368] = e.is3D;
  for (int i = 0; i < 3; ++i) Put(b, 372 + 4 * size_t(i), e.position[i]);
  Put(b, 384, e.minDistance);
  Put(b, 388, e.maxDistance);
  b[392] = e.savedPlaying;
  Put(b, 396, e.savedPosition);
  b[400] = e.savedRepeat;
  Put(b, 404, e.savedVolume);
  b[408] = e.hasStream;
}

void ReadEmitterRecord(const uint8_t b[kSoundEmitterRecordSize], SoundEmitter& e) {
  std::memcpy(e.name, b, sizeof e.name);
  e.name[sizeof e.name - 1] = 0;
  // Counted again from the terminated name, so that it agrees with the text whatever the record
  // holds.
  e.nameLength = int32_t(strnlen(e.name, sizeof e.name));
  auto unit = [](float v, float fallback) { return Finite(v) ? std::min(1.0f, std::max(0.0f, v)) : fallback; };
  e.FadeFactor = unit(Get<float>(b, 264), 1.0f);
  e.FadeDirection = b[268] <= 2 ? b[268] : 0;
  e.FadeSpeed = Finite(Get<float>(b, 272)) ? Get<float>(b, 272) : 0.0f;
  e.stream.reset();  // the handle slot at 276 is ignored
  e.fadeValue = unit(Get<float>(b, 280), 1.0f);
  e.volume = Finite(Get<float>(b, 284)) ? Get<float>(b, 284) : 1.0f;
  e.fadeState = b[288] <= 2 ? b[288] : 0;
  e.fadeSpeed = Finite(Get<float>(b, 292)) ? Get<float>(b, 292) : 0.0f;
  e.active = b[297] != 0;
  e.paused = b[298] != 0;
  e.occlusion.OcclusionTarget = GetValues(b, 300);
  e.occlusion.OcclusionMaterial = Get<int32_t>(b, 312);
  e.occlusion.OccluderFlag = b[316];
  e.occlusion.OcclusionFading = b[317] != 0;
  e.occlusion.OcclusionFadeStart = Get<float>(b, 320);
  // AdvanceOcclusion divides by this, so it must be positive; NaN fails the comparison and also
  // becomes 1.
  e.occlusion.OcclusionFadeDuration = Get<float>(b, 324) > 0.0f ? Get<float>(b, 324) : 1.0f;
  e.occlusion.OcclusionFadeFrom = GetValues(b, 328);
  e.occlusion.OcclusionCurrent = GetValues(b, 340);
  e.occlusion.OcclusionTestDisabled = b[352] != 0;
  e.occlusionFactor = unit(Get<float>(b, 356), 1.0f);
  e.distanceFactor = unit(Get<float>(b, 360), 0.0f);
  e.is3D = b[368] != 0;
  for (int i = 0; i < 3; ++i) e.position[i] = Get<float>(b, 372 + 4 * size_t(i));
  e.minDistance = Get<float>(b, 384);
  e.maxDistance = Get<float>(b, 388);
  e.savedPlaying = b[392] != 0;
  e.savedPosition = std::max(0, Get<int32_t>(b, 396));
  e.savedRepeat = b[400] != 0;
  e.savedVolume = unit(Get<float>(b, 404), 0.0f);
  e.hasStream = b[408] != 0;
}

bool SaveSoundEmitters(FILE* file) {
  const int32_t count = int32_t(SoundEmitterList.size()), size = int32_t(kSoundEmitterRecordSize);
  if (std::fwrite(&count, 4, 1, file) != 1 || std::fwrite(&size, 4, 1, file) != 1) return false;
  uint8_t record[kSoundEmitterRecordSize];
  for (SoundEmitter* e : SoundEmitterList) {
    // While the menu shows, the streams are already stopped, so the state saved on entering it is
    // kept instead of being overwritten.
    if (e->stream && MenuState == 0) {
      e->savedPlaying = e->stream->isPlaying();
      e->savedPosition = int32_t(e->stream->getPosition());
      e->savedRepeat = e->stream->getRepeat();
      e->savedVolume = e->stream->getVolume();
    }
    e->hasStream = e->stream != nullptr;
    WriteEmitterRecord(*e, record);
    if (std::fwrite(record, sizeof record, 1, file) != 1) return false;
  }
  return true;
}

// The old list is freed first, so a failure leaves it empty or holding just the records read so
// far.
bool LoadSoundEmitters(FILE* file) {
  FreeSoundEmitters();
  int32_t count = 0, size = 0;
  if (std::fread(&count, 4, 1, file) != 1 || std::fread(&size, 4, 1, file) != 1) return false;
  if (count < 0 || count > kSoundEmitterSaveLimit || size < 0 || size > 65536) {
    ENGINE_LOG(3, "Saved sound emitters refused: %d records of %d bytes", count, size);
    return false;
  }
  // At least one full record long, so shorter records read as zero-padded and extra bytes of
  // longer ones are ignored. A 400-byte record leaves hasStream at 408 zero, and no stream is
  // opened.
  std::vector<uint8_t> raw(size_t(size) > kSoundEmitterRecordSize ? size_t(size) : kSoundEmitterRecordSize);
  for (int32_t i = 0; i < count; ++i) {
    std::fill(raw.begin(), raw.end(), 0);
    if (size > 0 && std::fread(raw.data(), size_t(size), 1, file) != 1) {
      ENGINE_LOG(3, "Saved sound emitters end early at record %d", i);
      return false;
    }
    auto* e = new SoundEmitter();
    ReadEmitterRecord(raw.data(), *e);
    if (e->hasStream && e->name[0]) e->stream = OpenStream(e->name, true, EmitterFileFormat(e->name));
    // Added even when the stream fails to open, so later emitters keep their saved indices.
    SoundEmitterList.push_back(e);
  }
  return true;
}

// Call after LoadSoundEmitters, which opens the streams without starting them.
void ResumeSoundEmitters() {
  for (SoundEmitter* e : SoundEmitterList) {
    if (!e->stream) continue;
    if (e->savedPlaying)
      e->stream->play();
    else
      e->stream->stop();
    e->stream->setRepeat(e->savedRepeat);
    e->stream->setPosition(e->savedPosition);
    e->stream->setVolume(e->savedVolume);
  }
}

void FreeSoundEmitters() {
  for (SoundEmitter* e : SoundEmitterList) {
    if (e->stream) e->stream->stop();
    delete e;
  }
  SoundEmitterList.clear();
}

// The emitters, their indices and their active flags stay; only playback ends.
void StopLevelEmitterStreams() {
  for (SoundEmitter* e : SoundEmitterList)
    if (e->stream) e->stream->stop();
}
