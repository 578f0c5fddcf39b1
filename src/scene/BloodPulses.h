// Bleeding-wound pulses: blood emitters that ride on a person's bone and
// pulse for a short time. The pool keeps 64 emitters made at level start;
// a wound names its emitter by group and slot.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct IDirect3DDevice9;
struct IDirect3DTexture9;

struct BloodWound {
  int32_t Active = 0;
  float StartTime = 0;  // game seconds
  float Delay = 0;      // before the pulse
  int32_t Person = -1;
  int32_t Bone = -1;
  float Position[3] = {0, 0, 0};   // in the bone's frame
  float Direction[3] = {0, 0, 0};  // in the bone's frame
  int32_t Group = 0;
  int32_t Slot = 0;
  float Duration = 0;
  uint32_t Colour = 0;  // ARGB
  float Fade = 0;
  uint8_t Pulsing = 0;
};

constexpr int kBloodEmitterTable = 4096;
struct BloodPulsePoolRecord {
  std::vector<std::unique_ptr<BloodWound>> Wounds;
  int32_t Emitters[kBloodEmitterTable];  // [group x 64 + slot], -1 none
  uint8_t SlotInUse[kBloodEmitterTable];
  BloodPulsePoolRecord();
};
extern BloodPulsePoolRecord BloodPulsePool;

// Level start: frees the wounds and makes the 64 pool emitters.
void ResetBloodPulsePool();
// Per frame at game time `now` (seconds); answers the number of wounds.
int32_t UpdateBloodPulses();
int32_t UpdateBloodPulses(float now);

// The 64 x 64 (width x height) noise texture the deferred shaders tile over
// the screen: two signed bytes per texel in -127..127 from the engine's
// random generator.
void CreateRandomOffsetTexture(IDirect3DDevice9* device, uint32_t width, uint32_t height,
                               IDirect3DTexture9** texture);
// The one made at start-up (64 x 64, managed).
extern IDirect3DTexture9* RandomOffsetTexture;
// The bytes of such a texture, row by row (2 per texel).
void FillRandomOffsets(int8_t* out, uint32_t width, uint32_t height, uint32_t pitch);
