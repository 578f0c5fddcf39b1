// The sound sets of a person: voice lists found by numbered file names in
// the person's voice folder, and the weapon sounds of its weapon's sound
// set, registered with the sound system's voice table; PlayPersonSound plays
// a random entry of a list, never the same one twice in a row.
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

// The single weapon voices in record order.
enum PersonWeaponVoiceIndex {
  kWeaponStop1, kWeaponStop2, kWeaponStop3, kWeaponStop4, kWeaponDost1, kWeaponDost2, kWeaponReload1,
  kWeaponReload2, kWeaponReload3, kWeaponReload4, kWeaponReload5, kWeaponAltReload, kWeaponPFire,
  kWeaponFireStart, kWeaponFireLoop, kWeaponFireEnd, kWeaponAltFireStart, kWeaponAltFireLoop, kWeaponAltFireEnd,
  kWeaponVoiceCount
};
static_assert(kWeaponVoiceCount == sizeof(PersonRecord::WeaponVoices) / sizeof(int32_t), "one slot per voice");

// The file name of entry n of a voice list in the person's voice folder:
// SoundFolder up to its last '/' before the '.', then the pattern. Empty
// when the folder has no '.', a '/' at the dot, or the name would not fit
// the 256-byte path.
std::string PersonVoiceFileName(const char* soundFolder, const char* pattern, int n);

// Nothing while sound is off (SoundOn).
void LoadPersonVoiceSounds(PersonRecord& person);
// The weapon sounds of a sound set from "sounds/persons/weapon/NNNN/": the
// fire lists (up to the first missing entry) and the single voices (-1 for a
// missing file), 3D at the person's position from 2500 to 7000.
void LoadPersonWeaponSounds(PersonRecord& person, int soundSet);
// Plays a random entry of the list at the person's head height: never the
// same entry twice in a row; with skipWhenBusy nothing while the list's
// last voice still plays; markSpeech drives the mouth animation.
void PlayPersonSound(VoiceList& list, PersonRecord& person, bool skipWhenBusy, bool markSpeech);
