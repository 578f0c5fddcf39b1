#include "Entity/Brain/DoorSlotBrains.h"

#include <cstdlib>

#include "Entity/Brain/EventQueue.h"
#include "Entity/EntitySaveArchive.h"
#include "core/XmlTree.h"
#include "persons/ModelTable.h"
#include "render/TextureTables.h"

namespace {

constexpr int32_t kQuestionEnableSlot = 10;

// "enable" and "fatal": the text read as a number, truncated to an integer.
bool NumberFlag(const XmlNode* node, const char* name) {
  const XmlAttribute* a = node->FindAttribute(name);
  return a && static_cast<long long>(std::strtod(a->GetValue().c_str(), nullptr)) != 0;
}

std::string Text(const XmlNode* node, const char* name) {
  const XmlAttribute* a = node->FindAttribute(name);
  return a ? a->GetValue() : std::string();
}

}  // namespace

void CDoorBrain::Serialize(EntityArchive& ar) {
  CBrain::Serialize(ar);
  ar.Bool(resolved);
  ar.Vec(leftExit);
  ar.Vec(rightExit);
  ar.Index(leftNode);
  ar.Index(rightNode);
  ar.Int(lockPerson);
}

void CSlotBrain::LoadSlots(const XmlNode* element) {
  for (int i = 0; element && i < element->GetChildCount(); ++i) {
    const XmlNode* s = element->GetChild(i);
    TSlot slot;
    slot.name = s->GetName();
    slot.enabled = NumberFlag(s, "enable");
    for (int k = 0; k < s->GetChildCount(); ++k) {
      const XmlNode* c = s->GetChild(k);
      if (c->GetName() == "damage_bones") {
        for (int a = 0; a < c->GetAttributeCount(); ++a) slot.damageBones.push_back(c->GetAttribute(a)->GetValue());
      } else if (c->GetName() == "inventory_drop") {
        for (int a = 0; a < c->GetAttributeCount(); ++a)
          slot.inventoryDrop[c->GetAttribute(a)->GetName()] = std::atoi(c->GetAttribute(a)->GetValue().c_str());
      } else {
        TPart part;
        part.model = Text(c, "model");
        part.mapping = Text(c, "mapping");
        part.animation = Text(c, "animation");
        part.fatal = NumberFlag(c, "fatal");
        slot.parts.push_back(part);
      }
    }
    slots.push_back(slot);
  }
}

bool CSlotBrain::OnEvent(CEvent& event) {
  if (event.type != kEventQuestion) return false;
  const CQuestionEvent::Record& q = static_cast<CQuestionEvent&>(event).record;
  if (q.question != kQuestionEnableSlot) return false;
  for (TSlot& slot : slots)
    if (slot.name == q.answerText) slot.enabled = q.state == 1;
  return false;
}

void CSlotBrain::SetSlotTexture(const std::string& slot, const std::string& texture, int32_t material) {
  for (const TSlot& s : slots) {
    if (s.name != slot || s.parts.empty()) continue;
    ModelRecord* model = GetModel(s.parts.front().modelIndex);
    // A material the model does not have gets nothing.
    if (!model || material < 0 || size_t(material) >= model->materials.size()) continue;
    model->materials[size_t(material)].textures.diffuseSlot = CreateMdlTexture(texture.c_str(), 0);
  }
}

void CSlotBrain::Serialize(EntityArchive& ar) {
  CBrain::Serialize(ar);
  ar.Text(nodePath);
}
