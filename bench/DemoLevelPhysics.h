// The compiled demo map in the main map slot and a physics world over its
// terrain, made once per benchmark process (the raycast and projectile
// benchmarks share it).
#pragma once

#include <cstdint>
#include <vector>

#include "../tests/support/CompiledDemo.h"
#include "LUA/Control/GameMgr.h"
#include "PhysX/Physics.h"
#include "core/ResourceManager.h"
#include "world/LevelMapFile.h"

// True the first time (the caller adds what it needs to the new world).
inline bool UseDemoLevelPhysics() {
  static bool ready = false;
  if (ready) return false;
  ready = true;
  FreeLevelMapContents(LevelMaps[0]);
  const std::vector<uint8_t>& bytes = compileddemo::MapBytes();
  MapSlotKind = 0;
  ResourceFile* file = ResourceFile::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), "maps/demo.map");
  ReadMapFile(LevelMaps[0], *file, kMapLoadLevel);
  ResourceManager::Close(file);
  LevelMaps[0].loaded = 1;
  game()->physics = new Physics();
  game()->physics->buildLevelPhysics("test");
  return true;
}
