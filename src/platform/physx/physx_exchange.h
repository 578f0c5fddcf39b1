// The scene exchange of the physics layer: actors and joints collected
// from a scene, written to a file and instantiated into a scene again,
// each with the user properties text it was added with.
//
// The file is the layer's own XML ("NxuPhysicsCollection" root, one
// "Actor" element per actor with its "Body" and "Shape" elements, one
// "Joint" element per joint); only FT_XML is written and read. Actors with
// triangle-mesh shapes are not collected (addActor gives false): static
// level geometry is rebuilt by the level. Convex shapes keep their hull
// points and are cooked again on instantiation.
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
// Adds the actor (shapes, body, pose, velocities, sleep, flags, groups,
// name) with its user properties text. The collection keeps the actor's
// address for addJoint only; it reads nothing from it later.
bool addActor(NxuPhysicsCollection& collection, NxActor& actor, const char* userProperties = nullptr,
              const char* actorId = nullptr);
// Adds a joint between actors already added (false otherwise).
bool addJoint(NxuPhysicsCollection& collection, NxJoint& joint, const char* userProperties = nullptr,
              const char* jointId = nullptr);
// False when the file cannot be written or the type is not FT_XML.
bool saveCollection(NxuPhysicsCollection* collection, const char* fileName, NXU_FileType type,
                    bool saveDefaults = true, bool cook = false);
// Null when the file (or mem, len bytes of XML) is missing, unreadable or
// malformed: a bad number, an index out of range, too many shapes or points.
NxuPhysicsCollection* loadCollection(const char* fileName, NXU_FileType type, void* mem = nullptr, int len = 0);
// Creates the collection's actors and joints in scene (rootNode, when
// given, is applied to every pose) and tells notify about each; false when
// any could not be created (reported through NXU_errorMessage).
bool instantiateCollection(NxuPhysicsCollection* collection, NxPhysicsSDK& sdk, NxScene* scene,
                           const NxMat34* rootNode, NXU_userNotify* notify);

}  // namespace NXU
