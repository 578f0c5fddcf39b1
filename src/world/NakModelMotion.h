// Level-object motion and sounds: target movers (a chain of up to eight
// preset positions, patrolled back and forth with rests), waypoint movers
// (over the level's waypoint web), what rides on a moving object, the three
// state sounds of an object and the surface-material hit-sound banks.
//
// The motion step runs in the physics step on the game worker; motion
// requests and position tests come from trigger actions and scripts on the
// main thread. They share the row fields without locks, as the rows are.
#pragma once

#include <cstdint>

#include "base/winapi/d3dx_math.h"

// Requests a motion to target `destination` (-1 home) or, for a waypoint
// mover, to node `destination`.
void StartNakModelMotion(int32_t object, int32_t destination);
// A target mover standing exactly on its target (home for -1), or a waypoint
// mover resting at node `target`.
bool NakModelAtPosition(int32_t object, int32_t target);
// One motion step of the object.
void UpdateNakModelMotion(int32_t object);
// Moves everything attached to the object by step (and the hero camera
// when it rides the object).
void MoveAttachedWithNakModel(const D3DXVECTOR3& step, int32_t object);
// The level object the hero camera rides, -1 none.
extern int32_t HeroCameraRideObject;
// Whether the walk over the waypoint web from `via`, coming from `from`,
// meets `dest`. The walk ends after as many steps as there are nodes, so a
// loop of nodes cannot keep it going.
bool NodeLeadsTo(int32_t from, int32_t via, int32_t dest);

// Registers the object's start, loop and stop sounds from its stateSoundFile.
void LoadNakModelStateSounds(int object);
// Loads the hit-sound banks of the shot sets in use (sound on only).
void LoadMaterialHitSounds();
// Plays one hit sound; the voice, or -1 when none could be played.
int PlayMaterialHitSound(const float position[3], int material, int variant, int kind);

// The hit-sound banks: 8 sets x 4 banks (plain, "sound1", "sound2",
// "sound3") x 64 surface materials x 4 voices, with a count per set, bank
// and material; -1 for entries not loaded.
constexpr int kHitSoundSets = 8;
constexpr int kHitSoundBanks = 4;
constexpr int kHitSoundMaterials = 64;
constexpr int kHitSoundVoices = 4;
struct MaterialHitSoundBankTable {
  int32_t voices[kHitSoundSets][kHitSoundBanks][kHitSoundMaterials][kHitSoundVoices];
  int32_t counts[kHitSoundSets][kHitSoundBanks][kHitSoundMaterials];
};
extern MaterialHitSoundBankTable MaterialHitSoundBanks;
// The hit-sound file of a bank, material and number.
void MaterialHitSoundName(int bank, int material, int number, char* out, int outSize);

// The sound registration the motion sounds use (RegisterSound of the sound
// system; tests may record through another).
extern int32_t (*NakSoundRegister)(const char* name, float minDistance, float maxDistance, int32_t volume,
                                   uint8_t is3d, const D3DXVECTOR3* position, uint8_t loop, uint8_t flag,
                                   uint8_t reuse, int32_t category, uint8_t loadNow);
