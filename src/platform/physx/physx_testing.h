// Test hooks of the physics layer.
#pragma once

#include "platform/physx/physx.h"

class btCollisionWorld;

namespace physx_testing {

using MemoryStream = NxMemoryStream;

// SDK objects alive (0 or 1), scenes, meshes and skeletons not released.
int LiveSdkCount();
int LiveSceneCount();
int LiveMeshCount();

// The Bullet world a scene of this layer runs on (benchmarks set Bullet's
// own queries beside the layer's on the same world); null for another scene.
btCollisionWorld* BulletWorldOf(NxScene& scene);

}  // namespace physx_testing
