// The scene exchange of the physics layer: actors and joints collected
// from a scene, written to a file and instantiated into a scene again,
// each with the user properties text it was added with.
//
// Not supported by the Bullet backend yet: createCollection and
// loadCollection give null (with a message on the SDK's output stream),
// every other call false, so a saved game keeps its physics only through
// what the engine rebuilds itself.
#pragma once

#include "platform/physx/physx.h"

namespace NXU {

enum NXU_FileType {
  FT_BINARY = 0,
  FT_XML = 1,
  FT_COLLADA = 2,
};

class NxuPhysicsCollection;

// Told about what a load creates; every method has an empty default.
class NXU_userNotify {
 public:
  virtual void NXU_errorMessage(bool isError, const char* str) {}
  virtual void NXU_notifyScene(NxU32 sno, NxScene* scene, const char* userProperties) {}
  virtual void NXU_notifyJoint(NxJoint* joint, const char* userProperties) {}
  virtual void NXU_notifyActor(NxActor* actor, const char* userProperties) {}
  virtual void NXU_notifyCloth(void* cloth, const char* userProperties) {}
  virtual void NXU_notifyFluid(NxFluid* fluid, const char* userProperties) {}
  virtual void NXU_notifyTriangleMesh(NxTriangleMesh* t, const char* userProperties) {}
  virtual void NXU_notifyConvexMesh(NxConvexMesh* c, const char* userProperties) {}
  virtual void NXU_notifyCCDSkeleton(NxCCDSkeleton* skel, const char* userProperties) {}
  // Return false to skip creating the actor / joint.
  virtual bool NXU_preNotifyActor(NxActorDesc& actor, const char* userProperties) { return true; }
  virtual bool NXU_preNotifyJoint(NxJointDesc& joint, const char* userProperties) { return true; }
  virtual bool NXU_preNotifyScene(unsigned int sno, NxSceneDesc& scene, const char* userProperties) {
    return true;
  }

 protected:
  virtual ~NXU_userNotify() = default;
};

// Null when out of memory.
NxuPhysicsCollection* createCollection(const char* collectionId = nullptr, const char* userProperties = nullptr);
void releaseCollection(NxuPhysicsCollection* collection);
// Adds the actor (shapes, body, pose, velocities, flags, groups, name) with
// its user properties text.
bool addActor(NxuPhysicsCollection& collection, NxActor& actor, const char* userProperties = nullptr,
              const char* actorId = nullptr);
// Adds a joint between actors already added (false otherwise).
bool addJoint(NxuPhysicsCollection& collection, NxJoint& joint, const char* userProperties = nullptr,
              const char* jointId = nullptr);
// False when the file cannot be written or the type is not FT_XML.
bool saveCollection(NxuPhysicsCollection* collection, const char* fileName, NXU_FileType type,
                    bool saveDefaults = true, bool cook = false);
// Null when the file is missing, unreadable or malformed (the reason goes
// to the error message of a later instantiate; nothing else is logged).
NxuPhysicsCollection* loadCollection(const char* fileName, NXU_FileType type, void* mem = nullptr, int len = 0);
// Creates the collection's actors and joints in scene (rootNode, when
// given, is applied to every pose) and tells notify about each.
bool instantiateCollection(NxuPhysicsCollection* collection, NxPhysicsSDK& sdk, NxScene* scene,
                           const NxMat34* rootNode, NXU_userNotify* notify);

}  // namespace NXU
