// Collision queries per second against the demo level and two generated
// levels (64 and about 1300 times its polygons): segment tests through the
// physics raycast, swept-box tests and floor placement on the level map, the
// same segments and downward rays cast at a bounding-volume tree of the
// level's triangles by the physics library itself (the peer the map queries
// are measured against), and the persons' floor probe with level objects and
// persons about.
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "../tests/support/CompiledDemo.h"
#include "../tests/support/MapWriter.h"
#include "../tools/DemoLevel.h"
#include "LevelPoints.h"
#include "entity/Entity.h"
#include "entity/control/GameMgr.h"
#include "physics/Physics.h"
#include "base/files/ResourceManager.h"
#include "persons/PersonControl.h"
#include "persons/PersonTable.h"
#include "world/CollisionQueries.h"
#include "world/FloorProbe.h"
#include "world/LevelMapFile.h"
#include "world/NakModel.h"

namespace {

// A grid of nodesX x nodesZ nodes, each with 8 x 8 floor quads of 100 units
// at a height of its own and one wall quad across it (65 polygons a node).
mapwriter::Map LargeMap(int nodesX, int nodesZ) {
  mapwriter::Map m;
  const float nodeSize = 800.0f;
  m.min = {0, -10, 0};
  m.max = {nodeSize * nodesX, 400, nodeSize * nodesZ};
  for (int a = 0; a < nodesX; ++a)
    for (int b = 0; b < nodesZ; ++b) {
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

// The physics library's own bounding-volume tree over every triangle of the
// main map (a quad as the two triangles the map queries test).
struct BulletLevelMesh {
  std::vector<float> vertices;
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> array;
  std::unique_ptr<btBvhTriangleMeshShape> shape;

  explicit BulletLevelMesh(const LevelMap& map) {
    for (const MapNode& node : map.nodes)
      for (const MapPolygon& p : node.polygons) {
        if (uint64_t(p.firstVertex) + p.VertexCount() > node.vertices.size()) continue;
        const int base = int(vertices.size() / 3);
        for (uint32_t k = 0; k < p.VertexCount(); ++k)
          for (int a = 0; a < 3; ++a) vertices.push_back(node.vertices[p.firstVertex + k].position[a]);
        indices.insert(indices.end(), {base, base + 1, base + 2});
        if (p.VertexCount() == 4) indices.insert(indices.end(), {base + 3, base + 2, base + 1});
      }
    array = std::make_unique<btTriangleIndexVertexArray>(int(indices.size() / 3), indices.data(), int(3 * sizeof(int)),
                                                         int(vertices.size() / 3), vertices.data(),
                                                         int(3 * sizeof(float)));
    shape = std::make_unique<btBvhTriangleMeshShape>(array.get(), true, true);
  }

  // The closest hit on the segment; false when there is none.
  bool Raycast(const D3DXVECTOR3& from, const D3DXVECTOR3& to) const {
    struct Closest : btTriangleRaycastCallback {
      using btTriangleRaycastCallback::btTriangleRaycastCallback;
      bool hit = false;
      btScalar reportHit(const btVector3&, btScalar fraction, int, int) override {
        hit = true;
        return fraction;
      }
    };
    const btVector3 a(from.x, from.y, from.z), b(to.x, to.y, to.z);
    Closest callback(a, b);
    shape->performRaycast(&callback, a, b);
    return callback.hit;
  }
};
std::unique_ptr<BulletLevelMesh> BulletMesh;

// Level 0: the demo level (51 polygons); 1: a 5 x 10 node level (3250
// polygons, 64 times the demo level's); 2: a 32 x 32 node level (66560
// polygons). The segment tests go through a physics world with the level's
// terrain.
void UseLevel(int level) {
  static int loaded = -1;
  if (loaded == level) return;
  delete game()->physics;
  game()->physics = nullptr;
  LoadMain(level == 0 ? compileddemo::MapBytes()
                      : mapwriter::WriteMap(level == 1 ? LargeMap(5, 10) : LargeMap(32, 32)));
  game()->physics = new Physics();
  game()->physics->buildLevelPhysics("test");
  BulletMesh = std::make_unique<BulletLevelMesh>(LevelMaps[0]);
  loaded = level;
}

void CountPolygons(benchmark::State& state) {
  uint64_t polygons = 0;
  for (const MapNode& node : LevelMaps[0].nodes) polygons += node.polygons.size();
  state.counters["polygons"] = double(polygons);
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
BENCHMARK(BM_RayBlocked)->Arg(0)->Arg(1)->Arg(2);

// The swept-box segments cast at the physics library's triangle tree.
void BM_BulletTreeSegment(benchmark::State& state) {
  UseLevel(int(state.range(0)));
  LevelPoints p;
  for (auto _ : state) {
    D3DXVECTOR3 a, b;
    p.Segment(a, b);
    benchmark::DoNotOptimize(BulletMesh->Raycast(a, b));
  }
  state.SetItemsProcessed(state.iterations());
  CountPolygons(state);
}
BENCHMARK(BM_BulletTreeSegment)->Arg(0)->Arg(1)->Arg(2);

// The floor placement rays (down from 100 above the point to below the
// level) cast at the physics library's triangle tree.
void BM_BulletTreeDown(benchmark::State& state) {
  UseLevel(int(state.range(0)));
  LevelPoints p;
  const float bottom = LevelMaps[0].boundsMin.y - 1.0f;
  for (auto _ : state) {
    const D3DXVECTOR3 a = p.Inside() + D3DXVECTOR3(0, 100, 0);
    benchmark::DoNotOptimize(BulletMesh->Raycast(a, D3DXVECTOR3(a.x, bottom, a.z)));
  }
  state.SetItemsProcessed(state.iterations());
  CountPolygons(state);
}
BENCHMARK(BM_BulletTreeDown)->Arg(0)->Arg(1)->Arg(2);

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
BENCHMARK(BM_SweptBoxHitsLevel)->Arg(0)->Arg(1)->Arg(2);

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
BENCHMARK(BM_PlaceOnTerrain)->Arg(0)->Arg(1)->Arg(2);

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
  // Slot 0 is the mover; the table holds at most 256 persons.
  ReleasePersonTable();
  const int count = persons + 1 < kPersonTableSize ? persons + 1 : kPersonTableSize;
  for (int i = 0; i < count; ++i) {
    PersonRecord& o = *AllocatePersonSlot(i);
    o.inUse = o.active = o.sceneByte164 = 1;
    const D3DXVECTOR3 c = p.Inside();
    for (int k = 0; k < 3; ++k) o.position[k] = c[k];
    const float box[6] = {-20, 0, -20, 20, 180, 20};
    for (int k = 0; k < 6; ++k) o.Box[k] = box[k];
  }
  PersonCount = count;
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
  ReleasePersonTable();
}
BENCHMARK(BM_FloorProbe)->Args({0, 0, 0})->Args({2, 0, 0})->Args({2, 256, 64})->Args({2, 2048, 256});

}  // namespace
