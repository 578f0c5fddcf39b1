// The person model instance: creation with the person (bone buffers sized
// for the largest level of detail, 16-byte aligned, helper bones), release,
// the bone queries and bone scale of scripts, the burn emitters, the pose
// hand-over between threads, and skinning into the shared buffer.
#include <atomic>
#include <cstring>
#include <thread>

#include "../persons_models/ModelsFixture.h"
#include "physics/ragdolls/RagdollBodyPoses.h"
#include "base/files/FileSystem.h"
#include "effects/particles/WeaponEffectEmitters.h"
#include "effects/particles/EmitterInstances.h"
#include "persons/models/ModelSkinning.h"
#include "persons/PersonModelInstance.h"

namespace {
// X and z are non-zero, so a result that forgot to add the person's position would show in those
// two components.
const float kOrigin[3] = {10, 0, 20};

// The record is made first, in slot PersonCount, and CreatePerson then fills it. The tests count
// on slot order for the returned index: the first call gives 0, the second 1.
int Create(const char* model) {
  CreatePersonRecord(PersonCount);
  return CreatePerson(model, kOrigin, -1.0f, false, 0, false, true, 0, -1);
}

// The table entry is read without a check, so the slot must already hold a record. The instance
// itself may be null, which is why callers assert on it before using it.
PersonModelInstance* InstanceOf(int person) { return PersonTable[person]->ModelInstance; }
}  // namespace

TEST_F(ModelsTest, InstanceComesWithThePersonAndGoesWithIt) {
  // The box figure has 20 bones. Two more on the first lower level of detail make 22 there, so
  // sizing the buffers from the base model alone would give too few.
  mw::Mesh lod1 = mw::BoxFigure();
  lod1.bones.push_back(mw::Bone("extra1", "Bip01"));
  lod1.bones.push_back(mw::Bone("extra2", "Bip01"));
  WriteModel("models/guard.msh", mw::BoxFigure());
  WriteModel("models/guard_l1.msh", lod1);
  // Only differences from this count are compared, so blocks that were already allocated do not
  // matter. Two persons add 4, in keeping with two matrix arrays per instance.
  const int blocksBefore = AlignedBlockCount();
  ASSERT_EQ(Create("models/guard.msh"), 0);
  ASSERT_EQ(Create("models/guard.msh"), 1);
  ASSERT_EQ(PersonModelInstanceList.size(), 2u);
  PersonModelInstance* a = InstanceOf(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(PersonModelInstanceList[0], a) << "creation order";
  EXPECT_EQ(PersonModelInstanceList[1], InstanceOf(1));
  EXPECT_EQ(a->PersonIndex, 0);
  EXPECT_EQ(a->Person, PersonTable[0]);
  EXPECT_EQ(a->BaseModelIndex, PersonTable[0]->modelIndex);
  EXPECT_EQ(a->CurrentModel, GetModel(PersonTable[0]->modelIndex));
  EXPECT_EQ(a->MaxBones, 22) << "sized for the level of detail with the most bones";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a->SkinMatrices) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a->BoneMatrices) % 16, 0u);
  EXPECT_EQ(a->WeaponBone, 12);
  // A helper bone that was not found is -1. ScaledBone also starts at -1 and keeps that value
  // until SetPersonBoneScale finds the bone it is given.
  EXPECT_EQ(a->LeftWeaponBone, -1);
  EXPECT_EQ(a->DamageBone, -1);
  EXPECT_EQ(a->ScaledBone, -1);
  EXPECT_FLOAT_EQ(a->BoneScale[0], 1.0f);
  EXPECT_FLOAT_EQ(a->MuzzlePosition[1], kOrigin[1] + 150.0f);
  EXPECT_FLOAT_EQ(a->MuzzlePosition[0], kOrigin[0]);
  // Empty part slots hold -1 and not 0, because 0 is a valid model index.
  EXPECT_EQ(a->PartModels[31], -1);
  EXPECT_EQ(a->PartCandidates[63], -1);
  // A pose of the largest level of detail fits; one bone more does not.
  std::vector<float> pose(23 * 16, 1.0f);
  // The vector holds 23 matrices of 16 floats, so the refused call below has enough data too. It
  // fails only because 23 exceeds MaxBones, which is 22.
  EXPECT_TRUE(a->PublishPose(pose.data(), pose.data(), 22));
  EXPECT_FALSE(a->PublishPose(pose.data(), pose.data(), 23));
  EXPECT_EQ(AlignedBlockCount(), blocksBefore + 4);
  ReleaseAllPersons();
  EXPECT_TRUE(PersonModelInstanceList.empty());
  EXPECT_EQ(AlignedBlockCount(), blocksBefore);
}

// Each call fails at a later point than the one before: an index on either side of the table, an
// empty slot, then a record whose model index leads to no model. Only the last is looked for in
// the log, and none may leave an entry in the instance list.
TEST_F(ModelsTest, InstanceNeedsAPersonWithAModel) {
  EXPECT_EQ(CreatePersonModelInstance(-1), nullptr);
  EXPECT_EQ(CreatePersonModelInstance(kPersonTableSize), nullptr);
  EXPECT_EQ(CreatePersonModelInstance(7), nullptr) << "no record in the slot";
  CreatePersonRecord(0);
  PersonTable[0]->modelIndex = 5;  // no such model
  EXPECT_EQ(CreatePersonModelInstance(0), nullptr);
  EXPECT_TRUE(PersonModelInstanceList.empty());
  EXPECT_NE(LogText().find("person 0 has no model"), std::string::npos);
}

TEST_F(ModelsTest, BoneQueriesAndBoneScale) {
  WriteModel("models/guard.msh", mw::BoxFigure());
  ASSERT_EQ(Create("models/guard.msh"), 0);
  PersonModelInstance* in = InstanceOf(0);
  ASSERT_NE(in, nullptr);
  // Bone 5 ("Bip01 Head"): a quarter turn about Y at (100, 160, 200), the
  // person's position already in it.
  std::vector<float> bones(20 * 16, 0.0f);
  // Rows are the images of the axes, for row vectors: x goes to -z and z to x. The move sits in
  // elements 12 to 14.
  const float head[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 100, 160, 200, 1};
  std::memcpy(&bones[5 * 16], head, sizeof head);
  // Only bone 5 is filled in, the other 19 matrices stay zero. One buffer serves as both arrays
  // because the queries here need no difference between them.
  ASSERT_TRUE(in->PublishPose(bones.data(), bones.data(), 20));
  EXPECT_EQ(in->PoseReady, 1);

  float m[16];
  // The lower-case name must find "Bip01 Head": bone names are compared without regard to case.
  in->GetBoneMatrix("bip01 head", m);
  EXPECT_EQ(std::memcmp(m, head, sizeof m), 0) << "the entry as published, position not added again";
  in->GetBoneMatrix("no such bone", m);
  // An unknown bone gives the identity matrix. Indices 0, 5, 10 and 15, the multiples of 5, are
  // its diagonal.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f);

  struct Query {
    int person;
    const char* bone;
    int result;
    float pos[3];
    float dir[3];  // of (1, 2, 3)
  };
  // For the head, (1, 2, 3) turns into 1 * (0, 0, -1) + 2 * (0, 1, 0) + 3 * (1, 0, 0) = (3, 2,
  // -1), with no translation added to a direction. A missing bone still returns 0 and acts as the
  // identity, so the position is zero and the direction unchanged. Without a person the result is
  // -1.
  const Query queries[] = {{0, "Bip01 Head", 0, {100, 160, 200}, {3, 2, -1}},
                           {0, "missing", 0, {0, 0, 0}, {1, 2, 3}},
                           {1, "Bip01 Head", -1, {9, 9, 9}, {9, 9, 9}},
                           {-1, "Bip01 Head", -1, {9, 9, 9}, {9, 9, 9}}};
  for (const Query& q : queries) {
    SCOPED_TRACE(std::string(q.bone) + " of person " + std::to_string(q.person));
    // The nines are a marker: a query that returns -1 must leave both outputs as they were.
    float pos[3] = {9, 9, 9}, dir[3] = {9, 9, 9};
    const float v[3] = {1, 2, 3};
    EXPECT_EQ(GetPersonBonePos(q.person, q.bone, pos), q.result);
    EXPECT_EQ(GetPersonBoneDir(q.person, q.bone, v, dir), q.result);
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(pos[k], q.pos[k]);
      EXPECT_FLOAT_EQ(dir[k], q.dir[k]);
    }
  }

  const float scale[3] = {2, 2, 2}, maxS[3] = {3, 3, 3}, minS[3] = {0.5f, 0.5f, 0.5f};
  EXPECT_EQ(SetPersonBoneScale(0, "nothing", 0, scale, maxS, minS, 0.1f), -1);
  EXPECT_EQ(in->ScaledBone, -1);
  EXPECT_EQ(SetPersonBoneScale(0, "Bip01 Head", 0, scale, maxS, minS, 0.1f), 5);
  EXPECT_EQ(in->ScaledBone, 5);
  EXPECT_FLOAT_EQ(in->BoneScale[1], 2.0f) << "mode 0 scales at once";
  EXPECT_FLOAT_EQ(in->BoneScaleMax[1], 0.0f) << "and leaves the bounds";
  // Sevens differ from the 2 set by the mode 0 call, so a write to BoneScale in mode 2 would show.
  const float other[3] = {7, 7, 7};
  EXPECT_EQ(SetPersonBoneScale(0, "Bip01 Neck", 2, other, maxS, minS, 0.0f), 4);
  EXPECT_FLOAT_EQ(in->BoneScale[1], 2.0f) << "other modes leave the scale to the animation";
  EXPECT_FLOAT_EQ(in->BoneScaleMax[1], 3.0f);
  EXPECT_FLOAT_EQ(in->BoneScaleMin[1], 0.5f);
  EXPECT_EQ(in->BoneScaleMode, 2);
  EXPECT_EQ(SetPersonBoneScale(3, "Bip01 Head", 0, scale, maxS, minS, 0.1f), -1) << "no such person";
}

TEST_F(ModelsTest, BurnEmittersFollowTheCorpseInTheirWindow) {
  WriteModel("models/guard.msh", mw::BoxFigure());
  ASSERT_EQ(Create("models/guard.msh"), 0);
  PersonModelInstance* in = InstanceOf(0);
  // Elements 12 to 14 are the body's position. The z of 33 is what the emitters are recognised by
  // after they have been moved.
  RagdollBodyPose body;
  body.bone = 2;
  body.matrix[12] = 11;
  body.matrix[13] = 22;
  body.matrix[14] = 33;
  RagdollBodyPose unbound;  // not bound to a bone: skipped
  SetRagdollBodiesForTest(0, {body, unbound, body});
  // The five burn emitters as instances 40 to 44 with (live, maximum) particles.
  struct Burn {
    int32_t index;
    uint32_t live, maximum;
  };
  // Rebuilds the emitter state from nothing. Entries not listed stay -1, and a negative index is
  // stored in BurnEmitters without an emitter behind it. A list may have at most five entries,
  // since k is not checked against the array.
  auto setBurn = [](std::initializer_list<Burn> burns) {
    ClearEmitterInstanceTable();
    for (int32_t& b : BurnEmitters) b = -1;
    int k = 0;
    for (const Burn& b : burns) {
      BurnEmitters[k++] = b.index;
      if (b.index < 0) continue;
      auto e = std::make_unique<EmitterInstance>();
      e->liveCount = b.live;
      e->maxParticles = b.maximum;
      e->alwaysOn = 1;
      EmitterInstanceTable[b.index] = std::move(e);
      EmitterCount = std::max<uint32_t>(EmitterCount, uint32_t(b.index) + 1);
    }
  };
  // Restarted emitters: moved to the body, on and shown, the hold flag back.
  auto restarted = [](int32_t index) {
    const EmitterInstance* e = GetEmitterInstance(index);
    return e && e->isOn && e->ownerShows && e->alwaysOn && e->position.z == 33.0f;
  };
  setBurn({{40, 5, 5}, {41, 1, 5}, {42, 0, 5}, {43, 0, 5}, {44, 0, 5}});
  struct Case {
    float burn;
    bool restarts;
  };
  // The window runs from -1.75 to -0.75 with both ends included. Both limits are exact in binary
  // floating point, so the edge cases test the comparison and not rounding.
  const Case cases[] = {{-0.75f, true}, {-1.75f, true}, {-1.0f, true}, {-0.7f, false}, {-1.8f, false}};
  for (const Case& c : cases) {
    // The emitters are set up again for each value because a restart changes their flags and
    // position, which would carry over into the next case.
    setBurn({{40, 5, 5}, {41, 1, 5}, {42, 0, 5}, {43, 0, 5}, {44, 0, 5}});
    in->BurnValue = c.burn;
    in->PlaceBurnEmitters();
    EXPECT_EQ(restarted(41), c.restarts) << "burn value " << c.burn << ": the first emitter that is not full";
    EXPECT_FALSE(restarted(40)) << "burn value " << c.burn;
    EXPECT_FALSE(restarted(42)) << "burn value " << c.burn;
  }
  // All full: the last; no first emitter or no bodies: nothing.
  setBurn({{40, 5, 5}, {41, 5, 5}, {42, 5, 5}, {43, 5, 5}, {44, 5, 5}});
  in->BurnValue = -1;
  in->PlaceBurnEmitters();
  EXPECT_TRUE(restarted(44));
  EXPECT_FALSE(restarted(43));
  EXPECT_FALSE(restarted(40));
  // Emitter 41 has room, yet nothing may start: a first entry of -1 stops the whole placement.
  setBurn({{-1, 0, 5}, {41, 0, 5}});
  in->PlaceBurnEmitters();
  EXPECT_FALSE(restarted(41));
  // Emitter 40 has room and the burn value is still -1, inside the window, so the empty body list
  // is the only thing left that can prevent a restart.
  setBurn({{40, 0, 5}});
  SetRagdollBodiesForTest(0, {});
  in->PlaceBurnEmitters();
  EXPECT_FALSE(restarted(40));
  // The emitter table and BurnEmitters are global, so they are emptied here for the tests that
  // follow.
  setBurn({});
}

// The worker publishes whole poses while the frame copies them: every copy
// is one pose (run under ThreadSanitizer by the sanitizer build).
TEST_F(ModelsTest, PosesCrossThreadsWhole) {
  WriteModel("models/guard.msh", mw::BoxFigure());
  ASSERT_EQ(Create("models/guard.msh"), 0);
  PersonModelInstance* in = InstanceOf(0);
  const int bones = in->MaxBones;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    std::vector<float> pose(size_t(bones) * 16);
    for (int step = 1; step <= 2000; ++step) {
      // Every float of a pose has the step number as its value, so a copy mixed from two poses
      // shows as unequal elements.
      std::fill(pose.begin(), pose.end(), float(step));
      in->PublishPose(pose.data(), pose.data(), bones);
    }
    done = true;
  });
  std::vector<float> b(size_t(bones) * 16), s(size_t(bones) * 16);
  int torn = 0;
  // Both arrays are compared with b[0], so bone and skin matrices must come from the same publish.
  // Copies made before the first publish are checked as well and must also be uniform.
  while (!done) {
    ASSERT_TRUE(in->CopyPose(b.data(), s.data(), bones));
    for (size_t i = 1; i < b.size(); ++i)
      if (b[i] != b[0] || s[i] != b[0]) ++torn;
  }
  // The worker uses in, bones and done by reference, so it has to end before they go out of scope.
  worker.join();
  EXPECT_EQ(torn, 0);
}

// The placed map models skin into the shared buffer with the model's pose.
TEST_F(ModelsTest, SkinningIntoTheSharedBuffer) {
  WriteModel("models/guard.msh", mw::BoxFigure());
  const int model = GetOrLoadModel("models/guard.msh", 0);
  ASSERT_GE(model, 0);
  ModelRecord* m = GetModel(model);
  EXPECT_FALSE(SkinModelVertices(model)) << "no pose yet";
  ModelAnimState s;
  ModelPoseInput pose;
  pose.current = pose.target = &s;
  ASSERT_TRUE(ComputeModelBonePose(m, pose));
  ASSERT_NE(SoftwareSkinBuffer, nullptr);
  EXPECT_TRUE(SkinModelVertices(model));
  std::vector<float> want(size_t(m->VertexCount) * 8, 0.0f);
  // The expected vertices come from the plain routine, fed with the skin matrices that
  // ComputeModelBonePose left in the record. This checks the path into the buffer, not the
  // arithmetic.
  SkinVerticesPlain(m, want.data(), m->Pose.SkinMatrixArray.data(), false);
  void* data = nullptr;
  // One vertex takes 8 floats, or 32 bytes. The comparison leaves out components 3 and 7, the
  // fourth of the position and of the normal.
  ASSERT_EQ(SoftwareSkinBuffer->Lock(0, m->VertexCount * 32, &data, 0), D3D_OK);
  const float* got = static_cast<const float*>(data);
  for (size_t v = 0; v < m->VertexCount; ++v)
    for (int k : {0, 1, 2, 4, 5, 6}) ASSERT_FLOAT_EQ(got[v * 8 + k], want[v * 8 + k]) << "vertex " << v;
  SoftwareSkinBuffer->Unlock();
  const int crate = GetOrLoadModel("models/crate.msh", 0);
  EXPECT_FALSE(SkinModelVertices(crate)) << "a missing model";
  // Done last because the buffer is shared: with it gone, even a model that has a pose is refused.
  ReleaseSoftwareSkinBuffer();
  EXPECT_FALSE(SkinModelVertices(model)) << "no shared buffer";
}
