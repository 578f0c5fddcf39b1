/*
 * Converts a body's physics pose into a world matrix for its model, culls by the body's box, then
 * queues the draw request or draws it at once.
 */
#include "physics/bodies/BodyModelDraw.h"

#include <cstring>

#include "persons/models/ModelDrawRequests.h"
#include "physics/bodies/DynamicBody.h"
#include "physics/PhysicsHooks.h"
#include "core/ConsoleVars.h"
#include "persons/models/ModelTable.h"
#include "base/winapi/d3dx_math.h"

void DrawBodyModel(int32_t model, const float scale[3], const NxMat34& pose, const BodyBounds& box) {
  if (model == -1) return;
  ModelRecord* m = GetModel(model);
  if (!m) return;
  const D3DXVECTOR3 lo(box.min[0], box.min[1], box.min[2]), hi(box.max[0], box.max[1], box.max[2]);
  const PhysicsHooks& hooks = GetPhysicsHooks();
  // Without the visibility hook nothing is drawn, in either mode.
  if (!hooks.boxOutsideView || hooks.boxOutsideView(lo, hi)) return;

  NxMat34 placed = pose;
  // The pose is in metres, the drawn world in centimetres: 1.5 becomes 150.
  placed.t = pose.t * 100.0f;
  float poseMatrix[16];
  placed.getColumnMajor44(poseMatrix);
  D3DXMATRIX scaling;
  D3DXMatrixScaling(&scaling, scale[0], scale[1], scale[2]);
  // Scaling stands first, so it acts in model space and leaves the translation alone.
  const D3DXMATRIX world = scaling * D3DXMATRIX(poseMatrix);

  ModelDrawRequest request(model, static_cast<const float*>(world));
  request.overlayOn = m->draw.shieldOn;
  request.overlayValue = static_cast<int32_t>(m->draw.shieldColour);
  request.overlayLevel = m->draw.shieldWidth;
  if (cv::deffered)
    ModelDrawList.push_back(request);
  else
    request.Draw();  // at once, from the same reset draw state
}
