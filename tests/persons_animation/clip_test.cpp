// Reading ".anim" clips: the demo clips from disk under any letter case,
// sampling with its clamps and the identity of an invalid track, and a table
// of malformed clips that are all refused with a log row and never read out
// of bounds (this suite also runs under AddressSanitizer).
#include <cstdio>
#include <functional>

#include "AnimationFixture.h"

namespace {

// The x position equals the frame number and the rotation is the identity throughout, so a sampled
// x tells directly which frame was used. Both key lists end on the last frame, because a clip
// whose keys end earlier is refused.
aw::Clip TwoKeyClip(int frames) {
  aw::Clip c;
  c.frames = frames;
  aw::Track t;
  t.name = "bone";
  t.positions = {{0, 0, 0, 0}, {frames, float(frames), 0, 0}};
  t.rotations = {{0, 0, 0, 0, 1}, {frames, 0, 0, 0, 1}};
  c.tracks.push_back(t);
  return c;
}

// The name passed here is the one the refusal test later looks for in the log.
bool Load(AnimationClip& clip, const std::vector<uint8_t>& bytes) {
  return clip.LoadFromBytes(bytes.data(), bytes.size(), "test.anim");
}

}  // namespace

TEST_F(AnimationTest, DemoClipsLoadFromDiskWhateverTheLetterCase) {
  // The files are written under their own names and then asked for in another letter case.
  for (const auto& file : demoanims::Files()) WriteGameFile(file.first, file.second);
  AnimationClip clip;
  ASSERT_TRUE(clip.LoadFromFile("ANIMS/Guard/Walk.ANIM"));
  EXPECT_EQ(clip.FrameCount(), demoanims::kClipFrames);
  EXPECT_EQ(clip.TrackCount(), int(demoanims::WalkClip().tracks.size()));
  const int root = clip.FindTrack("tag_origin");
  ASSERT_GE(root, 0);
  EXPECT_EQ(clip.FindTrack("TAG_ORIGIN"), -1) << "track names are matched exactly";
  D3DXVECTOR3 p;
  D3DXQUATERNION q;
  clip.SampleTrack(root, 15.0f, &p, &q);
  // 75 at frame 15 is 5 units per frame.
  EXPECT_TRUE(Near(p.z, 75.0f)) << p.z;
  EXPECT_TRUE(Near(q.w, 1.0f));

  EXPECT_FALSE(clip.LoadFromFile("anims/guard/missing.anim"));
  EXPECT_FALSE(clip.LoadFromFile("../outside.anim")) << "names stay inside the game folder";
  EXPECT_FALSE(clip.LoadFromFile("/etc/passwd"));
}

TEST_F(AnimationTest, SamplingClampsAndInterpolates) {
  AnimationClip clip;
  ASSERT_TRUE(Load(clip, aw::Write(TwoKeyClip(10))));
  D3DXVECTOR3 p;
  D3DXQUATERNION q;
  // The upper clamp is the frame count less 0.001, so 12 becomes 9.999. Below zero the clamp is
  // frame 0.
  clip.SampleTrack(0, 12.0f, &p, &q);
  EXPECT_TRUE(Near(p.x, 9.999f)) << "frame 12 of a 10-frame clip samples 9.999: " << p.x;
  clip.SampleTrack(0, -5.0f, &p, &q);
  EXPECT_EQ(p.x, 0.0f);
  clip.SampleTrack(0, 2.5f, &p, &q);
  EXPECT_TRUE(Near(p.x, 2.5f));
  // The clip has one track, so 1 is the first index past the end. A bad index gives a zero
  // position and an identity rotation, and no read outside the track list.
  for (int bad : {-1, 1, 99}) {
    clip.SampleTrack(bad, 3.0f, &p, &q);
    EXPECT_EQ(p, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(q.w, 1.0f);
    D3DXMATRIX m;
    clip.TrackMatrix(bad, 3.0f, &m);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&m));
  }
  D3DXMATRIX m;
  clip.TrackMatrix(0, 4.0f, &m);
  EXPECT_TRUE(Near(m._41, 4.0f));

  // In a long clip the top clamp rounds to the frame count itself: the
  // lookup still stops at the last whole frame.
  AnimationClip longClip;
  // At this size a float cannot hold a difference of 0.001, so the clamped frame is the frame
  // count again.
  ASSERT_TRUE(Load(longClip, aw::Write(TwoKeyClip(kMaxClipFrames))));
  longClip.SampleTrack(0, 1.0e9f, &p, &q);
  EXPECT_TRUE(Near(p.x, float(kMaxClipFrames), 0.01f)) << p.x;
}

TEST_F(AnimationTest, SparseKeysFindTheirSegment) {
  aw::Clip c;
  c.frames = 20;
  aw::Track t;
  t.name = "bone";
  // Uneven gaps, and a last key beyond the 20 frames, which is allowed. Frame 2.5 lies half way
  // from 0 to 5 and gives x 5. Frame 16 is 10 of the 19 frames after key 6 and gives z 10.
  t.positions = {{0, 0, 0, 0}, {5, 10, 0, 0}, {6, 10, 5, 0}, {25, 10, 5, 19}};
  // A quaternion with the sine and cosine of 0.5 is a turn of one radian around y. Half way
  // through the segment, at frame 10, the turn is half a radian, so its y is the sine of 0.25.
  const float s = std::sin(0.5f), co = std::cos(0.5f);
  t.rotations = {{0, 0, 0, 0, 1}, {20, 0, s, 0, co}};
  c.tracks.push_back(t);
  AnimationClip clip;
  ASSERT_TRUE(Load(clip, aw::Write(c)));
  D3DXVECTOR3 p;
  D3DXQUATERNION q;
  const struct {
    float frame, x, y, z;
  } rows[] = {{2.5f, 5, 0, 0}, {5.5f, 10, 2.5f, 0}, {6.0f, 10, 5, 0}, {16.0f, 10, 5, 10}};
  for (const auto& r : rows) {
    clip.SampleTrack(0, r.frame, &p, &q);
    EXPECT_TRUE(Near(p.x, r.x) && Near(p.y, r.y) && Near(p.z, r.z))
        << "frame " << r.frame << ": " << p.x << " " << p.y << " " << p.z;
  }
  clip.SampleTrack(0, 10.0f, &p, &q);
  EXPECT_TRUE(Near(q.y, std::sin(0.25f))) << "half way of the rotation segment";

  // Keys far apart: the segment length does not overflow.
  aw::Clip wide = TwoKeyClip(10);
  // These keys are 3535643562 frames apart, more than a signed 32-bit integer holds. The rotation
  // keys below span the entire 32-bit range.
  wide.tracks[0].positions = {{-1811939328, 0, 0, 0}, {1723704234, 0, 0, 0}};
  wide.tracks[0].rotations = {{-2147483647 - 1, 0, 0, 0, 1}, {2147483647, 0, 0, 0, 1}};
  AnimationClip wideClip;
  ASSERT_TRUE(Load(wideClip, aw::Write(wide)));
  wideClip.SampleTrack(0, 5.0f, &p, &q);
  EXPECT_EQ(q.w, 1.0f);
}

TEST_F(AnimationTest, MalformedClipsAreRefused) {
  struct Case {
    const char* what;
    std::function<std::vector<uint8_t>()> bytes;
  };
  // Starts from a valid clip and applies one change, so a refusal can be put down to that change.
  auto with = [](std::function<void(aw::Clip&)> change) {
    return [change]() {
      aw::Clip c = TwoKeyClip(10);
      change(c);
      return aw::Write(c);
    };
  };
  // Keeps the first bytes of a valid clip. The header takes 12 bytes, a track record 44 and a
  // position key 16, so 12 + 44 + 20 ends inside the second position key, and 12 + 44 + 32 + 10
  // inside the first rotation key.
  auto cut = [](size_t keep) {
    return [keep]() {
      std::vector<uint8_t> b = aw::Write(TwoKeyClip(10));
      b.resize(std::min(keep, b.size()));
      return b;
    };
  };
  // The row with the huge frame count also moves the last keys to that frame. Without this it
  // would be refused for keys that end early, and the limit on frames would go untested.
  const Case cases[] = {
      {"empty file", [] { return std::vector<uint8_t>(); }},
      {"header cut short", cut(8)},
      {"track record cut short", cut(12 + 30)},
      {"position keys cut short", cut(12 + 44 + 20)},
      {"rotation keys cut short", cut(12 + 44 + 32 + 10)},
      {"zero frames", with([](aw::Clip& c) { c.frames = 0; })},
      {"negative frames", with([](aw::Clip& c) { c.frames = -4; })},
      {"huge frame count", with([](aw::Clip& c) { c.frames = 0x7fffffff; c.tracks[0].positions[1].frame = 0x7fffffff; c.tracks[0].rotations[1].frame = 0x7fffffff; })},
      {"negative track count", with([](aw::Clip& c) { c.trackCountOverride = 0x80000000; })},
      {"more tracks than bytes", with([](aw::Clip& c) { c.trackCountOverride = 1000000; })},
      {"no rotation keys", with([](aw::Clip& c) { c.tracks[0].rotations.clear(); })},
      {"no position keys", with([](aw::Clip& c) { c.tracks[0].positions.clear(); })},
      {"one key", with([](aw::Clip& c) { c.tracks[0].positions = {{12, 0, 0, 0}}; })},
      {"keys end early", with([](aw::Clip& c) { c.tracks[0].rotations[1].frame = 9; })},
      {"keys out of order", with([](aw::Clip& c) { c.tracks[0].positions = {{5, 0, 0, 0}, {3, 0, 0, 0}, {10, 0, 0, 0}}; })},
      {"repeated key frame", with([](aw::Clip& c) { c.tracks[0].positions = {{0, 0, 0, 0}, {0, 1, 0, 0}, {10, 0, 0, 0}}; })},
      {"negative key count", with([](aw::Clip& c) { c.tracks[0].rotationCountOverride = 0x80000001; })},
      {"key count past the file", with([](aw::Clip& c) { c.tracks[0].positionCountOverride = 0x10000000; })},
  };
  for (const Case& c : cases) {
    AnimationClip clip;
    EXPECT_FALSE(Load(clip, c.bytes())) << c.what;
    // A refused clip must not keep the tracks read before the error was found.
    EXPECT_EQ(clip.TrackCount(), 0) << c.what;
    D3DXVECTOR3 p;
    D3DXQUATERNION q;
    clip.SampleTrack(0, 1.0f, &p, &q);  // a refused clip samples as the identity
    EXPECT_EQ(q.w, 1.0f) << c.what;
  }
  EXPECT_NE(LogText().find("test.anim"), std::string::npos) << "refusals are logged with the clip's name";
}

TEST_F(AnimationTest, TrackNamesAreBoundedAndEmptyNamesSampleAsIdentity) {
  aw::Clip c = TwoKeyClip(10);
  // The name takes up all 24 bytes of its field, so reading it has to stop at the field's end and
  // not look for a zero.
  c.tracks[0].name = std::string(24, 'n');  // fills the field: no terminator
  aw::Track unnamed = c.tracks[0];
  unnamed.name = "";
  c.tracks.push_back(unnamed);
  AnimationClip clip;
  ASSERT_TRUE(Load(clip, aw::Write(c)));
  EXPECT_EQ(clip.FindTrack(std::string(24, 'n')), 0);
  D3DXVECTOR3 p;
  D3DXQUATERNION q;
  // The unnamed track has the same keys as the first one, so x would be 5 at frame 5 if it were
  // sampled.
  clip.SampleTrack(1, 5.0f, &p, &q);
  EXPECT_EQ(p.x, 0.0f) << "a track without a name has no lookup";
}
