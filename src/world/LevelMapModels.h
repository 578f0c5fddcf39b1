// The placed map models moved to world/MapModels.h; this name stays for the
// map reader's include.
#pragma once

<<<<<<< HEAD
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3dx/d3dx_math.h"

struct IDirect3DVertexBuffer9;
struct LevelMap;
class MapReader;

constexpr uint32_t kMapModelStoredSize = 768;
constexpr int kMapModelLightStreams = 8;
constexpr int kMapModelMaterialSlots = 64;

// The 768 bytes a map file stores per instance. The four words at 680..692
// and the eight at 728 were pointers of the writer: their stored values mean
// nothing and are cleared after the read.
struct MapModelStored {
  char modelName[512];         // 0
  float world[16];             // 512: row-major, row vectors
  uint8_t carried576[36];      // 576
  uint8_t noModel;             // 612
  uint8_t enabled;             // 613
  uint8_t carried614;          // 614
  uint8_t fromCompiler;        // 615
  int32_t modelIndex;          // 616
  uint8_t carried620[4];       // 620
  float centre[3];             // 624
  float minMinusCentre[3];     // 636
  float maxMinusCentre[3];     // 648
  float halfExtent[3];         // 660
  float radius;                // 672
  uint8_t compilerLoaded;      // 676
  uint8_t carried677[3];       // 677
  uint32_t toolPositions;      // 680
  uint32_t toolNormals;        // 684
  uint32_t colourCount;        // 688: the model's vertex count
  uint32_t baseColourWord;     // 692
  int32_t lightNumbers[8];     // 696: -1 none
  uint32_t lightStreamWords[8];// 728
  uint8_t carried760[8];       // 760
};
static_assert(sizeof(MapModelStored) == kMapModelStoredSize, "stored instance is 768 bytes");
static_assert(offsetof(MapModelStored, noModel) == 612 &&
                  offsetof(MapModelStored, modelIndex) == 616 &&
                  offsetof(MapModelStored, centre) == 624 && offsetof(MapModelStored, radius) == 672 &&
                  offsetof(MapModelStored, colourCount) == 688 &&
                  offsetof(MapModelStored, lightNumbers) == 696 &&
                  offsetof(MapModelStored, lightStreamWords) == 728,
              "MapModelStored offsets");

// A collision cell of a placed model: a box and the collision-model
// triangles (indices of the model's triangles) that lie in it.
struct MapModelCollisionCell {
  D3DXVECTOR3 min{}, max{};
  std::vector<uint32_t> triangles;
  D3DXVECTOR3 centre{}, halfExtent{};
};

struct MapModelInstance {
  MapModelStored stored{};
  // Run time.
  float fadeDistance = 0;
  std::vector<uint32_t> baseColours;
  IDirect3DVertexBuffer9* baseColourBuffer = nullptr;
  std::vector<uint32_t> lightStreams[kMapModelLightStreams];
  IDirect3DVertexBuffer9* lightStreamBuffers[kMapModelLightStreams]{};
  uint32_t colourFilePosition = 0;
  uint32_t lightStreamCount = 0;
  int32_t mapCell = -1;
  uint8_t burning = 0;
  uint8_t distanceMode = 0;
  int32_t fireIndex = -1;
  uint8_t visible = 0;
  uint8_t drawOrderMark = 0;
  uint8_t fadeState = 0;
  float opacity = 1;
  uint8_t bumpMapped = 0;
  float scrollOffsetU[kMapModelMaterialSlots]{};
  float scrollOffsetV[kMapModelMaterialSlots]{};
  float scrollSpeedU[kMapModelMaterialSlots]{};
  float scrollSpeedV[kMapModelMaterialSlots]{};
  D3DXVECTOR3 worldMin{}, worldMax{};
  // Collision data built by the set-up after the read: the model boxes'
  // corners (8 x 3 floats per box, world space), the collision model's
  // vertices in world space (3 floats each) and its triangles bucketed into
  // collision cells.
  uint32_t boxCount = 0;
  std::vector<float> boxCorners;
  std::vector<float> collisionVertices;
  uint32_t collisionCellCount = 0;
  std::vector<MapModelCollisionCell> collisionCells;
};

// Frees every instance's arrays and buffers, then the instances and the draw order.
void ReleaseMapModels(LevelMap& map);
// Reads the placed-models section into the slot (slot kind from MapSlotKind).
// False, with a log row, when the section is cut short or breaks a limit.
bool ReadMapModels(LevelMap& map, MapReader& r);
// Builds the draw order: instances sharing a model one after another, in
// the order their models first appear.
void BuildMapModelDrawOrder(LevelMap& map);
// Set-up after the read (not built yet: the instances keep their stored bounds).
void InitStaticMeshes(LevelMap& map);
void BuildStaticMeshesTransform(LevelMap& map);
=======
#include "world/MapModels.h"
>>>>>>> h/mapmodels
