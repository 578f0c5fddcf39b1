/*
 * Holds the marker helpers that the cover behaviours share (search, claim, release, lining up) and
 * the behaviour that fights one enemy from a marker. That behaviour walks to the cover, hides in,
 * lines up and then attacks again and again; NONE is the point between steps where inCover decides
 * between attacking and walking. When no attack reaches the enemy any more, it plays the way out
 * and ends. A marker is held by pointer and by id, so that the registry can confirm it before it
 * is freed.
 */
#include "Entity/Behavior/CoverBehavior.h"

#include <cmath>
#include <map>
#include <memory>

#include "Entity/Ability/AnimationAb.h"
#include "Entity/Ability/BrainAb.h"
#include "Entity/Ability/MoverAb.h"
#include "Entity/Behavior/LookAtBehavior.h"
#include "Entity/Behavior/MoveBehavior.h"
#include "Entity/Brain/AIObjectRegistry.h"
#include "Entity/Brain/Brain.h"
#include "Entity/Entity.h"
#include "Entity/EntitySaveArchive.h"
#include "Entity/Misc/AnimationHelper/AnimationHelper.h"
#include "Entity/Misc/AnimationHelper/SectorAI.h"
#include "PhysX/DebugDraw.h"
#include "core/ConsoleVars.h"
#include "core/StepTime.h"
#include "persons/PersonTable.h"

namespace {
constexpr float kReachedCover = 100.0f;      // a walk ending farther away missed the cover
constexpr float kAlignedAngle = 0.08726647f;  // 5 degrees
constexpr float kSlideSpeed = 1000.0f;        // units a second onto the mark
constexpr float kCoverTurnRate = 300.0f;      // degrees a second

CAnimationAb* AnimationOf(CEntity* e) { return e ? e->Ability<CAnimationAb>(kAnimationSlot) : nullptr; }

// The caller owns the table. Both the marker search and MakeSectors build theirs through this.
SectorAI* HideTable(CEntity* seeker, const std::string& kind) {
  const CAnimationHelper helper;
  return helper.CreateHideAttackSectors(seeker, kind);
}

// Puts the owner on the point: through its character controller when it has
// one, else the entity itself.
void PlaceOnMark(CEntity* owner, const D3DXVECTOR3& point) {
  auto* mover = owner->Ability<CMoverAb>(kMoverSlot);
  if (mover && mover->GetController())
    mover->SetPosition(point);
  else
    owner->SetPosition(point);
}

bool HideAttackReaches(CEntity* seeker, const AIObjCoverPoint& marker, SectorAI* table, const D3DXVECTOR3& target) {
  if (!table) return false;
  PlaceAtMarker(*table, marker);
  return table->ChooseAttackAnimation(seeker, target) != nullptr;
}
}  // namespace

// An id of -1 stands for no marker. An unknown id or an object of another type also gives null.
AIObjCoverPoint* CoverMarkerByID(int32_t id) {
  const AIObjectRegistry* registry = GetAIObjectRegistry();
  if (!registry || id == -1) return nullptr;
  SpecAIObject* marker = registry->FindByID(id);
  if (!marker || marker->type != AIObjectType::CoverPoint) return nullptr;
  return dynamic_cast<AIObjCoverPoint*>(marker);
}

// Claims the marker again after a load. The id is changed in place: when the marker is gone it
// becomes -1, so later saves and releases no longer refer to it.
AIObjCoverPoint* RetakeCoverMarker(int32_t& id) {
  AIObjCoverPoint* marker = CoverMarkerByID(id);
  if (marker)
    marker->occupied = 1;
  else
    id = -1;
  return marker;
}

// The pointer is compared with the registry's answer before it is used, so a marker the registry
// no longer holds is not written to.
void ReleaseCoverMarker(AIObjCoverPoint* marker, int32_t id) {
  if (marker && CoverMarkerByID(id) == marker) marker->occupied = 0;
}

float CoverHeading(const AIObjCoverPoint& marker) { return marker.GetRotation().y; }

// Changes only where the table stands and faces, which is what lets one table serve many markers.
void PlaceAtMarker(SectorAI& table, const AIObjCoverPoint& marker) {
  table.origin = marker.position;
  table.heading = CoverHeading(marker);
}

// The marker found is not claimed here; that happens when a behaviour is constructed with it. The
// suits test can receive a null table and has to cope with it.
AIObjCoverPoint* NearestFreeCover(CEntity* seeker, float radius, CoverTableBuilder build, CoverSuits suits,
                                  const D3DXVECTOR3& target) {
  const AIObjectRegistry* registry = GetAIObjectRegistry();
  if (!seeker || !registry) return nullptr;
  std::vector<SpecAIObject*> found;
  if (!registry->FindInRadius(AIObjectType::CoverPoint, seeker->GetPosition(), radius, found)) return nullptr;
  // The table of a kind is the same for every marker of it but for its
  // placement: built once per kind for the whole search.
  std::map<std::string, std::unique_ptr<SectorAI>> tables;
  AIObjCoverPoint* best = nullptr;
  float bestDistance = 0.0f;
  for (SpecAIObject* object : found) {
    auto* marker = dynamic_cast<AIObjCoverPoint*>(object);
    if (!marker || marker->occupied) continue;
    if (cv::edebug) DebugDrawSphere(marker->position, 100.0f, 0xFFFFFF00u);
    auto it = tables.find(marker->name);
    // A null table is stored as well, so a kind that has none is not built again for its next
    // marker.
    if (it == tables.end()) it = tables.emplace(marker->name, std::unique_ptr<SectorAI>(build(seeker, marker->name))).first;
    if (!suits(seeker, *marker, it->second.get(), target)) continue;
    const D3DXVECTOR3 d = marker->position - seeker->GetPosition();
    const float distance = D3DXVec3Length(&d);
    // On equal distances the first one found stays: with markers at 900, 400 and 400 units the
    // second wins.
    if (!best || distance < bestDistance) {
      best = marker;
      bestDistance = distance;
    }
  }
  return best;
}

// The caller fills in owner and enemy beforehand; the other fields are written only on success.
bool FindCoverPoint(CoverSearchResult& result, float radius) {
  if (!result.owner || !result.enemy) return false;
  AIObjCoverPoint* marker =
      NearestFreeCover(result.owner, radius, HideTable, HideAttackReaches, result.enemy->GetPosition());
  if (!marker) return false;
  result.position = marker->position;
  result.facing = CoverHeading(*marker);
  result.kind = marker->name;
  result.marker = marker;
  return true;
}

// Called once per update until it answers true, which takes both the exact point and a heading
// less than 5 degrees off.
bool AlignOnMark(CEntity* owner, const D3DXVECTOR3& point, float heading, float degreesPerSecond) {
  CAnimationAb* animation = AnimationOf(owner);
  // Without an animation ability nothing could turn or slide the owner, so it counts as aligned
  // and the caller does not wait forever.
  if (!animation) return true;
  // TurnTowards gets the heading plus a quarter turn, while the yaw below is compared with the
  // plain heading.
  animation->TurnTowards(heading + 1.5707964f, degreesPerSecond);
  float turn = 0.0f;
  AngleDifference(owner->GetYaw(), heading, &turn);
  const D3DXVECTOR3 v = point - owner->GetPosition();
  const float length = D3DXVec3Length(&v);
  const float stepLength = GetStepTime()->step * kSlideSpeed;
  // With a step of 0.02 seconds the slide is 20 units. From 100 units away a fifth of the way is
  // added; from 15 the owner is put right on the point, and stays there until the turn is done
  // too.
  if (length < stepLength) {
    PlaceOnMark(owner, point);
    return std::fabs(turn) < kAlignedAngle;
  }
  animation->AddPendingRootDisplacement(v * (stepLength / length));
  return false;
}

// Only flags the brain instead of deleting it here; a missing owner, ability or brain is fine.
void DropFoundCorpseBrain(CEntity* owner) {
  CBrainAb* brains = owner ? owner->Ability<CBrainAb>(kBrainSlot) : nullptr;
  if (CBrain* corpse = brains ? brains->GetBrain(kBrainTypeFoundCorpse) : nullptr) corpse->removeFlag = true;
}

CCoverBehavior::CCoverBehavior() {
  typeId = 13;
  className = "CCoverBehavior";
}

// Position, facing and kind are copied from the marker, so the behaviour can go on with them if
// the marker cannot be found after a load.
CCoverBehavior::CCoverBehavior(CEntity* e, AIObjCoverPoint* marker) : CCoverBehavior() {
  enemy = e;
  RefreshEnemy();
  if (!marker) return;
  coverMarker = marker;
  coverMarkerId = marker->id;
  coverPosition = marker->position;
  coverFacing = CoverHeading(*marker);
  coverKind = marker->name;
  marker->occupied = 1;
}

CCoverBehavior::~CCoverBehavior() {
  delete move;
  delete sectors;
  ReleaseCoverMarker(coverMarker, coverMarkerId);
  coverMarkerId = -1;
}

// A null enemy resets the id to -1, so Reattach does not look for one.
void CCoverBehavior::RefreshEnemy() {
  enemyId = enemy ? enemy->GetID() : -1;
  enemyIsPlayer = enemy && enemy->IsPlayer() ? 1 : 0;
}

void CCoverBehavior::MakeSectors() {
  delete sectors;
  sectors = HideTable(owner, coverKind);
  sectors->origin = coverPosition;
  sectors->heading = coverFacing;
}

void CCoverBehavior::Start() {
  DropFoundCorpseBrain(owner);
  MakeSectors();
  state = NONE;
}

// Needs an owner and an enemy. Leaves the state at ATTACK, at HIDE_OUT when no attack reaches the
// enemy, or at NONE when there is no way out to play either; callers take NONE as the end.
void CCoverBehavior::AttackFromCover() {
  // The table is not saved, so after a load it may have to be made here.
  if (!sectors) MakeSectors();
  const AnimationMappingEntry* attack = sectors->ChooseAttackAnimation(owner, enemy->GetPosition());
  const CAnimationHelper helper;
  CAnimationAb* animation = AnimationOf(owner);
  if (!attack) {
    const AnimationMappingEntry* out = helper.GetHideOutAnimation(owner, coverKind);
    if (out && animation) {
      animation->PlayAnimation(out);
      state = HIDE_OUT;
    } else {
      state = NONE;
    }
    return;
  }
  if (animation) {
    // Minus three quarters of a turn is the same direction as plus one quarter (-4.712389 +
    // 6.283185 = 1.570796), the offset AlignOnMark also uses.
    animation->SetFacing(coverFacing - 4.712389f);
    PlaceOnMark(owner, coverPosition);
    animation->PlayAnimation(attack);
  }
  state = ATTACK;
}

// Ends when the owner or its record is missing, or when the enemy is gone or dead.
bool CCoverBehavior::Update() {
  if (!owner || !owner->GetPersRecord() || !enemy) return true;
  RefreshEnemy();
  if (const PersonRecord* p = enemy->GetPersRecord())
    if (p->dead) return true;
  if (state == NONE) {
    if (inCover) {
      state = ATTACK;
      AttackFromCover();
      if (state == NONE) return true;
    } else {
      delete move;
      move = new CMoveBehavior(coverPosition, std::string());
      move->Attach(owner);
      move->Start();
      state = GO;
    }
  }
  switch (state) {
    case GO:
      if (move && move->Update()) {
        const D3DXVECTOR3 d = coverPosition - owner->GetPosition();
        if (D3DXVec3Length(&d) > kReachedCover) {
          // Lets an end without reaching the cover be told apart from the other ends.
          coverMissed = 1;
          return true;
        }
        const CAnimationHelper helper;
        const AnimationMappingEntry* in = helper.GetHideInAnimation(owner, coverKind);
        CAnimationAb* animation = AnimationOf(owner);
        if (in && animation) {
          animation->PlayAnimation(in);
          state = HIDE_IN;
        } else {
          // With no hide-in animation the owner counts as in cover at once and skips ALIGN;
          // AttackFromCover puts it on the mark before an attack.
          inCover = 1;
          AttackFromCover();
          if (state == NONE) return true;
        }
      }
      break;
    case ATTACK:
      // NONE with inCover set makes the next update choose an attack again, for where the enemy is
      // by then.
      if (AnimationStepOrDone()) state = NONE;
      break;
    case HIDE_IN:
      if (AnimationStepOrDone()) {
        // Set before lining up, so that the NONE after ALIGN leads to an attack and not to another
        // walk.
        inCover = 1;
        state = ALIGN;
      }
      break;
    case HIDE_OUT:
      if (AnimationStepOrDone()) {
        inCover = 0;
        state = NONE;
        return true;
      }
      break;
    case ALIGN:
      // After a load the table can still be null; that counts as aligned, and AttackFromCover then
      // builds it.
      if (!sectors || AlignOnMark(owner, sectors->origin, sectors->heading, kCoverTurnRate)) state = NONE;
      break;
    default:
      break;
  }
  if (cv::edebug && sectors) sectors->DrawSectors();
  return false;
}

// A lost marker does not stop the behaviour, but an enemy that cannot be found ends it at the next
// Update.
void CCoverBehavior::Reattach(CEntity* entity) {
  owner = entity;
  enemy = enemyId != -1 ? FindReferencedEntity(entity, enemyId, enemyIsPlayer != 0) : nullptr;
  coverMarker = RetakeCoverMarker(coverMarkerId);
  if (move) move->Reattach(entity);
}

void CCoverBehavior::Serialize(EntityArchive& ar) {
  CBehavior::Serialize(ar);
  ar.Index(enemyId);
  ar.Bool(enemyIsPlayer);
  ar.Bool(inCover);
  ar.Vec(coverPosition);
  ar.Float(coverFacing);
  ar.Text(coverKind);
  ar.Index(coverMarkerId);
  ar.Int(state);
  // State 2 lies inside the range but is refused as well.
  if (ar.Loading() && (state < NONE || state > ALIGN || state == 2)) ar.Refuse("a cover state out of range");
  ar.Bool(coverMissed);
  ar.OptionalBehavior(move);
}
