// Game dynamic bodies: creation from level-object rows, the per-frame update
// writing the pose back, leaving the world and destruction.
#include <cmath>

#include "BodiesFixture.h"
#include "physics/bodies/ActorShapeUtils.h"
#include "world/WorldLights.h"
#include "world/SceneRecords.h"

namespace {

struct CreationCase {
  const char* name;
  int row;
  void (*prepare)(NakModel&);
  bool created;
};

}  // namespace

TEST_F(BodiesTest, CreationFailsWithoutARowAPhysicalByteOrAModel) {
  const CreationCase cases[] = {
      {"row beyond the table", kRows, [](NakModel&) {}, false},
      {"negative row", -1, [](NakModel&) {}, false},
      {"physical byte clear", 1, [](NakModel& o) { o.dynamic = 0; }, false},
      {"no model", 2, [](NakModel& o) { o.model = -1; }, false},
      {"model not loaded", 3, [](NakModel& o) { o.model = 900; }, false},
      {"a physical row with a model", 0, [](NakModel&) {}, true},
  };
  for (const CreationCase& c : cases) {
    if (c.row >= 0 && c.row < kRows) c.prepare(NakModels.rows[c.row]);
    const NxU32 before = scene().getNbActors();
    auto* body = new GameDynamicBody();
    EXPECT_EQ(body->CreateForLevelObject(c.row, 0, false), c.created) << c.name;
    EXPECT_EQ(scene().getNbActors(), before + (c.created ? 1 : 0)) << c.name;
    EXPECT_EQ(body->m_actor != nullptr, c.created) << c.name;
    delete body;
    EXPECT_EQ(scene().getNbActors(), before) << c.name << ": the body's actor goes with it";
  }
}

TEST_F(BodiesTest, DynamicLevelObjectBodyTakesTheRowsPlaceModelAndWeight) {
  NakModels.rows[1].placeYaw = 1.5707964f;
  GameDynamicBody* body = LevelBody(1);
  ASSERT_NE(body, nullptr);
  NxActor* actor = body->m_actor;
  EXPECT_TRUE(actor->isDynamic());
  EXPECT_FALSE(actor->readBodyFlag(NX_BF_KINEMATIC));
  EXPECT_EQ(actor->getGroup(), kActorGroupGameBody);
  EXPECT_EQ(actor->getShapes()[0]->getGroup(), 2);
  EXPECT_EQ(actor->getDominanceGroup(), 2);  // weight class 1
  EXPECT_NEAR(actor->getMass(), 10.0f, 1e-3f);
  EXPECT_EQ(actor->userData, body->m_gameObject);
  EXPECT_EQ(GameBodies[1].actor, actor);
  const GameObject& g = *body->m_gameObject;
  EXPECT_EQ(g.kind, kBodyLevelObject);
  EXPECT_EQ(g.objIndex, 1);
  EXPECT_EQ(g.modelIndex, crateModel);
  EXPECT_EQ(g.name, "NakModelType [models/test/crate.msh][1]_HW_[0]");
  EXPECT_EQ(body->m_weightClass, 1);
  const NxVec3 p = actor->getGlobalPosition();
  EXPECT_NEAR(p.x, 3.0f, 1e-5f);
  EXPECT_NEAR(p.y, 1.0f, 1e-5f);
  // Yaw of 90 degrees: the body's x axis goes to -z, as the level's matrices turn it.
  EXPECT_NEAR((actor->getGlobalOrientation() * NxVec3(1, 0, 0)).z, -1.0f, 1e-5f);
  EXPECT_EQ(world->FindBodyOfRow(1), body);
}

TEST_F(BodiesTest, StaticAndKinematicBodiesAndAMassOutsideItsRangeIsLogged) {
  GameDynamicBody* still = LevelBody(0, true);
  ASSERT_NE(still, nullptr);
  EXPECT_FALSE(still->m_actor->isDynamic());
  EXPECT_TRUE(still->m_static);
  EXPECT_EQ(still->m_actor->getShapes()[0]->getGroup(), 1);
  EXPECT_EQ(still->m_actor->getGroup(), kActorGroupGameBody);
  // A static body places its level object once: the box centre, 25 cm up.
  EXPECT_NEAR(NakModels.rows[0].boundsCentre[1], 125.0f, 0.5f);
  EXPECT_NEAR(NakModels.rows[0].worldPosition()[1], 100.0f, 1e-3f);

  GameDynamicBody* mover = LevelBody(1, false, true);
  ASSERT_NE(mover, nullptr);
  EXPECT_TRUE(mover->m_actor->readBodyFlag(NX_BF_KINEMATIC));

  // Mass 0 keeps the mass of the shapes and is logged; the body is made.
  const int light = BodyModel("models/test/light.msh", {BoxCollider(25.0f)}, 0.0f);
  NakModels.rows[2].model = light;
  GameDynamicBody* weightless = LevelBody(2);
  ASSERT_NE(weightless, nullptr);
  EXPECT_GT(weightless->m_actor->getMass(), 0.0f);
  EXPECT_NE(Log().find("масса объекта НЕ ПРАВИЛЬНАЯ ( models/test/light.msh | 0.000000 )"), std::string::npos);
}

TEST_F(BodiesTest, UpdateWritesThePoseBackAndSkipsSleepingBodiesUnlessForced) {
  ASSERT_NE(MakeFloor(), nullptr);
  GameDynamicBody* body = LevelBody(0);
  ASSERT_NE(body, nullptr);
  Run(180);
  NakModel& o = NakModels.rows[0];
  const NxVec3 p = body->m_actor->getGlobalPosition();
  EXPECT_NEAR(p.y, 0.0f, 0.02f);  // the box's lower face (its origin) on the floor
  EXPECT_NEAR(o.worldPosition()[0], p.x * 100.0f, 1e-2f);
  EXPECT_NEAR(o.worldPosition()[1], p.y * 100.0f, 1e-2f);
  EXPECT_NEAR(o.boundsCentre[1], p.y * 100.0f + 25.0f, 0.5f);
  // The box's bounds hold its skin (0.25 cm a side) besides its 50 cm.
  EXPECT_NEAR(body->m_bounds.max[1] - body->m_bounds.min[1], 50.0f, 0.55f);

  // Asleep: the draw pass leaves the level object alone...
  body->m_actor->putToSleep();
  ASSERT_TRUE(body->m_actor->isSleeping());
  o.worldMatrix[13] = 777.0f;
  UpdateGameDynamicBodies(1.0f / 60.0f);
  EXPECT_EQ(o.worldMatrix[13], 777.0f);
  // ...unless the update is forced once.
  body->m_forceUpdate = true;
  UpdateGameDynamicBodies(1.0f / 60.0f);
  EXPECT_NEAR(o.worldMatrix[13], p.y * 100.0f, 1e-2f);
  EXPECT_FALSE(body->m_forceUpdate);
  // A kinematic body never counts as asleep.
  body->m_actor->raiseBodyFlag(NX_BF_KINEMATIC);
  o.worldMatrix[13] = 777.0f;
  UpdateGameDynamicBodies(1.0f / 60.0f);
  EXPECT_NEAR(o.worldMatrix[13], p.y * 100.0f, 1e-2f);
}

TEST_F(BodiesTest, ABodyBelowTheLevelLeavesTheWorldOnTheNextDrawPass) {
  LevelMap& map = CollisionGeometryMap();
  map.loaded = 1;
  map.boundsMin = D3DXVECTOR3(-10000.0f, -500.0f, -10000.0f);
  GameDynamicBody* body = LevelBody(2);
  ASSERT_NE(body, nullptr);
  NxActor* actor = body->m_actor;
  const NxU32 actors = scene().getNbActors();
  // No floor: it falls; while above the limit it stays.
  Run(30);
  EXPECT_EQ(world->FindBodyOfRow(2), body);
  EXPECT_TRUE(body->m_keep);
  actor->setGlobalPosition(NxVec3(6.0f, -6.0f, 0.0f));
  Step(1);
  UpdateGameDynamicBodies(1.0f / 60.0f);  // marks it
  EXPECT_FALSE(body->m_keep);
  EXPECT_TRUE(body->IsReadyForRemoval());
  EXPECT_NE(Log().find("GameDynamicBody::checkOut() [2]"), std::string::npos);
  UpdateGameDynamicBodies(1.0f / 60.0f);  // deletes it before any update
  EXPECT_EQ(world->FindBodyOfRow(2), nullptr);
  EXPECT_EQ(GameBodies[2].actor, nullptr);
  EXPECT_EQ(scene().getNbActors(), actors - 1);
  EXPECT_TRUE(world->m_gameDynBodies.empty());
}

TEST_F(BodiesTest, KinematicAndStaticBodiesNeverLeaveTheWorld) {
  LevelMap& map = CollisionGeometryMap();
  map.loaded = 1;
  map.boundsMin = D3DXVECTOR3(0.0f, 500.0f, 0.0f);  // every row is below it
  GameDynamicBody* mover = LevelBody(0, false, true);
  GameDynamicBody* still = LevelBody(1, true);
  ASSERT_NE(mover, nullptr);
  ASSERT_NE(still, nullptr);
  EXPECT_FALSE(mover->checkOut());
  EXPECT_FALSE(still->checkOut());
  GameDynamicBody* falling = LevelBody(2);
  ASSERT_NE(falling, nullptr);
  EXPECT_TRUE(falling->checkOut());
}

TEST_F(BodiesTest, DestructionReleasesJointsSkeletonActorAndListEntries) {
  GameDynamicBody* body = LevelBody(0);
  ASSERT_NE(body, nullptr);
  NxActor* other = MakeBox(3.0f, 0.2f, 4, 0);
  ASSERT_NE(other, nullptr);
  NxSphericalJointDesc joint;
  joint.actor[0] = body->m_actor;
  joint.actor[1] = other;
  ASSERT_NE(world->CreateJoint(1, &joint), nullptr);
  EXPECT_EQ(world->CountActorJoints(other), 1);
  ASSERT_TRUE(world->m_bodyCcdSkeletons->Add(body->m_actor, 0.9f, 8));
  EXPECT_NE(body->m_actor->getShapes()[0]->getCCDSkeleton(), nullptr);
  world->m_levelDynBodies.push_back(body);  // in both lists: leaves both
  const NxU32 actors = scene().getNbActors();
  delete body;
  EXPECT_EQ(world->CountActorJoints(other), 0);
  EXPECT_EQ(scene().getNbActors(), actors - 1);
  EXPECT_EQ(GameBodies[0].actor, nullptr);
  EXPECT_TRUE(world->m_gameDynBodies.empty());
  EXPECT_TRUE(world->m_levelDynBodies.empty());
  world->m_bodyCcdSkeletons->Clear();  // records only: the skeleton went with the body
}

TEST_F(BodiesTest, ToolItemBodyClearsItsItemOrLogsAnIndexOutOfRange) {
  WorldItemRecords.assign(2, WorldItemRecord());
  auto* item = new GameDynamicBody();
  item->m_gameObject->kind = kBodyToolItem;
  item->m_gameObject->objIndex = 1;
  item->SetActor(MakeBox(1.0f, 0.1f, kActorGroupGameBody, 2));
  EXPECT_EQ(WorldItemRecords[1].body, item);
  delete item;
  EXPECT_EQ(WorldItemRecords[1].body, nullptr);
  auto* stray = new GameDynamicBody();
  stray->m_gameObject->kind = kBodyToolItem;
  stray->m_gameObject->objIndex = 7;
  delete stray;
  EXPECT_NE(Log().find("remove pointer from Tools (m_gameObject-&gt;objIndex &gt;= NumTools)!!!"), std::string::npos);
  WorldItemRecords.clear();
}

TEST_F(BodiesTest, CrackPiecesSwitchToGroup18AfterOneSecondAndExpireWithTheirLife) {
  auto* piece = new GameDynamicBody();
  piece->m_gameObject->kind = kBodyCrackPiece;
  piece->m_gameObject->objIndex = -1;
  piece->SetActor(MakeBox(1.0f, 0.1f, kActorGroupGameBody, 2));
  piece->m_keep = false;
  piece->m_life = piece->m_initialLife = 10.0f;
  world->m_levelDynBodies.push_back(piece);
  for (int i = 0; i < 50; ++i) UpdateGameDynamicBodies(1.0f / 60.0f);
  EXPECT_EQ(piece->m_actor->getShapes()[0]->getGroup(), 2);
  for (int i = 0; i < 20; ++i) UpdateGameDynamicBodies(1.0f / 60.0f);
  EXPECT_EQ(piece->m_actor->getShapes()[0]->getGroup(), 18);
  UpdateGameDynamicBodies(9.0f);
  EXPECT_EQ(world->m_levelDynBodies.size(), 1u);  // life just below 0 now
  UpdateGameDynamicBodies(1.0f / 60.0f);
  EXPECT_TRUE(world->m_levelDynBodies.empty());
}

TEST_F(BodiesTest, LinkedLightsFollowTheBodyAndScriptFunctionsReachIt) {
  WorldLightRows& lights = WorldLightList();
  lights.clear();
  for (int i = 0; i < 2; ++i) lights.push_back(std::make_unique<WorldLight>());
  lights[1]->Position[0] = 400.0f;  // 100 cm beside row 1's body, which stands at x = 300
  lights[1]->Position[1] = 100.0f;
  lights[1]->Direction[0] = 2.0f;  // kept as a unit direction in the body's frame
  NakModel& o = NakModels.rows[1];
  o.lightLinked = 1;
  o.linkedLight = 0;
  o.lightOffset[1] = 50.0f;
  o.destroyLightLinked[3] = 1;
  o.destroyLights[3] = 1;
  o.destroyLightLinked[4] = 1;
  o.destroyLights[4] = 7;  // no such light: ignored
  GameDynamicBody* body = LevelBody(1);
  ASSERT_NE(body, nullptr);
  // Turned a quarter about y and moved 1 m up.
  NxMat34 pose;
  pose.M.rotY(1.5707964f);
  pose.t = NxVec3(3.0f, 2.0f, 0.0f);
  body->m_actor->setGlobalPose(pose);
  body->m_actor->raiseBodyFlag(NX_BF_KINEMATIC);
  UpdateGameDynamicBodies(1.0f / 60.0f);
  EXPECT_NEAR(lights[0]->Position[0], 300.0f, 1e-2f);
  EXPECT_NEAR(lights[0]->Position[1], 250.0f, 1e-2f);
  // rotY(90): x goes to -z.
  EXPECT_NEAR(lights[1]->Position[0], 300.0f, 1e-2f);
  EXPECT_NEAR(lights[1]->Position[1], 200.0f, 1e-2f);
  EXPECT_NEAR(lights[1]->Position[2], -100.0f, 1e-2f);
  EXPECT_NEAR(lights[1]->Direction[2], -1.0f, 1e-5f);
  float root[3];
  GetDynamicBodyRootColliderPos(1, root);
  EXPECT_NEAR(root[1], 225.0f, 1e-2f);  // the collider's centre, 25 cm above the origin
  GetDynamicBodyRootColliderPos(3, root);
  EXPECT_EQ(root[1], 0.0f);
  SetDynamicCanDamage(1, false);
  EXPECT_FALSE(body->m_canDamage);
  SetDynamicCanDamage(kRows + 5, true);  // beyond the table: nothing
  lights.clear();
}
