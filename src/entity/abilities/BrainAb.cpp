/*
 * Holds an entity's brains and passes updates and events to them in list order. The entity's
 * description names the brains, a factory builds them, and AddBrain binds each to the owner, so
 * the owner has to be set before Init. The brains are owned here; removal goes through removeFlag
 * and DeleteFlagged, which lets a brain be marked while the update loop is still running.
 */
#include "entity/abilities/BrainAb.h"

#include <algorithm>

#include "entity/abilities/BehaviorAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/brains/Brain.h"
#include "base/log/LogMgr.h"
#include "base/files/XmlTree.h"

CBrainAb::CBrainAb() { name = "CBrainAb"; }

CBrainAb::~CBrainAb() {
  for (CBrain* b : brains) delete b;
  brains.clear();
}

void CBrainAb::Init() {
  if (owner && owner->GetDescription()) LoadFromXml(owner->GetDescription());
}

void CBrainAb::LoadFromXml(const XmlNode* node) {
  if (!node) return;
  const XmlNode* list = node->FindChild("BrainAb");
  if (!list) return;
  std::string notBuilt;
  for (int i = 0; i < list->GetChildCount(); ++i) {
    const XmlNode* element = list->GetChild(i);
    if (CBrain* brain = GetBrainFactory().Create(element->GetName(), element))
      AddBrain(brain);
    else if (FindBrainCatalogueEntry(element->GetName()))
      notBuilt += (notBuilt.empty() ? "" : " ") + element->GetName();
  }
  // Kinds whose rules are not built yet: the entity goes on without them.
  if (!notBuilt.empty())
    ENGINE_LOG(3, "entity [%s]: brains [%s] are not available yet, it goes on without them",
               owner ? owner->GetName().c_str() : "", notBuilt.c_str());
}

void CBrainAb::AddBrain(CBrain* brain) {
  if (!brain) return;
  for (const CBrain* b : brains)
    if (b->brainType == brain->brainType) LogWrite(4, "duplaicate brain loaded", "entity/abilities/BrainAb", 134);
  brain->SetOwner(owner);
  brains.push_back(brain);
}

void CBrainAb::SetOwner(CEntity* entity) {
  owner = entity;
  for (CBrain* b : brains) b->Rebind(entity);
}

CBrain* CBrainAb::GetBrain(int type) const {
  // With duplicates the first one added is returned; later ones still take part in active updates
  // and event offers.
  for (CBrain* b : brains)
    if (b->brainType == type) return b;
  return nullptr;
}

bool CBrainAb::SendEvent(CEvent& event) {
  for (size_t i = 0; i < brains.size(); ++i)
    if (brains[i]->OnEvent(event)) return true;
  return false;
}

void CBrainAb::DeleteFlagged() {
  // stable_partition keeps the order of the remaining brains and leaves the flagged pointers
  // intact behind them, ready to delete; remove_if would leave unspecified values there.
  auto keep = std::stable_partition(brains.begin(), brains.end(), [](const CBrain* b) { return !b->removeFlag; });
  for (auto it = keep; it != brains.end(); ++it) delete *it;
  brains.erase(keep, brains.end());
}

void CBrainAb::RemoveBrains(int type) {
  for (CBrain* b : brains)
    if (b->brainType == type) b->removeFlag = true;
  DeleteFlagged();
}

void CBrainAb::Update() {
  if (active) {
    // Only an active update uses up the skipped first step; inactive ones before it still run the
    // branch below.
    if (!started) {
      started = true;
      return;
    }
    // A brain may add brains during its update: index, not iterators.
    for (size_t i = 0; i < brains.size(); ++i) brains[i]->Update();
    DeleteFlagged();
    return;
  }
  // This inactive branch does not call DeleteFlagged, so a flagged brain stays until a later
  // active update or RemoveBrains call.
  if (CBrain* spine = GetBrain(kBrainTypeSpine)) spine->Update();
  auto* behavior = owner ? owner->Ability<CBehaviorAb>(kBehaviorSlot) : nullptr;
  if (GetBrain(kBrainTypeHead) && behavior && behavior->locked) {
    auto* rpg = owner->Ability<CRpgAb>(kRpgSlot);
    CAbility* perception = owner->GetAbility(kPerceptionSlot);
    if (rpg && perception && !rpg->IsDead()) {
      // Perception is switched on just for this one refresh and left inactive afterwards.
      perception->Activate();
      perception->Update();
      perception->Deactivate();
    }
  }
  if (CBrain* slot = GetBrain(kBrainTypeSlot)) slot->Update();
  if (behavior && behavior->passEvents && behavior->locked)
    if (CBrain* damage = GetBrain(kBrainTypeDamage)) damage->Update();
}
