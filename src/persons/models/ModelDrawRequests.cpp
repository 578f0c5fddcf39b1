/*
 * Collects one-off model draws posted from any thread and plays them back during the frame.
 * PostModelDraw adds to a buffer guarded by a mutex; BeginModelDrawFrame swaps that buffer into
 * ModelDrawList, which the passes by kind then walk without a lock. A draw borrows the shared
 * model record: DrawWithColour saves its draw state, sets it up from the request, draws and puts
 * the saved state back.
 */
#include "persons/models/ModelDrawRequests.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "persons/models/ModelDraw.h"
#include "persons/models/ModelTable.h"

std::vector<ModelDrawRequest> ModelDrawList;

namespace {
std::atomic<int> g_count{0};
std::mutex g_postLock;
std::vector<ModelDrawRequest> g_posted;
// Posts kept while no frame takes them (a paused or hidden frame loop).
constexpr size_t kMaxPosted = 4096;
}  // namespace

void PostModelDraw(const ModelDrawRequest& request) {
  std::lock_guard<std::mutex> lock(g_postLock);
  // Once 4096 posts are waiting, further ones are dropped, so the earliest survive.
  if (g_posted.size() < kMaxPosted) g_posted.push_back(request);
}

void BeginModelDrawFrame() {
  // The clear comes before the swap, so the posting side gets back an empty vector whose storage
  // can be reused.
  ModelDrawList.clear();
  std::lock_guard<std::mutex> lock(g_postLock);
  ModelDrawList.swap(g_posted);
}

void ClearModelDrawRequests() {
  ModelDrawList.clear();
  std::lock_guard<std::mutex> lock(g_postLock);
  g_posted.clear();
}

ModelDrawRequest::ModelDrawRequest(int32_t m, const float w[16]) : model(m) { std::memcpy(world, w, sizeof world); }

ModelDrawRequest::ModelDrawRequest(int32_t m, const float w[16], uint8_t tint, uint8_t g, uint8_t fade, uint8_t a)
    : model(m), tintFlag(tint), grey(g), fadeFlag(fade), alpha(a) {
  std::memcpy(world, w, sizeof world);
  // With both flags set, or neither, the request stays plain: tint 1 and fade 1 give kind 0.
  kind = tint && !fade ? 1 : (fade && !tint ? 2 : 0);
}

void ModelDrawRequest::DrawWithColour(bool replaceColour, uint32_t colour) const {
  ModelRecord* m = GetModel(model);
  if (!m) return;
  // A shared model record: the draw starts from a clean state and leaves the
  // record as it found it.
  const ModelDrawState saved = m->draw;
  ModelPassState& pass = ModelPassStateOf(model);
  const int32_t savedOwner = pass.OwnerPerson;
  const float savedFade = pass.Fade;
  const uint8_t savedGivenPose = pass.UseGivenPose, savedRagdoll = pass.PoseFromRagdoll;
  ModelDrawState& s = m->draw;
  s = ModelDrawState();
  std::memcpy(s.worldMatrix, world, sizeof s.worldMatrix);
  // Elements 12 to 14 are the translation row of the matrix, so the bounds centre is placed at the
  // model's origin.
  for (int k = 0; k < 3; ++k) s.boundsCentre[k] = world[12 + k];
  if (replaceColour) s.colour = colour;
  s.shieldOn = overlayOn;
  s.shieldColour = static_cast<uint32_t>(overlayValue);
  s.shieldWidth = overlayLevel;
  pass.OwnerPerson = -1;
  pass.Fade = 1.0f;
  pass.UseGivenPose = 0;
  pass.PoseFromRagdoll = 0;
  if (!hidden) DrawModel(model, 0, 0, 0);
  m->draw = saved;
  pass.OwnerPerson = savedOwner;
  pass.Fade = savedFade;
  pass.UseGivenPose = savedGivenPose;
  pass.PoseFromRagdoll = savedRagdoll;
}

void ModelDrawRequest::Draw() const { DrawWithColour(false, 0); }

void ModelDrawRequest::DrawTinted() const {
  const uint32_t g = grey;
  // The byte is repeated in the four channels: a grey of 0x80 gives 0x80808080.
  DrawWithColour(true, (g << 24) | (g << 16) | (g << 8) | g);
}

void ModelDrawRequest::DrawFaded() const {
  DrawWithColour(true, hidden ? 0u : ((uint32_t(alpha) << 24) | 0x00FFFFFFu));
}

void DrawModelRequestsOfKind(int32_t kind) {
  // Index walk: a draw never posts, but the list must not be read through a
  // stale iterator if one ever does.
  for (size_t i = 0; i < ModelDrawList.size(); ++i) {
    const ModelDrawRequest r = ModelDrawList[i];
    if (r.kind != kind) continue;
    if (kind == 1)
      r.DrawTinted();
    else if (kind == 2)
      r.DrawFaded();
    else
      r.Draw();
  }
}

void DrawFadedModelRequests(float) { DrawModelRequestsOfKind(2); }
void DrawTintedModelRequests(float) { DrawModelRequestsOfKind(1); }

void QueueModelDraw(int model, const float* matrix, int) {
  // The call is counted even when a negative model or a null matrix keeps it from being posted.
  ++g_count;
  if (model >= 0 && matrix) PostModelDraw(ModelDrawRequest(model, matrix));
}

int TakeModelDrawRequestCount() { return g_count.exchange(0); }
