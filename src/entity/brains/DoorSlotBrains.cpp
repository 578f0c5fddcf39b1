/*
 * Implements the door brain, which ties a door to the waypoint graph and answers passage
 * questions, and the slot brain, which chooses the part models a person shows. Both need data that
 * may not exist when they are created, an animated skeleton or a model instance, so their updates
 * retry until a resolved flag is set. The door writes into the shared waypoints once and then
 * answers from its stored exits and nodes. The slot brain loads every part once and rebuilds the
 * visible list each step from the enabled flags, which question events change.
 */
#include "entity/brains/DoorSlotBrains.h"

#include <cstdlib>
#include <cstring>

#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/behaviours/MoveBehavior.h"
#include "entity/brains/EventQueue.h"
#include "entity/Entity.h"
#include "entity/EntitySaveArchive.h"
#include "entity/helpers/AnimationHelper.h"
#include "entity/control/EntityList.h"
#include "base/log/LogMgr.h"
#include "core/StepTime.h"
#include "base/files/XmlTree.h"
#include "persons/animation/AnimationMapping.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonParts.h"
#include "persons/PersonTable.h"
#include "persons/animation/SkeletonAnimator.h"
#include "device/TextureTables.h"
#include "world/SceneRecords.h"

namespace {

constexpr int32_t kQuestionEnableSlot = 10;
constexpr int kParamLinkDoorToDoor = 120;
// Seconds a door stays locked after a passage was asked while it played a
// busy animation.
constexpr float kDoorBusyTime = 3.0f;
constexpr float kPi = 3.1415927f;

// Whether the entity's animation ability plays an entry that keeps its door
// busy.
bool PlaysBusyAnimation(CEntity* e) {
  CAnimationAb* animation = e ? e->Ability<CAnimationAb>(kAnimationSlot) : nullptr;
  const AnimationMappingEntry* entry = animation ? animation->CurrentEntry() : nullptr;
  return entry && entry->doorActive;
}

PersonModelInstance* InstanceOf(CEntity* e) {
  PersonRecord* person = e ? e->GetPersRecord() : nullptr;
  return person ? person->ModelInstance : nullptr;
}

// "enable" and "fatal": the text read as a number, truncated to an integer.
bool NumberFlag(const XmlNode* node, const char* name) {
  // A missing attribute or text that is no number counts as false, and so does a fraction below
  // one: "0.5" truncates to 0, while "1" and "-1" are true.
  const XmlAttribute* a = node->FindAttribute(name);
  return a && static_cast<long long>(std::strtod(a->GetValue().c_str(), nullptr)) != 0;
}

}  // namespace

void CDoorBrain::Update() {
  // May end slightly below zero, which is why the lock test asks for a value above zero, not for a
  // difference from it.
  if (busy > 0.0f) busy -= GetStepTime()->step;
  if (!resolved) ResolveExits();
}

void CDoorBrain::ResolveExits() {
  CAnimationAb* animation = owner ? owner->Ability<CAnimationAb>(kAnimationSlot) : nullptr;
  SkeletonAnimator* track = animation && animation->Blender() ? animation->Blender()->Current() : nullptr;
  const AnimationBone* left = track ? track->GetBoneByName("hlp_position") : nullptr;
  const AnimationBone* right = track ? track->GetBoneByName("hlp_rposition") : nullptr;
  if (!left || !right) return;  // tried again next step
  // Row 4 of a bone's world matrix holds its translation, here the exit point in the world.
  BindExits(D3DXVECTOR3(left->world._41, left->world._42, left->world._43),
            D3DXVECTOR3(right->world._41, right->world._42, right->world._43));
}

void CDoorBrain::BindExits(const D3DXVECTOR3& left, const D3DXVECTOR3& right) {
  leftExit = left;
  rightExit = right;
  // Both searches run before either waypoint is moved, so moving the left one cannot change the
  // right one's choice. If one waypoint is nearest to both exits, it ends at the right exit, which
  // is written second.
  leftNode = FindNearestFreeNode(leftExit);
  rightNode = FindNearestFreeNode(rightExit);
  const struct {
    int32_t node;
    const D3DXVECTOR3& point;
  } sides[] = {{leftNode, leftExit}, {rightNode, rightExit}};
  for (const auto& side : sides) {
    if (side.node < 0) continue;
    WaypointNode& n = Waypoints.nodes[size_t(side.node)];
    n.position[0] = side.point.x;
    n.position[1] = side.point.y;
    n.position[2] = side.point.z;
    n.doorEntity = owner ? owner->GetID() : -1;
  }
  // Set even when a side found no waypoint; that side keeps node -1 and is not searched for again.
  resolved = true;
}

int32_t CDoorBrain::FindNearestFreeNode(const D3DXVECTOR3& point) {
  int32_t best = -1;
  float bestDistance = 0.0f;
  for (size_t i = 0; i < Waypoints.nodes.size(); ++i) {
    const WaypointNode& n = Waypoints.nodes[i];
    if (!n.enabled || n.blocked || n.group != 0) continue;
    const D3DXVECTOR3 d(n.position[0] - point.x, n.position[1] - point.y, n.position[2] - point.z);
    // Squared distances order the same way as distances, so no root is needed.
    const float distance = D3DXVec3LengthSq(&d);
    if (best == -1 || distance < bestDistance) {
      best = int32_t(i);
      bestDistance = distance;
    }
  }
  return best;
}

// The answer goes into the asker's own DoorDesc through the question's argument, which must point
// to one for this question kind. A locked door still answers and returns true, so the asker has to
// read the locked flag.
bool CDoorBrain::OnEvent(CEvent& event) {
  if (event.type != kEventQuestion || !owner) return false;
  CQuestionEvent::Record& q = static_cast<CQuestionEvent&>(event).record;
  if (q.question != kQuestionDoorPass || !q.argument) return false;
  DoorDesc& pass = *static_cast<DoorDesc*>(q.argument);
  const char* action = nullptr;
  if (pass.fromNode == leftNode && pass.toNode == rightNode) {
    pass.standPosition = leftExit;
    pass.facing = owner->GetYaw();
    action = "door_open_left";
  } else if (pass.fromNode == rightNode && pass.toNode == leftNode) {
    pass.standPosition = rightExit;
    // Passing the other way means facing the opposite direction. The sum is not wrapped: a yaw of
    // 3.0 gives about 6.14.
    pass.facing = owner->GetYaw() + kPi;
    action = "door_open_right";
  } else {
    return false;  // another door may answer
  }
  EntityList* list = owner->GetList();
  CEntity* asking = list ? list->GetByID(event.sender) : nullptr;
  const CAnimationHelper* helper = GetAnimationHelper();
  const AnimationMappingEntry* entry = helper ? helper->GetActionAnimationName(asking, owner, action) : nullptr;
  // With no matching animation the name is empty, but the question still counts as answered.
  pass.animation = entry ? entry->name : std::string();

  bool locked = false;
  if (PlaysBusyAnimation(owner)) {
    // Each question asked during the busy animation restarts the full time, so the door opens to
    // walkers three seconds after the last such question, not after the first.
    busy = kDoorBusyTime;
    locked = true;
  }
  const CRpgAb* rpg = owner->Ability<CRpgAb>(kRpgSlot);
  const int32_t linked = rpg ? rpg->Param(kParamLinkDoorToDoor).intValue : -1;
  // A linked door's busy animation locks this door only while it plays; it does not start the
  // timer here.
  if (linked != -1 && list && PlaysBusyAnimation(list->GetByID(linked))) locked = true;
  if (lockPerson != -1 && event.sender != lockPerson) locked = true;
  if (busy > 0.0f) locked = true;
  pass.locked = locked;
  pass.answering = owner;
  pass.answeringID = owner->GetID();
  q.answered = 1;
  return true;
}

void CDoorBrain::Serialize(EntityArchive& ar) {
  CBrain::Serialize(ar);
  // The order of these calls is the record's layout for saving and loading alike. Since the
  // resolved flag is stored, a door bound before the save does not search for its waypoints again.
  ar.Bool(resolved);
  ar.Vec(leftExit);
  ar.Vec(rightExit);
  ar.Index(leftNode);
  ar.Index(rightNode);
  ar.Int(lockPerson);
}

void CSlotBrain::LoadSlots(const XmlNode* element) {
  // Each child is a slot named by its tag. Inside it, "damage_bones" gives bone names as attribute
  // values, "inventory_drop" gives a number per attribute name, and an element with any other tag
  // becomes a part. A null element adds nothing.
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
        part.model = c->AttributeValue("model");
        part.mapping = c->AttributeValue("mapping");
        part.animation = c->AttributeValue("animation");
        part.fatal = NumberFlag(c, "fatal");
        slot.parts.push_back(part);
      }
    }
    slots.push_back(slot);
  }
}

void CSlotBrain::Update() {
  if (!resolved) ResolveParts();
  // Tested again rather than in an else, so the parts show in the same step in which they are
  // resolved.
  if (resolved) RefreshVisibleParts();
}

void CSlotBrain::ResolveParts() {
  PersonModelInstance* instance = InstanceOf(owner);
  if (!instance) return;
  int32_t boneCount = -1;
  int fill = 0;
  // Disabled slots are loaded too, so switching one on later needs no loading or joining.
  for (TSlot& slot : slots)
    for (TPart& part : slot.parts) {
      // A name shorter than four characters counts as no model.
      part.modelIndex = part.model.size() < 4 ? -1 : GetOrLoadModel(part.model.c_str(), 0);
      const ModelRecord* model = GetModel(part.modelIndex);
      if (!model) {
        part.modelIndex = -1;
        continue;
      }
      const int32_t bones = int32_t(model->BoneCount);
      if (boneCount == -1) {
        boneCount = bones;
      } else if (bones != boneCount) {
        // Parts should share the bone count of the first model loaded; a different one is only
        // logged and the part is still used.
        ENGINE_LOG(3, "неверное количество костей ( %i | %i | %s )", boneCount, bones, part.model.c_str());
      }
      // The instance's list holds the first kPersonPartCandidates models.
      if (fill < kPersonPartCandidates) instance->PartCandidates[fill++] = part.modelIndex;
    }
  instance->HasParts = 1;
  // Joining comes after the candidate list is filled, as it is handed nothing but the instance.
  ComposePersonMultiMesh(*instance);
  resolved = true;
}

void CSlotBrain::RefreshVisibleParts() {
  PersonModelInstance* instance = InstanceOf(owner);
  if (!instance) return;
  // Cleared first so that parts of slots switched off since the last step disappear. Indices are
  // then packed without gaps: an enabled slot with models 5 and 6, a disabled one with 7 and an
  // enabled one with 8 give 5, 6, 8, then -1. Parts beyond kPersonPartModels are left out.
  std::fill(std::begin(instance->PartModels), std::end(instance->PartModels), -1);
  int next = 0;
  for (const TSlot& slot : slots) {
    if (!slot.enabled) continue;
    for (const TPart& part : slot.parts)
      if (part.modelIndex != -1 && next < kPersonPartModels) instance->PartModels[next++] = part.modelIndex;
  }
}

void CSlotBrain::Rebind(CEntity* entity) {
  owner = entity;
  const XmlNode* root = entity ? entity->GetDescription() : nullptr;
  const XmlNode* element = root && !nodePath.empty() ? root->FindByPath(nodePath.c_str()) : nullptr;
  // LoadSlots appends, so the brain must hold no slots yet, or they would appear twice. The saved
  // path has to be read before this call.
  if (element) LoadSlots(element);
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
  // Only the path is stored: slots, parts and enabled flags come from the description again in
  // Rebind.
  ar.Text(nodePath);
}

void RegisterDoorSlotBrains() {
  GetBrainFactory().Register("DoorBrain", [](const XmlNode*) -> CBrain* { return new CDoorBrain(); });
  GetBrainFactory().Register("Slot", [](const XmlNode* element) -> CBrain* {
    auto* brain = new CSlotBrain();
    brain->LoadSlots(element);
    // The path is kept now because Rebind has only the entity's description to find this element
    // in.
    if (element) element->GetPath(brain->nodePath);
    return brain;
  });
}
