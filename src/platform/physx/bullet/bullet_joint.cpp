// Joints on Bullet constraints: fixed, spherical (cone-twist), revolute
// (hinge) and six-degree-of-freedom joints.
#include <BulletDynamics/ConstraintSolver/btFixedConstraint.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <algorithm>

#include "platform/physx/bullet/bullet_world.h"

namespace physx_bullet {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Axis order of a frame: cone-twist and six-dof constraints twist about
// their X axis, hinges turn about Z.
enum class FrameAxis { X, Z };

btMatrix3x3 Basis(NxVec3 axis, NxVec3 normal, FrameAxis order) {
  axis.normalize();
  normal = normal - axis * axis.dot(normal);
  if (normal.normalize() < 1e-6f) {
    normal = std::fabs(axis.x) < 0.9f ? NxVec3(1, 0, 0) : NxVec3(0, 1, 0);
    normal = normal - axis * axis.dot(normal);
    normal.normalize();
  }
  NxVec3 third = axis.cross(normal);
  NxMat33 m;
  if (order == FrameAxis::X) {
    m.setColumn(0, axis);
    m.setColumn(1, normal);
    m.setColumn(2, third);
  } else {
    // Right-handed (normal x (axis x normal) = axis): a mirrored frame has
    // no rotation of its own and the hinge's angle and limits go astray.
    m.setColumn(0, normal);
    m.setColumn(1, axis.cross(normal));
    m.setColumn(2, axis);
  }
  return ToBt(m);
}

// A static or missing actor has no dynamic body, so Bullet's shared fixed body stands in and the
// joint is tied to the world.
btRigidBody& BodyOf(Actor* a) {
  if (a && a->body) return *a->body;
  return btTypedConstraint::getFixedBody();
}

// The joint frame of one side in its body's coordinates (world coordinates
// for the fixed body of a static or missing actor).
btTransform FrameOf(Actor* a, const NxJointDesc& d, int i, FrameAxis order) {
  btTransform local(Basis(d.localAxis[i], d.localNormal[i], order), ToBt(d.localAnchor[i]));
  // Descriptor frames are relative to the actor, not to the mass centre. With an unrotated mass
  // frame at (0,1,0), an anchor at (0,3,0) becomes (0,2,0).
  if (a && a->body) return a->massFrameInverse * local;  // the body sits at the centre of mass
  // The pose is baked in here, so the frame does not follow a static actor that is moved later;
  // the constraint has to be built again.
  if (a) return ToBt(a->currentPose()) * local;
  return local;
}

}  // namespace

// The part of a joint that does not depend on its type, so that the scene can keep all kinds in
// one list. It owns the constraint, while the Bullet world holds a plain pointer to it.
class Joint {
 public:
  virtual ~Joint() = default;
  Scene* scene = nullptr;
  Actor* actors[2] = {nullptr, nullptr};
  std::unique_ptr<btTypedConstraint> constraint;
  NxReal maxForce = NX_MAX_F32, maxTorque = NX_MAX_F32;
  std::string name;
  // NxJoint and Joint are separate bases of the same object, so this call converts between them
  // without knowing the concrete type.
  virtual NxJoint* nx() = 0;
  // Makes the constraint again from the joint's description.
  virtual bool build() = 0;
};

// The constraint must leave the world before delete frees it, or the world would keep a dangling
// pointer. The scene's joint list is not touched here, so callers erase the entry first.
void DestroyJoint(Joint* j) {
  if (j->constraint) j->scene->world->removeConstraint(j->constraint.get());
  delete j;
}

namespace {

template <class Base, class Desc>
class JointImpl : public Base, public Joint {
 public:
  // Only the descriptor is stored. The scene, actors and break limits must be filled in before
  // build(), which reads them.
  explicit JointImpl(const Desc& d) : desc(d) {}
  NxJoint* nx() override { return this; }

  void getActors(NxActor** a1, NxActor** a2) override {
    // Either output pointer may be null if the caller wants just one actor.
    if (a1) *a1 = actors[0];
    if (a2) *a2 = actors[1];
  }
  NxJointType getType() const override { return desc.getType(); }
  NxJointState getState() override {
    Lock l(scene->lock);
    // Bullet disables a constraint whose impulse exceeds the breaking threshold, so a disabled
    // constraint reads as broken, as does a joint that has none.
    return constraint && constraint->isEnabled() ? NX_JS_SIMULATING : NX_JS_BROKEN;
  }
  NxScene& getScene() const override { return *scene; }
  void setGlobalAnchor(const NxVec3& v) override {
    Lock l(scene->lock);
    // The frames are fixed when a constraint is constructed, so a new anchor goes into desc and
    // the constraint is made again from it.
    desc.setGlobalAnchor(v);
    build();
  }
  void setGlobalAxis(const NxVec3& v) override {
    Lock l(scene->lock);
    desc.setGlobalAxis(v);
    build();
  }
  NxVec3 getGlobalAnchor() const override {
    Lock l(scene->lock);
    // Measured from the first actor's current pose. Without a first actor, the local anchor is
    // already in world coordinates.
    return actors[0] ? actors[0]->currentPose() * desc.localAnchor[0] : desc.localAnchor[0];
  }
  NxVec3 getGlobalAxis() const override {
    Lock l(scene->lock);
    // An axis is a direction, so only the rotation part of the pose applies.
    return actors[0] ? actors[0]->currentPose().M * desc.localAxis[0] : desc.localAxis[0];
  }
  void setBreakable(NxReal f, NxReal t) override {
    Lock l(scene->lock);
    // The limits are kept in the joint as well as in the constraint, so that a later build() can
    // apply them again.
    maxForce = f;
    maxTorque = t;
    applyBreak();
  }
  void getBreakable(NxReal& f, NxReal& t) override {
    Lock l(scene->lock);
    f = maxForce;
    t = maxTorque;
  }
  void setName(const char* n) override { Lock l(scene->lock); name = n ? n : ""; }
  // An unnamed joint gives null, not an empty string. The pointer refers to the joint's own buffer
  // and holds only until the name changes or the joint is released.
  const char* getName() const override { Lock l(scene->lock); return name.empty() ? nullptr : name.c_str(); }

  // Builds (or rebuilds) the constraint from desc.
  bool build() override {
    // The old constraint must leave the world before reset() frees it.
    if (constraint) scene->world->removeConstraint(constraint.get());
    constraint.reset(make());
    if (!constraint) return false;
    // A new constraint starts without a break limit, so the stored one is set before it enters the
    // world.
    applyBreak();
    // Bullet's second argument turns collisions between the linked bodies off, hence the negated
    // flag.
    scene->world->addConstraint(constraint.get(), !(desc.jointFlags & NX_JF_COLLISION_ENABLED));
    // Sleeping bodies would not react to the new constraint until something else woke them.
    for (Actor* a : actors)
      if (a && a->body) a->body->activate(true);
    return true;
  }

  void applyBreak() {
    if (!constraint) return;
    // The break limit is a force; Bullet compares the impulse of one step.
    NxReal limit = std::min(maxForce, maxTorque);
    // The smaller of the two limits counts, multiplied by the step length: 600 with a step of 1/60
    // gives a threshold of 10. NX_MAX_F32 means unbreakable and maps to infinity.
    constraint->setBreakingImpulseThreshold(limit >= NX_MAX_F32 ? SIMD_INFINITY : limit * scene->maxTimestep);
  }

  // Returns a newly allocated constraint whose ownership passes to build(). Implementations must
  // not add it to the world themselves.
  virtual btTypedConstraint* make() = 0;

  // The source for every rebuild: a change that should outlast the current constraint has to be
  // written here.
  Desc desc;
};

class FixedJoint : public JointImpl<NxFixedJoint, NxFixedJointDesc> {
 public:
  using JointImpl::JointImpl;
  void saveToDesc(NxFixedJointDesc& d) override { Lock l(scene->lock); d = desc; }
  btTypedConstraint* make() override {
    return new btFixedConstraint(BodyOf(actors[0]), BodyOf(actors[1]), FrameOf(actors[0], desc, 0, FrameAxis::X),
                                 FrameOf(actors[1], desc, 1, FrameAxis::X));
  }
};

class SphericalJoint : public JointImpl<NxSphericalJoint, NxSphericalJointDesc> {
 public:
  using JointImpl::JointImpl;
  void saveToDesc(NxSphericalJointDesc& d) override { Lock l(scene->lock); d = desc; }
  void loadFromDesc(const NxSphericalJointDesc& d) override {
    Lock l(scene->lock);
    desc = d;
    build();
  }
  btTypedConstraint* make() override {
    btTransform fa = FrameOf(actors[0], desc, 0, FrameAxis::X), fb = FrameOf(actors[1], desc, 1, FrameAxis::X);
    bool twist = desc.flags & NX_SJF_TWIST_LIMIT_ENABLED;
    bool swing = desc.flags & NX_SJF_SWING_LIMIT_ENABLED;
    // With no limits, only the anchors need to coincide, so a point-to-point constraint is enough
    // and the frame axes are unused.
    if (!twist && !swing) return new btPoint2PointConstraint(BodyOf(actors[0]), BodyOf(actors[1]), fa.getOrigin(), fb.getOrigin());
    auto* c = new btConeTwistConstraint(BodyOf(actors[0]), BodyOf(actors[1]), fa, fb);
    // The swing limit is kept between 0.01 and a quarter turn. Without the flag, the full quarter
    // turn applies.
    btScalar swingSpan = swing ? btClamped(btScalar(desc.swingLimit.value), btScalar(0.01), btScalar(SIMD_HALF_PI))
                               : btScalar(SIMD_HALF_PI);
    // The cone-twist limit is symmetric, so the larger magnitude is taken: -0.2 to 0.5 allows 0.5
    // either way.
    btScalar twistSpan = twist ? std::max(std::fabs(desc.twistLimit.low.value), std::fabs(desc.twistLimit.high.value))
                               : btScalar(SIMD_PI);
    c->setLimit(swingSpan, swingSpan, twistSpan);
    // The constraint takes one damping value, so the larger damper serves for both, scaled down: 5
    // and 20 give 0.2.
    if (desc.swingSpring.damper > 0 || desc.twistSpring.damper > 0)
      c->setDamping(std::max(desc.swingSpring.damper, desc.twistSpring.damper) * 0.01f);
    return c;
  }
};

class RevoluteJoint : public JointImpl<NxRevoluteJoint, NxRevoluteJointDesc> {
 public:
  using JointImpl::JointImpl;
  void saveToDesc(NxRevoluteJointDesc& d) override { Lock l(scene->lock); d = desc; }
  void loadFromDesc(const NxRevoluteJointDesc& d) override {
    Lock l(scene->lock);
    desc = d;
    build();
  }
  void setMotor(const NxMotorDesc& m) override {
    Lock l(scene->lock);
    // Stored in desc and applied to the live constraint, so no rebuild is needed. Setting a motor
    // also enables it.
    desc.motor = m;
    desc.flags |= NX_RJF_MOTOR_ENABLED;
    applyMotor();
  }
  bool getMotor(NxMotorDesc& m) override {
    Lock l(scene->lock);
    // The motor settings are copied out even when the motor is off; the return value tells whether
    // it is enabled.
    m = desc.motor;
    return (desc.flags & NX_RJF_MOTOR_ENABLED) != 0;
  }
  NxReal getAngle() override {
    Lock l(scene->lock);
    // The cast holds because make() in this class creates nothing but hinges.
    return constraint ? static_cast<btHingeConstraint*>(constraint.get())->getHingeAngle() : 0;
  }
  NxReal getVelocity() override {
    Lock l(scene->lock);
    // getGlobalAxis() takes the scene lock again, which works only because the mutex is recursive.
    NxVec3 axis = getGlobalAxis();
    NxVec3 w0 = actors[0] ? actors[0]->getAngularVelocity() : NxVec3();
    NxVec3 w1 = actors[1] ? actors[1]->getAngularVelocity() : NxVec3();
    // Spin of the second actor relative to the first: 1 and 3 along the axis give 2. A missing
    // actor counts as at rest.
    return (w1 - w0).dot(axis);
  }
  // Needs an existing constraint, so it follows build(). Bullet limits the motor by impulse per
  // step, so the force is multiplied by the step length: 120 at 1/60 gives 2.
  void applyMotor() {
    if (!constraint) return;
    auto* h = static_cast<btHingeConstraint*>(constraint.get());
    if (desc.flags & NX_RJF_MOTOR_ENABLED)
      h->enableAngularMotor(true, desc.motor.velTarget, desc.motor.maxForce * scene->maxTimestep);
    else
      h->enableMotor(false);
  }
  btTypedConstraint* make() override {
    auto* h = new btHingeConstraint(BodyOf(actors[0]), BodyOf(actors[1]), FrameOf(actors[0], desc, 0, FrameAxis::Z),
                                    FrameOf(actors[1], desc, 1, FrameAxis::Z));
    // Without the flag no limit is set, and a Bullet hinge then turns freely.
    if (desc.flags & NX_RJF_LIMIT_ENABLED) h->setLimit(desc.limit.low.value, desc.limit.high.value);
    return h;
  }
};

class D6Joint : public JointImpl<NxD6Joint, NxD6JointDesc> {
 public:
  using JointImpl::JointImpl;
  void saveToDesc(NxD6JointDesc& d) override { Lock l(scene->lock); d = desc; }
  void loadFromDesc(const NxD6JointDesc& d) override {
    Lock l(scene->lock);
    desc = d;
    build();
  }
  btTypedConstraint* make() override {
    auto* c = new btGeneric6DofSpring2Constraint(BodyOf(actors[0]), BodyOf(actors[1]),
                                                 FrameOf(actors[0], desc, 0, FrameAxis::X),
                                                 FrameOf(actors[1], desc, 1, FrameAxis::X), RO_XYZ);
    // Locked: [0, 0]; limited: the limit values; free: lower above upper.
    auto range = [](NxD6JointMotion m, btScalar lo, btScalar hi, btScalar& outLo, btScalar& outHi) {
      if (m == NX_D6JOINT_MOTION_LOCKED) {
        outLo = outHi = 0;
      } else if (m == NX_D6JOINT_MOTION_LIMITED) {
        outLo = lo;
        outHi = hi;
      } else {
        outLo = 1;
        outHi = -1;
      }
    };
    // One value serves all three linear axes, mirrored about zero: 0.5 allows -0.5 to 0.5 on each
    // limited axis.
    btScalar lin = desc.linearLimit.value;
    btVector3 llo, lhi;
    range(desc.xMotion, -lin, lin, llo[0], lhi[0]);
    range(desc.yMotion, -lin, lin, llo[1], lhi[1]);
    range(desc.zMotion, -lin, lin, llo[2], lhi[2]);
    c->setLinearLowerLimit(llo);
    c->setLinearUpperLimit(lhi);
    btVector3 alo, ahi;
    // Twist has separate low and high values, so its range may be lopsided, unlike the mirrored
    // swing ranges below.
    range(desc.twistMotion, desc.twistLimit.low.value, desc.twistLimit.high.value, alo[0], ahi[0]);
    // Swing limits are capped just short of a quarter turn, at about 89.1 degrees.
    btScalar s1 = std::min(btScalar(desc.swing1Limit.value), btScalar(SIMD_HALF_PI * 0.99f));
    btScalar s2 = std::min(btScalar(desc.swing2Limit.value), btScalar(SIMD_HALF_PI * 0.99f));
    range(desc.swing1Motion, -s1, s1, alo[1], ahi[1]);
    range(desc.swing2Motion, -s2, s2, alo[2], ahi[2]);
    // The middle axis of the XYZ order cannot pass +-90 degrees.
    if (alo[1] > ahi[1]) {
      // A free swing1 arrives here as 1 above -1 and gets the widest range the axis can take
      // instead.
      alo[1] = -SIMD_HALF_PI * 0.99f;
      ahi[1] = SIMD_HALF_PI * 0.99f;
    }
    c->setAngularLowerLimit(alo);
    c->setAngularUpperLimit(ahi);
    // Soft limits: a limit spring becomes a bounce-free spring on the axis.
    const NxJointLimitSoftDesc* soft[3] = {&desc.twistLimit.low, &desc.swing1Limit, &desc.swing2Limit};
    for (int i = 0; i < 3; ++i)
      if (soft[i]->spring > 0 && alo[i] <= ahi[i]) {
        // The constraint numbers its linear axes 0 to 2 and its angular ones 3 to 5, in the same
        // order as soft.
        c->setStiffness(3 + i, soft[i]->spring);
        c->setDamping(3 + i, soft[i]->damping);
      }
    return c;
  }
};

}  // namespace

NxJoint* Scene::createJoint(const NxJointDesc& d) {
  Lock l(lock);
  if (!d.isValid()) {
    ReportError(NXE_INVALID_PARAMETER, "createJoint: invalid joint descriptor");
    return nullptr;
  }
  // A null actor is allowed and stands for the world; any other must be in this scene's list.
  for (NxActor* a : d.actor)
    if (a && std::find(actors.begin(), actors.end(), static_cast<Actor*>(a)) == actors.end()) {
      ReportError(NXE_INVALID_PARAMETER, "createJoint: actor of another scene");
      return nullptr;
    }
  Joint* j = nullptr;
  // The descriptor's reported type picks the concrete class, so each downcast relies on getType()
  // matching the real descriptor.
  switch (d.getType()) {
    case NX_JOINT_FIXED: j = new FixedJoint(static_cast<const NxFixedJointDesc&>(d)); break;
    case NX_JOINT_SPHERICAL: j = new SphericalJoint(static_cast<const NxSphericalJointDesc&>(d)); break;
    case NX_JOINT_REVOLUTE: j = new RevoluteJoint(static_cast<const NxRevoluteJointDesc&>(d)); break;
    case NX_JOINT_D6: j = new D6Joint(static_cast<const NxD6JointDesc&>(d)); break;
    default:
      ReportError(NXE_INVALID_PARAMETER, "createJoint: joint type not supported");
      return nullptr;
  }
  // These fields must be set before build(), which uses the scene's world and step length, the
  // actors' frames and the break limits.
  j->scene = this;
  j->actors[0] = static_cast<Actor*>(d.actor[0]);
  j->actors[1] = static_cast<Actor*>(d.actor[1]);
  j->nx()->userData = d.userData;
  if (d.name) j->name = d.name;
  j->maxForce = d.maxForce;
  j->maxTorque = d.maxTorque;
  bool ok = false;
  switch (d.getType()) {
    case NX_JOINT_FIXED: ok = static_cast<FixedJoint*>(j)->build(); break;
    case NX_JOINT_SPHERICAL: ok = static_cast<SphericalJoint*>(j)->build(); break;
    case NX_JOINT_REVOLUTE: ok = static_cast<RevoluteJoint*>(j)->build(); if (ok) static_cast<RevoluteJoint*>(j)->applyMotor(); break;
    // Only D6 can reach this default, since the first switch has already returned for unsupported
    // types.
    default: ok = static_cast<D6Joint*>(j)->build(); break;
  }
  if (!ok) {
    // A failed build leaves no constraint in the world, so plain delete is enough and
    // DestroyJoint() is not needed.
    delete j;
    return nullptr;
  }
  joints.push_back(j);
  return j->nx();
}

namespace {
// A cast across two unrelated bases, which needs dynamic_cast; it gives null if the object is not
// one of this backend's joints.
Joint* JointOf(NxJoint& nx) { return dynamic_cast<Joint*>(&nx); }
}  // namespace

void Scene::releaseJoint(NxJoint& nx) {
  Lock l(lock);
  Joint* j = JointOf(nx);
  auto it = std::find(joints.begin(), joints.end(), j);
  // A joint that is not in this scene's list is ignored.
  if (!j || it == joints.end()) return;
  size_t index = size_t(it - joints.begin());
  joints.erase(it);
  // Keeps a running iteration in place. With A, B, C and the iterator at 2, releasing A moves C to
  // index 1, and the iterator follows, so C is not skipped.
  if (jointIterator > index) --jointIterator;
  DestroyJoint(j);
}

// Takes no lock itself, unlike releaseJoint(). The index advances only when nothing was erased,
// because erasing moves the next joint into the current slot.
void Scene::releaseJointsOf(Actor* a) {
  for (size_t i = 0; i < joints.size();) {
    Joint* j = joints[i];
    if (j->actors[0] == a || j->actors[1] == a) {
      joints.erase(joints.begin() + i);
      if (jointIterator > i) --jointIterator;
      DestroyJoint(j);
    } else {
      ++i;
    }
  }
}

void Scene::rebuildJointsOf(Actor* a) {
  // Refreshes the frames baked into the constraints of this actor. Broken joints are passed over,
  // because build() makes a new, enabled constraint and would bring them back.
  for (Joint* j : joints)
    if ((j->actors[0] == a || j->actors[1] == a) && j->constraint && j->constraint->isEnabled()) j->build();
}

NxU32 Scene::getNbJoints() const { Lock l(lock); return NxU32(joints.size()); }
void Scene::resetJointIterator() { Lock l(lock); jointIterator = 0; }
NxJoint* Scene::getNextJoint() {
  Lock l(lock);
  // The position belongs to the scene, so all callers share one iteration. At the end it gives
  // null until resetJointIterator() is called or more joints are added.
  if (jointIterator >= joints.size()) return nullptr;
  return joints[jointIterator++]->nx();
}

}  // namespace physx_bullet
