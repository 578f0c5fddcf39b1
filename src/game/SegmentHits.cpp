/*
 * Answers where a segment first meets a person, a level object's physics body, a water surface or
 * a placed map model. Persons and map models are tested on the processor: a SegmentBox rejects
 * distant boxes cheaply, then the remaining faces are tried triangle by triangle. Level objects go
 * through the physics raycast and water through FindWaterHit. Distances along a ray are compared
 * with segment lengths, so a direction passed in has to be of unit length.
 */
#include "game/SegmentHits.h"

#include <cmath>

#include "PhysX/DynamicBody.h"
#include "PhysX/Physics.h"
#include "PhysX/Raycasts.h"
#include "PhysX/SurfaceMaterials.h"
#include "persons/ModelTable.h"
#include "world/LevelMapFile.h"
#include "world/MapModels.h"
#include "render/WaterSurfaces.h"
#include "core/SegmentBox.h"
#include "persons/PersonTable.h"

// Corner i of a box: x from bit 0, z from bit 1, y from bit 2 (low, high).
const int kBoxFaces[6][4] = {{3, 1, 2, 0}, {6, 7, 2, 3}, {6, 4, 7, 5}, {5, 4, 1, 0}, {2, 0, 6, 4}, {7, 5, 3, 1}};

namespace {

// Groups the world query meets: 2, 4, 7, 11 and 15.
constexpr uint32_t kWorldQueryGroups = 0x8894u;

D3DXVECTOR3 V(const float v[3]) { return D3DXVECTOR3(v[0], v[1], v[2]); }

// A person's hit box: its bounding box around its position.
void PersonBoxCorners(const PersonRecord& p, float corners[8][3]) {
  for (int i = 0; i < 8; ++i) {
    corners[i][0] = p.position[0] + ((i & 1) ? p.Box[3] : p.Box[0]);
    corners[i][2] = p.position[2] + ((i & 2) ? p.Box[5] : p.Box[2]);
    corners[i][1] = p.position[1] + ((i & 4) ? p.Box[4] : p.Box[1]);
  }
}

}  // namespace

// Keeps the smallest distance over the front faces. A ray that starts inside the box meets faces
// only from behind and so gets -1. normal may be null and is written only on a hit.
float RayHitsBoxFaces(const float corners[8][3], const float start[3], const float direction[3], float normal[3]) {
  const D3DXVECTOR3 origin = V(start), dir = V(direction);
  float best = -1.0f;
  for (const int* f : kBoxFaces) {
    const D3DXVECTOR3 a = V(corners[f[0]]), b = V(corners[f[1]]), c = V(corners[f[2]]), d = V(corners[f[3]]);
    D3DXVECTOR3 n, ca = c - a, ba = b - a;
    // The corner order makes this normal point out of the box. For face {3, 1, 2, 0}, c - a runs
    // along -x and b - a along -z, so the cross product points to -y, out of the bottom.
    D3DXVec3Cross(&n, &ca, &ba);
    D3DXVec3Normalize(&n, &n);
    if (D3DXVec3Dot(&dir, &n) >= 0.0f) continue;  // seen from behind
    float u, v, t;
    // The two triangles share the edge b-c and together cover the face, so the second is tried
    // only when the first is missed.
    if (!D3DXIntersectTri(&a, &b, &c, &origin, &dir, &u, &v, &t) &&
        !D3DXIntersectTri(&d, &c, &b, &origin, &dir, &u, &v, &t))
      continue;
    if (best < 0.0f || t < best) {
      best = t;
      if (normal) normal[0] = n.x, normal[1] = n.y, normal[2] = n.z;
    }
  }
  return best;
}

int SegmentHitsPersons(const float start[3], const float direction[3], const float end[3], float hitPoint[3],
                       uint8_t* material, int shooter, float normal[3]) {
  const D3DXVECTOR3 from = V(start), to = V(end), dir = V(direction);
  D3DXVECTOR3 delta = to - from;
  // Starting from the segment's length rejects hits beyond its end without a separate test.
  float bestDistance = D3DXVec3Length(&delta);
  SegmentBox segment;
  MakeSegmentBox(segment, from, to);
  // A shooter outside the table, such as -1, leaves this null, which turns the group filter off.
  const PersonRecord* shooterRecord =
      shooter >= 0 && shooter < kPersonTableSize ? PersonTable[shooter] : nullptr;
  const int hero = MainHeroPersons[0];
  int best = -1;
  for (int i = 0; i < PersonCount && i < kPersonTableSize; ++i) {
    const PersonRecord* p = PersonTable[i];
    if (!p || i == shooter || !PersonIsActive(*p) || p->ExclusionByte || p->modelIndex == -1) continue;
    if (shooterRecord && i != hero && shooter != hero && p->group == shooterRecord->group) continue;
    D3DXVECTOR3 centre, half;
    for (int k = 0; k < 3; ++k) {
      centre[k] = p->position[k] + 0.5f * (p->Box[k] + p->Box[3 + k]);
      half[k] = 0.5f * std::fabs(p->Box[3 + k] - p->Box[k]);
    }
    if (SegmentMissesBox(segment, centre, half)) continue;
    float corners[8][3], n[3];
    PersonBoxCorners(*p, corners);
    const float t = RayHitsBoxFaces(corners, start, direction, n);
    // Equality passes, so a hit exactly at the segment's end counts, and of two equal distances
    // the later person wins.
    if (t < 0.0f || t > bestDistance) continue;
    bestDistance = t;
    best = i;
    if (normal) normal[0] = n[0], normal[1] = n[1], normal[2] = n[2];
    // Shortens the rejection segment to the nearest hit so far: after a hit at 300 of 1000 units,
    // a box that begins at 500 can be dropped before its faces are tested.
    MakeSegmentBox(segment, from, from + dir * bestDistance);
  }
  // On a miss hitPoint, material and normal keep the caller's values.
  if (best == -1) return -1;
  const D3DXVECTOR3 at = from + dir * bestDistance;
  hitPoint[0] = at.x, hitPoint[1] = at.y, hitPoint[2] = at.z;
  if (material) *material = uint8_t(PersonTable[best]->MaterialId);
  return best;
}

// hitPoint, normal and material must point to storage; they are written only when a level object
// is returned.
int SegmentHitsWorld(const float start[3], const float direction[3], const float end[3], float hitPoint[3],
                     uint8_t* material, float normal[3], int32_t* value) {
  D3DXVECTOR3 delta = V(end) - V(start);
  const float length = D3DXVec3Length(&delta);
  NxRaycastHit hit;
  NxShape* shape = RaycastClosest(V(start), V(direction), length, hit, kWorldQueryGroups, kRayAllShapes);
  if (!shape) return -1;
  const NxActor& actor = shape->getActor();
  // Only the closest shape is looked at. When it belongs to something other than a level object
  // the answer is -1, even if a level object lies behind it.
  if (actor.getGroup() != kActorGroupGameBody) return -1;
  const auto* object = static_cast<const GameObject*>(actor.userData);
  if (!object || (object->kind != kBodyLevelObject && object->kind != kBodyOwnModelLevelObject)) return -1;
  // The physics scene works in metres and the callers in centimetres: an impact at 2.5 becomes
  // 250. The normal has no unit and is copied as it is.
  hitPoint[0] = hit.worldImpact.x * 100.0f;
  hitPoint[1] = hit.worldImpact.y * 100.0f;
  hitPoint[2] = hit.worldImpact.z * 100.0f;
  if (value) *value = object->modelIndex;
  normal[0] = hit.worldNormal.x, normal[1] = hit.worldNormal.y, normal[2] = hit.worldNormal.z;
  *material = uint8_t(object->surface);
  return object->objIndex;
}

bool SegmentHitsWater(const float start[3], const float end[3], float hitPoint[3], float normal[3]) {
  D3DXVECTOR3 direction = V(end) - V(start);
  // A segment without length has no direction to normalise, so it meets nothing.
  if (D3DXVec3Length(&direction) <= 0.0f) return false;
  D3DXVec3Normalize(&direction, &direction);
  D3DXVECTOR3 point, n;
  if (!FindWaterHit(V(start), direction, V(end), &point, nullptr, &n, nullptr)) return false;
  hitPoint[0] = point.x, hitPoint[1] = point.y, hitPoint[2] = point.z;
  normal[0] = n.x, normal[1] = n.y, normal[2] = n.z;
  return true;
}

// Returns at the first crossing found in cell order, which need not be the one nearest to start;
// use the result as a blocked test, not as the closest model.
int SegmentBlockedByMapModels(const float start[3], const float end[3]) {
  SegmentBox segment;
  MakeSegmentBox(segment, V(start), V(end));
  // Written as a negation so that a NaN length is turned away too.
  if (!(segment.length > 0.0f)) return -1;
  // A triangle the segment crosses within its length (either side).
  auto crosses = [&](const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c) {
    float u, v, t;
    return D3DXIntersectTri(&a, &b, &c, &segment.start, &segment.direction, &u, &v, &t) && t <= segment.length;
  };
  // A negative index switches the foliage test below off.
  const int32_t leaves = SurfaceMaterials::FindByName("LEAVES");
  const LevelMap& map = LevelMaps[0];
  for (const MapCell& cell : map.cells) {
    if (cell.mapModels.empty() || SegmentMissesBox(segment, cell.centre, cell.halfExtent)) continue;
    for (uint32_t index : cell.mapModels) {
      if (index >= map.mapModels.size()) continue;
      const MapModelInstance& m = map.mapModels[index];
      if (m.stored.noModel || !m.stored.enabled) continue;
      if (SegmentMissesBox(segment, V(m.stored.centre), V(m.stored.halfExtent))) continue;
      // A collision proxy: its triangles, placed in the world.
      if (!m.collisionVertices.empty()) {
        const std::vector<float>& p = m.collisionVertices;
        // Nine floats make a triangle, and an incomplete tail is ignored: 20 floats give two
        // triangles.
        for (size_t t = 0; t + 9 <= p.size(); t += 9)
          if (crosses(V(&p[t]), V(&p[t + 3]), V(&p[t + 6]))) return int(index);
        // A proxy replaces the boxes entirely, so a missed proxy ends the test of this model. The
        // foliage exemption is not applied to proxies.
        continue;
      }
      // Otherwise the model's collision boxes; foliage lets the segment by.
      const ModelRecord* model = GetModel(m.stored.modelIndex);
      if (!model || (leaves >= 0 && model->surfaceMaterial == leaves)) continue;
      // Each box takes 24 floats, 8 corners of 3. Box 2 starts at float 48 and needs 72 in the
      // array, else the loop ends.
      for (uint32_t b = 0; b < m.boxCount && size_t(b + 1) * 24 <= m.boxCorners.size(); ++b) {
        // A box with no counterpart in the model's own list counts as enabled.
        if (b < model->boxes.size() && !model->boxes[b].enabled) continue;
        const float* corners = &m.boxCorners[size_t(b) * 24];
        for (const int32_t* f : MapModelBoxFaces) {
          const D3DXVECTOR3 a = V(corners + f[0] * 3), bb = V(corners + f[1] * 3), c = V(corners + f[2] * 3),
                            d = V(corners + f[3] * 3);
          if (crosses(a, bb, c) || crosses(d, c, bb)) return int(index);
        }
      }
    }
  }
  return -1;
}
