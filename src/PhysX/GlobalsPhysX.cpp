/*
 * Creates and frees the two global report objects; a second create keeps the existing ones, and
 * the cleared pointers let a later create allocate again.
 */
#include "PhysX/GlobalsPhysX.h"

#include "Entity/Ability/MoverAb.h"

MoverHitReport* g_MoverHitReport = nullptr;
RaycastReport* g_RaycastReport = nullptr;

void CreatePhysicsReports() {
  if (!g_MoverHitReport) g_MoverHitReport = new MoverHitReport;
  if (!g_RaycastReport) g_RaycastReport = new RaycastReport;
}

void ReleasePhysicsReports() {
  delete g_MoverHitReport;
  g_MoverHitReport = nullptr;
  delete g_RaycastReport;
  g_RaycastReport = nullptr;
}
