#include "persons/PersonSegmentHits.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/math/MathUtilRandom.h"
#include "base/math/SegmentBox.h"
#include "persons/PersonControl.h"
#include "persons/PersonTable.h"
#include "persons/models/ModelTable.h"

namespace {

// Bone box records of ModelRecord::BoneBoxes: 408 bytes each, the box's
// eight corners in the bone's space as 24 floats from byte 312.
constexpr size_t kBoneBoxRecordSize = 408;
constexpr size_t kBoneBoxCorners = 312;

// How far past the end of the segment a person found by its bounding box
// may stand and still block it.
constexpr float kPersonBoxReach = 30.0f;

// Dodging a shot: persons this near to the shot's start, kinds that never dodge.
constexpr float kDodgeRange = 300.0f;
constexpr int32_t kNoDodgeKinds[] = {43, 44};

bool PersonHittable(const PersonRecord& p) { return p.sceneByte128 && p.sceneByte164 && p.inUse && !p.dead; }

// The person's bounding box: its minimum and maximum offsets from its position.
void PersonBoundingBox(const PersonRecord& p, D3DXVECTOR3& centre, D3DXVECTOR3& half) {
  for (int k = 0; k < 3; ++k) {
    centre[k] = p.position[k] + 0.5f * (p.Box[k] + p.Box[3 + k]);
    half[k] = 0.5f * std::fabs(p.Box[3 + k] - p.Box[k]);
  }
}

int32_t PlacedHitBoxes(const PersonRecord& p) { return std::clamp(p.HitBoxCount, 0, kPersonBoneSlots); }

bool HitBoxOn(const ModelRecord& m, int32_t box) {
  return size_t(box) >= m.HitBoxEnabled.size() || m.HitBoxEnabled[size_t(box)] != 0;
}

// Left out while the person's hit-box filter is on, unless the model overrides it.
bool HitBoxFilteredOut(const PersonRecord& p, const ModelRecord& m, int32_t box) {
  return p.HitBoxFilter && !m.HitBoxFilterOverride && size_t(box) < m.HitBoxFilterMarks.size() &&
         m.HitBoxFilterMarks[size_t(box)] == 1;
}

// The nearest face of the box that the ray enters, within `best` (equal
// distances: the later face); true when one was found.
bool RayEntersBox(const float* corners, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float& best,
                  D3DXVECTOR3* normal) {
  bool found = false;
  for (int f = 0; f < 6; ++f) {
    const D3DXVECTOR3 n = BoxFaceNormal(corners, f);
    if (D3DXVec3Dot(&direction, &n) >= 0.0f) continue;  // seen from behind (or flat)
    float t;
    if (!RayHitsBoxFace(corners, f, origin, direction, &t) || t > best) continue;
    best = t;
    if (normal) *normal = n;
    found = true;
  }
  return found;
}

// Person i, who fights the shooter, may leap or roll aside from the shot:
// half the time; a leap or a roll, each half the time, towards the side
// nearer the shot's start first, then the other side.
void DodgeShot(int32_t i, PersonRecord& p, int32_t shooter, const D3DXVECTOR3& start) {
  if (shooter < 0 || p.TargetPerson != shooter || GetGroupRelation(i, shooter) >= 0) return;
  if (std::find(std::begin(kNoDodgeKinds), std::end(kNoDodgeKinds), p.Kind) != std::end(kNoDodgeKinds)) return;
  const D3DXVECTOR3 position(p.position);
  const D3DXVECTOR3 away = position - start;
  if (D3DXVec3Length(&away) > kDodgeRange) return;
  const int32_t turning = p.SecondAnimState.Animation - p.AnimationBase;
  if (turning == kAnimTurnUp || turning == kAnimTurnDown) return;
  if (EngineRand() / float(ENGINE_RAND_MAX) >= 0.5f) return;
  const bool leap = EngineRand() / float(ENGINE_RAND_MAX) < 0.5f;
  // The side moves go along the heading turned by 90 degrees.
  const D3DXVECTOR3 side(std::cos(p.heading + 1.5707964f), 0.0f, -std::sin(p.heading + 1.5707964f));
  const D3DXVECTOR3 toSide = position + side - start, toOther = position - side - start;
  const bool sideFirst = D3DXVec3LengthSq(&toSide) <= D3DXVec3LengthSq(&toOther);
  bool (*const sideMove)(int32_t) = leap ? TryPersonLeapSide : TryPersonRollSide;
  bool (*const otherMove)(int32_t) = leap ? TryPersonLeapOtherSide : TryPersonRollOtherSide;
  if (sideFirst) {
    if (!sideMove(i)) otherMove(i);
  } else {
    if (!otherMove(i)) sideMove(i);
  }
}

}  // namespace

int32_t SegmentHitsPersons(const float start[3], const float direction[3], const float end[3], float hitPoint[3],
                           uint8_t* material, int32_t shooter, float normal[3], bool dodge) {
  const D3DXVECTOR3 from(start), dir(direction), to(end);
  const D3DXVECTOR3 delta = to - from;
  float best = D3DXVec3Length(&delta);
  SegmentBox segment;
  MakeSegmentBox(segment, from, to);
  const PersonRecord* shooting = PersonAt(shooter);
  int32_t hitPerson = -1, hitBox = -1;
  D3DXVECTOR3 hitNormal(0, 0, 0);
  for (int32_t i = 0; i < PersonCount && i < kPersonTableSize; ++i) {
    if (i == shooter) continue;
    PersonRecord* p = PersonTable[i];
    if (!p || !PersonHittable(*p)) continue;
    if (dodge) DodgeShot(i, *p, shooter, from);
    // No friendly fire among the persons of a group, heroes aside.
    if (shooting && !p->IsPlayer && !shooting->IsPlayer && p->group == shooting->group) continue;
    D3DXVECTOR3 centre, half;
    PersonBoundingBox(*p, centre, half);
    if (SegmentMissesBox(segment, centre, half)) continue;
    const ModelRecord* model = GetModel(p->modelIndex);
    if (!model) continue;
    bool nearest = false;
    for (int32_t j = 0, n = PlacedHitBoxes(*p); j < n; ++j) {
      if (!HitBoxOn(*model, j) || HitBoxFilteredOut(*p, *model, j)) continue;
      if (!RayEntersBox(&p->HitBoxCorners[j][0][0], from, dir, best, &hitNormal)) continue;
      hitPerson = i;
      hitBox = j;
      nearest = true;
    }
    // The persons after this one are looked for before the hit only.
    if (nearest) MakeSegmentBox(segment, from, from + dir * best);
  }
  if (hitPerson < 0) return -1;
  const D3DXVECTOR3 point = from + dir * best;
  if (hitPoint)
    for (int k = 0; k < 3; ++k) hitPoint[k] = point[k];
  PersonRecord& p = *PersonTable[hitPerson];
  p.LastHitBox = hitBox;
  if (material) *material = uint8_t(GetModel(p.modelIndex)->surfaceMaterial);
  if (normal)
    for (int k = 0; k < 3; ++k) normal[k] = hitNormal[k];
  return hitPerson;
}

int32_t SegmentHitsPersonBox(const float from[3], const float to[3], bool exact, int32_t exclude1,
                             int32_t exclude2) {
  const D3DXVECTOR3 start(from), end(to);
  SegmentBox segment;
  MakeSegmentBox(segment, start, end);
  const float limit = segment.length + kPersonBoxReach;
  for (int32_t i = 0; i < PersonCount && i < kPersonTableSize; ++i) {
    const PersonRecord* p = PersonTable[i];
    if (!p || i == exclude1 || i == exclude2 || !PersonHittable(*p) || p->ExclusionByte) continue;
    D3DXVECTOR3 centre, half;
    PersonBoundingBox(*p, centre, half);
    if (SegmentMissesBox(segment, centre, half)) continue;
    const ModelRecord* model = GetModel(p->modelIndex);
    if (!model) continue;
    if (!exact) {
      const D3DXVECTOR3 away = D3DXVECTOR3(p->position) - start;
      return D3DXVec3Length(&away) < limit ? i : -1;
    }
    for (int32_t j = 0, n = PlacedHitBoxes(*p); j < n; ++j) {
      float reach = limit;
      if (HitBoxOn(*model, j) && RayEntersBox(&p->HitBoxCorners[j][0][0], start, segment.direction, reach,
                                                   nullptr))
        return i;
    }
  }
  return -1;
}

void PlacePersonHitBoxes(PersonRecord& person, const float* boneMatrices, int count) {
  const ModelRecord* model = GetModel(person.modelIndex);
  size_t n = 0;
  if (model && boneMatrices && count > 0)
    n = std::min({size_t(count), size_t(model->BoneCount), model->BoneBoxes.size() / kBoneBoxRecordSize,
                  size_t(kPersonBoneSlots)});
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* box = &model->BoneBoxes[i * kBoneBoxRecordSize + kBoneBoxCorners];
    const float* m = boneMatrices + i * 16;
    for (int k = 0; k < 8; ++k) {
      float c[3];
      std::memcpy(c, box + 12 * k, sizeof c);
      for (int a = 0; a < 3; ++a)
        person.HitBoxCorners[i][k][a] = c[0] * m[a] + c[1] * m[4 + a] + c[2] * m[8 + a] + m[12 + a];
    }
  }
  person.HitBoxCount = int32_t(n);
}
