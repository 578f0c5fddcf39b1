/*
 * Runs an entity's behaviours from three owned slots: default, current and next. Requests enter
 * through SetBehavior, wait in next, and are promoted by Update once the running behaviour is
 * interruptible or has finished; the default runs while current is empty. A behaviour is attached
 * and started when it is handed over, so promotion only moves the pointer. Moving a pointer
 * empties its old slot, so no behaviour is deleted twice.
 */
#include "entity/abilities/BehaviorAb.h"

#include "entity/behaviours/Behavior.h"
#include "entity/behaviours/BehaviorCatalogue.h"
#include "entity/behaviours/StayBehavior.h"
#include "base/log/LogMgr.h"
#include "core/ConsoleVars.h"
#include "base/files/XmlTree.h"

CBehaviorAb::~CBehaviorAb() {
  delete nextBehavior;
  delete currentBehavior;
  delete defaultBehavior;
}

void CBehaviorAb::Adopt(CBehavior* behavior) {
  behavior->Attach(owner);
  behavior->Start();
}

void CBehaviorAb::SetBehavior(CBehavior* request) {
  if (!request) return;
  // A request of the running type is merged into the current behaviour, which takes over the
  // request object; nothing is queued.
  if (currentBehavior && currentBehavior->typeId == request->typeId) {
    currentBehavior->Absorb(request);
    return;
  }
  if (nextBehavior && !nextBehavior->interruptible) {
    delete request;
    return;
  }
  delete nextBehavior;
  nextBehavior = request;
  Adopt(request);
}

void CBehaviorAb::SetBehaviorInstant(CBehavior* behavior) {
  if (!behavior) return;
  // Both slots are emptied without asking interruptible, so the argument must not be a behaviour
  // already held in either.
  delete nextBehavior;
  nextBehavior = nullptr;
  delete currentBehavior;
  currentBehavior = behavior;
  Adopt(behavior);
}

void CBehaviorAb::SetLocked(bool value) {
  locked = value;
  // On release a current behaviour of typeId 0 gives way here to the waiting request, without the
  // interruptible test that Update applies.
  if (!value && currentBehavior && currentBehavior->typeId == 0) {
    delete currentBehavior;
    currentBehavior = nextBehavior;
    nextBehavior = nullptr;
  }
}

void CBehaviorAb::SetAsDefault() {
  if (!nextBehavior) return;
  delete defaultBehavior;
  // No Adopt here: SetBehavior already attached and started the request when it was queued.
  defaultBehavior = nextBehavior;
  nextBehavior = nullptr;
}

void CBehaviorAb::ClearCurrentBehavior() {
  delete currentBehavior;
  currentBehavior = nullptr;
}

void CBehaviorAb::ClearNextBehavior() {
  delete nextBehavior;
  nextBehavior = nullptr;
}

void CBehaviorAb::Update() {
  if (!active) return;
  if (!defaultBehavior) {
    defaultBehavior = new CStayBehavior();
    Adopt(defaultBehavior);
  }
  if (nextBehavior) {
    if (currentBehavior) {
      if (currentBehavior->interruptible) {
        delete currentBehavior;
        currentBehavior = nextBehavior;
        nextBehavior = nullptr;
      }
    } else if (defaultBehavior->interruptible) {
      currentBehavior = nextBehavior;
      nextBehavior = nullptr;
    }
  }
  if (currentBehavior) {
    if (cv::aidebug) currentBehavior->DebugDisplay();
    // True means the behaviour has finished. A waiting successor becomes current now but gets its
    // first Update next step; without one the default is restarted and updated in this same step.
    if (currentBehavior->Update()) {
      delete currentBehavior;
      currentBehavior = nullptr;
      if (locked) {
        // Held: a request made now waits until the hold ends.
        currentBehavior = new CDummyBehavior();
        // Zero makes the promotion step above leave a waiting request queued behind this
        // placeholder.
        currentBehavior->interruptible = 0;
        Adopt(currentBehavior);
      } else {
        currentBehavior = nextBehavior;
        nextBehavior = nullptr;
        if (!currentBehavior) defaultBehavior->Start();
      }
    }
  }
  if (!currentBehavior && defaultBehavior) {
    if (cv::aidebug) defaultBehavior->DebugDisplay();
    defaultBehavior->Update();
  }
}

void CBehaviorAb::LoadFromXml(const XmlNode* node) {
  const XmlNode* section = node ? node->FindChild("BehaviorAb") : nullptr;
  if (!section) return;
  for (int i = 0; i < section->GetChildCount(); ++i) {
    const XmlNode* child = section->GetChild(i);
    if (child->GetName() != "default") continue;
    const XmlAttribute* type = child->FindAttribute("type");
    const XmlNode* behavior = child->FindChild("behavior");
    if (!type || !behavior) continue;
    CBehavior* created = BehaviorFactory::Instance().Create(type->GetValue(), behavior);
    if (!created) {
      // The entity keeps its default behaviour.
      if (FindBehaviorRow(type->GetValue()))
        ENGINE_LOG(3, "entity [%s]: behaviour [%s] is not available yet, the default stays",
                   owner ? owner->GetName().c_str() : "", type->GetValue().c_str());
      else
        ENGINE_LOG(3, "entity [%s]: behaviour [%s] does not exist, the default stays",
                   owner ? owner->GetName().c_str() : "", type->GetValue().c_str());
      continue;
    }
    // With several default elements, the last one that can be created wins.
    delete defaultBehavior;
    defaultBehavior = created;
    Adopt(created);
  }
}
