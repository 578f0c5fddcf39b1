// A physics world made by the game object in a temporary game folder, with
// a log to read, and a small model and person installed straight into the
// tables: the model's bone physics records and its ".rgd" file come from
// the ragdoll writer's tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../../tools/RagdollWriter.h"
#include "entity/Entity.h"
#include "entity/control/GameMgr.h"
#include "GameDir.h"
#include "base/log/LogMgr.h"
#include "physics/Physics.h"
#include "core/PhysicsSwitch.h"
#include "physics/ragdolls/Ragdoll.h"
#include "TestFiles.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonTable.h"

namespace rw = ragdollwriter;

// One bone of a test skeleton: its parent bone and its physics record.
struct TestBone {
  int parent;
  rw::BonePhysics physics;
};

class RagdollTest : public ::testing::Test {
 protected:
  static constexpr int kModelSlot = 7;

  void SetUp() override {
    ASSERT_TRUE(m_dir.entered());
    m_previousLog = g_LogMgr;
    m_log = std::make_unique<LogMgr>(m_dir / "log.html");
    PhysicsEnabledFlag = 1;
    game()->Init();
    world = game()->physics;
    ASSERT_NE(world, nullptr);
    ASSERT_NE(world->scene(), nullptr);
    ClearPersonRagdollStates();
  }
  void TearDown() override {
    game()->Release();
    ReleaseRagdollRows();
    RemovePerson();
    ClearPersonRagdollStates();
    m_log.reset();
    g_LogMgr = m_previousLog;
    PhysicsEnabledFlag = 0;
    ASSERT_TRUE(m_dir.Leave());
  }

  // Installs the model (identity skin offsets and bind matrices, bone order
  // 0..n-1) and person 0 using it at level of detail 0.
  void InstallPerson(const std::vector<TestBone>& bones, const std::string& file = "models/doll.msh") {
    auto* m = new ModelRecord();
    m->Loaded = 1;
    m->file = file;
    m->BoneCount = uint32_t(bones.size());
    m->Bones.resize(bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
      ModelBone& b = m->Bones[i];
      b.parent = bones[i].parent;
      for (int k = 0; k < 4; ++k) b.skinOffset[5 * k] = b.bind[5 * k] = 1.0f;
      m->BoneOrder.push_back(int32_t(i));
      const std::vector<uint8_t> r = rw::WriteBonePhysics(bones[i].physics);
      m->BonePhysics.insert(m->BonePhysics.end(), r.begin(), r.end());
    }
    ModelTable[kModelSlot] = m;
    if (ModelCount <= uint32_t(kModelSlot)) ModelCount = kModelSlot + 1;
    auto* p = new PersonRecord();
    p->modelIndex = kModelSlot;
    p->inUse = 1;
    p->LodModels[0] = kModelSlot;
    for (size_t i = 0; i < bones.size(); ++i) p->BaseToLodBones[0][i] = int32_t(i);
    PersonTable[0] = p;
    PersonCount = 1;
  }
  void RemovePerson() {
    delete PersonTable[0];
    PersonTable[0] = nullptr;
    PersonCount = 0;
    delete ModelTable[kModelSlot];
    ModelTable[kModelSlot] = nullptr;
  }
  ModelRecord* Model() { return ModelTable[kModelSlot]; }

  void WriteGameFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = m_dir / name;
    (void)std::system(("mkdir -p '" + path.substr(0, path.rfind('/')) + "'").c_str());
    ASSERT_TRUE(testfiles::WriteFile(path, std::string(bytes.begin(), bytes.end())));
  }
  std::string LogText() const { return testfiles::ReadFile(m_dir / "log.html"); }

  // Runs n fixed steps of 1/60 s as the game step does.
  void Step(int n) {
    for (int i = 0; i < n; ++i) {
      world->startSimulation(1.0f / 60.0f);
      world->fetchResults();
    }
  }
  // A static plane y = 0.
  NxActor* MakeFloor() {
    NxPlaneShapeDesc plane;
    NxActorDesc desc;
    desc.shapes.pushBack(&plane);
    desc.group = kActorGroupTerrain;
    return world->scene()->createActor(desc);
  }

  RagdollRecord& Row() { return RagdollRows[0]; }

  testfiles::GameDir m_dir;
  Physics* world = nullptr;

 private:
  LogMgr* m_previousLog = nullptr;
  std::unique_ptr<LogMgr> m_log;
};

// A box bone with a body: shape at `centre` (cm), half extents `half`.
inline rw::BonePhysics BoxBody(float cx, float cy, float cz, float hx, float hy, float hz, int parent, float mass) {
  rw::BonePhysics b;
  b.body = true;
  b.collider = rw::kBox;
  b.position[0] = cx;
  b.position[1] = cy;
  b.position[2] = cz;
  b.half[0] = hx;
  b.half[1] = hy;
  b.half[2] = hz;
  b.mass = mass;
  b.parent = parent;
  b.jointed = parent >= 0;
  return b;
}

// A limited joint of `bone` at world point `anchor` (metres), the body at
// world place `place` (cm).
inline rw::Joint LimitedJoint(int bone, float ax, float ay, float az, const float place[3]) {
  rw::Joint j;
  j.bone = bone;
  j.twistHigh.value = 0.3f;
  j.twistLow.value = -0.3f;
  j.swing1.value = j.swing2.value = 0.5f;
  j.anchor[0] = ax;
  j.anchor[1] = ay;
  j.anchor[2] = az;
  for (int k = 0; k < 3; ++k) j.matrix[12 + k] = place[k];
  return j;
}

// The test doll: a root bone carrying the pelvis box with a spine and two
// thighs hanging from it, and a neck without a body under the spine.
inline std::vector<TestBone> Doll() {
  return {
      {-1, BoxBody(0, 95, 0, 16, 10, 10, -1, 10.0f)},
      {0, BoxBody(0, 115, 0, 14, 10, 9, 0, 8.0f)},
      {0, BoxBody(-9, 70, 0, 7, 15, 7, 0, 7.0f)},
      {0, BoxBody(9, 70, 0, 7, 15, 7, 0, 7.0f)},
      {1, rw::BonePhysics{}},
  };
}
// Its ".rgd" file with every body at world place `place` (cm).
inline rw::File DollFile(const float place[3]) {
  rw::File f;
  f.joints.push_back(LimitedJoint(0, 0, 0, 0, place));
  f.joints.push_back(LimitedJoint(1, place[0] * 0.01f, (place[1] + 105) * 0.01f, place[2] * 0.01f, place));
  f.joints.push_back(LimitedJoint(2, (place[0] - 9) * 0.01f, (place[1] + 85) * 0.01f, place[2] * 0.01f, place));
  f.joints.push_back(LimitedJoint(3, (place[0] + 9) * 0.01f, (place[1] + 85) * 0.01f, place[2] * 0.01f, place));
  return f;
}
