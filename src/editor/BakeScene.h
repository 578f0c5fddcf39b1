// The bake scene pass: draws the loaded level map into the current bake view
// (the 64 x 64 view of one radiosity sample) with the decisions a bake needs:
// fog that fades distant surfaces, no transparent surfaces, and no
// self-occlusion by the coplanar neighbours of the polygon being sampled.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3dx/d3dx_math.h"

struct IDirect3DDevice9;
struct IDirect3DTexture9;
struct LevelMap;
struct MapNode;
struct MapPolygon;

namespace rad {

// Everything one bake view draws with. The radiosity run owns the textures.
struct BakeView {
  IDirect3DDevice9* device = nullptr;
  const LevelMap* map = nullptr;
  // Per material slot of the map (null: untextured) and per light-map page.
  std::vector<IDirect3DTexture9*> materialTextures;
  std::vector<IDirect3DTexture9*> lightMapTextures;
  // Drawn on every surface in occlusion passes (null: plain white).
  IDirect3DTexture9* occlusionTexture = nullptr;
  // The placed static meshes: world-space vertex positions, their stored
  // colours (0x00RRGGBB per vertex) and their models' triangles (three
  // vertex numbers each); null: none drawn.
  const std::vector<std::vector<D3DXVECTOR3>>* meshPositions = nullptr;
  const std::vector<std::vector<uint32_t>>* meshColours = nullptr;
  const std::vector<std::vector<uint16_t>>* meshTriangles = nullptr;
  // Per material slot: the scroll offsets, advanced once per view.
  std::vector<float> scrollU, scrollV;
  float frameFactor = 1.0f;  // frame-time factor of the frame clock

  bool occlusionPass = false;    // ambient-occlusion pass (else a colour pass)
  bool staticMeshPass = false;   // the static-mesh pass (no coplanar skip)
  int32_t sampleNode = -1;       // the polygon whose grid is being sampled
  int32_t samplePolygon = -1;

  D3DXVECTOR3 camera{0, 0, 0};
  D3DXMATRIX view, projection;
  float farDistance = 1500.0f;
  // Occlusion passes: the distance from which surfaces fade out of the
  // occlusion, and the grey of a fully occluding surface (0..255).
  int32_t fogStartDistance = 0;
  int32_t minOcclusionGrey = 0;

  // Statistics of the last view.
  uint32_t drawnPolygons = 0;
};

// True when polygon p of node n lies within 45.57 degrees of the sampled
// polygon's plane (normal dot product >= 0.7) and shares two or more vertex
// positions with it: its coplanar neighbour, which would occlude the samples
// along their common edge.
bool IsCoplanarNeighbour(const MapNode& node, const MapPolygon& p, const MapNode& sampleNode,
                         const MapPolygon& sample);

// The colour a polygon is drawn with, or false when it is not drawn: polygons
// with flag 0x2000 are never drawn; a one-sided surface (cull kind not 0) seen
// from its front is white, seen from behind it is skipped when its flags have
// 0x80, else white in occlusion passes and black in colour passes.
// Two-sided surfaces are always white (their colour does not depend on the
// one drawn before them).
bool BakePolygonColour(const MapPolygon& p, uint8_t cullKind, const D3DXVECTOR3& camera, bool occlusionPass,
                       uint32_t& colour);

// Draws the map's opaque (and, in colour passes, alpha-tested) polygons and
// then the static meshes (in their stored colours; grey occluders in
// occlusion passes) into the device's current target with the view's
// camera; blended materials are left out. Call between BeginScene and
// EndScene.
void DrawBakeScene(BakeView& view);

}  // namespace rad
