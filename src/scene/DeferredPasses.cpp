#include "scene/DeferredPasses.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "base/log/LogMgr.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/DeviceSetup.h"
#include "base/math/MathUtil.h"
#include "core/LoopState.h"
#include "scene/BloodPulses.h"
#include "scene/FrameHooks.h"
#include "effects/DistortionTarget.h"
#include "effects/DynamicLights.h"
#include "device/EffectSets.h"
#include "scene/HdrGlow.h"
#include "effects/VisualEffects.h"
#include "device/RenderDevice.h"
#include "scene/LevelPass.h"
#include "device/TextureTables.h"
#include "scene/Mirrors.h"
#include "scene/visibility/PortalQuads.h"
#include "device/surfaces/RenderSurfaces.h"
#include "scene/shadows/ShadowLights.h"
#include "scene/shadows/ShadowMaps.h"
#include "device/surfaces/SurfacesEffects.h"
#include "effects/TextureProjectors.h"
#include "device/ViewFrustum.h"
#include "scene/visibility/FrameVisibility.h"
#include "scene/visibility/Visibility.h"
#include "scene/lights/VolumetricLights.h"
#include "scene/WaterPass.h"
#include "device/CameraState.h"
#include "scene/WorldDraw.h"
#include "world/WorldLights.h"
#include "scene/ZoomCapture.h"
#include "effects/particles/ParticleDrawing.h"
#include "device/FullScreenQuad.h"
#include "world/LevelMapFile.h"
#include "world/LevelText.h"

namespace {
// The composite's variants of "pshaders/deffered.psh": without and with fog.
constexpr int kDeferredCompositeSlot = 0;
constexpr int kDeferredCompositeFogSlot = 1;
}  // namespace

DeferredQuadVertex DeferredScreenQuad[4] = {};
VisibleLightCounters VisibleLights;

void BuildDeferredScreenQuad(float width, float height, float fovDegrees, float zfar, float aspect,
                             const D3DXMATRIX& inverseViewRotation, DeferredQuadVertex out[4]) {
  const float t = std::tan(fovDegrees * 3.14159265f / 180.0f * 0.5f) * zfar;
  const float a = aspect;
  // Corners 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right.
  const float sx[4] = {-1, -1, 1, 1}, sy[4] = {-1, 1, 1, -1};
  for (int i = 0; i < 4; ++i) {
    DeferredQuadVertex& v = out[i];
    const bool right = i >= 2, bottom = i == 0 || i == 3;
    v.x = right ? width - 0.5f : -0.5f;
    v.y = bottom ? height - 0.5f : -0.5f;
    v.z = 0.0001f;
    v.rhw = 0.0001f;
    v.u = right ? 1.0f : 0.0f;
    v.v = bottom ? 1.0f : 0.0f;
    const D3DXVECTOR3 corner(sx[i] * a * t, sy[i] * t, zfar);
    D3DXVECTOR3 ray;
    D3DXVec3TransformNormal(&ray, &corner, &inverseViewRotation);
    v.ray[0] = ray.x;
    v.ray[1] = ray.y;
    v.ray[2] = ray.z;
    v.noiseU = v.u * width / 64.0f;
    v.noiseV = v.v * height / 64.0f;
  }
}

D3DXVECTOR3 LightUpVector(const D3DXVECTOR3& direction) {
  if (std::fabs(direction.y) >= 0.999f) return direction.y < 0 ? D3DXVECTOR3(0, 0, 1) : D3DXVECTOR3(0, 0, -1);
  return D3DXVECTOR3(0, 1, 0);
}

D3DXVECTOR3 SpotLightDirection(const WorldLight& l) {
  const D3DXVECTOR3 stored(-l.Direction[0], -l.Direction[1], -l.Direction[2]);
  D3DXMATRIX first, second;
  D3DXMatrixRotationYawPitchRoll(&first, l.RotationExtra[1], l.RotationExtra[0], l.RotationExtra[2]);
  D3DXMatrixRotationYawPitchRoll(&second, l.RotationAngles[1], l.RotationAngles[0], l.RotationAngles[2]);
  D3DXVECTOR3 turned, out;
  D3DXVec3TransformNormal(&turned, &stored, &first);
  D3DXVec3TransformNormal(&out, &turned, &second);
  return out;
}

D3DXMATRIX SpotLightView(const WorldLight& l) {
  const D3DXVECTOR3 dir = SpotLightDirection(l);
  const D3DXVECTOR3 eye(l.Position[0], l.Position[1], l.Position[2]);
  const D3DXVECTOR3 at = eye + dir * 100.0f;
  const D3DXVECTOR3 up = LightUpVector(dir);
  D3DXMATRIX view;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  return view;
}

namespace {

float Distance(const D3DXVECTOR3& a, const float b[3]) {
  const float dx = a.x - b[0], dy = a.y - b[1], dz = a.z - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The light's position and four far corners of its view pyramid (spot or one
// cube face), in world space, against the view planes.
bool PyramidInView(const float position[3], const D3DXMATRIX& lightToWorld, const D3DXVECTOR3 corners[4]) {
  float points[5][3];
  points[0][0] = position[0];
  points[0][1] = position[1];
  points[0][2] = position[2];
  for (int i = 0; i < 4; ++i) {
    D3DXVECTOR3 w;
    D3DXVec3TransformCoord(&w, &corners[i], &lightToWorld);
    points[i + 1][0] = w.x;
    points[i + 1][1] = w.y;
    points[i + 1][2] = w.z;
  }
  return PointListInView(&points[0][0], 5, 12) != 0;
}

bool SpotInView(const WorldLight& l) {
  const D3DXMATRIX view = SpotLightView(l);
  D3DXMATRIX inverse;
  D3DXMatrixInverse(&inverse, nullptr, &view);
  const float range = l.InitialAttenEnd;
  const float h = std::tan(std::acos(l.CosOuter)) * range;
  const D3DXVECTOR3 corners[4] = {{-h, -h, range}, {h, h, range}, {h, -h, range}, {-h, h, range}};
  return PyramidInView(l.Position, inverse, corners);
}

bool CubeFaceInView(const WorldLight& l, int face) {
  D3DXMATRIX translate, faceView, view, inverse;
  D3DXMatrixTranslation(&translate, -l.Position[0], -l.Position[1], -l.Position[2]);
  if (!CubeFaceViewMatrix(&faceView, face)) return false;
  D3DXMatrixMultiply(&view, &translate, &faceView);
  D3DXMatrixInverse(&inverse, nullptr, &view);
  const float r = l.AttenEnd;
  const D3DXVECTOR3 corners[4] = {{-r, r, r}, {r, r, r}, {r, -r, r}, {-r, -r, r}};
  return PyramidInView(l.Position, inverse, corners);
}

void ClassifyLight(WorldLight& l, const D3DXVECTOR3& camera) {
  l.VisibleThisFrame = 0;
  if (l.LightKind == 1 || l.Removed || l.EffectKind == 8 || !l.Enabled) return;
  if (l.CurrentColour[0] + l.CurrentColour[1] + l.CurrentColour[2] == 0.0f) return;
  if (!SphereInViewNear(l.Position, l.AttenEnd)) return;
  if (l.LightKind == 2) {
    if (!SpotInView(l)) return;
    l.ViewDistance = Distance(camera, l.Position) - l.AttenEnd;
    if (l.ViewDistance <= cv::light_disable_dist) l.VisibleThisFrame = 1;
    return;
  }
  l.ViewDistance = Distance(camera, l.Position) - l.AttenEnd;
  if (l.ViewDistance > cv::light_disable_dist) return;
  if (l.ShadowMode == 0) {
    l.VisibleThisFrame = 1;
    return;
  }
  for (int face = 0; face < 6; ++face) {
    l.FaceVisible[face] = 0;
    if (CubeFaceInView(l, face)) {
      l.FaceVisible[face] = 1;
      l.VisibleThisFrame = 1;
    }
  }
}

}  // namespace

void ClassifyWorldLights(const D3DXVECTOR3& camera) {
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  for (std::unique_ptr<WorldLight>& light : WorldLightList())
    if (light) ClassifyLight(*light, camera);
  // Objects that moved join or leave the caster lists of the lights in view.
  UpdateShadowCasters(false);
}

float LightPassAttenuation(const WorldLight& l, float distance) {
  if (distance >= l.AttenEnd) return 0.0f;
  if (!l.UsesAttenuation || distance <= l.AttenStart || l.AttenEnd <= l.AttenStart) return 1.0f;
  return (l.AttenEnd - distance) / (l.AttenEnd - l.AttenStart);
}

bool (*LightShadowSource)(const WorldLight&, LightShadowMap*) = nullptr;
uint8_t NoFogOnEnvironment = 0;

namespace {

constexpr int kTechniquePointLighting = 90;
constexpr int kTechniqueSpotLighting = 92;
constexpr int kTechniquePointLightingShadows = 102;
constexpr int kTechniqueSpotLightingShadows = 104;

// The world pass's render targets 1 to 3, in order.
constexpr int kWorldPassBuffers[3] = {1, 2, 0};
// Each buffer's format, and the one it takes on a device without it. Buffer
// 1 holds one value, the view depth (its readers take the first channel):
// one float channel; depth in half floats is coarser but still places the
// light.
const D3DFORMAT kBufferFormats[4][2] = {{D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8},
                                        {D3DFMT_R32F, D3DFMT_A16B16G16R16F},
                                        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8},
                                        {D3DFMT_A16B16G16R16F, D3DFMT_A8R8G8B8}};

IDirect3DSurface9* BufferSurface(int i) {
  IDirect3DSurface9* s = nullptr;
  if (DeferredBuffers[i] && FAILED(DeferredBuffers[i]->GetSurfaceLevel(0, &s))) s = nullptr;
  return s;
}

bool GBufferComplete() {
  for (IDirect3DTexture9* t : DeferredBuffers)
    if (!t) return false;
  return true;
}

ID3DXEffect* LightEffect() { return DeferredEffectSet.effects[cv::fog_def ? 1 : 0]; }

D3DXHANDLE LightTechnique(int index) { return DeferredEffectSet.handles[cv::fog_def ? 1 : 0][index]; }

void DrawQuad(IDirect3DDevice9* d) {
  d->SetFVF(kDeferredQuadFvf);
  d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, DeferredScreenQuad, sizeof(DeferredQuadVertex));
}

// Begins the technique (one pass) with the light's shared parameters.
bool BeginLight(ID3DXEffect* fx, D3DXHANDLE technique, const WorldLight& l, const LightShadowMap* shadow) {
  if (!fx || !technique) return false;
  const D3DXVECTOR4 position(l.Position[0], l.Position[1], l.Position[2], 1.0f);
  const D3DXVECTOR4 colour(l.CurrentColour[0], l.CurrentColour[1], l.CurrentColour[2], 1.0f);
  // Without attenuation the whole radius is lit: start at the end.
  const float start = l.UsesAttenuation ? l.AttenStart : l.AttenEnd;
  const float span = l.AttenEnd - start;
  const D3DXVECTOR4 atten(start, l.AttenEnd, span > 0 ? 1.0f / span : 1.0e6f, l.InitialAttenEnd);
  const D3DXVECTOR4 eye(CameraState.eye[0], CameraState.eye[1], CameraState.eye[2], 1.0f);
  fx->SetVector("EyePosition", &eye);
  fx->SetVector("LightPosition", &position);
  fx->SetVector("LightColour", &colour);
  fx->SetVector("LightAtten", &atten);
  IDirect3DDevice9* d = RenderDevice.device;
  if (shadow) {
    fx->SetMatrix("ShadowMatrix", &shadow->matrix);
    fx->SetVector("ShadowParams", &shadow->params);
    d->SetTexture(3, shadow->map);
    d->SetSamplerState(3, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    d->SetSamplerState(3, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    d->SetSamplerState(3, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetSamplerState(3, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  }
  fx->SetTechnique(technique);
  UINT passes = 0;
  if (FAILED(fx->Begin(&passes, D3DXFX_DONOTSAVESTATE))) return false;
  fx->BeginPass(0);
  return true;
}

void EndLight(ID3DXEffect* fx, const LightShadowMap* shadow) {
  fx->EndPass();
  fx->End();
  if (shadow) RenderDevice.device->SetTexture(3, nullptr);
}

}  // namespace

void CreateDeferredBuffers() {
  IDirect3DDevice9* d = RenderDevice.device;
  ReleaseDeferredBuffers();
  if (!d || ScreenWidth < 1.0f || ScreenHeight < 1.0f) return;
  const UINT w = static_cast<UINT>(ScreenWidth), h = static_cast<UINT>(ScreenHeight);
  for (int i = 0; i < 4; ++i) {
    for (D3DFORMAT format : kBufferFormats[i]) {
      if (SUCCEEDED(d->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &DeferredBuffers[i],
                                     nullptr)) &&
          DeferredBuffers[i])
        break;
      DeferredBuffers[i] = nullptr;
    }
  }
  if (!GBufferComplete()) {
    ENGINE_LOG(2, "the deferred buffers could not be made: the deferred mode draws without light passes");
    ReleaseDeferredBuffers();
  }
}

void ReleaseDeferredBuffers() {
  for (IDirect3DTexture9*& t : DeferredBuffers) SafeRelease(t);
}

bool DeferredWorldPassActive() { return NewRendererSwitch == 1 && GBufferComplete(); }

void BeginDeferredWorldPass() {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d || !DeferredWorldPassActive()) return;
  // The frame's clear that follows empties them too: a pixel no surface
  // covers reads depth 0 (nothing there).
  for (int t = 0; t < 3; ++t) {
    IDirect3DSurface9* s = BufferSurface(kWorldPassBuffers[t]);
    d->SetRenderTarget(DWORD(t + 1), s);
    SafeRelease(s);
  }
}

void SetWorldPassConstants() {
  if (!DeferredWorldPassActive()) return;
  const D3DXVECTOR4 depth(cv::zfar > 0.0f ? 1.0f / cv::zfar : 0.0f, 0, 0, 0);
  const D3DXVECTOR4 eye(CameraState.eye[0], CameraState.eye[1], CameraState.eye[2], 1.0f);
  for (ID3DXEffect* e : SceneEffectSet.effects) {
    if (!e) continue;
    e->SetVector("DepthParam", &depth);
    e->SetVector("ViewEye", &eye);
  }
}

namespace {
bool SceneInLitColour = false;
}  // namespace

void EndDeferredWorldPass(IDirect3DSurface9* sceneSurface) {
  IDirect3DDevice9* d = RenderDevice.device;
  SceneInLitColour = false;
  if (!d) return;
  for (DWORD t = 1; t < 4; ++t) d->SetRenderTarget(t, nullptr);
  if (!sceneSurface || !DeferredWorldPassActive()) return;
  IDirect3DSurface9* lit = BufferSurface(3);
  SceneInLitColour = lit && SUCCEEDED(d->StretchRect(sceneSurface, nullptr, lit, nullptr, D3DTEXF_NONE));
  SafeRelease(lit);
}

bool DeferredSceneInLitColour() { return SceneInLitColour && NewRendererSwitch == 1 && MenuState.load() == 0; }

void DrawPointLightPass(ID3DXEffect* fx, const WorldLight& l, const LightShadowMap* shadow) {
  if (!BeginLight(fx, LightTechnique(shadow ? kTechniquePointLightingShadows : kTechniquePointLighting), l, shadow))
    return;
  DrawQuad(RenderDevice.device);
  EndLight(fx, shadow);
}

void DrawSpotLightPass(ID3DXEffect* fx, const WorldLight& l, const LightShadowMap* shadow) {
  if (!fx) return;
  const D3DXVECTOR3 dir = SpotLightDirection(l);
  const D3DXVECTOR4 direction(dir.x, dir.y, dir.z, l.CosOuter);
  // The light fades from the inner angle to the outer one; a spot without
  // an inner angle wider than its outer one is lit evenly to its edge.
  const float soft = l.CosInner - l.CosOuter;
  const D3DXVECTOR4 cone(l.CosInner, soft > 1.0e-4f ? 1.0f / soft : 1.0e6f, 0, 0);
  fx->SetVector("SpotDirection", &direction);
  fx->SetVector("SpotCone", &cone);
  if (!BeginLight(fx, LightTechnique(shadow ? kTechniqueSpotLightingShadows : kTechniqueSpotLighting), l, shadow))
    return;
  DrawQuad(RenderDevice.device);
  EndLight(fx, shadow);
}

void DrawDeferredLights() {
  IDirect3DDevice9* d = RenderDevice.device;
  ID3DXEffect* fx = LightEffect();
  const bool draw = d && fx && GBufferComplete();
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  IDirect3DSurface9* keptTarget = nullptr;
  IDirect3DSurface9* keptDepth = nullptr;
  IDirect3DSurface9* lit = nullptr;
  bool begun = false;
  for (std::unique_ptr<WorldLight>& light : WorldLightList()) {
    if (!light || !light->VisibleThisFrame) continue;
    const WorldLight& l = *light;
    if (l.LightKind == 2)
      ++VisibleLights.spot;
    else
      ++VisibleLights.omni;
    if (!draw) continue;
    if (!begun) {
      begun = true;
      d->GetRenderTarget(0, &keptTarget);
      d->GetDepthStencilSurface(&keptDepth);
      lit = BufferSurface(3);
      d->SetRenderTarget(0, lit);
      d->SetDepthStencilSurface(nullptr);
      const int sources[3] = {1, 2, 0};
      for (DWORD s = 0; s < 3; ++s) {
        d->SetTexture(s, DeferredBuffers[sources[s]]);
        d->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        d->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        d->SetSamplerState(s, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        d->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        d->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
      }
      d->SetVertexShader(nullptr);
      d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
      d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
      d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
      d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
      d->SetRenderState(D3DRS_ZENABLE, FALSE);
      d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
      d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
      d->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);
    }
    LightShadowMap shadow;
    const bool shadowed = l.ShadowMode != 0 && LightShadowSource && LightShadowSource(l, &shadow) && shadow.map;
    if (l.LightKind == 2)
      DrawSpotLightPass(fx, l, shadowed ? &shadow : nullptr);
    else
      DrawPointLightPass(fx, l, shadowed ? &shadow : nullptr);
  }
  if (!begun) {
    // No light: buffer 3 is the scene target as the world pass drew it (and
    // the mirrors into it); render target 0 takes it over unless the frame
    // driver copied the scene there already.
    if (SceneInLitColour && d) {
      IDirect3DSurface9* target = nullptr;
      lit = BufferSurface(3);
      if (lit && SUCCEEDED(d->GetRenderTarget(0, &target)) && target)
        d->StretchRect(lit, nullptr, target, nullptr, D3DTEXF_NONE);
      SafeRelease(target);
      SafeRelease(lit);
    }
    SceneInLitColour = false;
    return;
  }
  SceneInLitColour = false;
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  d->SetRenderState(D3DRS_ZENABLE, TRUE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  for (DWORD s = 0; s < 4; ++s) d->SetTexture(s, nullptr);
  // The effect ends without restoring state: its shaders go.
  d->SetPixelShader(nullptr);
  if (keptTarget) {
    d->SetRenderTarget(0, keptTarget);
    if (lit) d->StretchRect(lit, nullptr, keptTarget, nullptr, D3DTEXF_NONE);
  }
  d->SetDepthStencilSurface(keptDepth);
  SafeRelease(lit);
  SafeRelease(keptTarget);
  SafeRelease(keptDepth);
}

namespace {

void SetSamplers(IDirect3DDevice9* d, DWORD first, DWORD last, D3DSAMPLERSTATETYPE type, DWORD value) {
  for (DWORD s = first; s <= last; ++s) d->SetSamplerState(s, type, value);
}

void Wrap(IDirect3DDevice9* d, DWORD first, DWORD last) {
  SetSamplers(d, first, last, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  SetSamplers(d, first, last, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}

void Linear(IDirect3DDevice9* d, DWORD first, DWORD last, bool mip) {
  SetSamplers(d, first, last, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  SetSamplers(d, first, last, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  if (mip) SetSamplers(d, first, last, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
}

void BindTexture(IDirect3DDevice9* d, DWORD stage, IDirect3DBaseTexture9* t, bool point) {
  d->SetTexture(stage, t);
  const DWORD f = point ? D3DTEXF_POINT : D3DTEXF_LINEAR;
  d->SetSamplerState(stage, D3DSAMP_MAGFILTER, f);
  d->SetSamplerState(stage, D3DSAMP_MINFILTER, f);
  d->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  d->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
}

void UnbindTextures(IDirect3DDevice9* d) {
  for (DWORD s = 0; s < 8; ++s) d->SetTexture(s, nullptr);
}

D3DXMATRIX InverseViewRotation() {
  D3DXMATRIX inverse;
  D3DXMatrixInverse(&inverse, nullptr, &FrameViewMatrix);
  inverse._41 = inverse._42 = inverse._43 = 0.0f;
  return inverse;
}

void DrawScreenQuad(IDirect3DDevice9* d) {
  d->SetFVF(kDeferredQuadFvf);
  d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, DeferredScreenQuad, sizeof(DeferredQuadVertex));
}

// One pass of the technique over the screen quad, depth test and writes off;
// stencil off and depth less-equal with writes afterwards.
void DrawScreenQuadTechnique(IDirect3DDevice9* d, ID3DXEffect* fx, const char* technique) {
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  fx->SetTechnique(technique);
  UINT passes = 0;
  if (SUCCEEDED(fx->Begin(&passes, 0))) {
    fx->BeginPass(0);
    DrawScreenQuad(d);
    fx->EndPass();
    fx->End();
  }
  d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
}

// The kept render target 0 and depth surface of the composite.
struct KeptSurfaces {
  IDirect3DSurface9* target = nullptr;
  IDirect3DSurface9* depth = nullptr;
  explicit KeptSurfaces(IDirect3DDevice9* d) {
    d->GetRenderTarget(0, &target);
    d->GetDepthStencilSurface(&depth);
  }
  void Bind(IDirect3DDevice9* d) const {
    if (target) d->SetRenderTarget(0, target);
    d->SetDepthStencilSurface(depth);
  }
  ~KeptSurfaces() {
    if (target) target->Release();
    if (depth) depth->Release();
  }
};

void CopyTargetToSceneCopy(IDirect3DDevice9* d, IDirect3DSurface9* target) {
  if (!target || !ScreenCopySurface) return;
  const RECT screen{0, 0, static_cast<int32_t>(ScreenWidth), static_cast<int32_t>(ScreenHeight)};
  d->StretchRect(target, &screen, ScreenCopySurface, &screen, D3DTEXF_NONE);
}

// The effect passes over the composed frame.
void DrawEffectSteps(bool water) {
  if (water) DrawWaterPass();
  Rain::DrawDrops();
  Rain::DrawSplashes();
  if (auto update = GetFrameHooks().updateProjectiles) update();
  UpdateBloodPulses();
  DrawEntityTrails();
  DrawEmitterInstances(0);
  DrawTextureProjectors();
  DrawLightShafts();
  DrawVolumetricLightModels(LevelMaps[0]);
  Rain::UpdateLightning();
  SnowBox::Draw();
}

// The lit composite: tone-mapped lit colour with glow and fog, the effect
// passes, post-processing and the last full-screen pass.
void DrawLitComposite(IDirect3DDevice9* d, ID3DXEffect* fx) {
  KeptSurfaces kept(d);
  d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetDepthStencilSurface(nullptr);
  RunHdrGlowChain();
  kept.Bind(d);
  d->SetRenderState(D3DRS_STENCILENABLE, FALSE);

  BindTexture(d, 0, DeferredBuffers[3], true);
  BindTexture(d, 1, LuminanceTargets[0], true);
  BindTexture(d, 2, BloomTargets[0], false);
  d->SetSamplerState(3, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(3, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  const D3DXVECTOR4 exposure(cv::hdr_coeff * 0.5f, cv::hdr_max, 0, 0);
  fx->SetVector("exposure", &exposure);
  // The depths of buffer 1 are fractions of the far distance.
  const D3DXVECTOR4 far(cv::zfar, cv::zfar > 0.0f ? 1.0f / cv::zfar : 0.0f, 0, 0);
  fx->SetVector("ViewFar", &far);
  if (cv::fog_def) {
    BindTexture(d, 3, DeferredBuffers[1], false);
    const float end = cv::fog_end == -1.0f ? cv::zfar : cv::fog_end;
    fx->SetFloat("FogEnd", end);
    fx->SetFloat("Fog1", 1.0f / (end - cv::fog_start));
    const uint32_t c = LevelSettings.fogColor;
    const D3DXVECTOR4 colour(((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, 1.0f);
    fx->SetVector("FogColor", &colour);
  }
  const char* technique = "HDR_Scene";
  if (cv::hfog) {
    BindTexture(d, 3, DeferredBuffers[1], false);
    const float span = std::fabs(cv::hfog_y_end - cv::hfog_y_start);
    const D3DXVECTOR4 param(span, 1.0f / span, 1.0f, cv::hfog_y_start);
    fx->SetVector("LightParam", &param);
    const uint32_t c = cv::hfog_color;
    const D3DXVECTOR4 colour(((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, 1.0f);
    fx->SetVector("FurParam", &colour);
    const D3DXVECTOR4 eye(CameraState.eye[0], CameraState.eye[1], CameraState.eye[2], 1.0f / cv::zfar);
    fx->SetVector("EyeVector", &eye);
    technique = NoFogOnEnvironment ? "HDR_SceneNotFogEnv_HeightFog" : "HDR_Scene_HeightFog";
  } else if (NoFogOnEnvironment) {
    technique = "HDR_SceneNotFogEnv";
  }
  DrawScreenQuadTechnique(d, fx, technique);
  Linear(d, 0, 3, false);
  Wrap(d, 0, 4);
  UnbindTextures(d);

  DrawEffectSteps(true);
  CopyTargetToSceneCopy(d, kept.target);
  PostProcessManager::RunPasses();
  DrawSunRays();
  RenderDistortionTarget();

  // The last full-screen pass: the scene copy with reflections.
  CopyTargetToSceneCopy(d, kept.target);
  BindTexture(d, 0, ScreenCopyTexture, true);
  BindTexture(d, 1, DeferredBuffers[2], false);
  kept.Bind(d);
  DrawScreenQuadTechnique(d, fx, "EBM_SCR");
  Linear(d, 0, 1, false);
}

// Without the lit composite: the effect passes over the frame as drawn and
// the glow added on top.
void DrawPlainComposite(IDirect3DDevice9* d) {
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  Linear(d, 0, 1, false);
  DrawEffectSteps(false);
  DrawWaterPass();
  KeptSurfaces kept(d);
  if (HdrGlowThreshold < kHdrGlowOffThreshold && HdrEffectSet.effects[0] && BloomTargets[0]) {
    d->SetDepthStencilSurface(nullptr);
    RunHdrGlowChain();
    kept.Bind(d);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    d->SetPixelShader(nullptr);
    d->SetVertexShader(nullptr);
    d->SetTexture(0, BloomTargets[0]);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    DrawFullScreenQuad(0, 0, 1, 1);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetTexture(0, nullptr);
  }
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  kept.Bind(d);
  Linear(d, 0, 1, false);
}

// Fills the pixels the mirror pass marked in the stencil (any reference
// from 1; nothing else writes the stencil before it) of a G-buffer buffer
// with one colour, through the frame's depth-stencil surface.
void FillMirrorPixels(IDirect3DDevice9* d, int buffer, D3DCOLOR colour) {
  IDirect3DSurface9* target = BufferSurface(buffer);
  if (!target) return;
  d->SetRenderTarget(0, target);
  d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_LESSEQUAL);  // 1 <= the pixel's stencil
  d->SetRenderState(D3DRS_STENCILREF, 1);
  d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  d->SetVertexShader(nullptr);
  d->SetPixelShader(nullptr);
  d->SetTexture(0, nullptr);
  // The colour from the texture factor; the stage states are given back.
  struct StageState {
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE type;
    DWORD value, kept;
  } stages[] = {{0, D3DTSS_COLOROP, D3DTOP_SELECTARG1, 0},
                {0, D3DTSS_COLORARG1, D3DTA_TFACTOR, 0},
                {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1, 0},
                {0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR, 0},
                {1, D3DTSS_COLOROP, D3DTOP_DISABLE, 0}};
  DWORD factor = 0;
  d->GetRenderState(D3DRS_TEXTUREFACTOR, &factor);
  d->SetRenderState(D3DRS_TEXTUREFACTOR, colour);
  for (StageState& st : stages) {
    d->GetTextureStageState(st.stage, st.type, &st.kept);
    d->SetTextureStageState(st.stage, st.type, st.value);
  }
  DrawFullScreenQuad(0, 0, 1, 1);
  for (const StageState& st : stages) d->SetTextureStageState(st.stage, st.type, st.kept);
  d->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
  d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  SafeRelease(target);
}

// The planar mirrors of the deferred frame. The light passes and the lit
// composite start from the lit colour (buffer 3), not from render target 0,
// so the mirrors draw their reflections there, with the frame's depth and
// stencil; render target 0 then takes the lit colour over, for a frame
// without lights or without the lit composite. In the mirrors' pixels the
// G-buffer still describes the surface behind the mirror: its surface colour
// is cleared, so that the light passes (surface colour x light) do not light
// the reflection as that surface, and its normal and reflection too, so that
// the last full-screen pass does not bend the reflection by that surface.
void RenderMirrorsIntoLitColour(IDirect3DDevice9* d) {
  const bool any = Mirrors && MapMirrorCount > 0 && !MapMirrors.empty();
  IDirect3DSurface9* lit = any && DeferredWorldPassActive() ? BufferSurface(3) : nullptr;
  IDirect3DSurface9* kept = nullptr;
  // Binding a target resets the viewport: the frame's is given back.
  D3DVIEWPORT9 viewport{};
  d->GetViewport(&viewport);
  if (lit && SUCCEEDED(d->GetRenderTarget(0, &kept)) && kept) d->SetRenderTarget(0, lit);
  RenderMirrors();
  if (kept) {
    if (MirrorStencilReference > 1) {
      // The frame clears the stencil only with stencil bits; without, marks
      // of earlier frames would stay and no pixel is known to be a mirror's.
      if (StencilBits > 0) {
        FillMirrorPixels(d, 0, D3DCOLOR_ARGB(0, 0, 0, 0));
        FillMirrorPixels(d, 2, D3DCOLOR_ARGB(0, 128, 128, 128));  // no normal, no reflection
      }
      d->SetRenderTarget(0, kept);
      d->StretchRect(lit, nullptr, kept, nullptr, D3DTEXF_NONE);
    } else {
      d->SetRenderTarget(0, kept);
    }
    d->SetViewport(&viewport);
  }
  SafeRelease(lit);
  SafeRelease(kept);
}

}  // namespace

void RenderDeferredPasses() {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d || MenuState.load() != 0) return;

  // 2. The screen quad.
  BuildDeferredScreenQuad(ScreenWidth, ScreenHeight, cv::fov, cv::zfar, cv::aspect, InverseViewRotation(),
                          DeferredScreenQuad);

  // 3-5. Weather, mirrors and the pass states.
  Rain::Update();
  Rain::UpdateDropVolume();
  SnowBox::Update();
  Wrap(d, 5, 6);
  RenderMirrorsIntoLitColour(d);
  Wrap(d, 0, 0);
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  SetSamplers(d, 0, 2, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  SetSamplers(d, 0, 2, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  SetSamplers(d, 0, 2, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);

  // 6-7. The visible lights (the worker classifies them while it runs).
  VisibleLights = VisibleLightCounters{};
  if (!cv::multicore.load())
    ClassifyWorldLights(D3DXVECTOR3(CameraState.eye[0], CameraState.eye[1], CameraState.eye[2]));
  FillPortalQuads();  // 8.

  // 9-10. The sound listener, then the visibility of this pass.
  if (cv::multicore.load())
    if (auto post = GetFrameHooks().postSoundListener) post();
  if (cv::scissor) d->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
  VisibilityMode = 2;
  SetupFrameVisibility();
  VisibilityMode = 0;
  d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
  Linear(d, 0, 3, true);
  Wrap(d, 0, 4);
  UnbindTextures(d);

  // The shadow maps of the visible shadow lights, then the light passes over
  // the G-buffer.
  RenderShadowMaps(LevelMaps[0]);
  DrawDeferredLights();
  Linear(d, 0, 3, true);

  // 11-13. The glow and the composite. The lit composite needs the
  // G-buffer of the deferred world pass and the composite effect; without
  // them the frame as drawn stays and the effect passes go over it.
  ID3DXEffect* composite = DeferredEffectSet.effects[cv::fog_def ? kDeferredCompositeFogSlot : kDeferredCompositeSlot];
  if (HdrEffects && cv::hdr && composite && DeferredBuffers[3]) {
    DrawLitComposite(d, composite);
  } else {
    DrawPlainComposite(d);
  }

  // 14-17.
  Wrap(d, 0, 1);
  DrawPortalDisplay();
  CopyZoomCapture();
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}
