/*
 * Chooses whom to attack and with which animation by testing positions against wedges around a
 * heading. The wedges come from the XML node of the current weapon and keep pointers into that
 * tree, which must outlive them. The target choice sets the shared origin and heading for each
 * candidate it tries and then asks the animation choice, which draws by weight among the wedges
 * holding the target. Code that calls the animation choice or the containment test directly has to
 * set origin and heading first.
 */
#include "entity/helpers/SectorAI.h"

#include <cmath>
#include <cstdlib>

#include "entity/abilities/PerceptionAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/Entity.h"
#include "entity/helpers/AnimationHelper.h"
#include "entity/control/EntityList.h"
#include "physics/DebugDraw.h"
#include "base/files/XmlTree.h"
#include "base/math/MathUtilRandom.h"

namespace {
constexpr float kDegToRad = 3.14159265f / 180.0f;

// The attribute as a number; the default when absent or not a number.
template <class T>
void ReadNumber(const XmlNode* node, const char* name, T& value) {
  const XmlAttribute* a = node->FindAttribute(name);
  if (!a) return;
  const char* text = a->GetValue().c_str();
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // Text after the number is ignored, so "12m" reads as 12, and an int field drops the fraction:
  // 2.7 becomes 2.
  if (end != text) value = T(v);
}
}  // namespace

float CompassAngle(float dx, float dz) {
  // Keeps the division defined: (0, 1) comes out at about 90 degrees, (0, -1) at about 270 and (0,
  // 0) at 0.
  if (dx == 0.0f) dx = 1.1920929e-7f;
  const float a = std::atan(std::fabs(dz / dx)) * 57.295776f;
  // The ratio alone gives 0 to 90 degrees and the signs pick the quadrant: (1, 1) is 45, (-1, 1)
  // is 135, (-1, -1) is 225 and (1, -1) is 315.
  if (dx > 0.0f) return dz >= 0.0f ? a : (a == 0.0f ? 0.0f : 360.0f - a);
  return dz >= 0.0f ? 180.0f - a : 180.0f + a;
}

void SectorAI::Init(CEntity* entity) {
  owner = entity;
  sectors.clear();
  CRpgAb* rpg = entity ? entity->Ability<CRpgAb>(kRpgSlot) : nullptr;
  // Stored even when no battle node is found, so the weapon comparison in ChooseAttackAnimation
  // does not reread the tree for the same weapon.
  weapon = rpg ? rpg->GetWeaponName() : std::string();
  const CAnimationHelper helper;
  if (const XmlNode* node = helper.FindNode(weapon + "/battle", entity))
    for (int i = 0; i < node->GetChildCount(); ++i) ReadSector(node->GetChild(i));
}

void SectorAI::ReadSector(const XmlNode* node) {
  BattleSector s;
  s.node = node;
  ReadNumber(node, "angle", s.angle);
  ReadNumber(node, "angle_incr", s.angleIncrement);
  ReadNumber(node, "distance_near", s.nearDistance);
  ReadNumber(node, "distance_far", s.farDistance);
  ReadNumber(node, "prob", s.prob);
  sectors.push_back(s);
}

D3DXVECTOR3 SectorAI::Axis(const BattleSector& s, float offsetDegrees) const {
  // The heading is in radians, the two turns in degrees. Heading 0 points along +x, and a positive
  // turn swings the axis toward -z.
  const float a = heading + (s.angleIncrement + offsetDegrees) * kDegToRad;
  return D3DXVECTOR3(std::cos(a), 0.0f, -std::sin(a));
}

bool SectorAI::Contains(const BattleSector& s, const D3DXVECTOR3& point) const {
  const float dx = point.x - origin.x, dz = point.z - origin.z;
  const float d = std::sqrt(dx * dx + dz * dz);
  // Sector distances are scaled by 100 to world units, so the default far limit of 15 reaches
  // 1500. Height is left out.
  if (d < s.nearDistance * 100.0f || d > s.farDistance * 100.0f) return false;
  const D3DXVECTOR3 axis = Axis(s);
  float diff = CompassAngle(dx, dz) - CompassAngle(axis.x, axis.z);
  // Brings the difference into the half turn either side of the axis: a point at 355 and an axis
  // at 10 differ by 345, which becomes -15 and lies within a half-width of 20.
  if (diff > 180.0f) diff -= 360.0f;
  if (diff < -180.0f) diff += 360.0f;
  return std::fabs(diff) <= s.angle;
}

const AnimationMappingEntry* SectorAI::ChooseAttackAnimation(CEntity* entity, const D3DXVECTOR3& target) {
  if (rereadOnWeaponChange) {
    CRpgAb* rpg = entity ? entity->Ability<CRpgAb>(kRpgSlot) : nullptr;
    // Init refills the sector list and makes this entity the owner, so it has to run before the
    // loop below takes pointers into the list.
    if (rpg && rpg->GetWeaponName() != weapon) Init(entity);
  }
  std::vector<const BattleSector*> kept;
  std::vector<int> weights;
  for (const BattleSector& s : sectors)
    if (Contains(s, target)) {
      kept.push_back(&s);
      weights.push_back(s.prob);
    }
  // The two lists run in parallel, so the drawn index fits both. Only the drawn sector is asked
  // for an animation; no other is tried after it.
  const int chosen = ChooseByWeight(weights.data(), int(weights.size()), EngineRand());
  if (chosen < 0) return nullptr;
  const CAnimationHelper helper;
  return helper.ChooseChildAnimation(kept[size_t(chosen)]->node, entity);
}

CEntity* SectorAI::ChooseTarget(CEntity* entity) {
  CPerceptionAb* perception = entity ? entity->Ability<CPerceptionAb>(kPerceptionSlot) : nullptr;
  EntityList* list = entity ? entity->GetList() : nullptr;
  if (!perception || !list) return nullptr;
  perception->UpdatePerceived(false);
  const D3DXVECTOR3 at = entity->GetPosition();
  CEntity* result = nullptr;
  float best = 0.0f;
  for (int id : list->ActiveIDs()) {
    CEntity* candidate = list->GetByID(id);
    if (!candidate || candidate == owner) continue;
    const PerceivedEntity* seen = perception->FindPerceived(candidate);
    if (!seen) continue;
    const D3DXVECTOR3 offset = seen->point - at;
    const float e = D3DXVec3Length(&offset);
    // The nearer wins; at an equal distance the later one.
    if (result && e > best) continue;
    // Candidates are ranked by the distance to the perceived point, but the sector test uses their
    // actual position.
    const D3DXVECTOR3 target = candidate->GetPosition();
    origin = at;
    // The arctangent measures from +z and Axis from +x, hence the quarter turn: a target straight
    // along +z gives -pi/2, for which Axis returns (0, 0, 1). A sector without its own turn is
    // thus centred on the candidate.
    heading = std::atan2(target.x - at.x, target.z - at.z) - 1.5707964f;
    // Only the existence of an animation counts here; a caller that wants one must ask again, with
    // a new random draw.
    if (ChooseAttackAnimation(entity, target)) {
      result = candidate;
      best = e;
    }
  }
  return result;
}

void SectorAI::DrawSectors() const {
  const D3DXVECTOR3 up(0, 50, 0);
  for (const BattleSector& s : sectors) {
    std::vector<float> offsets = {-s.angle};
    // A half-width of 20 gives the edges -20, then -15 to 10 in steps of 5, then 20. At 5 or less
    // only the two outer edges remain.
    for (float o = 5.0f - s.angle; o < s.angle - 5.0f; o += 5.0f) offsets.push_back(o);
    offsets.push_back(s.angle);
    D3DXVECTOR3 prevNear, prevFar;
    for (size_t i = 0; i < offsets.size(); ++i) {
      const D3DXVECTOR3 axis = Axis(s, offsets[i]);
      const D3DXVECTOR3 n = origin + axis * (s.nearDistance * 100.0f) + up;
      const D3DXVECTOR3 f = origin + axis * (s.farDistance * 100.0f) + up;
      // The first edge has no predecessor; each later one closes a strip of two triangles with the
      // edge before it.
      if (i > 0) {
        DebugDrawTriangle(prevNear, prevFar, n, 0x77777777u);
        DebugDrawTriangle(n, prevFar, f, 0x77777777u);
      }
      prevNear = n;
      prevFar = f;
    }
  }
}
