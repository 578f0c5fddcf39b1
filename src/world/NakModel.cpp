/*
 * Prepares the level objects after they are read, keeps their collision shapes in world space, and
 * handles their damage, destruction and distance culling. The row index is the shared key:
 * NakModels.rows, NakModels.buffers and NakModelBreaks all use it. PrepareNakModelRow comes first,
 * because it loads the model and sets modelReady, which the collider and world-matrix set-ups test
 * before touching a row. InitNakModelColliders then builds the collision points from the
 * placement, and PlaceNakModelColliders rebuilds them as objects move or turn. DamageNakModel ends
 * an object's life by marking a pending break and setting off its trigger, sound and lights.
 */
#include "world/NakModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/PhysicsSwitch.h"
#include "core/TextTables.h"
#include "persons/models/ModelTable.h"
#include "persons/animation/Skeleton.h"
#include "base/winapi/d3dx_math.h"
#include "effects/particles/FireTable.h"
#include "device/FrameClock.h"
#include "world/WorldLights.h"
#include "world/FloorProbe.h"
#include "world/LevelText.h"
#include "world/LevelTrigger.h"
#include "world/SceneFile.h"
#include "world/NakModelMotion.h"
#include "effects/VisualEffects.h"

NakModelTable NakModels;
char NakModelTypeNames[100][256] = {};
std::atomic<uint8_t> NakModelsInvulnerable{0};
std::atomic<int32_t> NakModelFramesSinceLoad{0};

namespace {

// Entries may be null, so each one is tested before it is called.
NakModelHooks Hooks;

constexpr float kDegToRad = 0.017453292f;

NakModel* Row(int object) { return GetNakModel(object); }

void Copy3(float* dst, const float* src) {
  for (int k = 0; k < 3; ++k) dst[k] = src[k];
}

// D3DX applies roll first, then pitch, then yaw. All angles are in radians.
D3DXMATRIX YawPitchRoll(float yaw, float pitch, float roll) {
  D3DXMATRIX m;
  D3DXMatrixRotationYawPitchRoll(&m, yaw, pitch, roll);
  return m;
}

D3DXMATRIX Translation(const float* p) {
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, p[0], p[1], p[2]);
  return m;
}

D3DXMATRIX Scaling(const float* s) {
  D3DXMATRIX m;
  D3DXMatrixScaling(&m, s[0], s[1], s[2]);
  return m;
}

// The placement: the three angles and the position, or the scene export's
// own matrix with the position as its translation.
D3DXMATRIX PlacementMatrix(const NakModel& o) {
  // Only the copy gets the position, so ownMatrix itself stays as it was. The three placement
  // angles play no part on this path.
  if (o.hasOwnMatrix) {
    D3DXMATRIX m(o.ownMatrix);
    m._41 = o.position[0];
    m._42 = o.position[1];
    m._43 = o.position[2];
    return m;
  }
  // D3DX multiplies row vectors, so the left factor acts first: the object turns about its own
  // origin and is then moved. Swapping the factors would swing it round the world origin.
  return YawPitchRoll(o.placeYaw, o.placePitch, o.placeRoll) * Translation(o.position);
}

// The input is copied before anything is written, so in and out may be the same array.
void Transform(float* out, const float* in, const D3DXMATRIX& m) {
  D3DXVECTOR3 v(in[0], in[1], in[2]), r;
  D3DXVec3TransformCoord(&r, &v, &m);
  out[0] = r.x;
  out[1] = r.y;
  out[2] = r.z;
}

// Transforms count points (x, y, z) from in to out.
void TransformPoints(std::vector<float>& out, const float* in, size_t count, const D3DXMATRIX& m) {
  // The resize can move the storage, so in must not point into out.
  out.resize(count * 3);
  for (size_t i = 0; i < count; ++i) Transform(&out[i * 3], in + i * 3, m);
}

// Centre and half size of the box round count points; false for none.
bool BoxOf(const float* points, size_t count, float centre[3], float half[3]) {
  // On false, centre and half stay unwritten, so a caller that ignores the result must pass at
  // least one point.
  if (count == 0) return false;
  float mn[3], mx[3];
  Copy3(mn, points);
  Copy3(mx, points);
  for (size_t i = 1; i < count; ++i)
    for (int k = 0; k < 3; ++k) {
      mn[k] = std::min(mn[k], points[i * 3 + k]);
      mx[k] = std::max(mx[k], points[i * 3 + k]);
    }
  for (int k = 0; k < 3; ++k) {
    // A minimum of 2 and a maximum of 10 give centre 6 and half size 4.
    centre[k] = (mn[k] + mx[k]) * 0.5f;
    half[k] = (mx[k] - mn[k]) * 0.5f;
  }
  return true;
}

// clear() alone keeps the capacity, hence the shrink_to_fit() after it. The two bone matrix arrays
// are not released here.
void FreeRowBuffers(NakModelBuffers& b) {
  b.localCorners.clear();
  b.localCorners.shrink_to_fit();
  b.worldCorners.clear();
  b.worldCorners.shrink_to_fit();
  b.collisionVertices.clear();
  b.collisionVertices.shrink_to_fit();
  b.boneHitCorners.clear();
  b.boneHitCorners.shrink_to_fit();
}

}  // namespace

NakModel* GetNakModel(int32_t object) {
  // The sign is tested before the cast, since -1 as size_t would be a huge index. The returned
  // pointer goes stale when rows is resized or replaced.
  if (object < 0 || static_cast<size_t>(object) >= NakModels.rows.size()) return nullptr;
  return &NakModels.rows[static_cast<size_t>(object)];
}

std::vector<NakModelBreakState> NakModelBreaks;

// Null means that no break was ever recorded for the row or a later one, which DamageNakModel
// treats like code 0. A pointer from here can go stale when SetNakModelBreak grows the list.
NakModelBreakState* GetNakModelBreak(uint32_t row) {
  return row < NakModelBreaks.size() ? &NakModelBreaks[row] : nullptr;
}

void SetNakModelBreak(uint32_t row, uint8_t code, const float direction[3]) {
  // Row 5 on an empty list makes six entries, the first five with code 0. The blocked flag of an
  // existing entry is left alone.
  if (row >= NakModelBreaks.size()) NakModelBreaks.resize(row + 1);
  NakModelBreaks[row].code = code;
  for (int i = 0; i < 3; ++i) NakModelBreaks[row].direction[i] = direction ? direction[i] : 0.0f;
}

void SetNakModelHooks(const NakModelHooks& hooks) { Hooks = hooks; }
const NakModelHooks& GetNakModelHooks() { return Hooks; }

// These values last only where the file record does not overwrite them. PrepareNakModelRow later
// replaces the hit points with startHitPoints but leaves the durability.
void SetNakModelReadDefaults(NakModel& row) {
  row.destroyedModel = -1;
  row.hitPoints = 100.0f;
  row.durability = 100.0f;
  row.rideOn = -1;
}

void ClearNakModelTable() {
  // Assigning a fresh table drops rows, buffers, order and joint set-ups together, so their
  // indices cannot drift apart. Models and fires that the rows name by index are not released
  // here.
  NakModels = NakModelTable();
  NakModelBreaks.clear();  // break states belong to the rows
  NakModelFramesSinceLoad = 0;
}

// Run this once per row read: angles and speeds are converted in place, so a second run would
// scale them again. NakModels.buffers must already have an entry at this index.
void PrepareNakModelRow(int index) {
  NakModel* row = Row(index);
  if (!row) return;
  NakModel& o = *row;
  NakModelBuffers& buffers = NakModels.buffers[index];
  if (o.brightness == 0) o.brightness = -1;
  LoadNakModelStateSounds(index);

  o.hitPoints = static_cast<float>(o.startHitPoints);
  o.maxHitPoints = o.hitPoints;
  o.localCornersRef = o.worldCornersRef = o.collisionVerticesRef = 0;
  o.boneHitCornersRef = o.boneMatricesRef = o.boneMatricesDrawnRef = 0;
  FreeRowBuffers(buffers);
  o.drawnOnce = 0;

  // The motion starts at rest on the placement: leg start, home and current position are all the
  // same point.
  Copy3(o.legFrom, o.position);
  Copy3(o.homePosition, o.position);
  Copy3(o.currentPosition, o.position);
  o.currentNode = o.nextNode = -1;
  o.textureFrame = 0.0f;
  o.movingBack = 0;
  o.legProgress = 0.0f;
  // A speed of 250 in the file becomes 0.25; the waypoint web (kind 4) keeps its speeds as read.
  if (o.motionKind != 4)
    for (float& speed : o.legSpeeds) speed *= 0.001f;

  // From here on the angles are in radians, as the D3DX rotation calls need: 90 becomes about
  // 1.5708.
  o.placePitch *= kDegToRad;
  o.placeYaw *= kDegToRad;
  o.placeRoll *= kDegToRad;
  o.lightPitch *= kDegToRad;
  o.lightYaw *= kDegToRad;
  o.lightRoll *= kDegToRad;
  for (float& a : o.lightExtraAngles) a *= kDegToRad;
  for (float& a : o.autoRotateSpeed) a *= kDegToRad;
  o.motionPitch = o.motionYaw = o.motionRoll = 0.0f;

  // Sorts the corners axis by axis, so a file pair of min 5 and max 2 becomes min 2 and max 5.
  for (int k = 0; k < 3; ++k)
    if (o.boxMax[k] < o.boxMin[k]) std::swap(o.boxMin[k], o.boxMax[k]);
  Copy3(o.boundsCentre, o.position);

  // Stays 0 if the model fails to load, which makes the later set-up steps skip the row.
  o.modelReady = 0;
  o.model = -1;
  o.hitVoice = -1;
  // An inactive object, or one whose file name comes back empty, keeps model -1.
  if (o.active) {
    const std::string file = ConfinedFileName(LevelSettings.sceneName, "level object model", o.modelFile, sizeof o.modelFile);
    if (!file.empty()) o.model = LoadModel(file.c_str(), 0, 0, 0);
  }
  o.animation = o.startAnimation;

  const ModelRecord* m = GetModel(o.model);
  if (!m) return;
  const size_t bones = m->boneNames.size();
  // The matrices start as all zeros, not as identity.
  buffers.boneMatrices.assign(bones, NakBoneMatrix());
  buffers.boneMatricesDrawn.assign(bones, NakBoneMatrix());
  // A nonzero value from the level file wins over the model's own setting.
  if (o.latePass == 0) o.latePass = m->latePass;
  // The row has 64 material slots; those beyond the model's materials get speed 0, and materials
  // beyond 64 do not scroll.
  for (size_t k = 0; k < 64; ++k) {
    o.scrollSpeedU[k] = k < m->materials.size() ? m->materials[k].scrollSpeedU : 0.0f;
    o.scrollSpeedV[k] = k < m->materials.size() ? m->materials[k].scrollSpeedV : 0.0f;
    o.scrollU[k] = o.scrollV[k] = 0.0f;
  }
  // The model's own hit points override the level's: 50 in the file and 200 in the model give 200
  // for both current and maximum.
  if (m->hitPoints > 0.0f) o.hitPoints = o.maxHitPoints = m->hitPoints;
  if (m->materialKind == 4) o.canBurn = 1;
  o.burnState = 0;
  o.fire = -1;
  if (o.canBurn) {
    // The fire record is reserved at load, 10 units up the y axis, and switched off at once. A
    // negative result means there is no record to switch.
    const D3DXVECTOR3 point(o.position[0], o.position[1] + 10.0f, o.position[2]);
    o.fire = AddFire(point, 2.0f, 0x808080u, 200);
    if (o.fire >= 0) FireTable[o.fire].isOn = 0;
  }
  o.bumpMapped = m->bumpMapping;
  o.modelReady = 1;
  o.boneHitCount = static_cast<uint32_t>(bones);
  buffers.boneHitCorners.assign(bones * 24, 0.0f);
  o.friendlyGroup = -1;
}

// Groups rows by model while keeping the first appearance of each: models 5, 7, 5, 7 give the
// order 0, 2, 1, 3. The marks are left set and marked rows are skipped, so it runs once per set of
// freshly read rows.
void BuildNakModelDrawOrder() {
  NakModels.order.clear();
  std::vector<NakModel>& rows = NakModels.rows;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].drawOrderMark) continue;
    rows[i].drawOrderMark = 1;
    NakModels.order.push_back(static_cast<int32_t>(i));
    for (size_t j = i + 1; j < rows.size(); ++j) {
      if (rows[j].drawOrderMark || rows[j].model != rows[i].model) continue;
      rows[j].drawOrderMark = 1;
      NakModels.order.push_back(static_cast<int32_t>(j));
    }
  }
}

void LoadNakTypeTexts() {
  for (int i = 0; i < 100; ++i) {
    char16_t line[256] = {};
    GetTextLine("txt/game_nak_type.txt", i, line, 256);
    for (int k = 0; k < 256; ++k) {
      // The last place is forced to zero, so a name holds at most 255 characters and is terminated
      // even when the line fills the buffer.
      const char16_t c = k < 255 ? line[k] : u'\0';
      // Codes below 256 keep their byte; higher ones have no single-byte form here and become '?'.
      NakModelTypeNames[i][k] = c < 256 ? static_cast<char>(c) : '?';
      if (!c) break;
    }
  }
}

void LoadNakModelLods() {
  for (size_t i = 0; i < NakModels.rows.size(); ++i) {
    NakModel& o = NakModels.rows[i];
    if (o.model == -1) continue;
    // The attachments must be loaded before selectedAttachment is looked up in attachmentModels
    // below.
    LoadPersonAttachedModels(o.model);
    {
      // This pointer ends with the block, and the record is fetched again after the LOD loads, so
      // none is held across a LoadModel call.
      const ModelRecord* m = GetModel(o.model);
      if (!m) continue;
      const int sel = m->selectedAttachment;
      o.destroyedModel =
          sel >= 0 && sel < static_cast<int>(m->attachmentModels.size()) ? m->attachmentModels[sel] : -1;
      // A single non-empty named part is enough to cancel the destroyed model.
      for (const std::string& part : m->namedParts)
        if (!part.empty()) o.destroyedModel = -1;
    }
    o.lodCount = 1;
    o.lodModels[0] = o.model;
    // strnlen bounds the read, in case the name fills the whole field without a terminator.
    const std::string file(o.modelFile, strnlen(o.modelFile, sizeof o.modelFile));
    // Cuts at the first dot: "barrel.msh" leads to "barrel_l1.mda" up to "barrel_l3.mda".
    const std::string base = file.substr(0, file.find('.'));
    for (int j = 1; j <= 3; ++j) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "_l%1.1d.mda", j);
      const int lod = LoadModel((base + suffix).c_str(), 0, 0, 0);
      // Levels must be consecutive: if _l2 is missing, _l3 is not tried and lodCount stays 2.
      if (lod < 0) break;
      if (ModelRecord* lm = GetModel(lod))
        if (const ModelRecord* m = GetModel(o.model)) lm->bumpMapping = m->bumpMapping;
      o.lodModels[j] = lod;
      ++o.lodCount;
    }
    const ModelRecord* m = GetModel(o.model);
    // 128 is the width of lodBoneMap; bones beyond it get no entry.
    const size_t bones = std::min<size_t>(m ? m->boneNames.size() : 0, 128);
    for (uint32_t j = 0; j < o.lodCount; ++j) {
      if (!GetModel(o.lodModels[j])) continue;
      // Bones are matched by name, because a LOD model may hold them in another order: entry
      // [j][k] is the place of the full model's bone k in level j.
      for (size_t k = 0; k < bones; ++k)
        o.lodBoneMap[j][k] = FindBoneIndexExact(GetModel(o.model)->boneNames[k].c_str(), o.lodModels[j]);
    }
  }
}

// Releases only the corner and vertex arrays; the rows and their bone matrices stay.
void FreeNakModelBuffers() {
  for (size_t i = 0; i < NakModels.rows.size(); ++i) {
    const NakModel& o = NakModels.rows[i];
    if (o.modelReady && o.model != -1) FreeRowBuffers(NakModels.buffers[i]);
  }
}

// Builds the starting collision shape from the placement. A collision mesh takes precedence, and
// its model's boxes are then not used.
void InitNakModelColliders() {
  for (size_t i = 0; i < NakModels.rows.size(); ++i) {
    NakModel& o = NakModels.rows[i];
    NakModelBuffers& b = NakModels.buffers[i];
    ModelRecord* m = GetModel(o.model);
    if (!o.modelReady || !m) continue;
    const D3DXMATRIX world = PlacementMatrix(o);
    if (!m->collisionVertices.empty()) {
      const size_t count = m->collisionVertices.size() / 3;
      TransformPoints(b.collisionVertices, m->collisionVertices.data(), count, world);
      float half[3];
      BoxOf(b.collisionVertices.data(), count, o.boundsCentre, half);
      Copy3(o.boxMax, half);
      // The pivot is the box centre relative to the object's position: a centre at height 60 over
      // a position at 50 gives 10.
      for (int k = 0; k < 3; ++k) m->pivot[k] = o.boundsCentre[k] - o.position[k];
      // Half the box diagonal: half sizes 3, 4 and 12 give a radius of 13.
      m->radius = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
      BoxCornerPoints(o.boxCorners, m->pivot, half);
      continue;
    }
    // The boxes are appended below, so without this a second set-up would double the corners.
    b.localCorners.clear();
    for (const ModelBoxRecord& box : m->boxes) {
      float half[3];
      for (int k = 0; k < 3; ++k) half[k] = box.equalSides ? box.size : box.halfSize[k];
      const float zero[3] = {0, 0, 0};
      float corners[8][3];
      BoxCornerPoints(corners, zero, half);
      // Turns the box about its own centre, then moves it to its place in model space.
      const D3DXMATRIX boxMatrix = YawPitchRoll(box.yaw, box.pitch, box.roll) * Translation(box.centre);
      for (auto& c : corners) {
        float p[3];
        Transform(p, c, boxMatrix);
        b.localCorners.insert(b.localCorners.end(), p, p + 3);
      }
    }
    // Models of kind 2 and up get their world corners from PlaceNakModelColliders, which uses the
    // current world matrix.
    if (m->kind < 2 && !b.localCorners.empty()) {
      TransformPoints(b.worldCorners, b.localCorners.data(), b.localCorners.size() / 3, world);
      float half[3];
      BoxOf(b.worldCorners.data(), b.worldCorners.size() / 3, o.boundsCentre, half);
      Copy3(o.boxMax, half);
    }
  }
}

// Refreshes the collision points of visible, active objects. Movers and models of kind above 1
// follow worldMatrix, other auto-rotating objects turn on their placement, and the rest keep what
// InitNakModelColliders built.
void PlaceNakModelColliders() {
  const bool physics = PhysicsEnabled();
  for (size_t i = 0; i < NakModels.rows.size(); ++i) {
    NakModel& o = NakModels.rows[i];
    NakModelBuffers& b = NakModels.buffers[i];
    const ModelRecord* m = GetModel(o.model);
    if (!o.modelReady || !o.visible || !o.active || !m) continue;
    const bool autoRotates = o.autoRotateSpeed[0] != 0.0f || o.autoRotateSpeed[1] != 0.0f ||
                             o.autoRotateSpeed[2] != 0.0f;
    const bool hasCollisionModel = !m->collisionVertices.empty() && !b.collisionVertices.empty();
    if (m->kind > 1 || o.motionKind != 0) {
      if (o.lodHold) continue;
      const float* wp = o.worldPosition();
      float d2 = 0.0f;
      for (int k = 0; k < 3; ++k) d2 += (wp[k] - o.previousBoundsPosition[k]) * (wp[k] - o.previousBoundsPosition[k]);
      // Shifts under one unit are skipped, but the reference point moves only on a rebuild, so
      // small steps add up: at 0.6 a frame the second frame reaches 1.44 squared and rebuilds.
      // Auto-rotation and waypoint motion always pass, since turning on the spot covers no
      // distance.
      if (d2 < 1.0f && !autoRotates && o.motionKind != 4) continue;
      Copy3(o.previousBoundsPosition, wp);
      D3DXMATRIX mat = Scaling(o.scale);
      if (o.motionKind == 0) mat = mat * YawPitchRoll(o.motionYaw, o.motionPitch, o.motionRoll);
      mat = mat * D3DXMATRIX(o.worldMatrix);
      if (hasCollisionModel)
        TransformPoints(b.collisionVertices, m->collisionVertices.data(), m->collisionVertices.size() / 3, mat);
      else if (!b.localCorners.empty())
        TransformPoints(b.worldCorners, b.localCorners.data(), b.localCorners.size() / 3, mat);
      for (int c = 0; c < 8; ++c) Transform(o.worldBoxCorners[c], o.boxCorners[c], mat);
      // The box is taken round the turned corners, so it grows with rotation: a cube of half size
      // 1 turned 45 degrees about y gets half sizes of about 1.414, 1 and 1.414.
      if (physics) {
        float half[3];
        BoxOf(&o.worldBoxCorners[0][0], 8, o.boundsCentre, half);
        Copy3(o.boxMax, half);
      }
    } else if (autoRotates) {
      const D3DXMATRIX mat =
          YawPitchRoll(o.motionYaw, o.motionPitch, o.motionRoll) * Scaling(o.scale) * PlacementMatrix(o);
      if (hasCollisionModel)
        TransformPoints(b.collisionVertices, m->collisionVertices.data(), m->collisionVertices.size() / 3, mat);
      else if (!b.localCorners.empty())
        TransformPoints(b.worldCorners, b.localCorners.data(), b.localCorners.size() / 3, mat);
    }
  }
}

void InitNakModelWorldMatrices() {
  // Without physics, worldMatrix and the knock state are left as they are.
  if (!PhysicsEnabled()) return;
  for (size_t i = 0; i < NakModels.rows.size(); ++i) {
    NakModel& o = NakModels.rows[i];
    if (!o.modelReady || !GetModel(o.model)) continue;
    if (o.hasOwnMatrix) {
      // The export's matrix may carry a scale: move it into scale, leaving
      // the matrix's rows of unit length, so that a second set-up (a level
      // restart, a loaded game) finds nothing more to move.
      for (int r = 0; r < 3; ++r) {
        float* row = &o.ownMatrix[r * 4];
        const float length = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
        // The negated test also catches NaN. A zero-length row is left alone, as dividing by its
        // length would fill the matrix with invalid numbers.
        if (!(length > 0.0f) || !std::isfinite(length)) continue;
        // A row (0, 2, 0) doubles that axis's scale and becomes (0, 1, 0), so the product of scale
        // and matrix is unchanged.
        o.scale[r] *= length;
        for (int c = 0; c < 3; ++c) row[c] /= length;
      }
    }
    // The motion turns the object about its own origin before the placement is applied.
    const D3DXMATRIX world = YawPitchRoll(o.motionYaw, o.motionPitch, o.motionRoll) * PlacementMatrix(o);
    std::memcpy(o.worldMatrix, static_cast<const float*>(world), sizeof o.worldMatrix);
    o.selfIndex = static_cast<int32_t>(i);
    // The physics side starts from rest: no push, no pending knock.
    o.knockPending = 0;
    o.knockPerson = 0;
    std::memset(o.knockPoint, 0, sizeof o.knockPoint);
    std::memset(o.knockDirection, 0, sizeof o.knockDirection);
    o.knockForce = 0.0f;
    o.knockStrength = 0.0f;
    o.knockStartTime = 0.0f;
  }
}

void FireNakModelHitTrigger(int object) {
  const NakModel* o = Row(object);
  // An index out of range or an unlinked trigger does nothing.
  if (o && o->hitTriggerLinked) StartLinkedTrigger(o->hitTrigger);
}

void FireNakModelDestroyTrigger(int object) {
  const NakModel* o = Row(object);
  // Destruction also comes from the physics step on the game worker: the
  // start is queued for the trigger update on the main thread.
  if (o && o->destroyTriggerLinked) RequestTriggerStart(o->destroyTrigger);
}

void DamageNakModel(int object, float amount, bool force, float amount2) {
  NakModel* row = Row(object);
  // Invulnerability blocks the subtraction too, so no damage is stored up for when the switch goes
  // off.
  if (!row || NakModelsInvulnerable) return;
  NakModel& o = *row;
  o.hitPoints -= amount;
  o.durability -= amount2;
  // Only the hit points decide destruction; durability is just counted down. With 30 left, 40
  // damage gives -10 and destroys the object, and the destroyed flag keeps later hits from
  // repeating the effects.
  if (o.hitPoints > 0.0f || o.destroyed) return;
  // The physics world breaks the object at its next update.
  const NakModelBreakState* pending = GetNakModelBreak(static_cast<uint32_t>(object));
  // A break already recorded keeps its code and direction; only an object without one gets code 1
  // and a zero direction.
  if (!pending || pending->code == 0) SetNakModelBreak(static_cast<uint32_t>(object), 1, nullptr);
  if (!o.destroyTriggerMuted || force) FireNakModelDestroyTrigger(object);
  o.destroyed = 1;
  if ((o.destroySound || o.destroySound2) && Hooks.playExplosionSound) Hooks.playExplosionSound(0, o.boundsCentre);
  // An effect of -1 leaves the light untouched, here and in the loop below.
  if (o.lightLinked && GetWorldLightEffect(o.linkedLight) != -1) SetWorldLightEffect(o.linkedLight, 8);
  for (int k = 0; k < 8; ++k) {
    if (!o.destroyLightLinked[k]) continue;
    const int32_t light = o.destroyLights[k];
    const int32_t effect = GetWorldLightEffect(light);
    if (effect == -1) continue;
    const int32_t change = o.destroyLightChange[k];
    // A change of 0 gives the light the same effect as the object's own linked light; other values
    // shift its level instead.
    if (change == 0) {
      SetWorldLightEffect(light, 8);
      continue;
    }
    if (effect != 255) SetWorldLightEffect(light, 11);
    // The fixed brightness is held at 255; a negative change darkens it down
    // to 0 at most.
    AddWorldLightEffectLevel(light, change);
  }
}

bool NakModelCulledByDistance(const NakModel& o, float distance, float modelDrawDistance, bool modelNoCull) {
  // A draw distance set on the model decides alone, ahead of even alwaysDrawn and modelNoCull.
  if (modelDrawDistance > 0.0f) return distance > modelDrawDistance;
  if (o.alwaysDrawn || modelNoCull) return false;
  float s = 0.0f;
  for (int k = 0; k < 3; ++k) s += (o.boxMax[k] - o.boxMin[k]) * (o.boxMax[k] - o.boxMin[k]);
  // The sizes are squared lengths, compared with s without a square root: 225 is 15 squared and
  // 90000 is 300 squared. Larger objects are not culled here at any distance.
  static const struct {
    float size, distance;
  } kLimits[] = {{225, 2000}, {2500, 3000}, {10000, 4000}, {22500, 5000}, {48400, 7000}, {90000, 9000}};
  // A box measuring 30 by 40 by 0 gives s = 2500, which meets the second limit: it stays at
  // exactly 3000 and is culled beyond.
  for (const auto& limit : kLimits)
    if (s <= limit.size && distance > limit.distance) return true;
  return false;
}
