// Occlusion against sound-occluder volumes, sound sources and their queued
// loads, and the person and menu sound sets.
#include <thread>

#include "physics/level/LevelVolumes.h"
#include "PollUntil.h"
#include "SoundSystemFixture.h"
#include "app/ServiceBindings.h"
#include "device/FrameClock.h"
#include "sound/SoundOcclusion.h"
#include "sound/SoundSets.h"
#include "world/SceneRecords.h"

using namespace soundtest;

namespace {

// A sound occluder (kind 6) box at `centre` with half extents `half`.
void AddOccluder(D3DXVECTOR3 centre, D3DXVECTOR3 half, uint8_t material, int32_t customLevel = 0) {
  // The record is filled by layout offset. Position and half extents are three consecutive 4-byte
  // floats each, so component k sits 4 * k bytes past the first. `half` is measured from the
  // centre: a box at z 300 with half depth 20 spans 280 to 320.
  LevelVolumeRecord r;
  for (int k = 0; k < 3; ++k) {
    r.SetF32(LevelVolumeLayout::kPosition + 4 * size_t(k), centre[k]);
    r.SetF32(LevelVolumeLayout::kHalfExtents + 4 * size_t(k), half[k]);
  }
  r.SetI32(LevelVolumeLayout::kKind, kVolumeKindSoundOccluder);
  r.SetU8(OccluderLayout::kMaterial, material);
  r.SetU8(OccluderLayout::kFlag, 7);
  // The level matters to the tests only with material 8, the custom row. The other materials take
  // theirs from the preset table, so the default of 0 does for them.
  r.SetI32(OccluderLayout::kLevel, customLevel);
  r.SetF32(OccluderLayout::kLFRatio, 0.5f);
  r.SetF32(OccluderLayout::kRoomRatio, 0.5f);
  // Boxes are appended, so the index a hit reports is the order of the AddOccluder calls since the
  // last clear. The update has to follow each change to the records, as it does here and in the
  // fixture, before a search is expected to see it.
  LevelVolumeRecords.push_back(r);
  UpdateLevelVolumes();
}

// Each test starts with no volumes, the scene clock at exactly 100 and a listener matrix built
// after the base class has reset the camera. The occlusion calls take no listener position, so the
// tests rely on this set-up and place their boxes on the z axis between the origin and the sound.
class OcclusionTest : public SoundSystemTest {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    LevelVolumeRecords.clear();
    UpdateLevelVolumes();
    // The fade tests set later absolute times such as 100.5 and 102.0, so they count on this start
    // value.
    SceneClock = 100.0;
    BuildListenerMatrix();
  }
  void TearDown() override {
    // The records are global and outlive the fixture; left in place, they would occlude sounds in
    // whichever test runs next.
    LevelVolumeRecords.clear();
    UpdateLevelVolumes();
    SoundSystemTest::TearDown();
  }
};

TEST_F(OcclusionTest, NearestOccluderOnTheSegmentWins) {
  const D3DXVECTOR3 from(0, 0, 0), to(0, 0, 1000);
  EXPECT_EQ(FindOccluder(from, to).volume, -1) << "no occluders";
  // The far wall is added before the near door, so index 1 can win only by distance, not by order
  // of adding. The hit lies on the door's front face: 300 - 20 = 280.
  AddOccluder({0, 0, 700}, {200, 200, 20}, 6);  // far: stone wall
  AddOccluder({0, 0, 300}, {200, 200, 20}, 2);  // near: thin door
  AddOccluder({0, 0, 1500}, {200, 200, 20}, 0);  // beyond the sound
  AddOccluder({900, 0, 500}, {50, 50, 50}, 5);   // off the line
  const OccluderHit hit = FindOccluder(from, to);
  EXPECT_EQ(hit.volume, 1);
  EXPECT_EQ(hit.material, 2);
  EXPECT_EQ(hit.flag, 7);
  EXPECT_NEAR(hit.distance, 280.0f, 0.5f);
  // With the door disabled the wall at index 0 is next. Its front face is at 700 - 20 = 680, so a
  // segment ending at 600 stops short of it and finds nothing.
  LevelVolumeRecords[1].SetU8(LevelVolumeRecord::kDisabled, 1);
  UpdateLevelVolumes();
  EXPECT_EQ(FindOccluder(from, to).volume, 0);
  EXPECT_EQ(FindOccluder(from, D3DXVECTOR3(0, 0, 600)).volume, -1) << "a hit beyond the sound does not count";
}

TEST_F(OcclusionTest, WithoutTheLevelsVolumesBoundNothingOccludes) {
  const D3DXVECTOR3 from(0, 0, 0), to(0, 0, 1000);
  AddOccluder({0, 0, 300}, {200, 200, 20}, 2);
  // Empty rows stand for a level whose volumes were never bound. The result is kept in a variable
  // so that the binding, which other tests share, is back before anything is checked.
  SetOccluderVolumeRows(OccluderVolumeRows{});
  const int unbound = FindOccluder(from, to).volume;
  BindSubsystemHooks();
  EXPECT_EQ(unbound, -1);
  EXPECT_EQ(FindOccluder(from, to).volume, 0) << "bound again";
}

TEST_F(OcclusionTest, LevelFadesOverOneSecondOfSceneClock) {
  AddOccluder({0, 0, 500}, {200, 200, 20}, 6);
  OcclusionState s;
  const float behind[3] = {0, 0, 1000};
  // The test only sets the target and starts the fade; the current level moves in
  // AdvanceOcclusion, from the scene clock. Hence 0 at 100.0, half of -6000 at 100.5, and at 101.5
  // the full level, held there although more than a second has passed.
  TestOcclusionAt(s, behind, false);
  EXPECT_EQ(s.OcclusionTarget.level, -6000);
  EXPECT_TRUE(s.OcclusionFading);
  AdvanceOcclusion(s);
  EXPECT_EQ(s.OcclusionCurrent.level, 0);
  SceneClock = 100.5;
  AdvanceOcclusion(s);
  EXPECT_EQ(s.OcclusionCurrent.level, -3000);
  SceneClock = 101.5;
  AdvanceOcclusion(s);
  EXPECT_EQ(s.OcclusionCurrent.level, -6000);
  EXPECT_FALSE(s.OcclusionFading);
  // The factor is 1 - 6000 / 8000 = 0.25.
  EXPECT_NEAR(OcclusionFactor(s), 0.25f, 1e-6f);
  // This point lies in front of the wall, whose near face is at z 480, so the target returns to 0
  // and a second fade runs from 101.5 to 102.5.
  const float open[3] = {0, 0, 100};
  TestOcclusionAt(s, open, false);
  EXPECT_EQ(s.OcclusionTarget.level, 0);
  SceneClock = 102.5;
  AdvanceOcclusion(s);
  EXPECT_EQ(s.OcclusionCurrent.level, 0) << "back in the open one second later";
  // The custom row takes the volume's own values.
  LevelVolumeRecords.clear();
  AddOccluder({0, 0, 500}, {200, 200, 20}, 8, -4000);
  TestOcclusionAt(s, behind, false);
  EXPECT_EQ(s.OcclusionTarget.level, -4000);
  // The custom level is read back from row 8 of the global preset table, so it outlasts the state
  // that was tested.
  EXPECT_EQ(EaxMaterialPresets[8].level, -4000);
  // Only one throttled test a frame.
  OcclusionState a, b;
  // The first throttled test uses up the frame's allowance. The second examines no volumes, so its
  // target stays at 0, yet it is still marked as tested. A source held back by TestSourceOcclusion
  // differs: its own flag stays as it was.
  OcclusionTestedThisFrame = false;
  TestOcclusionAt(a, behind, true);
  TestOcclusionAt(b, behind, true);
  EXPECT_EQ(a.OcclusionTarget.level, -4000);
  EXPECT_EQ(b.OcclusionTarget.level, 0) << "the second waits for a later frame";
  EXPECT_TRUE(b.OcclusionTested);
}

TEST_F(OcclusionTest, SoundBehindAnOccluderIsQuieter) {
  Wav("hum.wav");
  const float at[3] = {0, 0, 1000};
  SoundSource* s = GetSoundSource("hum.wav", true, false, false);
  ASSERT_TRUE(s);
  // The source is 1000 away, inside its minimum distance of 3000, so distance takes nothing off
  // the level and the wall alone accounts for the drop.
  s->SetPlacement(at, 3000, 4000, 1.0f);
  s->Play(true, true, false, true);
  UpdateSoundListener();
  Render(3 * kRate);
  const double open = Render(8192).Rms();
  ASSERT_GT(open, 500.0);
  AddOccluder({0, 0, 500}, {400, 400, 20}, 6);
  s->Play(true, false, false, true);  // a forced test finds the wall
  // The fade begins at 100.0 and lasts one second, so at 102.0 the next updates take it to its
  // end. The throttle is cleared before each of them so that no update is held back by the one
  // before.
  SceneClock = 102.0;
  for (int i = 0; i < 3; ++i) {
    OcclusionTestedThisFrame = false;
    UpdateSoundListener();
  }
  Render(3 * kRate);  // past the room's reverberation of the open sound
  const double behind = Render(8192).Rms();
  // The wall's -6000 is -60 dB, a gain of 0.001. The limit is set at -50 dB, about 0.003, which
  // leaves room for what else is in the mix; the exact level is checked on the buffer.
  EXPECT_LT(behind, open * dsound::GainFromMillibels(-5000)) << open << " " << behind;
  EXPECT_EQ(s->Buffer->GetVolume(), -6000) << "the stone wall's level";
}

// A source's test: skipped while it plays without the distance flag; an
// unforced one held back by the frame throttle or its tested flag applies its
// stored material again instead of examining the volumes; a forced one always
// examines them and marks neither flag.
TEST_F(OcclusionTest, SourceTestFollowsItsFlagsAndTheThrottle) {
  AddOccluder({0, 0, 500}, {200, 200, 20}, 6);  // stone wall between listener and source
  // The volume is the wall while the stored material is the door, so the target tells which of the
  // two was used. The levels are read from the table, so the cases stay right if the presets
  // change.
  const int32_t wall = EaxMaterialPresets[6].level, door = EaxMaterialPresets[2].level;
  const struct {
    const char* name;
    bool forced, noOcclusion, throttle, tested;
    // -1 means no stored material; applying it gives level 0, as in the last case.
    int storedMaterial;
    int32_t target;
    bool testedAfter, throttleAfter;
  } cases[] = {
      {"forced", true, false, true, true, 2, wall, true, true},
      {"forced, fresh", true, false, false, false, -1, wall, false, false},
      {"no-occlusion flag", true, true, false, false, 2, 0, false, false},
      {"unforced, free", false, false, false, false, -1, wall, true, true},
      {"unforced, throttled: stored door", false, false, true, false, 2, door, false, true},
      {"unforced, already tested: stored none", false, false, false, true, -1, 0, true, false},
  };
  for (const auto& c : cases) {
    // A fresh source starts with target level 0. The no-occlusion case expects that same 0
    // although material 2 is stored: its test ends before either the volumes or the stored
    // material is used.
    SoundSource src;
    src.Position[2] = 1000.0f;
    src.NoOcclusion = c.noOcclusion;
    src.Occlusion.OcclusionTested = c.tested;
    src.Occlusion.OcclusionMaterial = c.storedMaterial;
    // The throttle is global and some cases leave it set, so each case sets it anew.
    OcclusionTestedThisFrame = c.throttle;
    TestSourceOcclusion(src, c.forced);
    EXPECT_EQ(src.Occlusion.OcclusionTarget.level, c.target) << c.name;
    EXPECT_EQ(src.Occlusion.OcclusionTested != 0, c.testedAfter) << c.name;
    EXPECT_EQ(OcclusionTestedThisFrame.load(), c.throttleAfter) << c.name;
  }
  OcclusionTestedThisFrame = false;
}

TEST_F(OcclusionTest, EmitterOcclusionFactorIsLinearToMinusEightThousand) {
  const struct {
    int32_t level;
    float factor;
  } cases[] = {{0, 1.0f}, {-4000, 0.5f}, {-8000, 0.0f}, {-9000, 0.0f}, {-2000, 0.75f}};
  for (const auto& c : cases) {
    OcclusionState s;
    // The current level is set, not the target: the factor follows the fade as it runs. Between
    // the ends it is 1 + level / 8000, so -2000 gives 0.75, and below -8000 it stays at 0.
    s.OcclusionCurrent.level = c.level;
    EXPECT_NEAR(OcclusionFactor(s), c.factor, 1e-6f) << c.level;
  }
}

class SourcesTest : public SoundSystemTest {};

TEST_F(SourcesTest, BusySourceGetsAnExtraOneOnTheSameSample) {
  Wav("sounds/hit.wav", 441, 4410);
  // The count covers live samples from anywhere in the process, so the test compares against this
  // starting value.
  const int before = dsound::SoundBuffer::LiveSampleCount();
  SoundSource* a = GetSoundSource("sounds/hit.wav", true, false, false);
  ASSERT_TRUE(a);
  EXPECT_EQ(GetSoundSource("sounds/hit.wav", true, false, false), a) << "idle: the same source";
  const float at[3] = {0, 0, 100};
  a->SetPlacement(at, 0, 2000, 1.0f);
  // 0.3 x 2000 = 600.
  EXPECT_FLOAT_EQ(a->MinDistance, 600.0f) << "0 means 0.3 x maximum";
  a->Play(false, true, false, true);
  SoundSource* b = GetSoundSource("sounds/hit.wav", true, false, false);
  ASSERT_TRUE(b);
  EXPECT_NE(a, b);
  EXPECT_EQ(b->SharedFrom, a->OwnIndex);
  EXPECT_TRUE(b->ReleaseWhenIdle);
  EXPECT_EQ(dsound::SoundBuffer::LiveSampleCount(), before + 1);
  b->SetPlacement(at, 0, 2000, 1.0f);
  b->Play(false, true, false, true);
  // Twice the file's 4410 frames takes both one-shot plays past their end. The sound update comes
  // before the check because ended extra sources are released there, not by the mixing.
  Render(4410 * 2);
  UpdateSoundListener();
  EXPECT_FALSE(b->Buffer) << "the extra source is released when it ends";
  // The first source is idle again by now, so without the last argument it would be returned. A
  // source forced this way is no extra: it is not released when it falls idle.
  SoundSource* c = GetSoundSource("sounds/hit.wav", true, false, true);
  EXPECT_NE(c, a) << "forced new";
  EXPECT_FALSE(c->ReleaseWhenIdle);
  EXPECT_EQ(GetSoundSource("", true, false, false), nullptr);
  // The console command drops every cached sample: the name loads again.
  const int32_t count = SoundSourceCount();
  clear_snd_cashe("clear_snd_cashe", "");
  EXPECT_EQ(dsound::SoundBuffer::LiveSampleCount(), before);
  SoundSource* again = GetSoundSource("sounds/hit.wav", true, false, false);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->OwnIndex, count) << "a new source at the end of the list";
}

TEST_F(SourcesTest, QueuedSourcesCarryOutTheirRequestsWhenLoaded) {
  Wav("sounds/q1.wav");
  Wav("sounds/q2.wav");
  // The destructor stops and joins the thread when the test body ends, also after a failed ASSERT,
  // and so before TearDown frees the sounds and the device.
  LoaderThread loader;
  SoundSource* played = GetSoundSource("sounds/q1.wav", false, true, false);
  SoundSource* stopped = GetSoundSource("sounds/q2.wav", false, true, false);
  ASSERT_TRUE(played && stopped);
  EXPECT_TRUE(played->Queued);
  const float at[3] = {0, 0, 0};
  played->SetPlacement(at, 0, 1000, 1.0f);
  stopped->SetPlacement(at, 0, 1000, 1.0f);
  // Neither source needs its sample yet: the requests are remembered and carried out after the
  // load. The later Stop cancels the Play before it.
  played->Play(true, true, false, true);
  stopped->Play(false, true, false, true);
  stopped->Stop();
  // LoadState is 0 after a failed load as well, so the buffer is part of the condition.
  testwait::PollUntil([&] { return played->LoadState == 0 && played->Buffer && !played->Queued; },
                      [] { UpdateSoundListener(); });
  UpdateSoundListener();
  ASSERT_TRUE(played->Buffer);
  EXPECT_EQ(played->Buffer->GetStatus(), dsound::kStatusPlaying | dsound::kStatusLooping)
      << "played with the remembered looping flag";
  ASSERT_TRUE(stopped->Buffer);
  EXPECT_EQ(stopped->Buffer->GetStatus(), 0u) << "stopped before its load ended";
}

TEST_F(SourcesTest, ExtraSourceInAFailedSlotIsNotFoundByTheOldName) {
  Wav("sounds/busy.wav");
  {
    // The inner block joins the loader before the rest of the test, which loads directly.
    LoaderThread loader;
    SoundSource* failed = GetSoundSource("sounds/missing.wav", false, true, false);
    ASSERT_TRUE(failed);
    testwait::PollUntil([&] { return !failed->Queued && failed->LoadState == 0; }, [] { UpdateSoundListener(); });
    EXPECT_FALSE(failed->Buffer) << "its load failed: a free slot";
  }
  SoundSource* busy = GetSoundSource("sounds/busy.wav", false, false, false);
  const float at[3] = {0, 0, 0};
  busy->SetPlacement(at, 0, 1000, 1.0f);
  busy->Play(true, true, false, false);
  SoundSource* extra = GetSoundSource("sounds/busy.wav", false, false, false);
  ASSERT_TRUE(extra && extra != busy);
  // The failed request was the test's first, so its slot is 0. The busy source did not take it,
  // since the extra one is a different source; the extra one must also replace the slot's old
  // name, or the lookup below would find it.
  EXPECT_EQ(extra->OwnIndex, 0) << "the free slot is taken";
  EXPECT_EQ(GetSoundSource("sounds/missing.wav", false, false, false), nullptr)
      << "the busy file's sample is not given out under the failed name";
}

// Runs frames until the source's queued load has ended.
void WaitForLoad(SoundSource* s) {
  testwait::PollUntil([&] { return !s->Queued && s->LoadState == 0; }, [] { UpdateSoundListener(); });
  // The state is read again because the poll can also end by running out of time. A fatal failure
  // here returns only from this helper; the calling test goes on to its own checks.
  ASSERT_FALSE(s->Queued || s->LoadState != 0);
}

TEST_F(SourcesTest, StereoFileAskedForAsThreeDLoadsOnceAndPlaysTwoD) {
  const auto tone = Tone(441, kRate, 4410);
  std::vector<int16_t> stereo;
  // Each mono sample is written twice, left then right: 4410 frames become 8820 samples, or 17640
  // bytes.
  for (int16_t v : tone) stereo.insert(stereo.end(), {v, v});
  // The namespace is spelled out because the fixture's own Wav member hides the free function
  // inside a test.
  ASSERT_TRUE(dir.Write("sounds/st.wav", soundtest::Wav(stereo.data(), uint32_t(stereo.size() * 2), 2, kRate, 16)));
  ASSERT_TRUE(dir.Write("sounds/stq.wav", soundtest::Wav(stereo.data(), uint32_t(stereo.size() * 2), 2, kRate, 16)));
  const int before = dsound::SoundBuffer::LiveSampleCount();
  SoundSource* a = GetSoundSource("sounds/st.wav", true, false, false);
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->Is3D) << "a stereo file plays 2D";
  EXPECT_EQ(GetSoundSource("sounds/st.wav", true, false, false), a) << "idle: found again";
  const float at[3] = {0, 0, 0};
  a->SetPlacement(at, 0, 2000, 1.0f);
  a->Play(true, true, false, false);
  // Busy: each request gets an extra source on the one sample, never a load.
  for (int i = 0; i < 8; ++i) {
    // Every second request also forces a new source. Forced or not, it must share the first
    // source's sample, and SharedFrom names that first source, not the extra before it.
    SoundSource* extra = GetSoundSource("sounds/st.wav", true, false, i % 2 == 0);
    ASSERT_TRUE(extra && extra != a);
    ASSERT_TRUE(extra->Buffer) << "the extra shares the 2D sample";
    EXPECT_FALSE(extra->Is3D);
    EXPECT_EQ(extra->SharedFrom, a->OwnIndex);
    extra->SetPlacement(at, 0, 2000, 1.0f);
    extra->Play(true, true, false, false);
  }
  EXPECT_EQ(dsound::SoundBuffer::LiveSampleCount(), before + 1);
  // Queued requests share the loaded sample too.
  LoaderThread loader;
  SoundSource* first = GetSoundSource("sounds/stq.wav", true, true, false);
  ASSERT_TRUE(first);
  WaitForLoad(first);
  ASSERT_TRUE(first->Buffer);
  first->SetPlacement(at, 0, 2000, 1.0f);
  first->Play(true, true, false, false);
  SoundSource* second = GetSoundSource("sounds/stq.wav", true, true, false);
  ASSERT_TRUE(second);
  WaitForLoad(second);
  ASSERT_TRUE(second->Buffer);
  EXPECT_FALSE(second->Is3D);
  // Two samples in all, one for each file: the second queued request went through the loader
  // without adding another.
  EXPECT_EQ(dsound::SoundBuffer::LiveSampleCount(), before + 2);
}

TEST_F(SourcesTest, FailedQueuedLoadsDoNotKeepTheirSlots) {
  Wav("sounds/there.wav", 441, 4410);
  LoaderThread loader;
  const int32_t start = SoundSourceCount();
  for (int i = 0; i < 40; ++i) {
    // The same missing file, and a new missing name now and then.
    const std::string name = i % 4 == 3 ? "sounds/gone" + std::to_string(i) + ".wav" : "sounds/missing.wav";
    SoundSource* s = GetSoundSource(name, true, true, false);
    ASSERT_TRUE(s);
    WaitForLoad(s);
    EXPECT_FALSE(s->Buffer);
  }
  // Ten of the forty requests use a new name (i = 3, 7, 11 and so on). Each load ends before the
  // next request, so one slot is enough for all of them.
  EXPECT_LE(SoundSourceCount(), start + 1) << "a failed load's slot is taken by the next request";
  // A file that exists still loads into such a slot, and is found by its name.
  SoundSource* there = GetSoundSource("sounds/there.wav", true, true, false);
  ASSERT_TRUE(there);
  WaitForLoad(there);
  ASSERT_TRUE(there->Buffer);
  EXPECT_EQ(GetSoundSource("sounds/there.wav", true, false, false), there);
}

// A stand-in skeleton: entity 7 has bones 0 to 3 at `g_bone` + bone index.
float g_bone[3] = {0, 0, 0};
// Makes the lookup fail as it would for an entity that no longer exists.
bool g_entityGone = false;
bool TestBonePosition(int32_t entity, int32_t bone, float out[3]) {
  if (entity != 7 || g_entityGone || bone < 0 || bone > 3) return false;
  // Adding the bone index to x shows which bone was asked for: with g_bone[0] at 100, bone 2 is at
  // 102. On failure `out` is left alone.
  out[0] = g_bone[0] + float(bone);
  out[1] = g_bone[1];
  out[2] = g_bone[2];
  return true;
}

TEST_F(SourcesTest, PlayingSourceFollowsItsBoneAndKeepsItsLastPlaceWhenTheEntityGoes) {
  EXPECT_TRUE(SoundSourceBonePosition) << "the entity layer lends its bone lookup at start-up";
  // The lookup is a global pointer, so it is kept here and put back at the end for the tests that
  // follow.
  auto* const kept = SoundSourceBonePosition;
  SoundSourceBonePosition = &TestBonePosition;
  Wav("sounds/follow.wav");
  SoundSource* s = GetSoundSource("sounds/follow.wav", true, false, false);
  ASSERT_TRUE(s);
  const float at[3] = {0, 0, 0};
  s->SetPlacement(at, 0, 5000, 1.0f);
  s->Play(true, true, false, true);
  s->SetEmitterEntity(7, 2);
  g_bone[0] = 100;
  g_bone[2] = 40;
  UpdateSoundListener();
  EXPECT_FLOAT_EQ(s->Position[0], 102.0f);
  EXPECT_FLOAT_EQ(s->Position[2], 40.0f);
  g_bone[0] = -50;
  UpdateSoundListener();
  EXPECT_FLOAT_EQ(s->Position[0], -48.0f) << "it follows every frame";
  g_entityGone = true;
  UpdateSoundListener();
  EXPECT_FLOAT_EQ(s->Position[0], -48.0f) << "the entity is gone: the last place";
  g_entityGone = false;
  // Entity -1 clears the bone too, whatever bone is passed with it.
  s->SetEmitterEntity(-1, 2);
  EXPECT_EQ(s->OwnerBone, -1);
  g_bone[0] = 300;
  UpdateSoundListener();
  EXPECT_FLOAT_EQ(s->Position[0], -48.0f) << "-1 stops following";
  SoundSourceBonePosition = kept;
}

TEST_F(SourcesTest, StatsCommandListsPlayingSources) {
  Wav("sounds/stat.wav");
  SoundSource* s = GetSoundSource("sounds/stat.wav", false, false, false);
  const float at[3] = {0, 0, 0};
  s->SetPlacement(at, 0, 1000, 1.0f);
  s->Play(true, true, false, false);
  // The looping source gives the command something to list; only its return value is checked, not
  // the listing.
  EXPECT_EQ(get_snd_stats("get_snd_stats", ""), 0.0f);
}

class SoundSetsTest : public SoundSystemTest {};

TEST_F(SoundSetsTest, StepFoldersFallBackToGlobal) {
  // The first helper swaps the last folder and adds a closing slash; the second drops both the
  // material and the steps folder.
  EXPECT_EQ(SetStepsSubfolder("sounds/persons/guard/steps/stone", "wood"), "sounds/persons/guard/steps/wood/");
  EXPECT_EQ(SetFileBesideSteps("sounds/persons/guard/steps/stone", "hscream1.wav"),
            "sounds/persons/guard/hscream1.wav");
  for (int i = 1; i <= 4; ++i) {
    Wav("sounds/persons/guard/steps/global/step_0" + std::to_string(i) + ".wav");
    Wav("sounds/persons/guard/steps/wood/step_0" + std::to_string(i) + ".wav", 600);
  }
  Wav("sounds/persons/guard/steps/global/jump.wav");
  Wav("sounds/persons/guard/hscream1.wav");
  Wav("sounds/persons/guard/hscream2.wav");
  Wav("sounds/persons/guard/hscream4.wav");
  const std::vector<StepSoundMaterial> saved = StepSoundMaterials;
  // One row for each case: wood has its own folder, stone has none and falls back to global, water
  // is marked as having no steps, and the unnamed row has index -1, which must not be used as a
  // row of `steps`.
  StepSoundMaterials = {{"wood", 3, true}, {"stone", 5, true}, {"water", 9, false}, {"", -1, true}};
  int32_t steps[64][8];
  for (auto& m : steps)
    for (int32_t& v : m) v = -1;
  // A leftover id in the water row shows that loading resets rows without steps and does not just
  // skip them.
  steps[9][0] = 77;
  PersonCries cries;
  LoadPersonSoundSet(steps, cries, nullptr, "sounds\\persons\\guard\\steps\\stone", true);
  // Restored before the first ASSERT, which could leave the test early.
  StepSoundMaterials = saved;
  ASSERT_GE(steps[3][0], 0);
  EXPECT_STREQ(GetSoundVoice(steps[3][0])->Name, "sounds/persons/guard/steps/wood/step_01.wav");
  // The fallback is for whole folders, not single files: global has a jump.wav, but the wood
  // folder exists, so its missing jump stays -1.
  EXPECT_EQ(steps[3][7], -1) << "no jump in the wood folder";
  EXPECT_STREQ(GetSoundVoice(steps[5][3])->Name, "sounds/persons/guard/steps/global/step_04.wav");
  EXPECT_STREQ(GetSoundVoice(steps[5][7])->Name, "sounds/persons/guard/steps/global/jump.wav");
  EXPECT_EQ(steps[5][4], -1);
  EXPECT_EQ(steps[9][0], -1) << "a material without steps";
  EXPECT_TRUE(GetSoundVoice(steps[5][0])->Is3D);
  EXPECT_TRUE(GetSoundVoice(steps[5][0])->CutPending);
  // hscream3.wav is missing, so hscream4.wav is never reached.
  EXPECT_EQ(cries.hscream.count, 2) << "the first gap ends the group";
  EXPECT_EQ(cries.fall.count, 0);
}

TEST_F(SoundSetsTest, MenuSoundsFillThirteenIdsAndRestartWhenPressedAgain) {
  const char* files[] = {"cancel2", "Bott1", "Bott2", "galka_on", "galka_off", "line1", "line2", "click1",
                         "08x_Base_Panel_off", "08x_Map_on", "08x_Map_off", "scream"};
  for (const char* f : files) Wav(std::string("sounds/menu/") + f + ".wav");
  LoadMenuSounds();
  for (int id = 0; id < 13; ++id) EXPECT_GE(MenuSoundIds[id], 0) << id;
  for (int id = 13; id < 64; ++id) EXPECT_EQ(MenuSoundIds[id], -1) << id;
  // Twelve files fill thirteen ids, so one file serves two of them, each with a voice of its own.
  EXPECT_NE(MenuSoundIds[2], MenuSoundIds[3]) << "two voices on one sample";
  EXPECT_TRUE(GetSoundVoice(MenuSoundIds[11])->SlowMotionExempt);
  EXPECT_FALSE(GetSoundVoice(MenuSoundIds[12])->SlowMotionExempt);
  PlayMenuSound(8);
  // A fifth of a second of a one-second file: the sound is still playing at the second press, so a
  // lower position can only come from a restart.
  Render(8820);
  const uint32_t later = GetSoundVoice(MenuSoundIds[8])->Buffer->GetCurrentPosition();
  EXPECT_GT(later, 8000u);
  PlayMenuSound(8);
  EXPECT_LT(GetSoundVoice(MenuSoundIds[8])->Buffer->GetCurrentPosition(), later) << "from the start again";
  PlayMenuSound(40);  // no voice: nothing
  MenuState = 1;
  SoundVolume = 0;
  ApplyMenuSoundsVolume();
  // At volume 0 the menu sounds are turned down by 50 dB, not to DirectSound's minimum of -10000.
  EXPECT_EQ(GetSoundVoice(MenuSoundIds[0])->Buffer->GetVolume(), -5000) << "the offset law";
  MenuState = 0;
}

}  // namespace
