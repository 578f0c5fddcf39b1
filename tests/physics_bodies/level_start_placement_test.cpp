// The level's physics set-up puts every level object at its placement
// before the bodies are made: objects without a body are drawn there, and
// bodies start from the same place.
#include <cmath>
#include <cstring>

#include "BodiesFixture.h"
#include "physics/Physics.h"

TEST_F(BodiesTest, LevelStartPlacesObjectsWithAndWithoutBodiesAtTheirPlacements) {
  struct Row {
    const char* name;
    int row;
    bool physical;
    float position[3];
    float yaw;
  };
  const Row rows[] = {
      {"physical, not turned", 0, true, {0.0f, 100.0f, 0.0f}, 0.0f},
      {"not physical, turned a quarter", 2, false, {600.0f, 40.0f, -70.0f}, 1.5707964f},
      {"not physical, not turned", 3, false, {-250.0f, 0.0f, 250.0f}, 0.0f},
  };
  for (const Row& r : rows) {
    NakModel& o = NakModels.rows[size_t(r.row)];
    o.modelReady = 1;
    o.dynamic = r.physical ? 1 : 0;
    for (int k = 0; k < 3; ++k) o.position[k] = r.position[k];
    o.placeYaw = r.yaw;
  }
  NakModels.rows[1].dynamic = 0;  // no model ready: left alone

  BuildLevelPhysicsActors();

  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const NakModel& o = NakModels.rows[size_t(r.row)];
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(o.worldMatrix[12 + k], r.position[k], 1e-3f);
    // The row's x axis: (cos yaw, 0, -sin yaw) for a turn about y.
    EXPECT_NEAR(o.worldMatrix[0], std::cos(r.yaw), 1e-5f);
    EXPECT_NEAR(o.worldMatrix[2], -std::sin(r.yaw), 1e-5f);
    EXPECT_NEAR(o.worldMatrix[5], 1.0f, 1e-5f);
    EXPECT_EQ(o.selfIndex, r.row);
    EXPECT_EQ(world->FindBodyOfRow(uint32_t(r.row)) != nullptr, r.physical);
  }
  // A physical object's body starts where the object stands.
  GameDynamicBody* body = world->FindBodyOfRow(0);
  ASSERT_NE(body, nullptr);
  const NxVec3 at = body->m_actor->getGlobalPosition() * 100.0f;
  EXPECT_NEAR(at.y, 100.0f, 1e-3f);
  EXPECT_EQ(NakModels.rows[1].worldMatrix[15], 0.0f);
}

// The set-up moves the scale of an object's own placement matrix into its
// scale once, however often it runs, and starts every object without a
// pending push.
TEST_F(BodiesTest, LevelStartFoldsTheOwnMatrixScaleOnceAndClearsPushes) {
  NakModel& o = NakModels.rows[2];
  o.modelReady = 1;
  o.dynamic = 0;
  o.hasOwnMatrix = 1;
  std::memset(o.ownMatrix, 0, sizeof o.ownMatrix);
  o.ownMatrix[0] = 2.0f;  // x doubled
  o.ownMatrix[5] = 1.0f;
  o.ownMatrix[10] = 0.5f;  // z halved
  o.ownMatrix[15] = 1.0f;
  o.knockPending = 1;
  o.knockForce = 200.0f;
  o.knockDirection[1] = 1.0f;
  o.knockPoint[0] = 5.0f;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    BuildLevelPhysicsActors();
    EXPECT_FLOAT_EQ(o.scale[0], 2.0f);
    EXPECT_FLOAT_EQ(o.scale[1], 1.0f);
    EXPECT_FLOAT_EQ(o.scale[2], 0.5f);
    EXPECT_EQ(o.knockPending, 0);
    EXPECT_EQ(o.knockForce, 0.0f);
    EXPECT_EQ(o.knockDirection[1], 0.0f);
    EXPECT_EQ(o.knockPoint[0], 0.0f);
    // Placed where the object stands, its rows of unit length.
    EXPECT_NEAR(o.worldMatrix[0], 1.0f, 1e-6f);
    EXPECT_NEAR(o.worldMatrix[10], 1.0f, 1e-6f);
    EXPECT_NEAR(o.worldMatrix[12], o.position[0], 1e-4f);
  }
}
