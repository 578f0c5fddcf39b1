// The pose hand-over between threads: the game worker steps the animation
// player and publishes into the person's model instance while the frame
// copies the pose out. Each copy must be one whole pose (run under
// ThreadSanitizer as well).
#include <atomic>
#include <cstring>
#include <thread>

#include "AnimationFixture.h"
#include "entity/Entity.h"
#include "core/StepTime.h"
#include "entity/control/GameMgr.h"
#include "core/ConsoleVars.h"
#include "persons/animation/BasicBlender.h"

TEST_F(AnimationTest, WorkerPublishesWhileTheFrameDraws) {
  ASSERT_EQ(CreateGuard(), 0);
  ASSERT_NE(LoadGuardMapping(), nullptr);
  cv::ai = 1;
  GetStepTime()->step = 1.0f / 60.0f;
  PersonModelInstance* instance = PersonTable[0]->ModelInstance;
  ASSERT_NE(instance, nullptr);
  const int count = int(owner.Model()->BoneCount);
  BasicBlender blender(&owner);
  blender.Update();
  blender.ApplyToInstance();

  std::atomic<bool> done{false};
  std::thread worker([&] {
    const AnimationMappingEntry* walk = owner.mapping->FindByName("walk");
    const AnimationMappingEntry* idle = owner.mapping->FindByName("idle");
    for (int step = 0; step < 400; ++step) {
      if (step % 50 == 0) blender.Play(step % 100 == 0 ? walk : idle);
      blender.Update();
      blender.ApplyToInstance();
    }
    done = true;
  });
  std::vector<float> bones(size_t(count) * 16), skins(size_t(count) * 16);
  int frames = 0, torn = 0;
  while (!done.load() || frames == 0) {
    ASSERT_TRUE(instance->CopyPose(bones.data(), skins.data(), count));
    // The guard's skin offsets are identities: a whole pose has equal halves.
    if (std::memcmp(bones.data(), skins.data(), bones.size() * sizeof(float)) != 0) ++torn;
    ++frames;
  }
  worker.join();
  EXPECT_EQ(torn, 0) << "of " << frames << " frames";
  EXPECT_EQ(instance->PoseReady, 1);
}
