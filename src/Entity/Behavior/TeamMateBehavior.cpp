/*
 * Runs a companion as a small state machine driven by Update. In the NOTHING and STAY states
 * Choose picks a code and StartByCode starts the matching activity; the other states run their own
 * step until it reports true, which puts the state back to NOTHING so that the following Update
 * chooses afresh. Enemies are tested through the owner's perception and a SectorAI that the first
 * test creates, and both are left pointing at the last candidate tested. The child behaviours
 * belong to this object, which deletes them when they are replaced or when it is destroyed.
 */
#include "Entity/Behavior/TeamMateBehavior.h"

#include <cmath>

#include "Entity/Ability/AnimationAb.h"
#include "Entity/Ability/PerceptionAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Behavior/AnimationBehavior.h"
#include "Entity/Behavior/LookAtBehavior.h"
#include "Entity/Behavior/MoveBehavior.h"
#include "Entity/Behavior/StayBehavior.h"
#include "Entity/Behavior/ToStayBehavior.h"
#include "Entity/Behavior/WanderBehavior.h"
#include "Entity/Entity.h"
#include "Entity/EntitySaveArchive.h"
#include "Entity/Misc/AnimationHelper/AnimationHelper.h"
#include "persons/AnimationMapping.h"
#include "Entity/Misc/AnimationHelper/SectorAI.h"
#include "Entity/Misc/WebAnalizer.h"
#include "LUA/Control/EntityList.h"
#include "core/ConsoleVars.h"
#include "persons/PersonTable.h"

namespace {
constexpr float kHalfPi = 1.5707964f;
constexpr float kLeaderFar = 1000.0f;
constexpr float kShortestWalk = 100.0f;
constexpr float kArrival = 300.0f;
constexpr float kReplanSeconds = 2.0f;
constexpr float kAttackTurnLimit = 0.7853982f;  // 45 degrees
constexpr float kFacedWithin = 0.08726647f;     // 5 degrees
constexpr float kTurnRate = 500.0f;             // degrees a second

// Measured from the z axis towards x: a target straight along +x gives pi/2, one along +z gives 0.
// The callers below shift by kHalfPi to compare it with an entity's yaw, which is 0 along +x.
float HeadingTo(const CEntity* from, const D3DXVECTOR3& to) {
  const D3DXVECTOR3& p = from->GetPosition();
  return std::atan2(to.x - p.x, to.z - p.z);
}
}  // namespace

CTeamMateBehavior::CTeamMateBehavior(CEntity* entity) {
  typeId = 24;
  className = "CTeamMateBehavior";
  if (entity) {
    leader = entity;
    leaderID = entity->GetID();
    leaderIsPlayer = entity->IsPlayer() ? 1 : 0;
  }
}

CTeamMateBehavior::~CTeamMateBehavior() {
  delete suffer;
  delete move;
  delete stay;
  delete toStay;
  delete sectors;
  delete lookAt;
  // Without an owner there is no sight or person record to clear. With one, both must let go of
  // the enemy, since nothing here will update them any more.
  if (!owner) return;
  if (CPerceptionAb* perception = owner->Ability<CPerceptionAb>(kPerceptionSlot)) perception->SetTarget(nullptr);
  if (PersonRecord* person = owner->GetPersRecord()) person->AimTarget = -1;
}

// Pointer, ID and player flag change together, because only the ID and the flag are saved and
// Reattach finds the pointer again from them. Null gives -1 and 0.
void CTeamMateBehavior::SetEnemy(CEntity* entity) {
  enemy = entity;
  enemyID = entity ? entity->GetID() : -1;
  enemyIsPlayer = entity && entity->IsPlayer() ? 1 : 0;
}

void CTeamMateBehavior::PlaceSectors(const CEntity* facing) {
  sectors->origin = owner->GetPosition();
  sectors->heading = HeadingTo(owner, facing->GetPosition()) - kHalfPi;
}

// The cheap tests come first: no RPG ability, the same hostility group or death rules a candidate
// out before the sight is moved. Null is accepted and gives false.
bool CTeamMateBehavior::IsValidEnemy(CEntity* candidate) {
  CPerceptionAb* perception = owner->Ability<CPerceptionAb>(kPerceptionSlot);
  const CRpgAb* rpg = candidate ? candidate->Ability<CRpgAb>(kRpgSlot) : nullptr;
  if (!perception || !rpg || candidate->hostilityGroup == owner->hostilityGroup || rpg->IsDead()) return false;
  if (!sectors) {
    sectors = new SectorAI();
    sectors->Init(owner);
  }
  // The sight has to be aimed and its frustum rebuilt before CanPerceive is asked, or the answer
  // would belong to the previous target. The sight stays on this candidate afterwards; Update puts
  // it back on the chosen enemy.
  perception->SetTarget(candidate);
  perception->UpdateViewFrustum();
  if (!perception->CanPerceive(candidate, &enemySeenAt)) return false;
  PlaceSectors(candidate);
  // Debug drawing only: the sectors show under the entity debug switch.
  if (cv::edebug) sectors->DrawSectors();
  // Seeing the candidate is not enough: the sectors must also offer an attack animation for its
  // position, so an enemy that is visible but out of their reach is not valid.
  return sectors->ChooseAttackAnimation(owner, candidate->GetPosition()) != nullptr;
}

CEntity* CTeamMateBehavior::FindEnemy() {
  const EntityList* list = owner->GetList();
  if (!list) return nullptr;
  CEntity* first = nullptr;
  // Every candidate is tested (each test points the sight at it).
  for (int id : list->ActiveIDs()) {
    CEntity* candidate = list->GetByID(id);
    if (!candidate || candidate == owner || !candidate->IsEnabled()) continue;
    // The test stands before the check of first, so that it also runs for candidates after the
    // first match; swapping the two would skip them.
    if (IsValidEnemy(candidate) && !first) first = candidate;
  }
  return first;
}

bool CTeamMateBehavior::IsLeaderFar() const {
  if (!leader) return false;
  const D3DXVECTOR3 apart = leader->GetPosition() - owner->GetPosition();
  // A full 3D distance, height included; at exactly 1000 units the leader still counts as near.
  return D3DXVec3Length(&apart) > kLeaderFar;
}

// Lets the filter choose a waypoint for reaching the leader and builds the path to it. False means
// there is nothing worth walking: no leader, no chosen node, or a node closer than kShortestWalk
// on the ground plane.
bool CTeamMateBehavior::FindFollowPath(CPathTraking& path) const {
  if (!leader || !owner->Ability<CRpgAb>(kRpgSlot)) return false;
  CWebAnalizerFilter_SafeMovePoint filter;
  filter.owner = owner;
  filter.target = leader->GetPosition();
  CWebAnalizer analyzer;
  analyzer.SetFilter(&filter);
  analyzer.SetOwner(owner);
  // The range parameter is multiplied by 100 to get engine units, so 20 becomes 2000.
  analyzer.Analize(owner->GetPosition(), RpgParamByKey(owner, "Rpg::SPF_WebRange", 20.0f) * 100.0f);
  if (!filter.chosen || filter.chosenIndex < 0) return false;
  const D3DXVECTOR3& p = owner->GetPosition();
  const float dx = filter.chosen->position.x - p.x, dz = filter.chosen->position.z - p.z;
  if (std::sqrt(dx * dx + dz * dz) < kShortestWalk) return false;
  path.owner = owner;
  path.BuildFromAnalysis(&analyzer, filter.chosenIndex, true);
  // The path begins at the node nearest the owner, which a walk under way
  // may just have passed: walking back to it at every re-plan would keep
  // the owner going to and fro on a sparse web. It is left out when the
  // owner is already nearer the point after it.
  const size_t n = path.points.size();
  // Points are stored from goal to start, so the last element is the one walked first. With the
  // first node at 0, the second at 500 and the owner at 200 between them, the owner is 300 from
  // the second, less than 500, and the first is dropped. A path of one point is left whole.
  if (n >= 2) {
    const D3DXVECTOR3& first = path.points[n - 1].position;
    const D3DXVECTOR3& second = path.points[n - 2].position;
    const float ownerToSecond = std::hypot(second.x - p.x, second.z - p.z);
    if (ownerToSecond < std::hypot(second.x - first.x, second.z - first.z)) path.points.pop_back();
  }
  return true;
}

// Returns a walk already attached and started, which the caller must take over, or null when there
// is no path to follow.
CMoveBehavior* CTeamMateBehavior::NewFollowWalk() const {
  CPathTraking path;
  if (!FindFollowPath(path)) return nullptr;
  auto* walk = new CMoveBehavior(path);
  walk->Attach(owner);
  walk->tolerance = kArrival;
  walk->Start();
  return walk;
}

// The order is the priority: battle stance first, then the enemy already held, then a new enemy,
// then the leader. The result is a code for StartByCode, with 0 starting nothing.
int CTeamMateBehavior::Choose() {
  const CRpgAb* rpg = owner->Ability<CRpgAb>(kRpgSlot);
  if (!rpg || !owner->Ability<CPerceptionAb>(kPerceptionSlot)) return 0;
  if (!rpg->battle) return 1;
  // An enemy already held goes straight to the attack (4), while a newly found one is first turned
  // to (5). When that turn ends, the state falls to NOTHING and this line leads on to the attack.
  if (enemy && IsValidEnemy(enemy)) return 4;
  if (CEntity* found = FindEnemy()) {
    SetEnemy(found);
    return 5;
  }
  return IsLeaderFar() ? 3 : 2;
}

void CTeamMateBehavior::StartByCode(int code) {
  switch (code) {
    case 1: StartToStay(); break;
    case 2: StartStay(); break;
    case 3: StartMove(); break;
    case 4: StartAttack(); break;
    case 5: StartPreAttack(); break;
    default: break;
  }
}

void CTeamMateBehavior::StartToStay() {
  SetEnemy(nullptr);
  delete toStay;
  toStay = new CToStayBehavior(true);
  toStay->Attach(owner);
  toStay->Start();
  state = TOBT;
}

void CTeamMateBehavior::StartStay() {
  SetEnemy(nullptr);
  delete stay;
  stay = new CStayBehavior();
  stay->Attach(owner);
  stay->Start();
  state = STAY;
}

void CTeamMateBehavior::StartMove() {
  SetEnemy(nullptr);
  // The new walk is made before the old one is deleted, so a failed search falls back to standing
  // without touching move.
  CMoveBehavior* walk = NewFollowWalk();
  if (!walk) {
    StartStay();
    return;
  }
  delete move;
  move = walk;
  // A first step that already reports the end means there is nowhere to go, so the entity stands
  // instead of entering MOVE.
  if (move->Update()) {
    StartStay();
    return;
  }
  replanTimer.autoCheck = true;
  replanTimer.autoRestart = true;
  replanTimer.Start(kReplanSeconds);
  state = MOVE;
}

void CTeamMateBehavior::StartAttack() {
  if (CAnimationAb* animation = owner->Ability<CAnimationAb>(kAnimationSlot)) {
    const AnimationMappingEntry* entry = nullptr;
    if (sectors && enemy) {
      PlaceSectors(enemy);
      entry = sectors->ChooseAttackAnimation(owner, enemy->GetPosition());
    }
    const CAnimationHelper* helper = GetAnimationHelper();
    // Without a sector animation the entity falls back to a stay animation, so ATTACK can be
    // entered with a pose that is no attack.
    if (!entry && helper) entry = helper->GetStayAnimation(owner);
    animation->PlayAnimation(entry);
  }
  state = ATTACK;
}

void CTeamMateBehavior::StartPreAttack() {
  delete lookAt;
  // A null lookAt is what tells StepPreAttack to turn the entity itself, so the old one must be
  // cleared even when no new one is made.
  lookAt = nullptr;
  const CAnimationHelper* helper = GetAnimationHelper();
  if (enemy && helper && helper->HasRotateAnimations(owner)) {
    lookAt = new CLookAtBehavior(enemy);
    lookAt->Attach(owner);
    lookAt->Start();
  }
  state = PRE_ATTACK;
}

bool CTeamMateBehavior::StepMove() {
  if (CEntity* found = FindEnemy()) {
    SetEnemy(found);
    StartPreAttack();
    // StartPreAttack has already set the state; returning true here would make Update overwrite it
    // with NOTHING.
    return false;
  }
  if (!move || move->Update()) return true;
  // A re-planned walk is handed to the current one through Absorb, so the movement is not
  // restarted. When no path is found the old walk simply goes on.
  if (replanTimer.running && replanTimer.IsExpired())
    if (CMoveBehavior* walk = NewFollowWalk()) move->Absorb(walk);
  return false;
}

bool CTeamMateBehavior::StepAttack() {
  // Checked at every step, so an enemy that dies, hides or leaves the sectors ends the attack at
  // once.
  if (!IsValidEnemy(enemy)) return true;
  CAnimationAb* animation = owner->Ability<CAnimationAb>(kAnimationSlot);
  if (!animation) return true;
  const AnimationMappingEntry* current = animation->CurrentEntry();
  if (!current) return false;
  PersonRecord* person = owner->GetPersRecord();
  // Only animations with spineLookAt are held to the 45 degree limit. Beyond it the aim is
  // released and the entity turns with its whole body first; at 30 degrees, say, the attack goes
  // on.
  if (current->spineLookAt) {
    float difference = 0.0f;
    animation->GetTurnToPoint(enemy->GetPosition(), &difference);
    if (std::fabs(difference) >= kAttackTurnLimit) {
      person->AimTarget = -1;
      StartPreAttack();
      return false;
    }
  }
  person->AimTarget = enemy->GetID();
  // The end of the animation ends the state, so each further attack passes through Choose and gets
  // an animation for the enemy's current place.
  return AnimationStep();
}

bool CTeamMateBehavior::StepPreAttack() {
  if (lookAt) return lookAt->Update();
  CAnimationAb* animation = owner->Ability<CAnimationAb>(kAnimationSlot);
  if (!animation || !enemy) return true;
  animation->TurnTowardsPoint(enemy->GetPosition(), kTurnRate);
  float difference = 0.0f;
  // Yaw 0 faces +x while HeadingTo gives pi/2 there, hence the added quarter turn. The turn is
  // done within 5 degrees.
  AngleDifference(owner->GetYaw() + kHalfPi, HeadingTo(owner, enemy->GetPosition()), &difference);
  return std::fabs(difference) < kFacedWithin;
}

bool CTeamMateBehavior::Update() {
  if (!owner || !owner->GetPersRecord()) return true;
  if (!leader && owner->GetList()) leader = owner->GetList()->GetPlayer();
  leaderID = leader ? leader->GetID() : -1;
  leaderIsPlayer = leader && leader->IsPlayer() ? 1 : 0;
  // Refreshes the saved ID and player flag from the live pointer.
  if (enemy) SetEnemy(enemy);
  if (state == NOTHING) {
    StartByCode(Choose());
  } else if (state == STAY) {
    // Standing is reconsidered at every update, so a leader walking off or an enemy appearing is
    // noticed at once. Code 2 is ignored, as starting it again would restart the stay animation.
    const int code = Choose();
    if (code != 2) StartByCode(code);
  }
  // Runs the state just started in the same call, so a choice takes effect without waiting for
  // another update.
  switch (state) {
    case TOBT:
      if (!toStay || toStay->Update()) state = NOTHING;
      break;
    case STAY:
      if (stay) stay->Update();
      break;
    case MOVE:
      if (StepMove()) state = NOTHING;
      break;
    case ATTACK:
      if (StepAttack()) state = NOTHING;
      break;
    case PRE_ATTACK:
      if (StepPreAttack()) state = NOTHING;
      break;
    default:
      break;
  }
  // The searches above may have left the sight on some other candidate; this returns it to the
  // enemy, or clears it when there is none.
  if (CPerceptionAb* perception = owner->Ability<CPerceptionAb>(kPerceptionSlot)) perception->SetTarget(enemy);
  return false;
}

void CTeamMateBehavior::Reattach(CEntity* entity) {
  owner = entity;
  // Pointers do not survive a save, so both entities are looked up by ID and player flag before
  // the child behaviours are reattached.
  enemy = FindReferencedEntity(entity, enemyID, enemyIsPlayer != 0);
  leader = FindReferencedEntity(entity, leaderID, leaderIsPlayer != 0);
  if (lookAt) lookAt->Reattach(entity);
  if (toStay) toStay->Reattach(entity);
  if (move) move->Reattach(entity);
  if (stay) stay->Reattach(entity);
  if (suffer) suffer->Reattach(entity);
  // The re-planning pace is not saved: a walk under way re-plans 2 s on.
  if (state == MOVE) {
    replanTimer.autoCheck = true;
    replanTimer.autoRestart = true;
    replanTimer.Start(kReplanSeconds);
  }
}

void CTeamMateBehavior::DebugDisplay() {
  static const char* const kStates[] = {" : NOTHING", " : TOBT", " : STAY", " : MOVE", " : ATTACK", " : PRE_ATTACK"};
  DrawLabelText(std::string("TeamMate") + (state <= PRE_ATTACK ? kStates[state] : ""));
}

void CTeamMateBehavior::Serialize(EntityArchive& ar) {
  CBehavior::Serialize(ar);
  ar.Index(leaderID);
  ar.Bool(leaderIsPlayer);
  ar.Index(enemyID);
  ar.Bool(enemyIsPlayer);
  ar.Vec(enemySeenAt);
  int32_t s = int32_t(state);
  ar.Int(s);
  // Checked while still signed, so that a negative value is refused too and not turned into a
  // large unsigned state.
  if (ar.Loading() && (s < int32_t(NOTHING) || s > int32_t(PRE_ATTACK))) ar.Refuse("a team-mate state out of range");
  state = uint32_t(s);
  ar.OptionalBehavior(lookAt);
  ar.OptionalBehavior(toStay);
  ar.OptionalBehavior(move);
  ar.OptionalBehavior(stay);
  ar.OptionalBehavior(suffer);
}
