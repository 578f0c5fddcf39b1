/*
 * Draws the level's texture projectors and lays them over particles. Each projector keeps a raw
 * record read by byte offset, beside fields derived from it: SetUpTextureProjector makes the view,
 * projection and bounding planes, BuildProjectorGeometry the placement, slab counts and world box.
 * Both have to run before the frame's methods use those fields, and again when the record's
 * position, angles or sizes change. Kinds 1 and 2 go through DrawTextureProjectors as textured
 * sheets, kind 3 through the light-ray effect in DrawVolumeProjectors. ApplyProjectorToParticles
 * picks a projector by its planes and sets it on texture stage 1.
 */
#include "effects/TextureProjectors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/math/MathUtil.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_effect.h"
#include "device/EffectSets.h"
#include "effects/particles/EmitterInstances.h"
#include "device/FrameClock.h"
#include "effects/FrameDrawCounters.h"
#include "device/RenderDevice.h"
#include "effects/particles/ParticleDrawing.h"
#include "effects/particles/ParticleSimulation.h"
#include "device/TextureTables.h"
#include "device/ViewFrustum.h"
#include "device/CameraState.h"

std::vector<TextureProjector> TextureProjectors;

uint8_t VolumetricLightOn = 0;

namespace {

// The record holds pitch, yaw, roll and field of view in degrees, while D3DX takes radians: 90
// becomes about 1.5708.
constexpr float kDegrees = 3.14159265f / 180.0f;

D3DXVECTOR3 Vec(const TextureProjector& p, size_t off) {
  return D3DXVECTOR3(p.record.F32(off), p.record.F32(off + 4), p.record.F32(off + 8));
}

D3DXMATRIX Rotation(const TextureProjector& p) {
  D3DXMATRIX r;
  D3DXMatrixRotationYawPitchRoll(&r, p.record.F32(projector::kYaw) * kDegrees,
                                 p.record.F32(projector::kPitch) * kDegrees, p.record.F32(projector::kRoll) * kDegrees);
  return r;
}

// The record stores red, green, blue and alpha as bytes; Direct3D wants 0xAARRGGBB. Bytes 255,
// 128, 0, 64 give 0x40FF8000.
uint32_t Argb(const TextureProjector& p, size_t off) {
  const uint32_t r = p.record.U8(off), g = p.record.U8(off + 1), b = p.record.U8(off + 2), a = p.record.U8(off + 3);
  return a << 24 | r << 16 | g << 8 | b;
}

TextureProjector* Projector(int index) {
  if (index < 0 || size_t(index) >= TextureProjectors.size()) return nullptr;
  return &TextureProjectors[size_t(index)];
}

bool Drawable(const TextureProjector& p) {
  return p.record.U8(projector::kPresent) && p.record.U8(projector::kEnabled) && p.record.U32(projector::kSlices) > 0;
}

void Grow(D3DXVECTOR3& mn, D3DXVECTOR3& mx, const D3DXVECTOR3& v) {
  mn = D3DXVECTOR3(std::min(mn.x, v.x), std::min(mn.y, v.y), std::min(mn.z, v.z));
  mx = D3DXVECTOR3(std::max(mx.x, v.x), std::max(mx.y, v.y), std::max(mx.z, v.z));
}

// x, y from [-1, 1] to [0, 1] (y flipped), clip w into the third component
// so that the projected divide by it gives the texture position.
const D3DXMATRIX kProjectedBias(0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f, 1.0f, 0);

}  // namespace

// With all angles 0 the projector looks straight down; a pitch of 90 turns the direction to (0, 0,
// -1). The 100 units to the target do not limit the range.
ProjectorFrame MakeProjectorFrame(const D3DXVECTOR3& position, float pitchDeg, float yawDeg, float rollDeg) {
  ProjectorFrame f;
  D3DXMATRIX r;
  D3DXMatrixRotationYawPitchRoll(&r, yawDeg * kDegrees, pitchDeg * kDegrees, rollDeg * kDegrees);
  const D3DXVECTOR3 down(0, -1, 0);
  D3DXVec3TransformNormal(&f.direction, &down, &r);
  f.target = position + f.direction * 100.0f;
  f.up = D3DXVECTOR3(0, 1, 0);
  // Looking straight up or down is parallel to the Y axis, which would leave the look-at matrix
  // without a sideways axis, so Z takes over as up.
  if (f.target.x == position.x && f.target.z == position.z)
    f.up = f.target.y < position.y ? D3DXVECTOR3(0, 0, 1) : D3DXVECTOR3(0, 0, -1);
  D3DXMatrixLookAtLH(&f.view, &position, &f.target, &f.up);
  return f;
}

void SetUpTextureProjector(int index) {
  TextureProjector* pp = Projector(index);
  if (!pp) return;
  TextureProjector& p = *pp;
  const D3DXVECTOR3 position = Vec(p, projector::kPosition);
  const ProjectorFrame f = MakeProjectorFrame(position, p.record.F32(projector::kPitch), p.record.F32(projector::kYaw),
                                              p.record.F32(projector::kRoll));
  p.view = f.view;
  const float farDistance = p.record.F32(projector::kFar);
  D3DXMatrixPerspectiveFovLH(&p.projection, p.record.F32(projector::kFov) * kDegrees, 1.0f, 0.0f, farDistance);
  // With aspect 1, _11 and _22 are both cot(fov / 2), so the angle is 90 degrees less half the
  // field of view. For a field of 60 degrees it is 60, and the first side normal (0.866, 0, 0.5)
  // is square to the edge ray (-0.5, 0, 0.866).
  const float a = std::atan2(p.projection._11, 1.0f);
  const float b = std::atan2(p.projection._22, 1.0f);
  D3DXMATRIX inverse;
  D3DXMatrixInverse(&inverse, nullptr, &p.view);
  auto turn = [&](const D3DXVECTOR3& v) {
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &v, &inverse);
    return out;
  };
  const D3DXVECTOR3 farPoint = position + turn(D3DXVECTOR3(0, 0, farDistance));
  const D3DXVECTOR3 normals[5] = {D3DXVECTOR3(0, 0, -1), D3DXVECTOR3(std::sin(a), 0, std::cos(a)),
                                  D3DXVECTOR3(-std::sin(a), 0, std::cos(a)), D3DXVECTOR3(0, std::sin(b), std::cos(b)),
                                  D3DXVECTOR3(0, -std::sin(b), std::cos(b))};
  for (int i = 0; i < 5; ++i) {
    const D3DXVECTOR3 n = turn(normals[i]);
    // The normals point into the volume. The four sides meet at the projector, so they pass
    // through its position; only the far plane goes through farPoint. There is no near plane.
    const D3DXVECTOR3& through = i == 0 ? farPoint : position;
    D3DXPlaneFromPointNormal(&p.planes[i], &through, &n);
  }
}

// Builds two crossing sets of n + 1 sheets, four vertices each: 8 * (n + 1) in all, so 4 slices
// give 40. A sheet runs from a top edge of width w at y0 to a bottom edge of width h, l lower,
// fading from start to end colour. x and z are centred on 0, while y is already the level height.
std::vector<SlabVertex> BuildProjectorSlabVertices(const TextureProjector& p) {
  std::vector<SlabVertex> v;
  const uint32_t n = p.record.U32(projector::kSlices);
  if (n == 0 || n > 65536) return v;
  const float w = p.record.F32(projector::kWidth), h = p.record.F32(projector::kHeight),
              l = p.record.F32(projector::kLength);
  const float y0 = p.record.F32(projector::kPosition + 4) - p.record.F32(projector::kHeightOffset);
  const uint32_t start = Argb(p, projector::kStartColour), end = Argb(p, projector::kEndColour);
  v.reserve(8 * (size_t(n) + 1));
  auto put = [&](float x, float y, float z, uint32_t c) { v.push_back({{x, y, z}, c}); };
  for (uint32_t k = 0; k <= n; ++k) {
    const float t = float(k) / float(n);
    // With w 2 and 4 slices the top x runs -1, -0.5, 0, 0.5, 1. The corner order, top and bottom
    // on one side and then on the other, has to suit the shared quad indices.
    put(t * w - w / 2, y0, -w / 2, start);
    put(t * h - h / 2, y0 - l, -h / 2, end);
    put(t * w - w / 2, y0, w / 2, start);
    put(t * h - h / 2, y0 - l, h / 2, end);
  }
  for (uint32_t k = 0; k <= n; ++k) {
    const float t = float(k) / float(n);
    put(-w / 2, y0, t * w - w / 2, start);
    put(-h / 2, y0 - l, t * h - h / 2, end);
    put(w / 2, y0, t * w - w / 2, start);
    put(h / 2, y0 - l, t * h - h / 2, end);
  }
  return v;
}

// Kind 3 gets only a world box; kinds 1 and 2 get placement, counts and box. Other kinds, or 0
// slices, return early and keep the earlier fields.
void BuildProjectorGeometry(int index) {
  TextureProjector* pp = Projector(index);
  if (!pp) return;
  TextureProjector& p = *pp;
  const uint8_t kind = p.record.U8(projector::kKind);
  const uint32_t slices = p.record.U32(projector::kSlices);
  if (kind == 0 || kind > 3 || slices == 0) return;
  const D3DXMATRIX r = Rotation(p);
  const D3DXVECTOR3 position = Vec(p, projector::kPosition);
  if (kind == 3) {
    D3DXVECTOR3 a, b;
    // down1 is 1 + the height offset long: with offset 2, length 10 and no rotation the axis runs
    // from 3 to 13 below the position. The box then widens on all sides by half the larger of
    // width and height.
    const D3DXVECTOR3 down1(0, -1 - p.record.F32(projector::kHeightOffset), 0), down(0, -1, 0);
    D3DXVec3TransformNormal(&a, &down1, &r);
    D3DXVec3TransformNormal(&b, &down, &r);
    const D3DXVECTOR3 p1 = position + a, p2 = p1 + b * p.record.F32(projector::kLength);
    const float widen = std::max(p.record.F32(projector::kWidth) / 2, p.record.F32(projector::kHeight) / 2);
    p.worldBoxMin = p1;
    p.worldBoxMax = p1;
    Grow(p.worldBoxMin, p.worldBoxMax, p2);
    p.worldBoxMin -= D3DXVECTOR3(widen, widen, widen);
    p.worldBoxMax += D3DXVECTOR3(widen, widen, widen);
    return;
  }
  // The old buffer no longer matches the new geometry; SlabBuffer makes the next one at the first
  // draw.
  SafeRelease(p.slabBuffer);
  D3DXMATRIX down, up, across;
  D3DXMatrixTranslation(&down, 0, -position.y, 0);
  D3DXMatrixTranslation(&up, 0, position.y, 0);
  D3DXMatrixTranslation(&across, position.x, 0, position.z);
  // Sheet heights are level heights, so the projector is first lowered to the origin. The rotation
  // then turns about its own position, and only afterwards come its height and its x and z.
  p.placement = down * r * up * across;
  const std::vector<SlabVertex> v = BuildProjectorSlabVertices(p);
  p.slabVertexCount = uint32_t(v.size());
  // Four vertices make two triangles: 40 vertices are 10 sheets and 20 triangles.
  p.slabTriangleCount = uint32_t(v.size() / 2);
  if (v.empty()) return;
  D3DXVECTOR3 first;
  const D3DXVECTOR3 p0(v[0].position);
  D3DXVec3TransformCoord(&first, &p0, &p.placement);
  p.worldBoxMin = p.worldBoxMax = first;
  for (const SlabVertex& s : v) {
    D3DXVECTOR3 w;
    const D3DXVECTOR3 local(s.position);
    D3DXVec3TransformCoord(&w, &local, &p.placement);
    Grow(p.worldBoxMin, p.worldBoxMax, w);
  }
}

namespace {

// The slab buffer of a projector, made on the drawing thread when it is
// first drawn (and again after the device objects were released).
IDirect3DVertexBuffer9* SlabBuffer(IDirect3DDevice9* d, TextureProjector& p) {
  if (p.slabBuffer) return p.slabBuffer;
  const std::vector<SlabVertex> v = BuildProjectorSlabVertices(p);
  if (v.empty()) return nullptr;
  const UINT bytes = UINT(v.size() * sizeof(SlabVertex));
  void* data = nullptr;
  if (FAILED(d->CreateVertexBuffer(bytes, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &p.slabBuffer, nullptr)))
    return nullptr;
  if (SUCCEEDED(p.slabBuffer->Lock(0, 0, &data, 0)) && data) {
    std::memcpy(data, v.data(), bytes);
    p.slabBuffer->Unlock();
  }
  return p.slabBuffer;
}

}  // namespace

void ReleaseProjectorSlabs() {
  for (TextureProjector& p : TextureProjectors) SafeRelease(p.slabBuffer);
}

// Factors apply left to right: camera space back to world, into the projector's view, the fixed
// rotation, the running spin, the perspective and the bias. A point with x / w = 1 and y / w = 1
// lands on texture position (1, 0). p.view has to be set up first.
D3DXMATRIX ProjectorTextureMatrix(const TextureProjector& p, const D3DXMATRIX& cameraView) {
  D3DXMATRIX inverseView, rz, rx, ry, sz, sx, sy, perspective;
  D3DXMatrixInverse(&inverseView, nullptr, &cameraView);
  const D3DXVECTOR3 rot = Vec(p, projector::kRotation), spin = Vec(p, projector::kSpin);
  D3DXMatrixRotationZ(&rz, rot.z);
  D3DXMatrixRotationX(&rx, rot.x);
  D3DXMatrixRotationY(&ry, rot.y);
  D3DXMatrixRotationZ(&sz, spin.z);
  D3DXMatrixRotationX(&sx, spin.x);
  D3DXMatrixRotationY(&sy, spin.y);
  // Near and far only shape depth, which the bias matrix drops; the field of view alone decides
  // the texture's spread.
  D3DXMatrixPerspectiveFovLH(&perspective, p.record.F32(projector::kFov) * kDegrees, 1.0f, 1.0f, 500.0f);
  return inverseView * p.view * (rz * rx * ry) * (sz * sx * sy) * perspective * kProjectedBias;
}

void DrawTextureProjectors() {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  bool setUp = false;
  D3DMATRIX view{}, cameraWorld{};
  d->GetTransform(D3DTS_VIEW, &view);
  d->GetTransform(D3DTS_WORLD, &cameraWorld);
  const D3DXMATRIX cameraView(view);
  const D3DXVECTOR3 eye(CameraState.eye);
  ParticleDeviceObjects& o = ParticleObjects(d);
  for (TextureProjector& p : TextureProjectors) {
    const uint8_t kind = p.record.U8(projector::kKind);
    if (!Drawable(p) || (kind != 1 && kind != 2) || p.slabVertexCount == 0) continue;
    if (!FrameViewFrustum.IsBoxVisible(p.worldBoxMax, p.worldBoxMin)) continue;
    if (!SlabBuffer(d, p)) continue;
    const float ticks = ParticleFrameTicks();
    // The spin is kept in the record and moves only for projectors that pass the tests above, so
    // one out of view resumes from its old angle. A speed of 0.01 over 2 ticks adds 0.02.
    for (int k = 0; k < 3; ++k)
      p.record.SetF32(projector::kSpin + 4 * k,
                      p.record.F32(projector::kSpin + 4 * k) + p.record.F32(projector::kSpinSpeed + 4 * k) * ticks);
    FrameDrawCounters.objects += 1;
    FrameDrawCounters.Add(p.slabVertexCount, p.slabTriangleCount);
    LoadModelTexture(0, p.record.I32(projector::kTexture));
    const D3DXMATRIX texture = ProjectorTextureMatrix(p, cameraView);
    d->SetTransform(D3DTS_TEXTURE0, &texture);
    // Camera-space positions are the input ProjectorTextureMatrix expects; the projected flag
    // divides by the third component, where the bias put w.
    d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
    if (!setUp) {
      setUp = true;
      d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
      d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
      for (DWORD s = 1; s <= 5; ++s) d->SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
      d->SetVertexShader(nullptr);
      d->SetPixelShader(nullptr);
      d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
      d->SetRenderState(D3DRS_LIGHTING, FALSE);
      d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
      d->SetIndices(o.quadIndices);
      d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
      d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
      SetStageTextureTimesDiffuse(d, 0);
    }
    // By blend kind: 0 alpha, 1 add, 2 multiply, 3 multiply doubled (dest * src + src * dest), 4
    // dest * (1 - src), 5 src * (1 - dest). A kind above 5 keeps the factors already set.
    static const uint32_t kBlend[6][2] = {
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {D3DBLEND_ONE, D3DBLEND_ONE},
        {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},        {D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR},
        {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},     {D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO}};
    const uint8_t blend = p.record.U8(projector::kBlendKind);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    if (blend <= 5) {
      d->SetRenderState(D3DRS_SRCBLEND, kBlend[blend][0]);
      d->SetRenderState(D3DRS_DESTBLEND, kBlend[blend][1]);
    }
    if (blend == 0) d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    // Height is dropped so that only the horizontal heading counts. The added pi / 4 sets both
    // crossing sets of sheets 45 degrees off that heading.
    D3DXVECTOR3 toProjector = Vec(p, projector::kPosition) - eye;
    toProjector.y = 0;
    D3DXMATRIX turn, world;
    D3DXMatrixRotationY(&turn, HeadingFromDirection(toProjector) + 3.14159265f / 4.0f);
    // turn comes first, while the sheets are still centred on x = z = 0; after placement it would
    // swing them about the level origin.
    world = turn * p.placement;
    d->SetTransform(D3DTS_WORLD, &world);
    d->SetStreamSource(0, p.slabBuffer, 0, sizeof(SlabVertex));
    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, p.slabVertexCount, 0, p.slabTriangleCount);
  }
  // Apart from the world matrix, the states go to fixed values, not to the ones found on entry.
  if (setUp) {
    d->SetTransform(D3DTS_WORLD, &cameraWorld);
    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  }
}

void DrawVolumeProjectors() {
  if (!VolumetricLightOn) return;
  IDirect3DDevice9* d = RenderDevice.device;
  ID3DXEffect* fx = MiscEffectSet.effects[0];
  if (!d || !fx || !fx->GetTechniqueByName("LightRayVolumeLight")) return;
  bool begun = false;
  for (TextureProjector& p : TextureProjectors) {
    if (!Drawable(p) || p.record.U8(projector::kKind) != 3) continue;
    if (!FrameViewFrustum.IsBoxVisible(p.worldBoxMax, p.worldBoxMin)) continue;
    // The step length and last slice index use the capped number, so the slices still span the
    // whole length: 1000 slices over 256 units become 512 steps of 0.5.
    const uint32_t slices = std::min<uint32_t>(p.record.U32(projector::kSlices), 512);
    if (!begun) {
      begun = true;
      d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
      d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
      d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
      d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
      d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
      d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
      d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
      fx->SetTechnique("LightRayVolumeLight");
      UINT passes = 0;
      fx->Begin(&passes, D3DXFX_DONOTSAVESTATE);
      fx->BeginPass(0);
    }
    const D3DXVECTOR4 param(float(slices) - 1.0f, p.record.F32(projector::kWidth) / 2,
                            p.record.F32(projector::kHeight) / 2, p.record.F32(projector::kHeightOffset));
    fx->SetVector("VolRayParam", &param);
    fx->SetFloat("VolRayColorIllum", float(p.record.U32(projector::kIllumination)) * 0.01f);
    auto colour = [&](size_t off) {
      return D3DXVECTOR4(p.record.U8(off) / 255.0f, p.record.U8(off + 1) / 255.0f, p.record.U8(off + 2) / 255.0f,
                         p.record.U8(off + 3) / 255.0f);
    };
    const D3DXVECTOR4 start = colour(projector::kStartColour), end = colour(projector::kEndColour);
    fx->SetVector("VolRayStartColor", &start);
    fx->SetVector("VolRayEndColor", &end);
    fx->SetFloat("Spot_Dir_Step", p.record.F32(projector::kLength) / float(slices));
    const ProjectorFrame f = MakeProjectorFrame(Vec(p, projector::kPosition), p.record.F32(projector::kPitch),
                                                p.record.F32(projector::kYaw), p.record.F32(projector::kRoll));
    D3DXMATRIX world;
    D3DXMatrixInverse(&world, nullptr, &f.view);
    fx->SetMatrix("World", &world);
    LoadModelTexture(0, p.record.I32(projector::kTexture));
    // Parameters set inside a begun pass reach the device only after CommitChanges.
    fx->CommitChanges();
    FrameDrawCounters.Add(slices * 4, slices * 2);
  }
  if (begun) {
    fx->EndPass();
    fx->End();
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  }
}

// Tests the box corner furthest along each inward normal: if even that lies behind the plane, the
// whole box does. For a plane x >= 10 and a box from x 2 to 8 the distance is -2, so it is
// outside. False does not prove contact, as a box near an edge can pass all five tests.
bool BoxOutsideProjector(const TextureProjector& p, const D3DXVECTOR3& mn, const D3DXVECTOR3& mx) {
  for (const D3DXPLANE& plane : p.planes) {
    const D3DXVECTOR3 far(plane.a >= 0 ? mx.x : mn.x, plane.b >= 0 ? mx.y : mn.y, plane.c >= 0 ? mx.z : mn.z);
    if (D3DXPlaneDotCoord(&plane, &far) < 0.0f) return true;
  }
  return false;
}

// The first match in index order wins, so overlapping projectors are not combined. Kind and slices
// are not tested: a projector with 0 slices can still reach particles.
int32_t ProjectorForEmitter(int32_t instance) {
  EmitterAccess e(instance);
  if (!e) return -1;
  for (size_t i = 0; i < TextureProjectors.size(); ++i) {
    const TextureProjector& p = TextureProjectors[i];
    if (!p.record.U8(projector::kPresent) || !p.record.U8(projector::kEnabled) ||
        !p.record.U8(projector::kAffectsParticles))
      continue;
    if (!BoxOutsideProjector(p, e->boxMin, e->boxMax)) return int32_t(i);
  }
  return -1;
}

// Stage 1 is combined over the result of stage 0 and stays set on return. The index comes back
// even when there is no device and nothing was set.
int32_t ApplyProjectorToParticles(int32_t instance) {
  if (TextureProjectors.empty()) return -1;
  const int32_t index = ProjectorForEmitter(instance);
  IDirect3DDevice9* d = RenderDevice.device;
  if (index < 0 || !d) return index;
  const TextureProjector& p = TextureProjectors[size_t(index)];
  D3DMATRIX view{};
  d->GetTransform(D3DTS_VIEW, &view);
  LoadModelTexture(1, p.record.I32(projector::kTexture));
  d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  d->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
  d->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  d->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  const D3DXMATRIX texture = ProjectorTextureMatrix(p, D3DXMATRIX(view));
  d->SetTransform(D3DTS_TEXTURE1, &texture);
  // The texture-stage counterparts of kBlend, with the same numbering; kinds 4 and 5 share
  // subtract.
  static const DWORD kOps[6] = {D3DTOP_BLENDTEXTUREALPHA, D3DTOP_ADD,      D3DTOP_MODULATE,
                                D3DTOP_MODULATE2X,        D3DTOP_SUBTRACT, D3DTOP_SUBTRACT};
  const uint8_t blend = p.record.U8(projector::kBlendKind);
  if (blend <= 5) d->SetTextureStageState(1, D3DTSS_COLOROP, kOps[blend]);
  if (blend == 0) d->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  return index;
}
