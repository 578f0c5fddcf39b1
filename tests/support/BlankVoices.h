// Voice-table rows without samples, for tests of the code that switches
// voices by index.
#pragma once

#include "sound/VoiceTable.h"

// Empties the voice table and fills it with n blank voices.
inline void MakeBlankVoices(int n) {
  FreeAllSounds();
  for (int i = 0; i < n; ++i) AppendBlankVoice();
}
// Grows the table with blank voices until it has n.
inline void GrowBlankVoices(int n) {
  while (VoiceCount() < n) AppendBlankVoice();
}
inline SoundVoice& VoiceAt(int index) { return *GetSoundVoice(index); }
