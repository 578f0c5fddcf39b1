// What the game step and the frame share while both run: the registries
// walked by the step's update and the frame's draw while objects come and
// go on both threads, the model requests the step posts and the frame takes,
// and the laser beams. Built under ThreadSanitizer by the checking build.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "persons/models/ModelDrawRequests.h"
#include "entity/control/EntityMgr.h"
#include "entity/control/GameMgr.h"
#include "device/DeviceObjects.h"
#include "effects/DynamicLights.h"
#include "scene/FixedCamera.h"
#include "scene/FixedFrame.h"
#include "device/TextureTables.h"
#include "effects/VisualEffects.h"
#include "scene/WorldDraw.h"
#include "world/WorldLights.h"
#include "effects/particles/FireTable.h"
#include "scene/WorldDraw.h"

namespace {

// A body of the game: drawn every frame, updated every step, gone when it
// asks.
class Body : public UpdatableEntity, public DrawableEntity, public SelfRemovableEntity {
 public:
  explicit Body(std::atomic<int>& draws) : m_draws(draws) {}
  bool Update(float) override {
    ++m_steps;
    return true;
  }
  void Draw(float) override {
    m_seen = m_steps;  // reads what the step writes
    ++m_draws;
  }
  bool WantsRemoval() override { return m_steps > 3; }

 private:
  std::atomic<int>& m_draws;
  int m_steps = 0;
  int m_seen = 0;
};

class FrameExchange : public testing::Test {
 protected:
  void SetUp() override { game()->Init(); }
  void TearDown() override { game()->Release(); }
};

}  // namespace

TEST_F(FrameExchange, BodiesComeAndGoOnTheStepWhileTheFrameDrawsThem) {
  EntityMgr* registries = game()->GetEntityMgr();
  ASSERT_NE(registries, nullptr);
  std::atomic<bool> stop{false}, drawing{false};
  std::atomic<int> draws{0};
  std::thread step([&] {
    // The step starts once the frame draws, so that the two overlap.
    while (!drawing) std::this_thread::yield();
    for (int i = 0; i < 2000; ++i) {
      {
        const auto hold = registries->Hold();
        new Body(draws);  // debris spawned by the step
      }
      registries->Update(1.0f / 60.0f);
    }
    stop = true;
  });
  int frames = 0;
  while (!stop) {
    drawing = true;
    registries->Draw(0.016f);
    // The frame makes and drops objects of its own as well.
    const auto hold = registries->Hold();
    Body* own = new Body(draws);
    delete own;
    ++frames;
  }
  step.join();
  EXPECT_GT(frames, 0);
  // Every body asked to go after its fourth step: at most the last few stay.
  EXPECT_LE(registries->SelfRemovableCount(), 4u);
}

TEST_F(FrameExchange, ModelRequestsPostedByTheStepReachOneFrameEach) {
  const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  constexpr int kPosts = 3000;
  std::atomic<bool> stop{false}, drawing{false};
  std::thread step([&] {
    while (!drawing) std::this_thread::yield();
    for (int i = 0; i < kPosts; ++i) {
      PostModelDraw(ModelDrawRequest(-1, world));
      LaserBeam beam;
      QueueLaserBeam(beam);
    }
    stop = true;
  });
  const uint8_t savedMain = MainPassFlag;
  MainPassFlag = 1;
  size_t taken = 0;
  const auto frame = [&] {
    game()->DrawEntities(0.016f);
    taken += ModelDrawList.size();
    game()->Draw(0.016f);
  };
  while (!stop) {
    drawing = true;
    frame();
  }
  step.join();
  frame();
  MainPassFlag = savedMain;
  EXPECT_EQ(taken, size_t(kPosts)) << "every request is drawn in exactly one frame";
}
