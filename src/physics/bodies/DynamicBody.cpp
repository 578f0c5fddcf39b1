/*
 * Ties each physics actor to the world thing it stands for, from creation to release. A level
 * object's body is built from its model's colliders and entered in the row's GameBodies slot,
 * which other physics code uses to find the actor. Each frame's pass deletes expired bodies, then
 * lets the rest copy their actor's pose and box to the row, move linked lights or draw their own
 * model. Removal works through m_keep and m_life: an update only marks a body, and a later pass
 * deletes it. The destructor undoes every link before the actor and its owner record go.
 */
#include "physics/bodies/DynamicBody.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/log/LogMgr.h"
#include "physics/bodies/ActorShapeUtils.h"
#include "physics/bodies/BodyContacts.h"
#include "physics/bodies/BodyModelDraw.h"
#include "physics/bodies/BodyPoses.h"
#include "physics/level/LevelObjectBreaking.h"
#include "physics/Physics.h"
#include "physics/PhysicsHooks.h"
#include "physics/PhysXUtils.h"
#include "persons/models/ModelTable.h"
#include "base/winapi/d3dx_math.h"
#include "world/WorldLights.h"
#include "world/CollisionQueries.h"
#include "world/LevelMapFile.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"

namespace {

NakModel* Row(int32_t row) { return row >= 0 ? GetNakModel(row) : nullptr; }

// Light `index` of the level, null when the index is not valid.
WorldLight* LevelLight(int32_t index) { return GetWorldLight(index); }

NxVec3 Vec(const float v[3]) { return NxVec3(v[0], v[1], v[2]); }
void Put(float out[3], const NxVec3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

}  // namespace

// Any class other than 1 or 2, negative ones included, lands in group 1.
NxDominanceGroup DominanceOfWeightClass(int32_t weightClass) {
  return weightClass == 2 ? 4 : (weightClass == 1 ? 2 : 1);
}

// Stores each linked light relative to the actor, so that MoveFollowingLights can place it again
// from the pose alone. It reads m_actor, so it must run after the actor is set. The table lock is
// held throughout because the lights are read in place.
void GameDynamicBody::CaptureFollowingLights(const NakModel& o) {
  const NxMat34 pose = m_actor->getGlobalPose();
  std::lock_guard<std::recursive_mutex> hold(LightTableMutex());
  auto capture = [&](FollowingLight& slot, const WorldLight& light) {
    NxVec3 local;
    // Centimetres go to metres for the inverse pose and back for storage: with an unturned body at
    // x = 2 m, a light at 250 cm is 0.5 m away and is stored as 50.
    pose.multiplyByInverseRT(Vec(light.Position) * 0.01f, local);
    Put(slot.localPos, local * 100.0f);
    NxVec3 d = Vec(light.Direction);
    const float len = d.magnitude();
    // A zero direction stays zero instead of being divided by its length.
    if (len > 0.0f) d = d * (1.0f / len);
    NxVec3 localDir;
    pose.M.multiplyByTranspose(d, localDir);
    Put(slot.localDir, localDir);
    slot.used = true;
    m_followsLights = true;
  };
  if (o.lightLinked)
    if (const WorldLight* light = LevelLight(o.linkedLight)) capture(m_lights[0], *light);
  for (int k = 0; k < 8; ++k)
    if (o.destroyLightLinked[k])
      if (const WorldLight* light = LevelLight(o.destroyLights[k])) capture(m_lights[1 + k], *light);
}

// A light moves only if its row flag is set now and its slot was captured at creation; a light
// linked later has no stored direction to turn.
void GameDynamicBody::MoveFollowingLights(const NakModel& o) {
  // Most bodies carry no light: they neither read the pose nor wait for
  // the light table.
  if (!m_followsLights) return;
  const NxMat34 pose = m_actor->getGlobalPose();
  std::lock_guard<std::recursive_mutex> hold(LightTableMutex());
  if (o.lightLinked && m_lights[0].used) {
    if (WorldLight* light = LevelLight(o.linkedLight)) {
      // The row's light offset, turned by the light's own angles, then placed by the body.
      D3DXMATRIX turn;
      D3DXMatrixRotationYawPitchRoll(&turn, o.lightYaw, o.lightPitch, o.lightRoll);
      D3DXVECTOR3 offset(o.lightOffset[0], o.lightOffset[1], o.lightOffset[2]), turned;
      D3DXVec3TransformCoord(&turned, &offset, &turn);
      // The offset is already in centimetres, so only the pose's translation is scaled. The row's
      // offset places this light; slot 0 supplies just the direction.
      const NxVec3 p = pose.M * NxVec3(turned.x, turned.y, turned.z) + pose.t * 100.0f;
      Put(light->Position, p);
      Put(light->Direction, pose.M * Vec(m_lights[0].localDir));
    }
  }
  for (int k = 0; k < 8; ++k) {
    const FollowingLight& slot = m_lights[1 + k];
    if (!o.destroyLightLinked[k] || !slot.used) continue;
    if (WorldLight* light = LevelLight(o.destroyLights[k])) {
      // Reverses the capture: a stored 50 becomes 0.5 m, plus a body at 2 m gives 2.5 m, written
      // as 250 cm.
      Put(light->Position, (pose.M * (Vec(slot.localPos) * 0.01f) + pose.t) * 100.0f);
      Put(light->Direction, pose.M * Vec(slot.localDir));
    }
  }
}

// The owner record exists from construction on, so kind and index can be filled in before there is
// an actor.
GameDynamicBody::GameDynamicBody() : m_gameObject(new GameObject) { m_gameObject->body = this; }

// Takes the body apart from the outside in: carrier, table slot, joints, skeleton, attachments,
// actor, owner record, world lists. The steps that need the actor come before its release.
GameDynamicBody::~GameDynamicBody() {
  Physics* world = GetPhysics();
  // The player may be carrying this body: it is dropped first.
  if (m_actor && GetPhysicsHooks().dropCarriedActor) GetPhysicsHooks().dropCarriedActor(m_actor);
  if (m_gameObject) {
    const int32_t index = m_gameObject->objIndex;
    if (m_gameObject->kind == kBodyLevelObject) {
      // The slot is emptied only while it still holds this actor, so another body that has since
      // taken the row keeps its entry.
      if (index >= 0 && static_cast<size_t>(index) < GameBodies.size() && m_actor &&
          GameBodies[index].actor == m_actor)
        GameBodies[index].actor = nullptr;
    } else if (m_gameObject->kind == kBodyToolItem) {
      if (index >= 0 && static_cast<size_t>(index) < WorldItemRecords.size()) {
        if (WorldItemRecords[index].body == this) WorldItemRecords[index].body = nullptr;
      } else {
        ENGINE_LOG(4, "GameDynamicBody::~GameDynamicBody() remove pointer from Tools (m_gameObject->objIndex >= "
                      "NumTools)!!!");
      }
    }
  }
  NxScene* scene = world ? world->scene() : nullptr;
  if (m_actor && scene) {
    // Joints are gathered first and released while the actor they connect still exists.
    std::vector<NxJoint*> joints;
    CollectActorJoints(m_actor, joints);
    for (NxJoint* joint : joints) scene->releaseJoint(*joint);
    const NxU32 count = m_actor->getNbShapes();
    NxShape* const* shapes = m_actor->getShapes();
    for (NxU32 i = 0; i < count; ++i) {
      if (NxCCDSkeleton* skeleton = shapes[i]->getCCDSkeleton()) {
        // One skeleton may sit on several shapes (tool items): all let go
        // of it before it is released, once.
        for (NxU32 k = i; k < count; ++k)
          if (shapes[k]->getCCDSkeleton() == skeleton) shapes[k]->setCCDSkeleton(nullptr);
        world->sdk()->releaseCCDSkeleton(*skeleton);
        break;
      }
    }
    if (m_hasShapeAttachments) ReleaseShapeAttachments(m_actor);
    scene->releaseActor(*m_actor);
  }
  m_actor = nullptr;
  // The record is the actor's user data, so it must outlive the actor.
  delete m_gameObject;
  m_gameObject = nullptr;
  if (world) {
    // DeleteBodiesReadyForRemoval relies on this: its index then points at the next body.
    world->RemoveFromBodyList(this);
    world->RemoveFromCrackPieceList(this);
  }
}

// Builds a descriptor, creates the actor from it, then fills in the owner record and the settings
// for a static or moving body. When primary is false, shapes and pose are taken as they stand in
// actorDesc. Nothing in the body or the row's slot changes until the actor exists.
bool GameDynamicBody::CreateForLevelObject(int32_t row, int32_t hardwareIndex, bool isStatic, NxActorDesc* actorDesc,
                                           bool kinematic, bool primary) {
  Physics* world = GetPhysics();
  NxScene* scene = world ? world->scene() : nullptr;
  NakModel* o = Row(row);
  if (!scene || !o || !o->dynamic || o->model == -1) return false;
  const ModelRecord* model = GetModel(o->model);
  if (!model) return false;

  NxActorDesc localDesc;
  NxActorDesc& desc = actorDesc ? *actorDesc : localDesc;
  struct ShapeOwner {  // the shape descriptors built here are freed however the call ends
    NxActorDesc* desc = nullptr;
    ~ShapeOwner() {
      if (desc) ReleaseShapeDescs(*desc);
    }
  } owner;
  if (primary) {
    // A reused descriptor may still hold shapes from an earlier call; they are freed before the
    // reset forgets them.
    ReleaseShapeDescs(desc);
    desc.setToDefault();
    if (!BuildShapeDescsFromColliders(o->model, o->scale, desc)) {
      // The guard is not armed yet, so this path frees partly built shapes itself.
      ReleaseShapeDescs(desc);
      desc.setToDefault();
      return false;
    }
    owner.desc = &desc;
    D3DXMATRIX rotation;
    D3DXMatrixRotationYawPitchRoll(&rotation, o->placeYaw, o->placePitch, o->placeRoll);
    // With row vectors the placement angles turn the object first and its own matrix second;
    // swapping the factors would change the result.
    if (o->hasOwnMatrix) rotation = rotation * D3DXMATRIX(o->ownMatrix);
    MatrixToNxMat33(desc.globalPose.M, rotation);
    desc.globalPose.t = NxVec3(o->position[0] * 0.01f, o->position[1] * 0.01f, o->position[2] * 0.01f);
  }
  NxBodyDesc bodyDesc;
  // PhysX makes an actor without a body descriptor static.
  if (isStatic) {
    desc.body = nullptr;
    desc.density = 0;
  } else {
    desc.body = &bodyDesc;
    desc.density = 1.0f;
  }
  if (!desc.isValid()) {
    desc.body = nullptr;
    return false;
  }
  NxActor* actor = scene->createActor(desc);
  // bodyDesc lives in this call's stack frame, so a caller's descriptor must not keep pointing at
  // it.
  desc.body = nullptr;
  if (!actor) return false;

  GameObject& g = *m_gameObject;
  g.surface = model->surfaceMaterial;
  g.kind = kBodyLevelObject;
  g.objIndex = row;
  g.modelIndex = o->model;
  for (int k = 0; k < 3; ++k) g.scale[k] = o->scale[k];
  g.body = this;
  g.drawFlag = false;
  g.name = LogFormat("NakModelType [%s][%d]_HW_[%d]", model->Name, row, hardwareIndex);
  actor->setName("testActorName");
  actor->userData = &g;
  m_actor = actor;

  if (isStatic) {
    SetActorShapesGroup(actor, 1);
  } else {
    const float mass = model->Mass;
    // Density 0 with a total mass makes PhysX scale the shapes' mass to that total. A model mass
    // of 0 or less keeps the mass that came from density 1.
    if (mass > 0.0f) actor->updateMassFromShapes(0, mass);
    // Masses outside 1 to 100 are reported but not corrected: 0.5 is logged and still used.
    if (mass < 1.0f || mass > 100.0f)
      ENGINE_LOG(3, "масса объекта НЕ ПРАВИЛЬНАЯ ( %s | %f )", model->Name, static_cast<double>(mass));
    SetActorShapesGroup(actor, 2);
    // MoverSetPosition moves only bodies that carry this flag.
    if (kinematic) actor->raiseBodyFlag(NX_BF_KINEMATIC);
    AttachTriggerColliders();
  }
  actor->setGroup(kActorGroupGameBody);
  // Only the primary actor becomes the one found through the row.
  if (primary && static_cast<size_t>(row) < GameBodies.size()) GameBodies[row].actor = actor;

  if (isStatic) {
    // Update returns at once for static bodies, so their box and row are brought in step here,
    // once.
    m_static = true;
    ComputeBounds(m_bounds);
    SyncNakModelFromBody(row, actor->getGlobalPose(), m_bounds);
  } else {
    m_weightClass = model->WeightClass;
    actor->setDominanceGroup(DominanceOfWeightClass(m_weightClass));
    LoadCracksXml(CracksFileName(model->Name).c_str());
  }
  CaptureFollowingLights(*o);
  return true;
}

// Kind and objIndex must be set beforehand, since they choose the slot to fill. A level object's
// slot takes the actor itself, a tool item's record takes the body. A null actor empties the level
// object's slot.
void GameDynamicBody::SetActor(NxActor* actor) {
  if (!m_gameObject) return;
  const int32_t index = m_gameObject->objIndex;
  if (m_gameObject->kind == kBodyLevelObject || m_gameObject->kind == kBodyOwnModelLevelObject) {
    if (index >= 0 && static_cast<size_t>(index) < GameBodies.size()) GameBodies[index].actor = actor;
  } else if (m_gameObject->kind == kBodyToolItem) {
    if (index >= 0 && static_cast<size_t>(index) < WorldItemRecords.size()) WorldItemRecords[index].body = this;
  }
  if (actor) actor->userData = m_gameObject;
  m_gameObject->body = this;
  m_actor = actor;
}

// Decides first whether the body needs work this frame, then checks for a fall, refreshes box and
// root pose, and finally acts by kind. Life runs down even for sleeping bodies.
void GameDynamicBody::Update(float frameTime) {
  if (m_static || !m_actor || !m_gameObject) return;
  GameObject& g = *m_gameObject;
  if (g.kind == kBodyLevelObject) {
    const NakModel* o = Row(g.objIndex);
    // An inactive row stops everything, the life countdown included.
    if (!o || !o->active) return;
  }
  // Tool items and crack pieces never count as asleep because their model is drawn from this
  // method; skipping them would make them vanish at rest.
  bool sleeping = m_actor->isSleeping() && g.kind != kBodyCrackPiece && g.kind != kBodyToolItem;
  if (m_hasShapeAttachments) {
    WakeNearbyBodies();
    sleeping = false;
  }
  // A kinematic body is moved from outside the simulation, so its row is refreshed every frame.
  if (m_actor->readBodyFlag(NX_BF_KINEMATIC)) sleeping = false;
  m_life -= frameTime;
  // Happens once per piece: with an initial life of 5, the shapes change group when m_life drops
  // below 4.
  if (g.kind == kBodyCrackPiece && m_groupSwitchPending && m_initialLife - m_life > 1.0f) {
    m_groupSwitchPending = false;
    SetActorShapesGroup(m_actor, 18);
  }
  // A one-time request that gets a sleeping body through one full update.
  if (m_forceUpdate)
    m_forceUpdate = false;
  else if (sleeping)
    return;
  if ((g.kind == kBodyCrackPiece || g.kind == kBodyLevelObject) && checkOut()) {
    // These two values satisfy IsReadyForRemoval; the body still finishes this update and goes in
    // a later pass.
    m_keep = false;
    m_life = -1.0f;
  }
  ComputeBounds(m_bounds);
  if (m_actor->getNbShapes() > 0) m_rootPose = m_actor->getShapes()[0]->getGlobalPose();
  switch (g.kind) {
    case kBodyLevelObject:
    case kBodyOwnModelLevelObject:
      SyncNakModelFromBody(g.objIndex, m_actor->getGlobalPose(), m_bounds);
      if (const NakModel* o = Row(g.objIndex)) MoveFollowingLights(*o);
      return;
    case kBodyToolItem:
    case kBodyCrackPiece: {
      ModelRecord* model = g.kind == kBodyToolItem ? GetModel(g.modelIndex) : nullptr;
      const WorldItemRecord* item =
          g.objIndex >= 0 && static_cast<size_t>(g.objIndex) < WorldItemRecords.size() ? &WorldItemRecords[g.objIndex]
                                                                                      : nullptr;
      if (model && item) {
        // DrawBodyModel reads the overlay from the model record, which all users of the model
        // share. The item's values are lent to it for this draw, and the switch is cleared
        // afterwards so that other draws do not inherit them.
        model->draw.shieldOn = item->overlayOn;
        model->draw.shieldColour = static_cast<uint32_t>(item->overlayValue);
        model->draw.shieldWidth = item->overlayLevel;
      }
      DrawBodyModel(g.modelIndex, g.scale, m_actor->getGlobalPose(), m_bounds);
      if (model && item) model->draw.shieldOn = 0;
      if (g.followActor && g.followActor->getNbShapes() > 0) {
        // attachPose is relative to the followed shape, so it stands on the right. The move takes
        // effect in the next physics step, after this frame's draw.
        const NxMat34 pose = g.followActor->getShapes()[0]->getGlobalPose() * g.attachPose;
        m_actor->moveGlobalPose(pose);
      }
      return;
    }
    default:
      return;
  }
}

// Compares the centre of mass, in centimetres, with the lower map bound on each axis; one axis is
// enough. At z = -3 m the value is -300, which is out for a bound of -250. Static and kinematic
// bodies and an unloaded map answer false.
bool GameDynamicBody::checkOut() {
  if (!m_actor || !m_actor->isDynamic() || m_actor->readBodyFlag(NX_BF_KINEMATIC)) return false;
  const LevelMap& map = CollisionGeometryMap();
  if (!map.loaded) return false;
  const NxVec3 p = m_actor->getCMassGlobalPosition() * 100.0f;
  if (p.x < map.boundsMin.x || p.y < map.boundsMin.y || p.z < map.boundsMin.z) {
    ENGINE_LOG(1, "GameDynamicBody::checkOut() [%d]", m_gameObject ? m_gameObject->objIndex : -1);
    return true;
  }
  return false;
}

void GameDynamicBody::ComputeBounds(BodyBounds& bounds) const {
  // The box starts inverted, so the first shape replaces both corners. Without an actor or shapes
  // it stays inverted, with min above max.
  bounds = BodyBounds();
  if (!m_actor) return;
  // All shapes' boxes and positions come in one call; bodies with more
  // shapes than fit here ask again with room for all.
  constexpr NxU32 kShapesAtOnce = 16;
  NxBounds3 fixedBoxes[kShapesAtOnce];
  NxVec3 fixedPositions[kShapesAtOnce];
  std::vector<NxBounds3> moreBoxes;
  std::vector<NxVec3> morePositions;
  const NxBounds3* boxes = fixedBoxes;
  const NxVec3* positions = fixedPositions;
  NxU32 count = m_actor->getShapesWorldBounds(fixedBoxes, fixedPositions, kShapesAtOnce);
  if (count > kShapesAtOnce) {
    moreBoxes.resize(count);
    morePositions.resize(count);
    // The count is capped at the room allotted, so the loop below cannot read past the buffers.
    count = std::min(count, m_actor->getShapesWorldBounds(moreBoxes.data(), morePositions.data(), count));
    boxes = moreBoxes.data();
    positions = morePositions.data();
  }
  // Testing before the decrement lets the unsigned index stop at 0 without wrapping.
  for (NxU32 i = count; i-- > 0;) {
    const NxBounds3& w = boxes[i];
    const NxVec3& g = positions[i];
    const NxVec3 c = (w.min + w.max) * 0.5f;
    const NxVec3 h = (w.max - w.min) * 0.5f;
    // For a shape centred on its position at 2 m with half size 0.5, this gives 2 + 198 = 200,
    // less and plus 50: 150 to 250 cm.
    const NxVec3 lo = c - h * 100.0f + g * 99.0f, hi = c + h * 100.0f + g * 99.0f;
    const float l[3] = {lo.x, lo.y, lo.z}, u[3] = {hi.x, hi.y, hi.z};
    for (int k = 0; k < 3; ++k) {
      // fmin and fmax pass over a NaN operand, so one bad shape box cannot spoil the union.
      bounds.min[k] = std::fmin(bounds.min[k], l[k]);
      bounds.max[k] = std::fmax(bounds.max[k], u[k]);
    }
  }
}

// Mixes units on purpose of its callers: a box from 1 to 3 m has centre 2 and half size 100,
// giving -98 and 102. MoverSetPosition recovers the centre as their mean and scales only that.
void ComputeActorBounds(NxActor* actor, BodyBounds& bounds) {
  bounds = BodyBounds();
  if (!actor || actor->getNbShapes() == 0) return;
  NxBounds3 all;
  all.setEmpty();
  const NxU32 count = actor->getNbShapes();
  NxShape* const* shapes = actor->getShapes();
  for (NxU32 i = 0; i < count; ++i) {
    NxBounds3 w;
    shapes[i]->getWorldBounds(w);
    all.combine(w);
  }
  const NxVec3 c = (all.min + all.max) * 0.5f;
  const NxVec3 h = (all.max - all.min) * 50.0f;
  const float lo[3] = {c.x - h.x, c.y - h.y, c.z - h.z}, hi[3] = {c.x + h.x, c.y + h.y, c.z + h.z};
  for (int k = 0; k < 3; ++k) {
    bounds.min[k] = lo[k];
    bounds.max[k] = hi[k];
  }
}

void SetDynamicCanDamage(int32_t row, bool canDamage) {
  Physics* world = GetPhysics();
  if (!world || row < 0 || static_cast<size_t>(row) >= NakModels.rows.size()) return;
  if (GameDynamicBody* body = world->FindBodyOfRow(static_cast<uint32_t>(row))) body->m_canDamage = canDamage;
}

// Answers the pose last stored by Update or ApplyBoneShapePoses, not a fresh reading from the
// actor.
void GetDynamicBodyRootColliderPos(int32_t row, float out[3]) {
  out[0] = out[1] = out[2] = 0.0f;
  Physics* world = GetPhysics();
  GameDynamicBody* body = world && row >= 0 ? world->FindBodyOfRow(static_cast<uint32_t>(row)) : nullptr;
  if (body) Put(out, body->m_rootPose.t * 100.0f);
}

namespace {

// Deletes the bodies of `list` that are ready for removal, in place. A
// body's destructor takes it out of the list, so the walk stays on the same
// index after a deletion (and drops the entry itself should it remain).
void DeleteBodiesReadyForRemoval(std::vector<GameDynamicBody*>& list) {
  for (size_t i = 0; i < list.size();) {
    GameDynamicBody* body = list[i];
    if (!body || !body->IsReadyForRemoval()) {
      ++i;
      continue;
    }
    delete body;
    if (i < list.size() && list[i] == body) list.erase(list.begin() + std::ptrdiff_t(i));
  }
}

// Updates the bodies of `list` by index, so that a list that grows during
// the walk is never read through a stale pointer.
void UpdateBodies(const std::vector<GameDynamicBody*>& list, float frameTime) {
  // The size is read again each turn, so bodies added during the walk are updated in the same
  // pass.
  for (size_t i = 0; i < list.size(); ++i)
    if (GameDynamicBody* body = list[i]) body->Update(frameTime);
}

}  // namespace

void UpdateGameDynamicBodies(float frameTime) {
  Physics* world = GetPhysics();
  // A missing hook counts as a game that is not running.
  bool (*running)() = GetPhysicsHooks().gameRunning;
  if (!world || !running || !running()) return;  // no bodies while the world is made or torn down
  // Removal first, on this thread, so the updates below never meet a
  // deleted body.
  DeleteBodiesReadyForRemoval(world->m_gameDynBodies);
  UpdateBodies(world->m_gameDynBodies, frameTime);
  DeleteBodiesReadyForRemoval(world->m_levelDynBodies);
  UpdateBodies(world->m_levelDynBodies, frameTime);
}
