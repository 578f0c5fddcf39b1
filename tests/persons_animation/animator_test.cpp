// The skeletal animator on the demo guard: range rules, advancing with its
// end and loop rules, root motion of "tag_origin" (also across the wrap),
// distance steps that end when the root does not move, world matrices
// through the parent chain with a scaled bone, the entity transform and
// back, blending, bind pose, bounds, clip speed, copies and BoneLookAt.
#include <cstring>

#include "AnimationFixture.h"

namespace {

// Drives SkeletonAnimator directly, without entities, and checks frames, bones and matrices
// against numbers worked out from the demo clips. Clips are built in memory, written to bytes and
// loaded as a game file would be; a failed load gives null, which the callers assert on. The usual
// order is Bind, SetRange, a frame or Rewind, then Advance to sample the local pose and
// UpdateWorldMatrices to carry it through the parents. The walk moves its root 5 units a frame,
// 150 over its 30 frames, and most expected distances follow from that.
std::unique_ptr<AnimationClip> ClipOf(const aw::Clip& c) {
  auto clip = std::make_unique<AnimationClip>();
  const std::vector<uint8_t> bytes = aw::Write(c);
  if (!clip->LoadFromBytes(bytes.data(), bytes.size(), "clip")) clip.reset();
  return clip;
}

// A clip whose "tag_origin" turns about y by `turn` radians over frame 0..1.
aw::Clip TurningRoot(float turn) {
  aw::Clip c;
  c.frames = 10;
  // A quaternion holds half the angle: a turn about y is (0, sin(turn/2), 0, cos(turn/2)).
  const float s = std::sin(turn * 0.5f), co = std::cos(turn * 0.5f);
  aw::Track t;
  t.name = "tag_origin";
  t.positions = {{0, 0, 0, 0}, {10, 0, 0, 0}};
  // Each key is the frame followed by x, y, z, w. The whole turn lies between frames 0 and 1 and
  // is then held, so one step of one frame sees all of it.
  t.rotations = {{0, 0, 0, 0, 1}, {1, 0, s, 0, co}, {10, 0, s, 0, co}};
  c.tracks.push_back(t);
  return c;
}

// The length of a matrix row is the scale along that axis: 1 for a pure rotation, 2 for a doubled
// bone.
float RowLength(const D3DXMATRIX& m, int row) {
  return std::sqrt(m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2]);
}

}  // namespace

class AnimatorTest : public AnimationTest {
 protected:
  void SetUp() override {
    AnimationTest::SetUp();
    ASSERT_EQ(CreateGuard(), 0);
    walk = ClipOf(demoanims::WalkClip());
    idle = ClipOf(demoanims::IdleClip());
    ASSERT_TRUE(walk && idle);
  }
  SkeletonAnimator Bound(const AnimationClip* clip) {
    SkeletonAnimator a;
    a.Bind(&owner, clip);
    return a;
  }
  // Animators are handed raw clip pointers, so the fixture owns the clips and outlives the
  // animators in each test.
  std::unique_ptr<AnimationClip> walk, idle;
};

TEST_F(AnimatorTest, BindBuildsBonesAndTheRoot) {
  SkeletonAnimator a = Bound(walk.get());
  const ModelRecord* model = owner.Model();
  ASSERT_EQ(a.boneCount, int(model->BoneCount));
  const int root = a.GetBoneIndex("tag_origin");
  ASSERT_GE(root, 0);
  EXPECT_EQ(a.rootBone, root);
  EXPECT_EQ(a.rootTrack, walk->FindTrack("tag_origin"));
  EXPECT_EQ(a.GetBone(root)->parent, -1) << "the root is cut from its parent";
  const int thigh = a.GetBoneIndex("Bip01 L Thigh");
  EXPECT_EQ(a.GetBone(thigh)->track, walk->FindTrack("Bip01 L Thigh"));
  // Track -1 marks a bone that the clip does not move.
  EXPECT_EQ(a.GetBone(a.GetBoneIndex("Bip01 Head"))->track, -1);
  EXPECT_EQ(a.GetBone(a.GetBoneIndex("Bip01 L Calf"))->parent, thigh);
  // Valid indices run from 0 to boneCount - 1; the first value outside on either side gives null.
  EXPECT_EQ(a.GetBone(-1), nullptr);
  EXPECT_EQ(a.GetBone(a.boneCount), nullptr);
  EXPECT_EQ(a.GetBoneByName("no such bone"), nullptr);

  SkeletonAnimator unbound;
  AnimationOwner nobody;
  // An owner without a person has no model, so binding leaves no bones, and even index 0 is out of
  // range.
  unbound.Bind(&nobody, walk.get());
  EXPECT_EQ(unbound.boneCount, 0);
  EXPECT_EQ(unbound.GetBone(0), nullptr);
}

TEST_F(AnimatorTest, RangeRules) {
  aw::Clip forty = demoanims::IdleClip();
  forty.frames = 40;
  // The last key of each track moves to frame 40 with the clip's new length, so the keys still
  // reach its end.
  for (aw::Track& t : forty.tracks) {
    t.positions.back().frame = 40;
    t.rotations.back().frame = 40;
  }
  auto clip = ClipOf(forty);
  ASSERT_TRUE(clip);
  // An end of -1 means the last frame, a loop of -1 no loop, and a loop of -2 the end frame
  // itself, which holds there. Other values are pulled into range: -5, 50, -7 becomes 0, 40, 0, a
  // loop target of 25 becomes the end 20, and a start of 30 beyond an end of 10 becomes 10.
  const struct {
    int start, end, loop;
    int wantStart, wantEnd, wantLoop;
  } rows[] = {
      {-1, -1, -2, 0, 40, 40}, {-1, -1, -1, 0, 40, -1}, {30, 10, -1, 10, 10, -1}, {-5, 50, -7, 0, 40, 0},
      {0, 20, 25, 0, 20, 20},  {5, -1, 3, 5, 40, 3},    {45, -1, -1, 40, 40, -1},
  };
  for (const auto& r : rows) {
    SkeletonAnimator a = Bound(clip.get());
    a.SetRange(r.start, r.end, r.loop, 1.0f, 0.2f);
    EXPECT_EQ(a.start, r.wantStart) << r.start << " " << r.end << " " << r.loop;
    EXPECT_EQ(a.end, r.wantEnd) << r.start << " " << r.end << " " << r.loop;
    EXPECT_EQ(a.loopTo, r.wantLoop) << r.start << " " << r.end << " " << r.loop;
  }
}

TEST_F(AnimatorTest, AdvanceEndsHoldsOrLoops) {
  SkeletonAnimator once = Bound(walk.get());
  once.SetRange(0, 20, -1, 1.0f, 0.2f);
  once.Rewind();
  once.Advance(1.0f);
  EXPECT_TRUE(once.finished);
  // Floats near 20 lie about 0.000002 apart, so the tiny subtrahend is rounded away and the
  // expected value is 20 itself.
  EXPECT_EQ(once.currentFrame, 20.0f - 1.1920929e-7f);

  SkeletonAnimator hold = Bound(walk.get());
  // Resolves to 0, 30 with the loop target on the end: 150 frames of advance stop at 30 without
  // finishing the clip.
  hold.SetRange(-1, -1, -2, 1.0f, 0.2f);
  hold.Rewind();
  hold.Advance(5.0f);
  EXPECT_FALSE(hold.finished);
  EXPECT_EQ(hold.currentFrame, 30.0f);

  SkeletonAnimator loop = Bound(walk.get());
  loop.SetRange(0, 20, 5, 1.0f, 0.2f);
  loop.SetFrames(47.0f, 0.0f);
  // Paused and with zero time, so the frame can change only through the wrap.
  loop.paused = true;
  loop.Advance(0.0f);
  EXPECT_EQ(loop.currentFrame, 17.0f) << "47 - 20 + 5 = 32, 32 - 20 + 5 = 17";

  SkeletonAnimator fast = Bound(walk.get());
  fast.SetRange(0, 20, 5, 1.0f, 0.2f);
  fast.Rewind();
  // A million seconds are 30 million frames, where neighbouring floats are 2 apart. The exact
  // landing frame means little, so only the range is checked.
  fast.Advance(1.0e6f);
  EXPECT_GE(fast.currentFrame, 5.0f);
  EXPECT_LE(fast.currentFrame, 20.0f) << "a huge step still lands in the loop";

  SkeletonAnimator speed = Bound(walk.get());
  speed.SetRange(0, 30, 0, 2.0f, 0.2f);
  speed.Rewind();
  speed.Advance(0.1f);
  EXPECT_TRUE(Near(speed.currentFrame, 6.0f)) << "30 frames a second times the speed";
  EXPECT_EQ(speed.previousFrame, 0.0f);
}

TEST_F(AnimatorTest, RootMotionAcrossTheWrap) {
  SkeletonAnimator a = Bound(walk.get());
  a.SetRange(0, 30, 0, 1.0f, 0.2f);
  a.Rewind();
  // One frame at 30 a second, so the root covers 5 units.
  a.Advance(1.0f / 30.0f);
  EXPECT_TRUE(Near(a.rootDisplacement.z, 5.0f, 1e-3f)) << a.rootDisplacement.z;
  EXPECT_TRUE(Near(a.rootDisplacement.x, 0.0f, 1e-3f));
  // Advancing two frames from 29 covers 5 units up to 30 and 5 more from 0 to 1. Subtracting the
  // root positions alone would give 5 - 145 = -140.
  a.SetFrames(29.0f, 29.0f);
  a.Advance(2.0f / 30.0f);
  EXPECT_TRUE(Near(a.currentFrame, 1.0f, 1e-3f));
  EXPECT_TRUE(Near(a.rootDisplacement.z, 10.0f, 1e-2f)) << "one frame before the end, one after: "
                                                          << a.rootDisplacement.z;
  // Frames 0 to 30 count as 31, so the speed is 150 * 30 / 31, about 145.2 units a second rather
  // than 150.
  EXPECT_TRUE(Near(a.GetClipSpeed(), 150.0f * 30.0f / 31.0f, 1e-2f));

  // Pairs of the real turn and the reported one: 0.5 and -1 radians pass through, while 3 radians
  // in a single step are reported as no turn.
  for (const auto& row : {std::pair<float, float>{0.5f, 0.5f}, {-1.0f, -1.0f}, {3.0f, 0.0f}}) {
    auto clip = ClipOf(TurningRoot(row.first));
    ASSERT_TRUE(clip);
    SkeletonAnimator t = Bound(clip.get());
    t.SetRange(0, 10, -1, 1.0f, 0.2f);
    t.Rewind();
    t.Advance(1.0f / 30.0f);
    EXPECT_TRUE(Near(t.rootTurn, row.second, 1e-4f)) << "turn " << row.first << " reported " << t.rootTurn;
  }
}

// A walk paused by the distance it covers (the move behaviour): later steps
// of the paused clip report no root motion, however far its last distance
// step went; unpaused, it moves again.
TEST_F(AnimatorTest, APausedClipHasNoRootMotion) {
  SkeletonAnimator a = Bound(walk.get());
  a.SetRange(0, 30, 0, 1.0f, 0.2f);
  a.Rewind();
  a.paused = true;
  // Distance steps move the clip even while it is paused; 50 units leave a displacement behind
  // that the next Advance has to clear.
  a.AdvanceInSteps(50.0f);
  for (int step = 0; step < 3; ++step) {
    a.Advance(1.0f / 60.0f);
    EXPECT_EQ(a.rootDisplacement.z, 0.0f) << "step " << step;
    EXPECT_EQ(a.rootTurn, 0.0f);
  }
  a.paused = false;
  a.Advance(1.0f / 30.0f);
  // One frame gives 5 units again, so nothing from the paused time was saved up.
  EXPECT_TRUE(Near(a.rootDisplacement.z, 5.0f, 1e-2f)) << a.rootDisplacement.z;
}

TEST_F(AnimatorTest, DistanceStepsEndWithoutProgress) {
  SkeletonAnimator walking = Bound(walk.get());
  walking.SetRange(0, 30, 0, 1.0f, 0.2f);
  walking.Rewind();
  walking.AdvanceInSteps(50.0f);
  // 50 units at 5 a frame are 10 frames; the tolerance allows for the size of the last small step.
  EXPECT_TRUE(Near(walking.currentFrame, 10.0f, 0.15f)) << walking.currentFrame;
  EXPECT_EQ(walking.previousFrame, 0.0f) << "the previous frame is the frame before the call";
  EXPECT_TRUE(walking.poseValid);

  // A root that never moves, and an end frame that holds: both end.
  SkeletonAnimator still = Bound(idle.get());
  still.SetRange(0, 30, 0, 1.0f, 0.2f);
  still.Rewind();
  still.AdvanceInSteps(100.0f);
  SkeletonAnimator held = Bound(walk.get());
  held.SetRange(0, 30, -2, 1.0f, 0.2f);
  // Only half a frame, 2.5 units, is left of the 1000 asked for, so the call has to give up at the
  // held end.
  held.SetFrame(29.5f);
  held.AdvanceInSteps(1000.0f);
  EXPECT_EQ(held.currentFrame, 30.0f);

  SkeletonAnimator once = Bound(walk.get());
  once.SetRange(0, 30, -1, 1.0f, 0.2f);
  once.SetFrame(29.0f);
  // From 29 only 5 units remain; with no loop, reaching the end finishes the clip and stops the
  // stepping.
  once.AdvanceInSteps(1000.0f);
  EXPECT_TRUE(once.finished);
}

TEST_F(AnimatorTest, WorldMatricesFollowTheParentsAndTheScaledBone) {
  SkeletonAnimator a = Bound(walk.get());
  a.SetRange(0, 30, 0, 1.0f, 0.2f);
  a.Rewind();
  // Zero time keeps the frame but samples the local pose that UpdateWorldMatrices then builds on.
  a.Advance(0.0f);
  a.UpdateWorldMatrices();
  EXPECT_TRUE(a.poseValid);
  const AnimationBone* thigh = a.GetBoneByName("Bip01 L Thigh");
  const AnimationBone* calf = a.GetBoneByName("Bip01 L Calf");
  // At frame 0 the calf is straight: it moves with the thigh.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(Near(calf->world.m[r][c], thigh->world.m[r][c])) << r << c;
  // The hip stays where it is; the knee swings forward by 0.5 radians.
  D3DXVECTOR3 hip(-9, 85, 0), knee(-9, 53, 0), out;
  D3DXVec3TransformCoord(&out, &hip, &thigh->world);
  EXPECT_TRUE(Near(out.y, 85.0f, 1e-3f) && Near(out.z, 0.0f, 1e-3f));
  D3DXVec3TransformCoord(&out, &knee, &calf->world);
  EXPECT_TRUE(Near(out.y, 85.0f - 32.0f * std::cos(0.5f), 1e-2f)) << out.y;
  EXPECT_TRUE(Near(std::fabs(out.z), 32.0f * std::sin(0.5f), 1e-2f)) << out.z;

  PersonModelInstance* instance = PersonTable[0]->ModelInstance;
  ASSERT_NE(instance, nullptr);
  // The scale is read from the person's model instance when the world matrices are built, so they
  // must be updated again before it shows.
  instance->ScaledBone = a.GetBoneIndex("Bip01 L Thigh");
  instance->BoneScale[0] = instance->BoneScale[1] = instance->BoneScale[2] = 2.0f;
  a.UpdateWorldMatrices();
  EXPECT_TRUE(Near(RowLength(a.GetBoneByName("Bip01 L Thigh")->world, 0), 2.0f));
  EXPECT_TRUE(Near(RowLength(a.GetBoneByName("Bip01 L Calf")->world, 1), 2.0f)) << "children inherit the scale";
  EXPECT_TRUE(Near(RowLength(a.GetBoneByName("Bip01 R Thigh")->world, 0), 1.0f));
  // -1 selects no bone and switches the scaling off.
  instance->ScaledBone = -1;
}

TEST_F(AnimatorTest, EntityTransformAndBack) {
  SkeletonAnimator a = Bound(walk.get());
  a.SetRange(0, 30, 0, 1.0f, 0.2f);
  a.SetFrame(7.0f);
  a.Advance(0.0f);
  a.UpdateWorldMatrices();
  // A copy of the local and world pose before the entity's place is applied, for comparison in
  // both directions.
  std::vector<AnimationBone> before = a.bones;
  owner.position[0] = 100;
  owner.position[2] = -40;
  owner.heading = D3DX_PI / 2;
  a.ApplyEntityTransform();
  const AnimationBone* hip = a.GetBoneByName("Bip01");
  // A point 10 units from the bone's origin, so that an error in the bone's rotation shows as well
  // as one in its position.
  D3DXVECTOR3 p(0, 0, 10), out, want;
  D3DXVec3TransformCoord(&out, &p, &hip->world);
  D3DXMATRIX r;
  D3DXMatrixRotationY(&r, owner.heading);
  D3DXVec3TransformCoord(&want, &p, &before[size_t(a.GetBoneIndex("Bip01"))].world);
  // The expected point is turned by the heading first and moved by (100, 0, -40) afterwards; the
  // other order would swing the offset around too.
  D3DXVec3TransformCoord(&want, &want, &r);
  EXPECT_TRUE(Near(out.x, want.x + 100, 1e-3f) && Near(out.z, want.z - 40, 1e-3f));

  a.ToLocalSpace(D3DXVECTOR3(owner.position), owner.heading);
  for (size_t i = 0; i < a.bones.size(); ++i) {
    if (int(i) == a.rootBone) continue;
    EXPECT_TRUE(Near(a.bones[i].position.x, before[i].position.x, 1e-2f) &&
                Near(a.bones[i].position.y, before[i].position.y, 1e-2f) &&
                Near(a.bones[i].position.z, before[i].position.z, 1e-2f))
        << "bone " << i;
    // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1.
    EXPECT_TRUE(Near(std::fabs(D3DXQuaternionDot(&a.bones[i].rotation, &before[i].rotation)), 1.0f, 1e-3f))
        << "bone " << i;
  }
}

TEST_F(AnimatorTest, BlendingMixesTowardsTheOtherPose) {
  SkeletonAnimator a = Bound(walk.get()), b = Bound(walk.get());
  a.SetRange(0, 30, 0, 1.0f, 0.2f);
  b.SetRange(0, 30, 0, 1.0f, 0.2f);
  a.SetFrame(0.0f);
  b.SetFrame(15.0f);
  a.Advance(0.0f);
  b.Advance(0.0f);
  const int thigh = a.GetBoneIndex("Bip01 L Thigh");
  const D3DXQUATERNION own = a.bones[size_t(thigh)].rotation;
  // `b` has been advanced but has no world matrices yet, so its pose does not count as computed
  // and the blend is skipped.
  a.BlendFrom(b, 0.5f);
  EXPECT_EQ(a.bones[size_t(thigh)].rotation.x, own.x) << "a pose never computed changes nothing";
  b.UpdateWorldMatrices();
  // Both copies are taken from the unblended pose, so each weight is tested from the same start.
  SkeletonAnimator half = a, full = a;
  half.BlendFrom(b, 0.5f);
  EXPECT_TRUE(Near(half.bones[size_t(thigh)].rotation.x, 0.0f, 1e-4f)) << "+0.5 and -0.5 radians meet at 0";
  // A weight above 1 is limited to 1 and gives exactly the other pose instead of overshooting it.
  full.BlendFrom(b, 1.5f);
  EXPECT_TRUE(Near(full.bones[size_t(thigh)].rotation.x, b.bones[size_t(thigh)].rotation.x));
  const int root = a.rootBone;
  // The roots stand at 0 and at 15 * 5 = 75, so halfway is 37.5.
  EXPECT_TRUE(Near(half.bones[size_t(root)].position.z, 37.5f, 1e-3f));
}

TEST_F(AnimatorTest, CopiesShareTheNameMapAndReuseTheirBones) {
  SkeletonAnimator a = Bound(walk.get());
  a.SetRange(0, 30, 0, 1.5f, 0.3f);
  a.clipName = "walk";
  a.SetFrame(4.0f);
  a.Advance(0.1f);
  a.UpdateWorldMatrices();
  SkeletonAnimator copy;
  a.CopyTo(copy);
  EXPECT_EQ(copy.boneNames.get(), a.boneNames.get()) << "no map copy per step";
  EXPECT_EQ(copy.clipName, "walk");
  EXPECT_EQ(copy.speed, 1.5f);
  EXPECT_EQ(copy.blendTime, 0.3f);
  EXPECT_EQ(copy.currentFrame, a.currentFrame);
  ASSERT_EQ(copy.bones.size(), a.bones.size());
  // The address of the bone storage; if it is the same after the second copy, nothing was
  // allocated again.
  const AnimationBone* data = copy.bones.data();
  a.Advance(0.1f);
  a.CopyTo(copy);
  EXPECT_EQ(copy.bones.data(), data) << "same-sized copies stay in place";
  EXPECT_EQ(std::memcmp(&copy.bones[3].world, &a.bones[3].world, 64), 0);
}

TEST_F(AnimatorTest, BindPoseAndBounds) {
  SkeletonAnimator a = Bound(walk.get());
  a.SetRange(0, 30, 0, 1.0f, 0.2f);
  a.SetFrame(10.0f);
  a.Advance(0.0f);
  // A driven bone gets its pose from elsewhere, so loading the bind pose must leave it alone.
  a.GetBone(2)->driven = true;
  a.GetBone(2)->position = D3DXVECTOR3(1, 2, 3);
  a.LoadBindPose(&owner);
  EXPECT_EQ(a.GetBone(2)->position, D3DXVECTOR3(1, 2, 3)) << "driven bones keep theirs";
  EXPECT_TRUE(Near(a.GetBone(5)->rotation.w, 1.0f) && a.GetBone(5)->position == D3DXVECTOR3(0, 0, 0))
      << "the guard's bind matrices are identities";
  // The bounds are taken from world positions, which still belong to no bind pose until this call.
  a.UpdateWorldMatrices();
  float lo[3], hi[3];
  a.ComputeBounds(lo, hi, owner.Model());
  EXPECT_LE(lo[1], -30.0f);
  EXPECT_GE(hi[1], 30.0f) << "bone origins at 0 in the bind pose, grown by 30";
  // Origins near 0 grown by 30 each way span about 60; the limit of 120 catches bounds that still
  // include the walking pose.
  EXPECT_LT(hi[1] - lo[1], 120.0f);
}

TEST_F(AnimatorTest, BoneLookAtStaysWithinSeventyDegrees) {
  BoneLookAt look;
  const float rad80 = 80.0f * D3DX_PI / 180.0f, rad30 = 30.0f * D3DX_PI / 180.0f;
  // A target 80 degrees off the x axis lies outside the 70 degree limit, so Update refuses it and
  // keeps the held rotation.
  look.SetTarget(D3DXVECTOR3(100 * std::cos(rad80), 0, 100 * std::sin(rad80)));
  EXPECT_FALSE(look.Update());
  EXPECT_EQ(look.held.w, 1.0f) << "the held rotation stays";
  look.SetTarget(D3DXVECTOR3(100 * std::cos(rad30), 0, 100 * std::sin(rad30)));
  EXPECT_TRUE(look.Update());
  D3DXVECTOR3 axis;
  float angle;
  D3DXQuaternionToAxisAngle(&look.held, &axis, &angle);
  // 30 degrees are 0.5236 radians, so one update turns by about 0.052; reaching the target takes
  // many updates.
  EXPECT_TRUE(Near(angle, rad30 * 0.1f, 2e-3f)) << "a tenth of the way: " << angle;
  // The look point turns with the held rotation but keeps the target's distance of 100.
  EXPECT_TRUE(Near(std::sqrt(look.lookPoint.x * look.lookPoint.x + look.lookPoint.z * look.lookPoint.z), 100.0f, 1e-2f));
  look.ClearTarget();
  EXPECT_TRUE(look.Update()) << "without a target it looks along the reference's x axis";

  // Opposite vectors have a zero cross product and thus no axis of their own, so the arc function
  // has to choose one.
  const D3DXVECTOR3 from(1, 0, 0), to(-1, 0, 0);
  const D3DXQUATERNION half = QuaternionRotationArc(from, to);
  D3DXMATRIX m;
  D3DXMatrixRotationQuaternion(&m, &half);
  D3DXVECTOR3 turned;
  D3DXVec3TransformNormal(&turned, &from, &m);
  EXPECT_TRUE(Near(turned.x, -1.0f, 1e-5f)) << "opposite directions take a half turn";
  // Lengths 2 and 3 show that only the directions count: the result is still a plain quarter turn
  // from x to z.
  const D3DXQUATERNION quarter = QuaternionRotationArc(D3DXVECTOR3(2, 0, 0), D3DXVECTOR3(0, 0, 3));
  D3DXMatrixRotationQuaternion(&m, &quarter);
  D3DXVec3TransformNormal(&turned, &from, &m);
  EXPECT_TRUE(Near(turned.z, 1.0f, 1e-5f));
}
