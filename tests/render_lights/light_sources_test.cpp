#include "EmtWriter.h"
#include "GameDir.h"
#include "effects/particles/EmitterInstances.h"
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "LightsFixture.h"
#include "app/ServiceBindings.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"
#include "effects/particles/EmitterInstances.h"
#include "scene/lights/ScriptLights.h"
#include "BlankVoices.h"
#include "sound/VoiceTable.h"
#include "world/NakModel.h"
#include "scene/visibility/Visibility.h"
#include "scene/shadows/SunShadowSplits.h"
#include "scene/shadows/ShadowLights.h"

namespace {
const float kOrigin[3] = {0, 0, 0};
}

TEST_F(LightsTest, DynamicQueueRefusesSmallRadii) {
  struct Case {
    float radius;
    int32_t expected;
  };
  const Case cases[] = {{1.0f, -1}, {-5.0f, -1}, {0.0f, -1}, {1.01f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    QueuedLightCount = 0;
    EXPECT_EQ(AddDynamicLight(kOrigin, c.radius, 0xFFFFFF, 0, 0, 0, 0, nullptr, -1, 0), c.expected);
    EXPECT_EQ(QueuedLightCount, c.expected + 1);
  }
  DynamicLightCount = 0;
  AddDynamicLightNow(kOrigin, 1.0f, 0xFFFFFF, 0);
  EXPECT_EQ(DynamicLightCount, 0);
  AddDynamicLightNow(kOrigin, 2.0f, 0xFFFFFF, 3);
  EXPECT_EQ(DynamicLightCount, 1);
  EXPECT_EQ(DynamicLights[0].Kind, 0);
  EXPECT_EQ(DynamicLights[0].Owner, -1);
  EXPECT_EQ(DynamicLights[0].Tag, 3);
  EXPECT_FLOAT_EQ(DynamicLights[0].RadiusSq, 4.0f);
}

// A light queued in frame n is lit in frame n + 1 only.
TEST_F(LightsTest, DynamicFrameSwap) {
  const float dir[3] = {0, 0, 1};
  ASSERT_EQ(AddDynamicLight(kOrigin, 50, 0x123456, 2, 1, 0.5f, 0.25f, dir, 7, 0.75f), 0);
  EXPECT_EQ(LastQueuedLight, 0);
  EXPECT_EQ(DynamicLightCount, 0);
  StartDynamicLightFrame();  // frame n + 1
  ASSERT_EQ(DynamicLightCount, 1);
  EXPECT_EQ(QueuedLightCount, 0);
  const DynamicLight& d = DynamicLights[0];
  EXPECT_EQ(d.Colour, 0x123456u);
  EXPECT_FLOAT_EQ(d.RadiusSq, 2500.0f);
  EXPECT_EQ(d.Kind, 1);
  EXPECT_FLOAT_EQ(d.Direction[2], 1.0f);
  EXPECT_FLOAT_EQ(d.ConeA, 0.25f);
  EXPECT_FLOAT_EQ(d.ConeB, 0.5f);
  EXPECT_EQ(d.Tag, 2);
  EXPECT_EQ(d.Owner, 7);
  EXPECT_FLOAT_EQ(d.Fade, 0.75f);
  StartDynamicLightFrame();  // frame n + 2: nothing queued
  EXPECT_EQ(DynamicLightCount, 0);

  // Without a direction the slot keeps the one it held.
  ASSERT_EQ(AddDynamicLight(kOrigin, 50, 0, 0, 1, 0, 0, nullptr, -1, 0), 0);
  EXPECT_FLOAT_EQ(QueuedDynamicLights[0].Direction[2], 1.0f);

  // Visibility of the current lights is set for the frame.
  StartDynamicLightFrame();
  DynamicLights[0].Visible = 0;
  PrepareDynamicLights();
  EXPECT_EQ(DynamicLights[0].Visible, 1);
}

// Both arrays hold 256 lights: the 257th is refused, not written past the end.
TEST_F(LightsTest, DynamicQueueCapacity) {
  for (int i = 0; i < kDynamicLightCapacity; ++i)
    ASSERT_EQ(AddDynamicLight(kOrigin, 10, uint32_t(i), 0, 0, 0, 0, nullptr, -1, 0), i);
  EXPECT_EQ(AddDynamicLight(kOrigin, 10, 0xFFFF, 0, 0, 0, 0, nullptr, -1, 0), -1);
  EXPECT_EQ(QueuedLightCount, kDynamicLightCapacity);
  StartDynamicLightFrame();
  EXPECT_EQ(DynamicLightCount, kDynamicLightCapacity);
  EXPECT_EQ(DynamicLights[255].Colour, 255u);
  AddDynamicLightNow(kOrigin, 10, 0xFFFF, 0);
  EXPECT_EQ(DynamicLightCount, kDynamicLightCapacity);
}

TEST_F(LightsTest, ScriptLights) {
  PassState.shaderLighting = 0;
  LightDesc d;
  d.type = 1;
  d.a = 255;
  d.r = 255.9f;
  d.g = 128;
  d.b = 0;
  d.atten_start = 100;
  d.atten_end = 400;
  d.fov = 90;
  d.shadows = 1;
  d.specular = 1;
  d.dinamic = 0;
  const float pos[3] = {1, 2, 3};
  const float rot[3] = {0, 0, 0};
  ASSERT_EQ(AddScriptWorldLight(d, pos, rot), 0);
  WorldLight& l = *WorldLightList()[0];
  EXPECT_EQ(l.Enabled, 1);
  EXPECT_EQ(l.LightKind, 2);
  EXPECT_EQ(l.EffectKind, -1);  // "dinamic" 0: steady
  EXPECT_NEAR(l.CosOuter, 0.70710678f, 1e-5f);
  EXPECT_FLOAT_EQ(l.RangeSq, 160000.0f);
  EXPECT_FLOAT_EQ(l.InitialAttenEnd, 400.0f);
  EXPECT_FLOAT_EQ(l.BaseColour[0], 1.0f);
  EXPECT_FLOAT_EQ(l.BaseColour[1], 128 / 255.0f);
  EXPECT_FLOAT_EQ(l.CurrentColour[1], 128 / 255.0f);
  EXPECT_EQ(l.EffectLevel, 255);
  EXPECT_NEAR(l.Direction[1], 1.0f, 1e-6f);  // (0, 1, 0) unrotated
  // Shader lighting off: no shadow lights exist, none is made for the light.
  EXPECT_TRUE(ShadowLights.empty());

  // A yaw of 0 and a pitch of 90 degrees turns (0, 1, 0) to (0, 0, 1).
  d.dinamic = 2;
  const float pitched[3] = {1.5707964f, 0, 0};
  ASSERT_EQ(AddScriptWorldLight(d, pos, pitched), 1);
  EXPECT_EQ(WorldLightList()[1]->EffectKind, 1);
  EXPECT_NEAR(WorldLightList()[1]->Direction[2], 1.0f, 1e-5f);

  const float moved[3] = {0, 10, 0};
  SetScriptLightPosition(0, moved);
  EXPECT_FLOAT_EQ(l.Position[1], 10.0f);
  const float target[3] = {0, 0, 0};
  SetLightDirection(0, target);
  EXPECT_FLOAT_EQ(l.Direction[1], 1.0f);  // from the target to the light
  SetLightDirection(0, moved);            // target at the light: a zero vector
  EXPECT_FLOAT_EQ(l.Direction[0] * l.Direction[0] + l.Direction[1] * l.Direction[1], 0.0f);
  SetWorldLightEffect(0, 4);
  EXPECT_EQ(l.EffectKind, 4);
  SetWorldLightEffect(0, -1);
  EXPECT_EQ(l.EffectKind, -1);
  DisableScriptLight(0);
  EXPECT_EQ(l.Enabled, 0);
  // Indices outside the list are ignored.
  SetScriptLightPosition(9, moved);
  SetLightDirection(-1, target);
  DisableScriptLight(2);
  EXPECT_EQ(WorldLightList().size(), 2u);
}

// Shadow records are added only where the shadow list parallels the lights.
TEST_F(LightsTest, ScriptLightShadowRecords) {
  LightDesc d;
  d.atten_end = 100;
  const float pos[3] = {5, 6, 7}, rot[3] = {0, 0, 0};
  PassState.shaderLighting = 1;
  AddLight(0, 0, 0, 0, 1, 2);
  ShadowLights.resize(1);
  ASSERT_EQ(AddScriptWorldLight(d, pos, rot), 1);
  ASSERT_EQ(ShadowLights.size(), 2u);
  EXPECT_EQ(ShadowLights[1].FaceCount(), 6);  // a point light's record
  // Out of step (or shader lighting off): no record at a wrong index.
  ShadowLights.clear();
  ASSERT_EQ(AddScriptWorldLight(d, pos, rot), 2);
  EXPECT_TRUE(ShadowLights.empty());
  PassState.shaderLighting = 0;
  ShadowLights.resize(3);
  ASSERT_EQ(AddScriptWorldLight(d, pos, rot), 3);
  EXPECT_EQ(ShadowLights.size(), 3u);
}

TEST_F(LightsTest, ObjectLamps) {
  NakModels.rows.assign(3, NakModel{});
  NakModels.count = 3;
  for (NakModel& o : NakModels.rows) {
    o.active = o.modelReady = o.visible = 1;
    o.lightLinked = 1;
    o.lightNear = 10;
    o.lightFar = 300;
    o.lightCone = 90;
    o.lightColour[0] = 255;  // blue
    o.lightGroup = 1;        // effect 0
  }
  NakModels.rows[0].position[0] = 100;
  NakModels.rows[0].lightOffset[1] = 50;
  NakModels.rows[0].placeYaw = 1.5707964f;
  NakModels.rows[0].lightOffset[0] = 10;  // turned by the yaw onto -z
  NakModels.rows[1].destroyed = 1;        // no lamp
  NakModels.rows[2].lightGroup = 9;       // effect 8: off
  NakModels.rows[2].lightSpot = 1;
  AddLight(0, 0, 0, 0, 1, 2);  // a map light first
  CreateObjectLights();
  ASSERT_EQ(WorldLightList().size(), 3u);
  EXPECT_EQ(NakModels.rows[0].linkedLight, 1);
  EXPECT_EQ(NakModels.rows[2].linkedLight, 2);
  const WorldLight& a = *WorldLightList()[1];
  EXPECT_EQ(a.OwnerObject, 0);
  EXPECT_EQ(a.EffectKind, 0);
  EXPECT_FLOAT_EQ(a.EffectSpeed, 0.05f);
  EXPECT_EQ(a.LightKind, 0);
  EXPECT_NEAR(a.Position[0], 100.0f, 1e-3f);
  EXPECT_NEAR(a.Position[1], 50.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(a.Position[2]), 10.0f, 1e-3f);
  EXPECT_EQ(a.ShadowMode, 1);
  EXPECT_EQ(a.Specular, 1);
  EXPECT_FLOAT_EQ(a.BaseColour[2], 1.0f);
  EXPECT_FLOAT_EQ(a.BaseColour[0], 0.0f);
  EXPECT_NEAR(a.CosOuter, 0.70710678f, 1e-5f);
  EXPECT_EQ(a.EffectLevel, 255);
  const WorldLight& off = *WorldLightList()[2];
  EXPECT_EQ(off.EffectKind, 8);
  EXPECT_EQ(off.EffectLevel, 0);
  EXPECT_EQ(off.LightKind, 2);
  WorldLight stepped = off;
  StepWorldLightEffect(stepped, 1.0f);
  EXPECT_EQ(stepped.Intensity, 0u);  // stays dark
  NakModels.rows.clear();
  NakModels.count = 0;
}

namespace {

// A person at slot 0 whose bone 1 is a translation by (100, 0, 0) and a
// quarter turn about z.
struct PosedPerson {
  PosedPerson() {
    record = new PersonRecord();
    record->inUse = record->sceneByte164 = 1;  // in use and drawn
    instance = new PersonModelInstance(0);
    bones = static_cast<float*>(std::aligned_alloc(16, 2 * 16 * sizeof(float)));
    std::memset(bones, 0, 2 * 16 * sizeof(float));
    const float bone1[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 100, 0, 0, 1};
    for (int i = 0; i < 4; ++i) bones[i * 5] = 1;
    std::memcpy(bones + 16, bone1, sizeof(bone1));
    instance->BoneMatrices = bones;
    instance->MaxBones = 2;
    record->ModelInstance = instance;
    PersonTable[0] = record;
  }
  ~PosedPerson() {
    PersonTable[0] = nullptr;
    instance->BoneMatrices = nullptr;
    delete instance;
    std::free(bones);
    delete record;
  }
  PersonRecord* record;
  PersonModelInstance* instance;
  float* bones;
};

}  // namespace

// Unbound, the light frame has no attachments and counts every light in view.
TEST_F(LightsTest, LightFrameWithoutTheSceneStepsStillSwapsTheQueue) {
  PosedPerson person;
  const float dir[3] = {1, 0, 0}, offset[3] = {10, 0, 0}, none[3] = {0, 0, 0};
  ASSERT_EQ(AttachLight(0, 1, 1, 200, 60, dir, offset, 0x00FF8000u, none, 4), 0);
  SetDynamicLightSteps(DynamicLightSteps{});
  const float far[3] = {1e7f, 0, 0};
  AddDynamicLight(far, 10.0f, 0x00FFFFFFu, 0, 0, 0, 0, nullptr, -1, 0);
  StartDynamicLightFrame();
  StartDynamicLightFrame();
  const int32_t count = DynamicLightCount;
  AddDynamicLight(far, 10.0f, 0x00FFFFFFu, 0, 0, 0, 0, nullptr, -1, 0);
  StartDynamicLightFrame();
  DynamicLights[0].Visible = 0;
  PrepareDynamicLights();
  const int32_t visible = DynamicLights[0].Visible;
  BindSubsystemHooks();
  EXPECT_EQ(count, 0) << "the attached light is not queued";
  EXPECT_EQ(DynamicLightCount, 1);
  EXPECT_EQ(visible, 1);
  StartDynamicLightFrame();
  StartDynamicLightFrame();
  EXPECT_EQ(DynamicLightCount, 1) << "bound again, the attached light is queued";
}

TEST_F(LightsTest, AttachedLightFollowsItsBone) {
  PosedPerson person;
  const float dir[3] = {1, 0, 0}, offset[3] = {10, 0, 0}, none[3] = {0, 0, 0};
  ASSERT_EQ(AttachLight(0, 1, 1, 200, 60, dir, offset, 0x00FF8000u, none, 4), 0);
  StartDynamicLightFrame();  // queues the attachment's light for the next frame
  StartDynamicLightFrame();
  ASSERT_EQ(DynamicLightCount, 1);
  const DynamicLight& d = DynamicLights[0];
  EXPECT_NEAR(d.Position[0], 100.0f, 1e-4f);  // (10, 0, 0) turned to (0, 10, 0), moved by 100
  EXPECT_NEAR(d.Position[1], 10.0f, 1e-4f);
  EXPECT_NEAR(d.Direction[1], 1.0f, 1e-5f);
  EXPECT_EQ(d.Colour, 0x00FF8000u);  // kind 4: full colour
  EXPECT_EQ(d.Kind, 1);
  EXPECT_NEAR(d.ConeB, 30.0f * 3.14159265f / 180.0f, 1e-6f);
  EXPECT_EQ(d.Owner, -1);

  // The bone moves: the light follows it.
  person.bones[16 + 13] = 40;
  StartDynamicLightFrame();
  StartDynamicLightFrame();
  EXPECT_NEAR(DynamicLights[0].Position[1], 50.0f, 1e-4f);

  // Kind 8 is queued dark; switched off, nothing is queued.
  AttachedLights[0]->EffectKind = 8;
  StartDynamicLightFrame();
  StartDynamicLightFrame();
  EXPECT_EQ(DynamicLights[0].Colour, 0u);
  SetAttachedLightsEnabled(0, 1, false);
  StartDynamicLightFrame();
  StartDynamicLightFrame();
  EXPECT_EQ(DynamicLightCount, 0);

  // A hidden owner switches its lights off; showing it again does not.
  SetAttachedLightsEnabled(0, 1, true);
  person.record->inUse = 0;
  UpdateAttachments(1.0f);
  EXPECT_EQ(AttachedLights[0]->Enabled, 0);
  person.record->inUse = 1;
  UpdateAttachments(1.0f);
  EXPECT_EQ(AttachedLights[0]->Enabled, 0);
}

TEST_F(LightsTest, AttachedFlickerAndJitter) {
  PosedPerson person;
  const float dir[3] = {1, 0, 0}, offset[3] = {0, 0, 0}, jitter[3] = {5, 5, 5};
  AttachLight(0, 0, 0, 200, 0, dir, offset, 0x00FFFFFFu, jitter, 0);
  AttachedLight& a = *AttachedLights[0];
  for (int frame = 0; frame < 40; ++frame) {
    QueuedLightCount = 0;
    UpdateAttachments(1.0f);
    ASSERT_EQ(QueuedLightCount, 1);
    const DynamicLight& q = QueuedDynamicLights[0];
    for (int i = 0; i < 3; ++i) EXPECT_LE(std::fabs(q.Position[i]), 5.0f);
    EXPECT_EQ(q.Colour & 0xFF, (q.Colour >> 16) & 0xFF);  // one level for all channels
    if (frame > 20) {
      EXPECT_GE(a.EffectTo, 153.0f);
      EXPECT_LE(a.EffectTo, 255.0f);
    }
  }
  // The jitter offset is the same on all three axes.
  const DynamicLight& q = QueuedDynamicLights[0];
  EXPECT_FLOAT_EQ(q.Position[0], q.Position[1]);
}

TEST_F(LightsTest, AttachedEmittersAndSounds) {
  PosedPerson person;
  testfiles::GameDir dir;
  ASSERT_TRUE(dir.Write("emitters/sparks.emt", emtwriter::PlainEmitter("", 4).File()));
  ClearEmitterInstanceTable();
  const float offset[3] = {10, 0, 0};
  EXPECT_EQ(AttachEmitter(0, 1, "", offset), -1);  // cannot load
  EXPECT_TRUE(AttachedEmitters.empty());
  ASSERT_EQ(AttachEmitter(0, 1, "emitters/sparks.emt", offset), 0);
  EmitterInstance* e = GetEmitterInstance(AttachedEmitters[0]->EmitterInstance);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->ownerDriven, 1);
  UpdateAttachments(1.0f);
  EXPECT_NEAR(e->position.x, 100.0f, 1e-4f);
  EXPECT_NEAR(e->position.y, 10.0f, 1e-4f);
  EXPECT_EQ(e->isOn, 1);
  EXPECT_EQ(e->ownerShows, 1);
  SetAttachedEmittersEnabled(0, 1, false);
  UpdateAttachments(1.0f);
  EXPECT_EQ(e->ownerShows, 0) << "paused: not drawn";
  const float emitterX = e->position.x;  // the bone's place plus the offset
  ClearEmitterInstanceTable();

  // A sound on the bone plays where the bone is; stopped when switched off.
  MakeBlankVoices(3);
  auto s = std::make_unique<AttachedSound>();
  s->OwnerPerson = 0;
  s->Bone = 1;
  s->Voice = 2;
  AttachedSounds.push_back(std::move(s));
  UpdateAttachments(1.0f);
  EXPECT_EQ(VoiceAt(2).Active, 1);
  const float bonePosition[3] = {VoiceAt(2).Position[0], VoiceAt(2).Position[1], VoiceAt(2).Position[2]};
  EXPECT_NEAR(bonePosition[0], emitterX, 50.0f) << "at the bone";
  SetAttachedSoundsEnabled(0, 1, false);
  UpdateAttachments(1.0f);
  EXPECT_EQ(VoiceAt(2).Active, 0);
  EXPECT_EQ(VoiceAt(2).Playing, 0);
  ClearAttachments();
  EXPECT_TRUE(AttachedSounds.empty() && AttachedEmitters.empty() && AttachedLights.empty());
  FreeAllSounds();
}

// The game worker queues lights, attaches lights and asks for the light at
// points while the main thread steps the effects, updates the attachments and
// swaps the queue.
TEST_F(LightsTest, WorkerAndMainThreadShareTheLights) {
  for (int i = 0; i < 8; ++i) AddLight(0, float(i * 10), 0, 0, 50, 300).EffectKind = int8_t(i % 3);
  std::atomic<bool> stop{false};
  std::atomic<int> queued{0};
  std::thread worker([&] {
    const float p[3] = {5, 0, 0};
    while (!stop.load()) {
      if (AddDynamicLight(p, 100, 0xFFFFFF, 0, 0, 0, 0, nullptr, -1, 0) >= 0) queued++;
      LightColorAt(p, 0, 0, false, false);
      LightLevelAt(p, 0);
      const float pos[3] = {1, 2, 3};
      if (queued % 64 == 0) SetScriptLightPosition(int32_t(queued % 8), pos);
      const float none[3] = {0, 0, 0};
      if (queued % 16 == 0) AttachLight(0, 0, 0, 100, 0, none, none, 0xFFFFFF, none, 4);
      SetAttachedLightsEnabled(0, 0, true);  // the frame switches them off: no owner
    }
  });
  for (int frame = 0; frame < 300 || (queued.load() < 2000 && frame < 1000000); ++frame) {
    StartDynamicLightFrame();
    PrepareDynamicLights();
    UpdateLightEffects(LevelMaps[0], 1.0f);
    AddDynamicLightNow(kOrigin, 20, 0xFF, 0);
  }
  stop = true;
  worker.join();
  EXPECT_GT(queued.load(), 0);
  EXPECT_LE(DynamicLightCount, kDynamicLightCapacity);
}
