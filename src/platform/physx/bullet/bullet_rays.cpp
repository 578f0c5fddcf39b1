// Ray tests of the scene and of single shapes.
//
// Bullet meets a convex shape with its sub-simplex cast, which stops as soon
// as the ray's start lies within a centimetre of the shape (or inside a
// hull's collision margin) and then reports no hit at all: a ray that starts
// a few centimetres before a face, as a shot's step in one frame does, passes
// through; and it stops up to a centimetre before the surface. Here a convex
// shape is met by the GJK cast (within a millimetre of the surface),
// from a start moved back along the ray until it lies clear of the shape's
// bounding sphere (the GJK cast reports a ray that starts inside a shape as a
// hit at its start). The hits are handed on as fractions of the real ray; a
// hit behind the real start (the ray began inside the shape) is dropped, as
// before.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>

#include "platform/physx/bullet/bullet_world.h"

namespace physx_bullet {

namespace {

// How far clear of a shape's bounding sphere the moved-back start lies.
constexpr btScalar kClearance = 0.05f;
// A hit this little behind the real start is the cast's own error on a ray
// that starts at the surface: it counts as a hit at the start.
constexpr btScalar kStartTolerance = 0.002f;

// Hits of a ray that starts `lead` before the real one, handed on to the real
// query in fractions of the real ray.
struct LeadInResults : btCollisionWorld::RayResultCallback {
  btCollisionWorld::RayResultCallback& out;
  btScalar lead, length, total;

  LeadInResults(btCollisionWorld::RayResultCallback& results, btScalar leadIn, btScalar rayLength)
      : out(results), lead(leadIn), length(rayLength), total(leadIn + rayLength) {
    m_flags = out.m_flags | btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    m_collisionFilterGroup = out.m_collisionFilterGroup;
    m_collisionFilterMask = out.m_collisionFilterMask;
    Follow();
  }
  // The real query's closest fraction on the longer ray.
  void Follow() { m_closestHitFraction = (lead + out.m_closestHitFraction * length) / total; }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& rr, bool normalInWorldSpace) override {
    const btScalar along = rr.m_hitFraction * total - lead;
    if (along < -kStartTolerance) return m_closestHitFraction;
    rr.m_hitFraction = std::min(std::max(along, btScalar(0)) / length, btScalar(1));
    if (rr.m_hitFraction < out.m_closestHitFraction) out.addSingleResult(rr, normalInWorldSpace);
    Follow();
    m_collisionObject = out.m_collisionObject;
    return m_closestHitFraction;
  }
};

btTransform At(const btVector3& point) {
  btTransform t;
  t.setIdentity();
  t.setOrigin(point);
  return t;
}

// Visits the objects whose bounds the ray crosses, as the world's own ray test
// does.
struct RayVisitor : btBroadphaseRayCallback {
  btVector3 from, to;
  btCollisionWorld::RayResultCallback& results;

  RayVisitor(const btVector3& rayFrom, const btVector3& rayTo, btCollisionWorld::RayResultCallback& out)
      : from(rayFrom), to(rayTo), results(out) {
    btVector3 dir = to - from;
    dir.normalize();
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < btScalar(0);
    }
    m_lambda_max = dir.dot(to - from);
  }

  bool process(const btBroadphaseProxy* proxy) override {
    if (results.m_closestHitFraction == btScalar(0)) return false;
    auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (results.needsCollision(object->getBroadphaseHandle()))
      RayTestObject(from, to, object, object->getCollisionShape(), object->getWorldTransform(), results);
    return true;
  }
};

}  // namespace

void RayTestObject(const btVector3& from, const btVector3& to, const btCollisionObject* object,
                   const btCollisionShape* shape, const btTransform& where,
                   btCollisionWorld::RayResultCallback& results) {
  const btScalar length = (to - from).length();
  // Concave shapes (meshes, planes) are met triangle by triangle, exactly.
  if (length > 0 && (shape->isConvex() || shape->isCompound())) {
    btVector3 centre;
    btScalar radius;
    shape->getBoundingSphere(centre, radius);
    const btVector3 dir = (to - from) / length;
    const btScalar lead = dir.dot(from - where * centre) + radius + kClearance;
    if (lead > 0) {
      LeadInResults moved(results, lead, length);
      btCollisionWorld::rayTestSingle(At(from - dir * lead), At(to), const_cast<btCollisionObject*>(object),
                                      shape, where, moved);
      return;
    }
  }
  btCollisionWorld::rayTestSingle(At(from), At(to), const_cast<btCollisionObject*>(object), shape, where, results);
}

void RayTestWorld(btCollisionWorld& world, const btVector3& from, const btVector3& to,
                  btCollisionWorld::RayResultCallback& results) {
  RayVisitor visitor(from, to, results);
  world.getBroadphase()->rayTest(from, to, visitor);
}

}  // namespace physx_bullet
