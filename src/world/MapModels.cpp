// Placed map models: reading, set-up after the read, the script switch and
// the editor-tool helpers. Culling and drawing are in MapModelsDraw.cpp.
#include "world/MapModels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "base/math/SegmentBox.h"
#include "core/Config.h"
#include "base/log/StartupLog.h"
#include "core/ProgramModes.h"
#include "persons/models/MapModelData.h"
#include "persons/models/ModelTable.h"
#include "persons/animation/Skeleton.h"
#include "platform/d3d9/d3d9.h"
#include "world/FloorProbe.h"
#include "world/LevelMapFile.h"
#include "world/LevelMapReader.h"
#include "effects/particles/FireTable.h"
#include "effects/VisualEffects.h"

// Holds zeros until InitStaticMeshes copies kBoxFaceCorners into it.
int32_t MapModelBoxFaces[6][4] = {};

namespace {

// TakeModelData marks an instance as burning when its model's materialKind has this value, and
// ReadMapModels then adds a fire for it.
constexpr int32_t kBurningModelKind = 4;

// A vertex buffer of 4-byte colours filled with the array (null without a device).
IDirect3DVertexBuffer9* ColourBuffer(const std::vector<uint32_t>& colours) {
  if (!MapLoadDevice || colours.empty()) return nullptr;
  IDirect3DVertexBuffer9* vb = nullptr;
  UINT bytes = UINT(colours.size() * 4);
  // A managed buffer keeps a system-memory copy, so it survives a device reset without being
  // filled again.
  if (FAILED(MapLoadDevice->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr)))
    return nullptr;
  void* data = nullptr;
  if (SUCCEEDED(vb->Lock(0, 0, &data, 0))) {
    std::memcpy(data, colours.data(), bytes);
    vb->Unlock();
  }
  return vb;
}

// The count comes from the file, so it goes through CheckCount before the resize; a rejected count
// allocates nothing.
bool ReadColours(MapReader& r, std::vector<uint32_t>& colours, uint32_t count, const char* what) {
  if (!r.CheckCount(count, 4, what)) return false;
  colours.resize(count);
  return r.Bytes(colours.data(), uint64_t(count) * 4, what);
}

D3DXVECTOR3 V(const float* f) { return D3DXVECTOR3(f[0], f[1], f[2]); }
// Steps from x to component i, which relies on x, y and z being adjacent floats. The index must be
// 0 to 2.
float& At(D3DXVECTOR3& v, int i) { return (&v.x)[i]; }
float At(const D3DXVECTOR3& v, int i) { return (&v.x)[i]; }

// Model data after the model loaded: fade distance, bump byte, material
// scroll speeds and the burning byte.
void TakeModelData(MapModelInstance& m) {
  const ModelRecord* model = GetModel(m.stored.modelIndex);
  if (!model) return;
  // A fadeDistance of 0 in the model data means no override, and the instance keeps its own value.
  if (const MapModelModelData* d = GetMapModelData(m.stored.modelIndex))
    if (d->fadeDistance != 0) m.fadeDistance = d->fadeDistance;
  m.bumpMapped = model->bumpMapping;
  // Materials beyond the instance's slots are left out, and slots beyond the model's materials
  // keep what they held.
  const size_t materials = std::min(model->materials.size(), size_t(kMapModelMaterialSlots));
  for (size_t i = 0; i < materials; ++i) {
    m.scrollOffsetU[i] = m.scrollOffsetV[i] = 0;
    m.scrollSpeedU[i] = model->materials[i].scrollSpeedU;
    m.scrollSpeedV[i] = model->materials[i].scrollSpeedV;
  }
  if (model->materialKind == kBurningModelKind) m.burning = 1;
}

// The fire is added switched off. When AddFire returns an index outside the table, fireIndex is
// left unchanged and no entry is touched.
void AddInstanceFire(MapModelInstance& m) {
  const D3DXVECTOR3 p = MapModelFirePosition(m.stored);
  const int fire = AddFire(p, 2.0f, 0x808080u, 200);
  if (fire < 0 || fire >= kFireTableSize) return;
  m.fireIndex = fire;
  FireTable[fire].isOn = 0;
}

// Centre, minimum and maximum minus centre, half extents and radius of a box.
void StoreBox(MapModelInstance& m, const D3DXVECTOR3& min, const D3DXVECTOR3& max) {
  MapModelStored& s = m.stored;
  // For example, a minimum of 10 and a maximum of 30 on an axis give centre 20, offsets -10 and
  // 10, and half extent 10.
  for (int i = 0; i < 3; ++i) {
    s.centre[i] = (At(min, i) + At(max, i)) * 0.5f;
    s.minMinusCentre[i] = At(min, i) - s.centre[i];
    s.maxMinusCentre[i] = At(max, i) - s.centre[i];
    s.halfExtent[i] = (At(max, i) - At(min, i)) * 0.5f;
  }
  // Half the diagonal is the radius of the sphere about the centre that encloses the box: sides of
  // 20, 20 and 10 have a diagonal of 30 and a radius of 15.
  const D3DXVECTOR3 diagonal = max - min;
  s.radius = D3DXVec3Length(&diagonal) * 0.5f;
  m.worldMin = min;
  m.worldMax = max;
}

// Rebuilds the absolute corners from the centre and the two offsets, the reverse of what StoreBox
// writes.
void StoredBox(const MapModelStored& s, D3DXVECTOR3& min, D3DXVECTOR3& max) {
  for (int i = 0; i < 3; ++i) {
    At(min, i) = s.centre[i] + s.minMinusCentre[i];
    At(max, i) = s.centre[i] + s.maxMinusCentre[i];
  }
}

// Splits the instance box into cells of about 200 units and buckets the
// collision triangles (a plain triangle list of the collision vertices).
void BuildCollisionCells(MapModelInstance& m) {
  // The grid is cut from worldMin and worldMax, so StoreBox must have run on the final box before
  // this.
  const D3DXVECTOR3 min = m.worldMin, max = m.worldMax;
  int n[3];
  for (int i = 0; i < 3; ++i) n[i] = MapModelCollisionCellsForSize(At(max, i) - At(min, i));
  m.collisionCellCount = uint32_t(n[0] * n[1] * n[2]);
  m.collisionCells.assign(m.collisionCellCount, MapModelCollisionCell());
  D3DXVECTOR3 step;
  for (int i = 0; i < 3; ++i) At(step, i) = (At(max, i) - At(min, i)) / float(n[i]);
  for (int x = 0; x < n[0]; ++x)
    for (int y = 0; y < n[1]; ++y)
      for (int z = 0; z < n[2]; ++z) {
        // z varies fastest, then y, then x. In a grid of 2 by 3 by 4, cell (1, 2, 3) has index (1
        // * 3 + 2) * 4 + 3 = 23, the last one.
        MapModelCollisionCell& c = m.collisionCells[size_t((x * n[1] + y) * n[2] + z)];
        c.min = D3DXVECTOR3(min.x + step.x * x, min.y + step.y * y, min.z + step.z * z);
        c.max = D3DXVECTOR3(min.x + step.x * (x + 1), min.y + step.y * (y + 1), min.z + step.z * (z + 1));
        // The last cell on an axis ends exactly on the box.
        if (x == n[0] - 1) c.max.x = max.x;
        if (y == n[1] - 1) c.max.y = max.y;
        if (z == n[2] - 1) c.max.z = max.z;
      }
  const std::vector<float>& v = m.collisionVertices;
  const size_t triangles = v.size() / 9;
  // A triangle belongs to at most one cell, the first in array order that contains one of its
  // vertices; -1 means not placed yet.
  std::vector<int32_t> cellOf(triangles, -1);
  for (size_t ci = 0; ci < m.collisionCells.size(); ++ci) {
    const MapModelCollisionCell& c = m.collisionCells[ci];
    for (size_t t = 0; t < triangles; ++t) {
      // IsPointInBox includes the faces, so a vertex on a shared face lies in both cells. This
      // check leaves the triangle with the earlier cell and keeps it out of the second list.
      if (cellOf[t] != -1) continue;
      for (int k = 0; k < 3; ++k)
        if (IsPointInBox(c.min, c.max, V(&v[t * 9 + size_t(k) * 3]))) {
          cellOf[t] = int32_t(ci);
          break;
        }
    }
  }
  for (size_t t = 0; t < triangles; ++t)
    if (cellOf[t] >= 0) m.collisionCells[size_t(cellOf[t])].triangles.push_back(uint32_t(t));
  // The grid box only served to sort the triangles. Each cell now gets the box of the whole
  // triangles it received, which may reach beyond its grid box.
  for (MapModelCollisionCell& c : m.collisionCells) {
    // A cell without triangles keeps this inverted box, with centre 0 and half extent -1e7, so no
    // point can lie inside it.
    D3DXVECTOR3 lo(1e7f, 1e7f, 1e7f), hi(-1e7f, -1e7f, -1e7f);
    for (uint32_t t : c.triangles)
      for (int k = 0; k < 3; ++k) {
        const D3DXVECTOR3 p = V(&v[size_t(t) * 9 + size_t(k) * 3]);
        D3DXVec3Minimize(&lo, &lo, &p);
        D3DXVec3Maximize(&hi, &hi, &p);
      }
    c.min = lo;
    c.max = hi;
    c.centre = (lo + hi) * 0.5f;
    c.halfExtent = (hi - lo) * 0.5f;
  }
}

// Puts the model's collision vertices into world space and grows the stored box around them; the
// box never shrinks here. StoreBox has to come before BuildCollisionCells, which reads the corners
// it writes.
void BoundsFromCollisionModel(MapModelInstance& m, const ModelRecord& model) {
  const D3DXMATRIX world(m.stored.world);
  D3DXVECTOR3 min, max;
  StoredBox(m.stored, min, max);
  const size_t count = model.collisionVertices.size() / 3;
  m.collisionVertices.resize(count * 3);
  for (size_t i = 0; i < count; ++i) {
    D3DXVECTOR3 p = V(&model.collisionVertices[i * 3]), w;
    D3DXVec3TransformCoord(&w, &p, &world);
    std::memcpy(&m.collisionVertices[i * 3], &w.x, 12);
    D3DXVec3Minimize(&min, &min, &w);
    D3DXVec3Maximize(&max, &max, &w);
  }
  StoreBox(m, min, max);
  BuildCollisionCells(m);
}

void BoundsFromModelBoxes(MapModelInstance& m, const ModelRecord& model) {
  const size_t boxes = std::min(model.boxes.size(), size_t(kMapModelMaxModelBoxes));
  // This is one past the last enabled box, not the number of enabled ones: with boxes 0 and 3
  // enabled it is 4. Box indices in boxCorners therefore match those in model.boxes, which
  // SegmentHitsBoxes needs to look up the enabled flag and the material.
  uint32_t used = 0;
  for (size_t i = 0; i < boxes; ++i)
    if (model.boxes[i].enabled) used = uint32_t(i + 1);
  m.boxCount = used;
  m.boxCorners.assign(size_t(used) * 24, 0.0f);
  D3DXVECTOR3 min, max;
  StoredBox(m.stored, min, max);
  const D3DXMATRIX world(m.stored.world);
  // Disabled boxes below the last enabled one also get corners and also widen the instance's
  // bounds.
  for (uint32_t b = 0; b < used; ++b) {
    float* corners = &m.boxCorners[size_t(b) * 24];
    ComputeModelBoxCorners(corners, model.boxes[b], world);
    for (int k = 0; k < 8; ++k) {
      const D3DXVECTOR3 p = V(corners + k * 3);
      D3DXVec3Minimize(&min, &min, &p);
      D3DXVec3Maximize(&max, &max, &p);
    }
  }
  StoreBox(m, min, max);
}

// Each instance goes to the first cell (nearest the origin first, cells
// without nodes last) whose box overlaps its box, else to the cell whose
// centre is nearest.
void AssignCells(LevelMap& map) {
  std::vector<int> order(kMapCellCount);
  std::iota(order.begin(), order.end(), 0);
  // Pairs compare by their first member, so a cell with nodes sorts before each cell without them,
  // and the squared distance from the origin decides within a group. The stable sort leaves ties
  // in index order.
  auto key = [&](int c) {
    const MapCell& cell = map.cells[c];
    return std::make_pair(cell.nodes.empty() ? 1 : 0, D3DXVec3LengthSq(&cell.centre));
  };
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
  for (MapCell& c : map.cells) {
    // A cell with nodes is flagged even if no instance lands in it. A cell without nodes gets the
    // flag further down, once an instance is assigned to it.
    c.hasMapModels = c.nodes.empty() ? 0 : 1;
    c.mapModels.clear();
  }
  for (MapModelInstance& m : map.mapModels) {
    m.mapCell = -1;
    const MapModelStored& s = m.stored;
    const D3DXVECTOR3 centre = V(s.centre), half = V(s.halfExtent);
    for (int c : order) {
      const MapCell& cell = map.cells[c];
      bool overlaps = true;
      // Boxes overlap on an axis when the distance of the centres is at most the sum of the half
      // extents. Touching counts: centres 30 apart with halves 20 and 10 overlap. The axis order
      // affects only how soon a miss is found.
      for (int axis : {0, 2, 1})
        if (std::fabs(At(cell.centre, axis) - At(centre, axis)) > At(cell.halfExtent, axis) + At(half, axis)) {
          overlaps = false;
          break;
        }
      if (overlaps) {
        m.mapCell = c;
        break;
      }
    }
    // The first candidate is taken without a comparison, so best needs no large starting value.
    // After this the instance has a cell, which the indexing below depends on.
    if (m.mapCell == -1) {
      float best = 0;
      for (int c : order) {
        const D3DXVECTOR3 d = map.cells[c].centre - centre;
        const float dist = D3DXVec3LengthSq(&d);
        if (m.mapCell == -1 || dist < best) {
          best = dist;
          m.mapCell = c;
        }
      }
    }
    map.cells[m.mapCell].hasMapModels = 1;
  }
  for (size_t i = 0; i < map.mapModels.size(); ++i)
    map.cells[map.mapModels[i].mapCell].mapModels.push_back(uint32_t(i));
  // The cells grow only after all instances are assigned. Growing them during the assignment would
  // make the overlap tests depend on the order of the instances.
  for (MapCell& cell : map.cells) {
    // A cell without instances keeps its box, centre and size value as they were.
    if (cell.mapModels.empty()) continue;
    for (uint32_t i : cell.mapModels) {
      const MapModelInstance& m = map.mapModels[i];
      D3DXVECTOR3 min, max;
      StoredBox(m.stored, min, max);
      D3DXVec3Minimize(&cell.min, &cell.min, &min);
      D3DXVec3Maximize(&cell.max, &cell.max, &max);
    }
    cell.centre = (cell.min + cell.max) * 0.5f;
    cell.halfExtent = (cell.max - cell.min) * 0.5f;
    const D3DXVECTOR3 diagonal = cell.max - cell.min;
    // This is half of the squared diagonal, not the square of half the diagonal: a diagonal of 30
    // gives 450, not 225.
    cell.sizeValue = D3DXVec3LengthSq(&diagonal) * 0.5f;
  }
}

// Level-of-detail models and their colour buffers (the base colour of the
// nearest base-model vertex for each of their vertices).
void LoadLevelsOfDetail(MapModelInstance& m) {
  const int32_t base = m.stored.modelIndex;
  LoadPersonAttachedModels(base);
  m.lodModels[0] = base;
  // Levels that are not loaded stay at -1. The base model is level 0, so lodCount starts at 1.
  for (int i = 1; i < kMapModelLodLevels; ++i) m.lodModels[i] = -1;
  m.lodCount = 1;
  if (MapBatchMode) return;
  const ModelRecord* baseModel = GetModel(base);
  const uint8_t bump = baseModel ? baseModel->bumpMapping : 0;
  for (int i = 1; i < kMapModelLodLevels; ++i) {
    char name[600];
    MapModelLodName(m.stored.modelName, i, name, sizeof(name));
    const int32_t lod = LoadModel(name, 0, bump, 0);
    // Levels must follow each other without a gap: if level 2 fails to load, level 3 is not tried.
    if (lod < 0) break;
    m.lodModels[i] = lod;
    m.lodCount++;
    // With this switch set the level models are still recorded, but no colour buffers are built
    // for them.
    if (NewRendererSwitch) continue;
    const MapModelModelData* d = GetMapModelData(lod);
    if (!d || !MapLoadDevice || d->vertexCount == 0) continue;
    std::vector<uint32_t> colours(d->vertexCount, 0);
    for (uint32_t v = 0; v < d->vertexCount && size_t(v) * 3 + 2 < d->vertexPositions.size(); ++v) {
      // The search scans the whole base model, so the work per level is its vertex count times
      // that of the base model.
      const int32_t nearest = NearestModelVertex(base, V(&d->vertexPositions[size_t(v) * 3]));
      // ReadMapModels empties baseColours for slot kinds other than 0 and 1; the colours then stay
      // 0.
      if (nearest >= 0 && size_t(nearest) < m.baseColours.size()) colours[v] = m.baseColours[size_t(nearest)];
    }
    // Level 0 uses baseColourBuffer, so level i is stored in slot i - 1.
    m.lodColourBuffers[i - 1] = ColourBuffer(colours);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Release and read
// ---------------------------------------------------------------------------

void ReleaseMapModels(LevelMap& map) {
  // The buffers are released while the instances that hold their pointers still exist.
  for (MapModelInstance& m : map.mapModels) {
    SafeRelease(m.baseColourBuffer);
    for (auto*& vb : m.lightStreamBuffers) SafeRelease(vb);
    for (auto*& vb : m.lodColourBuffers) SafeRelease(vb);
  }
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<MapModelInstance>().swap(map.mapModels);
  std::vector<uint32_t>().swap(map.drawOrder);
  map.mapModelCount = 0;
  map.drawOrderCount = 0;
}

// The data comes in two runs: the record and base colours of each instance, then the light colour
// streams of each instance. On failure the vectors may be partly filled, but mapModelCount stays 0
// because it is set only at the end.
bool ReadMapModels(LevelMap& map, MapReader& r) {
  map.mapModelCount = 0;
  uint32_t count = 0, size = 0;
  if (!r.Get(count, "placed-model count") || !r.Get(size, "placed-model record size")) return false;
  // The record size is read from the file and later serves as the byte count copied into
  // MapModelStored, so it must be checked before the loop.
  if (!r.CheckRecords(count, size, kMapModelStoredSize, "placed-model")) return false;
  // Each instance also has its light colour stream count.
  if (!r.CheckCount(count, uint64_t(size) + 4, "placed-model count")) return false;
  map.mapModels.assign(count, MapModelInstance());
  map.drawOrder.assign(count, 0);
  // Other slot kinds still read the colours, since that moves the reader to the next record, but
  // drop them and create no buffers.
  const bool keepBuffers = MapSlotKind == 0 || MapSlotKind == 1;
  for (MapModelInstance& m : map.mapModels) {
    MapModelStored& s = m.stored;
    if (!r.Bytes(&s, size, "placed model")) return false;
    // The name is used as a C string from here on, so its last byte is forced to be the
    // terminator.
    s.modelName[sizeof(s.modelName) - 1] = 0;
    // Words that were pointers of the writer.
    s.toolPositions = s.toolNormals = s.baseColourWord = 0;
    for (uint32_t& w : s.lightStreamWords) w = 0;
    m.opacity = 1;
    m.fadeState = 0;
    // Each instance starts enabled, whatever the file holds; StaticMeshEnable can switch it off
    // later.
    s.enabled = 1;
    s.modelIndex = s.noModel ? -1 : LoadModel(s.modelName, 0, 0, 0);
    m.bumpMapped = 0;
    if (s.modelIndex == -1) {
      // An instance marked noModel is meant to have none and is not logged. A failed load is
      // logged and then marked the same way, so that later steps skip it.
      if (!s.noModel) {
        WriteStartupLog("Error, No static mesh");
        WriteStartupLog(s.modelName);
        s.noModel = 1;
      }
    } else {
      TakeModelData(m);
      m.distanceMode = 0;
      if (m.burning) AddInstanceFire(m);
    }
    // ReadColours has not checked colourCount yet, so it is compared with the data left before
    // memory is allocated: 100 remaining bytes allow at most 25 colours.
    if (MapCompileMode) m.secondColours.assign(s.colourCount <= r.Remaining() / 4 ? s.colourCount : 0, 0);
    // Taken before the colours are read, so it gives the position of their first byte.
    m.colourFilePosition = r.Position();
    if (!ReadColours(r, m.baseColours, s.colourCount, "placed-model colours")) return false;
    if (const MapModelModelData* d = GetMapModelData(s.modelIndex)) MapPolygonCounter += d->polygonCount;
    if (keepBuffers)
      m.baseColourBuffer = ColourBuffer(m.baseColours);
    else
      std::vector<uint32_t>().swap(m.baseColours);
  }
  for (MapModelInstance& m : map.mapModels) {
    m.drawOrderMark = 0;
    uint32_t streams = 0;
    if (!r.Get(streams, "light colour stream count")) return false;
    // The writer never stores more than 8; the stream data that followed
    // would be read as the next instance's, so the file is rejected.
    if (streams > uint32_t(kMapModelLightStreams))
      return r.Reject("placed model with more than 8 light colour streams");
    // Without streams the light numbers from the record are overwritten with -1, the value
    // PrepareMapModelsForMapBuild also starts from.
    if (streams == 0)
      for (int32_t& n : m.stored.lightNumbers) n = -1;
    for (uint32_t j = 0; j < streams; ++j) {
      if (!ReadColours(r, m.lightStreams[j], m.stored.colourCount, "light colour stream")) return false;
      if (keepBuffers)
        m.lightStreamBuffers[j] = ColourBuffer(m.lightStreams[j]);
      else
        std::vector<uint32_t>().swap(m.lightStreams[j]);
    }
    m.lightStreamCount = streams;
  }
  map.mapModelCount = count;
  BuildMapModelDrawOrder(map);
  return true;
}

// Places instances of the same model next to each other, with the groups in order of first
// appearance: model indices 5, 7, 5 give the draw order 0, 2, 1. drawOrderMark shows which
// instances are already placed, so it is cleared first and the function can be run again.
void BuildMapModelDrawOrder(LevelMap& map) {
  const size_t n = map.mapModels.size();
  map.drawOrder.clear();
  for (auto& m : map.mapModels) m.drawOrderMark = 0;
  for (size_t i = 0; i < n; ++i) {
    if (map.mapModels[i].drawOrderMark) continue;
    map.drawOrder.push_back(uint32_t(i));
    map.mapModels[i].drawOrderMark = 1;
    for (size_t j = i + 1; j < n; ++j) {
      if (map.mapModels[j].drawOrderMark) continue;
      if (map.mapModels[j].stored.modelIndex != map.mapModels[i].stored.modelIndex) continue;
      map.drawOrder.push_back(uint32_t(j));
      map.mapModels[j].drawOrderMark = 1;
    }
  }
  map.drawOrderCount = uint32_t(map.drawOrder.size());
}

// ---------------------------------------------------------------------------
// Set-up
// ---------------------------------------------------------------------------

int MapModelCollisionCellsForSize(float size) {
  // The factor 0.005 means one cell for each started 200 units: a size of 450 gives 2.25, rounded
  // up to 3.
  const float n = std::ceil(size * 0.005f);
  // The negated test also catches NaN, which fails every comparison. A size of zero gets one cell
  // as well, so the caller never divides by zero.
  if (!(n >= 1.0f)) return 1;
  // The limit is compared as a float, because converting a float too large for an int is
  // undefined.
  return n > float(kMapModelMaxCollisionCellsPerAxis) ? kMapModelMaxCollisionCellsPerAxis : int(n);
}

// With a centre height of 100 and a stored minimum of -40, the fire is placed at height 70.
D3DXVECTOR3 MapModelFirePosition(const MapModelStored& s) {
  // The stored minimum is relative to the centre: the fire sits 10 units
  // above the bottom of the box in world space.
  return D3DXVECTOR3(s.centre[0], s.centre[1] + s.minMinusCentre[1] + 10.0f, s.centre[2]);
}

void MapModelLodName(const char* modelName, int level, char* out, size_t outSize) {
  if (!outSize) return;
  // The name is cut at its first dot, not its last: "tree.mda" at level 2 becomes "tree_l2.mda",
  // and "a.b.mda" at level 1 becomes "a_l1.mda".
  const char* dot = std::strchr(modelName, '.');
  const size_t keep = dot ? size_t(dot - modelName) : std::strlen(modelName);
  std::snprintf(out, outSize, "%.*s_l%1.1d.mda", int(keep), modelName, level);
}

// Runs after ReadMapModels, because it needs the loaded model indices. The order inside matters
// too: the instance boxes must be final before the map's extended bounds and the cells are
// computed from them.
void InitStaticMeshes(LevelMap& map) {
  static_assert(sizeof(MapModelBoxFaces) == sizeof(kBoxFaceCorners), "one face table");
  std::memcpy(MapModelBoxFaces, kBoxFaceCorners, sizeof(kBoxFaceCorners));
  for (MapModelInstance& m : map.mapModels) {
    // The file may carry stale values in what were pointers.
    m.collisionCells.clear();
    m.collisionCellCount = 0;
    m.stored.toolPositions = m.stored.toolNormals = 0;
    m.collisionVertices.clear();
    m.boxCorners.clear();
    m.boxCount = 0;
    // Set before the checks below, so an instance without a model still has a box for the extended
    // bounds.
    StoredBox(m.stored, m.worldMin, m.worldMax);
    if (m.stored.noModel) continue;
    const ModelRecord* model = GetModel(m.stored.modelIndex);
    if (!model) continue;
    if (!model->collisionVertices.empty())
      BoundsFromCollisionModel(m, *model);
    else
      BoundsFromModelBoxes(m, *model);
  }
  // The extended bounds start from the map's own bounds, which stay unchanged, and can only grow.
  map.extendedMin = map.boundsMin;
  map.extendedMax = map.boundsMax;
  for (const MapModelInstance& m : map.mapModels) {
    D3DXVec3Minimize(&map.extendedMin, &map.extendedMin, &m.worldMin);
    D3DXVec3Maximize(&map.extendedMax, &map.extendedMax, &m.worldMax);
  }
  AssignCells(map);
  for (MapModelInstance& m : map.mapModels)
    if (!m.stored.noModel && GetModel(m.stored.modelIndex)) LoadLevelsOfDetail(m);
}

// Sets poseMatrix from the stored world matrix. D3DX matrices act on row vectors, so in the
// product for a one-bone model the bone's skin applies first and the world matrix second.
void BuildStaticMeshesTransform(LevelMap& map) {
  for (MapModelInstance& m : map.mapModels) {
    if (m.stored.noModel || m.stored.modelIndex < 0) continue;
    m.stored.toolPositions = m.stored.toolNormals = 0;
    const D3DXMATRIX world(m.stored.world);
    const MapModelModelData* d = GetMapModelData(m.stored.modelIndex);
    // A model of one bone is placed by that bone's skin matrix at time 0.
    if (d && d->boneCount == 1)
      D3DXMatrixMultiply(&m.poseMatrix, &d->singleBoneSkin, &world);
    else
      m.poseMatrix = world;
  }
}

// ---------------------------------------------------------------------------
// Script switch
// ---------------------------------------------------------------------------

int32_t StaticMeshEnable(int32_t index, int32_t enable) {
  LevelMap& main = LevelMaps[0];
  // Both sizes are checked because a failed read can leave instances in the vector while
  // mapModelCount is 0; those are refused. A valid call returns its index, a refused one -1.
  if (index < 0 || uint32_t(index) >= main.mapModelCount || size_t(index) >= main.mapModels.size()) return -1;
  main.mapModels[size_t(index)].stored.enabled = enable ? 1 : 0;
  return index;
}

// ---------------------------------------------------------------------------
// Editor tools
// ---------------------------------------------------------------------------

bool IsPointInBox(const D3DXVECTOR3& min, const D3DXVECTOR3& max, const D3DXVECTOR3& p) {
  // All six faces belong to the box, so a point on a face shared by two boxes is in both. A NaN
  // coordinate is never inside.
  return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
}

// Returns -1 when the model has no data or no vertices. Of equally near vertices the lowest index
// wins, because only a smaller distance replaces the best. The point must be in the model's own
// space.
int32_t NearestModelVertex(int32_t model, const D3DXVECTOR3& point) {
  const MapModelModelData* d = GetMapModelData(model);
  if (!d) return -1;
  int32_t best = -1;
  float bestDistance = 0;
  const size_t count = d->vertexPositions.size() / 3;
  for (size_t i = 0; i < count; ++i) {
    const D3DXVECTOR3 diff = V(&d->vertexPositions[i * 3]) - point;
    const float dist = D3DXVec3LengthSq(&diff);
    if (best == -1 || dist < bestDistance) {
      best = int32_t(i);
      bestDistance = dist;
    }
  }
  return best;
}

void ComputeModelBoxCorners(float corners[24], const ModelBoxRecord& box, const D3DXMATRIX& matrix) {
  D3DXMATRIX rotation, translation, local, full;
  D3DXMatrixRotationYawPitchRoll(&rotation, box.yaw, box.pitch, box.roll);
  D3DXMatrixTranslation(&translation, box.centre[0], box.centre[1], box.centre[2]);
  // The rotation comes first, so the box turns about its own centre and is then moved into place.
  // The caller's matrix follows and takes the corners from model space to world space.
  D3DXMatrixMultiply(&local, &rotation, &translation);
  D3DXMatrixMultiply(&full, &local, &matrix);
  float h[3] = {box.halfSize[0], box.halfSize[1], box.halfSize[2]};
  // With equalSides set, the single size value replaces all three half sizes.
  if (box.equalSides) h[0] = h[1] = h[2] = box.size;
  // The corners are built around the origin, because the translation already holds the box's
  // centre.
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  float boxCorners[8][3];
  BoxCornerPoints(boxCorners, zero, h);
  for (int k = 0; k < 8; ++k) {
    const D3DXVECTOR3 p(boxCorners[k][0], boxCorners[k][1], boxCorners[k][2]);
    D3DXVECTOR3 w;
    D3DXVec3TransformCoord(&w, &p, &full);
    std::memcpy(corners + k * 3, &w.x, 12);
  }
}

namespace {

// World positions and normals of every triangle vertex of the model, and the
// world box they span (the level compiler's and the radiosity renderer's view).
struct WorldMesh {
  // The two lists run in parallel by index, and three consecutive positions form a triangle.
  std::vector<D3DXVECTOR3> positions, normals;
};
// There is one list for each map slot, parallel to that map's mapModels.
// TransformMapModelsForBaking or PrepareMapModelsForMapBuild fills it, and SegmentHitsMapModels
// finds nothing until one of them has run.
std::vector<WorldMesh> g_toolMeshes[kLevelMapSlotCount];

std::vector<WorldMesh>& ToolMeshes(const LevelMap& map) {
  // The map's position in LevelMaps selects the list.
  const ptrdiff_t slot = &map - LevelMaps;
  return g_toolMeshes[(slot >= 0 && slot < kLevelMapSlotCount) ? slot : 0];
}

void TransformInstance(MapModelInstance& m, WorldMesh& mesh, bool storeBox) {
  // Emptied first, so a skipped instance keeps no old triangles and SegmentHitsMapModels passes
  // over it.
  mesh = WorldMesh();
  const MapModelModelData* d = GetMapModelData(m.stored.modelIndex);
  if (m.stored.noModel || !d) return;
  const D3DXMATRIX world(m.stored.world);
  D3DXMATRIX pose = world;
  if (d->boneCount == 1) D3DXMatrixMultiply(&pose, &d->singleBoneSkin, &world);
  const size_t count = d->vertexPositions.size() / 3;
  D3DXVECTOR3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
  for (size_t i = 0; i < count; ++i) {
    D3DXVECTOR3 p = V(&d->vertexPositions[i * 3]), w, n(0, 0, 0), wn;
    D3DXVec3TransformCoord(&w, &p, &pose);
    // A vertex without a stored normal gets a zero one, which keeps both lists the same length.
    if (d->vertexNormals.size() >= (i + 1) * 3) n = V(&d->vertexNormals[i * 3]);
    D3DXVec3TransformNormal(&wn, &n, &world);
    mesh.positions.push_back(w);
    mesh.normals.push_back(wn);
    D3DXVec3Minimize(&lo, &lo, &w);
    D3DXVec3Maximize(&hi, &hi, &w);
  }
  // Without vertices the box is still inverted at 1e9 and -1e9, and storing it would ruin the
  // instance's bounds.
  if (storeBox && count) StoreBox(m, lo, hi);
}

// A separating-axis test, with the segment held as its midpoint relative to the box and half its
// direction. On a box axis with half extent 10, a segment from 12 to 20 has midpoint 16 and half
// length 4; 16 exceeds 14, so it misses.
bool SegmentHitsBox(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const MapModelInstance& m) {
  const MapModelStored& s = m.stored;
  const D3DXVECTOR3 centre = V(s.centre), half = V(s.halfExtent);
  const D3DXVECTOR3 mid = (a + b) * 0.5f - centre, dir = (b - a) * 0.5f;
  const D3DXVECTOR3 absDir(std::fabs(dir.x), std::fabs(dir.y), std::fabs(dir.z));
  for (int i = 0; i < 3; ++i)
    if (std::fabs(At(mid, i)) > At(half, i) + At(absDir, i)) return false;
  // These three tests use the cross products of the segment with the box axes. They reject a
  // slanted segment that passes outside an edge although it overlaps the box on each single axis.
  if (std::fabs(mid.y * dir.z - mid.z * dir.y) > half.y * absDir.z + half.z * absDir.y) return false;
  if (std::fabs(mid.z * dir.x - mid.x * dir.z) > half.x * absDir.z + half.z * absDir.x) return false;
  if (std::fabs(mid.x * dir.y - mid.y * dir.x) > half.x * absDir.y + half.y * absDir.x) return false;
  return true;
}

}  // namespace

// Fills the mesh list only and leaves the stored boxes alone, unlike PrepareMapModelsForMapBuild.
void TransformMapModelsForBaking(LevelMap& map) {
  std::vector<WorldMesh>& meshes = ToolMeshes(map);
  meshes.assign(map.mapModels.size(), WorldMesh());
  for (size_t i = 0; i < map.mapModels.size(); ++i) TransformInstance(map.mapModels[i], meshes[i], false);
}

void PrepareMapModelsForMapBuild(LevelMap& map) {
  std::vector<WorldMesh>& meshes = ToolMeshes(map);
  meshes.assign(map.mapModels.size(), WorldMesh());
  for (size_t i = 0; i < map.mapModels.size(); ++i) {
    MapModelInstance& m = map.mapModels[i];
    const MapModelModelData* d = GetMapModelData(m.stored.modelIndex);
    if (m.stored.noModel || !d) continue;
    // The colour arrays get one zeroed entry per model vertex, and colourCount below must be set
    // to the same number, since it gives their length in the file.
    m.baseColours.assign(d->vertexCount, 0);
    for (auto& stream : m.lightStreams) stream.assign(d->vertexCount, 0);
    for (int32_t& n : m.stored.lightNumbers) n = -1;
    m.stored.colourCount = d->vertexCount;
    // Here the stored box is replaced by the exact box of the transformed vertices.
    TransformInstance(m, meshes[i], true);
  }
}

bool SegmentHitsMapModels(const D3DXVECTOR3& start, const D3DXVECTOR3& end, LevelMap& map) {
  D3DXVECTOR3 dir = end - start;
  const float length = D3DXVec3Length(&dir);
  // A segment of no length hits nothing, and leaving here also avoids the division by zero below.
  if (length <= 0) return false;
  dir /= length;
  const std::vector<WorldMesh>& meshes = ToolMeshes(map);
  // The second limit covers instances for which no mesh has been prepared.
  for (size_t i = 0; i < map.mapModels.size() && i < meshes.size(); ++i) {
    const MapModelInstance& m = map.mapModels[i];
    if (meshes[i].positions.size() < 3) continue;
    const D3DXVECTOR3 centre = V(m.stored.centre);
    const float r = m.stored.radius;
    // Not wholly behind either end of the segment.
    const D3DXVECTOR3 fromStart = centre - start, fromEnd = end - centre;
    // Projected on the direction, a bounding sphere more than its radius behind the start cannot
    // be reached: with radius 50, a centre 60 behind is skipped and one 40 behind is kept. The
    // next test does the same beyond the end.
    if (D3DXVec3Dot(&dir, &fromStart) < -r) continue;
    if (D3DXVec3Dot(&dir, &fromEnd) < -r) continue;
    if (!SegmentHitsBox(start, end, m)) continue;
    const std::vector<D3DXVECTOR3>& p = meshes[i].positions;
    for (size_t t = 0; t + 2 < p.size(); t += 3) {
      // Triangles with a corner exactly at the start are ignored, so a segment that leaves from a
      // mesh vertex is not blocked by the triangles meeting there.
      if (p[t] == start || p[t + 1] == start || p[t + 2] == start) continue;
      float u, v, dist;
      // The direction has unit length, so dist is in world units. The comparison is strict: a
      // triangle met exactly at the end point does not block the segment.
      if (D3DXIntersectTri(&p[t], &p[t + 1], &p[t + 2], &start, &dir, &u, &v, &dist) && dist < length) return true;
    }
  }
  return false;
}
