/*
 * Plays an entity's mapped animations, fires the commands attached to their frames and turns root
 * motion into movement and turning. A mapping loaded from XML supplies the entries, and a blender
 * created on demand advances the tracks and poses the instance. The record m_owner carries the
 * entity's person, weapon, target and current entry to both, so it is refreshed before frame
 * commands run and before the blender advances. Requests by person ID are only stored, and Update
 * starts them. The angle helpers at the top serve the facing and turning methods at the end.
 */
#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/MoverAb.h"

#include <cmath>
#include <cstring>

#include "entity/abilities/InventoryAb.h"
#include "entity/abilities/PerceptionAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/control/EntityList.h"
#include "entity/helpers/AnimationHelper.h"
#include "entity/control/GameMgr.h"
#include "core/ConsoleVars.h"
#include "core/DebugQueues.h"
#include "base/files/XmlTree.h"
#include "persons/animation/AnimCmd.h"
#include "persons/animation/AnimationMapping.h"
#include "persons/PersonTable.h"
#include "persons/animation/SkeletonAnimator.h"

namespace {
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kInvTwoPi = 0.15915494f;
constexpr float kDegToRad = 0.017453292f;

// Removes whole turns: the result lies in (-2 pi, 2 pi).
float ReduceTurns(float x) {
  const float k = std::trunc(x * kInvTwoPi);
  return std::fabs(k) >= 1.0f ? x - k * kTwoPi : x;
}
}  // namespace

// Gives the shorter way round from a to b: the return value is the direction, 1 or -1, and the
// optional difference is the signed angle. Equal angles answer -1 with a difference of 0, so the
// return value alone cannot tell that the target is reached.
float AngleDifference(float a, float b, float* difference) {
  a = ReduceTurns(a);
  b = ReduceTurns(b);
  const float e = ReduceTurns(b - a);
  const float dir = e > 0.0f ? 1.0f : -1.0f;
  if (difference) {
    // More than half a turn forwards is shorter backwards. From 0.1 to 6.2, e is 6.1, so the
    // difference becomes -(6.283 - 6.1), about -0.183, and the direction flips to -1.
    if (e > kPi) {
      *difference = -std::fabs(kTwoPi - e);
      return -dir;
    }
    if (e < -kPi) {
      *difference = std::fabs(e + kTwoPi);
      return -dir;
    }
    *difference = e;
    return dir;
  }
  return std::fabs(e) > kPi ? -dir : dir;
}

void NormalizeAngle(float& angle) {
  angle = ReduceTurns(angle);
  // The reduction keeps the sign, so a negative angle needs one more turn: -1.0 becomes about
  // 5.283.
  if (angle < 0.0f) angle += kTwoPi;
}

void MatrixFromYawPitchRoll(D3DXMATRIX& out, const D3DXVECTOR3& v) { D3DXMatrixRotationYawPitchRoll(&out, v.y, v.x, v.z); }

std::string EntityTypeName(const std::string& modelFile) {
  std::string path, name;
  MakeEntityDescriptionPath(modelFile, std::string(), path, name);
  return name;
}

std::string EntityDescriptionFile(const std::string& modelFile) {
  std::string path, name;
  MakeEntityDescriptionPath(modelFile, std::string(), path, name);
  return path;
}

CAnimationAb::CAnimationAb() { name = "CAnimationAb"; }

// The mapping first, then the player.
CAnimationAb::~CAnimationAb() {
  m_mapping.reset();
  m_blender.reset();
}

// Refreshes what the mapping, blender and frame commands read through m_owner. The mapping and
// animator are held there as plain pointers, so they have to be taken again after either may have
// changed.
void CAnimationAb::SyncOwner() {
  m_owner.FollowPerson();
  m_owner.playing = m_current;
  m_owner.mapping = m_mapping.get();
  m_owner.animator = m_blender ? m_blender->Current() : nullptr;
  const EntityList* list = owner ? owner->GetList() : nullptr;
  const CEntity* player = list ? list->GetPlayer() : nullptr;
  m_owner.hasPlayer = player != nullptr;
  if (player)
    for (int i = 0; i < 3; ++i) m_owner.playerPosition[i] = player->GetPosition()[i];
  SyncFireItem();
  SyncTarget();
}

void CAnimationAb::SyncFireItem() {
  auto* inventory = owner ? owner->Ability<CInventoryAb>(kInventorySlot) : nullptr;
  InventoryItem* item = inventory ? inventory->GetCurrentItem() : nullptr;
  if (!item) {
    // A null currentItem is the mark for no weapon; m_fireItem keeps its earlier values and must
    // not be read then.
    m_owner.currentItem = nullptr;
    return;
  }
  // The flash model comes from the item table, which loads it on first
  // lookup, when the held copy has none yet.
  if (item->fxModel == -1 && !item->fxPath.empty())
    if (const InventoryItem* known = GetInventoryManager().FindItem(item->name)) item->fxModel = known->fxModel;
  m_fireItem.fireBone = item->meshDummy;
  std::memcpy(m_fireItem.muzzle, &item->fxMatrix.m[0][0], sizeof m_fireItem.muzzle);
  m_fireItem.pellets = item->bulletsInShoot;
  m_fireItem.spread = item->accuracy;
  m_fireItem.damage = float(item->damage);
  m_fireItem.flashModel = item->fxModel;
  m_fireItem.flashScale = item->fxScale;
  m_fireItem.shotPhrase = item->shootSound;
  m_owner.currentItem = &m_fireItem;
}

void CAnimationAb::SyncTarget() {
  const auto* perception = owner ? owner->Ability<CPerceptionAb>(kPerceptionSlot) : nullptr;
  const CEntity* target = perception ? perception->GetTarget() : nullptr;
  // Without a target only the flags are cleared. The two position arrays keep their last values,
  // so hasTarget has to be checked before they are used.
  m_owner.hasTarget = target != nullptr;
  if (!target) {
    m_owner.targetIsPlayer = false;
    return;
  }
  m_owner.targetIsPlayer = target->IsPlayer();
  const D3DXVECTOR3& at = target->GetPosition();
  // Where the perception saw it this step; its place when it was not seen.
  const PerceivedEntity* seen = perception->FindPerceived(target);
  const D3DXVECTOR3& point = seen ? seen->point : at;
  for (int i = 0; i < 3; ++i) {
    m_owner.targetPosition[i] = at[i];
    m_owner.perceivedTargetPoint[i] = point[i];
  }
}

void CAnimationAb::SetOwner(CEntity* entity) {
  owner = entity;
  // A null entity gives person -1 and isPlayer false, while the type name and description file
  // stay as they were.
  m_owner.person = entity ? entity->GetID() : -1;
  m_owner.isPlayer = entity && entity->IsPlayer();
  if (entity) {
    m_owner.typeName = entity->GetName();
    m_owner.descriptionFile = entity->GetDescriptionPath();
  }
  m_owner.FollowPerson();
}

void CAnimationAb::Init() {
  if (!m_blender) MakeBlender();
}

void CAnimationAb::MakeBlender() {
  // The blender keeps the address of m_owner and the chooser below captures this, so the ability
  // must stay at one address while the blender lives.
  m_blender = std::make_unique<BasicBlender>(&m_owner);
  // With nothing playing the player plays the stay animation the animation
  // helper picks for the entity.
  m_blender->SetStayChooser([this]() -> const AnimationMappingEntry* {
    const CAnimationHelper* helper = GetAnimationHelper();
    return helper ? helper->GetStayAnimation(GetOwner()) : nullptr;
  });
}

void CAnimationAb::LoadFromXml(const XmlNode* node) {
  const XmlNode* section = node ? node->FindChild("AnimationAb") : nullptr;
  const XmlNode* mapping = section ? section->FindChild("mapping") : nullptr;
  // A node without the section or its mapping leaves the present mapping and current entry in use.
  if (!mapping) return;
  // The current entry may belong to the mapping about to be destroyed, so both pointers to it are
  // cleared before the replacement.
  m_current = nullptr;
  m_owner.playing = nullptr;
  m_mapping = std::make_unique<AnimationMapping>(mapping, &m_owner);
  m_owner.mapping = m_mapping.get();
}

void CAnimationAb::PlayAnimation(const AnimationMappingEntry* entry) {
  if (!entry) return;
  m_current = entry;
  m_owner.playing = entry;
  // The entry passed in is const and may come from elsewhere, so the cooldown is started on the
  // entry of the same name in this mapping. A name it does not hold starts no cooldown, but the
  // entry is still played.
  if (AnimationMappingEntry* e = m_mapping ? m_mapping->FindByName(entry->name) : nullptr) e->coolDown.Start(e->coolDownTime);
  if (!m_blender) Init();
  m_owner.FollowPerson();
  m_blender->Play(entry);
}

bool CAnimationAb::PlayAnimation(const std::string& entryName) {
  const AnimationMappingEntry* entry = m_mapping ? m_mapping->FindByName(entryName) : nullptr;
  if (!entry) return false;
  PlayAnimation(entry);
  return true;
}

namespace {
// The entries below `node` in document order; the number counts down to the
// one wanted.
const XmlNode* NumberedEntry(const XmlNode* node, int& number) {
  // An element with a name counts as an entry and is not searched further; one without is a group
  // and is descended into. The number is shared by reference across the recursion, so counting
  // carries on from group to group. With 2 and a group holding a and b followed by c, a lowers it
  // to 1, b to 0, and c is returned.
  for (int i = 0; i < node->GetChildCount(); ++i) {
    const XmlNode* child = node->GetChild(i);
    if (!child->FindAttribute("name")) {
      if (const XmlNode* found = NumberedEntry(child, number)) return found;
    } else if (number-- == 0) {
      return child;
    }
  }
  return nullptr;
}
}  // namespace

bool CAnimationAb::PlayAnimationNumber(int number) {
  if (!m_mapping || number < 0 || !m_mapping->Element()) return false;
  const XmlNode* element = NumberedEntry(m_mapping->Element(), number);
  const AnimationMappingEntry* entry = element ? m_mapping->FindEntry(element) : nullptr;
  if (!entry) return false;
  PlayAnimation(entry);
  return true;
}

const AnimationMappingEntry* CAnimationAb::FindGroupEntry(const char* group) const {
  const XmlNode* root = m_mapping ? m_mapping->Element() : nullptr;
  const XmlNode* node = root ? root->FindChild(group) : nullptr;
  if (!node) return nullptr;
  // The counter is passed by reference, so it needs a variable; 0 selects the first named entry
  // below the group, however deeply nested.
  int first = 0;
  const XmlNode* element = NumberedEntry(node, first);
  return element ? m_mapping->FindEntry(element) : nullptr;
}

void CAnimationAb::RestoreTracks() {
  if (!m_mapping || !m_blender) return;
  SyncOwner();
  m_blender->Restore();
  if (const SkeletonAnimator* track = m_blender->Current()) {
    // The restored track knows its clip only by name, so the entry is looked up again in the
    // present mapping. A name not found there leaves no current entry, and Update then runs no
    // commands.
    m_current = m_mapping->FindByName(track->clipName);
    m_owner.playing = m_current;
  }
}

bool CAnimationAb::IsAnimationFinished() {
  const SkeletonAnimator* track = m_blender ? m_blender->Current() : nullptr;
  // No track answers false, the same as one still running.
  return track && track->finished;
}

void CAnimationAb::CancelBlend() {
  if (m_blender) m_blender->DropBlendTrack();
}

void CAnimationAb::Update() {
  // Taking the number and putting back -1 in one exchange makes a request play once. This comes
  // before the active check, so an inactive ability still starts it.
  const int requested = m_requested.exchange(-1);
  if (requested >= 0) PlayAnimationNumber(requested);
  if (!active || !m_current || !m_current->commands || !m_blender) return;
  const SkeletonAnimator* snapshot = m_blender->Front();
  if (!snapshot) return;
  SyncOwner();
  m_current->commands->owner = &m_owner;
  const float cur = snapshot->currentFrame, prev = snapshot->previousFrame;
  const float end = float(snapshot->end);
  // A looping track re-enters at loopTo when that is set, otherwise at its start frame.
  const float start = float(snapshot->loopTo != -1 ? snapshot->loopTo : snapshot->start);
  // A frame that has not moved runs nothing; otherwise the else branch below would take it for a
  // wrap and run the commands again.
  if (std::fabs(cur - prev) <= 2.3841858e-7f) return;
  if (cur > prev) {
    m_current->commands->Run(prev, cur);
  } else {
    // The frame went backwards, so the track wrapped and the range is run in two parts. With prev
    // 28, end 30, loopTo 10 and cur 12, commands run for 28 to 30 and then for 10 to 12.
    m_current->commands->Run(prev, end);
    m_current->commands->Run(start, cur);
  }
}

void CAnimationAb::PostStep() {
  // A player with a mapping is animated like any person (its orders walk and
  // act through it); without one the player has no animation ability.
  if (!m_mapping || !m_blender || !owner || !owner->IsEnabled()) return;
  SyncOwner();
  m_blender->Update();
  m_blender->ApplyToInstance();
}

void CAnimationAb::ApplyRootMotion() {
  if (!owner) return;
  if (cv::aidebug) {
    const D3DXMATRIX& w = owner->GetWorldMatrix();
    const D3DXVECTOR3 from(w._41, w._42 + 80.0f, w._43);
    const D3DXVECTOR3 to(from.x + 50.0f * w._11, from.y + 50.0f * w._12, from.z + 50.0f * w._13);
    DrawVector2Point(from, to, 0xFFFFFFFFu);
  }
  SkeletonAnimator* track = m_blender ? m_blender->Current() : nullptr;
  if (!track) return;
  D3DXMATRIX rotation;
  // The displacement is relative to the entity, so it is turned into world directions by the yaw
  // held before this step's root turn is added.
  D3DXMatrixRotationY(&rotation, owner->GetYaw());
  D3DXVECTOR3 v;
  D3DXVec3TransformCoord(&v, &track->rootDisplacement, &rotation);
  // The pending displacement starts afresh on each call that has a track; what was left from
  // before is dropped, not carried over.
  m_pendingRoot = D3DXVECTOR3(0, 0, 0);
  AddPendingRootDisplacement(v);
  float yaw = track->rootTurn + owner->GetYaw();
  NormalizeAngle(yaw);
  owner->SetYaw(yaw);
  // Clearing the track's values marks them as used, so a second call before the blender advances
  // does not move or turn the entity twice.
  track->rootDisplacement = D3DXVECTOR3(0, 0, 0);
  track->rootTurn = 0.0f;
}

void CAnimationAb::AddPendingRootDisplacement(const D3DXVECTOR3& v) {
  if (!owner) return;
  // A mover takes the root motion through the physics world; a mover
  // without a controller (no physics) leaves it to the entity directly.
  const CAbility* moverSlot = owner->GetAbility(kMoverSlot);
  const auto* mover = dynamic_cast<const CMoverAb*>(moverSlot);
  // The displacement is held back when the slot has an ability, unless that is a CMoverAb without
  // a controller. An empty slot also moves the entity at once.
  if (moverSlot && (!mover || mover->controller))
    m_pendingRoot += v;
  else
    owner->SetPosition(owner->GetPosition() + v);
}

void CAnimationAb::SetFacing(float heading) {
  // Headings are measured from +Z towards +X, while an entity with yaw 0 faces +X, hence the
  // quarter turn. A point straight along +X has heading pi/2 and gives yaw 0.
  if (owner) owner->SetYaw(heading - kHalfPi);
}

void CAnimationAb::FacePoint(const D3DXVECTOR3& point) {
  if (!owner) return;
  const D3DXVECTOR3& p = owner->GetPosition();
  owner->SetYaw(std::atan2(point.x - p.x, point.z - p.z) - kHalfPi);
}

float CAnimationAb::GetTurnToPoint(const D3DXVECTOR3& point, float* difference) const {
  // Without an owner the answer is -1, which is also a valid direction, and the difference is left
  // unwritten.
  if (!owner) return -1.0f;
  const D3DXVECTOR3& p = owner->GetPosition();
  return AngleDifference(owner->GetYaw() + kHalfPi, std::atan2(point.x - p.x, point.z - p.z), difference);
}

void CAnimationAb::TurnTowards(float target, float rate) {
  if (!owner) return;
  NormalizeAngle(target);
  const float h = owner->GetYaw() + kHalfPi;
  const float dir = AngleDifference(h, target, nullptr);
  const float h2 = h + dir * rate * GetStepTime()->step * kDegToRad;
  // If the direction flips after the step, the target was reached or passed, and the heading snaps
  // to it. From 1.00 towards 1.05 with a step of 0.1, h2 is 1.10, the directions 1 and -1 add up
  // to 0, and the heading becomes 1.05. This also holds an entity already on target, where the
  // direction is -1 and the step would otherwise move it off.
  const float heading = std::fabs(AngleDifference(h2, target, nullptr) + dir) <= 1.1920929e-7f ? target : h2;
  float yaw = heading - kHalfPi;
  NormalizeAngle(yaw);
  owner->SetYaw(yaw);
}

void CAnimationAb::TurnTowardsPoint(const D3DXVECTOR3& point, float rate) {
  if (!owner) return;
  const D3DXVECTOR3& p = owner->GetPosition();
  TurnTowards(std::atan2(point.x - p.x, point.z - p.z), rate);
}

CAnimationAb* GetPersonAnimationAbility(int person) {
  const EntityList* list = game()->m_pEM;
  CEntity* entity = list ? list->GetByID(person) : nullptr;
  return entity ? entity->Ability<CAnimationAb>(kAnimationSlot) : nullptr;
}

bool RequestPersonAnimation(int person, int number) {
  CAnimationAb* ability = number >= 0 ? GetPersonAnimationAbility(person) : nullptr;
  if (!ability) return false;
  // Only stores the number for Update. True means the person has an animation ability, not that an
  // entry with this number exists.
  ability->RequestAnimationNumber(number);
  return true;
}
