// EAX zones and level ambience: rotated boxes with an environment and a
// priority, some with their own ambience loop and four random one-shots. The
// zone that holds the listener gives the listener environment; moving between
// ambience zones cross-fades the loops; outside them the level's global
// ambience plays. The ambience sounds are streamed emitters in their own list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/RecordImage.h"
#include "sound/SoundEmitters.h"

// The level's EAX zones, read by the scene file: 456-byte records of the
// file's layout.
using EaxZone = RecordImage<456>;
extern std::vector<EaxZone> EaxZones;

// The level's global ambience, read by the scene file.
struct SceneAmbience {
  char name[256] = {};
  int32_t volume = 0;  // hundredths of a decibel, 0 = full
  char randomName[256] = {};  // the first of four numbered ambience sounds
  int32_t randomVolume = 0;
  int32_t zoneAmbience[2] = {0, 0};
};
extern SceneAmbience LevelAmbience;

// Fields of an EAX zone record (byte offsets in the scene file's 456-byte
// record). The loop and one-shot emitters, the world-to-zone matrix and the
// box are filled in here.
struct EaxZoneLayout {
  static constexpr size_t kEnabled = 0, kDisabled = 1, kPosition = 4, kHalfExtents = 16, kYaw = 28,
                          kEnvironment = 32, kPriority = 36, kAmbienceZone = 40, kLoopName = 44,
                          kNameSize = 128, kLoopVolume = 172, kOneShotName = 176, kOneShotVolume = 304,
                          kWaitBase = 308, kWaitSpread = 312, kLoopEmitter = 316, kOneShotEmitters = 320,
                          kWorldToZone = 336, kBoxMin = 400, kBoxMax = 412;
};

extern std::vector<SoundEmitter*> ZoneAmbienceList;
extern int32_t LastMenuStateZones;
extern int32_t GlobalAmbienceLoop;
extern int32_t GlobalOneShots[4];
extern int32_t CurrentOneShot;
extern int32_t CurrentAmbienceZone;
extern int32_t PreviousAmbienceZone;
extern float OneShotWaitStart;
extern float OneShotWait;
extern int32_t WantedEaxEnvironment;
// Set by the game state while the player is under water (environment 22).
extern uint8_t UnderwaterFlag;

// Linear volume of an ambience level in hundredths of a decibel.
float AmbienceVolume(int32_t level);
// The four one-shot names from the first one, which ends in a two-digit
// number before its extension ("x/03.wav" gives 03 to 06); empty when the
// name does not have that form.
std::vector<std::string> OneShotNames(const char* first, size_t capacity);

void SetUpEaxZones();
void LoadLevelAmbience();
int32_t AddZoneAmbience(const char* name, bool repeat, float volume);
int FindListenerEaxZone();
void UpdateLevelAmbience();
void UpdateZoneAmbience();
void FreeZoneAmbience();
void StopZoneAmbienceStreams();
// The zone indices := -1 (level load and start).
void ResetZoneAmbience();
