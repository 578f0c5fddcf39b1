// Shapes from model colliders, mesh cooking and static actors: the
// collider slots of a model turned into shape descriptors, a model's faces
// cooked into a convex or triangle mesh, the static actors of placed map
// models, a copy of an existing actor and a CCD skeleton for an actor.
//
// Model data is in engine units (centimetres); everything handed to the
// physics layer is in metres: every length read from a model is multiplied
// by the caller's per-axis scale and by 0.01.
#pragma once

#include <cstdint>

#include "base/winapi/d3dx_math.h"
#include "platform/physx/physx.h"

struct MapModelInstance;

// Surface materials of colliders that make no shape.
constexpr uint16_t kNoShapeMaterialA = 12;
constexpr uint16_t kNoShapeMaterialB = 26;
// Model kind whose spheres neither collide, respond nor stop rays.
constexpr int32_t kGhostSphereModelKind = 21;
// Collider slots that can become shapes (the last of the 64 never does).
constexpr uint32_t kUsableColliderSlots = 63;

// Appends one heap-allocated shape descriptor per usable collider of the
// model (and one for its collision mesh) to the actor descriptor; the caller
// owns them (ReleaseShapeDescs). True when the list is not empty and the
// actor descriptor is valid; false at once for model -1.
bool BuildShapeDescsFromColliders(int model, const float scale[3], NxActorDesc& desc);
// Deletes the shape descriptors of an actor descriptor and empties its list.
void ReleaseShapeDescs(NxActorDesc& desc);

// Cooks the model's faces (corners reversed, scaled to metres) into a
// convex mesh (NxConvexShapeDesc) or a triangle mesh (NxTriangleMeshShapeDesc)
// and stores the mesh in the descriptor. Triangle-mesh sources stay with
// the level physics until the level is released; convex sources are freed
// once cooked.
bool CookModelMesh(int model, const float scale[3], NxShapeDesc& shapeDesc, bool convex);

// Cooks a triangle or convex mesh descriptor in memory and creates the mesh
// from the cooked bytes; null when cooking or creation fails (no log row).
NxTriangleMesh* CookTriangleMeshData(NxPhysicsSDK& sdk, const NxTriangleMeshDesc& desc);
NxConvexMesh* CookConvexMeshData(NxPhysicsSDK& sdk, const NxConvexMeshDesc& desc);

// What the static actor of a placed map model keeps of its instance: the
// user data of the actor (actor group 7).
struct MapModelActorRecord {
  MapModelInstance* instance = nullptr;
  int32_t index = -1;            // the instance's own index
  float scale[3] = {1, 1, 1};    // the lengths of the world matrix's rows
  NxActor* actor = nullptr;      // the first static actor made for it
  float groupValue = 0;          // non-zero: shapes in collision group 29
};
// The record of instance `index` of the collision map slot; null when the
// instance has no static actor.
MapModelActorRecord* FindMapModelActorRecord(int index);
// Forgets every record (the actors went with their scene).
void ClearMapModelActorRecords();

// One static actor for instance `instance` of the collision map slot (the
// map slot the level's static actors are built from): "StaticType1" with the
// second-copy switch, else "StaticType0"; collision group 1 (29 for an
// instance with a group value), actor group 7. With build set the descriptor
// is filled first; with build clear it is used as the caller passes it.
bool CreateMapModelStaticActor(int instance, bool secondCopyName, NxActorDesc& desc, bool build);

// A copy of the actor's shapes (and, in modes 0 and 1, of its body; mode 1
// makes a dynamic copy kinematic) at the identity pose; null for a null
// actor.
NxActor* CloneActor(NxActor* actor, int mode);
// A closed box at the actor's origin with 5% of the half extents of its
// shapes' world bounds; null for a null actor or one without shapes.
NxCCDSkeleton* CreateActorCCDSkeleton(NxActor* actor);

// Helpers.
NxVec3& CopyVec3(NxVec3& destination, const float source[3]);
NxVec3& ToPhysicsUnits(NxVec3& destination, const float source[3]);
// The upper-left 3x3 of a row-vector engine matrix as a column-vector rotation.
void MatrixToNxMat33(NxMat33& destination, const D3DXMATRIX& m);
