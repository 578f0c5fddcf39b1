// Actors and their shapes on Bullet bodies and collision objects.
#include <cstring>

#include "platform/physx/bullet/bullet_world.h"

namespace physx_bullet {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Collision objects of shapes that have their own: static shapes and
// triggers. Every object asks for the material callback so contacts get the
// layer's friction and restitution.
constexpr int kMaterialCallback = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;

bool IsIdentity(const NxMat34& m) { return m.isIdentity(); }


}  // namespace

// ------------------------------------------------------------------ shapes

btCollisionShape* ShapeCore::btShape() const {
  // A mesh shape borrows the Bullet shape built by its TriangleMesh, so several shapes can share
  // one. The other types use their own shape made by rebuildGeometry. Null means there is nothing
  // to collide with, and callers check for it.
  if (type == NX_SHAPE_MESH) return triMesh ? triMesh->shape.get() : nullptr;
  return own.get();
}

// Makes a new Bullet shape from the current dimensions and frees the old one in own.reset. The
// actor's body, compound or collision object may still point at the old shape, so Actor::rebuild
// has to follow before the world is used again; the setters here do that under the scene lock. For
// a mesh no case matches and own becomes null.
void ShapeCore::rebuildGeometry() {
  btCollisionShape* s = nullptr;
  switch (type) {
    case NX_SHAPE_BOX: {
      // Zero extents pass setDimensions, so they are raised to 0.0001 here to keep the box from
      // being degenerate. The stored dimensions stay as given.
      auto* b = new btBoxShape(btVector3(std::max(dimensions.x, 1e-4f), std::max(dimensions.y, 1e-4f),
                                         std::max(dimensions.z, 1e-4f)));
      s = b;
      break;
    }
    case NX_SHAPE_SPHERE:
      s = new btSphereShape(radius);
      break;
    case NX_SHAPE_CAPSULE:
      // The height is the distance between the centres of the two end spheres, along local y.
      // Radius 0.5 and height 2 make a capsule 3 long.
      s = new btCapsuleShape(radius, height);
      break;
    case NX_SHAPE_PLANE:
      s = new btStaticPlaneShape(ToBt(plane.normal), plane.d);
      break;
    case NX_SHAPE_CONVEX: {
      // The points are packed as three floats, so the stride is 12 bytes and 24 floats make 8
      // points. Bullet's hull copies them.
      auto* c = new btConvexHullShape(convexMesh->points.data(), int(convexMesh->points.size() / 3), 12);
      c->setMargin(skinWidth);
      s = c;
      break;
    }
    default:
      break;
  }
  // Bullet's box margin lies inside the box, so it must stay below the smallest half extent. With
  // a skin width of 0.025 and half extents (1, 1, 0.02) the margin becomes 0.01001 instead of
  // 0.025.
  if (s && type == NX_SHAPE_BOX) s->setMargin(std::min(skinWidth, std::min(dimensions.x, std::min(dimensions.y, dimensions.z)) * 0.5f + 1e-5f));
  if (s) s->setUserPointer(this);
  own.reset(s);
}

// Used by massFromShapes to turn density into mass. Dimensions of a box are half extents, hence
// the factor 8. Planes and meshes give 0, which the mass code handles as a shape without volume.
NxReal ShapeCore::volume() const {
  switch (type) {
    case NX_SHAPE_BOX:
      return 8.0f * dimensions.x * dimensions.y * dimensions.z;
    case NX_SHAPE_SPHERE:
      return 4.0f / 3.0f * NxPiF32 * radius * radius * radius;
    case NX_SHAPE_CAPSULE:
      return NxPiF32 * radius * radius * height + 4.0f / 3.0f * NxPiF32 * radius * radius * radius;
    // A rough figure: half the volume of the hull's bounding box, so a box of 1 x 2 x 4 gives 4.
    // Bullet's box includes the collision margin, so the skin width affects the result a little.
    case NX_SHAPE_CONVEX: {
      btVector3 lo, hi;
      own->getAabb(btTransform::getIdentity(), lo, hi);
      btVector3 d = hi - lo;
      return d.x() * d.y() * d.z() * 0.5f;
    }
    default:
      return 0;
  }
}

namespace {

// The NxShape interface over a ShapeCore; the type-specific classes add
// their own calls.
template <class Base>
class ShapeImpl : public Base {
 public:
  explicit ShapeImpl(ShapeCore* core) : c(core) {}
  ~ShapeImpl() override = default;
  // Actor keeps shapes as plain NxShape pointers together with this function's address, so the
  // delete goes through the type the object was made with.
  static void Destroy(NxShape* s) { delete static_cast<ShapeImpl*>(s); }

  // One recursive lock for the whole scene, so a locked method may call another one that locks
  // again. Where the snapshot lock is needed as well, it is taken after this one.
  std::recursive_mutex& lk() const { return c->actor->scene_.lock; }

  NxActor& getActor() const override { return *c->actor; }
  NxShapeType getType() const override { return c->type; }
  void setGroup(NxCollisionGroup g) override {
    Lock l(lk());
    // An unchanged group returns early because a rebuild is costly: it takes the actor out of the
    // world and puts it back. That round trip drops Bullet's cached pairs, so pairs are formed
    // again with the new group.
    if (g >= NX_NUM_SHAPE_GROUPS || g == c->group) return;
    c->group = g;
    c->actor->rebuild();
  }
  NxCollisionGroup getGroup() const override { Lock l(lk()); return c->group; }
  void setGroupsMask(const NxGroupsMask& m) override {
    Lock l(lk());
    c->groupsMask = m;
    c->actor->rebuild();
  }
  const NxGroupsMask getGroupsMask() const override { Lock l(lk()); return c->groupsMask; }
  void setFlag(NxShapeFlag f, bool v) override {
    Lock l(lk());
    NxU32 old = c->flags;
    c->flags = v ? (c->flags | f) : (c->flags & ~NxU32(f));
    // These flags are the ones that cause a rebuild. The XOR below finds bits that really changed,
    // so raising a flag that is already up costs nothing.
    const NxU32 structural = NX_TRIGGER_ENABLE | NX_SF_DISABLE_COLLISION | NX_SF_DISABLE_RESPONSE;
    if ((old ^ c->flags) & structural) c->actor->rebuild();
  }
  bool getFlag(NxShapeFlag f) const override { Lock l(lk()); return (c->flags & f) == NxU32(f); }
  void setLocalPose(const NxMat34& p) override {
    if (!p.isFinite()) return;
    Lock l(lk());
    {
      // getLocalPose and getGlobalPose read localPose under the snapshot lock alone, without
      // waiting for the scene lock. The write must therefore hold both locks, or a reader could
      // see a half-written pose.
      std::lock_guard<std::mutex> s(c->actor->scene_.snapshotLock);
      c->localPose = p;
    }
    // Places the shape anew in the body or as its own object. The actor's mass, inertia and centre
    // of mass stay as they were; updateMassFromShapes is the call that derives them again.
    c->actor->rebuild();
  }
  void setLocalPosition(const NxVec3& v) override {
    NxMat34 p = getLocalPose();
    p.t = v;
    setLocalPose(p);
  }
  void setLocalOrientation(const NxMat33& m) override {
    NxMat34 p = getLocalPose();
    p.M = m;
    setLocalPose(p);
  }
  NxMat34 getLocalPose() const override {
    std::lock_guard<std::mutex> s(c->actor->scene_.snapshotLock);
    return c->localPose;
  }
  NxVec3 getLocalPosition() const override { return getLocalPose().t; }
  NxMat33 getLocalOrientation() const override { return getLocalPose().M; }
  void setGlobalPose(const NxMat34& p) override {
    if (!p.isFinite()) return;
    NxMat34 inv;
    // Turns the world pose into one relative to the actor's published pose. With the actor
    // unrotated at x = 10, a global x of 12 is stored as a local x of 2. getInverseRT expects a
    // pure rotation and translation.
    c->actor->getGlobalPose().getInverseRT(inv);
    setLocalPose(inv * p);
  }
  void setGlobalPosition(const NxVec3& v) override {
    NxMat34 p = getGlobalPose();
    p.t = v;
    setGlobalPose(p);
  }
  void setGlobalOrientation(const NxMat33& m) override {
    NxMat34 p = getGlobalPose();
    p.M = m;
    setGlobalPose(p);
  }
  NxMat34 getGlobalPose() const override {
    std::lock_guard<std::mutex> s(c->actor->scene_.snapshotLock);
    // Uses the published actor pose, not the live body, so it can be read without the scene lock.
    // Both factors are read under one lock and so belong together.
    return c->actor->snapPose * c->localPose;
  }
  NxVec3 getGlobalPosition() const override { return getGlobalPose().t; }
  NxMat33 getGlobalOrientation() const override { return getGlobalPose().M; }
  void setMaterial(NxMaterialIndex m) override { Lock l(lk()); c->material = m; }
  NxMaterialIndex getMaterial() const override { Lock l(lk()); return c->material; }
  void setSkinWidth(NxReal w) override {
    Lock l(lk());
    // Written as a negated comparison so that NaN is refused along with negative widths.
    if (!(w >= 0)) return;
    c->skinWidth = w;
    // A mesh's Bullet shape belongs to the mesh and may serve other shapes, so its margin is left
    // alone and just the stored width changes.
    if (c->type != NX_SHAPE_MESH) {
      c->rebuildGeometry();
      c->actor->rebuild();
    }
  }
  NxReal getSkinWidth() const override { Lock l(lk()); return c->skinWidth; }
  void getWorldBounds(NxBounds3& dest) const override {
    Lock l(lk());
    btCollisionShape* s = c->btShape();
    if (!s) { dest.setEmpty(); return; }
    btVector3 lo, hi;
    // Follows the live body pose, whereas getGlobalPose follows the published one. The two can
    // differ until the next publishPose.
    s->getAabb(ToBt(c->actor->currentPose() * c->localPose), lo, hi);
    dest.set(ToNx(lo), ToNx(hi));
  }
  void setCCDSkeleton(NxCCDSkeleton* skel) override {
    Lock l(lk());
    // The old skeleton is let go before the new one is counted, so setting the same skeleton twice
    // leaves its count unchanged. applyBodyFlags then works out the swept sphere radius again.
    if (c->ccd) --static_cast<CCDSkeleton*>(c->ccd)->references;
    c->ccd = skel;
    if (skel) ++static_cast<CCDSkeleton*>(skel)->references;
    c->actor->applyBodyFlags();
  }
  NxCCDSkeleton* getCCDSkeleton() const override { Lock l(lk()); return c->ccd; }
  void setName(const char* n) override { Lock l(lk()); c->name = n ? n : ""; }
  const char* getName() const override { Lock l(lk()); return c->name.empty() ? nullptr : c->name.c_str(); }
  bool raycast(const NxRay& ray, NxReal maxDist, NxU32, NxRaycastHit& hit, bool) const override {
    Lock l(lk());
    btCollisionShape* s = c->btShape();
    if (!s) return false;
    // Tests this one shape through a temporary object at the live pose, so it works whether or not
    // the actor is in the world and ignores other shapes. The object borrows the shape and does
    // not free it.
    btCollisionObject obj;
    obj.setCollisionShape(s);
    obj.setWorldTransform(ToBt(c->actor->currentPose() * c->localPose));
    // Bullet needs a finite end point, so very long rays are cut at 100000 units.
    NxReal len = std::min(maxDist, 1e5f);
    btVector3 from = ToBt(ray.orig), to = ToBt(ray.orig + ray.dir * len);
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    btTransform tf, tt;
    tf.setIdentity();
    tt.setIdentity();
    tf.setOrigin(from);
    tt.setOrigin(to);
    btCollisionWorld::rayTestSingle(tf, tt, &obj, s, obj.getWorldTransform(), cb);
    if (!cb.hasHit()) return false;
    hit = NxRaycastHit();
    hit.shape = const_cast<ShapeImpl*>(this);
    hit.worldImpact = ToNx(cb.m_hitPointWorld);
    hit.worldNormal = ToNx(cb.m_hitNormalWorld.normalized());
    // The fraction runs from 0 to 1 along the segment: 0.25 of a 100 unit ray gives 25. This is a
    // true distance when ray.dir has unit length.
    hit.distance = cb.m_closestHitFraction * len;
    hit.materialIndex = c->material;
    hit.flags = NX_RAYCAST_SHAPE | NX_RAYCAST_IMPACT | NX_RAYCAST_NORMAL | NX_RAYCAST_DISTANCE | NX_RAYCAST_MATERIAL;
    return true;
  }

  // Not owned. The core lives in Actor::shapes, and the actor destroys this interface object
  // before it frees the core.
  ShapeCore* c;
};

class BoxShape : public ShapeImpl<NxBoxShape> {
 public:
  using ShapeImpl::ShapeImpl;
  void setDimensions(const NxVec3& d) override {
    Lock l(lk());
    // Zero extents are accepted here, as rebuildGeometry raises them to a small minimum for
    // Bullet. Negative or non-finite values leave the box as it was.
    if (!d.isFinite() || d.x < 0 || d.y < 0 || d.z < 0) return;
    c->dimensions = d;
    c->rebuildGeometry();
    c->actor->rebuild();
  }
  NxVec3 getDimensions() const override { Lock l(lk()); return c->dimensions; }
  void getWorldOBB(NxBox& obb) const override {
    NxMat34 p = getGlobalPose();
    Lock l(lk());
    obb = NxBox(p.t, c->dimensions, p.M);
  }
  void saveToDesc(NxBoxShapeDesc& d) const override {
    Lock l(lk());
    SaveCommon(*c, d);
    d.dimensions = c->dimensions;
  }
  // Fills the fields shared by the shape descriptors; the other shape classes call it too. The
  // caller holds the scene lock. The name is a pointer into the shape's own string, so it lasts
  // until the shape is renamed or released.
  static void SaveCommon(const ShapeCore& c, NxShapeDesc& d) {
    d.localPose = c.localPose;
    d.shapeFlags = c.flags;
    d.group = c.group;
    d.materialIndex = c.material;
    d.ccdSkeleton = c.ccd;
    d.density = c.density;
    d.mass = c.mass;
    d.skinWidth = c.skinWidth;
    d.userData = c.nx->userData;
    d.name = c.name.empty() ? nullptr : c.name.c_str();
    d.groupsMask = c.groupsMask;
  }
};

class SphereShape : public ShapeImpl<NxSphereShape> {
 public:
  using ShapeImpl::ShapeImpl;
  void setRadius(NxReal r) override {
    Lock l(lk());
    // The negated test also refuses NaN, and a radius of zero is refused, unlike a zero box
    // extent.
    if (!(r > 0) || !std::isfinite(r)) return;
    c->radius = r;
    c->rebuildGeometry();
    c->actor->rebuild();
  }
  NxReal getRadius() const override { Lock l(lk()); return c->radius; }
  void saveToDesc(NxSphereShapeDesc& d) const override {
    Lock l(lk());
    BoxShape::SaveCommon(*c, d);
    d.radius = c->radius;
  }
};

class CapsuleShape : public ShapeImpl<NxCapsuleShape> {
 public:
  using ShapeImpl::ShapeImpl;
  void setDimensions(NxReal r, NxReal h) override {
    Lock l(lk());
    if (!(r > 0) || !(h >= 0) || !std::isfinite(r) || !std::isfinite(h)) return;
    c->radius = r;
    c->height = h;
    c->rebuildGeometry();
    c->actor->rebuild();
  }
  void setRadius(NxReal r) override { setDimensions(r, getHeight()); }
  NxReal getRadius() const override { Lock l(lk()); return c->radius; }
  void setHeight(NxReal h) override { setDimensions(getRadius(), h); }
  NxReal getHeight() const override { Lock l(lk()); return c->height; }
  void getWorldCapsule(NxCapsule& cap) const override {
    NxMat34 p = getGlobalPose();
    Lock l(lk());
    // Column 1 is the capsule's local y axis in world space. Height 2 puts the segment ends 1 unit
    // either side of the centre; the round caps reach a further radius beyond them.
    NxVec3 axis = p.M.getColumn(1) * (c->height * 0.5f);
    cap = NxCapsule(NxSegment(p.t - axis, p.t + axis), c->radius);
  }
  void saveToDesc(NxCapsuleShapeDesc& d) const override {
    Lock l(lk());
    BoxShape::SaveCommon(*c, d);
    d.radius = c->radius;
    d.height = c->height;
  }
};

class PlaneShape : public ShapeImpl<NxPlaneShape> {
 public:
  using ShapeImpl::ShapeImpl;
  void setPlane(const NxVec3& n, NxReal d) override {
    Lock l(lk());
    // A normal this short cannot be normalised reliably, so the plane is left unchanged.
    if (!n.isFinite() || !std::isfinite(d) || n.magnitudeSquared() < 1e-12f) return;
    c->plane = NxPlane(n, d);
    c->plane.normal.normalize();
    c->rebuildGeometry();
    c->actor->rebuild();
  }
  NxPlane getPlane() const override { Lock l(lk()); return c->plane; }
  void saveToDesc(NxPlaneShapeDesc& d) const override {
    Lock l(lk());
    BoxShape::SaveCommon(*c, d);
    d.normal = c->plane.normal;
    d.d = c->plane.d;
  }
};

class ConvexShape : public ShapeImpl<NxConvexShape> {
 public:
  using ShapeImpl::ShapeImpl;
  NxConvexMesh& getConvexMesh() override { return *c->convexMesh; }
  void saveToDesc(NxConvexShapeDesc& d) const override {
    Lock l(lk());
    BoxShape::SaveCommon(*c, d);
    d.meshData = c->convexMesh;
    d.meshFlags = c->meshFlags;
  }
};

class TriangleMeshShape : public ShapeImpl<NxTriangleMeshShape> {
 public:
  using ShapeImpl::ShapeImpl;
  NxTriangleMesh& getTriangleMesh() override { return *c->triMesh; }
  void saveToDesc(NxTriangleMeshShapeDesc& d) const override {
    Lock l(lk());
    BoxShape::SaveCommon(*c, d);
    d.meshData = c->triMesh;
    d.meshFlags = c->meshFlags;
  }
};

using DestroyFn = void (*)(NxShape*);

}  // namespace

// ------------------------------------------------------------------ actors

Actor::~Actor() {
  // The teardown order matters. The world must let go of the objects first, then the collision
  // objects and the body go, and the Bullet shapes they point to are freed last.
  removeFromWorld();
  for (auto& s : shapes) {
    if (s->triMesh) --s->triMesh->references;
    if (s->convexMesh) --s->convexMesh->references;
    if (s->ccd) --static_cast<CCDSkeleton*>(s->ccd)->references;
    s->object.reset();
  }
  body.reset();
  for (auto& s : shapes) {
    NxShape* nx = s->nx;
    s->own.reset();
    // The interface object is deleted here because its core holds just a raw pointer to it; the
    // cores themselves go with the shapes vector.
    if (nx && s->destroyNx) s->destroyNx(nx);
  }
}

// Copies a descriptor into a new core, makes the matching interface object and the Bullet shape,
// and appends both to the actor. It does not touch the world or the mass, so the caller has to
// call rebuild afterwards. Null means an unsupported type, with nothing added.
ShapeCore* Actor::addShape(const NxShapeDesc& desc) {
  auto core = std::make_unique<ShapeCore>();
  ShapeCore* c = core.get();
  c->actor = this;
  c->type = desc.getType();
  c->localPose = desc.localPose;
  c->group = desc.group;
  c->groupsMask = desc.groupsMask;
  c->flags = desc.shapeFlags;
  c->material = desc.materialIndex;
  // A negative skin width in the descriptor asks for the SDK's default.
  c->skinWidth = desc.skinWidth >= 0 ? desc.skinWidth : SdkParameter(NX_SKIN_WIDTH);
  c->density = desc.density;
  c->mass = desc.mass;
  c->ccd = desc.ccdSkeleton;
  if (c->ccd) ++static_cast<CCDSkeleton*>(c->ccd)->references;
  if (desc.name) c->name = desc.name;
  // The address of ref becomes the collision object's user pointer, which leads from a Bullet
  // object back to actor and shape. It stays valid when the vector grows because the core is
  // allocated on its own.
  c->ref.actor = this;
  c->ref.shape = c;
  NxShape* nx = nullptr;
  DestroyFn destroy = nullptr;
  switch (c->type) {
    case NX_SHAPE_BOX:
      c->dimensions = static_cast<const NxBoxShapeDesc&>(desc).dimensions;
      nx = new BoxShape(c);
      destroy = &BoxShape::Destroy;
      break;
    case NX_SHAPE_SPHERE:
      c->radius = static_cast<const NxSphereShapeDesc&>(desc).radius;
      nx = new SphereShape(c);
      destroy = &SphereShape::Destroy;
      break;
    case NX_SHAPE_CAPSULE:
      c->radius = static_cast<const NxCapsuleShapeDesc&>(desc).radius;
      c->height = static_cast<const NxCapsuleShapeDesc&>(desc).height;
      nx = new CapsuleShape(c);
      destroy = &CapsuleShape::Destroy;
      break;
    case NX_SHAPE_PLANE: {
      auto& p = static_cast<const NxPlaneShapeDesc&>(desc);
      c->plane = NxPlane(p.normal, p.d);
      c->plane.normal.normalize();
      nx = new PlaneShape(c);
      destroy = &PlaneShape::Destroy;
      break;
    }
    case NX_SHAPE_CONVEX: {
      auto& p = static_cast<const NxConvexShapeDesc&>(desc);
      c->convexMesh = static_cast<ConvexMesh*>(p.meshData);
      c->meshFlags = p.meshFlags;
      // Counts this shape as a user of the mesh. The destructor and releaseShape take the count
      // down again.
      ++c->convexMesh->references;
      nx = new ConvexShape(c);
      destroy = &ConvexShape::Destroy;
      break;
    }
    case NX_SHAPE_MESH: {
      auto& p = static_cast<const NxTriangleMeshShapeDesc&>(desc);
      c->triMesh = static_cast<TriangleMesh*>(p.meshData);
      c->meshFlags = p.meshFlags;
      ++c->triMesh->references;
      nx = new TriangleMeshShape(c);
      destroy = &TriangleMeshShape::Destroy;
      break;
    }
    default:
      ReportError(NXE_INVALID_PARAMETER, "createShape: shape type not supported");
      // Undoes the one reference taken so far; the core itself is freed by its unique_ptr.
      if (c->ccd) --static_cast<CCDSkeleton*>(c->ccd)->references;
      return nullptr;
  }
  nx->userData = desc.userData;
  c->nx = nx;
  c->destroyNx = destroy;
  c->rebuildGeometry();
  // shapes and shapeList run in parallel: the same index means the same shape. releaseShape relies
  // on this when it erases from both.
  shapes.push_back(std::move(core));
  shapeList.push_back(nx);
  return c;
}

bool Actor::create(const NxActorDesc& desc) {
  hasBody = desc.body != nullptr;
  if (desc.name) name = desc.name;
  userData = desc.userData;
  actorFlags = desc.flags;
  group = desc.group;
  dominance = desc.dominanceGroup;
  contactReportFlags = desc.contactReportFlags;
  // Until a body exists, currentPose answers staticPose. That is how the first rebuild of a
  // dynamic actor learns where to put its new body.
  staticPose = desc.globalPose;
  snapPose = desc.globalPose;
  ref.actor = this;
  for (NxU32 i = 0; i < desc.shapes.size(); ++i) addShape(*desc.shapes[i]);
  if (hasBody) {
    const NxBodyDesc& b = *desc.body;
    bodyFlags = b.flags;
    linearDamping = b.linearDamping;
    angularDamping = b.angularDamping;
    maxAngularVelocity = b.maxAngularVelocity;
    ccdMotionThreshold = b.CCDMotionThreshold;
    sleepLinVel = b.sleepLinearVelocity;
    sleepAngVel = b.sleepAngularVelocity;
    sleepEnergy = b.sleepEnergyThreshold;
    solverIterations = b.solverIterationCount;
    contactReportThreshold = b.contactReportThreshold;
    // The centre of mass is known before the body is made, so that the
    // body is put into the world once, already at it.
    if (b.mass > 0 && b.massSpaceInertia.isZero()) {
      // A given mass spread over the shapes as their volumes and densities say.
      placeMassFrame(massFromShapes(0, b.mass));
    } else if (b.mass > 0) {
      // Mass and inertia are both given, so nothing is derived. The inertia is taken along the
      // axes of massLocalPose, which becomes the mass frame.
      mass = b.mass;
      inertia = b.massSpaceInertia;
      placeMassFrame(ToBt(b.massLocalPose));
    } else {
      // No mass given: it comes from density times volume, or from the shapes' own masses.
      placeMassFrame(massFromShapes(desc.density, 0));
    }
    // Creates the body, so the velocities can be set just after this and not before.
    rebuild();
    body->setLinearVelocity(ToBt(b.linearVelocity));
    body->setAngularVelocity(ToBt(b.angularVelocity));
    applyBodyFlags();
    // Comes last, since putToSleep also clears the velocities set above.
    if (b.wakeUpCounter <= 0) putToSleep();
  } else {
    rebuild();
  }
  return true;
}

// The live pose, worked out from the Bullet body, which stands at the centre of mass and not at
// the actor's origin. Callers hold the scene lock; readers without it use the published snapPose.
NxMat34 Actor::currentPose() const {
  if (hasBody && body) return actorPoseOf(body->getWorldTransform());
  return staticPose;
}

// Maps a child index from a Bullet contact or ray to a shape. Without a compound the body has one
// shape and the index means nothing. An index out of range, such as -1, falls back to the first
// shape.
ShapeCore* Actor::shapeOfBodyChild(int childIndex) const {
  if (bodyShapes.empty()) return nullptr;
  if (!compound) return bodyShapes[0];
  if (childIndex < 0 || childIndex >= int(bodyShapes.size())) return bodyShapes[0];
  return bodyShapes[childIndex];
}

void Actor::removeFromWorld() {
  // The inWorld flag makes removal and adding harmless to repeat, so rebuild and the destructor
  // can call them in any state.
  if (!inWorld) return;
  btDiscreteDynamicsWorld* w = scene_.world.get();
  if (body) w->removeRigidBody(body.get());
  for (auto& s : shapes)
    if (s->object) w->removeCollisionObject(s->object.get());
  inWorld = false;
}

void Actor::addToWorld() {
  // A released actor stays out of the world even if a later rebuild tries to put it back.
  if (inWorld || released) return;
  btDiscreteDynamicsWorld* w = scene_.world.get();
  // Group 1 and mask -1 are given to body and objects alike, so these bits exclude no pair: 1 & -1
  // is 1.
  if (body) w->addRigidBody(body.get(), 1, -1);
  for (auto& s : shapes)
    if (s->object) w->addCollisionObject(s->object.get(), 1, -1);
  inWorld = true;
}

// Re-creates the collision setup at the pose the actor has now and leaves an existing body where
// it stands.
void Actor::rebuild() { rebuildAt(currentPose(), false); }

// Sorts the shapes into two kinds: solid shapes of a dynamic actor go onto its one body, while
// static shapes and triggers get a collision object each. It works outside the world, then adds
// everything back and applies the body settings. placeBody is set when the mass frame has moved
// and the body must move with it.
void Actor::rebuildAt(const NxMat34& pose, bool placeBody) {
  removeFromWorld();
  bodyShapes.clear();
  for (auto& s : shapes) {
    bool own = !hasBody || s->isTrigger();
    if (!own) {
      bodyShapes.push_back(s.get());
      // A shape that was a trigger and is now solid loses its own object, or it would collide
      // twice.
      s->object.reset();
      continue;
    }
    if (!s->btShape()) continue;
    if (!s->object) s->object = std::make_unique<btCollisionObject>();
    btCollisionObject* o = s->object.get();
    o->setCollisionShape(s->btShape());
    o->setUserPointer(&s->ref);
    int cf = kMaterialCallback;
    if (s->isTrigger() || (s->flags & NX_SF_DISABLE_RESPONSE) || (actorFlags & NX_AF_DISABLE_RESPONSE))
      cf |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    // Triggers on a dynamic actor are moved by code along with the body, so they are kinematic
    // objects; shapes of a static actor are static ones.
    cf |= hasBody ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    o->setCollisionFlags(cf);
    // Bullet skips a pair when both sides are inactive. Keeping these objects active means
    // overlaps with sleeping bodies are still tested.
    if (s->isTrigger() || hasBody) o->setActivationState(DISABLE_DEACTIVATION);
    o->setWorldTransform(ToBt(pose * s->localPose));
  }
  if (hasBody) {
    btCollisionShape* shape = nullptr;
    compound.reset();
    // Children are placed relative to the centre of mass, where the body is.
    const bool single = bodyShapes.size() == 1 && bodyShapes[0]->btShape();
    // A lone shape that sits exactly at the centre of mass is used directly, without a compound.
    // For example, a box at local (0, 1, 0) with the mass frame at (0, 1, 0) qualifies. The
    // comparison is exact; a small rounding difference just leads to a compound with the same
    // placement.
    if (single && (massOffset ? (massFrameInverse * ToBt(bodyShapes[0]->localPose)) == btTransform::getIdentity()
                              : IsIdentity(bodyShapes[0]->localPose))) {
      shape = bodyShapes[0]->btShape();
    } else {
      // The compound keeps a bounding box tree when there are more than four children; for fewer,
      // testing them in turn will do. If the actor has just triggers, the compound is empty but
      // the body still has a shape.
      compound = std::make_unique<btCompoundShape>(bodyShapes.size() > 4);
      for (ShapeCore* s : bodyShapes)
        if (s->btShape()) compound->addChildShape(massFrameInverse * ToBt(s->localPose), s->btShape());
      shape = compound.get();
      // Child indices must match bodyShapes.
      std::vector<ShapeCore*> kept;
      // Shapes without Bullet geometry were skipped as children, so they are dropped here too.
      // shapeOfBodyChild would otherwise return the wrong shape for children after the gap.
      for (ShapeCore* s : bodyShapes)
        if (s->btShape()) kept.push_back(s);
      bodyShapes = kept;
    }
    if (!body) {
      // The mass must be above zero here, as Bullet would otherwise make a static body. Real mass
      // and inertia follow in applyBodyFlags.
      btRigidBody::btRigidBodyConstructionInfo info(mass > 0 ? mass : 1.0f, nullptr, shape);
      body = std::make_unique<btRigidBody>(info);
      body->setWorldTransform(bodyTransformOf(pose));
      // Bullet derives motion from the difference between this transform and the current one.
      // Setting both keeps the placement from looking like movement.
      body->setInterpolationWorldTransform(body->getWorldTransform());
      body->setUserPointer(&ref);
    } else {
      body->setCollisionShape(shape);
      if (placeBody) {
        body->setWorldTransform(bodyTransformOf(pose));
        body->setInterpolationWorldTransform(body->getWorldTransform());
      }
    }
    int cf = body->getCollisionFlags() | kMaterialCallback;
    cf &= ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
    bool noResponse = (actorFlags & NX_AF_DISABLE_RESPONSE) != 0;
    if (!bodyShapes.empty()) {
      // The flag covers the whole Bullet body, so shape flags switch the response off when no
      // solid shape still wants it. One responding shape keeps it on, unless the actor's own flag
      // is raised.
      bool all = true;
      for (ShapeCore* s : bodyShapes)
        if (!(s->flags & NX_SF_DISABLE_RESPONSE)) all = false;
      noResponse = noResponse || all;
    }
    if (noResponse) cf |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    body->setCollisionFlags(cf);
  }
  // True when a dynamic actor has trigger objects beside its body. Bullet does not carry these
  // along with the body; placeShapeObjects does.
  ownObjectsOnBody = false;
  if (hasBody)
    for (auto& s : shapes)
      if (s->object) ownObjectsOnBody = true;
  addToWorld();
  // Must come after addToWorld, because Bullet's addRigidBody may overwrite the body's gravity
  // with the world's. This call puts back the gravity that the flags ask for.
  if (hasBody) applyBodyFlags();
}

// Moves static shapes and triggers to the actor's live pose. Their bounding boxes are refreshed at
// once so that the broadphase finds them at the new place.
void Actor::placeShapeObjects() {
  NxMat34 pose = currentPose();
  for (auto& s : shapes)
    if (s->object) {
      s->object->setWorldTransform(ToBt(pose * s->localPose));
      if (inWorld) scene_.world->updateSingleAabb(s->object.get());
    }
}

NxReal Actor::toBulletDamping(NxReal c) const {
  // Damping c per second as v' = v * exp(-c * dt); Bullet's factor d as
  // v' = v * (1 - d)^dt.
  if (!(c > 0)) return 0;
  // With c = 0.5 this gives d = 0.393, so about 0.607 of the speed is left after one second
  // whatever the step length.
  return 1.0f - std::exp(-c);
}

// Copies the stored settings to the Bullet body: kinematic state, mass, gravity, frozen axes,
// damping, sleep limits and continuous collision. It can be called again at will, and the setters
// rely on it after changing a field. The swept sphere reads bodyShapes, so that list must be up to
// date.
void Actor::applyBodyFlags() {
  if (!body) return;
  btRigidBody* b = body.get();
  bool kin = (bodyFlags & NX_BF_KINEMATIC) != 0;
  int cf = b->getCollisionFlags();
  if (kin) {
    cf |= btCollisionObject::CF_KINEMATIC_OBJECT;
    // Zero mass gives a kinematic body infinite inertia in the solver. The actor's own mass and
    // inertia fields are kept, so they come back when the flag is cleared.
    b->setMassProps(0, btVector3(0, 0, 0));
    b->setActivationState(DISABLE_DEACTIVATION);
  } else {
    cf &= ~btCollisionObject::CF_KINEMATIC_OBJECT;
    b->setMassProps(mass > 0 ? mass : 1.0f, ToBt(inertia));
    // A body that was kinematic still has deactivation disabled, and Bullet's setActivationState
    // does not leave that state. The forced call lets the body sleep again.
    if (b->getActivationState() == DISABLE_DEACTIVATION) b->forceActivationState(ACTIVE_TAG);
  }
  // cf was read before setMassProps, which marks a body of zero mass as static. Writing cf back
  // now removes that mark, so the body counts as kinematic and not as static.
  b->setCollisionFlags(cf);
  // setMassProps changes the local inverse inertia. The world-space tensor, which the torque and
  // momentum calls read, has to be refreshed from it.
  b->updateInertiaTensor();
  if (bodyFlags & NX_BF_DISABLE_GRAVITY) {
    b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b->setGravity(btVector3(0, 0, 0));
  } else {
    b->setFlags(b->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    // Set after the mass, since Bullet stores gravity as a force worked out from the body's
    // current mass.
    b->setGravity(ToBt(scene_.gravity));
  }
  b->setLinearFactor(btVector3((bodyFlags & NX_BF_FROZEN_POS_X) ? 0 : 1, (bodyFlags & NX_BF_FROZEN_POS_Y) ? 0 : 1,
                               (bodyFlags & NX_BF_FROZEN_POS_Z) ? 0 : 1));
  b->setAngularFactor(btVector3((bodyFlags & NX_BF_FROZEN_ROT_X) ? 0 : 1, (bodyFlags & NX_BF_FROZEN_ROT_Y) ? 0 : 1,
                                (bodyFlags & NX_BF_FROZEN_ROT_Z) ? 0 : 1));
  b->setDamping(toBulletDamping(linearDamping), toBulletDamping(angularDamping));
  // A negative threshold stands for the SDK default, which is held as a squared speed: a default
  // of 0.04 gives a limit of 0.2.
  NxReal lin = sleepLinVel >= 0 ? sleepLinVel : std::sqrt(SdkParameter(NX_DEFAULT_SLEEP_LIN_VEL_SQUARED));
  NxReal ang = sleepAngVel >= 0 ? sleepAngVel : std::sqrt(SdkParameter(NX_DEFAULT_SLEEP_ANG_VEL_SQUARED));
  b->setSleepingThresholds(lin, ang);
  // Continuous collision: bodies with a CCD skeleton or a motion threshold
  // get a swept sphere while the SDK switch is on.
  NxReal ccdRadius = 0;
  for (ShapeCore* s : bodyShapes)
    if (s->ccd) ccdRadius = std::max(ccdRadius, static_cast<CCDSkeleton*>(s->ccd)->radius);
  bool ccdOn = SdkParameter(NX_CONTINUOUS_CD) != 0 && (ccdRadius > 0 || ccdMotionThreshold > 0);
  if (ccdOn) {
    // With a motion threshold but no skeleton, the radius is the smallest half extent of the
    // body's box. Half extents (1, 0.5, 0.2) give 0.2, hence a swept sphere of 0.18 and, if no
    // threshold was set, a motion threshold of 0.1.
    if (ccdRadius <= 0) {
      btVector3 lo, hi;
      b->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
      btVector3 e = (hi - lo) * 0.5f;
      ccdRadius = std::min(e.x(), std::min(e.y(), e.z()));
    }
    b->setCcdSweptSphereRadius(ccdRadius * 0.9f);
    b->setCcdMotionThreshold(ccdMotionThreshold > 0 ? ccdMotionThreshold : ccdRadius * 0.5f);
  } else {
    // A threshold of zero switches Bullet's continuous collision off for this body.
    b->setCcdMotionThreshold(0);
  }
}

namespace {

// Mass, centre and inertia tensor (about the centre, in actor axes) of one
// solid shape.
struct ShapeMass {
  NxReal mass;
  btVector3 centre;
  btMatrix3x3 tensor;
};

// The caller passes shapes with Bullet geometry, since btShape is dereferenced unchecked. The
// given mass is used as it is, so scaling has to be done before.
ShapeMass MassOfShape(const ShapeCore& s, NxReal mass) {
  btCollisionShape& shape = *s.btShape();
  const btTransform pose = ToBt(s.localPose);
  // Primitives are centred on their origin; a hull's centre is taken as the
  // middle of its box, and its inertia is that of the box.
  btVector3 centre(0, 0, 0);
  btVector3 in(0, 0, 0);
  if (s.type == NX_SHAPE_CONVEX) {
    btVector3 lo, hi;
    shape.getAabb(btTransform::getIdentity(), lo, hi);
    centre = (lo + hi) * 0.5f;
    const btVector3 e = hi - lo;
    in = btVector3(e.y() * e.y() + e.z() * e.z(), e.x() * e.x() + e.z() * e.z(), e.x() * e.x() + e.y() * e.y()) *
         (mass / 12.0f);
  } else {
    shape.calculateLocalInertia(mass, in);
  }
  const btMatrix3x3& r = pose.getBasis();
  const btMatrix3x3 local(in.x(), 0, 0, 0, in.y(), 0, 0, 0, in.z());
  // The inertia is diagonal in the shape's axes; r * local * r^T turns it into the actor's axes,
  // so that the tensors of differently turned shapes can be added.
  return {mass, pose * centre, r * local * r.transpose()};
}

}  // namespace

// Works out mass, centre and principal inertia from the solid shapes. It writes mass and inertia
// directly, but returns the mass frame without applying it: the caller passes it to placeMassFrame
// before the body exists, or to setMassFrame afterwards. The inertia holds along the axes of that
// frame, so the two belong together. A positive density takes precedence over totalMass.
btTransform Actor::massFromShapes(NxReal density, NxReal totalMass) {
  // The body's solid shapes (those rebuild puts into its collision shape).
  std::vector<const ShapeCore*> solid;
  for (const auto& s : shapes)
    if (!s->isTrigger() && s->btShape()) solid.push_back(s.get());
  // Each shape's mass: its own, or density x volume; a total mass given
  // instead of a density is spread in the same proportions.
  NxReal actorDensity = density > 0 ? density : 1.0f;
  std::vector<NxReal> masses;
  masses.reserve(solid.size());
  NxReal m = 0;
  for (const ShapeCore* s : solid) {
    // A mass set on the shape wins. Otherwise both densities multiply the volume: actor density 2,
    // shape density 1.5 and a volume of 1 give a mass of 3.
    masses.push_back(s->mass > 0 ? s->mass : actorDensity * s->density * s->volume());
    m += masses.back();
  }
  NxReal scale = 1;
  if (density <= 0 && totalMass > 0) {
    // Shape masses of 1 and 3 with a total of 8 give a scale of 2, so they become 2 and 6. If the
    // shapes add up to nothing, the scale of 0 selects the even split further down.
    scale = m > 0 ? totalMass / m : 0;
    m = totalMass;
  }
  if (!(m > 0)) m = 1.0f;
  mass = m;
  // Shapes without volume share a total mass evenly.
  if (!(scale > 0) || !std::isfinite(scale)) {
    // Three shapes sharing a total of 6 get 2 each.
    for (NxReal& mi : masses) mi = m / NxReal(masses.size());
    scale = 1;
  }
  // The inertia of a solid ball is 0.4 * m * r^2, which for r = 0.5 is 0.1 * m. Without this
  // branch a body that has just triggers would have no inertia.
  if (solid.empty()) {
    // Nothing solid: a ball of half a metre at the origin.
    inertia = NxVec3(0.1f * m, 0.1f * m, 0.1f * m);
    return btTransform::getIdentity();
  }
  btVector3 centre(0, 0, 0);
  std::vector<ShapeMass> parts;
  parts.reserve(solid.size());
  for (size_t i = 0; i < solid.size(); ++i) {
    parts.push_back(MassOfShape(*solid[i], masses[i] * scale));
    // Sums mass times position; dividing by the total gives the centre. Masses 1 at x = 0 and 3 at
    // x = 4 put it at x = 3.
    centre += parts.back().centre * parts.back().mass;
  }
  centre /= m;
  // The tensor about the centre (parallel axes), then its principal axes.
  btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
  for (const ShapeMass& p : parts) {
    const btVector3 d = p.centre - centre;
    // The part's inertia grows with the square of its distance from the common centre. A mass of 3
    // at d = (2, 0, 0) adds 12 about y and z and nothing about x. Scaling by three equal values
    // multiplies the whole matrix by the mass.
    const btMatrix3x3 shift(d.y() * d.y() + d.z() * d.z(), -d.x() * d.y(), -d.x() * d.z(),  //
                            -d.x() * d.y(), d.x() * d.x() + d.z() * d.z(), -d.y() * d.z(),  //
                            -d.x() * d.z(), -d.y() * d.z(), d.x() * d.x() + d.y() * d.y());
    tensor = tensor + p.tensor + shift.scaled(btVector3(p.mass, p.mass, p.mass));
  }
  btMatrix3x3 axes = btMatrix3x3::getIdentity();
  if (parts.size() == 1) {
    // One shape: its own axes are principal.
    axes = ToBt(solid[0]->localPose).getBasis();
    // Turns the tensor back into the shape's axes, where it is diagonal again. No iteration is
    // needed, and the mass frame keeps the shape's orientation, which lets rebuildAt do without a
    // compound.
    tensor = axes.transpose() * tensor * axes;
  } else {
    // Bullet wants a diagonal inertia, so the combined tensor is turned to its principal axes by
    // Jacobi steps. axes receives that rotation and becomes the orientation of the mass frame.
    tensor.diagonalize(axes, btScalar(1e-6), 32);
  }
  inertia = NxVec3(tensor[0][0], tensor[1][1], tensor[2][2]);
  return btTransform(axes, centre);
}

void Actor::applyMassFromShapes(NxReal density, NxReal totalMass) {
  if (!body) return;
  // setMassFrame does nothing when the frame is unchanged, so applyBodyFlags is still needed to
  // hand the new mass and inertia to the body.
  setMassFrame(massFromShapes(density, totalMass));
  applyBodyFlags();
}

// Stores the frame, its inverse and whether it differs from the actor's origin; these three must
// change together. The body is not moved, so this alone suits the time before the body exists.
void Actor::placeMassFrame(const btTransform& frame) {
  massFrame = frame;
  massFrameInverse = frame.inverse();
  massOffset = !(frame == btTransform::getIdentity());
}

// Moves the centre of mass and leaves the actor where it is. With the actor unrotated at (5, 0,
// 0), a new centre of (0, 1, 0) puts the body at (5, 1, 0), while currentPose still answers (5, 0,
// 0).
void Actor::setMassFrame(const btTransform& frame) {
  const bool offset = !(frame == btTransform::getIdentity());
  if (offset == massOffset && (!offset || frame == massFrame)) return;
  // Read before the frame changes, because currentPose uses the frame to get from the body back to
  // the actor.
  const NxMat34 pose = currentPose();
  placeMassFrame(frame);
  if (!body) return;
  rebuildAt(pose, true);
  // Joints are attached relative to the body's frame, which has just moved under them.
  scene_.rebuildJointsOf(this);
  publishPose();
}

// Copies the live pose to the snapshot that the pose getters read. The caller holds the scene
// lock; the pose is computed first so that the snapshot lock is held just for the copy.
void Actor::publishPose() {
  NxMat34 p = currentPose();
  std::lock_guard<std::mutex> g(scene_.snapshotLock);
  snapPose = p;
}

// Teleports the actor at once. Body, separate shape objects and the published snapshot are updated
// together, so the getters answer the new pose straight away.
void Actor::setPoseNow(const NxMat34& pose) {
  if (!pose.isFinite()) {
    ReportError(NXE_INVALID_PARAMETER, "setGlobalPose: pose is not finite");
    return;
  }
  if (hasBody) {
    btTransform t = bodyTransformOf(pose);
    body->setWorldTransform(t);
    // Without this Bullet would see the jump as movement between two steps.
    body->setInterpolationWorldTransform(t);
    if (inWorld) scene_.world->updateSingleAabb(body.get());
    if (!isKinematic()) body->activate(true);
  } else {
    staticPose = pose;
  }
  // Drops a pending kinematic target, which would otherwise pull the actor away from the pose just
  // set.
  hasKinematicTarget = false;
  placeShapeObjects();
  publishPose();
}

// NxActor

NxScene& Actor::getScene() const { return scene_; }
void Actor::setName(const char* n) { Lock l(scene_.lock); name = n ? n : ""; }
const char* Actor::getName() const { Lock l(scene_.lock); return name.empty() ? nullptr : name.c_str(); }

void Actor::setGlobalPose(const NxMat34& pose) { Lock l(scene_.lock); setPoseNow(pose); }
void Actor::setGlobalPosition(const NxVec3& pos) {
  Lock l(scene_.lock);
  NxMat34 p = currentPose();
  p.t = pos;
  setPoseNow(p);
}
void Actor::setGlobalOrientation(const NxMat33& m) {
  Lock l(scene_.lock);
  NxMat34 p = currentPose();
  p.M = m;
  setPoseNow(p);
}
void Actor::setGlobalOrientationQuat(const NxQuat& q) { setGlobalOrientation(NxMat33(q)); }

NxMat34 Actor::getGlobalPose() const {
  std::lock_guard<std::mutex> g(scene_.snapshotLock);
  return snapPose;
}
NxVec3 Actor::getGlobalPosition() const { return getGlobalPose().t; }
NxMat33 Actor::getGlobalOrientation() const { return getGlobalPose().M; }
NxQuat Actor::getGlobalOrientationQuat() const {
  NxQuat q;
  getGlobalPose().M.toQuat(q);
  return q;
}

void Actor::moveGlobalPose(const NxMat34& pose) {
  Lock l(scene_.lock);
  if (!pose.isFinite()) {
    ReportError(NXE_INVALID_PARAMETER, "moveGlobalPose: pose is not finite");
    return;
  }
  // Actors that are not kinematic are placed immediately. A kinematic one just records the target
  // here, and its pose getters keep answering the old pose until the move is carried out.
  if (!isKinematic()) {
    setPoseNow(pose);
    return;
  }
  hasKinematicTarget = true;
  kinematicTarget = pose;
}
void Actor::moveGlobalPosition(const NxVec3& pos) {
  Lock l(scene_.lock);
  // Starts from the pending target if there is one, so a position move followed by an orientation
  // move gives one target with both. Starting from the current pose would lose the first change.
  NxMat34 p = hasKinematicTarget ? kinematicTarget : currentPose();
  p.t = pos;
  moveGlobalPose(p);
}
void Actor::moveGlobalOrientation(const NxMat33& m) {
  Lock l(scene_.lock);
  NxMat34 p = hasKinematicTarget ? kinematicTarget : currentPose();
  p.M = m;
  moveGlobalPose(p);
}
void Actor::moveGlobalOrientationQuat(const NxQuat& q) { moveGlobalOrientation(NxMat33(q)); }

NxShape* Actor::createShape(const NxShapeDesc& desc) {
  Lock l(scene_.lock);
  // Bullet supports planes and triangle meshes on bodies that the solver does not move, so a
  // dynamic actor refuses planes and takes a mesh just while it is kinematic.
  if (!desc.isValid() || (hasBody && desc.getType() == NX_SHAPE_PLANE) ||
      (hasBody && desc.getType() == NX_SHAPE_MESH && !isKinematic())) {
    ReportError(NXE_INVALID_PARAMETER, "createShape: invalid shape descriptor");
    return nullptr;
  }
  ShapeCore* c = addShape(desc);
  if (!c) return nullptr;
  // Brings the new shape into the collision setup. Mass and inertia are not derived again; that
  // takes a call to updateMassFromShapes.
  rebuild();
  return c->nx;
}

void Actor::releaseShape(NxShape& shape) {
  Lock l(scene_.lock);
  for (size_t i = 0; i < shapes.size(); ++i) {
    if (shapes[i]->nx != &shape) continue;
    if (shapes.size() == 1) {
      ReportError(NXE_INVALID_OPERATION, "releaseShape: an actor keeps its last shape");
      return;
    }
    removeFromWorld();
    ShapeCore* c = shapes[i].get();
    // Lets the scene drop what it holds on this shape while the core still exists.
    scene_.forgetShape(c);
    if (c->triMesh) --c->triMesh->references;
    if (c->convexMesh) --c->convexMesh->references;
    if (c->ccd) --static_cast<CCDSkeleton*>(c->ccd)->references;
    // Collision object, compound and body shape pointer are cleared before the shape is freed, so
    // nothing is left pointing at it. The final rebuild sets them up again from the remaining
    // shapes.
    c->object.reset();
    bodyShapes.clear();
    compound.reset();
    if (body) body->setCollisionShape(nullptr);
    // Keeps the core alive outside the vector while its interface object is destroyed, since that
    // object points to the core.
    std::unique_ptr<ShapeCore> keep = std::move(shapes[i]);
    shapes.erase(shapes.begin() + i);
    shapeList.erase(shapeList.begin() + i);
    if (keep->destroyNx) keep->destroyNx(&shape);
    keep.reset();
    rebuild();
    return;
  }
}

NxU32 Actor::getNbShapes() const { Lock l(scene_.lock); return NxU32(shapeList.size()); }
// The pointer leads into shapeList and is good until a shape is added or released.
NxShape* const* Actor::getShapes() const { Lock l(scene_.lock); return shapeList.data(); }
NxU32 Actor::getShapesWorldBounds(NxBounds3* bounds, NxVec3* positions, NxU32 capacity) const {
  Lock l(scene_.lock);
  // Writes at most capacity entries but returns the full number of shapes, so a caller can tell
  // that its arrays were too short: 5 shapes with a capacity of 3 fill 3 entries and return 5.
  const NxU32 count = NxU32(shapes.size());
  const NxU32 n = std::min(count, capacity);
  // The boxes follow the live pose, the positions the published snapshot,
  // as the shapes' own calls do.
  NxMat34 snap;
  {
    std::lock_guard<std::mutex> s(scene_.snapshotLock);
    snap = snapPose;
  }
  // A body of one shape placed at its centre of mass (the usual case) has
  // that shape where the Bullet body is.
  const bool shapeIsBody = body && !compound && bodyShapes.size() == 1 && count == 1 && bodyShapes[0] == shapes[0].get();
  const btTransform live = shapeIsBody ? body->getWorldTransform() : ToBt(currentPose());
  for (NxU32 i = 0; i < n; ++i) {
    const ShapeCore& c = *shapes[i];
    positions[i] = (snap * c.localPose).t;
    btCollisionShape* s = c.btShape();
    if (!s) {
      bounds[i].setEmpty();
      continue;
    }
    btVector3 lo, hi;
    s->getAabb(shapeIsBody ? live : live * ToBt(c.localPose), lo, hi);
    bounds[i].set(ToNx(lo), ToNx(hi));
  }
  return count;
}

void Actor::setGroup(NxActorGroup g) {
  Lock l(scene_.lock);
  if (g == group) return;
  group = g;
  // Taking the actor out and back in makes Bullet form its pairs again under the new group.
  rebuild();
}
NxActorGroup Actor::getGroup() const { Lock l(scene_.lock); return group; }
void Actor::setDominanceGroup(NxDominanceGroup g) { Lock l(scene_.lock); dominance = g; }
NxDominanceGroup Actor::getDominanceGroup() const { Lock l(scene_.lock); return dominance; }
void Actor::raiseActorFlag(NxActorFlag f) {
  Lock l(scene_.lock);
  // A flag that is already raised returns early and saves the rebuild.
  if ((actorFlags & f) == NxU32(f)) return;
  actorFlags |= f;
  rebuild();
}
void Actor::clearActorFlag(NxActorFlag f) {
  Lock l(scene_.lock);
  if (!(actorFlags & f)) return;
  actorFlags &= ~NxU32(f);
  rebuild();
}
bool Actor::readActorFlag(NxActorFlag f) const { Lock l(scene_.lock); return (actorFlags & f) == NxU32(f); }
void Actor::resetUserActorPairFiltering() {}
bool Actor::isDynamic() const { return hasBody; }

void Actor::setCMassOffsetLocalPose(const NxMat34& pose) {
  Lock l(scene_.lock);
  if (!hasBody || !pose.isFinite()) return;
  setMassFrame(ToBt(pose));
}
void Actor::setCMassGlobalPosition(const NxVec3& pos) {
  Lock l(scene_.lock);
  if (!hasBody || !pos.isFinite()) return;
  NxMat34 inverse;
  currentPose().getInverse(inverse);
  // Converts the world point to actor space and keeps the axes of the present mass frame. For an
  // unrotated actor at (10, 0, 0), the point (10, 2, 0) becomes (0, 2, 0).
  setMassFrame(btTransform(massFrame.getBasis(), ToBt(inverse * pos)));
}
NxMat34 Actor::getCMassLocalPose() const { Lock l(scene_.lock); return ToNx(massFrame); }
NxVec3 Actor::getCMassLocalPosition() const { Lock l(scene_.lock); return ToNx(massFrame.getOrigin()); }
NxMat34 Actor::getCMassGlobalPose() const {
  Lock l(scene_.lock);
  // The Bullet body stands at the centre of mass, so its transform is the answer. This is the live
  // pose and not the published snapshot.
  return body ? ToNx(body->getWorldTransform()) : currentPose();
}
NxVec3 Actor::getCMassGlobalPosition() const { return getCMassGlobalPose().t; }

void Actor::setMass(NxReal m) {
  Lock l(scene_.lock);
  if (!hasBody || !(m > 0) || !std::isfinite(m)) return;
  // Scales the inertia with the mass, as for the same shape at another density: going from 2 to 6
  // triples it.
  if (mass > 0) inertia *= m / mass;
  mass = m;
  applyBodyFlags();
}
NxReal Actor::getMass() const { Lock l(scene_.lock); return hasBody ? mass : 0; }
void Actor::setMassSpaceInertiaTensor(const NxVec3& in) {
  Lock l(scene_.lock);
  if (!hasBody || !in.isFinite()) return;
  inertia = in;
  applyBodyFlags();
}
NxVec3 Actor::getMassSpaceInertiaTensor() const { Lock l(scene_.lock); return hasBody ? inertia : NxVec3(); }
bool Actor::updateMassFromShapes(NxReal density, NxReal totalMass) {
  Lock l(scene_.lock);
  // Both arguments may be zero; massFromShapes then uses a density of 1. Negative values are
  // refused.
  if (!hasBody || density < 0 || totalMass < 0) return false;
  applyMassFromShapes(density, totalMass);
  return true;
}

void Actor::setLinearDamping(NxReal d) {
  Lock l(scene_.lock);
  if (!(d >= 0)) return;
  linearDamping = d;
  applyBodyFlags();
}
NxReal Actor::getLinearDamping() const { Lock l(scene_.lock); return linearDamping; }
void Actor::setAngularDamping(NxReal d) {
  Lock l(scene_.lock);
  if (!(d >= 0)) return;
  angularDamping = d;
  applyBodyFlags();
}
NxReal Actor::getAngularDamping() const { Lock l(scene_.lock); return angularDamping; }

void Actor::setLinearVelocity(const NxVec3& v) {
  Lock l(scene_.lock);
  if (!body || !v.isFinite()) return;
  body->setLinearVelocity(ToBt(v));
  // A zero velocity does not wake the body, so a sleeping actor can be stopped without disturbing
  // it.
  if (!v.isZero()) body->activate(true);
}
void Actor::setAngularVelocity(const NxVec3& w) {
  Lock l(scene_.lock);
  if (!body || !w.isFinite()) return;
  body->setAngularVelocity(ToBt(w));
  if (!w.isZero()) body->activate(true);
}
NxVec3 Actor::getLinearVelocity() const { Lock l(scene_.lock); return body ? ToNx(body->getLinearVelocity()) : NxVec3(); }
NxVec3 Actor::getAngularVelocity() const {
  Lock l(scene_.lock);
  return body ? ToNx(body->getAngularVelocity()) : NxVec3();
}
void Actor::setMaxAngularVelocity(NxReal v) { Lock l(scene_.lock); maxAngularVelocity = v; }
NxReal Actor::getMaxAngularVelocity() const { Lock l(scene_.lock); return maxAngularVelocity; }
void Actor::setCCDMotionThreshold(NxReal t) {
  Lock l(scene_.lock);
  // Negative values and NaN become 0, which leaves continuous collision to the shapes' skeletons.
  ccdMotionThreshold = t > 0 ? t : 0;
  applyBodyFlags();
}
NxReal Actor::getCCDMotionThreshold() const { Lock l(scene_.lock); return ccdMotionThreshold; }

void Actor::setLinearMomentum(const NxVec3& m) {
  Lock l(scene_.lock);
  if (body && mass > 0) setLinearVelocity(m / mass);
}
void Actor::setAngularMomentum(const NxVec3& m) {
  Lock l(scene_.lock);
  if (!body) return;
  // Solves L = I * w for w with the world-space inverse inertia.
  btVector3 w = body->getInvInertiaTensorWorld() * ToBt(m);
  setAngularVelocity(ToNx(w));
}
NxVec3 Actor::getLinearMomentum() const { Lock l(scene_.lock); return body ? getLinearVelocity() * mass : NxVec3(); }
NxVec3 Actor::getAngularMomentum() const {
  Lock l(scene_.lock);
  if (!body) return NxVec3();
  btMatrix3x3 inv = body->getInvInertiaTensorWorld();
  btScalar det = inv.determinant();
  // The inverse tensor is singular for a kinematic body, whose mass is zero in Bullet, and cannot
  // be inverted back.
  if (det == 0) return NxVec3();
  return ToNx(inv.inverse() * body->getAngularVelocity());
}

namespace {

// Applies a force or impulse of the given mode at a world point relative
// to the body origin (rel null: at the centre).
void Apply(Actor& a, const btVector3& f, const btVector3* rel, NxForceMode mode, bool wakeup) {
  btRigidBody* b = a.body.get();
  // A force that is practically zero returns before the wake-up, so it does not keep a body awake.
  if (!b || a.isKinematic() || f.fuzzyZero()) return;
  // The step length used by the smooth modes: the scene's maximum timestep, or 1/60 if that is not
  // positive.
  NxReal dt = a.scene_.maxTimestep > 0 ? a.scene_.maxTimestep : 1.0f / 60.0f;
  btVector3 r = rel ? *rel : btVector3(0, 0, 0);
  switch (mode) {
    case NX_FORCE:
      b->applyForce(f, r);
      break;
    case NX_ACCELERATION:
      // Acceleration and velocity change modes ignore the mass, so it is multiplied in to cancel
      // Bullet's division: 10 m/s^2 on a mass of 2 is a force of 20.
      b->applyForce(f * a.mass, r);
      break;
    case NX_IMPULSE:
      b->applyImpulse(f, r);
      break;
    case NX_VELOCITY_CHANGE:
      b->applyImpulse(f * a.mass, r);
      break;
    case NX_SMOOTH_IMPULSE:
      // Spreads the impulse over one step as a force. An impulse of 1 with dt = 1/60 is a force of
      // 60, where NX_IMPULSE would change the velocity at once.
      b->applyForce(f / dt, r);
      break;
    case NX_SMOOTH_VELOCITY_CHANGE:
      b->applyForce(f * a.mass / dt, r);
      break;
  }
  if (wakeup) b->activate(true);
}

void ApplyTorque(Actor& a, const btVector3& t, NxForceMode mode, bool wakeup) {
  btRigidBody* b = a.body.get();
  if (!b || a.isKinematic()) return;
  NxReal dt = a.scene_.maxTimestep > 0 ? a.scene_.maxTimestep : 1.0f / 60.0f;
  btMatrix3x3 inertiaWorld = b->getInvInertiaTensorWorld();
  bool invertible = inertiaWorld.determinant() != 0;
  // The world inertia tensor does for torques what the mass does for forces: it cancels the
  // division by inertia in the modes that ask for a change of motion.
  btMatrix3x3 I = invertible ? inertiaWorld.inverse() : btMatrix3x3::getIdentity();
  switch (mode) {
    case NX_FORCE:
      b->applyTorque(t);
      break;
    case NX_ACCELERATION:
      b->applyTorque(I * t);
      break;
    case NX_IMPULSE:
      b->applyTorqueImpulse(t);
      break;
    case NX_VELOCITY_CHANGE:
      b->applyTorqueImpulse(I * t);
      break;
    case NX_SMOOTH_IMPULSE:
      b->applyTorque(t / dt);
      break;
    case NX_SMOOTH_VELOCITY_CHANGE:
      b->applyTorque(I * t / dt);
      break;
  }
  if (wakeup) b->activate(true);
}

}  // namespace

void Actor::addForceAtPos(const NxVec3& f, const NxVec3& pos, NxForceMode mode, bool wakeup) {
  Lock l(scene_.lock);
  if (!body || !f.isFinite() || !pos.isFinite()) return;
  // The body's origin is the centre of mass, so this offset is the lever arm and the force also
  // produces the right torque.
  btVector3 rel = ToBt(pos) - body->getWorldTransform().getOrigin();
  Apply(*this, ToBt(f), &rel, mode, wakeup);
}
void Actor::addForceAtLocalPos(const NxVec3& f, const NxVec3& pos, NxForceMode mode, bool wakeup) {
  Lock l(scene_.lock);
  if (!body) return;
  // The local point is converted with the live pose, and addForceAtPos then checks the values. The
  // nested locking relies on the lock being recursive.
  addForceAtPos(f, currentPose() * pos, mode, wakeup);
}
void Actor::addLocalForceAtPos(const NxVec3& f, const NxVec3& pos, NxForceMode mode, bool wakeup) {
  Lock l(scene_.lock);
  if (!body) return;
  addForceAtPos(currentPose().M * f, pos, mode, wakeup);
}
void Actor::addLocalForceAtLocalPos(const NxVec3& f, const NxVec3& pos, NxForceMode mode, bool wakeup) {
  Lock l(scene_.lock);
  if (!body) return;
  NxMat34 p = currentPose();
  addForceAtPos(p.M * f, p * pos, mode, wakeup);
}
void Actor::addForce(const NxVec3& f, NxForceMode mode, bool wakeup) {
  Lock l(scene_.lock);
  if (!body || !f.isFinite()) return;
  // A null offset means the centre of mass, so the force causes no rotation.
  Apply(*this, ToBt(f), nullptr, mode, wakeup);
}
void Actor::addLocalForce(const NxVec3& f, NxForceMode mode, bool wakeup) {
  Lock l(scene_.lock);
  if (!body) return;
  addForce(currentPose().M * f, mode, wakeup);
}
void Actor::addTorque(const NxVec3& t, NxForceMode mode, bool wakeup) {
  Lock l(scene_.lock);
  if (!body || !t.isFinite()) return;
  ApplyTorque(*this, ToBt(t), mode, wakeup);
}
void Actor::addLocalTorque(const NxVec3& t, NxForceMode mode, bool wakeup) {
  Lock l(scene_.lock);
  if (!body) return;
  addTorque(currentPose().M * t, mode, wakeup);
}

NxReal Actor::computeKineticEnergy() const {
  Lock l(scene_.lock);
  if (!body) return 0;
  btVector3 v = body->getLinearVelocity(), w = body->getAngularVelocity();
  NxVec3 L = getAngularMomentum();
  // Half m * v^2 for the movement plus half w * L for the rotation. A mass of 2 moving at 3
  // without spin gives 9.
  return 0.5f * mass * v.length2() + 0.5f * w.dot(ToBt(L));
}
NxVec3 Actor::getPointVelocity(const NxVec3& p) const {
  Lock l(scene_.lock);
  if (!body) return NxVec3();
  // Bullet wants the offset from the centre of mass, in world axes; the result is v + w x r.
  return ToNx(body->getVelocityInLocalPoint(ToBt(p) - body->getWorldTransform().getOrigin()));
}
void Actor::getPointVelocities(const NxVec3* points, NxU32 count, NxVec3* velocities) const {
  Lock l(scene_.lock);
  for (NxU32 i = 0; i < count; ++i)
    velocities[i] =
        body ? ToNx(body->getVelocityInLocalPoint(ToBt(points[i]) - body->getWorldTransform().getOrigin())) : NxVec3();
}
NxVec3 Actor::getLocalPointVelocity(const NxVec3& p) const {
  Lock l(scene_.lock);
  if (!body) return NxVec3();
  return getPointVelocity(currentPose() * p);
}

bool Actor::isGroupSleeping() const { return isSleeping(); }
bool Actor::isSleeping() const {
  Lock l(scene_.lock);
  if (!body || isKinematic()) return false;
  // Just the fully sleeping state counts. A body that Bullet has marked as wanting to sleep is
  // still awake here, and a kinematic body is reported as awake.
  return body->getActivationState() == ISLAND_SLEEPING;
}
NxReal Actor::getSleepLinearVelocity() const { Lock l(scene_.lock); return sleepLinVel; }
void Actor::setSleepLinearVelocity(NxReal t) {
  Lock l(scene_.lock);
  // A negative value selects the SDK default in applyBodyFlags.
  sleepLinVel = t;
  applyBodyFlags();
}
NxReal Actor::getSleepAngularVelocity() const { Lock l(scene_.lock); return sleepAngVel; }
void Actor::setSleepAngularVelocity(NxReal t) {
  Lock l(scene_.lock);
  sleepAngVel = t;
  applyBodyFlags();
}
NxReal Actor::getSleepEnergyThreshold() const { Lock l(scene_.lock); return sleepEnergy; }
void Actor::setSleepEnergyThreshold(NxReal t) { Lock l(scene_.lock); sleepEnergy = t; }
void Actor::wakeUp(NxReal) {
  Lock l(scene_.lock);
  if (body && !isKinematic()) body->activate(true);
}
void Actor::putToSleep() {
  Lock l(scene_.lock);
  if (!body || isKinematic()) return;
  // The velocities are cleared first, so the body does not carry on with its old motion when
  // something wakes it.
  body->setLinearVelocity(btVector3(0, 0, 0));
  body->setAngularVelocity(btVector3(0, 0, 0));
  body->setActivationState(ISLAND_SLEEPING);
}

void Actor::raiseBodyFlag(NxBodyFlag f) {
  Lock l(scene_.lock);
  if (!hasBody || (bodyFlags & f) == NxU32(f)) return;
  bool kinChange = (f & NX_BF_KINEMATIC) != 0;
  bodyFlags |= f;
  // Switching to kinematic changes how Bullet treats the body, so it is taken out and added again.
  // An old target is dropped, or it would move the actor as soon as the flag is up. Other flags
  // need just applyBodyFlags.
  if (kinChange) {
    hasKinematicTarget = false;
    rebuild();
  } else {
    applyBodyFlags();
  }
}
void Actor::clearBodyFlag(NxBodyFlag f) {
  Lock l(scene_.lock);
  if (!hasBody || !(bodyFlags & f)) return;
  bool kinChange = (f & NX_BF_KINEMATIC) && (bodyFlags & NX_BF_KINEMATIC);
  bodyFlags &= ~NxU32(f);
  if (kinChange) {
    hasKinematicTarget = false;
    rebuild();
    // The body may be hanging in the air, so it is woken to let gravity and contacts act on it.
    body->activate(true);
  } else {
    applyBodyFlags();
  }
}
bool Actor::readBodyFlag(NxBodyFlag f) const { Lock l(scene_.lock); return hasBody && (bodyFlags & f) == NxU32(f); }
// Zero is ignored, which keeps the stored count at its last value.
void Actor::setSolverIterationCount(NxU32 n) { Lock l(scene_.lock); if (n >= 1) solverIterations = n; }
NxU32 Actor::getSolverIterationCount() const { Lock l(scene_.lock); return solverIterations; }
NxReal Actor::getContactReportThreshold() const { Lock l(scene_.lock); return contactReportThreshold; }
void Actor::setContactReportThreshold(NxReal t) { Lock l(scene_.lock); contactReportThreshold = t; }
NxU32 Actor::getContactReportFlags() const { Lock l(scene_.lock); return contactReportFlags; }
void Actor::setContactReportFlags(NxU32 f) { Lock l(scene_.lock); contactReportFlags = f; }

bool Actor::saveBodyToDesc(NxBodyDesc& d) {
  Lock l(scene_.lock);
  if (!hasBody) return false;
  d.setToDefault();
  d.mass = mass;
  // Mass, frame and inertia are saved together because the inertia is given along this frame's
  // axes. With a positive mass and an inertia that is not zero, create takes them as they are and
  // derives nothing from the shapes.
  d.massLocalPose = ToNx(massFrame);
  d.massSpaceInertia = inertia;
  d.linearVelocity = getLinearVelocity();
  d.angularVelocity = getAngularVelocity();
  d.linearDamping = linearDamping;
  d.angularDamping = angularDamping;
  d.maxAngularVelocity = maxAngularVelocity;
  d.CCDMotionThreshold = ccdMotionThreshold;
  d.flags = bodyFlags;
  d.sleepLinearVelocity = sleepLinVel;
  d.sleepAngularVelocity = sleepAngVel;
  d.sleepEnergyThreshold = sleepEnergy;
  d.solverIterationCount = solverIterations;
  d.contactReportThreshold = contactReportThreshold;
  // create puts a body to sleep when this is zero, so a sleeping actor made again from the
  // descriptor sleeps too, and one that is awake starts awake.
  d.wakeUpCounter = isSleeping() ? 0 : 0.4f;
  return true;
}

}  // namespace physx_bullet
