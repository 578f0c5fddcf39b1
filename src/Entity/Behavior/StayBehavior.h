// The Stay behaviour (type 1), every entity's default: the entity stands and
// plays a stay animation of its mapping, again whenever one ends. The Dummy
// behaviour (type 0) does nothing and never ends; the behaviour ability runs
// it while a script holds the entity.
#pragma once

#include "Entity/Behavior/Behavior.h"

class CDummyBehavior : public CBehavior {
 public:
  // Not interruptible: a request made while the entity is held waits until
  // the hold ends.
  CDummyBehavior() {
    interruptible = 0;
    typeId = 0;
    className = "CDummyBehavior";
  }
  bool Update() override { return false; }
};

class CStayBehavior : public CBehavior {
 public:
  CStayBehavior() {
    typeId = 1;
    className = "CStayBehavior";
  }
  void Start() override;
  bool Update() override;

 private:
  void PlayStay();
};
