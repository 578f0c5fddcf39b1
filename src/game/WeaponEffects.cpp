/*
 * Keeps the global weapon-effect tables and the functions that reset them, and turns a shot's
 * directions into beams. The reset functions mark entries free or zero their state rather than
 * wiping them, so old emitter and voice numbers stay behind in freed entries. Beams are handed
 * straight to the beam table and leave no trace here.
 */
#include "game/WeaponEffects.h"

#include <algorithm>
#include <cmath>

#include "core/Config.h"
#include "render/Beams.h"
#include "render/FrameClock.h"
#include "render/EmitterInstances.h"
#include "render/EmitterRecord.h"
#include "render/TextureTables.h"
#include "sound/VoiceTable.h"

WeaponEffectSlot WeaponEffectSlots[kWeaponEffectSlotCount];
WeaponEffectEntry WeaponEffectTables[2][kWeaponEffectEntryCount];
int32_t WeaponLiveCounts[4] = {0, 0, 0, 0};
int32_t LightningEffectTexture = -1;
uint8_t WeaponShotInUse[kWeaponShotTableSize] = {1, 0, 0, 0, 0, 0, 0, 0};

void ClearWeaponEffectSlots() {
  for (WeaponEffectSlot& slot : WeaponEffectSlots) {
    slot.inUse = 0;
    // The indices stay in the slot; only the instances they name are switched off, and -1 or an
    // unknown instance is passed over.
    for (int32_t emitter : slot.emitters)
      if (EmitterInstance* instance = emitter >= 0 ? GetEmitterInstance(emitter) : nullptr) instance->isOn = 0;
  }
}

void ResetWeaponLiveCounts() {
  for (int32_t& count : WeaponLiveCounts) count = 0;
}

void ResetWeaponEffectStates() {
  // The second table's state bytes are left as they are.
  for (WeaponEffectEntry& entry : WeaponEffectTables[0]) entry.state = 0;
}

void FreeWeaponEffectTables() {
  for (auto& table : WeaponEffectTables)
    for (WeaponEffectEntry& entry : table) {
      if (!entry.inUse) continue;
      if (SoundOn && entry.voice != -1) StopVoice(entry.voice);
      entry.inUse = 0;
    }
}

void WriteShotBeams(const float muzzle[3], const float (*directions)[3], int count, uint32_t colour,
                    int32_t shooter) {
  const D3DXVECTOR3 from(muzzle[0], muzzle[1], muzzle[2]);
  for (int i = 0; i < std::min(count, kShotSubBeams); ++i) {
    D3DXVECTOR3 along(directions[i][0], directions[i][1], directions[i][2]);
    const float length = D3DXVec3Length(&along);
    // The negated test also catches NaN; a zero length would otherwise divide by zero below.
    if (!(length > 0.0f) || !std::isfinite(length)) continue;
    // Dividing by the length makes the reach independent of the direction's size: (0, 0, 2) is
    // scaled by 2500 and ends 5000 along z.
    const D3DXVECTOR3 to = from + along * (kShotBeamReach / length);
    // The shooter is skipped: the muzzle lies inside its own hit box, which
    // would end the beam where it starts.
    AddBeam(from, to, int32_t(colour & 0x00FFFFFFu), 1.0f, AveragedFrameFactor.load(), 1, 10.0f, 0, 150.0f, 1,
            150.0f, 0, 30.0f, 500.0f, shooter);
  }
}

void LoadLightningEffect() { LightningEffectTexture = CreateMdlTexture("textures/eff/ligh1.bmp"); }

std::vector<WeaponEffectSetEntry>& WeaponEffectSet::Entries() {
  static std::vector<WeaponEffectSetEntry> entries;
  return entries;
}

// The set's laser textures are among the scene set-up's fixed textures; a
// level starts with no laser in play.
void WeaponEffectSet::Load() { Entries().clear(); }

void WeaponEffectSet::Clear() { Entries().clear(); }
