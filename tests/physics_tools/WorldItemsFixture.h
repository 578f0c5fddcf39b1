// A physics world with level objects (the bodies fixture), an empty world
// item table and tools installed straight into the tool table: each tool
// loaded, with a small box as its world model.
#pragma once

#include <initializer_list>

#include "../physics_bodies/BodiesFixture.h"
#include "physics/items/ToolTable.h"
#include "physics/items/WorldItems.h"
#include "world/SceneRecords.h"

class WorldItemsTest : public BodiesTest {
 protected:
  void SetUp() override {
    BodiesTest::SetUp();
    if (HasFatalFailure()) return;
    WorldItemRecords.clear();
    toolModel = BodyModel("models/test/gun.msh", {BoxCollider(5.0f, 5.0f)}, 1.0f);
    ASSERT_GE(toolModel, 0);
  }
  void TearDown() override {
    BodiesTest::TearDown();  // the world's bodies go first: they clear their rows
    WorldItemRecords.clear();
    for (int32_t& slot : ToolIdMap) slot = 0;
    ToolTable.clear();
  }
  // Tools `ids` loaded with the box model; `unloadable` ids have a slot but
  // no file; `modelless` ids load without a world model.
  void InstallTools(std::initializer_list<int> ids, std::initializer_list<int> unloadable = {},
                    std::initializer_list<int> modelless = {}) {
    for (int32_t& slot : ToolIdMap) slot = 0;
    ToolTable.assign(1, ToolRecord{});
    auto add = [](int id, int loaded, int32_t model) {
      ToolIdMap[id] = int32_t(ToolTable.size());
      ToolTable.push_back(ToolRecord{});
      ToolTable.back().SetI32(ToolRecord::kLoaded, loaded);
      ToolTable.back().SetI32(ToolRecord::kModelIndex, model);
    };
    for (int id : ids) add(id, 1, toolModel);
    for (int id : unloadable) add(id, 0, -1);
    for (int id : modelless) add(id, 1, -1);
  }
  static GameDynamicBody* ItemBody(int32_t row) {
    return static_cast<GameDynamicBody*>(WorldItemRecords[size_t(row)].body);
  }
  static NxVec3 ItemPosition(int32_t row) { return ItemBody(row)->m_actor->getGlobalPosition() * 100.0f; }

  int toolModel = -1;
};
