/*
 * Answers the surface material calls without any table: loads do nothing, lookups find nothing,
 * and the material index is ignored.
 */
#include "PhysX/SurfaceMaterials.h"

void SurfaceMaterials::Load() {}
void SurfaceMaterials::LoadTextureLists() {}
int32_t SurfaceMaterials::FindByTexture(const char*) { return -1; }
int32_t SurfaceMaterials::FindByName(const char*) { return -1; }
void SurfaceMaterials::SetParameterNumber(int32_t, uint8_t) {}
SurfacePhysicsValues GetSurfacePhysicsValues(int) { return SurfacePhysicsValues(); }
