// Spent cartridge cases: small models thrown out of a weapon that fly off,
// sink slowly, tumble and disappear after five seconds. A fixed table of 512
// slots with a high-water mark; the cases are stepped and drawn together
// inside the level-object draw of a main pass (UpdateAndDrawCartridgeCases,
// main thread). They are neither physics bodies nor saved with the game.
// Lengths in centimetres, times in seconds of WorldTime (SceneClock).
#pragma once

#include <cstdint>

struct CartridgeCase {
  uint8_t active = 0;  // 1 while the case flies
  uint8_t kind = 0;    // 0 shotgun, 1 small calibre, 2 rifle: the model and the hit-sound list
  float position[3]{};
  float velocity[3]{};  // units per second
  float pitchRate = 0, yawRate = 0, rollRate = 0;  // radians per second
  float pitch = 0, yaw = 0, roll = 0;              // radians
  float gravityScale = 0;
  float birthTime = 0;  // WorldTime at the spawn
  float lifetime = 0;
  int32_t owner = -1;  // person index of the shooter, -1 none
  uint8_t bouncesLeft = 0;
};

constexpr int kCartridgeCaseSlots = 512;
constexpr int kCartridgeCaseKinds = 3;
constexpr int kCaseHitVoices = 4;
// Bounces a new case gets: it bounces off the first surface in its way
// instead of passing through it.
constexpr uint8_t kCartridgeCaseBounces = 1;
// Collision groups the bounce test sees (the level's ground groups).
constexpr uint32_t kCartridgeCaseRayGroups = 135;

struct CartridgeCaseTable {
  CartridgeCase slots[kCartridgeCaseSlots];
  uint32_t highWater = 0;  // highest used slot + 1; the step visits the slots below it
  // Case models by kind (model table indices, -1 when not loaded).
  int32_t models[kCartridgeCaseKinds] = {-1, -1, -1};
  // Hit sounds (voice indices, -1 none): small calibre for kinds 0 and 1,
  // rifle for kind 2.
  int32_t smallCalibreVoices[kCaseHitVoices] = {-1, -1, -1, -1};
  int32_t rifleVoices[kCaseHitVoices] = {-1, -1, -1, -1};
};

// The one table of the program.
CartridgeCaseTable& CartridgeCases();

// Level load: every slot freed, the mark 0, the three case models loaded and
// the eight hit sounds registered.
void InitCartridgeCases();
// Level start: every active flag cleared (the mark stays; the step lowers it).
void ClearCartridgeCases();
// Throws a case from start towards target at `speed` units per second; the
// slot index, or -1 when all 512 fly.
int SpawnCartridgeCase(const float start[3], const float target[3], float speed, uint8_t kind, int owner);
// The per-frame step and draw of every flying case (the level-object draw of
// a main pass calls it). A case whose age passes its lifetime is moved and
// drawn once more and then freed.
void UpdateAndDrawCartridgeCases();
// Plays a case hit sound at the point: the rifle list for kind 2, the small
// calibre list otherwise; the first voice that exists and is not playing,
// nothing when all four are busy.
void PlayCaseHitSound(uint8_t kind, const float point[3]);
