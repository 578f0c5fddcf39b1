// Level terrain collision: the level map's faces split into triangle-mesh
// parts under the 65,000-vertex cap, which faces collide and how many
// triangles each gives, malformed faces skipped, and the demo floor answering
// a ray with its face tag and surface material.
#include <gtest/gtest.h>

#include <cstring>

#include "../../tools/DemoLevel.h"
#include "../support/CompiledDemo.h"
#include "physics/level/LevelPhysics.h"
#include "physics/Physics.h"
#include "physics/Raycasts.h"
#include "PhysicsLevelFixture.h"
#include "base/files/ResourceManager.h"
#include "world/LevelMapFile.h"

using namespace physicslevel;

namespace {

class TerrainTest : public PhysicsLevelTest {};

struct SplitCase {
  uint32_t faces;
  std::vector<uint32_t> partVertices;
};

TEST_F(TerrainTest, SingleSidedTrianglesSplitAtTheVertexCap) {
  const SplitCase cases[] = {{21666, {64998}}, {21667, {65001}}, {21668, {65001, 3}}, {1, {3}}};
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.faces);
    physics.reset(new PhysicsTestWorld);
    MapBuilder b(LevelMaps[0]);
    const uint16_t material = b.AddMaterial(false, 0, 5, 0, 9);
    const uint32_t mesh = b.AddMesh();
    for (uint32_t i = 0; i < c.faces; ++i) b.AddGridTriangle(mesh, i, material);
    physics->BuildTerrain();
    const LevelPhysics& terrain = physics->Terrain();
    ASSERT_EQ(terrain.Parts().size(), c.partVertices.size());
    for (size_t p = 0; p < c.partVertices.size(); ++p) {
      const TriangleMeshData& part = *terrain.Parts()[p];
      EXPECT_EQ(part.vertexCount, c.partVertices[p]);
      EXPECT_EQ(part.triangleCount, c.partVertices[p] / 3);
      EXPECT_EQ(part.indices.back(), part.vertexCount - 1);  // no vertex is shared
    }
    EXPECT_EQ(terrain.Actors().size(), c.partVertices.size());
    for (NxActor* actor : terrain.Actors()) {
      EXPECT_EQ(actor->getGroup(), kTerrainActorGroup);
      EXPECT_STREQ(actor->getName(), "terrain");
      EXPECT_EQ(actor->getShapes()[0]->getGroup(), kTerrainCollisionGroup);
    }
  }
  const std::string log = Log();
  EXPECT_NE(log.find("PhysX terrain actor created of [21667] triangles"), std::string::npos);
  EXPECT_NE(log.find("PhysX terrain actor created of [1] triangles"), std::string::npos);
  EXPECT_NE(log.find("PhysX terrain triangle mesh created of [2] parts"), std::string::npos);
}

// Which faces collide, and how many triangles each one that does gives.
struct FaceCase {
  const char* name;
  bool twoSided;
  uint8_t blend;  // non-zero: the material's no-collision flag
  uint8_t mode;   // 1 never, 2 always
  uint32_t flags;
  bool quad;
  uint32_t triangles;
};

TEST_F(TerrainTest, FaceMaterialAndFlagsDecideTheTriangles) {
  const FaceCase cases[] = {
      {"single-sided triangle", false, 0, 0, 0, false, 1},
      {"two-sided triangle", true, 0, 0, 0, false, 2},
      {"single-sided quad", false, 0, 0, 0, true, 2},
      {"two-sided quad", true, 0, 0, 0, true, 4},
      {"never colliding mode", false, 0, 1, 0x100000, true, 0},
      {"no-collision material", false, 4, 0, 0, true, 0},
      {"no-collision material, mode 2", false, 4, 2, 0, true, 2},
      {"no-collision material, forced face", false, 4, 0, 0x100000, true, 2},
      {"face flag 0x100", false, 0, 2, 0x100, true, 0},
      {"face flag 0x2000", false, 0, 2, 0x2000, true, 0},
  };
  for (const FaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    physics.reset(new PhysicsTestWorld);
    MapBuilder b(LevelMaps[0]);
    const uint16_t material = b.AddMaterial(c.twoSided, c.blend, 11, c.mode, 70);
    const uint32_t mesh = b.AddMesh();
    if (c.quad)
      b.AddFloor(mesh, 0, 0, 100, 100, 0, material, c.flags);
    else
      b.AddFace(mesh, {{0, 0, 0}, {100, 0, 0}, {0, 0, 100}}, material, c.flags);
    physics->BuildTerrain();
    const auto& parts = physics->Terrain().Parts();
    if (c.triangles == 0) {
      EXPECT_TRUE(parts.empty());
      EXPECT_TRUE(physics->Terrain().Actors().empty());
      continue;
    }
    ASSERT_EQ(parts.size(), 1u);
    const TriangleMeshData& part = *parts[0];
    ASSERT_EQ(part.triangleCount, c.triangles);
    for (uint32_t t = 0; t < c.triangles; ++t) {
      EXPECT_EQ(part.materials[t], 11);
      EXPECT_EQ(part.faceTags[t], 70);
    }
    // The first triangle is (P2, P1, P0), in metres.
    EXPECT_FLOAT_EQ(part.vertices[0], 0.0f);
    EXPECT_FLOAT_EQ(part.vertices[2], 1.0f);
    EXPECT_FLOAT_EQ(part.vertices[3], 1.0f);
  }
}

TEST_F(TerrainTest, TheCollisionMapReplacesTheMainMap) {
  MapBuilder main(LevelMaps[0]);
  const uint16_t m0 = main.AddMaterial(false, 0, 1, 0, 1);
  main.AddFloor(main.AddMesh(), 0, 0, 100, 100, 0, m0);
  MapBuilder collision(LevelMaps[2]);
  const uint16_t m2 = collision.AddMaterial(false, 0, 2, 0, 2);
  const uint32_t mesh = collision.AddMesh();
  collision.AddFloor(mesh, 0, 0, 100, 100, 50, m2);
  physics->BuildTerrain();
  ASSERT_EQ(physics->Terrain().Parts().size(), 1u);
  EXPECT_EQ(physics->Terrain().Parts()[0]->faceTags[0], 2);
  EXPECT_FLOAT_EQ(physics->Terrain().Parts()[0]->vertices[1], 0.5f);
}

// A mesh listed in two cells is walked twice.
TEST_F(TerrainTest, AMeshInTwoCellsIsTakenTwice) {
  MapBuilder b(LevelMaps[0]);
  const uint16_t m = b.AddMaterial(false, 0, 1, 0, 1);
  b.AddFloor(b.AddMesh({0, 5}), 0, 0, 100, 100, 0, m);
  physics->BuildTerrain();
  ASSERT_EQ(physics->Terrain().Parts().size(), 1u);
  EXPECT_EQ(physics->Terrain().Parts()[0]->triangleCount, 4u);
}

// Faces whose indices lead outside the map's tables are left out with one
// log row; the good faces still collide.
TEST_F(TerrainTest, MalformedFacesAreSkippedWithALogRow) {
  MapBuilder b(LevelMaps[0]);
  const uint16_t m = b.AddMaterial(false, 0, 3, 0, 8);
  const uint32_t mesh = b.AddMesh();
  b.AddFloor(mesh, 0, 0, 100, 100, 0, m);
  b.AddFloor(mesh, 100, 0, 200, 100, 0, m);
  MapNode& node = LevelMaps[0].nodes[mesh];
  node.polygons[1].firstVertex = 0xFFFFFFFEu;  // a negative first vertex in the file
  b.AddFloor(mesh, 200, 0, 300, 100, 0, uint16_t(kUsedMaterialTableSize));  // slot beyond the table
  b.AddFloor(mesh, 300, 0, 400, 100, 0, 40);  // a slot naming a material the map lacks
  LevelMaps[0].cells[1].nodes.push_back(99);   // a mesh the map lacks
  physics->BuildTerrain();
  EXPECT_EQ(physics->Terrain().BadFaceCount(), 4u);
  ASSERT_EQ(physics->Terrain().Parts().size(), 1u);
  EXPECT_EQ(physics->Terrain().Parts()[0]->triangleCount, 2u);
  EXPECT_NE(Log().find("Terrain: [4] faces with indices outside the map tables skipped"), std::string::npos)
      << Log();
}

TEST_F(TerrainTest, AMapWithoutCollidingFacesMakesNoActor) {
  MapBuilder b(LevelMaps[0]);
  const uint16_t m = b.AddMaterial(false, 0, 1, 1, 0);
  b.AddFloor(b.AddMesh(), 0, 0, 100, 100, 0, m);
  physics->BuildTerrain();
  EXPECT_TRUE(physics->Terrain().Actors().empty());
  const std::string log = Log();
  EXPECT_NE(log.find("Creating terrain triangle mesh"), std::string::npos);
  EXPECT_EQ(log.find("PhysX terrain triangle mesh created"), std::string::npos);
}

// The demo level read by the map reader: a ray straight down onto a floor
// tile of each material answers with that material's face tag and surface
// material, at the floor's height.
TEST_F(TerrainTest, ARayDownOntoTheDemoFloorAnswersItsFaceTagAndMaterial) {
  const std::vector<uint8_t>& bytes = compileddemo::MapBytes();
  ASSERT_FALSE(bytes.empty());
  MapSlotKind = 0;
  ResourceFile* file = ResourceFile::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), "maps/demo.map");
  ASSERT_TRUE(ReadMapFile(LevelMaps[0], *file, kMapLoadLevel));
  ResourceManager::Close(file);
  LevelMaps[0].loaded = 1;
  ASSERT_GE(LevelMaps[0].materials.size(), 2u);
  // The face tags (bytes 296..299 of the material records).
  const int32_t tags[2] = {1234, 5678};
  for (int i = 0; i < 2; ++i) std::memcpy(&LevelMaps[0].materials[size_t(i)].carried293[3], &tags[i], 4);
  LevelMaps[0].materials[0].surfaceMaterial = 17;
  LevelMaps[0].materials[1].surfaceMaterial = 18;
  physics->BuildTerrain();
  ASSERT_FALSE(physics->Terrain().Actors().empty());

  // Tile (0, 0) of the first room has material 0, tile (1, 0) material 1.
  const struct {
    float x, z;
    int32_t tag, surface;
  } tiles[] = {{-450, 50, 1234, 17}, {-350, 50, 5678, 18}, {50, 50, 5678, 18}};
  for (const auto& t : tiles) {
    SCOPED_TRACE(t.x);
    PhysicsRayHit hit;
    ASSERT_TRUE(RaycastClosestHit(D3DXVECTOR3(t.x, 200, t.z), D3DXVECTOR3(0, -1, 0), 500, hit, 1u << 0,
                                  kRayAllShapes));
    EXPECT_NEAR(hit.distance, 200.0f, 0.5f);
    EXPECT_NEAR(hit.point.y, 0.0f, 0.5f);
    EXPECT_NEAR(hit.point.x, t.x, 0.01f);
    EXPECT_EQ(hit.faceTag, t.tag);
    EXPECT_EQ(hit.gameMaterial, t.surface);
    EXPECT_EQ(hit.material, uint32_t(t.surface));
    EXPECT_EQ(hit.owner, -1);
    EXPECT_EQ(hit.actorGroup, kTerrainActorGroup);
    EXPECT_EQ(hit.shapeGroup, 0u);
  }
  // The wall between the rooms stops a ray along the floor.
  PhysicsRayHit wall;
  ASSERT_TRUE(RaycastClosestHit(D3DXVECTOR3(-200, 100, 100), D3DXVECTOR3(1, 0, 0), 1000, wall, 1, kRayAllShapes));
  EXPECT_NEAR(wall.point.x, 0.0f, 0.5f);
}

}  // namespace
