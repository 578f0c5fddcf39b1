// Entity and model drawing the world pass calls. Minimal homes until the
// game object draws its entities (GameMgr::DrawEntities) and the model
// request queues exist.
#pragma once

// The game object's entities (GameMgr::DrawEntities of the game object).
void DrawGameEntities(float frameTime);
void DrawFadedModelRequests(float frameTime);
void DrawTintedModelRequests(float frameTime);
void DrawProjectileModels();
