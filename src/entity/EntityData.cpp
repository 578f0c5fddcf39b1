/*
 * Turns the children of a description's Data element into records grouped by type number. The two
 * registration functions have to run before EntityDataRecords::Load, which asks the shared
 * DataFactory for a record by element name and skips names it does not know. Each record's
 * constructor then copies its attributes through the Read helpers. Load adds to what the container
 * already holds, so replacing records takes a Clear first.
 */
#include "entity/EntityData.h"

#include <cstdlib>

#include "base/files/XmlTree.h"

namespace {

// The attribute's text when the element has it.
const std::string* Attribute(const XmlNode* element, const char* name) {
  const XmlAttribute* a = element ? element->FindAttribute(name) : nullptr;
  return a ? &a->GetValue() : nullptr;
}
void ReadText(const XmlNode* e, const char* name, std::string& out) {
  // A missing attribute leaves the target as it was, so the member initialisers act as the
  // defaults.
  if (const std::string* v = Attribute(e, name)) out = *v;
}
void ReadFloat(const XmlNode* e, const char* name, float& out) {
  if (const std::string* v = Attribute(e, name)) out = float(std::atof(v->c_str()));
}
void ReadInt(const XmlNode* e, const char* name, int& out) {
  if (const std::string* v = Attribute(e, name)) out = std::atoi(v->c_str());
}

}  // namespace

CData_Fatality::CData_Fatality(const XmlNode* e) {
  ReadText(e, "marker", marker);
  ReadText(e, "tool_name", toolName);
  ReadFloat(e, "distance", distance);
  ReadText(e, "id_self_anim", selfAnimation);
  ReadInt(e, "id_player_anim", playerAnimation);
  ReadFloat(e, "angle_incr", angleIncrement);
  ReadFloat(e, "angle", angle);
  ReadText(e, "bone_name", boneName);
  ReadFloat(e, "view_angle", viewAngle);
  ReadFloat(e, "player_dir_incr", playerDirIncrement);
}

CData_NPCFatality::CData_NPCFatality(const XmlNode* e) {
  ReadText(e, "marker", marker);
  ReadFloat(e, "distance", distance);
  ReadText(e, "id_self_anim", selfAnimation);
  ReadInt(e, "id_player_anim", playerAnimation);
}

DataFactory& DataFactory::Instance() {
  static DataFactory factory;
  return factory;
}

void RegisterDataFatality() {
  DataFactory::Instance().Register("fatality", [](const XmlNode* e) -> CData* { return new CData_Fatality(e); });
}

void RegisterDataNpcFatality() {
  DataFactory::Instance().Register("npc_fatality",
                                   [](const XmlNode* e) -> CData* { return new CData_NPCFatality(e); });
}

void EntityDataRecords::Load(const XmlNode* root) {
  const XmlNode* data = root ? root->FindByPath("Data") : nullptr;
  if (!data) return;
  for (int i = 0; i < data->GetChildCount(); ++i) {
    const XmlNode* element = data->GetChild(i);
    CData* record = DataFactory::Instance().Create(element->GetName(), element);
    if (!record) continue;
    // Filing by the record's own GetType keeps document order within a type but not between types.
    m_records[record->GetType()].push_back(record);
  }
}

void EntityDataRecords::Clear() {
  // The lists hold raw pointers, so the records have to be deleted before the map forgets them.
  for (auto& entry : m_records)
    for (CData* record : entry.second) delete record;
  m_records.clear();
}

const std::list<CData*>* EntityDataRecords::Find(int type) const {
  const auto it = m_records.find(type);
  return it == m_records.end() ? nullptr : &it->second;
}
