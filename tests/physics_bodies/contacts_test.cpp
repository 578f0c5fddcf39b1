// Body contacts: impacts into impact records, AI noises, damage and hit
// sounds; shape attachments, the pull trigger and waking neighbours.
#include <cmath>
#include <vector>

#include "BodiesFixture.h"
#include "QueuedEvents.h"

namespace {

struct HitSound {
  float position[3];
  int material, variant, bank;
};
std::vector<HitSound> g_hitSounds;
int RecordHitSound(const float p[3], int material, int variant, int bank) {
  g_hitSounds.push_back({{p[0], p[1], p[2]}, material, variant, bank});
  return 0;
}

// What the other actor under a falling body is.
enum class Below { Kinematic, Dynamic, Terrain };

struct ImpactCase {
  const char* name;
  Below below;
  float speed;  // m/s downwards, 1 m above the other actor
  bool mover;
  bool canDamage;
  bool reported, noise, damaged;
};

}  // namespace

class ContactsTest : public BodiesTest {
 protected:
  void SetUp() override {
    BodiesTest::SetUp();
    g_hitSounds.clear();
    BodyHitSoundPlayer = RecordHitSound;
  }
  void TearDown() override {
    BodyHitSoundPlayer = PlayMaterialHitSound;
    BodiesTest::TearDown();
  }
  // The other actor at the origin, its top face at y = 0.
  NxActor* Ground(Below below) {
    switch (below) {
      case Below::Kinematic:
        return KinematicBox(0, -0.5f, 0, 0.5f);
      case Below::Dynamic: {
        NxActor* a = KinematicBox(0, -0.5f, 0, 0.5f);
        a->clearBodyFlag(NX_BF_KINEMATIC);
        a->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
        a->updateMassFromShapes(0, 10000.0f);  // heavy: the crate rebounds as from the kinematic one
        return a;
      }
      case Below::Terrain:
        return MakeFloor(0);
    }
    return nullptr;
  }
};

TEST_F(ContactsTest, AHardLandingReportsItsImpactOnceAndDamagesOnlyOnAKinematicActor) {
  // The reports come after the step: the point's speed is its rebound, a
  // quarter or so of the landing speed. 25 m/s rebounds fast enough to damage
  // (7 x speed >= 40), 8 m/s only to report.
  const ImpactCase cases[] = {
      {"fast on a kinematic actor", Below::Kinematic, 25.0f, false, true, true, true, true},
      {"slow on a kinematic actor", Below::Kinematic, 8.0f, false, true, true, true, false},
      {"fast on a kinematic actor, damage off", Below::Kinematic, 25.0f, false, false, true, true, false},
      {"fast on a dynamic actor", Below::Dynamic, 25.0f, false, true, true, true, false},
      {"fast on the terrain (dominance group 0)", Below::Terrain, 25.0f, false, true, false, false, false},
      {"a mover: no AI noise", Below::Kinematic, 25.0f, true, true, true, false, true},
  };
  for (const ImpactCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_NE(Ground(c.below), nullptr);
    NakModel& o = NakModels.rows[0];
    o.position[0] = 0.0f;
    o.position[1] = 100.0f;
    o.motionKind = c.mover ? 1 : 0;
    GameDynamicBody* body = LevelBody(0);
    ASSERT_NE(body, nullptr);
    body->m_canDamage = c.canDamage;
    body->m_actor->setLinearVelocity(NxVec3(0, -c.speed, 0));
    Run(90);
    const NakModelImpact* impact = GetNakModelImpact(0);
    ASSERT_NE(impact, nullptr);
    EXPECT_EQ(impact->reported != 0, c.reported);
    const std::vector<QueuedNoise> noises = TakeQueuedNoises();
    EXPECT_EQ(noises.size(), c.noise ? 1u : 0u) << "once, until the impact is cleared";
    if (c.noise && !noises.empty()) {
      EXPECT_EQ(noises[0].sender, -1);
      EXPECT_FLOAT_EQ(noises[0].radius, 800.0f);
      EXPECT_NEAR(noises[0].position[1], impact->position[1], 1e-3f);
    }
    if (c.reported) EXPECT_LT(impact->position[1], 50.0f) << "taken where it landed";
    if (c.damaged) {
      EXPECT_LE(o.hitPoints, 100.0f - 40.0f);  // damage below 40 is dropped
    } else {
      EXPECT_EQ(o.hitPoints, 100.0f);
    }
    EXPECT_TRUE(g_hitSounds.empty()) << "level objects play no hit sound here";
  }
}

TEST_F(ContactsTest, AGentleLandingReportsNothingAndAClearedImpactIsReportedAgain) {
  ASSERT_NE(Ground(Below::Kinematic), nullptr);
  NakModels.rows[0].position[0] = 0.0f;
  NakModels.rows[0].position[1] = 3.0f;  // 3 cm: well below 1 m/s on landing
  GameDynamicBody* body = LevelBody(0);
  ASSERT_NE(body, nullptr);
  Run(60);
  EXPECT_EQ(GetNakModelImpact(0)->reported, 0);
  EXPECT_TRUE(TakeQueuedNoises().empty());
  // Dropped again from 3 m: one report; once cleared, the next drop reports again.
  for (int drop = 0; drop < 2; ++drop) {
    body->m_actor->setGlobalPosition(NxVec3(0, 3.0f, 0));
    body->m_actor->setLinearVelocity(NxVec3(0, 0, 0));
    body->m_actor->wakeUp();
    Run(90);
    EXPECT_EQ(GetNakModelImpact(0)->reported, 1) << drop;
    EXPECT_EQ(TakeQueuedNoises().size(), 1u) << drop;
    ClearNakModelImpact(0);
  }
  // With impacts switched off nothing is examined.
  body->m_impactsEnabled = false;
  body->m_actor->setGlobalPosition(NxVec3(0, 3.0f, 0));
  body->m_actor->wakeUp();
  Run(90);
  EXPECT_EQ(GetNakModelImpact(0)->reported, 0);
}

TEST_F(ContactsTest, CrackPieceImpactsPlayAHitSoundEveryTimeAndNeverDamage) {
  ASSERT_NE(Ground(Below::Kinematic), nullptr);
  const int heavy = BodyModel("models/test/piece.msh", {BoxCollider(10.0f)}, 5.0f, 2);
  auto* piece = new GameDynamicBody();
  piece->m_gameObject->kind = kBodyCrackPiece;
  piece->m_gameObject->objIndex = 0;  // even naming a row, a piece damages nothing
  piece->m_gameObject->modelIndex = heavy;
  NxActor* actor = MakeBox(3.0f, 0.1f, kActorGroupGameBody, 2);
  actor->setDominanceGroup(1);
  piece->SetActor(actor);
  piece->m_life = piece->m_initialLife = 100.0f;
  piece->m_groupSwitchPending = false;  // stays in group 2, which meets the kinematic box
  world->m_levelDynBodies.push_back(piece);
  for (int drop = 0; drop < 2; ++drop) {
    actor->setGlobalPosition(NxVec3(0, 3.0f, 0));
    actor->setLinearVelocity(NxVec3(0, 0, 0));
    actor->wakeUp();
    Run(90);
  }
  ASSERT_EQ(g_hitSounds.size(), 2u);
  for (const HitSound& s : g_hitSounds) {
    EXPECT_EQ(s.bank, 2);  // the piece model's weight class
    EXPECT_EQ(s.variant, 0);
    EXPECT_LT(s.position[1], 30.0f);
  }
  EXPECT_EQ(NakModels.rows[0].hitPoints, 100.0f);
  EXPECT_EQ(GetNakModelImpact(0)->reported, 0);
  EXPECT_TRUE(TakeQueuedNoises().empty());
}

TEST_F(ContactsTest, AttachmentCollidersSkipDisabledSlotsAndMakeTriggers) {
  ModelCollider off = BoxCollider(10.0f, 0.0f, false);
  ModelCollider plain = BoxCollider(10.0f, 0.0f);
  ModelCollider point = BoxCollider(10.0f, 40.0f);
  point.AttachmentPoint = 1;
  point.AttachmentSlot = 3;
  point.Trigger = 1;
  ModelCollider unattached = point;
  unattached.AttachmentSlot = -1;
  const int model = BodyModel("models/test/hook.msh", {off, point, plain, unattached}, 10.0f);
  NakModels.rows[0].model = model;
  NakModels.rows[0].motionKind = 1;  // attachments are made for movers only
  NakModels.rows[1].model = model;   // not a mover: none
  GameDynamicBody* hook = LevelBody(0, false, true);
  GameDynamicBody* plainBody = LevelBody(1);
  ASSERT_NE(hook, nullptr);
  ASSERT_NE(plainBody, nullptr);
  ASSERT_EQ(hook->m_actor->getNbShapes(), 3u);
  NxShape* const* shapes = hook->m_actor->getShapes();
  auto* a = static_cast<ShapeAttachment*>(shapes[0]->userData);
  ASSERT_NE(a, nullptr) << "the first enabled collider is shape 0";
  EXPECT_EQ(a->collider, &GetModel(model)->Colliders[1]);
  EXPECT_EQ(a->divisor, 0.0f);
  EXPECT_TRUE(shapes[0]->getFlag(NX_TRIGGER_ENABLE));
  EXPECT_EQ(shapes[1]->userData, nullptr);
  EXPECT_EQ(shapes[2]->userData, nullptr);
  EXPECT_TRUE(hook->m_hasShapeAttachments);
  EXPECT_FALSE(plainBody->m_hasShapeAttachments);
  EXPECT_FALSE(plainBody->AttachTriggerColliders());
  // A second walk (after a saved game is read) adds nothing twice.
  EXPECT_TRUE(hook->AttachTriggerColliders());
  EXPECT_EQ(shapes[0]->userData, a);
  // A body with attachments keeps its push.
  const float push[3] = {1, 2, 3};
  hook->SetPush(push);
  EXPECT_EQ(hook->m_push[1], 0.0f);
  plainBody->SetPush(push);
  EXPECT_EQ(plainBody->m_push[1], 2.0f);
}

TEST_F(ContactsTest, ThePullTriggerNeverPullsWhileItsDivisorIsZero) {
  ModelCollider point = BoxCollider(20.0f);
  point.AttachmentPoint = 1;
  point.AttachmentSlot = 0;
  point.Pull = 1;
  NakModels.rows[0].model = BodyModel("models/test/puller.msh", {point}, 10.0f);
  NakModels.rows[0].motionKind = 1;
  GameDynamicBody* puller = LevelBody(0, false, true);
  ASSERT_NE(puller, nullptr);
  auto* pulled = new GameDynamicBody();
  pulled->m_gameObject->kind = kBodyToolItem;
  pulled->m_gameObject->objIndex = -1;
  NxActor* actor = MakeBox(1.3f, 0.1f, kActorGroupGameBody, 2);
  actor->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
  pulled->SetActor(actor);
  actor->setGlobalPosition(NxVec3(0.1f, 1.2f, 0.0f));
  const float push[3] = {5, 5, 5};
  pulled->SetPush(push);
  NxShape& trigger = *puller->m_actor->getShapes()[0];
  NxShape& other = *actor->getShapes()[0];
  auto* a = static_cast<ShapeAttachment*>(trigger.userData);
  ASSERT_NE(a, nullptr);
  // Divisor 0 (nothing sets it): no impulse, finite velocity, push cleared.
  PullAttachedBody(trigger, other, NX_TRIGGER_ON_STAY);
  EXPECT_EQ(actor->getLinearVelocity().magnitude(), 0.0f);
  EXPECT_EQ(pulled->m_push[0], 0.0f);
  // With a divisor, the body is pulled towards the attachment point.
  a->divisor = 1.0f;
  a->localPose.t = NxVec3(0.1f, 0.0f, 0.0f);
  PullAttachedBody(trigger, other, NX_TRIGGER_ON_STAY);
  const NxVec3 v = actor->getLinearVelocity();
  EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
  EXPECT_GT(v.magnitude(), 0.0f);
  // No pull flag: no impulse.
  actor->setLinearVelocity(NxVec3(0, 0, 0));
  point.Pull = 0;
  ModelCollider noPull = *a->collider;
  noPull.Pull = 0;
  a->collider = &noPull;
  PullAttachedBody(trigger, other, NX_TRIGGER_ON_STAY);
  EXPECT_EQ(actor->getLinearVelocity().magnitude(), 0.0f);
  world->m_gameDynBodies.push_back(pulled);
}

TEST_F(ContactsTest, ABodyWithAttachmentsWakesSleepingBodiesInsideItsBox) {
  ModelCollider point = BoxCollider(100.0f);
  point.AttachmentPoint = 1;
  point.AttachmentSlot = 0;
  NakModels.rows[0].model = BodyModel("models/test/big.msh", {point}, 10.0f);
  NakModels.rows[0].motionKind = 1;
  NakModels.rows[0].position[0] = 0.0f;
  NakModels.rows[0].position[1] = 0.0f;
  GameDynamicBody* big = LevelBody(0, false, true);
  ASSERT_NE(big, nullptr);
  NxActor* inside = MakeBox(0.5f, 0.1f, 4, 0);
  NxActor* outside = MakeBox(0.5f, 0.1f, 4, 0);
  outside->setGlobalPosition(NxVec3(5.0f, 0.5f, 0.0f));
  for (NxActor* a : {inside, outside}) a->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
  big->ComputeBounds(big->m_bounds);
  inside->putToSleep();
  outside->putToSleep();
  ASSERT_TRUE(inside->isSleeping());
  UpdateGameDynamicBodies(1.0f / 60.0f);
  EXPECT_FALSE(inside->isSleeping());
  EXPECT_TRUE(outside->isSleeping());
}
