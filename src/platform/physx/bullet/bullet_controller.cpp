// Character controllers: a kinematic capsule actor moved by capsule sweeps
// (up by the step offset, across with sliding, then down), reporting what
// it touches.
#include <algorithm>
#include <cmath>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "platform/physx/bullet/bullet_world.h"
#include "platform/physx/physx_controller.h"

namespace physx_bullet {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

class Manager;

// First touch of an upright capsule (centre a, half height ha, radius ra)
// moving by m with an upright capsule (centre b, half height hb, radius rb),
// as the fraction of the move, the normal from b towards a and the point on
// b's surface. A sphere is a capsule of half height 0. The same rule as the
// conservative advancement of the sweep: capsules already touching (within
// its tolerance) stop the move at once when it closes on them. False with
// no touch within the move, and for a start inside b's axis (no normal).
enum class CapsuleTouch { kNone, kHit, kUnknown };
CapsuleTouch UprightCapsuleCast(const btVector3& a, const btVector3& m, btScalar ha, btScalar ra, const btVector3& b,
                                btScalar hb, btScalar rb, btScalar& fraction, btVector3& normal, btVector3& point) {
  // The ray of the centres' difference against one capsule of both radii
  // and both half heights.
  const btScalar R = ra + rb, H = ha + hb;
  const btVector3 p0 = a - b;
  const auto axisPoint = [H](const btVector3& q) { return btVector3(0, std::max(-H, std::min(H, q.y())), 0); };
  const auto finish = [&](btScalar at) {
    const btVector3 q = p0 + m * at;
    btVector3 n = q - axisPoint(q);
    if (n.length2() < btScalar(1e-12)) return CapsuleTouch::kUnknown;
    n.normalize();
    // The point on b: the middle of the axes' common height, or b's end.
    const btScalar dy = q.y();
    const btScalar lo = std::max(-hb, dy - ha), hi = std::min(hb, dy + ha);
    const btScalar yb = lo <= hi ? (lo + hi) * btScalar(0.5) : (dy > 0 ? hb : -hb);
    fraction = at;
    normal = n;
    point = b + btVector3(0, yb, 0) + n * rb;
    return CapsuleTouch::kHit;
  };
  // The advancement's tolerance: within it the capsules count as touching.
  const btScalar tolerance = btScalar(0.001);
  const btVector3 start = p0 - axisPoint(p0);
  if (start.length2() <= (R + tolerance) * (R + tolerance)) {
    if (start.length2() < btScalar(1e-12)) return CapsuleTouch::kUnknown;
    if (-m.dot(start.normalized()) <= SIMD_EPSILON) return CapsuleTouch::kNone;
    return finish(0);
  }
  btScalar first = BT_LARGE_FLOAT;
  // The side: the horizontal circle, within the straight part.
  const btScalar A = m.x() * m.x() + m.z() * m.z();
  if (A > btScalar(1e-12)) {
    const btScalar B = 2 * (p0.x() * m.x() + p0.z() * m.z());
    const btScalar C = p0.x() * p0.x() + p0.z() * p0.z() - R * R;
    const btScalar disc = B * B - 4 * A * C;
    if (disc >= 0) {
      const btScalar t = (-B - std::sqrt(disc)) / (2 * A);
      if (t >= 0 && t <= 1 && std::fabs(p0.y() + m.y() * t) <= H) first = t;
    }
  }
  // The round ends.
  const btScalar mm = m.length2();
  if (mm > btScalar(1e-12))
    for (const btScalar end : {H, -H}) {
      const btVector3 d = p0 - btVector3(0, end, 0);
      const btScalar B = 2 * d.dot(m), C = d.length2() - R * R;
      const btScalar disc = B * B - 4 * mm * C;
      if (disc < 0) continue;
      const btScalar t = (-B - std::sqrt(disc)) / (2 * mm);
      if (t >= 0 && t <= 1 && t < first) first = t;
    }
  if (first > 1) return CapsuleTouch::kNone;
  return finish(first);
}

// The first entry of the ray c + t m (t in [0, 1]) into the capsule of
// radius R around the segment a-b; the entry's t, or a value above 1.
btScalar RayCapsuleEntry(const btVector3& c, const btVector3& m, const btVector3& a, const btVector3& b, btScalar R) {
  btScalar first = 2;
  const btVector3 ab = b - a;
  const btScalar L = ab.length();
  if (L > btScalar(1e-9)) {
    const btVector3 u = ab / L, w = c - a;
    const btVector3 mp = m - u * m.dot(u), wp = w - u * w.dot(u);
    const btScalar A = mp.length2();
    if (A > btScalar(1e-12)) {
      const btScalar B = 2 * wp.dot(mp), C = wp.length2() - R * R;
      const btScalar disc = B * B - 4 * A * C;
      if (disc >= 0) {
        const btScalar t = (-B - std::sqrt(disc)) / (2 * A);
        const btScalar along = (w + m * t).dot(u);
        if (t >= 0 && t <= 1 && along >= 0 && along <= L) first = t;
      }
    }
  }
  const btScalar mm = m.length2();
  if (mm > btScalar(1e-12))
    for (const btVector3* e : {&a, &b}) {
      const btVector3 d = c - *e;
      const btScalar B = 2 * d.dot(m), C = d.length2() - R * R;
      const btScalar disc = B * B - 4 * mm * C;
      if (disc < 0) continue;
      const btScalar t = (-B - std::sqrt(disc)) / (2 * mm);
      if (t >= 0 && t <= 1 && t < first) first = t;
    }
  return first;
}

// Whether the path of c over the move m can come within R of the segment
// a-b at all (their boxes, the segment's grown by R, meet).
bool PathNearSegment(const btVector3& c, const btVector3& m, const btVector3& a, const btVector3& b, btScalar R) {
  btVector3 pathLo = c, pathHi = c;
  pathLo.setMin(c + m);
  pathHi.setMax(c + m);
  btVector3 segLo = a, segHi = a;
  segLo.setMin(b);
  segHi.setMax(b);
  const btVector3 grow(R, R, R);
  return TestAabbAgainstAabb2(pathLo, pathHi, segLo - grow, segHi + grow);
}

btVector3 ClosestOnSegment(const btVector3& p, const btVector3& a, const btVector3& b) {
  const btVector3 ab = b - a;
  const btScalar l2 = ab.length2();
  if (l2 < btScalar(1e-18)) return a;
  return a + ab * std::max(btScalar(0), std::min(btScalar(1), (p - a).dot(ab) / l2));
}

// Whether p lies within the convex polygon (corners in order) on the plane
// of normal n, as seen along n.
bool InsidePolygon(const btVector3& p, const btVector3* corners, int count, const btVector3& n) {
  for (int i = 0; i < count; ++i) {
    const btVector3& a = corners[i];
    const btVector3& b = corners[(i + 1) % count];
    if ((b - a).cross(p - a).dot(n) < btScalar(-1e-9)) return false;
  }
  return true;
}

// First touch of an upright capsule (centre c, half height h, radius R,
// the triangle's margin included) moving by m with the triangle v, found as
// the entry of the centre's ray into the triangle swept along the capsule's
// axis and grown by R: the two end triangles and the three upright
// quadrilaterals over the edges as slabs, their edges as capsules. The
// normal points from the triangle towards the capsule, the point lies on
// the triangle. kUnknown when the capsule already touches or overlaps it
// at the start (the general sweep settles that case). kNone too for a
// triangle that the capsule cannot reach before the fraction best (a touch
// already found), such as the other floor triangles under a capsule
// landing on one.
CapsuleTouch UprightCapsuleTriangleCast(const btVector3& c, const btVector3& m, btScalar h, btScalar R,
                                        const btVector3* v, btScalar& fraction, btVector3& normal,
                                        btVector3& point, btScalar best = 2) {
  const btVector3 up(0, h, 0);
  const btScalar near = R + btScalar(0.001);  // the sweep's tolerance
  bool startsClear = false;
  btVector3 n = (v[1] - v[0]).cross(v[2] - v[0]);
  const bool flat = n.length2() < btScalar(1e-18);
  if (!flat) {
    n.normalize();
    // A capsule that stays on one side of the triangle's plane, beyond
    // reach all the way, never meets it.
    const btScalar reach = near + std::fabs(n.y()) * h;
    const btScalar d0 = n.dot(c - v[0]), d1 = d0 + n.dot(m);
    if ((d0 > reach && d1 > reach) || (d0 < -reach && d1 < -reach)) return CapsuleTouch::kNone;
    // Beyond reach of the plane at the start: not touching yet.
    startsClear = std::fabs(d0) > reach;
    // No point of the capsule comes within R of the plane before this.
    if (startsClear) {
      const btScalar gap = std::fabs(d0) - R - std::fabs(n.y()) * h, closing = std::fabs(d1 - d0);
      if (gap >= best * closing) return CapsuleTouch::kNone;
    }
  }
  // At the start: within reach of an edge, of a vertex's upright segment,
  // or of the triangle swept along the axis.
  for (int i = 0; i < 3 && !startsClear; ++i) {
    const btVector3 &a = v[i], &b = v[(i + 1) % 3];
    for (const btScalar s : {h, -h}) {
      const btVector3 o(0, s, 0);
      if ((c - ClosestOnSegment(c, a + o, b + o)).length2() <= near * near) return CapsuleTouch::kUnknown;
    }
    if ((c - ClosestOnSegment(c, a - up, a + up)).length2() <= near * near) return CapsuleTouch::kUnknown;
  }
  if (!flat && !startsClear) {
    // Within reach of an end triangle's face.
    for (const btScalar s : {h, -h}) {
      const btVector3 o(0, s, 0);
      const btVector3 end[3] = {v[0] + o, v[1] + o, v[2] + o};
      const btScalar d = n.dot(c - end[0]);
      if (std::fabs(d) <= near && InsidePolygon(c - n * d, end, 3, n)) return CapsuleTouch::kUnknown;
    }
    // Inside the swept triangle: the upright line through c meets the
    // triangle within the axis.
    if (std::fabs(n.y()) > btScalar(1e-6)) {
      const btScalar y = v[0].y() - (n.x() * (c.x() - v[0].x()) + n.z() * (c.z() - v[0].z())) / n.y();
      const btVector3 under(c.x(), y, c.z());
      if (std::fabs(c.y() - y) <= h && InsidePolygon(under, v, 3, n)) return CapsuleTouch::kUnknown;
    }
  }
  // Within reach of an upright quadrilateral's face.
  for (int i = 0; i < 3 && !startsClear; ++i) {
    const btVector3 &a = v[i], &b = v[(i + 1) % 3];
    if (h <= 0 || btVector3(b.x() - a.x(), 0, b.z() - a.z()).length2() <= btScalar(1e-12)) continue;
    const btVector3 quad[4] = {a - up, b - up, b + up, a + up};
    const btVector3 qn = (quad[1] - quad[0]).cross(quad[3] - quad[0]).normalized();
    const btScalar d = qn.dot(c - quad[0]);
    if (std::fabs(d) <= near && InsidePolygon(c - qn * d, quad, 4, qn)) return CapsuleTouch::kUnknown;
  }
  btScalar first = 2;
  btVector3 hitNormal, hitPoint;
  const auto take = [&](btScalar t, const btVector3& n2, const btVector3& onTriangle) {
    if (t < first) {
      first = t;
      hitNormal = n2;
      hitPoint = onTriangle;
    }
  };
  // The flat sides of a polygon grown by R: entered from the side c lies on.
  const auto slab = [&](const btVector3* corners, int count, const btVector3& pn, auto&& onTriangle) {
    const btScalar d = pn.dot(c - corners[0]);
    if (std::fabs(d) <= R) return;
    const btScalar side = d > 0 ? 1 : -1;
    const btScalar closing = pn.dot(m) * side;
    if (closing >= 0) return;
    const btScalar t = (R - std::fabs(d)) / closing;
    if (t < 0 || t > 1 || t >= first) return;
    const btVector3 y = c + m * t - pn * (side * R);
    if (!InsidePolygon(y, corners, count, pn)) return;
    take(t, pn * side, onTriangle(y));
  };
  if (!flat)
    for (const btScalar s : {h, -h}) {
      const btVector3 o(0, s, 0);
      const btVector3 end[3] = {v[0] + o, v[1] + o, v[2] + o};
      slab(end, 3, n, [&](const btVector3& y) { return y - o; });
    }
  for (int i = 0; i < 3; ++i) {
    const btVector3 &a = v[i], &b = v[(i + 1) % 3];
    const btVector3 edge = b - a;
    const btVector3 flatEdge(edge.x(), 0, edge.z());
    if (h > 0 && flatEdge.length2() > btScalar(1e-12)) {
      const btVector3 quad[4] = {a - up, b - up, b + up, a + up};
      const btVector3 qn = (quad[1] - quad[0]).cross(quad[3] - quad[0]).normalized();
      slab(quad, 4, qn, [&](const btVector3& y) {
        const btScalar u = (y - a).dot(flatEdge) / flatEdge.length2();
        return a + edge * std::max(btScalar(0), std::min(btScalar(1), u));
      });
    }
    // The edges of the end triangles and the upright segment over the
    // vertex.
    for (const btScalar s : {h, -h}) {
      const btVector3 o(0, s, 0);
      if (!PathNearSegment(c, m, a + o, b + o, R)) continue;
      const btScalar t = RayCapsuleEntry(c, m, a + o, b + o, R);
      if (t <= 1 && t < first) {
        const btVector3 x = c + m * t;
        const btVector3 on = ClosestOnSegment(x, a + o, b + o);
        take(t, (x - on).normalized(), on - o);
      }
    }
    if (!PathNearSegment(c, m, a - up, a + up, R)) continue;
    const btScalar t = RayCapsuleEntry(c, m, a - up, a + up, R);
    if (t <= 1 && t < first) {
      const btVector3 x = c + m * t;
      take(t, (x - ClosestOnSegment(x, a - up, a + up)).normalized(), a);
    }
  }
  if (first > 1) return CapsuleTouch::kNone;
  fraction = first;
  normal = hitNormal;
  point = hitPoint;
  return CapsuleTouch::kHit;
}

// The closest hit of a capsule sweep against the shapes of the active
// groups, skipping the controller's own actor, triggers and surfaces the
// capsule moves away from. Upright capsules (the other characters) are met
// in closed form; the rest through Bullet's sweep.
struct SweepQuery : btCollisionWorld::ClosestConvexResultCallback {
  SweepQuery(const Scene& s, const Actor* self, NxU32 groups, const NxGroupsMask* mask, const btVector3& from,
             const btVector3& to, btScalar radius, btScalar halfHeight)
      : ClosestConvexResultCallback(from, to),
        scene(s),
        self(self),
        groups(groups),
        mask(mask),
        dir(to - from),
        radius(radius),
        halfHeight(halfHeight) {}

  bool accepts(const ShapeCore* s) const {
    if (s->actor == self || s->isTrigger() || (s->flags & NX_SF_DISABLE_COLLISION)) return false;
    if (s->actor->actorFlags & NX_AF_DISABLE_COLLISION) return false;
    if (!((groups >> s->group) & 1u)) return false;
    if (mask && !scene.groupsMaskPasses(s->groupsMask, *mask)) return false;
    return true;
  }

  // Whether the object holds a shape the sweep may meet.
  bool acceptsObject(const btCollisionObject* o) const {
    auto* r = static_cast<ObjectRef*>(o->getUserPointer());
    if (!r) return false;
    if (r->shape) return accepts(r->shape);
    for (const ShapeCore* s : r->actor->bodyShapes)
      if (accepts(s)) return true;
    return false;
  }

  // Meets an accepted object in closed form when it is a triangle mesh or
  // an upright capsule body, offering its touch as a result; false leaves
  // the object to Bullet's own query.
  bool castInClosedForm(const btCollisionObject* o) {
    auto* r = static_cast<ObjectRef*>(o->getUserPointer());
    return r->shape ? castTriangleMesh(o) : castUprightCapsule(o);
  }

  // The broadphase hands each object once: what is met in closed form here
  // is kept out of Bullet's own query.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
    return acceptsObject(o) && !const_cast<SweepQuery*>(this)->castInClosedForm(o);
  }

  // True when o is a body of one upright capsule, its touch (if any)
  // offered as a result.
  bool castUprightCapsule(const btCollisionObject* o) {
    const btCollisionShape* shape = o->getCollisionShape();
    if (!shape || shape->getShapeType() != CAPSULE_SHAPE_PROXYTYPE) return false;
    const auto* capsule = static_cast<const btCapsuleShape*>(shape);
    if (capsule->getUpAxis() != 1) return false;
    const btTransform& t = o->getWorldTransform();
    const btVector3 axis = t.getBasis().getColumn(1);
    if (std::fabs(axis.x()) > btScalar(1e-6) || std::fabs(axis.z()) > btScalar(1e-6) || axis.y() <= 0) return false;
    btScalar fraction = 1;
    btVector3 normal, point;
    switch (UprightCapsuleCast(m_convexFromWorld, dir, halfHeight, radius, t.getOrigin(), capsule->getHalfHeight(),
                               capsule->getRadius(), fraction, normal, point)) {
      case CapsuleTouch::kUnknown:
        return false;
      case CapsuleTouch::kNone:
        return true;
      case CapsuleTouch::kHit:
        break;
    }
    if (fraction < m_closestHitFraction) {
      btCollisionWorld::LocalConvexResult hit(o, nullptr, normal, point, fraction);
      addSingleResult(hit, true);
    }
    return true;
  }

  bool castTriangleMesh(const btCollisionObject* o);

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& rr, bool normalInWorldSpace) override {
    btVector3 n = normalInWorldSpace ? rr.m_hitNormalLocal
                                     : rr.m_hitCollisionObject->getWorldTransform().getBasis() * rr.m_hitNormalLocal;
    // Surfaces the capsule leaves do not stop it.
    if (n.dot(dir) > 0) return m_closestHitFraction;
    auto* r = static_cast<ObjectRef*>(rr.m_hitCollisionObject->getUserPointer());
    ShapeCore* s = r ? (r->shape ? r->shape
                                 : r->actor->shapeOfBodyChild(rr.m_localShapeInfo ? rr.m_localShapeInfo->m_triangleIndex : 0))
                     : nullptr;
    if (!s || !accepts(s)) return m_closestHitFraction;
    hitShape = s;
    return ClosestConvexResultCallback::addSingleResult(rr, normalInWorldSpace);
  }

  const Scene& scene;
  const Actor* self;
  NxU32 groups;
  const NxGroupsMask* mask;
  btVector3 dir;
  // The upright capsule swept (a sphere: half height 0).
  btScalar radius, halfHeight;
  const btConvexShape* caster = nullptr;
  ShapeCore* hitShape = nullptr;
};

// The triangles of a mesh under a sweep: each in closed form, the general
// sweep for a triangle the capsule already touches; hits offered to the
// query as Bullet's own mesh sweep offers them.
struct TriangleCast : btTriangleConvexcastCallback {
  TriangleCast(SweepQuery& q, const btCollisionObject* o, const btTransform& from, const btTransform& to,
               btScalar margin)
      : btTriangleConvexcastCallback(q.caster, from, to, o->getWorldTransform(), margin), query(q), object(o) {}

  void processTriangle(btVector3* triangle, int partId, int triangleIndex) override {
    const btVector3 v[3] = {m_triangleToWorld * triangle[0], m_triangleToWorld * triangle[1],
                            m_triangleToWorld * triangle[2]};
    btScalar fraction = 1;
    btVector3 normal, point;
    switch (UprightCapsuleTriangleCast(query.m_convexFromWorld, query.dir, query.halfHeight,
                                       query.radius + m_triangleCollisionMargin, v, fraction, normal, point,
                                       m_hitFraction)) {
      case CapsuleTouch::kUnknown:
        btTriangleConvexcastCallback::processTriangle(triangle, partId, triangleIndex);
        return;
      case CapsuleTouch::kNone:
        return;
      case CapsuleTouch::kHit:
        break;
    }
    if (fraction < m_hitFraction) m_hitFraction = reportHit(normal, point, fraction, partId, triangleIndex);
  }

  btScalar reportHit(const btVector3& normal, const btVector3& point, btScalar fraction, int partId,
                     int triangleIndex) override {
    if (fraction > query.m_closestHitFraction) return fraction;
    btCollisionWorld::LocalShapeInfo info;
    info.m_shapePart = partId;
    info.m_triangleIndex = triangleIndex;
    btCollisionWorld::LocalConvexResult hit(object, &info, normal, point, fraction);
    return query.addSingleResult(hit, true);
  }

  SweepQuery& query;
  const btCollisionObject* object;
};

bool SweepQuery::castTriangleMesh(const btCollisionObject* o) {
  auto* shape = const_cast<btCollisionShape*>(o->getCollisionShape());
  if (!caster || !shape || shape->getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE) return false;
  auto* mesh = static_cast<btBvhTriangleMeshShape*>(shape);
  const btTransform toLocal = o->getWorldTransform().inverse();
  const btTransform from(btQuaternion::getIdentity(), m_convexFromWorld);
  const btTransform to(btQuaternion::getIdentity(), m_convexToWorld);
  TriangleCast cast(*this, o, from, to, mesh->getMargin());
  cast.m_hitFraction = m_closestHitFraction;
  cast.m_allowedPenetration = 0;
  btVector3 lo, hi;
  caster->getAabb(btTransform(toLocal.getBasis()), lo, hi);
  mesh->performConvexcast(&cast, toLocal * m_convexFromWorld, toLocal * m_convexToWorld, lo, hi);
  return true;
}

// An object near a move that its sweeps may meet, with its bounds (which
// do not change during the move).
struct NearObject {
  btCollisionObject* object;
  btVector3 lo, hi;
};

// Whether o is a box that the box lo-hi (holding the whole sweep) stays
// clear of, by a margin over the sweep's tolerance, along one of the box's
// own axes (the world's axes are the bounds test's). A turned box's bounds
// reach well beyond it; the general sweep is dear.
bool ApartFromBox(const btVector3& lo, const btVector3& hi, const btCollisionObject* o) {
  const btCollisionShape* shape = o->getCollisionShape();
  if (!shape || shape->getShapeType() != BOX_SHAPE_PROXYTYPE) return false;
  const btVector3 extent = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
  const btTransform& t = o->getWorldTransform();
  const btVector3 centre = (lo + hi) * btScalar(0.5), half = (hi - lo) * btScalar(0.5);
  const btVector3 offset = centre - t.getOrigin();
  const btScalar slack = btScalar(0.02);
  for (int i = 0; i < 3; ++i) {
    const btVector3 axis = t.getBasis().getColumn(i);
    const btScalar reach = std::fabs(axis.x()) * half.x() + std::fabs(axis.y()) * half.y() +
                           std::fabs(axis.z()) * half.z() + extent[i] + slack;
    if (std::fabs(axis.dot(offset)) > reach) return true;
  }
  return false;
}

// Bullet's convex sweep of the shape against the objects near the move:
// those whose bounds the swept box meets, each as in Bullet's own loop,
// which stops at a touch at the very start.
void SweepObjects(const std::vector<NearObject>& objects, const btConvexShape& shape, const btTransform& from,
                  const btTransform& to, SweepQuery& q) {
  btVector3 lo, hi;
  shape.getAabb(btTransform(from.getBasis()), lo, hi);
  btVector3 sweptLo = from.getOrigin(), sweptHi = from.getOrigin();
  sweptLo.setMin(to.getOrigin());
  sweptHi.setMax(to.getOrigin());
  sweptLo += lo;
  sweptHi += hi;
  for (const NearObject& near : objects) {
    if (!TestAabbAgainstAabb2(sweptLo, sweptHi, near.lo, near.hi)) continue;
    btCollisionObject* o = near.object;
    if (q.castInClosedForm(o)) continue;
    if (ApartFromBox(sweptLo, sweptHi, o)) continue;
    btCollisionWorld::objectQuerySingle(&shape, from, to, o, o->getCollisionShape(), o->getWorldTransform(), q, 0);
    if (q.m_closestHitFraction == btScalar(0)) return;
  }
}

// The objects whose bounds meet the box.
struct ObjectsInBox : btBroadphaseAabbCallback {
  explicit ObjectsInBox(std::vector<btCollisionObject*>& out) : found(out) {}
  bool process(const btBroadphaseProxy* proxy) override {
    found.push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
    return true;
  }
  std::vector<btCollisionObject*>& found;
};

class CapsuleController : public NxCapsuleController {
 public:
  CapsuleController(Manager& m, Scene& s, const NxCapsuleControllerDesc& d) : manager_(m), scene_(s), desc_(d) {
    position_ = filtered_ = d.position;
    NxCapsuleShapeDesc shape;
    shape.radius = d.radius;
    shape.height = d.height;
    NxBodyDesc body;
    body.flags |= NX_BF_KINEMATIC;
    NxActorDesc a;
    a.shapes.pushBack(&shape);
    a.body = &body;
    a.density = 1;
    a.globalPose.t = NxVec3(NxF32(position_.x), NxF32(position_.y), NxF32(position_.z));
    actor_ = static_cast<Actor*>(scene_.createActor(a));
  }
  ~CapsuleController() override {
    if (actor_) scene_.releaseActor(*actor_);
  }
  bool valid() const { return actor_ != nullptr; }

  void move(const NxVec3& disp, NxU32 activeGroups, NxF32 minDist, NxU32& collisionFlags, NxF32,
            const NxGroupsMask* groupsMask) override;
  bool setPosition(const NxExtendedVec3& p) override {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    Lock l(scene_.lock);
    position_ = filtered_ = p;
    NxMat34 pose;
    pose.t = NxVec3(NxF32(p.x), NxF32(p.y), NxF32(p.z));
    actor_->setGlobalPose(pose);
    return true;
  }
  const NxExtendedVec3& getPosition() const override { return position_; }
  const NxExtendedVec3& getFilteredPosition() const override { return filtered_; }
  const NxExtendedVec3& getDebugPosition() const override { return position_; }
  NxActor* getActor() const override { return actor_; }
  void setStepOffset(const float offset) override { desc_.stepOffset = std::max(0.0f, offset); }
  void setCollision(bool enabled) override { collision_ = enabled; }
  void setInteraction(NxCCTInteractionFlag f) override { desc_.interactionFlag = f; }
  NxCCTInteractionFlag getInteraction() const override { return desc_.interactionFlag; }
  // Every move sweeps the scene as it is: nothing of it is kept to drop.
  void reportSceneChanged() override {}
  NxControllerType getType() override { return NX_CONTROLLER_CAPSULE; }
  void* getUserData() const override { return desc_.userData; }
  void publish() { filtered_ = position_; }
  NxF32 getRadius() const override { return desc_.radius; }
  bool setRadius(NxF32 r) override { return resize(r, desc_.height); }
  NxF32 getHeight() const override { return desc_.height; }
  bool setHeight(NxF32 h) override { return resize(desc_.radius, h); }
  NxCapsuleClimbingMode getClimbingMode() const override { return desc_.climbingMode; }
  bool setClimbingMode(NxCapsuleClimbingMode m) override {
    desc_.climbingMode = m;
    return true;
  }

 private:
  bool resize(NxF32 r, NxF32 h) {
    if (!(r > 0) || !(h > 0)) return false;
    Lock l(scene_.lock);
    desc_.radius = r;
    desc_.height = h;
    if (NxCapsuleShape* c = actor_->getShapes()[0]->isCapsule()) c->setDimensions(r, h);
    return true;
  }

  // Moves the capsule centre by delta as far as it can; true when it hit
  // something (normal and shape out).
  bool sweep(btVector3& pos, const btVector3& delta, NxU32 groups, const NxGroupsMask* mask, btVector3& normal,
             ShapeCore*& hitShape);
  void report(ShapeCore* s, const btVector3& pos, const btVector3& normal, const btVector3& dir, NxF32 length);
  // One try of a move: up by the rise and step, across with sliding, down;
  // land receives the point landed on (y very low for none).
  btVector3 slide(btVector3 pos, const btVector3& d, btScalar step, NxU32 groups, const NxGroupsMask* mask,
                  NxU32& flags, btVector3& land);
  btVector3 lastHitPoint_;
  // The y of the unit normal of the first face straight below the point
  // within the reach (1 without one).
  btScalar FaceSlopeY(const btVector3& from, btScalar reach, NxU32 groups, const NxGroupsMask* mask) const;
  // Whether the capsule at pos, having landed at the point, stands on ground
  // steeper than the slope limit.
  bool OnTooSteepGround(const btVector3& pos, const btVector3& land, NxU32 groups, const NxGroupsMask* mask) const;

  Manager& manager_;
  Scene& scene_;
  NxCapsuleControllerDesc desc_;
  NxExtendedVec3 position_;
  // The position as of the manager's last update (what the game reads back).
  NxExtendedVec3 filtered_;
  Actor* actor_ = nullptr;
  bool collision_ = true;
  // The objects near the move under way (null: none), which its sweeps test
  // instead of asking the broadphase each time.
  const std::vector<NearObject>* nearby_ = nullptr;
  // The storage of the lists of a move.
  std::vector<NearObject> nearbyList_;
  std::vector<btCollisionObject*> inBoxList_;
};

class Manager : public NxControllerManager {
 public:
  explicit Manager(NxUserAllocator* a) : allocator_(a) {}
  ~Manager() override { purgeControllers(); }
  NxU32 getNbControllers() const override { return NxU32(controllers_.size()); }
  NxController* getController(NxU32 i) override { return i < controllers_.size() ? controllers_[i] : nullptr; }
  NxController* createController(NxScene* scene, const NxControllerDesc& desc) override {
    if (!scene || desc.getType() != NX_CONTROLLER_CAPSULE || !desc.isValid()) {
      ReportError(NXE_INVALID_PARAMETER, "createController: invalid controller descriptor");
      return nullptr;
    }
    auto* c = new CapsuleController(*this, *static_cast<Scene*>(scene),
                                    static_cast<const NxCapsuleControllerDesc&>(desc));
    if (!c->valid()) {
      delete c;
      return nullptr;
    }
    controllers_.push_back(c);
    actors_.push_back(c->getActor());
    return c;
  }
  void releaseController(NxController& c) override {
    auto it = std::find(controllers_.begin(), controllers_.end(), &c);
    if (it == controllers_.end()) return;
    actors_.erase(actors_.begin() + (it - controllers_.begin()));
    controllers_.erase(it);
    delete static_cast<CapsuleController*>(&c);
  }
  void purgeControllers() override {
    for (NxController* c : controllers_) delete static_cast<CapsuleController*>(c);
    controllers_.clear();
    actors_.clear();
  }
  void updateControllers() override {
    for (NxController* c : controllers_) static_cast<CapsuleController*>(c)->publish();
  }
  NxUserAllocator& getAllocator() override { return allocator_ ? *allocator_ : fallback_; }

  NxController* controllerOf(const NxActor* a) const {
    for (size_t i = 0; i < actors_.size(); ++i)
      if (actors_[i] == a) return controllers_[i];
    return nullptr;
  }

 private:
  struct HeapAllocator : NxUserAllocator {
    void* mallocDEBUG(size_t size, const char*, int) override { return ::operator new(size); }
    void* malloc(size_t size) override { return ::operator new(size); }
    void* realloc(void*, size_t) override { return nullptr; }
    void free(void* memory) override { ::operator delete(memory); }
  };
  NxUserAllocator* allocator_;
  HeapAllocator fallback_;
  std::vector<NxController*> controllers_;
  // The controllers' actors, index for index (hit reports look them up).
  std::vector<const NxActor*> actors_;
};

bool CapsuleController::sweep(btVector3& pos, const btVector3& delta, NxU32 groups, const NxGroupsMask* mask,
                              btVector3& normal, ShapeCore*& hitShape) {
  btScalar len = delta.length();
  if (len < 1e-6f) return false;
  // The sweep reaches a skin width further, so that the capsule always ends
  // at least that far from what it meets.
  const btVector3 dir = delta / len;
  const btScalar reach = len + desc_.skinWidth;
  btCapsuleShape capsule(desc_.radius, desc_.height);
  const btVector3 end = pos + dir * reach;
  btTransform from(btQuaternion::getIdentity(), pos), to(btQuaternion::getIdentity(), end);
  SweepQuery q(scene_, actor_, groups, mask, pos, end, capsule.getRadius(), capsule.getHalfHeight());
  q.caster = &capsule;
  if (nearby_)
    SweepObjects(*nearby_, capsule, from, to, q);
  else
    scene_.world->convexSweepTest(&capsule, from, to, q, 0);
  if (!q.hasHit() || q.m_closestHitFraction * reach - desc_.skinWidth >= len) {
    pos += delta;
    return false;
  }
  const btScalar travel = std::max(btScalar(0), q.m_closestHitFraction * reach - desc_.skinWidth);
  pos += dir * travel;
  normal = q.m_hitNormalWorld.normalized();
  lastHitPoint_ = q.m_hitPointWorld;
  hitShape = q.hitShape;
  report(hitShape, q.m_hitPointWorld, normal, dir, NxF32(len));
  return true;
}

btScalar CapsuleController::FaceSlopeY(const btVector3& from, btScalar reach, NxU32 groups,
                                       const NxGroupsMask* mask) const {
  // A thin sweep, so that the edges a capsule's round bottom touches give
  // the normal of a face rather than one rounded off the edge.
  btSphereShape probe(btScalar(0.01));
  const btVector3 to = from - btVector3(0, reach, 0);
  SweepQuery q(scene_, actor_, groups, mask, from, to, probe.getRadius(), 0);
  q.caster = &probe;
  scene_.world->convexSweepTest(&probe, btTransform(btQuaternion::getIdentity(), from),
                                btTransform(btQuaternion::getIdentity(), to), q, 0);
  if (!q.hasHit()) return 1;
  return q.m_hitNormalWorld.normalized().y();
}

bool CapsuleController::OnTooSteepGround(const btVector3& pos, const btVector3& land, NxU32 groups,
                                         const NxGroupsMask* mask) const {
  // The face below the centre. A plane touching the round bottom at the
  // slope limit lies radius / cos(limit) below the bottom sphere's centre,
  // steeper planes further down: the probe reaches that far, step and skin
  // on top.
  const btScalar limitCos = std::max(btScalar(desc_.slopeLimit), btScalar(0.01f));
  const btScalar reach = desc_.height * 0.5f + desc_.radius / limitCos + desc_.skinWidth + desc_.stepOffset + 0.05f;
  if (FaceSlopeY(pos, reach, groups, mask) < desc_.slopeLimit) return true;
  // The face the capsule landed on. Its round front climbs the foot of a
  // steep ramp while the centre is still over the flat ground before it, so
  // the face is probed at the landing point, a little outwards from the
  // capsule's axis: on a step's edge that is the step's top.
  if (land.y() <= -BT_LARGE_FLOAT * 0.5f) return false;
  btVector3 out(land.x() - pos.x(), 0, land.z() - pos.z());
  if (out.length2() > 1e-8f) out = out.normalized() * btScalar(0.02f);
  const btVector3 from = land + out + btVector3(0, desc_.radius, 0);
  return FaceSlopeY(from, desc_.radius + desc_.skinWidth + 0.1f, groups, mask) < desc_.slopeLimit;
}

void CapsuleController::report(ShapeCore* s, const btVector3& pos, const btVector3& normal, const btVector3& dir,
                               NxF32 length) {
  NxUserControllerHitReport* cb = desc_.callback;
  if (!cb || !s) return;
  if (NxController* other = manager_.controllerOf(s->actor)) {
    NxControllersHit hit;
    hit.controller = this;
    hit.other = other;
    cb->onControllerHit(hit);
    return;
  }
  NxControllerShapeHit hit;
  hit.controller = this;
  hit.shape = s->nx;
  hit.worldPos = NxExtendedVec3(pos.x(), pos.y(), pos.z());
  hit.worldNormal = ToNx(normal);
  hit.dir = ToNx(dir);
  hit.length = length;
  cb->onShapeHit(hit);
}

btVector3 CapsuleController::slide(btVector3 pos, const btVector3& d, btScalar step, NxU32 groups,
                                   const NxGroupsMask* mask, NxU32& flags, btVector3& land) {
  btVector3 side(d.x(), 0, d.z());
  btVector3 normal;
  ShapeCore* hit = nullptr;
  land = btVector3(0, -BT_LARGE_FLOAT, 0);
  // Up: the rising part of the move and the step offset.
  const btScalar rise = std::max(btScalar(0), d.y());
  const btVector3 before = pos;
  if (sweep(pos, btVector3(0, rise + step, 0), groups, mask, normal, hit) && rise > 0) flags |= NXCC_COLLISION_UP;
  btScalar climbed = pos.y() - before.y() - rise;
  if (climbed < 0) climbed = 0;
  // Across, sliding along what blocks the way.
  btVector3 remaining = side;
  for (int i = 0; i < 4 && remaining.length2() > 1e-12f; ++i) {
    btVector3 start = pos;
    if (!sweep(pos, remaining, groups, mask, normal, hit)) break;
    flags |= NXCC_COLLISION_SIDES;
    remaining -= pos - start;
    btVector3 flat(normal.x(), 0, normal.z());
    if (flat.length2() < 1e-12f) break;
    flat.normalize();
    remaining -= flat * remaining.dot(flat);
  }
  // Down: the falling part of the move and the step taken up.
  const btScalar fall = std::max(btScalar(0), -d.y()) + climbed;
  if (fall > 0 && sweep(pos, btVector3(0, -fall, 0), groups, mask, normal, hit)) {
    flags |= NXCC_COLLISION_DOWN;
    land = lastHitPoint_;
  }
  return pos;
}

void CapsuleController::move(const NxVec3& disp, NxU32 activeGroups, NxF32 minDist, NxU32& collisionFlags, NxF32,
                             const NxGroupsMask* mask) {
  Lock l(scene_.lock);
  collisionFlags = 0;
  if (!disp.isFinite()) return;
  btVector3 pos(btScalar(position_.x), btScalar(position_.y), btScalar(position_.z));
  if (!collision_) {
    pos += ToBt(disp);
  } else if (disp.magnitude() >= minDist) {
    const btVector3 d = ToBt(disp), before = pos;
    const bool walking = d.x() * d.x() + d.z() * d.z() > 1e-12f;
    // Every sweep of the move stays within a box around the start: the
    // capsule, its skin, the step up and down, and the slides (four at most,
    // none longer than the move). The world does not change during a move
    // (bodies move in the physics step), so the objects in that box are
    // found once. A push from the hit report moves another controller (or
    // this one again) with its own list.
    // The groups are the same for every sweep of the move, so the objects
    // are filtered once too.
    // The lists live in the controller between moves (a move nested in one
    // of this controller's own, from a hit report, has its own).
    std::vector<NearObject> nestedNearby;
    std::vector<btCollisionObject*> nestedInBox;
    std::vector<NearObject>& nearby = nearby_ ? nestedNearby : nearbyList_;
    std::vector<btCollisionObject*>& inBox = nearby_ ? nestedInBox : inBoxList_;
    nearby.clear();
    inBox.clear();
    {
      const btScalar grow = 4 * d.length() + desc_.stepOffset + 2 * desc_.skinWidth + btScalar(0.01);
      const btVector3 half(desc_.radius + grow, desc_.height * 0.5f + desc_.radius + grow, desc_.radius + grow);
      ObjectsInBox collect(inBox);
      scene_.world->getBroadphase()->aabbTest(before - half, before + half, collect);
      const SweepQuery filter(scene_, actor_, activeGroups, mask, before, before, 0, 0);
      for (btCollisionObject* o : inBox) {
        const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
        if (proxy && filter.acceptsObject(o)) nearby.push_back({o, proxy->m_aabbMin, proxy->m_aabbMax});
      }
    }
    const std::vector<NearObject>* outer = nearby_;
    nearby_ = &nearby;
    const btScalar foot = before.y() - desc_.height * 0.5f - desc_.radius;
    const btScalar rise = std::max(btScalar(0), d.y());
    btVector3 land;
    // A climb onto ground steeper than the slope limit is not walkable.
    const auto tooSteep = [&](const btVector3& p) {
      return walking && desc_.slopeLimit > 0 && p.y() > before.y() + std::max(rise, btScalar(1e-4f)) &&
             OnTooSteepGround(p, land, activeGroups, mask);
    };
    pos = slide(before, d, walking ? desc_.stepOffset : 0, activeGroups, mask, collisionFlags, land);
    // Landing on an edge higher than the step offset above the foot, or on
    // a slope too steep: the move is made again without stepping up.
    if (walking && desc_.stepOffset > 0 &&
        (land.y() - foot > desc_.stepOffset + desc_.skinWidth + 1e-3f || tooSteep(pos))) {
      collisionFlags = 0;
      pos = slide(before, d, 0, activeGroups, mask, collisionFlags, land);
    }
    if (tooSteep(pos)) {
      // Only the vertical part of the move.
      btVector3 normal;
      ShapeCore* hit = nullptr;
      pos = before;
      collisionFlags = NXCC_COLLISION_SIDES;
      if (d.y() > 0 && sweep(pos, btVector3(0, d.y(), 0), activeGroups, mask, normal, hit))
        collisionFlags |= NXCC_COLLISION_UP;
      if (d.y() < 0 && sweep(pos, btVector3(0, d.y(), 0), activeGroups, mask, normal, hit))
        collisionFlags |= NXCC_COLLISION_DOWN;
    }
    nearby_ = outer;
  }
  position_ = filtered_ = NxExtendedVec3(pos.x(), pos.y(), pos.z());
  NxMat34 pose;
  pose.t = ToNx(pos);
  actor_->moveGlobalPose(pose);
}

}  // namespace

}  // namespace physx_bullet

NxControllerManager* NxCreateControllerManager(NxUserAllocator* allocator) {
  return new physx_bullet::Manager(allocator);
}

void NxReleaseControllerManager(NxControllerManager* manager) {
  delete static_cast<physx_bullet::Manager*>(manager);
}
