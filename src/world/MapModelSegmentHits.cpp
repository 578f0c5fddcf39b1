/*
 * Answers a line-of-sight query against the main map by narrowing it in stages. The segment's box
 * test rejects whole cells, then single instances, and the survivors have their triangles or box
 * faces intersected. MakeSegmentBox supplies the direction and length for both exact tests, which
 * accept a hit no farther than that length. The search ends at the first hit in cell order, which
 * need not be the one nearest the start.
 */
#include "world/MapModelSegmentHits.h"

#include "base/math/SegmentBox.h"
#include "persons/models/ModelTable.h"
#include "world/LevelMapFile.h"
#include "world/MapModels.h"
#include "world/SurfaceMaterials.h"

namespace {

// The surface material of collision box b of the model: the box's own when
// it has one, else the model's body material.
int32_t BoxMaterial(const ModelRecord& model, uint32_t b) {
  // The range test comes first, so a box past the end of Colliders takes the model's material.
  if (b < uint32_t(kColliderCount) && model.Colliders[b].HasMaterial) return model.Colliders[b].Material;
  return model.surfaceMaterial;
}

bool BoxEnabled(const ModelRecord& model, uint32_t b) { return b >= model.boxes.size() || model.boxes[b].enabled; }

// The triangles of the collision model (three world-space vertices each).
bool SegmentHitsTriangles(const std::vector<float>& v, const D3DXVECTOR3& start, const D3DXVECTOR3& direction,
                          float length) {
  // An incomplete last triangle is ignored: 20 floats give two triangles.
  for (size_t t = 0; (t + 1) * 9 <= v.size(); ++t) {
    const D3DXVECTOR3 a(&v[t * 9]), b(&v[t * 9 + 3]), c(&v[t * 9 + 6]);
    float distance;
    if (D3DXIntersectTri(&a, &b, &c, &start, &direction, nullptr, nullptr, &distance) && distance <= length)
      return true;
  }
  return false;
}

bool SegmentHitsBoxes(const MapModelInstance& m, const ModelRecord& model, int32_t leaves,
                      const D3DXVECTOR3& start, const D3DXVECTOR3& direction, float length) {
  // A box takes 24 floats, eight corners of three coordinates.
  for (uint32_t b = 0; b < m.boxCount && (size_t(b) + 1) * 24 <= m.boxCorners.size(); ++b) {
    if (!BoxEnabled(model, b) || BoxMaterial(model, b) == leaves) continue;
    const float* corners = &m.boxCorners[size_t(b) * 24];
    for (int f = 0; f < 6; ++f) {
      float distance;
      if (RayHitsBoxFace(corners, f, start, direction, &distance) && distance <= length) return true;
    }
  }
  return false;
}

}  // namespace

int32_t SegmentBlockedByMapModels(const D3DXVECTOR3& start, const D3DXVECTOR3& end) {
  SegmentBox segment;
  MakeSegmentBox(segment, start, end);
  const int32_t leaves = SurfaceMaterials::FindByName("LEAVES");
  const LevelMap& map = LevelMaps[0];
  for (const MapCell& cell : map.cells) {
    // AssignCells has widened the cell's box around its instances, so rejecting a cell loses none
    // of them.
    if (cell.mapModels.empty() || SegmentMissesBox(segment, cell.centre, cell.halfExtent)) continue;
    for (uint32_t index : cell.mapModels) {
      if (index >= map.mapModels.size()) continue;
      const MapModelInstance& m = map.mapModels[index];
      const MapModelStored& s = m.stored;
      if (s.noModel || !s.enabled) continue;
      if (SegmentMissesBox(segment, D3DXVECTOR3(s.centre), D3DXVECTOR3(s.halfExtent))) continue;
      const ModelRecord* model = GetModel(s.modelIndex);
      if (!model) continue;
      const bool hit = model->HasCollisionModel && !m.collisionVertices.empty()
                           ? SegmentHitsTriangles(m.collisionVertices, start, segment.direction, segment.length)
                           : SegmentHitsBoxes(m, *model, leaves, start, segment.direction, segment.length);
      if (hit) return int32_t(index);
    }
  }
  return -1;
}
