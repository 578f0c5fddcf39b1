// The hero's breathing: which breath a health value starts, one breath at a
// time, and silence with the sound system off.
#include "HudFixture.h"

using namespace hudtest;

namespace {

class BreathingTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    // Light and heavy breaths of a quarter second; the other three unused.
    for (int i = 1; i <= 5; ++i)
      Wav("sounds/persons/voices_hero/special/dih_0" + std::to_string(i) + ".wav", 200.0 + 50 * i,
          soundtest::kRate / 4);
  }
  bool Light() { return IsVoicePlaying(HeroBreathing::voices[HeroBreathing::kLight]); }
  bool Heavy() { return IsVoicePlaying(HeroBreathing::voices[HeroBreathing::kHeavy]); }
  void Step() {
    UpdateSoundListener();
    HeroBreathing::Update();
  }
};

TEST_F(BreathingTest, HealthChoosesTheBreath) {
  const struct {
    float health;
    bool light, heavy;
  } cases[] = {{100, false, false}, {50, false, false}, {49.9f, true, false},
               {15, true, false},   {14.9f, false, true}, {1, false, true}};
  HeroBreathing::Load();
  for (int32_t v : HeroBreathing::voices) ASSERT_NE(v, -1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.health);
    HeroHealthValue = c.health;
    Step();
    EXPECT_EQ(Light(), c.light);
    EXPECT_EQ(Heavy(), c.heavy);
    StopVoice(HeroBreathing::voices[HeroBreathing::kLight]);
    StopVoice(HeroBreathing::voices[HeroBreathing::kHeavy]);
  }
}

TEST_F(BreathingTest, EachBreathWaitsForThePreviousToEnd) {
  HeroBreathing::Load();
  HeroHealthValue = 49.9f;
  Step();
  ASSERT_TRUE(Light());
  soundtest::Render(soundtest::kRate / 2);
  // The frame that finds the breath ended closes it; the next starts it again.
  Step();
  Step();
  EXPECT_TRUE(Light()) << "the light breath starts again once it has ended";

  HeroHealthValue = 20.0f;
  Step();
  ASSERT_TRUE(Light());
  HeroHealthValue = 10.0f;
  Step();
  EXPECT_TRUE(Light());
  EXPECT_FALSE(Heavy()) << "the heavy breath waits for the light one";
  soundtest::Render(soundtest::kRate / 2);
  Step();
  EXPECT_FALSE(Light());
  EXPECT_TRUE(Heavy());
}

TEST_F(BreathingTest, SoundOffLoadsNothingAndStaysSilent) {
  FreeAllSounds();
  SoundOn = 0;
  HeroBreathing::Load();
  for (int32_t v : HeroBreathing::voices) EXPECT_EQ(v, -1);
  HeroHealthValue = 5.0f;
  HeroBreathing::Update();
  EXPECT_EQ(VoiceCount(), 0);
}

}  // namespace
