// Switching persons to their ragdolls: activation, the kinematic switch,
// falling onto a floor, pushes, the root position and the pose handed to
// the drawn model and to the body pose readers.
#include <algorithm>
#include <cmath>

#include "../../tools/DemoModels.h"
#include "physics/ragdolls/RagdollBodyPoses.h"
#include "RagdollFixture.h"
#include "persons/models/ModelDraw.h"

namespace {

constexpr float kLifted[3] = {0.0f, 60.0f, 0.0f};

// The angle of the rotation between two orientations (radians).
float AngleBetween(const NxMat33& a, const NxMat33& b) {
  NxMat33 at;
  a.getTransposed(at);
  const NxMat33 r = at * b;
  const float c = (r.m[0][0] + r.m[1][1] + r.m[2][2] - 1.0f) * 0.5f;
  return std::acos(std::max(-1.0f, std::min(1.0f, c)));
}

}  // namespace

class RagdollControlTest : public RagdollTest {
 protected:
  void SetUp() override {
    RagdollTest::SetUp();
    if (HasFatalFailure()) return;
    InstallPerson(Doll());
    WriteGameFile("models/doll.rgd", rw::Write(DollFile(kLifted)));
  }
  // Activated and released into the simulation, as the die behaviour does.
  void Fall() {
    ActivatePersonRagdoll(0);
    ASSERT_TRUE(SetRagdollKinematic(0, false));
  }
  NxActor* Body(int e) { return Row().bodies[size_t(e)].actor; }
};

TEST_F(RagdollControlTest, ActivationMakesBodiesCollideAndMarksThePerson) {
  ActivatePersonRagdoll(0);
  ASSERT_EQ(Row().bodyCount, 4u);
  EXPECT_EQ(PersonRagdollActive(0), 1);
  EXPECT_EQ(Row().active, 1);
  EXPECT_EQ(Row().secondFlag, 1);
  EXPECT_EQ(ModelPassStateOf(kModelSlot).PoseFromRagdoll, 1);
  for (int e = 0; e < 4; ++e) {
    EXPECT_FALSE(Body(e)->readActorFlag(NX_AF_DISABLE_COLLISION));
    EXPECT_FALSE(Body(e)->readActorFlag(NX_AF_DISABLE_RESPONSE));
  }
  // Activating again rebuilds from scratch.
  ActivatePersonRagdoll(0);
  EXPECT_EQ(world->scene()->getNbJoints(), 3u);
}

TEST_F(RagdollControlTest, PersonWithoutRagdollIsNeverSwitched) {
  // The person record carries the states: the die behaviour sets Dying there.
  ASSERT_NE(PersonTable[0], nullptr);
  PersonTable[0]->NoRagdoll = 1;
  PersonTable[0]->Dying = 1;
  EXPECT_TRUE(PersonNoRagdoll(0));
  ActivatePersonRagdoll(0);
  EXPECT_EQ(PersonTable[0]->Dying, 0);
  EXPECT_FALSE(PersonDying(0));
  EXPECT_EQ(Row().bodyCount, 0u);
  EXPECT_EQ(PersonRagdollActive(0), 0);
}

TEST_F(RagdollControlTest, RagdollFallsOntoTheFloorAndRestsWithinItsLimits) {
  MakeFloor();
  Fall();
  const float startY = Body(0)->getShapes()[0]->getGlobalPosition().y;
  Step(600);
  for (int e = 0; e < 4; ++e) {
    SCOPED_TRACE(e);
    const NxVec3 centre = Body(e)->getShapes()[0]->getGlobalPosition();
    EXPECT_GT(centre.y, 0.0f);
    EXPECT_LT(Body(e)->getLinearVelocity().magnitude(), 0.05f);
  }
  EXPECT_LT(Body(0)->getShapes()[0]->getGlobalPosition().y, startY - 0.5f);
  // Twist 0.3 and swings 0.5: no child turns further than their sum from its parent.
  for (int e = 1; e < 4; ++e)
    EXPECT_LT(AngleBetween(Body(0)->getGlobalOrientation(), Body(e)->getGlobalOrientation()), 1.3f + 0.1f) << e;
  float root[3];
  ASSERT_TRUE(GetRagdollRootPosition(0, root));
  const NxVec3 at = Body(0)->getGlobalPosition();
  EXPECT_NEAR(root[0], at.x * 100.0f, 1e-3f);
  EXPECT_NEAR(root[1], at.y * 100.0f, 1e-3f);
}

TEST_F(RagdollControlTest, KinematicBodiesStayAndAreNotPushed) {
  MakeFloor();
  ActivatePersonRagdoll(0);
  ASSERT_TRUE(SetRagdollKinematic(0, true));
  for (int e = 0; e < 4; ++e) {
    EXPECT_TRUE(Body(e)->readBodyFlag(NX_BF_KINEMATIC));
    EXPECT_EQ(Body(e)->getShapes()[0]->getGroup(), kCollisionGroupKinematicRagdoll);
  }
  const float push[3] = {1, 0, 0};
  EXPECT_TRUE(PushRagdollBone(0, 1, push, 50.0f));
  const NxVec3 before = Body(1)->getGlobalPosition();
  Step(30);
  EXPECT_NEAR((Body(1)->getGlobalPosition() - before).magnitude(), 0.0f, 1e-5f);
  ASSERT_TRUE(SetRagdollKinematic(0, false));
  for (int e = 0; e < 4; ++e) {
    EXPECT_FALSE(Body(e)->readBodyFlag(NX_BF_KINEMATIC));
    EXPECT_EQ(Body(e)->getShapes()[0]->getGroup(), kCollisionGroupSimulatedRagdoll);
  }
  Step(10);
  EXPECT_LT(Body(1)->getGlobalPosition().y, before.y - 0.005f);
}

TEST_F(RagdollControlTest, PushesReachTheBoneOrTheFirstBody) {
  struct Case {
    const char* name;
    int bone;
    int entry;  // the body that must move fastest along x
  };
  const Case cases[] = {
      {"bone with a body", 2, 2},
      {"bone without a body", 4, 0},
      {"bone past the model", 999, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fall();
    const float push[3] = {1, 0, 0};
    EXPECT_TRUE(PushRagdollBone(0, c.bone, push, 20.0f));
    int fastest = -1;
    float best = 0.0f;
    for (int e = 0; e < 4; ++e)
      if (Body(e)->getLinearVelocity().x > best) {
        best = Body(e)->getLinearVelocity().x;
        fastest = e;
      }
    EXPECT_EQ(fastest, c.entry);
    EXPECT_GT(best, 0.5f);
  }
}

TEST_F(RagdollControlTest, PersonsWithoutBodiesAreRefused) {
  const float push[3] = {1, 0, 0};
  float out[3];
  // Nothing built yet.
  EXPECT_FALSE(SetRagdollKinematic(0, true));
  EXPECT_FALSE(GetRagdollRootPosition(0, out));
  EXPECT_FALSE(PushRagdollBone(0, 1, push, 1.0f));
  Fall();
  // Bone -1, persons out of range, and the physics switch off.
  EXPECT_FALSE(PushRagdollBone(0, -1, push, 1.0f));
  EXPECT_FALSE(PushRagdollBone(5, 1, push, 1.0f));
  EXPECT_FALSE(PushRagdollBone(-3, 1, push, 1.0f));
  EXPECT_FALSE(SetRagdollKinematic(300, true));
  EXPECT_FALSE(GetRagdollRootPosition(-1, out));
  PhysicsEnabledFlag = 0;
  EXPECT_FALSE(SetRagdollKinematic(0, true));
  EXPECT_FALSE(GetRagdollRootPosition(0, out));
  PhysicsEnabledFlag = 1;
  float m[16] = {};
  TakeBoneMatrixFromRagdoll(0, 999, m);  // no such bone: left alone
  for (float v : m) EXPECT_EQ(v, 0.0f);
}

TEST_F(RagdollControlTest, DrawnModelBonesFollowTheBodies) {
  MakeFloor();
  Fall();
  Step(40);
  // Bone 3 is not mapped to the drawn model: it follows its parent.
  PersonTable[0]->BaseToLodBones[0][3] = -1;
  PersonTable[0]->position[0] = 500.0f;
  float* position = PoseModelFromRagdoll(0);
  EXPECT_EQ(position, PersonTable[0]->position);
  EXPECT_EQ(position[0], 0.0f);
  const ModelPose& pose = Model()->Pose;
  auto bone = [&](int b) { return &pose.BoneWorldMatrices[size_t(b) * 16]; };
  for (int b = 0; b < 3; ++b) {
    SCOPED_TRACE(b);
    const NxMat34 body = Body(b)->getGlobalPose();
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(bone(b)[4 * r + c], body.M.m[c][r], 1e-5f);
    EXPECT_NEAR(bone(b)[12], body.t.x * 100.0f, 1e-3f);
    EXPECT_NEAR(bone(b)[13], body.t.y * 100.0f, 1e-3f);
    EXPECT_NEAR(bone(b)[15], 1.0f, 1e-6f);
    // The skin matrix is the offset (identity here) times the bone.
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(pose.SkinMatrixArray[size_t(b) * 16 + size_t(k)], bone(b)[k], 1e-5f);
    // The body pose readers see the same matrix.
    RagdollBodyPose read;
    ASSERT_TRUE(GetRagdollBodyPose(0, b, &read));
    EXPECT_EQ(read.bone, b);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(read.matrix[k], bone(b)[k], 1e-5f);
  }
  EXPECT_EQ(RagdollBodyCount(0), 4);
  for (int k = 0; k < 16; ++k) {
    EXPECT_NEAR(bone(3)[k], bone(0)[k], 1e-5f) << k;  // unmapped: bind (identity) x parent
    EXPECT_NEAR(bone(4)[k], bone(1)[k], 1e-5f) << k;  // the neck follows the spine
  }
  for (int k = 0; k < 3; ++k) {
    EXPECT_LE(pose.BoundsMin[k], bone(1)[12 + k]);
    EXPECT_GE(pose.BoundsMax[k], bone(1)[12 + k]);
  }
}

// The model drawing takes the owner's skeleton from the ragdoll while the
// draw state's ragdoll byte is 2 (not for an object draw), after the bone
// walk and before the draw centre; otherwise the bone walk's pose stays.
TEST_F(RagdollControlTest, ModelDrawingPosesFromTheOwnersRagdoll) {
  MakeFloor();
  Fall();
  Step(40);
  ModelRecord* m = Model();
  m->VertexCount = 1;
  m->Positions = {0.0f, 0.0f, 0.0f, 1.0f};
  struct Case {
    const char* name;
    uint8_t ragdollByte, objectDraw;
    bool fromRagdoll;
  };
  const Case cases[] = {
      {"ragdoll byte 2", 2, 0, true},
      {"ragdoll byte 1 (switched, not yet handed over)", 1, 0, false},
      {"object draw", 2, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelPassState& s = ModelPassStateOf(kModelSlot);
    s = ModelPassState();
    s.DrawMode = 1;  // the pose and the draw centre, nothing drawn
    s.OwnerPerson = 0;
    s.PoseFromRagdoll = c.ragdollByte;
    s.Pose.ObjectDraw = c.objectDraw;
    m->Position[0] = 500.0f;
    PersonTable[0]->position[0] = 500.0f;
    DrawModel(kModelSlot, 0, 0, 0);
    const ModelPose& pose = m->Pose;
    ASSERT_EQ(pose.BoneWorldMatrices.size(), 5u * 16u);
    for (int b = 0; b < 4; ++b) {
      SCOPED_TRACE(b);
      float body[16];
      TakeBoneMatrixFromRagdoll(0, b, body);
      // The bone walk of this model (identity binds, no animation) leaves
      // every bone at the origin; the fallen bodies are well away from it.
      float walked[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      const float* want = c.fromRagdoll ? body : walked;
      for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(pose.BoneWorldMatrices[size_t(b) * 16 + size_t(k)], want[k], 1e-4f) << k;
        EXPECT_NEAR(pose.SkinMatrixArray[size_t(b) * 16 + size_t(k)], want[k], 1e-4f) << k;
      }
    }
    // Posed from the ragdoll, the matrices hold world positions: the model
    // and the person stand at 0 and the draw centre is the bones' middle.
    EXPECT_EQ(m->Position[0], c.fromRagdoll ? 0.0f : 500.0f);
    EXPECT_EQ(PersonTable[0]->position[0], c.fromRagdoll ? 0.0f : 500.0f);
    if (c.fromRagdoll)
      for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(m->DrawCentre[k], (pose.BoundsMin[k] + pose.BoundsMax[k]) * 0.5f) << k;
  }
  ModelPassStateOf(kModelSlot) = ModelPassState();
}

TEST_F(RagdollControlTest, ZeroScaleCollapsesTheBone) {
  ActivatePersonRagdoll(0);
  Row().bodies[2].scale[1] = 0.0f;
  float m[16];
  TakeBoneMatrixFromRagdoll(0, 2, m);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(m[4 + c], 0.0f);
  EXPECT_NEAR(m[0], 1.0f, 1e-5f);
  EXPECT_NEAR(m[13], kLifted[1], 1e-3f);
}

// The demo's guard: its bone physics records and ragdoll file as the demo
// content writes them; it falls onto the floor and comes to rest with every
// joint inside its limits.
TEST_F(RagdollTest, DemoGuardFallsAndRests) {
  const meshwriter::Mesh figure = meshwriter::BoxFigure();
  const auto records = demomodels::GuardBonePhysics(figure.bones.size());
  std::vector<TestBone> bones;
  for (size_t i = 0; i < figure.bones.size(); ++i) {
    int parent = -1;
    for (size_t j = 0; j < figure.bones.size(); ++j)
      if (figure.bones[j].name == figure.bones[i].parent) parent = int(j);
    bones.push_back({parent, rw::BonePhysics{}});
  }
  InstallPerson(bones, demomodels::kGuardModel);
  Model()->BonePhysics.clear();
  for (const auto& r : records) Model()->BonePhysics.insert(Model()->BonePhysics.end(), r.begin(), r.end());
  WriteGameFile(demomodels::kGuardRagdoll, rw::Write(demomodels::GuardRagdollFile()));
  MakeFloor();
  ActivatePersonRagdoll(0);
  const auto parts = demomodels::GuardRagdollParts();
  ASSERT_EQ(Row().bodyCount, parts.size());
  EXPECT_EQ(Row().jointCount, parts.size() - 1);
  ASSERT_TRUE(SetRagdollKinematic(0, false));
  // Pushed in the back at the chest, as a hit does.
  const float push[3] = {0, 0, 1};
  ASSERT_TRUE(PushRagdollBone(0, 3, push, 40.0f));
  Step(900);
  float root[3];
  ASSERT_TRUE(GetRagdollRootPosition(0, root));
  EXPECT_NEAR(root[0], demomodels::kGuardPlace[0], 150.0f);
  EXPECT_NEAR(root[2], demomodels::kGuardPlace[2], 150.0f);
  // Its calves started 23 cm above the floor: the whole body came down.
  EXPECT_LT(Row().bodies[0].actor->getShapes()[0]->getGlobalPosition().y, 0.95f - 0.15f);
  const float limit = demomodels::kGuardTwistLimit + 2 * demomodels::kGuardSwingLimit + 0.1f;
  for (size_t e = 0; e < parts.size(); ++e) {
    SCOPED_TRACE(e);
    const RagdollBody& b = Row().bodies[e];
    ASSERT_NE(b.actor, nullptr);
    EXPECT_GT(b.actor->getShapes()[0]->getGlobalPosition().y, 0.0f);
    EXPECT_LT(b.actor->getLinearVelocity().magnitude(), 0.05f);
    if (b.parentActor) {
      EXPECT_LT(AngleBetween(b.parentActor->getGlobalOrientation(), b.actor->getGlobalOrientation()), limit);
    }
  }
}

// A light bone struck point-blank towards a thin floor (a slab 2 cm thick)
// must not pass through it: fast ragdoll bodies move with continuous
// collision.
TEST_F(RagdollTest, LightBoneStruckAtAThinFloorStaysAboveIt) {
  struct Case {
    const char* name;
    rw::BonePhysics bone;  // 10 cm above the slab's top, 1 kg
    float push[3];
    float strength;
  };
  rw::BonePhysics sphere = BoxBody(0, 15, 0, 0, 0, 0, -1, 1.0f);
  sphere.collider = rw::kSphere;
  sphere.radius = 5;
  rw::BonePhysics capsule = BoxBody(0, 15, 0, 0, 0, 0, -1, 1.0f);
  capsule.collider = rw::kCapsule;
  capsule.radius = 5;
  capsule.height = 20;
  const Case cases[] = {
      {"hand box straight down", BoxBody(0, 15, 0, 10, 10, 10, -1, 1.0f), {0, -1, 0}, 200.0f},
      {"sphere slanting down", sphere, {0.6f, -0.8f, 0}, 300.0f},
      {"capsule straight down", capsule, {0, -1, 0}, 300.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallPerson({{-1, c.bone}});
    NxBoxShapeDesc slab;
    slab.dimensions = NxVec3(5, 0.01f, 5);
    NxActorDesc desc;
    desc.shapes.pushBack(&slab);
    desc.globalPose.t = NxVec3(0, -0.01f, 0);
    desc.group = kActorGroupTerrain;
    NxActor* floor = world->scene()->createActor(desc);
    ASSERT_NE(floor, nullptr);
    ActivatePersonRagdoll(0);
    ASSERT_EQ(Row().bodyCount, 1u);
    ASSERT_TRUE(SetRagdollKinematic(0, false));
    ASSERT_TRUE(PushRagdollBone(0, 0, c.push, c.strength));
    float lowest = 1.0f;
    for (int i = 0; i < 60; ++i) {
      Step(1);
      lowest = std::min(lowest, Row().bodies[0].actor->getCMassGlobalPosition().y);
    }
    EXPECT_GT(lowest, 0.0f);
    EXPECT_GT(Row().bodies[0].actor->getShapes()[0]->getGlobalPosition().y, 0.0f);
    ReleasePersonRagdoll(0);
    world->scene()->releaseActor(*floor);
    RemovePerson();
  }
}
