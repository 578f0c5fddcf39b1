// The animation player on the demo guard: the stay animation when nothing
// plays, the blend weights over a blend time, replaying a finished entry,
// entries without blending, missing clips, the "ai" switch, spine and head
// look-at, the published pose in the model instance, the ragdoll pose, and
// saving and restoring the four tracks.
#include <cstring>

#include "AnimationFixture.h"
#include "physics/ragdolls/RagdollBodyPoses.h"
#include "entity/Entity.h"
#include "core/StepTime.h"
#include "entity/control/GameMgr.h"
#include "persons/PersonTable.h"
#include "core/ConsoleVars.h"
#include "persons/animation/BasicBlender.h"

// Runs the blender on one guard with two entries that differ on purpose: "idle" leaves its blend
// time and spine look-at unset, while "walk" has speed 2, a blend time of 0.3 and spine look-at.
// The step time is fixed at 0.05 seconds so that frames and weights can be worked out by hand. A
// test that needs other attributes gets them through Extra.
class BlenderTest : public AnimationTest {
 protected:
  // The base set-up comes first, then the guard, then the mapping that is loaded for it. The "ai"
  // switch is saved before it is overwritten, so that TearDown can give back the value it had.
  void SetUp() override {
    AnimationTest::SetUp();
    ASSERT_EQ(CreateGuard(), 0);
    ASSERT_NE(LoadMapping("<mapping path=\"anims/guard\">"
                          "<idle name=\"idle\" loop=\"0\"/>"
                          "<walk name=\"walk\" loop=\"0\" speed=\"2\" blend_time=\"0.3\" spinelookat=\"1\"/>"
                          "</mapping>"),
              nullptr);
    m_savedAi = cv::ai;
    cv::ai = 1;
    Step(0.05f);
  }
  // The switch and the ragdoll state of person 0 live outside the fixture. They are reset before
  // the base class takes its own things down, or the next test would start with a ragdoll.
  void TearDown() override {
    cv::ai = m_savedAi;
    SetPersonRagdollActive(0, 0);
    SetRagdollBodiesForTest(0, {});
    AnimationTest::TearDown();
  }
  // Sets the global step time that later updates read. It does not advance anything itself, and
  // the value holds until the next call.
  void Step(float seconds) { GetStepTime()->step = seconds; }
  // The entry belongs to m_mapping, so the pointer is good as long as that mapping is loaded.
  AnimationMappingEntry* Entry(const char* name) { return m_mapping->FindByName(name); }
  // A second mapping whose entries differ from the first one's.
  const AnimationMappingEntry* Extra(const std::string& attributes) {
    // The given attributes are pasted into a "walk" element, so the entry plays the same clip as
    // the fixture's own "walk" and differs just in its settings.
    XmlNode* tree = ParseXmlTree("<mapping path=\"anims/guard\"><walk name=\"walk\" " + attributes + "/></mapping>", "x");
    // Replaces the mapping of an earlier call, so an entry returned before must no longer be used
    // once this has run.
    m_extra.reset(new AnimationMapping(tree, &owner));
    // The tree goes as soon as the mapping is built, while the entries are used long after. They
    // must therefore hold nothing that points into it.
    tree->Destroy();
    delete tree;
    return m_extra->FindByName("walk");
  }

  std::unique_ptr<AnimationMapping> m_extra;
  uint8_t m_savedAi = 1;
};

TEST_F(BlenderTest, NothingPlayingPlaysTheStayAnimation) {
  BasicBlender blender(&owner);
  int asked = 0;
  // The counter shows when the chooser is asked: once on the first update, when nothing plays, and
  // not again while its choice is running.
  blender.SetStayChooser([this, &asked]() -> const AnimationMappingEntry* {
    ++asked;
    return Entry("idle");
  });
  blender.Update();
  EXPECT_EQ(asked, 1);
  blender.Update();
  EXPECT_EQ(asked, 1) << "asked only while nothing plays";
  ASSERT_NE(blender.Current(), nullptr);
  EXPECT_EQ(blender.Current()->clipName, "idle");
  ASSERT_NE(blender.Front(), nullptr);
  ASSERT_NE(blender.Back(), nullptr);
  EXPECT_TRUE(blender.Front()->poseValid);
  // The owner's animator follows the blender's current track. Other code, such as the firing
  // commands, reaches the bones through it.
  EXPECT_EQ(owner.animator, blender.Current());

  BasicBlender unchosen(&owner);
  unchosen.Update();
  EXPECT_EQ(unchosen.Current(), nullptr) << "no chooser, no stay animation";
  EXPECT_FALSE(unchosen.EnsureTracks());
  BasicBlender none(&owner);
  none.SetStayChooser([]() -> const AnimationMappingEntry* { return nullptr; });
  // A chooser that returns null has the same outcome as no chooser: there are no tracks to work
  // on.
  EXPECT_FALSE(none.EnsureTracks()) << "the chooser has none";
}

TEST_F(BlenderTest, AiOffStopsEveryAnimation) {
  BasicBlender blender(&owner);
  blender.Play(Entry("walk"));
  // The switch goes off after Play, so a current track exists whose frame can be watched. Two
  // updates must leave it where it was, and one update with the switch on must move it.
  cv::ai = 0;
  const float frame = blender.Current()->currentFrame;
  blender.Update();
  blender.Update();
  EXPECT_EQ(blender.Current()->currentFrame, frame);
  cv::ai = 1;
  blender.Update();
  EXPECT_GT(blender.Current()->currentFrame, frame);
}

// The blend lasts 0.2 seconds and a step is 0.05, so it takes four updates. The weight of the old
// pose is the remaining time over the whole time, taken before the step is subtracted: 0.2/0.2,
// 0.15/0.2, 0.1/0.2 and 0.05/0.2.
TEST_F(BlenderTest, BlendWeightsCountDownOverTheBlendTime) {
  BasicBlender blender(&owner);
  blender.Play(Entry("idle"));
  blender.Update();
  blender.Play(Entry("walk"));
  ASSERT_NE(blender.BlendFromTrack(), nullptr);
  EXPECT_EQ(blender.BlendFromTrack()->clipName, "idle");
  // "idle" names no blend time, so 0.2 is the default. The 0.3 of "walk" would count when blending
  // away from "walk".
  EXPECT_EQ(blender.BlendRemaining(), 0.2f) << "the blend time of the animation blended from";
  std::vector<float> weights;
  for (int i = 0; i < 4; ++i) {
    blender.Update();
    weights.push_back(blender.LastBlendWeight());
  }
  const float want[] = {1.0f, 0.75f, 0.5f, 0.25f};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near(weights[size_t(i)], want[i], 1e-5f)) << i << ": " << weights[size_t(i)];
  // Subtracting 0.05 four times may leave a tiny rounding rest instead of zero. The extra updates
  // get past it, after which the remaining time must be exactly 0.
  for (int i = 0; i < 3; ++i) blender.Update();
  EXPECT_EQ(blender.BlendFromTrack(), nullptr) << "the blend track goes when its time ran out";
  EXPECT_EQ(blender.BlendRemaining(), 0.0f);
}

TEST_F(BlenderTest, AtTheStartOfABlendTheOldPoseShows) {
  BasicBlender blender(&owner);
  blender.Play(Entry("idle"));
  blender.Update();
  const int thigh = blender.Current()->GetBoneIndex("Bip01 L Thigh");
  // Copied by value, because the next update publishes another pose and this one is needed for
  // comparison.
  const D3DXMATRIX idleThigh = blender.Front()->bones[size_t(thigh)].world;
  blender.Play(Entry("walk"));
  // The first update of a blend still has weight 1 for the old track, so the thigh must look as it
  // did in "idle" although "walk" is already the current animation.
  blender.Update();
  const D3DXMATRIX& shown = blender.Front()->bones[size_t(thigh)].world;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(Near(shown.m[r][c], idleThigh.m[r][c], 1e-3f)) << r << c;
}

TEST_F(BlenderTest, ReplayingAFinishedEntryDoesNotBlend) {
  const AnimationMappingEntry* once = Extra("");  // plays once (no loop)
  BasicBlender blender(&owner);
  blender.Play(once);
  Step(0.5f);
  // Four updates of half a second, two seconds together, take the clip past its end. The finished
  // flag is then read from the published copy.
  for (int i = 0; i < 4; ++i) blender.Update();
  ASSERT_TRUE(blender.Front()->finished);
  // Playing the finished entry again starts it afresh: the flag is cleared and no blend track is
  // made.
  blender.Play(once);
  EXPECT_EQ(blender.BlendFromTrack(), nullptr);
  EXPECT_FALSE(blender.Current()->finished);
}

TEST_F(BlenderTest, AnEntryWithoutBlendingTakesNoCopy) {
  BasicBlender blender(&owner);
  blender.Play(Entry("idle"));
  blender.Update();
  // The flag belongs to the entry being started. With it off, no copy of the old track is taken
  // and the pose switches at once.
  blender.Play(Extra("blend_enable=\"0\""));
  EXPECT_EQ(blender.BlendFromTrack(), nullptr);
  blender.Play(Entry("walk"));
  ASSERT_NE(blender.BlendFromTrack(), nullptr);
  blender.Update();
  // This second call to Extra destroys the first extra mapping. By now "walk" from the fixture's
  // mapping is playing, so the entry of the old one is no longer needed. The blend begun by "walk"
  // is left to run out.
  blender.Play(Extra("blend_enable=\"0\""));
  EXPECT_NE(blender.BlendFromTrack(), nullptr) << "a running blend goes on";
}

TEST_F(BlenderTest, AMissingClipKeepsTheCurrentAnimation) {
  BasicBlender blender(&owner);
  blender.Play(Entry("idle"));
  SkeletonAnimator* before = blender.Current();
  // An entry made by hand, with a name but no clip behind it. Play must log the entry and model
  // names and leave the current track alone. A null entry is ignored in the same way.
  AnimationMappingEntry ghost;
  ghost.name = "ghost";
  blender.Play(&ghost);
  EXPECT_EQ(blender.Current(), before);
  EXPECT_NE(LogText().find("Missing animation ( ghost | guard )"), std::string::npos);
  blender.Play(nullptr);
  EXPECT_EQ(blender.Current(), before);
}

TEST_F(BlenderTest, PublishedPoseReachesTheInstance) {
  BasicBlender blender(&owner);
  blender.Play(Entry("walk"));
  blender.Update();
  PersonModelInstance* instance = PersonTable[0]->ModelInstance;
  ASSERT_NE(instance, nullptr);
  // Cleared by hand so that the 1 read afterwards can only come from ApplyToInstance.
  instance->PoseReady = 0;
  blender.ApplyToInstance();
  EXPECT_EQ(instance->PoseReady, 1);
  const int count = int(owner.Model()->BoneCount);
  // A matrix takes 16 floats, so both buffers hold 16 times the bone count.
  std::vector<float> bones(size_t(count) * 16), skins(size_t(count) * 16);
  ASSERT_TRUE(instance->CopyPose(bones.data(), skins.data(), count));
  const int calf = blender.Front()->GetBoneIndex("Bip01 R Calf");
  // 64 bytes are one matrix of 16 floats. An exact comparison is possible because the pose is
  // copied, not computed again.
  EXPECT_EQ(std::memcmp(&bones[size_t(calf) * 16], &blender.Front()->bones[size_t(calf)].world, 64), 0);
  EXPECT_EQ(std::memcmp(&skins[size_t(calf) * 16], &bones[size_t(calf) * 16], 64), 0)
      << "the guard's skin offsets are identities";
  const PersonRecord* person = PersonTable[0];
  // Entries 1 and 4 of the box are its lower and upper y, and the centre lies half way between
  // them.
  EXPECT_LT(person->Box[1], person->Box[4]);
  EXPECT_TRUE(Near(person->BoxCentre[1], (person->Box[1] + person->Box[4]) * 0.5f));
  // The key bone positions come from the published pose.
  const AnimationBone* head = blender.Front()->GetBoneByName("Bip01 Head");
  // Key bone 2 is the head here, and _42 is the y of its world position.
  EXPECT_EQ(blender.KeyBonePosition(2)[1], head->world._42);
}

TEST_F(BlenderTest, FrontAndBackCopiesSwap) {
  BasicBlender blender(&owner);
  blender.Play(Entry("walk"));
  blender.Update();
  const SkeletonAnimator* front = blender.Front();
  // The frame is kept by value because the object behind the pointer changes roles on the next
  // update.
  const float frame = front->currentFrame;
  blender.Update();
  // The pointers trade places and the pose is not copied: the old front object is now the back one
  // and still holds the frame it was published with.
  EXPECT_EQ(blender.Back(), front) << "the last published pose becomes the back copy";
  EXPECT_EQ(blender.Back()->currentFrame, frame);
  EXPECT_GT(blender.Front()->currentFrame, frame);
}

TEST_F(BlenderTest, SpineAndHeadLookAt) {
  // A spine that follows a target at the side, and one straight behind that
  // looks ahead as if there were none.
  auto spineWith = [&](bool target, float x, float z) {
    // A new blender for each call, so that a turn from an earlier case cannot carry over into the
    // next one.
    BasicBlender blender(&owner);
    owner.hasTarget = target;
    owner.targetPosition[0] = x;
    owner.targetPosition[2] = z;
    owner.hasPlayer = false;
    // The owner's playing entry is set next to the call to Play. The second half of this test sets
    // it to "idle", which has no spine look-at, and expects an unturned spine.
    owner.playing = Entry("walk");
    blender.Play(Entry("walk"));
    blender.Update();
    // Copied out before the blender and its tracks go out of scope.
    D3DXMATRIX spine = blender.Front()->GetBoneByName("Bip01 Spine1")->world;
    owner.hasTarget = false;
    return spine;
  };
  const D3DXMATRIX ahead = spineWith(false, 0, 0);
  const D3DXMATRIX behind = spineWith(true, 0, -1000);
  // Seen from the origin, 400 to the side over 1000 ahead is about 22 degrees off the z axis, a
  // turn the spine does follow.
  const D3DXMATRIX side = spineWith(true, 400, 1000);
  // The largest difference over all 16 elements stands for the whole matrix.
  float differsBehind = 0, differsSide = 0;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      differsBehind = std::max(differsBehind, std::fabs(behind.m[r][c] - ahead.m[r][c]));
      differsSide = std::max(differsSide, std::fabs(side.m[r][c] - ahead.m[r][c]));
    }
  EXPECT_LT(differsBehind, 1e-3f);
  EXPECT_GT(differsSide, 1e-3f);

  // Without spine look-at the spine stays as animated; the head still turns.
  owner.playing = Entry("idle");
  BasicBlender plain(&owner);
  plain.Play(Entry("idle"));
  plain.Update();
  // Rebuilds the pose without any look-at: sample the bones at the frame, combine them into world
  // matrices, then apply the entity's transform. Each step works on the result of the one before.
  // The spine must match bit for bit, so the blender has to go through the same arithmetic.
  SkeletonAnimator reference;
  plain.Current()->CopyTo(reference);
  reference.SetFrames(plain.Current()->currentFrame, plain.Current()->previousFrame);
  reference.SampleBones(reference.currentFrame);
  reference.UpdateWorldMatrices();
  reference.ApplyEntityTransform();
  const int spine = reference.GetBoneIndex("Bip01 Spine1");
  EXPECT_EQ(std::memcmp(&reference.bones[size_t(spine)].world, &plain.Front()->bones[size_t(spine)].world, 64), 0);
  const int head = reference.GetBoneIndex("Bip01 Head");
  plain.headLookAt.SetTarget(D3DXVECTOR3(0, 160, 1000));
  for (int i = 0; i < 5; ++i) plain.Update();
  // The animation has moved on during the five updates, so the reference is sampled again at the
  // new frame. Otherwise the clip's own movement could pass for a turned head.
  reference.SetFrames(plain.Current()->currentFrame, plain.Current()->previousFrame);
  reference.SampleBones(reference.currentFrame);
  reference.UpdateWorldMatrices();
  reference.ApplyEntityTransform();
  float turned = 0;
  // Just the 3x3 rotation part is compared, since the head is expected to turn and not to move.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      turned = std::max(turned, std::fabs(reference.bones[size_t(head)].world.m[r][c] -
                                          plain.Front()->bones[size_t(head)].world.m[r][c]));
  EXPECT_GT(turned, 1e-3f) << "the head follows its target";
  // The entry belongs to the fixture's mapping, so the owner must not keep pointing at it.
  owner.playing = nullptr;
}

TEST_F(BlenderTest, RagdollPoseDrivesTheBones) {
  BasicBlender blender(&owner);
  blender.Play(Entry("walk"));
  blender.Update();
  const int thigh = blender.Current()->GetBoneIndex("Bip01 L Thigh");
  const int calf = blender.Current()->GetBoneIndex("Bip01 L Calf");
  RagdollBodyPose body;
  body.bone = thigh;
  D3DXMATRIX pose;
  // A turn of one radian with an offset of 10, 20, 30 cannot be mistaken for an animated pose or
  // an identity.
  D3DXMatrixRotationZ(&pose, 1.0f);
  pose._41 = 10;
  pose._42 = 20;
  pose._43 = 30;
  std::memcpy(body.matrix, &pose, 64);
  SetRagdollBodiesForTest(0, {body});
  SetPersonRagdollActive(0, 2);
  // The bodies are set and the ragdoll switched on before this call, which writes the body matrix
  // to its bone and marks the bone as driven.
  blender.TakeRagdollPose();
  const AnimationBone* t = blender.Current()->GetBone(thigh);
  EXPECT_TRUE(t->driven);
  EXPECT_EQ(std::memcmp(&t->world, &pose, 64), 0);
  // The calf hangs on the driven thigh in its bind pose (identity).
  EXPECT_EQ(std::memcmp(&blender.Current()->GetBone(calf)->world, &pose, 64), 0);
  const float frame = blender.Current()->currentFrame;
  // With the ragdoll active the clip frame stands still, yet the driven thigh still has to reach
  // the published front copy.
  blender.Update();
  EXPECT_EQ(blender.Current()->currentFrame, frame) << "a ragdoll only republishes";
  EXPECT_EQ(std::memcmp(&blender.Front()->bones[size_t(thigh)].world, &pose, 64), 0);
}

TEST_F(BlenderTest, TracksAreSavedAndRestored) {
  BasicBlender blender(&owner);
  blender.Play(Entry("idle"));
  blender.Update();
  blender.Play(Entry("walk"));
  // Saving happens in the middle of a blend, so both the current and the blend track have
  // something to save.
  blender.Update();
  const BasicBlender::TSaveDesc current = blender.SavedState(BasicBlender::kCurrent);
  EXPECT_EQ(current.clipName, "walk");
  EXPECT_EQ(blender.SavedState(BasicBlender::kBlendFrom).clipName, "idle");
  EXPECT_GT(current.currentFrame, 0.0f);

  BasicBlender restored(&owner);
  for (int t = 0; t < BasicBlender::kTrackCount; ++t)
    restored.SavedState(BasicBlender::Track(t)) = blender.SavedState(BasicBlender::Track(t));
  restored.Restore();
  ASSERT_NE(restored.Current(), nullptr);
  EXPECT_EQ(restored.Current()->clipName, "walk");
  EXPECT_EQ(restored.Current()->currentFrame, current.currentFrame);
  ASSERT_NE(restored.BlendFromTrack(), nullptr);
  // "walk" has speed 2 in the mapping, so a 1 here cannot have come from its entry.
  EXPECT_EQ(restored.Current()->speed, 1.0f) << "restored tracks play at speed 1 whatever their entry says";
  EXPECT_TRUE(restored.Current()->poseValid);

  BasicBlender broken(&owner);
  // The mapping has no entry "run", so the current track fails with a log row. The other saved
  // names were never filled in.
  broken.SavedState(BasicBlender::kCurrent).clipName = "run";
  broken.Restore();
  EXPECT_EQ(broken.Current(), nullptr);
  EXPECT_EQ(broken.Front(), nullptr) << "an empty saved name restores nothing";
  EXPECT_NE(LogText().find("Missing animation ( run | guard )"), std::string::npos);
}
