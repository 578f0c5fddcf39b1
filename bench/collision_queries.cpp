// Collision queries per second against the demo level and a large generated
// level: segment tests through the physics raycast, swept-box tests and floor
// placement on the level map, and the persons' floor probe with level objects
// and persons about.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "../tests/support/CompiledDemo.h"
#include "../tests/support/MapWriter.h"
#include "../tools/DemoLevel.h"
#include "LevelPoints.h"
#include "Entity/Entity.h"
#include "LUA/Control/GameMgr.h"
#include "PhysX/Physics.h"
#include "core/ResourceManager.h"
#include "persons/CollisionPersons.h"
#include "world/CollisionQueries.h"
#include "world/FloorProbe.h"
#include "world/LevelMapFile.h"
#include "world/NakModel.h"

namespace {

// A grid of nodes x nodes nodes, each with 8 x 8 floor quads of 100 units at
// a height of its own and one wall quad across it.
mapwriter::Map LargeMap(int nodes) {
  mapwriter::Map m;
  const float nodeSize = 800.0f;
  m.min = {0, -10, 0};
  m.max = {nodeSize * nodes, 400, nodeSize * nodes};
  for (int a = 0; a < nodes; ++a)
    for (int b = 0; b < nodes; ++b) {
      mapwriter::Node n;
      const float x0 = nodeSize * a, z0 = nodeSize * b, y = float((a * 7 + b * 13) % 5) * 20.0f;
      n.min = {x0, y, z0};
      n.max = {x0 + nodeSize, 300, z0 + nodeSize};
      for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) mapwriter::AddFloorQuad(n, x0 + 100.0f * i, z0 + 100.0f * j, 100.0f, y);
      const uint16_t first = uint16_t(n.positions.size());
      const float xs = x0 + 400.0f;
      const float ys[4] = {y, y, 300, 300}, zs[4] = {z0 + 100, z0 + 700, z0 + 100, z0 + 700};
      for (int k = 0; k < 4; ++k) {
        n.positions.push_back({xs, ys[k], zs[k]});
        n.uvs.push_back({0, 0, 0, 0});
      }
      mapwriter::Polygon wall;
      wall.firstVertex = first;
      wall.flags = 0x1;
      wall.normal = {-1, 0, 0};
      n.polygons.push_back(wall);
      m.nodes.push_back(n);
    }
  m.materials.push_back(mapwriter::MaterialRecord("textures/t.dds"));
  return m;
}

void LoadMain(const std::vector<uint8_t>& bytes) {
  FreeLevelMapContents(LevelMaps[0]);
  MapSlotKind = 0;
  ResourceFile* file = ResourceFile::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), "maps/bench.map");
  ReadMapFile(LevelMaps[0], *file, kMapLoadLevel);
  ResourceManager::Close(file);
  LevelMaps[0].loaded = 1;
}

// Level 0: the demo level; 1: a 32 x 32 node level (65536 floor quads). The
// segment tests go through a physics world with the level's terrain.
void UseLevel(int level) {
  static int loaded = -1;
  if (loaded == level) return;
  delete game()->physics;
  game()->physics = nullptr;
  LoadMain(level == 0 ? compileddemo::MapBytes() : mapwriter::WriteMap(LargeMap(32)));
  game()->physics = new Physics();
  game()->physics->buildLevelPhysics("test");
  loaded = level;
}

void BM_RayBlocked(benchmark::State& state) {
  UseLevel(int(state.range(0)));
  LevelPoints p;
  for (auto _ : state) {
    D3DXVECTOR3 a, b;
    p.Segment(a, b);
    benchmark::DoNotOptimize(RayBlocked(a, b, 7));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RayBlocked)->Arg(0)->Arg(1);

void BM_SweptBoxHitsLevel(benchmark::State& state) {
  UseLevel(int(state.range(0)));
  LevelPoints p;
  for (auto _ : state) {
    D3DXVECTOR3 a, b;
    p.Segment(a, b);
    benchmark::DoNotOptimize(SweptBoxHitsLevel(a, b, 0));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SweptBoxHitsLevel)->Arg(0)->Arg(1);

void BM_PlaceOnTerrain(benchmark::State& state) {
  UseLevel(int(state.range(0)));
  LevelPoints p;
  for (auto _ : state) {
    const D3DXVECTOR3 a = p.Inside();
    float out[3];
    benchmark::DoNotOptimize(PlaceOnTerrain(a, out));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlaceOnTerrain)->Arg(0)->Arg(1);

// Floor probes of persons walking over the level, with `objects` level-object
// boxes and `persons` other persons scattered over it.
void BM_FloorProbe(benchmark::State& state) {
  UseLevel(int(state.range(0)));
  const int objects = int(state.range(1)), persons = int(state.range(2));
  LevelPoints p;
  ClearNakModelTable();
  NakModels.rows.resize(objects);
  NakModels.buffers.resize(objects);
  NakModels.count = uint32_t(objects);
  ModelCollisionInfos.assign(1, ModelCollisionInfo());
  ModelCollisionInfos[0].boxes.resize(1);
  for (int i = 0; i < objects; ++i) {
    NakModel& row = NakModels.rows[i];
    row.active = row.visible = row.modelReady = 1;
    const D3DXVECTOR3 c = p.Inside();
    for (int k = 0; k < 3; ++k) row.boundsCentre[k] = c[k];
    row.boxMax[0] = row.boxMax[2] = 50;
    row.boxMax[1] = 25;
    for (int k = 0; k < 8; ++k) {
      NakModels.buffers[i].worldCorners.push_back(c.x + (k & 4 ? 50.0f : -50.0f));
      NakModels.buffers[i].worldCorners.push_back(c.y + (k & 2 ? 25.0f : -25.0f));
      NakModels.buffers[i].worldCorners.push_back(c.z + (k & 1 ? 50.0f : -50.0f));
    }
  }
  CollisionPersons.assign(size_t(persons) + 1, CollisionPersonFields());
  for (int i = 1; i <= persons; ++i) {
    CollisionPersonFields& o = CollisionPersons[size_t(i)];
    o.inUse = 1;
    const D3DXVECTOR3 c = p.Inside();
    for (int k = 0; k < 3; ++k) o.position[k] = c[k];
    o.boxCentre[1] = 90;
    o.boxHalf[0] = o.boxHalf[2] = 20;
    o.boxHalf[1] = 90;
  }
  CollisionPersons[0].inUse = 1;
  PersonCollisionBody body;
  BodyContactList contacts;
  body.contacts = &contacts;
  body.boxMin = D3DXVECTOR3(-20, 0, -20);
  body.boxMax = D3DXVECTOR3(20, 40, 20);
  for (auto _ : state) {
    body.position = p.Inside();
    body.position.y += 50.0f;
    body.displacement = D3DXVECTOR3(0, -400, 0);
    benchmark::DoNotOptimize(MovePersonWithCollision(body, 1, 0, 0));
  }
  state.SetItemsProcessed(state.iterations());
  ClearNakModelTable();
  CollisionPersons.clear();
  CollisionPersonCalls.clear();
}
BENCHMARK(BM_FloorProbe)->Args({0, 0, 0})->Args({1, 0, 0})->Args({1, 256, 64})->Args({1, 2048, 256});

}  // namespace
