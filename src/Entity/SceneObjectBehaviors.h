// The game objects' behaviour list as the level-object drawing tells it
// which object was drawn. Minimal form until object behaviours exist.
#pragma once

class ObjectBehaviorList {
 public:
  // The list of the game objects, or null when there is none.
  static ObjectBehaviorList* Get();
  void NotifyDraw(int object);
};
