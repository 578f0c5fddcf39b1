// Spent cartridge cases: small models thrown out of a weapon at each shot
// that fly off, sink slowly, tumble and vanish after five seconds. 512
// slots; stepped and drawn by the level-object draw on the main thread;
// neither physics bodies nor saved.
#pragma once

#include <cstdint>

constexpr int kCartridgeCaseSlots = 512;
// Bounces a new case makes off the level before it passes through.
constexpr uint8_t kCartridgeCaseBounces = 2;
// Field of view (degrees) the main hero's cases are drawn with.
extern float HeroWeaponFov;
struct CartridgeCase {
  uint8_t active = 0;
  uint8_t kind = 0;  // 0..2: the model
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  float pitchRate = 0, yawRate = 0, rollRate = 0;
  float pitch = 0, yaw = 0, roll = 0;
  float gravityScale = 0;
  float birthTime = 0;
  float lifetime = 0;
  int32_t owner = -1;
  uint8_t bouncesLeft = 0;
};
struct CartridgeCaseTable {
  CartridgeCase slots[kCartridgeCaseSlots];
  uint32_t count = 0;  // highest used slot + 1
  int32_t models[3] = {-1, -1, -1};
  int32_t hitSounds[2][4] = {{-1, -1, -1, -1}, {-1, -1, -1, -1}};
};
extern CartridgeCaseTable CartridgeCases;

// Level start: every slot free, the three models and the eight hit sounds.
void InitCartridgeCases();
// Throws a case from start towards target at `speed`: its slot, or -1 when
// all 512 fly.
int SpawnCartridgeCase(const float start[3], const float target[3], float speed, uint8_t kind, int owner);
// Moves, tumbles, ages and draws the flying cases by `seconds`; a case whose
// age passed its lifetime is drawn this last time. A case with bounces left
// that meets the level's geometry on its way leaves it from the hit point at
// half its speed about the surface's normal, with a click. The number drawn.
int StepCartridgeCases(float seconds);
// The level-object draw's step: StepCartridgeCases by the frame time.
void UpdateAndDrawCartridgeCases();
