/*
 * Prepares the models and emitters named in a tool record's two blocks and stores their indices
 * back into the record. InitToolWeaponEffects does the full set-up, CreateToolEmitters makes only
 * the emitters again, and StopPersonWeaponEmitters finds them later through the item in a person's
 * hand slot.
 */
#include "game/ToolEffects.h"

#include "PhysX/ToolTable.h"
#include "persons/ModelTable.h"
#include "persons/PersonTable.h"
#include "render/EmitterInstances.h"

namespace {

constexpr size_t kBlocks[2] = {ToolRecord::kBlock1, ToolRecord::kBlock2};

// An emitter of the block's file, made stopped; -1 without a file.
int32_t StoppedEmitter(const ToolRecord& record, size_t nameAt) {
  char name[ToolRecord::kNameBytes + 1];
  record.Name(nameAt, name, ToolRecord::kNameBytes);
  if (!name[0]) return -1;
  const int32_t emitter = LoadEmitterInstance(name);
  // The value 1 is the stopped state here, the same one StopPersonWeaponEmitters writes.
  if (EmitterAccess e{emitter}) e->alwaysOn = 1;
  return emitter;
}

void MakeBlockEmitters(ToolRecord& record, size_t base) {
  record.SetI32(base + ToolRecord::kBlockEffect1, StoppedEmitter(record, base + ToolRecord::kBlockEffect1Name));
  record.SetI32(base + ToolRecord::kBlockEffect2, StoppedEmitter(record, base + ToolRecord::kBlockEffect2Name));
}

}  // namespace

void InitToolWeaponEffects(int toolId, int keep) {
  ToolRecord* record = GetToolRecord(toolId);
  if (!record) return;
  for (size_t base : kBlocks) {
    if (!record->U8(base + ToolRecord::kBlockPresent)) continue;
    char name[ToolRecord::kNameBytes + 1];
    record->Name(base + ToolRecord::kBlockModelName, name, ToolRecord::kNameBytes);
    record->SetI32(base + ToolRecord::kBlockModelIndex, name[0] ? GetOrLoadModel(name, keep) : -1);
    for (size_t offset : ToolRecord::kBlockScaledOffsets)
      for (size_t k = 0; k < 3; ++k) {
        const size_t at = base + offset + 4 * k;
        // Scales the record in place, so this must run once per loaded record: a second run would
        // turn 5 into 0.05 instead of 0.5.
        record->SetF32(at, record->F32(at) * 0.1f);
      }
    MakeBlockEmitters(*record, base);
  }
}

// Overwrites the stored emitter indices but leaves models and scaled values alone, so it can be
// repeated where InitToolWeaponEffects cannot.
void CreateToolEmitters(int toolId) {
  if (toolId < 0 || toolId > kMaxToolId || ToolIdMap[toolId] == 0) return;
  ToolRecord* record = GetToolRecord(toolId);
  if (!record) return;
  for (size_t base : kBlocks)
    if (record->U8(base + ToolRecord::kBlockPresent)) MakeBlockEmitters(*record, base);
}

void StopPersonWeaponEmitters(int32_t person, int32_t handSlot) {
  if (person < 0 || person >= kPersonTableSize || !PersonTable[person]) return;
  if (handSlot < 0 || handSlot >= 23) return;
  const int32_t item = PersonTable[person]->AttachedItems[handSlot][0];
  const int32_t count = PersonTable[person]->AttachedItems[handSlot][1];
  if (item == 0 || count == 0) return;
  // The emitters belong to the tool's record, not to the person, so stopping them applies to every
  // holder of that tool.
  const ToolRecord* record = GetToolRecord(item);
  if (!record) return;
  for (size_t base : kBlocks)
    for (size_t at : {ToolRecord::kBlockEffect1, ToolRecord::kBlockEffect2})
      if (EmitterAccess e{record->I32(base + at)}) e->alwaysOn = 1;
}
