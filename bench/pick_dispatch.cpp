// The player's pick per click: the ray from the camera through the cursor
// into a small physics scene (a floor, twelve persons' bodies, twenty
// crates) and its dispatch (floor rules with the waypoint search, a person's
// interaction test, other bodies), the cursor set on the widget layer.
// Entities answer through plain hooks; the A* search is a stand-in that
// always finds a path. Goal: under 50 us per click.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "../tests/support/PhysicsTestWorld.h"
#include "core/Config.h"
#include "game/PlayerController.h"
#include "game/PlayerOrderHooks.h"
#include "scene/FixedFrame.h"
#include "scripts/ScriptInterface.h"
#include "world/SceneRecords.h"

namespace {

std::vector<NxActor*> g_persons;

NxActor* Box(NxScene& scene, const NxVec3& at, const NxVec3& half, NxActorGroup group) {
  NxBoxShapeDesc box;
  box.dimensions = half;
  NxActorDesc desc;
  desc.shapes.pushBack(&box);
  desc.globalPose.t = at;
  desc.group = group;
  return scene.createActor(desc);
}

PlayerOrderHooks BenchHooks() {
  PlayerOrderHooks h;
  h.exists = [](int id) { return id == 0; };
  h.position = [](int id, float out[3]) {
    out[0] = 0, out[1] = 0, out[2] = 300;
    return id == 0;
  };
  h.ask = [](int, int, int, float*) { return false; };
  h.behaviorType = [](int) { return kBehaviorTypeStay; };
  h.entityOfActor = [](const NxActor* a) {
    for (size_t i = 0; i < g_persons.size(); ++i)
      if (g_persons[i] == a) return int(i) + 1;
    return -1;
  };
  h.interaction = [](int, OrderInteraction* out) {
    out->usable = true;
    return true;
  };
  h.hasActionAnimation = [](int, int, const std::string&) { return true; };
  h.pathExists = [](int32_t, int32_t) { return true; };
  return h;
}

void BM_PickPerClick(benchmark::State& state) {
  ScreenWidth = 1024;
  ScreenHeight = 768;
  PhysicsTestWorld physics;
  if (!physics.Ready()) {
    state.SkipWithError("no physics scene");
    return;
  }
  NxScene& scene = *physics.world->scene();
  Box(scene, NxVec3(0, -0.5f, 5), NxVec3(20, 0.5f, 10), 1);
  g_persons.clear();
  for (int i = 0; i < 12; ++i) g_persons.push_back(Box(scene, NxVec3(-9.0f + 1.6f * i, 0.9f, 3), NxVec3(0.3f, 0.9f, 0.3f), 3));
  for (int i = 0; i < 20; ++i) Box(scene, NxVec3(-10.0f + 1.0f * i, 0.4f, 8), NxVec3(0.4f, 0.4f, 0.4f), 2);
  // A waypoint every two metres over the floor.
  Waypoints.nodes.clear();
  for (int x = -20; x <= 20; x += 2)
    for (int z = -5; z <= 15; z += 2) {
      WaypointNode n;
      n.position[0] = x * 100.0f, n.position[1] = 0, n.position[2] = z * 100.0f;
      n.enabled = 1;
      Waypoints.nodes.push_back(n);
    }
  Waypoints.links.assign(Waypoints.nodes.size(), {});

  std::unique_ptr<ScripInterfaceManager> widgets(new ScripInterfaceManager());
  const PlayerOrderHooks saved = GetPlayerOrderHooks();
  SetPlayerOrderHooks(BenchHooks());
  PlayerController& c = PlayerController::Get();
  c.cursorSetName.clear();
  c.CreateCursorElements();
  c.eye = D3DXVECTOR3(0, 600, -800);
  c.distance = 1000;
  D3DXMATRIX view, projection;
  const D3DXVECTOR3 at(0, 0, 400), up(0, 1, 0);
  D3DXMatrixLookAtLH(&view, &c.eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 4.0f / 3.0f, 1.0f, 10000.0f);
  // Cursor positions over the whole view.
  std::vector<D3DXVECTOR3> directions;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      directions.push_back(
          PlayerController::ScreenToWorldDirection(32.0f + 60.0f * x, 24.0f + 45.0f * y, 1024, 768, view, projection));
  size_t i = 0;
  int caught = 0;
  for (auto _ : state) {
    c.PickUnderCursor(c.eye, directions[i]);
    caught += c.entityUnderCursor >= 0;
    i = (i + 1) % directions.size();
  }
  state.counters["persons_caught_per_click"] = double(caught) / double(state.iterations());
  SetPlayerOrderHooks(saved);
  Waypoints.nodes.clear();
  Waypoints.links.clear();
  g_persons.clear();
}
BENCHMARK(BM_PickPerClick)->Unit(benchmark::kMicrosecond);

}  // namespace
