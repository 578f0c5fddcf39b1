// Shaders made from GLSL source: compile and link errors fail the calls,
// draws use the pair with constants from the device state; with several
// render targets a pixel stage writes each of its outputs to its target,
// under that target's own colour-write state.
#include <cstring>

#include "platform/d3d9/d3d9_glsl.h"
#include "shader_fixture.h"
#include "NullTestDevice.h"

namespace {

// Only vs_c[0].x is read, as a scale on the position, so a draw must first set vertex constant 0:
// a scale of 0 would collapse every vertex onto one point. Depth and w are fixed here, which is
// why two floats per vertex are enough.
const char* kVertex =
    "#version 330 core\n"
    "in vec4 pos;\n"
    "uniform vec4 vs_c[4];\n"
    "void main() { gl_Position = vec4(pos.xy * vs_c[0].x, 0.5, 1.0); }\n";
// The colour comes from register 1, not 0, so a draw gives the right colour only if constants land
// at their own index in the array.
const char* kPixel =
    "#version 330 core\n"
    "uniform vec4 ps_c[2];\n"
    "out vec4 colour;\n"
    "void main() { colour = ps_c[1]; }\n";

// Ties the GLSL attribute name to a declaration usage; the POSITION 0 element in ShaderPair::Make
// feeds "pos" through this entry.
const GLSLVertexInput kInputs[] = {{"pos", D3DDECLUSAGE_POSITION, 0}};

using GLSLShaders = GLShaderDevice;

// The vertex shader above with a pixel shader and a declaration of 2D
// positions; released together.
struct ShaderPair {
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;
  IDirect3DVertexDeclaration9* decl = nullptr;
  // Stops at the first call that fails and leaves what was already made in the members for the
  // destructor. Call it once per object, since a second call would overwrite pointers that still
  // hold references.
  bool Make(IDirect3DDevice9* device, const char* pixel) {
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    return CreateVertexShaderGLSL(device, kVertex, kInputs, 1, &vs) == D3D_OK &&
           CreatePixelShaderGLSL(device, pixel, &ps) == D3D_OK &&
           device->CreateVertexDeclaration(elements, &decl) == D3D_OK;
  }
  // The null checks cover a Make that stopped part way. A pair local to a test body is destroyed
  // before the fixture's TearDown, so its objects go before the device is torn down.
  ~ShaderPair() {
    if (vs) vs->Release();
    if (ps) ps->Release();
    if (decl) decl->Release();
  }
};

TEST_F(GLSLShaders, CompileErrorsFailWithNullShader) {
  // A non-null start value, never dereferenced, proves that the failing call itself writes null.
  IDirect3DVertexShader9* vs = reinterpret_cast<IDirect3DVertexShader9*>(1);
  EXPECT_EQ(CreateVertexShaderGLSL(device, "#version 330 core\nvoid main() { oops; }\n", nullptr, 0,
                                   &vs),
            E_FAIL);
  EXPECT_EQ(vs, nullptr);
  IDirect3DPixelShader9* ps = reinterpret_cast<IDirect3DPixelShader9*>(1);
  EXPECT_EQ(CreatePixelShaderGLSL(device, "#version 330 core\nvoid main() { 1 + ; }\n", &ps), E_FAIL);
  EXPECT_EQ(ps, nullptr);
  // A missing source is reported as an invalid call, apart from the E_FAIL of source that does not
  // compile.
  EXPECT_EQ(CreatePixelShaderGLSL(device, nullptr, &ps), D3DERR_INVALIDCALL);
}

TEST_F(GLSLShaders, LinkErrorsFail) {
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;
  ASSERT_EQ(CreateVertexShaderGLSL(device, kVertex, kInputs, 1, &vs), D3D_OK);
  // Calls a function nobody defines: compiles, does not link.
  ASSERT_EQ(CreatePixelShaderGLSL(device,
                                  "#version 330 core\nout vec4 c;\nvec4 helper();\n"
                                  "void main() { c = helper(); }\n",
                                  &ps),
            D3D_OK);
  EXPECT_EQ(LinkShadersGLSL(device, vs, ps), E_FAIL);
  // Released before ps is reused, or the next create would overwrite the only pointer to it. The
  // vertex shader stays, and must still link with a good partner after the failed link.
  ps->Release();
  ASSERT_EQ(CreatePixelShaderGLSL(device, kPixel, &ps), D3D_OK);
  EXPECT_EQ(LinkShadersGLSL(device, vs, ps), D3D_OK);
  EXPECT_EQ(ShaderGLSLSource(ps), kPixel);
  vs->Release();
  ps->Release();
}

TEST_F(GLSLShaders, DrawUsesConstantsAndDeclaration) {
  ShaderPair pair;
  ASSERT_TRUE(pair.Make(device, kPixel));
  IDirect3DVertexShader9* vs = pair.vs;
  IDirect3DPixelShader9* ps = pair.ps;
  IDirect3DVertexDeclaration9* decl = pair.decl;
  // A quad over the left half of the screen at scale 1.
  const float quad[] = {-1, -1, 0, -1, -1, 1, 0, 1};
  const float scale[4] = {1, 0, 0, 0};
  const float green[4] = {0, 1, 0, 1};
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  device->BeginScene();
  device->SetVertexDeclaration(decl);
  device->SetVertexShader(vs);
  device->SetPixelShader(ps);
  device->SetVertexShaderConstantF(0, scale, 1);
  device->SetPixelShaderConstantF(1, green, 1);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // The stride of 8 bytes is one pair of floats; a strip of two triangles takes all four pairs.
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 8), D3D_OK);
  device->EndScene();
  EXPECT_EQ(Pixel(10, 10), 0xFF00FF00u);
  EXPECT_EQ(Pixel(50, 50), 0xFF000000u);
  // Unbinds both shaders before the pair drops its references at the end of the scope.
  device->SetVertexShader(nullptr);
  device->SetPixelShader(nullptr);
}

// The top-left texel of a render-target texture.
uint32_t TargetTexel(IDirect3DDevice9* device, IDirect3DTexture9* texture) {
  IDirect3DSurface9* source = nullptr;
  IDirect3DSurface9* copy = nullptr;
  // Stays 0 if a step below fails. The colours the tests expect have alpha 0xFF, so a failed read
  // shows up as a mismatch.
  uint32_t texel = 0;
  texture->GetSurfaceLevel(0, &source);
  // A default-pool render target cannot be locked directly, so it is copied to system memory.
  // GetRenderTargetData needs the same size and format on both sides, so 64 x 64 A8R8G8B8 must
  // match the textures the caller creates.
  if (SUCCEEDED(device->CreateOffscreenPlainSurface(64, 64, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
      SUCCEEDED(device->GetRenderTargetData(source, copy))) {
    D3DLOCKED_RECT lr{};
    if (SUCCEEDED(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
      std::memcpy(&texel, lr.pBits, 4);
      copy->UnlockRect();
    }
  }
  if (copy) copy->Release();
  if (source) source->Release();
  return texel;
}

TEST_F(GLSLShaders, SeveralTargetsTakeTheirOutputsUnderTheirOwnColourWrites) {
  const char* twoOutputs =
      "#version 330 core\n"
      "layout(location = 0) out vec4 first;\n"
      "layout(location = 1) out vec4 second;\n"
      "void main() { first = vec4(0.0, 1.0, 0.0, 1.0); second = vec4(1.0, 0.0, 0.0, 1.0); }\n";
  ShaderPair pair;
  ASSERT_TRUE(pair.Make(device, twoOutputs));
  IDirect3DVertexShader9* vs = pair.vs;
  IDirect3DPixelShader9* ps = pair.ps;
  IDirect3DVertexDeclaration9* decl = pair.decl;
  IDirect3DTexture9* targets[2] = {};
  IDirect3DSurface9* surfaces[2] = {};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                    &targets[i], nullptr),
              D3D_OK);
    targets[i]->GetSurfaceLevel(0, &surfaces[i]);
  }
  IDirect3DSurface9* backBuffer = nullptr;
  // Takes a reference, held so that each case can put the back buffer back, and released at the
  // end.
  device->GetRenderTarget(0, &backBuffer);
  const float whole[] = {-1, -1, 1, -1, -1, 1, 1, 1};
  const float scale[4] = {1, 0, 0, 0};
  struct Case {
    const char* name;
    DWORD secondWrites;  // colour writes of target 1
    uint32_t first, second;
  };
  // With writes 0xF, the second output (1, 0, 0, 1) lands as 0xFFFF0000. With 0, target 1 keeps
  // its blue fill 0xFF0000FF while target 0 still turns green.
  const Case cases[] = {
      {"both outputs", 0xF, 0xFF00FF00u, 0xFFFF0000u},
      {"target 1's writes off", 0, 0xFF00FF00u, 0xFF0000FFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device->SetRenderTarget(0, surfaces[0]);
    device->SetRenderTarget(1, surfaces[1]);
    // Blue is a colour neither output writes, so an untouched target can be told from a drawn one;
    // refilling also wipes the previous case's result.
    for (IDirect3DSurface9* s : surfaces) ASSERT_EQ(device->ColorFill(s, nullptr, 0xFF0000FFu), D3D_OK);
    device->BeginScene();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // No depth buffer is cleared in this test, so depth testing must not decide the result.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_COLORWRITEENABLE1, c.secondWrites);
    device->SetVertexDeclaration(decl);
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    device->SetVertexShaderConstantF(0, scale, 1);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, whole, 8), D3D_OK);
    device->EndScene();
    // Restores full writes, so the masked case does not leak into later draws.
    device->SetRenderState(D3DRS_COLORWRITEENABLE1, 0xF);
    device->SetRenderTarget(1, nullptr);
    // Slot 0 cannot be set to null in Direct3D 9, so it gets the back buffer, which also unbinds
    // the texture before it is read.
    device->SetRenderTarget(0, backBuffer);
    EXPECT_EQ(TargetTexel(device, targets[0]), c.first);
    EXPECT_EQ(TargetTexel(device, targets[1]), c.second);
  }
  device->SetVertexShader(nullptr);
  device->SetPixelShader(nullptr);
  backBuffer->Release();
  for (int i = 0; i < 2; ++i) {
    surfaces[i]->Release();
    targets[i]->Release();
  }
}

TEST(GLSLShadersNull, NullBackendKeepsTheSource) {
  NullTestDevice null;
  ASSERT_EQ(null.Open(NullTestDevice::Params(64, 64, false, NullTestDevice::FakeWindow(), D3DFMT_X8R8G8B8)),
            D3D_OK);
  IDirect3DDevice9* device = null.device;
  IDirect3DVertexShader9* vs = nullptr;
  // Nothing compiles here: even broken source is kept.
  ASSERT_EQ(CreateVertexShaderGLSL(device, "broken", kInputs, 1, &vs), D3D_OK);
  EXPECT_EQ(ShaderGLSLSource(vs), "broken");
  vs->Release();
}

}  // namespace
