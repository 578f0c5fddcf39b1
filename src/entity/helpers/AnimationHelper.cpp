/*
 * Turns a request for an NPC animation into an entry of that entity's animation mapping. The
 * getters ask the RPG ability for the weapon name, join it with the request into a path and look
 * that path up in the mapping's XML tree. A lookup then takes the entry of the node itself or
 * draws one of its children by weight, skipping children whose cool-down has not run out. Movement
 * takes two steps: ChooseMoveSet draws an index, which is then passed to the move and special-move
 * getters with the same style. A missing ability, mapping or node ends in a null result, so
 * callers must expect one.
 */
#include "entity/helpers/AnimationHelper.h"

#include <cmath>
#include <cstdlib>

#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/Entity.h"
#include "entity/helpers/SectorAI.h"
#include "base/files/XmlTree.h"
#include "persons/animation/AnimationMapping.h"
#include "base/math/MathUtilRandom.h"

namespace {

// Null until CreateAnimationHelper runs and again after ReleaseAnimationHelper; GetAnimationHelper
// hands it out without creating it.
CAnimationHelper* g_helper = nullptr;

// The position is the `direction` argument of GetMoveAnimation and the text is a node name in the
// tree, so neither order nor spelling can change alone.
const char* const kDirections[4] = {"forward", "backward", "left", "right"};

const AnimationMapping* MappingOf(CEntity* e) {
  if (!e) return nullptr;
  CAnimationAb* anim = e->Ability<CAnimationAb>(kAnimationSlot);
  return anim ? anim->GetMapping() : nullptr;
}

// The weapon segment of the entity's paths; empty when it has no RPG ability.
bool Weapon(CEntity* e, std::string& out) {
  CRpgAb* rpg = e ? e->Ability<CRpgAb>(kRpgSlot) : nullptr;
  if (!rpg) return false;
  out = rpg->GetWeaponName();
  // The name itself is not checked, and on failure `out` keeps its old value; MoveBase ignores the
  // result and counts on that.
  return true;
}

}  // namespace

// Parsing stops at the first character that is no digit, so "12x" gives 12 while "x" gives 1. A
// negative number is returned as it is; ChooseByWeight later counts it as 0.
int ProbAttribute(const XmlNode* node, int absent) {
  const XmlAttribute* a = node->FindAttribute("prob");
  if (!a) return absent;
  const char* text = a->GetValue().c_str();
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  return end == text ? 1 : int(v);
}

// With weights {2, 3} the total is 5 and r runs from 0 to 5: 0 to 2 picks index 0, 3 to 5 picks
// index 1. The first candidate therefore has one extra value, and wins r = 0 even with weight 0.
// When all weights are 0, r is 0 and index 0 is chosen.
int ChooseByWeight(const int* weights, int count, int random) {
  if (count <= 0) return -1;
  int total = 0;
  for (int i = 0; i < count; ++i) total += std::max(0, weights[i]);
  // The unsigned cast keeps r from going negative for a negative random number, and the + 1 keeps
  // the divisor above zero when all weights are 0.
  const int r = int(unsigned(random) % unsigned(total + 1));
  int lower = 0;
  for (int i = 0; i < count; ++i) {
    const int upper = lower + std::max(0, weights[i]);
    // A shared end belongs to the earlier range because the scan stops at the first hit. A later
    // candidate of weight 0 has only that shared value and so is not picked.
    if (r >= lower && r <= upper) return i;
    lower = upper;
  }
  return count - 1;
}

CAnimationHelper* GetAnimationHelper() { return g_helper; }
void CreateAnimationHelper() {
  // A second call replaces the helper, so pointers obtained earlier from GetAnimationHelper become
  // invalid.
  delete g_helper;
  g_helper = new CAnimationHelper;
}
void ReleaseAnimationHelper() {
  delete g_helper;
  g_helper = nullptr;
}

const XmlNode* CAnimationHelper::FindNode(const std::string& path, CEntity* entity) const {
  const AnimationMapping* mapping = MappingOf(entity);
  if (!mapping || !mapping->Element()) return nullptr;
  return mapping->Element()->FindByPath(path.c_str());
}

// Takes the entry of the node itself, with no draw and no cool-down test. MappingOf needs no check
// here, since FindNode returns a node only when the mapping exists.
const AnimationMappingEntry* CAnimationHelper::GetAnimationAtPath(const std::string& path, CEntity* entity) const {
  const XmlNode* node = FindNode(path, entity);
  return node ? MappingOf(entity)->FindEntry(node) : nullptr;
}

// Unlike GetAnimationAtPath, treats the node as a group and draws among its children.
const AnimationMappingEntry* CAnimationHelper::FindAnimation(const std::string& path, CEntity* entity) const {
  const XmlNode* node = FindNode(path, entity);
  return node ? ChooseChildAnimation(node, entity) : nullptr;
}

// Candidates are the direct children that have a mapping entry and whose cool-down timer is
// running and expired. Null comes back when none qualifies, for example while all of them are
// still cooling down.
const AnimationMappingEntry* CAnimationHelper::ChooseChildAnimation(const XmlNode* node, CEntity* entity) const {
  const AnimationMapping* mapping = MappingOf(entity);
  if (!node || !mapping) return nullptr;
  std::vector<const AnimationMappingEntry*> entries;
  std::vector<int> weights;
  for (int i = 0; i < node->GetChildCount(); ++i) {
    const AnimationMappingEntry* entry = mapping->FindEntry(node->GetChild(i));
    if (!entry) continue;
    // The timers are the mapping's; only their cool-down state is measured.
    CAlarmTimer& timer = const_cast<CAlarmTimer&>(entry->coolDown);
    if (!timer.running) continue;
    // Refreshes `expired` before it is read on the next line; a timer without autoCheck is judged
    // by the state it already holds.
    if (timer.autoCheck) timer.Update();
    if (!timer.expired) continue;
    // Both vectors grow together, so the index drawn from `weights` also fits `entries`, although
    // it is not the child's index in the node.
    entries.push_back(entry);
    weights.push_back(entry->probability);
  }
  const int chosen = ChooseByWeight(weights.data(), int(weights.size()), EngineRand());
  return chosen < 0 ? nullptr : entries[size_t(chosen)];
}

// Returns a child index, and 0 also for a missing or childless node, so 0 does not prove that a
// child exists. Children without "prob" weigh 1, which makes them eligible by default.
int CAnimationHelper::ChooseChildByProb(const XmlNode* node) const {
  if (!node || node->GetChildCount() == 0) return 0;
  std::vector<int> weights;
  for (int i = 0; i < node->GetChildCount(); ++i) weights.push_back(ProbAttribute(node->GetChild(i), 1));
  return std::max(0, ChooseByWeight(weights.data(), int(weights.size()), EngineRand()));
}

const AnimationMappingEntry* CAnimationHelper::Weighted(CEntity* e, const char* request) const {
  std::string w;
  return Weapon(e, w) ? FindAnimation(w + "/" + request, e) : nullptr;
}

// The path names a single node, such as "<weapon>/to_stay/battle", so there is no random choice.
const AnimationMappingEntry* CAnimationHelper::GetToStayAnimation(CEntity* e, bool battle) const {
  std::string w;
  return Weapon(e, w) ? GetAnimationAtPath(w + "/to_stay/" + (battle ? "battle" : "normal"), e) : nullptr;
}

const AnimationMappingEntry* CAnimationHelper::GetStayAnimation(CEntity* e) const { return Weighted(e, "stay"); }

const AnimationMappingEntry* CAnimationHelper::GetRotateAnimation(CEntity* e, bool right) const {
  std::string w;
  return Weapon(e, w) ? GetAnimationAtPath(w + "/rotate/" + (right ? "right" : "left"), e) : nullptr;
}

// Both sides must be present; one alone counts as having none.
bool CAnimationHelper::HasRotateAnimations(CEntity* e) const {
  return GetRotateAnimation(e, false) && GetRotateAnimation(e, true);
}

// A style replaces the weapon segment: style "calm" gives "nowpn/calm/move", an empty style gives
// "<weapon>/move".
std::string CAnimationHelper::MoveBase(CEntity* e, const std::string& style) const {
  std::string w;
  Weapon(e, w);
  return (style.empty() ? w : "nowpn/" + style) + "/move";
}

// The index is only meaningful with the same style and the same weapon, because both decide which
// node's children it counts.
int CAnimationHelper::ChooseMoveSet(CEntity* e, const std::string& style) const {
  std::string w;
  if (!Weapon(e, w)) return 0;
  return ChooseChildByProb(FindNode(MoveBase(e, style), e));
}

namespace {
// Bounds check for an index that may come from an earlier draw on another node, or from the 0 that
// ChooseMoveSet returns when it finds nothing.
const XmlNode* MoveSet(const XmlNode* base, int index) {
  return base && index >= 0 && index < base->GetChildCount() ? base->GetChild(index) : nullptr;
}
}  // namespace

const AnimationMappingEntry* CAnimationHelper::GetMoveAnimation(CEntity* e, int moveSet, int direction, bool battle,
                                                                const std::string& style) const {
  std::string w;
  if (!Weapon(e, w)) return nullptr;
  const XmlNode* set = MoveSet(FindNode(MoveBase(e, style), e), moveSet);
  if (!set) return nullptr;
  const std::string dir = direction >= 0 && direction < 4 ? kDirections[direction] : "";
  const AnimationMapping* mapping = MappingOf(e);
  // Battle is a preference: if the battle node or its entry is missing, the search falls through
  // to the normal variant below.
  if (battle)
    if (const XmlNode* n = set->FindByPath((dir + "/battle").c_str()))
      if (const AnimationMappingEntry* entry = mapping->FindEntry(n)) return entry;
  const XmlNode* n = set->FindByPath((dir + "/normal").c_str());
  return n ? mapping->FindEntry(n) : nullptr;
}

// Finds the child whose min/max window, in degrees, holds the target's bearing relative to the
// entity, then draws among that child's own children. `e` is used unchecked, so callers must first
// have passed the Weapon test, which fails for null.
const AnimationMappingEntry* CAnimationHelper::AngleWindow(const XmlNode* node, CEntity* e,
                                                           const D3DXVECTOR3& target, float& angle) const {
  if (!node) return nullptr;
  const D3DXVECTOR3& p = e->GetPosition();
  float difference = 0.0f;
  // atan2 with x before z measures the bearing from the z axis in the horizontal plane; height
  // plays no part. The yaw is shifted by a quarter turn before the two are compared.
  AngleDifference(e->GetYaw() + 1.5707964f, std::atan2(target.x - p.x, target.z - p.z), &difference);
  const float relative = difference * 57.295776f;
  for (int i = 0; i < node->GetChildCount(); ++i) {
    const XmlNode* child = node->GetChild(i);
    const XmlAttribute* minA = child->FindAttribute("min");
    const XmlAttribute* maxA = child->FindAttribute("max");
    if (!minA || !maxA) continue;
    float lo = float(std::atof(minA->GetValue().c_str())), hi = float(std::atof(maxA->GetValue().c_str()));
    // Accepts windows written in either order: min 90, max 45 is read as 45 to 90.
    if (hi < lo) std::swap(lo, hi);
    // Written before the window test, so `angle` can change even when the result is null, and a
    // matching child without the attribute leaves the last value read.
    if (const XmlAttribute* a = child->FindAttribute("angle")) angle = float(std::atof(a->GetValue().c_str()));
    // Both ends are exclusive: with windows 0 to 45 and 45 to 90, exactly 45 matches neither.
    if (lo < relative && relative < hi) return ChooseChildAnimation(child, e);
  }
  return nullptr;
}

const AnimationMappingEntry* CAnimationHelper::GetSpecialMoveAnimation(CEntity* e, int moveSet,
                                                                       const D3DXVECTOR3& target, float& angle,
                                                                       const std::string& style) const {
  std::string w;
  if (!Weapon(e, w)) return nullptr;
  const XmlNode* set = MoveSet(FindNode(MoveBase(e, style), e), moveSet);
  return set ? AngleWindow(set->FindChild("special"), e, target, angle) : nullptr;
}

const AnimationMappingEntry* CAnimationHelper::GetPreFireAnimation(CEntity* e, const D3DXVECTOR3& target,
                                                                   float& angle) const {
  std::string w;
  if (!Weapon(e, w)) return nullptr;
  const D3DXVECTOR3& p = e->GetPosition();
  // Targets closer than 50 units horizontally get no pre-fire animation, and `angle` stays
  // untouched; exactly 50 passes.
  if (std::hypot(target.x - p.x, target.z - p.z) < 50.0f) return nullptr;
  return AngleWindow(FindNode(w + "/pre_fire", e), e, target, angle);
}

const AnimationMappingEntry* CAnimationHelper::GetHideInAnimation(CEntity* e, const std::string& kind) const {
  std::string w;
  return Weapon(e, w) ? GetAnimationAtPath(w + "/hide/" + kind + "/in", e) : nullptr;
}

const AnimationMappingEntry* CAnimationHelper::GetHideOutAnimation(CEntity* e, const std::string& kind) const {
  std::string w;
  return Weapon(e, w) ? GetAnimationAtPath(w + "/hide/" + kind + "/out", e) : nullptr;
}

// Returns a new table even when the weapon or node is missing; it is then left without sectors.
// The helper keeps no pointer to it, so the caller takes it over.
SectorAI* CAnimationHelper::CreateHideAttackSectors(CEntity* e, const std::string& kind) const {
  auto* table = new SectorAI;
  table->rereadOnWeaponChange = false;
  std::string w;
  if (Weapon(e, w))
    if (const XmlNode* node = FindNode(w + "/hide/" + kind + "/attack", e))
      for (int i = 0; i < node->GetChildCount(); ++i) table->ReadSector(node->GetChild(i));
  return table;
}

// Differs from the hide version in its failure result: null instead of an empty table. The node is
// looked up before the allocation, so the early returns leave nothing to free.
SectorAI* CAnimationHelper::CreateCoverAttackSectors(CEntity* e, const std::string& kind,
                                                     const std::string& side) const {
  std::string w;
  if (!Weapon(e, w)) return nullptr;
  const XmlNode* node = FindNode(w + "/cover_attack/" + kind + "/" + side, e);
  if (!node) return nullptr;
  auto* table = new SectorAI;
  table->rereadOnWeaponChange = false;
  for (int i = 0; i < node->GetChildCount(); ++i) table->ReadSector(node->GetChild(i));
  return table;
}

const AnimationMappingEntry* CAnimationHelper::GetFearAnimation(CEntity* e) const {
  std::string w;
  // The weapon name is only a gate here: the path is the same for all weapons, but an entity
  // without an RPG ability still gets null.
  return Weapon(e, w) ? FindAnimation("nowpn/fear/action", e) : nullptr;
}

const AnimationMappingEntry* CAnimationHelper::GetStandUpAnimation(CEntity* e, const std::string& kind) const {
  std::string w;
  return Weapon(e, w) ? FindAnimation(w + "/CriticalDamage/" + kind + "/StandUp", e) : nullptr;
}

const AnimationMappingEntry* CAnimationHelper::GetDieAnimation(CEntity* e, const std::string& kind) const {
  std::string w;
  return Weapon(e, w) ? FindAnimation(w + "/DieAnimation/" + kind, e) : nullptr;
}

const AnimationMappingEntry* CAnimationHelper::GetSufferFrameAnimation(CEntity* e, bool nearFlag) const {
  return GetRangeSufferAnimation(e, "suffer_frame", nearFlag);
}

const AnimationMappingEntry* CAnimationHelper::GetRangeSufferAnimation(CEntity* e, const std::string& name,
                                                                       bool nearFlag) const {
  std::string w;
  if (!Weapon(e, w)) return nullptr;
  // For "suffer_frame" this gives "<weapon>/suffer_frame" when near and
  // "<weapon>/range_suffer/suffer_frame" otherwise.
  return FindAnimation(w + (nearFlag ? "/" : "/range_suffer/") + name, e);
}

const AnimationMappingEntry* CAnimationHelper::GetCoverAttackStayAnimation(CEntity* e,
                                                                           const std::string& kind) const {
  std::string w;
  return Weapon(e, w) ? FindAnimation(w + "/cover_attack/" + kind + "/stay", e) : nullptr;
}

// The other entity's name is a path segment, so the tree needs a node for each partner name that
// should have an action.
const AnimationMappingEntry* CAnimationHelper::GetActionAnimationName(CEntity* e, CEntity* other,
                                                                      const std::string& action) const {
  std::string w;
  if (!other || !Weapon(e, w)) return nullptr;
  return GetAnimationAtPath(w + "/actions/" + other->GetName() + "/" + action, e);
}
