/*
 * Fills a fixed table of grass model slots from the model table, working out a height factor and a
 * sway weight for each vertex. A load copies the geometry into the slot, builds a base matrix from
 * the model's first bone, measures the height range of the vertices under that matrix, then
 * derives the per-vertex values from it. The slots are global state, and the loaded flag tells
 * whether a slot's last load ran to its end.
 */
#include "world/GrassModelSlots.h"

#include <algorithm>

#include "persons/models/ModelTable.h"

GrassModelSlot GrassModelSlots[kGrassModelSlotCount];

void ResetGrassModelSlots() {
  for (GrassModelSlot& s : GrassModelSlots) s = GrassModelSlot();
}

namespace {

// The mesh matrix times the first bone's rotation and translation of the
// first frame (identity parts where the model has no such bone or key).
D3DXMATRIX FirstBoneTransform(const ModelRecord& m) {
  D3DXMATRIX mesh(m.ModelMatrix), rotation, translation, out;
  // Only the four diagonal entries are checked; when all are zero, the matrix counts as unset and
  // identity takes its place.
  if (m.ModelMatrix[0] == 0 && m.ModelMatrix[5] == 0 && m.ModelMatrix[10] == 0 && m.ModelMatrix[15] == 0)
    D3DXMatrixIdentity(&mesh);
  D3DXMatrixIdentity(&rotation);
  D3DXMatrixIdentity(&translation);
  if (!m.Bones.empty()) {
    const ModelBone& b = m.Bones[0];
    // The bone holds an index into the model's shared key array, four floats per rotation: index 2
    // reads floats 8 to 11, so the array needs at least 12.
    if (!b.rotationKeys.empty() && b.rotationKeys[0] >= 0 &&
        size_t(b.rotationKeys[0]) * 4 + 3 < m.RotationKeys.size()) {
      const float* q = &m.RotationKeys[size_t(b.rotationKeys[0]) * 4];
      const D3DXQUATERNION quaternion(q[0], q[1], q[2], q[3]);
      D3DXMatrixRotationQuaternion(&rotation, &quaternion);
    }
    if (!b.positionKeys.empty() && b.positionKeys[0] >= 0 &&
        size_t(b.positionKeys[0]) * 3 + 2 < m.PositionKeys.size()) {
      const float* p = &m.PositionKeys[size_t(b.positionKeys[0]) * 3];
      D3DXMatrixTranslation(&translation, p[0], p[1], p[2]);
    }
  }
  // Row-vector order: a vertex goes through the mesh matrix first, then the rotation, then the
  // translation.
  D3DXMatrixMultiply(&out, &mesh, &rotation);
  D3DXMatrixMultiply(&out, &out, &translation);
  return out;
}

}  // namespace

void LoadGrassModel(const char* file, int slot, float heightScale) {
  if (slot < 0 || slot >= kGrassModelSlotCount) return;
  GrassModelSlot& s = GrassModelSlots[slot];
  // Cleared first and set again only at the end, so an early return leaves the slot marked not
  // loaded, though arrays from an earlier load stay in it.
  s.loaded = 0;
  s.model = LoadModel(file, 0, 0, 1);
  if (s.model == -1) return;
  const ModelRecord* m = GetModel(s.model);
  if (!m) {
    s.model = -1;
    return;
  }
  s.baseMatrix = FirstBoneTransform(*m);
  // The shortest array sets the count, so the copy loop below stays in bounds.
  const size_t vertexCount =
      std::min({size_t(m->VertexCount), m->Positions.size() / 4, m->Normals.size() / 4, m->TexCoords.size() / 2});
  const size_t indexCount = std::min(size_t(m->FaceCount) * 3, m->Triangles.size());
  s.vertices.assign(vertexCount, GrassModelVertex{});
  s.indices.assign(m->Triangles.begin(), m->Triangles.begin() + std::ptrdiff_t(indexCount - indexCount % 3));
  // Triangles that name a vertex the model does not have are left out.
  std::vector<uint16_t> kept;
  kept.reserve(s.indices.size());
  for (size_t t = 0; t + 2 < s.indices.size(); t += 3)
    if (s.indices[t] < vertexCount && s.indices[t + 1] < vertexCount && s.indices[t + 2] < vertexCount)
      kept.insert(kept.end(), s.indices.begin() + std::ptrdiff_t(t), s.indices.begin() + std::ptrdiff_t(t + 3));
  s.indices.swap(kept);
  float low = 1000000.0f, high = -1000000.0f;
  for (size_t i = 0; i < vertexCount; ++i) {
    GrassModelVertex& v = s.vertices[i];
    for (int k = 0; k < 3; ++k) {
      v.position[k] = m->Positions[i * 4 + size_t(k)];
      v.normal[k] = m->Normals[i * 4 + size_t(k)];
    }
    v.u = m->TexCoords[i * 2];
    v.v = m->TexCoords[i * 2 + 1];
    D3DXVECTOR3 placed;
    const D3DXVECTOR3 p(v.position[0], v.position[1], v.position[2]);
    // The transformed point serves only to measure the range; the stored vertices stay in model
    // space.
    D3DXVec3TransformCoord(&placed, &p, &s.baseMatrix);
    low = std::min(low, placed.y);
    high = std::max(high, placed.y);
  }
  // The factor takes each vertex's own (model-space) height against the
  // placed heights' range; a flat model gets 0 everywhere.
  s.heightFactor.assign(vertexCount, 0.0f);
  s.swayWeight.assign(vertexCount, 0.0f);
  const float range = high - low;
  for (size_t i = 0; i < vertexCount; ++i) {
    // With low 1, high 5 and a height of 2 the factor is 0.25, and a heightScale of 2 makes the
    // weight 0.5.
    s.heightFactor[i] = range > 0.0f ? (s.vertices[i].position[1] - low) / range : 0.0f;
    s.swayWeight[i] = s.heightFactor[i] * heightScale;
  }
  s.textureSlot = m->materials.empty() ? -1 : m->materials[0].textures.diffuseSlot;
  s.loaded = 1;
}
