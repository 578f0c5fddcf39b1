#include "Entity/Behavior/PlayerBehavior.h"

#include "Entity/Brain/EventQueue.h"
#include "Entity/Entity.h"
#include "Entity/EntitySaveArchive.h"
#include "Entity/Misc/WebAnalizer.h"
#include "core/ConsoleVars.h"

namespace {
constexpr float kWebDebugRadius = 8000.0f;
}  // namespace

bool CPlayerBehavior::Update() {
  // The hero's person gone (removed from the level): nothing left to hold.
  if (!owner || !owner->GetPersRecord()) return true;
  if (cv::webdebug) {
    CWebAnalizer analyzer;
    analyzer.SetOwner(owner);
    analyzer.Analize(owner->GetPosition(), kWebDebugRadius);
    analyzer.DebugDraw();
  }
  return false;
}

bool CPlayerBehavior::HandleEvent(CEvent& event) {
  if (event.type != kEventDeathRequest) return false;
  // In god mode the request is swallowed: nobody else sees it.
  if (!cv::god) SwitchOff();
  return true;
}

void CPlayerBehavior::SwitchOff() {
  if (owner)
    for (int slot : {kMoverPostUpdateSlot, kMoverSlot, kPerceptionSlot, kBrainSlot})
      if (CAbility* ability = owner->GetAbility(slot)) ability->Deactivate();
  dead = 1;
}

void CPlayerBehavior::Serialize(EntityArchive& ar) {
  CBehavior::Serialize(ar);
  ar.Int(dead);
  ar.Index(reserved1);
  ar.Index(reserved2);
  if (ar.Loading() && dead != 0 && dead != 1) ar.Refuse("a player dead flag out of range");
}
