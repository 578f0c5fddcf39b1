/*
 * RegisterSound gives 0 for a non-empty name, otherwise -1; the other functions do nothing.
 */
#include "sound/LevelloadSound.h"

int32_t CurrentEaxEnvironment = 0;
char PickupSoundName[256] = "sounds\\predmet\\pickup\\mag4.wav";

int RegisterSound(const char* name, float, float, bool, bool) { return name && *name ? 0 : -1; }
void LoadMenuSounds() {}
void StartLevelAmbience() {}
void ResetZoneAmbience() {}
