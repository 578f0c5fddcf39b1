// The scene exchange: actors and joints read through the layer's own
// interface, kept in a collection, written to and read from XML, and
// created again in a scene.
#include "platform/physx/physx_exchange.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>


namespace NXU {

namespace {

// Only the XML reader applies this limit, per actor: ParseActor takes 256 shapes and fails on the
// 257th.
constexpr size_t kMaxShapes = 256;
// Counts points, not floats, so ParseShape allows 3 * 256 = 768 values in one list.
constexpr size_t kMaxHullPoints = 256;

// One record serves every shape kind. The type decides which geometry fields mean something; the
// rest keep their defaults, yet are still written to the XML, because ParseShape requires their
// attributes.
struct ShapeRecord {
  NxShapeType type = NX_SHAPE_BOX;
  NxMat34 localPose;
  NxU32 flags = 0;
  NxU32 group = 0;
  NxU32 material = 0;
  NxReal density = 1, mass = -1, skinWidth = -1;
  NxVec3 dimensions;
  NxReal radius = 0, height = 0;
  NxVec3 normal{0, 1, 0};
  NxReal d = 0;
  // Flat x, y, z triples, so the size must be a multiple of 3. Empty for shapes other than convex
  // ones.
  std::vector<float> points;  // convex hull points
  std::string name;
};

// A copy of an actor's state that can outlive the actor, except for the source pointer. The body
// and sleeping fields count only when dynamic is true.
struct ActorRecord {
  std::string id, userProperties, name;
  // Set by addActor and compared by address in addJoint, never followed there. It stays null in a
  // collection read from XML, and the record does not own the actor.
  NxActor* source = nullptr;
  NxMat34 pose;
  bool dynamic = false;
  NxBodyDesc body;
  bool sleeping = false;
  NxU32 flags = 0;
  NxU32 group = 0, dominance = 0;
  std::vector<ShapeRecord> shapes;
};

// One record for all supported joint kinds, in plain numbers. The type decides which of the arrays
// are meaningful, and addJoint and instantiateCollection must agree on the order of their entries.
struct JointRecord {
  std::string id, userProperties, name;
  NxJointType type = NX_JOINT_FIXED;
  // Positions in the collection's actors vector, not pointers, so they survive a trip through XML.
  // -1 means that side has no actor and is attached to the world.
  int actor[2] = {-1, -1};
  NxVec3 anchor[2], axis[2], normal[2];
  // The largest float stands for a joint that does not break; instantiateCollection calls
  // setBreakable only when one of the two is lower.
  NxReal maxForce = NX_MAX_F32, maxTorque = NX_MAX_F32;
  NxU32 jointFlags = 0, flags = 0;
  // D6: motions x y z swing1 swing2 twist; limits linear, swing1, swing2,
  // twist low, twist high (value restitution spring damping each).
  NxU32 motions[6] = {2, 2, 2, 2, 2, 2};
  NxReal limits[5][4] = {};
  // Spherical / revolute: limit low, high, swing (value restitution
  // hardness), springs twist, swing, joint (spring damper target), motor
  // (velocity force freeSpin), projection mode, distance, angle.
  NxReal pairLimits[3][3] = {};
  NxReal springs[3][3] = {};
  NxReal motor[3] = {0, 0, 0};
  // The mode is an enum kept as a float so that all three values fit one attribute; small integers
  // are exact in a float.
  NxReal projection[3] = {0, 0, 0};
};

// Joins the values with single spaces; zero values give an empty string. Nine significant digits
// are enough for a float to read back to the same value, so saving and loading does not drift.
std::string Floats(const float* v, size_t n) {
  std::string s;
  char buf[32];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, i ? " %.9g" : "%.9g", double(v[i]));
    s += buf;
  }
  return s;
}

// Twelve numbers: the rotation row by row in 0 to 8, then the translation in 9 to 11. ReadPose
// relies on the same layout.
std::string PoseText(const NxMat34& m) {
  float v[12];
  m.M.getRowMajor(v);
  v[9] = m.t.x;
  v[10] = m.t.y;
  v[11] = m.t.z;
  return Floats(v, 12);
}

// Reads exactly n finite floats; false otherwise.
bool ReadFloats(const char* text, float* out, size_t n) {
  // A missing attribute arrives here as a null pointer, which makes every attribute read through
  // this function required.
  if (!text) return false;
  const char* p = text;
  for (size_t i = 0; i < n; ++i) {
    char* end = nullptr;
    float f = std::strtof(p, &end);
    // An unmoved end pointer means no number was found. strtof also accepts words such as "nan"
    // and "inf", hence the finite test. The largest float is written as 3.40282347e+38 and still
    // reads back as finite.
    if (end == p || !std::isfinite(f)) return false;
    out[i] = f;
    p = end;
  }
  while (*p == ' ') ++p;
  // Anything but spaces after the last number is an error, so "1 2 3 4" fails when three are asked
  // for. By then out has been filled, so callers must not use it after a false result.
  return *p == 0;
}

// Reads as many floats as there are, up to maxCount. Missing or blank text is a valid empty list,
// unlike in ReadFloats, since only convex shapes have points.
bool ReadFloatList(const char* text, std::vector<float>& out, size_t maxCount) {
  out.clear();
  if (!text) return true;
  const char* p = text;
  while (*p) {
    while (*p == ' ') ++p;
    // Tested again after the spaces are skipped; otherwise trailing blanks would reach strtof and
    // be refused as a bad number.
    if (!*p) break;
    char* end = nullptr;
    float f = std::strtof(p, &end);
    // The count is checked before the push, so exactly maxCount values pass and one more fails the
    // whole list instead of cutting it short.
    if (end == p || !std::isfinite(f) || out.size() >= maxCount) return false;
    out.push_back(f);
    p = end;
  }
  return true;
}

// Parses into a local array first, so the pose is left untouched unless all twelve numbers were
// good.
bool ReadPose(const char* text, NxMat34& m) {
  float v[12];
  if (!ReadFloats(text, v, 12)) return false;
  m.M.setRowMajor(v);
  m.t.set(v[9], v[10], v[11]);
  return true;
}

bool ReadVec(const TiXmlElement* e, const char* name, NxVec3& v) {
  float f[3];
  if (!ReadFloats(e->Attribute(name), f, 3)) return false;
  v.set(f);
  return true;
}

void SetVec(TiXmlElement& e, const char* name, const NxVec3& v) { e.SetAttribute(name, Floats(v.get(), 3)); }

bool ReadReal(const TiXmlElement* e, const char* name, NxReal& v) {
  float f;
  if (!ReadFloats(e->Attribute(name), &f, 1)) return false;
  v = f;
  return true;
}

void SetReal(TiXmlElement& e, const char* name, NxReal v) { e.SetAttribute(name, Floats(&v, 1)); }

// Accepts a decimal number up to and including max, with nothing after it. With a max of 31, "31"
// passes while "32" and "7x" fail, and v keeps its old value on failure.
bool ReadUnsigned(const TiXmlElement* e, const char* name, NxU32& v, NxU32 max) {
  const char* t = e->Attribute(name);
  if (!t || !*t) return false;
  char* end = nullptr;
  unsigned long x = std::strtoul(t, &end, 10);
  if (*end || x > max) return false;
  v = NxU32(x);
  return true;
}

void SetUnsigned(TiXmlElement& e, const char* name, NxU32 v) { e.SetAttribute(name, std::to_string(v)); }

// Turns a missing attribute into an empty string, because a std::string must not be assigned from
// a null pointer. These texts are therefore optional in the XML.
const char* Text(const TiXmlElement* e, const char* name) {
  const char* t = e->Attribute(name);
  return t ? t : "";
}

}  // namespace

// Joints refer to actors by position, so actors may be appended, but removing or reordering them
// would make existing joints point at the wrong ones.
class NxuPhysicsCollection {
 public:
  std::string id, userProperties;
  std::vector<ActorRecord> actors;
  std::vector<JointRecord> joints;
  std::string error;
};

// The caller owns the result and hands it back to releaseCollection. Null arguments leave the
// matching string empty.
NxuPhysicsCollection* createCollection(const char* collectionId, const char* userProperties) {
  auto* c = new NxuPhysicsCollection();
  if (collectionId) c->id = collectionId;
  if (userProperties) c->userProperties = userProperties;
  return c;
}

void releaseCollection(NxuPhysicsCollection* collection) { delete collection; }

// Copies the actor's state into a record that is appended only at the very end, so a refused actor
// leaves the collection unchanged. One unsupported shape refuses the whole actor.
bool addActor(NxuPhysicsCollection& c, NxActor& actor, const char* userProperties, const char* actorId) {
  ActorRecord r;
  r.source = &actor;
  if (userProperties) r.userProperties = userProperties;
  if (actorId) r.id = actorId;
  if (actor.getName()) r.name = actor.getName();
  r.pose = actor.getGlobalPose();
  r.dynamic = actor.isDynamic();
  // A static actor has no body to save, so its record keeps the default one.
  if (r.dynamic) {
    actor.saveBodyToDesc(r.body);
    r.sleeping = actor.isSleeping();
  }
  // The flags are collected by asking for each one in turn, so a flag that is not in this list is
  // not carried over.
  const NxActorFlag flags[] = {NX_AF_DISABLE_COLLISION, NX_AF_DISABLE_RESPONSE, NX_AF_LOCK_COM,
                               NX_AF_FLUID_DISABLE_COLLISION, NX_AF_CONTACT_MODIFICATION,
                               NX_AF_FORCE_CONE_FRICTION, NX_AF_USER_ACTOR_PAIR_FILTERING};
  for (NxActorFlag f : flags)
    if (actor.readActorFlag(f)) r.flags |= f;
  r.group = actor.getGroup();
  r.dominance = actor.getDominanceGroup();
  for (NxU32 i = 0; i < actor.getNbShapes(); ++i) {
    NxShape* s = actor.getShapes()[i];
    ShapeRecord sr;
    sr.type = s->getType();
    sr.localPose = s->getLocalPose();
    const NxShapeFlag known[] = {NX_TRIGGER_ON_ENTER, NX_TRIGGER_ON_LEAVE, NX_TRIGGER_ON_STAY, NX_SF_VISUALIZATION,
                                 NX_SF_DISABLE_COLLISION, NX_SF_FEATURE_INDICES, NX_SF_DISABLE_RAYCASTING,
                                 NX_SF_POINT_CONTACT_FORCE, NX_SF_DISABLE_RESPONSE, NX_SF_DYNAMIC_DYNAMIC_CCD,
                                 NX_SF_DISABLE_SCENE_QUERIES, NX_SF_CLOTH_TWOWAY, NX_SF_SOFTBODY_TWOWAY};
    for (NxShapeFlag f : known)
      if (s->getFlag(f)) sr.flags |= f;
    sr.group = s->getGroup();
    sr.material = s->getMaterial();
    sr.skinWidth = s->getSkinWidth();
    if (s->getName()) sr.name = s->getName();
    // Each isX call returns null unless the shape is of that kind, so one branch at most fills in
    // geometry.
    if (NxBoxShape* b = s->isBox()) {
      sr.dimensions = b->getDimensions();
    } else if (NxSphereShape* sp = s->isSphere()) {
      sr.radius = sp->getRadius();
    } else if (NxCapsuleShape* cp = s->isCapsule()) {
      sr.radius = cp->getRadius();
      sr.height = cp->getHeight();
    } else if (NxPlaneShape* p = s->isPlane()) {
      NxPlane plane = p->getPlane();
      sr.normal = plane.normal;
      sr.d = plane.d;
    } else if (NxConvexShape* cv = s->isConvexMesh()) {
      NxConvexMesh& m = cv->getConvexMesh();
      NxU32 n = m.getCount(0, NX_ARRAY_VERTICES);
      const float* p = static_cast<const float*>(m.getBase(0, NX_ARRAY_VERTICES));
      // Three floats per vertex are copied, so 8 vertices give 24 values. Faces are not kept,
      // because HullMesh has the hull computed again from the points.
      if (p) sr.points.assign(p, p + 3 * n);
    } else {
      // Triangle meshes stay with the level that built them.
      return false;
    }
    r.shapes.push_back(std::move(sr));
  }
  c.actors.push_back(std::move(r));
  return true;
}

// Any actors the joint connects must already have been added with addActor, since they are looked
// up by address. Every failure returns before the push, leaving the collection as it was.
bool addJoint(NxuPhysicsCollection& c, NxJoint& joint, const char* userProperties, const char* jointId) {
  JointRecord r;
  if (userProperties) r.userProperties = userProperties;
  if (jointId) r.id = jointId;
  if (joint.getName()) r.name = joint.getName();
  NxActor* a[2] = {nullptr, nullptr};
  joint.getActors(&a[0], &a[1]);
  for (int i = 0; i < 2; ++i) {
    // A null actor is legal and leaves the index at -1, the world.
    if (!a[i]) continue;
    // The search does not stop at the first match, so if an actor was added twice the joint refers
    // to its later record.
    for (size_t k = 0; k < c.actors.size(); ++k)
      if (c.actors[k].source == a[i]) r.actor[i] = int(k);
    // The actor exists but is not in this collection. Refusing the joint keeps -1 from being read
    // as an attachment to the world.
    if (r.actor[i] < 0) return false;
  }
  joint.getBreakable(r.maxForce, r.maxTorque);
  r.type = joint.getType();
  // Copies the part every descriptor inherits from NxJointDesc. The branches below call it after
  // saveToDesc, when the descriptor has been filled.
  auto common = [&](const NxJointDesc& d) {
    for (int i = 0; i < 2; ++i) {
      r.anchor[i] = d.localAnchor[i];
      r.axis[i] = d.localAxis[i];
      r.normal[i] = d.localNormal[i];
    }
    r.jointFlags = d.jointFlags;
  };
  if (NxD6Joint* j = joint.isD6Joint()) {
    NxD6JointDesc d;
    j->saveToDesc(d);
    common(d);
    NxD6JointMotion m[6] = {d.xMotion, d.yMotion, d.zMotion, d.swing1Motion, d.swing2Motion, d.twistMotion};
    for (int i = 0; i < 6; ++i) r.motions[i] = m[i];
    // This order fixes the rows of limits and must match the pointer array in the D6 case of
    // instantiateCollection, or limits would change places on a round trip.
    const NxJointLimitSoftDesc* l[5] = {&d.linearLimit, &d.swing1Limit, &d.swing2Limit, &d.twistLimit.low,
                                        &d.twistLimit.high};
    for (int i = 0; i < 5; ++i) {
      r.limits[i][0] = l[i]->value;
      r.limits[i][1] = l[i]->restitution;
      r.limits[i][2] = l[i]->spring;
      r.limits[i][3] = l[i]->damping;
    }
    r.flags = d.flags;
  } else if (NxSphericalJoint* j = joint.isSphericalJoint()) {
    NxSphericalJointDesc d;
    j->saveToDesc(d);
    common(d);
    const NxJointLimitDesc* l[3] = {&d.twistLimit.low, &d.twistLimit.high, &d.swingLimit};
    for (int i = 0; i < 3; ++i) {
      r.pairLimits[i][0] = l[i]->value;
      r.pairLimits[i][1] = l[i]->restitution;
      r.pairLimits[i][2] = l[i]->hardness;
    }
    const NxSpringDesc* s[3] = {&d.twistSpring, &d.swingSpring, &d.jointSpring};
    for (int i = 0; i < 3; ++i) {
      r.springs[i][0] = s[i]->spring;
      r.springs[i][1] = s[i]->damper;
      r.springs[i][2] = s[i]->targetValue;
    }
    r.flags = d.flags;
    r.projection[0] = NxReal(d.projectionMode);
    r.projection[1] = d.projectionDistance;
  } else if (NxRevoluteJoint* j = joint.isRevoluteJoint()) {
    NxRevoluteJointDesc d;
    j->saveToDesc(d);
    common(d);
    // A revolute joint has no swing limit, so the third row of pairLimits stays zero. Likewise
    // only the first row of springs is used.
    const NxJointLimitDesc* l[2] = {&d.limit.low, &d.limit.high};
    for (int i = 0; i < 2; ++i) {
      r.pairLimits[i][0] = l[i]->value;
      r.pairLimits[i][1] = l[i]->restitution;
      r.pairLimits[i][2] = l[i]->hardness;
    }
    r.springs[0][0] = d.spring.spring;
    r.springs[0][1] = d.spring.damper;
    r.springs[0][2] = d.spring.targetValue;
    r.motor[0] = d.motor.velTarget;
    r.motor[1] = d.motor.maxForce;
    r.motor[2] = d.motor.freeSpin ? 1.0f : 0.0f;
    r.flags = d.flags;
    r.projection[0] = NxReal(d.projectionMode);
    r.projection[1] = d.projectionDistance;
    r.projection[2] = d.projectionAngle;
  } else if (NxFixedJoint* j = joint.isFixedJoint()) {
    NxFixedJointDesc d;
    j->saveToDesc(d);
    // A fixed joint has nothing beyond the common fields; its other arrays are saved with their
    // defaults.
    common(d);
  } else {
    // Joint kinds other than the four above are refused here.
    return false;
  }
  c.joints.push_back(std::move(r));
  return true;
}

// Only XML is supported, and the two unnamed flags have no effect. Nodes are made with new and
// passed to LinkEndChild, which takes ownership, so the document frees the whole tree when it goes
// out of scope.
bool saveCollection(NxuPhysicsCollection* c, const char* fileName, NXU_FileType type, bool, bool) {
  if (!c || !fileName || type != FT_XML) return false;
  TiXmlDocument doc;
  doc.LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", ""));
  auto* root = new TiXmlElement("NxuPhysicsCollection");
  root->SetAttribute("id", c->id);
  root->SetAttribute("userProperties", c->userProperties);
  doc.LinkEndChild(root);
  for (const ActorRecord& a : c->actors) {
    auto* e = new TiXmlElement("Actor");
    e->SetAttribute("id", a.id);
    e->SetAttribute("userProperties", a.userProperties);
    e->SetAttribute("name", a.name);
    e->SetAttribute("pose", PoseText(a.pose));
    SetUnsigned(*e, "flags", a.flags);
    SetUnsigned(*e, "group", a.group);
    SetUnsigned(*e, "dominance", a.dominance);
    // The presence of a Body element is itself the mark of a dynamic actor; no separate attribute
    // records it, and ParseActor sets dynamic from it.
    if (a.dynamic) {
      auto* b = new TiXmlElement("Body");
      SetReal(*b, "mass", a.body.mass);
      SetVec(*b, "inertia", a.body.massSpaceInertia);
      // The centre of mass and its axes, where they are not the actor's own.
      if (!a.body.massLocalPose.isIdentity()) b->SetAttribute("massPose", PoseText(a.body.massLocalPose));
      SetVec(*b, "linearVelocity", a.body.linearVelocity);
      SetVec(*b, "angularVelocity", a.body.angularVelocity);
      SetReal(*b, "linearDamping", a.body.linearDamping);
      SetReal(*b, "angularDamping", a.body.angularDamping);
      SetReal(*b, "ccdMotionThreshold", a.body.CCDMotionThreshold);
      SetUnsigned(*b, "flags", a.body.flags);
      SetUnsigned(*b, "solverIterations", a.body.solverIterationCount);
      SetUnsigned(*b, "sleeping", a.sleeping ? 1 : 0);
      e->LinkEndChild(b);
    }
    for (const ShapeRecord& s : a.shapes) {
      auto* se = new TiXmlElement("Shape");
      SetUnsigned(*se, "type", s.type);
      se->SetAttribute("pose", PoseText(s.localPose));
      SetUnsigned(*se, "flags", s.flags);
      SetUnsigned(*se, "group", s.group);
      SetUnsigned(*se, "material", s.material);
      SetReal(*se, "skinWidth", s.skinWidth);
      se->SetAttribute("name", s.name);
      // All geometry attributes are written whatever the shape's type, because ParseShape fails
      // when one of these numbers is missing.
      SetVec(*se, "dimensions", s.dimensions);
      SetReal(*se, "radius", s.radius);
      SetReal(*se, "height", s.height);
      SetVec(*se, "normal", s.normal);
      SetReal(*se, "d", s.d);
      se->SetAttribute("points", Floats(s.points.data(), s.points.size()));
      e->LinkEndChild(se);
    }
    root->LinkEndChild(e);
  }
  for (const JointRecord& j : c->joints) {
    auto* e = new TiXmlElement("Joint");
    e->SetAttribute("id", j.id);
    e->SetAttribute("userProperties", j.userProperties);
    e->SetAttribute("name", j.name);
    SetUnsigned(*e, "type", j.type);
    // Written as signed integers, not through SetUnsigned, because -1 is a valid value.
    e->SetAttribute("actor0", j.actor[0]);
    e->SetAttribute("actor1", j.actor[1]);
    // Nine floats per side: anchor, axis, normal. The axis of the second side therefore starts at
    // 9 + 3 = 12. ParseJoint unpacks the same layout.
    float frame[18];
    for (int i = 0; i < 2; ++i) {
      j.anchor[i].get(frame + 9 * i);
      j.axis[i].get(frame + 9 * i + 3);
      j.normal[i].get(frame + 9 * i + 6);
    }
    e->SetAttribute("frames", Floats(frame, 18));
    SetReal(*e, "maxForce", j.maxForce);
    SetReal(*e, "maxTorque", j.maxTorque);
    SetUnsigned(*e, "jointFlags", j.jointFlags);
    SetUnsigned(*e, "flags", j.flags);
    float motions[6];
    for (int i = 0; i < 6; ++i) motions[i] = float(j.motions[i]);
    e->SetAttribute("motions", Floats(motions, 6));
    // The rows lie next to each other in memory, so the 5 by 4 table can be written as one run of
    // 20 floats. Changing its dimensions means changing this count and the one in ParseJoint.
    e->SetAttribute("limits", Floats(&j.limits[0][0], 20));
    e->SetAttribute("pairLimits", Floats(&j.pairLimits[0][0], 9));
    e->SetAttribute("springs", Floats(&j.springs[0][0], 9));
    e->SetAttribute("motor", Floats(j.motor, 3));
    e->SetAttribute("projection", Floats(j.projection, 3));
    root->LinkEndChild(e);
  }
  return doc.SaveFile(fileName);
}

namespace {

// Strict about numbers: a missing, malformed or out-of-range one fails the shape, and with it the
// whole load. Only the name and the points may be absent.
bool ParseShape(const TiXmlElement* e, ShapeRecord& s) {
  NxU32 type = 0;
  if (!ReadUnsigned(e, "type", type, NX_SHAPE_CONVEX)) return false;
  // The wheel type falls within the range accepted above, so it needs its own test; there is no
  // record or descriptor for it here.
  if (type == NX_SHAPE_WHEEL) return false;
  s.type = NxShapeType(type);
  NxU32 material = 0;
  if (!ReadPose(e->Attribute("pose"), s.localPose) || !ReadUnsigned(e, "flags", s.flags, 0xFFFFFFFFu) ||
      !ReadUnsigned(e, "group", s.group, 31) || !ReadUnsigned(e, "material", material, 0xFFFF) ||
      !ReadReal(e, "skinWidth", s.skinWidth) || !ReadVec(e, "dimensions", s.dimensions) ||
      !ReadReal(e, "radius", s.radius) || !ReadReal(e, "height", s.height) || !ReadVec(e, "normal", s.normal) ||
      !ReadReal(e, "d", s.d) || !ReadFloatList(e->Attribute("points"), s.points, 3 * kMaxHullPoints))
    return false;
  s.material = material;
  s.name = Text(e, "name");
  // Points must come in whole triples: 24 values pass, 25 fail. An empty list passes too, as 0 is
  // a multiple of 3.
  return s.points.size() % 3 == 0;
}

// Fills the record in place and may leave it half filled on failure, so the caller must drop it
// then. The source pointer is not set.
bool ParseActor(const TiXmlElement* e, ActorRecord& a) {
  a.id = Text(e, "id");
  a.userProperties = Text(e, "userProperties");
  a.name = Text(e, "name");
  if (!ReadPose(e->Attribute("pose"), a.pose) || !ReadUnsigned(e, "flags", a.flags, 0xFFFFFFFFu) ||
      !ReadUnsigned(e, "group", a.group, 0x7FFF) || !ReadUnsigned(e, "dominance", a.dominance, 31))
    return false;
  if (const TiXmlElement* b = e->FirstChildElement("Body")) {
    a.dynamic = true;
    // Read as a number limited to 0 or 1 and turned into a bool below.
    NxU32 sleeping = 0;
    if (!ReadReal(b, "mass", a.body.mass) || !ReadVec(b, "inertia", a.body.massSpaceInertia) ||
        !ReadVec(b, "linearVelocity", a.body.linearVelocity) || !ReadVec(b, "angularVelocity", a.body.angularVelocity) ||
        !ReadReal(b, "linearDamping", a.body.linearDamping) || !ReadReal(b, "angularDamping", a.body.angularDamping) ||
        !ReadReal(b, "ccdMotionThreshold", a.body.CCDMotionThreshold) ||
        !ReadUnsigned(b, "flags", a.body.flags, 0xFFFFFFFFu) ||
        !ReadUnsigned(b, "solverIterations", a.body.solverIterationCount, 255) ||
        !ReadUnsigned(b, "sleeping", sleeping, 1))
      return false;
    // The one optional body number: saveCollection leaves it out for an identity pose, and the
    // default then stays. If it is present it must be valid.
    if (const char* massPose = b->Attribute("massPose"); massPose && !ReadPose(massPose, a.body.massLocalPose))
      return false;
    a.sleeping = sleeping != 0;
  }
  for (const TiXmlElement* s = e->FirstChildElement("Shape"); s; s = s->NextSiblingElement("Shape")) {
    if (a.shapes.size() >= kMaxShapes) return false;
    ShapeRecord sr;
    if (!ParseShape(s, sr)) return false;
    a.shapes.push_back(std::move(sr));
  }
  return true;
}

// actorCount must be the final number of actors, because the indices are checked against it.
bool ParseJoint(const TiXmlElement* e, JointRecord& j, size_t actorCount) {
  j.id = Text(e, "id");
  j.userProperties = Text(e, "userProperties");
  j.name = Text(e, "name");
  NxU32 type = 0;
  if (!ReadUnsigned(e, "type", type, NX_JOINT_D6)) return false;
  j.type = NxJointType(type);
  for (int i = 0; i < 2; ++i) {
    int v = -2;
    // -1 stands for the world, and the upper bound is exclusive: with 3 actors, -1 to 2 are
    // accepted. After this check instantiateCollection can index its actor list without testing
    // the range again.
    if (e->QueryIntAttribute(i ? "actor1" : "actor0", &v) != TIXML_SUCCESS || v < -1 || v >= int(actorCount))
      return false;
    j.actor[i] = v;
  }
  float frame[18], motions[6];
  if (!ReadFloats(e->Attribute("frames"), frame, 18) || !ReadReal(e, "maxForce", j.maxForce) ||
      !ReadReal(e, "maxTorque", j.maxTorque) || !ReadUnsigned(e, "jointFlags", j.jointFlags, 0xFFFFFFFFu) ||
      !ReadUnsigned(e, "flags", j.flags, 0xFFFFFFFFu) || !ReadFloats(e->Attribute("motions"), motions, 6) ||
      !ReadFloats(e->Attribute("limits"), &j.limits[0][0], 20) ||
      !ReadFloats(e->Attribute("pairLimits"), &j.pairLimits[0][0], 9) ||
      !ReadFloats(e->Attribute("springs"), &j.springs[0][0], 9) || !ReadFloats(e->Attribute("motor"), j.motor, 3) ||
      !ReadFloats(e->Attribute("projection"), j.projection, 3))
    return false;
  for (int i = 0; i < 2; ++i) {
    j.anchor[i].set(frame + 9 * i);
    j.axis[i].set(frame + 9 * i + 3);
    j.normal[i].set(frame + 9 * i + 6);
  }
  for (int i = 0; i < 6; ++i) {
    // The range is checked before the conversion, since turning a negative float into an unsigned
    // integer is undefined. A fraction is cut off, so 1.5 becomes 1.
    if (motions[i] < 0 || motions[i] > 2) return false;
    j.motions[i] = NxU32(motions[i]);
  }
  return true;
}

}  // namespace

// A non-empty memory block takes precedence over the file name. Loading is all or nothing: one bad
// actor or joint returns null. The caller owns the result and frees it with releaseCollection.
NxuPhysicsCollection* loadCollection(const char* fileName, NXU_FileType type, void* mem, int len) {
  if (type != FT_XML) return nullptr;
  TiXmlDocument doc;
  if (mem && len > 0) {
    // Parse expects a string ending in a zero byte, which a block given by length need not have,
    // so it is copied first.
    std::string text(static_cast<const char*>(mem), size_t(len));
    doc.Parse(text.c_str());
    if (doc.Error()) return nullptr;
  } else if (!fileName || !doc.LoadFile(fileName)) {
    return nullptr;
  }
  const TiXmlElement* root = doc.RootElement();
  if (!root || std::string(root->Value()) != "NxuPhysicsCollection") return nullptr;
  // Held by a unique_ptr so that the early returns below free the partly built collection.
  std::unique_ptr<NxuPhysicsCollection> c(new NxuPhysicsCollection());
  c->id = Text(root, "id");
  c->userProperties = Text(root, "userProperties");
  // All actors are read before any joint, wherever they stand in the document, because ParseJoint
  // needs the complete count.
  for (const TiXmlElement* e = root->FirstChildElement("Actor"); e; e = e->NextSiblingElement("Actor")) {
    ActorRecord a;
    if (!ParseActor(e, a)) return nullptr;
    c->actors.push_back(std::move(a));
  }
  for (const TiXmlElement* e = root->FirstChildElement("Joint"); e; e = e->NextSiblingElement("Joint")) {
    JointRecord j;
    if (!ParseJoint(e, j, c->actors.size())) return nullptr;
    c->joints.push_back(std::move(j));
  }
  return c.release();
}

namespace {

// Cooks the points into a convex mesh in memory and has the SDK create it from that stream.
// Returns null when cooking fails. A list of 24 floats gives 8 vertices, 12 bytes apart.
NxConvexMesh* HullMesh(NxPhysicsSDK& sdk, const std::vector<float>& points) {
  NxConvexMeshDesc d;
  d.numVertices = NxU32(points.size() / 3);
  d.pointStrideBytes = 12;
  d.points = points.data();
  // Asks the cooker to work out the hull itself, since the record holds points without faces.
  d.flags = NX_CF_COMPUTE_CONVEX;
  NxMemoryStream stream;
  NxInitCooking();
  bool ok = NxCookConvexMesh(d, stream);
  NxCloseCooking();
  return ok ? sdk.createConvexMesh(stream) : nullptr;
}

void Fail(NXU_userNotify* notify, const std::string& message) {
  if (notify) notify->NXU_errorMessage(true, message.c_str());
}

}  // namespace

// Creates actors first, then joints. A failed creation is reported and makes the result false, but
// the rest still goes ahead and nothing already created is removed. Objects turned down by a
// pre-notify callback are skipped without counting as failures.
bool instantiateCollection(NxuPhysicsCollection* c, NxPhysicsSDK& sdk, NxScene* scene, const NxMat34* rootNode,
                           NXU_userNotify* notify) {
  if (!c || !scene) return false;
  bool ok = true;
  // Runs parallel to the collection's actors. An entry stays null when the actor was turned down
  // or could not be created, and the joint loop reads it by index.
  std::vector<NxActor*> created(c->actors.size(), nullptr);
  for (size_t i = 0; i < c->actors.size(); ++i) {
    const ActorRecord& a = c->actors[i];
    // Owns the shape descriptors until the end of this pass; desc.shapes holds only raw pointers
    // to them, so they must live until createActor has returned.
    std::vector<std::unique_ptr<NxShapeDesc>> shapes;
    for (const ShapeRecord& s : a.shapes) {
      std::unique_ptr<NxShapeDesc> d;
      switch (s.type) {
        case NX_SHAPE_BOX: {
          auto* b = new NxBoxShapeDesc();
          b->dimensions = s.dimensions;
          d.reset(b);
          break;
        }
        case NX_SHAPE_SPHERE: {
          auto* b = new NxSphereShapeDesc();
          b->radius = s.radius;
          d.reset(b);
          break;
        }
        case NX_SHAPE_CAPSULE: {
          auto* b = new NxCapsuleShapeDesc();
          b->radius = s.radius;
          b->height = s.height;
          d.reset(b);
          break;
        }
        case NX_SHAPE_PLANE: {
          auto* b = new NxPlaneShapeDesc();
          b->normal = s.normal;
          b->d = s.d;
          d.reset(b);
          break;
        }
        case NX_SHAPE_CONVEX: {
          auto* b = new NxConvexShapeDesc();
          b->meshData = HullMesh(sdk, s.points);
          d.reset(b);
          break;
        }
        default:
          break;
      }
      if (!d) continue;
      d->localPose = s.localPose;
      d->shapeFlags = s.flags;
      d->group = NxCollisionGroup(s.group);
      d->materialIndex = NxMaterialIndex(s.material);
      d->skinWidth = s.skinWidth;
      shapes.push_back(std::move(d));
    }
    NxActorDesc desc;
    for (auto& s : shapes) desc.shapes.pushBack(s.get());
    // Works on a copy, which must stay in scope until createActor because desc.body points to it.
    NxBodyDesc body = a.body;
    if (a.dynamic) {
      desc.body = &body;
      // Without a positive mass, a density lets the SDK derive the mass from the volume of the
      // shapes.
      if (body.mass <= 0) desc.density = 1;
    }
    // The stored pose is applied first and the root second. With an unrotated root at (10, 0, 0),
    // an actor stored at (1, 2, 3) ends up at (11, 2, 3).
    desc.globalPose = rootNode ? *rootNode * a.pose : a.pose;
    desc.flags = a.flags;
    desc.group = NxActorGroup(a.group);
    desc.dominanceGroup = NxDominanceGroup(a.dominance);
    desc.name = a.name.empty() ? nullptr : a.name.c_str();
    // The callback sees the finished descriptor before anything is created. Returning false leaves
    // created[i] null, which also drops the joints that use this actor.
    if (notify && !notify->NXU_preNotifyActor(desc, a.userProperties.c_str())) continue;
    NxActor* actor = scene->createActor(desc);
    if (!actor) {
      Fail(notify, "NxuStream: could not create actor " + a.id);
      ok = false;
      continue;
    }
    // Sleep is recorded apart from the body descriptor, so it has to be applied once the actor
    // exists.
    if (a.dynamic && a.sleeping) actor->putToSleep();
    created[i] = actor;
    if (notify) notify->NXU_notifyActor(actor, a.userProperties.c_str());
  }
  for (const JointRecord& j : c->joints) {
    NxActor* a0 = j.actor[0] >= 0 ? created[j.actor[0]] : nullptr;
    NxActor* a1 = j.actor[1] >= 0 ? created[j.actor[1]] : nullptr;
    // Tells an intended world attachment, index -1, from an actor that was not created. Without
    // this test such a joint would be tied to the world instead of being left out.
    if ((j.actor[0] >= 0 && !a0) || (j.actor[1] >= 0 && !a1)) continue;
    NxD6JointDesc d6;
    NxSphericalJointDesc sph;
    NxRevoluteJointDesc rev;
    NxFixedJointDesc fix;
    // Points to whichever of the four local descriptors the switch fills, so the common fields can
    // be set once below.
    NxJointDesc* d = nullptr;
    switch (j.type) {
      case NX_JOINT_D6: {
        NxD6JointMotion* m[6] = {&d6.xMotion, &d6.yMotion, &d6.zMotion, &d6.swing1Motion, &d6.swing2Motion,
                                 &d6.twistMotion};
        for (int i = 0; i < 6; ++i) *m[i] = NxD6JointMotion(j.motions[i]);
        // Same order as in addJoint: linear, swing1, swing2, twist low, twist high.
        NxJointLimitSoftDesc* l[5] = {&d6.linearLimit, &d6.swing1Limit, &d6.swing2Limit, &d6.twistLimit.low,
                                      &d6.twistLimit.high};
        for (int i = 0; i < 5; ++i) *l[i] = {j.limits[i][0], j.limits[i][1], j.limits[i][2], j.limits[i][3]};
        d6.flags = j.flags;
        d = &d6;
        break;
      }
      case NX_JOINT_SPHERICAL: {
        NxJointLimitDesc* l[3] = {&sph.twistLimit.low, &sph.twistLimit.high, &sph.swingLimit};
        for (int i = 0; i < 3; ++i) *l[i] = {j.pairLimits[i][0], j.pairLimits[i][1], j.pairLimits[i][2]};
        NxSpringDesc* s[3] = {&sph.twistSpring, &sph.swingSpring, &sph.jointSpring};
        for (int i = 0; i < 3; ++i) *s[i] = {j.springs[i][0], j.springs[i][1], j.springs[i][2]};
        sph.flags = j.flags;
        sph.projectionMode = NxJointProjectionMode(int(j.projection[0]));
        sph.projectionDistance = j.projection[1];
        d = &sph;
        break;
      }
      case NX_JOINT_REVOLUTE: {
        rev.limit.low = {j.pairLimits[0][0], j.pairLimits[0][1], j.pairLimits[0][2]};
        rev.limit.high = {j.pairLimits[1][0], j.pairLimits[1][1], j.pairLimits[1][2]};
        rev.spring = {j.springs[0][0], j.springs[0][1], j.springs[0][2]};
        rev.motor.velTarget = j.motor[0];
        rev.motor.maxForce = j.motor[1];
        rev.motor.freeSpin = j.motor[2] != 0;
        rev.flags = j.flags;
        rev.projectionMode = NxJointProjectionMode(int(j.projection[0]));
        rev.projectionDistance = j.projection[1];
        rev.projectionAngle = j.projection[2];
        d = &rev;
        break;
      }
      case NX_JOINT_FIXED:
        d = &fix;
        break;
      default:
        // Inside the switch this continues the joint loop, so a kind without a case is passed over
        // without a message and d is never null below.
        continue;
    }
    d->actor[0] = a0;
    d->actor[1] = a1;
    for (int i = 0; i < 2; ++i) {
      d->localAnchor[i] = j.anchor[i];
      d->localAxis[i] = j.axis[i];
      d->localNormal[i] = j.normal[i];
    }
    d->maxForce = j.maxForce;
    d->maxTorque = j.maxTorque;
    d->jointFlags = j.jointFlags;
    // Borrows the record's text, so the collection must stay alive while the descriptor is in use.
    // An empty name is passed as null.
    d->name = j.name.empty() ? nullptr : j.name.c_str();
    if (notify && !notify->NXU_preNotifyJoint(*d, j.userProperties.c_str())) continue;
    NxJoint* joint = scene->createJoint(*d);
    if (!joint) {
      Fail(notify, "NxuStream: could not create joint " + j.id);
      ok = false;
      continue;
    }
    // Break limits are set on the joint itself only when at least one is below the largest float;
    // a joint with both at the default is left alone.
    if (j.maxForce < NX_MAX_F32 || j.maxTorque < NX_MAX_F32) joint->setBreakable(j.maxForce, j.maxTorque);
    if (notify) notify->NXU_notifyJoint(joint, j.userProperties.c_str());
  }
  return ok;
}

}  // namespace NXU
