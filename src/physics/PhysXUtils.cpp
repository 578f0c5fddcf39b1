/*
 * Turns models and placed map instances into physics shapes, cooked meshes and static actors, and
 * copies or measures existing actors. For a placed instance, the world matrix is split into axis
 * lengths, rotation and translation; the lengths scale the shape descriptors built from the model,
 * and the rest becomes the actor's pose. Collision meshes pass through a memory stream: the cooker
 * writes bytes and the SDK reads them back to create the mesh. Static actors carry a pointer to a
 * per-instance record that outlives the level, so records are reset in place and not erased. The
 * physics world must exist before meshes are cooked or actors created, as its SDK, scene and
 * material table are used throughout.
 */
#include "physics/PhysXUtils.h"

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "base/log/LogMgr.h"
#include "physics/bodies/ActorShapeUtils.h"
#include "physics/level/LevelPhysics.h"
#include "physics/Physics.h"
#include "physics/PhysXSdkUtils.h"
#include "persons/models/ModelTable.h"
#include "world/CollisionQueries.h"
#include "world/LevelMapFile.h"

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

NxVec3& CopyVec3(NxVec3& destination, const float source[3]) {
  destination.set(source[0], source[1], source[2]);
  return destination;
}

// Scales centimetres to metres, so a source of 250 becomes 2.5; CopyVec3 is the variant for values
// that need no conversion.
NxVec3& ToPhysicsUnits(NxVec3& destination, const float source[3]) {
  destination.set(source[0] * 0.01f, source[1] * 0.01f, source[2] * 0.01f);
  return destination;
}

// Swaps rows and columns, because engine matrices multiply a row vector from the left while the
// SDK multiplies a column vector from the right. Translation is not carried over, so callers set
// it themselves.
void MatrixToNxMat33(NxMat33& destination, const D3DXMATRIX& m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) destination.m[r][c] = m.m[c][r];
}

// The read buffer only points into the cooked bytes, so the write buffer has to stay alive until
// createTriangleMesh returns. The caller receives the mesh and decides when to release it.
NxTriangleMesh* CookTriangleMeshData(NxPhysicsSDK& sdk, const NxTriangleMeshDesc& desc) {
  MemoryWriteBuffer cooked;
  if (!NxCookTriangleMesh(desc, cooked)) return nullptr;
  return sdk.createTriangleMesh(MemoryReadBuffer(cooked.data, cooked.currentSize));
}

NxConvexMesh* CookConvexMeshData(NxPhysicsSDK& sdk, const NxConvexMeshDesc& desc) {
  MemoryWriteBuffer cooked;
  if (!NxCookConvexMesh(desc, cooked)) return nullptr;
  return sdk.createConvexMesh(MemoryReadBuffer(cooked.data, cooked.currentSize));
}

// Suits only descriptors whose shapes were allocated with new, as BuildShapeDescsFromColliders
// does. CloneActor's shapes belong to unique_ptrs and would be deleted twice here.
void ReleaseShapeDescs(NxActorDesc& desc) {
  for (NxU32 i = 0; i < desc.shapes.size(); ++i) delete desc.shapes[i];
  desc.shapes.clear();
}

namespace {

const char* ModelName(const ModelRecord& m) { return m.Name[0] ? m.Name : m.file.c_str(); }

// The skin width every collider size is padded with.
float SkinWidth() {
  // Without a physics world or SDK the padding is 0, so collider sizes are then just the scaled
  // model sizes.
  Physics* world = GetPhysics();
  return world && world->sdk() ? world->sdk()->getParameter(NX_SKIN_WIDTH) : 0.0f;
}

// The model's surface material number as a physics material index.
uint16_t ModelMaterialIndex(const ModelRecord& m) {
  Physics* world = GetPhysics();
  // The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295, which is not
  // below 64. Rejected numbers fall back to material 0.
  const uint32_t surface = uint32_t(m.MaterialId);
  if (!world || surface >= 64) return 0;
  return world->m_materialIndices[surface];
}

}  // namespace

// ---------------------------------------------------------------------------
// Cooking
// ---------------------------------------------------------------------------

bool CookModelMesh(int modelIndex, const float scale[3], NxShapeDesc& shapeDesc, bool convex) {
  if (modelIndex == -1) return false;
  const ModelRecord* model = GetModel(modelIndex);
  Physics* world = GetPhysics();
  if (!model || !world || !world->sdk()) return false;
  if (model->FaceCount == 0 || (convex && model->VertexSlots == 0)) return false;
  // The descriptor's real type has to match the convex switch, because the static_casts further
  // down rely on it and check nothing themselves.
  if (convex ? shapeDesc.getType() != NX_SHAPE_CONVEX : shapeDesc.getType() != NX_SHAPE_MESH) return false;
  const uint32_t faces = model->FaceCount;
  if (model->Triangles.size() < size_t(faces) * 3) return false;
  // Each corner is checked before anything is allocated. Positions holds four floats per vertex,
  // so corner index 10 needs floats 40 to 43 and thus an array of at least 44.
  for (size_t i = 0; i < size_t(faces) * 3; ++i)
    if (model->Triangles[i] >= model->VertexCount || size_t(model->Triangles[i]) * 4 + 3 >= model->Positions.size()) {
      ENGINE_LOG(3, "Model [%s] names a vertex it does not have; no mesh cooked", ModelName(*model));
      return false;
    }

  // One triangle per face, each with three own points (the corners reversed).
  std::unique_ptr<TriangleMeshData> source(new TriangleMeshData);
  source->Init();
  if (convex)
    source->Allocate(0, faces * 3, 0, 0);
  else
    source->Allocate(faces, faces * 3, faces * 3, faces);
  for (uint32_t f = 0; f < faces; ++f)
    for (int k = 0; k < 3; ++k) {
      // Reading corner 2 - k reverses each triangle's winding. The source stride is four floats
      // and the target stride three: for face 1 and k = 0, corner entry 5 is read and floats 9 to
      // 11 are written.
      const float* p = &model->Positions[size_t(model->Triangles[size_t(f) * 3 + (2 - k)]) * 4];
      float* out = &source->vertices[(size_t(f) * 3 + k) * 3];
      for (int i = 0; i < 3; ++i) out[i] = p[i] * scale[i] * 0.01f;
    }

  if (convex) {
    NxConvexMeshDesc& desc = source->convexDesc;
    desc.numVertices = source->vertexCount;
    desc.pointStrideBytes = 12;
    desc.points = source->vertices.data();
    // This flag makes the cooker compute the hull from the points alone, which is why no indices
    // are filled in and why points repeated between faces do no harm.
    desc.flags = NX_CF_COMPUTE_CONVEX;
    if (desc.numVertices != 0) {
      ENGINE_LOG(4, "Max limit of 32 vertices for hardware rigid bodies");
      ENGINE_LOG(4, "Trying create convex mesh with [%d] vetrices by [%s]", int(desc.numVertices), ModelName(*model));
    }
    if (!desc.isValid()) return false;
    NxConvexMesh* mesh = CookConvexMeshData(*world->sdk(), desc);
    if (!mesh) {
      ENGINE_LOG(3, "NxCookConvexMesh failed");
      return false;
    }
    // The mesh pointer is handed over in the descriptor; the source points are freed on return by
    // the unique_ptr.
    static_cast<NxConvexShapeDesc&>(shapeDesc).meshData = mesh;
    return true;  // the convex source is needed only while cooking
  }

  // Since no point is shared between faces, the index list simply counts up: face 2 uses points 6,
  // 7 and 8.
  for (uint32_t f = 0; f < faces * 3; ++f) source->indices[f] = f;
  const uint16_t material = ModelMaterialIndex(*model);
  for (uint32_t f = 0; f < faces; ++f) source->materials[f] = material;
  source->FillMeshDesc(0);
  if (!source->meshDesc.isValid()) return false;
  // Ownership of the source moves to the level physics after this call, even when cooking failed.
  // If there is no level physics, the unique_ptr frees the source on return.
  NxTriangleMesh* mesh = CookTriangleMeshData(*world->sdk(), source->meshDesc);
  // The source stays listed until the level is released, whatever the cook gave.
  if (world->m_levelPhysic) world->m_levelPhysic->AppendSource(source.release());
  if (!mesh) {
    ENGINE_LOG(3, "NxCookTriangleMesh failed");
    return false;
  }
  static_cast<NxTriangleMeshShapeDesc&>(shapeDesc).meshData = mesh;
  return true;
}

// ---------------------------------------------------------------------------
// Shapes from colliders
// ---------------------------------------------------------------------------

bool BuildShapeDescsFromColliders(int modelIndex, const float scale[3], NxActorDesc& desc) {
  if (modelIndex == -1) return false;
  const ModelRecord* model = GetModel(modelIndex);
  if (!model) return false;
  const char* name = ModelName(*model);
  const uint16_t modelMaterial = uint16_t(model->MaterialId);
  // Shapes the caller had already put in the list must not count as success, so the final test
  // compares against this number.
  const size_t shapesBefore = desc.shapes.size();

  // 1. The collision mesh.
  if (model->HasCollisionModel && model->CollisionModelIndex != -1) {
    auto* mesh = new NxTriangleMeshShapeDesc;
    // A mesh that fails to cook is dropped and the colliders are still tried. A cooked mesh with
    // an invalid descriptor ends the whole build instead.
    if (CookModelMesh(model->CollisionModelIndex, scale, *mesh, false)) {
      if (!mesh->isValid()) {
        ENGINE_LOG(3, "Wrong NxTriangleMeshShapeDesc createg from [%s]", name);
        delete mesh;
        return false;
      }
      mesh->localPose.id();
      mesh->materialIndex = modelMaterial;
      desc.shapes.pushBack(mesh);
    } else {
      delete mesh;
    }
  }

  // 2. The colliders.
  const float skin = SkinWidth();
  const uint32_t slots = std::min<uint32_t>(model->ColliderCount, kUsableColliderSlots);
  for (uint32_t i = 0; i < slots; ++i) {
    const ModelCollider& c = model->Colliders[i];
    if (!c.Enabled) continue;
    // Sizes are scaled, turned into metres and then padded by the skin: a half size of 50 with
    // scale 2 and skin 0.0025 gives 1.0025. The centre below gets no padding, as it is a position
    // and not a size.
    const NxVec3 half(c.HalfSize[0] * scale[0] * 0.01f + skin, c.HalfSize[1] * scale[1] * 0.01f + skin,
                      c.HalfSize[2] * scale[2] * 0.01f + skin);
    // Round shapes cannot stretch per axis, so the radius follows the x scale alone and the
    // capsule height the y scale alone.
    const float radius = c.Radius * scale[0] * 0.01f + skin;
    const float height = c.Height * scale[1] * 0.01f + skin;
    const NxVec3 position(c.Centre[0] * scale[0] * 0.01f, c.Centre[1] * scale[1] * 0.01f,
                          c.Centre[2] * scale[2] * 0.01f);
    // A collider's own material takes precedence over the model's, and the two excluded materials
    // are tested after that choice. A model with material 12 can therefore still yield shapes from
    // colliders that name another one.
    const uint16_t material = c.HasMaterial ? c.Material : modelMaterial;
    if (material == kNoShapeMaterialA || material == kNoShapeMaterialB) continue;
    D3DXMATRIX rotation;
    // The SDK's capsule runs along its local y axis. The extra quarter turn, applied to capsules
    // only, lays it along z when yaw, pitch and roll are zero.
    D3DXMatrixRotationYawPitchRoll(&rotation, c.Yaw, c.Kind == 2 ? c.Pitch - float(M_PI / 2) : c.Pitch, c.Roll);
    NxMat34 pose;
    MatrixToNxMat33(pose.M, rotation);
    pose.t = position;

    NxShapeDesc* shape = nullptr;
    const char* typeName = "";
    switch (c.Kind) {
      case 0:
        // The continue statements in this switch move on to the next collider, so one unusable
        // slot does not spoil the rest of the model.
        if (half.x == 0 || half.y == 0 || half.z == 0) {
          ENGINE_LOG(3, "Wrong box collider from [%s] with x=%f,y=%f,z=%f", name, half.x, half.y, half.z);
          continue;
        }
        shape = new NxBoxShapeDesc;
        static_cast<NxBoxShapeDesc*>(shape)->dimensions = half;
        typeName = "NxBoxShapeDesc";
        break;
      case 1:
        ENGINE_LOG(3, "Cylindrical collider not support in PhysX [%s]", name);
        continue;
      case 2:
        if (radius == 0 || height == 0) {
          ENGINE_LOG(3, "Wrong capsule collider from [%s] with radius=%f,height=%f", name, radius, height);
          continue;
        }
        shape = new NxCapsuleShapeDesc;
        static_cast<NxCapsuleShapeDesc*>(shape)->radius = radius;
        static_cast<NxCapsuleShapeDesc*>(shape)->height = height;
        typeName = "NxCapsuleShapeDesc";
        break;
      case 3:
        if (radius == 0) {
          ENGINE_LOG(3, "Wrong sphere collider from [%s] with radius=%f", name, radius);
          continue;
        }
        shape = new NxSphereShapeDesc;
        static_cast<NxSphereShapeDesc*>(shape)->radius = radius;
        // The sphere is still appended to the list, so a model with nothing else can still get an
        // actor although the sphere takes no part in collisions.
        if (model->ModelKind == kGhostSphereModelKind)
          shape->shapeFlags |= NX_SF_DISABLE_COLLISION | NX_SF_DISABLE_RAYCASTING | NX_SF_DISABLE_RESPONSE;
        typeName = "NxSphereShapeDesc";
        break;
      default:
        continue;
    }
    shape->localPose = pose;
    // Validity is tested before the list takes the pointer, so a rejected shape has to be deleted
    // here.
    if (!shape->isValid()) {
      ENGINE_LOG(3, "Wrong %s createg from [%s]", typeName, name);
      delete shape;
      continue;
    }
    shape->materialIndex = material;
    desc.shapes.pushBack(shape);
  }

  // 3.
  return desc.shapes.size() > shapesBefore && desc.isValid();
}

// ---------------------------------------------------------------------------
// Static actors of placed map models
// ---------------------------------------------------------------------------

namespace {

// One record per instance index, kept across levels (reused when the
// index is built again), so that an actor's user data never dangles.
std::map<int, std::unique_ptr<MapModelActorRecord>>& ActorRecords() {
  static std::map<int, std::unique_ptr<MapModelActorRecord>> records;
  return records;
}

}  // namespace

// A record can exist without an actor, for example after a failed build, so the actor pointer
// decides whether the instance counts as having one.
MapModelActorRecord* FindMapModelActorRecord(int index) {
  auto it = ActorRecords().find(index);
  return it == ActorRecords().end() || !it->second->actor ? nullptr : it->second.get();
}

void ClearMapModelActorRecords() {
  // Assigning a default record keeps each allocation at its address, so a userData pointer to it
  // still points at valid memory.
  for (auto& entry : ActorRecords()) *entry.second = MapModelActorRecord();
}

// The shapes stay in the descriptor on success, so the caller can pass it again with build clear
// for a second copy and must free them with ReleaseShapeDescs afterwards.
bool CreateMapModelStaticActor(int index, bool secondCopyName, NxActorDesc& desc, bool build) {
  LevelMap& map = CollisionGeometryMap();
  if (index < 0 || size_t(index) >= map.mapModels.size()) return false;
  MapModelInstance& instance = map.mapModels[size_t(index)];
  const int32_t modelIndex = instance.stored.modelIndex;
  if (modelIndex == -1) return false;
  Physics* world = GetPhysics();
  if (!world || !world->scene()) return false;

  std::unique_ptr<MapModelActorRecord>& slot = ActorRecords()[index];
  if (!slot) slot.reset(new MapModelActorRecord);
  MapModelActorRecord& record = *slot;
  if (build) {
    const D3DXMATRIX world4(instance.stored.world);
    D3DXVECTOR3 lengths;
    // An actor pose holds rotation and translation only, so the matrix's scale has to go into the
    // shape sizes. A row of length 2 doubles the shapes along that axis, and the normalised copy
    // supplies the rotation.
    MatrixAxisLengths(world4, lengths);
    record.instance = &instance;
    record.scale[0] = lengths.x, record.scale[1] = lengths.y, record.scale[2] = lengths.z;
    D3DXMATRIX rotation = world4;
    NormalizeMatrixAxes(rotation);
    if (!BuildShapeDescsFromColliders(modelIndex, record.scale, desc)) {
      // A partly filled list may be left by the failed build, so it is freed before the descriptor
      // is reset; resetting first would lose the pointers.
      ReleaseShapeDescs(desc);
      desc.setToDefault();
      return false;
    }
    if (!desc.isValid()) return false;
    MatrixToNxMat33(desc.globalPose.M, rotation);
    desc.globalPose.t.set(world4._41 * 0.01f, world4._42 * 0.01f, world4._43 * 0.01f);
    // An actor descriptor without a body creates a static actor.
    desc.body = nullptr;
  }
  NxActor* actor = world->scene()->createActor(desc);
  if (!actor) return false;
  actor->setName(secondCopyName ? "StaticType1" : "StaticType0");
  SetActorShapesGroup(actor, record.groupValue == 0.0f ? 1 : 29);
  actor->setGroup(kActorGroupMapModel);
  actor->userData = &record;
  record.instance = &instance;
  record.index = index;
  // Only the building call stores its actor, so a second copy made from the same descriptor does
  // not replace the first one in the record.
  if (build) record.actor = actor;
  return true;
}

// ---------------------------------------------------------------------------
// Actor copies and CCD skeletons
// ---------------------------------------------------------------------------

NxActor* CloneActor(NxActor* actor, int mode) {
  if (!actor) return nullptr;
  // Owns the copied descriptors until createActor has returned; the actor descriptor below holds
  // only raw pointers to them.
  std::vector<std::unique_ptr<NxShapeDesc>> shapes;
  NxShape* const* source = actor->getShapes();
  for (NxU32 i = 0; i < actor->getNbShapes(); ++i) {
    NxShape* s = source[i];
    std::unique_ptr<NxShapeDesc> d;
    // Each shape type has its own saveToDesc, so the type is probed first. Shapes of other types
    // leave d empty and are left out of the copy.
    if (NxBoxShape* box = s->isBox()) {
      auto* b = new NxBoxShapeDesc;
      box->saveToDesc(*b);
      d.reset(b);
    } else if (NxCapsuleShape* capsule = s->isCapsule()) {
      auto* c = new NxCapsuleShapeDesc;
      capsule->saveToDesc(*c);
      d.reset(c);
    } else if (NxConvexShape* convexShape = s->isConvexMesh()) {
      auto* c = new NxConvexShapeDesc;
      convexShape->saveToDesc(*c);
      d.reset(c);
    } else if (NxSphereShape* sphere = s->isSphere()) {
      auto* c = new NxSphereShapeDesc;
      sphere->saveToDesc(*c);
      d.reset(c);
    } else if (NxTriangleMeshShape* mesh = s->isTriangleMesh()) {
      auto* c = new NxTriangleMeshShapeDesc;
      mesh->saveToDesc(*c);
      d.reset(c);
    }
    if (d && d->isValid()) shapes.push_back(std::move(d));
  }
  NxActorDesc desc;
  desc.globalPose.id();
  desc.density = 0;
  desc.name = nullptr;
  desc.userData = nullptr;
  desc.group = 0;
  for (auto& s : shapes) desc.shapes.pushBack(s.get());
  NxBodyDesc body;
  // In mode 2 and above no body is attached, so the copy of a dynamic actor is static. The body
  // descriptor is a local that must outlive the createActor call.
  if (mode <= 1 && actor->isDynamic() && actor->saveBodyToDesc(body)) desc.body = &body;
  NxActor* copy = actor->getScene().createActor(desc);
  if (copy && mode == 1 && copy->isDynamic()) copy->raiseBodyFlag(NX_BF_KINEMATIC);
  return copy;
}

NxCCDSkeleton* CreateActorCCDSkeleton(NxActor* actor) {
  if (!actor || actor->getNbShapes() == 0) return nullptr;
  NxBounds3 bounds;
  NxShape* const* shapes = actor->getShapes();
  for (NxU32 i = 0; i < actor->getNbShapes(); ++i) {
    NxBounds3 b;
    shapes[i]->getWorldBounds(b);
    bounds.combine(b);
  }
  NxVec3 h;
  // These are half extents of the world-aligned bounds, so they depend on the actor's current
  // rotation. Half extents of 1, 2 and 0.5 shrink to 0.05, 0.1 and 0.025.
  bounds.getExtents(h);
  h *= 0.05f;
  // The corner number encodes the signs: 4 is added for negative x, 2 for positive y and 1 for
  // positive z. Corner 5 is thus (-x, -y, +z), and the triangle list depends on this order.
  const NxVec3 points[8] = {{h.x, -h.y, -h.z},  {h.x, -h.y, h.z},  {h.x, h.y, -h.z},  {h.x, h.y, h.z},
                            {-h.x, -h.y, -h.z}, {-h.x, -h.y, h.z}, {-h.x, h.y, -h.z}, {-h.x, h.y, h.z}};
  static const NxU32 kTriangles[36] = {0, 1, 3, 0, 3, 2, 3, 7, 6, 3, 6, 2, 1, 5, 7, 1, 7, 3,
                                       4, 6, 7, 4, 7, 5, 1, 0, 4, 5, 1, 4, 4, 0, 2, 4, 2, 6};
  NxSimpleTriangleMesh mesh;
  mesh.numVertices = 8;
  mesh.numTriangles = 12;
  mesh.pointStrideBytes = 12;
  mesh.triangleStrideBytes = 12;
  mesh.points = points;
  mesh.triangles = kTriangles;
  // The triangles are wound inward: 0, 1, 3 lies on the +x side but its normal points to -x. The
  // flag turns the normals outward, so winding and flag must change together.
  mesh.flags = NX_MF_FLIPNORMALS;
  // The skeleton is returned without being attached to the actor's shapes; that step and its
  // release are left to the caller.
  return actor->getScene().getPhysicsSDK().createCCDSkeleton(mesh);
}
