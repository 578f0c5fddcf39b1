/*
 * Draws the reflections seen in the map's mirrors ahead of the main view. RenderMirrors keeps the
 * real camera, finds the mirrors that face it, and for each one marks its quad in the stencil
 * buffer, resets the depth there, draws the reflected world inside the mark and tints the result.
 * A reflected camera decides what is visible, while drawing uses the real view with the reflection
 * as world matrix. The camera, view matrix, pass flag, world matrix and cull mode are shared
 * globals changed along the way, so the closing steps must put them back.
 */
#include "scene/Mirrors.h"

#include <cstring>

#include "persons/models/ModelDrawRequests.h"
#include "device/FrameClock.h"
#include "scene/FrameHooks.h"
#include "physics/items/WorldItems.h"
#include "core/Config.h"
#include "scene/persons/PersonsFrame.h"
#include "persons/PersonTable.h"
#include "platform/d3d9/d3d9.h"
#include "effects/EffectPasses.h"
#include "device/EffectSets.h"
#include "device/RenderDevice.h"
#include "scene/LevelPass.h"
#include "scene/visibility/MapCells.h"
#include "device/surfaces/RenderSurfaces.h"
#include "device/ViewFrustum.h"
#include "scene/visibility/FrameVisibility.h"
#include "scene/visibility/Visibility.h"
#include "device/CameraState.h"
#include "scene/WorldDraw.h"
#include "world/LevelMapFile.h"
#include "world/MapModels.h"
#include "world/NakModel.h"

// The value the next mirror writes to the stencil. It restarts at 1 on each RenderMirrors call, so
// afterwards it is one more than the number of mirrors drawn.
int32_t MirrorStencilReference = 1;
D3DXPLANE CurrentMirrorPlane(0, 0, 0, 0);

namespace {

constexpr int kTechniquePortalsD = 155;
constexpr int kTechniquePortalsDZ = 156;

struct QuadVertex {
  float x, y, z;
  uint32_t colour;
};
// The size serves as the stream stride and must match the vertex format set in DrawQuad: 12 bytes
// of position and 4 of colour.
static_assert(sizeof(QuadVertex) == 16, "mirror quad vertices are 16 bytes");

D3DXVECTOR3 Corner(const MapPortal& m, int i) { return D3DXVECTOR3(m.corners[i]); }

// Draws the mirror's quad as a fan with one technique of scene slot 0.
void DrawQuad(IDirect3DDevice9* d, const MapPortal& mirror, int technique, const D3DXMATRIX& viewProjection) {
  // The corners are already in world space, so the view-projection passed in serves as the whole
  // transform. Blend, depth and stencil behaviour come from the states the caller set beforehand.
  ID3DXEffect* e = SceneEffectSet.effects[0];
  const D3DXHANDLE* h = SceneEffectSet.handles[0];
  if (MirrorQuadBuffer) {
    void* data = nullptr;
    if (SUCCEEDED(MirrorQuadBuffer->Lock(0, 4 * sizeof(QuadVertex), &data, D3DLOCK_DISCARD)) && data) {
      QuadVertex quad[4];
      for (int c = 0; c < 4; ++c) quad[c] = {mirror.corners[c][0], mirror.corners[c][1], mirror.corners[c][2], 0};
      std::memcpy(data, quad, sizeof quad);
      MirrorQuadBuffer->Unlock();
    }
  }
  d->SetVertexShader(nullptr);
  d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  d->SetStreamSource(0, MirrorQuadBuffer, 0, sizeof(QuadVertex));
  d->SetTexture(0, nullptr);
  if (!e) return;
  e->SetMatrix(h[kHWorldViewProj], &viewProjection);
  e->SetTechnique(h[technique]);
  UINT passes = 0;
  // The effect does not save or restore device state here, so whatever its pass changes stays
  // until the caller sets it again.
  e->Begin(&passes, D3DXFX_DONOTSAVESTATE);
  e->BeginPass(0);
  // Four vertices as a fan make two triangles: corners 0, 1, 2 and 0, 2, 3.
  if (MirrorQuadBuffer) d->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
  e->EndPass();
  e->End();
}

void NeutralState(IDirect3DDevice9* d) {
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, Mirrors ? TRUE : FALSE);
  // Zero source and one destination leave the target unchanged if something is drawn with blending
  // on; a later draw must choose its own factors.
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetVertexShader(nullptr);
  d->SetStreamSource(0, MirrorQuadBuffer, 0, sizeof(QuadVertex));
  d->SetTexture(0, nullptr);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  d->SetTransform(D3DTS_WORLD, &identity);
}

// Changes only the eye and target. The up vector stays, and FrameViewMatrix has to be set
// separately to match.
void SetCamera(const D3DXVECTOR3& eye, const D3DXVECTOR3& target) {
  for (int i = 0; i < 3; ++i) {
    CameraState.eye[i] = eye[i];
    CameraState.target[i] = target[i];
  }
}

}  // namespace

// Corner order does not matter here, since reflecting about a plane or its flipped twin is the
// same. For a mirror at x = 10, a point at x = 4 goes to 16.
void MirrorReflection(const MapPortal& mirror, D3DXMATRIX* out) {
  const D3DXVECTOR3 c0 = Corner(mirror, 0), c1 = Corner(mirror, 1), c2 = Corner(mirror, 2);
  D3DXPLANE q;
  D3DXPlaneFromPoints(&q, &c0, &c1, &c2);
  D3DXMatrixReflect(out, &q);
}

void RenderMirrors() {
  IDirect3DDevice9* d = RenderDevice.device;
  LevelMap& map = LevelMaps[0];
  const uint32_t count = std::min<uint32_t>(MapMirrorCount, uint32_t(MapMirrors.size()));
  MirrorStencilReference = 1;
  // Leaves before any shared state except the stencil reference has changed, so there is nothing
  // to restore.
  if (!Mirrors || count == 0 || !d || !map.loaded) return;  // (the model draw list is not kept yet)

  // 2. Keep the camera; the passes use the saved view while the flag is 0.
  const D3DXMATRIX savedView = FrameViewMatrix;
  const D3DXVECTOR3 savedEye(CameraState.eye), savedTarget(CameraState.target);
  PassState.mainView = savedView;
  // Also moves BeginMaterialPass and BeginMapModelPass to their slots ten higher until it is set
  // back to 1.
  MainPassFlag = 0;
  SetupFrameVisibility();
  D3DXMATRIX projection, savedViewProjection;
  FrameProjection(&projection);
  // Built from the real view and used for each quad: the mirror itself stands in the real scene,
  // and only its contents are reflected.
  savedViewProjection = savedView * projection;

  // 3. Mirrors seen from their front and in view.
  for (uint32_t m = 0; m < count; ++m) {
    MapMirror& mirror = MapMirrors[m];
    // 1 means skip this mirror and 0 means draw it; the second loop reads the flag.
    mirror.runtime90[0] = 1;
    // The front is the side where this is not positive. For the plane (1, 0, 0, -10) an eye at x =
    // 4 gives -6 and passes, while x = 12 gives 2 and is skipped.
    const float side = mirror.plane[0] * savedEye.x + mirror.plane[1] * savedEye.y + mirror.plane[2] * savedEye.z +
                       mirror.plane[3];
    if (!(side > 0.0f) && QuadInView(mirror.corners)) mirror.runtime90[0] = 0;
  }

  // 4. One reflected drawing per mirror.
  for (uint32_t m = 0; m < count; ++m) {
    const MapMirror& mirror = MapMirrors[m];
    if (mirror.runtime90[0]) continue;
    const D3DXVECTOR3 c0 = Corner(mirror, 0), c1 = Corner(mirror, 1), c2 = Corner(mirror, 2),
                      c3 = Corner(mirror, 3);
    // 4.1 The mirror plane (corners 2, 1, 0) and the reflection about 0, 1, 2.
    D3DXPLANE p;
    // The corner order is reversed from MirrorReflection's, so the normal points the other way.
    // That leaves the reflection alone but decides which side the visibility tests keep.
    D3DXPlaneFromPoints(&p, &c2, &c1, &c0);
    CurrentMirrorPlane = p;
    D3DXMATRIX R;
    MirrorReflection(mirror, &R);
    PassState.world = R;
    // 4.2 The five mirror slots.
    D3DXVECTOR3 e;
    D3DXVec3TransformCoord(&e, &savedEye, &R);
    D3DXPLANE edges[4];
    // Each plane holds the reflected eye and one edge of the quad, so together they bound the
    // pyramid seen through the mirror. The corners are taken in the same rotation throughout to
    // keep the normals consistent.
    D3DXPlaneFromPoints(&edges[0], &e, &c1, &c0);
    D3DXPlaneFromPoints(&edges[1], &e, &c2, &c1);
    D3DXPlaneFromPoints(&edges[2], &e, &c3, &c2);
    D3DXPlaneFromPoints(&edges[3], &e, &c0, &c3);
    if (VisibilityPlanes.size() >= kPortalSlotBase) {
      std::unique_lock<std::shared_mutex> lock(VisibilityLock);
      const D3DXPLANE planes[5] = {p, edges[0], edges[1], edges[2], edges[3]};
      for (int i = 0; i < 5; ++i) {
        VisibilityPlanes[kMirrorSlot + i].plane = planes[i];
        VisibilityPlanes[kMirrorSlot + i].pointTerm = -planes[i].d;
      }
    }
    // 4.3 The reflected camera.
    D3DXVECTOR3 target;
    D3DXVec3TransformCoord(&target, &savedTarget, &R);
    SetCamera(e, target);
    const D3DXVECTOR3 up(CameraState.up);
    // This view serves the visibility work only; it is replaced by the real one before the
    // reflected world is drawn.
    D3DXMatrixLookAtLH(&FrameViewMatrix, &e, &target, &up);
    // A reflection reverses the winding of triangles, so the culled side has to switch as well.
    WorldCullMode = D3DCULL_CCW;
    d->SetTransform(D3DTS_WORLD, &R);
    // 4.4 Mark the mirror's pixels.
    d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    // Replaces the stencil value only where the depth test passes too, so parts of the mirror
    // behind nearer depth are not marked.
    d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    // Each mirror gets its own number, the first 1 and the second 2, so one mirror's contents
    // cannot spill into another's pixels.
    d->SetRenderState(D3DRS_STENCILREF, DWORD(MirrorStencilReference++));
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    DrawQuad(d, mirror, kTechniquePortalsD, savedViewProjection);
    // 4.5 Reset the depth inside the mirror.
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    // From here until the stencil is switched off, drawing reaches only pixels holding this
    // mirror's number; KEEP preserves the mark for the following draws.
    d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    DrawQuad(d, mirror, kTechniquePortalsDZ, savedViewProjection);
    // 4.6 What the reflected camera sees.
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // Has to run while the reflected camera and view are in place, as the polygons collected next
    // depend on it.
    SetupFrameVisibility();
    ResetVisibleMapPolygons(map);
    CollectVisibleMapPolygons(map);
    UnlockVisibleMapPolygons(map);
    // 4.7
    UpdatePersons();
    UpdateNakModelsFrame();
    // 4.8 The real camera again; the world stays the reflection.
    FrameViewMatrix = savedView;
    SetCamera(savedEye, savedTarget);
    // 4.9 The reflected world.
    SetFrameShaderConstants();
    DrawLevelLightmapped(map);
    d->SetTransform(D3DTS_WORLD, &R);
    UpdatePersonsIfEnabled(0);
    if (auto draw = GetFrameHooks().drawEntities) draw(GetClampedFrameTime());
    DrawFadedModelRequests(GetClampedFrameTime());
    DrawItemModels();
    DrawNakModels(0);
    CullMapModels(map);
    RenderMapModels(map);
    // 4.10 The tint.
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    // Multiplies the picture by the quad's colour: a source of 0.8 turns 0.5 into 0.4. The stencil
    // test is still on, so only the mirror's pixels change.
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The reflection must not apply to the quad, whose corners already lie on the mirror.
    d->SetTransform(D3DTS_WORLD, &identity);
    DrawQuad(d, mirror, kTechniquePortalsD, savedViewProjection);
    // 4.11
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    d->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    // 4.12
    NeutralState(d);
  }

  // 5. The real camera and the main pass again.
  FrameViewMatrix = savedView;
  MainPassFlag = 1;
  D3DXMatrixIdentity(&PassState.world);
  NeutralState(d);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  // Follows NeutralState because that turns blending on while mirrors are enabled.
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  SetCamera(savedEye, savedTarget);
  WorldCullMode = D3DCULL_CW;
  // The view planes and frustum are the last reflected camera's: the tests
  // after the pass (the choice of visible lights among them) are for the
  // real one.
  if (MirrorStencilReference > 1) SetupFrameVisibility();
}
