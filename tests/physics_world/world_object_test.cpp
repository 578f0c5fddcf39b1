// The physics world object: construction, collision matrix, materials,
// pair notifications, handler tables and the ordered teardown.
#include <set>
#include <utility>

#include "PhysicsWorldFixture.h"
#include "physics/bodies/DynamicBody.h"
#include "world/NakModel.h"

namespace {

// The shape-group pairs that must not collide, written out from the game's
// table (symmetric).
std::set<std::pair<int, int>> NonCollidingPairs() {
  // Each pair is listed once, under one of its two groups; the loop below adds the mirrored order.
  // A group found in no row, such as 3 or 5, therefore collides with every group.
  const std::vector<std::pair<int, std::vector<int>>> rows = {
      {0, {0, 1, 7, 8, 21, 22, 25, 28}},
      {1, {1, 7, 8, 21, 22, 25, 28}},
      {2, {10, 18, 21, 22, 25, 28}},
      {4, {15, 21, 22, 25, 28}},
      {7, {15, 21, 22, 25, 28}},
      {8, {9, 10, 13, 14, 18, 21, 22, 25, 26, 28}},
      {9, {13, 26}},
      {10, {13, 14, 15, 17, 18, 19, 21, 22, 25, 28}},
      {13, {13, 14, 15, 17, 18, 19, 21, 22, 25, 26, 28}},
      {14, {15, 17, 18, 19, 21, 22, 25, 26, 28}},
      {15, {15, 17, 18, 19, 21, 22, 25, 26, 28}},
      {17, {17, 18, 19, 21, 22, 25, 26, 28}},
      {18, {18, 19, 21, 22, 25, 26, 28}},
      {19, {19, 21, 22, 25, 26, 28}},
      {21, {22, 26}},
      {22, {25, 26, 28}},
      {25, {26}},
      {26, {28}},
  };
  std::set<std::pair<int, int>> out;
  for (const auto& row : rows)
    for (int other : row.second) {
      // Both orders go in, so a lookup need not sort its pair: row 0 with 7 gives {0, 7} and {7,
      // 0}. A self pair such as {0, 0} is inserted twice and the set keeps one.
      out.insert({row.first, other});
      out.insert({other, row.first});
    }
  return out;
}

}  // namespace

TEST_F(PhysicsSceneTest, ConstructionLogsAndCreatesTheNamedSceneWithTheSdkParameters) {
  std::string missing;
  // InOrder gets the address of missing and runs before the failure text is streamed, so the
  // message can carry what it wrote there.
  EXPECT_TRUE(InOrder(Log(), {"Creating Physics", "Creating PhysX SDK"}, &missing)) << missing;
  EXPECT_EQ(Log().find("Don't create PhysX SDK"), std::string::npos);
  // These two are ASSERTs because the checks after them dereference both pointers.
  ASSERT_NE(world->sdk(), nullptr);
  ASSERT_NE(world->scene(), nullptr);
  EXPECT_STREQ(scene().getName(), "Main_Scene");
  // 1.0 is exactly representable, so a plain compare will do; 0.01 and 0.0025 are not, which is
  // why the next ones use the float compare.
  EXPECT_EQ(world->sdk()->getParameter(NX_TRIGGER_TRIGGER_CALLBACK), 1.0f);
  EXPECT_EQ(world->sdk()->getParameter(NX_CONTINUOUS_CD), 1.0f);
  EXPECT_FLOAT_EQ(world->sdk()->getParameter(NX_CCD_EPSILON), 0.01f);
  EXPECT_FLOAT_EQ(world->sdk()->getParameter(NX_SKIN_WIDTH), 0.0025f);
  // The scene must hold the addresses of the world's own member objects, so a report has to stay
  // alive for as long as the scene can call it.
  EXPECT_EQ(scene().getUserContactReport(), &world->m_contactReport);
  EXPECT_EQ(scene().getUserTriggerReport(), &world->m_triggerReport);
  EXPECT_EQ(scene().getUserContactModify(), &world->m_contactModify);
  NxVec3 g;
  scene().getGravity(g);
  EXPECT_FLOAT_EQ(g.y, -9.81f);
  // The start values all differ from the expected ones, so a getTiming that wrote nothing would
  // fail the checks.
  NxReal step = 0;
  NxU32 iterations = 0;
  NxTimeStepMethod method = NX_TIMESTEP_VARIABLE;
  scene().getTiming(step, iterations, method);
  EXPECT_FLOAT_EQ(step, 1.0f / 60.0f);
  // With fixed steps of 1/60 s and at most 8 of them per call, one simulate call can cover about
  // 0.133 s.
  EXPECT_EQ(iterations, 8u);
  EXPECT_EQ(method, NX_TIMESTEP_FIXED);
  // Switches and counters as constructed.
  EXPECT_TRUE(world->m_simulationArmed);
  EXPECT_TRUE(world->m_active);
  EXPECT_TRUE(world->m_hardwareSwitch);
  EXPECT_FALSE(world->m_simulating);
  EXPECT_FALSE(world->m_visualize);
  EXPECT_FALSE(world->m_raycastsDisabled);
  EXPECT_NE(world->m_levelPhysic, nullptr);
  EXPECT_NE(world->m_bodyCcdSkeletons, nullptr);
  // GameBodies is kept parallel to the model rows: one entry for each row right after
  // construction.
  EXPECT_EQ(GameBodies.size(), NakModels.rows.size());
}

TEST_F(PhysicsSceneTest, CollisionMatrixMatchesTheGameTableForEveryGroupPair) {
  const auto off = NonCollidingPairs();
  // Both orders and the diagonal are visited, so a flag set for (a, b) but not for (b, a) is
  // caught. count() is 0 for a pair outside the table, and such a pair must collide.
  for (int a = 0; a < kCollisionGroupCount; ++a)
    for (int b = 0; b < kCollisionGroupCount; ++b)
      EXPECT_EQ(scene().getGroupCollisionFlag(NxCollisionGroup(a), NxCollisionGroup(b)), off.count({a, b}) == 0)
          << "groups " << a << " and " << b;
}

TEST_F(PhysicsSceneTest, GroupMasksKeepNonCollidingGroupsApart) {
  // Terrain shapes in group 1; a box in group 0 (which does not collide with
  // 1) falls through, a box in group 2 lands.
  ASSERT_NE(MakeFloor(1), nullptr);
  // The arguments are start height, half size, actor group and shape group. Both boxes share the
  // actor group, so only the shape group can explain why one falls through.
  NxActor* through = MakeBox(1.0f, 0.25f, kActorGroupGameBody, 0);
  NxActor* lands = MakeBox(1.0f, 0.25f, kActorGroupGameBody, 2);
  ASSERT_TRUE(through && lands);
  // Keep the two boxes apart sideways.
  through->setGlobalPosition(NxVec3(-3, 1, 0));
  lands->setGlobalPosition(NxVec3(3, 1, 0));
  // Falling the 2 m from y = 1 to y = -1 at 9.81 takes about 0.64 s, or 39 steps of 1/60 s, so 120
  // steps leave time to fall and to settle.
  Step(120);
  EXPECT_LT(through->getGlobalPosition().y, -1.0f);
  // The centre of a resting box is one half size, 0.25, above a floor at y = 0; the tolerance
  // leaves room for the small overlap that the skin width permits.
  EXPECT_NEAR(lands->getGlobalPosition().y, 0.25f, 0.03f);
}

TEST_F(PhysicsSceneTest, DefaultAndSurfaceMaterialsMultiplyTheirValues) {
  NxMaterial* m0 = scene().getMaterialFromIndex(0);
  ASSERT_NE(m0, nullptr);
  // The default material ends with surface material 0's values (the table's
  // start values while no material file was read).
  EXPECT_FLOAT_EQ(m0->getRestitution(), 0.5f);
  EXPECT_FLOAT_EQ(m0->getStaticFriction(), 1.0f);
  EXPECT_FLOAT_EQ(m0->getDynamicFriction(), 1.0f);
  EXPECT_EQ(m0->getFrictionCombineMode(), NX_CM_MULTIPLY);
  EXPECT_EQ(m0->getRestitutionCombineMode(), NX_CM_MULTIPLY);
  // Surface numbers and SDK material indices must be the same for 0 to 63. That is also why
  // surface 0 and the default material above are one object.
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(world->m_materialIndices[i], i);
    NxMaterial* m = scene().getMaterialFromIndex(NxMaterialIndex(i));
    ASSERT_NE(m, nullptr) << i;
    EXPECT_EQ(m->getMaterialIndex(), i);
    EXPECT_EQ(m->getFrictionCombineMode(), NX_CM_MULTIPLY) << i;
  }
}

TEST_F(PhysicsSceneTest, EveryListedActorGroupPairReportsAllContactEvents) {
  const int pairs[][2] = {{2, 1},  {2, 7},  {2, 2},  {2, 12}, {6, 12}, {6, 2},  {6, 1},
                          {6, 7},  {3, 2},  {14, 1}, {12, 2}, {12, 16}, {20, 1}, {20, 7},
                          {20, 8}, {20, 2}, {20, 12}, {2, 17}, {3, 1},  {3, 7}};
  // 0x7FE has bits 1 to 10 set and bit 0 clear; each listed pair must have exactly this mask, with
  // no extra bits.
  for (const auto& p : pairs)
    EXPECT_EQ(scene().getActorGroupPairFlags(NxActorGroup(p[0]), NxActorGroup(p[1])), 0x7FEu)
        << p[0] << "," << p[1];
  // Pairs outside the list keep a mask of 0, so the flags were not simply set for the whole table.
  EXPECT_EQ(scene().getActorGroupPairFlags(1, 1), 0u);
  EXPECT_EQ(scene().getActorGroupPairFlags(9, 12), 0u);
}

TEST_F(PhysicsSceneTest, HandlerTablesHoldOnlyTheFixedTriggerHandlers) {
  // Every cell of both tables is checked. After construction the contact table is empty and the
  // trigger table has three filled cells: (2, 2), (2, 17) and (17, 2).
  for (int a = 0; a < kActorGroupCount; ++a)
    for (int b = 0; b < kActorGroupCount; ++b) {
      EXPECT_EQ(world->m_contactHandlers[a][b], nullptr);
      const bool fixed = (a == 2 && b == 2) || (a == 2 && b == 17) || (a == 17 && b == 2);
      EXPECT_EQ(world->m_triggerHandlers[a][b] != nullptr, fixed) << a << "," << b;
    }
  EXPECT_EQ(world->m_triggerHandlers[2][2], &PullAttachedBody);
  // The same handler sits under both orders, so the order in which a trigger pair is reported does
  // not matter.
  EXPECT_EQ(world->m_triggerHandlers[2][17], world->m_triggerHandlers[17][2]);
}

TEST_F(PhysicsSceneTest, TeardownReleasesInOrderAndLogsEveryStepWithEmptyLists) {
  // A body in each list: both are deleted, each taking itself out of its
  // list while the walk runs over a copy.
  auto* a = new GameDynamicBody();
  // The bodies are made with new because the teardown deletes them; the test must not touch a, b
  // or c after Release.
  auto* b = new GameDynamicBody();
  auto* c = new GameDynamicBody();
  world->m_gameDynBodies = {a, b};
  world->m_levelDynBodies = {c};
  a->SetActor(MakeBox(1.0f, 0.2f, kActorGroupGameBody, 2));
  game()->Release();
  // The physics object is gone with Release, so the fixture's pointer is cleared until a new one
  // exists.
  world = nullptr;
  std::string missing;
  // The order is the contract: level bodies go before game bodies, and materials and CCD data
  // before the scene. The SDK release and the closing of cooking are nested between "releaseScene"
  // and "releaseScene end".
  EXPECT_TRUE(InOrder(Log(),
                      {"Destroying Physics", "DEL( m_levelPhysic )", "DEL( m_levelPhysic end )",
                       "releaseLevelDynBodies", "releaseLevelDynBodies end", "releaseGameDynBodies",
                       "releaseGameDynBodies end", "releaseRopes", "releaseRopes end", "DelPlayer", "DelPlayer end",
                       "releaseKilledCamera", "releaseKilledCamera end", "release materials", "release CCD",
                       "releaseScene", "m_physSDK-&gt;release", "m_physSDK-&gt;release end", "NxCloseCooking",
                       "NxCloseCooking end", "releaseScene end", "DEL_ARRAY(GameBodies)", "Destroying Physics End"},
                      &missing))
      << missing;
  EXPECT_TRUE(GameBodies.empty());
  game()->Init();  // for the fixture's release
  // Init has made a new physics object, so the pointer is read again from the game.
  world = game()->physics;
}

TEST_F(PhysicsSceneTest, BodyLookupsFindByActorRowAndItem) {
  auto* row3 = new GameDynamicBody();
  // The two bodies differ in kind as well as in index, so a lookup that compared only the index
  // would be found out below.
  row3->m_gameObject->kind = 6;
  row3->m_gameObject->objIndex = 3;
  auto* item5 = new GameDynamicBody();
  item5->m_gameObject->kind = 2;
  item5->m_gameObject->objIndex = 5;
  NxActor* actor = MakeBox(1.0f, 0.2f, kActorGroupGameBody, 2);
  item5->SetActor(actor);
  world->m_gameDynBodies = {row3, item5};
  EXPECT_EQ(world->findGameDynBody(actor), item5);
  // row3 was given no actor, so a search for null must not end up matching it.
  EXPECT_EQ(world->findGameDynBody(nullptr), nullptr);
  EXPECT_EQ(world->FindBodyOfWorldItem(5), item5);
  // row3 does have index 3, but its kind is 6 and not the 2 of a world item, so it is no match.
  EXPECT_EQ(world->FindBodyOfWorldItem(3), nullptr);
  // Rows at or beyond the level object count have no body.
  EXPECT_EQ(world->FindBodyOfRow(3), NakModels.rows.size() > 3 ? row3 : nullptr);
  EXPECT_TRUE(world->releaseGameDynBodyOf(actor));
  // The first release took item5 out of the list, so the same actor is no longer found; row3 is
  // the one body left.
  EXPECT_FALSE(world->releaseGameDynBodyOf(actor));
  EXPECT_EQ(world->m_gameDynBodies.size(), 1u);
}

TEST_F(PhysicsSceneTest, StartSimulationAfterDisarmOnlyRearms) {
  NxActor* box = MakeBox(5.0f, 0.2f, kActorGroupGameBody, 2);
  world->m_simulationArmed = false;
  // While disarmed, the call only sets the flag again and starts no step, so there are no results
  // to fetch and the box stays at exactly 5.
  world->startSimulation(1.0f / 60.0f);
  EXPECT_TRUE(world->m_simulationArmed);
  EXPECT_FALSE(world->fetchResults());
  EXPECT_FLOAT_EQ(box->getGlobalPosition().y, 5.0f);
  world->startSimulation(1.0f / 60.0f);
  EXPECT_TRUE(world->fetchResults());
  EXPECT_LT(box->getGlobalPosition().y, 5.0f);
  // "nx_act 0": no step runs, bodies keep their poses.
  world->m_active = false;
  const float y = box->getGlobalPosition().y;
  Step(10);
  // Exact equality is meant here: with m_active false not even a rounding change may reach the
  // pose.
  EXPECT_EQ(box->getGlobalPosition().y, y);
}

TEST_F(PhysicsSceneTest, JointsAreMadeForTheThreeKindsAndCountedPerActor) {
  NxActor* a = MakeBox(2.0f, 0.2f, kActorGroupGameBody, 2);
  NxActor* b = MakeBox(3.0f, 0.2f, kActorGroupGameBody, 2);
  NxActor* c = MakeBox(4.0f, 0.2f, kActorGroupGameBody, 2);
  NxFixedJointDesc desc;
  desc.actor[0] = a;
  desc.actor[1] = b;
  EXPECT_EQ(world->CreateJoint(0, nullptr), nullptr);
  // The description is valid here, so it is the kind 3 that is refused; the line before refuses a
  // valid kind without a description.
  EXPECT_EQ(world->CreateJoint(3, &desc), nullptr);
  EXPECT_NE(world->CreateJoint(0, &desc), nullptr);
  NxRevoluteJointDesc hinge;
  hinge.actor[0] = b;
  hinge.actor[1] = c;
  EXPECT_NE(world->CreateJoint(2, &hinge), nullptr);
  // b takes part in the fixed joint with a and in the hinge with c, so it counts 2 while a counts
  // 1.
  EXPECT_EQ(world->CountActorJoints(a), 1);
  EXPECT_EQ(world->CountActorJoints(b), 2);
  EXPECT_EQ(world->CountActorJoints(nullptr), 0);
}

TEST_F(PhysicsSceneTest, CcdSkeletonsAreMadeOnceForTheFirstShapeOfDynamicActors) {
  CcdSkeletonList& list = *world->m_bodyCcdSkeletons;
  NxActor* box = MakeBox(2.0f, 0.5f, kActorGroupGameBody, 2);
  EXPECT_TRUE(list.Add(box, 0.9f, 8));
  EXPECT_NE(box->getShapes()[0]->getCCDSkeleton(), nullptr);
  EXPECT_FALSE(list.Add(box, 0.9f, 8));  // the shape has one already
  NxSphereShapeDesc sphere;
  sphere.radius = 0.3f;
  NxCapsuleShapeDesc capsule;
  capsule.radius = 0.2f;
  capsule.height = 1.0f;
  NxBodyDesc body;
  // The list holds base pointers so that two different description types can go through one loop.
  for (NxShapeDesc* shape : std::initializer_list<NxShapeDesc*>{&sphere, &capsule}) {
    NxActorDesc desc;
    desc.shapes.pushBack(shape);
    desc.body = &body;
    // The body description has no mass of its own; the density lets the SDK work one out from the
    // shape.
    desc.density = 10.0f;
    NxActor* actor = scene().createActor(desc);
    ASSERT_NE(actor, nullptr);
    EXPECT_TRUE(list.Add(actor, 0.9f, 8));
  }
  EXPECT_FALSE(list.Add(MakeFloor(), 0.9f, 8));  // static
  EXPECT_FALSE(list.Add(nullptr, 0.9f, 8));
  // Of the six Add calls three succeed: box, sphere and capsule. The refused ones must leave no
  // record, and the records keep the order of the calls.
  ASSERT_EQ(list.records().size(), 3u);
  // Which size fields mean something depends on the kind of shape: dimensions for the box, radius
  // for the sphere, radius and height for the capsule.
  EXPECT_EQ(list.records()[0].shapeKind, 32);
  EXPECT_FLOAT_EQ(list.records()[0].boxDimensions[1], 0.5f);
  EXPECT_EQ(list.records()[1].shapeKind, 34);
  EXPECT_FLOAT_EQ(list.records()[1].radius, 0.3f);
  EXPECT_EQ(list.records()[2].shapeKind, 35);
  EXPECT_FLOAT_EQ(list.records()[2].height, 1.0f);
  // Clearing drops the records; the skeletons stay with their shapes.
  list.Clear();
  EXPECT_TRUE(list.records().empty());
  EXPECT_NE(box->getShapes()[0]->getCCDSkeleton(), nullptr);
}
