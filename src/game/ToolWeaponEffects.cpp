/*
 * Fills in both effect blocks of a tool's record in place; an id without a record changes nothing.
 */
#include "game/ToolWeaponEffects.h"

#include "PhysX/ToolTable.h"
#include "persons/ModelTable.h"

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
        // Scaled in place, so a second call on the same record shrinks the offsets again: 5.0
        // becomes 0.5, then 0.05.
        record->SetF32(at, record->F32(at) * 0.1f);
      }
    }
    record->SetI32(base + ToolRecord::kBlockEffect1, -1);
    record->SetI32(base + ToolRecord::kBlockEffect2, -1);
  }
}
