// Music and ambience streams: the stream device, the two global streams
// (music and ambience) with their volume, pause and resume, the shared music
// fade, and the per-frame steps that keep the menu music, the level music and
// the level ambience playing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/audio/audio.h"
#include "sound/SoundEmitters.h"

extern audio::DevicePtr AudioDevice;
// 1 while no stream device could be opened (every stream function is a no-op).
extern int32_t AudioLibraryMissing;
extern audio::OutputStreamPtr MusicStream;
extern audio::OutputStreamPtr AmbientStream;
extern char MusicFileName[256];
// The menu's music; the loading screen puts the level's loading music here.
extern char MenuMusicName[128];
extern char AppliedLevelMusic[256];
extern char AppliedLevelAmbience[256];
extern int32_t SavedMusicPosition;
extern int32_t SavedAmbientPosition;
extern int32_t MusicChangedByHand;
extern int32_t AmbienceChangedByHand;
// Used only for its fade fields.
extern SoundEmitter MusicFade;

void OpenAudioDevice();
void CloseAudioDevice();
void StopMusicAndAmbientStream();
void StopMusic();
void StopAmbientStream();
void PlayMusic();
void PlayAmbientStream();
void SetMusicVolume(int32_t percent);
void SetAmbientStreamVolume(int32_t percent);
void SaveMusicPosition();
void SaveAmbientStreamPosition();
void RestoreMusicPosition();
void RestoreAmbientStreamPosition();
// A streamed sound of the file (1 WAV, 2 Ogg Vorbis) read through the
// resource package; null when it cannot be opened.
audio::OutputStreamPtr OpenStream(const char* name, bool streaming, int fileFormat);
// The level's music and ambience stream names (fields of the level file's
// settings), bound by the application at start-up; while unbound no level
// music or ambience stream starts.
struct LevelMusicNames {
  const char* music = nullptr;
  size_t musicSize = 0;
  const char* ambience = nullptr;
  size_t ambienceSize = 0;
};
void SetLevelMusicNames(const LevelMusicNames& names);
// Per-frame steps.
void startPlayMusic();
void UpdateAmbientStream();
// `name` with its last extension (after the last dot of the file part) made
// ".ogg", within `capacity` bytes; empty when it has no extension or does not fit.
std::string WithOggExtension(const char* name, size_t capacity);
