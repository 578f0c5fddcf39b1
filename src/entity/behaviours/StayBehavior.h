// The Stay behaviour (type 1), every entity's default: the entity stands and
// loops the idle animations of its weapon, picking one again whenever one
// ends; it never finishes. The Mine behaviour (type 30) of mine entities
// does the same. The Dummy behaviour (type 0) does nothing and never ends;
// the behaviour ability runs it while a script holds the entity.
#pragma once

#include "entity/behaviours/Behavior.h"

class CStayBehavior : public CBehavior {
 public:
  CStayBehavior() {
    typeId = 1;
    className = "CStayBehavior";
  }
  void Start() override { state = 0; }
  bool Update() override;
  void DebugDisplay() override { DrawLabelText("Stay"); }
  void Serialize(EntityArchive& ar) override;

  // 0: the idle animation is (re)started at the next update; 1: playing.
  int32_t state = 0;

 protected:
  void StartIdleAnimation();
};

class CMineBehavior : public CStayBehavior {
 public:
  CMineBehavior() {
    typeId = 30;
    className = "CMineBehavior";
  }
};

class CDummyBehavior : public CBehavior {
 public:
  CDummyBehavior() {
    typeId = 0;
    className = "CDummyBehavior";
  }
  void Start() override { value = 0; }
  // Finished only once the owner's person is gone.
  bool Update() override;
  void DebugDisplay() override { DrawLabelText("Dummy"); }
  void Serialize(EntityArchive& ar) override;

  int32_t value = 0;
};
