// The surface materials: the 64 materials (numbers 0..63) read from
// "txt\materialnum.txt" with their effects, step sounds and physics values,
// and the texture lists of "txt\total.txt" that say which level textures are
// made of which material.
#pragma once

#include <cstdint>
#include <map>
#include <string>

constexpr int GAME_MATERIAL_NUM = 64;

struct GameMaterialName {
  char name[128];
  int32_t number;  // -1 while the row is undefined
};

struct GameMaterial {
  char shootEmitter1[128];
  int32_t shootEmitter1Index;
  char shootEmitter2[128];
  int32_t shootEmitter2Index;
  char grenadeEmitter1[128];
  int32_t grenadeEmitter1Index;
  char grenadeEmitter2[128];
  int32_t grenadeEmitter2Index;
  uint8_t stepSound;  // the material whose step sounds play on this one
  char part3d[128];
  int32_t part3dModel;
  uint8_t defined;
  float restitution;
  float staticFriction;
  float dynamicFriction;
};

extern GameMaterialName GameMaterialNames[GAME_MATERIAL_NUM];
extern GameMaterial GameMaterials[GAME_MATERIAL_NUM];

struct SurfaceMaterials {
  // Reads "txt\materialnum.txt" (two passes) into the tables.
  static void Load();
  // Reads "txt\total.txt" into the texture lists.
  static void LoadTextureLists();
  // The material number of a name (exact), -1 none.
  static int32_t FindByName(const char* name);
  // The material number whose list holds the texture, -1 none.
  static int32_t MaterialForTexture(const char* textureName);
  static int32_t FindByTexture(const char* textureName) { return MaterialForTexture(textureName); }
  // The name row of a material; null outside 0..63.
  static const GameMaterialName* NameRow(int32_t number);
  // Puts the texture into the list of the named material (removing it from
  // any other list); nothing for an unknown material.
  static void AddTexture(const char* materialName, const char* textureName);
  // Sets the step-sound material of a material's row.
  static void SetParameterNumber(int32_t index, uint8_t number);

  // The loaders on text already in memory (the file loaders call these).
  static void LoadFromText(const char* text, size_t size);
  static void LoadTextureListsFromText(const char* text, size_t size);
  // Back to the program-start state: rows reset, name map and lists empty.
  static void Reset();
};

struct SurfacePhysicsValues {
  float restitution = 0.5f;
  float staticFriction = 1.0f;
  float dynamicFriction = 1.0f;
};

// The physics values of a material's row (defaults outside 0..63).
SurfacePhysicsValues GetSurfacePhysicsValues(int material);
