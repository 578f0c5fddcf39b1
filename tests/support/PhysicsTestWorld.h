// A physics world for tests: made into the game object's world pointer for
// the test's life, with the level terrain built from the loaded map slots
// when asked; the previous pointer comes back at destruction.
//
//   PhysicsTestWorld physics;
//   ASSERT_TRUE(physics.Ready());
//   physics.BuildTerrain();   // after the maps are read
#pragma once

#include "entity/control/GameMgr.h"
#include "physics/level/LevelPhysics.h"
#include "physics/Physics.h"

class PhysicsTestWorld {
 public:
  PhysicsTestWorld() : previous_(game()->physics) {
    world = new Physics();
    game()->physics = world;
  }
  ~PhysicsTestWorld() {
    game()->physics = previous_;
    delete world;
  }
  PhysicsTestWorld(const PhysicsTestWorld&) = delete;
  PhysicsTestWorld& operator=(const PhysicsTestWorld&) = delete;

  // The world has its SDK and scene.
  bool Ready() const { return world->sdk() && world->scene(); }
  // The static terrain of the collision map slot.
  void BuildTerrain() { world->buildLevelPhysics("test"); }
  LevelPhysics& Terrain() { return *world->m_levelPhysic; }
  // Raycasts of both kinds issued so far.
  uint32_t RaycastCount() const { return world->m_raycastClosestCount + world->m_raycastAnyCount; }

  Physics* world = nullptr;

 private:
  Physics* previous_;
};
