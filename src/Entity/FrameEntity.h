// Entity and model drawing the world pass calls: the game's bodies once per
// drawn frame (GameMgr::DrawEntities of the game object) and the frame's
// model requests (Entity/ModelDrawRequests.h).
#pragma once

// In the main pass (not a capture view): the requests of the last frame are
// dropped and the game's bodies follow their actors, posting this frame's
// requests. Then, in every pass, the plain requests are drawn.
void DrawGameEntities(float frameTime);
void DrawFadedModelRequests(float frameTime);
void DrawTintedModelRequests(float frameTime);
void DrawProjectileModels();
