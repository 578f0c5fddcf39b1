// Four grenades going off at once among 100 physical level objects (the demo
// crate) and 16 persons standing on their kinematic ragdolls, on a demo map
// with large rooms: the time of one game step of the explosions (front
// overlaps, exposure rays, damage and pushes) and of the step with the
// physics step that follows, against the 1/60 s step.
#include <benchmark/benchmark.h>

#include "../tools/DemoPhysics.h"
#include "entity/brains/EventQueue.h"
#include "physics/Explosions.h"
#include "physics/ragdolls/Ragdoll.h"
#include "PhysicsBenchScene.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonTable.h"
#include "world/NakModel.h"

namespace {

using namespace physbench;

// Each benchmark iteration calls Run, which builds the whole scene in global tables, sets off the
// waves and tears everything down again. Stopwatches inside Run cover the explosion and physics
// calls alone, and their sum is handed over as the iteration's manual time. One Run makes 5 waves
// of 20 steps, so 100 steps, and the reported figures are averages over the steps of all
// iterations.
constexpr int kObjects = 100;
constexpr int kPersons = 16;
constexpr int kExplosions = 4;
constexpr int kWaves = 5;
constexpr int kRoomTiles = 12;
// A grenade lives 0.3 s: 18 steps, and two more to let the pushes settle.
constexpr int kWaveSteps = 20;

// Finds the explosion settings among the demo's files by path; the text is empty when the path is
// not there.
std::string GrenadeSettings() {
  for (const auto& file : demophysics::Files())
    if (file.first == "scripts/Explosions/settings.xml") return file.second;
  return {};
}

// The crates in a 10 x 10 grid 60 cm apart in the second room.
void SetUpObjects() {
  const int model = GetOrLoadModel(demomodels::kCrateModel, 0);
  ClearNakModelTable();
  NakModels.rows.assign(kObjects, NakModel());
  NakModels.count = kObjects;
  for (int i = 0; i < kObjects; ++i) {
    NakModel& o = NakModels.rows[size_t(i)];
    o.active = o.visible = o.dynamic = o.modelReady = 1;
    o.model = model;
    for (float& s : o.scale) s = 1.0f;
    // Column and row come from the remainder and quotient by 10: crate 37 stands at x 620, z 380.
    o.position[0] = 200.0f + 60.0f * float(i % 10);
    o.position[1] = 0.0f;
    o.position[2] = 200.0f + 60.0f * float(i / 10);
    o.hitPoints = 1e9f;
  }
}

// Persons with the guard's model standing among the crates.
bool SetUpPersons() {
  const int model = GetOrLoadModel(demomodels::kGuardModel, 1);
  const ModelRecord* m = GetModel(model);
  if (!m) return false;
  for (int p = 0; p < kPersons; ++p) {
    // The table owns its records, so an earlier occupant is deleted before the slot is
    // overwritten; an empty slot is harmless here.
    delete PersonTable[p];
    auto* person = new PersonRecord();
    person->modelIndex = model;
    person->inUse = 1;
    person->LodModels[0] = model;
    // Maps base bone b to bone b of the first detail level, which is the same model, and stops at
    // the smaller of the model's bone count and the record's slots.
    for (uint32_t b = 0; b < m->BoneCount && b < uint32_t(kPersonBoneSlots); ++b)
      person->BaseToLodBones[0][b] = int32_t(b);
    PersonTable[p] = person;
  }
  PersonCount = kPersons;
  ClearPersonRagdollStates();
  return true;
}

void Remove() {
  for (int p = 0; p < kPersons; ++p) {
    delete PersonTable[p];
    PersonTable[p] = nullptr;
  }
  PersonCount = 0;
  ClearPersonRagdollStates();
  ClearNakModelTable();
}

// Zero steps marks a scene that could not be built, and BM_FourGrenades checks for it.
struct Figures {
  double explosionSeconds = 0;
  double stepSeconds = 0;
  long steps = 0;
  long bones = 0;
  long moved = 0;  // crates the grenades moved by more than 5 cm
};

Figures Run() {
  Figures f;
  SetUpObjects();
  if (!SetUpPersons()) return f;
  {
    // The inner block ends the GameWorld before Remove deletes the persons and crates it was built
    // over.
    GameWorld game;
    if (!game.ready()) return f;
    Physics& world = *game.world;
    world.CreateLevelObjectBodies();
    for (int p = 0; p < kPersons; ++p) {
      BuildPersonRagdoll(p, true);
      // Places are in centimetres and actors in metres, hence the 0.01. Person 6 goes to column 2,
      // row 1, at x 530, z 380. Subtracting the guard's own place gives one shift for all of a
      // person's bodies, which keeps the pose intact.
      const NxVec3 shift = (NxVec3(230.0f + 150.0f * float(p % 4), 0.0f, 230.0f + 150.0f * float(p / 4)) -
                            NxVec3(demomodels::kGuardPlace[0], demomodels::kGuardPlace[1], demomodels::kGuardPlace[2])) *
                           0.01f;
      for (RagdollBody& b : RagdollRows[p].bodies) {
        if (b.actor) b.actor->setGlobalPosition(b.actor->getGlobalPosition() + shift);
        ++f.bones;
      }
    }
    // A crate without an actor still gets an entry, so indices here match GameBodies in the
    // comparison after the waves.
    std::vector<NxVec3> start;
    for (int i = 0; i < kObjects; ++i)
      start.push_back(GameBodies[size_t(i)].actor ? GameBodies[size_t(i)].actor->getGlobalPosition() : NxVec3());
    SetExplosionManagerFromText(GrenadeSettings());
    GetStepTime()->step = kStep;
    StepClock explosions, steps;
    for (int wave = 0; wave < kWaves; ++wave) {
      for (int e = 0; e < kExplosions; ++e) {
        // The four grenades form a square with corners at 320 and 560; grenade 3 lands at x 560, z
        // 560.
        const float at[3] = {320.0f + 240.0f * float(e % 2), 20.0f, 320.0f + 240.0f * float(e / 2)};
        addSphericalExplosion(at, "Grenade");
      }
      for (int s = 0; s < kWaveSteps; ++s) {
        steps.Start();
        // The explosion clock runs inside the step clock, so its time is part of the step's time.
        // Explosions come before the simulation so that their pushes act in the same step.
        explosions.Start();
        RunExplosions();
        explosions.Stop();
        world.startSimulation(kStep);
        world.fetchResults();
        steps.Stop();
        // Emptied after both clocks stop, so queued events neither pile up over the waves nor
        // count in the timing.
        GetEventQueue()->Clear();
        ++f.steps;
      }
    }
    for (int i = 0; i < kObjects; ++i)
      if (NxActor* a = GameBodies[size_t(i)].actor)
        if ((a->getGlobalPosition() - start[size_t(i)]).magnitude() > 0.05f) ++f.moved;
    f.explosionSeconds = explosions.seconds;
    f.stepSeconds = steps.seconds;
    DestroyExplosionManager();
    game.world = nullptr;
    ReleaseRagdollRows();
  }
  Remove();
  return f;
}

void BM_FourGrenades(benchmark::State& state) {
  if (!DemoReady(kRoomTiles)) {
    state.SkipWithError("no demo content");
    return;
  }
  Figures total;
  for (auto _ : state) {
    const Figures f = Run();
    // Only the summed step time is reported, leaving scene building and teardown out.
    state.SetIterationTime(f.stepSeconds);
    total.explosionSeconds += f.explosionSeconds;
    total.stepSeconds += f.stepSeconds;
    total.steps += f.steps;
    // Times and steps add up over iterations, but these two describe one scene and are overwritten
    // by the latest.
    total.bones = f.bones;
    total.moved = f.moved;
  }
  // Also keeps the averages below from dividing by zero.
  if (total.steps == 0) {
    state.SkipWithError("the scene was not made");
    return;
  }
  const double n = double(total.steps);
  state.counters["explosions_ms_per_step"] = 1000.0 * total.explosionSeconds / n;
  state.counters["step_ms_with_physics"] = 1000.0 * total.stepSeconds / n;
  // An average step of 1 ms would give about 0.06 here, since a step of 1/60 s lasts 16.7 ms.
  state.counters["share_of_1/60s"] = (total.stepSeconds / n) / kStep;
  state.counters["ragdoll_bones"] = double(total.bones);
  state.counters["crates_moved"] = double(total.moved);
}
// Manual time goes with the SetIterationTime call above; three iterations make 300 measured steps.
BENCHMARK(BM_FourGrenades)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
