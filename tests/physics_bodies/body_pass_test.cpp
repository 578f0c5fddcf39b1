// The per-frame body pass: bounds of bodies of several shapes, removal of
// several bodies in one pass, and lights that follow a body from a light
// slot alone.
#include <algorithm>
#include <cmath>

#include "BodiesFixture.h"
#include "world/WorldLights.h"

namespace {

// The body box built shape by shape from each shape's own calls.
BodyBounds BoundsShapeByShape(const NxActor& actor) {
  BodyBounds b;
  NxShape* const* shapes = actor.getShapes();
  for (NxU32 i = actor.getNbShapes(); i-- > 0;) {
    NxBounds3 w;
    shapes[i]->getWorldBounds(w);
    const NxVec3 g = shapes[i]->getGlobalPosition();
    const NxVec3 c = (w.min + w.max) * 0.5f;
    const NxVec3 h = (w.max - w.min) * 0.5f;
    const NxVec3 lo = c - h * 100.0f + g * 99.0f, hi = c + h * 100.0f + g * 99.0f;
    const float l[3] = {lo.x, lo.y, lo.z}, u[3] = {hi.x, hi.y, hi.z};
    for (int k = 0; k < 3; ++k) {
      b.min[k] = std::fmin(b.min[k], l[k]);
      b.max[k] = std::fmax(b.max[k], u[k]);
    }
  }
  return b;
}

void ExpectSameBounds(const BodyBounds& a, const BodyBounds& b) {
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(a.min[k], b.min[k]) << "axis " << k;
    EXPECT_EQ(a.max[k], b.max[k]) << "axis " << k;
  }
}

// A model of n box colliders of different sizes, spread along x and y.
std::vector<ModelCollider> SpreadColliders(int n) {
  std::vector<ModelCollider> colliders;
  for (int i = 0; i < n; ++i) {
    ModelCollider c = BoxCollider(5.0f + float(i % 4), 10.0f * float(i % 3));
    c.Centre[0] = 12.0f * float(i) - 6.0f * float(n);
    colliders.push_back(c);
  }
  return colliders;
}

TEST_F(BodiesTest, BoundsOfBodiesOfManyShapesMatchTheShapeByShapeBox) {
  // One shape, a few, and more than one batched read holds.
  for (int shapes : {1, 5, 40}) {
    SCOPED_TRACE(shapes);
    const std::string name = "models/test/spread" + std::to_string(shapes) + ".msh";
    NakModels.rows[0].model = BodyModel(name.c_str(), SpreadColliders(shapes), 20.0f);
    ASSERT_GE(NakModels.rows[0].model, 0);
    GameDynamicBody* body = LevelBody(0);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->m_actor->getNbShapes(), NxU32(shapes));
    body->m_actor->setAngularVelocity(NxVec3(2.0f, 1.0f, -3.0f));
    for (int steps : {0, 10, 25}) {
      SCOPED_TRACE(steps);
      Step(steps);
      BodyBounds b;
      body->ComputeBounds(b);
      ExpectSameBounds(b, BoundsShapeByShape(*body->m_actor));
      EXPECT_LT(b.min[0], b.max[0]);
    }
    delete body;
  }
}

// A crack piece of its own small box, in the crack piece list.
GameDynamicBody* CrackPiece(Physics& world, NxActor* actor) {
  auto* piece = new GameDynamicBody();
  piece->m_gameObject->kind = kBodyCrackPiece;
  piece->m_gameObject->objIndex = -1;
  piece->SetActor(actor);
  piece->m_keep = false;
  piece->m_life = piece->m_initialLife = 10.0f;
  world.m_levelDynBodies.push_back(piece);
  return piece;
}

TEST_F(BodiesTest, OnePassDeletesEveryBodyReadyForRemovalAndUpdatesTheRest) {
  std::vector<GameDynamicBody*> bodies;
  for (int row = 0; row < kRows; ++row) {
    bodies.push_back(LevelBody(row));
    ASSERT_NE(bodies.back(), nullptr);
  }
  std::vector<GameDynamicBody*> pieces;
  for (int i = 0; i < 5; ++i) pieces.push_back(CrackPiece(*world, MakeBox(2.0f + float(i), 0.1f, kActorGroupGameBody, 2)));
  // Neighbours, the last of a list and the first of a list, all at once.
  const int goneRows[] = {1, 2, 3};
  const int gonePieces[] = {0, 3, 4};
  for (int row : goneRows) {
    bodies[size_t(row)]->m_keep = false;
    bodies[size_t(row)]->m_life = -1.0f;
  }
  for (int i : gonePieces) pieces[size_t(i)]->m_life = -1.0f;
  const NxU32 actors = scene().getNbActors();
  UpdateGameDynamicBodies(0.25f);
  EXPECT_EQ(world->m_gameDynBodies, std::vector<GameDynamicBody*>({bodies[0]}));
  EXPECT_EQ(world->m_levelDynBodies, std::vector<GameDynamicBody*>({pieces[1], pieces[2]}));
  for (int row : goneRows) EXPECT_EQ(world->FindBodyOfRow(uint32_t(row)), nullptr) << row;
  EXPECT_EQ(scene().getNbActors(), actors - 6);
  // The ones kept were updated once in the same pass.
  EXPECT_FLOAT_EQ(bodies[0]->m_life, -0.25f);
  EXPECT_FLOAT_EQ(pieces[1]->m_life, 9.75f);
  EXPECT_FLOAT_EQ(pieces[2]->m_life, 9.75f);
}

TEST_F(BodiesTest, ALightInASlotAloneFollowsTheBody) {
  WorldLightRows& lights = WorldLightList();
  lights.clear();
  lights.push_back(std::make_unique<WorldLight>());
  lights[0]->Position[0] = 400.0f;  // 100 cm beside row 1's body, which stands at x = 300
  lights[0]->Position[1] = 100.0f;
  NakModel& o = NakModels.rows[1];
  o.destroyLightLinked[7] = 1;
  o.destroyLights[7] = 0;
  GameDynamicBody* body = LevelBody(1);
  ASSERT_NE(body, nullptr);
  NxMat34 pose;
  pose.t = NxVec3(3.0f, 2.5f, 1.0f);
  body->m_actor->setGlobalPose(pose);
  body->m_actor->raiseBodyFlag(NX_BF_KINEMATIC);
  UpdateGameDynamicBodies(1.0f / 60.0f);
  EXPECT_NEAR(lights[0]->Position[0], 400.0f, 1e-2f);
  EXPECT_NEAR(lights[0]->Position[1], 250.0f, 1e-2f);
  EXPECT_NEAR(lights[0]->Position[2], 100.0f, 1e-2f);
  lights.clear();
}

}  // namespace
