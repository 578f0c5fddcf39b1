// The hand-over between the game worker, which creates, moves and refreshes
// emitter instances, and the main thread, which steps, simulates and draws
// them: every access goes through the table's lock (run under
// ThreadSanitizer by scripts/test-sanitizers.sh).
#include <atomic>
#include <thread>

#include "NullTestDevice.h"
#include "ParticlesFixture.h"
#include "effects/DynamicLights.h"
#include "device/RenderDevice.h"
#include "effects/particles/ParticleDrawing.h"

TEST_F(ParticlesTest, WorkerCreatesAndMovesWhileTheMainThreadStepsAndDraws) {
  Write("emitters/spark.emt", ew::PlainEmitter("", 32).U8(ew::kLightOn, 1).U32(ew::kLightRadiusBase, 40).File());
  NullTestDevice null;
  ASSERT_EQ(null.Open(NullTestDevice::Params(64, 64)), D3D_OK);
  RenderDevice.device = null.device;
  std::atomic<bool> done{false};
  std::atomic<int> made{0};
  std::thread worker([&] {
    for (int round = 0; round < 60; ++round) {
      const int32_t index = CreateEmitterInstance("emitters/spark.emt", round % 2 == 0, round % 3 == 0);
      if (index < 0) continue;
      ++made;
      if (EmitterAccess e{index}) {
        e->textureSlot = 0;
        e->isOn = 1;
        e->alwaysVisible = 1;
      }
      for (int step = 0; step < 20; ++step) {
        const float by[3] = {1.0f, 0.5f, 0.0f};
        MoveEmitterBy(index, by);
        RefreshEmitterInstance(index);
      }
      if (round % 2 == 0)
        if (EmitterAccess e{index}) e->isReleased = 1;
    }
    done = true;
  });
  int frames = 0;
  while (!done || frames < 10) {
    UpdateEmitterInstances();
    UpdateParticles();
    DrawEmitterInstances(0);
    DrawEmitterInstances(1);
    if (frames % 7 == 0) StartDynamicLightFrame();
    ++frames;
  }
  worker.join();
  EXPECT_EQ(made.load(), 60);
  EXPECT_GT(frames, 0);
  // Released pooled instances were taken over: fewer slots than creations.
  EXPECT_LT(EmitterCount, 60u);
  ClearEmitterInstanceTable();
  ReleaseParticleObjects();
  RenderDevice.device = nullptr;
}
