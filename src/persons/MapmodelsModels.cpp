/*
 * One lookup answers null past the table's end, the other grows the table; growing can move the
 * records, so earlier pointers go stale.
 */
#include "persons/MapmodelsModels.h"

std::vector<MapModelModelData> MapModelModels;

MapModelModelData* GetMapModelData(int32_t model) {
  if (model < 0 || size_t(model) >= MapModelModels.size()) return nullptr;
  return &MapModelModels[size_t(model)];
}

MapModelModelData* MakeMapModelData(int32_t model) {
  if (model < 0) return nullptr;
  if (size_t(model) >= MapModelModels.size()) MapModelModels.resize(size_t(model) + 1);
  return &MapModelModels[size_t(model)];
}

void SkinModelVertices(int32_t) {}
