// Test hooks of the physics layer.
#pragma once

#include "platform/physx/physx.h"

namespace physx_testing {

using MemoryStream = NxMemoryStream;

// SDK objects alive (0 or 1), scenes, meshes and skeletons not released.
int LiveSdkCount();
int LiveSceneCount();
int LiveMeshCount();

}  // namespace physx_testing
