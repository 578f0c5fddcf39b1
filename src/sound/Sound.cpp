/*
 * Runs an idle loader thread and ends it through two atomic flags; the music, volume and release
 * calls are empty.
 */
#include "sound/Sound.h"

#include <atomic>

#include "platform/win32/process.h"

char CurrentMusicName[128] = "music//menu.ogg";
SoundEmitter MusicFader;

namespace {
std::atomic<bool> g_soundLoaderStop{false};
std::atomic<bool> g_soundLoaderRunning{false};
}  // namespace

void SoundEmitter::UpdateFade(SoundEmitter*) {}

// The loader has nothing to load until the sound system exists; it idles
// until shutdown asks it to end.
void SoundLoaderThread() {
  g_soundLoaderRunning = true;
  while (!g_soundLoaderStop) Sleep(10);
  g_soundLoaderRunning = false;
}

// Waits at most 500 x 2 ms, about a second, so a stuck loader cannot block shutdown. The stop flag
// is not cleared again: a loader started afterwards ends at once.
void StopSoundLoaderThread() {
  g_soundLoaderStop = true;
  for (int i = 0; i < 500 && g_soundLoaderRunning; ++i) Sleep(2);
}

void startPlayMusic(const char*, int) {}
void UpdateAmbientStream(const char*, int) {}
void UpdateSoundEmitters() {}
void FreeSoundEmitters() {}
void RestoreMusicPosition() {}
void RestoreAmbientStreamPosition() {}
void SetMusicVolume(int) {}
void SetAmbientStreamVolume(int) {}
void SuspendAllSounds() {}
void ResumeAllSounds() {}
void SetAllSoundsVolume(int) {}
void ApplyMenuSoundsVolume() {}
void StopMusicAndAmbientStream() {}
void FreeAllSounds() {}
void ReleaseDirectSound() {}
