/*
 * Keeps two tables of dynamic lights, sums their colour at points and draws light shafts.
 * AddDynamicLight fills the queue, and StartDynamicLightFrame copies the queue over the current
 * table and empties it. AddDynamicLightNow appends to the current table directly, so its light
 * lasts only until the next start. PrepareDynamicLights then marks the lights in view, and
 * AddDynamicLightsColourAt and DrawLightShafts read the current table.
 */
#include "effects/DynamicLights.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include <algorithm>

#include "core/ConsoleVars.h"
#include "core/DeviceSetup.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_effect.h"
#include "base/winapi/d3dx_math.h"
#include "effects/EffectPasses.h"
#include "device/EffectSets.h"
#include "device/RenderDevice.h"
#include "device/surfaces/SurfacesShadows.h"
#include "device/CameraState.h"

DynamicLight DynamicLights[kDynamicLightCapacity];
DynamicLight QueuedDynamicLights[kDynamicLightCapacity];
int32_t DynamicLightCount = 0;
int32_t QueuedLightCount = 0;
int32_t DynamicLightCapacity = kDynamicLightCapacity;
int32_t LastQueuedLight = -1;
int32_t LastDirectLight = -1;

namespace {
DynamicLightSteps g_steps;
// The view test of a light's sphere (the view planes of the frame).
bool LightSphereInView(const float centre[3], float radius) {
  // With no view test bound, each light counts as visible.
  return !g_steps.sphereInView || g_steps.sphereInView(centre, radius) != 0;
}
}  // namespace

std::recursive_mutex& LightTableMutex() {
  // Built on the first call. It is recursive so that a thread holding the lock can still call the
  // functions that add lights.
  static std::recursive_mutex m;
  return m;
}

void SetDynamicLightSteps(const DynamicLightSteps& steps) { g_steps = steps; }

void InitDynamicLights() {
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  for (int i = 0; i < kDynamicLightCapacity; ++i) DynamicLights[i].TouchesNode = QueuedDynamicLights[i].TouchesNode = 0;
  DynamicLightCapacity = kDynamicLightCapacity;
}

int32_t AddDynamicLight(const float position[3], float radius, uint32_t colour, uint8_t tag, int32_t kind,
                        float coneB, float coneA, const float* direction, int32_t owner, float fade) {
  // Written as a negation so that a NaN radius is refused too.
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
  // Without a direction the slot keeps the one of its last use, so a caller asking for a kind
  // other than 0 has to pass one.
  if (direction) std::memcpy(d.Direction, direction, sizeof(d.Direction));
  d.ConeA = coneA;
  d.ConeB = coneB;
  d.Tag = tag;
  d.Owner = owner;
  d.Fade = fade;
  LastQueuedLight = index;
  QueuedLightCount = index + 1;
  // The copy at the next StartDynamicLightFrame keeps the order, so the index then holds in
  // DynamicLights.
  return index;
}

void AddDynamicLightNow(const float position[3], float radius, uint32_t colour, uint8_t tag) {
  if (!(radius > 1.0f)) return;
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  if (DynamicLightCount < 0 || DynamicLightCount >= DynamicLightCapacity) return;
  DynamicLight& d = DynamicLights[DynamicLightCount];
  std::memcpy(d.Position, position, sizeof(d.Position));
  d.Colour = colour;
  d.Radius = radius;
  d.RadiusSq = radius * radius;
  // Kind 0 has no cone test and no shaft, so the cone and direction left in the slot are not read
  // here.
  d.Kind = 0;
  d.Tag = tag;
  d.Owner = -1;
  d.Fade = 0;
  LastDirectLight = DynamicLightCount++;
}

void StartDynamicLightFrame() {
  // Runs before the copy so that lights it queues still enter this frame.
  if (g_steps.updateAttachments) g_steps.updateAttachments();
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  for (int32_t i = 0; i < QueuedLightCount; ++i) {
    const DynamicLight& q = QueuedDynamicLights[i];
    DynamicLight& d = DynamicLights[i];
    // Visible is not copied: it belongs to the slot's earlier light until PrepareDynamicLights has
    // run.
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
  DynamicLightCount = QueuedLightCount;
  QueuedLightCount = 0;
}

void PrepareDynamicLights() {
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  for (int32_t i = 0; i < DynamicLightCount && i < kDynamicLightCapacity; ++i)
    DynamicLights[i].Visible = LightSphereInView(DynamicLights[i].Position, DynamicLights[i].Radius) ? 1 : 0;
}

// Adds to what the caller already has in sum and n. From n = 0 at most five lights count, the
// first in table order rather than the nearest. extraRange is in squared units: radius 10 with 21
// reaches to 11.
void AddDynamicLightsColourAt(const float point[3], float extraRange, float sum[3], int& n) {
  const auto dot = [](const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  const int32_t count = std::min<int32_t>(DynamicLightCount, kDynamicLightCapacity);
  for (int32_t i = 0; i < count && n <= 4; ++i) {
    const DynamicLight& d = DynamicLights[i];
    const float offset[3] = {point[0] - d.Position[0], point[1] - d.Position[1], point[2] - d.Position[2]};
    const float d2 = dot(offset, offset);
    if (d2 > d.RadiusSq + extraRange) continue;
    if (d.Kind != 0) {
      // The unit vector from the light to the point (zero for equal points).
      const float length = std::sqrt(d2);
      float toPoint[3];
      for (int k = 0; k < 3; ++k) toPoint[k] = length > 0 ? offset[k] / length : 0.0f;
      // ConeB is the angle from the axis in radians, and Direction must have unit length for the
      // comparison to hold.
      if (std::cos(d.ConeB) >= dot(d.Direction, toPoint)) continue;
    }
    // Linear fall-off: radius 10 and distance 4 give w = 0.6, so a red byte of 255 adds 0.6 to
    // sum[0].
    const float w = 1.0f - std::sqrt(d2) / d.Radius;
    const uint8_t bytes[3] = {uint8_t(d.Colour >> 16), uint8_t(d.Colour >> 8), uint8_t(d.Colour)};
    for (int c = 0; c < 3; ++c) sum[c] += bytes[c] / 255.0f * w;
    ++n;
  }
}

namespace {

// The world matrix of a shaft: the inverse of a look-at from the light along
// its direction.
D3DXMATRIX ShaftWorld(const DynamicLight& d) {
  const D3DXVECTOR3 eye(d.Position[0], d.Position[1], d.Position[2]);
  D3DXVECTOR3 dir(d.Direction[0], d.Direction[1], d.Direction[2]);
  const D3DXVECTOR3 at = eye + dir;
  D3DXVECTOR3 up(0, 1, 0);
  // A look-at breaks down when up is parallel to the view direction, so a nearly vertical light
  // takes the z axis instead.
  if (dir.y > 0.999f) up = D3DXVECTOR3(0, 0, 1);
  else if (dir.y < -0.999f) up = D3DXVECTOR3(0, 0, -1);
  D3DXMATRIX look, world;
  D3DXMatrixLookAtLH(&look, &eye, &at, &up);
  // The look-at takes world space to light space; its inverse puts the shaft's origin at the
  // light, with z along the light's direction.
  D3DXMatrixInverse(&world, nullptr, &look);
  return world;
}

}  // namespace

// The effect is opened when the first shaft turns up, so a call that finds none changes no device
// state. The lock is held to the end so that no light is added while the table is drawn.
void DrawLightShafts() {
  IDirect3DDevice9* device = RenderDevice.device;
  ID3DXEffect* fx = MiscEffectSet.effects[cv::fog ? 1 : 0];
  IDirect3DVertexBuffer9* shaft = ShadowCasters.buffer;
  if (!device || !fx || !shaft) return;
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  bool begun = false;
  for (int32_t i = 0; i < DynamicLightCount && i < kDynamicLightCapacity; ++i) {
    const DynamicLight& d = DynamicLights[i];
    if (!d.LightShaft || d.Kind != 1) continue;
    if (!begun) {
      begun = true;
      device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
      // Factors of one simply add the shafts up, and with depth writes off no shaft hides another.
      device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
      device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
      device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
      device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
      const float farDistance = PassState.farDistance;
      float fogDistance = cv::fog_end < 0 ? farDistance : cv::fog_end;
      fogDistance = std::min(fogDistance, farDistance);
      const float span = fogDistance - cv::fog_start;
      // fog_start 100, fog_end 600 and a far distance of 500 give a span of 400 and a factor of
      // 0.0025. A zero span gives 0 instead of a division by zero.
      const D3DXVECTOR4 zExtract(fogDistance, span != 0 ? 1.0f / span : 0.0f, farDistance, 0.0f);
      fx->SetVector("cZExtract", &zExtract);
      const D3DXVECTOR4 fogValues(0.005f, 1.0f, 10.0f, 0.01f);
      fx->SetVector("VFogValues", &fogValues);
      const D3DXMATRIX& view = PassState.PassView();
      D3DXMATRIX viewProj, invView;
      D3DXMatrixMultiply(&viewProj, &view, &PassState.projection);
      D3DXMatrixInverse(&invView, nullptr, &view);
      fx->SetMatrix("WorldView", &view);
      fx->SetMatrix("WorldViewProj", &viewProj);
      fx->SetMatrix("InvView", &invView);
      fx->SetTechnique("LightRayVolumeLight");
      UINT passes = 0;
      fx->Begin(&passes, 0);
      fx->BeginPass(0);
      device->SetStreamSource(0, shaft, 0, 12);
      device->SetFVF(D3DFVF_XYZ);
      device->SetIndices(QuadIndexBufferA);
    }
    const D3DXVECTOR4 rayParam(15, 60, 200, 5);
    fx->SetVector("VolRayParam", &rayParam);
    fx->SetFloat("VolRayColorIllum", 0.2f);
    const D3DXVECTOR4 start(float((d.Colour >> 16) & 0xFF) / 255.0f, float((d.Colour >> 8) & 0xFF) / 255.0f,
                            float(d.Colour & 0xFF) / 255.0f, 0.0f);
    const D3DXVECTOR4 zero(0, 0, 0, 0);
    fx->SetVector("VolRayStartColor", &start);
    fx->SetVector("VolRayEndColor", &zero);
    fx->SetFloat("Spot_Dir_Step", 18.75f);
    const D3DXMATRIX world = ShaftWorld(d);
    fx->SetMatrix("World", &world);
    // Parameters set inside an open pass reach the device only through this call; without it a
    // shaft would be drawn with earlier values.
    fx->CommitChanges();
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 64, 0, 32);
  }
  if (!begun) return;
  fx->EndPass();
  fx->End();
  device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}
