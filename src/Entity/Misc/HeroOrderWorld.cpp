/*
 * Answers the player controller's questions about the level and turns its orders into calls on the
 * game's entities, which are looked up afresh on each call. What lasts between calls is the hero's
 * own walk: MoveHero plans a route for a hero without animations, and StepHeroWalk uses it up step
 * by step. StepFight also needs repeated calls, since it can pass through a waiting state before
 * the fight begins.
 */
#include "Entity/Misc/HeroOrderWorld.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Entity/Ability/AnimationAb.h"
#include "Entity/Ability/BehaviorAb.h"
#include "Entity/Ability/BrainAb.h"
#include "Entity/Ability/InventoryAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Behavior/ActionBehavior.h"
#include "Entity/Behavior/Behavior.h"
#include "Entity/Behavior/FightBehavior.h"
#include "Entity/Behavior/StayBehavior.h"
#include "Entity/Brain/Brain.h"
#include "Entity/Brain/EventQueue.h"
#include "Entity/EntityScriptApi.h"
#include "Entity/Misc/AnimationHelper/AnimationHelper.h"
#include "Entity/Misc/WaypointSearch.h"
#include "Entity/Misc/WebAnalizer.h"
#include "Entity/Ability/MoverAb.h"
#include "LUA/Control/EntityList.h"
#include "LUA/Control/GameMgr.h"
#include "LUA/LogMgr.h"
#include "LUA/ScriptQueries.h"
#include "PhysX/LevelVolumes.h"
#include "core/ConsoleVars.h"
#include "game/GameInterface.h"
#include "world/TriggerActions.h"
#include "PhysX/Physics.h"
#include "PhysX/Ragdoll.h"
#include "PhysX/Raycasts.h"
#include "game/PlayerController.h"
#include "game/Weapons.h"
#include "persons/AnimationMapping.h"
#include "persons/PersonTable.h"
#include "world/SceneRecords.h"

namespace {

constexpr int32_t kPartnerID = 9;
constexpr int kFightBehaviorType = 32;
const char* const kPutAwayTray = "darvinea_put_away_teatray";
constexpr int32_t kQuestionWalkPoint = 9;
constexpr uint32_t kPickGroups = 0x2003;
constexpr float kPersonRadius = 45.0f;   // engine units
constexpr float kPersonHeight = 190.0f;

EntityList* Entities() {
  GameMgr* g = game();
  return g ? g->m_pEM : nullptr;
}

CEntity* Entity(int32_t id) {
  EntityList* list = Entities();
  return list && id >= 0 ? list->GetByID(id) : nullptr;
}

// The list's player comes first; without one the entity with id 0 is the hero.
CEntity* Hero() {
  EntityList* list = Entities();
  if (!list) return nullptr;
  if (CEntity* player = list->GetPlayer()) return player;
  return list->GetByID(0);
}

const AnimationMappingEntry* CurrentAnimation(CEntity* e) {
  const CAnimationAb* ab = e ? e->Ability<CAnimationAb>(kAnimationSlot) : nullptr;
  return ab ? ab->CurrentEntry() : nullptr;
}

// Asks the entity a question; true when it answered (the point then set).
bool Ask(CEntity* entity, int32_t kind, CEntity* asker, float point[3]) {
  if (!entity) return false;
  CQuestionEvent q;
  q.record.question = kind;
  q.sender = asker ? asker->GetID() : -1;
  q.target = entity->GetID();
  // The event carries the question out and the answer back: the record is read as soon as
  // SendEvent returns, so a later answer would be lost.
  entity->SendEvent(q);
  // Copied whether or not there was an answer, so a caller may use the point only when the result
  // is true.
  if (point)
    for (int i = 0; i < 3; ++i) point[i] = q.record.answerPosition[i];
  return q.record.answered != 0;
}

// A missing entity counts as busy, so that no order is given to it. Otherwise it is busy when it
// answers question 8 or its current animation has ignoreAction set.
bool Busy(CEntity* e) {
  if (!e) return true;
  if (Ask(e, 8, nullptr, nullptr)) return true;
  const AnimationMappingEntry* a = CurrentAnimation(e);
  return a && a->ignoreAction;
}

// The current behaviour goes before the default one; null when the entity, its behaviour ability
// or both behaviours are missing.
const CBehavior* Running(CEntity* e) {
  const CBehaviorAb* ab = e ? e->Ability<CBehaviorAb>(kBehaviorSlot) : nullptr;
  if (!ab) return nullptr;
  return ab->GetCurrent() ? ab->GetCurrent() : ab->GetDefault();
}

// Distance along the unit ray to the vertical capsule of a person standing
// at `feet`; infinity when the ray passes by.
float RayToPerson(const D3DXVECTOR3& origin, const D3DXVECTOR3& dir, const D3DXVECTOR3& feet) {
  const D3DXVECTOR3 centre = feet + D3DXVECTOR3(0, kPersonHeight * 0.5f, 0);
  const D3DXVECTOR3 to = centre - origin;
  // Length of the ray up to its point nearest the person's centre, which needs a unit `dir`. Zero
  // or less means that the person is beside or behind the origin.
  const float along = D3DXVec3Dot(&to, &dir);
  if (along <= 0) return std::numeric_limits<float>::infinity();
  // Only this nearest point is tested, at most 45 units sideways and 95 in height from the centre.
  // For feet at (0, 0, 500) and a ray along z from (30, 100, 0) the gaps are 30 and 5, so 500 is
  // returned.
  const D3DXVECTOR3 closest = origin + dir * along;
  const float dx = closest.x - centre.x, dz = closest.z - centre.z;
  if (dx * dx + dz * dz > kPersonRadius * kPersonRadius) return std::numeric_limits<float>::infinity();
  if (std::fabs(closest.y - centre.y) > kPersonHeight * 0.5f) return std::numeric_limits<float>::infinity();
  return along;
}

constexpr float kWalkSpeed = 150.0f;  // engine units a second (the walk clip's stride)
constexpr float kHeroShotDamage = 25.0f;  // one shot of the hero's weapon
constexpr float kWarySpeed = 90.0f;

class EntityHeroWorld : public HeroWorld {
 public:
  // Two searches share one result: the physics ray finds the nearest surface or hit body, then the
  // persons' capsules are tried and win only when nearer. A wall in front of a person thus keeps
  // the click. A zero direction gives the empty hit.
  PickHit Pick(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float maxDistance) override {
    PickHit out;
    D3DXVECTOR3 dir = direction;
    if (D3DXVec3Length(&dir) <= 0) return out;
    D3DXVec3Normalize(&dir, &dir);
    float best = std::numeric_limits<float>::infinity();
    CEntity* hero = Hero();
    // The hero's own hit bodies never take a click: the ray goes on behind
    // them (a few times at most).
    D3DXVECTOR3 from = origin;
    float travelled = 0.0f;
    NxRaycastHit hit;
    for (int pass = 0; pass < 8 && travelled < maxDistance; ++pass) {
      NxShape* shape = RaycastClosest(from, dir, maxDistance - travelled, hit, kPickGroups, kRayAllShapes);
      if (!shape) break;
      const NxActor& actor = shape->getActor();
      const auto* link = actor.getGroup() == kActorGroupRagdoll ? static_cast<const RagdollBodyLink*>(actor.userData)
                                                                  : nullptr;
      // The physics scene measures in metres, the engine in hundredths of them: a hit at 2.5 is
      // 250 units away.
      const float along = hit.distance * 100.0f;
      if (hero && link && link->kind == kRagdollLinkKind && link->person == hero->GetID()) {
        // The extra unit starts the next ray beyond the surface just hit; otherwise the same body
        // could be found again and use up the passes.
        travelled += along + 1.0f;
        from = origin + dir * travelled;
        continue;
      }
      // Measured from the first origin, not from the last restart, so that it compares with the
      // capsule distances below.
      best = travelled + along;
      out.kind = actor.getGroup() == 1 || actor.getGroup() == 7 ? PickHit::kFloor : PickHit::kOther;
      out.point = D3DXVECTOR3(hit.worldImpact.x, hit.worldImpact.y, hit.worldImpact.z) * 100.0f;
      out.normal = D3DXVECTOR3(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z);
      // Another person's hit body: the click is on that person.
      if (link && Entity(link->person)) {
        out.kind = PickHit::kPerson;
        out.entity = link->person;
      }
      break;
    }
    if (EntityList* list = Entities())
      for (unsigned i = 0; i < list->GetActiveCount(); ++i) {
        CEntity* e = list->GetActive(i);
        const PersonRecord* p = e ? e->GetPersRecord() : nullptr;
        if (!p || e == hero || p->dead) continue;
        const float d = RayToPerson(origin, dir, e->GetPosition());
        if (d < best && d <= maxDistance) {
          best = d;
          out.kind = PickHit::kPerson;
          out.entity = e->GetID();
          out.point = origin + dir * d;
        }
      }
    return out;
  }

  // Compares squared distances of usable nodes of kind 0. The comparison is strict: a node exactly
  // at the radius is refused, and of two equally near the lower index stays. On -1 the position
  // and group are left untouched.
  int32_t NearestNode(const D3DXVECTOR3& p, float radius, D3DXVECTOR3& position, uint8_t& group) override {
    int32_t best = -1;
    float bestSq = radius * radius;
    for (size_t i = 0; i < Waypoints.nodes.size(); ++i) {
      const WaypointNode& n = Waypoints.nodes[i];
      if (!WaypointUsable(n) || n.kind != 0) continue;
      const float dx = n.position[0] - p.x, dy = n.position[1] - p.y, dz = n.position[2] - p.z;
      const float sq = dx * dx + dy * dy + dz * dz;
      if (sq < bestSq) {
        bestSq = sq;
        best = int32_t(i);
      }
    }
    if (best >= 0) {
      const WaypointNode& n = Waypoints.nodes[size_t(best)];
      position = D3DXVECTOR3(n.position[0], n.position[1], n.position[2]);
      group = uint8_t(n.group);
    }
    return best;
  }

  bool NodeReachesHero(int32_t node) override {
    CEntity* hero = Hero();
    if (!hero) return false;
    D3DXVECTOR3 at;
    uint8_t group = 0;
    // The hero may stand between nodes, so the nearest node within 250 units stands for the hero;
    // with none there the answer is no.
    const int32_t heroNode = NearestNode(hero->GetPosition(), 250.0f, at, group);
    if (heroNode < 0) return false;
    if (heroNode == node) return true;
    AStartPathFinder finder;
    std::vector<uint32_t> path;
    return finder.FindPath(uint32_t(node), uint32_t(heroNode), path) && !path.empty();
  }

  bool HasHero() override { return Hero() != nullptr; }
  D3DXVECTOR3 HeroPosition() override {
    CEntity* hero = Hero();
    return hero ? hero->GetPosition() : D3DXVECTOR3(0, 0, 0);
  }
  bool HeroFree() override { return Hero() && !Busy(Hero()); }
  bool HeroStays() override {
    const CBehavior* b = Running(Hero());
    return b && b->typeId == 1;
  }

  // Each part is filled only when the entity has what it comes from; the rest keeps the defaults
  // of InteractiveInfo, as does the whole answer for an unknown id.
  InteractiveInfo Interactive(int32_t id) override {
    InteractiveInfo info;
    CEntity* e = Entity(id);
    if (!e) return info;
    if (const CRpgAb* rpg = e->Ability<CRpgAb>(kRpgSlot)) {
      info.usable = rpg->Param(kRpgInteractivePerson).boolValue;
      const auto& table = RpgParamTable();
      const auto text = table.find("InteractiveText");
      if (text != table.end()) info.textNumber = rpg->Param(text->second).intValue;
      const auto cursor = table.find("InteractiveCursorName");
      if (cursor != table.end()) info.cursorName = rpg->Param(cursor->second).text;
    }
    if (const CBrainAb* brains = e->Ability<CBrainAb>(kBrainSlot)) info.door = brains->GetBrain(kBrainTypeDoor);
    const PersonRecord* p = e->GetPersRecord();
    CEntity* hero = Hero();
    info.hostile = p && !p->dead && hero && e != hero &&
                   entityscript::GetHostilityGroup(e) != entityscript::GetHostilityGroup(hero);
    return info;
  }

  bool HasActionAnimation(int32_t id, const std::string& action) override {
    CAnimationHelper* helper = GetAnimationHelper();
    CEntity* e = Entity(id);
    return helper && e && Hero() && helper->GetActionAnimationName(e, Hero(), action) != nullptr;
  }

  bool AskWalkPoint(int32_t id, D3DXVECTOR3& point) override {
    // A local buffer takes the answer because Ask writes to it even without one; `point` changes
    // only on success.
    float p[3];
    if (!Ask(Entity(id), kQuestionWalkPoint, Hero(), p)) return false;
    point = D3DXVECTOR3(p[0], p[1], p[2]);
    return true;
  }

  // The entity the hero's running action is aimed at is released: it
  // stands at once (it may be playing its part of the interaction).
  void CancelHeroAction() override {
    CEntity* target = ActionTargetOf(Running(Hero()));
    CBehaviorAb* ab = target ? target->Ability<CBehaviorAb>(kBehaviorSlot) : nullptr;
    if (ab) ab->SetBehaviorInstant(new CStayBehavior());
  }

  void MoveHero(const D3DXVECTOR3& point, const std::string& style) override {
    CEntity* hero = Hero();
    if (!hero) return;
    ENGINE_LOG(2, "hero ordered to walk to ( %.0f %.0f %.0f )%s%s", point.x, point.y, point.z,
               style.empty() ? "" : " ", style.c_str());
    // Dropped first, whichever way the new order is carried out, or StepHeroWalk would go on along
    // the old route.
    route.clear();
    if (hero->Ability<CAnimationAb>(kAnimationSlot)) {
      entityscript::EntityMove(hero, Vec3(point.x, point.y, point.z), style);
      return;
    }
    // The player's person has no animation to walk with: it goes along the
    // web's route itself, moved by its mover.
    CPathTraking path;
    path.owner = hero;
    path.SetStartFromOwner(hero);
    path.goal = point;
    path.PlanSafeMove();
    // The planned points run from the goal back to the next point, as StepHeroWalk needs them for
    // its pops from the back.
    for (const NavPoint& p : path.points) route.push_back(p.position);
    walkSpeed = style == "warily" ? kWarySpeed : kWalkSpeed;
    walkAt = hero->GetPosition();
  }

  void StepHeroWalk(float step) override {
    CEntity* hero = Hero();
    CMoverAb* mover = hero ? hero->Ability<CMoverAb>(kMoverSlot) : nullptr;
    if (!mover) {
      route.clear();
      return;
    }
    // The distance this step may cover, spent point by point. At speed 150 and step 0.1 it is 15
    // units: with the next point 10 away and the one after 20 further, the first is reached and
    // popped, then 5 / 20 of the second leg is walked.
    float left = walkSpeed * step;
    D3DXVECTOR3 at = walkAt;
    while (!route.empty() && left > 0.0f) {
      const D3DXVECTOR3 to = route.back();
      const float dx = to.x - at.x, dz = to.z - at.z;
      const float d = std::sqrt(dx * dx + dz * dz);
      if (d > 0.01f) entityscript::SetEntityDirection(hero, std::atan2(dx, dz));
      if (d <= left) {
        at = to;
        left -= d;
        route.pop_back();
      } else {
        at = at + D3DXVECTOR3(dx, to.y - at.y, dz) * (left / d);
        left = 0.0f;
      }
    }
    // True only when some distance was spent. With an empty route the mover is left alone, so the
    // hero is not held at the last walk position.
    if (left < walkSpeed * step) {
      walkAt = at;
      mover->SetPosition(at);
    }
  }
  void ActHero(int32_t target, const std::string& action, const std::string& style) override {
    CEntity* hero = Hero();
    CEntity* e = Entity(target);
    if (!hero || !e) return;
    ENGINE_LOG(2, "hero ordered to %s entity %d", action.c_str(), int(target));
    entityscript::EntityAction(hero, e, action, style);
  }
  void FireAt(int32_t target) override {
    CEntity* hero = Hero();
    CEntity* e = Entity(target);
    if (!hero || !e) return;
    // The shot starts 140 units above the hero's position and aims 120 above the target's, so
    // between two persons on level ground it drops 20 units.
    const D3DXVECTOR3 from = hero->GetPosition() + D3DXVECTOR3(0, 140, 0);
    D3DXVECTOR3 dir = e->GetPosition() + D3DXVECTOR3(0, 120, 0) - from;
    if (D3DXVec3Length(&dir) <= 0) return;
    D3DXVec3Normalize(&dir, &dir);
    entityscript::SetEntityDirection(hero, std::atan2(dir.x, dir.z));
    ENGINE_LOG(2, "hero ordered to fire at entity %d", int(target));
    const float origin[3] = {from.x, from.y, from.z}, direction[3] = {dir.x, dir.y, dir.z};
    // The hero's shot is the person weapon's (streak, fire sound, case); the
    // hero has no weapon bone, so it leaves at hand height.
    const int person = hero->GetPersRecord() ? int(hero->GetID()) : -1;
    LaunchPersonShot(origin, direction, kHeroShotDamage, person);
  }
  void PlayHeroAnimation(const std::string& name) override {
    if (CEntity* hero = Hero()) entityscript::EntityAnimation(hero, name);
  }
  void HeroStay() override {
    if (CEntity* hero = Hero()) entityscript::EntityStay(hero);
  }
  // The hero's own walk (points of the route, the next one last).
  std::vector<D3DXVECTOR3> route;
  float walkSpeed = kWalkSpeed;
  D3DXVECTOR3 walkAt{0, 0, 0};

  // The start of the staged fight: once the hero and the partner share a
  // room and both are free, the hero's control is blocked and the partner
  // fights the hero at the room's fight point nearest the hero.
  void StepFight(uint8_t& fightState) override {
    CEntity* hero = Hero();
    CEntity* partner = Entity(kPartnerID);
    if (!hero || !partner) return;
    CBehaviorAb* partnerBehaviors = partner->Ability<CBehaviorAb>(kBehaviorSlot);
    if (!partnerBehaviors) return;
    // A fight that runs already (a saved game loaded during one) goes on.
    if (partnerBehaviors->GetCurrent() && partnerBehaviors->GetCurrent()->typeId == kFightBehaviorType) {
      // State 2 means that the fight behaviour runs, 1 that the hero is blocked but the partner is
      // not ready yet.
      fightState = 2;
      return;
    }
    const int32_t room = isEntitysInRoom(hero->GetID(), kPartnerID);
    // A negative room means that the two share none. The partner is asked question 8 alone, so its
    // animation's ignoreAction, unlike the hero's, does not hold the start back.
    if (room < 0 || Busy(hero) || Ask(partner, 8, nullptr, nullptr)) return;
    const AnimationMappingEntry* heroAnimation = CurrentAnimation(hero);
    const GameInterface* gameInterface = GetGameInterface();
    if (cv::unvisible || (heroAnimation && heroAnimation->notVisible) ||
        (gameInterface && gameInterface->AllActionsCompleted()))
      return;
    // Set before the partner is ready, so the hero is blocked even where a return below puts the
    // fight off; a later call then tries again.
    HeroControlBlocked = 1;
    fightState = 1;
    const AnimationMappingEntry* partnerAnimation = CurrentAnimation(partner);
    const bool puttingAway = partnerAnimation && partnerAnimation->name == kPutAwayTray;
    const auto* inventory = partner->Ability<CInventoryAb>(kInventorySlot);
    if (inventory && inventory->HasItem("tea_tray_in_hands")) {
      // Started once: while the animation runs, further calls only wait for the tray to leave the
      // inventory.
      if (!puttingAway) entityscript::EntityInstantAnimation(partner, kPutAwayTray);
      return;
    }
    const CBehavior* partnerNow =
        partnerBehaviors->GetCurrent() ? partnerBehaviors->GetCurrent() : partnerBehaviors->GetDefault();
    // The tray may be gone while the put-away animation still runs; then the partner must first be
    // in a behaviour of type 0.
    if (puttingAway && (!partnerNow || partnerNow->typeId != 0)) return;
    std::vector<D3DXVECTOR3> points;
    for (const WaypointNode& n : Waypoints.nodes) {
      const D3DXVECTOR3 at(n.position[0], n.position[1], n.position[2]);
      if (WaypointUsable(n) && n.kind == 1 && PointInVolume(at, int(room))) points.push_back(at);
    }
    const D3DXVECTOR3 heroAt = hero->GetPosition();
    // Without a fight point the hero's own place is used, which also keeps points[0] below valid.
    if (points.empty()) points.assign(2, heroAt);
    D3DXVECTOR3 chosen = points[0];
    float best = std::numeric_limits<float>::max();
    for (const D3DXVECTOR3& p : points) {
      const float dx = p.x - heroAt.x, dz = p.z - heroAt.z;
      const float d = std::sqrt(dx * dx + dz * dz);
      if (d < best) {
        best = d;
        chosen = p;
      }
    }
    ENGINE_LOG(2, "fight of entity %d with the hero starts at (%.0f, %.0f, %.0f)", int(kPartnerID), chosen.x,
               chosen.y, chosen.z);
    partnerBehaviors->SetBehaviorInstant(new CFightBehavior(hero, chosen));
    fightState = 2;
  }

  void UnlockHero() override {
    CEntity* hero = Hero();
    // Lifts the lock of the behaviour ability only; HeroControlBlocked, set by StepFight, is not
    // touched.
    if (CBehaviorAb* ab = hero ? hero->Ability<CBehaviorAb>(kBehaviorSlot) : nullptr) ab->SetLocked(false);
  }
};

}  // namespace

// One object for the whole run, since the route lives in it between calls; the caller must not
// delete it.
HeroWorld* GetEntityHeroWorld() {
  static EntityHeroWorld world;
  return &world;
}
