#include "render/SceneRender.h"

void SetEffectMatrices() {}
namespace OutlinePass {
void Draw(LevelMap&) {}
}  // namespace OutlinePass
void FreeDeferredSprites() {}
void ClearShaderPathFrameFlag() {}
void ResetShaderPathLevelValues() {}
