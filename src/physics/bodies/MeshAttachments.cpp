// Meshes attached to the shapes of level-object bodies by scripts, kept in
// the physics world's list so that a saved game attaches them again.
#include "physics/bodies/BodyContacts.h"
#include "physics/bodies/DynamicBody.h"
#include "physics/Physics.h"
#include "persons/models/ModelTable.h"
#include "world/NakModel.h"

namespace {
bool LevelObjectRow(int32_t row) { return row >= 0 && static_cast<size_t>(row) < NakModels.rows.size(); }
}  // namespace

// Answers -1 when the world, a row, the model, the body's actor or the shape index is missing or
// out of range, and 1 otherwise, which does not prove that a mesh was attached.
int MeshAttachToActorShape(int32_t row, int32_t meshRow, int32_t shape, const float offset[3], const float angles[3],
                           const float scale[3]) {
  Physics* world = GetPhysics();
  if (!world || !LevelObjectRow(row) || !LevelObjectRow(meshRow)) return -1;
  const int32_t model = NakModels.rows[static_cast<size_t>(meshRow)].model;
  if (!GetModel(model)) return -1;
  const GameDynamicBody* body = world->FindBodyOfRow(static_cast<uint32_t>(row));
  if (!body || !body->m_actor || shape < 0 || static_cast<NxU32>(shape) >= body->m_actor->getNbShapes()) return -1;
  auto* attachment = static_cast<ShapeAttachment*>(body->m_actor->getShapes()[shape]->userData);
  // A shape without attachment data, or a body not marked for attachments, also answers 1, but
  // nothing is changed and no record is listed.
  if (!attachment || !body->m_hasShapeAttachments) return 1;
  attachment->attachedModel = model;
  for (int k = 0; k < 3; ++k) {
    attachment->offset[k] = offset[k];
    attachment->angles[k] = angles[k];
    attachment->scale[k] = scale[k];
  }
  // The record names the mesh by its object row, not by the model index resolved above; the rows
  // of vectors hold offset, angles and scale in that order.
  AttachedMesh record;
  record.bodyObject = row;
  record.meshObject = meshRow;
  record.shapeIndex = shape;
  for (int k = 0; k < 3; ++k) {
    record.vectors[0][k] = offset[k];
    record.vectors[1][k] = angles[k];
    record.vectors[2][k] = scale[k];
  }
  world->addAttachedMesh(record);
  return 1;
}
