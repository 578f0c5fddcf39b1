/*
 * Two separate brains: one lets a door answer those who want to pass, the other fits a person's
 * model with the parts of its slots. The door brain takes its two exit points from bones of the
 * playing animation, moves the nearest free waypoints there and then answers questions from these
 * values. The slot brain reads slots from XML, loads their models once and then rewrites the list
 * of shown parts in each update, so a switched slot shows at the next one. Both retry their set-up
 * each step until the animation or the model instance is there.
 */
#include "Entity/Brain/DoorSlotBrains.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Entity/Ability/AnimationAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Behavior/MoveBehavior.h"
#include "Entity/Brain/BrainRequests.h"
#include "Entity/Brain/EventQueue.h"
#include "Entity/Entity.h"
#include "Entity/EntitySaveArchive.h"
#include "Entity/Misc/AnimationHelper/AnimationHelper.h"
#include "LUA/Control/EntityList.h"
#include "LUA/LogMgr.h"
#include "LUA/ScriptQueries.h"
#include "core/StepTime.h"
#include "core/XmlTree.h"
#include "persons/AnimationMapping.h"
#include "persons/ModelTable.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonParts.h"
#include "persons/PersonTable.h"
#include "persons/SkeletonAnimator.h"
#include "render/TextureTables.h"
#include "world/SceneRecords.h"

namespace {

constexpr int32_t kQuestionExitPoint = 9;
constexpr int32_t kQuestionEnableSlot = 10;
// Indexes of the door's rpg parameters: the first two hold waypoint numbers that may replace the
// bone points, the last the entity ID of a linked door, -1 for none.
constexpr int kParamDoorLeftExitPath = 68;
constexpr int kParamDoorRightExitPath = 69;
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
  const XmlAttribute* a = node->FindAttribute(name);
  if (!a) return false;
  // Truncated towards zero, non-zero from 1 on (a huge number too; not a
  // number reads as 0).
  const double v = std::strtod(a->GetValue().c_str(), nullptr);
  // So "1" and "-1" switch the flag on, while "0.9" and the word "true", which reads as 0, leave
  // it off.
  return !std::isnan(v) && std::fabs(v) >= 1.0;
}

std::string Text(const XmlNode* node, const char* name) {
  const XmlAttribute* a = node->FindAttribute(name);
  return a ? a->GetValue() : std::string();
}

// The attribute's space-separated numbers (those that do not read as finite
// numbers count as 0).
std::vector<float> Numbers(const XmlNode* node, const char* name) {
  std::vector<float> values;
  const XmlAttribute* a = node->FindAttribute(name);
  if (!a) return values;
  std::vector<CVar> list;
  a->ParseValueList(list);
  for (const CVar& v : list) values.push_back(std::isfinite(v.floatValue) ? v.floatValue : 0.0f);
  return values;
}

// "pos" and "dir": taken only when exactly three numbers are given.
void ReadVector(const XmlNode* node, const char* name, D3DXVECTOR3& out) {
  const std::vector<float> v = Numbers(node, name);
  if (v.size() == 3) out = D3DXVECTOR3(v[0], v[1], v[2]);
}

void AllValues(const XmlNode* node, std::vector<std::string>& out) {
  for (int a = 0; node && a < node->GetAttributeCount(); ++a) out.push_back(node->GetAttribute(a)->GetValue());
}

// One part of a slot: its strings, what it becomes when cut off.
CSlotBrain::TPart ReadPart(const XmlNode* c) {
  CSlotBrain::TPart part;
  part.model = Text(c, "model");
  part.mapping = Text(c, "mapping");
  part.animation = Text(c, "animation");
  part.fatal = NumberFlag(c, "fatal");
  if (const XmlNode* ragdoll = c->FindChild("ragdoll")) {
    AllValues(ragdoll->FindChild("relink"), part.ragdoll.relink);
    AllValues(ragdoll->FindChild("duplicate"), part.ragdoll.duplicate);
    part.ragdoll.model = Text(ragdoll, "model");
  }
  if (const XmlNode* gibs = c->FindChild("gibs")) {
    part.gibs.bone = Text(gibs, "bone");
    part.gibs.emitter = Text(gibs, "emit");
    ReadVector(gibs, "pos", part.gibs.position);
    ReadVector(gibs, "dir", part.gibs.direction);
  }
  if (const XmlNode* decal = c->FindChild("decal")) {
    part.decal.bone = Text(decal, "bone");
    brains::ReadNumber(decal, "len", part.decal.length);
    const std::vector<float> size = Numbers(decal, "size");
    // Unlike pos and dir, size takes what is given: a single number changes only the first value,
    // and a third is ignored.
    for (size_t i = 0; i < size.size() && i < 2; ++i) part.decal.size[i] = size[i];
  }
  return part;
}

}  // namespace

void CDoorBrain::Update() {
  if (busy > 0.0f) busy -= GetStepTime()->step;
  if (!resolved) ResolveExits();
}

void CDoorBrain::ResolveExits() {
  CAnimationAb* animation = owner ? owner->Ability<CAnimationAb>(kAnimationSlot) : nullptr;
  SkeletonAnimator* track = animation && animation->Blender() ? animation->Blender()->Current() : nullptr;
  const AnimationBone* left = track ? track->GetBoneByName("hlp_position") : nullptr;
  const AnimationBone* right = track ? track->GetBoneByName("hlp_rposition") : nullptr;
  if (!left || !right) return;  // tried again next step
  // The fourth row of a D3D world matrix is its translation, here the bone's place in the world.
  BindExits(D3DXVECTOR3(left->world._41, left->world._42, left->world._43),
            D3DXVECTOR3(right->world._41, right->world._42, right->world._43));
}

void CDoorBrain::BindExits(const D3DXVECTOR3& left, const D3DXVECTOR3& right) {
  leftExit = left;
  rightExit = right;
  // Both searches run before either waypoint is moved, so moving the left one cannot change which
  // is nearest to the right exit.
  leftNode = FindNearestFreeNode(leftExit);
  rightNode = FindNearestFreeNode(rightExit);
  const struct {
    int32_t node;
    const D3DXVECTOR3& point;
  } sides[] = {{leftNode, leftExit}, {rightNode, rightExit}};
  for (const auto& side : sides) {
    if (side.node < 0) continue;
    // The shared waypoint itself is moved, so that its position matches the stand position OnEvent
    // later hands out for this side.
    WaypointNode& n = Waypoints.nodes[size_t(side.node)];
    n.position[0] = side.point.x;
    n.position[1] = side.point.y;
    n.position[2] = side.point.z;
    n.doorEntity = owner ? owner->GetID() : -1;
  }
  resolved = true;
}

// Squared distances are enough for comparing. On a tie the lower index stays: squared distances 4,
// 1 and 1 give the second node. With no usable node the result is -1.
int32_t CDoorBrain::FindNearestFreeNode(const D3DXVECTOR3& point) {
  int32_t best = -1;
  float bestDistance = 0.0f;
  for (size_t i = 0; i < Waypoints.nodes.size(); ++i) {
    const WaypointNode& n = Waypoints.nodes[i];
    if (!n.enabled || n.blocked || n.group != 0) continue;
    const D3DXVECTOR3 d(n.position[0] - point.x, n.position[1] - point.y, n.position[2] - point.z);
    const float distance = D3DXVec3LengthSq(&d);
    if (best == -1 || distance < bestDistance) {
      best = int32_t(i);
      bestDistance = distance;
    }
  }
  return best;
}

bool CDoorBrain::OnEvent(CEvent& event) {
  if (event.type != kEventQuestion || !owner) return false;
  CQuestionEvent::Record& q = static_cast<CQuestionEvent&>(event).record;
  if (q.question == kQuestionExitPoint) return AnswerExitPoint(event.sender, q);
  if (q.question != kQuestionDoorPass || !q.argument) return false;
  // The description works both ways: the asker names the waypoints it comes from and goes to, and
  // the door writes back where to stand, which way to face and whether it is locked.
  DoorDesc& pass = *static_cast<DoorDesc*>(q.argument);
  const char* action = nullptr;
  if (pass.fromNode == leftNode && pass.toNode == rightNode) {
    pass.standPosition = leftExit;
    pass.facing = owner->GetYaw();
    action = "door_open_left";
  } else if (pass.fromNode == rightNode && pass.toNode == leftNode) {
    pass.standPosition = rightExit;
    // From the right the person faces half a turn away from the door's yaw. The sum is not
    // wrapped, so a yaw of 1 gives about 4.14.
    pass.facing = owner->GetYaw() + kPi;
    action = "door_open_right";
  } else {
    return false;  // another door may answer
  }
  EntityList* list = owner->GetList();
  CEntity* asking = list ? list->GetByID(event.sender) : nullptr;
  const CAnimationHelper* helper = GetAnimationHelper();
  const AnimationMappingEntry* entry = helper ? helper->GetActionAnimationName(asking, owner, action) : nullptr;
  pass.animation = entry ? entry->name : std::string();

  bool locked = false;
  // Each question asked during a busy animation starts the wait again. One at 10 s keeps the door
  // locked until about 13 s even if the animation ends at 10.5 s; another at 10.4 s moves that to
  // 13.4 s.
  if (PlaysBusyAnimation(owner)) {
    busy = kDoorBusyTime;
    locked = true;
  }
  const CRpgAb* rpg = owner->Ability<CRpgAb>(kRpgSlot);
  const int32_t linked = rpg ? rpg->Param(kParamLinkDoorToDoor).intValue : -1;
  // A linked door locks this one only while its animation plays; it does not start the wait.
  if (linked != -1 && list && PlaysBusyAnimation(list->GetByID(linked))) locked = true;
  if (lockPerson != -1 && event.sender != lockPerson) locked = true;
  if (busy > 0.0f) locked = true;
  pass.locked = locked;
  pass.answering = owner;
  pass.answeringID = owner->GetID();
  // A locked door answers too, so the asker learns of the refusal from pass.locked instead of
  // getting no answer.
  q.answered = 1;
  return true;
}

D3DXVECTOR3 CDoorBrain::ExitPoint(bool left) const {
  const CRpgAb* rpg = owner ? owner->Ability<CRpgAb>(kRpgSlot) : nullptr;
  const int32_t node = rpg ? rpg->Param(left ? kParamDoorLeftExitPath : kParamDoorRightExitPath).intValue : -1;
  // A waypoint named by the door's sheet overrides the bone's point.
  if (node >= 0 && size_t(node) < Waypoints.nodes.size()) {
    const WaypointNode& n = Waypoints.nodes[size_t(node)];
    return D3DXVECTOR3(n.position[0], n.position[1], n.position[2]);
  }
  return left ? leftExit : rightExit;
}

bool CDoorBrain::AnswerExitPoint(int32_t sender, CQuestionEvent::Record& q) const {
  EntityList* list = owner->GetList();
  const CEntity* asking = list && sender >= 0 ? list->GetByID(sender) : nullptr;
  if (!asking) return false;
  const int32_t room = FindKind25VolumeAtPoint(Vec3(asking->GetPosition()));
  // Without this test an asker in no room would match an exit point that is in no room either, as
  // both give -1.
  if (room == -1) return false;
  // The rooms of the bones' points decide the side, not the override waypoints.
  D3DXVECTOR3 answer;
  // The asker gets the point on the far side: from the left exit's room the right one, and the
  // other way round. If both points lie in one room, this test comes first and the right exit is
  // given.
  if (room == FindKind25VolumeAtPoint(Vec3(leftExit)))
    answer = ExitPoint(false);
  else if (room == FindKind25VolumeAtPoint(Vec3(rightExit)))
    answer = ExitPoint(true);
  else
    return false;
  q.answerPosition[0] = answer.x;
  q.answerPosition[1] = answer.y;
  q.answerPosition[2] = answer.z;
  q.answered = 1;
  return true;
}

// Saving and loading run through the same calls, so their order is the save layout. Keeping
// resolved with the points and nodes stops a loaded door from binding again; busy is not saved.
void CDoorBrain::Serialize(EntityArchive& ar) {
  CBrain::Serialize(ar);
  ar.Bool(resolved);
  ar.Vec(leftExit);
  ar.Vec(rightExit);
  ar.Index(leftNode);
  ar.Index(rightNode);
  ar.Int(lockPerson);
}

// Each child element is a slot named by its tag. Slots are added to those already there, so the
// list must be empty beforehand or they would appear twice.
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
        // Any other child is taken as a part whatever its tag, so a new special element needs its
        // own test before this one.
        slot.parts.push_back(ReadPart(c));
      }
    }
    TGibs cut;
    cut.emitter = kCutEmitter;
    slot.cutEmitters.push_back(cut);
    slot.secondEmitters.push_back(TGibs());
    slots.push_back(slot);
  }
}

void CSlotBrain::Update() {
  if (!resolved) ResolveParts();
  if (resolved) RefreshVisibleParts();
}

void CSlotBrain::ResolveParts() {
  PersonModelInstance* instance = InstanceOf(owner);
  if (!instance) return;
  int32_t boneCount = -1;
  int fill = 0;
  // Parts of disabled slots are loaded as well, because this succeeds only once and a slot may be
  // enabled later.
  for (TSlot& slot : slots)
    for (TPart& part : slot.parts) {
      // A name under four characters counts as no model; the part keeps index -1, which
      // RefreshVisibleParts skips.
      part.modelIndex = part.model.size() < 4 ? -1 : GetOrLoadModel(part.model.c_str(), 0);
      const ModelRecord* model = GetModel(part.modelIndex);
      if (!model) {
        part.modelIndex = -1;
        continue;
      }
      const int32_t bones = int32_t(model->BoneCount);
      if (boneCount == -1) {
        // The first model that loads sets the expected bone count. A later one that differs is
        // logged but still used.
        boneCount = bones;
      } else if (bones != boneCount) {
        ENGINE_LOG(3, "неверное количество костей ( %i | %i | %s )", boneCount, bones, part.model.c_str());
      }
      // The instance's list holds the first kPersonPartCandidates models.
      if (fill < kPersonPartCandidates) instance->PartCandidates[fill++] = part.modelIndex;
    }
  instance->HasParts = 1;
  ComposePersonMultiMesh(*instance);
  resolved = true;
}

void CSlotBrain::RefreshVisibleParts() {
  PersonModelInstance* instance = InstanceOf(owner);
  if (!instance) return;
  // Clearing first removes the parts of slots disabled since the last update. The rest is filled
  // without gaps: an enabled slot of two parts, a disabled one and an enabled one of one part set
  // the first three entries. Parts past kPersonPartModels are not shown.
  std::fill(std::begin(instance->PartModels), std::end(instance->PartModels), -1);
  int next = 0;
  for (const TSlot& slot : slots) {
    if (!slot.enabled) continue;
    for (const TPart& part : slot.parts)
      if (part.modelIndex != -1 && next < kPersonPartModels) instance->PartModels[next++] = part.modelIndex;
  }
}

// Serialize keeps only nodePath, so the slots are rebuilt here by following that path from the
// root of the entity's description. If nothing is found there, the slots stay as they are.
void CSlotBrain::Rebind(CEntity* entity) {
  owner = entity;
  const XmlNode* root = entity ? entity->GetDescription() : nullptr;
  const XmlNode* element = root && !nodePath.empty() ? root->FindByPath(nodePath.c_str()) : nullptr;
  if (element) LoadSlots(element);
}

bool CSlotBrain::OnEvent(CEvent& event) {
  if (event.type != kEventQuestion) return false;
  const CQuestionEvent::Record& q = static_cast<CQuestionEvent&>(event).record;
  if (q.question != kQuestionEnableSlot) return false;
  // Here answerText brings in the slot's name. State 1 enables every slot of that name, any other
  // value disables it.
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
    // The model record is changed, not the person's instance, so whatever else draws on that
    // record gets the texture too. Only the slot's first part is touched.
    model->materials[size_t(material)].textures.diffuseSlot = CreateMdlTexture(texture.c_str(), 0);
  }
}

// The slots, and with them enabled states changed during play, are not written.
void CSlotBrain::Serialize(EntityArchive& ar) {
  CBrain::Serialize(ar);
  ar.Text(nodePath);
}

void RegisterDoorSlotBrains() {
  GetBrainFactory().Register("DoorBrain", [](const XmlNode*) -> CBrain* { return new CDoorBrain(); });
  GetBrainFactory().Register("Slot", [](const XmlNode* element) -> CBrain* {
    auto* brain = new CSlotBrain();
    brain->LoadSlots(element);
    // The path is remembered so that Rebind can find the same element again.
    if (element) element->GetPath(brain->nodePath);
    return brain;
  });
}
