// Writes ".phsave" archives from a plain description, with Boost's binary
// output archive and classes of its own that write the members in the order
// the engine saves them: a body list, the per-body headers, the attached
// meshes.
// Any field can be made wrong (counts, indices, versions, shared or missing
// owner records, text lengths) to build the malformed files of the tests.
#pragma once

#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/version.hpp>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace phsave {

struct ObjectFields {
  int32_t kind = 1, objIndex = 0, modelIndex = -1;
  uint32_t lastContactEvents = 0;
  int32_t surface = 0;
  float scale[3] = {1, 1, 1};
  std::string name;
  bool drawFlag = false;
  int32_t trailing[3] = {0, 0, 0};
  int32_t word = -1;
  float pose[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // rotation row by row, then translation
  uint64_t nameLength = UINT64_MAX;                      // written length of name when set
};

struct BodyFields {
  bool isStatic = false, keep = true;
  float life = 0, initialLife = 0;
  bool canDamage = true, impactsEnabled = true;
  int object = 0;  // index into FileFields::objects, -1 for a null pointer
  bool groupSwitchPending = true;
  int32_t weightClass = 0;
  std::string crackSound;
  bool cracksCollide = true;
  uint8_t hasModel = 0;  // tool items (kind 2) only
  std::string modelName;
};

struct HeaderFields {
  uint8_t hasActor = 0, isStatic = 0;
  int32_t objIndex = 0;
};

struct MeshFields {
  int32_t bodyObject = 0, meshObject = 0, shapeIndex = 0;
  float vectors[3][3] = {};
};

struct FileFields {
  std::vector<ObjectFields> objects;
  std::vector<BodyFields> bodies;
  std::vector<int> list;  // bodies in list order (-1: a null pointer)
  std::vector<HeaderFields> headers;
  std::vector<MeshFields> meshes;
  uint64_t listCount = UINT64_MAX, meshCount = UINT64_MAX;  // written counts when set
};

struct SelfRemovableBase {
  template <class A>
  void serialize(A&, unsigned) {}
};
struct DrawableBase {
  template <class A>
  void serialize(A&, unsigned) {}
};

template <int V>
struct Object {
  ObjectFields s;
  template <class A>
  void serialize(A& ar, unsigned) {
    ar & s.kind & s.objIndex & s.modelIndex & s.lastContactEvents & s.surface;
    ar & s.scale[0] & s.scale[1] & s.scale[2];
    if (s.nameLength == UINT64_MAX) {
      ar & s.name;
    } else {
      const uint64_t length = s.nameLength;
      ar.save_binary(&length, sizeof length);
      ar.save_binary(s.name.data(), s.name.size());
    }
    ar & s.drawFlag & s.trailing[0] & s.trailing[1] & s.trailing[2] & s.word;
    for (float& f : s.pose) ar & f;
  }
};

template <int BV, int OV>
struct Body {
  virtual ~Body() = default;
  BodyFields s;
  Object<OV>* object = nullptr;
  template <class A>
  void serialize(A& ar, unsigned) {
    SelfRemovableBase a;
    DrawableBase b;
    ar & a & b;
    ar & s.isStatic & s.keep & s.life & s.initialLife & s.canDamage & s.impactsEnabled;
    ar & object;
    ar & s.groupSwitchPending & s.weightClass & s.crackSound & s.cracksCollide;
    if (object && object->s.kind == 2) {
      ar & s.hasModel;
      if (s.hasModel) ar & s.modelName;
    }
  }
};

struct Vec {
  float x = 0, y = 0, z = 0;
  template <class A>
  void serialize(A& ar, unsigned) {
    ar & x & y & z;
  }
};

template <int V>
struct Mesh {
  MeshFields s;
  template <class A>
  void serialize(A& ar, unsigned) {
    ar & s.bodyObject & s.meshObject & s.shapeIndex;
    for (auto& v : s.vectors) {
      Vec vec{v[0], v[1], v[2]};
      ar & vec;
    }
  }
};

}  // namespace phsave

namespace boost {
namespace serialization {
template <int V>
struct version<phsave::Object<V>> {
  typedef mpl::integral_c_tag tag;
  typedef mpl::int_<V> type;
  BOOST_STATIC_CONSTANT(int, value = V);
};
template <int BV, int OV>
struct version<phsave::Body<BV, OV>> {
  typedef mpl::integral_c_tag tag;
  typedef mpl::int_<BV> type;
  BOOST_STATIC_CONSTANT(int, value = BV);
};
template <int V>
struct version<phsave::Mesh<V>> {
  typedef mpl::integral_c_tag tag;
  typedef mpl::int_<V> type;
  BOOST_STATIC_CONSTANT(int, value = V);
};
}  // namespace serialization
}  // namespace boost

namespace phsave {

// The archive of `file`; BV, OV and MV are the versions written for bodies,
// owner records and attached meshes (0 in a valid file).
template <int BV = 0, int OV = 0, int MV = 0>
std::string Build(const FileFields& file) {
  std::vector<std::unique_ptr<Object<OV>>> objects;
  for (const ObjectFields& o : file.objects) {
    objects.emplace_back(new Object<OV>());
    objects.back()->s = o;
  }
  std::vector<std::unique_ptr<Body<BV, OV>>> bodies;
  for (const BodyFields& b : file.bodies) {
    bodies.emplace_back(new Body<BV, OV>());
    bodies.back()->s = b;
    bodies.back()->object = b.object >= 0 ? objects[size_t(b.object)].get() : nullptr;
  }
  std::ostringstream out;
  {
    boost::archive::binary_oarchive ar(out);
    ar.template register_type<Body<BV, OV>>();
    ar.template register_type<Object<OV>>();
    const boost::serialization::item_version_type itemVersion(0);
    const boost::serialization::collection_size_type listCount(
        file.listCount == UINT64_MAX ? file.list.size() : size_t(file.listCount));
    ar << listCount << itemVersion;
    for (int index : file.list) {
      Body<BV, OV>* body = index >= 0 ? bodies[size_t(index)].get() : nullptr;
      ar << body;
    }
    for (const HeaderFields& h : file.headers) {
      ar.save_binary(&h.hasActor, 1);
      if (!h.hasActor) continue;
      ar.save_binary(&h.isStatic, 1);
      ar.save_binary(&h.objIndex, 4);
    }
    const boost::serialization::collection_size_type meshCount(
        file.meshCount == UINT64_MAX ? file.meshes.size() : size_t(file.meshCount));
    ar << meshCount << itemVersion;
    for (const MeshFields& m : file.meshes) {
      Mesh<MV> mesh;
      mesh.s = m;
      ar << mesh;
    }
  }
  return out.str();
}

}  // namespace phsave
