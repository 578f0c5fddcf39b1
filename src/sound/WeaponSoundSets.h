// The weapon sounds of a person: loaded for the weapon sound set of the
// tool in its hand. The person sound sets are not built yet: loads are
// counted for the tests.
#pragma once

void LoadPersonWeaponSounds(int person, int weaponSoundSet);
// Loads since the last call (tests).
int TakeWeaponSoundLoads();
