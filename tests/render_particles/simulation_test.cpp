// Spawning and simulation against hand-computed values at fixed ticks: the
// 30 Hz tick clock, motion with drag and drift, 8.8 colour fades with and
// without ping-pong, atlas frames, and the on/off timers of the instances.
#include <cmath>

#include "ParticlesFixture.h"
#include "effects/DynamicLights.h"
#include "effects/VisualEffects.h"

namespace {

void Steps(int n) {
  for (int i = 0; i < n; ++i) UpdateParticles();
}

}  // namespace

TEST_F(ParticlesTest, TickClockSequences) {
  struct Case {
    float ticks;
    std::vector<int> ticked;  // 1 where a step ticks
  };
  const Case cases[] = {
      {2.0f, {1, 1, 1}},
      {0.5f, {0, 1, 1, 1, 1}},
      {0.3f, {0, 0, 0, 1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks);
    ClearEmitterInstanceTable();
    ParticleTickAccumulator = 0.0f;
    AveragedFrameFactor = c.ticks;
    EmitterInstance& e = Place(0, 1);
    e.lifeTicksBase = 1000;
    SpawnParticle(0);
    int life = e.particles[0].life;
    for (size_t s = 0; s < c.ticked.size(); ++s) {
      UpdateParticles();
      EXPECT_EQ(life - e.particles[0].life, c.ticked[s]) << "step " << s;
      life = e.particles[0].life;
    }
  }
  AveragedFrameFactor = 2.0f;
  ParticleTickAccumulator = 0.0f;
  UpdateParticles();
  EXPECT_EQ(ParticleTickAccumulator, 1.0f) << "brought back to exactly 1.0";
}

TEST_F(ParticlesTest, MotionAtFixedTicks) {
  EmitterInstance& e = Place(0, 4);
  e.position = D3DXVECTOR3(100, 0, 0);
  e.direction = D3DXVECTOR3(0, 5, 0);  // a particle starts with twice the direction
  e.accelerationBase = D3DXVECTOR3(0, -2, 0);
  e.growthBase = 0.5f;
  SpawnParticle(0);
  const Particle& p = e.particles[0];
  EXPECT_EQ(p.velocity, D3DXVECTOR3(0, 10, 0));
  EXPECT_EQ(p.origin, D3DXVECTOR3(100, 0, 0));
  // Step k (frame unit 1): position = origin + v t + a age^2 / 2 with t and
  // age 0, 0.5, 1.0, 1.5 before the step.
  const float expectedY[4] = {0.0f, 5.0f - 0.25f, 10.0f - 1.0f, 15.0f - 2.25f};
  for (int k = 0; k < 4; ++k) {
    UpdateParticles();
    EXPECT_FLOAT_EQ(p.position.y, expectedY[k]) << "step " << k;
    EXPECT_FLOAT_EQ(p.size, 4.0f + 0.5f * float(k + 1));
  }
  EXPECT_FLOAT_EQ(p.delta.y, expectedY[3] - expectedY[2]);
}

TEST_F(ParticlesTest, DragStopsAModeOneParticleWhichThenDrifts) {
  EmitterInstance& e = Place(0, 1);
  e.direction = D3DXVECTOR3(1, 0, 0);
  e.dragBase = 0.5f;
  e.particleMode = 1;
  SpawnParticle(0);
  Particle& p = e.particles[0];
  p.drift = D3DXVECTOR3(4, 0, 0);  // as a drift variance would give
  UpdateParticles();  // travel 0.5, speed factor 0.5
  UpdateParticles();  // travel 0.75, speed factor exactly 0: still mode 1
  EXPECT_EQ(p.mode, 1);
  UpdateParticles();  // speed factor below 0: back to 0, mode 2
  EXPECT_EQ(p.mode, 2);
  EXPECT_FLOAT_EQ(p.travel, 0.75f);
  EXPECT_FLOAT_EQ(p.position.x, 1.5f);  // 2 x 0.75
  UpdateParticles();  // drift time 0: no drift yet, travel stays
  EXPECT_FLOAT_EQ(p.position.x, 1.5f);
  UpdateParticles();  // drift x drift time / 2 = 4 x 0.25
  EXPECT_FLOAT_EQ(p.position.x, 2.5f);
}

TEST_F(ParticlesTest, ColourFadesInEightEightFixedPoint) {
  struct Case {
    const char* what;
    uint32_t start, end, fade, pingPong, life;
    uint8_t overLife;
    int ticks;
    uint32_t colour;  // after the ticks
    bool alive;
  };
  const Case cases[] = {
      {"half way white to black", 0xFFFFFFFFu, 0x00000000u, 10, 0, 100, 0, 5, 0x7F7F7F7Fu, true},
      {"black transparent ends the particle", 0xFFFFFFFFu, 0, 10, 0, 100, 0, 10, 0x00000000u, false},
      {"ping-pong runs back", 0xFFFFFFFFu, 0, 10, 1, 100, 0, 21, 0xFFFFFFFFu, true},
      {"fade over a life of one tick", 0xFF000000u, 0x00FF0000u, 50, 0, 1, 1, 1, 0x00FF0000u, false},
      {"stored fade length 0 is one tick", 0xFF102030u, 0xFF000000u, 0, 0, 100, 0, 1, 0xFF000000u, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearEmitterInstanceTable();
    EmitterInstance& e = Place(0, 1);
    e.colourStart = c.start;
    e.colourEnd = c.end;
    e.fadeTicksBase = c.fade;
    e.fadePingPong = c.pingPong;
    e.lifeTicksBase = c.life;
    e.fadeOverLife = c.overLife;
    SpawnParticle(0);
    const Particle& p = e.particles[0];
    Steps(c.ticks);
    EXPECT_EQ(p.ColourArgb(), c.colour);
    EXPECT_EQ(p.life != 0, c.alive);
  }
}

TEST_F(ParticlesTest, AtlasFramesLoopOrEndTheParticle) {
  EmitterInstance& e = Place(0, 2);
  e.atlasAnimation = 1;
  e.firstFrame = 2;
  e.lastFrame = 4;
  e.frameRateBase = 1000.0f;  // one frame per frame unit
  SpawnParticle(0);
  e.loopFrames = 0;
  EXPECT_EQ(e.atlasColumns, 1u) << "raised to 1";
  const Particle& p = e.particles[0];
  Steps(2);
  EXPECT_FLOAT_EQ(p.frame, 4.0f);
  UpdateParticles();
  EXPECT_EQ(p.life, 0) << "past the last frame without a loop";
  e.loopFrames = 1;
  e.loopStartFrame = 3;
  SpawnParticle(0);
  Steps(3);
  EXPECT_FLOAT_EQ(p.frame, 3.0f);
  EXPECT_NE(p.life, 0);
}

TEST_F(ParticlesTest, WindCarriesTheOriginOfWindAffectedParticles) {
  EmitterInstance& e = Place(0, 1);
  e.windAffected = 1;
  const D3DXVECTOR3 savedWind = WindVector;
  WindVector = D3DXVECTOR3(2, 0, 0);
  SpawnParticle(0);
  UpdateParticles();  // wind velocity 2, origin +2
  UpdateParticles();  // 2 - 0.1 + 2 = 3.9, origin +3.9
  EXPECT_FLOAT_EQ(e.particles[0].origin.x, 5.9f);
  WindVector = savedWind;
}

TEST_F(ParticlesTest, LiveRangeCountsAndStops) {
  EmitterInstance& e = Place(0, 3);
  for (int i = 0; i < 4; ++i) SpawnParticle(0);  // the fourth finds the array full
  EXPECT_EQ(e.liveCount, 3u);
  e.particles[2].life = 0;
  UpdateParticles();
  EXPECT_EQ(e.liveCount, 2u) << "the top element died";
  EXPECT_EQ(e.drawCount, 2u);
  EXPECT_EQ(e.vertexBytes, 2u * 64u);
  cv::hal_emt = 1;
  UpdateParticles();
  EXPECT_EQ(e.vertexBytes, 2u * 144u);
  // With "calcsmoke" off nothing moves and the counts stay.
  cv::calcsmoke = 0;
  const D3DXVECTOR3 before = e.particles[0].position;
  e.particles[0].velocity = D3DXVECTOR3(1, 1, 1);
  UpdateParticles();
  EXPECT_EQ(e.vertexBytes, 2u * 144u);
  EXPECT_EQ(e.particles[0].position, before);
  cv::calcsmoke = 1;
  // A one-shot emitter whose particles are gone switches off.
  e.oneShot = 1;
  for (Particle& p : e.particles) p.life = 0;
  UpdateParticles();
  EXPECT_EQ(e.liveCount, 0u);
  EXPECT_EQ(e.isOn, 0);
}

TEST_F(ParticlesTest, OnOffTimersOfTheFramePass) {
  EmitterInstance& e = Place(0, 64);
  e.alwaysOn = 0;
  e.isEmitting = 1;
  e.onOffCountdown = 2.0f;
  e.onTicksBase = 2;
  e.offTicksBase = 3;
  e.lightOn = 1;
  e.lightRadiusBase = 50;
  e.lightColour = 0xFF8040u;
  QueuedLightCount = 0;
  std::vector<int> spawned, lights;
  for (int frame = 0; frame < 8; ++frame) {
    const uint32_t before = e.liveCount;
    const int32_t queued = QueuedLightCount;
    UpdateEmitterInstances();
    spawned.push_back(int(e.liveCount - before));
    lights.push_back(QueuedLightCount - queued);
  }
  // On for two frames (the frame that ends the period still emits), off for
  // three (no light, no emission), then on again.
  EXPECT_EQ(spawned, (std::vector<int>{1, 1, 0, 0, 0, 1, 1, 0}));
  EXPECT_EQ(lights, spawned);
  EXPECT_FALSE(e.isFinished);

  // No off period: one on period, then finished for good.
  ClearEmitterInstanceTable();
  EmitterInstance& once = Place(0, 64);
  once.alwaysOn = 0;
  once.isEmitting = 1;
  once.onOffCountdown = 2.0f;
  for (int frame = 0; frame < 6; ++frame) UpdateEmitterInstances();
  EXPECT_EQ(once.liveCount, 2u);
  EXPECT_EQ(once.isFinished, 1);
  // An owner-driven instance only counts down in the frame pass.
  ClearEmitterInstanceTable();
  EmitterInstance& owned = Place(0, 8);
  owned.ownerDriven = 1;
  UpdateEmitterInstances();
  EXPECT_EQ(owned.liveCount, 0u);
  RefreshEmitterInstance(0);
  EXPECT_EQ(owned.liveCount, 1u);
  // Unseen for more than 5 seconds: asleep until seen again.
  owned.ownerDriven = 0;
  owned.isUnseen = 1;
  owned.unseenSince = 0.0f;
  SceneClock = 6.0;
  UpdateEmitterInstances();
  EXPECT_EQ(owned.liveCount, 1u);
  // "checksmoke" off or another view than the main one: nothing.
  owned.isUnseen = 0;
  cv::checksmoke = 0;
  UpdateEmitterInstances();
  cv::checksmoke = 1;
  MainPassFlag = 0;
  UpdateEmitterInstances();
  MainPassFlag = 1;
  EXPECT_EQ(owned.liveCount, 1u);
  UpdateEmitterInstances();
  EXPECT_EQ(owned.liveCount, 2u);
}

TEST_F(ParticlesTest, RefreshMovesTheWorldBoxAndSetsTheAxis) {
  EmitterInstance& e = Place(0, 2);
  e.localBoxMin = D3DXVECTOR3(-1, -1, -1);
  e.localBoxMax = D3DXVECTOR3(1, 3, 1);
  e.position = D3DXVECTOR3(10, 20, 30);
  e.isOn = 0;
  RefreshEmitterInstance(0);
  EXPECT_EQ(e.boxMin, D3DXVECTOR3(9, 19, 29));
  EXPECT_EQ(e.boxCentre, D3DXVECTOR3(10, 21, 30));
  EXPECT_EQ(e.liveCount, 0u) << "switched off: only the box";
  e.isOn = 1;
  RefreshEmitterInstance(0);
  EXPECT_EQ(e.particleAxis, D3DXVECTOR3(0, 1, 0)) << "an all-zero axis reads as up";
  EXPECT_EQ(e.liveCount, 1u);
  const float step[3] = {1, 2, 3};
  MoveEmitterBy(0, step);
  EXPECT_EQ(e.position, D3DXVECTOR3(11, 22, 33));
  EXPECT_EQ(e.boxMax, D3DXVECTOR3(12, 25, 34));
}

// Settings from a file far outside the integer range (found by fuzzing) are
// cut into it: lives, fades, frames and alphas never overflow.
TEST_F(ParticlesTest, SettingsPastTheIntegerRangeStayInRange) {
  const float nan = std::nanf("");
  struct Case {
    uint32_t life, fade;
    float lifeVariance, fadeVariance, frameRate;
  };
  const Case cases[] = {{0xFFFFFFFFu, 0xFFFFFFF0u, 0.0f, 0.0f, 1e30f},
                        {100, 100, nan, nan, nan},
                        {0, 0, -1e30f, 1e30f, -1e30f}};
  for (const Case& c : cases) {
    ClearEmitterInstanceTable();
    EmitterInstance& e = Place(0, 2);
    e.lifeTicksBase = c.life;
    e.fadeTicksBase = c.fade;
    e.lifeTicksVariance = c.lifeVariance;
    e.fadeTicksVariance = c.fadeVariance;
    e.atlasAnimation = 1;
    e.frameRateBase = c.frameRate;
    e.lastFrame = 0xFFFFFFFFu;
    e.loopFrames = 1;
    SpawnParticle(0);
    Steps(3);
    EXPECT_GE(e.particles[0].life, 0);
    EXPECT_LE(e.particles[0].fadeLength, 1 << 30);
  }
}
