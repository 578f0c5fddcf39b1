/*
 * Owns the table that turns a model file name into a small integer index, and manages the records
 * behind those indices. A request is normalised and compared with the loaded records. On a miss it
 * takes a free slot, which is filled from a record registered in memory or, failing that, from the
 * mesh file, and a collision model named by the result is then loaded through the same path. Other
 * code holds indices and resolves them through GetModel, which answers null once a slot is
 * unloaded. Records own Direct3D buffers that their destructor does not release, so
 * ReleaseModelData must run before a record is deleted or overwritten.
 */
#include "persons/models/ModelTable.h"

#include <strings.h>

#include <cmath>
#include <cstring>
#include <map>

#include "base/log/LogMgr.h"
#include "base/files/FileSystem.h"
#include "persons/models/MapModelData.h"
#include "persons/models/ModelFile.h"
#include "platform/d3d9/d3d9.h"
#include "base/winapi/d3dx_math.h"
#include "platform/win32/window.h"
#include "device/RenderDevice.h"

ModelRecord* ModelTable[kModelTableSize] = {};
// A search bound rather than a number of loaded models: slots below it may be null or unloaded.
uint32_t ModelCount = 0;

namespace {
// The table accepts new models while ModelCount is below this.
constexpr uint32_t kModelTableFull = kModelTableSize - 1;
// Keyed by normalised name and consulted before the disk. The match is exact, while the table
// lookup ignores case.
std::map<std::string, ModelRecord> g_registered;

// A null pointer leaves DeviceObjectCount alone, so records without device buffers can go through
// here without upsetting the count.
void ReleaseBuffer(IDirect3DVertexBuffer9*& b) {
  if (b) --DeviceObjectCount;
  SafeRelease(b);
}
void ReleaseBuffer(IDirect3DIndexBuffer9*& b) {
  if (b) --DeviceObjectCount;
  SafeRelease(b);
}

// Copies a record's data; the copy owns no device objects.
void CopyRecord(ModelRecord& to, const ModelRecord& from) {
  // The morph targets are unique pointers, so each present one is cloned; empty slots stay empty.
  for (int i = 0; i < kMorphSlotCount; ++i)
    to.MorphTargets[i] = from.MorphTargets[i] ? std::make_unique<ModelMorphTarget>(*from.MorphTargets[i]) : nullptr;
  // Two records holding the same buffer would each release it, so the copy starts with none. The
  // old pointers of the destination are dropped here without a release; a caller reusing a record
  // has to run ReleaseModelData first, as ReadInto does.
  to.VertexBuffer = to.TexCoordBuffer = to.SkinningBuffer = nullptr;
  for (ModelAuxMesh& aux : to.AuxMeshes) aux.vertexBuffer = nullptr;
  for (MaterialRow& row : to.MaterialRows) row.indexBuffer = nullptr;
}

std::string Normalised(const char* file) {
  std::string name(file);
  NormalizePath(name);
  return name;
}

// Fills slot i from a registered record or the model file.
void ReadInto(int slot, ModelRecord* record, const std::string& name, uint8_t asCollision, uint8_t normalMap,
              uint8_t keep, uint8_t keepArrays) {
  auto it = g_registered.find(name);
  if (it != g_registered.end()) {
    // The assignment that follows sets the buffer pointers to null, so buffers left in the slot
    // must be released now or they would leak.
    ReleaseModelData(record);
    *record = it->second;
    // Set after the copy because the registered record brings its own values for both fields, and
    // its Loaded may be 0.
    record->Loaded = 1;
    record->KeepBetweenLevels = keep;
    return;
  }
  // The clear runs whether or not the load succeeds, the fill only on success, so a failed load
  // adds no geometry for this slot.
  ClearMapModelGeometry(slot);
  LoadMeshFile(record, name.c_str(), asCollision, normalMap, keep, keepArrays);
  if (record->Loaded) FillMapModelGeometry(slot, *record);
}

// The shared lookup and load of GetOrLoadModel and LoadModel.
int FindOrLoad(const char* file, uint8_t asCollision, uint8_t normalMap, uint8_t keep, uint8_t keepArrays,
               bool reportFull = true) {
  if (!file) return -1;
  // Bounded at 260, so a result of 260 means no terminator was found in that range. The longest
  // accepted name has 259 characters, which with its terminator fills Name exactly.
  const size_t length = strnlen(file, kModelNameSize);
  if (length < 4) return -1;
  if (length >= size_t(kModelNameSize)) {
    ENGINE_LOG(3, "model name of %zu characters or more is too long", length);
    return -1;
  }
  const std::string name = Normalised(file);
  // A hit returns the record as it is: the flags and keep matter only to the request that does the
  // loading.
  for (uint32_t i = 0; i < ModelCount; ++i) {
    const ModelRecord* m = ModelTable[i];
    if (m && m->Loaded && std::strlen(m->Name) == name.size() && strcasecmp(m->Name, name.c_str()) == 0)
      return int(i);
  }
  uint32_t slot = ModelCount;
  // The first hole below ModelCount is reused; without one, the slot stays at ModelCount and the
  // table grows by one.
  for (uint32_t i = 0; i < ModelCount; ++i)
    if (!ModelTable[i] || !ModelTable[i]->Loaded) {
      slot = i;
      break;
    }
  if (ModelCount == kModelTableFull) {
    if (!reportFull) return -1;
    MessageBoxA(nullptr, name.c_str(), "To Many Meshes", MB_ICONERROR);
    for (uint32_t i = 0; i < kModelTableSize; ++i)
      if (ModelTable[i]) LogWrite(2, LogFormat("mesh [%d] name [%s]", int(i), ModelTable[i]->Name), "persons", __LINE__);
    return -1;
  }
  // A failed load leaves its record allocated but unloaded, and a later request that picks the
  // slot reuses it.
  if (!ModelTable[slot]) ModelTable[slot] = new ModelRecord();
  ModelRecord* record = ModelTable[slot];
  ReadInto(int(slot), record, name, asCollision, normalMap, keep, keepArrays);
  if (!record->Loaded) return -1;
  ComputeModelColliderCentre(int(slot));
  // The count must rise, and the name be stored, before the collision model is loaded below. That
  // nested call searches the same table: with the old count it would pick this very slot, and
  // without the name a model naming itself as its collision model would not be found and would
  // load again.
  if (slot == ModelCount) ++ModelCount;
  std::memcpy(record->Name, name.c_str(), name.size() + 1);
  record->file = name;
  if (record->HasCollisionModel) {
    const int collision = LoadModel(record->CollisionModelName, 1, 0, 0);
    // Holds -1 when the collision model did not load; the model itself is still returned.
    ModelTable[slot]->CollisionModelIndex = collision;
  }
  return int(slot);
}
}  // namespace

std::string ModelAttachment::FileName() const {
  // Byte 0 is the present mark and the name may occupy bytes 1 to 131, since
  // LoadPersonAttachedModels writes the model index at byte 132.
  const char* c = reinterpret_cast<const char*>(record.data() + 1);
  return std::string(c, strnlen(c, 131));
}

ModelRecord::ModelRecord() {
  // Both start as identity matrices: i % 5 is 0 at 0, 5, 10 and 15, the diagonal of a 4 x 4 array.
  for (int i = 0; i < 16; ++i) ModelOrientation[i] = ModelPreRotation[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}
ModelRecord::~ModelRecord() = default;
ModelRecord::ModelRecord(const ModelRecord& other) { *this = other; }
// Written out by hand because the unique pointers rule out a default copy. A field added to
// ModelRecord must be added here as well, otherwise copies silently keep the destination's old
// value.
ModelRecord& ModelRecord::operator=(const ModelRecord& other) {
  // Self-assignment has to stop here: the swap below would empty the morph targets before they are
  // cloned, and CopyRecord would drop the record's own buffers.
  if (this == &other) return *this;
  // Member-wise copy of everything but the owning pointers.
  std::unique_ptr<ModelMorphTarget> keep[kMorphSlotCount];
  // The old morph targets move into the local array and are freed when the function returns.
  for (int i = 0; i < kMorphSlotCount; ++i) keep[i].swap(MorphTargets[i]);
#define COPY_FIELDS                                                                                                  \
  BonePoseCached = other.BonePoseCached; Loaded = other.Loaded; VertexSlots = other.VertexSlots;                    \
  FaceCount = other.FaceCount; VertexCount = other.VertexCount; FourthCount = other.FourthCount;                    \
  BoneCount = other.BoneCount; WeightedCount = other.WeightedCount; FrameCount = other.FrameCount;                  \
  RotationKeyCount = other.RotationKeyCount; PositionKeyCount = other.PositionKeyCount
  COPY_FIELDS;
#undef COPY_FIELDS
  std::memcpy(ModelMatrix, other.ModelMatrix, sizeof ModelMatrix);
  Pose = other.Pose;
  std::memcpy(SpecialBones, other.SpecialBones, sizeof SpecialBones);
  Positions = other.Positions; Normals = other.Normals; TexCoords = other.TexCoords; Tangents = other.Tangents;
  Binormals = other.Binormals; Triangles = other.Triangles; RotationKeys = other.RotationKeys;
  PositionKeys = other.PositionKeys; Bones = other.Bones; BoneOrder = other.BoneOrder; Weighted = other.Weighted;
  Animations = other.Animations; BoneBoxes = other.BoneBoxes; BonePhysics = other.BonePhysics;
  HitBoxEnabled = other.HitBoxEnabled; HitBoxFilterMarks = other.HitBoxFilterMarks;
  HitBoxFilterOverride = other.HitBoxFilterOverride;
  FrameBlocks = other.FrameBlocks; FrameNotes = other.FrameNotes;
  std::memcpy(CollisionBox, other.CollisionBox, sizeof CollisionBox);
  std::memcpy(Name, other.Name, sizeof Name);
  RigidModel = other.RigidModel;
  std::memcpy(Position, other.Position, sizeof Position);
  std::memcpy(DrawCentre, other.DrawCentre, sizeof DrawCentre);
  std::memcpy(MoveVector, other.MoveVector, sizeof MoveVector);
  MaterialId = other.MaterialId; AttributeA = other.AttributeA; NormalMapped = other.NormalMapped;
  RequestedNormalMapped = other.RequestedNormalMapped; OptionByte = other.OptionByte; OptionByte2 = other.OptionByte2;
  OptionValue = other.OptionValue; ModelFlag = other.ModelFlag;
  std::memcpy(StepSoundFolder, other.StepSoundFolder, sizeof StepSoundFolder);
  for (int i = 0; i < kColliderCount; ++i) Colliders[i] = other.Colliders[i];
  ColliderCount = other.ColliderCount; HasCollisionModel = other.HasCollisionModel;
  CollisionModelIndex = other.CollisionModelIndex;
  std::memcpy(CollisionModelName, other.CollisionModelName, sizeof CollisionModelName);
  LoadedAsCollisionModel = other.LoadedAsCollisionModel;
  AuxMeshes[0] = other.AuxMeshes[0]; AuxMeshes[1] = other.AuxMeshes[1];
  Attachments = other.Attachments; SelectedAttachment = other.SelectedAttachment;
  ModelKind = other.ModelKind; Mass = other.Mass; MassFlag = other.MassFlag; Category = other.Category;
  AttributeC = other.AttributeC; HitFlag = other.HitFlag; WeightClass = other.WeightClass; ModelValue = other.ModelValue;
  AttributeD = other.AttributeD; Range1 = other.Range1; Range2 = other.Range2; Range3 = other.Range3;
  NoSizeCulling = other.NoSizeCulling; RangeCulling = other.RangeCulling; ModelYawOffset = other.ModelYawOffset;
  std::memcpy(RangeFlags, other.RangeFlags, sizeof RangeFlags);
  RangeValue = other.RangeValue; AttributeE = other.AttributeE; AttributeB = other.AttributeB;
  std::memcpy(ModelFlags3, other.ModelFlags3, sizeof ModelFlags3);
  std::memcpy(ModelVectors, other.ModelVectors, sizeof ModelVectors);
  HeightFlag = other.HeightFlag; TextureFlag = other.TextureFlag; HeightShaderAlpha = other.HeightShaderAlpha;
  VolumetricKind = other.VolumetricKind; VolumetricDensity = other.VolumetricDensity;
  VolumetricLength = other.VolumetricLength;
  std::memcpy(VolumetricColour, other.VolumetricColour, sizeof VolumetricColour);
  GlowBase = other.GlowBase;
  std::memcpy(FinalFlags, other.FinalFlags, sizeof FinalFlags);
  FinalValue = other.FinalValue; HasHeightMap = other.HasHeightMap; BurnClip = other.BurnClip;
  std::memcpy(ModelOrientation, other.ModelOrientation, sizeof ModelOrientation);
  std::memcpy(ModelPreRotation, other.ModelPreRotation, sizeof ModelPreRotation);
  std::memcpy(ColliderCentre, other.ColliderCentre, sizeof ColliderCentre);
  KeepBetweenLevels = other.KeepBetweenLevels; MaterialRows = other.MaterialRows;
  VertexBuffer = other.VertexBuffer; VertexStride = other.VertexStride; PackedLayout = other.PackedLayout;
  TexCoordBuffer = other.TexCoordBuffer; SkinningBuffer = other.SkinningBuffer; SkinningStride = other.SkinningStride;
  SoftwareSkinStride = other.SoftwareSkinStride; Palette = other.Palette; MaxInfluences = other.MaxInfluences;
  PaletteIndices = other.PaletteIndices; PaletteWeights = other.PaletteWeights;
  Composed = other.Composed; ComposedParts = other.ComposedParts; UsedByBases = other.UsedByBases;
  file = other.file; kind = other.kind; boneNames = other.boneNames; animations = other.animations;
  defaultAnimation = other.defaultAnimation; drawDistance = other.drawDistance; lodDistance = other.lodDistance;
  bumpDistance = other.bumpDistance; noCull = other.noCull; hidden = other.hidden; noCollision = other.noCollision; bumpMapping = other.bumpMapping;
  specialMaterial = other.specialMaterial; hasSpecialMaterials = other.hasSpecialMaterials;
  noReduction = other.noReduction; latePass = other.latePass; hitPoints = other.hitPoints;
  materialKind = other.materialKind; surfaceMaterial = other.surfaceMaterial; hitSoundKind = other.hitSoundKind;
  materials = other.materials; collisionVertices = other.collisionVertices; boxes = other.boxes;
  std::memcpy(pivot, other.pivot, sizeof pivot);
  radius = other.radius; attachmentFiles = other.attachmentFiles; attachmentModels = other.attachmentModels;
  // The pointers inside draw are copied as they are, so both records refer to the same bone matrix
  // and scroll arrays.
  selectedAttachment = other.selectedAttachment; namedParts = other.namedParts; draw = other.draw;
  drawnWithoutBump = other.drawnWithoutBump;
  // Must stay last: the assignments above copied the source's raw buffer pointers, and this call
  // sets them to null again.
  CopyRecord(*this, other);
  return *this;
}

bool ModelRecord::AnimationPresent(int n) const {
  // The full block of 2048 x 44 = 90112 bytes is required, so a model without animation data
  // answers false for every n.
  if (n < 0 || n >= kAnimationRecordCount || Animations.size() < size_t(kAnimationRecordCount) * kAnimationRecordSize)
    return false;
  // The present byte is at offset 20 of the record; for n = 3 that is 3 x 44 + 20 = 152.
  return Animations[size_t(n) * kAnimationRecordSize + 20] != 0;
}

float ModelRecord::AnimationFrame(int n, int field) const {
  // An invalid request gives 0, which a caller cannot tell from a stored frame of 0.
  if (n < 0 || n >= kAnimationRecordCount || field < 0 || field > 2 ||
      Animations.size() < size_t(kAnimationRecordCount) * kAnimationRecordSize)
    return 0.0f;
  float v;
  // The records are raw bytes, so the float is copied out instead of being read through a cast
  // pointer. Record 2, field 1 starts at 2 x 44 + 4 = 92.
  std::memcpy(&v, &Animations[size_t(n) * kAnimationRecordSize + size_t(field) * 4], 4);
  return v;
}

ModelRecord* GetModel(int model) {
  // Checked against the table size, not ModelCount, because FindOrLoad computes the collider
  // centre of a new slot before it raises the count.
  if (model < 0 || model >= kModelTableSize) return nullptr;
  ModelRecord* m = ModelTable[model];
  return m && m->Loaded ? m : nullptr;
}

int GetOrLoadModel(const char* file, int keep, bool reportFull) {
  return FindOrLoad(file, 0, 0, keep ? 1 : 0, 0, reportFull);
}

int LoadModel(const char* file, int asCollisionModel, int normalMapRequest, int keepVertexArrays) {
  return FindOrLoad(file, uint8_t(asCollisionModel), uint8_t(normalMapRequest), 0, uint8_t(keepVertexArrays));
}

void LoadPersonAttachedModels(int model) {
  ModelRecord* m = GetModel(model);
  if (!m) return;
  const size_t count = m->Attachments.size();
  for (size_t k = 0; k < count; ++k) {
    ModelRecord* owner = GetModel(model);
    // The owner is looked up by index again around each load instead of keeping a pointer across
    // LoadModel, which changes the table.
    if (!owner || !owner->Attachments[k].record[0]) continue;
    // Only the selected attachment takes over the owner's normal mapping; the others are requested
    // without it.
    const uint8_t normalMapped = int32_t(k) == owner->SelectedAttachment ? owner->NormalMapped : 0;
    const std::string name = owner->Attachments[k].FileName();
    const int loaded = LoadModel(name.c_str(), 0, normalMapped, 0);
    owner = GetModel(model);
    owner->Attachments[k].model = loaded;
    // The index is kept in the field and also in bytes 132 to 135 of the raw record, and the two
    // must agree. A failed load stores -1 in both.
    std::memcpy(owner->Attachments[k].record.data() + 132, &loaded, 4);
    if (k < owner->attachmentModels.size()) owner->attachmentModels[k] = loaded;
  }
  // Records built in memory name their attachments by file only.
  if (count == 0 && !m->attachmentFiles.empty()) {
    // Builds a list parallel to the file names, with -1 for each file that did not load, so
    // positions still match.
    std::vector<std::string> files = m->attachmentFiles;
    std::vector<int32_t> loaded;
    for (const std::string& f : files) loaded.push_back(GetOrLoadModel(f.c_str(), 0));
    if (ModelRecord* again = GetModel(model)) again->attachmentModels = loaded;
  }
  // An attachment that was already in the table may have had boxes switched on or off since its
  // load, so its centre is computed afresh. An index of -1 is ignored by the callee.
  if (ModelRecord* owner = GetModel(model))
    for (const ModelAttachment& a : owner->Attachments)
      if (a.record[0]) ComputeModelColliderCentre(a.model);
}

void ComputeModelColliderCentre(int model) {
  ModelRecord* m = GetModel(model);
  // With a separate collision model, ColliderCentre is left untouched.
  if (!m || m->HasCollisionModel) return;
  // Starts as an inverted box so that the first corner replaces both limits. The result is the
  // middle of the overall extent, not the mean of the centres: boxes spanning 8 to 12 and 14 to 26
  // on x give (8 + 26) / 2 = 17, though their centres average 15.
  float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
  bool any = false;
  for (uint32_t i = 0; i < m->ColliderCount && i < uint32_t(kColliderCount); ++i) {
    const ModelCollider& c = m->Colliders[i];
    if (!c.Enabled) continue;
    any = true;
    D3DXMATRIX rot;
    // The function takes yaw, pitch, roll, while the collider stores pitch first.
    D3DXMatrixRotationYawPitchRoll(&rot, c.Yaw, c.Pitch, c.Roll);
    // The bits of k choose the corner's signs: 4 for x, 2 for y, 1 for z. So k = 5 is (+x, -y,
    // +z).
    for (int k = 0; k < 8; ++k) {
      D3DXVECTOR3 corner((k & 4) ? c.HalfSize[0] : -c.HalfSize[0], (k & 2) ? c.HalfSize[1] : -c.HalfSize[1],
                         (k & 1) ? c.HalfSize[2] : -c.HalfSize[2]);
      D3DXVECTOR3 out;
      D3DXVec3TransformCoord(&out, &corner, &rot);
      // The centre is added after the rotation, so each box turns about its own middle and not
      // about the model's origin.
      const float p[3] = {out.x + c.Centre[0], out.y + c.Centre[1], out.z + c.Centre[2]};
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], p[a]);
        hi[a] = std::max(hi[a], p[a]);
      }
    }
  }
  for (int a = 0; a < 3; ++a) m->ColliderCentre[a] = any ? (lo[a] + hi[a]) * 0.5f : 0.0f;
}

void SetModelCollisionBoxEnabled(int32_t model, int32_t box, uint8_t enabled) {
  ModelRecord* m = GetModel(model);
  if (!m || box < 0 || box >= kColliderCount) return;
  m->Colliders[box].Enabled = enabled;
  // The level objects' box list mirrors the colliders by index and may be shorter. ColliderCentre
  // keeps its value until ComputeModelColliderCentre runs again.
  if (size_t(box) < m->boxes.size()) m->boxes[size_t(box)].enabled = enabled;
}

int32_t GetModelCollisionBoxEnabled(int32_t model, int32_t box) {
  const ModelRecord* m = GetModel(model);
  // Checked against the 64 slots, not ColliderCount, so an unused slot answers its stored byte and
  // not -1.
  if (!m || box < 0 || box >= kColliderCount) return -1;
  return m->Colliders[box].Enabled;
}

void ReleaseModelData(ModelRecord* record) {
  if (!record) return;
  // With name and mark cleared, neither the name lookup nor GetModel returns this record any more.
  record->Name[0] = 0;
  record->Loaded = 0;
  // Buffers go first, because the reset at the end would only overwrite their pointers.
  ReleaseBuffer(record->VertexBuffer);
  ReleaseBuffer(record->TexCoordBuffer);
  ReleaseBuffer(record->SkinningBuffer);
  for (ModelAuxMesh& aux : record->AuxMeshes) ReleaseBuffer(aux.vertexBuffer);
  for (MaterialRow& row : record->MaterialRows) ReleaseBuffer(row.indexBuffer);
  record->Composed = 0;
  // Without positions and bones the full reset is skipped, and fields not touched so far, such as
  // the colliders, keep their values.
  if (record->Positions.empty() && record->Bones.empty()) {
    record->ComposedParts.clear();
    record->UsedByBases.clear();
    return;
  }
  // Assigning a default record resets every field, KeepBetweenLevels included. The storage of the
  // two part lists is swapped into the temporary and freed along with it.
  ModelRecord cleared;
  cleared.ComposedParts.swap(record->ComposedParts);
  cleared.UsedByBases.swap(record->UsedByBases);
  cleared.ComposedParts.clear();
  cleared.UsedByBases.clear();
  *record = cleared;
}

int NoModelQuery(int, int, int, int) { return -1; }

void ReleaseUnkeptModels() {
  uint32_t keptEnd = 0;
  for (uint32_t i = 0; i < ModelCount && i < uint32_t(kModelTableSize); ++i) {
    ModelRecord*& m = ModelTable[i];
    if (!m) continue;
    if (m->Loaded && m->KeepBetweenLevels) {
      // Kept models stay at their index, since others refer to them by number, and the holes are
      // filled by later loads. With slots 0 to 4 in use and 1 and 3 kept, ModelCount becomes 4 and
      // the next new model takes slot 0.
      keptEnd = i + 1;
      continue;
    }
    // Has to precede the delete, as the destructor does not release device buffers.
    ReleaseModelData(m);
    ClearMapModelGeometry(int32_t(i));
    delete m;
    m = nullptr;
  }
  ModelCount = keptEnd;
}

void RegisterSceneModel(const std::string& file, const ModelRecord& record) {
  std::string name = file;
  // Must match the normalisation in FindOrLoad, or the lookup would miss the entry.
  NormalizePath(name);
  // Stores a copy without device buffers and replaces an earlier entry of that name. A model
  // already loaded under the name is still found first, so the new record shows only after that
  // one is released.
  g_registered[name] = record;
}

void ClearSceneModels() {
  g_registered.clear();
  // Walks the whole table and not just up to ModelCount, because a failed load can leave an
  // allocated record at that index. Kept models go too.
  for (int i = 0; i < kModelTableSize; ++i) {
    ModelRecord*& m = ModelTable[i];
    if (!m) continue;
    ClearMapModelGeometry(i);
    ReleaseModelData(m);
    delete m;
    m = nullptr;
  }
  ModelCount = 0;
  ModelDrawCalls.clear();
}

std::vector<ModelCollisionBox> GetModelCollisionBoxes(int model) {
  std::vector<ModelCollisionBox> boxes;
  const ModelRecord* m = GetModel(model);
  if (!m) return boxes;
  // Disabled boxes are included, so a position in the result is also the box number that
  // SetModelCollisionBoxEnabled takes.
  for (uint32_t i = 0; i < m->ColliderCount && i < uint32_t(kColliderCount); ++i) {
    const ModelCollider& c = m->Colliders[i];
    ModelCollisionBox b;
    b.enabled = c.Enabled;
    std::memcpy(b.centre, c.Centre, sizeof b.centre);
    std::memcpy(b.halfExtents, c.HalfSize, sizeof b.halfExtents);
    b.yawPitchRoll[0] = c.Yaw;
    b.yawPitchRoll[1] = c.Pitch;
    b.yawPitchRoll[2] = c.Roll;
    boxes.push_back(b);
  }
  return boxes;
}

void SetModelCollisionBounds(int model, const float centre[3], float radius) {
  ModelRecord* m = GetModel(model);
  if (!m) return;
  // The size comes from pivot because centre, as an array parameter, is really a pointer. The
  // caller must pass three floats; null is not checked.
  std::memcpy(m->pivot, centre, sizeof m->pivot);
  m->radius = radius;
}
