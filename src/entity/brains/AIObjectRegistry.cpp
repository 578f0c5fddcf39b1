/*
 * Keeps the AI markers of a level: cover points, corner covers and navigation points.
 * BuildFromLevel makes them from the placed level objects, Insert gives each an id and files it by
 * type, and LinkNavigation then joins navigation markers into chains. The registry owns the
 * markers and hands out plain pointers to them. Save and Load move the whole map through a Boost
 * text archive, and Load replaces the held markers only after the entire file has been checked.
 * Links are resolved through the object list that BuildFromLevel stores, so that list must be in
 * place before a load for the links to be made.
 */
#include "entity/brains/AIObjectRegistry.h"

#include <boost/format.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>

#include "base/log/LogMgr.h"
#include "physics/level/LevelObjectJoints.h"
#include "base/files/CheckedArchive.h"
#include "persons/models/ModelTable.h"
#include "world/NakModel.h"

namespace boost {
namespace serialization {
// Boost looks for serialize functions of foreign types in its own namespace, so these two stand
// there. The order of the components is part of the file format.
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
// 16 << 20 is 16777216 bytes, the largest marker file Load reads.
constexpr std::size_t kMaxFileBytes = 16u << 20;
constexpr std::size_t kMaxText = 4096;
// The joint type a level object's link must have to count as a navigation chain.
constexpr uint8_t kNavigationChainKind = 29;
AIObjectRegistry* g_registry = nullptr;
}  // namespace

AIObjectRegistry* GetAIObjectRegistry() { return g_registry; }
// Stores the pointer without taking ownership; the getter returns null until this has been called.
void SetAIObjectRegistry(AIObjectRegistry* registry) { g_registry = registry; }

// A level object's name is the base name of its model file (the scene
// object's name the level compiler gave it): "models/nav/guard_route.msh"
// names the route "guard_route". Slot 0 of its link table is its chain.
std::vector<LevelMarkerObject> CollectLevelMarkerObjects() {
  std::vector<LevelMarkerObject> out;
  // The smaller of the stated count and the rows present, so that the loop stays inside the table.
  const size_t count = std::min<size_t>(NakModels.count, NakModels.rows.size());
  for (size_t i = 0; i < count; ++i) {
    const NakModel& row = NakModels.rows[i];
    // Each row gives one entry, disabled ones too. Chain targets are indexes into this list, so
    // skipping a row would shift them.
    LevelMarkerObject o;
    o.enabled = row.active != 0;
    if (row.model >= 0 && uint32_t(row.model) < kModelTableSize && ModelTable[row.model])
      o.modelKind = ModelTable[row.model]->kind;
    o.position = D3DXVECTOR3(row.position[0], row.position[1], row.position[2]);
    o.pitch = row.placePitch;
    o.yaw = row.placeYaw;
    o.roll = row.placeRoll;
    // The length is bounded by the array size, as a name that fills the array has no terminating
    // zero.
    std::string file(row.modelFile, strnlen(row.modelFile, sizeof row.modelFile));
    const size_t slash = file.find_last_of("/\\");
    if (slash != std::string::npos) file.erase(0, slash + 1);
    // Searched after the directories are gone, so a dot in a folder name cannot cut the text. Only
    // the last extension is dropped: "guard.v2.msh" becomes "guard.v2".
    const size_t dot = file.rfind('.');
    if (dot != std::string::npos) file.erase(dot);
    o.name = file;
    // The link table may be shorter than the model table; objects beyond its end keep the default
    // chain values.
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

SpecAIObject::SpecAIObject(AIObjectType::Type t) : type(t) {
  D3DXMatrixIdentity(&world);
  BuildLabel();
}

// The label repeats the name, type and id, so the setters rebuild it after each change. The name
// "guard" with id 7 gives "aiobj[guard][type number][7]".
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

// The type travels as a 32-bit integer: saving writes t, loading overwrites it. The assignment at
// the end therefore matters only for loading and changes nothing when saving.
template <class Archive>
void SpecAIObject::serialize(Archive& ar, unsigned) {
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

// Only the ids of the neighbours are written, not the pointers; LinkNavigation sets the pointers
// again after a load.
template <class Archive>
void AIObjNavigation::serialize(Archive& ar, unsigned) {
  ar& boost::serialization::base_object<SpecAIObject>(*this) & levelObject& direction& rotation& nextId& previousId&
      routeName;
}

// The direction is the x axis turned by the object's angles: with all angles zero it is (1, 0, 0),
// with a yaw of 90 degrees (0, 0, -1). The world matrix receives the translation only. The angles
// are stored as pitch, yaw, roll, although the matrix function takes yaw first.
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

// The marker's own name is made from the index, and the level object's name becomes the route
// name. Object 12 called "guard_route" gives the name "Navigation object [12]" and the route
// "guard_route".
bool AIObjNavigation::BindToLevelObject(const std::vector<LevelMarkerObject>& objects, int32_t index) {
  if (index < 0 || size_t(index) >= objects.size()) return false;
  SetName((boost::format("Navigation object [%d]") % index).str());
  Place(*this, objects[size_t(index)], index);
  routeName = objects[size_t(index)].name;
  return true;
}

// Copies the neighbour's id as it is now, so both markers must have been through Insert before
// they are linked.
void AIObjNavigation::SetNext(AIObjNavigation* marker) {
  next = marker;
  nextId = marker ? marker->id : -1;
}

void AIObjNavigation::SetPrevious(AIObjNavigation* marker) {
  previous = marker;
  previousId = marker ? marker->id : -1;
}

// Adds to the markers already held and does not clear them. The object list is kept because
// LinkNavigation needs it here and again after a load.
void AIObjectRegistry::BuildFromLevel(const std::vector<LevelMarkerObject>& objects) {
  m_objects = objects;
  for (size_t i = 0; i < objects.size(); ++i) {
    const LevelMarkerObject& o = objects[i];
    // A negative kind means that the object has no usable model.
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
    // Insert takes ownership of a bound marker; one that could not be bound is deleted here.
    if (bound)
      Insert(marker);
    else
      delete marker;
  }
  // Linking waits until all markers exist, since a chain may point forward: if object 3 leads to
  // object 8, marker 8 is not yet made when marker 3 is.
  LinkNavigation();
}

// Ids are handed out in order of insertion, so they differ from level object indexes whenever an
// object gives no marker.
void AIObjectRegistry::Insert(SpecAIObject* marker) {
  marker->SetId(m_nextId++);
  m_markers.emplace(marker->type, marker);
}

// Deletes the markers, so pointers handed out earlier become invalid. The id counter is not reset
// here.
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

// Compares squared lengths, which needs no square root, and includes the boundary: with radius 5
// an offset of (3, 0, 4) gives 25 <= 25 and is found.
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

// The map is ordered by type and not by id, so this walks through all markers until one matches.
SpecAIObject* AIObjectRegistry::FindByID(int32_t id) const {
  for (const auto& [type, marker] : m_markers)
    if (marker->id == id) return marker;
  return nullptr;
}

void AIObjectRegistry::Update(float seconds) {
  for (const auto& [type, marker] : m_markers)
    if (marker->updateFlag) marker->Update(seconds);
}

void AIObjectRegistry::LinkNavigation() {
  const auto range = m_markers.equal_range(AIObjectType::Navigation);
  for (auto it = range.first; it != range.second; ++it) {
    auto* nav = static_cast<AIObjNavigation*>(it->second);
    // A marker without a valid level object, or whose object has no navigation chain, gets no new
    // next link here.
    if (nav->levelObject < 0 || size_t(nav->levelObject) >= m_objects.size()) continue;
    const LevelMarkerObject& o = m_objects[size_t(nav->levelObject)];
    if (!o.chainUsed || o.chainKind != kNavigationChainKind || o.chainTarget < 0 ||
        size_t(o.chainTarget) >= m_objects.size())
      continue;
    for (auto jt = range.first; jt != range.second; ++jt) {
      auto* target = static_cast<AIObjNavigation*>(jt->second);
      // The target is matched by level object index, because the link table knows nothing of
      // marker ids. When several markers lead to the same target, the one visited last becomes its
      // previous.
      if (target->levelObject != o.chainTarget) continue;
      nav->SetNext(target);
      target->SetPrevious(nav);
      break;
    }
  }
}

namespace {
// Boost numbers classes in the order of registration, here 0 to 3. Save and Load both go through
// this function so that the numbers agree; a changed order would make existing files unreadable.
template <class Archive>
void RegisterMarkerTypes(Archive& ar) {
  ar.template register_type<SpecAIObject>();
  ar.template register_type<AIObjCornerCover>();
  ar.template register_type<AIObjCoverPoint>();
  ar.template register_type<AIObjNavigation>();
}
}  // namespace

// The multimap as Boost writes a standard multimap: its count, then each
// item (the type as an integer and the marker through a pointer, with its
// class information).
bool AIObjectRegistry::Save(std::ostream& out) const {
  try {
    boost::archive::text_oarchive ar(out);
    RegisterMarkerTypes(ar);
    const Map& markers = m_markers;
    ar << markers;
  } catch (const std::exception& e) {
    ENGINE_LOG(3, "AI markers: saving failed: %s", e.what());
    return false;
  }
  // The archive has been destroyed by now, so the stream state covers everything it wrote.
  return bool(out);
}

namespace {

bool Finite(const D3DXVECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A read marker: of the class its key names, with finite numbers.
void CheckMarker(AIObjectType::Type key, const SpecAIObject* p) {
  if (!p) throw std::runtime_error("empty marker");
  // LinkNavigation and the patrol use static casts on the strength of the type alone. The key, the
  // stored type and the actual class must therefore agree before a marker is accepted.
  const bool classMatches = (key == AIObjectType::CoverPoint && dynamic_cast<const AIObjCoverPoint*>(p)) ||
                            (key == AIObjectType::CornerCover && dynamic_cast<const AIObjCornerCover*>(p)) ||
                            (key == AIObjectType::Navigation && dynamic_cast<const AIObjNavigation*>(p));
  if (!classMatches || key != p->type) throw std::runtime_error("marker class does not match its type");
  bool finite = Finite(p->position);
  for (const auto& row : p->world.m)
    for (float v : row) finite = finite && std::isfinite(v);
  // A cast across to the placement base; a marker without one has no direction or rotation to
  // check.
  if (const auto* placed = dynamic_cast<const MarkerPlacement*>(p))
    finite = finite && Finite(placed->direction) && Finite(placed->rotation);
  if (!finite) throw std::runtime_error("marker position out of range");
}

}  // namespace

// Everything is read into a local map first, so a refused file leaves the current markers
// untouched.
bool AIObjectRegistry::Load(std::istream& in, const std::string& source) {
  Map loaded;
  // The stream is declared before the archive that reads from it, so it is destroyed later. Both
  // stand outside the try block because the handler still needs the archive.
  std::istringstream stream;
  std::unique_ptr<CheckedTextIArchive> ar;
  try {
    const std::string bytes = ReadSaveFileBytes(in, kMaxFileBytes);
    stream.str(bytes);
    ArchiveLimits limits;
    limits.maxText = kMaxText;
    limits.maxClassId = 3;  // the four marker classes
    ar = std::make_unique<CheckedTextIArchive>(stream, bytes.size(), limits);
    RegisterMarkerTypes(*ar);
    *ar >> loaded;
    // Every marker read is one item's, once.
    std::set<const SpecAIObject*> seen;
    for (const auto& [key, marker] : loaded) {
      CheckMarker(key, marker);
      // Boost restores a repeated pointer as the same object, so two items could share one marker,
      // and Clear would then delete it twice.
      if (!seen.insert(marker).second) throw std::runtime_error("marker in two items");
    }
    // An object made by the archive but absent from the map would have no owner and never be
    // deleted.
    if (ar->Objects().MadeObjects().size() != loaded.size()) throw std::runtime_error("marker outside the map");
  } catch (const std::exception& e) {
    ENGINE_LOG(3, "AI markers \"%s\": damaged record (%s); the file is refused", source.c_str(), e.what());
    // The clean-up goes through the archive's own record of objects, as a read that broke off may
    // have made markers that never reached the map.
    if (ar) ar->Objects().DeleteMade();
    return false;
  }
  Clear();
  // The swap leaves the local map empty, and the registry now owns the loaded markers.
  m_markers.swap(loaded);
  for (const auto& [type, marker] : m_markers) marker->AfterLoad();
  LinkNavigation();
  return true;
}
