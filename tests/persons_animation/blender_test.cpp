// The animation player on the demo guard: the stay animation when nothing
// plays, the blend weights over a blend time, replaying a finished entry,
// entries without blending, missing clips, the "ai" switch, spine and head
// look-at, the published pose in the model instance, the ragdoll pose, and
// saving and restoring the four tracks.
#include <cstring>

#include "AnimationFixture.h"
#include "Boxes/RagdollBodyPoses.h"
#include "Entity/Entity.h"
#include "core/StepTime.h"
#include "LUA/Control/GameMgr.h"
#include "persons/PersonTable.h"
#include "core/ConsoleVars.h"
#include "persons/BasicBlender.h"

class BlenderTest : public AnimationTest {
 protected:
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
  void TearDown() override {
    cv::ai = m_savedAi;
    SetPersonRagdollActive(0, 0);
    SetRagdollBodiesForTest(0, {});
    AnimationTest::TearDown();
  }
  void Step(float seconds) { GetStepTime()->step = seconds; }
  AnimationMappingEntry* Entry(const char* name) { return m_mapping->FindByName(name); }
  // A second mapping whose entries differ from the first one's.
  const AnimationMappingEntry* Extra(const std::string& attributes) {
    XmlNode* tree = ParseXmlTree("<mapping path=\"anims/guard\"><walk name=\"walk\" " + attributes + "/></mapping>", "x");
    m_extra.reset(new AnimationMapping(tree, &owner));
    tree->Destroy();
    delete tree;
    return m_extra->FindByName("walk");
  }

  // The pose of the blender's current frame as the clip has it, before the
  // look-ats turned it (a copy of the current track sampled again).
  static void Resample(BasicBlender& blender, SkeletonAnimator& reference, bool copy) {
    if (copy) blender.Current()->CopyTo(reference);
    reference.SetFrames(blender.Current()->currentFrame, blender.Current()->previousFrame);
    reference.SampleBones(reference.currentFrame);
    reference.UpdateWorldMatrices();
    reference.ApplyEntityTransform();
  }

  std::unique_ptr<AnimationMapping> m_extra;
  uint8_t m_savedAi = 1;
};

TEST_F(BlenderTest, NothingPlayingPlaysTheStayAnimation) {
  BasicBlender blender(&owner);
  int asked = 0;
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
  EXPECT_EQ(owner.animator, blender.Current());

  BasicBlender unchosen(&owner);
  unchosen.Update();
  EXPECT_EQ(unchosen.Current(), nullptr) << "no chooser, no stay animation";
  EXPECT_FALSE(unchosen.EnsureTracks());
  BasicBlender none(&owner);
  none.SetStayChooser([]() -> const AnimationMappingEntry* { return nullptr; });
  EXPECT_FALSE(none.EnsureTracks()) << "the chooser has none";
}

TEST_F(BlenderTest, AiOffStopsEveryAnimation) {
  BasicBlender blender(&owner);
  blender.Play(Entry("walk"));
  cv::ai = 0;
  const float frame = blender.Current()->currentFrame;
  blender.Update();
  blender.Update();
  EXPECT_EQ(blender.Current()->currentFrame, frame);
  cv::ai = 1;
  blender.Update();
  EXPECT_GT(blender.Current()->currentFrame, frame);
}

TEST_F(BlenderTest, BlendWeightsCountDownOverTheBlendTime) {
  BasicBlender blender(&owner);
  blender.Play(Entry("idle"));
  blender.Update();
  blender.Play(Entry("walk"));
  ASSERT_NE(blender.BlendFromTrack(), nullptr);
  EXPECT_EQ(blender.BlendFromTrack()->clipName, "idle");
  EXPECT_EQ(blender.BlendRemaining(), 0.2f) << "the blend time of the animation blended from";
  std::vector<float> weights;
  for (int i = 0; i < 4; ++i) {
    blender.Update();
    weights.push_back(blender.LastBlendWeight());
  }
  const float want[] = {1.0f, 0.75f, 0.5f, 0.25f};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near(weights[size_t(i)], want[i], 1e-5f)) << i << ": " << weights[size_t(i)];
  for (int i = 0; i < 3; ++i) blender.Update();
  EXPECT_EQ(blender.BlendFromTrack(), nullptr) << "the blend track goes when its time ran out";
  EXPECT_EQ(blender.BlendRemaining(), 0.0f);
}

TEST_F(BlenderTest, AtTheStartOfABlendTheOldPoseShows) {
  BasicBlender blender(&owner);
  blender.Play(Entry("idle"));
  blender.Update();
  const int thigh = blender.Current()->GetBoneIndex("Bip01 L Thigh");
  const D3DXMATRIX idleThigh = blender.Front()->bones[size_t(thigh)].world;
  blender.Play(Entry("walk"));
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
  for (int i = 0; i < 4; ++i) blender.Update();
  ASSERT_TRUE(blender.Front()->finished);
  blender.Play(once);
  EXPECT_EQ(blender.BlendFromTrack(), nullptr);
  EXPECT_FALSE(blender.Current()->finished);
}

TEST_F(BlenderTest, AnEntryWithoutBlendingTakesNoCopy) {
  BasicBlender blender(&owner);
  blender.Play(Entry("idle"));
  blender.Update();
  blender.Play(Extra("blend_enable=\"0\""));
  EXPECT_EQ(blender.BlendFromTrack(), nullptr);
  blender.Play(Entry("walk"));
  ASSERT_NE(blender.BlendFromTrack(), nullptr);
  blender.Update();
  blender.Play(Extra("blend_enable=\"0\""));
  EXPECT_NE(blender.BlendFromTrack(), nullptr) << "a running blend goes on";
}

TEST_F(BlenderTest, AMissingClipKeepsTheCurrentAnimation) {
  BasicBlender blender(&owner);
  blender.Play(Entry("idle"));
  SkeletonAnimator* before = blender.Current();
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
  instance->PoseReady = 0;
  blender.ApplyToInstance();
  EXPECT_EQ(instance->PoseReady, 1);
  const int count = int(owner.Model()->BoneCount);
  std::vector<float> bones(size_t(count) * 16), skins(size_t(count) * 16);
  ASSERT_TRUE(instance->CopyPose(bones.data(), skins.data(), count));
  const int calf = blender.Front()->GetBoneIndex("Bip01 R Calf");
  EXPECT_EQ(std::memcmp(&bones[size_t(calf) * 16], &blender.Front()->bones[size_t(calf)].world, 64), 0);
  EXPECT_EQ(std::memcmp(&skins[size_t(calf) * 16], &bones[size_t(calf) * 16], 64), 0)
      << "the guard's skin offsets are identities";
  const PersonRecord* person = PersonTable[0];
  EXPECT_LT(person->Box[1], person->Box[4]);
  EXPECT_TRUE(Near(person->BoxCentre[1], (person->Box[1] + person->Box[4]) * 0.5f));
  // The key bone positions come from the published pose.
  const AnimationBone* head = blender.Front()->GetBoneByName("Bip01 Head");
  EXPECT_EQ(blender.KeyBonePosition(2)[1], head->world._42);
}

TEST_F(BlenderTest, FrontAndBackCopiesSwap) {
  BasicBlender blender(&owner);
  blender.Play(Entry("walk"));
  blender.Update();
  const SkeletonAnimator* front = blender.Front();
  const float frame = front->currentFrame;
  blender.Update();
  EXPECT_EQ(blender.Back(), front) << "the last published pose becomes the back copy";
  EXPECT_EQ(blender.Back()->currentFrame, frame);
  EXPECT_GT(blender.Front()->currentFrame, frame);
}

TEST_F(BlenderTest, SpineAndHeadLookAt) {
  // A spine that follows a target at the side, and one straight behind that
  // looks ahead as if there were none.
  auto spineWith = [&](bool target, float x, float z) {
    BasicBlender blender(&owner);
    owner.hasTarget = target;
    owner.targetPosition[0] = x;
    owner.targetPosition[2] = z;
    owner.hasPlayer = false;
    owner.playing = Entry("walk");
    blender.Play(Entry("walk"));
    blender.Update();
    D3DXMATRIX spine = blender.Front()->GetBoneByName("Bip01 Spine1")->world;
    owner.hasTarget = false;
    return spine;
  };
  const D3DXMATRIX ahead = spineWith(false, 0, 0);
  const D3DXMATRIX behind = spineWith(true, 0, -1000);
  const D3DXMATRIX side = spineWith(true, 400, 1000);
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
  SkeletonAnimator reference;
  Resample(plain, reference, true);
  const int spine = reference.GetBoneIndex("Bip01 Spine1");
  EXPECT_EQ(std::memcmp(&reference.bones[size_t(spine)].world, &plain.Front()->bones[size_t(spine)].world, 64), 0);
  const int head = reference.GetBoneIndex("Bip01 Head");
  // Ahead of the figure (its model's +x), a little to the side.
  plain.headLookAt.SetTarget(D3DXVECTOR3(1000, 160, 400));
  for (int i = 0; i < 5; ++i) plain.Update();
  Resample(plain, reference, false);
  float turned = 0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      turned = std::max(turned, std::fabs(reference.bones[size_t(head)].world.m[r][c] -
                                          plain.Front()->bones[size_t(head)].world.m[r][c]));
  EXPECT_GT(turned, 1e-3f) << "the head follows its target";
  owner.playing = nullptr;
}

// A spine steered by a spine brain turns towards the person's look point
// while the person's look-at switch is on: as far as 60 degrees of yaw and
// 30 of pitch. With the switch off it looks straight ahead, whatever the
// target; an unsteered spine still follows the perception target.
TEST_F(BlenderTest, ASteeredSpineTurnsTowardsThePersonsLookPoint) {
  constexpr float kDeg = 57.29578f;
  const float facing = owner.heading + 1.5707964f;
  const D3DXVECTOR3 ahead(std::sin(facing), 0.0f, std::cos(facing));
  // Signed yaw (degrees) from the facing to a direction, and its pitch.
  const auto yawOf = [&](const D3DXVECTOR3& d) {
    return std::atan2(ahead.z * d.x - ahead.x * d.z, ahead.x * d.x + ahead.z * d.z) * kDeg;
  };
  struct Turn {
    float yaw, pitch, pointYaw;
  };
  PersonRecord* person = PersonTable[0];
  // The spine's turn after some steps: the world rotation between the spine
  // as the current frame has it and as the published pose shows it, applied
  // to the facing.
  const auto turnWith = [&](bool steered, bool on, bool target, float degrees, float rise) {
    BasicBlender blender(&owner);
    owner.spineSteered = steered;
    owner.playing = Entry("walk");
    owner.hasPlayer = false;
    blender.Play(Entry("walk"));
    blender.Update();
    const AnimationBone* spine = blender.Front()->GetBoneByName("Bip01 Spine1");
    const D3DXVECTOR3 at(spine->world._41, spine->world._42, spine->world._43);
    const float a = facing + degrees / kDeg;
    const D3DXVECTOR3 point = at + D3DXVECTOR3(std::sin(a), 0.0f, std::cos(a)) * 1000.0f + D3DXVECTOR3(0, rise, 0);
    for (int i = 0; i < 3; ++i) person->LookPoint[i] = point[i];
    person->HasLookPoint = on ? 1 : 0;
    owner.hasTarget = target;
    for (int i = 0; i < 3; ++i) owner.targetPosition[i] = point[i] - (i == 1 ? 120.0f : 0.0f);
    for (int i = 0; i < 80; ++i) blender.Update();
    SkeletonAnimator reference;
    Resample(blender, reference, true);
    const int index = reference.GetBoneIndex("Bip01 Spine1");
    D3DXMATRIX animated = reference.bones[size_t(index)].world, shown = blender.Front()->bones[size_t(index)].world;
    animated._41 = animated._42 = animated._43 = shown._41 = shown._42 = shown._43 = 0.0f;
    D3DXMATRIX inverse, turn;
    D3DXMatrixInverse(&inverse, nullptr, &animated);
    D3DXMatrixMultiply(&turn, &inverse, &shown);
    D3DXVECTOR3 turned;
    D3DXVec3TransformNormal(&turned, &ahead, &turn);
    owner.hasTarget = false;
    owner.spineSteered = false;
    person->HasLookPoint = 0;
    return Turn{yawOf(turned), std::asin(std::min(1.0f, std::max(-1.0f, turned.y))) * kDeg, yawOf(point - at)};
  };
  // The guard figure's spine looks ahead along its own z axis, which its
  // rest turn points where the figure faces; its look-at gives up beyond 70
  // degrees from that axis and looks straight ahead.
  const Turn own = turnWith(false, false, false, 0.0f, 0.0f);
  const struct {
    const char* what;
    bool steered, on, target;
    float degrees, rise, yaw, pitch;
  } cases[] = {
      {"on, to the side", true, true, false, -40.0f, 0.0f, -40.0f, 0.0f},
      {"on, nearer the facing", true, true, false, -25.0f, 0.0f, -25.0f, 0.0f},
      {"on, beyond the yaw limit", true, true, false, -65.0f, 0.0f, -60.0f, 0.0f},
      {"on, beyond the look-at's reach: ahead", true, true, false, -80.0f, 0.0f, 0.0f, 0.0f},
      {"on, high above", true, true, false, -45.0f, 1000.0f, -45.0f, 30.0f},
      {"on, a little above", true, true, false, -45.0f, 200.0f, -45.0f, 11.3f},
      {"off, a target at the side", true, false, true, -40.0f, 0.0f, own.yaw, own.pitch},
      {"unsteered, a target at the side", false, false, true, -40.0f, 0.0f, -40.0f, 0.0f},
  };
  for (const auto& c : cases) {
    const Turn t = turnWith(c.steered, c.on, c.target, c.degrees, c.rise);
    EXPECT_NEAR(t.yaw, c.yaw, 2.0f) << c.what << " (the point at " << t.pointYaw << ")";
    EXPECT_NEAR(t.pitch, c.pitch, 2.0f) << c.what;
    EXPECT_LE(std::fabs(t.yaw), 60.01f) << c.what;
    EXPECT_LE(std::fabs(t.pitch), 30.01f) << c.what;
  }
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
  D3DXMatrixRotationZ(&pose, 1.0f);
  pose._41 = 10;
  pose._42 = 20;
  pose._43 = 30;
  std::memcpy(body.matrix, &pose, 64);
  SetRagdollBodiesForTest(0, {body});
  SetPersonRagdollActive(0, 2);
  blender.TakeRagdollPose();
  const AnimationBone* t = blender.Current()->GetBone(thigh);
  EXPECT_TRUE(t->driven);
  EXPECT_EQ(std::memcmp(&t->world, &pose, 64), 0);
  // The calf hangs on the driven thigh in its bind pose (identity).
  EXPECT_EQ(std::memcmp(&blender.Current()->GetBone(calf)->world, &pose, 64), 0);
  const float frame = blender.Current()->currentFrame;
  blender.Update();
  EXPECT_EQ(blender.Current()->currentFrame, frame) << "a ragdoll only republishes";
  EXPECT_EQ(std::memcmp(&blender.Front()->bones[size_t(thigh)].world, &pose, 64), 0);
}

TEST_F(BlenderTest, TracksAreSavedAndRestored) {
  BasicBlender blender(&owner);
  blender.Play(Entry("idle"));
  blender.Update();
  blender.Play(Entry("walk"));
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
  EXPECT_EQ(restored.Current()->speed, 1.0f) << "restored tracks play at speed 1 whatever their entry says";
  EXPECT_TRUE(restored.Current()->poseValid);

  BasicBlender broken(&owner);
  broken.SavedState(BasicBlender::kCurrent).clipName = "run";
  broken.Restore();
  EXPECT_EQ(broken.Current(), nullptr);
  EXPECT_EQ(broken.Front(), nullptr) << "an empty saved name restores nothing";
  EXPECT_NE(LogText().find("Missing animation ( run | guard )"), std::string::npos);
}
