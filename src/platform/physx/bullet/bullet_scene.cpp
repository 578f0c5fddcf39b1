// Scenes: the Bullet world, collision filtering, stepping, reports and
// scene queries.
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include <algorithm>
#include <vector>
#include <cmath>

#include "platform/physx/bullet/bullet_world.h"

namespace physx_bullet {

// The scene's destructor runs this on its joints first, while the actors and the world still
// exist.
void DestroyJoint(Joint* j);

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Gives the ObjectRef stored in the object's user pointer. A null object and an object that
// carries no ref both come out as null, so callers test only the result.
ObjectRef* RefOf(const btCollisionObject* o) { return o ? static_cast<ObjectRef*>(o->getUserPointer()) : nullptr; }

// Whether an actor moves in the simulation now (static actors never do).
bool Awake(const Actor* a) { return a->body && a->body->isActive(); }

// The pair filter of the broadphase: the layer's collision rules.
class Filter : public btOverlapFilterCallback {
 public:
  explicit Filter(const Scene& s) : scene_(s) {}
  // Bullet asks this when two bounds begin to overlap, and a refused pair gets no contacts. If
  // either object carries no ref there are no rules to apply and the pair is let through.
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    ObjectRef* r0 = RefOf(static_cast<btCollisionObject*>(p0->m_clientObject));
    ObjectRef* r1 = RefOf(static_cast<btCollisionObject*>(p1->m_clientObject));
    if (!r0 || !r1) return true;
    return scene_.objectsCollide(r0, r1);
  }

 private:
  const Scene& scene_;
};

// Children of compound bodies are filtered shape by shape.
bool ChildPairCallback(const btCollisionShape* a, const btCollisionShape* b) {
  // Bullet calls this for pairs of child shapes inside compounds, after the broadphase has let the
  // two objects through. objectsCollide passes a body as soon as one of its shapes may collide, so
  // without this test the other children would collide as well.
  const ShapeCore* s0 = static_cast<const ShapeCore*>(a->getUserPointer());
  const ShapeCore* s1 = static_cast<const ShapeCore*>(b->getUserPointer());
  if (!s0 || !s1) return true;
  return s0->actor->scene_.shapesCollide(s0, s1);
}

// The shape a contact or hit on an object belongs to: the object's own
// shape, or the child of the actor's body.
ShapeCore* ShapeFor(const ObjectRef* r, int index) {
  // For an object with a shape of its own the index is ignored, since there it may be a triangle
  // number. Only for an actor's body does the index name a child.
  if (!r) return nullptr;
  if (r->shape) return r->shape;
  return r->actor->shapeOfBodyChild(index);
}

// For 0.2 and 0.8 the modes give 0.2 (min), 0.16 (multiply) and 0.8 (max); the default case covers
// the average, here 0.5.
NxReal Combine(NxReal a, NxReal b, NxCombineMode m) {
  switch (m) {
    case NX_CM_MIN: return std::min(a, b);
    case NX_CM_MULTIPLY: return a * b;
    case NX_CM_MAX: return std::max(a, b);
    default: return 0.5f * (a + b);
  }
}

// A triangle's own material counts only when the shape is a mesh and the index lies within its
// material list. With -1, or a mesh without such a list, the shape's single material is used.
NxMaterialIndex MaterialAt(const ShapeCore* s, int triangle) {
  if (s->type == NX_SHAPE_MESH && s->triMesh && triangle >= 0 && size_t(triangle) < s->triMesh->materials.size())
    return s->triMesh->materials[triangle];
  return s->material;
}

// Friction and restitution of a new contact from the two shapes'
// materials (per triangle for meshes); the higher combine mode wins.
bool ContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0, int index0,
                  const btCollisionObjectWrapper* w1, int part1, int index1) {
  // Bullet calls this only for pairs in which an object has the custom material callback flag set.
  // An object without a ref leaves the point with the values Bullet gave it.
  ObjectRef* r0 = RefOf(w0->getCollisionObject());
  ObjectRef* r1 = RefOf(w1->getCollisionObject());
  if (!r0 || !r1) return false;
  // Contacts on the inner edges of a triangle mesh take the face normal. The
  // mesh's side of a contact is the one triangle touched, not the mesh.
  if (w0->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE)
    btAdjustInternalEdgeContacts(cp, w0, w1, part0, index0);
  else if (w1->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE)
    btAdjustInternalEdgeContacts(cp, w1, w0, part1, index1);
  // Inside a compound the wrapper holds the child shape, whose user pointer names the ShapeCore
  // directly. For a mesh the wrapper holds a passing triangle shape without that pointer, so the
  // lookup below goes through the object's ref instead.
  const ShapeCore* s0 = static_cast<const ShapeCore*>(w0->getCollisionShape()->getUserPointer());
  const ShapeCore* s1 = static_cast<const ShapeCore*>(w1->getCollisionShape()->getUserPointer());
  if (!s0) s0 = ShapeFor(r0, index0);
  if (!s1) s1 = ShapeFor(r1, index1);
  if (!s0 || !s1) return false;
  const Scene& scene = r0->actor->scene_;
  // The index is a triangle number only on a mesh's side. On other shapes it may be a child index,
  // so -1 is passed to make MaterialAt take the shape's own material.
  const Material& m0 = scene.materialOf(MaterialAt(s0, s0->type == NX_SHAPE_MESH ? index0 : -1));
  const Material& m1 = scene.materialOf(MaterialAt(s1, s1->type == NX_SHAPE_MESH ? index1 : -1));
  NxCombineMode fm = std::max(m0.desc.frictionCombineMode, m1.desc.frictionCombineMode);
  NxCombineMode rm = std::max(m0.desc.restitutionCombineMode, m1.desc.restitutionCombineMode);
  // Bullet has one friction value per contact, and the dynamic friction of the materials fills it;
  // their static friction plays no part here. If one material of 0.5 multiplies and the other of
  // 0.8 averages, multiply wins and the contact gets 0.4.
  cp.m_combinedFriction = Combine(m0.desc.dynamicFriction, m1.desc.dynamicFriction, fm);
  cp.m_combinedRestitution = Combine(m0.desc.restitution, m1.desc.restitution, rm);
  return true;
}

// Bullet keeps these callbacks as process-wide globals, so one installation serves all scenes and
// they find the scene through the objects they are given. The flag is a plain bool, so the caller
// must hold gCallbackLock.
void InstallGlobalCallbacks() {
  static bool done = false;
  if (done) return;
  done = true;
  gCompoundChildShapePairCallback = &ChildPairCallback;
  gCompoundCompoundChildShapePairCallback = &ChildPairCallback;
  gContactAddedCallback = &ContactAdded;
}

std::mutex gCallbackLock;

// The solver hands contacts of actors that ask for it to the scene's
// contact-modify callback and applies the impulse bounds it sets.
class Solver : public btSequentialImpulseConstraintSolver {
 public:
  // The base class has already chosen its row solver when lowerOnly_ is set, so this keeps the
  // solver's normal routine for convertContacts to put back.
  explicit Solver(Scene& s) : scene_(s), lowerOnly_(m_resolveSingleConstraintRowLowerLimit) {}

 protected:
  void convertContacts(btPersistentManifold** manifolds, int count, const btContactSolverInfo& info) override {
    // The keys are addresses of contact points inside Bullet's manifolds. They hold only for this
    // one call, so bounds left from an earlier call must not remain.
    bounds_.clear();
    // The callback runs before the base class builds its rows because the rows are computed from
    // the friction and restitution that modify may change. The impulse bounds have to wait until
    // afterwards, when there are rows to write them to.
    if (NxUserContactModify* cb = scene_.contactModify) {
      for (int i = 0; i < count; ++i) modify(cb, manifolds[i]);
    }
    btSequentialImpulseConstraintSolver::convertContacts(manifolds, count, info);
    // Without bounds the cheaper routine goes back in. Otherwise a single bounded contact in an
    // earlier call would leave the generic one in use from then on.
    if (bounds_.empty()) {
      m_resolveSingleConstraintRowLowerLimit = lowerOnly_;
      return;
    }
    for (int i = 0; i < m_tmpSolverContactConstraintPool.size(); ++i) {
      btSolverConstraint& c = m_tmpSolverContactConstraintPool[i];
      // Each contact row remembers the point it was made from, which is the key modify stored.
      // Contacts without an entry keep the limits Bullet set.
      auto it = bounds_.find(c.m_originalContactPoint);
      if (it == bounds_.end()) continue;
      c.m_lowerLimit = it->second.first;
      c.m_upperLimit = it->second.second;
    }
    // Contact rows normally clamp only at zero; the generic row solver
    // honours the upper bounds set above.
    m_resolveSingleConstraintRowLowerLimit = m_resolveSingleConstraintRowGeneric;
  }

 private:
  void modify(NxUserContactModify* cb, btPersistentManifold* m) {
    ObjectRef* r0 = RefOf(m->getBody0());
    ObjectRef* r1 = RefOf(m->getBody1());
    if (!r0 || !r1) return;
    Actor* a0 = r0->actor;
    Actor* a1 = r1->actor;
    // A contact is offered to the callback if either actor asks for it or the pair's flags do.
    // pairModifyAsked spares the map lookups as long as no pair flags have asked for modification.
    bool wanted = (a0->actorFlags & NX_AF_CONTACT_MODIFICATION) || (a1->actorFlags & NX_AF_CONTACT_MODIFICATION) ||
                  (scene_.pairModifyAsked && (scene_.pairFlags(a0, a1) & NX_NOTIFY_CONTACT_MODIFICATION));
    if (!wanted) return;
    for (int p = 0; p < m->getNumContacts(); ++p) {
      btManifoldPoint& cp = m->getContactPoint(p);
      ShapeCore* s0 = ShapeFor(r0, cp.m_index0);
      ShapeCore* s1 = ShapeFor(r1, cp.m_index1);
      NxContactCallbackData d;
      d.error = ToNx(cp.m_normalWorldOnB * cp.getDistance());
      d.localpos0 = ToNx(cp.m_localPointA);
      d.localpos1 = ToNx(cp.m_localPointB);
      // Bullet has already merged the two materials, so all four frictions start from the same
      // combined value. Only the two dynamic ones are read back below.
      d.staticFriction0 = d.staticFriction1 = d.dynamicFriction0 = d.dynamicFriction1 = cp.m_combinedFriction;
      d.restitution = cp.m_combinedRestitution;
      NxU32 flags = 0;
      bool keep = cb->onContactConstraint(flags, s0 ? s0->nx : nullptr, s1 ? s1->nx : nullptr, NxU32(cp.m_index0),
                                          NxU32(cp.m_index1), d);
      // Bullet takes one friction per contact, so the two sides are averaged. With a combined 0.4
      // and a callback that sets side 0 to 0.8 and leaves side 1, the contact gets 0.6.
      if (flags & (NX_CCC_DYNAMICFRICTION0 | NX_CCC_DYNAMICFRICTION1))
        cp.m_combinedFriction = 0.5f * (d.dynamicFriction0 + d.dynamicFriction1);
      if (flags & NX_CCC_RESTITUTION) cp.m_combinedRestitution = d.restitution;
      // A refused contact stays in the manifold but its impulse is held at zero, so it pushes
      // nothing. Bullet limits friction by the normal impulse, so the friction goes with it.
      if (!keep) {
        bounds_[&cp] = {0, 0};
      } else if (flags & (NX_CCC_MININPULSE | NX_CCC_MAXIMPULSE)) {
        // A bound the callback did not flag falls back to zero below and to a practically
        // unlimited value above.
        btScalar lo = (flags & NX_CCC_MININPULSE) ? d.minImpulse : 0;
        btScalar hi = (flags & NX_CCC_MAXIMPULSE) ? d.maxImpulse : btScalar(1e10);
        // Crossed bounds are settled in favour of the minimum: 5 and 2 become 5 and 5. The row
        // solver needs a lower limit that is not above the upper one.
        if (hi < lo) hi = lo;
        bounds_[&cp] = {lo, hi};
      }
    }
  }

  Scene& scene_;
  btSingleConstraintRowSolver lowerOnly_;
  std::unordered_map<const void*, std::pair<btScalar, btScalar>> bounds_;
};

// With 6 and 3 the first three cases give 2, 7 and 5; the three after them are the bitwise
// inverses of these. An operation not listed acts as AND.
NxU32 MaskOp(NxU32 a, NxU32 b, NxFilterOp op) {
  switch (op) {
    case NX_FILTEROP_AND: return a & b;
    case NX_FILTEROP_OR: return a | b;
    case NX_FILTEROP_XOR: return a ^ b;
    case NX_FILTEROP_NAND: return ~(a & b);
    case NX_FILTEROP_NOR: return ~(a | b);
    case NX_FILTEROP_NXOR: return ~(a ^ b);
    default: return a & b;
  }
}

NxGroupsMask MaskOp(const NxGroupsMask& a, const NxGroupsMask& b, NxFilterOp op) {
  NxGroupsMask r;
  // The low two words of one mask are tested against the high two of the other, and the other way
  // round. Swapping a and b only swaps the halves of the result, so whether it is zero does not
  // depend on their order.
  if (op == NX_FILTEROP_SWAP_AND) {
    r.bits0 = a.bits0 & b.bits2;
    r.bits1 = a.bits1 & b.bits3;
    r.bits2 = a.bits2 & b.bits0;
    r.bits3 = a.bits3 & b.bits1;
    return r;
  }
  r.bits0 = MaskOp(a.bits0, b.bits0, op);
  r.bits1 = MaskOp(a.bits1, b.bits1, op);
  r.bits2 = MaskOp(a.bits2, b.bits2, op);
  r.bits3 = MaskOp(a.bits3, b.bits3, op);
  return r;
}

constexpr NxU32 kReportBits = NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_END_TOUCH | NX_NOTIFY_ON_TOUCH;

// The stream a report without points hands out.
const NxContactStreamData kNoContacts;

// Empties a stream for refilling; answers whether its first shape pair
// (with its first patch, emptied) was kept as a spare.
bool ResetStream(NxContactStreamData& s) {
  // Trimming down to the first pair and its first patch, instead of clearing the whole stream,
  // keeps their buffers for the next step. The kept pair still holds old shapes and flags until
  // NewStreamPair and its caller write them.
  if (s.pairs.empty()) return false;
  if (s.pairs.size() > 1) s.pairs.erase(s.pairs.begin() + 1, s.pairs.end());
  NxContactStreamPair& first = s.pairs[0];
  if (first.patches.size() > 1) first.patches.erase(first.patches.begin() + 1, first.patches.end());
  if (!first.patches.empty()) first.patches[0].points.clear();
  return true;
}

// A new shape pair of the pair's stream: the spare one while there is one.
NxContactStreamPair& NewStreamPair(PairContacts& pc) {
  // The spare pair is handed out once, and later calls append. An append can move the pairs in
  // memory, so a reference from an earlier call must not be used after the next one.
  if (pc.spare) {
    pc.spare = false;
    NxContactStreamPair& sp = pc.stream.pairs[0];
    sp.deleted[0] = sp.deleted[1] = false;
    sp.flags = 0;
    return sp;
  }
  pc.stream.pairs.emplace_back();
  return pc.stream.pairs.back();
}

// A new patch of a shape pair: the spare one (no points yet) if it has one.
NxContactStreamPatch& NewPatch(NxContactStreamPair& sp) {
  // A lone patch without points is the one ResetStream left. The caller must add a point before
  // asking again, or it gets the same patch back.
  if (sp.patches.size() == 1 && sp.patches[0].points.empty()) return sp.patches[0];
  sp.patches.emplace_back();
  return sp.patches.back();
}

// The mask stands in for a modulo, which works only while the number of slots is a power of two.
// The table starts at 64 and doubles, and that must stay so.
size_t SlotOf(const PtrPair& key, size_t mask) { return PtrPairHash()(key) & mask; }

}  // namespace

// Finds the pair's entry or makes a fresh one, by linear probing over slots that hold entry
// numbers, with -1 for empty. The table stays at most half full: 64 slots take 32 entries, and the
// next call gives 66 > 64 and doubles it. Entries sit behind unique_ptr, so a reference to one
// survives growth.
PairContacts& PairTable::at(const PtrPair& key) {
  if (slots_.empty() || (used_ + 1) * 2 > slots_.size()) rehash(std::max<size_t>(64, slots_.size() * 2));
  const size_t mask = slots_.size() - 1;
  size_t i = SlotOf(key, mask);
  for (; slots_[i] >= 0; i = (i + 1) & mask)
    if (keys_[size_t(slots_[i])] == key) return *entries_[size_t(slots_[i])];
  // Entries past used_ are left from before a clear and are taken up again with their buffers. New
  // ones are allocated only when those run out.
  if (used_ == entries_.size()) {
    entries_.push_back(std::make_unique<PairContacts>());
    keys_.emplace_back();
  }
  slots_[i] = int32_t(used_);
  keys_[used_] = key;
  PairContacts& pc = *entries_[used_++];
  // A null a tells gatherTouches that the entry is new and still needs its actors, flags and step
  // numbers.
  pc.a = pc.b = nullptr;
  pc.flags = 0;
  pc.spare = ResetStream(pc.stream);
  pc.normalForce = pc.frictionForce = NxVec3();
  pc.touched = false;
  pc.steps = pc.lastStep = 0;
  return pc;
}

PairContacts* PairTable::find(const PtrPair& key) {
  // With no entries the slot list may itself be empty, and its size minus one would wrap round.
  // Past this test the search must end, because a table at most half full has an empty slot to
  // stop at.
  if (used_ == 0) return nullptr;
  const size_t mask = slots_.size() - 1;
  for (size_t i = SlotOf(key, mask); slots_[i] >= 0; i = (i + 1) & mask)
    if (keys_[size_t(slots_[i])] == key) return entries_[size_t(slots_[i])].get();
  return nullptr;
}

// Only the slots and the count are reset. The entries keep their contents and buffers until at()
// hands them out again and resets them there.
void PairTable::clear() {
  if (used_ == 0) return;
  std::fill(slots_.begin(), slots_.end(), -1);
  used_ = 0;
}

void PairTable::rehash(size_t count) {
  slots_.assign(count, -1);
  const size_t mask = count - 1;
  // Keys already in the table are known to differ, so a free slot is enough and no comparison is
  // needed. Entry numbers do not change, which keeps the order that entry(i) walks through.
  for (size_t e = 0; e < used_; ++e) {
    size_t i = SlotOf(keys_[e], mask);
    while (slots_[i] >= 0) i = (i + 1) & mask;
    slots_[i] = int32_t(e);
  }
}

// Slots are reused from earlier deliveries together with their stream's buffers, which
// queueReports trades for those of a pair's entry.
QueuedContact& ContactQueue::add() {
  if (used_ == slots_.size()) slots_.emplace_back();
  QueuedContact& q = slots_[used_++];
  q.actors[0] = q.actors[1] = nullptr;
  q.deleted[0] = q.deleted[1] = false;
  q.events = 0;
  q.hasStream = false;
  q.normalForce = q.frictionForce = NxVec3();
  return q;
}

// ------------------------------------------------------------------ create

Scene::Scene(Sdk& sdk) : sdk_(sdk) {
  // All groups collide with each other until setGroupCollisionFlag turns a pair off.
  for (auto& row : groupCollide)
    for (bool& b : row) b = true;
}

Scene::~Scene() {
  Lock l(lock);
  for (Joint* j : joints) DestroyJoint(j);
  joints.clear();
  // Marking the actor released before deleting it matches what releaseActor does. Actors go before
  // the world, since their bodies and objects belong to it.
  for (Actor* a : actors) {
    a->released = true;
    delete a;
  }
  actors.clear();
  for (Actor* a : deferredDelete) delete a;
  deferredDelete.clear();
  // The world goes first because its destructor still uses the broadphase and the dispatcher. The
  // filter outlives the broadphase that points to it, and the configuration goes last because the
  // dispatcher takes its memory pools from it.
  world.reset();
  solver.reset();
  broadphase.reset();
  filter.reset();
  dispatcher.reset();
  config.reset();
}

bool Scene::create(const NxSceneDesc& desc) {
  {
    // Two scenes may be created on different threads at once, and a scene's own lock would not
    // keep them apart here.
    std::lock_guard<std::mutex> g(gCallbackLock);
    InstallGlobalCallbacks();
  }
  if (desc.name) name = desc.name;
  gravity = desc.gravity;
  userData = desc.userData;
  userNotify = desc.userNotify;
  contactReport = desc.userContactReport;
  triggerReport = desc.userTriggerReport;
  contactModify = desc.userContactModify;
  maxTimestep = desc.maxTimestep;
  maxIter = desc.maxIter;
  method = desc.timeStepMethod == NX_TIMESTEP_VARIABLE ? NX_TIMESTEP_VARIABLE : NX_TIMESTEP_FIXED;
  config = std::make_unique<btDefaultCollisionConfiguration>();
  // Several contact points from the first touch, so a flat landing does not
  // start on one corner and spin the body.
  config->setConvexConvexMultipointIterations(3, 3);
  config->setPlaneConvexMultipointIterations(3, 3);
  dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
  broadphase = std::make_unique<btDbvtBroadphase>();
  filter = std::make_unique<Filter>(*this);
  solver = std::make_unique<Solver>(*this);
  world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
  // The filter must be in place before objects are added, because Bullet asks it at the moment a
  // pair is formed.
  world->getPairCache()->setOverlapFilterCallback(filter.get());
  world->setGravity(ToBt(gravity));
  // The default material, index 0.
  materials.push_back(std::make_unique<Material>(*this, 0));
  materials[0]->desc.staticFriction = 0.5f;
  materials[0]->desc.dynamicFriction = 0.5f;
  return true;
}

NxPhysicsSDK& Scene::getPhysicsSDK() { return sdk_; }
// An unnamed scene answers null. The pointer leads into the scene's own string, so it must not be
// kept across a setName.
const char* Scene::getName() const { Lock l(lock); return name.empty() ? nullptr : name.c_str(); }
void Scene::setName(const char* n) { Lock l(lock); name = n ? n : ""; }
void Scene::setGravity(const NxVec3& g) {
  Lock l(lock);
  if (!g.isFinite()) return;
  gravity = g;
  // Bullet's world copies its new gravity into the bodies as well. The actors' own flags are
  // therefore applied again afterwards, so that a body with its own gravity setting gets it back.
  world->setGravity(ToBt(g));
  for (Actor* a : actors)
    if (a->body) a->applyBodyFlags();
}
void Scene::getGravity(NxVec3& g) { Lock l(lock); g = gravity; }

// ------------------------------------------------------------------ actors

NxActor* Scene::createActor(const NxActorDesc& desc) {
  if (!desc.isValid()) {
    ReportError(NXE_INVALID_PARAMETER, "createActor: invalid actor descriptor");
    return nullptr;
  }
  Lock l(lock);
  Actor* a = new Actor(*this);
  a->create(desc);
  actors.push_back(a);
  return a;
}

void Scene::releaseActor(NxActor& nx) {
  Lock l(lock);
  // Looking the actor up first makes an unknown or already released actor a no-op, because only
  // the pointer is compared before it is known to be in the list.
  auto it = std::find(actors.begin(), actors.end(), static_cast<Actor*>(&nx));
  if (it == actors.end()) return;
  Actor* a = *it;
  actors.erase(it);
  // Joints, touch records and shapes are dropped while the actor is still whole, since these steps
  // read its shapes and pair flags. Only then does it leave the world.
  releaseJointsOf(a);
  forgetActor(a);
  for (auto& s : a->shapes) forgetShape(s.get());
  a->released = true;
  a->removeFromWorld();
  // During fetchResults a callback may release the very actor it was called about, and queued
  // reports may still point to it. It is then kept until the delivery has ended.
  if (delivering)
    deferredDelete.push_back(a);
  else
    delete a;
}

void Scene::forgetActor(Actor* a) {
  // Pairs it touched end now; the report names it as deleted.
  for (auto it = touching.begin(); it != touching.end();) {
    Actor* x = it->second.first;
    Actor* y = it->second.second;
    if (x != a && y != a) {
      ++it;
      continue;
    }
    if (contactReport && (pairFlags(x, y) & NX_NOTIFY_ON_END_TOUCH)) {
      QueuedContact& q = contactQueue.add();
      q.actors[0] = x;
      q.actors[1] = y;
      q.deleted[0] = x == a;
      q.deleted[1] = y == a;
      q.events = NX_NOTIFY_ON_END_TOUCH;
    }
    it = touching.erase(it);
  }
  for (QueuedContact& q : contactQueue)
    for (int i = 0; i < 2; ++i)
      if (q.actors[i] == a) q.deleted[i] = true;
  // The actor's pair flags are erased last, because the loop over the touching pairs above still
  // reads them through pairFlags.
  for (auto it = actorPairFlags.begin(); it != actorPairFlags.end();)
    it = (it->first.first == a || it->first.second == a) ? actorPairFlags.erase(it) : std::next(it);
}

// Clears the shape out of what outlives it. Its trigger pairs vanish without a leave event, queued
// trigger events are blanked so that fetchResults passes over them, and queued contacts keep their
// points but mark the shape as deleted.
void Scene::forgetShape(ShapeCore* s) {
  for (auto it = inTrigger.begin(); it != inTrigger.end();)
    it = (it->second.first == s || it->second.second == s) ? inTrigger.erase(it) : std::next(it);
  for (QueuedTrigger& q : triggerQueue)
    if (q.trigger == s || q.other == s) q.trigger = q.other = nullptr;
  for (QueuedContact& q : contactQueue)
    if (q.hasStream)
      for (auto& pair : q.stream.pairs)
        for (int i = 0; i < 2; ++i)
        if (pair.shapes[i] == s->nx) {
          pair.shapes[i] = nullptr;
          pair.deleted[i] = true;
        }
}

NxU32 Scene::getNbActors() const { Lock l(lock); return NxU32(actors.size()); }
NxActor** Scene::getActors() { Lock l(lock); return reinterpret_cast<NxActor**>(actors.data()); }
NxU32 Scene::getNbStaticShapes() const {
  Lock l(lock);
  NxU32 n = 0;
  for (Actor* a : actors)
    if (!a->hasBody) n += NxU32(a->shapes.size());
  return n;
}
NxU32 Scene::getNbDynamicShapes() const {
  Lock l(lock);
  NxU32 n = 0;
  for (Actor* a : actors)
    if (a->hasBody) n += NxU32(a->shapes.size());
  return n;
}

// --------------------------------------------------------------- materials

NxMaterial* Scene::createMaterial(const NxMaterialDesc& desc) {
  if (!desc.isValid()) {
    ReportError(NXE_INVALID_PARAMETER, "createMaterial: invalid material descriptor");
    return nullptr;
  }
  Lock l(lock);
  // The search starts after the default material and takes the lowest empty slot. With 0, 1 and 3
  // in use and 2 released, the new material gets index 2.
  size_t i = 1;
  while (i < materials.size() && materials[i]) ++i;
  // The highest index handed out is 0xFFFE; a scene whose slots up to there are in use answers
  // null.
  if (i >= 0xFFFF) return nullptr;
  if (i == materials.size()) materials.emplace_back();
  materials[i] = std::make_unique<Material>(*this, NxMaterialIndex(i));
  materials[i]->desc = desc;
  return materials[i].get();
}

void Scene::releaseMaterial(NxMaterial& m) {
  Lock l(lock);
  NxMaterialIndex i = m.getMaterialIndex();
  // The slot is emptied but not removed, so the other materials keep their indices. Shapes that
  // still name this one get the default material from materialOf until createMaterial fills the
  // slot again.
  if (i == 0 || i >= materials.size() || materials[i].get() != &m) return;
  materials[i].reset();
}

NxU32 Scene::getNbMaterials() const {
  Lock l(lock);
  NxU32 n = 0;
  for (auto& m : materials)
    if (m) ++n;
  return n;
}

NxMaterialIndex Scene::getHighestMaterialIndex() const { Lock l(lock); return NxMaterialIndex(materials.size() - 1); }

NxMaterial* Scene::getMaterialFromIndex(NxMaterialIndex i) {
  Lock l(lock);
  // An unknown or released index yields the default material rather than null.
  if (i < materials.size() && materials[i]) return materials[i].get();
  return materials[0].get();
}

const Material& Scene::materialOf(NxMaterialIndex i) const {
  if (i < materials.size() && materials[i]) return *materials[i];
  return *materials[0];
}

void Material::loadFromDesc(const NxMaterialDesc& d) {
  if (!d.isValid()) return;
  Lock l(scene_.lock);
  desc = d;
}
void Material::saveToDesc(NxMaterialDesc& d) const { Lock l(scene_.lock); d = desc; }
NxScene& Material::getScene() const { return scene_; }
// Negative values are ignored, and so is NaN, which fails the comparison. A contact point takes up
// the change when Bullet next hands it to ContactAdded.
void Material::setDynamicFriction(NxReal c) { Lock l(scene_.lock); if (c >= 0) desc.dynamicFriction = c; }
NxReal Material::getDynamicFriction() const { Lock l(scene_.lock); return desc.dynamicFriction; }
void Material::setStaticFriction(NxReal c) { Lock l(scene_.lock); if (c >= 0) desc.staticFriction = c; }
NxReal Material::getStaticFriction() const { Lock l(scene_.lock); return desc.staticFriction; }
void Material::setRestitution(NxReal r) { Lock l(scene_.lock); if (r >= 0 && r <= 1) desc.restitution = r; }
NxReal Material::getRestitution() const { Lock l(scene_.lock); return desc.restitution; }
void Material::setFlags(NxU32 f) { Lock l(scene_.lock); desc.flags = f; }
NxU32 Material::getFlags() const { Lock l(scene_.lock); return desc.flags; }
void Material::setFrictionCombineMode(NxCombineMode m) { Lock l(scene_.lock); if (m <= NX_CM_MAX) desc.frictionCombineMode = m; }
NxCombineMode Material::getFrictionCombineMode() const { Lock l(scene_.lock); return desc.frictionCombineMode; }
void Material::setRestitutionCombineMode(NxCombineMode m) {
  Lock l(scene_.lock);
  if (m <= NX_CM_MAX) desc.restitutionCombineMode = m;
}
NxCombineMode Material::getRestitutionCombineMode() const { Lock l(scene_.lock); return desc.restitutionCombineMode; }

// --------------------------------------------------------------- filtering

void Scene::setGroupCollisionFlag(NxCollisionGroup g1, NxCollisionGroup g2, bool enable) {
  if (g1 >= 32 || g2 >= 32) return;
  Lock l(lock);
  // Both halves of the table are written, so shapesCollide can look a pair up in either order.
  groupCollide[g1][g2] = groupCollide[g2][g1] = enable;
}
bool Scene::getGroupCollisionFlag(NxCollisionGroup g1, NxCollisionGroup g2) const {
  if (g1 >= 32 || g2 >= 32) return false;
  Lock l(lock);
  return groupCollide[g1][g2];
}

void Scene::setActorGroupPairFlags(NxActorGroup g1, NxActorGroup g2, NxU32 flags) {
  Lock l(lock);
  // The smaller group goes in the high half, so both orders give one key: groups 5 and 2, or 2 and
  // 5, make 0x00020005. The other two lookups build the key the same way and must change with it.
  NxU32 key = NxU32(std::min(g1, g2)) << 16 | std::max(g1, g2);
  groupPairFlags[key] = flags;
  if (flags & NX_NOTIFY_CONTACT_MODIFICATION) pairModifyAsked = true;
}
NxU32 Scene::getActorGroupPairFlags(NxActorGroup g1, NxActorGroup g2) const {
  Lock l(lock);
  auto it = groupPairFlags.find(NxU32(std::min(g1, g2)) << 16 | std::max(g1, g2));
  return it == groupPairFlags.end() ? 0 : it->second;
}
void Scene::setActorPairFlags(NxActor& a1, NxActor& a2, NxU32 flags) {
  Lock l(lock);
  actorPairFlags[OrderedPair(&a1, &a2)] = flags;
  if (flags & NX_NOTIFY_CONTACT_MODIFICATION) pairModifyAsked = true;
  // A pair that stops (or starts) colliding needs fresh broadphase pairs.
  static_cast<Actor&>(a1).rebuild();
}
NxU32 Scene::getActorPairFlags(NxActor& a1, NxActor& a2) const {
  Lock l(lock);
  auto it = actorPairFlags.find(OrderedPair(&a1, &a2));
  return it == actorPairFlags.end() ? 0 : it->second;
}

// Flags set for the two actors replace those of their groups as a whole. An entry of 0 therefore
// switches the group's flags off for that pair. No lock is taken here, so callers must hold the
// scene's.
NxU32 Scene::pairFlags(const Actor* a, const Actor* b) const {
  if (!actorPairFlags.empty()) {
    auto it = actorPairFlags.find(OrderedPair(a, b));
    if (it != actorPairFlags.end()) return it->second;
  }
  if (groupPairFlags.empty()) return 0;
  auto it = groupPairFlags.find(NxU32(std::min(a->group, b->group)) << 16 | std::max(a->group, b->group));
  return it == groupPairFlags.end() ? 0 : it->second;
}

void Scene::setFilterOps(NxFilterOp op0, NxFilterOp op1, NxFilterOp op2) {
  Lock l(lock);
  filterOps[0] = op0;
  filterOps[1] = op1;
  filterOps[2] = op2;
}
void Scene::setFilterBool(bool f) { Lock l(lock); filterBool = f; }
void Scene::setFilterConstant0(const NxGroupsMask& m) { Lock l(lock); filterConstant[0] = m; }
void Scene::setFilterConstant1(const NxGroupsMask& m) { Lock l(lock); filterConstant[1] = m; }

bool Scene::groupsMaskPasses(const NxGroupsMask& m0, const NxGroupsMask& m1) const {
  // Each mask is first combined with its own constant, then the two results with each other. With
  // OR, OR, AND, zero constants and filterBool true, masks 1 and 3 share a bit and pass, while 1
  // and 2 give zero and fail.
  NxGroupsMask a = MaskOp(m0, filterConstant[0], filterOps[0]);
  NxGroupsMask b = MaskOp(m1, filterConstant[1], filterOps[1]);
  NxGroupsMask r = MaskOp(a, b, filterOps[2]);
  bool nonZero = r.bits0 || r.bits1 || r.bits2 || r.bits3;
  return nonZero == filterBool;
}

bool Scene::shapesCollide(const ShapeCore* s0, const ShapeCore* s1) const {
  // A trigger shape still sees what enters it when its collision is off
  // (the game's volume triggers carry both flags).
  if (!s0->isTrigger() && !s1->isTrigger() && ((s0->flags | s1->flags) & NX_SF_DISABLE_COLLISION)) return false;
  if (!groupCollide[s0->group][s1->group]) return false;
  return groupsMaskPasses(s0->groupsMask, s1->groupsMask);
}

bool Scene::objectsCollide(const ObjectRef* r0, const ObjectRef* r1) const {
  const Actor* a0 = r0->actor;
  const Actor* a1 = r1->actor;
  // A body and the separate shape objects of the same actor overlap by design and must not collide
  // with each other.
  if (a0 == a1) return false;
  if ((a0->actorFlags | a1->actorFlags) & NX_AF_DISABLE_COLLISION) return false;
  if (pairFlags(a0, a1) & NX_IGNORE_PAIR) return false;
  bool trig0 = r0->shape && r0->shape->isTrigger();
  bool trig1 = r1->shape && r1->shape->isTrigger();
  if (trig0 && trig1) {
    if (SdkParameter(NX_TRIGGER_TRIGGER_CALLBACK) == 0) return false;
  } else if (trig0 || trig1) {
    // A trigger sees bodies (dynamic or kinematic), not static shapes.
    if (!(trig0 ? a1 : a0)->hasBody) return false;
  } else {
    // Static and kinematic objects are not moved by contacts, so a pair of them needs none. One
    // simulated body is enough to keep the pair.
    bool moving0 = a0->hasBody && !a0->isKinematic();
    bool moving1 = a1->hasBody && !a1->isKinematic();
    if (!moving0 && !moving1) return false;
  }
  if (r0->shape && r1->shape) return shapesCollide(r0->shape, r1->shape);
  // A ref without a shape stands for the actor's whole body. One passing combination lets the pair
  // through, and ChildPairCallback sorts out the single children later.
  if (r0->shape) {
    for (const ShapeCore* s : a1->bodyShapes)
      if (shapesCollide(r0->shape, s)) return true;
    return false;
  }
  if (r1->shape) {
    for (const ShapeCore* s : a0->bodyShapes)
      if (shapesCollide(s, r1->shape)) return true;
    return false;
  }
  for (const ShapeCore* s0 : a0->bodyShapes)
    for (const ShapeCore* s1 : a1->bodyShapes)
      if (shapesCollide(s0, s1)) return true;
  return false;
}

bool Scene::queryAccepts(const ShapeCore* s, NxShapesType type, NxU32 groups, const NxGroupsMask* mask,
                         bool raycast) const {
  if (s->flags & NX_SF_DISABLE_SCENE_QUERIES) return false;
  // Only raycasts pass over triggers; an overlap query can find them.
  if (raycast && ((s->flags & NX_SF_DISABLE_RAYCASTING) || s->isTrigger())) return false;
  bool dynamic = s->actor->hasBody;
  if (type == NX_STATIC_SHAPES && dynamic) return false;
  if (type == NX_DYNAMIC_SHAPES && !dynamic) return false;
  // The query's groups are a bit mask: a shape in group 3 is seen only if the mask contains 8.
  if (!((groups >> s->group) & 1u)) return false;
  if (mask && !groupsMaskPasses(s->groupsMask, *mask)) return false;
  return true;
}

void Scene::setUserNotify(NxUserNotify* c) { Lock l(lock); userNotify = c; }
NxUserNotify* Scene::getUserNotify() const { Lock l(lock); return userNotify; }
void Scene::setUserContactModify(NxUserContactModify* c) { Lock l(lock); contactModify = c; }
NxUserContactModify* Scene::getUserContactModify() const { Lock l(lock); return contactModify; }
void Scene::setUserTriggerReport(NxUserTriggerReport* c) { Lock l(lock); triggerReport = c; }
NxUserTriggerReport* Scene::getUserTriggerReport() const { Lock l(lock); return triggerReport; }
void Scene::setUserContactReport(NxUserContactReport* c) { Lock l(lock); contactReport = c; }
NxUserContactReport* Scene::getUserContactReport() const { Lock l(lock); return contactReport; }

// ---------------------------------------------------------------- stepping

void Scene::setTiming(NxReal step, NxU32 iter, NxTimeStepMethod m) {
  Lock l(lock);
  // Written as a negation so that NaN is refused too. A zero step or zero iterations would leave
  // simulate unable to advance, so the old timing stays.
  if (!(step > 0) || !std::isfinite(step) || iter == 0) return;
  maxTimestep = step;
  maxIter = iter;
  method = m == NX_TIMESTEP_VARIABLE ? NX_TIMESTEP_VARIABLE : NX_TIMESTEP_FIXED;
}

void Scene::getTiming(NxReal& step, NxU32& iter, NxTimeStepMethod& m, NxU32* numSubSteps) const {
  Lock l(lock);
  step = maxTimestep;
  iter = maxIter;
  m = method;
  if (numSubSteps) *numSubSteps = lastSubSteps;
}

namespace {
// Bullet's solver finds contacts only where bodies already touch: one long
// step lets a resting or falling body sink into a triangle mesh before its
// contacts exist. A scene step therefore runs as equal solver steps of at
// most this length; past the count below the solver steps grow longer.
constexpr NxReal kLongestSolverStep = 1.0f / 60.0f;
constexpr int kMostSolverSteps = 16;

struct KinematicMove {
  Actor* actor;
  btTransform from;
  btTransform to;
};
}  // namespace

int Scene::SolverStepsFor(NxReal dt) {
  if (!(dt > kLongestSolverStep)) return 1;
  // The small subtraction absorbs rounding: a step of 1/30 s may come out a hair above 2, and ceil
  // alone would make it 3.
  const int n = int(std::ceil(dt / kLongestSolverStep - 1e-3f));
  // A step of 0.5 s would need 30 solver steps; it is held to 16, which makes each of them 1/32 s
  // long.
  return std::max(1, std::min(n, kMostSolverSteps));
}

void Scene::stepOnce(NxReal dt) {
  // Kinematic bodies move to their targets in even parts over the solver
  // steps, so what they push sees their real speed.
  std::vector<KinematicMove> moves;
  for (Actor* a : actors) {
    if (!a->hasBody || !a->hasKinematicTarget) continue;
    moves.push_back({a, a->body->getWorldTransform(), a->bodyTransformOf(a->kinematicTarget)});
    // The target is used up here, so a kinematic body stays put in later scene steps until it is
    // given a new one.
    a->hasKinematicTarget = false;
  }
  const int n = SolverStepsFor(dt);
  const NxReal h = dt / NxReal(n);
  // Touches are gathered after every solver step, so that one that starts
  // and ends within a long scene step is still reported.
  StepTouches& merged = mergedTouches;
  StepTouches& step = solverStepTouches;
  merged.contacts.clear();
  merged.overlaps.clear();
  for (int i = 1; i <= n; ++i) {
    for (const KinematicMove& m : moves) {
      if (i == n) {
        // The last solver step sets the target itself instead of an interpolated pose, so rounding
        // cannot leave the body slightly off.
        m.actor->body->setWorldTransform(m.to);
        continue;
      }
      // With four solver steps the body stands at 0.25, 0.5 and 0.75 of the way before the last
      // one puts it on the target.
      const btScalar f = btScalar(i) / btScalar(n);
      btTransform t(m.from.getRotation().slerp(m.to.getRotation(), f), m.from.getOrigin().lerp(m.to.getOrigin(), f));
      m.actor->body->setWorldTransform(t);
    }
    // Shape objects kept apart from the body have to follow it before the world steps, or contacts
    // would be found at their old place. This comes after the kinematic moves above for the same
    // reason.
    for (Actor* a : actors)
      if (a->hasBody && a->ownObjectsOnBody) a->placeShapeObjects();
    // With zero substeps allowed, Bullet advances by exactly h in one step and keeps no time of
    // its own. simulate alone does the accumulating.
    world->stepSimulation(h, 0, h);
    // The first solver step gathers straight into the merged tables, so a scene step that needs
    // only one does no merging.
    if (i == 1) {
      gatherTouches(h, i, n, merged);
      continue;
    }
    step.contacts.clear();
    step.overlaps.clear();
    gatherTouches(h, i, n, step);
    MergeTouches(step, i, merged);
  }
  queueReports(merged, n);
  // The entries hold plain actor and shape pointers. Emptying the tables now keeps them from being
  // read after one of those has been released.
  merged.contacts.clear();
  merged.overlaps.clear();
  step.contacts.clear();
  step.overlaps.clear();
}

void Scene::simulate(NxReal elapsed) {
  Lock l(lock);
  if (!std::isfinite(elapsed) || elapsed < 0) return;
  NxU32 n = 0;
  if (method == NX_TIMESTEP_FIXED) {
    // At a step of 1/60 s and enough iterations, an elapsed 0.05 s runs three steps. A shorter
    // time runs none and is carried over to the next call.
    accumulated += elapsed;
    // A small tolerance keeps float sums of the step from skipping one.
    while (accumulated >= maxTimestep * 0.9999f && n < maxIter) {
      stepOnce(maxTimestep);
      accumulated -= maxTimestep;
      ++n;
    }
    // The tolerance can run a step slightly before its time is full, which leaves a tiny negative
    // rest.
    if (accumulated < 0) accumulated = 0;
    // Time that maxIter did not allow to be run is dropped down to one step. With two iterations
    // of 1/60 s, an elapsed 0.1 s leaves 0.067 s, cut to 0.017 s, so a slow frame does not pile up
    // work for the next ones.
    if (accumulated > maxTimestep) accumulated = maxTimestep;
  } else if (elapsed > 0) {
    stepOnce(elapsed);
    n = 1;
  }
  lastSubSteps = n;
  // Set even if no step was due, so fetchResults succeeds after a call that only added time.
  pending = true;
}

// The work is finished before simulate returns, so there is nothing to wait for and both arguments
// are ignored.
bool Scene::checkResults(NxSimulationStatus, bool) {
  Lock l(lock);
  return pending;
}

bool Scene::isWritable() {
  Lock l(lock);
  return !pending;
}

void Scene::flushStream() {}

void Scene::publishPoses() {
  // snapPose has a lock of its own. fetchResults calls this with the scene's lock held, so code
  // that needs both must take the scene's lock first.
  std::lock_guard<std::mutex> g(snapshotLock);
  for (Actor* a : actors)
    if (a->body) a->snapPose = a->actorPoseOf(a->body->getWorldTransform());
}

void Scene::gatherTouches(NxReal dt, int index, int steps, StepTouches& out) {
  auto& current = out.contacts;
  auto& overlapping = out.overlaps;
  // Points count as touching a little beyond the skin width: a skin of 0.025 gives 0.03. Without
  // that slack a resting pair could flicker between touching and apart.
  const NxReal touchDistance = SdkParameter(NX_SKIN_WIDTH) + 0.005f;
  const int count = dispatcher->getNumManifolds();
  lastPairs = NxU32(count);
  // Reset on each call, so after a long scene step the counters describe its last solver step
  // only.
  lastContacts = 0;
  const bool wantContacts = contactReport != nullptr;
  const bool wantTriggers = triggerReport != nullptr;
  for (int i = 0; i < count; ++i) {
    btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
    const int n = m->getNumContacts();
    if (n == 0) continue;
    lastContacts += NxU32(n);
    ObjectRef* r0 = RefOf(m->getBody0());
    ObjectRef* r1 = RefOf(m->getBody1());
    if (!r0 || !r1) continue;
    bool trig0 = r0->shape && r0->shape->isTrigger();
    bool trig1 = r1->shape && r1->shape->isTrigger();
    if (trig0 || trig1) {
      if (!wantTriggers) continue;
      for (int p = 0; p < n; ++p) {
        const btManifoldPoint& cp = m->getContactPoint(p);
        // A trigger needs real overlap, without the slack that contacts get. Further points on the
        // same shape write the same entry again, so it still counts as one solver step.
        if (cp.getDistance() > 0) continue;
        if (trig0) {
          ShapeCore* other = ShapeFor(r1, cp.m_index1);
          if (other) overlapping[PtrPair(r0->shape, other)] = {r0->shape, other, 1, index};
        }
        if (trig1) {
          ShapeCore* other = ShapeFor(r0, cp.m_index0);
          if (other) overlapping[PtrPair(r1->shape, other)] = {r1->shape, other, 1, index};
        }
      }
      continue;
    }
    if (!wantContacts) continue;
    Actor* a0 = r0->actor;
    Actor* a1 = r1->actor;
    NxU32 flags = pairFlags(a0, a1) | a0->contactReportFlags | a1->contactReportFlags;
    if (!(flags & kReportBits)) continue;
    PtrPair key = OrderedPair(a0, a1);
    // Two actors can have several manifolds between them, one for each pair of their objects, and
    // all of these share one entry. The first sets the actors' order and the step count, and the
    // others only add points.
    PairContacts& pc = current.at(key);
    if (!pc.a) {
      pc.a = a0;
      pc.b = a1;
      pc.flags = flags;
      pc.steps = 1;
      pc.lastStep = index;
    }
    // A pair that touched before and rests on (no actor of it awake) reports
    // nothing: in a scene step of one solver step it stays touching without
    // its points.
    if (steps == 1 && !Awake(a0) && !Awake(a1) && touching.count(key)) {
      // Marking the pair as touched keeps it in the touching table; otherwise queueReports would
      // report its end while it rests.
      for (int p = 0; p < n && !pc.touched; ++p) pc.touched = m->getContactPoint(p).getDistance() <= touchDistance;
      continue;
    }
    // The pair's order comes from its first manifold, and a later one may list the bodies the
    // other way round. Shapes, normal and feature indices are then turned to match.
    bool swap = pc.a != a0;
    NxContactStreamPatch* patch = nullptr;
    // The points of a manifold mostly share their shapes: each is looked
    // up again only when its index changes.
    int index0 = -1, index1 = -1;
    ShapeCore* shape0 = nullptr;
    ShapeCore* shape1 = nullptr;
    for (int p = 0; p < n; ++p) {
      const btManifoldPoint& cp = m->getContactPoint(p);
      if (cp.getDistance() > touchDistance) continue;
      if (!shape0 || cp.m_index0 != index0) {
        shape0 = ShapeFor(r0, cp.m_index0);
        index0 = cp.m_index0;
      }
      if (!shape1 || cp.m_index1 != index1) {
        shape1 = ShapeFor(r1, cp.m_index1);
        index1 = cp.m_index1;
      }
      ShapeCore* s0 = shape0;
      ShapeCore* s1 = shape1;
      if (swap) std::swap(s0, s1);
      NxShape* n0 = s0 ? s0->nx : nullptr;
      NxShape* n1 = s1 ? s1->nx : nullptr;
      NxContactStreamPair* sp = nullptr;
      // While the spare is unused, the stream holds a pair from an earlier step, which must not be
      // taken for a match.
      if (!pc.spare)
        for (auto& existing : pc.stream.pairs)
          if (existing.shapes[0] == n0 && existing.shapes[1] == n1) sp = &existing;
      if (!sp) {
        sp = &NewStreamPair(pc);
        sp->shapes[0] = n0;
        sp->shapes[1] = n1;
        // The current patch belongs to another shape pair, so the next test has to begin a new
        // one.
        patch = nullptr;
      }
      btVector3 normal = swap ? -cp.m_normalWorldOnB : cp.m_normalWorldOnB;
      // A patch takes a run of points of one manifold and one shape pair, and carries the normal
      // of its first point. When the shape pair changes, the last patch of the new pair is not the
      // current one and another is begun.
      if (!patch || sp->patches.empty() || &sp->patches.back() != patch) {
        patch = &NewPatch(*sp);
        patch->normal = ToNx(normal);
        patch->points.reserve(size_t(n - p));
      }
      NxContactStreamPoint pt;
      pt.point = ToNx((cp.getPositionWorldOnA() + cp.getPositionWorldOnB()) * 0.5f);
      pt.separation = cp.getDistance();
      // Bullet stores the impulse of a solver step, and dividing by its length gives the force: an
      // impulse of 0.5 over 1/60 s is a force of 30. This is why the solver step's length is
      // passed in, not the scene step's.
      pt.normalForce = cp.getAppliedImpulse() / dt;
      pt.feature0 = NxU32(swap ? cp.m_index1 : cp.m_index0);
      pt.feature1 = NxU32(swap ? cp.m_index0 : cp.m_index1);
      patch->points.push_back(pt);
      pc.touched = true;
      pc.normalForce += ToNx(normal * (cp.getAppliedImpulse() / dt));
      pc.frictionForce += ToNx((cp.m_lateralFrictionDir1 * cp.m_appliedImpulseLateral1 +
                                cp.m_lateralFrictionDir2 * cp.m_appliedImpulseLateral2) /
                               dt);
    }
  }
}

void Scene::MergeTouches(StepTouches& step, int index, StepTouches& merged) {
  // A pair keeps the contacts of the solver step it pressed hardest in.
  // Entries trade places rather than copy, so that both tables keep buffers.
  for (size_t i = 0; i < step.contacts.size(); ++i) {
    PairContacts& pc = step.contacts.entry(i);
    if (!pc.touched) continue;
    PairContacts* found = merged.contacts.find(step.contacts.key(i));
    if (!found) {
      std::swap(merged.contacts.at(step.contacts.key(i)), pc);
      continue;
    }
    PairContacts& m = *found;
    // Counted before the swap, which would overwrite the merged count with the new entry's. An
    // entry whose points were too far off to touch does not count, so the pair starts at 1.
    const int steps = !m.touched ? 1 : m.steps + 1;
    if (!m.touched || pc.normalForce.magnitudeSquared() >= m.normalForce.magnitudeSquared()) std::swap(m, pc);
    m.steps = steps;
    m.lastStep = index;
  }
  for (auto& kv : step.overlaps) {
    auto it = merged.overlaps.find(kv.first);
    if (it == merged.overlaps.end()) {
      merged.overlaps.emplace(kv.first, kv.second);
      continue;
    }
    // Only the presence of an overlap matters, so there is nothing to choose between. The count
    // and the last step let queueReports tell staying from leaving and coming back.
    ++it->second.steps;
    it->second.lastStep = index;
  }
}

void Scene::queueReports(StepTouches& merged, int steps) {
  const bool wantContacts = contactReport != nullptr;
  const bool wantTriggers = triggerReport != nullptr;
  // An end has no points or forces to hand on, so only the actors and the event are filled in.
  // Callers check beforehand that the end was asked for.
  auto queueEnd = [this](Actor* x, Actor* y) {
    QueuedContact& q = contactQueue.add();
    q.actors[0] = x;
    q.actors[1] = y;
    q.events = NX_NOTIFY_ON_END_TOUCH;
  };
  if (wantContacts) {
    // This step's pairs are collected in a second table that trades places with the old one at the
    // end, so the old one can be compared against all the while.
    auto& now = touchingNext;
    now.clear();
    for (size_t i = 0; i < merged.contacts.size(); ++i) {
      PairContacts& pc = merged.contacts.entry(i);
      if (!pc.touched) continue;
      const PtrPair& key = merged.contacts.key(i);
      const bool was = touching.count(key) != 0;
      // The pair still touches only if its last solver step was the final one. Of four steps,
      // touches in 1, 2 and 4 give a count of 3 and a last step of 4: for a pair that touched
      // before, it let go and came back.
      const bool after = pc.lastStep == steps;
      if (after) now[key] = {pc.a, pc.b};
      // A pair that let go and touched again within the step ends, then
      // starts anew.
      const bool again = was && after && pc.steps < steps;
      if (again && (pc.flags & NX_NOTIFY_ON_END_TOUCH)) queueEnd(pc.a, pc.b);
      const bool started = !was || again;
      NxU32 events = NX_NOTIFY_ON_TOUCH | (started ? NxU32(NX_NOTIFY_ON_START_TOUCH) : 0u);
      // Resting pairs that went to sleep stay touching but report nothing.
      const bool asleep = !Awake(pc.a) && !Awake(pc.b);
      if (!started && asleep) events = 0;
      // Only events the pair asked for remain. If none do, the entry is not queued and its points
      // stay behind for reuse.
      events &= pc.flags;
      if (events) {
        QueuedContact& q = contactQueue.add();
        q.actors[0] = pc.a;
        q.actors[1] = pc.b;
        q.events = events;
        // The points trade places with the slot's old buffers, which the
        // pair's entry refills in a later step.
        if (!pc.spare) {
          std::swap(q.stream, pc.stream);
          q.hasStream = true;
        }
        q.normalForce = pc.normalForce;
        q.frictionForce = pc.frictionForce;
      }
      // Started and ended within the step (a bounce): its end follows.
      // Pairs touching before the step end in the pass below.
      if (!was && !after && (pc.flags & NX_NOTIFY_ON_END_TOUCH)) queueEnd(pc.a, pc.b);
    }
    // What touched before and is not in the new table has ended, including pairs that still
    // touched early in this step. The flags are read afresh because such a pair may have no entry
    // in merged.
    for (auto& kv : touching) {
      if (now.count(kv.first)) continue;
      Actor* x = kv.second.first;
      Actor* y = kv.second.second;
      if (!((pairFlags(x, y) | x->contactReportFlags | y->contactReportFlags) & NX_NOTIFY_ON_END_TOUCH)) continue;
      queueEnd(x, y);
    }
    touching.swap(now);
  } else {
    // With no one to report to, the record is dropped. Pairs that still touch when a report is set
    // later then count as newly started.
    touching.clear();
  }

  if (wantTriggers) {
    auto& now = inTriggerNext;
    now.clear();
    for (auto& kv : merged.overlaps) {
      const TriggerTouch& o = kv.second;
      ShapeCore* t = o.trigger;
      const bool was = inTrigger.count(kv.first) != 0;
      const bool after = o.lastStep == steps;
      if (after) now[kv.first] = {t, o.other};
      // Left and came back within the step: leave, then enter again.
      const bool again = was && after && o.steps < steps;
      if (again && (t->flags & NX_TRIGGER_ON_LEAVE)) triggerQueue.push_back({t, o.other, NX_TRIGGER_ON_LEAVE});
      // Was inside and has left by the end: only the leave below.
      if (was && !after) continue;
      // A shape already inside at the start of the step stays; one that came in, or came back,
      // enters. Each event is queued only if the trigger shape's flags ask for it.
      NxTriggerFlag status = (was && !again) ? NX_TRIGGER_ON_STAY : NX_TRIGGER_ON_ENTER;
      if (t->flags & status) triggerQueue.push_back({t, o.other, status});
      // Passed through within the step.
      if (!was && !after && (t->flags & NX_TRIGGER_ON_LEAVE))
        triggerQueue.push_back({t, o.other, NX_TRIGGER_ON_LEAVE});
    }
    // Shapes that were inside and are not in the new table get their leave here, whether they left
    // in an early solver step or were not met at all.
    for (auto& kv : inTrigger) {
      if (now.count(kv.first)) continue;
      ShapeCore* t = kv.second.first;
      if (t->flags & NX_TRIGGER_ON_LEAVE) triggerQueue.push_back({t, kv.second.second, NX_TRIGGER_ON_LEAVE});
    }
    inTrigger.swap(now);
  } else {
    inTrigger.clear();
  }
}

bool Scene::fetchResults(NxSimulationStatus, bool, NxU32* errorState) {
  // The lock stays held through the callbacks. It is recursive, so a callback may call the scene
  // on the same thread, while other threads wait until the delivery is over.
  Lock l(lock);
  if (errorState) *errorState = 0;
  if (!pending) return false;
  pending = false;
  // Poses are published before the reports go out, so a callback that reads a pose gets the one of
  // the step it is told about.
  publishPoses();
  delivering = true;
  // The loops go by index and read the size anew, because a callback that releases an actor can
  // change the queues. Ends queued that way are delivered in the same pass over the contacts
  // below.
  for (size_t i = 0; i < triggerQueue.size(); ++i) {
    QueuedTrigger q = triggerQueue[i];
    // A blank shape was released after the event was queued. The report is tested on each round
    // because a callback may unset it.
    if (!q.trigger || !q.other || !triggerReport) continue;
    triggerReport->onTrigger(*q.trigger->nx, *q.other->nx, q.status);
  }
  for (size_t i = 0; i < contactQueue.size(); ++i) {
    QueuedContact& q = contactQueue[i];
    if (!contactReport) break;
    NxContactPair pair;
    pair.actors[0] = q.actors[0];
    pair.actors[1] = q.actors[1];
    pair.isDeletedActor[0] = q.deleted[0];
    pair.isDeletedActor[1] = q.deleted[1];
    pair.stream = &q.stream;
    pair.sumNormalForce = q.normalForce;
    pair.sumFrictionForce = q.frictionForce;
    contactReport->onContactNotify(pair, q.events);
  }
  contactQueue.clear();
  triggerQueue.clear();
  delivering = false;
  // Only now is no queued report left that could point to these actors.
  for (Actor* a : deferredDelete) delete a;
  deferredDelete.clear();
  return true;
}

// ------------------------------------------------------------------ queries

namespace {

// Queries without a limit may pass the largest float, and an end point that far away would
// overflow or ruin the precision of the hit fractions.
NxReal RayLength(NxReal maxDist) { return std::min(maxDist, 1.0e5f); }

// Whether a query looks at an object: its own shape, or any shape of the
// actor's body.
bool ObjectAccepts(const Scene& scene, btBroadphaseProxy* proxy, NxShapesType type, NxU32 groups,
                   const NxGroupsMask* mask, bool raycast) {
  ObjectRef* r = RefOf(static_cast<btCollisionObject*>(proxy->m_clientObject));
  if (!r) return false;
  if (r->shape) return scene.queryAccepts(r->shape, type, groups, mask, raycast);
  // One acceptable shape is enough to have the body tested. The query checks the shape that is
  // actually hit once more.
  for (const ShapeCore* s : r->actor->bodyShapes)
    if (scene.queryAccepts(s, type, groups, mask, raycast)) return true;
  return false;
}

// Serves the three raycasts: the closest hit, the first hit found, or one hit per shape. The
// closest fraction returned to Bullet steers this, because Bullet leaves out what lies beyond it.
struct RayQuery : btCollisionWorld::RayResultCallback {
  const Scene* scene = nullptr;
  NxShapesType type = NX_ALL_SHAPES;
  NxU32 groups = NX_ALL_GROUPS;
  const NxGroupsMask* mask = nullptr;
  bool stopAtFirst = false;
  bool collectAll = false;
  std::vector<NxRaycastHit> all;
  btVector3 from, to;
  NxReal length = 0;
  NxRaycastHit best;

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return ObjectAccepts(*scene, proxy, type, groups, mask, true);
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& rr, bool normalInWorldSpace) override {
    ObjectRef* r = RefOf(rr.m_collisionObject);
    if (!r) return m_closestHitFraction;
    ShapeCore* s = r->shape;
    int triangle = -1;
    if (s) {
      if (rr.m_localShapeInfo) triangle = rr.m_localShapeInfo->m_triangleIndex;
    } else {
      // For a compound body Bullet passes the child's index in the triangle field. Without that
      // information the body is taken to have one shape, index 0. The shape is filtered here since
      // the body as a whole passed if one of its shapes did.
      s = r->actor->shapeOfBodyChild(rr.m_localShapeInfo ? rr.m_localShapeInfo->m_triangleIndex : 0);
      if (!s || !scene->queryAccepts(s, type, groups, mask, true)) return m_closestHitFraction;
    }
    NxRaycastHit hit;
    hit.shape = s->nx;
    hit.worldImpact = ToNx(from.lerp(to, rr.m_hitFraction));
    btVector3 n = normalInWorldSpace ? rr.m_hitNormalLocal
                                     : rr.m_collisionObject->getWorldTransform().getBasis() * rr.m_hitNormalLocal;
    if (n.length2() > 0) n.normalize();
    hit.worldNormal = ToNx(n);
    hit.faceID = triangle >= 0 ? NxU32(triangle) : 0;
    hit.internalFaceID = hit.faceID;
    hit.distance = rr.m_hitFraction * length;
    hit.materialIndex = MaterialAt(s, triangle);
    hit.flags = NX_RAYCAST_SHAPE | NX_RAYCAST_IMPACT | NX_RAYCAST_NORMAL | NX_RAYCAST_FACE_INDEX |
                NX_RAYCAST_DISTANCE | NX_RAYCAST_MATERIAL;
    // hasHit() tests this pointer, so it must be set in the collecting mode too.
    m_collisionObject = rr.m_collisionObject;
    if (collectAll) {
      // One hit per shape (a ray along a shared edge meets two triangles).
      for (NxRaycastHit& h : all)
        if (h.shape == hit.shape) {
          if (hit.distance < h.distance) h = hit;
          // The fraction is left as it was, so shapes farther along the ray are still tested.
          return m_closestHitFraction;
        }
      all.push_back(hit);
      return m_closestHitFraction;
    }
    // No comparison is needed, because Bullet hands on only hits closer than the fraction last
    // returned. A returned 0 leaves nothing closer to find, which ends the search after the first
    // hit.
    best = hit;
    m_closestHitFraction = stopAtFirst ? 0 : rr.m_hitFraction;
    return m_closestHitFraction;
  }
};

bool PrepareRay(RayQuery& q, const Scene* s, const NxRay& ray, NxShapesType type, NxU32 groups, NxReal maxDist,
                const NxGroupsMask* mask) {
  q.scene = s;
  q.type = type;
  q.groups = groups;
  q.mask = mask;
  q.length = RayLength(maxDist);
  if (!(q.length > 0) || !ray.orig.isFinite() || !ray.dir.isFinite() || ray.dir.isZero()) return false;
  q.from = ToBt(ray.orig);
  // The direction must have unit length for distances to come out right, since they are the hit
  // fraction times q.length. With a direction of length 2 and a q.length of 10, a hit halfway lies
  // 10 away but reads 5.
  q.to = ToBt(ray.orig + ray.dir * q.length);
  return true;
}

}  // namespace

NxShape* Scene::raycastClosestShape(const NxRay& ray, NxShapesType type, NxRaycastHit& hit, NxU32 groups,
                                    NxReal maxDist, NxU32, const NxGroupsMask* mask, NxShape**) const {
  Lock l(lock);
  RayQuery q;
  if (!PrepareRay(q, this, ray, type, groups, maxDist, mask)) return nullptr;
  world->rayTest(q.from, q.to, q);
  if (!q.hasHit()) return nullptr;
  // The caller's hit is written only on success; a miss leaves it as it was.
  hit = q.best;
  return hit.shape;
}

bool Scene::raycastAnyShape(const NxRay& ray, NxShapesType type, NxU32 groups, NxReal maxDist,
                            const NxGroupsMask* mask, NxShape**) const {
  Lock l(lock);
  RayQuery q;
  q.stopAtFirst = true;
  if (!PrepareRay(q, this, ray, type, groups, maxDist, mask)) return false;
  world->rayTest(q.from, q.to, q);
  return q.hasHit();
}

NxU32 Scene::raycastAllShapes(const NxRay& ray, NxUserRaycastReport& report, NxShapesType type, NxU32 groups,
                              NxReal maxDist, NxU32, const NxGroupsMask* mask) const {
  Lock l(lock);
  RayQuery q;
  q.collectAll = true;
  if (!PrepareRay(q, this, ray, type, groups, maxDist, mask)) return 0;
  world->rayTest(q.from, q.to, q);
  NxU32 reported = 0;
  // Hits arrive in the order they were found, not sorted by distance. The count includes the hit
  // at which the report asked to stop.
  for (const NxRaycastHit& h : q.all) {
    ++reported;
    if (!report.onHit(h)) break;
  }
  return reported;
}

namespace {

struct OverlapQuery : btCollisionWorld::ContactResultCallback {
  const Scene* scene = nullptr;
  const btCollisionObject* probe = nullptr;
  NxShapesType type = NX_ALL_SHAPES;
  NxU32 groups = NX_ALL_GROUPS;
  const NxGroupsMask* mask = nullptr;
  bool stopAtFirst = false;
  std::vector<ShapeCore*> found;

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    // The early stop works between objects: the rest are skipped once a shape is found, but the
    // object being tested can still add more.
    if (stopAtFirst && !found.empty()) return false;
    return ObjectAccepts(*scene, proxy, type, groups, mask, false);
  }

  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                           const btCollisionObjectWrapper* w1, int, int index1) override {
    // Bullet also reports points that are close but apart; only touching or overlapping ones
    // count. The returned value has no effect on the query.
    if (cp.getDistance() > 0) return 0;
    // Bullet may pass the two objects in either order, so the probe is recognised by its address
    // and the index is taken from the other side.
    bool probeFirst = w0->getCollisionObject() == probe;
    const btCollisionObject* other = probeFirst ? w1->getCollisionObject() : w0->getCollisionObject();
    ShapeCore* s = ShapeFor(RefOf(other), probeFirst ? index1 : index0);
    if (!s || !scene->queryAccepts(s, type, groups, mask, false)) return 0;
    // A shape can give several contact points but is listed once.
    if (std::find(found.begin(), found.end(), s) == found.end()) found.push_back(s);
    return 0;
  }
};

}  // namespace

NxU32 Scene::overlap(btCollisionShape& shape, const btTransform& pose, NxShapesType type, NxU32 n, NxShape** out,
                     NxUserEntityReport<NxShape*>* cb, NxU32 groups, const NxGroupsMask* gm, bool stopAtFirst) {
  Lock l(lock);
  // The probe lives on the stack and is not added to the world, so the simulation does not notice
  // it.
  btCollisionObject probe;
  probe.setCollisionShape(&shape);
  probe.setWorldTransform(pose);
  OverlapQuery q;
  q.scene = this;
  q.probe = &probe;
  q.type = type;
  q.groups = groups;
  q.mask = gm;
  q.stopAtFirst = stopAtFirst;
  world->contactTest(&probe, q);
  std::vector<NxShape*> shapes;
  shapes.reserve(q.found.size());
  for (ShapeCore* s : q.found) shapes.push_back(s->nx);
  // At most n shapes are written, but the full count is returned: with five found and room for
  // three, three are written and 5 comes back. The callback gets the whole list in one call.
  if (out)
    for (NxU32 i = 0; i < n && i < shapes.size(); ++i) out[i] = shapes[i];
  if (cb && !shapes.empty()) cb->onEvent(NxU32(shapes.size()), shapes.data());
  return NxU32(shapes.size());
}

namespace {

// A query box with a margin small enough for thin boxes.
btBoxShape ProbeBox(const NxBox& b) {
  // Flat or zero extents are raised to a tiny size, so that the box keeps some volume and its
  // margin stays above zero.
  btVector3 e(std::max(b.extents.x, 1e-4f), std::max(b.extents.y, 1e-4f), std::max(b.extents.z, 1e-4f));
  btBoxShape shape(e);
  // The margin is at most 0.01 and at most half the smallest half-extent: a box with 0.01 there
  // gets 0.005. Bullet's default margin of 0.04 would be thicker than such a box.
  shape.setMargin(std::min(btScalar(0.01), std::min(e.x(), std::min(e.y(), e.z())) * 0.5f));
  return shape;
}

// Bullet's capsule runs along Y, and its height is the distance between the two end centres
// without the caps. The pose puts the middle between the points and turns Y onto the line through
// them.
btTransform CapsulePose(const NxCapsule& c, btScalar& height) {
  btVector3 p0 = ToBt(c.p0), p1 = ToBt(c.p1);
  btVector3 axis = p1 - p0;
  height = axis.length();
  btTransform t;
  t.setIdentity();
  t.setOrigin((p0 + p1) * 0.5f);
  // With both ends at one point there is no direction to turn to. The capsule is then as good as a
  // sphere, and the pose keeps no rotation.
  if (height > 1e-6f) {
    btVector3 y(0, 1, 0);
    btVector3 dir = axis / height;
    btVector3 c2 = y.cross(dir);
    btScalar d = y.dot(dir);
    // If the axis runs along Y the cross product vanishes and gives no axis to turn about. Upwards
    // needs no turn; downwards takes half a turn about X.
    if (c2.length2() < 1e-12f) {
      if (d < 0) t.setRotation(btQuaternion(btVector3(1, 0, 0), SIMD_PI));
    } else {
      // From (0,0,0) to (2,0,0) the height is 2, the cross product is (0,0,-1) and the angle 90
      // degrees, which lays the capsule along X. The clamp keeps rounding from pushing the cosine
      // outside the range of acos.
      t.setRotation(btQuaternion(c2.normalized(), btAcos(btClamped(d, btScalar(-1), btScalar(1)))));
    }
  }
  return t;
}

}  // namespace

NxU32 Scene::overlapSphereShapes(const NxSphere& s, NxShapesType t, NxU32 n, NxShape** out,
                                 NxUserEntityReport<NxShape*>* cb, NxU32 groups, const NxGroupsMask* gm, bool) {
  if (!(s.radius > 0) || !s.center.isFinite()) return 0;
  btSphereShape shape(s.radius);
  btTransform pose(btQuaternion::getIdentity(), ToBt(s.center));
  return overlap(shape, pose, t, n, out, cb, groups, gm, false);
}

NxU32 Scene::overlapAABBShapes(const NxBounds3& b, NxShapesType t, NxU32 n, NxShape** out,
                               NxUserEntityReport<NxShape*>* cb, NxU32 groups, const NxGroupsMask* gm, bool) {
  // Empty or infinite bounds have no usable centre, so they are refused before one is computed.
  if (b.isEmpty() || !b.min.isFinite() || !b.max.isFinite()) return 0;
  NxVec3 c, e;
  b.getCenter(c);
  b.getExtents(e);
  return overlapOBBShapes(NxBox(c, e, NxMat33()), t, n, out, cb, groups, gm, false);
}

NxU32 Scene::overlapOBBShapes(const NxBox& b, NxShapesType t, NxU32 n, NxShape** out,
                              NxUserEntityReport<NxShape*>* cb, NxU32 groups, const NxGroupsMask* gm, bool) {
  if (!b.center.isFinite() || !b.extents.isFinite() || !b.rot.isFinite()) return 0;
  btBoxShape shape = ProbeBox(b);
  return overlap(shape, btTransform(ToBt(b.rot), ToBt(b.center)), t, n, out, cb, groups, gm, false);
}

NxU32 Scene::overlapCapsuleShapes(const NxCapsule& c, NxShapesType t, NxU32 n, NxShape** out,
                                  NxUserEntityReport<NxShape*>* cb, NxU32 groups, const NxGroupsMask* gm, bool) {
  if (!(c.radius > 0) || !c.p0.isFinite() || !c.p1.isFinite()) return 0;
  btScalar h = 0;
  btTransform pose = CapsulePose(c, h);
  btCapsuleShape shape(c.radius, h);
  return overlap(shape, pose, t, n, out, cb, groups, gm, false);
}

bool Scene::checkOverlapSphere(const NxSphere& s, NxShapesType t, NxU32 groups, const NxGroupsMask* gm) {
  if (!(s.radius > 0) || !s.center.isFinite()) return false;
  btSphereShape shape(s.radius);
  return overlap(shape, btTransform(btQuaternion::getIdentity(), ToBt(s.center)), t, 0, nullptr, nullptr, groups,
                 gm, true) > 0;
}

bool Scene::checkOverlapOBB(const NxBox& b, NxShapesType t, NxU32 groups, const NxGroupsMask* gm) {
  if (!b.center.isFinite() || !b.extents.isFinite() || !b.rot.isFinite()) return false;
  btBoxShape shape = ProbeBox(b);
  return overlap(shape, btTransform(ToBt(b.rot), ToBt(b.center)), t, 0, nullptr, nullptr, groups, gm, true) > 0;
}

bool Scene::checkOverlapCapsule(const NxCapsule& c, NxShapesType t, NxU32 groups, const NxGroupsMask* gm) {
  if (!(c.radius > 0) || !c.p0.isFinite() || !c.p1.isFinite()) return false;
  btScalar h = 0;
  btTransform pose = CapsulePose(c, h);
  btCapsuleShape shape(c.radius, h);
  return overlap(shape, pose, t, 0, nullptr, nullptr, groups, gm, true) > 0;
}

// ------------------------------------------------------------ stats, debug

void Scene::getStats(NxSceneStats& s) const {
  Lock l(lock);
  s = NxSceneStats();
  s.numContacts = lastContacts;
  s.numPairs = lastPairs;
  s.numActors = NxU32(actors.size());
  for (Actor* a : actors) {
    if (a->hasBody) {
      ++s.numDynamicActors;
      s.numDynamicShapes += NxU32(a->shapes.size());
      if (a->body && a->body->isActive() && !a->isKinematic()) ++s.numDynamicActorsInAwakeGroups;
    } else {
      s.numStaticShapes += NxU32(a->shapes.size());
    }
  }
  s.numSolverBodies = s.numDynamicActorsInAwakeGroups;
  // An estimate of three axes per contact, one for the normal and two for friction: 4 contacts
  // count as 12.
  s.numAxisConstraints = lastContacts * 3;
  s.numJoints = NxU32(joints.size());
  // Raises the stored maximum if the new value is higher and returns it. The maxima are updated
  // only here, so a peak between two calls is not recorded.
  auto keep = [](NxU32 v, NxU32& m) { if (v > m) m = v; return m; };
  s.maxContacts = keep(s.numContacts, maxima.maxContacts);
  s.maxPairs = keep(s.numPairs, maxima.maxPairs);
  s.maxDynamicActorsInAwakeGroups = keep(s.numDynamicActorsInAwakeGroups, maxima.maxDynamicActorsInAwakeGroups);
  s.maxAxisConstraints = keep(s.numAxisConstraints, maxima.maxAxisConstraints);
  s.maxSolverBodies = keep(s.numSolverBodies, maxima.maxSolverBodies);
  s.maxActors = keep(s.numActors, maxima.maxActors);
  s.maxDynamicActors = keep(s.numDynamicActors, maxima.maxDynamicActors);
  s.maxStaticShapes = keep(s.numStaticShapes, maxima.maxStaticShapes);
  s.maxDynamicShapes = keep(s.numDynamicShapes, maxima.maxDynamicShapes);
  s.maxJoints = keep(s.numJoints, maxima.maxJoints);
}

namespace {

class DebugCollector : public btIDebugDraw {
 public:
  DebugCollector(NxDebugRenderable& out, int mode, NxReal scale) : out_(out), mode_(mode), scale_(scale) {}
  void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override {
    NxDebugLine l;
    l.p0 = ToNx(from);
    l.p1 = ToNx(to);
    l.color = Color(color);
    out_.lines.push_back(l);
  }
  void drawContactPoint(const btVector3& p, const btVector3& n, btScalar, int, const btVector3& color) override {
    NxDebugPoint pt;
    pt.p = ToNx(p);
    pt.color = Color(color);
    out_.points.push_back(pt);
    // The normal is drawn as a line whose length is the visualization scale.
    drawLine(p, p + n * scale_, color);
  }
  void reportErrorWarning(const char*) override {}
  void draw3dText(const btVector3&, const char*) override {}
  void setDebugMode(int mode) override { mode_ = mode; }
  int getDebugMode() const override { return mode_; }

 private:
  static NxU32 Color(const btVector3& c) {
    // Channels are clamped to 0..1 and rounded to a byte, then packed as red, green, blue from the
    // top: (1, 0.5, 0) becomes 0xFF8000.
    auto ch = [](btScalar v) { return NxU32(btClamped(v, btScalar(0), btScalar(1)) * 255.0f + 0.5f); };
    return ch(c.x()) << 16 | ch(c.y()) << 8 | ch(c.z());
  }
  NxDebugRenderable& out_;
  int mode_;
  NxReal scale_;
};

}  // namespace

const NxDebugRenderable* Scene::getDebugRenderable() {
  Lock l(lock);
  // The scene keeps one buffer and refills it, so the pointer from an earlier call shows the new
  // contents after the next one.
  debug.points.clear();
  debug.lines.clear();
  debug.triangles.clear();
  NxReal scale = SdkParameter(NX_VISUALIZATION_SCALE);
  // Without a positive scale the visualization is off, and the caller gets an empty buffer rather
  // than null.
  if (!(scale > 0)) return &debug;
  int mode = 0;
  if (SdkParameter(NX_VISUALIZE_COLLISION_SHAPES) > 0 || SdkParameter(NX_VISUALIZE_COLLISION_EDGES) > 0)
    mode |= btIDebugDraw::DBG_DrawWireframe;
  if (SdkParameter(NX_VISUALIZE_COLLISION_AABBS) > 0) mode |= btIDebugDraw::DBG_DrawAabb;
  if (SdkParameter(NX_VISUALIZE_CONTACT_POINT) > 0 || SdkParameter(NX_VISUALIZE_CONTACT_NORMAL) > 0)
    mode |= btIDebugDraw::DBG_DrawContactPoints;
  if (SdkParameter(NX_VISUALIZE_JOINT_LOCAL_AXES) > 0 || SdkParameter(NX_VISUALIZE_JOINT_WORLD_AXES) > 0)
    mode |= btIDebugDraw::DBG_DrawConstraints;
  if (SdkParameter(NX_VISUALIZE_JOINT_LIMITS) > 0) mode |= btIDebugDraw::DBG_DrawConstraintLimits;
  if (SdkParameter(NX_VISUALIZE_ACTOR_AXES) > 0 || SdkParameter(NX_VISUALIZE_BODY_AXES) > 0)
    mode |= btIDebugDraw::DBG_DrawFrames;
  if (!mode) return &debug;
  DebugCollector collector(debug, mode, scale);
  world->setDebugDrawer(&collector);
  world->debugDrawWorld();
  // The collector is a local object, so the world must let go of it before this method returns.
  world->setDebugDrawer(nullptr);
  return &debug;
}

NxFluid* Scene::createFluid(const NxFluidDesc&) {
  ReportError(NXE_INVALID_OPERATION, "createFluid: fluids are not supported");
  return nullptr;
}

void Scene::releaseFluid(NxFluid&) {}

}  // namespace physx_bullet
