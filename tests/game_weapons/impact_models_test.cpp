// Impact models: shown for 0.12 s of WorldTime including the draw at which
// that age is reached, a full table ignores further impacts, a missing model
// is freed undrawn, and the world draw shows and ages them only in the
// ordinary render mode.
#include <cstring>
#include <vector>

#include "WeaponEffectsFixture.h"
#include "game/weapons/ImpactModels.h"
#include "scene/WorldDraw.h"
#include "world/LevelMapFile.h"
#include "world/WorldLights.h"

namespace {

class ImpactModelTest : public WeaponEffectsTest {
 protected:
  void SetUp() override {
    WeaponEffectsTest::SetUp();
    ClearImpactModels();
    RegisterSceneModel("models/impact.msh", ModelRecord());
    model_ = GetOrLoadModel("models/impact.msh", 0);
    ASSERT_GE(model_, 0);
  }
  void TearDown() override {
    ClearImpactModels();
    WeaponEffectsTest::TearDown();
  }
  // Draws of the impact model in one call of the world draw or of the table's.
  size_t DrawsOfModel() const {
    size_t n = 0;
    for (const ModelDrawCall& call : ModelDrawCalls) n += call.model == model_;
    return n;
  }
  size_t Draw() {
    ModelDrawCalls.clear();
    DrawImpactModels();
    return DrawsOfModel();
  }
  int model_ = -1;
};

TEST_F(ImpactModelTest, ShownInEveryDrawUpToTheOneAtWhichItsAgeReachesTheLifetime) {
  SetClock(0.0);
  const float position[3] = {10, 20, 30}, angles[3] = {0, 1.5f, 0};
  SpawnImpactModel(model_, position, angles);
  const ImpactModel& shown = ImpactModels().slots[0];
  ASSERT_EQ(shown.active, 1);
  EXPECT_FLOAT_EQ(shown.lifetime, 0.12f);
  const struct {
    double clock;
    size_t drawn;
    bool shownAfter;
  } draws[] = {{0.0, 1, true}, {0.06, 1, true}, {0.11, 1, true}, {double(0.12f), 1, false}, {0.18, 0, false}};
  for (const auto& d : draws) {
    SCOPED_TRACE(d.clock);
    SetClock(d.clock);
    EXPECT_EQ(Draw(), d.drawn);
    EXPECT_EQ(shown.active != 0, d.shownAfter);
  }
  // Placed at the point, turned by its yaw, tinted by the light there.
  SetClock(1.0);
  SpawnImpactModel(model_, position, angles);
  ASSERT_EQ(Draw(), 1u);
  const ModelDrawState& state = ModelDrawCalls[0].state;
  D3DXMATRIX yaw;
  D3DXMatrixRotationY(&yaw, 1.5f);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(state.worldMatrix[i], static_cast<const float*>(yaw)[i], 1e-5f) << i;
  for (int k = 0; k < 3; ++k) EXPECT_EQ(state.worldMatrix[12 + k], position[k]);
  EXPECT_EQ(state.colour, LightColorAt(position, 25.0f, 0, true, false));
}

TEST_F(ImpactModelTest, FullTableIgnoresTheNextImpactAndAMissingModelIsFreedUndrawn) {
  const float angles[3] = {0, 0, 0};
  for (int i = 0; i < kImpactModelSlots; ++i) {
    const float position[3] = {float(i), 0, 0};
    SpawnImpactModel(model_, position, angles);
  }
  std::vector<uint8_t> before(sizeof(ImpactModelTable));
  std::memcpy(before.data(), &ImpactModels(), before.size());
  SetClock(0.05);
  const float elsewhere[3] = {-1, -1, -1};
  SpawnImpactModel(model_, elsewhere, angles);
  EXPECT_EQ(std::memcmp(before.data(), &ImpactModels(), before.size()), 0) << "the table is unchanged";

  ClearImpactModels();
  SpawnImpactModel(-1, elsewhere, angles);
  EXPECT_EQ(ImpactModels().slots[0].active, 1);
  ModelDrawCalls.clear();
  DrawImpactModels();
  EXPECT_TRUE(ModelDrawCalls.empty());
  EXPECT_EQ(ImpactModels().slots[0].active, 0);
}

// An empty level drawn on the null device: a depth pass (render modes 1 and
// 2) neither draws nor ages the impact models, the next ordinary draw shows
// the expired one a last time.
TEST_F(ImpactModelTest, WorldDrawShowsAndAgesThemOnlyInTheOrdinaryRenderMode) {
  ASSERT_TRUE(OpenDevice());
  LevelMap& map = LevelMaps[0];
  FreeLevelMapContents(map);
  map.loaded = 1;
  const uint8_t savedMode = DepthPassMode;
  SetClock(0.0);
  const float position[3] = {0, 0, 0}, angles[3] = {0, 0, 0};
  SpawnImpactModel(model_, position, angles);
  SetClock(1.0);  // long past its lifetime
  const struct {
    uint8_t mode;
    size_t drawn;
    bool shownAfter;
  } draws[] = {{1, 0, true}, {2, 0, true}, {0, 1, false}, {0, 0, false}};
  for (const auto& d : draws) {
    SCOPED_TRACE(int(d.mode));
    DepthPassMode = d.mode;
    ModelDrawCalls.clear();
    RenderWorld(map);
    EXPECT_EQ(DrawsOfModel(), d.drawn);
    EXPECT_EQ(ImpactModels().slots[0].active != 0, d.shownAfter);
  }
  DepthPassMode = savedMode;
  FreeLevelMapContents(map);
}

}  // namespace
