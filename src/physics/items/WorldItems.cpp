/*
 * Puts tools into the world as rows of the item table and gives them dynamic bodies, or draws the
 * model directly for a row without one. A spawn appends a row, loads the tool, makes a body from
 * its model and then moves that body into place; if this fails, the row just appended is popped
 * again. Row and body refer to each other: the row holds the body pointer, the body's game object
 * the row index. Rows store positions in centimetres while the physics scene works in metres,
 * hence the factors 0.01 and 100.
 */
#include "physics/items/WorldItems.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "physics/bodies/ActorShapeUtils.h"
#include "physics/bodies/DynamicBody.h"
#include "physics/PhysXUtils.h"
#include "physics/Physics.h"
#include "physics/PhysicsHooks.h"
#include "core/PhysicsSwitch.h"
#include "physics/items/ToolFiles.h"
#include "physics/items/ToolTable.h"
#include "base/files/FileSystem.h"
#include "base/math/MathUtilRandom.h"
#include "persons/models/ModelTable.h"
#include "base/winapi/d3dx_math.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"

namespace {

// Collision group of the shapes of tool items.
constexpr uint16_t kToolItemShapeGroup = 14;

WorldItemRecord* Item(int32_t row) {
  return row >= 0 && static_cast<size_t>(row) < WorldItemRecords.size() ? &WorldItemRecords[size_t(row)] : nullptr;
}

void SetVec3(WorldItemRecord& item, size_t at, const float v[3]) {
  for (int k = 0; k < 3; ++k) item.SetF32(at + 4 * size_t(k), v[k]);
}

void GetVec3(const WorldItemRecord& item, size_t at, float v[3]) {
  for (int k = 0; k < 3; ++k) v[k] = item.F32(at + 4 * size_t(k));
}

GameDynamicBody* BodyOf(const WorldItemRecord& item) { return static_cast<GameDynamicBody*>(item.body); }

// A new, cleared row at the end of the table for tool `id`: its tool file
// name and the id the tool table answers for it (0 when the tool does not
// load). Null, with nothing added, when the table is full.
WorldItemRecord* AppendItemForTool(int32_t id) {
  if (WorldItemRecords.size() >= kWorldItemTableSize) return nullptr;
  // Room for the whole table at once, so rows never move while the draw
  // pass reads them.
  if (WorldItemRecords.capacity() < kWorldItemTableSize) WorldItemRecords.reserve(kWorldItemTableSize);
  WorldItemRecords.emplace_back();
  WorldItemRecord& item = WorldItemRecords.back();
  char name[32];
  // Pads the id with zeros to four digits: 7 gives "tools/tool_0007.tol". Even the longest int
  // fits the 32 bytes.
  std::snprintf(name, sizeof name, "tools/tool_%4.4d.tol", static_cast<int>(id));
  std::memcpy(item.bytes + WorldItemRecord::kToolFile, name, std::strlen(name) + 1);
  // The load call is given the row's index, size minus one, so the row has to be appended before
  // this.
  item.SetI32(WorldItemRecord::kToolId, LoadToolByFileName(name, static_cast<int>(WorldItemRecords.size() - 1), 0));
  return &item;
}

// The world model of the row's tool, -1 when the tool is not loaded or has none.
int32_t ToolModelOf(const WorldItemRecord& item) {
  const int32_t id = item.I32(WorldItemRecord::kToolId);
  if (id < 1 || id > kMaxToolId) return -1;
  const ToolRecord* tool = GetToolRecord(id);
  if (!tool || tool->I32(ToolRecord::kLoaded) == 0) return -1;
  const int32_t model = tool->I32(ToolRecord::kModelIndex);
  return GetModel(model) ? model : -1;
}

bool ValidToolId(int32_t id) { return id >= 1 && id <= kMaxToolId; }

}  // namespace

// Starts the body wherever the row's stored position and angles put it at the time of the call. A
// row that has a body is left alone, so a second call cannot overwrite the pointer.
void CreateToolItemBody(int32_t row, const float scale[3]) {
  WorldItemRecord* item = Item(row);
  Physics* world = GetPhysics();
  if (!item || item->body || !world || !world->scene()) return;
  const int32_t model = ToolModelOf(*item);
  if (model == -1) return;

  float position[3];
  GetVec3(*item, WorldItemRecord::kPosition, position);
  D3DXMATRIX rotation, translation;
  D3DXMatrixRotationYawPitchRoll(&rotation, item->F32(WorldItemRecord::kYaw), item->F32(WorldItemRecord::kPitch),
                                 item->F32(WorldItemRecord::kRoll));
  D3DXMatrixTranslation(&translation, position[0], position[1], position[2]);
  // With row vectors the left factor acts first: the item turns about its own origin and is then
  // moved. Swapped, the rotation would also swing its position around the world origin.
  const D3DXMATRIX worldMatrix = rotation * translation;
  std::memcpy(item->bytes + WorldItemRecord::kWorldMatrix, static_cast<const float*>(worldMatrix), 64);
  SetVec3(*item, WorldItemRecord::kBodyPosition, position);

  // The unique_ptr owns the body until it joins the world's list at the end, so the early return
  // below deletes a body whose actor could not be made.
  std::unique_ptr<GameDynamicBody> body(new GameDynamicBody());
  if (!body->CreateCrackPiece(model, scale, position, static_cast<const float*>(worldMatrix), kToolItemShapeGroup,
                              true))
    return;
  // CreateCrackPiece has filled the game object as a crack piece, with the model index in
  // objIndex; both are overwritten so that the object leads back to the item row.
  GameObject& g = *body->m_gameObject;
  g.kind = kBodyToolItem;
  g.objIndex = row;
  g.modelIndex = model;
  NxActor* actor = body->m_actor;
  if (NxCCDSkeleton* skeleton = CreateActorCCDSkeleton(actor)) SetActorShapesCCDSkeleton(actor, skeleton);

  if (item->U8(WorldItemRecord::kAttached)) {
    const int32_t followRow = item->I32(WorldItemRecord::kFollowRow);
    GameDynamicBody* followed = followRow >= 0 ? world->FindBodyOfRow(static_cast<uint32_t>(followRow)) : nullptr;
    NxActor* followActor = followed ? followed->m_actor : nullptr;
    if (followActor && followActor->getNbShapes() > 0) {
      NxMat34 shapePose = followActor->getShapes()[0]->getGlobalPose(), inverse;
      shapePose.getInverseRT(inverse);
      // The item's pose as seen from the followed actor's first shape, so shape pose times
      // attachPose gives the world pose again. Without rotation, a shape at (2, 0, 0) and an item
      // at (2, 1, 0) give (0, 1, 0).
      g.attachPose = inverse * actor->getGlobalPose();
      // A kinematic actor ignores gravity and forces; with collisions off as well, the attached
      // item cannot push the object it follows.
      actor->raiseBodyFlag(NX_BF_KINEMATIC);
      actor->raiseActorFlag(NX_AF_DISABLE_COLLISION);
      g.followRow = followRow;
      g.followActor = followActor;
    }
  }

  item->body = body.get();
  item->SetI32(WorldItemRecord::kModelIndex, model);
  item->SetI32(WorldItemRecord::kOwnRow, row);
  const ModelRecord* record = GetModel(model);
  item->SetU8(WorldItemRecord::kModelFlag, record ? record->draw.drawFlag : 0);
  world->m_gameDynBodies.push_back(body.release());
}

void ReleaseToolItemBody(int32_t row) {
  WorldItemRecord* item = Item(row);
  if (!item || !item->body) return;
  delete BodyOf(*item);  // its destructor clears the row's body and takes it out of the lists
  item->body = nullptr;
}

int32_t SpawnToolItem(int32_t id, const float position[3], const float scale100[3]) {
  if (!ValidToolId(id)) return -1;
  WorldItemRecord* item = AppendItemForTool(id);
  if (!item) return -1;
  const int32_t row = static_cast<int32_t>(WorldItemRecords.size() - 1);
  // Undoes the append, the new row still being the last one. `item` dangles afterwards, so each
  // use returns at once.
  auto drop = [] {
    WorldItemRecords.pop_back();
    return -1;
  };
  if (ToolModelOf(*item) == -1) return drop();  // not loaded, or no world model

  if (PhysicsEnabled()) {
    const float scale[3] = {scale100[0] * 0.01f, scale100[1] * 0.01f, scale100[2] * 0.01f};
    // The new row's position is still clear, so the body starts at the origin and is moved below.
    // A scale100 of 150 arrives here as 1.5.
    CreateToolItemBody(row, scale);
    GameDynamicBody* body = BodyOf(*item);
    if (!body || !body->m_actor) return drop();
    body->m_actor->setGlobalPosition(NxVec3(position[0] * 0.01f, position[1] * 0.01f, position[2] * 0.01f));
  }
  SetVec3(*item, WorldItemRecord::kPosition, position);
  item->SetU8(WorldItemRecord::kInactive, 0);
  item->SetI32(WorldItemRecord::kPresent, 1);
  return row;
}

// Converts the factor to the percent that SpawnToolItem divides again: 1 becomes 100 and then 1.0.
// A null name is looked up as an empty string.
int32_t CreateTool(const char* name, const float position[3], const float scale[3]) {
  std::string key = name ? name : "";
  NormalizePath(key);
  const float scale100[3] = {scale[0] * 100.0f, scale[1] * 100.0f, scale[2] * 100.0f};
  return SpawnToolItem(FindToolIdByName(key.c_str()), position, scale100);
}

int32_t SpawnLevelObjectDrops(int32_t objectRow) {
  NakModel* o = objectRow >= 0 ? GetNakModel(objectRow) : nullptr;
  if (!o || !o->active || !GetModel(o->model) || WorldItemRecords.size() >= kWorldItemTableSize) return 0;
  Physics* world = GetPhysics();
  NxActor* objectActor =
      world && static_cast<size_t>(objectRow) < GameBodies.size() ? GameBodies[size_t(objectRow)].actor : nullptr;
  // Items are thrown out of the object's body: without physics or a body
  // nothing is made.
  if (!PhysicsEnabled() || !objectActor) return 1;
  const NxMat34 pose = objectActor->getGlobalPose();
  const float unit[3] = {1.0f, 1.0f, 1.0f};
  for (int j = 0; j < 32; ++j) {
    const int32_t id = o->dropTools[j][0], count = o->dropTools[j][1];
    if (!ValidToolId(id) || count <= 0) continue;
    // Slot j: q = j / 3 steps of 25 (15 along y) from -1 step, on the axis j % 3.
    const int q = j / 3, r = j % 3;
    // Slot 0 lies at x = -25 cm, slots 3 to 5 on the object's origin, and slot 7 (q = 2, r = 1) at
    // y = 15 * 2 - 15 = 15 cm.
    NxVec3 offset(0, 0, 0);
    if (r == 0) offset.x = 25.0f * float(q) - 25.0f;
    if (r == 1) offset.y = 15.0f * float(q) - 15.0f;
    if (r == 2) offset.z = 25.0f * float(q) - 25.0f;
    // The offset is in the object's own frame, so the pose turns it with the object before adding
    // the position. It is scaled first because the pose is in metres.
    const NxVec3 at = pose * (offset * 0.01f);
    for (int32_t copy = 0; copy < count; ++copy) {
      WorldItemRecord* item = AppendItemForTool(id);
      if (!item) return 1;  // the table is full
      const int32_t row = static_cast<int32_t>(WorldItemRecords.size() - 1);
      item->SetI32(WorldItemRecord::kPresent, 1);
      CreateToolItemBody(row, unit);
      GameDynamicBody* body = BodyOf(*item);
      if (!body || !body->m_actor) {
        // The tool does not load or has no model: every copy of this slot
        // would fail the same way.
        WorldItemRecords.pop_back();
        break;
      }
      NxActor* actor = body->m_actor;
      actor->setGlobalPosition(at);
      NxVec3 linear, angular;
      // A draw of 0 gives 0.1 m/s and one of 32767 gives -0.1 m/s. The spin below goes from 0 to
      // 0.02 rad/s for the same draws, so it has no negative side.
      for (int k = 0; k < 3; ++k) linear[k] = (10.0f - 20.0f * float(EngineRand()) / 32767.0f) * 0.01f;
      for (int k = 0; k < 3; ++k) angular[k] = (2.0f * float(EngineRand()) / 32767.0f) * 0.01f;
      actor->setLinearVelocity(linear);
      actor->setAngularVelocity(angular);
      const float cm[3] = {at.x * 100.0f, at.y * 100.0f, at.z * 100.0f};
      SetVec3(*item, WorldItemRecord::kPosition, cm);
      item->SetU8(WorldItemRecord::kInactive, 0);
    }
  }
  return 1;
}

void DrawItemModels() {
  const PhysicsHooks& hooks = GetPhysicsHooks();
  for (const WorldItemRecord& item : WorldItemRecords) {
    // An item with a body is drawn by the body, at its pose, once a frame.
    if (item.body || item.taken || item.U8(WorldItemRecord::kNoTool) || item.U8(WorldItemRecord::kInactive) ||
        item.U8(WorldItemRecord::kAttached))
      continue;
    const int32_t model = ToolModelOf(item);
    ModelRecord* m = GetModel(model);
    if (!m) continue;
    float position[3];
    GetVec3(item, WorldItemRecord::kPosition, position);
    // The test sphere is centred 100 above the item's position with radius 100, so it reaches from
    // that height up to 200. Without the hook nothing is drawn.
    if (!hooks.sphereInView ||
        !hooks.sphereInView(D3DXVECTOR3(position[0], position[1] + 100.0f, position[2]), 100.0f))
      continue;
    D3DXMATRIX rotation, translation;
    D3DXMatrixRotationYawPitchRoll(&rotation, item.F32(WorldItemRecord::kYaw), item.F32(WorldItemRecord::kPitch),
                                   item.F32(WorldItemRecord::kRoll));
    D3DXMatrixTranslation(&translation, position[0], position[1], position[2]);
    const D3DXMATRIX world = rotation * translation;
    // The draw state belongs to the model, which several items can share, so it is saved, filled
    // for this item and put back after the draw.
    const ModelDrawState saved = m->draw;
    std::memcpy(m->draw.worldMatrix, static_cast<const float*>(world), sizeof m->draw.worldMatrix);
    for (int k = 0; k < 3; ++k) m->draw.boundsCentre[k] = position[k];
    m->draw.drawFlag = item.U8(WorldItemRecord::kModelFlag);
    DrawModel(model, 0, 0, 0);
    m->draw = saved;
  }
}
