#include "world/LevelTrigger.h"

#include <cstring>

#include "platform/d3dx/d3dx_math.h"

std::vector<LevelTrigger> TriggerTable;
std::vector<LevelTrigger>& LevelTriggers = TriggerTable;
std::atomic<int32_t> TriggersEnabled{0};

std::atomic<int32_t> GlobalFlags[kGlobalFlagCount];
std::atomic<int32_t> LocalFlags[kLocalFlagCount];

// ---------------------------------------------------------------------------
// Record image and preparation

void ReadLevelTriggerRecord(LevelTrigger& row, const void* data, size_t size) {
  row = LevelTrigger{};
  if (!data) return;
  std::memcpy(&row, data, size < kLevelTriggerSize ? size : kLevelTriggerSize);
}

void WriteLevelTriggerRecord(const LevelTrigger& row, uint8_t out[kLevelTriggerSize]) {
  std::memcpy(out, &row, kLevelTriggerSize);
}

void PrepareLevelTrigger(LevelTrigger& row) {
  row.entered = 0;
  row.yaw = row.yaw * 0.017453292f;
  for (int axis = 0; axis < 3; ++axis) {
    if (row.boxMax[axis] < row.boxMin[axis]) {
      const float swap = row.boxMax[axis];
      row.boxMax[axis] = row.boxMin[axis];
      row.boxMin[axis] = swap;
    }
  }
  row.radiusSquared = row.boxMax[0] * row.boxMax[0];
  if (row.zoneKind != 0) return;
  for (int axis = 0; axis < 3; ++axis) {
    row.boxMin[axis] += row.centre[axis];
    row.boxMax[axis] += row.centre[axis];
  }
  D3DXMATRIX toCentre, rotation, back, product;
  D3DXMatrixTranslation(&toCentre, -row.centre[0], -row.centre[1], -row.centre[2]);
  D3DXMatrixRotationY(&rotation, -row.yaw);
  D3DXMatrixTranslation(&back, row.centre[0], row.centre[1], row.centre[2]);
  D3DXMatrixMultiply(&product, &toCentre, &rotation);
  D3DXMatrixMultiply(&product, &product, &back);
  std::memcpy(row.zoneInverse, &product._11, sizeof(row.zoneInverse));
}

// ---------------------------------------------------------------------------
// Game variables

int32_t GetGlobalFlag(int32_t index) {
  if (index < 0 || index >= kGlobalFlagCount) return -1;
  return GlobalFlags[index].load(std::memory_order_relaxed);
}

void SetGlobalFlag(int32_t index, int32_t value) {
  if (index < 0 || index >= kGlobalFlagCount) return;
  GlobalFlags[index].store(value, std::memory_order_relaxed);
}

int32_t GetLocalFlag(int32_t index) {
  if (index < 0 || index >= kLocalFlagCount) return -1;
  return LocalFlags[index].load(std::memory_order_relaxed);
}

void SetLocalFlag(int32_t index, int32_t value) {
  if (index < 0 || index >= kLocalFlagCount) return;
  LocalFlags[index].store(value, std::memory_order_relaxed);
}

void ClearGlobalFlags() {
  for (auto& flag : GlobalFlags) flag.store(0, std::memory_order_relaxed);
}

void ClearLocalFlags() {
  for (auto& flag : LocalFlags) flag.store(0, std::memory_order_relaxed);
}

void UpdateTriggers() {}
void AdvanceGameClock() {}
