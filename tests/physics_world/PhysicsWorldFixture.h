// A physics world made by the game object, with the engine log in a
// temporary folder so that tests can read the world's log rows.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entity/Entity.h"
#include "entity/control/GameMgr.h"
#include "base/log/LogMgr.h"
#include "physics/Physics.h"
#include "persons/PersonTable.h"
#include "TestFiles.h"

// True when every text of `rows` appears in `log` in that order.
inline bool InOrder(const std::string& log, const std::vector<std::string>& rows, std::string* missing = nullptr) {
  size_t at = 0;
  for (const std::string& row : rows) {
    const size_t found = log.find(row, at);
    if (found == std::string::npos) {
      if (missing) *missing = row;
      return false;
    }
    at = found + row.size();
  }
  return true;
}

class PhysicsWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_log = std::make_unique<LogMgr>(m_dir / "scripts.html");
    PhysicsEnabledFlag = 1;
    // Persons of an earlier test would become entities with controllers.
    ReleasePersonTable();
    game()->Init();
    world = game()->physics;
    ASSERT_NE(world, nullptr);
  }
  void TearDown() override {
    game()->Release();
    m_log.reset();
    PhysicsEnabledFlag = 0;
  }
  std::string Log() const { return testfiles::ReadFile(m_dir / "scripts.html"); }
  NxScene& scene() { return *world->scene(); }

  // A static plane y = 0 (actor group 1, shape group `shapeGroup`).
  NxActor* MakeFloor(NxCollisionGroup shapeGroup = 0) {
    NxPlaneShapeDesc plane;
    plane.group = shapeGroup;
    NxActorDesc desc;
    desc.shapes.pushBack(&plane);
    desc.group = kActorGroupTerrain;
    return scene().createActor(desc);
  }
  // A dynamic box of half size h at height y (actor group, shape group).
  NxActor* MakeBox(float y, float h, NxActorGroup group, NxCollisionGroup shapeGroup) {
    NxBoxShapeDesc box;
    box.dimensions = NxVec3(h, h, h);
    box.group = shapeGroup;
    NxBodyDesc body;
    NxActorDesc desc;
    desc.shapes.pushBack(&box);
    desc.body = &body;
    desc.density = 100.0f;
    desc.globalPose.t = NxVec3(0, y, 0);
    desc.group = group;
    return scene().createActor(desc);
  }
  // Runs n fixed steps of 1/60 s as the game step does.
  void Step(int n) {
    for (int i = 0; i < n; ++i) {
      world->startSimulation(1.0f / 60.0f);
      world->fetchResults();
    }
  }

  Physics* world = nullptr;

 private:
  testfiles::TempDir m_dir;
  std::unique_ptr<LogMgr> m_log;
};

// The same with a scene made by the physics layer.
class PhysicsSceneTest : public PhysicsWorldTest {
 protected:
  void SetUp() override {
    PhysicsWorldTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(world->scene(), nullptr) << "the physics layer made no scene";
  }
};
