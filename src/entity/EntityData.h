// Typed settings records of an entity description: every child element of
// the description's "Data" element becomes one record, made by the element's
// name through DataFactory, and filed by type in the entity's
// EntityDataRecords. "fatality" and "npc_fatality" describe finishing moves.
#pragma once

#include <list>
#include <map>
#include <string>

#include "base/NameFactory.h"

class XmlNode;

// Polymorphic base of the records.
class CData {
 public:
  virtual ~CData() = default;
  // 0 for the base, 1 "fatality", 2 "npc_fatality".
  virtual int GetType() const { return 0; }
};

// A finishing move with this entity. Missing attributes leave texts empty
// and numbers 0 (the same value atof and atoi give for a non-number).
class CData_Fatality : public CData {
 public:
  explicit CData_Fatality(const XmlNode* element);
  int GetType() const override { return 1; }

  std::string marker;            // "marker"
  std::string toolName;          // "tool_name"
  float distance = 0.0f;         // "distance"
  std::string selfAnimation;     // "id_self_anim"
  int playerAnimation = 0;       // "id_player_anim"
  float angleIncrement = 0.0f;   // "angle_incr"
  float angle = 0.0f;            // "angle"
  std::string boneName;          // "bone_name"
  float viewAngle = 0.0f;        // "view_angle"
  float playerDirIncrement = 0.0f;  // "player_dir_incr"
};

// The shorter finishing move of one computer-controlled person with another.
class CData_NPCFatality : public CData {
 public:
  explicit CData_NPCFatality(const XmlNode* element);
  int GetType() const override { return 2; }

  std::string marker;          // "marker"
  float distance = 0.0f;       // "distance"
  std::string selfAnimation;   // "id_self_anim"
  int playerAnimation = 0;     // "id_player_anim"
};

// Record creators by element name (exact, case-sensitive); the map is made
// on first use, filled by the start-up registrations.
class DataFactory : public NameFactory<CData, const XmlNode*> {
 public:
  static DataFactory& Instance();
};

// Insert "fatality" and "npc_fatality"; an existing name is not replaced.
void RegisterDataFatality();
void RegisterDataNpcFatality();

// The records of one entity by type, each list in document order; the
// container owns them.
class EntityDataRecords {
 public:
  EntityDataRecords() = default;
  ~EntityDataRecords() { Clear(); }
  EntityDataRecords(const EntityDataRecords&) = delete;
  EntityDataRecords& operator=(const EntityDataRecords&) = delete;

  // Reads the children of the description's "Data" element (none: nothing);
  // elements of unregistered names are skipped.
  void Load(const XmlNode* root);
  // Deletes every record and empties the map.
  void Clear();
  // The records of a type, null when there are none.
  const std::list<CData*>* Find(int type) const;
  const std::map<int, std::list<CData*>>& Records() const { return m_records; }

 private:
  std::map<int, std::list<CData*>> m_records;
};
