// A game step of 200 dynamic bodies with contacts and impact reports: the
// demo crate as 200 level objects dropped in four layers onto the demo
// level's terrain, stepped through the game's code (the level-object bodies
// made by the body registry, the physics step with its contact reports
// handed to the bodies' impact handling, the bodies' per-frame update) and
// the same scene stepped through Bullet directly with a contact pass doing
// the same impact tests and a per-body pass taking the same pose and bounds.
// The crates are dropped again halfway, so that most steps have contacts.
// Impacts are cleared after every step, as the level world does once it has
// read them, so every hard hit reports.
#include <benchmark/benchmark.h>

#include <array>

#include "../tests/support/QueuedEvents.h"
#include "PhysicsBenchScene.h"
#include "physics/bodies/BodyContacts.h"
#include "physics/bodies/DynamicBody.h"
#include "persons/models/ModelTable.h"
#include "world/NakModel.h"

namespace {

using namespace physbench;

constexpr int kLayers = 4;
constexpr int kColumns = 10;  // across both rooms, five on each side of the wall
constexpr int kRows = 5;
constexpr int kCrates = kLayers * kColumns * kRows;  // 200
constexpr int kDropSteps = 150;
constexpr int kDrops = 2;
constexpr int kSteps = kDropSteps * kDrops;

// Impact tests of a contact, as the bodies make them.
constexpr float kImpactForceSquared = 10000.0f;
constexpr float kImpactCosine = 0.17f, kImpactSpeedSquared = 1.0f;

// Start of crate i (cm, radians): columns 1 m apart in both rooms of the
// demo map, layers 1 m apart with a gap of 20 cm, each turned a little.
void CrateStart(int i, float position[3], float& yaw) {
  const int layer = i / (kColumns * kRows), column = (i / kRows) % kColumns, row = i % kRows;
  const float x = column < 5 ? -450.0f + 100.0f * column : 50.0f + 100.0f * (column - 5);
  position[0] = x;
  position[1] = 10.0f + 100.0f * layer;
  position[2] = 50.0f + 100.0f * row;
  yaw = 0.05f * float(i % 7);
}

// The demo crate model and the level-object rows of the crates.
int SetUpCrates() {
  ClearNakModelTable();
  const int model = GetOrLoadModel(demomodels::kCrateModel, 1);
  if (model < 0) return -1;
  NakModels.rows.assign(kCrates, NakModel());
  NakModels.count = kCrates;
  for (int i = 0; i < kCrates; ++i) {
    NakModel& o = NakModels.rows[size_t(i)];
    o.active = o.visible = o.modelReady = 1;
    o.dynamic = 1;
    o.model = model;
    for (float& s : o.scale) s = 1.0f;
    CrateStart(i, o.position, o.placeYaw);
    o.hitPoints = 100.0f;
  }
  NakModelImpacts.clear();
  (void)TakeQueuedNoises();
  return model;
}

// The game world with the crates' bodies made at level start.
struct CrateWorld {
  CrateWorld() : ok(SetUpCrates() >= 0) {
    ok = ok && game.ready();
    if (ok) game.world->CreateLevelObjectBodies();
    ok = ok && game.world->m_gameDynBodies.size() == size_t(kCrates);
  }
  ~CrateWorld() {
    game.world = nullptr;
    NakModelImpacts.clear();
  }
  bool ok;
  GameWorld game;
};

RunFigures RunGameCode() {
  RunFigures f;
  CrateWorld crates;
  if (!crates.ok) return f;
  Physics& world = *crates.game.world;
  StartedActors bodies;
  for (GameDynamicBody* body : world.m_gameDynBodies) bodies.Add(body->m_actor);
  StepClock clock;
  for (int s = 0; s < kSteps; ++s) {
    if (s > 0 && s % kDropSteps == 0) bodies.BackToStart();
    clock.Start();
    world.startSimulation(kStep);
    world.fetchResults();
    UpdateGameDynamicBodies(kStep);
    clock.Stop();
    // The level world reads and clears the impacts; the AI takes its noises.
    for (int row = 0; row < kCrates; ++row)
      if (NakModelImpact* impact = GetNakModelImpact(row); impact && impact->reported) {
        f.figures["impacts"] += 1;
        ClearNakModelImpact(row);
      }
    f.figures["noises"] += double(TakeQueuedNoises().size());
  }
  f.seconds = clock.seconds;
  f.figures["bodies"] = double(world.m_gameDynBodies.size());
  f.figures["mean_height_cm"] = bodies.MeanHeight();
  return f;
}

// Bullet directly: the crates as the layer made them, and the game's work
// on contacts and poses written against Bullet.
class DirectCrates {
 public:
  explicit DirectCrates(Physics& world)
      : scene_(*world.m_levelPhysic, SceneMaterials(*world.scene())),
        touchDistance_(world.sdk()->getParameter(NX_SKIN_WIDTH) + 0.005f),
        levelMin_(LevelMaps[0].boundsMin.y) {
    for (GameDynamicBody* body : world.m_gameDynBodies) {
      scene_.AddBody(DescribeActor(*body->m_actor, *world.sdk()));
    }
    reported_.assign(scene_.bodyCount(), 0);
    impactAt_.resize(scene_.bodyCount());
    matrices_.resize(scene_.bodyCount());
    centres_.resize(scene_.bodyCount());
  }

  void Redrop() { scene_.BackToStart(); }

  void Step() {
    scene_.Step();
    Contacts();
    Poses();
  }

  // Impacts reported since the last call, cleared; noises taken.
  long TakeImpacts() {
    long n = 0;
    for (uint8_t& r : reported_) {
      n += r;
      r = 0;
    }
    return n;
  }
  long TakeNoises() {
    const long n = long(noises_.size());
    noises_.clear();
    return n;
  }
  long bodies() const { return long(scene_.bodyCount()); }
  double MeanHeight() const { return scene_.MeanHeight(); }

 private:
  // For every touching pair that is not wholly asleep, each crate in it
  // looks for an impact against the other (never against the terrain): a
  // normal force above the limit and a contact point moving away from the
  // other along the normal fast enough.
  void Contacts() {
    btDispatcher& dispatcher = *scene_.world().getDispatcher();
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
      const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      const int n = m->getNumContacts();
      if (n == 0) continue;
      const btCollisionObject* objects[2] = {m->getBody0(), m->getBody1()};
      if (!Awake(objects[0]) && !Awake(objects[1])) continue;
      btVector3 force(0, 0, 0);
      bool touching = false;
      for (int p = 0; p < n; ++p) {
        const btManifoldPoint& cp = m->getContactPoint(p);
        if (cp.getDistance() > touchDistance_) continue;
        touching = true;
        force += cp.m_normalWorldOnB * (cp.getAppliedImpulse() / kStep);
      }
      if (!touching || force.length2() <= kImpactForceSquared) continue;
      for (int side = 0; side < 2; ++side) {
        const int crate = objects[side]->getUserIndex();
        if (crate < 0 || objects[1 - side]->getUserIndex() < 0 || reported_[size_t(crate)]) continue;
        const btRigidBody& body = *btRigidBody::upcast(objects[side]);
        const btVector3 intoThis = side == 0 ? m->getContactPoint(0).m_normalWorldOnB : -m->getContactPoint(0).m_normalWorldOnB;
        for (int p = 0; p < n; ++p) {
          const btManifoldPoint& cp = m->getContactPoint(p);
          if (cp.getDistance() > touchDistance_) continue;
          const btVector3 at = (cp.getPositionWorldOnA() + cp.getPositionWorldOnB()) * 0.5f;
          const btVector3 v = body.getVelocityInLocalPoint(at - body.getWorldTransform().getOrigin());
          const float s = v.length2();
          const float len = std::sqrt(s);
          const btVector3 dir = len > 0 ? v / len : v;
          if (intoThis.dot(dir) > kImpactCosine && s > kImpactSpeedSquared) {
            Report(size_t(crate), body);
            break;
          }
        }
      }
    }
  }
  static bool Awake(const btCollisionObject* o) { return o->getUserIndex() >= 0 && o->getActivationState() != ISLAND_SLEEPING; }

  void Report(size_t crate, const btRigidBody& body) {
    const btVector3 p = scene_.ActorPose(body).getOrigin() * 100.0f;
    impactAt_[crate] = {p.x(), p.y(), p.z()};
    reported_[crate] = 1;
    noises_.push_back({p.x(), p.y(), p.z(), kImpactNoiseRadius});
  }

  // Every awake crate: out of the world below the level, its box (cm), its
  // first shape's pose and the level object's matrix and bounds centre.
  void Poses() {
    for (size_t i = 0; i < scene_.bodyCount(); ++i) {
      btRigidBody& b = scene_.body(i);
      if (b.getActivationState() == ISLAND_SLEEPING) continue;
      const btTransform t = scene_.ActorPose(b);
      if (t.getOrigin().y() * 100.0f < levelMin_) continue;
      btVector3 lo, hi;
      b.getAabb(lo, hi);
      rootPose_ = FirstShapePose(b);
      std::array<float, 16>& m = matrices_[i];
      const btMatrix3x3& r = t.getBasis();
      for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) m[size_t(row * 4 + col)] = r[col][row];
      m[3] = m[7] = m[11] = 0.0f;
      m[12] = t.getOrigin().x() * 100.0f;
      m[13] = t.getOrigin().y() * 100.0f;
      m[14] = t.getOrigin().z() * 100.0f;
      m[15] = 1.0f;
      centres_[i] = {(lo.x() + hi.x()) * 50.0f, (lo.y() + hi.y()) * 50.0f, (lo.z() + hi.z()) * 50.0f};
    }
  }

  BulletScene scene_;
  const float touchDistance_;
  const float levelMin_;
  std::vector<uint8_t> reported_;
  std::vector<std::array<float, 3>> impactAt_;
  std::vector<std::array<float, 4>> noises_;
  std::vector<std::array<float, 16>> matrices_;
  std::vector<std::array<float, 3>> centres_;
  btTransform rootPose_;
};

RunFigures RunBullet() {
  RunFigures f;
  CrateWorld crates;
  if (!crates.ok) return f;
  DirectCrates direct(*crates.game.world);
  StepClock clock;
  for (int s = 0; s < kSteps; ++s) {
    if (s > 0 && s % kDropSteps == 0) direct.Redrop();
    clock.Start();
    direct.Step();
    clock.Stop();
    f.figures["impacts"] += double(direct.TakeImpacts());
    f.figures["noises"] += double(direct.TakeNoises());
  }
  f.seconds = clock.seconds;
  f.figures["bodies"] = double(direct.bodies());
  f.figures["mean_height_cm"] = direct.MeanHeight();
  return f;
}

// The demo level's own map: rooms of 5 m.
constexpr int kDemoRoomTiles = 5;
const bool registered =
    RegisterSides("BM_Bodies", "200 bodies with contacts and impacts", kDemoRoomTiles, RunGameCode, RunBullet, kSteps);

}  // namespace
