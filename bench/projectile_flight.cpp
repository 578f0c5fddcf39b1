// 1024 projectiles in flight through the demo level: the level loaded as the
// game loads it (terrain, level objects with their bodies, map models with
// colliders: the demo's one map model, the lamp's beam, has none), and
// 16 persons standing in both rooms with their hit boxes (kinematic ragdoll
// bodies, as a living person's ragdoll ability keeps them). The pool is kept
// full: every shot that ended in a step (struck something or left the
// level) is launched again after it, from a point inside the level at
// person height in a mostly horizontal direction, so that every timed step
// moves 1024 projectiles. Timed is UpdateProjectiles alone (the move and hit
// tests of one frame, no device: no streaks are drawn); the relaunches are
// timed apart. The same seeds every run: runs compare.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "../tests/support/CompiledDemo.h"
#include "LevelPoints.h"
#include "PhysicsBenchScene.h"
#include "app/LevelLoad.h"
#include "base/math/MathUtilRandom.h"
#include "core/LevelRequest.h"
#include "device/CameraState.h"
#include "device/FrameClock.h"
#include "game/weapons/ProjectilePool.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonTable.h"
#include "physics/items/ToolTable.h"
#include "physics/PhysicsWorld.h"
#include "physics/Raycasts.h"
#include "physics/ragdolls/Ragdoll.h"
#include "world/LevelLoadEntry.h"
#include "world/LevelTrigger.h"
#include "world/NakModel.h"

namespace {

using namespace physbench;

constexpr int kPersons = 16;
constexpr int kSteps = 600;  // 10 s of 60 Hz frames a run
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kSpeed = 600.0f;
constexpr double kGoalMicroseconds = 1000.0;

// Where person k stands (cm): 8 in each room (x < 0 and x > 0 of the wall),
// two rows of four, clear of the wall and its doorway.
NxVec3 PersonPlace(int k) {
  const int room = k / 8, i = k % 4, row = (k % 8) / 4;
  const float x = (room == 0 ? -430.0f : 70.0f) + 110.0f * float(i);
  return NxVec3(x, 0.0f, 120.0f + 240.0f * float(row));
}

// The demo level loaded into the demo content folder with the physics on,
// and the 16 persons after the level's own.
class FlightScene {
 public:
  FlightScene() {
    if (!folder_.ok() || !compileddemo::WriteDemoLevel(folder_.path)) return;
    for (const auto& f : demotools::Files()) demolevel::WriteBytes(f.first, f.second.data(), f.second.size());
    for (const auto& f : demoeffects::Files()) demolevel::WriteBytes(f.first, f.second.data(), f.second.size());
    RegisterToolFiles();
    ResetToolRecords();
    PhysicsEnabledFlag = 1;
    DaytimeFlag = 1;
    GlobalFlags[5] = 1;  // the demo's start trigger stays quiet
    LoadLevel("levels/demo.txt", 0);
    if (LevelLoadFailed.load() || !GetPhysics() || !GetPhysics()->scene()) return;
    // Shots damage level objects: none may break, so that every step meets
    // the same scene.
    for (NakModel& o : NakModels.rows) o.hitPoints = 1e9f;
    firstPerson_ = PersonCount;
    ready_ = AddPersons();
  }
  ~FlightScene() {
    if (firstPerson_ >= 0) {
      for (int p = firstPerson_; p < firstPerson_ + kPersons; ++p) {
        ReleaseRagdollRow(p);
        delete PersonTable[p];
        PersonTable[p] = nullptr;
      }
      PersonCount = firstPerson_;
    }
    ResetProjectilePool();
    game()->Release();
    ReleaseAllPersons();
    PhysicsEnabledFlag = 0;
  }
  FlightScene(const FlightScene&) = delete;
  FlightScene& operator=(const FlightScene&) = delete;

  bool ready() const { return ready_; }
  long hitBoxes() const { return hitBoxes_; }

  // Actors of the scene by actor group.
  long Actors(int group) const {
    NxScene& scene = *GetPhysics()->scene();
    long n = 0;
    for (NxU32 i = 0; i < scene.getNbActors(); ++i) n += scene.getActors()[i]->getGroup() == group ? 1 : 0;
    return n;
  }

 private:
  // Persons with the demo guard's model, made as the ragdoll benchmark
  // makes them, each with its ragdoll switched on and kinematic (the hit
  // boxes of a living person) and moved from the file's place to its own.
  bool AddPersons() {
    const int model = GetOrLoadModel(demomodels::kGuardModel, 1);
    const ModelRecord* m = GetModel(model);
    if (!m || firstPerson_ + kPersons > kRagdollRowCount) return false;
    for (int k = 0; k < kPersons; ++k) {
      const int p = firstPerson_ + k;
      delete PersonTable[p];
      auto* person = new PersonRecord();
      person->modelIndex = model;
      person->inUse = 1;
      person->LodModels[0] = model;
      for (uint32_t b = 0; b < m->BoneCount && b < uint32_t(kPersonBoneSlots); ++b)
        person->BaseToLodBones[0][b] = int32_t(b);
      PersonTable[p] = person;
    }
    PersonCount = firstPerson_ + kPersons;
    const NxVec3 file(demomodels::kGuardPlace[0], demomodels::kGuardPlace[1], demomodels::kGuardPlace[2]);
    for (int k = 0; k < kPersons; ++k) {
      const int p = firstPerson_ + k;
      ActivatePersonRagdoll(p);
      if (!SetRagdollKinematic(p, true)) return false;
      const NxVec3 shift = (PersonPlace(k) - file) * 0.01f;
      for (RagdollBody& b : RagdollRows[p].bodies)
        if (b.actor) {
          b.actor->setGlobalPosition(b.actor->getGlobalPosition() + shift);
          ++hitBoxes_;
        }
    }
    return hitBoxes_ > 0;
  }

  DemoContentFolder folder_;
  int firstPerson_ = -1;
  long hitBoxes_ = 0;
  bool ready_ = false;
};

// Launch points and directions from a fixed sequence: inside the level's
// box (a metre in from its sides), 100 to 170 above the floor, turned any
// way and tilted at most about 6 degrees up or down.
class Shots {
 public:
  int Launch() {
    const LevelMap& map = LevelMaps[0];
    const float start[3] = {points_.Next(map.boundsMin.x + 100.0f, map.boundsMax.x - 100.0f),
                            points_.Next(100.0f, 170.0f),
                            points_.Next(map.boundsMin.z + 100.0f, map.boundsMax.z - 100.0f)};
    const float yaw = points_.Next(0.0f, 6.2831853f), tilt = points_.Next(-0.1f, 0.1f);
    const float direction[3] = {std::cos(yaw) * std::cos(tilt), std::sin(tilt), std::sin(yaw) * std::cos(tilt)};
    return LaunchProjectile(start, direction, kSpeed, 10.0f, -1, 0, nullptr, -1, 0.0f, 1.0f, 1, 2.0f, 150.0f,
                            0xFFC08000u, 0);
  }

 private:
  LevelPoints points_;
};

bool Outside(const float p[3]) {
  const LevelMap& m = LevelMaps[0];
  return p[0] > m.boundsMax.x || p[1] > m.boundsMax.y + 10000.0f || p[2] > m.boundsMax.z || p[0] < m.boundsMin.x ||
         p[1] < m.boundsMin.y || p[2] < m.boundsMin.z;
}

// What ended a shot that did not leave the level: the actor group found
// across its last place less its last move (where its hit left it), or 0.
int StruckGroup(const Projectile& s) {
  D3DXVECTOR3 at(s.position[0] - s.velocity[0] * kFrame, s.position[1] - s.velocity[1] * kFrame,
                 s.position[2] - s.velocity[2] * kFrame);
  const D3DXVECTOR3 dir(s.direction[0], s.direction[1], s.direction[2]);
  PhysicsRayHit hit;
  return RaycastClosestHit(at - dir * 4.0f, dir, 8.0f, hit, ~0u, kRayAllShapes) ? int(hit.actorGroup) : 0;
}

struct Figures {
  std::vector<double> stepMicroseconds;
  double relaunchSeconds = 0;
  long moved = 0;      // projectiles flying at the start of the timed steps
  long raycasts = 0;   // segment tests of the timed steps
  long hits = 0;       // segment tests that struck something
  long left = 0;       // shots that left the level
  long struck[kActorGroupCount] = {};  // shots ended by a hit, by what they struck (0 unknown)
};

// One run: the pool filled, kSteps frames of flight, each followed by the
// relaunch of what ended.
void Run(Figures& f) {
  ResetProjectilePool();
  EngineSrand(1);  // the ricochet counts drawn at launch
  Shots shots;
  for (int i = 0; i < kProjectileSlots; ++i) shots.Launch();
  MainPassFlag = 1;
  FrameTime = kFrame;
  Physics& world = *GetPhysics();
  ProjectilePool& pool = Projectiles();
  StepClock step, relaunch;
  for (int s = 0; s < kSteps; ++s) {
    long flying = 0;
    for (uint32_t i = 0; i < pool.highWater; ++i) flying += pool.slots[i].active;
    const uint32_t castsBefore = world.m_raycastClosestCount.load();
    const double before = step.seconds;
    step.Start();
    UpdateProjectiles();
    step.Stop();
    f.stepMicroseconds.push_back((step.seconds - before) * 1e6);
    const long casts = long(world.m_raycastClosestCount.load() - castsBefore);
    f.moved += flying;
    f.raycasts += casts;
    // Every test past a shot's first follows a hit it went on from; a shot
    // that ended inside the level ended at a hit.
    long ended = 0;
    for (uint32_t i = 0; i < uint32_t(kProjectileSlots); ++i) {
      const Projectile& p = pool.slots[i];
      if (p.active) continue;
      ++ended;
      if (Outside(p.position)) {
        ++f.left;
      } else {
        ++f.struck[std::clamp(StruckGroup(p), 0, kActorGroupCount - 1)];
        ++f.hits;
      }
    }
    f.hits += casts - flying;
    relaunch.Start();
    for (long k = 0; k < ended; ++k) shots.Launch();
    relaunch.Stop();
  }
  f.relaunchSeconds += relaunch.seconds;
  MainPassFlag = 0;
  ResetProjectilePool();
}

void BM_ProjectileFlight(benchmark::State& state) {
  if (compileddemo::MapBytes().empty()) {
    state.SkipWithError("no demo content: run scripts/demo-content.sh");
    return;
  }
  FlightScene scene;
  if (!scene.ready()) {
    state.SkipWithError("the demo level with its persons could not be set up");
    return;
  }
  Figures f;
  for (auto _ : state) {
    const size_t first = f.stepMicroseconds.size();
    Run(f);
    double seconds = 0;
    for (size_t i = first; i < f.stepMicroseconds.size(); ++i) seconds += f.stepMicroseconds[i] * 1e-6;
    state.SetIterationTime(seconds);
  }
  std::vector<double> sorted = f.stepMicroseconds;
  std::sort(sorted.begin(), sorted.end());
  const double steps = double(sorted.size());
  double sum = 0;
  for (double t : sorted) sum += t;
  const double mean = sum / steps;
  const double median = (sorted[(sorted.size() - 1) / 2] + sorted[sorted.size() / 2]) * 0.5;
  const double worst = sorted.back();
  // The shared machine now and then stretches a single step: the 99th
  // percentile beside the worst tells such a step from a slow scene.
  const double p99 = sorted[size_t(0.99 * (steps - 1))];
  state.counters["step_us_mean"] = mean;
  state.counters["step_us_median"] = median;
  state.counters["step_us_worst"] = worst;
  state.counters["step_us_p99"] = p99;
  state.counters["projectiles_per_step"] = double(f.moved) / steps;
  state.counters["raycasts_per_step"] = double(f.raycasts) / steps;
  state.counters["hits_per_step"] = double(f.hits) / steps;
  state.counters["left_level_per_step"] = double(f.left) / steps;
  state.counters["relaunch_us_per_step"] = f.relaunchSeconds * 1e6 / steps;
  const struct {
    const char* name;
    int group;
  } kinds[] = {{"struck_terrain", kActorGroupTerrain},
               {"struck_level_objects", kActorGroupGameBody},
               {"struck_persons", kActorGroupRagdoll},
               {"struck_map_models", kActorGroupMapModel},
               {"struck_water", kActorGroupWater},
               {"struck_unknown", 0}};
  for (const auto& k : kinds) state.counters[k.name] = double(f.struck[k.group]) / steps;
  state.counters["actors_terrain"] = double(scene.Actors(kActorGroupTerrain));
  state.counters["actors_level_objects"] = double(scene.Actors(kActorGroupGameBody));
  state.counters["actors_map_models"] = double(scene.Actors(kActorGroupMapModel));
  state.counters["hit_boxes"] = double(scene.hitBoxes());
  std::printf(
      "1024 projectiles in flight, move + hit tests: mean %.1f us, median %.1f us, worst %.1f us a step "
      "(99th percentile %.1f us; %.0f steps); %.2f hits a step; relaunches %.1f us a step (not in the step)\n"
      "goal: under 1 ms (6 %% of a 60 Hz frame): measured mean %.3f ms (%.1f %% of a frame), %s\n",
      mean, median, worst, p99, steps, double(f.hits) / steps, f.relaunchSeconds * 1e6 / steps, mean / 1000.0,
      mean / 1000.0 / (kFrame * 1000.0) * 100.0, mean < kGoalMicroseconds ? "met" : "not met");
}
BENCHMARK(BM_ProjectileFlight)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

}  // namespace
