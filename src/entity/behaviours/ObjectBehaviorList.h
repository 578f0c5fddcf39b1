// The behaviours of level objects (missile and grenade flight, turrets),
// kept by the entity list. The object behaviours come with the AI: until
// then the list holds none, and its step and the drawn-object notice do
// nothing.
#pragma once

class ObjectBehaviorList {
 public:
  // The running level's list (its entity list's), or null without one.
  static ObjectBehaviorList* Get();
  // Drops finished entries and runs the per-step update of the others.
  void Compact() {}
  // A level object was drawn this frame.
  void NotifyDraw(int) {}
  // Mounts a turret on level object `object` at the named bone of its model,
  // set up from the XML file; the list owns it. False while the program has
  // no turret behaviour.
  bool AddTurret(int, const char*, const char*) { return false; }
};
