// Validity rules and defaults of the descriptors, shared by every backend.
#include "platform/physx/physx.h"
#include "platform/physx/physx_controller.h"

namespace {

// Rejects infinities as well as NaN; a test such as v > 0 alone would let infinity through.
bool Finite(NxReal v) { return std::isfinite(v); }

bool PoseFinite(const NxMat34& m) { return m.isFinite(); }

// Reads index i of a triangle list with the given stride and width.
NxU32 ReadIndex(const void* base, NxU32 stride, NxU32 tri, NxU32 corner, bool sixteenBit) {
  // The stride counts bytes. The product is widened to size_t first, because 400,000,000 triangles
  // of 12 bytes would overflow 32 bits.
  const unsigned char* p = static_cast<const unsigned char*>(base) + size_t(tri) * stride;
  if (sixteenBit) return reinterpret_cast<const NxU16*>(p)[corner];
  return reinterpret_cast<const NxU32*>(p)[corner];
}

// Checks counts and strides before reading through either pointer. The caller passes its own
// 16-bit flag, as triangle and convex descriptors use separate flag enums.
bool MeshValid(NxU32 numVertices, NxU32 numTriangles, NxU32 pointStride, NxU32 triStride, const void* points,
               const void* triangles, NxU32 flags, NxU32 sixteenBitFlag) {
  if (numVertices < 3 || !points || pointStride < 12) return false;
  // Without an index list, points are taken in threes: 2 triangles need at least 6 points. A
  // triangle count of 0 leaves the count to the points, which must then divide by 3. The 3ull
  // keeps the product from wrapping.
  if (!triangles) return numTriangles > 0 ? numVertices >= numTriangles * 3ull : numVertices % 3 == 0;
  bool sixteen = (flags & sixteenBitFlag) != 0;
  // One triangle is three indices, so 6 bytes at 16 bits or 12 at 32 bits; a larger stride allows
  // interleaved data.
  if (numTriangles == 0 || triStride < (sixteen ? 6u : 12u)) return false;
  for (NxU32 t = 0; t < numTriangles; ++t)
    for (NxU32 c = 0; c < 3; ++c)
      if (ReadIndex(triangles, triStride, t, c, sixteen) >= numVertices) return false;
  const unsigned char* p = static_cast<const unsigned char*>(points);
  for (NxU32 i = 0; i < numVertices; ++i) {
    const float* v = reinterpret_cast<const float*>(p + size_t(i) * pointStride);
    if (!Finite(v[0]) || !Finite(v[1]) || !Finite(v[2])) return false;
  }
  return true;
}

}  // namespace

bool NxSceneDesc::isValid() const {
  return gravity.isFinite() && Finite(maxTimestep) && maxTimestep > 0 && maxIter > 0;
}

bool NxMaterialDesc::isValid() const {
  return Finite(dynamicFriction) && dynamicFriction >= 0 && Finite(staticFriction) && staticFriction >= 0 &&
         Finite(restitution) && restitution >= 0 && restitution <= 1 && frictionCombineMode <= NX_CM_MAX &&
         restitutionCombineMode <= NX_CM_MAX;
}

// Resets field by field and leaves type_ alone. The values repeat the member initialisers in the
// header, which the derived descriptors use by assigning a fresh object, so change both together.
void NxShapeDesc::setToDefault() {
  localPose.id();
  shapeFlags = NX_SF_VISUALIZATION | NX_SF_CLOTH_TWOWAY | NX_SF_SOFTBODY_TWOWAY;
  group = 0;
  materialIndex = 0;
  ccdSkeleton = nullptr;
  density = 1.0f;
  mass = -1.0f;
  skinWidth = -1.0f;
  userData = nullptr;
  name = nullptr;
  groupsMask = NxGroupsMask();
  nonInteractingCompartmentTypes = 0;
}

bool NxShapeDesc::isValid() const {
  if (!PoseFinite(localPose) || group >= NX_NUM_SHAPE_GROUPS) return false;
  if (!Finite(density) || !Finite(mass)) return false;
  // One positive source is enough: the defaults, density 1 and mass -1, pass.
  if (density <= 0 && mass <= 0) return false;
  return true;
}

bool NxBoxShapeDesc::isValid() const {
  return NxShapeDesc::isValid() && dimensions.isFinite() && dimensions.x >= 0 && dimensions.y >= 0 &&
         dimensions.z >= 0;
}

bool NxSphereShapeDesc::isValid() const { return NxShapeDesc::isValid() && Finite(radius) && radius > 0; }

bool NxCapsuleShapeDesc::isValid() const {
  // Height 0 is accepted: the two end centres coincide and the capsule is a sphere.
  return NxShapeDesc::isValid() && Finite(radius) && radius > 0 && Finite(height) && height >= 0;
}

bool NxPlaneShapeDesc::isValid() const {
  // The normal need not be unit length, only longer than about 1e-6, so that it has a usable
  // direction.
  return NxShapeDesc::isValid() && normal.isFinite() && Finite(d) && normal.magnitudeSquared() > 1e-12f;
}

bool NxConvexShapeDesc::isValid() const { return NxShapeDesc::isValid() && meshData != nullptr; }

bool NxTriangleMeshShapeDesc::isValid() const { return NxShapeDesc::isValid() && meshData != nullptr; }

bool NxBodyDesc::isValid() const {
  return PoseFinite(massLocalPose) && massSpaceInertia.isFinite() && Finite(mass) && mass >= 0 &&
         linearVelocity.isFinite() && angularVelocity.isFinite() && Finite(wakeUpCounter) && wakeUpCounter >= 0 &&
         Finite(linearDamping) && linearDamping >= 0 && Finite(angularDamping) && angularDamping >= 0 &&
         solverIterationCount >= 1 && solverIterationCount <= 255;
}

bool NxActorDesc::isValid() const {
  if (!PoseFinite(globalPose) || !Finite(density) || density < 0) return false;
  // isValid is virtual, so each shape also applies the rules of its own type.
  for (NxU32 i = 0; i < shapes.size(); ++i)
    if (!shapes[i] || !shapes[i]->isValid()) return false;
  if (!body) return shapes.size() > 0;
  if (!body->isValid()) return false;
  bool kinematic = (body->flags & NX_BF_KINEMATIC) != 0;
  bool shapesHaveMass = shapes.size() > 0;
  for (NxU32 i = 0; i < shapes.size(); ++i) {
    NxShapeType t = shapes[i]->getType();
    if (t == NX_SHAPE_PLANE) return false;
    if (t == NX_SHAPE_MESH && !kinematic) return false;
    if (shapes[i]->mass <= 0 && shapes[i]->density <= 0) shapesHaveMass = false;
  }
  // Two mass sources would conflict: body mass 10 with density 5 is refused.
  if (body->mass > 0 && density > 0) return false;
  // With both at 0 the shapes must supply the mass, so an actor without shapes fails here.
  if (body->mass <= 0 && density <= 0 && !shapesHaveMass) return false;
  return true;
}

bool NxSimpleTriangleMesh::isValid() const {
  return MeshValid(numVertices, numTriangles, pointStrideBytes, triangleStrideBytes, points, triangles, flags,
                   NX_MF_16_BIT_INDICES);
}

bool NxTriangleMeshDesc::isValid() const {
  if (!NxSimpleTriangleMesh::isValid()) return false;
  // Each entry is a 16-bit index, hence at least 2 bytes; the index values themselves are not
  // checked.
  if (materialIndices && materialIndexStride < 2) return false;
  return true;
}

bool NxConvexMeshDesc::isValid() const {
  if (numVertices < 3 || !points || pointStrideBytes < 12) return false;
  // The hull is to be computed from the points alone, so any triangle list is ignored and only the
  // coordinates are checked.
  if (flags & NX_CF_COMPUTE_CONVEX) {
    const unsigned char* p = static_cast<const unsigned char*>(points);
    for (NxU32 i = 0; i < numVertices; ++i) {
      const float* v = reinterpret_cast<const float*>(p + size_t(i) * pointStrideBytes);
      if (!Finite(v[0]) || !Finite(v[1]) || !Finite(v[2])) return false;
    }
    return true;
  }
  // The null test has to come first, since MeshValid accepts a missing list as unindexed
  // triangles.
  return triangles != nullptr && MeshValid(numVertices, numTriangles, pointStrideBytes, triangleStrideBytes, points,
                                           triangles, flags, NX_CF_16_BIT_INDICES);
}

// Set both actors before calling: their poses are read now, and a later move or change of actor
// does not update the anchors.
void NxJointDesc::setGlobalAnchor(const NxVec3& worldAnchor) {
  for (int i = 0; i < 2; ++i) {
    if (actor[i]) {
      NxMat34 pose = actor[i]->getGlobalPose();
      pose.multiplyByInverseRT(worldAnchor, localAnchor[i]);
    } else {
      localAnchor[i] = worldAnchor;
    }
  }
}

void NxJointDesc::setGlobalAxis(const NxVec3& worldAxis) {
  NxVec3 axis = worldAxis;
  axis.normalize();
  // Any unit vector perpendicular to the axis.
  NxVec3 normal = std::fabs(axis.x) < 0.9f ? NxVec3(1, 0, 0) : NxVec3(0, 1, 0);
  // Removes the part along the axis. For axis (0.6, 0.8, 0) the start (1, 0, 0) becomes (0.64,
  // -0.48, 0), then (0.8, -0.6, 0) once normalised. The 0.9 limit keeps the start vector from
  // being nearly parallel, which would leave almost nothing to normalise.
  normal = normal - axis * axis.dot(normal);
  normal.normalize();
  for (int i = 0; i < 2; ++i) {
    if (actor[i]) {
      NxMat33 rot = actor[i]->getGlobalOrientation();
      // A rotation's transpose is its inverse, so this turns world directions into the actor's
      // frame; directions need no translation.
      rot.multiplyByTranspose(axis, localAxis[i]);
      rot.multiplyByTranspose(normal, localNormal[i]);
    } else {
      localAxis[i] = axis;
      localNormal[i] = normal;
    }
  }
}

bool NxJointDesc::isValid() const {
  if (!actor[0] && !actor[1]) return false;
  if (actor[0] == actor[1]) return false;
  // A null actor stands for the world and cannot move, so the other one must be dynamic.
  bool dyn = (actor[0] && actor[0]->isDynamic()) || (actor[1] && actor[1]->isDynamic());
  if (!dyn) return false;
  for (int i = 0; i < 2; ++i) {
    if (!localAnchor[i].isFinite()) return false;
    // The tolerance absorbs rounding from normalising and rotating: length 1.0005 passes, 1.01
    // does not.
    if (std::fabs(localAxis[i].magnitude() - 1.0f) > 1e-3f) return false;
    if (std::fabs(localNormal[i].magnitude() - 1.0f) > 1e-3f) return false;
  }
  return maxForce > 0 && maxTorque > 0;
}

bool NxControllerDesc::isValid() const {
  return Finite(slopeLimit) && slopeLimit >= 0 && Finite(skinWidth) && skinWidth >= 0 && Finite(stepOffset) &&
         stepOffset >= 0 && std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z);
}

bool NxCapsuleControllerDesc::isValid() const {
  // A step may not exceed the capsule's full height: radius 0.5 and height 1 allow up to 2.
  return NxControllerDesc::isValid() && Finite(radius) && radius > 0 && Finite(height) && height > 0 &&
         stepOffset <= height + 2 * radius;
}

namespace {
class UtilLib : public NxUtilLib {
 public:
  void NxJointDesc_SetGlobalAnchor(NxJointDesc& desc, const NxVec3& worldAnchor) override {
    desc.setGlobalAnchor(worldAnchor);
  }
  void NxJointDesc_SetGlobalAxis(NxJointDesc& desc, const NxVec3& worldAxis) override {
    desc.setGlobalAxis(worldAxis);
  }
};
}  // namespace

// The object is built on the first call and shared by all callers, who must not delete it. It
// holds no state; its methods forward to the descriptor.
NxUtilLib* NxGetUtilLib() {
  static UtilLib lib;
  return &lib;
}
