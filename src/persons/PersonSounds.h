// The sound sets of a person: voice lists found by numbered file names in
// the person's voice folder, and the weapon sounds of its weapon's sound
// set, registered with the sound system; PlayPersonSound plays a random
// entry of a list, never the same one twice in a row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "persons/PersonTable.h"

using VoiceList = PersonRecord::VoiceList;

// The voice lists in record order.
enum PersonVoiceListIndex {
  kVoiceMove, kVoiceMoveFast, kVoiceAttack, kVoiceJump, kVoiceAttackH, kVoiceStopIdle, kVoiceAlarm,
  kVoiceFinding, kVoiceSeePlayer, kVoiceSpotPlayer, kVoiceFear, kVoicePain, kVoiceUnused, kVoiceFall,
  kVoiceDeath, kVoiceRandom2, kVoiceRandom3, kVoiceArrest, kVoiceListCount
};

// Whether sounds are on (the sound system's switch; tests set it).
extern bool PersonSoundsOn;

// The file name of entry n of a voice list in the person's voice folder:
// SoundFolder up to its last '/' before the '.', then the pattern. Empty
// when the folder has no '.', a '/' at the dot, or the name would not fit
// the 256-byte path.
std::string PersonVoiceFileName(const char* soundFolder, const char* pattern, int n);

void LoadPersonVoiceSounds(PersonRecord& person);
void PlayPersonSound(VoiceList& list, PersonRecord& person, bool skipWhenBusy, bool markSpeech);
