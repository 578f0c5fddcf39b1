// Tool items in the running physics world: spawning answers the row it made
// and refuses ids outside 1..9998, the table's limit, items without physics,
// script-named tools, level items getting their bodies at level start, items
// following a level object, and the tools a level object throws out.
#include <cmath>
#include <cstring>
#include <string>

#include "physics/items/ToolFiles.h"
#include "core/PhysicsSwitch.h"
#include "WorldItemsFixture.h"

namespace {
const float kAt[3] = {100.0f, 250.0f, -40.0f};
const float kFull[3] = {100.0f, 100.0f, 100.0f};  // scale in percent
}  // namespace

TEST_F(WorldItemsTest, SpawnAnswersTheRowItMadeAndRefusesIdsOutsideTheRange) {
  InstallTools({1, 12, 1234, 9998}, {13}, {14});
  const struct {
    int32_t id;
    bool made;
    const char* file;
  } cases[] = {
      {0, false, nullptr},     {1, true, "tools/tool_0001.tol"},    {12, true, "tools/tool_0012.tol"},
      {1234, true, "tools/tool_1234.tol"}, {9998, true, "tools/tool_9998.tol"}, {9999, false, nullptr},
      {12345, false, nullptr}, {-3, false, nullptr},
      {13, false, nullptr},  // registered but its file is missing
      {14, false, nullptr},  // no world model
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const size_t before = WorldItemRecords.size();
    const int32_t row = SpawnToolItem(c.id, kAt, kFull);
    if (!c.made) {
      EXPECT_EQ(row, -1);
      EXPECT_EQ(WorldItemRecords.size(), before);  // a failed spawn leaves no row
      continue;
    }
    ASSERT_EQ(row, int32_t(before));
    ASSERT_EQ(WorldItemRecords.size(), before + 1);
    const WorldItemRecord& item = WorldItemRecords[size_t(row)];
    EXPECT_STREQ(item.Text(WorldItemRecord::kToolFile), c.file);
    EXPECT_EQ(item.I32(WorldItemRecord::kToolId), c.id);
    EXPECT_EQ(item.I32(WorldItemRecord::kPresent), 1);
    EXPECT_EQ(item.U8(WorldItemRecord::kInactive), 0);
    EXPECT_EQ(item.I32(WorldItemRecord::kOwnRow), row);
    EXPECT_EQ(item.I32(WorldItemRecord::kModelIndex), toolModel);
    EXPECT_FLOAT_EQ(item.F32(WorldItemRecord::kPosition + 4), kAt[1]);
    GameDynamicBody* body = ItemBody(row);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->m_gameObject->kind, kBodyToolItem);
    EXPECT_EQ(body->m_gameObject->objIndex, row);
    EXPECT_EQ(world->FindBodyOfWorldItem(row), body);
    const NxVec3 at = ItemPosition(row);
    EXPECT_NEAR(at.x, kAt[0], 0.01f);
    EXPECT_NEAR(at.y, kAt[1], 0.01f);
    EXPECT_NEAR(at.z, kAt[2], 0.01f);
    NxShape* shape = body->m_actor->getShapes()[0];
    EXPECT_EQ(shape->getGroup(), 14);
    EXPECT_NE(shape->getCCDSkeleton(), nullptr);
  }
  // Deleting an item's body clears its row and lets the skeleton go.
  ReleaseToolItemBody(0);
  EXPECT_EQ(WorldItemRecords[0].body, nullptr);
  EXPECT_EQ(world->FindBodyOfWorldItem(0), nullptr);
}

TEST_F(WorldItemsTest, ScaleIsInPercentAndScriptsNameToolsThroughTheMapping) {
  InstallTools({12});
  LoadToolsMappingFromText("[weapons]\npistol = 12 ; the gun\n");
  const float half[3] = {50.0f, 50.0f, 50.0f};
  const int32_t row = SpawnToolItem(12, kAt, half);
  ASSERT_EQ(row, 0);
  EXPECT_FLOAT_EQ(ItemBody(row)->m_gameObject->scale[0], 0.5f);
  const float one[3] = {1.0f, 1.0f, 1.0f};
  EXPECT_EQ(CreateTool("Pistol", kAt, one), 1);
  EXPECT_FLOAT_EQ(ItemBody(1)->m_gameObject->scale[0], 1.0f);
  // The 10 cm box: 5 cm at half size (the world bounds carry a small margin).
  NxBounds3 halfBox, fullBox;
  ItemBody(0)->m_actor->getShapes()[0]->getWorldBounds(halfBox);
  ItemBody(1)->m_actor->getShapes()[0]->getWorldBounds(fullBox);
  EXPECT_NEAR((fullBox.max.x - fullBox.min.x) - (halfBox.max.x - halfBox.min.x), 0.05f, 1e-3f);
  EXPECT_EQ(CreateTool("rifle", kAt, one), -1);
  EXPECT_EQ(CreateTool(nullptr, kAt, one), -1);
  EXPECT_EQ(WorldItemRecords.size(), 2u);
}

TEST_F(WorldItemsTest, WithoutPhysicsTheRowIsCountedAndItsOwnIndexAnswered) {
  InstallTools({12});
  PhysicsEnabledFlag = 0;
  const int32_t first = SpawnToolItem(12, kAt, kFull);
  const int32_t second = SpawnToolItem(12, kAt, kFull);
  PhysicsEnabledFlag = 1;
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  ASSERT_EQ(WorldItemRecords.size(), 2u);
  EXPECT_EQ(WorldItemRecords[1].body, nullptr);
  EXPECT_EQ(WorldItemRecords[1].I32(WorldItemRecord::kPresent), 1);
  EXPECT_FLOAT_EQ(WorldItemRecords[1].F32(WorldItemRecord::kPosition), kAt[0]);
  EXPECT_EQ(world->FindBodyOfWorldItem(1), nullptr);
}

TEST_F(WorldItemsTest, TheTableHoldsAtMost4096Rows) {
  InstallTools({12});
  WorldItemRecords.resize(kWorldItemTableSize - 1);
  EXPECT_EQ(SpawnToolItem(12, kAt, kFull), int32_t(kWorldItemTableSize - 1));
  EXPECT_EQ(SpawnToolItem(12, kAt, kFull), -1);
  EXPECT_EQ(WorldItemRecords.size(), kWorldItemTableSize);
  // A full table takes no drops either.
  ASSERT_NE(LevelBody(0), nullptr);
  NakModels.rows[0].dropTools[0][0] = 12;
  NakModels.rows[0].dropTools[0][1] = 1;
  EXPECT_EQ(SpawnLevelObjectDrops(0), 0);
  EXPECT_EQ(WorldItemRecords.size(), kWorldItemTableSize);
}

TEST_F(WorldItemsTest, LevelItemsGetSleepingBodiesAtLevelStartUnlessInvalidOrInactive) {
  InstallTools({12});
  const struct {
    uint8_t invalid, inactive;
    bool body;
  } rows[] = {{0, 0, true}, {1, 0, false}, {0, 1, false}, {0, 2, true}};
  for (const auto& r : rows) {
    WorldItemRecord item;
    item.SetU8(WorldItemRecord::kNoTool, r.invalid);
    item.SetU8(WorldItemRecord::kInactive, r.inactive);
    item.SetI32(WorldItemRecord::kToolId, 12);
    item.SetF32(WorldItemRecord::kPosition, 500.0f);
    item.SetF32(WorldItemRecord::kPosition + 4, 20.0f);
    item.SetF32(WorldItemRecord::kYaw, 1.5707964f);
    WorldItemRecords.push_back(item);
  }
  world->CreateLevelObjectBodies();
  for (size_t i = 0; i < WorldItemRecords.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(WorldItemRecords[i].body != nullptr, rows[i].body);
    if (!rows[i].body) continue;
    NxActor* actor = ItemBody(int32_t(i))->m_actor;
    EXPECT_TRUE(actor->isSleeping());
    EXPECT_NEAR(actor->getGlobalPosition().x, 5.0f, 1e-4f);
    EXPECT_NEAR(actor->getGlobalPosition().y, 0.2f, 1e-4f);
    // The yaw of the row turns the body: its x axis points along -z.
    EXPECT_NEAR(actor->getGlobalPose().M.getColumn(0).z, -1.0f, 1e-4f);
    // The placement matrix of the row holds the translation in cm.
    EXPECT_FLOAT_EQ(WorldItemRecords[i].F32(WorldItemRecord::kWorldMatrix + 48), 500.0f);
  }
}

TEST_F(WorldItemsTest, AnAttachedItemFollowsItsLevelObjectsBody) {
  InstallTools({12});
  GameDynamicBody* crate = LevelBody(0, false, true);
  ASSERT_NE(crate, nullptr);
  WorldItemRecord item;
  item.SetI32(WorldItemRecord::kToolId, 12);
  item.SetU8(WorldItemRecord::kAttached, 1);
  item.SetI32(WorldItemRecord::kFollowRow, 0);
  item.SetF32(WorldItemRecord::kPosition + 4, 160.0f);  // 60 cm above the crate's origin
  WorldItemRecords.push_back(item);
  const float unit[3] = {1, 1, 1};
  CreateToolItemBody(0, unit);
  GameDynamicBody* body = ItemBody(0);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->m_gameObject->followActor, crate->m_actor);
  EXPECT_EQ(body->m_gameObject->followRow, 0);
  EXPECT_TRUE(body->m_actor->readBodyFlag(NX_BF_KINEMATIC));
  EXPECT_TRUE(body->m_actor->readActorFlag(NX_AF_DISABLE_COLLISION));
  // A second call for a row with a body makes nothing.
  const size_t bodies = world->m_gameDynBodies.size();
  CreateToolItemBody(0, unit);
  EXPECT_EQ(world->m_gameDynBodies.size(), bodies);

  crate->m_actor->moveGlobalPosition(NxVec3(2.0f, 1.0f, 0.0f));
  Run(3);
  const NxVec3 at = ItemPosition(0);
  EXPECT_NEAR(at.x, 200.0f, 0.5f);
  EXPECT_NEAR(at.y, 160.0f, 0.5f);
}

TEST_F(WorldItemsTest, ALevelObjectThrowsOutItsToolsAroundItsBody) {
  InstallTools({12, 1234}, {13});
  GameDynamicBody* crate = LevelBody(0);
  ASSERT_NE(crate, nullptr);
  NakModel& o = NakModels.rows[0];
  const NxVec3 origin = crate->m_actor->getGlobalPosition() * 100.0f;
  const struct {
    int slot;
    int32_t id, count;
    float offset[3];  // cm from the object's origin; made copies
    int made;
  } slots[] = {
      {0, 12, 1, {-25, 0, 0}, 1},   {1, 12, 1, {0, -15, 0}, 1}, {2, 12, 1, {0, 0, -25}, 1},
      {3, 12, 1, {0, 0, 0}, 1},     {4, 12, 2, {0, 0, 0}, 2},   {6, 1234, 1, {25, 0, 0}, 1},
      {7, 9999, 1000000000, {}, 0}, {8, 0, 3, {}, 0},           {9, 12, -2, {}, 0},
      {10, 13, 1000000000, {}, 0},  // a tool that does not load: no copy, and no endless loop
  };
  for (const auto& s : slots) {
    o.dropTools[s.slot][0] = s.id;
    o.dropTools[s.slot][1] = s.count;
  }
  ASSERT_EQ(SpawnLevelObjectDrops(0), 1);
  int32_t row = 0;
  for (const auto& s : slots) {
    for (int k = 0; k < s.made; ++k, ++row) {
      SCOPED_TRACE(s.slot);
      ASSERT_LT(size_t(row), WorldItemRecords.size());
      EXPECT_EQ(WorldItemRecords[size_t(row)].I32(WorldItemRecord::kToolId), s.id);
      const NxVec3 at = ItemPosition(row);
      EXPECT_NEAR(at.x, origin.x + s.offset[0], 0.01f);
      EXPECT_NEAR(at.y, origin.y + s.offset[1], 0.01f);
      EXPECT_NEAR(at.z, origin.z + s.offset[2], 0.01f);
      const NxVec3 v = ItemBody(row)->m_actor->getLinearVelocity();
      for (int a = 0; a < 3; ++a) EXPECT_LE(std::fabs(v[a]), 0.1f + 1e-6f);
    }
  }
  EXPECT_EQ(size_t(row), WorldItemRecords.size());

  // Rows out of range, objects without a model or without a body drop nothing.
  NakModels.rows[1].dropTools[0][0] = 12;
  NakModels.rows[1].dropTools[0][1] = 1;
  const size_t before = WorldItemRecords.size();
  EXPECT_EQ(SpawnLevelObjectDrops(1), 1);  // no body: handled, nothing made
  EXPECT_EQ(SpawnLevelObjectDrops(kRows), 0);
  EXPECT_EQ(SpawnLevelObjectDrops(-1), 0);
  NakModels.rows[2].model = -1;
  EXPECT_EQ(SpawnLevelObjectDrops(2), 0);
  EXPECT_EQ(WorldItemRecords.size(), before);
}
