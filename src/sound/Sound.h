// Sound and music services used by the entry, the main loop and the worker.
#pragma once

#include <string>

// The current music name ("music//menu.ogg" in the menu).
extern char CurrentMusicName[128];

struct SoundEmitter {
  float fraction = 1.0f;
  unsigned char direction = 0;
  float speed = 0.0f;
  static void UpdateFade(SoundEmitter* emitter);
  // Starts a volume fade; direction 1 fades in.
  static void StartFade(SoundEmitter* emitter, int direction, float speed);
};
extern SoundEmitter MusicFader;

void SoundLoaderThread();
// Asks the sound loader thread to end and waits for it (program shutdown).
void StopSoundLoaderThread();
void startPlayMusic(const char* name, int flag);
void UpdateAmbientStream(const char* name, int flag);
void UpdateSoundEmitters();
void FreeSoundEmitters();
void RestoreMusicPosition();
void RestoreAmbientStreamPosition();
void SetMusicVolume(int percent);
void SetAmbientStreamVolume(int percent);
void SuspendAllSounds();
void ResumeAllSounds();
void SetAllSoundsVolume(int volume);
void ApplyMenuSoundsVolume();
void StopMusicAndAmbientStream();
void FreeAllSounds();
void ReleaseDirectSound();
