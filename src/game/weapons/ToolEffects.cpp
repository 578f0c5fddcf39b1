/*
 * Turns the names in a tool record's two weapon blocks into model and emitter indices, which are
 * written back into the record itself. InitToolWeaponEffects does the full setup after a tool is
 * read, CreateToolEmitters later renews only the emitters, and StopPersonWeaponEmitters finds them
 * again through the item in a person's hand. Because the indices belong to the tool and not to the
 * person, everyone holding the same tool shares its emitters.
 */
#include "game/weapons/ToolEffects.h"

#include <iterator>

#include "effects/particles/EmitterInstances.h"
#include "persons/PersonTable.h"
#include "persons/models/ModelTable.h"
#include "physics/items/ToolTable.h"

namespace {

constexpr size_t kBlocks[2] = {ToolRecord::kBlock1, ToolRecord::kBlock2};

bool BlockInUse(const ToolRecord& record, size_t block) { return record.U8(block + ToolRecord::kBlockPresent) != 0; }

// An emitter instance of the named file, made in the stopped state; -1 for
// no name or a file that does not load.
int32_t StoppedEmitter(const ToolRecord& record, size_t nameAt) {
  char name[ToolRecord::kNameBytes + 1];
  record.Name(nameAt, name, ToolRecord::kNameBytes);
  if (!name[0]) return -1;
  const int32_t instance = LoadEmitterInstance(name);
  // Emitters start out finished, so that loading a tool shows no effect; a failed load is passed
  // on as the loader returned it.
  if (EmitterAccess e{instance}) e->isFinished = 1;
  return instance;
}

// Overwrites the two stored indices without releasing the instances they named.
void CreateBlockEmitters(ToolRecord& record, size_t block) {
  record.SetI32(block + ToolRecord::kBlockEffect1, StoppedEmitter(record, block + ToolRecord::kBlockEffect1Name));
  record.SetI32(block + ToolRecord::kBlockEffect2, StoppedEmitter(record, block + ToolRecord::kBlockEffect2Name));
}

void StopToolEmitter(int32_t instance) {
  if (instance == -1) return;
  if (EmitterAccess e{instance}) e->isFinished = 1;
}

}  // namespace

// Run it once per reading of a tool: the offsets are scaled in place, so a stored 10 becomes 1,
// and a second run would make it 0.1.
void InitToolWeaponEffects(int toolId, int key) {
  ToolRecord* record = GetToolRecord(toolId);
  if (!record) return;
  for (size_t block : kBlocks) {
    if (!BlockInUse(*record, block)) {
      record->SetI32(block + ToolRecord::kBlockModelIndex, -1);
      record->SetI32(block + ToolRecord::kBlockEffect1, -1);
      record->SetI32(block + ToolRecord::kBlockEffect2, -1);
      continue;
    }
    char name[ToolRecord::kNameBytes + 1];
    record->Name(block + ToolRecord::kBlockModelName, name, ToolRecord::kNameBytes);
    record->SetI32(block + ToolRecord::kBlockModelIndex, name[0] ? GetOrLoadModel(name, key) : -1);
    // Tenths of a unit in the file.
    for (size_t offset : ToolRecord::kBlockScaledOffsets)
      for (size_t k = 0; k < 3; ++k) {
        // Each offset is three floats in a row, 4 bytes apart.
        const size_t at = block + offset + 4 * k;
        record->SetF32(at, record->F32(at) * 0.1f);
      }
    CreateBlockEmitters(*record, block);
  }
}

// Leaves the model index and the scaled offsets alone, so unlike InitToolWeaponEffects it can be
// repeated.
void CreateToolEmitters(int toolId) {
  if (toolId < 0 || toolId > kMaxToolId || ToolIdMap[toolId] == 0) return;
  ToolRecord* record = GetToolRecord(toolId);
  if (!record) return;
  for (size_t block : kBlocks)
    if (BlockInUse(*record, block)) CreateBlockEmitters(*record, block);
}

void StopPersonWeaponEmitters(int32_t person, int32_t handSlot) {
  if (person < 0 || person >= kPersonTableSize) return;
  const PersonRecord* p = PersonTable[person];
  if (!p || handSlot < 0 || size_t(handSlot) >= std::size(p->AttachedItems)) return;
  // Each entry is a tool id and a count; a zero in either means an empty hand.
  const int32_t tool = p->AttachedItems[handSlot][0];
  const int32_t count = p->AttachedItems[handSlot][1];
  if (tool == 0 || count == 0) return;
  // An id without a tool file shares the spare record, whose blocks belong
  // to no tool.
  if (tool < 0 || tool > kMaxToolId || ToolIdMap[tool] == 0) return;
  const ToolRecord* record = GetToolRecord(tool);
  if (!record) return;
  for (size_t block : kBlocks) {
    if (!BlockInUse(*record, block)) continue;
    // An emitter that was never made is stored as -1, which StopToolEmitter ignores.
    StopToolEmitter(record->I32(block + ToolRecord::kBlockEffect1));
    StopToolEmitter(record->I32(block + ToolRecord::kBlockEffect2));
  }
}
