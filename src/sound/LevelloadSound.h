// Sound services that the level load calls, until the sound system exists.
#pragma once

#include <cstdint>

// Registers an effect sound; its voice index, -1 on failure. Distances of -1
// take the engine's defaults.
int RegisterSound(const char* name, float minDistance, float maxDistance, bool looping, bool positional);
void LoadMenuSounds();
// Starts the level ambience named by the scene file.
void StartLevelAmbience();
// The two zone-ambience indices := -1, the zone-ambience value := 0.
void ResetZoneAmbience();
// The current EAX environment number.
extern int32_t CurrentEaxEnvironment;
// The pick-up sound's file name (changed by scripts).
extern char PickupSoundName[256];
