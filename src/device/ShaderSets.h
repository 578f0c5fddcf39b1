// The engine's fixed shader objects: vertex declarations, vertex and pixel
// shaders assembled from "vshader/" and "pshaders/", the bump-lighting
// tables, unit meshes and the default material, in slot tables the
// renderers address by number. A slot whose file is missing or that the
// device refuses stays null; its users test for that.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_mesh.h"

constexpr int kVertexDeclSlots = 64;
constexpr int kShaderSlots = 256;
constexpr int kBumpSlots = 64;

extern IDirect3DVertexDeclaration9* VertexDeclTable[kVertexDeclSlots];
extern IDirect3DVertexShader9* VertexShaderTable[kShaderSlots];
extern IDirect3DPixelShader9* PixelShaderTable[kShaderSlots];
extern IDirect3DVertexDeclaration9* BumpVertexDeclTable[kBumpSlots];
extern IDirect3DVertexShader9* BumpVertexShaderTable[kBumpSlots];
extern IDirect3DPixelShader9* BumpPixelShaderTable[kBumpSlots];
extern IDirect3DVertexDeclaration9* AuxDecl1;
extern IDirect3DVertexDeclaration9* AuxDecl2;
extern IDirect3DVertexDeclaration9* AuxDecl3;
extern IDirect3DVertexDeclaration9* AuxDecl4;
extern IDirect3DVertexDeclaration9* AuxDecl5;
extern IDirect3DVertexDeclaration9* AuxDecl6;
extern ID3DXMesh* UnitBoxMesh;
extern ID3DXMesh* UnitCylinderMesh;
extern ID3DXMesh* UnitSphereMesh;
extern ID3DXMesh* UnitSphereMesh2;
// The factor the level-map loader applies to the size of the level's
// vertex buffers (1 with the deferred renderer, 7 without; set by the
// pixel-shader list at shader level 20 and above).
extern int32_t MapBufferMultiplier;

// Creates everything above once, after the device exists and the shader
// level is known (console "ps", the base level, the settings switches).
void InitShaders();
// The declarations and vertex shaders.
void LoadVertexShaderList();
// The pixel shaders, then the effect sets.
void LoadPixelShaderList();
