// Placed map models ("static meshes"): the model instances a level map puts
// into the world with a matrix. Every map slot owns an array of instances and
// a draw order that groups the instances of one model. This unit reads them
// from the map file, sets them up after the read (world bounds, collision
// cells, the map cell, levels of detail, the pose), culls and draws them each
// frame, and offers the script switch and the helpers of the editor tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/winapi/d3dx_math.h"

struct IDirect3DVertexBuffer9;
struct LevelMap;
class MapReader;

constexpr uint32_t kMapModelStoredSize = 768;
constexpr int kMapModelLightStreams = 8;
constexpr int kMapModelMaterialSlots = 64;
constexpr int kMapModelLodLevels = 4;
constexpr int kMapModelMaxModelBoxes = 64;
constexpr int kMapModelMaxCollisionCellsPerAxis = 32;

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
  float fadeDistance = 0;  // 0: no view-ray fade
  std::vector<uint32_t> baseColours;
  IDirect3DVertexBuffer9* baseColourBuffer = nullptr;
  std::vector<uint32_t> lightStreams[kMapModelLightStreams];
  IDirect3DVertexBuffer9* lightStreamBuffers[kMapModelLightStreams]{};
  uint32_t colourFilePosition = 0;
  // Bounds: the model boxes' corners (8 x 3 floats per box, world space),
  // the collision model's vertices in world space (3 floats each) and its
  // triangles bucketed into collision cells.
  uint32_t boxCount = 0;
  std::vector<float> boxCorners;
  std::vector<float> collisionVertices;
  // Levels of detail: entry 0 is the model itself; the colour buffers of
  // levels 1 to 3 hold the base colours mapped onto their vertices.
  IDirect3DVertexBuffer9* lodColourBuffers[kMapModelLodLevels - 1]{};
  int32_t lodModels[kMapModelLodLevels] = {-1, -1, -1, -1};
  uint32_t lodCount = 0;
  uint32_t lodCurrent = 0;
  int32_t mapCell = -1;
  std::vector<uint32_t> secondColours;  // map-compile tool mode only
  uint32_t lightStreamCount = 0;
  D3DXVECTOR3 worldMin{}, worldMax{};
  D3DXMATRIX drawMatrix{};
  D3DXMATRIX inverseDrawMatrix{};
  uint8_t burning = 0;
  uint8_t distanceMode = 0;  // 0 distance limit and LODs, 3 only the limit, others neither
  int32_t fireIndex = -1;
  float scrollOffsetU[kMapModelMaterialSlots]{};
  float scrollOffsetV[kMapModelMaterialSlots]{};
  float scrollSpeedU[kMapModelMaterialSlots]{};
  float scrollSpeedV[kMapModelMaterialSlots]{};
  uint32_t collisionCellCount = 0;
  std::vector<MapModelCollisionCell> collisionCells;
  uint8_t visible = 0;
  uint8_t drawOrderMark = 0;
  uint8_t fadeState = 0;  // 0 none, 1 fading out, 2 fading back in
  float opacity = 1;
  D3DXMATRIX poseMatrix{};
  float distance = 0;  // from the camera
  uint8_t bumpMapped = 0;
  LevelMap* owner = nullptr;  // set before each draw
};

// The six faces of a box whose corners are numbered with bit 4 for +x, bit
// 2 for +y and bit 1 for +z: -x, +y, +x, -y, -z, +z.
extern int32_t MapModelBoxFaces[6][4];
// Statistics of the drawing.
extern uint32_t MapModelsDrawnCount;
extern uint32_t MapModelVertexCount;
extern uint32_t MapModelPolygonCount;

// ---------------------------------------------------------------------------
// Reading and set-up
// ---------------------------------------------------------------------------

// Frees every instance's arrays and buffers, then the instances and the draw order.
void ReleaseMapModels(LevelMap& map);
// Reads the placed-models section into the slot (slot kind from MapSlotKind).
// False, with the reason kept by the reader, when the section is cut short
// or breaks a limit (more than 8 light colour streams).
bool ReadMapModels(LevelMap& map, MapReader& r);
// Builds the draw order: instances sharing a model one after another, in
// the order their models first appear.
void BuildMapModelDrawOrder(LevelMap& map);
// Set-up after the read: bounds, collision cells, the slot's extended box,
// the map cell of every instance and the levels of detail.
void InitStaticMeshes(LevelMap& map);
// The pose matrix of every instance with a model.
void BuildStaticMeshesTransform(LevelMap& map);

// Collision cells per axis for a box size: one per 200 units, 1 to 32.
int MapModelCollisionCellsForSize(float size);
// Where the fire of a burning instance sits: over the stored centre, 10
// units above the bottom of the stored box.
D3DXVECTOR3 MapModelFirePosition(const MapModelStored& s);
// The level-of-detail file name of level i: the model name with everything
// from its first "." replaced by "_l<i>.mda".
void MapModelLodName(const char* modelName, int level, char* out, size_t outSize);

// ---------------------------------------------------------------------------
// Per frame
// ---------------------------------------------------------------------------

// Visibility, distance, scroll and fade bookkeeping; the number of instances
// looked at.
uint32_t CullMapModels(LevelMap& map);
// Job 0 of the game worker: culls the main map's placed models with the
// shared camera and the frame's frustum (read whole under its lock).
struct CameraStateRecord;
void CullMapModels(const CameraStateRecord* camera);
// The distance rule of the culling: true when the instance is culled at
// this distance.
bool MapModelCulledByDistance(const MapModelInstance& m, float distance);
// The level of detail drawn at the instance's distance.
uint32_t MapModelLodLevel(const MapModelInstance& m);
// One frame's opacity step of the fade (main pass only).
void StepMapModelFade(MapModelInstance& m, float frameTime);
// The opaque pass over the draw order (and the fur pass while FurPassFlag is set).
void RenderMapModels(LevelMap& map);
// The pass of instances that are fading (opacity below 1).
void DrawMapModelsAll(LevelMap& map);
void DrawMapModelInstance(MapModelInstance& m);
void DrawMapModelsToTexture(MapModelInstance& m);
void DrawMapModelDepth(MapModelInstance& m);

// The script switch: sets the enabled byte of main-map instance index and
// returns the index, or -1 when there is no such instance.
int32_t StaticMeshEnable(int32_t index, int32_t enable);

// ---------------------------------------------------------------------------
// Editor tools
// ---------------------------------------------------------------------------

// World positions and normals of the instances' models for the radiosity renderer.
void TransformMapModelsForBaking(LevelMap& map);
// The same for the level compiler, which also gets the colour arrays and world boxes.
void PrepareMapModelsForMapBuild(LevelMap& map);
// True when the segment hits a triangle of an instance's model.
bool SegmentHitsMapModels(const D3DXVECTOR3& start, const D3DXVECTOR3& end, LevelMap& map);
// The model vertex nearest to the point (squared distance, first minimum); -1 for none.
int32_t NearestModelVertex(int32_t model, const D3DXVECTOR3& point);
// Inclusive on all three axes.
bool IsPointInBox(const D3DXVECTOR3& min, const D3DXVECTOR3& max, const D3DXVECTOR3& point);
// The eight corners (numbered as MapModelBoxFaces) of a model box placed by
// its rotation and translation and then by the matrix.
struct ModelBoxRecord;
void ComputeModelBoxCorners(float corners[24], const ModelBoxRecord& box, const D3DXMATRIX& matrix);
