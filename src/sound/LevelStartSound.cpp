#include "sound/LevelStartSound.h"

#include "sound/Sound.h"

std::atomic<uint8_t> MenuMusicRestart{0};

void SoundEmitter::StartFade(SoundEmitter* emitter, int direction, float speed) {
  if (!emitter) return;
  emitter->direction = static_cast<unsigned char>(direction);
  emitter->speed = speed;
}

// Sound sources, emitters and music streams are not built yet.
void FreeSoundSources() {}
void StopLevelEmitterStreams() {}
void PlayMusic() {}
void ResumeSoundEmitters() {}
void ResetLevelSoundList() {}
