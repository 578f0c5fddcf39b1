/*
 * Measures the light arriving at a point by drawing the scene from there and averaging the
 * picture. Open creates the surfaces, Render points a camera along the normal and draws, and Read
 * copies the target to system memory and reduces it to one colour. They must run in that order,
 * and occlusionPass must not change between Render and Read, since both depend on it. Camera,
 * matrices and distance reach the scene drawing through the shared BakeView, which is borrowed and
 * has to outlive the view.
 */
#include "editor/RadiositySampleView.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/d3d9/d3d9.h"

namespace rad {

namespace {

constexpr int kSize = kRadiosityTargetSize;

double NowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

template <class T>
void Release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

}  // namespace

const std::vector<float>& RadiosityWeights() {
  // Built once on the first call and shared afterwards. The outermost rows and columns get a
  // weight of practically 0, and the weights peak near 1 in the middle.
  static const std::vector<float> table = [] {
    std::vector<float> w(size_t(kSize) * kSize);
    const double pi = 3.14159265358979323846;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        w[size_t(y) * kSize + x] = float(std::sin(pi * x / (kSize - 1)) * std::sin(pi * y / (kSize - 1)));
    return w;
  }();
  return table;
}

// DrawSky depends on this layout: entry 3 is the top, entry 4 the bottom, and each side lists its
// two lower vertices before its two upper ones.
const SkyBoxVertex kBakeSkyBox[6][4] = {
    // front (z = +4000)
    {{-4000, -1000, 4000, .005f, .995f}, {4000, -1000, 4000, .995f, .995f}, {-4000, 1000, 4000, .005f, .005f},
     {4000, 1000, 4000, .995f, .005f}},
    // right (x = +4000)
    {{4000, -1000, 4000, .005f, .995f}, {4000, -1000, -4000, .995f, .995f}, {4000, 1000, 4000, .005f, .005f},
     {4000, 1000, -4000, .995f, .005f}},
    // left (x = -4000)
    {{-4000, -1000, -4000, .005f, .995f}, {-4000, -1000, 4000, .995f, .995f}, {-4000, 1000, -4000, .005f, .005f},
     {-4000, 1000, 4000, .995f, .005f}},
    // top (y = +1000)
    {{-4000, 1000, -4000, 0, 0}, {-4000, 1000, 4000, 0, 1}, {4000, 1000, -4000, 1, 0}, {4000, 1000, 4000, 1, 1}},
    // bottom (y = -1000)
    {{-4000, -1000, 4000, .005f, .005f}, {-4000, -1000, -4000, .005f, .995f}, {4000, -1000, 4000, .995f, .005f},
     {4000, -1000, -4000, .995f, .995f}},
    // back (z = -4000)
    {{4000, -1000, -4000, .005f, .995f}, {-4000, -1000, -4000, .995f, .995f}, {4000, 1000, -4000, .005f, .005f},
     {-4000, 1000, -4000, .995f, .005f}},
};

void SampleCamera(const D3DXVECTOR3& position, const D3DXVECTOR3& normal, D3DXMATRIX& view, D3DXVECTOR3& up) {
  D3DXVECTOR3 n;
  D3DXVec3Normalize(&n, &normal);
  // Snaps nearly vertical normals to exactly vertical. With n.y = 0.99999, n.x can still be about
  // 0.0045, which would fail the test below and keep an up vector almost parallel to the view
  // direction.
  if (std::fabs(n.y) >= 0.99999f) n.x = n.z = 0;
  up = D3DXVECTOR3(0, 1, 0);
  if (std::fabs(n.x) <= 0.00001f && std::fabs(n.z) <= 0.00001f) {
    if (n.y <= -0.99999f) up = D3DXVECTOR3(0, 0, 1);
    if (n.y >= 0.99999f) up = D3DXVECTOR3(0, 0, -1);
  }
  const D3DXVECTOR3 at = position + n * 1000.0f;
  D3DXMatrixLookAtLH(&view, &position, &at, &up);
}

uint32_t ReduceRadiosityImage(const uint8_t* pixels, int pitch, bool occlusionPass, float out[3]) {
  const std::vector<float>& w = RadiosityWeights();
  double sum[3] = {0, 0, 0};
  for (int y = 0; y < kSize; ++y) {
    const uint8_t* row = pixels + size_t(y) * size_t(pitch);
    for (int x = 0; x < kSize; ++x) {
      const uint8_t* px = row + x * 4;
      if (occlusionPass) {
        sum[0] += px[0];
      } else {
        const double weight = w[size_t(y) * kSize + x];
        for (int c = 0; c < 3; ++c) sum[c] += px[c] * weight;
      }
    }
  }
  // The divisor is the pixel count and not the sum of the weights, so colour passes come out
  // darker: an all-white image gives about 100 of 255 per channel. An occlusion image that is half
  // white and half black averages 127.5, giving 0.5 in out and 0x7F7F7F as the result.
  const double n = double(kSize) * kSize;
  if (occlusionPass) {
    const double avg = sum[0] / n;
    if (out) out[0] = out[1] = out[2] = float(avg / 255.0);
    const uint32_t g = uint32_t(avg);
    return g << 16 | g << 8 | g;
  }
  const double b = sum[0] / n, g = sum[1] / n, r = sum[2] / n;
  if (out) {
    out[0] = float(b / 255.0);
    out[1] = float(g / 255.0);
    out[2] = float(r / 255.0);
  }
  return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

RadiositySampleView::~RadiositySampleView() {
  Release(target_);
  Release(depth_);
  Release(readBack_);
}

bool RadiositySampleView::Open(BakeView& bake) {
  bake_ = &bake;
  IDirect3DDevice9* d = bake.device;
  if (!d) return false;
  // Releasing first lets Open be called again without leaking the earlier surfaces. The chain
  // below stops at the first refusal, leaving the later pointers null.
  Release(target_);
  Release(depth_);
  Release(readBack_);
  return d->CreateRenderTarget(kSize, kSize, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target_, nullptr) ==
             D3D_OK &&
         d->CreateDepthStencilSurface(kSize, kSize, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth_, nullptr) ==
             D3D_OK &&
         d->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &readBack_, nullptr) ==
             D3D_OK;
}

void RadiositySampleView::DrawSky() {
  IDirect3DDevice9* d = bake_->device;
  struct SkyVertex {
    float x, y, z;
    uint32_t colour;
  };
  D3DXMATRIX world;
  // The box moves with the camera, so its faces keep the same distance from every sample point.
  // Depth writes are off below so that level geometry drawn later covers the sky at any depth.
  D3DXMatrixTranslation(&world, bake_->camera.x, bake_->camera.y, bake_->camera.z);
  d->SetTransform(D3DTS_WORLD, &world);
  d->SetRenderState(D3DRS_FOGENABLE, FALSE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_LIGHTING, FALSE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetTexture(0, nullptr);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  const uint32_t sky = 0xFF000000u | skyColour, ground = 0xFF000000u | groundColour;
  // Top in the sky colour, bottom in the ground colour, the sides shading
  // from the ground colour at their lower edge to the sky colour above.
  static const int kOrder[6] = {3, 4, 0, 1, 2, 5};
  for (int q : kOrder) {
    SkyVertex v[4];
    for (int k = 0; k < 4; ++k) {
      const SkyBoxVertex& s = kBakeSkyBox[q][k];
      // Vertices 0 and 1 of a side are its lower edge, so the interpolated diffuse colour runs
      // from ground up to sky.
      const uint32_t c = q == 3 ? sky : q == 4 ? ground : k < 2 ? ground : sky;
      v[k] = {s.x, s.y, s.z, c};
    }
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(SkyVertex));
  }
  // Puts stage 0 back to modulating with the texture. The other states set above stay as they are;
  // Render itself turns depth writes on again.
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
}

void RadiositySampleView::Render(const D3DXVECTOR3& position, const D3DXVECTOR3& normal) {
  if (!bake_ || !target_) return;
  IDirect3DDevice9* d = bake_->device;
  bake_->occlusionPass = occlusionPass;
  d->SetRenderTarget(0, target_);
  d->SetDepthStencilSurface(depth_);
  const D3DVIEWPORT9 viewport = {0, 0, DWORD(kSize), DWORD(kSize), 0.0f, 1.0f};
  d->SetViewport(&viewport);
  d->SetVertexShader(nullptr);
  d->SetPixelShader(nullptr);
  // White stands for unoccluded in occlusion passes, so pixels that nothing covers count as full
  // light.
  d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
           occlusionPass ? 0xFFFFFFFFu : 0xFF000000u, 1.0f, 0);

  bake_->camera = position;
  D3DXVECTOR3 up;
  SampleCamera(position, normal, bake_->view, up);
  d->SetTransform(D3DTS_VIEW, &bake_->view);
  bake_->farDistance = occlusionPass ? 300.0f : distance;

  d->BeginScene();
  if (!occlusionPass) {
    D3DXMATRIX skyProjection;
    // The sky needs its own far plane: the box corners lie about 5745 units from the camera, well
    // beyond the default distance of 1500.
    D3DXMatrixPerspectiveFovLH(&skyProjection, 1.0471976f, 1.0f, 2.5f, 20000.0f);
    d->SetTransform(D3DTS_PROJECTION, &skyProjection);
    DrawSky();
  }
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  D3DXMatrixPerspectiveFovLH(&bake_->projection, fov * 0.0174533f, 1.0f, 1.0f, bake_->farDistance);
  // This factor was computed by TickClock at the end of the previous view, so it lags one view
  // behind.
  bake_->frameFactor = frameFactor;
  DrawBakeScene(*bake_);
  d->EndScene();
  TickClock();
}

uint32_t RadiositySampleView::Read(float out[3]) {
  // Without a bake view or read-back surface, out and lastColour keep their old values; a failed
  // copy or lock below sets both to 0.
  if (!bake_ || !readBack_) return 0;
  IDirect3DDevice9* d = bake_->device;
  D3DLOCKED_RECT lr{};
  // The target is created as not lockable, so its pixels are copied to the system-memory surface,
  // which has the same size and format, and read there.
  if (d->GetRenderTargetData(target_, readBack_) != D3D_OK || readBack_->LockRect(&lr, nullptr, D3DLOCK_READONLY) != D3D_OK) {
    if (out) out[0] = out[1] = out[2] = 0;
    return lastColour = 0;
  }
  lastColour = ReduceRadiosityImage(static_cast<const uint8_t*>(lr.pBits), lr.Pitch, occlusionPass, out);
  readBack_->UnlockRect();
  return lastColour;
}

void RadiositySampleView::TickClock() {
  const double now = NowSeconds();
  // A negative start means the clock has not run yet. The rate is renewed only after more than a
  // second: 45 views in 1.5 seconds give 30 and a factor of 1, while 4 views in 2 seconds give 2
  // and a factor of 15, cut to 6.
  if (clockStart_ < 0) clockStart_ = now;
  ++frames_;
  const double elapsed = now - clockStart_;
  if (elapsed > 1.0) {
    frameRate = float(frames_ / elapsed);
    if (frameRate < 1.0f) frameRate = 1.0f;
    frames_ = 0;
    clockStart_ = now;
  }
  frameFactor = 30.0f / frameRate;
  if (frameFactor > 6.0f) frameFactor = 6.0f;
}

}  // namespace rad
