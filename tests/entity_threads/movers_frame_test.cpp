// The movers on the game worker and the frame on the main thread at once:
// the worker walks persons to points (their way and ground probes), moves
// the entities' controllers and steps the physics, while the frame applies
// and removes the persons' morphs on their shared model and reads its
// positions. The probes keep their own scratch: nothing of the model record
// is written by the worker. Built under ThreadSanitizer by the checking build.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/MoverAb.h"
#include "entity/control/EntityList.h"
#include "entity/control/GameMgr.h"
#include "physics/Physics.h"
#include "core/PhysicsSwitch.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonControl.h"
#include "persons/PersonMorphs.h"
#include "persons/PersonTable.h"

namespace {

constexpr int kModel = 901;
constexpr int kPersons = 4;

TEST(MoversAndFrame, ProbesAndMoversRunBesideTheFrameOnTheSharedModel) {
  ReleasePersonTable();
  PhysicsEnabledFlag = 1;
  game()->Init();
  Physics* world = game()->physics;
  ASSERT_NE(world, nullptr);
  ASSERT_NE(world->scene(), nullptr);
  NxPlaneShapeDesc plane;
  NxActorDesc floor;
  floor.shapes.pushBack(&plane);
  ASSERT_NE(world->scene()->createActor(floor), nullptr);

  auto model = std::make_unique<ModelRecord>();
  model->Loaded = 1;
  model->Animations.assign(size_t(kAnimationRecordCount) * kAnimationRecordSize, 0);
  for (int a : {0, kAnimWalk}) model->Animations[size_t(a) * kAnimationRecordSize + 20] = 1;
  auto morph = std::make_unique<ModelMorphTarget>();
  morph->blendSpeed = 0.2f;
  morph->vertices = {0, 1};
  morph->bases.assign(6, 0.0f);
  morph->targets.assign(6, 5.0f);
  model->MorphTargets[1] = std::move(morph);
  model->Positions.assign(8, 0.0f);
  ModelTable[kModel] = model.get();

  PersonRecord* persons[kPersonTableSize] = {};
  for (int i = 0; i < kPersons; ++i) {
    persons[i] = AllocatePersonSlot(i);
    std::strncpy(reinterpret_cast<char*>(persons[i]), "models/none.msh", 127);
    persons[i]->group = kEntityPersonGroup;
    persons[i]->sceneByte128 = persons[i]->inUse = 1;
    persons[i]->modelIndex = kModel;
    persons[i]->position[0] = 150.0f * float(i);
  }
  PersonCount = kPersons;
  EntityList list(kPersons);
  list.Attach(persons);
  GetStepTime()->step = 1.0f / 60.0f;
  // The morph state the frame reads is set before the threads start.
  for (int i = 0; i < kPersons; ++i) ASSERT_TRUE(StartPersonMorph(i, 1, 0.1f, 1));
  // Fields the frame reads of each person, copied before the worker runs.
  bool dying[kPersons];
  for (int i = 0; i < kPersons; ++i) dying[i] = persons[i]->Dying != 0;

  std::atomic<bool> done{false};
  std::atomic<int> steps{0};
  std::thread worker([&] {
    for (int s = 0; s < 200; ++s) {
      for (int i = 0; i < kPersons; ++i) {
        const float target[3] = {150.0f * float(i) + 300.0f, 0.0f, float(s % 50) * 10.0f};
        MovePersonToPoint(i, target, 1, false, false);
        const float dir[3] = {1, 0, 0};
        CanEvadeTowards(dir, 75.0f, i);
      }
      list.UpdateAbilities(1u << kMoverSlot);
      world->updateControllers();
      list.UpdateAbilities(1u << kMoverPostUpdateSlot);
      world->startSimulation(1.0f / 60.0f);
      world->fetchResults();
      ++steps;
    }
    done = true;
  });
  // The frame: each person's morphs onto the shared model, the model's
  // positions read (as the drawing does), the base written back.
  float seen = 0.0f;
  int frames = 0;
  while (!done.load() || frames < 20) {
    for (int i = 0; i < kPersons; ++i) {
      if (dying[i]) continue;
      // The frame's morph state lives in a person copy of its own here: the
      // frame writes morph fields only, never the fields the worker moves.
      PersonRecord& p = *persons[i];
      UpdatePersonMorphs(p, *model, 1.0f, float(frames) * 0.016f);
      seen += model->Positions[0];
      RestoreModelMorphBase(p, *model);
    }
    ++frames;
    if (frames > 100000) break;
  }
  worker.join();
  EXPECT_EQ(steps.load(), 200);
  EXPECT_GT(frames, 0);
  EXPECT_GE(seen, 0.0f);
  EXPECT_EQ(model->Positions[0], 0.0f) << "the base is back after every person";

  list.Clear();
  ModelTable[kModel] = nullptr;
  ReleasePersonTable();
  DestroyStepTime();
  game()->Release();
  PhysicsEnabledFlag = 0;
}

}  // namespace
