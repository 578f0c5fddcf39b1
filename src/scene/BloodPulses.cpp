/*
 * Moves blood emitters along with the bones of wounded persons and fades each one out over a short
 * pulse. A wound first waits out its delay, then pulses, then goes inactive and gives its slot
 * back; the per-frame update drives these steps from the game time. Wounds reach their emitters
 * through the pool's table, which the reset must fill first. The rest builds a texture of signed
 * random offsets.
 */
#include "scene/BloodPulses.h"

#include <algorithm>
#include <cstring>

#include "base/math/MathUtilRandom.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"
#include "platform/d3d9/d3d9.h"
#include "base/winapi/d3dx_math.h"
#include "effects/particles/EmitterInstances.h"
#include "device/FrameClock.h"

BloodPulsePoolRecord BloodPulsePool;

BloodPulsePoolRecord::BloodPulsePoolRecord() {
  std::fill(std::begin(Emitters), std::end(Emitters), -1);
  std::fill(std::begin(SlotInUse), std::end(SlotInUse), 0);
}

void ResetBloodPulsePool() {
  BloodPulsePoolRecord& pool = BloodPulsePool;
  pool.Wounds.clear();
  for (int slot = 0; slot < 64; ++slot) {
    // Slots 0 to 63 are group 0 of the table; the other groups keep their entries.
    pool.Emitters[slot] = LoadEmitterInstance("emitters/blood/Pulse_blood.emt");
    pool.SlotInUse[slot] = 0;
  }
}

int32_t UpdateBloodPulses() { return UpdateBloodPulses(float(SceneClock.load())); }

namespace {

// The bone's world matrix (the person's position and heading are in it),
// null when the person or bone is not posed.
const D3DXMATRIX* WoundBone(const BloodWound& w) {
  // The checks run from table to person to model, as each one guards the next dereference.
  if (w.Person < 0 || w.Person >= kPersonTableSize || !PersonTable[w.Person]) return nullptr;
  const PersonModelInstance* m = PersonTable[w.Person]->ModelInstance;
  if (!m || !m->BoneMatrices || w.Bone < 0 || w.Bone >= m->MaxBones) return nullptr;
  return reinterpret_cast<const D3DXMATRIX*>(m->BoneMatrices + size_t(w.Bone) * 16);
}

}  // namespace

int32_t UpdateBloodPulses(float now) {
  BloodPulsePoolRecord& pool = BloodPulsePool;
  for (auto& wound : pool.Wounds) {
    BloodWound& w = *wound;
    if (!w.Active) continue;
    // Checked before indexing: group 63, slot 63 gives 4095, the last entry. A wound outside the
    // table still runs its timing, without an emitter.
    const bool inTable = w.Group >= 0 && w.Group < 64 && w.Slot >= 0 && w.Slot < 64;
    const int table = inTable ? w.Group * 64 + w.Slot : -1;
    EmitterAccess e(inTable ? pool.Emitters[table] : -1);
    if (e) {
      D3DXVECTOR3 position(w.Position[0], w.Position[1], w.Position[2]);
      D3DXVECTOR3 direction(w.Direction[0], w.Direction[1], w.Direction[2]);
      if (const D3DXMATRIX* bone = WoundBone(w)) {
        // Works on copies, so the wound stays in the bone's frame. The direction is transformed
        // without the bone's translation.
        D3DXVec3TransformCoord(&position, &position, bone);
        D3DXVec3TransformNormal(&direction, &direction, bone);
      }
      if (w.Pulsing) {
        w.Fade = w.Duration > 0 ? 1.0f - std::min(1.0f, (now - w.StartTime) / w.Duration) : 0.0f;
        // Replaces only the alpha byte: 0.1875 s into a 0.375 s pulse, Fade is 0.5 and alpha 127.
        e->colourStart = (e->colourStart & 0x00FFFFFFu) | uint32_t(uint8_t(w.Fade * 255.0f)) << 24;
      }
      e->isFinished = 0;
      e->position = position;
      e->direction = direction * (w.Fade * e->directionLength);
      e->isOn = 1;
      e->ownerShows = 1;
    }
    if (w.Pulsing) {
      if (now - w.StartTime > w.Duration) {
        // Overrides the 0 stored above in this same call.
        if (e) e->isFinished = 1;
        w.Active = 0;
        if (inTable) pool.SlotInUse[table] = 0;
      }
    } else if (now - w.StartTime > w.Delay) {
      // StartTime now marks the start of the pulse instead of the delay. Placement has already
      // run, so the fade begins with the next call.
      w.Pulsing = 1;
      w.StartTime = now;
      w.Duration = 0.375f;
      if (e) e->colourStart = w.Colour;
    }
  }
  // Counts inactive wounds too, as they stay in the list.
  return int32_t(pool.Wounds.size());
}

IDirect3DTexture9* RandomOffsetTexture = nullptr;

void FillRandomOffsets(int8_t* out, uint32_t width, uint32_t height, uint32_t pitch) {
  for (uint32_t y = 0; y < height; ++y) {
    // Steps by pitch, since a locked row may be longer than width x 2 bytes.
    int8_t* row = out + size_t(y) * pitch;
    for (uint32_t x = 0; x < width; ++x)
      for (int k = 0; k < 2; ++k) {
        // Two separate statements fix the order of the draws.
        const int r1 = EngineRand();
        const int r2 = EngineRand();
        // (r1 - r2) x 256 / 65534 reaches +-128 only at the extremes; the
        // texel stays within the signed range -127..127 that the shaders expect.
        row[x * 2 + k] = int8_t(std::clamp((r1 - r2) * 256 / 65534, -127, 127));
      }
  }
}

void CreateRandomOffsetTexture(IDirect3DDevice9* device, uint32_t width, uint32_t height,
                               IDirect3DTexture9** texture) {
  *texture = nullptr;
  if (!device || FAILED(device->CreateTexture(width, height, 1, 0, D3DFMT_V8U8, D3DPOOL_MANAGED, texture, nullptr)) ||
      !*texture)
    return;
  D3DLOCKED_RECT locked{};
  if (FAILED((*texture)->LockRect(0, &locked, nullptr, 0)) || !locked.pBits) return;
  FillRandomOffsets(static_cast<int8_t*>(locked.pBits), width, height, uint32_t(locked.Pitch));
  (*texture)->UnlockRect(0);
}
