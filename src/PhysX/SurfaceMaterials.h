// The surface materials: their names, the texture lists that map level
// textures to them, and the physics values of the 64 materials that the
// scene materials 0..63 take. Stand-in until the surface material files are
// read (PhysX/SurfaceMaterialsStandIn.cpp): no material is known by name or
// texture (-1), and every material has the values of the scene's default
// material.
#pragma once

#include <cstdint>

struct SurfaceMaterials {
  // Reloads the surface materials and their texture lists.
  static void Load();
  static void LoadTextureLists();
  // The surface material of a texture name or of a material name, -1 none.
  static int32_t FindByTexture(const char* textureName);
  static int32_t FindByName(const char* name);
  // Sets the number byte of a surface material's parameter record.
  static void SetParameterNumber(int32_t index, uint8_t number);
};

struct SurfacePhysicsValues {
  float restitution = 0.5f;
  float staticFriction = 0.8f;
  float dynamicFriction = 0.7f;
};

SurfacePhysicsValues GetSurfacePhysicsValues(int material);
