/*
 * Runs the owner's fight against one enemy as a state machine. Update first checks whether the
 * fight is over, refreshes the enemy's last known position while it is seen, picks a tactic when
 * the state is NOTHING, and then steps the current state. As a rule the Start methods set up a
 * sub-behaviour or animation and enter a state, and the Step methods return true when that state
 * is done, which usually leads back to NOTHING. HandleEvent can break in with a hit reaction or
 * critical damage. Ammunition lives on the character sheet, and one reserved waypoint is held in
 * attackNode.
 */
#include "Entity/Behavior/BattleBehavior.h"

#include <cmath>
#include <cstdlib>

#include "Entity/Ability/AnimationAb.h"
#include "Entity/Ability/MoverAb.h"
#include "Entity/Ability/PerceptionAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Behavior/AnimationBehavior.h"
#include "Entity/Behavior/BehaviorRequests.h"
#include "Entity/Behavior/DieBehavior.h"
#include "Entity/Behavior/MoveBehavior.h"
#include "Entity/Behavior/ToStayBehavior.h"
#include "Entity/Behavior/WanderBehavior.h"
#include "Entity/Brain/BrainRequests.h"
#include "Entity/Entity.h"
#include "Entity/EntitySaveArchive.h"
#include "Entity/EntityScriptApi.h"
#include "Entity/Misc/AnimationHelper/AnimationHelper.h"
#include "Entity/Misc/AnimationHelper/SectorAI.h"
#include "Entity/Misc/WaypointSearch.h"
#include "Entity/Misc/WebAnalizer.h"
#include "LUA/Control/EntityList.h"
#include "LUA/LogMgr.h"
#include "PhysX/Raycasts.h"
#include "core/ConsoleVars.h"
#include "core/MathUtilRandom.h"
#include "core/StepTime.h"
#include "game/Projectiles.h"
#include "persons/AnimationMapping.h"
#include "persons/PersonTable.h"
#include "render/CameraState.h"
#include "sound/AlarmMusic.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr int kAmmoFull = 30;
// Parameters of the character sheet by number.
constexpr int kParamAmmo = 8;
constexpr int kParamCoverDistance = 74;
constexpr int kParamEnemySpotedDistance = 75;
constexpr int kParamWebRange = 97;
constexpr int kParamAttackTime = 108;
constexpr int kParamMoveTimer = 109;
constexpr int kParamBlockProb = 112;
constexpr int kParamCloseUnit = 114;
// The line of fire is tested against this collision group only.
constexpr uint32_t kFireLineGroups = 1u << 22;

// DebugDisplay indexes this directly by state number, so the order must follow the state
// enumeration; an empty text is a state shown without a suffix.
const char* const kStateLabels[] = {" : NOTHING", " : FIRE",    "",           " : TOBT", " : MOVE", " : RELOAD",
                                    " : COVER_POINT", " : WANDER", " : SUFFER", "",        ""};

CRpgAb* Rpg(const CEntity* e) { return e ? e->Ability<CRpgAb>(kRpgSlot) : nullptr; }
CAnimationAb* Animation(const CEntity* e) { return e ? e->Ability<CAnimationAb>(kAnimationSlot) : nullptr; }
CPerceptionAb* Perception(const CEntity* e) { return e ? e->Ability<CPerceptionAb>(kPerceptionSlot) : nullptr; }

// Replaces the sub-behaviour in a field by a new one attached to the owner
// and started.
template <class T>
void Make(T*& field, T* made, CEntity* owner) {
  // The old object is freed first, so the new one must never be the one the field already holds.
  delete field;
  field = made;
  made->Attach(owner);
  made->Start();
}

// The entity's heading towards the point (the owner's facing + pi/2 frame).
float HeadingTo(const D3DXVECTOR3& from, const D3DXVECTOR3& to) { return std::atan2(to.x - from.x, to.z - from.z); }

void PlayEntry(CEntity* owner, const AnimationMappingEntry* entry) {
  if (CAnimationAb* animation = Animation(owner)) animation->PlayAnimation(entry);
}

// Turns the owner towards the point at the current entry's "lookat" rate.
void TurnAtEntryRate(CEntity* owner, const D3DXVECTOR3& point) {
  CAnimationAb* animation = Animation(owner);
  if (animation && animation->CurrentEntry()) animation->TurnTowardsPoint(point, animation->CurrentEntry()->lookAt);
}

}  // namespace

CBattleBehavior::CBattleBehavior(CEntity* enemyEntity) {
  typeId = 6;
  className = "CBattleBehavior";
  const float now = GetStepTime()->now;
  delayTimer.autoCheck = true;
  delayTimer.autoRestart = true;
  // The random part lies in 0 up to but not including 1, so the duration runs from 3 to just under
  // 5; a remainder of 16384 gives 4.
  delayTimer.duration = 3.0f + 2.0f * (float(std::rand() % 32768) / 32768.0f);
  delayTimer.startTime = now;
  coverTimer.autoCheck = true;
  coverTimer.duration = 10.0f;
  coverTimer.startTime = now;
  SetEnemy(enemyEntity);
}

CBattleBehavior::~CBattleBehavior() {
  delete toStay;
  sectors.reset();
  delete move;
  delete cover;
  delete foundCover;
  delete wander;
  delete suffer;
  delete criticalDamage;
  // Without this the person would keep its target after the fight, and its reserved waypoint would
  // stay busy for others.
  if (owner) {
    if (CPerceptionAb* perception = Perception(owner)) perception->SetTarget(nullptr);
    if (PersonRecord* person = owner->GetPersRecord()) person->TargetPerson = -1;
    ReleaseAttackNode();
  }
}

void CBattleBehavior::SetEnemy(CEntity* entity) {
  enemy = entity;
  // The id and the player flag are what Reattach finds the enemy by after a load; all bits set
  // means no enemy. The last known position is taken directly, whether or not the owner sees the
  // enemy.
  enemyID = entity ? uint32_t(entity->GetID()) : 0xFFFFFFFFu;
  enemyIsPlayer = entity && entity->IsPlayer() ? 1 : 0;
  lastKnown = entity ? entity->GetPosition() : D3DXVECTOR3(0, 0, 0);
}

void CBattleBehavior::Start() {
  CRpgAb* rpg = Rpg(owner);
  if (rpg) rpg->SetParamInt(kParamAmmo, kAmmoFull);
  if (enemy) lastKnown = enemy->GetPosition();
  attackTimer.autoCheck = true;
  attackTimer.autoRestart = false;
  if (rpg) attackTimer.duration = rpg->Param(kParamAttackTime).floatValue;
  attackTimer.expired = false;
  attackTimer.startTime = GetStepTime()->now;
  ReleaseAttackNode();
  if (owner) ENGINE_LOG(2, "battle: entity %d fights entity %d", owner->GetID(), int32_t(enemyID));
}

void CBattleBehavior::Absorb(CBehavior* newer) {
  // Only the enemy is taken over; the current state, timers and sub-behaviours run on. The newer
  // behaviour is freed whatever its type.
  if (auto* battle = dynamic_cast<CBattleBehavior*>(newer)) SetEnemy(battle->enemy);
  delete newer;
}

void CBattleBehavior::ReleaseAttackNode() {
  if (attackNode == -1) return;
  // The index can come from a saved game, where only values below -1 are refused, so it is checked
  // against the present waypoints.
  if (size_t(attackNode) < Waypoints.nodes.size()) Waypoints.nodes[size_t(attackNode)].busyUntil = 0.0f;
  attackNode = -1;
}

SectorAI& CBattleBehavior::Sectors() {
  // Made on first use; code that reads the field directly must have gone through here or
  // AimSectors before.
  if (!sectors) {
    sectors.reset(new SectorAI());
    sectors->Init(owner);
  }
  return *sectors;
}

void CBattleBehavior::AimSectors() {
  SectorAI& s = Sectors();
  const D3DXVECTOR3& at = owner->GetPosition();
  s.origin = at;
  // Subtracting pi/2 turns a world heading into the yaw frame. An enemy straight along +x has
  // heading pi/2 and gives 0; one along +z gives -pi/2.
  s.heading = HeadingTo(at, enemy ? enemy->GetPosition() : lastKnown) - kHalfPi;
}

bool CBattleBehavior::HasPerception() const { return Perception(owner) != nullptr; }

bool CBattleBehavior::Perceives() const {
  const CPerceptionAb* perception = Perception(owner);
  // An owner without perception gets false here, so callers that want it to count as seeing the
  // enemy test HasPerception first.
  return perception && enemy && perception->FindPerceived(enemy) != nullptr;
}

void CBattleBehavior::Say(const char* phrase) const { PostOwnerPhrase(owner, phrase); }

bool CBattleBehavior::NewPlayerShot() {
  // Using up the count makes each rise answer true once: with 4 remembered and a counter of 7 the
  // first call is true, and the next ones are false until 8. TryBlock and the hit reactions share
  // this memory, so a shot taken by one is gone for the other.
  if (ShotCounter <= lastPlayerShot) return false;
  lastPlayerShot = ShotCounter;
  return true;
}

int32_t CBattleBehavior::ChooseTactic() {
  CRpgAb* rpg = Rpg(owner);
  if (!rpg) return NOTHING;
  // The order is the priority: battle stance first, then ammunition, then cover, and otherwise a
  // move.
  if (!rpg->battle) return TOBT;
  // The test is for below zero, so starting from 30 it takes 31 attacks to get here.
  if (rpg->Param(kParamAmmo).intValue < 0) {
    // Refilled even when no reload animation exists; the choice then falls through to cover or a
    // move instead of getting stuck on reloading.
    rpg->SetParamInt(kParamAmmo, kAmmoFull);
    const CAnimationHelper* helper = GetAnimationHelper();
    if (helper && helper->GetReloadAnimation(owner)) return RELOAD;
  }
  if (coverTimer.running) {
    if (coverTimer.autoCheck) coverTimer.Update();
    if (coverTimer.expired) {
      delete foundCover;
      // The sheet's distance is scaled by 100 to world units, so 15 searches within 1500. The
      // result is kept in foundCover for StartCover to take over.
      foundCover = MakeBattleCover(owner, enemy, rpg->Param(kParamCoverDistance).floatValue * 100.0f);
      if (foundCover) return COVER_POINT;
    }
  }
  return MOVE;
}

bool CBattleBehavior::Update() {
  if (!owner || !owner->GetPersRecord()) return true;
  if (enemyIsPlayer && enemy) AlarmMusicManager::Instance()->StartRampUp();
  if (!enemy) {
    enemyID = 0xFFFFFFFFu;
    return true;
  }
  enemyID = uint32_t(enemy->GetID());
  enemyIsPlayer = enemy->IsPlayer() ? 1 : 0;
  // An attack already running may play on against a dead enemy; the fight ends at the first update
  // in any other state.
  if (const CRpgAb* enemyRpg = Rpg(enemy))
    if (enemyRpg->IsDead() && state != FIRE) return true;
  // A change of group during the fight makes the two allies and ends it.
  if (owner->hostilityGroup == enemy->hostilityGroup) return true;
  if (cv::pdebug) {
    // The search runs for its debug drawing; its result is not used.
    delete MakeBattleCover(owner, enemy, 15000.0f);
  }
  if (CPerceptionAb* perception = Perception(owner)) {
    if (state != WANDER) perception->SetTarget(enemy);
    if (perception->FindPerceived(enemy)) {
      lastKnown = enemy->GetPosition();
      lostSightCount = 0;
      if (CRpgAb* rpg = Rpg(owner)) {
        // Goes out on every update that sees the enemy. In HandleEvent, fighters of the same group
        // use it to refresh their last known position of an enemy they cannot see themselves.
        auto* spotted = new CEnemySpotedEvent();
        spotted->sender = owner->GetID();
        spotted->SetTarget(enemy->GetID(), rpg->Param(kParamEnemySpotedDistance).floatValue * 100.0f);
        GetEventQueue()->Post(spotted);
      }
    }
  }
  // The chosen state is also stepped below in this same update.
  if (state == NOTHING) {
    state = ChooseTactic();
    switch (state) {
      case TOBT:
        StartToStay();
        break;
      case MOVE: {
        const CRpgAb* rpg = Rpg(owner);
        // A close unit that sees its enemy attacks from where it stands; the others walk to an
        // attack point first, and wander if there is none.
        if (HasPerception() && rpg && rpg->Param(kParamCloseUnit).boolValue && Perceives()) {
          StartAttack();
        } else if (!StartMoveToAttackPoint()) {
          Say("LostTarget");
          StartWander();
        }
        break;
      }
      case RELOAD:
        if (CRpgAb* rpg = Rpg(owner)) rpg->SetParamInt(kParamAmmo, kAmmoFull);
        StartReload();
        break;
      case COVER_POINT:
        StartCover();
        break;
      default:
        break;
    }
  }
  switch (state) {
    // StartMoveToAttackPoint in the condition sets the state to MOVE itself, so NOTHING must not
    // be written over it.
    case FIRE:
      // After the run the choice runs again, unless the enemy is out of
      // sight and a walk to an attack point starts.
      if (StepFire() && !(HasPerception() && !Perceives() && StartMoveToAttackPoint())) state = NOTHING;
      break;
    case AIM:
      if (StepAim()) FireShot();
      break;
    case TOBT:
      if (StepToStay()) {
        // The weapon comes to hand with the stance.
        entityscript::SetBattleState(owner, true);
        sectors.reset(new SectorAI());
        sectors->Init(owner);
        state = NOTHING;
      }
      break;
    case MOVE:
      if (StepMove()) {
        // Set before the attack or wandering starts, because those set their own state. If neither
        // does, the next update chooses again.
        state = NOTHING;
        if (!HasPerception() || Perceives()) {
          attackTimer.autoCheck = true;
          attackTimer.autoRestart = false;
          if (const CRpgAb* rpg = Rpg(owner)) attackTimer.Start(rpg->Param(kParamAttackTime).floatValue);
          // The attack timer started just before bounds the series of attacks that StepFire
          // repeats.
          StartAttack();
        } else if (++lostSightCount >= 4) {
          Say("LostTarget");
          StartWander();
        }
      }
      break;
    case RELOAD:
      if (AnimationStepOrDone()) state = NOTHING;
      break;
    case COVER_POINT:
      if (!cover || cover->Update()) {
        // A missed cover starts the waiting time again before another one is searched for.
        if (CoverMissed(cover)) coverTimer.Restart();
        state = NOTHING;
        delete cover;
        cover = nullptr;
      }
      break;
    case WANDER:
      // Wandering that ends without finding the enemy ends the whole fight.
      if (StepWander()) return true;
      break;
    case SUFFER:
      if (StepSuffer()) {
        delete suffer;
        suffer = nullptr;
        state = NOTHING;
      }
      break;
    case BLOCK:
      if (StepBlock()) state = NOTHING;
      break;
    case CRITICAL_DAMAGE:
      // The finished object stays in its field until the next critical damage or the destructor
      // frees it.
      if (!criticalDamage || criticalDamage->Update()) state = NOTHING;
      break;
    default:
      break;
  }
  if (cv::edebug && sectors) sectors->DrawSectors();
  return false;
}

// Stance change.

void CBattleBehavior::StartToStay() {
  Say("EnemySpoted");
  Make(toStay, new CToStayBehavior(true), owner);
  state = TOBT;
}

bool CBattleBehavior::StepToStay() {
  // The Step methods use the enemy without a test, because Update has already returned when there
  // is none.
  if (CAnimationAb* animation = Animation(owner)) animation->TurnTowardsPoint(enemy->GetPosition(), 200.0f);
  return !toStay || toStay->Update();
}

// Aiming and firing.

void CBattleBehavior::StartAttack() {
  const D3DXVECTOR3& from = owner->GetPosition();
  const D3DXVECTOR3 to = enemy ? enemy->GetPosition() : lastKnown;
  D3DXVECTOR3 dir = to - from;
  const float distance = D3DXVec3Length(&dir);
  // Testing the distance first avoids dividing by zero; at equal positions the line counts as
  // free. If the line is blocked, the owner tries to walk to another point, and failing that may
  // switch to another target and chooses again.
  if (distance > 0.0f && RaycastAny(from, dir / distance, distance, kFireLineGroups, kRayAllShapes)) {
    if (StartMoveToAttackPoint()) return;
    CEntity* other = Sectors().ChooseTarget(owner);
    if (other && other != enemy) SetEnemy(other);
    state = NOTHING;
    return;
  }
  preFirePending = 0;
  const CAnimationHelper* helper = GetAnimationHelper();
  float angle = 0.0f;
  const AnimationMappingEntry* entry = helper ? helper->GetPreFireAnimation(owner, to, angle) : nullptr;
  if (CAnimationAb* animation = entry ? Animation(owner) : nullptr) {
    // The angle is in degrees and the factor is pi/180, so 90 turns the owner by about 1.5708
    // radians at once.
    owner->SetYaw(owner->GetYaw() + angle * 0.017453292f);
    PlayEntry(owner, entry);
    animation->LocaliseBlendFrom();
    // Tells StepAim to wait for this animation to end instead of turning until the enemy is in
    // line.
    preFirePending = 1;
  }
  state = AIM;
}

bool CBattleBehavior::StepAim() {
  // A block has already set the state to BLOCK; returning false keeps Update from firing over it.
  if (TryBlock()) return false;
  CAnimationAb* animation = Animation(owner);
  if (!animation) return true;
  if (preFirePending) {
    if (animation->IsAnimationFinished()) {
      preFirePending = 0;
      return true;
    }
    animation->ApplyRootMotion();
    return false;
  }
  const D3DXVECTOR3 to = enemy->GetPosition();
  animation->TurnTowardsPoint(to, 500.0f);
  float difference = 0.0f;
  AngleDifference(owner->GetYaw() + kHalfPi, HeadingTo(owner->GetPosition(), to), &difference);
  // Aimed means within 0.08726647 radians, which is 5 degrees to either side. The pi/2 added to
  // the yaw brings it into the frame of HeadingTo.
  return std::fabs(difference) < 0.08726647f;
}

void CBattleBehavior::FireShot() {
  if (attackNode != -1 && size_t(attackNode) < Waypoints.nodes.size()) {
    const float* p = Waypoints.nodes[size_t(attackNode)].position;
    const D3DXVECTOR3 offset = owner->GetPosition() - D3DXVECTOR3(p[0], p[1], p[2]);
    // Once the owner is more than 100 units away from its reserved waypoint, others may have it.
    if (D3DXVec3Length(&offset) > 100.0f) ReleaseAttackNode();
  }
  Sectors();
  if (Animation(owner)) {
    // Origin and heading are refreshed before choosing, since the owner may have moved or turned
    // since the last use.
    AimSectors();
    const AnimationMappingEntry* entry = sectors->ChooseAttackAnimation(owner, enemy->GetPosition());
    if (entry) {
      // One attack costs one unit however many shots its animation fires. It also gives the owner
      // a new try at blocking.
      if (CRpgAb* rpg = Rpg(owner)) rpg->SetParamInt(kParamAmmo, rpg->Param(kParamAmmo).intValue - 1);
      blockTried = false;
      ENGINE_LOG(2, "battle: entity %d attacks entity %d", owner->GetID(), enemy->GetID());
    } else {
      // With no fitting attack, the fallbacks are another target, then a walk to another point,
      // then a standing animation that is played out in FIRE like an attack.
      CEntity* other = sectors->ChooseTarget(owner);
      if (other && other != enemy) {
        SetEnemy(other);
        StartAttack();
        return;
      }
      if (StartMoveToAttackPoint()) return;
      const CAnimationHelper* helper = GetAnimationHelper();
      entry = helper ? helper->GetStayAnimation(owner) : nullptr;
    }
    if (entry) PlayEntry(owner, entry);
  }
  Say("AttackingEnemy");
  state = FIRE;
}

bool CBattleBehavior::StepFire() {
  CAnimationAb* animation = Animation(owner);
  if (!animation) return true;
  const AnimationMappingEntry* entry = animation->CurrentEntry();
  if (!entry) return false;
  animation->TurnTowardsPoint(enemy->GetPosition(), entry->lookAt);
  // An attack that aims with the spine sends its shots at the enemy's
  // chest (the player's head height less a little, another's middle).
  if (entry->spineLookAt) animation->AimPlayingAt(enemy->GetPosition() + D3DXVECTOR3(0, 120, 0));
  if (PersonRecord* person = owner->GetPersRecord()) person->TargetPerson = enemy->GetID();
  animation->ApplyRootMotion();
  if (!animation->IsAnimationFinished()) return false;
  // The timer is looked at only once the animation has ended, so an attack is never cut off. Until
  // it runs out the next attack starts directly, without going through ChooseTactic.
  if (attackTimer.running) {
    if (attackTimer.autoCheck) attackTimer.Update();
    if (attackTimer.expired) return true;
  }
  if (!HasPerception() || Perceives())
    StartAttack();
  else if (!StartMoveToAttackPoint())
    StartWander();
  return false;
}

// Block.

bool CBattleBehavior::TryBlock() {
  const D3DXVECTOR3& at = owner->GetPosition();
  const D3DXVECTOR3 from = enemy->GetPosition();
  const D3DXVECTOR3 offset = at - from;
  // A block needs the two within 200 units, the owner facing the enemy within 0.2617994 radians
  // (15 degrees) and the camera pointing at the owner within the same angle.
  if (D3DXVec3Length(&offset) > 200.0f) return false;
  CAnimationAb* animation = Animation(owner);
  if (!animation) return false;
  float facing = 0.0f;
  animation->GetTurnToPoint(from, &facing);
  if (std::fabs(facing) > 0.2617994f) return false;
  // The player looks at the owner: the camera's heading points from the
  // enemy towards it.
  const float camera = HeadingTo(D3DXVECTOR3(CameraState.eye), D3DXVECTOR3(CameraState.target));
  float looking = 0.0f;
  AngleDifference(camera, HeadingTo(from, at), &looking);
  if (std::fabs(looking) > 0.2617994f) return false;
  if (blockTried) return false;
  // Marked before the chance is drawn, so a failed draw uses up the try until the next attack.
  blockTried = true;
  const CRpgAb* rpg = Rpg(owner);
  // With a sheet value of 30, remainders 0 to 29 go on and 30 to 99 fail.
  if (!rpg || EngineRand() % 100 >= rpg->Param(kParamBlockProb).intValue) return false;
  // Asked after the draw, so a failed draw leaves the shot unused for the hit reactions.
  if (!NewPlayerShot()) return false;
  const CAnimationHelper* helper = GetAnimationHelper();
  const AnimationMappingEntry* block = helper ? helper->GetBlockAnimation(owner) : nullptr;
  if (!block) return false;
  animation->PlayAnimation(block);
  state = BLOCK;
  return true;
}

bool CBattleBehavior::StepBlock() {
  if (!Animation(owner)) return true;
  TurnAtEntryRate(owner, enemy->GetPosition());
  return AnimationStep();
}

// Walk to an attack point.

bool CBattleBehavior::StartMoveToAttackPoint() {
  // The old reservation must go before attackNode is overwritten, or that waypoint would stay
  // busy.
  ReleaseAttackNode();
  const CRpgAb* rpg = Rpg(owner);
  if (!rpg) return false;
  CWebAnalizerFilter_AttackPoint filter;
  filter.owner = owner;
  // The search aims at where the enemy was last known to be, not at its true position.
  filter.target = lastKnown;
  CWebAnalizer analyzer;
  analyzer.SetOwner(owner);
  analyzer.SetFilter(&filter);
  analyzer.Analize(owner->GetPosition(), rpg->Param(kParamWebRange).floatValue * 100.0f);
  // On failure the state is left as it was, so the caller has to pick a fallback; the former
  // waypoint is released all the same.
  if (!filter.chosen || filter.chosenIndex < 0) return false;
  const bool closeUnit = rpg->Param(kParamCloseUnit).boolValue;
  if (!closeUnit && filter.chosen->node >= 0) {
    attackNode = filter.chosen->node;
    // The time is long enough to last the fight, so in practice the waypoint is freed by
    // ReleaseAttackNode.
    BusyWayPoint(uint32_t(attackNode), 9999999.0f);
  }
  CPathTraking path;
  path.owner = owner;
  path.BuildFromAnalysis(&analyzer, filter.chosenIndex, true);
  auto* walk = new CMoveBehavior(path);
  // A close unit reserves no waypoint and hands its walk the enemy itself as target.
  if (closeUnit) walk->SetTargetEntity(enemy);
  Make(move, walk, owner);
  moveTimer.autoCheck = true;
  moveTimer.Start(rpg->Param(kParamMoveTimer).floatValue);
  state = MOVE;
  return true;
}

bool CBattleBehavior::StepMove() {
  if (moveTimer.running) {
    if (moveTimer.autoCheck) moveTimer.Update();
    // Once the move time is over, the walk stops early if an attack already fits from here. The
    // chosen animation serves only as a test; the real choice follows in FireShot.
    if (moveTimer.expired && (!HasPerception() || Perceives())) {
      AimSectors();
      if (sectors->ChooseAttackAnimation(owner, enemy->GetPosition())) return true;
    }
  }
  return !move || move->Update();
}

// Reload, cover, wander.

void CBattleBehavior::StartReload() {
  Say("NeedBackUp");
  const CAnimationHelper* helper = GetAnimationHelper();
  if (const AnimationMappingEntry* entry = helper ? helper->GetReloadAnimation(owner) : nullptr)
    PlayEntry(owner, entry);
  state = RELOAD;
}

void CBattleBehavior::StartCover() {
  ReleaseAttackNode();
  delete cover;
  // Ownership moves from foundCover to cover; clearing the former keeps the cover from being freed
  // twice.
  cover = foundCover;
  foundCover = nullptr;
  if (cover) {
    cover->Attach(owner);
    cover->Start();
  }
  state = COVER_POINT;
}

void CBattleBehavior::StartWander() {
  Make(wander, new CWanderBehavior(lastKnown), owner);
  state = WANDER;
}

bool CBattleBehavior::StepWander() {
  // Seeing the enemy again goes back to choosing a tactic, and false keeps the fight alive.
  if (HasPerception() && Perceives()) {
    state = NOTHING;
    return false;
  }
  return !wander || wander->Update();
}

// Reactions to hits.

void CBattleBehavior::StartSuffer(CEntity* attacker, const CSufferEvent& event) {
  // When the attacker is unknown, the player stands in for it.
  if (!attacker && owner->GetList()) attacker = owner->GetList()->GetPlayer();
  // A further hit while suffering is merged into the running reaction, which takes over the new
  // object; otherwise a new reaction replaces any old one.
  if (state == SUFFER && suffer) {
    auto* newer = new CAnimationSufferBehavior(attacker, &event);
    newer->Attach(owner);
    suffer->Absorb(newer);
  } else {
    Make(suffer, new CAnimationSufferBehavior(attacker, &event), owner);
  }
  state = SUFFER;
}

bool CBattleBehavior::StepSuffer() {
  // A successful block leaves SUFFER for BLOCK; the unfinished reaction stays in its field until
  // it is replaced or freed.
  if (TryBlock()) return false;
  TurnAtEntryRate(owner, enemy->GetPosition());
  return !suffer || suffer->Update();
}

void CBattleBehavior::StartCriticalDamage(const CDamageEvent::TDesc& damage) {
  Make(criticalDamage, new CCriticalDamageBehavior(damage), owner);
  state = CRITICAL_DAMAGE;
}

bool CBattleBehavior::HandleEvent(CEvent& event) {
  if (!owner) return false;
  // The wandering sees events first, and whatever it handles goes no further.
  if (state == WANDER && wander && wander->HandleEvent(event)) return true;
  const EntityList* list = owner->GetList();
  const CEntity* sender = list && event.sender >= 0 ? list->GetByID(event.sender) : nullptr;
  switch (event.type) {
    case kEventSound:
    case kEventDangerous: {
      if (state == CRITICAL_DAMAGE) return true;
      // Noises from the owner's own group are ignored; one without a known sender passes and still
      // resets the count.
      if (sender && sender->hostilityGroup == owner->hostilityGroup) return false;
      lostSightCount = 0;
      const auto& noise = static_cast<const CSoundEvent&>(event);
      // The noise's place is taken only if the enemy itself made it, is out of sight and can be
      // heard from here.
      if (sender && sender == enemy && HasPerception() && Rpg(owner) && !Perceives() &&
          brains::Hears(owner, noise.source.position, noise.source.radius))
        lastKnown = D3DXVECTOR3(noise.source.position[0], noise.source.position[1], noise.source.position[2]);
      return true;
    }
    case kEventEnemySpoted: {
      if (state == CRITICAL_DAMAGE) return true;
      // Reports count only from the owner's own group, the reverse of the noise test above.
      if (sender && sender->hostilityGroup != owner->hostilityGroup) return false;
      lostSightCount = 0;
      const auto& spotted = static_cast<const CEnemySpotedEvent&>(event);
      // A wanderer goes back to the hunt only when the randomly long delay has run out; until then
      // a report can still update the last known position below.
      if (state == WANDER && delayTimer.IsExpired()) {
        if (enemy) lastKnown = enemy->GetPosition();
        StartMoveToAttackPoint();
        return true;
      }
      if (HasPerception() && enemy && spotted.desc.enemy == enemy->GetID() && !Perceives())
        lastKnown = enemy->GetPosition();
      return true;
    }
    case kEventSuffer: {
      if (state == CRITICAL_DAMAGE) return true;
      auto& hurt = static_cast<CSufferEvent&>(event);
      CEntity* attacker = list && event.sender >= 0 ? list->GetByID(event.sender) : nullptr;
      const bool fromPlayer = attacker && attacker->IsPlayer();
      // Reaction 3 starts suffering unconditionally, while 2, 4 and 5 have to pass the tests below
      // first.
      switch (hurt.desc.reaction) {
        case 3:
          StartSuffer(attacker, hurt);
          break;
        case 2:
        case 4:
        case 5: {
          CAnimationAb* animation = Animation(owner);
          if (!animation) break;
          // Several hits arriving for one rise of the player's shot counter cause a single
          // reaction.
          if (fromPlayer && !NewPlayerShot()) break;
          // A hit does not break into the frames of the playing animation
          // marked "sfreeze" (fatalities excepted).
          if (hurt.desc.reaction != 4 && animation->ActiveMarker("sfreeze")) break;
          StartSuffer(attacker, hurt);
          break;
        }
        default:
          break;
      }
      // The event counts as not handled even when a reaction has started.
      return false;
    }
    case kEventQuestion: {
      auto& question = static_cast<CQuestionEvent&>(event);
      if (state == CRITICAL_DAMAGE) return criticalDamage && criticalDamage->HandleEvent(event);
      // The argument is read as a damage description without a type check, so whoever asks
      // question 3 must pass exactly that.
      if (question.record.question != 3 || !question.record.argument) return false;
      StartCriticalDamage(*static_cast<const CDamageEvent::TDesc*>(question.record.argument));
      question.record.answered = 1;
      return true;
    }
    default:
      return false;
  }
}

void CBattleBehavior::Reattach(CEntity* entity) {
  owner = entity;
  EntityList* list = entity ? entity->GetList() : nullptr;
  enemy = nullptr;
  // The player is found through its flag rather than its id; an enemy that is not found stays
  // null, and the next Update ends the fight.
  if (enemyID != 0xFFFFFFFFu && list) enemy = enemyIsPlayer ? list->GetPlayer() : list->GetByID(int(enemyID));
  for (CBehavior* b : {static_cast<CBehavior*>(toStay), static_cast<CBehavior*>(move), cover,
                       static_cast<CBehavior*>(wander), static_cast<CBehavior*>(suffer),
                       static_cast<CBehavior*>(criticalDamage)})
    if (b) b->Reattach(entity);
}

void CBattleBehavior::DebugDisplay() {
  // The range test keeps the state from indexing outside the label table.
  const char* label = state >= NOTHING && state <= CRITICAL_DAMAGE ? kStateLabels[state] : "";
  DrawLabelText(std::string("Battle") + label);
}

void CBattleBehavior::Serialize(EntityArchive& ar) {
  // The same calls serve saving and loading, so their order is the layout of the saved data and a
  // change to it breaks existing saves.
  CBehavior::Serialize(ar);
  ar.Int(state);
  if (ar.Loading() && (state < NOTHING || state > CRITICAL_DAMAGE)) ar.Refuse("a battle state out of range");
  ar.Vec(lastKnown);
  ar.UInt(enemyID);
  ar.Bool(enemyIsPlayer);
  ar.Timer(attackTimer);
  ar.Timer(moveTimer);
  ar.Timer(coverTimer);
  ar.Int(lostSightCount);
  // Each sub-behaviour is written twice, plainly and then behind its
  // presence flag; a second copy read replaces (and frees) the first.
  ar.Behavior(toStay);
  ar.Behavior(move);
  ar.Behavior(cover);
  ar.Behavior(wander);
  ar.Behavior(suffer);
  ar.Int(attackNode);
  ar.Bool(preFirePending);
  ar.OptionalBehavior(toStay);
  ar.OptionalBehavior(move);
  ar.OptionalBehavior(cover);
  ar.OptionalBehavior(wander);
  ar.OptionalBehavior(suffer);
  ar.OptionalBehavior(criticalDamage);
  // -1 is valid and means no reserved waypoint; the upper end is checked where the index is used.
  if (ar.Loading() && attackNode < -1) ar.Refuse("a battle attack node out of range");
}
