// Test hooks of the physics layer.
#pragma once

#include "platform/physx/physx.h"
#include "platform/physx/physx_cooking.h"

namespace physx_testing {

using MemoryStream = NxMemoryStream;

// SDK objects alive (0 or 1), scenes, meshes and skeletons not released.
int LiveSdkCount();
int LiveSceneCount();
int LiveMeshCount();

// The convex hull of `count` points (3 floats each) cooked and made in `sdk`;
// null when cooking fails (cooking must be started).
inline NxConvexMesh* CookConvexHull(NxPhysicsSDK& sdk, const float* points, NxU32 count) {
  NxConvexMeshDesc desc;
  desc.numVertices = count;
  desc.pointStrideBytes = 12;
  desc.points = points;
  desc.flags = NX_CF_COMPUTE_CONVEX;
  MemoryStream stream;
  if (!NxCookConvexMesh(desc, stream)) return nullptr;
  return sdk.createConvexMesh(stream);
}

}  // namespace physx_testing
