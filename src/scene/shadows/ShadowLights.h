// Shadow lights: one ShadowLight record per world light, at the same index,
// while shader lighting is on. A record holds the light's shadow faces (six
// for a point light, one for the other kinds) with their per-face caches and
// the light's caster list: the level objects near enough to the light to
// throw its shadow. The caster lists are kept current incrementally as the
// objects move (only movers are re-tested, only against lights in view).
#pragma once

#include <cstdint>
#include <vector>

struct IDirect3DVertexBuffer9;
struct LevelMap;
struct WorldLight;

// One face of a light's shadow (a cube face of a point light, the whole
// view of the other kinds).
struct ShadowFace {
  int32_t Count = 0;
  std::vector<int32_t> Indices;
  std::vector<uint8_t> ObjectState;  // 16 bytes per level object
  std::vector<int32_t> MeshListA;    // one per placed map model
  std::vector<int32_t> MeshListB;
  std::vector<IDirect3DVertexBuffer9*> MeshBuffers;  // one per placed map model
};

constexpr int kShadowFaceBytesPerObject = 16;

// One shadow-casting light's record (same index as its world light). The
// world light itself carries what the frame's light classification decides
// (VisibleThisFrame, FaceVisible); the record holds its faces and casters.
struct ShadowLight {
  uint8_t Disabled = 0;   // the world light was removed when the record was made: no faces
  uint8_t FaceKind = 0;   // the light's kind: 0 (point) has six faces, others one
  uint8_t Dirty = 0;
  uint8_t State[3] = {0, 0, 0};
  ShadowFace Faces[6];
  std::vector<int32_t> Casters;  // level object indices, unique

  // Sets the record up for world light lightIndex of the map: faces sized
  // for the map's placed models and the level objects of the moment.
  void Init(int32_t lightIndex, LevelMap& map);
  // Faces in use: 0 for a disabled record, six for a point light, else one.
  int FaceCount() const;
};

extern std::vector<ShadowLight> ShadowLights;
extern uint32_t ShadowLightCount;

// Per level object: what the caster upkeep remembers of it. Kept beside the
// object table (same index), grown on demand.
struct ShadowObjectState {
  uint8_t ShadowExclusion = 0;  // non-zero: never a caster (copied from the object's model)
  int32_t LinkIndex = -1;       // linked-object link, -1 none
  uint8_t Examined = 0;         // LastPosition and LastExtent hold a test
  float LastPosition[3] = {0, 0, 0};
  float LastExtent[3] = {0, 0, 0};
  uint8_t SplitCaster[8] = {};  // caster of sun split n
  float EyeDistance = 0;        // from the eye, written by the split selection
};
std::vector<ShadowObjectState>& ShadowObjectStates();
// The state of level object i, the array grown to hold it; i must be >= 0.
ShadowObjectState& ShadowObjectStateOf(int32_t object);

// Per model (model table index): the shadow traits of the model.
struct ModelShadowTraits {
  uint8_t CastsNoShadow = 0;
  uint8_t AlwaysCasts = 0;     // exempt from the size-by-distance culling
  uint8_t CullByDistance = 0;  // with CullDistance
  float CullDistance = 0;
};
// The traits of model m; defaults (casts, culled by size, no distance limit)
// for a model that set none or a negative index.
ModelShadowTraits ShadowTraitsOf(int32_t model);
ModelShadowTraits& SetShadowTraits(int32_t model);
void ClearShadowTraits();

// True when level object i may cast shadows: it exists, is active, shown,
// not destroyed, not excluded, and its model casts shadows and is none of
// the kinds that never do (17, 18, 19, 22, 23, 25).
bool IsShadowCasterCandidate(int32_t object);

// Level load and saved-game load (after the world lights exist): one record
// per world light of the map, then every caster list built. Nothing while
// shader lighting is off.
void CreateShadowLights(LevelMap& map);
// Frees every record and its faces and empties the list. Nothing while
// shader lighting is off.
void ResetShadowLights();
// The record of a light added after the others (script lights): made only
// when the shadow list parallels the light list up to it (with shader
// lighting off there are no records at all), then its casters built.
void AddShadowLight(int32_t lightIndex, LevelMap& map);
// The caster list of one light from every candidate (no exclusion of
// directional lights here).
void BuildShadowCasters(int32_t lightIndex);
// all: every candidate against every shadow-casting light; else only the
// candidates that moved more than 50 units or changed extent by more than 10
// units since they were last tested, against the lights visible this frame.
void UpdateShadowCasters(bool all);
// Insert unless present / remove the first occurrence, keeping the order.
void AddCaster(ShadowLight& light, int32_t object);
void RemoveCaster(ShadowLight& light, int32_t object);
