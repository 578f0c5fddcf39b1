// Character controllers: a kinematic capsule actor moved by capsule sweeps
// (up by the step offset, across with sliding, then down), reporting what
// it touches.
#include <algorithm>
#include <cmath>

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

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
    auto* r = static_cast<ObjectRef*>(o->getUserPointer());
    if (!r) return false;
    if (r->shape) return accepts(r->shape);
    bool any = false;
    for (const ShapeCore* s : r->actor->bodyShapes)
      if (accepts(s)) any = true;
    if (!any) return false;
    // The broadphase hands each object once: an upright capsule body is
    // met here and kept out of Bullet's own query.
    return !const_cast<SweepQuery*>(this)->castUprightCapsule(o);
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
  ShapeCore* hitShape = nullptr;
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
    return c;
  }
  void releaseController(NxController& c) override {
    auto it = std::find(controllers_.begin(), controllers_.end(), &c);
    if (it == controllers_.end()) return;
    controllers_.erase(it);
    delete static_cast<CapsuleController*>(&c);
  }
  void purgeControllers() override {
    for (NxController* c : controllers_) delete static_cast<CapsuleController*>(c);
    controllers_.clear();
  }
  void updateControllers() override {
    for (NxController* c : controllers_) static_cast<CapsuleController*>(c)->publish();
  }
  NxUserAllocator& getAllocator() override { return allocator_ ? *allocator_ : fallback_; }

  NxController* controllerOf(const NxActor* a) const {
    for (NxController* c : controllers_)
      if (c->getActor() == a) return c;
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
