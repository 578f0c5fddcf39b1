/*
 * Decides, step by step, which entities an owner can see. Update places the eye from the owner's
 * position and yaw, rebuilds the view volume from it, then refills the perceived list, and each
 * stage reads what the one before it wrote. CanPerceive filters by hostility, death, volume and
 * range before it casts sight lines, and it treats the player differently from other entities. The
 * target steers both ends: the view volume turns towards it, and the per-step scan is narrowed to
 * it.
 */
#include "entity/abilities/PerceptionAb.h"

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "entity/abilities/BrainAb.h"
#include "entity/abilities/MoverAb.h"
#include "entity/brains/Brain.h"
#include "entity/abilities/RpgAb.h"
#include "entity/control/EntityList.h"
#include "physics/Raycasts.h"
#include "core/ConsoleVars.h"
#include "base/files/XmlCVar.h"
#include "base/files/XmlTree.h"
#include "game/PlayerController.h"
#include "persons/PersonTable.h"
#include "persons/animation/Skeleton.h"
#include "device/CameraState.h"
#include "world/TriggerActions.h"

namespace {

constexpr int kRpgFonarikDistance = 121;
// Every collision group but 8, 13, 15, 21, 22, 25, 26 and 27.
constexpr uint32_t kSightGroups = 0xf19f5effu;
std::atomic<unsigned> g_sightLines{0};

// The number a text reads as, else the fallback.
float NumberOr(const std::string& text, float fallback) {
  // Parsing stops at the first character that is no part of a number, so "20m" gives 20; the
  // fallback is used only when nothing could be read.
  const char* s = text.c_str();
  char* end = nullptr;
  const double v = std::strtod(s, &end);
  return end != s ? float(v) : fallback;
}

CRpgAb* Rpg(const CEntity* e) { return e ? e->Ability<CRpgAb>(kRpgSlot) : nullptr; }

D3DXVECTOR3 Translation(const D3DXMATRIX& m) { return D3DXVECTOR3(m._41, m._42, m._43); }

}  // namespace

// Reading and zeroing are one atomic exchange, so a line counted at the same moment falls into
// this count or the next and is not lost.
unsigned CPerceptionAb::TakeSightLineCount() { return g_sightLines.exchange(0); }

CPerceptionAb::CPerceptionAb() {
  name = "CPerceptionAb";
  D3DXMatrixIdentity(&eye);
}

void CPerceptionAb::Init() {
  const PersonRecord* p = owner ? owner->GetPersRecord() : nullptr;
  // -1 also makes UpdateViewFrustum start a target-facing view at the owner's position instead of
  // at the eye.
  headBone = p ? FindBoneIndex("Bip01 Head", p->modelIndex) : -1;
}

void CPerceptionAb::SetOwner(CEntity* entity) {
  owner = entity;
  UpdateViewFrustum();
  // The target pointer is found again from the stored ID, or from the list's player when the flag
  // is set; -1 means there is no target to restore.
  if (targetID == -1) return;
  EntityList* list = owner ? owner->GetList() : nullptr;
  if (!list) return;
  target = targetIsPlayer ? list->GetPlayer() : list->GetByID(targetID);
}

void CPerceptionAb::LoadFromXml(const XmlNode* node) {
  const XmlNode* section = node ? node->FindChild("PerceptionAb") : nullptr;
  if (section) {
    for (int i = 0; i < section->GetChildCount(); ++i) {
      const XmlNode* weapon = section->GetChild(i);
      TParam t;
      for (int a = 0; a < weapon->GetAttributeCount(); ++a) {
        const XmlAttribute* attr = weapon->GetAttribute(a);
        const std::string& key = attr->GetName();
        const std::string& value = attr->GetValue();
        // An attribute that is absent keeps TParam's own default, while one with unreadable text
        // gets the fallback here: vertical is 40 when left out but 20 when unreadable.
        if (key == "vertical") t.vertical = NumberOr(value, 20.0f);
        else if (key == "horizontal") t.horizontal = NumberOr(value, 50.0f);
        else if (key == "distance") t.distance = NumberOr(value, 20.0f);
        else if (key == "hear") t.hear = NumberOr(value, 20.0f);
        else if (key == "ignore_lighting") t.ignore_lighting = int(NumberOr(value, 0.0f)) != 0;
      }
      // A weapon listed twice keeps its last element, as the whole entry is replaced.
      viewTable[weapon->GetName()] = t;
    }
  }
  defaults = TParam();
}

// The result refers into viewTable or to defaults, so loading a description again can change the
// values behind it.
const CPerceptionAb::TParam& CPerceptionAb::GetViewParams(const std::string& weapon) const {
  const auto it = viewTable.find(weapon);
  return it == viewTable.end() ? defaults : it->second;
}

// Without an RPG ability there is no weapon to look up, and the previous view volume stays in
// force.
void CPerceptionAb::UpdateViewFrustum() {
  CRpgAb* rpg = Rpg(owner);
  if (!rpg) return;
  const TParam& p = GetViewParams(rpg->GetWeaponName());
  // View distances are in metres and the world in centimetres: 20 becomes a far plane at 2000.
  const float far = p.distance * 100.0f;
  D3DXMATRIX projection;
  D3DXMatrixPerspectiveFovLH(&projection, p.horizontal * 0.017453292f, p.vertical / p.horizontal, 10.0f, far);
  D3DXMATRIX transform = eye;
  if (target) {
    const D3DXVECTOR3 d = target->GetPosition() - owner->GetPosition();
    const float flat = std::sqrt(d.x * d.x + d.z * d.z);
    // Yaw is measured from +z towards +x, and the pitch is negated because a positive one tilts
    // the view down. A target offset of (100, 100, 0) gives a yaw of 90 degrees and a pitch of
    // -45, which looks up.
    D3DXMatrixRotationYawPitchRoll(&transform, std::atan2(d.x, d.z), -std::atan2(d.y, flat), 0.0f);
    const D3DXVECTOR3 at = headBone != -1 ? Translation(eye) : owner->GetPosition();
    transform._41 = at.x;
    transform._42 = at.y;
    transform._43 = at.z;
  }
  view.Set(projection, transform, far);
  if (cv::edebug) view.DebugDraw(D3DXVECTOR3(0, 0.5f, 0));
}

void CPerceptionAb::Update() {
  if (!active || !owner) return;
  // This call overwrites the whole matrix, so the translation has to be written after it.
  D3DXMatrixRotationY(&eye, owner->GetYaw());
  const D3DXVECTOR3& at = owner->GetPosition();
  eye._41 = at.x;
  eye._42 = at.y + 150.0f;
  eye._43 = at.z;
  if (target) {
    // Kept current so that SetOwner can find the target again by ID or as the player.
    targetID = target->GetID();
    EntityList* list = owner->GetList();
    targetIsPlayer = list && list->GetPlayer() == target;
  }
  UpdateViewFrustum();
  UpdatePerceived(true);
}

bool CPerceptionAb::SightLineClear(const D3DXVECTOR3& from, const D3DXVECTOR3& to) const {
  ++g_sightLines;
  return !SegmentBlocked(from, to, 3, kSightGroups);
}

// Tells whether the owner sees the other entity. The point is meaningful only when the result is
// true, since a failed beam test may already have written to it.
bool CPerceptionAb::CanPerceive(CEntity* other, D3DXVECTOR3* point) {
  if (!other || !owner) return false;
  CRpgAb* otherRpg = Rpg(other);
  const bool otherDead = otherRpg && otherRpg->IsDead();
  // A living member of the owner's own group is never perceived; a dead one passes here and is
  // left to the corpse test below.
  if (!otherDead && other->hostilityGroup == owner->hostilityGroup) return false;
  // The dead are seen only by an owner with a found-corpse brain, or one
  // without any brain ability.
  if (otherDead)
    if (const CBrainAb* brains = owner->Ability<CBrainAb>(kBrainSlot))
      if (!brains->GetBrain(kBrainTypeFoundCorpse)) return false;
  const D3DXVECTOR3 e = Translation(eye);
  EntityList* list = owner->GetList();
  const bool isPlayer = other->IsPlayer() || (list && list->GetPlayer() == other);
  D3DXVECTOR3 t;
  if (isPlayer) {
    if (CameraViewShown || otherDead || cv::unvisible) return false;
    auto* post = other->Ability<CMoverPostUpdateAb>(kMoverPostUpdateSlot);
    t = post ? post->GetHeadPosition() : other->GetPosition();
  } else {
    // The point seen: the other's position raised to its middle (its bones
    // are the animation's).
    t = other->GetPosition() + D3DXVECTOR3(0, 100.0f, 0);
  }
  if (!view.ContainsPoint(t)) {
    if (!isPlayer) return false;
    // The player's light beam seen inside the view: its sight lines, no range.
    std::vector<D3DXVECTOR3> beam;
    // A beam point inside the view only decides that the sight lines are tried; the lines
    // themselves run to the camera points, not to the beam.
    CollectBeamPoints(beam, other);
    for (const D3DXVECTOR3& b : beam) {
      if (!view.ContainsPoint(b)) continue;
      if (point) *point = t;
      if (TrySightLines(e, t, point)) return true;
    }
    return false;
  }
  CRpgAb* rpg = Rpg(owner);
  if (rpg && otherRpg) {
    const TParam& p = GetViewParams(rpg->GetWeaponName());
    const float light = p.ignore_lighting ? 1.0f : otherRpg->GetLightLevel();
    float range = p.distance * light * 100.0f;
    // Darkness shortens the range but never below 180 units: distance 20 at light 0.5 gives 1000,
    // while at light 0.05 the 100 is raised to 180.
    if (range < 180.0f) range = 180.0f;
    // Range is measured from the view volume's own origin, which differs from the eye when a
    // target is set and no head bone was found.
    const D3DXVECTOR3 apex(view.World._41, view.World._42, view.World._43);
    const D3DXVECTOR3 d = t - apex;
    if (D3DXVec3Length(&d) > range) return false;
  }
  if (isPlayer) return TrySightLines(e, t, point);
  // The line ends 20 units above the point tested against the volume, and this higher point is the
  // one reported.
  const D3DXVECTOR3 s = other->GetPosition() + D3DXVECTOR3(0, 120.0f, 0);
  if (!SightLineClear(e, s)) return false;
  if (point) *point = s;
  return true;
}

// Tries two points in turn and reports the first one reached, so the second ray is cast only when
// the first is blocked.
bool CPerceptionAb::TrySightLines(const D3DXVECTOR3& e, const D3DXVECTOR3&, D3DXVECTOR3* point) {
  // The camera lowered by 10, then the hero camera point raised by 50.
  const D3DXVECTOR3 a(CameraState.eye[0], CameraState.eye[1] - 10.0f, CameraState.eye[2]);
  if (SightLineClear(e, a)) {
    if (point) *point = a;
    return true;
  }
  const D3DXVECTOR3 b(MainHeroCameraPos.x.load(), MainHeroCameraPos.y.load() + 50.0f, MainHeroCameraPos.z.load());
  if (SightLineClear(e, b)) {
    if (point) *point = b;
    return true;
  }
  return false;
}

void CPerceptionAb::CollectBeamPoints(std::vector<D3DXVECTOR3>& points, const CEntity* player) const {
  points.clear();
  const D3DXVECTOR3 o(CameraState.eye[0], CameraState.eye[1], CameraState.eye[2]);
  D3DXVECTOR3 d(CameraState.target[0] - o.x, CameraState.target[1] - o.y, CameraState.target[2] - o.z);
  const float length = D3DXVec3Length(&d);
  CRpgAb* rpg = Rpg(player);
  // A camera whose eye and target coincide has no direction to divide by; the list, already
  // cleared, then stays empty.
  if (!(length > 0.0f) || !rpg) return;
  d /= length;
  float r = rpg->Param(kRpgFonarikDistance).floatValue * 100.0f;
  NxRaycastHit hit;
  // The hit distance comes back in metres, hence the factor of 100; a hit shortens the beam to the
  // obstacle.
  if (RaycastClosest(o, d, r, hit, 3, 7)) r = hit.distance * 100.0f;
  // A reach of 250 gives points at 250, 150 and 50; the camera's own position is never added.
  for (float h = r; h > 0.0f; h -= 100.0f) points.push_back(o + d * h);
}

// Rebuilds the list from the active entities. With targetOnly set and a target present only that
// target is tested; with no target everyone is, which is how an owner notices somebody new.
void CPerceptionAb::UpdatePerceived(bool targetOnly) {
  perceived.clear();
  EntityList* list = owner ? owner->GetList() : nullptr;
  if (!list) return;
  for (int id : list->ActiveIDs()) {
    CEntity* e = list->GetByID(id);
    if (!e || e == owner || !e->IsEnabled()) continue;
    if (targetOnly && target && e != target) continue;
    D3DXVECTOR3 at(0, 0, 0);
    if (CanPerceive(e, &at)) perceived.push_back({e, at});
  }
}

// The pointer leads into the perceived vector, so it must not be kept past the next
// UpdatePerceived, which clears it.
const PerceivedEntity* CPerceptionAb::FindPerceived(const CEntity* entity) const {
  for (const PerceivedEntity& p : perceived)
    if (p.entity == entity) return &p;
  return nullptr;
}

// Only records the target with its ID and player flag; the view volume turns to it at the next
// UpdateViewFrustum. Null clears all three.
void CPerceptionAb::SetTarget(CEntity* entity) {
  target = entity;
  EntityList* list = owner ? owner->GetList() : nullptr;
  targetID = entity ? entity->GetID() : -1;
  targetIsPlayer = entity && list && list->GetPlayer() == entity;
}
