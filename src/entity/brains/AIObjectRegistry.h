// Places that level designers mark for the AI with level objects of marker
// kinds: cover points, corner covers and navigation points (whose chains form
// patrol routes). The registry turns each such level object into a marker,
// keeps the markers by type, answers queries by type, radius and ID, chains
// the navigation points and saves itself with the game (".aiobjsav").
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "base/winapi/d3dx_math.h"

namespace boost {
namespace serialization {
class access;
}
}  // namespace boost

namespace AIObjectType {
enum Type : int32_t { CoverPoint = 1, CornerCover = 2, Navigation = 3 };
}

// What the registry reads of one level object.
struct LevelMarkerObject {
  bool enabled = false;
  int32_t modelKind = -1;  // -1 when the object has no model
  std::string name;
  D3DXVECTOR3 position{0, 0, 0};
  float pitch = 0.0f, yaw = 0.0f, roll = 0.0f;  // radians
  // Attachment slot 0: used flag, attached object and kind (29 chains
  // navigation points).
  bool chainUsed = false;
  int32_t chainTarget = -1;
  uint8_t chainKind = 0;
};
// The level's objects in index order.
std::vector<LevelMarkerObject> CollectLevelMarkerObjects();

class SpecAIObject {
 public:
  explicit SpecAIObject(AIObjectType::Type type);
  virtual ~SpecAIObject() = default;
  virtual void Update(float) {}
  virtual void AfterLoad() {}

  void SetName(const std::string& text);
  void SetId(int32_t value);

  int32_t id = -1;
  AIObjectType::Type type;
  std::string name = "dummy";
  std::string label;
  uint8_t occupied = 0;
  uint8_t secondFlag = 0;
  D3DXVECTOR3 position{0, 0, 0};
  D3DXMATRIX world;
  int32_t spare = -1;
  uint8_t updateFlag = 0;

 protected:
  SpecAIObject() : SpecAIObject(AIObjectType::CoverPoint) {}
  void BuildLabel();

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& ar, unsigned);
};

class AIObjCornerCover : public SpecAIObject {
 public:
  AIObjCornerCover() : SpecAIObject(AIObjectType::CornerCover) {}
  bool BindToLevelObject(const std::vector<LevelMarkerObject>&, int32_t) { return false; }
  int32_t levelObject = -1;

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& ar, unsigned);
};

// Position, direction and rotation of a marker placed by a level object.
struct MarkerPlacement {
  int32_t levelObject = -1;
  D3DXVECTOR3 direction{0, 0, 0};
  D3DXVECTOR3 rotation{0, 0, 0};  // pitch, yaw, roll
  void Place(SpecAIObject& marker, const LevelMarkerObject& o, int32_t index);
};

class AIObjCoverPoint : public SpecAIObject, public MarkerPlacement {
 public:
  AIObjCoverPoint() : SpecAIObject(AIObjectType::CoverPoint) {}
  bool BindToLevelObject(const std::vector<LevelMarkerObject>& objects, int32_t index);
  D3DXVECTOR3 GetRotation() const { return rotation; }

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& ar, unsigned);
};

class AIObjNavigation : public SpecAIObject, public MarkerPlacement {
 public:
  AIObjNavigation() : SpecAIObject(AIObjectType::Navigation) {}
  bool BindToLevelObject(const std::vector<LevelMarkerObject>& objects, int32_t index);
  void SetNext(AIObjNavigation* marker);
  void SetPrevious(AIObjNavigation* marker);

  AIObjNavigation* next = nullptr;
  AIObjNavigation* previous = nullptr;
  int32_t nextId = -1;
  int32_t previousId = -1;
  std::string routeName;

 private:
  friend class boost::serialization::access;
  template <class Archive>
  void serialize(Archive& ar, unsigned);
};

class AIObjectRegistry {
 public:
  using Map = std::multimap<AIObjectType::Type, SpecAIObject*>;

  // Empty; BuildFromLevel fills it from the level's objects.
  AIObjectRegistry() = default;
  explicit AIObjectRegistry(const std::vector<LevelMarkerObject>& objects) { BuildFromLevel(objects); }
  ~AIObjectRegistry() { Clear(); }
  AIObjectRegistry(const AIObjectRegistry&) = delete;
  AIObjectRegistry& operator=(const AIObjectRegistry&) = delete;

  void BuildFromLevel(const std::vector<LevelMarkerObject>& objects);
  void Insert(SpecAIObject* marker);
  void Clear();
  bool GetAllOfType(AIObjectType::Type type, std::vector<SpecAIObject*>& out) const;
  bool FindInRadius(AIObjectType::Type type, const D3DXVECTOR3& point, float radius,
                    std::vector<SpecAIObject*>& out) const;
  SpecAIObject* FindByID(int32_t id) const;
  void Update(float seconds);
  void LinkNavigation();

  // The ".aiobjsav" archive. Saving reports a stream failure as false. A
  // damaged or foreign file is refused with a log row naming `source`, and
  // the markers stay as they were.
  bool Save(std::ostream& out) const;
  bool Load(std::istream& in, const std::string& source);

  const Map& Markers() const { return m_markers; }

 private:
  Map m_markers;
  int32_t m_nextId = 0;
  std::vector<LevelMarkerObject> m_objects;  // the level objects the markers were bound to
};

// The registry of the running game; null outside a level.
AIObjectRegistry* GetAIObjectRegistry();
void SetAIObjectRegistry(AIObjectRegistry* registry);
