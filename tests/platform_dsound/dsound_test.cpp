// Effect-sound buffers mixed on OpenAL Soft's loopback output and read back.
#include <gtest/gtest.h>

#include <cmath>

#include "SoundFixtures.h"
#include "platform/dsound/dsound.h"

using namespace soundtest;

namespace {

// Output and tone data share this rate, so a buffer playing at its own frequency uses one sample
// for each rendered frame: 4410 frames are a tenth of a second in both.
constexpr int kRate = 44100;

// Loopback output advances only when a test renders, so playback time is counted in rendered
// frames, not wall-clock time. The loop member is built before SetUp and destroyed after TearDown,
// so the device is created and released while the output exists.
class DsoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(loop.ok) << "OpenAL Soft loopback output";
    ASSERT_TRUE(dsound::CreateDevice());
  }
  void TearDown() override { dsound::ReleaseDevice(); }

  // Makes a mono 16-bit tone of two bytes a frame, so one second is 88200 bytes. At 441 Hz a
  // period is 100 frames, and a one-second buffer holds 441 whole periods and loops without a
  // seam.
  dsound::SoundBufferPtr ToneBuffer(double hz, int frames, uint32_t flags = 0) {
    const auto t = Tone(hz, kRate, frames);
    dsound::WaveFormat f;
    f.channels = 1;
    f.samplesPerSecond = kRate;
    f.bitsPerSample = 16;
    return dsound::SoundBuffer::Create(f, t.data(), uint32_t(t.size() * 2), flags);
  }
  Loopback loop{kRate};
};

TEST(DsoundVolumeLaw, GainIsTenToTheMillibelsOverTwoThousand) {
  // For -600 the exponent is -600 / 2000 = -0.3, and 10 to that power is 0.501187. Positive values
  // are held at full gain: 500 would otherwise give about 1.78.
  const struct {
    int32_t mB;
    float gain;
  } cases[] = {{0, 1.0f}, {-600, 0.501187f}, {-2000, 0.1f}, {-6000, 0.001f}, {-10000, 0.0f}, {-20000, 0.0f}, {500, 1.0f}};
  for (const auto& c : cases) EXPECT_NEAR(dsound::GainFromMillibels(c.mB), c.gain, 1e-4f) << c.mB;
}

TEST_F(DsoundTest, ToneIsMixedAtTheGainOfItsVolume) {
  auto b = ToneBuffer(441, kRate);
  ASSERT_TRUE(b);
  b->Play(true);
  // Later levels are divided by this one, so the tone's own amplitude and the mixer's fixed
  // scaling cancel out and only the volume's gain is left.
  const double full = Render(8192).Rms(0, 2048);
  ASSERT_GT(full, 1000.0);
  for (int32_t mB : {-600, -2000, -4000}) {
    b->SetVolume(mB);
    EXPECT_EQ(b->GetVolume(), mB);
    Render(2048);  // let the gain settle
    const double r = Render(8192).Rms(0);
    EXPECT_NEAR(r / full, dsound::GainFromMillibels(mB), 0.02 + 0.02 * dsound::GainFromMillibels(mB)) << mB;
  }
}

TEST_F(DsoundTest, StopSilencesAndPlayGoesOnFromTheCursor) {
  auto b = ToneBuffer(441, kRate);
  b->Play(false);
  EXPECT_EQ(b->GetStatus(), dsound::kStatusPlaying);
  Render(4410);
  b->Stop();
  EXPECT_EQ(b->GetStatus(), 0u);
  const uint32_t cursor = b->GetCurrentPosition();
  // The cursor is in bytes: 4410 mono frames of two bytes are 8820. The margin of 2048 frames
  // allows for a cursor that moves in mixing blocks.
  EXPECT_NEAR(double(cursor), 4410.0 * 2, 2048.0 * 2);
  EXPECT_LE(Render(4096).MaxAbs(1024), 2) << "silence after stop";
  b->Play(false);
  // A Play that restarted the buffer would put the cursor near 0, well below the saved one.
  EXPECT_GE(b->GetCurrentPosition(), cursor);
  EXPECT_GT(Render(2048).Rms(), 1000.0);
}

TEST_F(DsoundTest, NonLoopingBufferEndsAndLoopingOneGoesOn) {
  auto once = ToneBuffer(441, 4410);
  auto loops = ToneBuffer(441, 4410);
  once->Play(false);
  loops->Play(true);
  EXPECT_EQ(loops->GetStatus(), dsound::kStatusPlaying | dsound::kStatusLooping);
  // Three times the buffer's length: the first buffer must have run out by itself, while the
  // looping one has wrapped round.
  Render(4410 * 3);
  EXPECT_EQ(once->GetStatus(), 0u);
  EXPECT_NE(loops->GetStatus() & dsound::kStatusPlaying, 0u);
}

TEST_F(DsoundTest, RewoundBufferStartsAtTheGivenCursor) {
  auto b = ToneBuffer(441, kRate);
  b->SetCurrentPosition(20000);
  b->Play(false);
  // Byte 20000 is frame 10000. Playback may already have moved on, so the cursor is only required
  // not to lie before it.
  EXPECT_GE(b->GetCurrentPosition(), 20000u);
  b->Stop();
  b->SetCurrentPosition(0);
  EXPECT_LT(b->GetCurrentPosition(), 2048u);
}

TEST_F(DsoundTest, DuplicatePlaysTheSharedSampleAfterTheOriginalIsGone) {
  // The count is static, not per buffer, so the test compares against its value at the start.
  const int before = dsound::SoundBuffer::LiveSampleCount();
  auto original = ToneBuffer(441, kRate);
  auto copy = original->Duplicate(0);
  ASSERT_TRUE(copy);
  EXPECT_EQ(dsound::SoundBuffer::LiveSampleCount(), before + 1) << "one AL buffer for both";
  original.reset();
  EXPECT_EQ(dsound::SoundBuffer::LiveSampleCount(), before + 1);
  copy->Play(false);
  const Mix m = Render(8192);
  EXPECT_GT(m.Rms(0, 2048), 1000.0);
  // 6144 frames at 441 Hz are 61.44 periods, with one crossing counted for each.
  EXPECT_NEAR(m.Crossings(2048, 8192), 441.0 * 6144 / kRate, 2.0) << "the shared tone";
  copy.reset();
  EXPECT_EQ(dsound::SoundBuffer::LiveSampleCount(), before) << "released once, by the last holder";
}

TEST_F(DsoundTest, FrequencySetsThePitch) {
  auto b = ToneBuffer(441, kRate);
  b->Play(true);
  // The pitch is measured as crossings in one rendered second. At 22050 the count must halve and
  // at 88200 double, where the one-second buffer is used up twice a second and has to loop.
  const int base = Render(kRate).Crossings();
  for (uint32_t hz : {22050u, 88200u}) {
    b->SetFrequency(hz);
    EXPECT_EQ(b->GetFrequency(), hz);
    Render(1024);
    EXPECT_NEAR(Render(kRate).Crossings(), base * double(hz) / kRate, base * 0.03 + 2) << hz;
  }
  b->SetFrequency(0);
  EXPECT_EQ(b->GetFrequency(), uint32_t(kRate)) << "0 is the sample's own rate";
}

TEST_F(DsoundTest, PanAndThreeDPositionFavourOneSide) {
  auto flat = ToneBuffer(441, kRate);
  flat->SetPan(-3000);
  flat->Play(true);
  Render(2048);
  Mix m = Render(8192);
  EXPECT_GT(m.Rms(0), m.Rms(1) * 1.5) << "panned left";
  // Both buffers go into the same mix, so the left-leaning one must be silent before the right
  // side is measured.
  flat->Stop();
  auto placed = ToneBuffer(441, kRate, dsound::SoundBuffer::kCtrl3D);
  ASSERT_TRUE(placed);
  placed->SetPosition(3.0f, 0.0f, 1.0f);  // ahead and to the right
  placed->Play(true);
  Render(2048);
  m = Render(8192);
  EXPECT_GT(m.Rms(1), m.Rms(0) * 1.5) << "placed right";
  // No distance model: a far sound is as loud as a near one.
  const double near = m.Rms();
  // Both coordinates grow a thousandfold, so the direction and the panning stay the same and only
  // the distance changes.
  placed->SetPosition(3000.0f, 0.0f, 1000.0f);
  Render(2048);
  EXPECT_NEAR(Render(8192).Rms() / near, 1.0, 0.05);
}

TEST_F(DsoundTest, ThreeDBufferNeedsMonoData) {
  std::vector<int16_t> stereo(2000, 100);
  dsound::WaveFormat f;
  f.channels = 2;
  EXPECT_FALSE(dsound::SoundBuffer::Create(f, stereo.data(), 4000, dsound::SoundBuffer::kCtrl3D));
  EXPECT_TRUE(dsound::SoundBuffer::Create(f, stereo.data(), 4000, 0));
  EXPECT_FALSE(dsound::SoundBuffer::Create(f, stereo.data(), 0, 0)) << "no data";
}

TEST_F(DsoundTest, OcclusionMuffles) {
  if (!dsound::EfxAvailable()) GTEST_SKIP() << "no EFX";
  auto b = ToneBuffer(2000, kRate, dsound::SoundBuffer::kCtrl3D);
  b->SetPosition(0, 0, 1);
  b->Play(true);
  Render(2048);
  const double open = Render(8192).Rms();
  b->SetOcclusion(-6000);
  b->SetOcclusionLFRatio(0.5f);
  Render(2048);
  const double occluded = Render(8192).Rms();
  EXPECT_LT(occluded, open * 0.5);
  EXPECT_GT(occluded, 0.0);
  // The low-frequency ratio stays at 0.5 here, so the level must come back with the occlusion
  // alone set to 0.
  b->SetOcclusion(0);
  Render(2048);
  EXPECT_NEAR(Render(8192).Rms() / open, 1.0, 0.05);
}

TEST_F(DsoundTest, ListenerEnvironmentTakesTheTwentySixPresets) {
  // The valid range is 0 to 25. The two refused values lie just outside its ends, and a refusal
  // must leave 22 in force.
  EXPECT_TRUE(dsound::SetListenerEnvironment(22));
  EXPECT_EQ(dsound::ListenerEnvironment(), 22);
  EXPECT_FALSE(dsound::SetListenerEnvironment(26));
  EXPECT_FALSE(dsound::SetListenerEnvironment(-1));
  EXPECT_EQ(dsound::ListenerEnvironment(), 22);
}

}  // namespace
