// A physics world with a small level: four level objects (a dynamic crate,
// a static pillar, a crate drawn with its own model record, a mover with an
// attachment-point collider), two world items, bodies of kinds 1, 2 and 6,
// a crack piece, and helpers to save and load the world in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "../physics_world/PhysicsWorldFixture.h"
#include "physics/bodies/BodyContacts.h"
#include "physics/bodies/DynamicBody.h"
#include "physics/PhysicsSave.h"
#include "persons/models/ModelTable.h"
#include "world/CollisionQueries.h"
#include "world/LevelMapFile.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"

// A model of one box collider (half size h cm), registered and loaded.
inline int SaveTestModel(const char* name, int32_t kind, float h, bool attachmentPoint = false) {
  ::ModelRecord r;
  std::snprintf(r.Name, sizeof r.Name, "%s", name);
  ModelCollider& c = r.Colliders[0];
  c.Enabled = 1;
  for (float& v : c.HalfSize) v = h;
  if (attachmentPoint) {
    c.AttachmentPoint = 1;
    c.AttachmentSlot = 0;
  }
  r.ColliderCount = 1;
  r.ModelKind = kind;
  r.kind = kind;
  r.Mass = 10.0f;
  r.WeightClass = 1;
  RegisterSceneModel(name, r);
  return LoadModel(name, 0, 0, 0);
}

class PhysicsSaveTest : public PhysicsWorldTest {
 protected:
  enum Row { kCrate = 0, kPillar = 1, kOwnModel = 2, kMover = 3, kRows = 4 };

  void SetUp() override {
    ClearNakModelTable();
    NakModels.rows.assign(kRows, NakModel());
    NakModels.count = kRows;
    WorldItemRecords.assign(2, WorldItemRecord());
    crateModel = SaveTestModel("models/test/crate.msh", 2, 25.0f);
    pillarModel = SaveTestModel("models/test/pillar.msh", 0, 50.0f);
    moverModel = SaveTestModel("models/test/mover.msh", 2, 30.0f, true);
    pistolModel = SaveTestModel("models/test/pistol.msh", 2, 10.0f);
    ASSERT_GE(crateModel, 0);
    ASSERT_GE(pillarModel, 0);
    ASSERT_GE(moverModel, 0);
    ASSERT_GE(pistolModel, 0);
    const int models[kRows] = {crateModel, pillarModel, crateModel, moverModel};
    for (int i = 0; i < kRows; ++i) {
      NakModel& o = NakModels.rows[i];
      o.active = o.visible = 1;
      o.dynamic = 1;
      o.model = models[i];
      for (float& s : o.scale) s = 1.0f;
      o.position[0] = 300.0f * float(i);
      o.position[1] = 200.0f;
    }
    NakModels.rows[kMover].motionKind = 1;
    PhysicsWorldTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(world->scene(), nullptr);
  }
  void TearDown() override {
    PhysicsWorldTest::TearDown();
    ClearNakModelTable();
    ClearSceneModels();
    WorldItemRecords.clear();
  }

  GameDynamicBody* LevelBody(int row, bool isStatic) {
    auto* body = new GameDynamicBody();
    if (!body->CreateForLevelObject(row, 0, isStatic, nullptr, false, true)) {
      delete body;
      return nullptr;
    }
    world->m_gameDynBodies.push_back(body);
    return body;
  }
  // A body of `kind` around a dynamic box actor at (x, y, 0) m; listed when asked.
  GameDynamicBody* BoxBody(int32_t kind, int32_t index, float x, float y, bool listed) {
    NxActor* actor = MakeBox(y, 0.1f, kActorGroupGameBody, 2);
    NxMat34 pose = actor->getGlobalPose();
    pose.t.x = x;
    actor->setGlobalPose(pose);
    auto* body = new GameDynamicBody();
    body->m_gameObject->kind = kind;
    body->m_gameObject->objIndex = index;
    body->SetActor(actor);
    if (listed) world->m_gameDynBodies.push_back(body);
    return body;
  }

  // The level: bodies of kinds 1 (crate, static pillar, mover), 6 and 2,
  // an attached mesh on the mover, a crack piece in each list.
  void BuildLevel() {
    crate = LevelBody(kCrate, false);
    pillar = LevelBody(kPillar, true);
    ownModel = LevelBody(kOwnModel, false);
    mover = LevelBody(kMover, false);
    ASSERT_TRUE(crate && pillar && ownModel && mover);
    ownModel->m_gameObject->kind = kBodyOwnModelLevelObject;
    tool = BoxBody(kBodyToolItem, 1, 5.0f, 3.0f, true);
    tool->m_gameObject->modelIndex = pistolModel;
    crackInList = BoxBody(kBodyCrackPiece, -1, 7.0f, 3.0f, true);
    crackPiece = BoxBody(kBodyCrackPiece, -1, 8.0f, 3.0f, false);
    world->m_levelDynBodies.push_back(crackPiece);
    const float offset[3] = {1, 2, 3}, angles[3] = {0.1f, 0.2f, 0.3f}, scale[3] = {2, 2, 2};
    ASSERT_EQ(MeshAttachToActorShape(kMover, kCrate, 0, offset, angles, scale), 1);
    ASSERT_EQ(world->m_attachedMeshes.size(), 1u);
  }

  // Saves the world into `archive` and the scene file.
  bool Save(std::string& archive) {
    std::ostringstream out;
    const bool ok = world->save(out, ScenePath().c_str());
    archive = out.str();
    return ok;
  }
  bool Load(const std::string& archive) {
    std::istringstream in(archive);
    return world->load(in, ScenePath().c_str());
  }
  std::string ScenePath() const { return m_files / "level.xml"; }
  std::string FilePath(const char* name) const { return m_files / name; }

  int crateModel = -1, pillarModel = -1, moverModel = -1, pistolModel = -1;
  GameDynamicBody *crate = nullptr, *pillar = nullptr, *ownModel = nullptr, *mover = nullptr, *tool = nullptr;
  GameDynamicBody *crackInList = nullptr, *crackPiece = nullptr;

 private:
  testfiles::TempDir m_files;
};
