// The light-mapped level pass: the visible polygons of a level map (as the
// octree walk left them in the materials' index buffers), material by
// material through the scene effect's technique "HardGeomLMap": opaque and
// alpha-tested materials first, then the blended ones with their blend
// kinds. Inside the mirror pass the clip-plane variant of the effect is used
// with the mirror plane.
#pragma once

#include <cstdint>

struct LevelMap;
struct IDirect3DVertexDeclaration9;

void DrawLevelLightmapped(LevelMap& map);
// The scene effect of slot 0 is loaded with its "HardGeomLMap" technique.
bool LevelPassAvailable();

// Source and destination blend of a blended material's blend kind (2, 3, 4,
// any other kind additive).
void LevelBlendFactors(uint8_t blendKind, uint32_t* source, uint32_t* destination);

// The vertex declaration of the level pass (stream 0: position, two texture
// coordinate pairs; 28 bytes), made on first use; released with the device
// objects.
IDirect3DVertexDeclaration9* LevelVertexDeclaration();
void ReleaseLevelVertexDeclaration();
