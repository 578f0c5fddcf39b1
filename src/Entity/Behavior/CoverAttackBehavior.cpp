/*
 * Attacks from a cover marker until an attack marked as an exit hands the fight over to a battle.
 * Whenever the state is NOTHING, Update asks ChooseAction for the next step; ALIGN sets atCover
 * and returns to NOTHING, so stays and attacks repeat around it. One "attack" sector table, placed
 * at the marker, decides which targets can be reached, which animation plays and which heading to
 * line up with. The marker stays occupied from construction to destruction. Both marker searches
 * run through NearestFreeCover and differ only in the test they pass.
 */
#include "Entity/Behavior/CoverAttackBehavior.h"

#include <cmath>
#include <memory>
#include <string>

#include "Entity/Ability/AnimationAb.h"
#include "Entity/Ability/BehaviorAb.h"
#include "Entity/Ability/PerceptionAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Behavior/BehaviorRequests.h"
#include "Entity/Behavior/CoverBehavior.h"
#include "Entity/Behavior/LookAtBehavior.h"
#include "Entity/Behavior/MoveBehavior.h"
#include "Entity/Behavior/ToStayBehavior.h"
#include "Entity/Brain/AIObjectRegistry.h"
#include "Entity/Brain/EventQueue.h"
#include "Entity/Entity.h"
#include "Entity/EntitySaveArchive.h"
#include "Entity/Misc/AnimationHelper/AnimationHelper.h"
#include "Entity/Misc/AnimationHelper/SectorAI.h"
#include "LUA/Control/EntityList.h"
#include "core/ConsoleVars.h"
#include "persons/AnimationMapping.h"

namespace {
constexpr float kSearchRadius = 2000.0f;
constexpr float kTargetRange = 10000.0f;  // in the XZ plane
constexpr float kReachedCover = 100.0f;
constexpr float kCoverAttackTurnRate = 500.0f;  // degrees a second

// The caller owns the table: FindAttackAnimation and NearestFreeCover each put it in a unique_ptr.
SectorAI* ValidTable(CEntity* seeker, const std::string& kind) {
  const CAnimationHelper helper;
  return helper.CreateCoverAttackSectors(seeker, kind, "valid");
}

// The table is moved to the marker before it is asked. In a search one table serves all markers of
// a kind, so without the move the answer would belong to the marker tested before.
bool ValidReaches(CEntity* seeker, const AIObjCoverPoint& marker, SectorAI* table, const D3DXVECTOR3& target) {
  if (!table) return false;
  PlaceAtMarker(*table, marker);
  return table->ChooseAttackAnimation(seeker, target) != nullptr;
}

bool ValidExists(CEntity*, const AIObjCoverPoint&, SectorAI* table, const D3DXVECTOR3&) { return table != nullptr; }

// Height is left out: from (0, 0, 0) to (300, 900, 400) the distance is 500.
float DistanceXZ(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}
}  // namespace

AIObjCoverPoint* FindCoverAttackPoint(CEntity*, CEntity* seeker, const D3DXVECTOR3& point) {
  return NearestFreeCover(seeker, kSearchRadius, ValidTable, ValidReaches, point);
}

AIObjCoverPoint* FindCoverPoint(CEntity* entity, const D3DXVECTOR3& point) {
  return NearestFreeCover(entity, kSearchRadius, ValidTable, ValidExists, point);
}

CCoverAttackBehavior::CCoverAttackBehavior() {
  typeId = 14;
  className = "CCoverAttackBehavior";
}

// The marker is taken here and not in Start, so another search already skips it while this
// behaviour waits to run. A null marker leaves a behaviour that Update ends at once.
CCoverAttackBehavior::CCoverAttackBehavior(AIObjCoverPoint* marker) : CCoverAttackBehavior() {
  if (!marker) return;
  coverPoint = marker->position;
  coverMarker = marker;
  coverMarkerId = marker->id;
  marker->occupied = 1;
}

CCoverAttackBehavior::~CCoverAttackBehavior() {
  delete move;
  delete toStay;
  delete sectors;
  // Also when it never ran: a request the running cover attack absorbed
  // (deleted) must not keep its marker taken.
  ReleaseCoverMarker(coverMarker, coverMarkerId);
}

// Only the state is reset. atCover is kept, so an owner already in place goes on to attack without
// a second walk.
void CCoverAttackBehavior::Start() {
  DropFoundCorpseBrain(owner);
  state = NOTHING;
}

// Saves carry the id and the player flag in place of the pointer, so they are brought up to date
// at every update. A null target leaves the old id standing; whoever drops a target must clear the
// id too.
void CCoverAttackBehavior::RefreshTarget() {
  if (!target) return;
  targetId = target->GetID();
  targetIsPlayer = target->IsPlayer() ? 1 : 0;
}

// The table is built once and kept until destruction. When none can be made, sectors stays null
// and the next call tries again.
void CCoverAttackBehavior::EnsureAttackSectors() {
  if (sectors || !coverMarker) return;
  const CAnimationHelper helper;
  sectors = helper.CreateCoverAttackSectors(owner, coverMarker->name, "attack");
  if (sectors) PlaceAtMarker(*sectors, *coverMarker);
}

// After an exit attack was chosen the answer is true for any point. Otherwise it needs the attack
// table, which this method does not build, so it is false before the first Update or Reattach has
// made one.
bool CCoverAttackBehavior::CanAttack(const D3DXVECTOR3& point) {
  if (!coverMarker) return false;
  if (exit) return true;
  return sectors && sectors->ChooseAttackAnimation(owner, point) != nullptr;
}

// Works on a temporary "valid" table that is freed on return; the "attack" table in sectors is not
// touched.
bool CCoverAttackBehavior::FindAttackAnimation(const D3DXVECTOR3& point) {
  if (!coverMarker) return false;
  if (exit) return true;
  std::unique_ptr<SectorAI> table(ValidTable(owner, coverMarker->name));
  return ValidReaches(owner, *coverMarker, table.get(), point);
}

// The result is 0 to end, 1 to take the battle stance, 2 to walk to the cover or 5 to attack; the
// last three equal the State values they lead to. An owner not in battle gets 1 first, and once
// battle is set the next call gives 2, or 5 when atCover is set.
int CCoverAttackBehavior::ChooseAction() {
  const CRpgAb* rpg = owner->Ability<CRpgAb>(kRpgSlot);
  if (!rpg) return 0;
  if (!rpg->battle) return 1;
  EnsureAttackSectors();
  if (!sectors) return 0;
  return atCover ? 5 : 2;
}

// Returns the first match in list order, not the nearest one. The cheap tests come before the
// search for an animation.
CEntity* CCoverAttackBehavior::FindTarget() {
  const EntityList* list = owner->GetList();
  if (!list || !sectors) return nullptr;
  for (int id : list->ActiveIDs()) {
    CEntity* e = list->GetByID(id);
    if (!e || !e->IsEnabled() || e == owner || e->hostilityGroup == owner->hostilityGroup) continue;
    if (DistanceXZ(e->GetPosition(), owner->GetPosition()) > kTargetRange) continue;
    if (sectors->ChooseAttackAnimation(owner, e->GetPosition())) return e;
  }
  return nullptr;
}

void CCoverAttackBehavior::StartStay() {
  const CAnimationHelper helper;
  const AnimationMappingEntry* stay =
      coverMarker ? helper.GetCoverAttackStayAnimation(owner, coverMarker->name) : nullptr;
  if (CAnimationAb* animation = owner->Ability<CAnimationAb>(kAnimationSlot))
    if (stay) animation->PlayAnimation(stay);
  state = STAY;
}

// With no target in reach, or no table, this turns into a stay, so callers need not check first.
void CCoverAttackBehavior::StartAttack() {
  if (!target) target = FindTarget();
  if (!target || !sectors) {
    StartStay();
    return;
  }
  RefreshTarget();
  const AnimationMappingEntry* attack = sectors->ChooseAttackAnimation(owner, target->GetPosition());
  // Set anew for each attack and read when its animation ends; without an attack it is 0, so an
  // earlier exit does not linger.
  exit = attack && attack->exit ? 1 : 0;
  if (CAnimationAb* animation = owner->Ability<CAnimationAb>(kAnimationSlot))
    if (attack) animation->PlayAnimation(attack);
  state = ATTACK;
}

void CCoverAttackBehavior::StartToStay() {
  delete toStay;
  toStay = new CToStayBehavior(true);
  toStay->Attach(owner);
  toStay->Start();
  state = TO_STAY;
}

void CCoverAttackBehavior::StartMove() {
  delete move;
  move = new CMoveBehavior(sectors ? sectors->origin : coverPoint, std::string());
  move->Attach(owner);
  move->Start();
  state = MOVE;
}

bool CCoverAttackBehavior::Update() {
  if (!owner || !owner->GetPersRecord()) return true;
  // Without a marker (made by name, or lost in a load) there is no cover to
  // hold or walk to: the behaviour ends at once.
  if (!coverMarker) return true;
  // Cleared at every update; the handover to the battle below sets it again.
  if (auto* perception = owner->Ability<CPerceptionAb>(kPerceptionSlot)) perception->SetTarget(nullptr);
  RefreshTarget();
  EnsureAttackSectors();
  if (state != ATTACK && !target) {
    if (CEntity* found = FindTarget()) {
      target = found;
      StartAttack();
    }
  }
  // The chosen step also gets its first update in this same call, through the switch below.
  if (state == NOTHING) {
    switch (ChooseAction()) {
      case 0:
        return true;
      case 1:
        StartToStay();
        break;
      case 2:
        StartMove();
        break;
      case 5:
        StartAttack();
        break;
      default:
        break;
    }
  }
  switch (state) {
    case TO_STAY:
      if (toStay && toStay->Update()) state = NOTHING;
      break;
    case MOVE:
      if (move && move->Update()) {
        const D3DXVECTOR3 d = coverPoint - owner->GetPosition();
        // A walk can end short of its goal: at 150 units the behaviour ends, at 80 ALIGN covers
        // the rest.
        if (D3DXVec3Length(&d) > kReachedCover) return true;
        state = ALIGN;
      }
      break;
    case ALIGN:
      if (!sectors || AlignOnMark(owner, coverPoint, sectors->heading, kCoverAttackTurnRate)) {
        // Must be set before the next decision, or ChooseAction would answer 2 and send the owner
        // walking again.
        atCover = 1;
        state = NOTHING;
      }
      break;
    case STAY:
      if (CEntity* found = FindTarget()) {
        target = found;
        StartAttack();
      } else if (AnimationStepOrDone()) {
        state = ALIGN;
      }
      break;
    case ATTACK:
      if (AnimationStepOrDone()) {
        auto* behaviors = owner->Ability<CBehaviorAb>(kBehaviorSlot);
        if (behaviors && exit && target) {
          // Perception lost its target at the top of this update, so it gets it back before the
          // battle takes over.
          if (auto* perception = owner->Ability<CPerceptionAb>(kPerceptionSlot)) perception->SetTarget(target);
          BehaviorRequest battle;
          battle.target = target;
          if (CBehavior* b = MakeRequestedBehavior("Battle", battle)) behaviors->SetBehavior(b);
          return true;
        }
        target = nullptr;
        // RefreshTarget does nothing for a null target, so the id is cleared by hand; otherwise a
        // save made now would bring the old target back.
        targetId = -1;
        state = ALIGN;
      }
      break;
    default:
      break;
  }
  if (cv::edebug && sectors) sectors->DrawSectors();
  return false;
}

// Every question is consumed, but only question 1 is marked as answered. On suffering, the owner
// switches to a battle against the player; the event is not asked who caused it.
bool CCoverAttackBehavior::HandleEvent(CEvent& event) {
  if (event.type == kEventQuestion) {
    auto& question = static_cast<CQuestionEvent&>(event);
    if (question.record.question == 1) question.record.answered = 1;
    return true;
  }
  if (event.type != kEventSuffer || !owner) return false;
  auto* behaviors = owner->Ability<CBehaviorAb>(kBehaviorSlot);
  const EntityList* list = owner->GetList();
  if (!behaviors) return false;
  BehaviorRequest battle;
  battle.target = list ? list->GetPlayer() : nullptr;
  CBehavior* b = MakeRequestedBehavior("Battle", battle);
  if (!b) return false;
  // The ability keeps this behaviour alive until the running handler has
  // returned; nothing of it is touched after the replacement.
  behaviors->SetBehaviorInstant(b);
  // The same event goes on to the replacement, so that the battle also reacts to the harm that
  // started it.
  CBehavior* now = behaviors->GetCurrent() ? behaviors->GetCurrent() : behaviors->GetDefault();
  return now ? now->HandleEvent(event) : false;
}

void CCoverAttackBehavior::Reattach(CEntity* entity) {
  owner = entity;
  target = targetId != -1 ? FindReferencedEntity(entity, targetId, targetIsPlayer != 0) : nullptr;
  // The marker has to be found before EnsureAttackSectors, which needs its name and place. If it
  // is gone, the id becomes -1 and the next Update ends the behaviour.
  coverMarker = RetakeCoverMarker(coverMarkerId);
  if (toStay) toStay->Reattach(entity);
  if (move) move->Reattach(entity);
  EnsureAttackSectors();
}

// The sector table is not saved; Reattach builds it again from the marker. One function reads and
// writes, so the order of the calls is the format.
void CCoverAttackBehavior::Serialize(EntityArchive& ar) {
  CBehavior::Serialize(ar);
  ar.Vec(coverPoint);
  ar.Bool(atCover);
  ar.Bool(exit);
  ar.Index(targetId);
  ar.Bool(targetIsPlayer);
  ar.Index(coverMarkerId);
  ar.UInt(state);
  if (ar.Loading() && state > ATTACK) ar.Refuse("a cover-attack state out of range");
  ar.OptionalBehavior(toStay);
  ar.OptionalBehavior(move);
}
