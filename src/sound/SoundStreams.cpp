/*
 * Keeps one looping music stream and one looping ambience stream matched to the menu state and to
 * the names bound for the level. The per-frame steps compare the wanted name with the one last
 * applied and open a stream only when they differ. Volumes set here pass through one
 * percentage-and-fade calculation, so a fade moves both streams together. Nothing opens until
 * OpenAudioDevice has succeeded, and the play and stop calls leave a mark that makes the next
 * per-frame step stand back once.
 */
#include "sound/SoundStreams.h"

#include <strings.h>

#include <cstring>

#include "base/log/LogMgr.h"
#include "core/LevelRequest.h"
#include "base/files/ResourceManager.h"
#include "core/LoopState.h"
#include "device/video/Video.h"
#include "sound/SoundDevice.h"
#include "sound/WaveFile.h"

audio::DevicePtr AudioDevice;
int32_t AudioLibraryMissing = 1;
audio::OutputStreamPtr MusicStream;
audio::OutputStreamPtr AmbientStream;
char MusicFileName[256] = {};
char MenuMusicName[128] = "music//menu.ogg";
// Holds the level's name as it was given, before the extension is changed, because that is what
// the next step compares. Emptied in the menu so that the level music is opened again afterwards.
char AppliedLevelMusic[256] = {};
char AppliedLevelAmbience[256] = {};
int32_t SavedMusicPosition = 0;
int32_t SavedAmbientPosition = 0;
int32_t MusicChangedByHand = 0;
int32_t AmbienceChangedByHand = 0;
SoundEmitter MusicFade;

namespace {

LevelMusicNames g_levelMusic;

// A name field of at most `size` bytes; empty when unbound.
std::string FieldName(const char* field, size_t size) {
  // The field may fill its whole size without a terminator, so the length is bounded by the size.
  return field ? std::string(field, strnlen(field, size)) : std::string();
}

bool StreamsOn() { return !AudioLibraryMissing && MusicEnabled; }

bool Playing(const audio::OutputStreamPtr& s) { return s && s->isPlaying(); }

// Turns a percentage into the stream's volume: 80 percent at a FadeFactor of 0.5 gives 80 * 0.5 *
// 0.01 = 0.4.
float MusicLevel(int32_t percent) { return float(percent) * MusicFade.FadeFactor * 0.01f; }

void CopyName(char* to, size_t capacity, const std::string& from) {
  std::strncpy(to, from.c_str(), capacity - 1);
  // strncpy writes no terminator when the source fills the space, so the last byte is set here.
  to[capacity - 1] = 0;
}

bool SameName(const std::string& name, const char* applied) {
  // The first test compares only the length of `name`; the second rejects a longer applied name,
  // such as "music/ab" against "music/a". It runs only after a full match, so the index stays
  // inside the applied text.
  return strncasecmp(name.c_str(), applied, name.size()) == 0 && applied[name.size()] == 0;
}

void LogStreamError(const std::string& message) { ENGINE_LOG(3, "Stream ended: %s", message.c_str()); }

}  // namespace

void SetLevelMusicNames(const LevelMusicNames& names) { g_levelMusic = names; }

std::string WithOggExtension(const char* name, size_t capacity) {
  std::string s(name, strnlen(name, capacity));
  const size_t slash = s.find_last_of("/\\");
  const size_t dot = s.rfind('.');
  // A dot before the last slash belongs to a folder: "snd.v2/theme" has no extension and gives an
  // empty result, while "snd/theme.wav" becomes "snd/theme.ogg".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  s.erase(dot);
  s += ".ogg";
  // Strictly smaller, to leave room for the terminator: a capacity of 256 takes at most 255
  // characters.
  return s.size() < capacity ? s : std::string();
}

void OpenAudioDevice() {
  // Both streams are dropped even when the device is already open and is kept.
  MusicStream.reset();
  AmbientStream.reset();
  if (AudioDevice) return;
  AudioDevice = audio::Device::Open();
  AudioLibraryMissing = AudioDevice ? 0 : 1;
  audio::SetErrorHandler(&LogStreamError);
}

void CloseAudioDevice() {
  MusicStream.reset();
  AmbientStream.reset();
  AudioDevice.reset();
  AudioLibraryMissing = 1;
}

audio::OutputStreamPtr OpenStream(const char* name, bool, int fileFormat) {
  if (AudioLibraryMissing || !AudioDevice || !SoundNameAllowed(name)) return nullptr;
  ResourceManager* rm = GetResourceManager();
  ResourceFile* f = rm ? rm->Open(name) : nullptr;
  if (!f) return nullptr;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(f->GetBuffer());
  // The bytes are copied so that the resource file can be closed before the sample source, which
  // takes over the copy, is used.
  std::vector<uint8_t> bytes(b, b + f->GetSize());
  ResourceManager::Close(f);
  auto source = audio::SampleSource::OpenMemory(std::move(bytes), fileFormat == 1 ? audio::FF_WAV : audio::FF_OGG,
                                                name);
  if (!source) {
    ENGINE_LOG(3, "Stream %s could not be opened", name);
    return nullptr;
  }
  return AudioDevice->openSound(std::move(source));
}

// Stops both streams where they are: no rewind, no change to the saved positions and no hand mark,
// unlike StopMusic and StopAmbientStream.
void StopMusicAndAmbientStream() {
  if (AudioLibraryMissing) return;
  if (MusicStream) MusicStream->stop();
  if (AmbientStream) AmbientStream->stop();
}

void StopMusic() {
  if (AudioLibraryMissing) return;
  if (MusicStream) {
    MusicStream->stop();
    MusicStream->setPosition(0);
  }
  SavedMusicPosition = 0;
  // Set even when there is no stream; startPlayMusic clears it and skips one step.
  MusicChangedByHand = 1;
}

void StopAmbientStream() {
  if (AudioLibraryMissing) return;
  if (AmbientStream) {
    AmbientStream->stop();
    AmbientStream->setPosition(0);
  }
  SavedAmbientPosition = 0;
  AmbienceChangedByHand = 1;
}

void PlayMusic() {
  if (!StreamsOn()) return;
  if (MusicStream) MusicStream->play();
  MusicChangedByHand = 1;
}

void PlayAmbientStream() {
  if (!StreamsOn()) return;
  if (AmbientStream) AmbientStream->play();
  AmbienceChangedByHand = 1;
}

void SetMusicVolume(int32_t percent) {
  if (StreamsOn() && MusicStream) MusicStream->setVolume(MusicLevel(percent));
}

void SetAmbientStreamVolume(int32_t percent) {
  if (StreamsOn() && AmbientStream) AmbientStream->setVolume(MusicLevel(percent));
}

void SaveMusicPosition() {
  // With streams off or no stream open, the earlier saved position is kept.
  if (StreamsOn() && MusicStream) SavedMusicPosition = int32_t(MusicStream->getPosition());
}

void SaveAmbientStreamPosition() {
  if (StreamsOn() && AmbientStream) SavedAmbientPosition = int32_t(AmbientStream->getPosition());
}

void RestoreMusicPosition() {
  if (StreamsOn() && MusicStream) MusicStream->setPosition(SavedMusicPosition);
}

void RestoreAmbientStreamPosition() {
  if (StreamsOn() && AmbientStream) AmbientStream->setPosition(SavedAmbientPosition);
}

// Direction 1 fades out and other nonzero directions fade in; reaching the end clamps the factor
// and sets the direction to 0. With a step of 0.1, a factor of 0.05 falling becomes -0.05 and is
// clamped to 0. The volumes are set afterwards so that the final value also reaches the streams.
void SoundEmitter::UpdateFade() {
  if (!MusicEnabled || AudioLibraryMissing || VideoPlaying || FadeDirection == 0) return;
  const float step = FadeSpeed * FrameTicksNow();
  if (FadeDirection == 1) {
    FadeFactor -= step;
    if (FadeFactor <= 0.0f) {
      FadeFactor = 0.0f;
      FadeDirection = 0;
    }
  } else {
    FadeFactor += step;
    if (FadeFactor >= 1.0f) {
      FadeFactor = 1.0f;
      FadeDirection = 0;
    }
  }
  SetMusicVolume(MusicVolume);
  SetAmbientStreamVolume(MusicVolume);
}

void startPlayMusic() {
  if (!MusicEnabled) {
    if (Playing(MusicStream)) MusicStream->stop();
    return;
  }
  if (AudioLibraryMissing) return;
  // A pending level start outranks the video, so the loading music is not muted.
  const bool video = VideoPlaying && !LevelStartPending;
  if (video) SetMusicVolume(0);
  if (MusicChangedByHand) {
    MusicChangedByHand = 0;
    return;
  }
  if (MusicStream) {
    const float wanted = video ? 0.0f : MusicLevel(MusicVolume);
    if (MusicStream->getVolume() != wanted) MusicStream->setVolume(wanted);
  }
  if (MenuState != 0 || LevelStartPending) {
    // Forgetting the applied level name makes the return to play open the level music afresh.
    AppliedLevelMusic[0] = 0;
    if (MusicStream && strcasecmp(MusicFileName, MenuMusicName) == 0) {
      if (!MusicStream->isPlaying()) MusicStream->play();
      return;
    }
    // Must come before the assignment below, which replaces the stream whose position is read.
    SaveMusicPosition();
    if (strnlen(MenuMusicName, sizeof MenuMusicName) < 5) return;
    CopyName(MusicFileName, sizeof MusicFileName, MenuMusicName);
    MusicStream = OpenStream(MenuMusicName, true, 2);
    if (!MusicStream) return;
    MusicStream->setRepeat(true);
    if (video)
      MusicStream->setVolume(0.0f);
    else
      SetMusicVolume(MusicVolume);
    MusicStream->play();
    return;
  }
  // In play: the level's music, once per change of the level setting.
  const std::string level = FieldName(g_levelMusic.music, g_levelMusic.musicSize);
  if (level.empty() || SameName(level, AppliedLevelMusic)) return;
  // The menu branch must not take the level's stream for the menu music, so the file name is
  // cleared until the level file has opened.
  MusicFileName[0] = 0;
  const std::string ogg = WithOggExtension(level.c_str(), sizeof AppliedLevelMusic);
  // Recorded before the file is opened, so a file that fails is not tried again on each step.
  CopyName(AppliedLevelMusic, sizeof AppliedLevelMusic, level);
  if (ogg.empty()) return;
  MusicStream = OpenStream(ogg.c_str(), true, 2);
  if (!MusicStream) return;
  CopyName(MusicFileName, sizeof MusicFileName, ogg);
  MusicStream->setRepeat(true);
  SetMusicVolume(MusicVolume);
  MusicStream->play();
}

void UpdateAmbientStream() {
  if (!MusicEnabled) {
    if (Playing(AmbientStream)) AmbientStream->stop();
    return;
  }
  if (AudioLibraryMissing) return;
  if (VideoPlaying) SetAmbientStreamVolume(0);
  if (AmbienceChangedByHand) {
    AmbienceChangedByHand = 0;
    return;
  }
  if (MenuState != 0) {
    AppliedLevelAmbience[0] = 0;
    if (Playing(AmbientStream)) {
      // The position is read before the stop and used again when play resumes and the level
      // ambience is reopened.
      SaveAmbientStreamPosition();
      AmbientStream->stop();
    }
    return;
  }
  const std::string level = FieldName(g_levelMusic.ambience, g_levelMusic.ambienceSize);
  if (level.empty() || SameName(level, AppliedLevelAmbience)) return;
  const std::string ogg = WithOggExtension(level.c_str(), sizeof AppliedLevelAmbience);
  if (ogg.empty()) return;
  CopyName(AppliedLevelAmbience, sizeof AppliedLevelAmbience, level);
  AmbientStream = OpenStream(ogg.c_str(), true, 2);
  if (!AmbientStream) return;
  AmbientStream->setRepeat(true);
  SetAmbientStreamVolume(MusicVolume);
  AmbientStream->play();
  RestoreAmbientStreamPosition();
}
