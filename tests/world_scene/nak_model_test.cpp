// Level objects: row preparation, levels of detail, distance culling, trigger
// links, damage, burning, the animation step, the per-frame update, colliders
// and drawing.
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "SceneTestSupport.h"
#include "core/DebugQueues.h"
#include "effects/particles/FireTable.h"
#include "device/FrameClock.h"
#include "world/WorldLights.h"
#include "device/CameraState.h"
#include "scene/WorldDraw.h"
#include "world/FloorProbe.h"
#include "app/LevelLoad.h"
#include "world/LevelTrigger.h"
#include "world/TriggerActions.h"
#include "effects/VisualEffects.h"

namespace {

// Checks level objects from the scene file to the draw calls. A test registers models by name,
// loads rows that refer to them, then calls the update, damage, collider or draw functions and
// reads the global tables they change. Models must be registered before the load, which looks them
// up and fills the row from them. Clock, frame factor, camera and console switches are globals as
// well, so a test sets those its numbers depend on. Rows hold angles in radians while records hold
// degrees, and kDeg converts between them.
constexpr float kDeg = 0.017453292f;

// Animation 0 covers frames 10 to 20 at speed 2 and loops back to 12. Animation 1 has loopFrame
// -1, so at its end it hands over to its followUp, animation 0, which then begins at frame 10.
ModelRecord AnimatedModel() {
  ModelRecord m;
  m.boneNames = {"root", "lid"};
  ModelAnimation idle;
  idle.present = true;
  idle.start = 10;
  idle.end = 20;
  idle.loopFrame = 12;
  idle.speed = 2.0f;
  ModelAnimation open;
  open.present = true;
  open.start = 30;
  open.end = 31;
  open.loopFrame = -1;
  open.followUp = 0;
  m.animations = {idle, open};
  m.defaultAnimation = 0;
  return m;
}

// A model with one collision box centred at height y, half size (hx, hy, hz).
ModelRecord BoxedModel(float y, float hx, float hy, float hz) {
  ModelRecord m;
  ModelBoxRecord box;
  // Only y is set; the collider test relies on the box being centred on the object in x and z.
  box.centre[1] = y;
  box.halfSize[0] = hx;
  box.halfSize[1] = hy;
  box.halfSize[2] = hz;
  m.boxes = {box};
  return m;
}

class NakModelTest : public SceneTest {
 protected:
  // Loads the level objects through the scene file.
  void Load(const std::vector<sw::Record>& rows) {
    sw::SceneFile scene;
    scene.nakModels = rows;
    // A failed ASSERT_TRUE leaves just this helper, so the test body still goes on; the log text
    // is printed to show why the read failed.
    ASSERT_TRUE(Read(scene.Write())) << LogText();
  }
  // The reference points into NakModels.rows, and a further Load replaces the rows, so fetch it
  // again after loading.
  NakModel& Row(int i) { return NakModels.rows[i]; }
};

TEST_F(NakModelTest, RowPreparation) {
  ModelRecord m = AnimatedModel();
  // With 0 here the row's own 250 counts. ModelHitPointsAndBurningMaterial covers the other
  // choice, where the model's 40 wins.
  m.hitPoints = 0.0f;
  m.materials.resize(2);
  m.materials[1].scrollSpeedU = 0.5f;
  m.materials[1].scrollSpeedV = -0.25f;
  m.bumpMapping = 1;
  m.latePass = 1;
  RegisterSceneModel("models/crate.msh", m);
  sw::Record r = sw::MakeNakModel("models/crate.msh", 10, 20, 30);
  r.Vec3(12, 5, -5, 5).Vec3(24, -5, 5, -5);  // box corners out of order
  // The first number of a call is a byte offset in the record. Angles are written in degrees: the
  // 90 at offset 392 must come out as about 1.5708 in placePitch.
  r.F32(392, 90).F32(396, 45).F32(400, 30).Vec3(416, 1, 2, 3).Vec3(1996, 180, 90, 0).Vec3(1984, 10, 20, 30);
  // The leg speeds are floats from offset 1352 on, so 1352 + 28 is the eighth, legSpeeds[7]. With
  // 1 at offset 1200 they are divided by 1000, which turns 1000 and 500 into 1.0 and 0.5.
  r.I32(1448, 250).I32(1924, 0).I32(1176, 1).U8(1200, 1).F32(1352, 1000).F32(1352 + 28, 500);
  r.Text(1512, "sounds/door1.wav", 128).F32(7848, 9.0f);
  // Byte 0 switches the row off: it names a registered model, yet its model index must stay -1.
  sw::Record inactive = sw::MakeNakModel("models/crate.msh", 0, 0, 0).U8(0, 0);
  sw::Record waypointMover = sw::MakeNakModel("models/crate.msh", 0, 0, 0).U8(1200, 4).F32(1352, 1000);
  Load({r, inactive, waypointMover});

  const NakModel& o = Row(0);
  EXPECT_NEAR(o.placePitch, 90 * kDeg, 1e-6);
  EXPECT_NEAR(o.placeYaw, 45 * kDeg, 1e-6);
  EXPECT_NEAR(o.placeRoll, 30 * kDeg, 1e-6);
  EXPECT_NEAR(o.autoRotateSpeed[2], 3 * kDeg, 1e-6);
  EXPECT_NEAR(o.lightPitch, 180 * kDeg, 1e-6);
  EXPECT_NEAR(o.lightExtraAngles[1], 20 * kDeg, 1e-6);
  EXPECT_EQ(o.boxMin[0], -5.0f);
  EXPECT_EQ(o.boxMax[0], 5.0f);
  EXPECT_EQ(o.boxMin[1], -5.0f);
  EXPECT_EQ(o.boxMax[1], 5.0f);
  EXPECT_EQ(o.boundsCentre[2], 30.0f);
  EXPECT_EQ(o.hitPoints, 250.0f);
  EXPECT_EQ(o.maxHitPoints, 250.0f);
  // A brightness of 0 in the record, at offset 1924, is turned into -1 by the load.
  EXPECT_EQ(o.brightness, -1);
  EXPECT_EQ(o.animation, 1);
  EXPECT_EQ(o.homePosition[1], 20.0f);
  EXPECT_EQ(o.legFrom[0], 10.0f);
  EXPECT_EQ(o.currentNode, -1);
  EXPECT_FLOAT_EQ(o.legSpeeds[0], 1.0f);
  EXPECT_FLOAT_EQ(o.legSpeeds[7], 0.5f);
  EXPECT_EQ(o.modelReady, 1);
  EXPECT_EQ(o.bumpMapped, 1);
  EXPECT_EQ(o.latePass, 1);
  EXPECT_EQ(o.scrollSpeedU[1], 0.5f);
  EXPECT_EQ(o.scrollSpeedV[1], -0.25f);
  EXPECT_EQ(o.scrollU[0], 0.0f);
  EXPECT_EQ(o.boneHitCount, 2u);
  // A bone has 8 corners of 3 floats, so the two bones of the model need 48 floats.
  EXPECT_EQ(NakModels.buffers[0].boneHitCorners.size(), 2u * 24);
  EXPECT_EQ(NakModels.buffers[0].boneMatrices.size(), 2u);
  // The matrices have to start on a 16-byte boundary; a change of container or allocator that
  // loses this shows up here.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(NakModels.buffers[0].boneMatrices.data()) % 16, 0u);
  EXPECT_EQ(o.friendlyGroup, -1);
  EXPECT_EQ(o.hitVoice, -1);
  EXPECT_EQ(o.startSound, -1);  // sound is off in the tests

  EXPECT_EQ(Row(1).model, -1);
  EXPECT_EQ(Row(1).modelReady, 0);
  EXPECT_FLOAT_EQ(Row(2).legSpeeds[0], 1000.0f);  // waypoint movers keep their speeds
}

TEST_F(NakModelTest, ModelHitPointsAndBurningMaterial) {
  ModelRecord m;
  m.hitPoints = 40.0f;
  // Material kind 4 makes the object able to burn and gives it an entry in FireTable at load time.
  m.materialKind = 4;
  RegisterSceneModel("models/barrel.msh", m);
  Load({sw::MakeNakModel("models/barrel.msh", 1, 2, 3)});
  const NakModel& o = Row(0);
  EXPECT_EQ(o.hitPoints, 40.0f);
  EXPECT_EQ(o.maxHitPoints, 40.0f);
  EXPECT_EQ(o.canBurn, 1);
  EXPECT_EQ(o.burnState, 0);
  // The index is used on FireTable below, so the test must stop here if no fire was assigned.
  ASSERT_GE(o.fire, 0);
  // The object stands at y 2 and its fire at y 12, ten units higher.
  EXPECT_EQ(FireTable[o.fire].position[1], 12.0f);
  // The fire is reserved by the load but stays off while burnState is 0.
  EXPECT_EQ(FireTable[o.fire].isOn, 0);
  EXPECT_EQ(FireTable[o.fire].strength, 200);
  EXPECT_EQ(FireTable[o.fire].baseSize, 2.0f);
}

// The files are tried in the order _l1, _l2, _l3, and the count includes the base model. With _l1
// and _l3 but no _l2 the search ends after _l1, so the count is 2 and _l3 is not used.
TEST_F(NakModelTest, LevelsOfDetailStopAtTheFirstMissingFile) {
  struct Case {
    std::vector<std::string> lods;
    uint32_t count;
  } cases[] = {{{}, 1}, {{"models/box_l1.mda"}, 2}, {{"models/box_l1.mda", "models/box_l3.mda"}, 2},
               {{"models/box_l1.mda", "models/box_l2.mda", "models/box_l3.mda"}, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    // Without this the levels of the case before would still be registered and raise the count.
    ClearSceneModels();
    ModelRecord base;
    base.boneNames = {"a", "b", "c"};
    RegisterSceneModel("models/box.msh", base);
    for (const std::string& lod : c.lods) {
      ModelRecord m;
      // The bones are in another order and "b" is absent. The map from base bones to these is
      // therefore a to 1, b to -1 and c to 0.
      m.boneNames = {"c", "a"};
      RegisterSceneModel(lod, m);
    }
    Load({sw::MakeNakModel("models/box.msh", 0, 0, 0)});
    const NakModel& o = Row(0);
    EXPECT_EQ(o.lodCount, c.count);
    EXPECT_EQ(o.lodModels[0], o.model);
    if (c.count >= 2) {
      EXPECT_EQ(o.lodBoneMap[1][0], 1);
      EXPECT_EQ(o.lodBoneMap[1][1], -1);
      EXPECT_EQ(o.lodBoneMap[1][2], 0);
    }
    // Level 0 is the base model itself, so its bones map to their own indices.
    EXPECT_EQ(o.lodBoneMap[0][2], 2);
  }
}

TEST_F(NakModelTest, DestroyedModelFromTheSelectedAttachment) {
  ModelRecord broken;
  RegisterSceneModel("models/broken.msh", broken);
  ModelRecord base;
  base.attachmentFiles = {"models/broken.msh"};
  // Index 0 picks "models/broken.msh" from attachmentFiles as the model shown after destruction.
  base.selectedAttachment = 0;
  RegisterSceneModel("models/vase.msh", base);
  ModelRecord named = base;
  // The attachment is the same as before, but the named part "handle" keeps it from being taken as
  // the destroyed model.
  named.namedParts = {"", "handle"};
  RegisterSceneModel("models/vase2.msh", named);
  Load({sw::MakeNakModel("models/vase.msh", 0, 0, 0), sw::MakeNakModel("models/vase2.msh", 0, 0, 0)});
  EXPECT_NE(Row(0).destroyedModel, -1);
  EXPECT_EQ(GetModel(Row(0).destroyedModel)->file, "models/broken.msh");
  EXPECT_EQ(Row(1).destroyedModel, -1);
}

// Without a draw distance the limit grows with the squared box size: up to 225 it is 2000, so 2000
// is kept and 2001 culled, while 226 is already in the next band. Above 90000 no limit applies. A
// draw distance replaces the bands both ways: with 3000 the small box is kept at 2500 and the
// largest is culled at 3001. alwaysDrawn and noCull each switch the bands off.
TEST_F(NakModelTest, DistanceCullingBySquaredSize) {
  struct Case {
    float size2;  // squared box size
    float distance;
    float drawDistance;
    bool alwaysDrawn, noCull;
    bool culled;
  } cases[] = {
      {200, 2000, 0, false, false, false},    {200, 2001, 0, false, false, true},
      {225, 2001, 0, false, false, true},     {226, 2001, 0, false, false, false},
      {2500, 3001, 0, false, false, true},    {10000, 4001, 0, false, false, true},
      {22500, 5001, 0, false, false, true},   {48400, 7001, 0, false, false, true},
      {90000, 9001, 0, false, false, true},   {90001, 1e9f, 0, false, false, false},
      {200, 2500, 0, true, false, false},     {200, 2500, 0, false, true, false},
      {200, 2500, 3000, false, false, false}, {90001, 3001, 3000, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size2 << " at " << c.distance);
    NakModel o;
    // The box extends along x alone, so its squared diagonal equals size2.
    o.boxMax[0] = std::sqrt(c.size2);
    o.alwaysDrawn = c.alwaysDrawn;
    EXPECT_EQ(NakModelCulledByDistance(o, c.distance, c.drawDistance, c.noCull), c.culled);
  }
}

TEST_F(NakModelTest, HitTriggerHonoursRepeatsLeft) {
  // Offset 1436 marks the link and 1440 holds the trigger index. The table below has three
  // triggers, so 99 lies outside it, and the last row has an index but no link.
  Load({sw::MakeNakModel("", 0, 0, 0).U8(1436, 1).I32(1440, 0),
        sw::MakeNakModel("", 0, 0, 0).U8(1436, 1).I32(1440, 1),
        sw::MakeNakModel("", 0, 0, 0).U8(1436, 1).I32(1440, 2),
        sw::MakeNakModel("", 0, 0, 0).U8(1436, 1).I32(1440, 99), sw::MakeNakModel("", 0, 0, 0).I32(1440, 1)});
  TriggerTable.assign(3, LevelTrigger{});
  // A trigger with 0 repeats left does not start, -1 means no limit and is not counted down, and 2
  // drops to 1 on a start.
  TriggerTable[0].repeatsLeft = 0;
  TriggerTable[1].repeatsLeft = -1;
  TriggerTable[2].repeatsLeft = 2;
  // A cursor left over from an earlier run must go back to 0 when the trigger starts.
  TriggerTable[2].cursor = 5;
  FireNakModelHitTrigger(0);
  EXPECT_EQ(TriggerTable[0].running, 0);
  for (int hit = 0; hit < 3; ++hit) {
    // Cleared before each hit, so that the flag read afterwards comes from this hit.
    TriggerTable[1].running = 0;
    FireNakModelHitTrigger(1);
    EXPECT_EQ(TriggerTable[1].running, 1);
  }
  EXPECT_EQ(TriggerTable[1].repeatsLeft, -1);
  FireNakModelHitTrigger(2);
  EXPECT_EQ(TriggerTable[2].running, 1);
  EXPECT_EQ(TriggerTable[2].repeatsLeft, 1);
  EXPECT_EQ(TriggerTable[2].cursor, 0);
  FireNakModelHitTrigger(3);  // trigger index out of range
  FireNakModelHitTrigger(4);  // not linked
  // Here the row index itself is outside the table, and the call must return without touching
  // anything.
  FireNakModelHitTrigger(-1);
  FireNakModelHitTrigger(100);
}

TEST_F(NakModelTest, DamageDestroysOnceAndFiresTheDestructionLink) {
  struct Case {
    const char* name;
    uint8_t muted;
    bool force;
    bool fires;
  } cases[] = {{"plain", 0, false, true}, {"muted", 1, false, false}, {"muted but forced", 1, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row links trigger 0 and has 30 hit points and durability 100. The first hit leaves 10
    // and 95, and the second takes the remaining 10 and destroys the object.
    Load({sw::MakeNakModel("", 0, 0, 0).U8(1736, 1).I32(1740, 0).U8(1745, c.muted).I32(1448, 30).F32(1940, 100)});
    TriggerTable.assign(1, LevelTrigger{});
    TriggerTable[0].repeatsLeft = -1;
    DamageNakModel(0, 20.0f, c.force, 5.0f);
    EXPECT_EQ(Row(0).hitPoints, 10.0f);
    EXPECT_EQ(Row(0).durability, 95.0f);
    EXPECT_EQ(Row(0).destroyed, 0);
    DamageNakModel(0, 20.0f, c.force, 0.0f);
    EXPECT_EQ(Row(0).destroyed, 1);
    // Destruction only queues the start of the trigger, so the queue has to be drained before
    // running can be read.
    DrainTriggerStartRequests();
    EXPECT_EQ(TriggerTable[0].running, c.fires ? 1 : 0);
    TriggerTable[0].running = 0;
    // Forced, so that the muted flag cannot be the reason why nothing starts.
    DamageNakModel(0, 20.0f, true, 0.0f);  // already destroyed: no second link
    DrainTriggerStartRequests();
    EXPECT_EQ(TriggerTable[0].running, 0);
  }
}

// A destroyed explosive object plays the explosion of kind 0 at its centre,
// once, when either explosion flag is set; damage to exactly 0 destroys.
TEST_F(NakModelTest, DestructionPlaysTheExplosionOnceWhenEitherFlagIsSet) {
  // Static storage lets the hook, a lambda without captures, write to it.
  static std::vector<std::pair<int, std::array<float, 3>>> played;
  const NakModelHooks saved = GetNakModelHooks();
  NakModelHooks hooks = saved;
  hooks.playExplosionSound = [](int kind, const float point[3]) {
    played.push_back({kind, {point[0], point[1], point[2]}});
  };
  SetNakModelHooks(hooks);
  const struct {
    uint8_t flag1, flag2;
    size_t plays;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << int(c.flag1) << int(c.flag2));
    Load({sw::MakeNakModel("", 0, 0, 0).I32(1448, 30)});
    NakModel& o = Row(0);
    o.destroySound = c.flag1;
    o.destroySound2 = c.flag2;
    o.boundsCentre[0] = 1, o.boundsCentre[1] = 2, o.boundsCentre[2] = 3;
    played.clear();
    // 29.5 leaves 0.5, and the next hit brings the object to 0 without rounding, as both numbers
    // are exact in binary.
    DamageNakModel(0, 29.5f, false, 0.0f);
    DamageNakModel(0, 0.5f, false, 0.0f);
    EXPECT_EQ(o.hitPoints, 0.0f);
    EXPECT_EQ(o.destroyed, 1);
    DamageNakModel(0, 100.0f, false, 0.0f);  // already destroyed
    ASSERT_EQ(played.size(), c.plays);
    if (c.plays) {
      EXPECT_EQ(played[0].first, 0);
      EXPECT_EQ(played[0].second, (std::array<float, 3>{1, 2, 3}));
    }
  }
  // The hooks are global, so later tests would otherwise keep calling this lambda.
  SetNakModelHooks(saved);
}

// The lights a destruction switches: the object's own light goes off; a
// linked light with amount 0 goes off, one with an amount gets the fixed
// brightness effect (a light without effect keeps none) and a brighter
// value held at 255. Indices outside the light list are skipped, and a
// second lethal hit touches no light.
TEST_F(NakModelTest, DestructionSwitchesTheLinkedLightsOnce) {
  // The amount is added to the level: 100 + 50 gives 150, 200 + 100 is held at 255 and 100 - 40
  // gives 60. Kind 8 is the light switched off and 11 the fixed brightness. Kind 255 stands for no
  // effect and stays as it is, although its level still rises.
  const struct {
    uint8_t kind, level;
    int32_t amount;
    uint8_t kindAfter, levelAfter;
  } lights[] = {
      {0, 100, 0, 8, 100},     {0, 100, 50, 11, 150},    {4, 200, 100, 11, 255},
      {255, 100, 50, 255, 150}, {3, 100, 300, 11, 255}, {0, 100, -40, 11, 60},
  };
  const size_t n = sizeof lights / sizeof lights[0];
  WorldLightList().clear();
  // One light more than the table has, because index n serves as the object's own light.
  for (size_t i = 0; i <= n; ++i) WorldLightList().push_back(std::make_unique<WorldLight>());
  auto reset = [&] {
    WorldLightList()[n]->EffectKind = 0;  // the object's own light
    for (size_t i = 0; i < n; ++i) {
      // The cast stores 255 as -1 in the signed field, and GetWorldLightEffect is expected to give
      // it back as 255.
      WorldLightList()[i]->EffectKind = int8_t(lights[i].kind);
      WorldLightList()[i]->EffectLevel = lights[i].level;
    }
  };
  reset();
  Load({sw::MakeNakModel("", 0, 0, 0).I32(1448, 30)});
  NakModel& o = Row(0);
  o.lightLinked = 1;
  o.linkedLight = int32_t(n);
  for (size_t i = 0; i < n; ++i) {
    o.destroyLightLinked[i] = 1;
    o.destroyLights[i] = int32_t(i);
    o.destroyLightChange[i] = lights[i].amount;
  }
  o.destroyLightLinked[6] = 1;
  // The list has 7 lights, so 99 must be skipped; the size check further down shows that the list
  // did not grow for it.
  o.destroyLights[6] = 99;  // outside the list
  o.destroyLightChange[6] = 10;
  DamageNakModel(0, 30.0f, false, 0.0f);
  ASSERT_EQ(o.destroyed, 1);
  EXPECT_EQ(GetWorldLightEffect(int32_t(n)), 8);
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(GetWorldLightEffect(int32_t(i)), lights[i].kindAfter);
    EXPECT_EQ(WorldLightList()[i]->EffectLevel, lights[i].levelAfter);
  }
  EXPECT_EQ(WorldLightList().size(), n + 1);
  // With the starting values back in place, any light the second hit switched would differ from
  // the table.
  reset();
  DamageNakModel(0, 30.0f, true, 0.0f);
  EXPECT_EQ(GetWorldLightEffect(int32_t(n)), 0);
  for (size_t i = 0; i < n; ++i) {
    EXPECT_EQ(GetWorldLightEffect(int32_t(i)), lights[i].kind) << i;
    EXPECT_EQ(WorldLightList()[i]->EffectLevel, lights[i].level) << i;
  }
  // The fixture does not clear this list, so the test has to do it itself.
  WorldLightList().clear();
}

TEST_F(NakModelTest, InvulnerabilityStopsDamage) {
  Load({sw::MakeNakModel("", 0, 0, 0)});
  // Set after the load. Even a forced hit must then change nothing, and the next SetUp clears the
  // flag again.
  NakModelsInvulnerable = 1;
  DamageNakModel(0, 500.0f, true, 5.0f);
  EXPECT_EQ(Row(0).hitPoints, 100.0f);
  EXPECT_EQ(Row(0).destroyed, 0);
  DamageNakModel(7, 1.0f, true, 1.0f);  // out of range: nothing
}

TEST_F(NakModelTest, BurningFadesTheFireAndEndsAfterBurnTime) {
  ModelRecord m;
  m.materialKind = 4;
  RegisterSceneModel("models/crate.msh", m);
  // Offset 2220 holds the burn time. With burnStart 5 the fire has to end once the clock passes
  // 15.
  Load({sw::MakeNakModel("models/crate.msh", 0, 0, 0).F32(2220, 10.0f)});
  NakModel& o = Row(0);
  o.burnState = 1;
  o.burnStart = 5.0f;
  const Fire& fire = FireTable[o.fire];
  SceneClock = 10.0;
  UpdateNakModelsFrame();
  UpdateNakModelsFrame();
  // The size falls with the time burnt, divided by 15 and not by the burn time of 10: after 5
  // units it is (1 - 5/15) * 2, about 1.33. At clock 15 it is still 0.67, so the fire does not
  // shrink to nothing before it goes out.
  EXPECT_FLOAT_EQ(fire.size, (1.0f - 5.0f / 15.0f) * 2.0f);
  SceneClock = 15.0;
  UpdateNakModelsFrame();
  EXPECT_EQ(o.burnState, 1);
  EXPECT_NEAR(fire.size, 2.0f / 3.0f, 1e-5);
  // The end test is strict: exactly 10 units still burn, and 10.1 move the state to 2 and turn the
  // fire off.
  SceneClock = 15.1;
  UpdateNakModelsFrame();
  EXPECT_EQ(o.burnState, 2);
  EXPECT_EQ(fire.isOn, 0);
}

TEST_F(NakModelTest, AnimationStepLoopsAndFollowsUp) {
  RegisterSceneModel("models/door.msh", AnimatedModel());
  Load({sw::MakeNakModel("models/door.msh", 0, 0, 0)});
  // One step at a time.
  Row(0).animation = 0;
  // Speed 2 takes frame 14 to 16. From 19 the step would reach 21, past the end at 20, so the
  // frame returns to loopFrame 12; a frame far outside, such as 50, lands there too.
  Row(0).animFrame = 14;
  UpdateNakModelsFrame();
  EXPECT_EQ(Row(0).animFrame, 16.0f);
  Row(0).animFrame = 19;
  UpdateNakModelsFrame();
  EXPECT_EQ(Row(0).animFrame, 12.0f);
  Row(0).animFrame = 50;
  UpdateNakModelsFrame();
  EXPECT_EQ(Row(0).animFrame, 12.0f);
  Row(0).animation = 1;
  // The next step reaches the end at 31, and since this animation has no loop frame, its followUp
  // begins at its start frame.
  Row(0).animFrame = 30.5f;
  UpdateNakModelsFrame();
  EXPECT_EQ(Row(0).animation, 0);
  EXPECT_EQ(Row(0).animFrame, 10.0f);
  // The model has just two animations, so index 7 must fall back to the default animation instead
  // of reading past the list.
  Row(0).animation = 7;
  Row(0).animFrame = 0;
  UpdateNakModelsFrame();
  EXPECT_EQ(Row(0).animation, 0);
  EXPECT_EQ(Row(0).animFrame, 12.0f);
  // Not in the main pass: no step.
  MainPassFlag = 0;
  // A step would have taken the frame from 12 to 14.
  UpdateNakModelsFrame();
  EXPECT_EQ(Row(0).animFrame, 12.0f);
}

TEST_F(NakModelTest, UpdateSkipsAndVisibility) {
  ModelRecord plain;
  RegisterSceneModel("models/plain.msh", plain);
  ModelRecord kind17;
  kind17.kind = 17;
  RegisterSceneModel("models/k17.msh", kind17);
  ModelRecord kind22;
  kind22.kind = 22;
  RegisterSceneModel("models/k22.msh", kind22);
  ModelRecord far;
  far.drawDistance = 50.0f;
  RegisterSceneModel("models/far.msh", far);
  struct Case {
    const char* name;
    sw::Record row;
    // Read after the third update, when the late starters have two frames behind them.
    uint8_t visibleAfterTwoFrames;
  };
  std::vector<Case> cases = {
      {"visible", sw::MakeNakModel("models/plain.msh", 0, 0, 0), 1},
      {"hidden", sw::MakeNakModel("models/plain.msh", 0, 0, 0).U8(1, 0), 0},
      {"removed", sw::MakeNakModel("models/plain.msh", 0, 0, 0).U8(1724, 1), 0},
      {"kind 17", sw::MakeNakModel("models/k17.msh", 0, 0, 0), 0},
      {"kind 22", sw::MakeNakModel("models/k22.msh", 0, 0, 0), 0},
      {"beyond its draw distance", sw::MakeNakModel("models/far.msh", 0, 0, 100), 0},
      {"late start", sw::MakeNakModel("models/plain.msh", 0, 0, 0).I32(8904, 1), 1},
      {"late start 0 is set too", sw::MakeNakModel("models/plain.msh", 0, 0, 0).I32(8904, 0), 1},
  };
  // The rows keep the order of the cases, so that row i belongs to case i; the fixed indices 0, 5,
  // 6 and 7 below depend on that order.
  std::vector<sw::Record> rows;
  for (const Case& c : cases) rows.push_back(c.row);
  Load(rows);
  // With the eye at the origin the object at z 100 is 100 away, twice its model's draw distance of
  // 50.
  CameraState.eye[0] = CameraState.eye[1] = CameraState.eye[2] = 0.0f;
  UpdateNakModelsFrame();
  EXPECT_EQ(Row(0).visibleNow, 1);
  EXPECT_EQ(Row(6).visibleNow, 0);  // lateStart waits for two frames after the load
  EXPECT_EQ(Row(7).visibleNow, 0);
  UpdateNakModelsFrame();
  EXPECT_EQ(Row(6).visibleNow, 0);
  UpdateNakModelsFrame();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(Row(static_cast<int>(i)).visibleNow, cases[i].visibleAfterTwoFrames);
  }
  EXPECT_FLOAT_EQ(Row(5).cameraDistance, 100.0f);
  // The console switch stops the whole update.
  cv::drawnakmd = 0;
  // A value that visibleNow does not take in the cases above, so an update that still ran would be
  // noticed by overwriting it.
  Row(0).visibleNow = 7;
  UpdateNakModelsFrame();
  EXPECT_EQ(Row(0).visibleNow, 7);
}

TEST_F(NakModelTest, TypeUpgradeAndAutoRotation) {
  ModelRecord plain;
  RegisterSceneModel("models/plain.msh", plain);
  Load({sw::MakeNakModel("models/plain.msh", 0, 0, 0).U8(1788, 1).U8(2212, 1).Vec3(416, 0, 90, 0)});
  // 90 degrees per unit of frame factor, times 2, gives 180 degrees in one update.
  AveragedFrameFactor = 2.0f;
  UpdateNakModelsFrame();
  EXPECT_EQ(Row(0).type, 2);
  EXPECT_NEAR(Row(0).motionYaw, 180 * kDeg, 1e-5);
}

TEST_F(NakModelTest, CollidersFromModelBoxesAndCollisionModel) {
  RegisterSceneModel("models/boxed.msh", BoxedModel(10.0f, 1.0f, 2.0f, 3.0f));
  ModelRecord mesh;
  // Two opposite corners are enough: y runs from 0 to 4, so the pivot is at 2, the half height is
  // 2 and the centre of the object at y 50 is 52. boxMax is measured from that centre, whereas
  // boxCorners keeps model coordinates, hence 4 for corner 7.
  mesh.collisionVertices = {-1, 0, -1, 1, 4, 1};
  RegisterSceneModel("models/mesh.msh", mesh);
  Load({sw::MakeNakModel("models/boxed.msh", 100, 0, 0), sw::MakeNakModel("models/mesh.msh", 0, 50, 0)});
  // Loading the rows is not enough; this call builds the corner and vertex buffers checked below.
  InitNakModelColliders();
  const NakModelBuffers& b0 = NakModels.buffers[0];
  ASSERT_EQ(b0.localCorners.size(), 24u);
  ASSERT_EQ(b0.worldCorners.size(), 24u);
  EXPECT_EQ(Row(0).boundsCentre[0], 100.0f);
  // The object is at y 0, so the centre height 10 comes from the model's box.
  EXPECT_EQ(Row(0).boundsCentre[1], 10.0f);
  EXPECT_EQ(Row(0).boxMax[2], 3.0f);
  const NakModel& o = Row(1);
  EXPECT_EQ(NakModels.buffers[1].collisionVertices.size(), 6u);
  EXPECT_EQ(o.boundsCentre[1], 52.0f);
  EXPECT_EQ(o.boxMax[1], 2.0f);
  EXPECT_EQ(GetModel(o.model)->pivot[1], 2.0f);
  EXPECT_EQ(o.boxCorners[7][1], 4.0f);
  EXPECT_EQ(o.boxCorners[0][0], -1.0f);
  FreeNakModelBuffers();
  EXPECT_TRUE(NakModels.buffers[0].localCorners.empty());
  EXPECT_TRUE(NakModels.buffers[1].collisionVertices.empty());
}

// The corners built from a model's collision box keep the probe's corner
// order: a probe dropped on the object from above lands on the box's top face
// (a floor push of 20) and not on a side.
TEST_F(NakModelTest, ProbeFromAboveLandsOnTheTopOfAColliderBox) {
  // Centre height 50 and half height 50 put the bottom of the box at 0 and its top at 100.
  ModelRecord boxed = BoxedModel(50.0f, 100.0f, 50.0f, 60.0f);
  boxed.kind = 1;
  RegisterSceneModel("models/table.msh", boxed);
  Load({sw::MakeNakModel("models/table.msh", 0, 0, 0)});
  InitNakModelColliders();
  // Corner order: bit 4 +x, bit 2 +y, bit 1 +z.
  const std::vector<float>& c = NakModels.buffers[0].worldCorners;
  ASSERT_EQ(c.size(), 24u);
  // Corner 6, for example, has bits 4 and 2 set and must be (100, 100, -60). A changed order would
  // turn the faces the probe builds from these corners.
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(c[k * 3 + 0], k & 4 ? 100.0f : -100.0f) << k;
    EXPECT_EQ(c[k * 3 + 1], k & 2 ? 100.0f : 0.0f) << k;
    EXPECT_EQ(c[k * 3 + 2], k & 1 ? 60.0f : -60.0f) << k;
  }
  PersonCollisionBody body;
  BodyContactList contacts;
  body.position = D3DXVECTOR3(10, 150, 5);
  // The body starts with its lower side at 150 and would fall to -250, so it meets the top at 100
  // after 50 of its 400 units.
  body.displacement = D3DXVECTOR3(0, -400, 0);
  body.boxMin = D3DXVECTOR3(-20, 0, -20);
  body.boxMax = D3DXVECTOR3(20, 40, 20);
  body.contacts = &contacts;
  EXPECT_TRUE(MovePersonWithCollision(body, 1, 0, -1));
  ASSERT_EQ(contacts.count, 1u);
  EXPECT_NEAR(contacts.points[0].y, 100.0f, 1e-3f);
  EXPECT_EQ(contacts.levelObject[0], 1);
  EXPECT_EQ(PersonCollisionQuery.touchedObject, 0);
  EXPECT_EQ(Row(0).knockForce, 20.0f);
  // A normal pointing almost straight up shows that the top face was hit; a side face would give a
  // y near 0.
  EXPECT_GT(PersonCollisionQuery.hitTriangleNormal.y, 0.99f);

  // Trigger action 112 switches the box off in the model table the probe
  // reads: the probe then falls through.
  LevelTrigger t{};
  t.running = 1;
  t.actionCode[0] = 112;
  t.param1[0] = 0;
  t.param2[0] = 0;
  t.param3[0] = 0;
  TriggerTable.assign(1, t);
  // Enabled just around this run, because the fixture does not reset the flag for other tests.
  TriggersEnabled = 1;
  RunTriggerActions();
  TriggersEnabled = 0;
  // The switch is in the model record and not in the row or its corner buffer, which is why the
  // colliders are not built again before the second probe.
  EXPECT_EQ(GetModel(Row(0).model)->boxes[0].enabled, 0);
  // Position and contact count are put back, so that the second probe differs from the first in
  // the switched-off box alone.
  body.position = D3DXVECTOR3(10, 150, 5);
  contacts.count = 0;
  EXPECT_FALSE(MovePersonWithCollision(body, 1, 0, -1));
  EXPECT_EQ(contacts.count, 0u);
}

// A waypoint turn runs a step per drawn frame (turnSpeed per unit of frame
// factor) towards the target yaw and stops there.
TEST_F(NakModelTest, WaypointTurnIsGradual) {
  ModelRecord plain;
  RegisterSceneModel("models/cart.msh", plain);
  Load({sw::MakeNakModel("models/cart.msh", 0, 0, 0), sw::MakeNakModel("models/cart.msh", 0, 0, 0)});
  struct Case {
    float yaw, target, speed;
  } cases[] = {{0.0f, -0.05f, 0.01f}, {-1.0f, -0.95f, -0.01f}};
  for (int i = 0; i < 2; ++i) {
    Row(i).motionYaw = cases[i].yaw;
    Row(i).targetYaw = cases[i].target;
    Row(i).turnSpeed = cases[i].speed;
  }
  AveragedFrameFactor = 2.0f;
  DrawNakModels(0);
  EXPECT_NEAR(Row(0).motionYaw, -0.02f, 1e-6);
  EXPECT_NEAR(Row(1).motionYaw, -0.98f, 1e-6);
  // Ten more steps would cover 0.2, far beyond what is left to turn, so the exact comparison
  // afterwards shows that the yaw stops on the target.
  for (int frame = 0; frame < 10; ++frame) DrawNakModels(0);
  EXPECT_EQ(Row(0).motionYaw, -0.05f);
  EXPECT_EQ(Row(1).motionYaw, -0.95f);
}

// A level object's model named outside the game folder is not loaded, even
// when such a model exists; the log names the refused name.
TEST_F(NakModelTest, ModelNamedOutsideTheGameFolderIsNotLoaded) {
  // The names are registered as they stand, so a plain lookup would find them. The third starts
  // inside the game folder but climbs two levels from a folder one deep.
  for (const char* name : {"../crate.msh", "/models/crate.msh", "models/../../crate.msh"})
    RegisterSceneModel(name, ModelRecord());
  RegisterSceneModel("models/crate.msh", ModelRecord());
  Load({sw::MakeNakModel("../crate.msh", 0, 0, 0), sw::MakeNakModel("/models/crate.msh", 0, 0, 0),
        sw::MakeNakModel("models/../../crate.msh", 0, 0, 0), sw::MakeNakModel("models/crate.msh", 0, 0, 0)});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Row(i).model, -1) << i;
    EXPECT_EQ(Row(i).modelReady, 0) << i;
  }
  EXPECT_NE(Row(3).model, -1);
  EXPECT_NE(LogText().find("level object model"), std::string::npos) << LogText();
}

TEST_F(NakModelTest, DrawPassesLodsAndTheDestroyedModel) {
  ModelRecord base;
  // The tree stands 150 from the eye, beyond this distance, so level 1 from "models/tree_l1.mda"
  // is due.
  base.lodDistance = 100.0f;
  RegisterSceneModel("models/tree.msh", base);
  RegisterSceneModel("models/tree_l1.mda", ModelRecord());
  ModelRecord broken;
  RegisterSceneModel("models/broken.msh", broken);
  ModelRecord withDestroyed;
  withDestroyed.attachmentFiles = {"models/broken.msh"};
  withDestroyed.selectedAttachment = 0;
  RegisterSceneModel("models/vase.msh", withDestroyed);
  Load({sw::MakeNakModel("models/tree.msh", 0, 0, 150), sw::MakeNakModel("models/vase.msh", 0, 0, 0).I32(1924, 0x40),
        sw::MakeNakModel("models/vase.msh", 0, 0, 0).U8(1944, 1)});
  CameraState.eye[0] = CameraState.eye[1] = CameraState.eye[2] = 0.0f;
  cv::lod = 1;
  UpdateNakModelsFrame();
  UpdateNakModelsFrame();
  // Set after the updates, so that the draw itself has to choose the destroyed model.
  Row(1).destroyed = 1;
  ModelDrawCalls.clear();
  cv::multicore = 1;  // the update runs on the worker: the draw does not repeat it
  DrawNakModels(0);
  // Tree and broken vase are drawn in this pass; row 2, marked by the 1 at offset 1944, waits for
  // the late pass.
  ASSERT_EQ(ModelDrawCalls.size(), 2u);
  EXPECT_EQ(ModelDrawCalls[0].model, Row(0).lodModels[1]);
  EXPECT_EQ(Row(0).lodCurrent, 1);
  EXPECT_EQ(GetModel(ModelDrawCalls[1].model)->file, "models/broken.msh");
  // The brightness 0x40 written at offset 1924 fills all three colour channels, with full alpha.
  EXPECT_EQ(ModelDrawCalls[1].state.colour, 0xFF404040u);
  EXPECT_EQ(Row(0).drawnOnce, 1);
  EXPECT_EQ(Row(2).drawnOnce, 0);
  ModelDrawCalls.clear();
  DrawNakModels(1);
  ASSERT_EQ(ModelDrawCalls.size(), 1u);
  EXPECT_EQ(ModelDrawCalls[0].state.latePassMark, 1);
  EXPECT_EQ(Row(2).drawnOnce, 1);
  // The model's own draw state is put back after the draw.
  EXPECT_EQ(GetModel(Row(2).model)->draw.latePassMark, 0);
  // lodHold forces LOD 0 until the object was drawn once.
  Row(0).lodHold = 1;
  // The tree is still 150 away, so it is the hold and not the distance that brings back level 0.
  Row(0).drawnOnce = 0;
  ModelDrawCalls.clear();
  DrawNakModels(0);
  EXPECT_EQ(Row(0).lodCurrent, 0);
  cv::lod = 0;
}

// The fixed path's level-object drawing empties the debug queues once a
// frame: in the main pass, not in reflections or the late pass.
TEST_F(NakModelTest, MainPassDrawsTheDebugQueues) {
  // No level objects are needed; the queue must be emptied even when there is nothing to draw.
  Load({});
  struct Case {
    uint8_t mainPass;
    int latePass;
    bool drawn;
  } cases[] = {{1, 0, true}, {0, 0, false}, {1, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.mainPass) << " " << c.latePass);
    // Emptied first, because the cases that do not draw leave their text in the queue.
    DebugTextList.TakeAll();
    DrawScriptText2("x", D3DXVECTOR3(1, 2, 0), 0xFFFFFFFFu, kDebugTextScreen);
    MainPassFlag = c.mainPass;
    DrawNakModels(c.latePass);
    EXPECT_EQ(DebugTextList.Size(), c.drawn ? 0u : 1u);
  }
  MainPassFlag = 0;
  // The last case keeps its text and the fixture does not clear this queue, so it is emptied here
  // for later tests.
  DebugTextList.TakeAll();
}

}  // namespace
