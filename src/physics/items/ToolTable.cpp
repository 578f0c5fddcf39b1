/*
 * Maps tool ids to slots of a record table and fills a slot from its tool file on demand.
 * RegisterToolFiles must run first, as it numbers the slots and sizes the table; ResetToolRecords
 * then marks the slots unloaded for a level. LoadTool and LoadToolByFileName check the id and the
 * slot's kLoaded field and leave the work to LoadToolSlot, which has ParseToolFile check and copy
 * the bytes before it derives sounds, angles, defaults and the model.
 */
#include "physics/items/ToolTable.h"

#include <cstdio>

#include "base/log/LogMgr.h"
#include "physics/PhysicsHooks.h"
#include "physics/items/ToolFiles.h"
#include "base/files/FileSystem.h"
#include "base/files/ResourceManager.h"
#include "persons/models/ModelTable.h"
#include "sound/VoiceTable.h"
#include "world/LevelLoadEntry.h"

int32_t ToolIdMap[kToolIdMapSize];
int32_t ToolCount = 1;
std::vector<ToolRecord> ToolTable;

constexpr size_t ToolRecord::kBlockScaledOffsets[5];

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr int32_t kValueGroupDefaults[4] = {250, 200, 400, 50};

void LogTool(int level, const std::string& message, int line) { LogWrite(level, message, ".\\tools", line); }

std::string ToolFileName(int id) {
  char name[32];
  std::snprintf(name, sizeof name, "tools/tool_%4.4d.tol", id);
  return name;
}

uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Registers a sound named by a record field without 3D distances; -1 when it
// does not load.
int32_t RegisterToolSound(const ToolRecord& r, size_t at, size_t max, bool loop) {
  char name[260];
  r.Name(at, name, max < sizeof name - 1 ? max : sizeof name - 1);
  if (!name[0]) return -1;
  return RegisterSound(name, -1.0f, -1.0f, 0, 0, nullptr, loop ? 1 : 0, 0, 0, 0, 0);
}

// Steps of a load shared by the loads by id and by file name: the text, the
// file, the weapon effects, the sounds, the angles and defaults, the model.
// The slot counts as loaded only when the file was read whole.
bool LoadToolSlot(int id, const std::string& file, int keep, bool setOwnId) {
  ToolRecord& slot = ToolTable[size_t(ToolIdMap[id])];
  slot.SetI32(ToolRecord::kLoaded, 1);  // guards re-entry while the load runs
  // The texts go in before the file, so the file's image is laid over them: fields below the
  // stored image size take the file's bytes, fields beyond it keep the text's values.
  ReadToolText(id);
  ResourceFile* f = GetResourceManager()->Open(file);
  if (!f) {
    LogTool(3, LogFormat("tool file [%s] cannot be opened", file.c_str()), __LINE__);
    slot.SetI32(ToolRecord::kLoaded, 0);
    return false;
  }
  ToolRecord image = slot;
  const bool valid = ParseToolFile(reinterpret_cast<const uint8_t*>(f->GetBuffer()), f->GetSize(), file.c_str(), image);
  ResourceManager::Close(f);
  if (!valid) {
    slot.SetI32(ToolRecord::kLoaded, 0);
    return false;
  }
  slot = image;
  // The copied image can reach over kLoaded with the file's own bytes, so the mark is set again.
  slot.SetI32(ToolRecord::kLoaded, 1);
  if (setOwnId) slot.SetI32(ToolRecord::kOwnId, id);
  if (GetPhysicsHooks().initToolWeaponEffects) GetPhysicsHooks().initToolWeaponEffects(id, keep);

  // Only -1, which ResetToolRecords stores, leads to registration. The fallback to g_voices[0]
  // applies to the first sound alone; the second keeps -1 when it has no name or does not load.
  if (slot.I32(ToolRecord::kSound1Voice) == -1) {
    int32_t voice = RegisterToolSound(slot, ToolRecord::kSound1Name, ToolRecord::kSound2Name - ToolRecord::kSound1Name, false);
    if (voice == -1) voice = g_voices[0];
    slot.SetI32(ToolRecord::kSound1Voice, voice);
    slot.SetI32(ToolRecord::kSound2Voice,
                RegisterToolSound(slot, ToolRecord::kSound2Name, ToolRecord::kSound2Loop - ToolRecord::kSound2Name,
                                  slot.U8(ToolRecord::kSound2Loop) != 0));
  }
  for (size_t k = 0; k < 3; ++k) {
    const size_t at = ToolRecord::kAngles + 4 * k;
    // Converted in place, so it must run once per read of the file: 90 degrees becomes about
    // 1.5708.
    slot.SetF32(at, slot.F32(at) * kDegreesToRadians);
  }
  for (size_t group : {size_t(ToolRecord::kValueGroup1), size_t(ToolRecord::kValueGroup2)}) {
    for (size_t k = 0; k < 4; ++k) {
      // A zero takes the default of its place in the group: 0, 300, 0, 0 becomes 250, 300, 400,
      // 50.
      if (slot.I32(group + 4 * k) == 0) slot.SetI32(group + 4 * k, kValueGroupDefaults[k]);
    }
  }
  char model[257];
  slot.Name(ToolRecord::kModelName, model, 256);
  const int index = model[0] ? GetOrLoadModel(model, keep) : -1;
  slot.SetI32(ToolRecord::kModelIndex, index);
  if (ModelRecord* m = GetModel(index)) slot.SetI32(ToolRecord::kMaterial, m->MaterialId);
  return true;
}

// The id given by the four characters before the first '.' of a tool file
// name; 0 when they are not four digits giving 1..9998.
int ToolIdFromFileName(const char* file) {
  // The first dot counts, so "tool_0042.tol" gives 42, but a path starting with "../" gives 0.
  const char* dot = file ? std::strchr(file, '.') : nullptr;
  if (!dot || dot - file < 4) return 0;
  int id = 0;
  for (const char* p = dot - 4; p < dot; ++p) {
    if (*p < '0' || *p > '9') return 0;
    id = id * 10 + (*p - '0');
  }
  return id <= kMaxToolId ? id : 0;
}

}  // namespace

// The caller's buffer needs max + 1 bytes, as the terminator follows up to max copied ones.
const char* ToolRecord::Name(size_t at, char* out, size_t max) const {
  size_t n = 0;
  while (n < max && at + n < kToolRecordSize && bytes[at + n]) ++n;
  std::memcpy(out, bytes + at, n);
  out[n] = 0;
  return out;
}

const char16_t* ToolRecord::CopyText(size_t at, char16_t* out) const {
  for (size_t i = 0; i < kTextUnits; ++i) out[i] = char16_t(bytes[at + 2 * i] | bytes[at + 2 * i + 1] << 8);
  out[kTextUnits - 1] = 0;
  return out;
}

// The file holds a 32-bit size S, S image bytes, a 32-bit size B and two blocks of B bytes, so 8 +
// S + 2B bytes are needed; with the largest sizes, 2940 and 616, that is 4180. The sizes are all
// checked before the first copy, which is what leaves the record untouched on failure.
bool ParseToolFile(const uint8_t* data, size_t size, const char* name, ToolRecord& record) {
  const char* shown = name ? name : "";
  if (!data || size < 4) {
    LogTool(3, LogFormat("tool file [%s] is truncated", shown), __LINE__);
    return false;
  }
  const uint32_t imageSize = ReadU32(data);
  if (imageSize > kToolRecordSize) {
    LogTool(3, LogFormat("tool file [%s]: record size %u is over %u", shown, imageSize, unsigned(kToolRecordSize)), __LINE__);
    return false;
  }
  if (size - 4 < uint64_t(imageSize) + 4) {
    LogTool(3, LogFormat("tool file [%s] is truncated", shown), __LINE__);
    return false;
  }
  const uint32_t blockSize = ReadU32(data + 4 + imageSize);
  if (blockSize > kToolBlockSize) {
    LogTool(3, LogFormat("tool file [%s]: block size %u is over %u", shown, blockSize, unsigned(kToolBlockSize)), __LINE__);
    return false;
  }
  if (size - 8 - imageSize < uint64_t(blockSize) * 2) {
    LogTool(3, LogFormat("tool file [%s] is truncated", shown), __LINE__);
    return false;
  }
  const uint8_t* p = data + 4;
  std::memcpy(record.bytes, p, imageSize);
  p += imageSize + 4;
  // The blocks are written after the image because their places lie inside the range a long image
  // covers. Clearing first leaves zeros behind a block shorter than 616 bytes.
  for (size_t block : {size_t(ToolRecord::kBlock1), size_t(ToolRecord::kBlock2)}) {
    std::memset(record.bytes + block, 0, kToolBlockSize);
    std::memcpy(record.bytes + block, p, blockSize);
    p += blockSize;
  }
  return true;
}

void RegisterToolFiles() {
  ToolCount = 1;
  ResourceManager* resources = GetResourceManager();
  const DiskLookupBatch scan;  // thousands of names in one folder, in a row
  for (int id = 0; id <= kMaxToolId; ++id) {
    ToolIdMap[id] = 0;
    // Slots are numbered in id order from 1: if only ids 3 and 7 have files, they get slots 1 and
    // 2 and ToolCount ends at 3.
    if (resources->Exists(ToolFileName(id).c_str())) ToolIdMap[id] = ToolCount++;
  }
  ToolTable.assign(size_t(ToolCount), ToolRecord{});
}

ToolRecord* GetToolRecord(int id) {
  if (id < 0 || id > kMaxToolId) return nullptr;
  const size_t slot = size_t(ToolIdMap[id]);
  return slot < ToolTable.size() ? &ToolTable[slot] : nullptr;
}

int LoadTool(int id, int keep) {
  if (id < 1 || id > kMaxToolId) return 0;
  // Ids without a registered file never share the spare slot: each load of
  // one answers -1.
  if (ToolIdMap[id] == 0 || size_t(ToolIdMap[id]) >= ToolTable.size()) return -1;
  // Also answers the id for a call made while this tool's load is still running; a failed load
  // clears the mark, so the next call tries again.
  if (ToolTable[size_t(ToolIdMap[id])].I32(ToolRecord::kLoaded) != 0) return id;
  return LoadToolSlot(id, ToolFileName(id), keep, false) ? id : -1;
}

// Unlike LoadTool, a failed load answers 0, not -1. The file is opened under the name as given,
// and a slot already loaded is left alone whichever file filled it.
int LoadToolByFileName(const char* file, int, int keep) {
  const int id = ToolIdFromFileName(file);
  if (id == 0) {
    if (file && *file) LogTool(3, LogFormat("tool file name [%s] names no tool id 1..9998", file), __LINE__);
    return 0;
  }
  if (ToolIdMap[id] == 0 || size_t(ToolIdMap[id]) >= ToolTable.size()) return 0;
  if (ToolTable[size_t(ToolIdMap[id])].I32(ToolRecord::kLoaded) != 0) return id;
  return LoadToolSlot(id, file, keep, true) ? id : 0;
}

void ResetToolRecords() {
  for (ToolRecord& r : ToolTable) {
    r.SetI32(ToolRecord::kLoaded, 0);
    r.SetI32(ToolRecord::kSound1Voice, -1);
  }
}

bool GetToolPersonValues(int toolId, float values[2]) {
  values[0] = values[1] = 0.0f;
  // Both failure answers, 0 and -1, are refused here; a positive one means the id has a slot, so r
  // cannot be null.
  if (LoadTool(toolId, 0) <= 0) return false;
  const ToolRecord* r = GetToolRecord(toolId);
  values[0] = float(r->I32(ToolRecord::kMaxAmmo));
  values[1] = float(r->I32(ToolRecord::kSecondAmmo));
  return true;
}

bool ActiveToolListValues(int id, int32_t words[4], uint8_t bytes[4]) {
  // Nothing is loaded here: the values are those the slot holds at the moment.
  const ToolRecord* record = GetToolRecord(id);
  if (!record || !record->U8(ToolRecord::kActiveListFlag)) return false;
  const size_t wordAt[4] = {948, 940, 960, 956}, byteAt[4] = {938, 944, 952, 937};
  for (int k = 0; k < 4; ++k) {
    words[k] = record->I32(wordAt[k]);
    bytes[k] = record->U8(byteAt[k]);
  }
  return true;
}
