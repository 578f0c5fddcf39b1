// Segments through the physics scene: the body of a level object on the
// segment is reported with the hit; the closest shape decides, and shapes of
// anything else (or of collision groups not cast against) give -1. The
// bodies are the level-object bodies the physics layer makes for rows of
// the level-object table (the crate of the bodies' fixture: a cube of 50
// standing on the row's position).
#include <cmath>

#include "../physics_bodies/BodiesFixture.h"
#include "physics/WorldSegmentHits.h"

namespace {

class WorldSegmentTest : public BodiesTest {
 protected:
  // Straight down through level object row 1 (x = 300) from `top` to `bottom`.
  int32_t Down(float top = 400, float bottom = 0, int32_t* value = nullptr, D3DXVECTOR3* point = nullptr,
               D3DXVECTOR3* normal = nullptr, uint8_t* material = nullptr) {
    const D3DXVECTOR3 start(300, top, 0), end(300, bottom, 0), down(0, -1, 0);
    D3DXVECTOR3 p, n;
    uint8_t m = 0;
    const int32_t hit = SegmentHitsWorld(start, down, end, p, m, n, value, -1);
    if (point) *point = p;
    if (normal) *normal = n;
    if (material) *material = m;
    return hit;
  }
};

TEST_F(WorldSegmentTest, LevelObjectBodiesAreReportedByKind) {
  GameDynamicBody* body = LevelBody(1);
  ASSERT_NE(body, nullptr);
  const struct {
    int32_t kind;
    int32_t hit;
  } cases[] = {
      {kBodyLevelObject, 1}, {kBodyOwnModelLevelObject, 1}, {8, 1},
      {kBodyToolItem, -1},   {kBodyCrackPiece, -1},          {0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    body->m_gameObject->kind = c.kind;
    EXPECT_EQ(Down(), c.hit);
  }
}

TEST_F(WorldSegmentTest, AHitGivesPointNormalMaterialAndValue) {
  GameDynamicBody* body = LevelBody(1);
  ASSERT_NE(body, nullptr);
  int32_t value = -5;
  D3DXVECTOR3 point, normal;
  uint8_t material = 255;
  // Any level object is reported, whatever object the caller names.
  ASSERT_EQ(SegmentHitsWorld(D3DXVECTOR3(300, 400, 0), D3DXVECTOR3(0, -1, 0), D3DXVECTOR3(300, 0, 0), point,
                             material, normal, &value, 3),
            1);
  EXPECT_NEAR(point.x, 300, 0.5f);
  EXPECT_NEAR(point.y, 150, 1.0f);  // the crate's top, in centimetres
  EXPECT_NEAR(normal.y, 1, 1e-3f);
  EXPECT_EQ(value, crateModel);
  EXPECT_EQ(material, uint8_t(body->m_actor->getShapes()[0]->getMaterial()));
  // The value may be left out.
  EXPECT_EQ(Down(400, 0, nullptr), 1);
}

TEST_F(WorldSegmentTest, TheClosestShapeDecides) {
  GameDynamicBody* crate = LevelBody(1);
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(Down(400, 160), -1) << "the segment ends above the crate";
  EXPECT_EQ(Down(400, 140), 1);
  // Another body over the crate: a tool item hides it, a level object is reported.
  GameDynamicBody* above = LevelBody(2);
  ASSERT_NE(above, nullptr);
  above->m_actor->setGlobalPosition(NxVec3(3.0f, 2.5f, 0.0f));
  EXPECT_EQ(Down(), 2);
  above->m_gameObject->kind = kBodyToolItem;
  EXPECT_EQ(Down(), -1);
  // A shape of another actor group in front: -1.
  above->m_actor->setGroup(kActorGroupRagdoll);
  above->m_gameObject->kind = kBodyLevelObject;
  EXPECT_EQ(Down(), -1);
  // Shapes of a collision group not cast against are passed through.
  above->m_actor->getShapes()[0]->setGroup(1);
  EXPECT_EQ(Down(), 1);
}

TEST_F(WorldSegmentTest, StaticLevelObjectBodiesAreNotCastAgainst) {
  // Static level-object bodies are in collision group 1.
  ASSERT_NE(LevelBody(1, true), nullptr);
  EXPECT_EQ(Down(), -1);
}

TEST_F(WorldSegmentTest, NothingWhileRaycastsAreOff) {
  ASSERT_NE(LevelBody(1), nullptr);
  world->m_raycastsDisabled = true;
  EXPECT_EQ(Down(), -1);
  world->m_raycastsDisabled = false;
  EXPECT_EQ(Down(), 1);
}

}  // namespace
