// Surface materials of the physics world as the level map set-up uses them.
// Minimal home until the physics world exists (weak definitions).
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
