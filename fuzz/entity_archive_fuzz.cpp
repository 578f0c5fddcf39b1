// libFuzzer target of the entity archive (".emsav"): any input is read into
// the entity list or refused, without a crash, a runaway allocation or a
// read out of bounds. The list starts with two entities (one the player)
// holding RPG, perception, mover, brain (a damage brain with its events) and
// behaviour abilities; the seed is their own save.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "entity/abilities/BehaviorAb.h"
#include "entity/abilities/BrainAb.h"
#include "entity/abilities/MoverAb.h"
#include "entity/abilities/PerceptionAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/behaviours/StayBehavior.h"
#include "entity/brains/DamageBrain.h"
#include "entity/Entity.h"
#include "FuzzSeeds.h"
#include "entity/control/EntityList.h"
#include "persons/PersonTable.h"

namespace {

EntityList* List = nullptr;

void MakePerson(int slot, const char* model, bool player) {
  PersonRecord* p = AllocatePersonSlot(slot);
  std::strncpy(reinterpret_cast<char*>(p), model, 127);
  p->group = kEntityPersonGroup;
  p->sceneByte128 = 1;
  p->IsPlayer = player ? 1 : 0;
  if (PersonCount <= slot) PersonCount = slot + 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RegisterStartupBehaviors();
  MakePerson(0, "models/fuzz/guard.msh", false);
  MakePerson(2, "models/fuzz/hero.msh", true);
  List = new EntityList(PersonCount);
  List->Attach(PersonTable);
  CEntity* guard = List->GetByID(0);
  auto* rpg = new CRpgAb();
  rpg->SetParamFloat(kRpgHP, 30.0f);
  guard->SetAbility(kRpgSlot, rpg);
  auto* perception = new CPerceptionAb();
  perception->targetID = 2;
  perception->targetIsPlayer = true;
  perception->viewTable["gun"].distance = 40.0f;
  guard->SetAbility(kPerceptionSlot, perception);
  auto* mover = new CMoverAb();
  mover->active = 0;
  guard->SetAbility(kMoverSlot, mover);
  // A damage brain holding two damage events not applied yet.
  RegisterDamageBrains();
  auto* brains = new CBrainAb();
  auto* damage = new CDamageBrain();
  for (float amount : {12.5f, 3.0f}) {
    CDamageEvent event;
    event.desc.damage = amount;
    event.desc.name = "pistol";
    damage->collected.push_back(event);
  }
  brains->brains.push_back(damage);
  guard->SetAbility(kBrainSlot, brains);
  auto* behaviors = new CBehaviorAb();
  guard->SetAbility(kBehaviorSlot, behaviors);
  behaviors->SetBehaviorInstant(new CStayBehavior());
  if (const char* dir = std::getenv("ENGINE_FUZZ_SEEDS")) {
    std::ostringstream save;
    List->Save(save);
    fuzzseeds::WriteSeed(dir, "entities.emsav", save.str());
    EntityList empty(3);
    std::ostringstream none;
    empty.Save(none);
    fuzzseeds::WriteSeed(dir, "empty.emsav", none.str());
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  List->Load(in, "fuzz.emsav");
  return 0;
}
