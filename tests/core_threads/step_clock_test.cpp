// The fixed-step clock of the game worker: one step per frame at most, the
// 1/60 s cap, slow motion, "bugs" and the remainder rule.
#include <gtest/gtest.h>

#include <cmath>

#include "app/GameWorker.h"

namespace {

constexpr float kSixtieth = 1.0f / 60.0f;

struct FrameCase {
  const char* name;
  float frameTime;   // clamped frame time
  bool slowmo;
  float slowmoMult;
  bool bugs;
  float step;        // expected step length
  int stepsPerFrame; // expected on every frame of the run
};

// Runs frames from an empty accumulator; every frame must run the expected
// number of steps and leave less than one step in the accumulator.
void RunFrames(const FrameCase& c, int frames) {
  float acc = 0.0f;
  for (int i = 0; i < frames; ++i) {
    const GameStepPlan plan = PlanGameStep(acc, c.frameTime, c.slowmo, c.slowmoMult, c.bugs);
    SCOPED_TRACE(testing::Message() << c.name << " frame " << i);
    EXPECT_FLOAT_EQ(plan.step, c.step);
    EXPECT_EQ(plan.steps, c.stepsPerFrame);
    EXPECT_GE(plan.accumulator, 0.0f);
    if (plan.step > 0.0f) {
      EXPECT_LT(plan.accumulator, plan.step);
    }
    acc = plan.accumulator;
  }
}

}  // namespace

TEST(StepClock, FrameRatesSlowMotionAndBugsRunAtMostOneStepPerFrame) {
  const FrameCase cases[] = {
      {"100 fps", 0.01f, false, 0.1f, false, 0.01f, 1},
      {"50 fps", 0.02f, false, 0.1f, false, kSixtieth, 1},
      {"20 fps", 0.05f, false, 0.1f, false, kSixtieth, 1},
      {"slow motion 0.5 at 100 fps", 0.01f, true, 0.5f, false, 0.005f, 1},
      {"slowmomult 0", 0.01f, true, 0.0f, false, 0.0f, 0},
      {"bugs at 10 fps", 0.1f, false, 0.1f, true, 0.1f, 1},
      {"bugs at the 0.2 s cap", 0.2f, false, 0.1f, true, 0.2f, 1},
      {"step of 0.001 s or less never runs", 0.001f, false, 0.1f, false, 0.001f, 0},
  };
  for (const FrameCase& c : cases) RunFrames(c, 200);
}

TEST(StepClock, FiftyFpsKeepsThePartBelowOneStepAndDropsWholeSteps) {
  // 0.02 s per frame, 1/60 s per step: about 0.0033 s more each frame.
  GameStepPlan plan = PlanGameStep(0.0f, 0.02f, false, 1.0f, false);
  EXPECT_EQ(plan.steps, 1);
  EXPECT_NEAR(plan.accumulator, 0.02f - kSixtieth, 1e-6f);
  plan = PlanGameStep(plan.accumulator, 0.02f, false, 1.0f, false);
  EXPECT_EQ(plan.steps, 1);
  EXPECT_NEAR(plan.accumulator, 2.0f * (0.02f - kSixtieth), 1e-6f);
  // Left over after the step: a whole step and a bit; only the bit stays.
  plan = PlanGameStep(kSixtieth * 0.9f, 0.02f, false, 1.0f, false);
  EXPECT_EQ(plan.steps, 1);
  EXPECT_NEAR(plan.accumulator, kSixtieth * 0.9f + 0.02f - 2.0f * kSixtieth, 1e-6f);
}

TEST(StepClock, TwentyFpsDropsTheRestOfTheFrame) {
  // One step of 1/60 s per frame; the other 0.0333 s of the frame are lost,
  // so the accumulator never holds a whole step.
  float acc = 0.0f;
  float gameTime = 0.0f;
  for (int i = 0; i < 60; ++i) {
    const GameStepPlan plan = PlanGameStep(acc, 0.05f, false, 1.0f, false);
    gameTime += plan.step * static_cast<float>(plan.steps);
    acc = plan.accumulator;
  }
  EXPECT_NEAR(gameTime, 1.0f, 1e-4f);  // 60 frames of 0.05 s: one game second, not three
  EXPECT_LT(acc, kSixtieth);
}

TEST(StepClock, SlowMotionScalesAccumulationAndStep) {
  const GameStepPlan plan = PlanGameStep(0.0f, 0.01f, true, 0.5f, false);
  EXPECT_FLOAT_EQ(plan.scale, 0.5f);
  EXPECT_FLOAT_EQ(plan.step, 0.005f);
  EXPECT_EQ(plan.steps, 1);
  EXPECT_FLOAT_EQ(plan.accumulator, 0.0f);
  // Slow motion off: the multiplier is ignored.
  EXPECT_FLOAT_EQ(PlanGameStep(0.0f, 0.01f, false, 0.5f, false).scale, 1.0f);
}

TEST(StepClock, ZeroStepLeavesTheAccumulatorAsItIs) {
  const GameStepPlan plan = PlanGameStep(0.123f, 0.01f, true, 0.0f, false);
  EXPECT_EQ(plan.steps, 0);
  EXPECT_FLOAT_EQ(plan.step, 0.0f);
  EXPECT_FLOAT_EQ(plan.accumulator, 0.123f);
}

TEST(StepClock, ShortFramesMakeShortStepsAndTinyStepsNone) {
  const GameStepPlan plan = PlanGameStep(0.0f, 0.005f, false, 1.0f, false);
  EXPECT_FLOAT_EQ(plan.step, 0.005f);
  EXPECT_EQ(plan.steps, 1);  // a short frame makes a short step
  const GameStepPlan slow = PlanGameStep(0.0f, 0.01f, true, 0.05f, false);
  EXPECT_EQ(slow.steps, 0);  // 0.0005 s steps are below 0.001 s
  EXPECT_NEAR(slow.accumulator, 0.0f, 1e-6f);
}
