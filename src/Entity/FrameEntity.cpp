#include "Entity/FrameEntity.h"

#include "Entity/ModelDrawRequests.h"
#include "PhysX/DynamicBody.h"
#include "render/MapfileRenderHooks.h"
#include "render/WorldDraw.h"

void DrawGameEntities(float frameTime) {
  if (MainPassFlag && !CaptureViewFlag) {
    // Every pass of the last frame (main view, mirrors, distortion) has
    // drawn its requests by now.
    ModelDrawList.clear();
    UpdateGameDynamicBodies(frameTime);
  }
  DrawModelRequestsOfKind(0);
}

void DrawFadedModelRequests(float) { DrawModelRequestsOfKind(2); }
void DrawTintedModelRequests(float) { DrawModelRequestsOfKind(1); }
void DrawProjectileModels() {}
