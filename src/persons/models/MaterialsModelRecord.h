// The material fields of a model that its textures fill: the material record
// as read from the model file (the parts the texture loading reads) and the
// texture entry of a model material that the material passes draw with.
#pragma once

#include <cstdint>

constexpr int kMaterialNameLength = 256;  // characters of a material texture name, terminator included

// A material record of a model file: texture names and their parameters.
// normalSlot and heightSlot receive the slots of the loaded normal map (N)
// and of the normal map built from the height map (H).
struct MaterialFileRecord {
  char diffuse[kMaterialNameLength] = {};  // the record's first 256 bytes
  char normalMap[kMaterialNameLength] = {};
  char heightMap[kMaterialNameLength] = {};
  char detail[kMaterialNameLength] = {};
  char environment[kMaterialNameLength] = {};
  uint8_t detailFlag = 0;
  uint8_t detailBlend = 0;
  float detailValues[2] = {0, 0};
  uint8_t environmentFlag = 0;
  uint8_t environmentBlend = 0;
  uint8_t special = 0;
  float amplitude = 0;  // normal-map amplitude
  float values[2] = {0, 0};
  int32_t parameter = 0;
  uint8_t copiedByte = 0;  // copied into the entry as it is
  int32_t normalSlot = -1;
  int32_t heightSlot = -1;
};

// The textures of one model material. videoMode and renderTarget are set by
// the model loader before the textures are loaded.
struct MaterialTextureEntry {
  char name[kMaterialNameLength] = {};  // copy of the record's first 256 bytes
  uint8_t special = 0;
  float amplitude = 0;  // x 0.001
  float values[2] = {0, 0};  // x 0.001
  float zeros[2] = {0, 0};
  int32_t parameter = 0;
  int32_t detailSlot = -1;
  uint8_t detailFlag = 0;
  uint8_t detailBlend = 0;
  float detailValues[2] = {0, 0};
  uint8_t videoMode = 0;     // non-zero: the diffuse texture is a video in mode videoMode - 1
  uint8_t renderTarget = 0;  // the diffuse texture is a render target
  int32_t diffuseSlot = -1;
  uint8_t copiedByte = 0;
  int32_t secondSlot = -1;  // special materials: the height map as DXT1
  int32_t normalSlot = -1;
  uint8_t environmentFlag = 0;
  uint8_t environmentBlend = 0;
  int32_t cubeIndex = -1;
};
