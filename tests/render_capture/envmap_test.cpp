// The render-to-environment-map helper on the null device: each face is
// drawn into the right face of a render-target cube or, through the helper's
// own target, of a managed cube; the device's target and viewport come back.
#include <gtest/gtest.h>

#include "TextureFiles.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_envmap.h"

namespace {

// Returns the top left texel of one cube face with the alpha byte masked off. The face is first
// copied to a system-memory surface, because a render target in the default pool cannot be locked.
// If a step fails the result is 0, which matches none of the colours the test draws.
uint32_t FaceTexel(IDirect3DDevice9* d, IDirect3DCubeTexture9* cube, int face) {
  IDirect3DSurface9* s = nullptr;
  IDirect3DSurface9* plain = nullptr;
  uint32_t texel = 0;
  if (SUCCEEDED(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, &s)) &&
      SUCCEEDED(d->CreateOffscreenPlainSurface(16, 16, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &plain, nullptr)) &&
      SUCCEEDED(D3DXLoadSurfaceFromSurface(plain, nullptr, nullptr, s, nullptr, nullptr, D3DX_FILTER_NONE, 0))) {
    D3DLOCKED_RECT lr{};
    if (SUCCEEDED(plain->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
      texel = *static_cast<const uint32_t*>(lr.pBits) & 0xFFFFFFu;
      plain->UnlockRect();
    }
  }
  // Both pointers start as null, so whichever call failed, only the surfaces really obtained are
  // released.
  if (s) s->Release();
  if (plain) plain->Release();
  return texel;
}

TEST(RenderToEnvMap, FacesLandInTheirCubeFacesAndTheDeviceStateComesBack) {
  texfiles::NullDevice null;
  IDirect3DDevice9* d = null.get();
  ASSERT_NE(d, nullptr);
  ID3DXRenderToEnvMap* env = nullptr;
  // A mip count of 0 asks for the whole chain: 16, 8, 4, 2, 1. The depth buffer is requested
  // because the faces below are cleared with D3DCLEAR_ZBUFFER.
  ASSERT_EQ(D3DXCreateRenderToEnvMap(d, 16, 0, D3DFMT_X8R8G8B8, TRUE, D3DFMT_D24S8, &env), D3D_OK);
  D3DXRTE_DESC desc{};
  ASSERT_EQ(env->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.MipLevels, 5u);  // a full chain for 16

  struct Kind {
    DWORD usage;
    D3DPOOL pool;
  } kinds[] = {{D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT}, {0, D3DPOOL_MANAGED}};
  for (const Kind& k : kinds) {
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(d->CreateCubeTexture(16, 1, k.usage, D3DFMT_X8R8G8B8, k.pool, &cube, nullptr), D3D_OK);
    IDirect3DSurface9* before = nullptr;
    // GetRenderTarget adds a reference, so this surface and the later one are both released, after
    // their pointers have been compared.
    d->GetRenderTarget(0, &before);
    D3DVIEWPORT9 vpBefore{};
    d->GetViewport(&vpBefore);

    ASSERT_EQ(env->BeginCube(cube), D3D_OK);
    EXPECT_EQ(env->BeginCube(cube), D3DERR_INVALIDCALL);  // already begun
    // Six different colours and no black, so neither a swapped face nor a failed read can pass for
    // the right one.
    const D3DCOLOR colours[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
    for (int face = 0; face < 6; ++face) {
      ASSERT_EQ(env->Face(D3DCUBEMAP_FACES(face), 0), D3D_OK);
      D3DVIEWPORT9 vp{};
      d->GetViewport(&vp);
      EXPECT_EQ(vp.Width, 16u);
      d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u | colours[face], 1.0f, 0);
    }
    ASSERT_EQ(env->End(D3DX_FILTER_NONE), D3D_OK);
    for (int face = 0; face < 6; ++face) EXPECT_EQ(FaceTexel(d, cube, face), colours[face]) << face << " " << k.usage;

    IDirect3DSurface9* after = nullptr;
    d->GetRenderTarget(0, &after);
    EXPECT_EQ(after, before);
    D3DVIEWPORT9 vpAfter{};
    d->GetViewport(&vpAfter);
    EXPECT_EQ(vpAfter.Width, vpBefore.Width);
    if (after) after->Release();
    if (before) before->Release();
    cube->Release();
  }

  IDirect3DCubeTexture9* wrongSize = nullptr;
  ASSERT_EQ(d->CreateCubeTexture(32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &wrongSize,
                                 nullptr),
            D3D_OK);
  // The helper was made for 16 texel faces. The refused cube must also leave it idle, which the
  // Face call checks.
  EXPECT_EQ(env->BeginCube(wrongSize), D3DERR_INVALIDCALL);
  EXPECT_EQ(env->Face(D3DCUBEMAP_FACE_POSITIVE_X, 0), D3DERR_INVALIDCALL);  // nothing begun
  wrongSize->Release();
  env->Release();

  // Starts as a non-null value, so the check shows that a failed creation writes null itself.
  ID3DXRenderToEnvMap* none = reinterpret_cast<ID3DXRenderToEnvMap*>(1);
  EXPECT_EQ(D3DXCreateRenderToEnvMap(d, 0, 1, D3DFMT_X8R8G8B8, FALSE, D3DFMT_UNKNOWN, &none), D3DERR_INVALIDCALL);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
