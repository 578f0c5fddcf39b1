/*
 * Turns the faces of a level map into cooked triangle meshes and puts them into the physics scene
 * as static actors. Build walks the map twice through one filter: the first walk counts vertices
 * and allocates parts, the second fills them, so both must take the same faces in the same order.
 * Each filled part is then cooked and given an actor whose userData points back to it. Parts
 * therefore stay at fixed heap addresses until Release, which also frees the sources taken over by
 * AppendSource.
 */
#include "physics/level/LevelPhysics.h"

#include <cstring>

#include "base/log/LogMgr.h"
#include "physics/bodies/ActorShapeUtils.h"
#include "physics/Physics.h"
#include "physics/PhysXUtils.h"
#include "world/CollisionQueries.h"
#include "world/LevelMapFile.h"

// ---------------------------------------------------------------------------
// Mesh parts
// ---------------------------------------------------------------------------

void TriangleMeshData::Init() {
  Release();
  meshDesc.setToDefault();
  convexDesc.setToDefault();
}

void TriangleMeshData::Allocate(uint32_t triangles, uint32_t vertexCount_, uint32_t indexCount_,
                                uint32_t materialCount_) {
  triangleCount = triangles;
  vertexCount = vertexCount_;
  indexCount = indexCount_;
  materialCount = materialCount_;
  vertices.assign(size_t(vertexCount) * 3, 0.0f);
  indices.assign(indexCount, 0);
  materials.assign(materialCount, 0);
  faceTags.assign(materialCount, 0);
}

void TriangleMeshData::Release() {
  // Swapping with an empty temporary gives the memory back, which clear() need not do. The
  // descriptor pointers led into these arrays, so they are nulled too.
  triangleCount = vertexCount = indexCount = materialCount = 0;
  std::vector<float>().swap(vertices);
  std::vector<uint32_t>().swap(indices);
  std::vector<uint16_t>().swap(materials);
  std::vector<int32_t>().swap(faceTags);
  meshDesc.points = meshDesc.triangles = meshDesc.materialIndices = nullptr;
  convexDesc.points = convexDesc.triangles = nullptr;
}

// The descriptor borrows the arrays, so call this once they are filled and do not resize them
// before the cook. The strides follow from the element types: three 4-byte values make 12, one
// uint16_t makes 2.
void TriangleMeshData::FillMeshDesc(NxU32 meshFlags) {
  meshDesc.numVertices = vertexCount;
  meshDesc.numTriangles = triangleCount;
  meshDesc.pointStrideBytes = 12;
  meshDesc.triangleStrideBytes = 12;
  meshDesc.points = vertices.empty() ? nullptr : vertices.data();
  meshDesc.triangles = indices.empty() ? nullptr : indices.data();
  meshDesc.flags = meshFlags;
  meshDesc.materialIndexStride = 2;
  meshDesc.materialIndices = materials.empty() ? nullptr : materials.data();
}

// ---------------------------------------------------------------------------
// Map material fields
// ---------------------------------------------------------------------------

namespace {

// Byte offsets in the stored map material record.
constexpr size_t kFaceTagOffset = 296;
constexpr size_t kCollisionModeOffset = 761;

const uint8_t* Bytes(const MapMaterial& m) { return reinterpret_cast<const uint8_t*>(&m); }

// Face flags of the terrain build.
constexpr uint32_t kFaceNeverCollides = 0x100 | 0x2000;
constexpr uint32_t kFaceForceCollision = 0x100000;

}  // namespace

uint8_t MapMaterialCollisionMode(const MapMaterial& m) { return Bytes(m)[kCollisionModeOffset]; }

int32_t MapMaterialFaceTag(const MapMaterial& m) {
  int32_t tag;
  std::memcpy(&tag, Bytes(m) + kFaceTagOffset, sizeof(tag));
  return tag;
}

bool MapMaterialSingleSided(const MapMaterial& m) { return m.twoSided == 0; }
bool MapMaterialNoCollision(const MapMaterial& m) { return m.blendKind != 0; }

// ---------------------------------------------------------------------------
// Build
// ---------------------------------------------------------------------------

namespace {

// Walks the taken faces of the map in build order: cells, their meshes,
// their faces. `take` gets the mesh, the face and its material; bad faces
// (indices outside the map's tables) are counted and left out.
template <class Take>
uint32_t WalkTerrainFaces(const LevelMap& map, Take take) {
  uint32_t bad = 0;
  for (const MapCell& cell : map.cells) {
    for (uint32_t meshIndex : cell.nodes) {
      if (meshIndex >= map.nodes.size()) {
        // A mesh index outside the table adds one to the count, so the total mixes such indices
        // with bad faces.
        ++bad;
        continue;
      }
      const MapNode& mesh = map.nodes[meshIndex];
      for (const MapPolygon& face : mesh.polygons) {
        if (face.flags & kFaceNeverCollides) continue;
        const MapMaterial* m = PolygonMaterial(map, face);
        // The sum is formed in 64 bits: in 32 bits a firstVertex of 0xFFFFFFFF plus 3 would wrap
        // to 2 and pass the test.
        if (!m || uint64_t(face.firstVertex) + face.VertexCount() > mesh.vertices.size()) {
          ++bad;
          continue;
        }
        // Mode 1 drops the face. Mode 2 and up keeps it even when the material is marked as not
        // colliding; in mode 0 such a face stays only with kFaceForceCollision.
        const uint8_t mode = MapMaterialCollisionMode(*m);
        if (mode == 1) continue;
        if (MapMaterialNoCollision(*m) && mode < 2 && !(face.flags & kFaceForceCollision)) continue;
        take(mesh, face, *m);
      }
    }
  }
  return bad;
}

// Must agree with what the filling pass emits: 3 vertices per triangle, doubled for a quad and
// again for a two-sided material, so a two-sided quad needs 12.
uint32_t FaceVertexCount(const MapPolygon& face, const MapMaterial& m) {
  return (MapMaterialSingleSided(m) ? 3u : 6u) * ((face.flags & kPolyQuad) ? 2u : 1u);
}

}  // namespace

LevelPhysics::~LevelPhysics() { Release(); }

void LevelPhysics::Build(NxPhysicsSDK& sdk, NxScene& scene) { Build(CollisionGeometryMap(), sdk, scene); }

void LevelPhysics::Build(const LevelMap& map, NxPhysicsSDK& sdk, NxScene& scene) {
  ENGINE_LOG(1, "Creating terrain triangle mesh");

  // Counting pass: one part per 65,000 vertices reached, and the rest.
  const size_t firstPart = m_parts.size();
  // Triangles share no vertices, so there are as many indices as vertices and count / 3 triangles.
  auto addPart = [this](uint32_t count) {
    TriangleMeshData* part = new TriangleMeshData;
    part->Init();
    part->Allocate(count / 3, count, count, count / 3);
    m_parts.push_back(part);
  };
  uint32_t count = 0;
  m_badFaces = WalkTerrainFaces(map, [&](const MapNode&, const MapPolygon& face, const MapMaterial& m) {
    count += FaceVertexCount(face, m);
    // Tested after a whole face is added, so no face is split between parts and a part can pass
    // the limit a little: 64,998 vertices plus a two-sided quad close at 65,010.
    if (count >= kTerrainPartVertexLimit) {
      addPart(count);
      count = 0;
    }
  });
  if (count) addPart(count);
  if (m_badFaces)
    ENGINE_LOG(3, "Terrain: [%u] faces with indices outside the map tables skipped", unsigned(m_badFaces));
  if (m_parts.size() == firstPart) return;

  // Filling pass: the same faces in the same order.
  size_t partIndex = firstPart;
  uint32_t vertex = 0, triangle = 0;
  WalkTerrainFaces(map, [&](const MapNode& mesh, const MapPolygon& face, const MapMaterial& m) {
    if (partIndex >= m_parts.size()) return;
    TriangleMeshData& part = *m_parts[partIndex];
    const MapVertex* p = &mesh.vertices[face.firstVertex];
    // Appends one triangle, scaled to metres (250 units become 2.5), and stores its material and
    // tag under the same triangle number.
    auto emit = [&](int a, int b, int c) {
      for (int k : {a, b, c}) {
        for (int i = 0; i < 3; ++i) part.vertices[size_t(vertex) * 3 + i] = p[k].position[i] * 0.01f;
        part.indices[vertex] = vertex;
        ++vertex;
      }
      part.materials[triangle] = m.surfaceMaterial;
      part.faceTags[triangle] = MapMaterialFaceTag(m);
      ++triangle;
    };
    const bool single = MapMaterialSingleSided(m);
    if (face.flags & kPolyQuad) {
      // Both triangles of a quad share the edge between corners 1 and 2. The back faces below
      // repeat them with the winding reversed.
      emit(2, 1, 0);
      emit(1, 2, 3);
      if (!single) {
        emit(0, 1, 2);
        emit(3, 2, 1);
      }
    } else {
      emit(2, 1, 0);
      if (!single) emit(0, 1, 2);
    }
    // The same test as in the counting pass, so the next part starts after the same face.
    if (vertex >= kTerrainPartVertexLimit) {
      ++partIndex;
      vertex = triangle = 0;
    }
  });

  // One static actor per part.
  for (size_t i = firstPart; i < m_parts.size(); ++i) {
    TriangleMeshData& part = *m_parts[i];
    if (part.triangleCount == 0) continue;
    part.FillMeshDesc(NX_MF_HARDWARE_MESH);
    if (!part.meshDesc.isValid()) continue;
    NxTriangleMesh* mesh = CookTriangleMeshData(sdk, part.meshDesc);
    // A failed cook ends the build: earlier parts keep their actors, later ones get none.
    if (!mesh) {
      ENGINE_LOG(3, "NxCookTriangleMesh failed");
      part.Release();
      return;
    }
    NxTriangleMeshShapeDesc shape;
    shape.meshData = mesh;
    shape.userData = &part.meshDesc;
    NxActorDesc actorDesc;
    actorDesc.shapes.pushBack(&shape);
    actorDesc.name = "terrain";
    NxActor* actor = scene.createActor(actorDesc);
    if (!actor) continue;
    m_actors.push_back(actor);
    SetActorShapesGroup(actor, kTerrainCollisionGroup);
    actor->setGroup(kTerrainActorGroup);
    actor->userData = &part;
    ENGINE_LOG(2, "PhysX terrain actor created of [%d] triangles", int(part.triangleCount));
  }
  ENGINE_LOG(1, "PhysX terrain triangle mesh created of [%d] parts", int(m_parts.size() - firstPart));
}

void LevelPhysics::AppendSource(TriangleMeshData* source) {
  if (source) m_sources.push_back(source);
}

// Terrain actors hold pointers to these parts in userData, so they must not be followed after
// this. m_actors is only emptied here; no actor is released.
void LevelPhysics::Release() {
  for (TriangleMeshData* part : m_parts) {
    part->Release();
    delete part;
  }
  for (TriangleMeshData* source : m_sources) {
    source->Release();
    delete source;
  }
  m_parts.clear();
  m_actors.clear();
  m_sources.clear();
}

void Physics::buildLevelPhysics(const char*) {
  // The static actors of placed map models are made afresh after the terrain.
  ClearMapModelActorRecords();
  if (m_levelPhysic && m_physSDK && m_scene) m_levelPhysic->Build(*m_physSDK, *m_scene);
}
