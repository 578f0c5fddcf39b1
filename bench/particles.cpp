// One frame of particle work for 4096 emitter instances of 25 live particles
// each (102,400 particles): UpdateParticles and the shader-path vertex fill
// (144 bytes per particle), at 60 frames a second (a tick every other frame).
// The reference is the same update and fill written as a plain loop over a
// structure of arrays in this file, on the same particles; the ratio of the
// two times is the cost of the engine's layout. items_per_second counts
// particles; the goal is 100,000 particles in 4 ms on one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/ConsoleVars.h"
#include "base/math/MathUtilRandom.h"
#include "effects/particles/EmitterInstances.h"
#include "device/FrameClock.h"
#include "effects/particles/ParticleDrawing.h"
#include "effects/particles/ParticleSimulation.h"

namespace {

// Each instance's particles are indexed by kLive everywhere below, so the flat arrays, the vertex
// buffer and the item count all follow from these two numbers.
constexpr int kInstances = 4096;
constexpr int kLive = 25;
constexpr int kParticles = kInstances * kLive;

// Builds the table both benchmarks start from. It clears what an earlier run left and reseeds the
// engine's generator before any spawn, so that repeated calls begin from the same random state.
// EmitterCount is set once all 4096 slots are filled, and only then are 25 particles spawned in
// each.
void MakeTable() {
  ClearEmitterInstanceTable();
  EngineSrand(3);
  cv::calcsmoke = 1;
  cv::hal_emt = 1;
  // The plain loop's `ticks` has to equal this factor, or the two benchmarks would advance the
  // particles by different amounts per iteration.
  AveragedFrameFactor = 0.5f;
  for (int i = 0; i < kInstances; ++i) {
    auto e = std::make_unique<EmitterInstance>();
    e->isOn = 1;
    e->alwaysOn = 1;
    e->alwaysVisible = 1;
    e->textureSlot = 0;
    e->maxParticles = 32;
    // Room for 32 particles leaves seven slots beyond the 25 that are spawned.
    e->particles.resize(32);
    e->hasParticles = true;
    // A life this long keeps the particles from running out during a measurement, so the load
    // stays constant.
    e->lifeTicksBase = 1000000;
    e->sizeBase = 4.0f;
    e->growthBase = 0.01f;
    e->colourStart = 0xFFFF8040u;
    e->colourEnd = 0x00402010u;
    e->fadeTicksBase = 1000;
    e->fadePingPong = 1;
    // Instances stand on a 64 x 64 grid 100 units apart: number 65 is at x = 100, z = 100.
    e->position = D3DXVECTOR3(float(i % 64) * 100.0f, 0.0f, float(i / 64) * 100.0f);
    e->direction = D3DXVECTOR3(0, 2, 0);
    e->accelerationBase = D3DXVECTOR3(0, -0.1f, 0);
    e->velocityVariance = D3DXVECTOR3(1, 1, 1);
    e->spawnVolume = D3DXVECTOR3(10, 10, 10);
    e->dragBase = 0.001f;
    EmitterInstanceTable[i] = std::move(e);
  }
  EmitterCount = kInstances;
  for (int i = 0; i < kInstances; ++i)
    for (int k = 0; k < kLive; ++k) SpawnParticle(i);
}

void BM_UpdateParticlesAndFill(benchmark::State& state) {
  MakeTable();
  // One instance needs 25 x 4 = 100 vertices and the buffer holds 200. Every instance is filled
  // from the start of it, so only the last fill remains after a frame.
  std::vector<ShaderParticleVertex> vertices(size_t(kLive) * 4 * 2);
  for (auto _ : state) {
    UpdateParticles();
    uint32_t quads = 0;
    for (int i = 0; i < kInstances; ++i) {
      const EmitterInstance& e = *EmitterInstanceTable[i];
      quads += FillShaderParticleVertices(e, 0, vertices.data(), ParticleQuadRoom(e, false));
    }
    // Nothing else reads the vertices or the quad count; handing them to the library keeps the
    // compiler from dropping the work.
    benchmark::DoNotOptimize(vertices.data());
    benchmark::DoNotOptimize(quads);
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
  ClearEmitterInstanceTable();
}
BENCHMARK(BM_UpdateParticlesAndFill)->Unit(benchmark::kMillisecond);

// The same particles as arrays of fields.
struct ParticleArrays {
  // All arrays run in parallel: element n is instance n / kLive, particle n % kLive. Colours are
  // 16 bits per channel with the displayed value in the high byte, so that the signed steps can
  // change them by fractions.
  std::vector<float> ox, oy, oz, vx, vy, vz, ax, ay, az, px, py, pz, size, growth, age, travel, speed, drag, angle;
  std::vector<int32_t> life, fadeCounter, fadeLength;
  std::vector<uint16_t> colour[4];
  std::vector<int16_t> step[4];
  std::vector<uint8_t> pingPong;
};

// Flattens the first kLive particles of every instance, in table order, so instance 2, particle 3
// becomes element 53. The table must be filled when this is called.
ParticleArrays Copy() {
  ParticleArrays a;
  auto push = [](std::vector<float>& v, float f) { v.push_back(f); };
  for (int i = 0; i < kInstances; ++i)
    for (int k = 0; k < kLive; ++k) {
      const Particle& p = EmitterInstanceTable[i]->particles[size_t(k)];
      push(a.ox, p.origin.x), push(a.oy, p.origin.y), push(a.oz, p.origin.z);
      push(a.vx, p.velocity.x), push(a.vy, p.velocity.y), push(a.vz, p.velocity.z);
      push(a.ax, p.acceleration.x), push(a.ay, p.acceleration.y), push(a.az, p.acceleration.z);
      push(a.px, p.position.x), push(a.py, p.position.y), push(a.pz, p.position.z);
      push(a.size, p.size), push(a.growth, p.growth), push(a.age, p.age), push(a.travel, p.travel);
      push(a.speed, p.speedFactor), push(a.drag, p.drag), push(a.angle, p.angle);
      a.life.push_back(p.life);
      a.fadeCounter.push_back(p.fadeCounter);
      a.fadeLength.push_back(p.fadeLength);
      for (int c = 0; c < 4; ++c) {
        a.colour[c].push_back(p.colour[c]);
        a.step[c].push_back(p.colourStep[c]);
      }
      a.pingPong.push_back(uint8_t(p.pingPong));
    }
  return a;
}

void BM_PlainStructureOfArrays(benchmark::State& state) {
  MakeTable();
  ParticleArrays a = Copy();
  // The copy owns its data, so the table can go before timing starts.
  ClearEmitterInstanceTable();
  std::vector<ShaderParticleVertex> vertices(size_t(kLive) * 4 * 2);
  float accumulator = 0.0f;
  // Age and travel advance by h = 0.25 an iteration, half of the tick fraction.
  const float ticks = 0.5f, h = ticks * 0.5f;
  static const uint8_t kCorners[4][4] = {{0, 0, 0, 255}, {0, 255, 0, 0}, {0, 0, 255, 255}, {0, 255, 255, 0}};
  for (auto _ : state) {
    accumulator += ticks;
    const bool tick = accumulator >= 1.0f;
    for (int n = 0; n < kParticles; ++n) {
      a.size[n] += a.growth[n] * ticks;
      const float age2 = a.age[n] * a.age[n] * 0.5f;
      // Position is worked out afresh from the origin, not accumulated. It uses age and travel
      // from before this iteration's advance: an age of 2 gives age2 = 2, the factor on the
      // acceleration.
      a.px[n] = a.ox[n] + a.vx[n] * a.travel[n] + a.ax[n] * age2;
      a.py[n] = a.oy[n] + a.vy[n] * a.travel[n] + a.ay[n] * age2;
      a.pz[n] = a.oz[n] + a.vz[n] * a.travel[n] + a.az[n] * age2;
      a.age[n] += h;
      a.travel[n] += h * a.speed[n];
      // Drag slows travel only, not the acceleration term. The clamp at zero keeps a particle from
      // moving backwards along its velocity.
      a.speed[n] = std::max(0.0f, a.speed[n] - a.drag[n] * ticks);
      // Size and motion change every iteration; life and colour below change only on a tick.
      if (!tick) continue;
      if (a.life[n] > 0) --a.life[n];
      if (a.fadeCounter[n] != 0) {
        --a.fadeCounter[n];
        // The signed step is added modulo 65536, so a step of -256 is added as 65280 and takes
        // 0x8000 to 0x7F00.
        for (int c = 0; c < 4; ++c) a.colour[c][n] = uint16_t(a.colour[c][n] + uint16_t(a.step[c][n]));
      } else if (a.pingPong[n]) {
        // The tick that finds the counter at zero only refills it and reverses the steps, leaving
        // the colour alone. A fade of length 1000 therefore turns round every 1001 ticks.
        a.fadeCounter[n] = a.fadeLength[n];
        for (int c = 0; c < 4; ++c) a.step[c][n] = int16_t(-a.step[c][n]);
      }
    }
    if (accumulator > 1.0f)
      while (accumulator > 1.0f) accumulator -= 1.0f;
    for (int i = 0; i < kInstances; ++i) {
      for (int k = 0; k < kLive; ++k) {
        const int n = i * kLive + k;
        ShaderParticleVertex v;
        v.position[0] = a.px[n];
        v.position[1] = a.py[n];
        v.position[2] = a.pz[n];
        // Keeps the high byte of each channel, with channel 3 in the top byte and channel 0 in the
        // lowest.
        v.colour = uint32_t(a.colour[3][n] >> 8) << 24 | uint32_t(a.colour[2][n] >> 8) << 16 |
                   uint32_t(a.colour[1][n] >> 8) << 8 | uint32_t(a.colour[0][n] >> 8);
        v.sizeAngle[0] = a.size[n];
        v.sizeAngle[1] = a.angle[n];
        std::memset(v.cells, 0, 4);
        v.axisBlend = 0x007FFF7Fu;
        for (int c = 0; c < 4; ++c) {
          // The four vertices of a quad differ only in their corner bytes, so the rest is built
          // once per particle.
          std::memcpy(v.corner, kCorners[c], 4);
          vertices[size_t(k) * 4 + size_t(c)] = v;
        }
      }
      benchmark::DoNotOptimize(vertices.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_PlainStructureOfArrays)->Unit(benchmark::kMillisecond);

}  // namespace
