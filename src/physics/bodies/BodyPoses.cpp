#include "physics/bodies/BodyPoses.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "persons/models/ModelDrawRequests.h"
#include "device/FrameClock.h"
#include "physics/bodies/BodyContacts.h"
#include "physics/bodies/DynamicBody.h"
#include "physics/PhysXUtils.h"
#include "physics/Physics.h"
#include "persons/models/ModelTable.h"
#include "base/winapi/d3dx_math.h"
#include "world/NakModel.h"

namespace {

// A shape pose computed by the draw, waiting for the worker.
struct QueuedShapePose {
  int32_t row = -1;
  const NxActor* actor = nullptr;  // compared only: the row's actor when queued
  NxU32 shape = 0;
  NxMat34 pose;
  float frameTime = 0.0f;
};

std::mutex g_queueLock;
// At most one entry per bone-following shape of each drawn row: a row drawn
// again before the worker ran replaces its entries.
std::vector<QueuedShapePose> g_queue;

// The link of a shape that follows a bone, or null.
ShapeAttachment* BoneLink(NxShape* shape) {
  auto* link = shape ? static_cast<ShapeAttachment*>(shape->userData) : nullptr;
  if (!link || !link->collider) return nullptr;
  return link->collider->AttachmentPoint && link->collider->AttachmentSlot != -1 ? link : nullptr;
}

D3DXMATRIX Matrix(const float m[16]) { return D3DXMATRIX(m); }

}  // namespace

void SyncNakModelFromBody(int32_t row, const NxMat34& pose, const BodyBounds& box) {
  NakModel* o = row >= 0 ? GetNakModel(row) : nullptr;
  if (!o) return;
  // The body lock holds the row where scripts put it.
  if (o->bodyLocked) return;
  // An object held on its animation keeps its animated matrix and place.
  if (!o->lodHold) {
    NxMat34 cm = pose;
    cm.t = pose.t * 100.0f;
    cm.getColumnMajor44(o->worldMatrix);
    o->position[0] = cm.t.x;
    o->position[1] = cm.t.y;
    o->position[2] = cm.t.z;
  }
  for (int k = 0; k < 3; ++k) {
    o->boundsCentre[k] = (box.min[k] + box.max[k]) * 0.5f;
    o->boxMax[k] = (box.max[k] - box.min[k]) * 0.5f;
  }
}

void UpdateBoneShapes(int32_t row) {
  if (row < 0 || static_cast<size_t>(row) >= NakModels.rows.size() || static_cast<size_t>(row) >= GameBodies.size())
    return;
  NxActor* actor = GameBodies[size_t(row)].actor;
  if (!actor) return;
  const NakModel& o = NakModels.rows[size_t(row)];
  const NakModelBuffers* buffers = static_cast<size_t>(row) < NakModels.buffers.size() ? &NakModels.buffers[size_t(row)]
                                                                                         : nullptr;
  const float frameTime = GetClampedFrameTime();
  std::vector<QueuedShapePose> poses;
  const NxU32 count = actor->getNbShapes();
  NxShape* const* shapes = actor->getShapes();
  for (NxU32 i = 0; i < count; ++i) {
    const ShapeAttachment* link = BoneLink(shapes[i]);
    if (!link) continue;
    const ModelCollider& c = *link->collider;
    const int32_t bone = c.AttachmentSlot;
    if (!buffers || bone < 0 || static_cast<size_t>(bone) >= buffers->boneMatrices.size()) continue;
    // Collider angles and place as stored (engine units), on the bone, on
    // the object as drawn.
    D3DXMATRIX turn, place;
    D3DXMatrixRotationYawPitchRoll(&turn, c.Yaw, c.Pitch, c.Roll);
    D3DXMatrixTranslation(&place, c.Centre[0], c.Centre[1], c.Centre[2]);
    const D3DXMATRIX world = turn * place * Matrix(buffers->boneMatrices[size_t(bone)].m) * Matrix(o.drawMatrix);

    QueuedShapePose q;
    q.row = row;
    q.actor = actor;
    q.shape = i;
    MatrixToNxMat33(q.pose.M, world);
    q.pose.t = NxVec3(world._41 * 0.01f, world._42 * 0.01f, world._43 * 0.01f);
    q.frameTime = frameTime;
    poses.push_back(q);

    if (link->attachedModel != -1) {
      D3DXMATRIX scale, angles, offset;
      D3DXMatrixScaling(&scale, link->scale[0], link->scale[1], link->scale[2]);
      D3DXMatrixRotationYawPitchRoll(&angles, link->angles[1], link->angles[0], link->angles[2]);
      D3DXMatrixTranslation(&offset, link->offset[0], link->offset[1], link->offset[2]);
      const D3DXMATRIX hung = scale * angles * offset * world;
      PostModelDraw(ModelDrawRequest(link->attachedModel, static_cast<const float*>(hung)));
    }
  }
  std::lock_guard<std::mutex> hold(g_queueLock);
  g_queue.erase(std::remove_if(g_queue.begin(), g_queue.end(), [row](const QueuedShapePose& q) { return q.row == row; }),
                g_queue.end());
  g_queue.insert(g_queue.end(), poses.begin(), poses.end());
}

void ApplyBoneShapePoses() {
  std::vector<QueuedShapePose> queued;
  {
    std::lock_guard<std::mutex> hold(g_queueLock);
    queued.swap(g_queue);
  }
  if (queued.empty()) return;
  Physics* world = GetPhysics();
  for (const QueuedShapePose& q : queued) {
    if (q.row < 0 || static_cast<size_t>(q.row) >= GameBodies.size()) continue;
    NxActor* actor = GameBodies[size_t(q.row)].actor;
    // The body may have gone (broken, released) since the draw.
    if (!actor || actor != q.actor || q.shape >= actor->getNbShapes()) continue;
    NxShape* shape = actor->getShapes()[q.shape];
    ShapeAttachment* link = BoneLink(shape);
    if (!link || !q.pose.M.isFinite() || !q.pose.t.isFinite()) continue;
    link->localPose = shape->getGlobalPose();
    link->divisor = q.frameTime;
    shape->setGlobalPose(q.pose);
    if (q.shape == 0 && world)
      if (GameDynamicBody* body = world->FindBodyOfRow(uint32_t(q.row))) body->m_rootPose = shape->getGlobalPose();
  }
}

void ClearBoneShapePoses() {
  std::lock_guard<std::mutex> hold(g_queueLock);
  g_queue.clear();
}

size_t PendingBoneShapePoseCount() {
  std::lock_guard<std::mutex> hold(g_queueLock);
  return g_queue.size();
}
