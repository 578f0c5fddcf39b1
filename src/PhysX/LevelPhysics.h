// The level's static terrain collision. Minimal form until the terrain is
// built from the level map: an empty object, and a level build that adds no
// terrain actors.
#pragma once

class LevelPhysics {
 public:
  LevelPhysics() = default;
  ~LevelPhysics() = default;
  LevelPhysics(const LevelPhysics&) = delete;
  LevelPhysics& operator=(const LevelPhysics&) = delete;
};
