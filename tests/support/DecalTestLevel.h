// A small level map built in memory for the decal tests: quads and
// triangles of the level geometry in one node of one cell, and placed map
// models made of triangles of their own.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "persons/ModelTable.h"
#include "platform/d3dx/d3dx_math.h"
#include "world/LevelMapFile.h"
#include "world/MapModels.h"

struct DecalTestLevel {
  std::unique_ptr<LevelMap> map = std::make_unique<LevelMap>();
  std::vector<int> models;  // model table slots taken

  DecalTestLevel() {
    LevelMap& m = *map;
    m.nodes.resize(1);
    m.cells[0].nodes = {0};
    m.cells[0].min = D3DXVECTOR3(-10000, -10000, -10000);
    m.cells[0].max = D3DXVECTOR3(10000, 10000, 10000);
    m.materials.resize(2);
    std::memset(m.materials.data(), 0, m.materials.size() * sizeof(MapMaterial));
    m.materials[1].blendKind = 1;  // additive: takes no decals
    m.usedMaterials[0].material = 0;
    m.usedMaterials[1].material = 1;
    m.usedMaterialCount = 2;
    MapNode& n = m.nodes[0];
    n.centre = D3DXVECTOR3(0, 0, 0);
    n.halfDiagonalSq = 1e12f;
  }
  ~DecalTestLevel() {
    for (int slot : models) {
      delete ModelTable[slot];
      ModelTable[slot] = nullptr;
    }
  }

  // A polygon of 3 or 4 corners in drawing order (a quad is stored in strip
  // order, as the map file keeps it); its plane from the first three.
  void AddPolygon(std::vector<D3DXVECTOR3> corners, uint16_t usedMaterial = 0) {
    MapNode& n = map->nodes[0];
    MapPolygon p;
    p.firstVertex = uint32_t(n.vertices.size());
    p.material = usedMaterial;
    if (corners.size() == 4) {
      p.flags |= kPolyQuad;
      std::swap(corners[2], corners[3]);
    }
    for (const D3DXVECTOR3& c : corners) {
      MapVertex v{};
      std::memcpy(v.position, &c, 12);
      n.vertices.push_back(v);
    }
    const D3DXVECTOR3& a = corners[0];
    const D3DXVECTOR3& b = corners[1];
    const D3DXVECTOR3& c = corners.size() == 4 ? corners[3] : corners[2];
    D3DXVECTOR3 e1 = b - a, e2 = c - a, normal;
    D3DXVec3Cross(&normal, &e1, &e2);
    D3DXVec3Normalize(&normal, &normal);
    p.normal = normal;
    p.planeD = -D3DXVec3Dot(&normal, &a);
    PolygonBounds bounds;
    D3DXVECTOR3 centre(0, 0, 0);
    for (const D3DXVECTOR3& q : corners) centre += q / float(corners.size());
    bounds.centre = centre;
    float r = 0;
    for (const D3DXVECTOR3& q : corners) {
      const D3DXVECTOR3 d = q - centre;
      r = std::max(r, D3DXVec3LengthSq(&d));
    }
    bounds.halfDiagonalSq = r;
    n.polygons.push_back(p);
    n.polygonBounds.push_back(bounds);
    n.polygonCount = uint32_t(n.polygons.size());
  }

  // A map model of the given triangles (model space), placed at `offset`.
  void AddMapModel(int slot, const std::vector<D3DXVECTOR3>& vertices, const std::vector<uint16_t>& triangles,
                   const D3DXVECTOR3& offset, uint32_t frameCount = 1) {
    ModelRecord* model = new ModelRecord();
    for (const D3DXVECTOR3& v : vertices) model->Positions.insert(model->Positions.end(), {v.x, v.y, v.z, 1.0f});
    model->Triangles = triangles;
    model->FaceCount = uint32_t(triangles.size() / 3);
    model->VertexCount = uint32_t(vertices.size());
    model->FrameCount = frameCount;
    ModelTable[slot] = model;
    models.push_back(slot);
    MapModelInstance inst;
    inst.stored.modelIndex = slot;
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, offset.x, offset.y, offset.z);
    std::memcpy(inst.stored.world, &world, sizeof(inst.stored.world));
    D3DXVECTOR3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    for (const D3DXVECTOR3& v : vertices) {
      D3DXVec3Minimize(&lo, &lo, &v);
      D3DXVec3Maximize(&hi, &hi, &v);
    }
    inst.worldMin = lo + offset;
    inst.worldMax = hi + offset;
    map->cells[0].mapModels.push_back(uint32_t(map->mapModels.size()));
    map->mapModels.push_back(std::move(inst));
    map->mapModelCount = uint32_t(map->mapModels.size());
  }
};
