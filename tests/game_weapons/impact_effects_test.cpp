// The impact effects: the level's set of emitters in its order with the one
// shared table of burn emitters, the surface materials' shot effects, and the
// two bursts (tint and light, placement, throw direction, one emission and
// no more).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "../../tools/DemoParticles.h"
#include "../../tools/DemoPhysics.h"
#include "EmtWriter.h"
#include "GameDir.h"
#include "base/log/LogMgr.h"
#include "base/math/MathUtilRandom.h"
#include "core/ConsoleVars.h"
#include "device/FrameClock.h"
#include "effects/particles/EmitterInstances.h"
#include "effects/particles/ParticleSimulation.h"
#include "effects/particles/WeaponEffectEmitters.h"
#include "game/weapons/ImpactEffects.h"
#include "device/CameraState.h"
#include "world/SurfaceMaterials.h"
#include "world/WorldLights.h"

namespace {

namespace ew = emtwriter;

// Offset of the lit setting in the emitter record.
constexpr size_t kWeaponTint = 586;

// The code under test keeps its state in globals, so each test starts from an empty emitter table,
// burn indices of -1 and a reset material table. The tests write their own emitter files into the
// game directory and load them by name; a file that a test doesn't write is a missing file.
class ImpactEffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.entered());
    // Saved before the test's LogMgr is constructed, so that TearDown can put the earlier pointer
    // back.
    previousLog = g_LogMgr;
    log.reset(new LogMgr(dir / "log.html"));
    ClearEmitterInstanceTable();
    // The burn indices are an array apart from the emitter table and would outlive it, so they are
    // unset on their own, here and in TearDown.
    for (int32_t& b : BurnEmitters) b = -1;
    LevelImpactEffects = ImpactEffectSet();
    SurfaceMaterials::Reset();
    ParticleTickAccumulator = 0.0f;
    AveragedFrameFactor = 1.0f;
    cv::calcsmoke = cv::checksmoke = cv::drawsmoke = 1;
    MainPassFlag = 1;
    // A fixed seed gives the random draws the same start in every test.
    EngineSrand(1);
  }
  void TearDown() override {
    ClearEmitterInstanceTable();
    for (int32_t& b : BurnEmitters) b = -1;
    SurfaceMaterials::Reset();
    // The log is destroyed first and the pointer restored last, so that g_LogMgr is not left on a
    // destroyed object.
    log.reset();
    g_LogMgr = previousLog;
  }
  void Write(const std::string& name, const std::string& bytes) { ASSERT_TRUE(dir.Write(name, bytes)); }
  // A burst emitter: 4 particles per emission, speed 3 (the length of its
  // direction), a tint of its own.
  static ew::Record Burster() {
    ew::Record r = ew::PlainEmitter("", 32);
    // Neither tint equals one that the bursts use, so a tint kept from the file can be told from
    // one written by the burst.
    r.U32(ew::kParticlesPerSpawn, 4).Vec3(ew::kDirection, 0, 3, 0).U32(ew::kTintA, 0x11223344u);
    return r.U32(ew::kTintB, 0x55667788u).F32(ew::kSpawnCountdown, 50.0f);
  }
  // Counts by remaining life and not by the size of the array, which also holds entries whose
  // particles have ended.
  static uint32_t Live(const EmitterInstance& e) {
    uint32_t n = 0;
    for (const Particle& p : e.particles) n += p.life > 0;
    return n;
  }
  static const Particle* FirstLive(const EmitterInstance& e) {
    for (const Particle& p : e.particles)
      if (p.life > 0) return &p;
    return nullptr;
  }

  testfiles::GameDir dir;
  std::unique_ptr<LogMgr> log;
  LogMgr* previousLog = nullptr;
};

TEST_F(ImpactEffectsTest, TheSetIsMadeInItsOrderAndSharesTheBurnEmitters) {
  Write("emitters/blood/blood_shoot_01.emt", ew::PlainEmitter("", 8).File());
  Write("emitters/blood/blood_shoot_03.emt", ew::PlainEmitter("", 8).File());
  Write("emitters/water_buble.emt", ew::PlainEmitter("", 8).File());
  Write("emitters/burn.emt", ew::PlainEmitter("", 8).File());
  // One level emitter first: the set comes after it.
  ASSERT_EQ(CreateEmitterInstance("emitters/water_buble.emt", false, false), 0);
  // Marks the one emitter made so far as the level's own.
  LevelEmitterCount = EmitterCount;
  LoadImpactEffectSet();
  const ImpactEffectSet& s = LevelImpactEffects;
  EXPECT_EQ(s.blood1, 1);
  EXPECT_EQ(s.blood2, -1) << "its file is missing";
  // The failed load of the second blood emitter uses up no slot: blood1 takes 1, the bubbles
  // follow at 2 and blood3 at 3, which puts the first burn emitter at 4.
  EXPECT_EQ(s.waterBubbles, 2);
  EXPECT_EQ(s.blood3, 3);
  for (int i = 0; i < kBurnEmitterCount; ++i) {
    EXPECT_EQ(ImpactEffectSet::Burn(i), 4 + i);
    const EmitterInstance* e = GetEmitterInstance(ImpactEffectSet::Burn(i));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->isPooled, 0);
    EXPECT_EQ(e->isTemporary, 0);
  }
  EXPECT_EQ(GetEmitterInstance(s.blood1)->isPooled, 0);

  // The weapon effects' set-up finds the burn emitters made: one set.
  const uint32_t count = EmitterCount;
  InitWeaponEffectEmitters();
  EXPECT_EQ(EmitterCount, count);
  EXPECT_EQ(BurnEmitter(0), 4);

  // The next level: the table was emptied and slot 4 given to another effect;
  // the indices left over are not taken for burn emitters.
  ClearEmitterInstanceTable();
  // Slots 0 to 4 are filled again, so a leftover burn index of 4 names an existing emitter. A
  // check for an occupied slot alone would accept it; the new burn emitters have to start at 5.
  for (int i = 0; i < 5; ++i) CreateEmitterInstance("emitters/water_buble.emt", false, false);
  LevelEmitterCount = 5;
  CreateBurnEmitters();
  for (int i = 0; i < kBurnEmitterCount; ++i) EXPECT_EQ(BurnEmitter(i), 5 + i);
  // SetUp does not assign this count itself, so the test puts it back.
  LevelEmitterCount = 0;
}

TEST_F(ImpactEffectsTest, MaterialsGetTheirShotEffects) {
  Write("emitters/spark.emt", ew::PlainEmitter("", 8).File());
  Write("emitters/dust.emt", ew::PlainEmitter("", 8).File());
  const std::string text =
      "1 CONCRETE\n"
      "SHOOT_EMT1 emitters/spark.emt\n"
      "SHOOT_EMT2 emitters/dust.emt\n"
      "GRANATA_EMT2 emitters/spark.emt\n"
      "3DPART models/3dpart/missing.msh\n"
      "2 WOOD\n"
      "SHOOT_EMT1 emitters/missing.emt\n";
  // The text has to be read first: it gives the rows their file names, which
  // LoadMaterialShotEffects then turns into emitter and model indices.
  SurfaceMaterials::LoadFromText(text.data(), text.size());
  // Indices left from an earlier level on a row that is not defined now.
  GameMaterials[9].shootEmitter1Index = GameMaterials[9].part3dModel = GameMaterials[9].grenadeEmitter1Index = 7;
  LoadMaterialShotEffects();
  const GameMaterial& concrete = GameMaterials[1];
  EXPECT_GE(concrete.shootEmitter1Index, 0);
  EXPECT_GE(concrete.shootEmitter2Index, 0);
  EXPECT_NE(concrete.shootEmitter1Index, concrete.shootEmitter2Index);
  // The row names only a second grenade emitter; a role without a file gets -1 and does not borrow
  // its neighbour's.
  EXPECT_EQ(concrete.grenadeEmitter1Index, -1);
  EXPECT_GE(concrete.grenadeEmitter2Index, 0);
  EXPECT_NE(concrete.grenadeEmitter2Index, concrete.shootEmitter1Index) << "an instance per row and role";
  EXPECT_EQ(concrete.part3dModel, -1) << "the model file is missing";
  EXPECT_EQ(GameMaterials[2].shootEmitter1Index, -1);
  // A 7 kept here would name whatever emitter or model held that slot in the new level, so the
  // load has to clear undefined rows too.
  EXPECT_EQ(GameMaterials[9].shootEmitter1Index, -1);
  EXPECT_EQ(GameMaterials[9].grenadeEmitter1Index, -1);
  EXPECT_EQ(GameMaterials[9].part3dModel, -1);
  // Spark for the first shot role, dust for the second and spark again for the grenade role make
  // three; the missing file adds none.
  EXPECT_EQ(EmitterCount, 3u);
}

// The file's lit setting and againstFlight are varied independently: the first decides the second
// tint, the second decides the direction.
TEST_F(ImpactEffectsTest, AHitBurstIsPlacedThrownAndEmitsOnce) {
  Write("emitters/plain.emt", Burster().File());
  Write("emitters/lit.emt", Burster().U8(kWeaponTint, 1).File());
  const float point[3] = {10, 20, 30};
  const float normal[3] = {0, 0, 1};
  // The flight is at right angles to the normal, so the resulting direction shows which of the two
  // was used.
  const float flight[3] = {1, 0, 0};
  const uint32_t tint = 0xFF80C040u;
  // A lit burst takes the light at the struck point as its second tint, with the top byte forced
  // to 0xFF.
  const uint32_t light = LightColorAt(point, 25.0f, 0, true, false) | 0xFF000000u;
  const struct {
    const char* file;
    uint8_t againstFlight;
    uint8_t tintOn;
    uint32_t tintB;
    // The file's direction gives only the length, 3: along the normal (0,0,1) that makes (0,0,3),
    // against the flight (1,0,0) it makes (-3,0,0).
    D3DXVECTOR3 direction;
  } cases[] = {
      {"emitters/plain.emt", 0, 0, 0x55667788u, D3DXVECTOR3(0, 0, 3)},
      {"emitters/plain.emt", 1, 0, 0x55667788u, D3DXVECTOR3(-3, 0, 0)},
      {"emitters/lit.emt", 0, 1, light, D3DXVECTOR3(0, 0, 3)},
      {"emitters/lit.emt", 1, 1, light, D3DXVECTOR3(-3, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.againstFlight ? " against the flight" : " along the normal"));
    // A new instance for each case, so that flags and particles of one burst cannot satisfy the
    // checks of the next.
    const int32_t index = CreateEmitterInstance(c.file, false, false);
    ASSERT_GE(index, 0);
    FireHitEmitter(index, &tint, point, normal, c.againstFlight, flight);
    const EmitterInstance& e = *GetEmitterInstance(index);
    EXPECT_EQ(e.tintOn, c.tintOn);
    EXPECT_EQ(e.tintA, tint);
    EXPECT_EQ(e.tintB, c.tintB);
    // The offset follows the normal even when the throw goes against the flight: z is 30 + 2 in
    // all four cases.
    EXPECT_EQ(e.position, D3DXVECTOR3(10, 20, 32)) << "2 units off the surface";
    EXPECT_EQ(e.direction, c.direction);
    EXPECT_EQ(e.isOn, 1);
    EXPECT_EQ(e.alwaysVisible, 1);
    EXPECT_EQ(e.alwaysOn, 1);
    EXPECT_EQ(e.isFinished, 1) << "no further emission";
    EXPECT_EQ(Live(e), 4u) << "one emission now";
    const Particle* p = FirstLive(e);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->tintOn, c.tintOn);
    // The particle carries its own tint, so the burst has to set the emitter's tint before it
    // emits; otherwise the file's 0x11223344 would show here.
    EXPECT_EQ(p->tintA, tint);
    EXPECT_GT(D3DXVec3Dot(&p->velocity, &c.direction), 0.0f) << "thrown the burst's way";
    UpdateEmitterInstances();
    EXPECT_EQ(Live(e), 4u) << "the frames add nothing";
  }
}

TEST_F(ImpactEffectsTest, BurstsOfNoEmitterOrAnEndedOne) {
  Write("emitters/lit.emt", Burster().U8(kWeaponTint, 1).File());
  const int32_t index = CreateEmitterInstance("emitters/lit.emt", false, false);
  ASSERT_GE(index, 0);
  const float point[3] = {0, 100, 0};
  const float up[3] = {0, 1, 0};
  const uint32_t tint = 0xFFFFFFFFu;
  const uint32_t emitters = EmitterCount;
  // -1 is what a failed load leaves in an index; no emitter was made at the other two. Both burst
  // functions have to return without creating or changing anything.
  for (int none : {-1, 4095, 5000}) {
    FireHitEmitter(none, &tint, point, up, 0, up);
    FireEmitterFrom(none, point, up);
  }
  EXPECT_EQ(EmitterCount, emitters);
  EXPECT_EQ(GetEmitterInstance(index)->isOn, 0) << "untouched";

  // A burst from a point: untinted even with the lit setting on.
  const float along[3] = {0, 0, -1};
  FireEmitterFrom(index, point, along);
  EmitterInstance& e = *GetEmitterInstance(index);
  EXPECT_EQ(e.tintOn, 0);
  // Two units along (0,0,-1) from (0,100,0), and below the same vector at the file's length of 3.
  EXPECT_EQ(e.position, D3DXVECTOR3(0, 100, -2));
  EXPECT_EQ(e.direction, D3DXVECTOR3(0, 0, -3));
  EXPECT_EQ(e.isFinished, 1);
  EXPECT_EQ(Live(e), 4u);

  // An emitter that ended and was switched off bursts again.
  e.isOn = 0;
  // With the old particles ended, the four counted next can only come from the second burst;
  // isFinished is still 1 from the first and must not prevent it.
  for (Particle& p : e.particles) p.life = 0;
  // The flight may be null here because againstFlight is 0 and the direction comes from the normal
  // alone.
  FireHitEmitter(index, &tint, point, up, 0, nullptr);
  EXPECT_EQ(Live(e), 4u);
  EXPECT_EQ(e.direction, D3DXVECTOR3(0, 3, 0));
}

// The demo's content: every file of the set loads, and the demo's materials
// get their sparks.
TEST_F(ImpactEffectsTest, DemoContentLoads) {
  // The files keep their own relative paths, so the loaders find them under the names they use in
  // the game.
  for (const auto& file : demoparticles::Files())
    Write(file.first, std::string(file.second.begin(), file.second.end()));
  LoadImpactEffectSet();
  const ImpactEffectSet& s = LevelImpactEffects;
  for (int32_t index : {s.blood1, s.blood2, s.blood3, s.waterBubbles}) EXPECT_GE(index, 0);
  EXPECT_GE(BurnEmitter(kBurnEmitterCount - 1), 0);
  for (const auto& [name, text] : demophysics::Files())
    if (name == "txt/materialnum.txt") SurfaceMaterials::LoadFromText(text.data(), text.size());
  LoadMaterialShotEffects();
  for (const char* name : {"CONCRETE", "TILES", "WOOD"}) {
    const int m = SurfaceMaterials::FindByName(name);
    // Stops the test before a negative row number is used as an index below.
    ASSERT_GE(m, 0) << name;
    EXPECT_GE(GameMaterials[m].shootEmitter1Index, 0) << name;
  }
}

}  // namespace
