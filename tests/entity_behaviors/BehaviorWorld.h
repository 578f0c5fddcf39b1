// The demo level loaded with its persons for the behaviour tests: the guard
// starts in the first room (-150, 0, 150), the web runs through both rooms
// and the doorway at x = 0 (z 200 to 300). Steps run the real game step.
#pragma once

#include <cmath>
#include <string>

#include "../physics_breaking/DemoCrateWorld.h"
#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/BehaviorAb.h"
#include "entity/behaviours/Behavior.h"
#include "entity/behaviours/StayBehavior.h"
#include "entity/control/EntityList.h"
#include "entity/control/GameMgr.h"
#include "GameStepReady.h"
#include "base/files/XmlTree.h"

class BehaviorWorldTest : public DemoCrateWorldTest {
 protected:
  void TearDown() override {
    MenuState = 1;
    DemoCrateWorldTest::TearDown();
  }
  // Loads the level and readies the game step; the guard, or null.
  CEntity* LoadGuard() {
    LoadDemoLevel();
    if (HasFatalFailure()) return nullptr;
    ReadyGameStep();
    list = game()->m_pEM;
    CEntity* guard = list ? Named("guard") : nullptr;
    if (guard) {
      // The demo guard patrols; here it starts from standing.
      Behaviors(guard)->SetBehavior(new CStayBehavior());
      Behaviors(guard)->SetAsDefault();
    }
    return guard;
  }
  // The active entity of that name, or null.
  CEntity* Named(const std::string& name) const {
    for (unsigned i = 0; i < list->GetActiveCount(); ++i) {
      CEntity* e = list->GetActive(i);
      if (e && e->GetName() == name) return e;
    }
    return nullptr;
  }
  void Step(int count = 1) {
    for (int i = 0; i < count; ++i) RunWorkerCommand(kWorkerGameUpdate);
  }
  static CBehaviorAb* Behaviors(CEntity* e) { return e->Ability<CBehaviorAb>(kBehaviorSlot); }
  static float Heading(const CEntity* e) { return e->GetYaw() + 1.5707964f; }

  EntityList* list = nullptr;
};
