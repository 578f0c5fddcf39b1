// The level's static terrain collision: the faces of the loaded level map
// turned into triangle-mesh parts under a 65,000-vertex cap, cooked, one
// static "terrain" actor per part (actor group 1, collision group 0), with
// the surface material and the face tag of every triangle kept for the
// raycasts that hit it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/physx/physx.h"

struct LevelMap;
struct MapMaterial;

// One mesh part: the arrays a cook reads. Triangle k of the part (the
// physics face index) has entry k in `materials` and `faceTags`. Also the
// source of the model meshes cooked for bodies (MeshCookSource).
struct TriangleMeshData {
  uint32_t triangleCount = 0;
  uint32_t vertexCount = 0;
  uint32_t indexCount = 0;
  uint32_t materialCount = 0;
  std::vector<float> vertices;       // metres, 3 per vertex
  std::vector<uint32_t> indices;     // 3 per triangle
  std::vector<uint16_t> materials;   // per triangle: the physics material index
  std::vector<int32_t> faceTags;     // per triangle: the map material's face tag
  NxTriangleMeshDesc meshDesc;
  NxConvexMeshDesc convexDesc;

  TriangleMeshData() = default;
  // The descriptors point into the arrays: a part is never copied.
  TriangleMeshData(const TriangleMeshData&) = delete;
  TriangleMeshData& operator=(const TriangleMeshData&) = delete;

  // All counts 0, arrays empty, descriptors at their defaults.
  void Init();
  // Stores the counts and sizes the four arrays.
  void Allocate(uint32_t triangles, uint32_t vertexCount, uint32_t indexCount, uint32_t materialCount);
  void Release();
  // Points the triangle-mesh descriptor at the arrays (12-byte strides,
  // 16-bit material indices with stride 2) with the given mesh flags.
  void FillMeshDesc(NxU32 meshFlags);
};
using MeshCookSource = TriangleMeshData;

// Vertices after which a part is closed.
constexpr uint32_t kTerrainPartVertexLimit = 65000;
// Collision and actor group of the terrain.
constexpr NxCollisionGroup kTerrainCollisionGroup = 0;
constexpr NxActorGroup kTerrainActorGroup = 1;

// Terrain fields of a map material that the map reader keeps as bytes.
uint8_t MapMaterialCollisionMode(const MapMaterial& m);  // 1 never, 2+ always, 0 default
int32_t MapMaterialFaceTag(const MapMaterial& m);
bool MapMaterialSingleSided(const MapMaterial& m);
bool MapMaterialNoCollision(const MapMaterial& m);

class LevelPhysics {
 public:
  LevelPhysics() = default;
  ~LevelPhysics();
  LevelPhysics(const LevelPhysics&) = delete;
  LevelPhysics& operator=(const LevelPhysics&) = delete;

  // Builds the terrain of the collision map slot (collision map 1 when it
  // has meshes, else the main map) into the scene. Faces whose indices lead
  // outside the map's tables are skipped with one log row.
  void Build(NxPhysicsSDK& sdk, NxScene& scene);
  // The same from a given map (tests and tools).
  void Build(const LevelMap& map, NxPhysicsSDK& sdk, NxScene& scene);
  // Frees every part (the actors go with the scene).
  void Release();

  // Takes over a mesh source cooked for a model (freed by Release).
  void AppendSource(TriangleMeshData* source);

  const std::vector<TriangleMeshData*>& Parts() const { return m_parts; }
  const std::vector<NxActor*>& Actors() const { return m_actors; }
  const std::vector<TriangleMeshData*>& Sources() const { return m_sources; }
  // Faces skipped by the last build because they were malformed.
  uint32_t BadFaceCount() const { return m_badFaces; }

 private:
  std::vector<TriangleMeshData*> m_parts;
  std::vector<NxActor*> m_actors;
  std::vector<TriangleMeshData*> m_sources;
  uint32_t m_badFaces = 0;
};
