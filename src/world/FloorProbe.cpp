/*
 * Moves a person's box through the level as an ellipsoid and reports whether it stands on
 * something. MovePersonWithCollision fills the shared query, CollideAndSlide runs one collision
 * pass and derives the new centre, and FindNearestCollision sends each kind of obstacle through
 * SphereHitsTriangle. Positions are divided by the ellipsoid's radii, so the narrow tests deal
 * with a unit sphere, while the broad box tests and floor slopes stay in world units. The query
 * and the Collision globals are shared by all moves, so a move must finish before another starts.
 * Hits also have side effects on level objects and persons.
 */
#include "world/FloorProbe.h"

#include <algorithm>
#include <cmath>

#include "base/math/SegmentBox.h"
#include "world/SurfaceMaterials.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonControl.h"
#include "persons/PersonTable.h"
#include "persons/animation/Skeleton.h"
#include "device/FrameClock.h"
#include "world/CollisionQueries.h"
#include "world/LevelMapFile.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"

EllipsoidQuery PersonCollisionQuery;
bool PersonCollisionRunning = false;
uint8_t CollisionFloorOnly = 0;
uint32_t CollisionPassLimit = 1;
uint32_t CollisionPassCount = 0;
uint8_t CollisionGrounded = 0;
uint8_t CollisionFloorTouched = 0;
int32_t CollisionHitObject = -1;
// Pairs of node and polygon index, valid only for the map they were collected from.
std::vector<std::pair<uint32_t, uint32_t>> CollisionCandidates;

namespace {

LevelVolumeCornersHook VolumeCorners = nullptr;

// World to ellipsoid space; every radius must be non-zero. Multiply is the way back.
D3DXVECTOR3 Divide(const D3DXVECTOR3& a, const D3DXVECTOR3& r) { return D3DXVECTOR3(a.x / r.x, a.y / r.y, a.z / r.z); }
D3DXVECTOR3 Multiply(const D3DXVECTOR3& a, const D3DXVECTOR3& r) {
  return D3DXVECTOR3(a.x * r.x, a.y * r.y, a.z * r.z);
}
float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  D3DXVECTOR3 c;
  D3DXVec3Cross(&c, &a, &b);
  return c;
}
D3DXVECTOR3 Normalised(const D3DXVECTOR3& v) {
  D3DXVECTOR3 n;
  D3DXVec3Normalize(&n, &v);
  return n;
}
// The unit normal of a triangle as the sweep computes it.
D3DXVECTOR3 TriangleNormal(const D3DXVECTOR3& t0, const D3DXVECTOR3& t1, const D3DXVECTOR3& t2) {
  // Corner order decides the side: (0,0,0), (1,0,0), (0,0,1) gives a normal pointing up.
  return Normalised(Cross(t1 - t2, t0 - t2));
}

bool BoxesOverlap(const D3DXVECTOR3& c1, const D3DXVECTOR3& h1, const D3DXVECTOR3& c2, const D3DXVECTOR3& h2) {
  // Boxes that merely touch count as overlapping.
  return std::fabs(c1.x - c2.x) <= h1.x + h2.x && std::fabs(c1.y - c2.y) <= h1.y + h2.y &&
         std::fabs(c1.z - c2.z) <= h1.z + h2.z;
}
bool OverlapsSwept(const EllipsoidQuery& q, const D3DXVECTOR3& centre, const D3DXVECTOR3& half) {
  return BoxesOverlap(q.sweptCentre, q.sweptHalf, centre, half);
}

// P (in the triangle's plane) inside the triangle, edges included.
bool PointInTriangle(const D3DXVECTOR3& p, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c) {
  // The normal comes from the same corner order as the edges, so the signs agree for either
  // winding.
  const D3DXVECTOR3 n = Cross(b - a, c - a);
  const float d0 = Dot(Cross(b - a, p - a), n);
  const float d1 = Dot(Cross(c - b, p - b), n);
  const float d2 = Dot(Cross(a - c, p - c), n);
  return d0 >= 0.0f && d1 >= 0.0f && d2 >= 0.0f;
}
bool PointInShape(const D3DXVECTOR3& p, const D3DXVECTOR3* tri, bool quad) {
  if (PointInTriangle(p, tri[0], tri[1], tri[2])) return true;
  return quad && PointInTriangle(p, tri[3], tri[2], tri[1]);
}
void ClosestOnShapeEdges(D3DXVECTOR3& out, const D3DXVECTOR3* tri, bool quad, const D3DXVECTOR3& p) {
  if (quad)
    ClosestPointOnQuadEdges(out, tri, p);
  else
    ClosestPointOnTriangleEdges(out, tri, p);
}

// Everything a stage needs to test one world-space triangle or quad.
struct Tester {
  EllipsoidQuery& q;
  bool onePass;

  // Scales the world corners into ellipsoid space, sets the world normal and
  // the owner kind, and runs the sphere test. Floor: world normal y > 0.7.
  bool Test(const D3DXVECTOR3* world, bool quad, uint8_t owner, bool faceSphere, bool acceptDeep,
            bool* floor = nullptr) {
    D3DXVECTOR3 e[4];
    const int n = quad ? 4 : 3;
    for (int i = 0; i < n; ++i) e[i] = Divide(world[i], q.radii);
    // Taken from the world corners, because dividing by unequal radii would tilt the normal. The
    // 0.7 limit below accepts slopes up to about 45 degrees.
    q.triangleNormal = TriangleNormal(world[0], world[1], world[2]);
    q.ownerKind = owner;
    const bool isFloor = q.triangleNormal.y > 0.7f;
    if (floor) *floor = isFloor;
    uint32_t flags = (quad ? kTriangleQuad : 0u) | (isFloor ? kTriangleFloor : 0u);
    return SphereHitsTriangle(q, e, flags, faceSphere, acceptDeep);
  }
  // The search ends after a triangle test once a hit is recorded.
  bool Done() const { return onePass && q.found; }

  // The six faces of a box given by its eight corners; stops early when Done.
  // onHit runs after each face test that hits, with whether it was a floor face.
  template <class OnHit>
  bool TestBox(const D3DXVECTOR3 corners[8], uint8_t owner, bool faceSphere, bool acceptDeep, bool checkDone,
               OnHit onHit) {
    // Each face as a quad (q0, q1, q2, q3) with the triangles (q0, q1, q2)
    // and (q3, q2, q1).
    for (const auto& face : kBoxFaceCorners) {
      const D3DXVECTOR3 quad[4] = {corners[face[0]], corners[face[1]], corners[face[2]], corners[face[3]]};
      bool floor = false;
      if (Test(quad, true, owner, faceSphere, acceptDeep, &floor)) onHit(floor);
      // With checkDone false all six faces are tested even after a hit, so onHit may run several
      // times for one box.
      if (checkDone && Done()) return true;
    }
    return false;
  }
};

bool LoadCorners(const std::vector<float>& data, size_t box, D3DXVECTOR3 corners[8]) {
  // A box is eight corners of three floats: box 1 starts at float 24 and needs 48 in the array.
  if ((box + 1) * 24 > data.size()) return false;
  for (int k = 0; k < 8; ++k) corners[k] = D3DXVECTOR3(&data[box * 24 + k * 3]);
  return true;
}

// Corners of collision triangle t of a plain triangle list.
bool CollisionTriangle(const std::vector<float>& vertices, size_t t, D3DXVECTOR3 tri[3]) {
  // Nine floats make a triangle: triangle 2 starts at float 18 and needs 27 in the array.
  if ((t + 1) * 9 > vertices.size()) return false;
  for (int k = 0; k < 3; ++k) tri[k] = D3DXVECTOR3(&vertices[(t * 3 + k) * 3]);
  return true;
}

// The collision fields of a model's box b: its enable flag (switched by the
// triggers), its own surface material and its special byte.
struct BoxFlags {
  bool enabled = true;
  int32_t material = 0;
  bool special = false;
};
BoxFlags ModelBoxFlags(const ModelRecord* model, size_t b) {
  BoxFlags f;
  // Without a model the defaults hold: enabled, material 0, not special.
  if (!model) return f;
  if (b < model->boxes.size()) f.enabled = model->boxes[b].enabled != 0;
  f.material = model->surfaceMaterial;
  if (b < size_t(kColliderCount)) {
    const ModelCollider& c = model->Colliders[b];
    // A collider's own material overrides the model's; boxes beyond the collider table keep the
    // model's.
    if (c.HasMaterial) f.material = c.Material;
    f.special = c.Pull != 0;
  }
  return f;
}

// Stage 1: level map polygons that pass the broad tests.
void CollectMapCandidates(const EllipsoidQuery& q, const LevelMap& map) {
  CollisionCandidates.clear();
  for (const MapCell& cell : map.cells) {
    // Cells, nodes and polygons are narrowed in turn, all against the swept box in world units,
    // before a polygon is listed.
    if (cell.nodes.empty() || !OverlapsSwept(q, cell.centre, cell.halfExtent)) continue;
    for (uint32_t ni : cell.nodes) {
      if (ni >= map.nodes.size()) continue;
      const MapNode& node = map.nodes[ni];
      if (!OverlapsSwept(q, node.centre, node.halfExtent)) continue;
      for (uint32_t pi = 0; pi < node.polygons.size() && pi < node.polygonBounds.size(); ++pi) {
        const PolygonBounds& b = node.polygonBounds[pi];
        if (!OverlapsSwept(q, b.centre, b.halfExtent)) continue;
        const MapPolygon& p = node.polygons[pi];
        const MapMaterial* m = PolygonMaterial(map, p);
        const uint8_t kind = m ? m->carried761[0] : 0;
        const uint8_t blend = m ? m->blendKind : 0;
        if (kind == 1) continue;
        // Kind 1 never collides and kinds above 1 always do. Kind 0 collides when it is unblended
        // or carries the flag, and a missing material counts as kind 0, unblended.
        if (!(blend == 0 || (p.flags & 0x100000u) || kind > 1)) continue;
        CollisionCandidates.emplace_back(ni, pi);
      }
    }
  }
}

// Stage 2: level objects. True when the search ends.
bool TestLevelObjects(Tester& t, int32_t leaves) {
  EllipsoidQuery& q = t.q;
  const size_t count = std::min<size_t>(NakModels.count, NakModels.rows.size());
  for (size_t i = 0; i < count; ++i) {
    NakModel& row = NakModels.rows[i];
    if (!row.modelReady || !row.visible || !row.active || row.removed || row.lodLock) continue;
    if (!OverlapsSwept(q, D3DXVECTOR3(row.boundsCentre), D3DXVECTOR3(row.boxMax))) continue;
    const ModelRecord* model = GetModel(row.model);
    const NakModelBuffers* buffers = i < NakModels.buffers.size() ? &NakModels.buffers[i] : nullptr;
    const int32_t object = static_cast<int32_t>(i);
    // A model with its own collision triangles is tested by those alone; the continue after the
    // loop skips its boxes.
    if (model && model->HasCollisionModel && buffers && !buffers->collisionVertices.empty()) {
      const std::vector<float>& v = buffers->collisionVertices;
      const size_t n = v.size() / 9;
      for (size_t k = 0; k < n; ++k) {
        D3DXVECTOR3 tri[3];
        if (!CollisionTriangle(v, k, tri)) break;
        bool floor = false;
        if (t.Test(tri, false, kOwnerObjectOrPerson, false, true, &floor)) {
          CollisionHitObject = object;
          if (floor) q.touchedObject = object;
        }
        // Checked after the hit has been recorded, so the object index is set before the search
        // ends.
        if (t.Done()) return true;
      }
      continue;
    }
    if (!buffers) continue;
    const size_t boxes = buffers->worldCorners.size() / 24;
    for (size_t b = 0; b < boxes; ++b) {
      const BoxFlags flags = ModelBoxFlags(model, b);
      if (!flags.enabled) continue;
      // Boxes made of leaves let persons pass.
      if (flags.material == leaves) continue;
      D3DXVECTOR3 corners[8];
      if (!LoadCorners(buffers->worldCorners, b, corners)) break;
      const uint8_t owner = flags.special ? kOwnerSpecialBox : kOwnerObjectOrPerson;
      const bool faceSphere = row.motionKind && row.motionEnabled && flags.special;
      // The model's weight class stands for its collision class.
      const bool acceptDeep = !(model && model->WeightClass > 1 && row.motionKind == 0);
      // Runs for each face that becomes the nearest hit and notes on the object who struck it,
      // where, in which direction and how hard. Standing on a top face gives force 20, hitting any
      // other face 200.
      auto push = [&](bool floor) {
        CollisionHitObject = object;
        if (q.person >= 0) row.knockPerson = q.person;
        // The contact is kept in ellipsoid space and has to be scaled back for the object.
        const D3DXVECTOR3 point = Multiply(q.polygonContact, q.radii);
        for (int k = 0; k < 3; ++k) row.knockPoint[k] = point[k];
        D3DXVECTOR3 dir = q.displacementDir;
        if (!floor) {
          // Tilts a side push upwards: a direction of (1, 0, 0) becomes (1, 2, 0), about (0.45,
          // 0.89, 0) once normalised.
          dir.y += 2.0f;
          dir = Normalised(dir);
        }
        for (int k = 0; k < 3; ++k) row.knockDirection[k] = dir[k];
        row.knockForce = floor ? 20.0f : 200.0f;
        row.dynamicSince = static_cast<float>(SceneClock.load());
        if (floor) q.touchedObject = object;
      };
      if (t.TestBox(corners, owner, faceSphere, acceptDeep, true, push)) return true;
    }
  }
  return false;
}

// The contact voice of person p: at most once in five seconds of scene time.
void ContactVoice(PersonRecord& p, int32_t index) {
  const float now = static_cast<float>(SceneClock.load());
  // A stored time ahead of the clock means the scene clock went back; without the reset the voice
  // would stay silent until the clock caught up.
  if (p.ContactVoiceTime > now) p.ContactVoiceTime = 0;
  // After a voice at 12.0 the next can come only once the clock is past 17.0.
  if (now - p.ContactVoiceTime > 5.0f) {
    PlayPersonSound(p.SecondVoice ? p.SecondContactVoiceList : p.ContactVoiceList, index, 1, 1);
    p.ContactVoiceTime = now;
  }
}

// What a hit on the box of person o does to the moving person m and to o.
void PersonContact(int32_t oi, int32_t mi) {
  PersonRecord* o = GetPersonRecord(oi);
  PersonRecord* m = GetPersonRecord(mi);
  if (!o) return;
  // The mover reacts only when neither person runs or follows a scripted walk: it takes a hostile
  // person as target, and otherwise speaks.
  if (m && !(o->ScriptedWalk || o->Running || m->ScriptedWalk || m->Running)) {
    const int32_t r = GetGroupRelation(oi, mi);
    if (r < 0) {
      m->BehaviourFlag48 = 0;
      m->TargetPerson = oi;
      // Raises the base to 128 but leaves higher values and fixed ones alone.
      if (!m->AnimationBaseFixed && m->AnimationBase < 128) m->AnimationBase = 128;
      const float dx = m->position[0] - o->position[0], dy = m->position[1] - o->position[1],
                  dz = m->position[2] - o->position[2];
      // (No model of this engine carries a group table with no-contact
      // entries: every hostile contact in range plays the idle.)
      if (std::sqrt(dx * dx + dy * dy + dz * dz) < m->ContactRange) PlayPersonIdle(mi);
    } else {
      ContactVoice(*m, mi);
    }
  }
  // From here on it is the struck person's turn; a scripted walk must not be disturbed.
  if (o->ScriptedWalk) return;
  if (o->Special && !o->MovementStage && !o->WaypointAdvance && !o->SecondVoice) {
    // The evasive moves report a start through the movement stage.
    TryPersonStepAside(oi, 1);
    // The moves are tried in order: aside, to either side, then back. A later one runs only if the
    // earlier ones left the movement stage at zero.
    if (!o->MovementStage && !TryPersonSideStepEitherWay(oi)) TryPersonStepBack(oi);
    if (o->MovementStage) o->StepAside = 1;
  }
  if (GetGroupRelation(oi, mi) >= 0) ContactVoice(*o, oi);
}

// Stage 3: other persons of the person table. Every eligible person is tested.
void TestPersons(Tester& t) {
  EllipsoidQuery& q = t.q;
  const PersonRecord* mover = GetPersonRecord(q.person);
  for (int32_t oi = 0; oi < PersonCount && oi < kPersonTableSize; ++oi) {
    const PersonRecord* record = PersonTable[oi];
    if (!record || oi == q.person) continue;
    const PersonRecord& o = *record;
    // Kind 30 neither blocks others nor is blocked by them.
    if (o.Kind == 30 || (mover && mover->Kind == 30)) continue;
    // Active, shown (drawn) and in play, not dead.
    if (!o.active || !o.sceneByte164 || !o.inUse || o.dead) continue;
    if (o.Special && o.Kind != 42 && o.Kind != 43 && o.Kind != 44 && o.SpecialValue == 0) continue;
    if (o.ExclusionByte || o.ExclusionValue) continue;
    // The collision box: minimum then maximum, relative to the position.
    D3DXVECTOR3 centre, half;
    for (int k = 0; k < 3; ++k) {
      centre[k] = o.position[k] + 0.5f * (o.Box[k] + o.Box[3 + k]);
      half[k] = 0.5f * (o.Box[3 + k] - o.Box[k]);
    }
    // Widens the box by 30 on each horizontal side, so persons make contact before their real
    // boxes meet.
    half.x += 30.0f;
    half.z += 30.0f;
    // Every contact lies inside the swept box, so a box apart from it cannot
    // be hit; skipping it changes no answer.
    if (!OverlapsSwept(q, centre, half)) continue;
    D3DXVECTOR3 corners[8];
    BoxCornerPoints(corners, centre, half);
    const int32_t mi = q.person;
    // The callback runs only for a face nearer than every hit so far, so a person tested later
    // reacts only when it is closer than the earlier ones.
    t.TestBox(corners, kOwnerObjectOrPerson, false, true, false, [&](bool) { PersonContact(oi, mi); });
  }
}

// Stage 4: the listed level map polygons. True when the search ends.
bool TestMapPolygons(Tester& t, const LevelMap& map) {
  for (const auto& c : CollisionCandidates) {
    const MapNode& node = map.nodes[c.first];
    const MapPolygon& p = node.polygons[c.second];
    const uint32_t n = p.VertexCount();
    // The sum is done in 64 bits so that a large first vertex cannot wrap round and pass the test.
    if (uint64_t(p.firstVertex) + n > node.vertices.size()) continue;
    D3DXVECTOR3 world[4], e[4];
    for (uint32_t k = 0; k < n; ++k) {
      world[k] = D3DXVECTOR3(node.vertices[p.firstVertex + k].position);
      e[k] = Divide(world[k], t.q.radii);
    }
    const MapMaterial* m = PolygonMaterial(map, p);
    const bool faceSphere = !m || m->twoSided == 0;
    // Uses the normal stored with the polygon, so this stage fills the query itself instead of
    // going through Tester::Test.
    t.q.triangleNormal = p.normal;
    t.q.ownerKind = kOwnerLevelMap;
    const uint32_t flags = ((p.flags & kPolyQuad) ? kTriangleQuad : 0u) | (p.normal.y > 0.7f ? kTriangleFloor : 0u);
    // The return value is not needed, as a hit is recorded in the query and Done reads it from
    // there.
    SphereHitsTriangle(t.q, e, flags, faceSphere, true);
    if (t.Done()) return true;
  }
  return false;
}

// Stage 5: placed map models of the main map. True when the search ends.
bool TestMapModels(Tester& t, int32_t leaves) {
  EllipsoidQuery& q = t.q;
  // Placed models are taken from the main map even when the polygons come from the separate
  // collision map.
  LevelMap& map = LevelMaps[0];
  for (const MapCell& cell : map.cells) {
    for (uint32_t mi : cell.mapModels) {
      if (mi >= map.mapModels.size()) continue;
      const MapModelInstance& inst = map.mapModels[mi];
      const MapModelStored& s = inst.stored;
      if (!s.enabled || s.noModel || s.modelIndex < 0) continue;
      if (!OverlapsSwept(q, D3DXVECTOR3(s.centre), D3DXVECTOR3(s.halfExtent))) continue;
      const ModelRecord* model = GetModel(s.modelIndex);
      if (!model || model->hidden || model->noCollision || model->surfaceMaterial == leaves) continue;
      // Collision triangles, where present, replace the boxes. They are grouped in parts, so a
      // part away from the swept box is skipped as a whole.
      if (model->HasCollisionModel && !inst.collisionVertices.empty()) {
        for (const MapModelCollisionCell& part : inst.collisionCells) {
          if (!OverlapsSwept(q, part.centre, part.halfExtent)) continue;
          for (uint32_t tri : part.triangles) {
            D3DXVECTOR3 corners[3];
            if (!CollisionTriangle(inst.collisionVertices, tri, corners)) continue;
            t.Test(corners, false, kOwnerMapModel, false, true);
            if (t.Done()) return true;
          }
        }
        continue;
      }
      for (uint32_t b = 0; b < inst.boxCount; ++b) {
        const BoxFlags flags = ModelBoxFlags(model, b);
        if (!flags.enabled || flags.material == leaves) continue;
        D3DXVECTOR3 corners[8];
        if (!LoadCorners(inst.boxCorners, b, corners)) break;
        if (t.TestBox(corners, kOwnerMapModel, false, true, true, [](bool) {})) return true;
      }
    }
  }
  return false;
}

// Stage 6: solid level volumes. True when the search ends.
bool TestVolumes(Tester& t) {
  for (size_t i = 0; i < LevelVolumeRecords.size(); ++i) {
    const LevelVolumeRecord& v = LevelVolumeRecords[i];
    if (!(v.kind == 4 || v.kind == 16) || !v.Enabled() || v.Disabled()) continue;
    if (!OverlapsSwept(t.q, D3DXVECTOR3(v.boxCentre), D3DXVECTOR3(v.halfExtents))) continue;
    D3DXVECTOR3 corners[8];
    // Until a hook is set, volumes block nothing.
    if (!VolumeCorners || !VolumeCorners(static_cast<int32_t>(i), corners)) continue;
    if (t.TestBox(corners, kOwnerVolume, false, true, true, [](bool) {})) return true;
  }
  return false;
}

}  // namespace

void SetLevelVolumeCornersHook(LevelVolumeCornersHook hook) { VolumeCorners = hook; }

// Tests the unit sphere at q.centre, moving along q.velocityDir, against one triangle or quad in
// ellipsoid space. The caller must have set ownerKind and the world triangleNormal. It tells a
// sphere already touching the shape (embedded, distance 0) from one that reaches it during the
// move, and returns true only when the hit becomes the new nearest.
bool SphereHitsTriangle(EllipsoidQuery& q, const D3DXVECTOR3* tri, uint32_t flags, bool faceSphere, bool acceptDeep) {
  q.hit = 0;
  const bool floor = (flags & kTriangleFloor) != 0;
  if (CollisionFloorOnly && !floor) return false;
  const bool quad = (flags & kTriangleQuad) != 0;
  const D3DXVECTOR3& c = q.centre;
  D3DXVECTOR3 n = TriangleNormal(tri[0], tri[1], tri[2]);
  // The difference is the signed distance of the centre from the plane; a negative one flips the
  // normal towards the sphere.
  if (faceSphere && Dot(n, c) - Dot(n, tri[0]) < 0.0f) n = -n;
  // A sphere moving away from the face or nearly along it cannot hit it. Special boxes skip this
  // test, so they can also hit a person who is not moving towards them.
  if (q.ownerKind != kOwnerSpecialBox && Dot(q.velocityDir, n) >= 0.01f) return false;
  const float t0 = RayPlaneDistance(c, -n, tri[0], n);
  // none
  if (t0 < 0.0f) return false;

  D3DXVECTOR3 p;
  bool embedded = false;
  float depth = 0;
  // A plane nearer than the radius of 1 cuts the sphere, but the shape itself may still be out of
  // reach, so the nearest point of the shape decides. With t0 = 0.6 and its foot inside the shape,
  // the depth is 0.4.
  if (t0 < 1.0f) {
    p = c - n * t0;
    float d = t0;
    if (!PointInShape(p, tri, quad)) {
      ClosestOnShapeEdges(p, tri, quad, c);
      const D3DXVECTOR3 cp = c - p;
      d = D3DXVec3Length(&cp);
    }
    if (d < 1.0f) {
      embedded = true;
      depth = 1.0f - d;
      // Faces of objects and persons that look downwards do not count as embedding, so an overhead
      // underside does not catch the sphere.
      if (q.ownerKind == kOwnerObjectOrPerson && q.triangleNormal.y < -0.5f) return false;
      // Where deep hits are not accepted, only a slight overlap below 0.075 of the radius still
      // counts.
      if (!acceptDeep && depth >= 0.075f && q.ownerKind != kOwnerSpecialBox) return false;
    }
  } else {
    // The sphere's point nearest the plane meets it first. It is followed along the motion to the
    // plane, and a landing point outside the shape is replaced by the edge point nearest the
    // centre.
    const D3DXVECTOR3 s = c - n;
    const float t = RayPlaneDistance(s, q.velocityDir, tri[0], n);
    if (t < 0.0f) return false;
    p = s + q.velocityDir * t;
    if (!PointInShape(p, tri, quad)) ClosestOnShapeEdges(p, tri, quad, c);
  }

  float distance = 0;
  D3DXVECTOR3 sphereContact = p;
  if (!embedded) {
    // Casting back from the contact to the sphere gives the distance the sphere can travel. With
    // the centre 3 above a floor and a downward move of 5, t0 is 3, the contact lies straight
    // below and t is 3 - 1 = 2, which is within the move.
    const float t = RaySphereDistance(p, -q.velocityDir, c, 1.0f);
    // Exactly -1 is the miss value of RaySphereDistance; a distance beyond the velocity length is
    // not reached in this move.
    if (t == -1.0f || t > q.velocityLength) return false;
    distance = t < 0.0f ? 0.0f : t;
    sphereContact = p - q.velocityDir * distance;
  }
  // On equal distances the earlier hit stays, so nothing tested later can replace an embedded hit.
  if (q.found && !(distance < q.nearestDistance)) return false;

  q.found = 1;
  q.nearestDistance = distance;
  q.sphereContact = sphereContact;
  q.polygonContact = p;
  q.hitNormal = n;
  q.hitCorner = tri[0];
  q.hitOwnerKind = q.ownerKind;
  q.hitTriangleNormal = q.triangleNormal;
  q.embedded = embedded ? 1 : 0;
  if (embedded) {
    const D3DXVECTOR3 out = c - p;
    const float l = D3DXVec3Length(&out);
    // With the centre practically on the contact there is no usable direction to divide out, so
    // the face normal serves.
    q.embeddedNormal = l > 1e-6f ? out / l : n;
    q.embeddedDepth = depth;
  }
  // These two survive when a nearer wall later replaces the hit, so they tell of a floor met
  // during the pass and not of the final hit.
  if (floor) {
    q.floorContact = p;
    CollisionFloorTouched = 1;
  }
  q.hit = 1;
  return true;
}

// Runs the stages in a fixed order and adds to whatever q.found already holds, so the query must
// be fresh. With a pass limit of 1 a stage ends at its first hit, which makes the stage order part
// of the result. Persons are the exception: that stage tests everyone, and after a hit there the
// first valid map polygon is still compared.
void FindNearestCollision(EllipsoidQuery& q) {
  Tester t{q, CollisionPassLimit == 1};
  const int32_t leaves = SurfaceMaterials::FindByName("LEAVES");
  const LevelMap& map = CollisionGeometryMap();
  // Must come before TestMapPolygons, which reads the list and trusts its indices for this same
  // map.
  CollectMapCandidates(q, map);
  if (!q.skipLevelObjects && TestLevelObjects(t, leaves)) return;
  if (!q.skipPersons) TestPersons(t);
  if (TestMapPolygons(t, map)) return;
  if (TestMapModels(t, leaves)) return;
  TestVolumes(t);
}

D3DXVECTOR3 CollideAndSlide(PersonCollisionBody& body, const D3DXVECTOR3& c, const D3DXVECTOR3& v) {
  EllipsoidQuery& q = PersonCollisionQuery;
  ++CollisionPassCount;
  q.centre = c;
  FindNearestCollision(q);
  if (!q.found) return c + v;
  // A hit cancels the whole displacement, even when the obstacle lies some way ahead; the centre
  // stays where it was unless it is pushed out below.
  D3DXVECTOR3 result = c;
  // Pushes the sphere just clear of the surface: a depth of 0.4 moves it 0.41 along the embedded
  // normal. Faces with a world normal y from -0.75 up to 0 give no push.
  if (q.embedded && (q.hitTriangleNormal.y >= 0.0f || q.hitTriangleNormal.y < -0.75f))
    result = c + q.embeddedNormal * (q.embeddedDepth + 0.01f);
  // Contacts beyond the list's capacity are dropped; the move itself is unaffected.
  if (body.contacts && body.contacts->count < kMaxBodyContacts) {
    BodyContactList& list = *body.contacts;
    list.points[list.count] = Multiply(q.polygonContact, q.radii);
    list.levelObject[list.count] = CollisionHitObject != -1 ? 1 : 0;
    ++list.count;
  }
  // Counts as standing only if the contact lies more than a quarter of the half height below the
  // centre and the motion goes into the surface.
  if (CollisionFloorTouched && result.y - q.polygonContact.y > 0.25f && Dot(v, q.hitNormal) < 0.0f)
    CollisionGrounded = 1;
  return result;
}

bool MovePersonWithCollision(PersonCollisionBody& body, uint8_t mode, int, int personIndex) {
  // Hits call into the behaviour of persons, and a nested move would overwrite the shared query.
  // Such a call moves nothing and answers true.
  if (PersonCollisionRunning) return true;
  PersonCollisionRunning = true;
  CollisionFloorOnly = mode == 1 ? 1 : 0;
  CollisionPassLimit = 1;
  CollisionPassCount = 0;
  CollisionGrounded = 0;
  CollisionFloorTouched = 0;
  body.stopped = 0;
  EllipsoidQuery& q = PersonCollisionQuery;
  // Clears the hit of the previous move; a leftover found flag would make this one report a
  // collision.
  q = EllipsoidQuery();
  if (body.contacts) body.contacts->count = 0;
  q.mode = mode;
  q.person = personIndex;
  q.skipPersons = body.skipPersons;
  q.skipLevelObjects = body.skipLevelObjects;

  const D3DXVECTOR3 offset = (body.boxMin + body.boxMax) * 0.5f;
  const D3DXVECTOR3 worldCentre = body.position + offset;
  const D3DXVECTOR3 a0 = body.position + body.boxMin, a1 = body.position + body.boxMax;
  const D3DXVECTOR3 b0 = a0 + body.displacement, b1 = a1 + body.displacement;
  // Encloses the box at the start and end of the move with a margin of 10. A box from -20 to 20 in
  // x moved by 50 gives -30 to 80.
  const D3DXVECTOR3 mn(std::fmin(a0.x, b0.x) - 10.0f, std::fmin(a0.y, b0.y) - 10.0f, std::fmin(a0.z, b0.z) - 10.0f);
  const D3DXVECTOR3 mx(std::fmax(a1.x, b1.x) + 10.0f, std::fmax(a1.y, b1.y) + 10.0f, std::fmax(a1.z, b1.z) + 10.0f);
  q.sweptCentre = (mn + mx) * 0.5f;
  q.sweptHalf = (mx - mn) * 0.5f;
  q.displacement = body.displacement;
  q.displacementDir = Normalised(body.displacement);

  // Half the box size on each axis. These are divisors below, so the box needs some extent on
  // every axis.
  q.radii = (body.boxMax - body.boxMin) * 0.5f;
  const D3DXVECTOR3 c = Divide(worldCentre, q.radii);
  q.velocity = Divide(body.displacement, q.radii);
  q.velocityLength = D3DXVec3Length(&q.velocity);
  q.velocityDir = Normalised(q.velocity);
  body.previousPosition = body.position;
  CollisionHitObject = -1;

  const D3DXVECTOR3 result = CollideAndSlide(body, c, q.velocity);
  // Scales back to world units and removes the box offset, since the sphere sits at the box centre
  // and body.position usually does not.
  const D3DXVECTOR3 newPosition = Multiply(result, q.radii) - offset;
  const D3DXVECTOR3 moved = newPosition - body.position;
  // A hit that leaves the person within one unit of the start also counts as grounded, whatever
  // was hit.
  if (q.found && D3DXVec3LengthSq(&moved) <= 1.0f) CollisionGrounded = 1;
  body.position = newPosition;
  // Has to be cleared before returning, or every later move would be turned away at the top.
  PersonCollisionRunning = false;
  return CollisionGrounded != 0;
}

bool ProbeBoxFindsGround(const float start[3], float drop, int personIndex) {
  // Drops a temporary box, 40 units on each side with its bottom at the start point, and moves no
  // person. Its radii are all 20, so a drop of 30 becomes a velocity of 1.5. Mode 1 lets only
  // floor faces count, and other persons are skipped. The shared query and Collision globals are
  // overwritten as in any other move.
  PersonCollisionBody body;
  body.position = D3DXVECTOR3(start);
  body.previousPosition = body.position;
  body.displacement = D3DXVECTOR3(0.0f, -drop, 0.0f);
  body.boxMin = D3DXVECTOR3(-20.0f, 0.0f, -20.0f);
  body.boxMax = D3DXVECTOR3(20.0f, 40.0f, 20.0f);
  body.skipPersons = 1;
  return MovePersonWithCollision(body, 1, 0, personIndex);
}
