/*
 * Sets only a voice's marks: playing, and finished cleared on rewind.
 */
#include "sound/VoicePlayback.h"

#include "sound/TriggersSound.h"

void PlayVoice(int32_t voice, uint8_t, bool rewind, float) {
  SoundVoice* v = GetSoundVoice(voice);
  if (!v) return;
  if (rewind) v->finished = 0;
  v->playing = 1;
}
