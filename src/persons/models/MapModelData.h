// Model data the placed map models read besides the fields of ModelRecord
// (persons/models/ModelTable.h): the drawing buffers and material states, the
// vertex positions, bones, fade distance and the collision flags, in a side
// table indexed by model table index. The model table fills the geometry
// (vertices, buffers, index buffers of the materials) of every model it
// reads from a file and empties it when the model is released; tests fill
// the rest.
#pragma once

#include <cstdint>
#include <vector>

#include "persons/models/ModelSkinning.h"
#include "base/winapi/d3dx_math.h"

struct IDirect3DIndexBuffer9;
struct IDirect3DVertexBuffer9;
struct IDirect3DBaseTexture9;

struct MapModelMaterialData {
  IDirect3DIndexBuffer9* indexBuffer = nullptr;
  uint32_t triangleCount = 0;
  IDirect3DBaseTexture9* texture = nullptr;
  IDirect3DBaseTexture9* secondTexture = nullptr;
  IDirect3DBaseTexture9* normalMap = nullptr;
  uint8_t alphaKind = 0;  // 0 none, 1 alpha test, 2 alpha blend, 3 additive
  uint8_t alphaRef = 0;
  uint8_t cull = 1;       // 0 none, 1 clockwise, 2 counter-clockwise, other: unchanged
  uint8_t fur = 0;        // with kind 11: a fur material
  uint8_t kind = 0;
  uint8_t furLayers = 0;
  uint32_t furLength = 0;
  uint8_t skipDepth = 0;  // left out of the depth pass
};

struct MapModelModelData {
  float fadeDistance = 0;         // view-ray fade distance, 0 none
  uint8_t renderToTexture = 0;    // drawn by the render-to-texture passes only
  uint8_t renderToTextureKind = 0;
  uint32_t vertexCount = 0;
  uint32_t polygonCount = 0;
  IDirect3DVertexBuffer9* vertexBuffer = nullptr;
  uint32_t vertexStride = 0;
  std::vector<float> vertexPositions;  // model space, 3 floats per vertex
  std::vector<float> vertexNormals;    // model space, 3 floats per vertex
  int32_t boneCount = 0;
  D3DXMATRIX singleBoneSkin{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  uint8_t posedThisFrame = 0;
  uint8_t drawnThisFrame = 0;
  uint8_t inkPass = 0;  // set while the ink pass draws the model
  float opacity = 1;
  std::vector<MapModelMaterialData> materials;
};

// Indexed by model table index.
extern std::vector<MapModelModelData> MapModelModels;
// The data of a model, null for a model without any.
MapModelModelData* GetMapModelData(int32_t model);
// The data of a model, made when missing (loaders, tests); null for a negative index.
MapModelModelData* MakeMapModelData(int32_t model);
struct ModelRecord;
// Takes the geometry of a model read from its file: vertex and polygon
// counts, the vertex buffer and stride, positions and normals (when kept),
// the bone count and per material its index buffer and triangle count.
void FillMapModelGeometry(int32_t model, const ModelRecord& record);
// Forgets the geometry of a released model (its buffers are gone).
void ClearMapModelGeometry(int32_t model);
