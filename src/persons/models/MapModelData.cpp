/*
 * Keeps a growing side table of geometry data, indexed like the model table. Filling copies
 * counts, buffer pointers, positions and normals out of a model record, and clearing empties the
 * same fields again. The buffers are only pointed to, not owned or released here.
 */
#include "persons/models/MapModelData.h"

#include "persons/models/ModelTable.h"

std::vector<MapModelModelData> MapModelModels;

MapModelModelData* GetMapModelData(int32_t model) {
  if (model < 0 || size_t(model) >= MapModelModels.size()) return nullptr;
  return &MapModelModels[size_t(model)];
}

MapModelModelData* MakeMapModelData(int32_t model) {
  if (model < 0) return nullptr;
  // Growing the vector can move its elements, so pointers obtained earlier from either accessor
  // must not be kept across this call.
  if (size_t(model) >= MapModelModels.size()) MapModelModels.resize(size_t(model) + 1);
  return &MapModelModels[size_t(model)];
}

void FillMapModelGeometry(int32_t model, const ModelRecord& record) {
  MapModelModelData* d = MakeMapModelData(model);
  if (!d) return;
  // Skinned models draw from the shared skinning buffer, not a buffer of their own.
  d->vertexCount = record.VertexBuffer || record.BoneCount >= 2 ? record.VertexCount : 0;
  d->polygonCount = record.FaceCount;
  d->vertexBuffer = record.VertexBuffer;
  d->vertexStride = record.VertexStride;
  d->boneCount = int32_t(record.BoneCount);
  // Light volumes are drawn by the volumetric pass only, never as surfaces.
  d->renderToTexture = record.VolumetricKind != 0 ? 1 : 0;
  d->renderToTextureKind = record.VolumetricKind;
  d->vertexPositions.clear();
  d->vertexNormals.clear();
  // The record stores 4 floats per vertex and the first 3 are copied. The size test stops at a
  // short array: with 8 floats and a VertexCount of 3, vertices 0 and 1 are copied.
  for (uint32_t v = 0; v < record.VertexCount && size_t(v) * 4 + 3 <= record.Positions.size(); ++v)
    d->vertexPositions.insert(d->vertexPositions.end(), &record.Positions[size_t(v) * 4],
                              &record.Positions[size_t(v) * 4] + 3);
  for (uint32_t v = 0; v < record.VertexCount && size_t(v) * 4 + 3 <= record.Normals.size(); ++v)
    d->vertexNormals.insert(d->vertexNormals.end(), &record.Normals[size_t(v) * 4], &record.Normals[size_t(v) * 4] + 3);
  // Resizing keeps the entries already there, so their textures and blend settings survive a
  // refill; only the index buffer and triangle count are overwritten.
  d->materials.resize(record.MaterialRows.size());
  for (size_t i = 0; i < record.MaterialRows.size(); ++i) {
    d->materials[i].indexBuffer = record.MaterialRows[i].indexBuffer;
    d->materials[i].triangleCount = record.MaterialRows[i].faceCount;
  }
}

void ClearMapModelGeometry(int32_t model) {
  // Uses the lookup that does not create, so clearing an unknown model leaves the table's size
  // alone.
  MapModelModelData* d = GetMapModelData(model);
  if (!d) return;
  d->vertexCount = d->polygonCount = 0;
  d->vertexBuffer = nullptr;
  d->vertexStride = 0;
  d->boneCount = 0;
  d->renderToTexture = d->renderToTextureKind = 0;
  d->vertexPositions.clear();
  d->vertexNormals.clear();
  d->materials.clear();
}
