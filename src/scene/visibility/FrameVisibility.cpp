/*
 * Builds the planes that a frame's visibility tests use: six view planes from the eye, then five
 * planes for each portal, nearest portal first. SetupFrameVisibility writes those into
 * VisibilityPlanes for portals that pass the view and screen-size tests, while BuildPortalFrustums
 * fills CameraPortalList from all portals not excluded. Both measure and sort through the same
 * fields of MapPortals, so each holds VisibilityLock exclusively while it works. The camera's eye
 * and FrameViewMatrix must be set before either runs. The last function hands the matching matrix
 * and eye to the vertex shaders.
 */
#include "scene/visibility/FrameVisibility.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "platform/d3d9/d3d9.h"
#include "device/CameraState.h"
#include "effects/EffectPasses.h"
#include "device/RenderDevice.h"
#include "device/ViewFrustum.h"
#include "scene/visibility/Visibility.h"
#include "scene/WorldDraw.h"
#include "world/LevelMapFile.h"

namespace {

// A view plane from its normal and a point on it.
void SetViewPlane(PlaneSlot& s, const D3DXVECTOR3& n, const D3DXVECTOR3& q) {
  // The plane is zero at q and positive on the side n points to. For n = (0,0,1) and q = (0,0,10),
  // pointTerm is 10 and a point at z = 15 gives 5.
  const float nq = D3DXVec3Dot(&n, &q);
  s.plane = D3DXPLANE(n.x, n.y, n.z, -nq);
  s.pointTerm = nq;
}

D3DXVECTOR3 Corner(const MapPortal& p, int i) { return D3DXVECTOR3(p.corners[i]); }

D3DXVECTOR3 Eye() { return D3DXVECTOR3(CameraState.eye); }

float PlaneValue(const float plane[4], const D3DXVECTOR3& v) {
  return plane[0] * v.x + plane[1] * v.y + plane[2] * v.z + plane[3];
}

// Builds the five planes of one portal frustum into slots[0..4]: the portal's
// plane turned so that the eye lies on its positive side, then its four edges
// through the eye.
void BuildPortalFrustum(PlaneSlot* slots, const MapPortal& portal, const D3DXVECTOR3& eye) {
  const D3DXVECTOR3 p0 = Corner(portal, 0), p1 = Corner(portal, 1), p2 = Corner(portal, 2), p3 = Corner(portal, 3);
  D3DXPLANE planes[5];
  // Relies on eyeDistance measured by MeasurePortal from this same eye. Reversing the three points
  // of a plane flips its normal, so in both branches the edge planes face the same way relative to
  // the opening.
  if (portal.eyeDistance >= 0.0f) {
    planes[0] = D3DXPLANE(portal.plane);
    D3DXPlaneFromPoints(&planes[1], &p0, &p1, &eye);
    D3DXPlaneFromPoints(&planes[2], &p1, &p2, &eye);
    D3DXPlaneFromPoints(&planes[3], &p2, &p3, &eye);
    D3DXPlaneFromPoints(&planes[4], &p3, &p0, &eye);
  } else {
    D3DXPlaneFromPoints(&planes[0], &p2, &p1, &p0);
    D3DXPlaneFromPoints(&planes[1], &eye, &p1, &p0);
    D3DXPlaneFromPoints(&planes[2], &eye, &p2, &p1);
    D3DXPlaneFromPoints(&planes[3], &eye, &p3, &p2);
    D3DXPlaneFromPoints(&planes[4], &eye, &p0, &p3);
  }
  for (int i = 0; i < 5; ++i) {
    slots[i].plane = planes[i];
    slots[i].pointTerm = -planes[i].d;
    slots[i].portal = nullptr;
    slots[i].state = 0;
  }
  // Only the first of the five slots names its portal, which marks where a portal's group begins.
  slots[0].portal = &portal;
}

// The nearest candidate portal (strictly smaller distance wins, so the lowest
// index wins a tie), or null.
MapPortal* NearestCandidate(float start) {
  MapPortal* best = nullptr;
  float bestDistance = start;
  // start is also a limit: a candidate at that distance or farther is never returned.
  const size_t n = std::min<size_t>(MapPortalCount, MapPortals.size());
  for (size_t i = 0; i < n; ++i) {
    MapPortal& p = MapPortals[i];
    if (p.candidate && p.centreDistance < bestDistance) {
      bestDistance = p.centreDistance;
      best = &p;
    }
  }
  return best;
}

void MeasurePortal(MapPortal& p, const D3DXVECTOR3& from) {
  p.candidate = 1;
  // The sign tells BuildPortalFrustum which side the eye is on; the centre distance below is the
  // sorting key.
  p.eyeDistance = PlaneValue(p.plane, from);
  const D3DXVECTOR3 toCentre = from - D3DXVECTOR3(p.centre);
  p.centreDistance = D3DXVec3Length(&toCentre);
}

void PortalDebugStates() {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetFVF(D3DFVF_XYZ);
  d->SetVertexShader(nullptr);
  d->SetTexture(0, nullptr);
  d->SetTexture(1, nullptr);
  // Stage 0 outputs the texture factor alone, here 0, whatever texture or vertex colour is set.
  // The states are not put back here.
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
  d->SetRenderState(D3DRS_TEXTUREFACTOR, 0);
}

D3DVIEWPORT9 FrameViewport() {
  // Fallback for when there is no device; each side is at least 1, so projecting does not divide
  // the screen into nothing.
  D3DVIEWPORT9 vp{0, 0, DWORD(ScreenWidth > 0 ? ScreenWidth : 1), DWORD(ScreenHeight > 0 ? ScreenHeight : 1),
                  0.0f, 1.0f};
  if (RenderDevice.device) RenderDevice.device->GetViewport(&vp);
  return vp;
}

void FrameWorld(D3DXMATRIX* out) {
  D3DXMatrixIdentity(out);
  if (RenderDevice.device) RenderDevice.device->GetTransform(D3DTS_WORLD, out);
}

// The frame portal list (step 5 on of the frame's visibility set-up).
void BuildFramePortalList(const D3DXMATRIX& view, const D3DXMATRIX& projection) {
  // Shortest edge a portal may have on screen: 48 pixels at a width of 1024. Squares are compared,
  // which saves a root per edge.
  const float edge = ScreenWidth * 0.046875f;
  const float minEdge = edge * edge;
  PortalFrameCount = 0;
  const size_t n = std::min<size_t>(MapPortalCount, MapPortals.size());
  if (!cv::portals) {
    // With portals off the marks of the previous frame are removed, so no portal still looks used.
    for (size_t i = 0; i < n; ++i) MapPortals[i].candidate = MapPortals[i].used = 0;
    return;
  }
  if (cv::portals == 2 && MainPassFlag) PortalDebugStates();
  const D3DXVECTOR3 eye = Eye();
  const D3DVIEWPORT9 viewport = FrameViewport();
  D3DXMATRIX world;
  FrameWorld(&world);
  for (size_t i = 0; i < n; ++i) {
    MapPortal& p = MapPortals[i];
    p.used = p.candidate = 0;
    if (p.excluded || (p.kind && VisibilityMode != 2)) continue;
    if (!QuadInViewPlanes(p.corners)) continue;
    D3DXVECTOR3 screen[4];
    D3DXVec3ProjectArray(screen, sizeof(D3DXVECTOR3), reinterpret_cast<const D3DXVECTOR3*>(p.corners),
                         sizeof(float) * 3, &viewport, &projection, &view, &world, 4);
    bool large = true;
    for (int e = 0; e < 4 && large; ++e) {
      const D3DXVECTOR3& a = screen[e];
      const D3DXVECTOR3& b = screen[(e + 1) & 3];
      const float dx = b.x - a.x, dy = b.y - a.y;
      // One short edge is enough to reject the portal, so a long but very thin opening is dropped
      // too.
      if (dx * dx + dy * dy < minEdge) large = false;
    }
    if (!large) continue;
    MeasurePortal(p, eye);
    PortalFrameCount++;
  }
  // A selection sort: each round takes the nearest candidate and clears its mark, so the next
  // round finds the next one. If none is found within the limit, the count is cut to the portals
  // placed so far.
  for (uint32_t k = 0; k < PortalFrameCount; ++k) {
    MapPortal* p = NearestCandidate(1e9f);
    if (!p) {
      PortalFrameCount = k;
      break;
    }
    p->used = 1;
    p->candidate = 0;
    // Five slots per portal in order of distance, so the third nearest starts at kPortalSlotBase +
    // 10.
    PlaneSlot* slots = &VisibilityPlanes[kPortalSlotBase + 5 * k];
    BuildPortalFrustum(slots, *p, eye);
    for (int s = 0; s < 5; ++s) slots[s].skip = p->kind;
  }
}

// View planes 5-10 from the eye, the view's rotation and the projection's scale.
void BuildViewPlanes(const D3DXMATRIX& view, const D3DXMATRIX& projection) {
  // The inverse view takes directions from view space to world space, which is how R turns each
  // normal below.
  D3DXMATRIX inverse;
  D3DXMatrixInverse(&inverse, nullptr, &view);
  auto R = [&](float x, float y, float z) {
    D3DXVECTOR3 v(x, y, z), out;
    D3DXVec3TransformNormal(&out, &v, &inverse);
    return out;
  };
  const D3DXVECTOR3 eye = Eye();
  // _11 is one over the tangent of the half angle, so A is 90 degrees less that half angle. For a
  // 90-degree width A is 45 degrees, and the left normal (0.707, 0, 0.707) gives 0 for the
  // view-space point (-1, 0, 1) on the edge.
  const float A = std::atan2(projection._11, 1.0f), B = std::atan2(projection._22, 1.0f);
  const float sa = std::sin(A), ca = std::cos(A), sb = std::sin(B), cb = std::cos(B);
  // The near plane passes one unit behind the eye, not at cv::znear, so things right at the eye
  // still count as inside.
  SetViewPlane(VisibilityPlanes[kViewNear], R(0, 0, 1), eye + R(0, 0, -1));
  SetViewPlane(VisibilityPlanes[kViewLeft], R(sa, 0, ca), eye);
  SetViewPlane(VisibilityPlanes[kViewRight], R(-sa, 0, ca), eye);
  SetViewPlane(VisibilityPlanes[kViewFar], R(0, 0, -1), eye + R(0, 0, cv::zfar));
  SetViewPlane(VisibilityPlanes[kViewBottom], R(0, sb, cb), eye);
  SetViewPlane(VisibilityPlanes[kViewTop], R(0, -sb, cb), eye);
}

}  // namespace

void FrameProjection(D3DXMATRIX* out) {
  IDirect3DDevice9* d = RenderDevice.device;
  if (CaptureCameraActive && d) {
    // A capture sets its own projection on the device, so that one is read back instead of being
    // built from the console values.
    d->GetTransform(D3DTS_PROJECTION, out);
    return;
  }
  // A non-zero ZoomFov replaces the console value; both are vertical angles in degrees.
  const float fov = (ZoomFov != 0.0f ? ZoomFov : cv::fov) * 0.017453292f;
  D3DXMatrixPerspectiveFovLH(out, fov, cv::aspect, cv::znear, cv::zfar);
}

void FrameViewProjection(D3DXMATRIX* out) {
  D3DXMATRIX projection;
  FrameProjection(&projection);
  D3DXMatrixMultiply(out, &FrameViewMatrix, &projection);
}

void SetupFrameVisibility() {
  D3DXMATRIX projection, viewProjection;
  FrameProjection(&projection);
  D3DXMatrixMultiply(&viewProjection, &FrameViewMatrix, &projection);
  if (!LevelMaps[0].loaded) return;
  const size_t slots = kPortalSlotBase + size_t(MapPortalCount) * 5;
  // The portal slots are written by index without a range check, so both lists must fit the portal
  // count before the building starts. Ten portals need 50 slots after the base.
  if (VisibilityPlanes.size() != slots || CameraPortalList.size() != size_t(MapPortalCount) * 5)
    AllocateVisibilityPlanes(MapPortalCount);
  // Held to the end, so whoever takes this lock sees frustum, view planes and portal list from the
  // same frame.
  std::unique_lock<std::shared_mutex> lock(VisibilityLock);
  FrameViewFrustum.SetFromMatrixForFrame(viewProjection);
  BuildViewPlanes(FrameViewMatrix, projection);
  BuildFramePortalList(FrameViewMatrix, projection);
}

void BuildPortalFrustums() {
  std::unique_lock<std::shared_mutex> lock(VisibilityLock);
  CameraPortalCount = 0;
  const size_t n = std::min<size_t>(MapPortalCount, MapPortals.size());
  // The count is already 0 here, so a list that is too small leaves no portals rather than a
  // partial set.
  if (CameraPortalList.size() < n * 5) return;
  const D3DXVECTOR3 camera = Eye();
  for (size_t i = 0; i < n; ++i) {
    MapPortal& p = MapPortals[i];
    if (p.excluded) continue;
    MeasurePortal(p, camera);
    CameraPortalCount++;
  }
  for (uint32_t k = 0; k < CameraPortalCount; ++k) {
    // The largest float as limit, so distance does not keep a portal out of this list.
    MapPortal* p = NearestCandidate(3.4028235e38f);
    if (!p) {
      CameraPortalCount = k;
      break;
    }
    p->used = 1;
    p->candidate = 0;
    BuildPortalFrustum(&CameraPortalList[5 * k], *p, camera);
  }
}

void UploadWorldViewProjConstants() {
  if (!cv::bump && !cv::vshaders) return;
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  D3DXMATRIX world, projection, wv, wvp, transposed, inverseWorld;
  FrameWorld(&world);
  FrameProjection(&projection);
  // Outside the main pass the stored main view is used instead of FrameViewMatrix.
  const D3DXMATRIX& view = MainPassFlag ? FrameViewMatrix : PassState.mainView;
  D3DXMatrixMultiply(&wv, &world, &view);
  D3DXMatrixMultiply(&wvp, &wv, &projection);
  // Transposed so that each of the four registers holds one column of the matrix, and the shader
  // gets a clip coordinate from one dot product.
  D3DXMatrixTranspose(&transposed, &wvp);
  d->SetVertexShaderConstantF(0, &transposed._11, 4);
  D3DXMatrixInverse(&inverseWorld, nullptr, &world);
  const D3DXVECTOR3 eye = Eye();
  D3DXVECTOR3 local;
  // Brings the eye into the space of the untransformed vertices, so a shader can compare the two
  // directly.
  D3DXVec3TransformCoord(&local, &eye, &inverseWorld);
  const float c9[4] = {local.x, local.y, local.z, 1.0f};
  d->SetVertexShaderConstantF(9, c9, 1);
}
