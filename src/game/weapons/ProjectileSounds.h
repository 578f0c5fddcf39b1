// The projectile sound bank: looping flight sounds that start, move and stop
// with a projectile, and surface hit sounds chosen by the struck material's
// hit-sound group and a hit kind (0 bullets; 1..4 the other shot kinds and
// the melee hits).
//
// The bank holds eight copies of the same content. A flight sound is
// registered once per copy as a voice of its own (an extra buffer on the one
// sample), so up to eight projectiles of one kind and variant sound at once;
// a flight voice stays taken from launch to removal. Hit sounds are
// registered with sharing, so every copy names copy 0's voice: a surface hit
// restarts it, a person hit leaves it playing.
//
// Voice fields as used here (sound/VoiceTable.h): CutPending is the free
// flag (the update stops the voice while it is set), CutPendingReset its
// restore value (put back by every stop), Active asks the update to keep the
// voice going, RewindOnStart makes the next start begin at the sample's
// start.
//
// While the sound system is off (SoundOn 0) nothing is registered or played;
// StopFlightSound still gives the slot's voice back.
//
// Threads: the bank is filled while a level loads. The flight sounds and
// PlayProjectileHitSound run on the main thread inside the frame drawing
// (StartFlightSound also from the game step's launches);
// PlayPersonHitSound in the AI step. None takes a lock.
#pragma once

#include <cstdint>

constexpr int kSoundBankCopies = 8;
constexpr int kFlightKinds = 8;
constexpr int kFlightVariants = 8;
constexpr int kHitSoundGroups = 64;
constexpr int kHitKinds = 8;
constexpr int kHitVariants = 4;

struct ProjectileSoundCopy {
  int32_t flight[kFlightKinds][kFlightVariants];
  uint32_t flightCount[kFlightKinds];
  int32_t hit[kHitSoundGroups][kHitKinds][kHitVariants];
  uint32_t hitCount[kHitSoundGroups][kHitKinds];

  ProjectileSoundCopy() { Clear(); }
  // Every voice -1, every count 0.
  void Clear();
};

// Readers take the variant counts from copy 0.
struct ProjectileSoundBank {
  ProjectileSoundCopy copies[kSoundBankCopies];
};

extern ProjectileSoundBank ProjectileSounds;

// The first variant's file of flight kind 0; the hit kinds' folders (kind 0
// takes the default folder, "sounds/predmet/zar_9mm/steps/").
constexpr const char* kBulletFlightSound = "sounds/predmet/zar_9mm/bfly/bfly_00.wav";
extern const char* const kHitSoundFolders[5];

// Level load: every flight voice -1, then per copy the bullet flight sounds
// (kind 0, up to 8 variants) and the hit sounds of kinds 0 to 4.
void LoadProjectileSoundBank();
// Flight kind `kind` of one copy: variant i is the file with the two
// characters before the first '.' replaced by i as "%2.2d.wav"; the first
// that does not load ends the list. Each is a looping 3D voice of its own
// (80 to 2500 units), free.
void LoadFlightSounds(const char* fileOfVariant00, int copy, int kind, int count);
// Hit kind `hitKind` of one copy from a folder (shorter than 10 characters:
// the default folder; '\\' read as '/'): per defined material, the files
// "hit_00.wav" to "hit_03.wav" under the material's step-sound name inserted
// after the folder's "/steps/", registered shared as 3D voices (60 to 2500
// units), free; the first that does not load ends that material's list. An
// undefined material empties its group's list.
void LoadHitSounds(int copy, int hitKind, const char* folder);

// The hit-sound group of a surface material (the material whose step sounds
// play on it), -1 for a material outside 0..63 or a group outside the bank.
int MaterialHitSoundGroup(int material);
// The step-sound name of a material (its group's material name), "" for none.
const char* MaterialStepSoundName(int material);

// Takes a free copy of a random variant of the projectile's flight kind and
// starts it looping at the projectile; none free: the projectile flies
// silently (flightVoice stays -1).
void StartFlightSound(int slot);
// Moves the projectile's flight voice to its position and velocity.
void UpdateFlightSound(int slot);
// Stops the projectile's flight voice and frees it; flightVoice := -1.
void StopFlightSound(int slot);
// A bullet hit on a surface of `material` at the projectile: a random variant
// of the group's kind-0 hit sounds, restarted from its beginning even while
// it plays. Silent for a group without files.
void PlayProjectileHitSound(int slot, int material);
// A hit of kind `hitKind` (0..7) on `material` at a point: a random variant,
// started by the sound update, unless it is already playing (then silent).
void PlayPersonHitSound(int hitKind, int material, const float point[3]);
