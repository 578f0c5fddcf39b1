// The hand-over between the thread that steps a scene and a thread that
// reads poses while drawing (run under ThreadSanitizer by the sanitizer
// script).
#include <atomic>
#include <thread>

#include "PhysxFixture.h"

namespace {

TEST_F(PhysxTest, PosesReadWhileAnotherThreadSteps) {
  ASSERT_NE(StaticPlane(), nullptr);
  std::vector<NxActor*> boxes;
  for (int i = 0; i < 20; ++i) {
    NxActor* a = DynamicBox(NxVec3(float(i % 5) * 1.5f, 2.0f + float(i / 5) * 1.5f, 0), 0.4f);
    ASSERT_NE(a, nullptr);
    boxes.push_back(a);
  }
  std::atomic<bool> done{false}, reading{false};
  std::thread worker([&] {
    // Steps start once the reader runs, so both overlap even on a slow machine.
    while (!reading) std::this_thread::yield();
    for (int i = 0; i < 240; ++i) {
      scene->simulate(1.0f / 60.0f);
      scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
      // A write from the stepping thread between steps.
      if (i == 100) boxes[0]->addForce(NxVec3(0, 50, 0), NX_IMPULSE);
    }
    done = true;
  });
  int reads = 0;
  bool allFinite = true;
  float lowest = 1e9f;
  do {
    reading = true;
    for (NxActor* a : boxes) {
      NxMat34 pose = a->getGlobalPose();
      allFinite = allFinite && pose.isFinite();
      lowest = std::min(lowest, pose.t.y);
      NxMat34 shapePose = a->getShapes()[0]->getGlobalPose();
      allFinite = allFinite && shapePose.isFinite();
      ++reads;
    }
    // A query from the drawing thread waits for the scene.
    NxRaycastHit hit;
    scene->raycastClosestShape(NxRay(NxVec3(0, 10, 0), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit);
  } while (!done);
  worker.join();
  EXPECT_GT(reads, 0);
  EXPECT_TRUE(allFinite);
  EXPECT_GT(lowest, 0.0f);  // no box ever seen below the floor
  for (NxActor* a : boxes) EXPECT_GT(a->getGlobalPosition().y, 0.3f);
}

}  // namespace
