#include "Entity/FrameEntity.h"

void DrawGameEntities(float) {}
void DrawFadedModelRequests(float) {}
void DrawTintedModelRequests(float) {}
void DrawProjectileModels() {}
