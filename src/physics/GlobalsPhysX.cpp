/*
 * Creation fills only the pointers that are still null, so a second call keeps the first mover
 * report and the existing raycast report.
 */
#include "physics/GlobalsPhysX.h"

#include "platform/physx/physx_controller.h"

NxUserControllerHitReport* g_MoverHitReport = nullptr;
RaycastReport* g_RaycastReport = nullptr;

void CreatePhysicsReports(NxUserControllerHitReport* moverReport) {
  if (!g_MoverHitReport) g_MoverHitReport = moverReport;
  if (!g_RaycastReport) g_RaycastReport = new RaycastReport;
}

void ReleasePhysicsReports() {
  g_MoverHitReport = nullptr;
  delete g_RaycastReport;
  g_RaycastReport = nullptr;
}
