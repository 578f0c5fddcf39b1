// Placeholder backend entry points (replaced by the Bullet backend).
#include "platform/physx/physx_controller.h"
#include "platform/physx/physx_exchange.h"
#include "platform/physx/physx_testing.h"

// Answers every entry point of the physics layer with failure and does no work: objects come back
// null, cooking and collection calls return false, the live counts are 0 and the release calls do
// nothing. The error code set here is the one explicit reason a caller gets, and only if it passes
// a pointer for it. bullet_sdk.cpp defines several of the same functions, so linking both into one
// program gives duplicate definitions.
NxPhysicsSDK* NxCreatePhysicsSDK(NxU32, NxUserAllocator*, NxUserOutputStream*, const NxPhysicsSDKDesc&,
                                 NxSDKCreateError* errorCode) {
  if (errorCode) *errorCode = NXCE_PHYSX_NOT_FOUND;
  return nullptr;
}
bool NxInitCooking(NxUserAllocator*, NxUserOutputStream*) { return false; }
void NxCloseCooking() {}
// Returns without writing to the stream, so a caller must test the result before using what it
// holds.
bool NxCookTriangleMesh(const NxTriangleMeshDesc&, NxStream&) { return false; }
bool NxCookConvexMesh(const NxConvexMeshDesc&, NxStream&) { return false; }
NxControllerManager* NxCreateControllerManager(NxUserAllocator*) { return nullptr; }
void NxReleaseControllerManager(NxControllerManager*) {}
namespace NXU {
NxuPhysicsCollection* createCollection(const char*, const char*) { return nullptr; }
void releaseCollection(NxuPhysicsCollection*) {}
bool addActor(NxuPhysicsCollection&, NxActor&, const char*, const char*) { return false; }
bool addJoint(NxuPhysicsCollection&, NxJoint&, const char*, const char*) { return false; }
bool saveCollection(NxuPhysicsCollection*, const char*, NXU_FileType, bool, bool) { return false; }
NxuPhysicsCollection* loadCollection(const char*, NXU_FileType, void*, int) { return nullptr; }
bool instantiateCollection(NxuPhysicsCollection*, NxPhysicsSDK&, NxScene*, const NxMat34*, NXU_userNotify*) {
  return false;
}
}  // namespace NXU
namespace physx_testing {
int LiveSdkCount() { return 0; }
int LiveSceneCount() { return 0; }
int LiveMeshCount() { return 0; }
}  // namespace physx_testing
