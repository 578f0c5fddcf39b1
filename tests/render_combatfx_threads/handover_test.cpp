// The decal slots, the trails and the beam table are fed from the game
// worker and drawn (or aged) by the frame: both sides at once, as the
// program runs them (run under ThreadSanitizer by the checking builds).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "DecalTestLevel.h"
#include "render/Beams.h"
#include "render/Decals.h"
#include "render/FrameClock.h"
#include "render/Trails.h"
#include "world/SceneRecords.h"

namespace {

TEST(EffectHandover, DecalsPlacedOnOneThreadWhileTheFrameDrawsAndClears) {
  DecalTestLevel level;
  level.AddPolygon({{-100, 0, -100}, {-100, 0, 100}, {100, 0, 100}, {100, 0, -100}});
  SetDecalLevelMap(level.map.get());
  ClearDecals();
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int n = 0; n < 3000; ++n) {
      D3DXVECTOR3 at(float(n % 50), 1, 0);
      AddDecalAt(at, nullptr, 5.0f, 2, 0, 0, 0);
    }
    done = true;
  });
  int frames = 0;
  while (!done) {
    DrawDecals();
    if (++frames % 100 == 0) ClearDecals();
  }
  worker.join();
  EXPECT_LE(DecalList.count, uint32_t(kDecalSlotCount));
  ClearDecals();
  SetDecalLevelMap(nullptr);
}

}  // namespace

namespace {

TEST(EffectHandover, TrailsFedOnOneThreadWhileTheFrameFreesAndClearsThem) {
  TrailLists.clear();
  std::atomic<bool> done{false};
  int owners[4] = {};
  std::thread worker([&] {
    for (int n = 0; n < 5000; ++n)
      AddTrailSegment(&owners[n % 4], D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(float(n), 100, 0));
    done = true;
  });
  int frames = 0;
  while (!done) {
    SceneClock = frames * 0.05;
    {
      std::lock_guard<std::mutex> lock(TrailLock);
      for (auto& list : TrailLists)
        if (list->active) TrailColours(*list, float(SceneClock), false);
    }
    DrawTrails(false);
    if (++frames % 50 == 0) ClearTrails();
  }
  worker.join();
  for (auto& list : TrailLists) EXPECT_LE(list->segments.size(), kMaxTrailSegments);
  TrailLists.clear();
  SceneClock = 0.0;
}

}  // namespace

namespace {

// The weapon shots write beams from the game worker while the frame ages the
// table, lets a bolt write its beam and clears it at a level start.
TEST(EffectHandover, ShotBeamsWrittenOnOneThreadWhileTheFrameAgesAndClears) {
  ClearBeamTable();
  LightBolts.clear();
  LightBolts.emplace_back();
  LightBolts.back().SetU8(bolt::kEnabled, 1);
  LightBolts.back().SetU8(bolt::kAlwaysLit, 1);
  LightBolts.back().SetF32(bolt::kSecondPoint, 50.0f);
  AveragedFrameFactor = 1.0f;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int n = 0; n < 5000; ++n)
      AddBeam(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(float(100 + n % 50), 0, 0), 0xC08000, 1.0f, 2.0f, 1, 10.0f, 0,
              150.0f, 1, 150.0f, 0, 30.0f, 500.0f, -1);
    done = true;
  });
  int frames = 0;
  while (!done) {
    UpdateLightBolts();
    if (++frames % 100 == 0) ClearBeamTable();
  }
  worker.join();
  // Three more frames: every shot beam has aged out, the bolt's stays.
  for (int i = 0; i < 3; ++i) UpdateLightBolts();
  int live = 0;
  for (const Beam& b : BeamTable.slots) live += b.life > 0.0f;
  EXPECT_EQ(live, 1);
  EXPECT_LE(BeamTable.highWater, uint32_t(kBeamTableSize));
  ClearBeamTable();
  LightBolts.clear();
}

}  // namespace
