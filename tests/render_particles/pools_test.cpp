// The fire table, the explosion emitter pool, burning persons and their
// emitter slots.
#include <cstring>
#include <set>

#include "NullTestDevice.h"
#include "ParticlesFixture.h"
#include "persons/PersonTable.h"
#include "../../tools/DemoParticles.h"
#include "../../tools/DemoPhysics.h"
#include "game/weapons/ImpactEffects.h"
#include "world/SurfaceMaterials.h"
#include "effects/particles/WeaponEffectEmitters.h"
#include "world/BurningPersons.h"
#include "effects/particles/ExplosionEmitters.h"
#include "effects/particles/FireTable.h"
#include "effects/FrameDrawCounters.h"
#include "device/RenderDevice.h"
#include "effects/particles/ParticleDrawing.h"

TEST_F(ParticlesTest, FireTableFillsAndDrawsItsHaze) {
  ClearFireTable();
  const D3DXVECTOR3 at(1, 2, 3);
  EXPECT_EQ(AddFire(at, 2.0f, 0x808080u, 100), 0);
  EXPECT_EQ(FireTable[0].trail[5].point[1], 0.0f) << "strength 100: no trail";
  EXPECT_EQ(AddFire(at, 3.0f, 0x808080u, 150), 1);
  EXPECT_EQ(FireTable[1].trail[31].point[2], 3.0f) << "above 100: the trail starts at the fire";
  EXPECT_EQ(FireTable[1].size, 3.0f);
  EXPECT_EQ(FireTable[1].baseSize, 3.0f);
  EXPECT_EQ(FireTable[1].isOn, 1);
  EXPECT_EQ(AddFire(at, 2.0f, 0, 0x1FFu), 2);
  EXPECT_EQ(FireTable[2].strength, 0xFF) << "the low byte";
  for (int i = 3; i < 512; ++i) ASSERT_EQ(AddFire(at, 1.0f, 0, 1), i);
  EXPECT_EQ(AddFire(at, 1.0f, 0, 1), -1) << "the 513th is added but not returned";
  EXPECT_EQ(FireTable[512].strength, 1);
  for (int i = 513; i < kFireTableSize; ++i) AddFire(at, 1.0f, 0, 1);
  EXPECT_EQ(AddFire(at, 9.0f, 0, 1), -1);
  for (const Fire& f : FireTable) EXPECT_NE(f.size, 9.0f) << "the 1025th is not added";

  // The haze: eight quads per fire, 2 x size x weight + 10 across, 50 above
  // the trail point; the walk stops at the first free record.
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  D3DXVECTOR3 corners[32];
  FireTable[1].trail[0].weight = 0.5f;
  FireHazeCorners(FireTable[1], identity, corners);
  EXPECT_EQ(corners[0], D3DXVECTOR3(1 - 13, 52 - 13, 3));
  EXPECT_EQ(corners[3], D3DXVECTOR3(1 + 13, 52 + 13, 3));
  ClearFireTable();
  AddFire(at, 1.0f, 0, 150);
  AddFire(at, 1.0f, 0, 150);
  AddFire(at, 1.0f, 0, 150);
  FireTable[0].hazeShown = FireTable[2].hazeShown = 1;
  FireTable[1].strength = 0;  // a free record: the walk ends
  NullTestDevice null;
  ASSERT_EQ(null.Open(NullTestDevice::Params(64, 64)), D3D_OK);
  RenderDevice.device = null.device;
  FrameDrawCounters.Reset();
  DrawFires(false);
  EXPECT_EQ(FrameDrawCounters.vertices.load(), 32u) << "one fire: the walk stopped at record 1";
  FireTable[0].hazeShown = 0;
  FrameDrawCounters.Reset();
  DrawFires(false);
  EXPECT_EQ(FrameDrawCounters.vertices.load(), 0u) << "haze not shown";
  ReleaseParticleObjects();
  RenderDevice.device = nullptr;
  ClearFireTable();
}

TEST_F(ParticlesTest, ExplosionPoolHandsEachInstanceOutOnce) {
  Write("emitters/boom/boom_small_01.emt", ew::PlainEmitter("", 8).U8(ew::kAlwaysOn, 0).File());
  Write("emitters/boom/boom_small_02.emt", ew::PlainEmitter("", 8).U8(ew::kAlwaysOn, 0).File());
  Write("emitters/boom/boom_small_03.emt", ew::PlainEmitter("", 8).U8(ew::kAlwaysOn, 0).File());
  for (int v = 1; v <= 3; ++v) {
    Write("emitters/boom/boom_middle_0" + std::to_string(v) + ".emt", ew::PlainEmitter("", 8).File());
    if (v != 2) Write("emitters/boom/boom_big_0" + std::to_string(v) + ".emt", ew::PlainEmitter("", 8).File());
  }
  PreloadExplosionEmitters();
  int made = 0;
  for (int size = 0; size < kExplosionSizes; ++size)
    for (int row = 0; row < kExplosionRows; ++row)
      for (int c = 0; c < kExplosionColumns; ++c) {
        const int32_t index = ExplosionEmitterSlots[size][row][c];
        if (row >= kExplosionFilledRows || c >= kExplosionVariants) EXPECT_EQ(index, -1);
        if (index != -1) ++made;
      }
  EXPECT_EQ(made, 72 - 8) << "a missing file leaves -1 in its column";
  EXPECT_EQ(ExplosionEmitterSlots[2][0][1], -1);
  EXPECT_EQ(ExplosionEmitterSlots[0][0][0], 0) << "small first in each row";
  // Eight small explosions start in one frame from the 24 small instances
  // without reading a file, each instance handed out once.
  std::set<int32_t> started;
  const float at[3] = {0, 0, 0};
  for (int i = 0; i < 24; ++i) {
    const int32_t index = StartExplosionEmitter(0, at);
    ASSERT_NE(index, -1);
    EXPECT_TRUE(started.insert(index).second) << "instance " << index << " handed out twice";
    EXPECT_EQ(GetEmitterInstance(index)->isOn, 1);
  }
  EXPECT_EQ(StartExplosionEmitter(0, at), -1) << "all 24 in use";
  // Once its particles are gone it is switched off and free again.
  EmitterInstance& first = *GetEmitterInstance(*started.begin());
  first.isOn = 0;
  first.liveCount = 0;
  EXPECT_EQ(StartExplosionEmitter(0, at), *started.begin());
  // A finished one whose particles are gone is free too, switched on or not.
  EmitterInstance& second = *GetEmitterInstance(*std::next(started.begin()));
  second.isFinished = 1;
  second.liveCount = 0;
  EXPECT_EQ(StartExplosionEmitter(0, at), *std::next(started.begin()));
  EXPECT_EQ(second.isOn, 1);
  EXPECT_EQ(second.liveCount, 1u) << "emitted again";
}

TEST_F(ParticlesTest, BurningPersonsTakePairsFromThePools) {
  Write("emitters/man_fire.emt", ew::PlainEmitter("", 4).File());
  Write("emitters/man_fire_smoke.emt", ew::PlainEmitter("", 4).File());
  Write("emitters/spark.emt", ew::PlainEmitter("", 4).File());
  InitBurningPersonEmitters();
  EXPECT_EQ(BurnSmokePool[0], 0);
  EXPECT_EQ(BurnFirePool[0], 128) << "smoke first, then fire";
  ReleasePersonTable();
  for (int i = 0; i < 23; ++i) AllocatePersonSlot(i)->inUse = 1;
  // A person's slot: the file must exist on disk.
  SetPersonEmitterSlot(2, "emitters/spark.emt", 0);
  const int32_t spark = PersonTable[0]->EmitterSlotInstances[2];
  EXPECT_NE(spark, -1);
  SetPersonEmitterSlot(2, "emitters/none.emt", 0);
  EXPECT_EQ(PersonTable[0]->EmitterSlotInstances[2], spark);
  // 128 pairs, six per person: the 22nd person gets two, the 23rd none, but burns.
  for (int i = 0; i < 23; ++i) IgnitePerson(i);
  EXPECT_NE(PersonTable[21]->EmitterSlotInstances[1], -1);
  EXPECT_EQ(PersonTable[21]->EmitterSlotInstances[5], -1);
  EXPECT_EQ(PersonTable[22]->EmitterSlotInstances[0], -1);
  EXPECT_EQ(PersonTable[22]->IsBurning, 1);
  const EmitterInstance& fire = *GetEmitterInstance(PersonTable[0]->EmitterSlotInstances[0]);
  EXPECT_EQ(fire.isOn, 1);
  EXPECT_EQ(fire.alwaysOn, 1);
  EXPECT_EQ(fire.isPooled, 0);
  EXPECT_EQ(PersonTable[0]->SmokeSlotInstances[0], BurnSmokePool[0]);
  // Put out at the level start: slots emptied, pools free and off.
  ExtinguishAllPersons();
  EXPECT_EQ(PersonTable[0]->EmitterSlotInstances[0], -1);
  EXPECT_EQ(PersonTable[0]->EmitterSlotInstances[2], -1);
  for (int k = 0; k < kBurnPoolSize; ++k) {
    EXPECT_EQ(BurnPoolOwner[k], -1);
    EXPECT_EQ(GetEmitterInstance(BurnFirePool[k])->isOn, 0);
  }
  ReleasePersonTable();
}

// The demo's start trigger switches on the first big explosion of the pool
// by its instance index: the level's emitters, then the shots' emitters of
// the level load (impact, burn and the materials' shot bursts), then the
// weapon effects' explosion rows.
TEST_F(ParticlesTest, DemoTriggerNamesTheFirstBigExplosion) {
  ASSERT_EQ(demoparticles::LevelEmitters().size(), size_t(demoparticles::kLevelEmitterCount));
  for (const auto& file : demoparticles::Files())
    Write(file.first, std::string(file.second.begin(), file.second.end()));
  for (const auto& file : demophysics::Files())
    if (file.first == "txt/materialnum.txt") SurfaceMaterials::LoadFromText(file.second.data(), file.second.size());
  for (int i = 0; i < demoparticles::kLevelEmitterCount; ++i) Place(i, 1);
  LevelEmitterCount = EmitterCount;
  LoadImpactEffectSet();
  LoadMaterialShotEffects();
  InitWeaponEffectEmitters();
  EXPECT_EQ(ExplosionEmitterSlots[2][0][0], demoparticles::kBigExplosionInstance);
  const EmitterInstance& boom = *GetEmitterInstance(demoparticles::kBigExplosionInstance);
  EXPECT_EQ(boom.ownerShows, 1) << "shown while on";
  EXPECT_EQ(boom.isPooled, 1);
  EXPECT_EQ(boom.isOn, 0);
  SurfaceMaterials::Reset();
}

// The demo's crate burst: off until the start trigger switches it on, then
// one burst of splinters and finished.
TEST_F(ParticlesTest, DemoCrateBurstGoesOffOnceWhenSwitchedOn) {
  const std::vector<scenewriter::Record> level = demoparticles::LevelEmitters();
  EmitterInstance& e = Place(0, 0);
  const scenewriter::Record& burst = level[size_t(demoparticles::kBurstEmitter)];
  ReadEmitterRecord(burst.bytes().data(), uint32_t(burst.size()), e);
  e.particles.assign(e.maxParticles, Particle());
  e.textureSlot = 0;
  EXPECT_EQ(e.isOn, 0);
  UpdateEmitterInstances();
  UpdateParticles();
  EXPECT_EQ(e.liveCount, 0u);
  // Trigger action 9: on afresh.
  e.isOn = 1;
  e.isFinished = 0;
  e.isEmitting = 1;
  e.onOffCountdown = 0.0f;
  UpdateEmitterInstances();
  UpdateParticles();
  EXPECT_EQ(e.liveCount, 48u);
  EXPECT_EQ(e.isFinished, 1);
  for (int i = 0; i < 5; ++i) {
    UpdateEmitterInstances();
    UpdateParticles();
  }
  EXPECT_EQ(e.liveCount, 48u) << "no second burst";
}

// Persons near a point catch fire: the box test counts the border plus the
// radius as near; persons already burning, switched off or excluded from
// fire are not counted. (Without physics raycasts nothing blocks the view.)
TEST_F(ParticlesTest, IgniteNearbyPersonsByBoxAndRadius) {
  Write("emitters/man_fire.emt", ew::PlainEmitter("", 4).File());
  Write("emitters/man_fire_smoke.emt", ew::PlainEmitter("", 4).File());
  InitBurningPersonEmitters();
  ReleasePersonTable();
  for (int i = 0; i < 5; ++i) {
    PersonRecord* p = AllocatePersonSlot(i);
    p->inUse = p->sceneByte128 = p->active = 1;
    p->position[0] = 100.0f * float(i);
    const float box[6] = {-10, 0, -10, 10, 180, 10};
    std::memcpy(p->Box, box, sizeof box);
  }
  PersonCount = 5;
  PersonTable[2]->FireExcluded = 1;
  PersonTable[3]->active = 0;
  // Person 0's box reaches x = 10; the point at 30 with radius 20 touches it.
  const float at[3] = {30.0f, 90.0f, 0.0f};
  EXPECT_EQ(IgniteNearbyPersons(at, 20.0f), 1);
  EXPECT_EQ(PersonTable[0]->IsBurning, 1);
  EXPECT_EQ(IgniteNearbyPersons(at, 20.0f), 0) << "already burning";
  const float far[3] = {230.0f, 90.0f, 0.0f};
  EXPECT_EQ(IgniteNearbyPersons(far, 20.0f), 0) << "person 2's box is just near, but it is excluded from fire";
  const float wide[3] = {200.0f, 90.0f, 0.0f};
  EXPECT_EQ(IgniteNearbyPersons(wide, 500.0f), 2) << "persons 1 and 4";
  EXPECT_EQ(PersonTable[3]->IsBurning, 0);
  ReleasePersonTable();
}
