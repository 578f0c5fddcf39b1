// The model table: 1024 slots of model records addressed by index (-1 for no
// model), found by normalised file name and loaded on the first request from
// their ".msh" file (persons/models/ModelFile.h). Models not kept between levels are
// released with the level's persons (ReleaseAllPersons, persons/PersonTable.h).
//
// ModelRecord holds what the model file reader fills (geometry, skeleton,
// animation records, colliders, attachments, materials, device buffers) and
// the fields the level objects, placed map models and material textures read
// and write on it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "persons/models/MaterialsModelRecord.h"

struct IDirect3DIndexBuffer9;
struct IDirect3DVertexBuffer9;

struct ModelAnimation {
  bool present = false;
  int32_t start = 0;
  int32_t end = 0;
  int32_t loopFrame = -1;  // -1: switch to followUp at the end
  float speed = 1.0f;
  int32_t followUp = -1;
};

// A material row of a model: the fields of its stored material record that
// the drawing reads (record offsets in the comments), with its 16-bit index
// list and index buffer. Defaults are those of a file without material
// records.
struct MaterialRow {
  uint8_t BlendMode = 0;        // 1904: 0 opaque, 1 alpha test, 2 alpha blend, 3+ additive
  uint8_t AlphaRef = 0;         // 1905
  uint8_t CullMode = 0;         // 1906: 0 none, 1 and 2 the two windings
  uint8_t Attribute1907 = 0;    // 1907
  uint8_t VideoTexture = 0;     // 1916: n > 0 the diffuse texture is video channel n - 1
  uint8_t TextureLoadFlag = 0;  // 1917
  uint8_t Burnable = 0;         // 1918
  uint8_t Attribute1919 = 0;    // 1919
  uint8_t SpecularAlpha = 255;  // 1924
  uint8_t SpecularMode = 0;     // 1925
  uint8_t BackLight = 255;      // 1936
  uint8_t Attribute1937 = 0;    // 1937
  uint8_t Attribute1624 = 0;    // 1624
  float ScrollSpeedU = 0;       // 264, x 0.001
  float ScrollSpeedV = 0;       // 268, x 0.001
  float BumpRaw = 0;            // 812
  float Attribute1908 = 0;      // 1908
  float SpecularPower = 32.0f;  // 1920
  uint32_t ParallaxHiColor = 0xFFFFFFFFu;  // 1928 (blue, green, red, alpha)
  uint32_t ParallaxLoColor = 0xFFA5A5A5u;  // 1932
  int32_t Attribute1940 = 0;    // 1940
  int32_t TextureFrame = 0;     // frame of an animated texture, reset by each draw
  float BumpScale() const { return BumpRaw * 0.001f; }
  uint32_t faceCount = 0;
  std::vector<uint16_t> indices;  // freed once the index buffer is filled
  IDirect3DIndexBuffer9* indexBuffer = nullptr;
};

struct ModelMaterial {
  float scrollSpeedU = 0.0f;
  float scrollSpeedV = 0.0f;
  int32_t videoTexture = -1;  // -1 none
  int32_t animatedFrames = 0;  // frames of an animated texture
  float frameSpeed = 0.0f;
  uint8_t holdLastFrame = 0;
  MaterialTextureEntry textures;
};

// A collision box of the model as the level objects see it: centre, half
// size, pitch, yaw, roll and an equal-sides flag with one size.
struct ModelBoxRecord {
  uint8_t enabled = 1;
  float centre[3] = {0, 0, 0};
  float halfSize[3] = {0, 0, 0};
  float pitch = 0, yaw = 0, roll = 0;
  uint8_t equalSides = 0;
  float size = 0;
};

// One collider record (76 bytes in the file).
struct ModelCollider {
  uint8_t Enabled = 0;
  float Centre[3] = {0, 0, 0};
  float HalfSize[3] = {0, 0, 0};
  float Pitch = 0, Yaw = 0, Roll = 0;  // radians
  uint8_t Kind = 0;                    // 0 box, 1 cylinder, 2 capsule, 3 sphere
  float Radius = 0, Height = 0;
  uint8_t HasMaterial = 0;
  uint16_t Material = 0;
  uint8_t Pull = 0;
  uint8_t AttachmentPoint = 0;
  int32_t AttachmentSlot = -1;
  uint8_t Trigger = 0;
  int32_t OwnSlot = 0;
};

// A bone of the skeleton: the stored bone record (476 bytes, named fields
// parsed out of it) with its rigid vertex list and per-frame key indices.
struct ModelBone {
  std::array<uint8_t, 476> record{};  // the bone record as read (defaults in the tail)
  char name[64] = {};
  char parentName[64] = {};
  float skinOffset[16] = {};
  float bind[16] = {};
  float factors[16] = {};
  float pose[3][3] = {};  // the three pose vectors of the skeleton bone
  std::vector<uint16_t> rigidVertices;
  std::vector<int32_t> rotationKeys;  // FrameCount entries
  std::vector<int32_t> positionKeys;  // FrameCount entries
  int32_t parent = -1;
  uint8_t animated = 1;
  uint8_t kind = 0;       // special-bone kind, 0 none
  uint8_t lowerBody = 1;  // 0 for the upper body and the gun bone's subtree
};

// A weighted vertex: its influences sorted by weight, largest first.
struct WeightedVertex {
  uint16_t vertex = 0;
  std::vector<uint16_t> bones;
  std::vector<float> weights;
};

// An attachment record (172 bytes in the file) of a present slot.
struct ModelAttachment {
  std::array<uint8_t, 172> record{};
  int32_t slot = 0;      // attachment slot 0..127
  int32_t model = -1;    // model table index once loaded
  std::string FileName() const;  // the file name from byte 1 on (bounded)
};

// A morph target: the stored record, then its lists.
struct ModelMorphTarget {
  std::array<uint8_t, 164> record{};
  float blendSpeed = 0;
  std::vector<uint16_t> vertices;
  std::vector<float> targets;  // 3 floats per listed vertex
  std::vector<float> bases;    // the model positions of the listed vertices
};

// An auxiliary mesh: the stored record (108 bytes), its lists and buffer.
struct ModelAuxMesh {
  std::array<uint8_t, 108> record{};
  std::vector<float> vertices;  // a x 3 floats
  std::vector<uint16_t> firstIndices;
  std::vector<uint16_t> secondIndices;
  IDirect3DVertexBuffer9* vertexBuffer = nullptr;
};

// Indices into ModelRecord::SpecialBones.
enum SpecialBone {
  kBoneRightHand, kBoneLeftHand, kBoneLeftForearm, kBoneRightForearm, kBoneHead, kBoneRightFoot,
  kBoneLeftFoot, kBoneRoot, kBoneSpine, kBoneSpine1, kBoneNeck, kBonePelvis, kSpecialBoneCount
};

// The pose of the last draw (persons/models/ModelSkinning.h): per bone its world
// matrix in the model's own space and its skin matrix (16 floats each), the
// bounds of the bone origins, and the cached local matrix of a static
// single-bone model.
struct ModelPose {
  std::vector<float> BoneWorldMatrices;
  std::vector<float> SkinMatrixArray;
  float BoundsMin[3] = {0, 0, 0};
  float BoundsMax[3] = {0, 0, 0};
  float CachedLocal[16] = {};
  int32_t HeadBone = -1;
};

constexpr int kAnimationRecordCount = 2048;
constexpr int kAnimationRecordSize = 44;
constexpr int kColliderCount = 64;
constexpr int kMorphSlotCount = 32;
constexpr int kModelNameSize = 260;

struct ModelRecord {
  ModelRecord();
  ~ModelRecord();
  ModelRecord(const ModelRecord&);
  ModelRecord& operator=(const ModelRecord&);

  // --- state of the table and the reader ---
  uint8_t BonePoseCached = 0;
  uint8_t Loaded = 0;
  uint32_t VertexSlots = 0, FaceCount = 0, VertexCount = 0, FourthCount = 0, BoneCount = 0, WeightedCount = 0,
           FrameCount = 0, RotationKeyCount = 0, PositionKeyCount = 0;
  float ModelMatrix[16] = {};
  int32_t SpecialBones[kSpecialBoneCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  // Per-vertex arrays, sized for max(VertexSlots, VertexCount) vertices.
  std::vector<float> Positions;   // 4 floats per vertex (w = 1)
  std::vector<float> Normals;     // 4 floats per vertex (w = 0)
  std::vector<float> TexCoords;   // 2 floats per vertex
  std::vector<float> Tangents;    // 4 floats per vertex
  std::vector<float> Binormals;   // 4 floats per vertex
  std::vector<uint16_t> Triangles;  // FaceCount x 3
  std::vector<float> RotationKeys;  // 4 floats per key (x, y, z, w)
  std::vector<float> PositionKeys;  // 3 floats per key
  std::vector<ModelBone> Bones;
  std::vector<int32_t> BoneOrder;
  std::vector<WeightedVertex> Weighted;
  std::vector<uint8_t> Animations;  // 2048 records of 44 bytes
  std::vector<uint8_t> BoneBoxes;     // BoneCount records of 408 bytes
  // The hit boxes of a person model, one per bone box: the enabled byte and
  // the filter mark of each (a box past the end of a list is enabled and
  // unmarked), and the override that keeps the marked boxes while a
  // person's hit-box filter is on (persons/PersonSegmentHits.h).
  std::vector<uint8_t> HitBoxEnabled;
  std::vector<uint8_t> HitBoxFilterMarks;
  uint8_t HitBoxFilterOverride = 0;
  std::vector<uint8_t> BonePhysics;   // BoneCount records of 188 bytes
  std::vector<uint8_t> FrameBlocks;   // the per-frame blocks, kept
  std::vector<std::string> FrameNotes;
  float CollisionBox[6] = {};
  char Name[kModelNameSize] = {};
  uint8_t RigidModel = 0;
  float Position[3] = {0, 0, 0};
  float DrawCentre[3] = {0, 0, 0};
  float MoveVector[3] = {0, 0, 0};
  int32_t MaterialId = 0;
  uint8_t AttributeA = 0, NormalMapped = 0, RequestedNormalMapped = 0, OptionByte = 0, OptionByte2 = 0;
  float OptionValue = 1.0f;
  uint8_t ModelFlag = 0;
  char StepSoundFolder[256] = {};
  ModelCollider Colliders[kColliderCount];
  uint32_t ColliderCount = 0;
  uint8_t HasCollisionModel = 0;
  int32_t CollisionModelIndex = -1;
  char CollisionModelName[256] = {};
  uint8_t LoadedAsCollisionModel = 0;
  ModelAuxMesh AuxMeshes[2];
  std::vector<ModelAttachment> Attachments;  // present slots, in slot order
  int32_t SelectedAttachment = -1;           // list position of slot 31, -1 none
  std::unique_ptr<ModelMorphTarget> MorphTargets[kMorphSlotCount];
  int32_t ModelKind = 0;
  float Mass = 0;
  uint8_t MassFlag = 0, Category = 0, AttributeC = 0, HitFlag = 0, WeightClass = 0;
  uint32_t ModelValue = 0;
  float AttributeD = 0;
  float Range1 = 3000.0f, Range2 = 3000.0f, Range3 = 2000.0f;
  uint8_t NoSizeCulling = 0, RangeCulling = 0;
  float ModelYawOffset = 0;
  uint8_t RangeFlags[3] = {};
  uint32_t RangeValue = 0;
  uint8_t AttributeE = 0;
  uint8_t AttributeB = 0x80;
  uint8_t ModelFlags3[3] = {};
  float ModelVectors[2][3] = {{0, -90, 0}, {0, 0, 0}};
  uint8_t HeightFlag = 0, TextureFlag = 0;
  int32_t HeightShaderAlpha = 10;
  uint8_t VolumetricKind = 0;
  float VolumetricDensity = 200.0f, VolumetricLength = 50.0f;
  uint8_t VolumetricColour[4] = {255, 255, 255, 255};
  float GlowBase = 0.25f;
  uint8_t FinalFlags[2] = {1, 1};
  float FinalValue = 0.0f;
  uint8_t HasHeightMap = 0;
  float BurnClip = 1.0f;
  float ModelOrientation[16] = {};
  float ModelPreRotation[16] = {};
  float ColliderCentre[3] = {0, 0, 0};
  uint8_t KeepBetweenLevels = 0;
  std::vector<MaterialRow> MaterialRows;
  // Device buffers.
  IDirect3DVertexBuffer9* VertexBuffer = nullptr;      // rigid: 32 or 56 bytes a vertex
  uint32_t VertexStride = 0;
  uint8_t PackedLayout = 0;
  IDirect3DVertexBuffer9* TexCoordBuffer = nullptr;    // skinned: 8 bytes a vertex
  IDirect3DVertexBuffer9* SkinningBuffer = nullptr;    // shader skinning: 44 or 52 bytes a vertex
  uint32_t SkinningStride = 0;
  uint32_t SoftwareSkinStride = 0;                     // stride of the shared software-skinning buffer
  std::vector<uint16_t> Palette;                       // bones of the shader-skinning palette
  uint32_t MaxInfluences = 0;
  std::vector<uint32_t> PaletteIndices;                // per vertex: four palette bytes
  std::vector<float> PaletteWeights;                   // per vertex: four weights
  uint8_t Composed = 0;  // the model's part group has been composed (persons/PersonParts.h)
  std::vector<uint32_t> ComposedParts, UsedByBases;
  ModelPose Pose;

  // --- fields the level objects, placed map models and material textures use ---
  std::string file;  // the name the model was requested under (normalised)
  int32_t kind = 0;
  std::vector<std::string> boneNames;
  std::vector<ModelAnimation> animations;
  int32_t defaultAnimation = -1;
  float drawDistance = 0.0f;  // own draw distance, 0 none
  float lodDistance = 1000.0f;
  float bumpDistance = 0.0f;
  uint8_t noCull = 0;
  uint8_t hidden = 0;
  uint8_t noCollision = 0;  // marked as without collision: the floor probe passes through it
  uint8_t bumpMapping = 0;  // bump mapping allowed; cleared when a material gets no normal map
  uint8_t specialMaterial = 0;
  uint8_t hasSpecialMaterials = 0;
  uint8_t noReduction = 0;
  uint8_t latePass = 0;
  float hitPoints = 0.0f;
  int32_t materialKind = 0;  // 4: burns
  int32_t surfaceMaterial = 0;
  int32_t hitSoundKind = 0;
  std::vector<ModelMaterial> materials;
  std::vector<float> collisionVertices;
  std::vector<ModelBoxRecord> boxes;
  float pivot[3] = {0, 0, 0};
  float radius = 0.0f;
  std::vector<std::string> attachmentFiles;
  std::vector<int32_t> attachmentModels;
  int32_t selectedAttachment = -1;
  std::vector<std::string> namedParts;
  struct DrawState {
    float worldMatrix[16] = {};
    float animFrame = 0;
    float boundsCentre[3] = {0, 0, 0};
    uint8_t bumpMapping = 0;
    uint8_t drawFlag = 0;
    uint32_t colour = 0xFFFFFFFFu;
    uint8_t shieldOn = 0;
    uint32_t shieldColour = 0;
    float shieldWidth = 0;
    uint8_t selfIllumOff = 0;
    float lightFactor = 1.0f;
    uint8_t alwaysDrawnMark = 0;
    uint8_t latePassMark = 0;
    const void* boneMatrices = nullptr;
    const void* boneMatricesDrawn = nullptr;
    const float* scrollU = nullptr;
    const float* scrollV = nullptr;
  } draw;
  uint8_t drawnWithoutBump = 0;

  // Animation record n's start, end and loop frames and present byte.
  bool AnimationPresent(int n) const;
  float AnimationFrame(int n, int field) const;  // field 0 start, 1 end, 2 loop
};
using ModelDrawState = ModelRecord::DrawState;

constexpr int kModelTableSize = 1024;
// The model table: owning pointers, null when the slot was never allocated.
extern ModelRecord* ModelTable[kModelTableSize];
// One past the highest slot filled since the last release.
extern uint32_t ModelCount;

// Whether the table takes no further models.
inline bool ModelTableFull() { return ModelCount == uint32_t(kModelTableSize - 1); }

// The record at index `model` when it exists and is loaded, else null.
ModelRecord* GetModel(int model);

// The model of this file name (normalised), loading it on a miss; -1 when
// the name is shorter than 4 or 260 characters or longer, the file does not
// load or the table is full (shown in a message box and the log unless
// reportFull is false). keep: kept between levels.
int GetOrLoadModel(const char* file, int keep, bool reportFull = true);

// The same lookup; the reader gets the three flags and the model is never kept.
int LoadModel(const char* file, int asCollisionModel, int normalMapRequest, int keepVertexArrays);
// Loads the model's present attachments and computes their collider centres.
void LoadPersonAttachedModels(int model);
// The centre of the box around the model's enabled colliders.
void ComputeModelColliderCentre(int model);
// The enabled byte of collider `box` (0..63) of a loaded model; Get answers
// -1 for a model that is not loaded or a box outside 0..63.
// One collision box of a model: enabled byte, centre, half extents and yaw,
// pitch and roll (radians).
struct ModelCollisionBox {
  uint8_t enabled = 0;
  float centre[3] = {0, 0, 0};
  float halfExtents[3] = {0, 0, 0};
  float yawPitchRoll[3] = {0, 0, 0};
};
// The collision boxes of model `model` (empty when it has none or does not exist).
std::vector<ModelCollisionBox> GetModelCollisionBoxes(int model);
// Stores the model's collision centre and radius in its record.
void SetModelCollisionBounds(int model, const float centre[3], float radius);
void SetModelCollisionBoxEnabled(int32_t model, int32_t box, uint8_t enabled);
int32_t GetModelCollisionBoxEnabled(int32_t model, int32_t box);
// Frees what the reader allocated and marks the record unloaded; the record stays.
void ReleaseModelData(ModelRecord* record);
// Always -1: no shared animation model.
int NoModelQuery(int model, int a, int b, int person);
// Releases every model not kept between levels (the model part of ReleaseAllPersons).
void ReleaseUnkeptModels();

// Records registered under a name load in place of a file of that name
// (tests and tools build model records in memory this way). The name is
// normalised like every lookup.
void RegisterSceneModel(const std::string& file, const ModelRecord& record);
// Forgets the registered records and frees the whole table.
void ClearSceneModels();
// Draws the model at the pose and place of its draw state (persons/models/ModelDraw.h).
// Each call of the current frame is listed in ModelDrawCalls.
void DrawModel(int model, int instance, int flags, int extra);
struct ModelDrawCall {
  int model;
  int flags;
  ModelDrawState state;
};
extern std::vector<ModelDrawCall> ModelDrawCalls;
