// Several gl devices in one process: devices opened one after the other
// draw with the same shaders into a texture target and onto the back
// buffer with no OpenGL error left behind, and a device refuses the
// resources of another one (their GL names belong to the other context).
#include <string>
#include <vector>

#include "shader_fixture.h"

namespace {

struct Vertex {
  float x, y, z;
  float u, v;
};

const D3DVERTEXELEMENT9 kElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END()};

const char* kPassThrough = "vs_2_0\ndcl_position v0\ndcl_texcoord v1\nmov oPos, v0\nmov oT0, v1\n";
const char* kConstantColour = "ps_2_0\nmov oC0, c0\n";
const char* kSampled = "ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n";

// A device's objects for a two-pass picture: a colour drawn by a shader
// into a render-target texture, then that texture drawn by another shader
// over the back buffer.
struct TwoPassPicture {
  explicit TwoPassPicture(IDirect3DDevice9* d) : device(d) {
    EXPECT_EQ(device->CreateVertexDeclaration(kElements, &decl), D3D_OK);
    EXPECT_EQ(device->CreateVertexShader(Assemble(kPassThrough).data(), &vs), D3D_OK);
    EXPECT_EQ(device->CreatePixelShader(Assemble(kConstantColour).data(), &fill), D3D_OK);
    EXPECT_EQ(device->CreatePixelShader(Assemble(kSampled).data(), &copy), D3D_OK);
    EXPECT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                    &target, nullptr),
              D3D_OK);
    if (target) target->GetSurfaceLevel(0, &targetSurface);
  }
  ~TwoPassPicture() {
    device->SetTexture(0, nullptr);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetVertexDeclaration(nullptr);
    SafeRelease(targetSurface);
    SafeRelease(target);
    SafeRelease(copy);
    SafeRelease(fill);
    SafeRelease(vs);
    SafeRelease(decl);
  }

  // The colour through the texture onto the whole back buffer.
  void Draw(const float colour[4]) {
    ASSERT_NE(targetSurface, nullptr);
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &backBuffer), D3D_OK);
    const Vertex quad[4] = {{-1, -1, 0.5f, 0, 1}, {-1, 1, 0.5f, 0, 0}, {1, -1, 0.5f, 1, 1}, {1, 1, 0.5f, 1, 0}};
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->BeginScene();
    device->SetVertexDeclaration(decl);
    device->SetVertexShader(vs);
    EXPECT_EQ(device->SetRenderTarget(0, targetSurface), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->SetPixelShader(fill);
    device->SetPixelShaderConstantF(0, colour, 1);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    EXPECT_EQ(device->SetRenderTarget(0, backBuffer), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->SetPixelShader(copy);
    EXPECT_EQ(device->SetTexture(0, target), D3D_OK);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    device->EndScene();
    SafeRelease(backBuffer);
  }

  IDirect3DDevice9* device;
  IDirect3DVertexDeclaration9* decl = nullptr;
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* fill = nullptr;
  IDirect3DPixelShader9* copy = nullptr;
  IDirect3DTexture9* target = nullptr;
  IDirect3DSurface9* targetSurface = nullptr;
};

// Each device in turn (the one before released first) draws the same
// shaders and ends with its own colour on screen and no error in its
// context.
TEST(GLDevicesInTurn, EachDrawsTheSameShadersCleanly) {
  const struct {
    float colour[4];
    uint32_t pixel;
  } kTurns[] = {{{1, 0, 0, 1}, 0xFFFF0000u}, {{0, 1, 0, 1}, 0xFF00FF00u}, {{0, 0, 1, 1}, 0xFF0000FFu}};
  for (const auto& turn : kTurns) {
    SCOPED_TRACE(std::to_string(turn.pixel));
    GlTestDevice gl;
    if (!gl.Open(32, 32, false)) GTEST_SKIP() << GlTestDevice::kNoGL;
    ASSERT_NE(gl.device, nullptr);
    EXPECT_EQ(d3d9::TakeGLError(gl.device), 0u) << "a fresh device";
    {
      TwoPassPicture picture(gl.device);
      picture.Draw(turn.colour);
      for (const int xy : {1, 16, 30}) EXPECT_EQ(gl.Pixel(xy, xy), turn.pixel) << xy;
      EXPECT_EQ(d3d9::TakeGLError(gl.device), 0u);
    }
    gl.Close();
  }
}

// A device beside another one that holds resources: binding or copying the
// other's resources is refused, and neither device's drawing is disturbed.
TEST(GLDevicesSideBySide, ResourcesOfTheOtherDeviceAreRefused) {
  GlTestDevice first, second;
  if (!first.Open(32, 32, false)) GTEST_SKIP() << GlTestDevice::kNoGL;
  ASSERT_NE(first.device, nullptr);
  const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
  TwoPassPicture theirs(first.device);
  theirs.Draw(red);
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  IDirect3DSurface9* depth = nullptr;
  IDirect3DSurface9* plain = nullptr;
  ASSERT_EQ(first.device->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
  ASSERT_EQ(first.device->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
  ASSERT_EQ(first.device->CreateDepthStencilSurface(32, 32, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                    &depth, nullptr),
            D3D_OK);
  ASSERT_EQ(first.device->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &plain, nullptr),
            D3D_OK);

  ASSERT_TRUE(second.Open(32, 32, false));
  ASSERT_NE(second.device, nullptr);
  IDirect3DDevice9* d = second.device;
  {
    TwoPassPicture ours(d);
    IDirect3DSurface9* ownTarget = ours.targetSurface;
    IDirect3DSurface9* ownPlain = nullptr;
    ASSERT_EQ(d->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &ownPlain, nullptr), D3D_OK);
    const struct {
      const char* call;
      HRESULT result;
    } kCalls[] = {
        {"SetRenderTarget", d->SetRenderTarget(0, theirs.targetSurface)},
        {"SetRenderTarget 1", d->SetRenderTarget(1, theirs.targetSurface)},
        {"SetDepthStencilSurface", d->SetDepthStencilSurface(depth)},
        {"SetTexture", d->SetTexture(0, theirs.target)},
        {"SetStreamSource", d->SetStreamSource(0, vb, 0, 16)},
        {"SetIndices", d->SetIndices(ib)},
        {"StretchRect from", d->StretchRect(theirs.targetSurface, nullptr, ownTarget, nullptr, D3DTEXF_NONE)},
        {"StretchRect into", d->StretchRect(ownTarget, nullptr, theirs.targetSurface, nullptr, D3DTEXF_NONE)},
        {"ColorFill", d->ColorFill(theirs.targetSurface, nullptr, 0xFFFFFFFFu)},
        {"GetRenderTargetData from", d->GetRenderTargetData(theirs.targetSurface, ownPlain)},
        {"GetRenderTargetData into", d->GetRenderTargetData(ownTarget, plain)},
        {"UpdateSurface", d->UpdateSurface(plain, nullptr, ownTarget, nullptr)},
    };
    for (const auto& c : kCalls) EXPECT_EQ(c.result, D3DERR_INVALIDCALL) << c.call;
    IDirect3DSurface9* bound = nullptr;
    ASSERT_EQ(d->GetRenderTarget(0, &bound), D3D_OK);
    EXPECT_NE(bound, theirs.targetSurface) << "the refused target is not bound";
    SafeRelease(bound);
    IDirect3DBaseTexture9* sampled = nullptr;
    EXPECT_EQ(d->GetTexture(0, &sampled), D3D_OK);
    EXPECT_EQ(sampled, nullptr);
    SafeRelease(sampled);
    SafeRelease(ownPlain);

    ours.Draw(green);
    EXPECT_EQ(second.Pixel(16, 16), 0xFF00FF00u);
    EXPECT_EQ(d3d9::TakeGLError(d), 0u);
  }
  // The first device still draws its own picture.
  theirs.Draw(red);
  EXPECT_EQ(first.Pixel(16, 16), 0xFFFF0000u);
  EXPECT_EQ(d3d9::TakeGLError(first.device), 0u);
  SafeRelease(plain);
  SafeRelease(depth);
  SafeRelease(ib);
  SafeRelease(vb);
}

}  // namespace
