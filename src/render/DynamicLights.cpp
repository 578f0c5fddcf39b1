/*
 * Keeps two light tables: requests gather in the queued one, and StartDynamicLightFrame copies
 * them over the live one and empties the queue. AddDynamicLightNow appends straight to the live
 * table, so its lights last only until the next start. PrepareDynamicLights then marks which live
 * lights are in view. The functions that touch the tables take the same recursive mutex, so one
 * thread can re-enter them. The light shaft part owns a static vertex buffer, made once and kept
 * until it is released.
 */
#include "render/DynamicLights.h"

#include <cstring>
#include <mutex>

#include "platform/d3d9/d3d9.h"
#include "render/AttachedLights.h"
#include "render/InitAppRender.h"
#include "render/WorkerRender.h"
#include "render/WorldLights.h"

DynamicLight DynamicLights[kDynamicLightCapacity];
DynamicLight QueuedDynamicLights[kDynamicLightCapacity];
int32_t DynamicLightCount = 0;
int32_t QueuedLightCount = 0;
int32_t DynamicLightCapacity = kDynamicLightCapacity;
int32_t LastQueuedLight = -1;
int32_t LastDirectLight = -1;

namespace {
IDirect3DVertexBuffer9* LightShaftVertices = nullptr;
// The view test of a light's sphere (the view planes of the frame).
bool LightSphereInView(const float centre[3], float radius) { return SphereInViewNear(centre, radius) != 0; }
}  // namespace

void InitDynamicLights() {
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  for (int i = 0; i < kDynamicLightCapacity; ++i) DynamicLights[i].TouchesNode = QueuedDynamicLights[i].TouchesNode = 0;
  DynamicLightCapacity = kDynamicLightCapacity;
}

// Fills the next free queue slot under the lock and returns its index, or -1 when the radius is
// refused or the queue is full. The index holds only until StartDynamicLightFrame restarts the
// queue at 0.
int32_t AddDynamicLight(const float position[3], float radius, uint32_t colour, uint8_t tag, int32_t kind,
                        float coneB, float coneA, const float* direction, int32_t owner, float fade) {
  // The negated comparison refuses a NaN radius as well as anything up to and including 1.
  if (!(radius > 1.0f)) return -1;
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  if (QueuedLightCount < 0 || QueuedLightCount >= DynamicLightCapacity) return -1;
  const int32_t index = QueuedLightCount;
  DynamicLight& d = QueuedDynamicLights[index];
  std::memcpy(d.Position, position, sizeof(d.Position));
  d.Colour = colour;
  d.Radius = radius;
  d.RadiusSq = radius * radius;
  d.Kind = kind;
  if (direction) std::memcpy(d.Direction, direction, sizeof(d.Direction));
  d.ConeA = coneA;
  d.ConeB = coneB;
  d.Tag = tag;
  d.Owner = owner;
  d.Fade = fade;
  LastQueuedLight = index;
  QueuedLightCount = index + 1;
  return index;
}

// Call it after StartDynamicLightFrame, which rewrites the live table from index 0, and before
// PrepareDynamicLights, which gives the new entry its Visible flag.
void AddDynamicLightNow(const float position[3], float radius, uint32_t colour, uint8_t tag) {
  if (!(radius > 1.0f)) return;
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  if (DynamicLightCount < 0 || DynamicLightCount >= DynamicLightCapacity) return;
  DynamicLight& d = DynamicLights[DynamicLightCount];
  std::memcpy(d.Position, position, sizeof(d.Position));
  d.Colour = colour;
  d.Radius = radius;
  d.RadiusSq = radius * radius;
  d.Kind = 0;
  d.Tag = tag;
  d.Owner = -1;
  d.Fade = 0;
  LastDirectLight = DynamicLightCount++;
}

void StartDynamicLightFrame() {
  // Runs before the copy, so a light queued during this call still reaches the live table in this
  // frame.
  UpdateAttachments();
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  for (int32_t i = 0; i < QueuedLightCount; ++i) {
    const DynamicLight& q = QueuedDynamicLights[i];
    DynamicLight& d = DynamicLights[i];
    d.Colour = q.Colour;
    std::memcpy(d.Position, q.Position, sizeof(d.Position));
    d.Radius = q.Radius;
    d.RadiusSq = q.RadiusSq;
    d.Kind = q.Kind;
    std::memcpy(d.Direction, q.Direction, sizeof(d.Direction));
    d.ConeA = q.ConeA;
    d.ConeB = q.ConeB;
    d.Tag = q.Tag;
    d.Owner = q.Owner;
    d.Fade = q.Fade;
  }
  // The count is replaced, not added to, which drops the lights of AddDynamicLightNow: with 5 live
  // and 3 queued, 3 are live afterwards.
  DynamicLightCount = QueuedLightCount;
  QueuedLightCount = 0;
}

void PrepareDynamicLights() {
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  for (int32_t i = 0; i < DynamicLightCount && i < kDynamicLightCapacity; ++i)
    DynamicLights[i].Visible = LightSphereInView(DynamicLights[i].Position, DynamicLights[i].Radius) ? 1 : 0;
}

void WriteLightShaftVertices(float* out) {
  // Each strip is four corners of three floats, hence the step of 12. The 512 strips make 2048
  // vertices, so out must hold 6144 floats, exactly the buffer of CreateLightShaftGeometry. x
  // carries the strip number, y and z the corner.
  for (int q = 0; q < 512; ++q) {
    const float strip[4][3] = {{float(q), 0, 0}, {float(q), 1, 0}, {float(q), 0, 1}, {float(q), 1, 1}};
    std::memcpy(out + q * 12, strip, sizeof(strip));
  }
}

void CreateLightShaftGeometry() {
  IDirect3DDevice9* device = RenderDevice.device;
  // An existing buffer is kept, so repeated calls do not leak one.
  if (!device || LightShaftVertices) return;
  if (FAILED(device->CreateVertexBuffer(2048 * 12, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_MANAGED,
                                        &LightShaftVertices, nullptr)))
    return;
  void* data = nullptr;
  if (SUCCEEDED(LightShaftVertices->Lock(0, 0, &data, 0))) {
    WriteLightShaftVertices(static_cast<float*>(data));
    LightShaftVertices->Unlock();
  }
}

void ReleaseLightShaftGeometry() {
  if (LightShaftVertices) LightShaftVertices->Release();
  LightShaftVertices = nullptr;
}

void DrawLightShafts() {
  // No producer asks for light shafts yet: the pass only looks for them.
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  for (int32_t i = 0; i < DynamicLightCount && i < kDynamicLightCapacity; ++i)
    if (DynamicLights[i].LightShaft && DynamicLights[i].Kind == 1) break;
}
