// The demo level's swinging pair: the plank hung from the post by a
// revolute joint swings from its tilted start through the vertical until
// the joint's limit stops it, stays on its hinge, and its level object
// follows it.
#include <cmath>
#include <vector>

#include "../../tools/DemoLevel.h"
#include "../physics_breaking/DemoCrateWorld.h"
#include "entity/control/GameMgr.h"
#include "physics/bodies/DynamicBody.h"
#include "world/NakModel.h"

namespace {

class DemoHingeTest : public DemoCrateWorldTest {};

TEST_F(DemoHingeTest, PlankSwingsThroughTheVerticalWithinItsLimits) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  using namespace demolevel;
  ASSERT_GT(NakModels.rows.size(), size_t(kPlankRow));
  GameDynamicBody* post = world->FindBodyOfRow(kPostRow);
  GameDynamicBody* plank = world->FindBodyOfRow(kPlankRow);
  ASSERT_NE(post, nullptr);
  ASSERT_NE(plank, nullptr);
  EXPECT_TRUE(post->m_static) << "the post stands still";
  NxRevoluteJoint* hinge = nullptr;
  world->scene()->resetJointIterator();
  while (NxJoint* j = world->scene()->getNextJoint()) {
    NxActor* a[2];
    j->getActors(&a[0], &a[1]);
    if (a[0] == plank->m_actor && a[1] == post->m_actor) hinge = j->isRevoluteJoint();
  }
  ASSERT_NE(hinge, nullptr) << "the plank's link became a revolute joint to the post";
  NxRevoluteJointDesc desc;
  hinge->saveToDesc(desc);
  ASSERT_NE(desc.flags & NX_RJF_LIMIT_ENABLED, 0u);
  EXPECT_NEAR(desc.limit.low.value, kHingeLow * 0.017453292f, 1e-5f);
  EXPECT_NEAR(desc.limit.high.value, kHingeHigh * 0.017453292f, 1e-5f);
  EXPECT_NEAR(std::fabs(hinge->getGlobalAxis().x), 1.0f, 1e-4f) << "the hinge turns about x";

  const NxVec3 pivot((kPostPlace[0] + kHingeAnchor[0]) * 0.01f, (kPostPlace[1] + kHingeAnchor[1]) * 0.01f,
                     (kPostPlace[2] + kHingeAnchor[2]) * 0.01f);
  NxActor* actor = plank->m_actor;
  const NxVec3 start = actor->getShapes()[0]->getGlobalPosition();
  const float radius = (start - pivot).magnitude();
  const float startSide = start.z - pivot.z;
  ASSERT_GT(std::fabs(startSide), 0.2f) << "it starts tilted";
  float lowest = 0.0f, highest = 0.0f, farthestOtherSide = 0.0f;
  constexpr float kStep = 1.0f / 60.0f;
  for (int i = 0; i < 300; ++i) {
    game()->StepPhysics(kStep);
    world->update(kStep);
    UpdateGameDynamicBodies(kStep);
    const float angle = hinge->getAngle() / 0.017453292f;
    lowest = std::fmin(lowest, angle);
    highest = std::fmax(highest, angle);
    const NxVec3 c = actor->getShapes()[0]->getGlobalPosition();
    ASSERT_NEAR((c - pivot).magnitude(), radius, 0.05f) << "on its hinge at step " << i;
    ASSERT_NEAR(c.x, pivot.x, 0.05f) << "swinging in its plane at step " << i;
    if ((c.z - pivot.z) * startSide < 0.0f) farthestOtherSide = std::fmax(farthestOtherSide, std::fabs(c.z - pivot.z));
  }
  EXPECT_GT(farthestOtherSide, 0.35f * std::fabs(startSide)) << "it swung through the vertical to the other side";
  EXPECT_GT(highest - lowest, kPlankTilt) << "a real swing";
  // From the start (angle 0) through the vertical (the tilt) the limit,
  // 20 degrees further, holds it short of the mirrored tilt.
  EXPECT_GT(std::fmax(-lowest, highest), kHingeHigh - 5.0f) << "it reached its limit";
  EXPECT_GE(lowest, kHingeLow - 3.0f);
  EXPECT_LE(highest, kHingeHigh + 3.0f);
  // The level object is drawn where its body is.
  const NxVec3 now = actor->getGlobalPosition() * 100.0f;
  const float* drawn = NakModels.rows[kPlankRow].worldPosition();
  EXPECT_NEAR(drawn[1], now.y, 0.5f);
  EXPECT_NEAR(drawn[2], now.z, 0.5f);
}

}  // namespace
