/*
 * Turns level objects of certain model kinds into AI markers, answers queries by type, place and
 * ID, and stores the markers in a Boost text archive. BuildFromLevel takes a list such as
 * CollectLevelMarkerObjects makes, binds a marker to each fitting entry and links the navigation
 * markers once all have their IDs. Load reads a file into a separate map and replaces the current
 * markers only when the whole file has passed. The registry owns its markers and deletes them in
 * Clear.
 */
#include "Entity/Brain/AIObjectRegistry.h"

#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_text_iarchive.ipp>
#include <boost/archive/impl/text_iarchive_impl.ipp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/format.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/string.hpp>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "LUA/LogMgr.h"
#include "PhysX/LevelObjectJoints.h"
#include "persons/ModelTable.h"
#include "world/NakModel.h"

namespace boost {
namespace serialization {
template <class Archive>
void serialize(Archive& ar, D3DXVECTOR3& v, unsigned) {
  ar& v.x& v.y& v.z;
}
template <class Archive>
void serialize(Archive& ar, D3DXMATRIX& m, unsigned) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) ar& m.m[r][c];
}
}  // namespace serialization
}  // namespace boost

namespace {

// The text archive reader of the marker file with a bound on every text it
// reads: a damaged length gives an error instead of a huge allocation.
class MarkerArchive : public boost::archive::text_iarchive_impl<MarkerArchive> {
 public:
  static constexpr size_t kMaxText = 4096;
  // init reads and checks the archive header, as Boost's own text_iarchive does in its
  // constructor; without it the header would be taken for data.
  explicit MarkerArchive(std::istream& in) : boost::archive::text_iarchive_impl<MarkerArchive>(in, 0) { init(); }

 protected:
  friend class boost::archive::detail::interface_iarchive<MarkerArchive>;
  friend class boost::archive::load_access;
  template <class T>
  void load(T& t) {
    boost::archive::text_iarchive_impl<MarkerArchive>::load(t);
  }
  // A text is stored as its length, one space and its raw bytes: for "6 noname" the length is 6,
  // get skips the space and read takes six characters.
  void load(std::string& s) {
    std::size_t size = 0;
    boost::archive::text_iarchive_impl<MarkerArchive>::load(size);
    if (size > kMaxText) throw std::runtime_error("text longer than a marker text can be");
    is.get();
    s.resize(size);
    if (size > 0) is.read(&s[0], std::streamsize(size));
    if (!is) throw std::runtime_error("text cut short");
  }
};

}  // namespace

// Boost's library holds these templates compiled only for its own archive classes, so a new
// archive class has to instantiate them itself or linking fails.
template class boost::archive::detail::archive_serializer_map<MarkerArchive>;
template class boost::archive::basic_text_iarchive<MarkerArchive>;
template class boost::archive::text_iarchive_impl<MarkerArchive>;

namespace {
constexpr uint32_t kMaxSavedMarkers = 1u << 16;
constexpr uint8_t kNavigationChainKind = 29;
AIObjectRegistry* g_registry = nullptr;
}  // namespace

AIObjectRegistry* GetAIObjectRegistry() { return g_registry; }
void SetAIObjectRegistry(AIObjectRegistry* registry) { g_registry = registry; }

// A level object's name is the base name of its model file (the scene
// object's name the level compiler gave it): "models/nav/guard_route.msh"
// names the route "guard_route". Slot 0 of its link table is its chain.
std::vector<LevelMarkerObject> CollectLevelMarkerObjects() {
  // Inactive rows get an entry too, since an entry's place in the list must equal its level
  // object's index: chain targets and the markers' levelObject are looked up that way.
  std::vector<LevelMarkerObject> out;
  const size_t count = std::min<size_t>(NakModels.count, NakModels.rows.size());
  for (size_t i = 0; i < count; ++i) {
    const NakModel& row = NakModels.rows[i];
    LevelMarkerObject o;
    o.enabled = row.active != 0;
    if (row.model >= 0 && uint32_t(row.model) < kModelTableSize && ModelTable[row.model])
      o.modelKind = ModelTable[row.model]->kind;
    o.position = D3DXVECTOR3(row.position[0], row.position[1], row.position[2]);
    o.pitch = row.placePitch;
    o.yaw = row.placeYaw;
    o.roll = row.placeRoll;
    // The name may fill the whole field without a closing zero, so the field's size bounds the
    // search for its end.
    std::string file(row.modelFile, strnlen(row.modelFile, sizeof row.modelFile));
    const size_t slash = file.find_last_of("/\\");
    if (slash != std::string::npos) file.erase(0, slash + 1);
    // The folder is already cut off, so a dot in a folder name cannot shorten the text.
    const size_t dot = file.rfind('.');
    if (dot != std::string::npos) file.erase(dot);
    o.name = file;
    if (i < NakModels.jointSetups.size()) {
      const NakModelLink link = ReadNakModelLink(NakModels.jointSetups[i], 0);
      o.chainUsed = link.used != 0;
      o.chainTarget = link.target;
      o.chainKind = link.jointType;
    }
    out.push_back(o);
  }
  return out;
}

namespace {
// The markers made while a file loads, so that a refused file frees them all,
// also one that the archive left half read.
std::vector<SpecAIObject*>* g_loadingMarkers = nullptr;
}  // namespace

// Derived markers pass through here too, so each one built during Load lands in its list once.
SpecAIObject::SpecAIObject(AIObjectType::Type t) : type(t) {
  D3DXMatrixIdentity(&world);
  BuildLabel();
  if (g_loadingMarkers) g_loadingMarkers->push_back(this);
}

// With name "guard", type 2 and ID 7 the label is "aiobj[guard][2][7]". It is stored text, so a
// change of name or ID has to rebuild it.
void SpecAIObject::BuildLabel() { label = (boost::format("aiobj[%s][%d][%d]") % name % int(type) % id).str(); }

void SpecAIObject::SetName(const std::string& text) {
  name = text.empty() ? "noname" : text;
  BuildLabel();
}

void SpecAIObject::SetId(int32_t value) {
  id = value;
  if (name.empty()) name = "noname";
  BuildLabel();
}

template <class Archive>
void SpecAIObject::serialize(Archive& ar, unsigned) {
  // The enum travels as a 32-bit number; when saving, the last line just puts the same value back.
  int32_t t = type;
  ar& id& t& name& label& occupied& secondFlag& position& world& spare& updateFlag;
  type = AIObjectType::Type(t);
}

template <class Archive>
void AIObjCornerCover::serialize(Archive& ar, unsigned) {
  ar& boost::serialization::base_object<SpecAIObject>(*this) & levelObject;
}

template <class Archive>
void AIObjCoverPoint::serialize(Archive& ar, unsigned) {
  ar& boost::serialization::base_object<SpecAIObject>(*this) & levelObject& direction& rotation;
}

template <class Archive>
void AIObjNavigation::serialize(Archive& ar, unsigned) {
  // The neighbours are stored by ID; the next and previous pointers are not saved, and
  // LinkNavigation sets them again after a load.
  ar& boost::serialization::base_object<SpecAIObject>(*this) & levelObject& direction& rotation& nextId& previousId&
      routeName;
}

// The direction is the x axis turned by the object's angles: (1, 0, 0) for none, (0, 0, -1) for a
// yaw of a quarter turn. The marker's world matrix carries the position alone, without the
// rotation.
void MarkerPlacement::Place(SpecAIObject& marker, const LevelMarkerObject& o, int32_t index) {
  levelObject = index;
  marker.position = o.position;
  D3DXMATRIX r;
  D3DXMatrixRotationYawPitchRoll(&r, o.yaw, o.pitch, o.roll);
  const D3DXVECTOR3 x(1, 0, 0);
  D3DXVec3TransformNormal(&direction, &x, &r);
  D3DXMatrixTranslation(&marker.world, o.position.x, o.position.y, o.position.z);
  rotation = D3DXVECTOR3(o.pitch, o.yaw, o.roll);
}

bool AIObjCoverPoint::BindToLevelObject(const std::vector<LevelMarkerObject>& objects, int32_t index) {
  if (index < 0 || size_t(index) >= objects.size() || !objects[size_t(index)].enabled) return false;
  SetName(objects[size_t(index)].name);
  Place(*this, objects[size_t(index)], index);
  return true;
}

// Unlike a cover point, this does not test enabled. The object's own name goes to routeName, while
// the marker itself gets a numbered one.
bool AIObjNavigation::BindToLevelObject(const std::vector<LevelMarkerObject>& objects, int32_t index) {
  if (index < 0 || size_t(index) >= objects.size()) return false;
  SetName((boost::format("Navigation object [%d]") % index).str());
  Place(*this, objects[size_t(index)], index);
  routeName = objects[size_t(index)].name;
  return true;
}

// The ID is copied at this moment, so the given marker must already have its own before it is
// linked.
void AIObjNavigation::SetNext(AIObjNavigation* marker) {
  next = marker;
  nextId = marker ? marker->id : -1;
}

void AIObjNavigation::SetPrevious(AIObjNavigation* marker) {
  previous = marker;
  previousId = marker ? marker->id : -1;
}

void AIObjectRegistry::BuildFromLevel(const std::vector<LevelMarkerObject>& objects) {
  m_objects = objects;
  for (size_t i = 0; i < objects.size(); ++i) {
    const LevelMarkerObject& o = objects[i];
    if (!o.enabled || o.modelKind < 0) continue;
    SpecAIObject* marker = nullptr;
    bool bound = false;
    if (o.modelKind == 22) {
      auto* m = new AIObjCornerCover;
      bound = m->BindToLevelObject(objects, int32_t(i));
      marker = m;
    } else if (o.modelKind == 23) {
      auto* m = new AIObjCoverPoint;
      bound = m->BindToLevelObject(objects, int32_t(i));
      marker = m;
    } else if (o.modelKind == 25) {
      auto* m = new AIObjNavigation;
      bound = m->BindToLevelObject(objects, int32_t(i));
      marker = m;
    } else {
      continue;
    }
    // Insert hands the marker to the registry; one that failed to bind has no owner and is freed
    // at once.
    if (bound)
      Insert(marker);
    else
      delete marker;
  }
  LinkNavigation();
}

void AIObjectRegistry::Insert(SpecAIObject* marker) {
  marker->SetId(m_nextId++);
  m_markers.emplace(marker->type, marker);
}

// Marker pointers handed out earlier by the queries are dead after this.
void AIObjectRegistry::Clear() {
  for (auto& [type, marker] : m_markers) delete marker;
  m_markers.clear();
}

bool AIObjectRegistry::GetAllOfType(AIObjectType::Type type, std::vector<SpecAIObject*>& out) const {
  out.clear();
  const auto range = m_markers.equal_range(type);
  for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
  return !out.empty();
}

// The test compares squared distances and includes the edge: with radius 5, an offset of (3, 4, 0)
// gives 25 <= 25 and counts.
bool AIObjectRegistry::FindInRadius(AIObjectType::Type type, const D3DXVECTOR3& point, float radius,
                                    std::vector<SpecAIObject*>& out) const {
  out.clear();
  const auto range = m_markers.equal_range(type);
  for (auto it = range.first; it != range.second; ++it) {
    const D3DXVECTOR3 d = it->second->position - point;
    if (d.x * d.x + d.y * d.y + d.z * d.z <= radius * radius) out.push_back(it->second);
  }
  return !out.empty();
}

SpecAIObject* AIObjectRegistry::FindByID(int32_t id) const {
  for (const auto& [type, marker] : m_markers)
    if (marker->id == id) return marker;
  return nullptr;
}

void AIObjectRegistry::Update(float seconds) {
  for (const auto& [type, marker] : m_markers)
    if (marker->updateFlag) marker->Update(seconds);
}

// A marker's level object names the next one by index: if object 4 chains to object 9, the marker
// on 4 gets the one on 9 as next, and that one gets it as previous. When two chain to one target,
// both keep their next, but the target's previous is whichever was linked last.
void AIObjectRegistry::LinkNavigation() {
  const auto range = m_markers.equal_range(AIObjectType::Navigation);
  for (auto it = range.first; it != range.second; ++it) {
    auto* nav = static_cast<AIObjNavigation*>(it->second);
    if (nav->levelObject < 0 || size_t(nav->levelObject) >= m_objects.size()) continue;
    const LevelMarkerObject& o = m_objects[size_t(nav->levelObject)];
    if (!o.chainUsed || o.chainKind != kNavigationChainKind || o.chainTarget < 0 ||
        size_t(o.chainTarget) >= m_objects.size())
      continue;
    for (auto jt = range.first; jt != range.second; ++jt) {
      auto* target = static_cast<AIObjNavigation*>(jt->second);
      if (target->levelObject != o.chainTarget) continue;
      nav->SetNext(target);
      target->SetPrevious(nav);
      break;
    }
  }
}

namespace {
// Boost numbers the classes in the order of registration and writes those numbers, so Save and
// Load have to share this list, and reordering it makes existing files unreadable.
template <class Archive>
void RegisterMarkerTypes(Archive& ar) {
  ar.template register_type<SpecAIObject>();
  ar.template register_type<AIObjCornerCover>();
  ar.template register_type<AIObjCoverPoint>();
  ar.template register_type<AIObjNavigation>();
}
}  // namespace

bool AIObjectRegistry::Save(std::ostream& out) const {
  try {
    boost::archive::text_oarchive ar(out);
    RegisterMarkerTypes(ar);
    uint32_t count = uint32_t(m_markers.size());
    ar << count;
    for (const auto& [type, marker] : m_markers) {
      int32_t key = type;
      const SpecAIObject* p = marker;
      ar << key << p;
    }
  } catch (const std::exception& e) {
    ENGINE_LOG(3, "AI markers: saving failed: %s", e.what());
    return false;
  }
  return bool(out);
}

bool AIObjectRegistry::Load(std::istream& in, const std::string& source) {
  Map loaded;
  std::vector<SpecAIObject*> made;
  g_loadingMarkers = &made;
  std::unique_ptr<MarkerArchive> ar;
  try {
    ar = std::make_unique<MarkerArchive>(in);
    RegisterMarkerTypes(*ar);
    uint32_t count = 0;
    *ar >> count;
    if (count > kMaxSavedMarkers) throw std::runtime_error("more markers than a level holds");
    for (uint32_t i = 0; i < count; ++i) {
      int32_t key = 0;
      SpecAIObject* p = nullptr;
      *ar >> key >> p;
      if (!p) throw std::runtime_error("empty marker");
      loaded.emplace(AIObjectType::Type(key), p);
      // LinkNavigation relies on the key alone for its static_cast, so a key that disagrees with
      // the object's real class must be refused here. A plain SpecAIObject matches none of the
      // three.
      const bool classMatches = (key == AIObjectType::CoverPoint && dynamic_cast<AIObjCoverPoint*>(p)) ||
                                (key == AIObjectType::CornerCover && dynamic_cast<AIObjCornerCover*>(p)) ||
                                (key == AIObjectType::Navigation && dynamic_cast<AIObjNavigation*>(p));
      if (!classMatches || key != p->type) throw std::runtime_error("marker class does not match its type");
    }
  } catch (const std::exception& e) {
    ENGINE_LOG(3, "AI markers \"%s\": damaged record (%s); the file is refused", source.c_str(), e.what());
    g_loadingMarkers = nullptr;
    for (SpecAIObject* m : made) delete m;
    return false;
  }
  // Reset before anything else can build a marker, as it points to a local list that dies with
  // this call.
  g_loadingMarkers = nullptr;
  Clear();
  m_markers.swap(loaded);
  for (const auto& [type, marker] : m_markers) marker->AfterLoad();
  // The links come from the object list of the last BuildFromLevel, which the file does not carry;
  // with an empty list this call links nothing.
  LinkNavigation();
  return true;
}
