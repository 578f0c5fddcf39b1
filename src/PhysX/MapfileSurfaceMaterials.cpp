/*
 * Weak fallbacks for the surface material calls: a strong definition elsewhere in the link
 * replaces them, otherwise both lookups answer -1.
 */
#include "PhysX/MapfileSurfaceMaterials.h"

__attribute__((weak)) void SurfaceMaterials::Load() {}
__attribute__((weak)) void SurfaceMaterials::LoadTextureLists() {}
__attribute__((weak)) int32_t SurfaceMaterials::FindByTexture(const char*) { return -1; }
__attribute__((weak)) int32_t SurfaceMaterials::FindByName(const char*) { return -1; }
__attribute__((weak)) void SurfaceMaterials::SetParameterNumber(int32_t, uint8_t) {}
