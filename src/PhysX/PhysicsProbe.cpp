/*
 * Tests whether the PhysX runtime is usable by creating an SDK with fixed settings and releasing
 * it at once; a null SDK means it is not.
 */
#include "PhysX/PhysicsProbe.h"

#include "platform/physx/physx.h"

bool ProbePhysicsRuntime() {
  NxPhysicsSDKDesc desc;
  desc.hwPageSize = 65536;
  desc.hwPageMax = 256;
  desc.hwConvexMax = 2048;
  desc.cookerThreadMask = 0;
  desc.flags = 0x80000000u;
  desc.gpuHeapSize = 128;
  desc.meshCacheSize = 0xFFFFFFFFu;
  NxSDKCreateError error = NXCE_NO_ERROR;
  NxPhysicsSDK* sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, nullptr, desc, &error);
  if (!sdk) return false;
  sdk->release();
  return true;
}
