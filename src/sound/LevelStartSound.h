// Sound services a level start uses.
#pragma once

#include <atomic>
#include <cstdint>

// The menu music's restart flag.
extern std::atomic<uint8_t> MenuMusicRestart;
// Frees the sound sources after waiting for the sound loader.
void FreeSoundSources();
void StopLevelEmitterStreams();
void PlayMusic();
void ResumeSoundEmitters();
// The two current sound indices of the level sound list := -1, its volume := 0.
void ResetLevelSoundList();
