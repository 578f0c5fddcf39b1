// The resources and small effects around the shots: the explosion bank's
// rows, hit-sound groups of surface materials, impact models, cartridge
// cases, the tools' effect blocks and the segment queries against persons.
#include <gtest/gtest.h>

#include <cstring>

#include "PhysX/SurfaceMaterials.h"
#include "PhysX/ToolTable.h"
#include "core/Config.h"
#include "game/CartridgeCases.h"
#include "game/ExplosionSounds.h"
#include "game/ImpactEffects.h"
#include "game/ImpactModels.h"
#include "game/Projectiles.h"
#include "game/SegmentHits.h"
#include "game/ToolEffects.h"
#include "persons/ModelTable.h"
#include "world/LevelMapFile.h"
#include "world/MapModels.h"
#include "persons/PersonTable.h"
#include "render/FrameClock.h"

namespace {

// Sets the scene clock for a test and puts it back.
struct ClockAt {
  explicit ClockAt(double t) : saved(SceneClock.load()) { SceneClock = t; }
  ~ClockAt() { SceneClock = saved; }
  double saved;
};

TEST(ExplosionSoundBank, UnregisteredKindsNameNoVoice) {
  // Rows left from before hold voice 0, a real voice, when not reset.
  std::memset(&ExplosionSounds, 0, sizeof ExplosionSounds);
  InitProjectileEffectResources();
  for (const auto& copy : ExplosionSounds.copies)
    for (int kind = 0; kind < kExplosionKinds; ++kind) {
      EXPECT_EQ(copy.count[kind], 0u);
      for (int32_t voice : copy.voices[kind]) EXPECT_EQ(voice, -1) << "kind " << kind;
    }
  // Kinds outside the bank are silent, not read out of it.
  const int32_t saved = SoundOn;
  SoundOn = 1;
  const float at[3] = {0, 0, 0};
  for (int kind : {-1, 4, 7, 8, 1000}) PlayExplosionSound(kind, at);
  SoundOn = saved;
}

TEST(ProjectileSounds, MaterialsOutsideTheHitSoundGroupsAreSilent) {
  SurfaceMaterials::Reset();
  GameMaterials[10].defined = 1;
  GameMaterials[10].stepSound = 12;
  GameMaterials[11].defined = 1;
  GameMaterials[11].stepSound = 200;  // a group beyond the bank
  const struct {
    int material, group;
  } cases[] = {{10, 12}, {11, -1}, {12, -1} /* undefined */, {-1, -1}, {64, -1}, {1000, -1}};
  for (const auto& c : cases) EXPECT_EQ(HitSoundGroupOf(c.material), c.group) << "material " << c.material;

  ClearProjectilePool();
  const float origin[3] = {0, 0, 0}, dir[3] = {1, 0, 0};
  const int slot = LaunchProjectile(origin, dir, 300, 1, -1, 0, nullptr, -1, 0, 1, 0, 0, 0, 0, 0);
  const int32_t saved = SoundOn;
  SoundOn = 1;
  for (int material : {-1, 11, 12, 64, 1000}) {
    PlayProjectileHitSound(slot, material);
    PlayPersonHitSound(0, material, origin);
  }
  PlayPersonHitSound(9, 10, origin);  // a hit kind beyond the bank
  SoundOn = saved;
  ClearProjectilePool();
  SurfaceMaterials::Reset();
}

TEST(ImpactModels, ShownForTheirLifetimeAndDroppedWhenFull) {
  ClearImpactModels();
  ClockAt clock(10.0);
  const float at[3] = {1, 2, 3}, angles[3] = {0, 1, 0};
  for (int i = 0; i < kImpactModelSlots; ++i) SpawnImpactModel(7, at, angles);
  SpawnImpactModel(9, at, angles);
  for (const ImpactModel& m : ImpactModelTable) EXPECT_EQ(m.model, 7) << "the 257th is dropped";
  EXPECT_EQ(DrawImpactModels(), kImpactModelSlots);
  SceneClock = 10.125;
  EXPECT_EQ(DrawImpactModels(), kImpactModelSlots) << "drawn once more as their age passes 0.12";
  EXPECT_EQ(DrawImpactModels(), 0) << "and never after";

  // A model that did not load is freed undrawn.
  SpawnImpactModel(-1, at, angles);
  EXPECT_EQ(DrawImpactModels(), 0);
  EXPECT_EQ(ImpactModelTable[0].active, 0);
}

// An impact model is drawn in the light of its place: the light colour its
// spawn took modulates the model's textures.
TEST(ImpactModels, DrawnInTheLightOfTheirPlace) {
  ClearImpactModels();
  ClockAt clock(10.0);
  constexpr int kModel = kModelTableSize - 2;
  ModelRecord model;
  model.Loaded = 1;
  ModelTable[kModel] = &model;
  const float at[3] = {1, 2, 3}, angles[3] = {0, 1, 0};
  SpawnImpactModel(kModel, at, angles);
  ImpactModelTable[0].tint = 0x00336699u;
  ModelDrawCalls.clear();
  EXPECT_EQ(DrawImpactModels(), 1);
  ModelTable[kModel] = nullptr;
  ClearImpactModels();
  ASSERT_EQ(ModelDrawCalls.size(), 1u);
  EXPECT_EQ(ModelDrawCalls[0].state.colour, 0x00336699u);
  EXPECT_EQ(model.draw.colour, 0xFFFFFFFFu) << "the shared record is left untinted";
}

TEST(CartridgeCases, FlyForFiveSecondsAndTheMarkFollowsTheTopmost) {
  ClockAt clock(100.0);
  InitCartridgeCases();
  const float from[3] = {0, 0, 0}, to[3] = {10, 0, 0};
  ASSERT_EQ(SpawnCartridgeCase(from, to, 100.0f, 1, -1), 0);
  ASSERT_EQ(SpawnCartridgeCase(from, to, 100.0f, 1, -1), 1);
  const CartridgeCase& first = CartridgeCases.slots[0];
  EXPECT_FLOAT_EQ(first.velocity[0], 100.0f);
  StepCartridgeCases(1.0f);
  EXPECT_FLOAT_EQ(first.position[0], 100.0f);
  EXPECT_FLOAT_EQ(first.velocity[1], -0.75f) << "sinks at 0.75 units per second squared";
  // The first case expires: the mark stays at 2.
  CartridgeCases.slots[0].birthTime = 94.0f;
  StepCartridgeCases(0.1f);
  EXPECT_EQ(first.active, 0);
  EXPECT_EQ(CartridgeCases.count, 2u);
  SceneClock = 105.5;
  StepCartridgeCases(0.1f);
  EXPECT_EQ(CartridgeCases.slots[1].active, 0) << "older than five seconds";
  EXPECT_EQ(CartridgeCases.count, 1u);

  InitCartridgeCases();
  for (int i = 0; i < kCartridgeCaseSlots; ++i) ASSERT_EQ(SpawnCartridgeCase(from, to, 1.0f, 0, -1), i);
  EXPECT_EQ(SpawnCartridgeCase(from, to, 1.0f, 0, -1), -1) << "the 513th";
}

TEST(CartridgeCases, CasesWithoutAModelFlyUndrawn) {
  ClockAt clock(1.0);
  InitCartridgeCases();
  CartridgeCases.models[0] = 12345;  // a model index the table does not hold
  const float from[3] = {0, 0, 0}, to[3] = {0, 0, 10};
  SpawnCartridgeCase(from, to, 10.0f, 3, -1);  // no such kind
  SpawnCartridgeCase(from, to, 10.0f, 0, -1);
  EXPECT_EQ(StepCartridgeCases(0.5f), 0);
  EXPECT_FLOAT_EQ(CartridgeCases.slots[0].position[2], 5.0f) << "it still flies";
  InitCartridgeCases();
}

// Segments against the main map's placed models: a wall given by its
// collision proxy's triangles, a crate by its collision box, a bush by a box
// of foliage (passed through), a disabled instance and one without its
// model (passed over).
TEST(MapModelSegments, BlockedByProxiesAndBoxesButNotByLeaves) {
  SurfaceMaterials::Reset();
  const char materials[] = "0 UNKNOWN\n7 LEAVES\n";
  SurfaceMaterials::LoadFromText(materials, sizeof materials - 1);
  constexpr int kCrate = kModelTableSize - 3, kBush = kModelTableSize - 4;
  ModelRecord crate, bush;
  crate.Loaded = bush.Loaded = 1;
  bush.surfaceMaterial = SurfaceMaterials::FindByName("LEAVES");
  ASSERT_EQ(bush.surfaceMaterial, 7);
  ModelTable[kCrate] = &crate;
  ModelTable[kBush] = &bush;
  LevelMap& map = LevelMaps[0];
  InitStaticMeshes(map);  // the box faces' corner table
  map.mapModels.assign(5, MapModelInstance());
  // Instance i stands at x = 100 i, a 40-unit cube around (100 i, 0, 0).
  for (int i = 0; i < 5; ++i) {
    MapModelInstance& m = map.mapModels[size_t(i)];
    m.stored.enabled = 1;
    m.stored.modelIndex = i == 2 ? kBush : kCrate;
    const float centre[3] = {100.0f * float(i), 0, 0}, half[3] = {20, 20, 20};
    std::memcpy(m.stored.centre, centre, sizeof centre);
    std::memcpy(m.stored.halfExtent, half, sizeof half);
    ModelBoxRecord box;
    std::memcpy(box.halfSize, half, sizeof half);
    D3DXMATRIX at;
    D3DXMatrixTranslation(&at, centre[0], 0, 0);
    m.boxCount = 1;
    m.boxCorners.resize(24);
    ComputeModelBoxCorners(m.boxCorners.data(), box, at);
  }
  // 0: a wall across x = 0 by its proxy (two triangles), its box unused.
  map.mapModels[0].collisionVertices = {0, -20, -20, 0, 20, -20, 0, 20, 20, 0, -20, -20, 0, 20, 20, 0, -20, 20};
  map.mapModels[0].boxCount = 0;
  map.mapModels[3].stored.enabled = 0;
  map.mapModels[4].stored.noModel = 1;
  map.cells[0].mapModels = {0, 1, 2, 3, 4};
  map.cells[0].centre = D3DXVECTOR3(200, 0, 0);
  map.cells[0].halfExtent = D3DXVECTOR3(300, 100, 100);
  const struct {
    const char* what;
    float from, to;  // x along y = z = 5
    int blocked;
  } cases[] = {
      {"through the wall", -50, 50, 0},
      {"stopping short of the wall", -50, -1, -1},
      {"through the crate", 50, 150, 1},
      {"into the crate", 150, 110, 1},
      {"through the bush", 170, 230, -1},
      {"through the disabled and the missing", 270, 480, -1},
  };
  for (const auto& c : cases) {
    const float start[3] = {c.from, 5, 5}, end[3] = {c.to, 5, 5};
    EXPECT_EQ(SegmentBlockedByMapModels(start, end), c.blocked) << c.what;
  }
  map.cells[0].mapModels.clear();
  map.mapModels.clear();
  ModelTable[kCrate] = ModelTable[kBush] = nullptr;
  SurfaceMaterials::Reset();
}

class ToolBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    ToolTable.assign(2, ToolRecord());
    std::memset(ToolTable[1].bytes, 0, sizeof ToolTable[1].bytes);
    ToolIdMap[kTool] = 1;
    ToolCount = 2;
  }
  void TearDown() override {
    ToolIdMap[kTool] = 0;
    ToolTable.clear();
    ToolCount = 1;
  }
  static constexpr int kTool = 77;
};

TEST_F(ToolBlocks, BlocksNotInUseStayAsRead) {
  ToolRecord& r = ToolTable[1];
  for (size_t base : {size_t(ToolRecord::kBlock1), size_t(ToolRecord::kBlock2)}) {
    r.SetF32(base + ToolRecord::kBlockMuzzleOffset, 50.0f);
    r.SetI32(base + ToolRecord::kBlockEffect1, 5);
  }
  r.bytes[ToolRecord::kBlock2 + ToolRecord::kBlockPresent] = 1;
  InitToolWeaponEffects(kTool, 0);
  EXPECT_FLOAT_EQ(r.F32(ToolRecord::kBlock1 + ToolRecord::kBlockMuzzleOffset), 50.0f) << "block 1 not in use";
  EXPECT_EQ(r.I32(ToolRecord::kBlock1 + ToolRecord::kBlockEffect1), 5);
  EXPECT_FLOAT_EQ(r.F32(ToolRecord::kBlock2 + ToolRecord::kBlockMuzzleOffset), 5.0f) << "scaled to engine units";
  EXPECT_EQ(r.I32(ToolRecord::kBlock2 + ToolRecord::kBlockEffect1), -1) << "no emitter file";
  EXPECT_EQ(r.I32(ToolRecord::kBlock2 + ToolRecord::kBlockModelIndex), -1) << "no model file";
  // A hand slot without a count stops nothing (and a missing person neither).
  PersonRecord* p = AllocatePersonSlot(3);
  p->AttachedItems[2][0] = kTool;
  StopPersonWeaponEmitters(3, 2);
  StopPersonWeaponEmitters(-1, 2);
  StopPersonWeaponEmitters(3, 99);
  ReleasePersonTable();
}

// Persons standing on the x axis with 100-unit boxes around their position.
class SegmentPersons : public ::testing::Test {
 protected:
  void TearDown() override {
    ReleasePersonTable();
    MainHeroPersons[0] = -1;
  }
  static void Person(int slot, float x, int group) {
    PersonRecord* p = AllocatePersonSlot(slot);
    p->sceneByte128 = p->sceneByte164 = p->inUse = 1;
    p->modelIndex = 0;
    p->group = group;
    p->position[0] = x;
    p->MaterialId = 25;
    const float box[6] = {-50, 0, -50, 50, 180, 50};
    std::memcpy(p->Box, box, sizeof box);
    if (PersonCount <= slot) PersonCount = slot + 1;
  }
  static int Hit(int shooter, float fromX, float toX, float* at = nullptr, float* normal = nullptr) {
    const float start[3] = {fromX, 100, 0}, end[3] = {toX, 100, 0};
    const float dir[3] = {toX > fromX ? 1.0f : -1.0f, 0, 0};
    float point[3], n[3];
    uint8_t material = 0;
    const int person = SegmentHitsPersons(start, dir, end, point, &material, shooter, n);
    if (person != -1) EXPECT_EQ(material, 25);
    if (at) *at = point[0];
    if (normal) *normal = n[0];
    return person;
  }
};

TEST_F(SegmentPersons, TheNearestEnteredBoxWins) {
  Person(0, 1000, 1);
  Person(1, 500, 2);
  float at = 0, normal = 0;
  EXPECT_EQ(Hit(-1, 0, 2000, &at, &normal), 1) << "nearer, whatever the index order";
  EXPECT_NEAR(at, 450.0f, 1e-3f) << "the entry face";
  EXPECT_FLOAT_EQ(normal, -1.0f);
  EXPECT_EQ(Hit(-1, 2000, 0, &at), 0);
  EXPECT_NEAR(at, 1050.0f, 1e-3f);
  EXPECT_EQ(Hit(-1, 0, 400), -1) << "short of every box";
  // From inside a box only the far faces lie ahead: they are seen from behind.
  EXPECT_EQ(Hit(-1, 500, 520), -1);
}

TEST_F(SegmentPersons, ShooterAndItsGroupAreSkippedButNotTheHero) {
  Person(0, 0, 3);    // the shooter
  Person(1, 500, 3);  // its group
  Person(2, 1000, 4);
  EXPECT_EQ(Hit(0, 0, 2000), 2) << "through itself and its group";
  MainHeroPersons[0] = 1;
  EXPECT_EQ(Hit(0, 0, 2000), 1) << "the main hero is hit";
  MainHeroPersons[0] = 0;
  EXPECT_EQ(Hit(0, 0, 2000), 1) << "the main hero's shots hit its group";
}

}  // namespace
