/*
 * Creates a throwaway SDK without a custom allocator or output stream, and reports only success,
 * not the error code.
 */
#include "physics/PhysicsProbe.h"

#include "physics/Physics.h"
#include "platform/physx/physx.h"

bool ProbePhysicsRuntime() {
  NxSDKCreateError error = NXCE_NO_ERROR;
  NxPhysicsSDK* sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, nullptr, PhysicsSdkDesc(), &error);
  if (!sdk) return false;
  sdk->release();
  return true;
}
