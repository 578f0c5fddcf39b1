// The physics step of the game worker, the body registry with its lookups,
// joints, CCD skeletons and the level actors built at level start.
#include <algorithm>
#include <cmath>

#include "physics/bodies/BodyPoses.h"
#include "physics/bodies/DynamicBody.h"
#include "physics/level/LevelVolumeActors.h"
#include "physics/level/LevelObjectJoints.h"
#include "physics/Physics.h"
#include "physics/PhysXUtils.h"
#include "physics/items/WorldItems.h"
#include "persons/models/ModelTable.h"
#include "base/winapi/d3dx_math.h"
#include "world/CollisionQueries.h"
#include "world/LevelMapFile.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"

// ---- Step ----

void Physics::startSimulation(float step) {
  // Does nothing while the world is inactive or has no scene; m_simulating then keeps its value,
  // so fetchResults() has no new step to collect.
  if (!m_active.load() || !m_scene) return;
  // Shapes the last drawn frame placed on their bones move now, between steps.
  ApplyBoneShapePoses();
  // The first call only arms the simulation: bone shapes are placed, but simulate() is not run and
  // m_simulating stays unset. Stepping begins with the second call.
  if (!m_simulationArmed) {
    m_simulationArmed = true;
    return;
  }
  // The largest substep equals the step itself, so simulate(step) advances in one substep of
  // exactly that length; 8 is merely the upper limit on substeps.
  m_scene->setTiming(step, 8, NX_TIMESTEP_FIXED);
  // Sends commands still buffered for the scene before the step starts.
  m_scene->flushStream();
  m_scene->simulate(step);
  m_simulating = true;
}

// Completes the step begun by startSimulation(). Clearing m_simulating makes each step collectable
// once: a second call in a row returns false, as does a call after the arming pass.
bool Physics::fetchResults() {
  if (!m_simulating || !m_scene) return false;
  // The true argument makes this wait until the rigid-body results are ready, so the caller may
  // stall here for the rest of the step.
  m_scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
  m_simulating = false;
  return true;
}

void Physics::updateControllers() {
  if (NxControllerManager* manager = m_controllerManager.manager()) manager->updateControllers();
}

// ---- Body registry ----

GameDynamicBody* Physics::findGameDynBody(const NxActor* actor) const {
  // A null actor is refused up front; otherwise it would match the first body whose own m_actor is
  // null.
  if (!actor) return nullptr;
  for (GameDynamicBody* body : m_gameDynBodies)
    if (body && body->m_actor == actor) return body;
  return nullptr;
}

// Finds the body that stands for a NakModels row. Both kinds 1 and 6 index that table, while kind
// 2 uses the same objIndex field for world items, so the kind must be tested with the index: item
// 5 must not answer for row 5.
GameDynamicBody* Physics::FindBodyOfRow(uint32_t row) const {
  if (row >= NakModels.rows.size()) return nullptr;
  for (GameDynamicBody* body : m_gameDynBodies) {
    const GameObject* o = body ? body->m_gameObject : nullptr;
    if (o && (o->kind == 1 || o->kind == 6) && o->objIndex == static_cast<int32_t>(row)) return body;
  }
  return nullptr;
}

GameDynamicBody* Physics::FindBodyOfWorldItem(int32_t item) const {
  for (GameDynamicBody* body : m_gameDynBodies) {
    const GameObject* o = body ? body->m_gameObject : nullptr;
    if (o && o->kind == 2 && o->objIndex == item) return body;
  }
  return nullptr;
}

// Destroys the body that owns this actor, so pointers to that body held elsewhere dangle once this
// returns true. False means no registered body has the actor and nothing was changed.
bool Physics::releaseGameDynBodyOf(const NxActor* actor) {
  GameDynamicBody* body = findGameDynBody(actor);
  if (!body) return false;
  delete body;  // the destructor takes it out of the lists
  return true;
}

namespace {
// Erases the first matching entry and keeps the order of the rest. The body itself is not deleted,
// and a body that was never listed just gives false, so a destructor can call this for a list it
// may not be in.
bool RemoveFirst(std::vector<GameDynamicBody*>& list, GameDynamicBody* body) {
  if (!body) return false;
  auto it = std::find(list.begin(), list.end(), body);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}
}  // namespace

bool Physics::RemoveFromBodyList(GameDynamicBody* body) { return RemoveFirst(m_gameDynBodies, body); }
bool Physics::RemoveFromCrackPieceList(GameDynamicBody* body) { return RemoveFirst(m_levelDynBodies, body); }

int32_t Physics::CountActorJoints(const NxActor* actor) const {
  if (!actor || !m_scene) return 0;
  int32_t count = 0;
  // The scene holds a single joint iterator, so it must be rewound before counting, and another
  // joint walk must not be nested inside this loop.
  m_scene->resetJointIterator();
  while (NxJoint* joint = m_scene->getNextJoint()) {
    NxActor* a0 = nullptr;
    NxActor* a1 = nullptr;
    joint->getActors(&a0, &a1);
    // A joint fixed to the world reports null for one end; the actor was checked as non-null, so
    // that end can't match. A joint counts once, whichever end the actor is on.
    if (a0 == actor || a1 == actor) ++count;
  }
  return count;
}

NxJoint* Physics::CreateJoint(int kind, const NxJointDesc* desc) {
  // The kind is only checked to be within 0 to 2; the type of joint that gets built follows from
  // the descriptor passed in.
  if (!desc || !m_scene || kind < 0 || kind > 2) return nullptr;
  return m_scene->createJoint(*desc);
}

// ---- CCD skeletons ----

namespace {

// A closed triangle mesh of a box of half extents h.
void BoxMesh(const NxVec3& h, std::vector<NxVec3>& points, std::vector<NxU32>& triangles) {
  // The bits of i pick the corner: 4 is x, 2 is y, 1 is z. For example, i = 5 gives (+x, -y, +z).
  // The face table below depends on this numbering.
  for (int i = 0; i < 8; ++i)
    points.push_back(NxVec3(i & 4 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 1 ? h.z : -h.z));
  // Two triangles per side, wound counter-clockwise seen from outside. Triangle 0, 1, 3 lies on
  // the -x side and its normal points to -x. Swapping two indices would turn that face inward.
  const NxU32 faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                              {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
  for (const auto& f : faces) triangles.insert(triangles.end(), f, f + 3);
}

// A closed mesh of a capsule along y (height 0 gives a sphere): rings of
// `segments` points on two hemispheres.
void CapsuleMesh(float radius, float height, int segments, std::vector<NxVec3>& points,
                 std::vector<NxU32>& triangles) {
  // Fewer than 3 segments can't enclose a volume, so the count is raised to 3. With 8 segments
  // there are 4 rings per hemisphere, giving 2 * 4 * 8 + 2 = 66 points.
  const int n = std::max(3, segments);
  const int rings = std::max(2, n / 2);  // per hemisphere, pole excluded
  const float half = height * 0.5f;
  points.push_back(NxVec3(0, half + radius, 0));  // top pole
  // Rings from the top hemisphere's first ring down to the bottom's last.
  for (int hemi = 0; hemi < 2; ++hemi) {
    for (int r = 1; r <= rings; ++r) {
      // The angle grows to the equator in the top half and shrinks again in the bottom half. With
      // 4 rings it runs 22.5, 45, 67.5, 90 and then 90, 67.5, 45, 22.5 degrees. Both halves have
      // an equator ring, and the band between the two is the side wall of the capsule.
      const float a = (hemi == 0 ? r : rings - r + 1) * 1.5707963f / rings;  // angle from the pole
      const float y = (hemi == 0 ? 1.0f : -1.0f) * (radius * std::cos(a) + half);
      const float rr = radius * std::sin(a);
      for (int k = 0; k < n; ++k) {
        const float t = k * 6.2831853f / n;
        points.push_back(NxVec3(rr * std::cos(t), y, rr * std::sin(t)));
      }
    }
  }
  // The index code takes the top pole as point 0 and the first ring as starting at 1, so the
  // points list must be empty on entry.
  const NxU32 bottom = static_cast<NxU32>(points.size());
  points.push_back(NxVec3(0, -half - radius, 0));
  const int ringCount = rings * 2;
  // The modulo closes each ring: with n = 8, at(0, 8) returns point 1, the same as at(0, 0),
  // rather than the start of the next ring.
  auto at = [n](int ring, int k) { return static_cast<NxU32>(1 + ring * n + (k % n)); };
  for (int k = 0; k < n; ++k) triangles.insert(triangles.end(), {0u, at(0, k + 1), at(0, k)});
  // Every quad between neighbouring rings is split into two triangles. These and both pole fans
  // keep the outward winding.
  for (int ring = 0; ring + 1 < ringCount; ++ring)
    for (int k = 0; k < n; ++k) {
      triangles.insert(triangles.end(), {at(ring, k), at(ring, k + 1), at(ring + 1, k)});
      triangles.insert(triangles.end(), {at(ring + 1, k), at(ring, k + 1), at(ring + 1, k + 1)});
    }
  for (int k = 0; k < n; ++k) triangles.insert(triangles.end(), {bottom, at(ringCount - 1, k), at(ringCount - 1, k + 1)});
}

}  // namespace

// Builds a closed mesh of the actor's first shape, sized by scale, and attaches it as that shape's
// CCD skeleton. Returns false without a record for a static actor, a shape that already has a
// skeleton, or a shape other than sphere, box or capsule. Further shapes of the actor are left
// alone.
bool CcdSkeletonList::Add(NxActor* actor, float scale, int segments) {
  if (!actor || !actor->isDynamic() || actor->getNbShapes() == 0) return false;
  NxShape* shape = actor->getShapes()[0];
  if (!shape || shape->getCCDSkeleton()) return false;
  Physics* world = GetPhysics();
  if (!world || !world->sdk()) return false;
  CcdSkeletonRecord record;
  std::vector<NxVec3> points;
  std::vector<NxU32> triangles;
  if (NxSphereShape* sphere = shape->isSphere()) {
    record.shapeKind = 34;
    record.radius = sphere->getRadius();
    CapsuleMesh(record.radius * scale, 0.0f, segments, points, triangles);
  } else if (NxBoxShape* box = shape->isBox()) {
    record.shapeKind = 32;
    // PhysX box dimensions are half extents, which is what BoxMesh() expects, so they are not
    // halved here. The record keeps the unscaled sizes; only the mesh is scaled.
    const NxVec3 d = box->getDimensions();
    record.boxDimensions[0] = d.x;
    record.boxDimensions[1] = d.y;
    record.boxDimensions[2] = d.z;
    BoxMesh(NxVec3(d.x * scale, d.y * scale, d.z * scale), points, triangles);
  } else if (NxCapsuleShape* capsule = shape->isCapsule()) {
    record.shapeKind = 35;
    record.radius = capsule->getRadius();
    record.height = capsule->getHeight();
    // The height is the distance between the hemisphere centres. Radius 0.5, height 2 and scale
    // 0.5 give poles at y = 0.75 and -0.75.
    CapsuleMesh(record.radius * scale, record.height * scale, segments, points, triangles);
  } else {
    return false;
  }
  if (points.empty()) return false;
  NxSimpleTriangleMesh mesh;
  mesh.numVertices = static_cast<NxU32>(points.size());
  // The descriptor only points into the two vectors, so they must stay alive and unchanged until
  // createCCDSkeleton() returns.
  mesh.points = points.data();
  mesh.pointStrideBytes = sizeof(NxVec3);
  mesh.numTriangles = static_cast<NxU32>(triangles.size() / 3);
  mesh.triangles = triangles.data();
  mesh.triangleStrideBytes = 3 * sizeof(NxU32);
  mesh.flags = 0;
  record.skeleton = world->sdk()->createCCDSkeleton(mesh);
  if (!record.skeleton) return false;
  shape->setCCDSkeleton(record.skeleton);
  m_records.push_back(record);
  return true;
}

// A body releases the skeleton of its own first shape when it is destroyed,
// so the list only drops its records (every skeleton is released once).
void CcdSkeletonList::Clear() { m_records.clear(); }

// ---- Level actors ----

int32_t CreateTriggerVolumeActors() {
  // The result counts the enabled rows of kind 17, not the actors made: rows are still counted
  // when there is no scene or createActor() fails.
  Physics* world = GetPhysics();
  NxScene* scene = world ? world->scene() : nullptr;
  int32_t examined = 0;
  for (LevelVolumeRecord& row : LevelVolumeRecords) {
    if (row.Disabled() || !row.Enabled() || row.kind != 17) continue;
    ++examined;
    if (!scene) continue;
    NxBoxShapeDesc box;
    // Level units are a hundred to one physics unit, so a half extent of 150 becomes 1.5. The
    // position below is scaled alike.
    box.dimensions = NxVec3(row.halfExtents[0] * 0.01f, row.halfExtents[1] * 0.01f, row.halfExtents[2] * 0.01f);
    // No body descriptor is set, which makes the actor static.
    NxActorDesc desc;
    desc.shapes.pushBack(&box);
    desc.globalPose.t = NxVec3(row.position[0] * 0.01f, row.position[1] * 0.01f, row.position[2] * 0.01f);
    D3DXMATRIX rotation;
    D3DXMatrixRotationYawPitchRoll(&rotation, row.F32(LevelVolumeRecord::kYaw), row.F32(LevelVolumeRecord::kPitch),
                                   row.F32(LevelVolumeRecord::kRoll));
    // Row vectors to column vectors: the transpose.
    desc.globalPose.M.setColumnMajorStride4(&rotation._11);
    NxActor* actor = scene->createActor(desc);
    if (!actor) continue;
    const NxU32 count = actor->getNbShapes();
    NxShape* const* shapes = actor->getShapes();
    for (NxU32 i = count; i-- > 0;) shapes[i]->setGroup(kCollisionGroupTriggerVolume);
    actor->setGroup(kActorGroupTriggerVolume);
    // The actor keeps the address of the row itself, so the row must not move in memory while the
    // actor exists.
    actor->userData = &row;
    // Leave and stay events are requested, enter is not. The three disable flags let bodies and
    // rays pass through the volume.
    for (NxShapeFlag flag : {NX_TRIGGER_ON_LEAVE, NX_TRIGGER_ON_STAY, NX_SF_DISABLE_COLLISION,
                             NX_SF_DISABLE_RAYCASTING, NX_SF_DISABLE_RESPONSE})
      for (NxU32 i = count; i-- > 0;) shapes[i]->setFlag(flag, true);
  }
  return examined;
}

void CreateMapModelStaticActors() {
  LevelMap& map = CollisionGeometryMap();
  for (size_t i = 0; i < map.mapModels.size(); ++i) {
    const MapModelStored& stored = map.mapModels[i].stored;
    if (stored.noModel || !stored.enabled) continue;
    NxActorDesc desc;
    CreateMapModelStaticActor(static_cast<int>(i), false, desc, true);
    // The shape descriptors left in desc are on the heap and belong to this loop. They are freed
    // once the actor call has returned, and the list is cleared so that no dangling pointers
    // remain in it.
    for (NxU32 s = 0; s < desc.shapes.size(); ++s) delete desc.shapes[s];
    desc.shapes.clear();
  }
}

GameDynamicBody* Physics::CreateLevelObjectBody(uint32_t row) {
  if (row >= NakModels.rows.size()) return nullptr;
  const NakModel& o = NakModels.rows[row];
  if (!o.dynamic || !o.active || !o.modelReady || o.model < 0) return nullptr;
  const ModelRecord* model = GetModel(o.model);
  if (!model) return nullptr;
  const int32_t kind = model->kind;
  // These model kinds get no body; kind 14, between the two ranges, does.
  if ((kind >= 10 && kind <= 13) || (kind >= 15 && kind <= 19)) return nullptr;
  const bool isStatic = kind == 0 || kind == 1;
  auto* body = new GameDynamicBody();
  // Static bodies (kinds 0 and 1) are created with hardware index 0, others with m_hardwareIndex.
  // A body that fails here is deleted before it enters the list, so lookups never see it.
  if (!body->CreateForLevelObject(static_cast<int32_t>(row), isStatic ? 0 : m_hardwareIndex, isStatic)) {
    delete body;
    return nullptr;
  }
  m_gameDynBodies.push_back(body);
  return body;
}

// Character controllers cache the geometry around them; this makes them drop that cache, which is
// needed after shapes in the scene change.
void Physics::ReportSceneChanged() {
  if (NxControllerManager* controllers = m_controllerManager.manager())
    for (NxU32 i = 0; i < controllers->getNbControllers(); ++i)
      if (NxController* c = controllers->getController(i)) c->reportSceneChanged();
}

void Physics::CreateLevelObjectBodies() {
  for (size_t i = 0; i < NakModels.rows.size(); ++i) CreateLevelObjectBody(static_cast<uint32_t>(i));
  // Tool items lying in the level get their bodies, asleep until touched.
  const float unit[3] = {1.0f, 1.0f, 1.0f};
  for (size_t i = 0; i < WorldItemRecords.size(); ++i) {
    WorldItemRecord& item = WorldItemRecords[i];
    // Items flagged as having no tool, or as inactive with the exact value 1, get no body.
    if (item.U8(WorldItemRecord::kNoTool) != 0 || item.U8(WorldItemRecord::kInactive) == 1) continue;
    CreateToolItemBody(static_cast<int32_t>(i), unit);
    // The body is read back from the item and may be null, or lack an actor, so both are tested
    // before it is put to sleep.
    if (auto* body = static_cast<GameDynamicBody*>(item.body))
      if (body->m_actor) body->m_actor->putToSleep();
  }
}

// The order matters: CreateTriggerVolumeActors() makes nothing while the world has no scene, and
// the joints come last, once the bodies they may connect have been created.
void BuildLevelPhysicsActors() {
  Physics* world = GetPhysics();
  if (!world || !PhysicsEnabled()) return;
  // Level objects stand at their placements; bodies then move the ones they own.
  MarkLinkedNakModels();
  InitNakModelWorldMatrices();
  world->buildLevelPhysics("test");
  CreateTriggerVolumeActors();
  CreateVolumeActors(*world);
  CreateMapModelStaticActors();
  world->CreateLevelObjectBodies();
  world->createNakModelJoints();
}
