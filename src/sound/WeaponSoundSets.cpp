/*
 * Counts load requests atomically; reading the count resets it to zero.
 */
#include "sound/WeaponSoundSets.h"

#include <atomic>

namespace {
std::atomic<int> g_loads{0};
}

void LoadPersonWeaponSounds(int, int) { ++g_loads; }

int TakeWeaponSoundLoads() { return g_loads.exchange(0); }
