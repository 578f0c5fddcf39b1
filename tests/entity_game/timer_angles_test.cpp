// The alarm timer on game time, and the angle functions, turning and root
// motion of the animation ability.
#include <cmath>

#include "entity/abilities/AnimationAb.h"
#include "core/AlarmTimer.h"
#include "EntityFixture.h"

namespace {
void SetNow(float now) { GetStepTime()->now = now; }
constexpr float kTwoPi = 6.2831855f;
}  // namespace

// Started at 10 for 2 s, the timer has measured 1.5 s at 11.5 and expires at exactly 12. Time
// passes only through the game clock set by SetNow.
TEST_F(EntityTest, AlarmTimerRunsOnGameTime) {
  SetNow(10.0f);
  CAlarmTimer t;
  t.Start(2.0f);
  EXPECT_FALSE(t.Update());
  SetNow(11.5f);
  EXPECT_FALSE(t.Update());
  EXPECT_FLOAT_EQ(t.elapsed, 1.5f);
  SetNow(12.0f);
  EXPECT_TRUE(t.Update()) << "expiry is inclusive";
  EXPECT_TRUE(t.IsExpired());
  t.Restart();
  EXPECT_FALSE(t.IsExpired());
  // A zero duration expires at the first measurement.
  CAlarmTimer zero;
  zero.Start(0.0f);
  EXPECT_TRUE(zero.Update());
}

// While stopped, the timer answers false from Update and IsExpired even with the expired flag set
// by hand, and its elapsed time stays frozen at 7. Activate sets it running and clears the flag.
TEST_F(EntityTest, AStoppedTimerNeverExpires) {
  SetNow(0.0f);
  CAlarmTimer t;
  t.running = false;
  t.elapsed = 7.0f;
  t.Start(1.0f);
  EXPECT_FALSE(t.running) << "Start does not make it run";
  SetNow(5.0f);
  t.expired = true;
  EXPECT_FALSE(t.Update());
  EXPECT_FALSE(t.IsExpired());
  EXPECT_EQ(t.elapsed, 7.0f);
  t.Activate();
  EXPECT_TRUE(t.running);
  EXPECT_FALSE(t.expired);
}

// The new period begins at the update after the report, not at the moment of expiry. Reported at
// 1.0 and restarted at 1.5, the timer has 0.9 s at 2.4 and reports again at 2.5.
TEST_F(EntityTest, AutoRestartReportsOncePerPeriodAndAutoCheckMeasures) {
  SetNow(0.0f);
  CAlarmTimer t;
  t.autoRestart = true;
  t.Start(1.0f);
  SetNow(1.0f);
  EXPECT_TRUE(t.Update());
  SetNow(1.5f);
  EXPECT_FALSE(t.Update()) << "restarted at this update";
  SetNow(2.4f);
  EXPECT_FALSE(t.Update());
  SetNow(2.5f);
  EXPECT_TRUE(t.Update());
  // Started at 2.5, this timer has 1.1 s behind it at 3.6, and Update is never called on it.
  CAlarmTimer c;
  c.autoCheck = true;
  c.Start(1.0f);
  EXPECT_FALSE(c.IsExpired());
  SetNow(3.6f);
  EXPECT_TRUE(c.IsExpired()) << "measured by the question itself";
}

// Normalizing brings an angle into the range from 0 up to, but not including, two pi. The
// difference is b minus a taken the shorter way round: 0.1 to 6.2 gives about -0.183 instead of
// 6.1. The answer is its sign, with -1 for equal angles.
TEST(AngleFunctions, NormalizeAndDifference) {
  const struct {
    float in, out;
  } normal[] = {{-0.5f, kTwoPi - 0.5f}, {7.0f, 7.0f - kTwoPi}, {kTwoPi, 0.0f}, {1.0f, 1.0f}, {-kTwoPi - 1.0f, kTwoPi - 1.0f}};
  for (const auto& c : normal) {
    float a = c.in;
    NormalizeAngle(a);
    EXPECT_NEAR(a, c.out, 1e-5f) << c.in;
  }
  const struct {
    float a, b, difference, answer;
  } diff[] = {{0.1f, 6.2f, 6.1f - kTwoPi, -1}, {6.2f, 0.1f, kTwoPi - 6.1f, 1}, {1, 1, 0, -1}, {0, 1, 1, 1}, {1, 0, -1, -1}};
  for (const auto& c : diff) {
    SCOPED_TRACE(testing::Message() << c.a << " -> " << c.b);
    // The preset 99 would show up if the difference were not written. The output pointer may also
    // be null.
    float d = 99.0f;
    EXPECT_EQ(AngleDifference(c.a, c.b, &d), c.answer);
    EXPECT_NEAR(d, c.difference, 1e-5f);
    EXPECT_EQ(AngleDifference(c.a, c.b, nullptr), c.answer);
  }
}

TEST_F(EntityTest, TurningLandsOnTheTargetTheShortWay) {
  CEntity entity(MakePerson(0, "models/guard.msh"), 0);
  auto* animation = entity.Ability<CAnimationAb>(kAnimationSlot);
  ASSERT_NE(animation, nullptr);
  GetStepTime()->step = 1.0f / 60.0f;
  const float degree = 0.017453292f;
  animation->SetFacing(1.0f);
  animation->TurnTowards(1.0f + degree, 90.0f);
  // Heading is yaw plus pi/2, and the sum is normalized before comparing because it can leave the
  // range.
  float heading = entity.GetYaw() + 1.5707964f;
  NormalizeAngle(heading);
  EXPECT_NEAR(heading, 1.0f + degree, 1e-6f) << "one degree left at 90 a second: reached in one step";
  // From 0.1 towards 6.2: decreasing through 0, ending exactly on 6.2.
  animation->SetFacing(0.1f);
  float previous = 0.1f;
  // The way is about 10.5 degrees at 1.5 a step, so seven steps arrive and the others must hold
  // the target.
  for (int i = 0; i < 30; ++i) {
    animation->TurnTowards(6.2f, 90.0f);
    heading = entity.GetYaw() + 1.5707964f;
    NormalizeAngle(heading);
    // Only the first step can be compared like this, as the heading later wraps through 0 to just
    // under two pi.
    if (i == 0) {
      EXPECT_LT(heading, previous);
    }
    previous = heading;
  }
  EXPECT_NEAR(heading, 6.2f, 1e-5f);
  animation->FacePoint(D3DXVECTOR3(entity.GetPosition().x + 100.0f, 0, entity.GetPosition().z));
  EXPECT_NEAR(entity.GetYaw() + 1.5707964f, 1.5707964f, 1e-6f) << "facing +x is heading pi/2";
  float d = 0;
  // From heading pi/2, facing +z means heading 0, a turn of -pi/2, and the result carries the same
  // sign.
  EXPECT_EQ(animation->GetTurnToPoint(D3DXVECTOR3(entity.GetPosition().x, 0, entity.GetPosition().z + 100.0f), &d), -1.0f);
  EXPECT_NEAR(d, -1.5707964f, 1e-5f);
}
