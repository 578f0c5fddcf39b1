#include "render/Weather.h"

#include "render/SurfacesEffects.h"

namespace Rain {
void Update() {}
void UpdateDropVolume() {}
void DrawDrops() {}
void DrawSplashes() {}
void UpdateLightning() {}
}  // namespace Rain

void SnowBox::Update() {}
void SnowBox::Draw() {}
