// A physics world with a small level-object table whose rows use in-memory
// models, the engine log in a temporary folder, and helpers to make actors.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../physics_world/PhysicsWorldFixture.h"
#include "QueuedEvents.h"
#include "physics/bodies/BodyContacts.h"
#include "physics/bodies/DynamicBody.h"
#include "persons/models/ModelTable.h"
#include "world/CollisionQueries.h"
#include "world/LevelMapFile.h"
#include "world/NakModel.h"
#include "world/NakModelMotion.h"

// A box collider of half size h (cm), centred at (0, lift, 0).
inline ModelCollider BoxCollider(float h, float lift = 0.0f, bool enabled = true) {
  ModelCollider c;
  c.Enabled = enabled ? 1 : 0;
  c.Centre[1] = lift;
  for (float& v : c.HalfSize) v = h;
  return c;
}

// A model with the colliders, mass and weight class, registered and loaded.
inline int BodyModel(const char* name, const std::vector<ModelCollider>& colliders, float mass, uint8_t weightClass = 0) {
  ::ModelRecord r;
  std::snprintf(r.Name, sizeof r.Name, "%s", name);
  for (size_t i = 0; i < colliders.size(); ++i) r.Colliders[i] = colliders[i];
  r.ColliderCount = uint32_t(colliders.size());
  r.ModelKind = 2;
  r.Mass = mass;
  r.WeightClass = weightClass;
  RegisterSceneModel(name, r);
  return LoadModel(name, 0, 0, 0);
}

class BodiesTest : public PhysicsWorldTest {
 protected:
  static constexpr int kRows = 4;
  void SetUp() override {
    ClearNakModelTable();
    NakModels.rows.assign(kRows, NakModel());
    NakModels.count = kRows;
    crateModel = BodyModel("models/test/crate.msh", {BoxCollider(25.0f, 25.0f)}, 10.0f, 1);
    ASSERT_GE(crateModel, 0);
    for (int i = 0; i < kRows; ++i) {
      NakModel& o = NakModels.rows[i];
      o.active = o.visible = 1;
      o.dynamic = 1;
      o.model = crateModel;
      for (float& s : o.scale) s = 1.0f;
      o.position[0] = 300.0f * float(i);
      o.position[1] = 100.0f;
      o.hitPoints = 100.0f;
    }
    NakModelImpacts.clear();
    TakeQueuedNoises();
    PhysicsWorldTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(world->scene(), nullptr);
  }
  void TearDown() override {
    PhysicsWorldTest::TearDown();
    ClearNakModelTable();
    ClearSceneModels();
    NakModelImpacts.clear();
    CollisionGeometryMap().loaded = 0;
  }

  // A body for level object `row`, listed; null when creation fails.
  GameDynamicBody* LevelBody(int row, bool isStatic = false, bool kinematic = false) {
    auto* body = new GameDynamicBody();
    if (!body->CreateForLevelObject(row, 0, isStatic, nullptr, kinematic, true)) {
      delete body;
      return nullptr;
    }
    world->m_gameDynBodies.push_back(body);
    return body;
  }
  // A kinematic box (half size h m) at (x, y, z) in actor group 2, dominance group 1.
  NxActor* KinematicBox(float x, float y, float z, float h) {
    NxBoxShapeDesc box;
    box.dimensions = NxVec3(h, h, h);
    box.group = 2;
    NxBodyDesc body;
    body.flags |= NX_BF_KINEMATIC;
    NxActorDesc desc;
    desc.shapes.pushBack(&box);
    desc.body = &body;
    desc.density = 10.0f;
    desc.globalPose.t = NxVec3(x, y, z);
    desc.group = kActorGroupGameBody;
    desc.dominanceGroup = 1;
    return scene().createActor(desc);
  }
  // n game steps of 1/60 s, each followed by the draw pass over the bodies.
  void Run(int n) {
    for (int i = 0; i < n; ++i) {
      Step(1);
      UpdateGameDynamicBodies(1.0f / 60.0f);
    }
  }

  int crateModel = -1;
};
