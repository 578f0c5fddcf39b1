// Models queued to be drawn once at a matrix (the frame's "drawableObjects"):
// bodies with models of their own in the deferred mode, and whatever else
// posts a one-off draw. The draw passes walk the list; the list holds one
// frame's requests.
#pragma once

#include <cstdint>
#include <vector>

struct ModelDrawRequest {
  int32_t kind = 0;    // 0 plain, 1 tinted, 2 faded
  int32_t model = -1;  // -1 draws nothing
  float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  uint8_t tintFlag = 0;
  uint8_t grey = 0;
  uint8_t fadeFlag = 0;
  uint8_t alpha = 0;
  uint8_t hidden = 0;
  uint8_t overlayOn = 0;
  int32_t overlayValue = 0;
  float overlayLevel = 0.0f;

  ModelDrawRequest() = default;
  ModelDrawRequest(int32_t model, const float world[16]);
  // Tinted when only the tint flag is set, faded when only the fade flag is.
  ModelDrawRequest(int32_t model, const float world[16], uint8_t tintFlag, uint8_t grey, uint8_t fadeFlag,
                   uint8_t alpha);

  // One draw of the model record at the request's matrix, with the record's
  // per-draw state reset for it and put back afterwards.
  void Draw() const;
  // The same with the colour of the grey byte in all four channels.
  void DrawTinted() const;
  // The same with white at the request's alpha (colour 0 when hidden).
  void DrawFaded() const;
  // The same with the model's textures modulated by the colour.
  void DrawWithTint(uint32_t colour) const { DrawWithColour(true, colour); }

 private:
  void DrawWithColour(bool replaceColour, uint32_t colour) const;
};

// The frame's requests, in the order they were posted (main thread).
extern std::vector<ModelDrawRequest> ModelDrawList;

// Posts a request from any thread (the game step posts weapons in hand,
// carried objects, turrets): it waits in a second buffer that the next frame
// takes whole, so the frame never reads a list the step is growing.
void PostModelDraw(const ModelDrawRequest& request);
// The start of a frame's requests (main pass, main thread): the list is
// emptied and takes what the step posted since the last frame.
void BeginModelDrawFrame();
// Empties the list and the posted buffer (game object init and release).
void ClearModelDrawRequests();

// Draws the requests of one kind in list order.
void DrawModelRequestsOfKind(int32_t kind);
// The faded and the tinted requests; the frame time (capped at 0.2 s) is
// what the draws are given.
void DrawFadedModelRequests(float frameTime);
void DrawTintedModelRequests(float frameTime);

// Models queued for drawing once at a matrix by the animation commands
// (muzzle flashes): counted for the tests.
void QueueModelDraw(int model, const float matrix[16], int flag);
int TakeModelDrawRequestCount();
