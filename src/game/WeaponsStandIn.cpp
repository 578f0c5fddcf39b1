#include "game/Weapons.h"

#include "physics/items/ToolTable.h"
#include "persons/models/ModelTable.h"

uint8_t PlayerStateFlags[2] = {0, 0};
int32_t ActiveItemKind = 0;
float HeroItemModeEnergy[2] = {0.0f, 0.0f};
uint8_t WeaponShotInUse[kWeaponShotTableSize] = {1, 0, 0, 0, 0, 0, 0, 0};

void UpdateActiveItemMode() {}
void ResetSelectAimColor() {}
void CancelActiveItemMode() {}
void ResetItemModeState() {}
void ClearMainHeroKnock() {}
void LoadHeroSpecialSounds() {}
void ResetBombState() {}
void ClearSlowMotionBlend() {}

void ResetHitStatistics() {}

void ClearWeaponEffectSlots() {}
void StopPersonWeaponEmitters(int32_t, int32_t) {}
void ResetWeaponLiveCounts() {}
void ResetWeaponEffectStates() {}
void FreeWeaponEffectTables() {}
void LoadLightningEffect() {}
void WeaponEffectSet::Load() {}
void WeaponEffectSet::Clear() {}

void InitToolWeaponEffects(int toolId, int keep) {
  ToolRecord* record = GetToolRecord(toolId);
  if (!record) return;
  for (size_t base : {size_t(ToolRecord::kBlock1), size_t(ToolRecord::kBlock2)}) {
    char name[ToolRecord::kNameBytes + 1];
    record->Name(base + ToolRecord::kBlockModelName, name, ToolRecord::kNameBytes);
    record->SetI32(base + ToolRecord::kBlockModelIndex, name[0] ? GetOrLoadModel(name, keep) : -1);
    for (size_t offset : ToolRecord::kBlockScaledOffsets) {
      for (size_t k = 0; k < 3; ++k) {
        const size_t at = base + offset + 4 * k;
        record->SetF32(at, record->F32(at) * 0.1f);
      }
    }
    record->SetI32(base + ToolRecord::kBlockEffect1, -1);
    record->SetI32(base + ToolRecord::kBlockEffect2, -1);
  }
}

void DrawCartridgeCases() {}
void PlayImpactSoundSet(int, const float*) {}
