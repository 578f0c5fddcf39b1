// Poses carried from bodies to level objects, and shapes that follow the
// bones of an animated level object: computed by the draw, set by the
// worker before its step.
#include <cmath>

#include "BodiesFixture.h"
#include "persons/models/ModelDrawRequests.h"
#include "physics/bodies/BodyPoses.h"
#include "device/FrameClock.h"

namespace {

bool Near(const NxVec3& a, const NxVec3& b, float eps) { return (a - b).magnitude() <= eps; }

class BodyPosesTest : public BodiesTest {
 protected:
  void TearDown() override {
    ClearBoneShapePoses();
    ClearModelDrawRequests();
    FrameTime = 0.0f;
    BodiesTest::TearDown();
  }
};

TEST_F(BodyPosesTest, BodyLockAndAnimationDecideWhatTheRowTakes) {
  struct Case {
    const char* name;
    uint8_t bodyLocked, lodHold;
    bool takesPose, takesBox;
  };
  const Case cases[] = {
      {"free", 0, 0, true, true},
      {"animated: only the box follows", 0, 1, false, true},
      {"locked: nothing", 1, 0, false, false},
  };
  const NxMat34 pose(NxMat33(NxVec3(0, 0, -1), NxVec3(0, 1, 0), NxVec3(1, 0, 0)), NxVec3(1.0f, 2.0f, 3.0f));
  BodyBounds box;
  for (int k = 0; k < 3; ++k) {
    box.min[k] = 10.0f * float(k);
    box.max[k] = 10.0f * float(k) + 40.0f;
  }
  for (const Case& c : cases) {
    NakModel& o = NakModels.rows[0];
    o = NakModel();
    o.bodyLocked = c.bodyLocked;
    o.lodHold = c.lodHold;
    o.worldMatrix[0] = o.worldMatrix[5] = o.worldMatrix[10] = o.worldMatrix[15] = 1.0f;
    o.position[0] = 7.0f;
    SyncNakModelFromBody(0, pose, box);
    if (c.takesPose) {
      EXPECT_FLOAT_EQ(o.worldPosition()[0], 100.0f) << c.name;
      EXPECT_FLOAT_EQ(o.worldPosition()[2], 300.0f) << c.name;
      EXPECT_FLOAT_EQ(o.position[1], 200.0f) << c.name;
      // Row vectors: the matrix's rows are the pose's columns.
      EXPECT_FLOAT_EQ(o.worldMatrix[2], pose.M(2, 0)) << c.name;
      EXPECT_FLOAT_EQ(o.worldMatrix[8], pose.M(0, 2)) << c.name;
    } else {
      EXPECT_FLOAT_EQ(o.worldPosition()[0], 0.0f) << c.name;
      EXPECT_FLOAT_EQ(o.position[0], 7.0f) << c.name;
      EXPECT_FLOAT_EQ(o.worldMatrix[0], 1.0f) << c.name;
    }
    if (c.takesBox) {
      EXPECT_FLOAT_EQ(o.boundsCentre[1], 30.0f) << c.name;
      EXPECT_FLOAT_EQ(o.boxMax[2], 20.0f) << c.name;
    } else {
      EXPECT_FLOAT_EQ(o.boundsCentre[1], 0.0f) << c.name;
      EXPECT_FLOAT_EQ(o.boxMax[2], 0.0f) << c.name;
    }
  }
}

class BoneShapesTest : public BodyPosesTest {
 protected:
  void SetUp() override {
    BodyPosesTest::SetUp();
    if (HasFatalFailure()) return;
    // Collider 0 follows bone 1 from 10 cm along its x axis; collider 1
    // stays where the body holds it.
    ModelCollider follower = BoxCollider(5.0f);
    follower.Centre[0] = 10.0f;
    follower.AttachmentPoint = 1;
    follower.AttachmentSlot = 1;
    const int model = BodyModel("models/test/arm.msh", {follower, BoxCollider(5.0f, 80.0f)}, 10.0f);
    ASSERT_GE(model, 0);
    NakModel& o = NakModels.rows[0];
    o.model = model;
    o.shapesFollowBones = 1;
    o.position[0] = 0.0f;
    NakModels.buffers.assign(kRows, NakModelBuffers());
    NakModelBuffers& b = NakModels.buffers[0];
    b.boneMatrices.resize(2);
    // Bone 1: a quarter turn about y (x goes to -z), raised 50 cm.
    D3DXMATRIX turn, raise;
    D3DXMatrixRotationY(&turn, 1.5707964f);
    D3DXMatrixTranslation(&raise, 0.0f, 50.0f, 0.0f);
    const D3DXMATRIX bone = turn * raise;
    std::memcpy(b.boneMatrices[1].m, static_cast<const float*>(bone), sizeof b.boneMatrices[1].m);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    std::memcpy(b.boneMatrices[0].m, static_cast<const float*>(identity), sizeof b.boneMatrices[0].m);
    // Drawn 100 cm along x.
    D3DXMATRIX drawn;
    D3DXMatrixTranslation(&drawn, 100.0f, 0.0f, 0.0f);
    std::memcpy(o.drawMatrix, static_cast<const float*>(drawn), sizeof o.drawMatrix);
    body = LevelBody(0, false, true);
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(body->m_hasShapeAttachments) << "the bone-following collider got its link";
    ASSERT_EQ(body->m_actor->getNbShapes(), 2u);
    link = static_cast<ShapeAttachment*>(Shape(0)->userData);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(Shape(1)->userData, nullptr);
  }
  NxShape* Shape(int i) { return body->m_actor->getShapes()[i]; }

  GameDynamicBody* body = nullptr;
  ShapeAttachment* link = nullptr;
};

TEST_F(BoneShapesTest, TheDrawQueuesThePoseAndTheWorkerSetsItBeforeTheStep) {
  FrameTime = 0.5f;  // the link keeps it clamped to 0.2 s
  const NxMat34 before = Shape(0)->getGlobalPose();
  const NxVec3 other = Shape(1)->getGlobalPosition();
  UpdateBoneShapes(0);
  UpdateBoneShapes(0);  // drawn twice before the worker ran: one pose
  EXPECT_EQ(PendingBoneShapePoseCount(), 1u);
  EXPECT_TRUE(Near(Shape(0)->getGlobalPosition(), before.t, 1e-6f)) << "the draw does not touch the scene";

  Step(1);  // the worker applies the pose before the step
  EXPECT_EQ(PendingBoneShapePoseCount(), 0u);
  const NxMat34 now = Shape(0)->getGlobalPose();
  // (10, 0, 0) turned to (0, 0, -10), raised 50, drawn 100 along x.
  EXPECT_NEAR(now.t.x, 1.0f, 1e-4f);
  EXPECT_NEAR(now.t.y, 0.5f, 1e-4f);
  EXPECT_NEAR(now.t.z, -0.1f, 1e-4f);
  // The shape's own x axis now points along world -z.
  EXPECT_NEAR(now.M(2, 0), -1.0f, 1e-4f);
  EXPECT_NEAR(now.M(0, 2), 1.0f, 1e-4f);
  EXPECT_TRUE(Near(link->localPose.t, before.t, 1e-5f)) << "the link keeps the pose it had";
  EXPECT_FLOAT_EQ(link->divisor, 0.2f);
  EXPECT_TRUE(Near(body->m_rootPose.t, now.t, 1e-5f)) << "the first shape is the body's root";
  EXPECT_TRUE(Near(Shape(1)->getGlobalPosition(), other, 1e-4f)) << "a shape without a bone stays";
  ClearModelDrawRequests();
  BeginModelDrawFrame();
  EXPECT_TRUE(ModelDrawList.empty()) << "no model hangs on the shape: nothing is posted";
}

TEST_F(BoneShapesTest, AModelHungOnTheShapeIsPostedAtItsOffsetOnTheShape) {
  const int hung = BodyModel("models/test/lamp.msh", {BoxCollider(2.0f)}, 1.0f);
  ASSERT_GE(hung, 0);
  link->attachedModel = hung;
  link->offset[1] = 20.0f;
  for (float& s : link->scale) s = 2.0f;
  ClearModelDrawRequests();
  UpdateBoneShapes(0);
  BeginModelDrawFrame();
  ASSERT_EQ(ModelDrawList.size(), 1u);
  const ModelDrawRequest& r = ModelDrawList[0];
  EXPECT_EQ(r.model, hung);
  // 20 cm up the shape (its y stays up) from the shape's place (100, 50, -10).
  EXPECT_NEAR(r.world[12], 100.0f, 1e-3f);
  EXPECT_NEAR(r.world[13], 70.0f, 1e-3f);
  EXPECT_NEAR(r.world[14], -10.0f, 1e-3f);
  EXPECT_NEAR(r.world[5], 2.0f, 1e-4f) << "scaled";
}

TEST_F(BoneShapesTest, PosesOfABodyThatWentAwayAreDropped) {
  UpdateBoneShapes(0);
  UpdateBoneShapes(kRows + 5);  // beyond the table: nothing
  UpdateBoneShapes(1);          // a row whose body has no bone links
  EXPECT_EQ(PendingBoneShapePoseCount(), 1u);
  delete body;  // released before the worker ran
  body = nullptr;
  ApplyBoneShapePoses();
  EXPECT_EQ(PendingBoneShapePoseCount(), 0u);
  // A new body in the row is not moved by the old body's pose either.
  GameDynamicBody* again = LevelBody(0, false, true);
  ASSERT_NE(again, nullptr);
  const NxVec3 at = again->m_actor->getShapes()[0]->getGlobalPosition();
  ApplyBoneShapePoses();
  EXPECT_TRUE(Near(again->m_actor->getShapes()[0]->getGlobalPosition(), at, 1e-6f));
}

}  // namespace

// A pull trigger that follows its bone passes its motion of the step on to
// a body inside it: the pull acts once the worker has moved the shape, and
// not before (a shape that never moved has no motion to give).
TEST_F(BoneShapesTest, APullingShapeCarriesABodyAlongItsMove) {
  ModelCollider pulling = *link->collider;
  pulling.Pull = 1;
  link->collider = &pulling;
  auto* carried = new GameDynamicBody();
  carried->m_gameObject->kind = kBodyToolItem;
  carried->m_gameObject->objIndex = -1;
  NxActor* actor = MakeBox(0.5f, 0.05f, kActorGroupGameBody, 2);
  actor->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
  carried->SetActor(actor);
  world->m_gameDynBodies.push_back(carried);
  NxShape& other = *actor->getShapes()[0];

  PullAttachedBody(*Shape(0), other, NX_TRIGGER_ON_STAY);
  EXPECT_EQ(actor->getLinearVelocity().magnitude(), 0.0f) << "the shape has not moved yet";

  FrameTime = 0.1f;
  const NxVec3 before = Shape(0)->getGlobalPosition();
  UpdateBoneShapes(0);
  Step(1);
  const NxVec3 moved = Shape(0)->getGlobalPosition() - before;
  ASSERT_GT(moved.magnitude(), 0.5f);
  // The body at the shape's centre: pulled along the shape's move.
  actor->setGlobalPosition(Shape(0)->getGlobalPosition());
  actor->setLinearVelocity(NxVec3(0, 0, 0));
  PullAttachedBody(*Shape(0), other, NX_TRIGGER_ON_STAY);
  const NxVec3 v = actor->getLinearVelocity();
  ASSERT_TRUE(v.isFinite());
  EXPECT_GT(v.dot(moved) / (v.magnitude() * moved.magnitude()), 0.99f) << "along the move";
}
