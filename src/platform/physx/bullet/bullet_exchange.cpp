// The scene exchange: declared, not built on this backend yet. Creating a
// collection reports failure.
#include "platform/physx/bullet/bullet_world.h"
#include "platform/physx/physx_exchange.h"

namespace NXU {

namespace {
// Sends the given text through the Bullet backend's error reporter as an invalid operation. It
// returns normally, so the caller must still hand back its own failure value.
void NotSupported(const char* what) {
  physx_bullet::ReportError(NXE_INVALID_OPERATION, what);
}
}  // namespace

// Both arguments are ignored and the result is null for any input, so callers must test it before
// use.
NxuPhysicsCollection* createCollection(const char*, const char*) {
  NotSupported("NXU::createCollection: the scene exchange is not supported");
  return nullptr;
}
// Does nothing, so a null pointer is accepted too.
void releaseCollection(NxuPhysicsCollection*) {}
bool addActor(NxuPhysicsCollection&, NxActor&, const char*, const char*) { return false; }
bool addJoint(NxuPhysicsCollection&, NxJoint&, const char*, const char*) { return false; }
bool saveCollection(NxuPhysicsCollection*, const char*, NXU_FileType, bool, bool) { return false; }
// Fails by null alone, with no error reported.
NxuPhysicsCollection* loadCollection(const char*, NXU_FileType, void*, int) { return nullptr; }
bool instantiateCollection(NxuPhysicsCollection*, NxPhysicsSDK&, NxScene*, const NxMat34*, NXU_userNotify*) {
  return false;
}

}  // namespace NXU
