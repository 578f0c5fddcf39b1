// Drawing on the gl backend (OpenGL 3.3 core on llvmpipe under SDL's
// offscreen driver): the fixed-function path with pre-transformed and
// transformed vertices, textures of several formats, DXT decoding, blending,
// alpha test, scissor, render-to-texture and the copies, checked on pixels
// read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "GlTestDevice.h"

namespace {

// The order of the fields is fixed by the vertex format: position with rhw, then diffuse, then
// texture coordinates, 28 bytes without gaps. A field added or moved here must be matched in
// kTLFvf.
struct TLVertex {
  float x, y, z, rhw;
  D3DCOLOR diffuse;
  float u, v;
};
constexpr DWORD kTLFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The fixture opens a 64 x 48 device, draws with DrawQuad and fetches the result with Read; At
// looks only at the last copy fetched, so a later draw is not seen until Read is called again.
class GLDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl.Open(64, 48)) GTEST_SKIP() << GlTestDevice::kNoGL;
    ASSERT_NE(device, nullptr);
    // Lighting is off so that the vertex colours are used as they are. Without culling and depth
    // test the winding does not matter and a later quad covers an earlier one.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  }
  void TearDown() override {
    gl.Close();
  }
  // A quad covering pixels [x0, x1) x [y0, y1) exactly (the platform's
  // half-pixel offsets), textured 0..1.
  void DrawQuad(float x0, float y0, float x1, float y1, D3DCOLOR colour = 0xFFFFFFFF) {
    // Direct3D 9 has its pixel centres at whole coordinates, so edges go half a pixel lower: x0 =
    // 8 and x1 = 24 become 7.5 and 23.5 and cover the centres 8 to 23. An rhw of 1 means no
    // perspective.
    TLVertex q[4] = {{x0 - 0.5f, y0 - 0.5f, 0.0f, 1.0f, colour, 0.0f, 0.0f},
                     {x1 - 0.5f, y0 - 0.5f, 0.0f, 1.0f, colour, 1.0f, 0.0f},
                     {x1 - 0.5f, y1 - 0.5f, 0.0f, 1.0f, colour, 1.0f, 1.0f},
                     {x0 - 0.5f, y1 - 0.5f, 0.0f, 1.0f, colour, 0.0f, 1.0f}};
    ASSERT_EQ(device->SetFVF(kTLFvf), D3D_OK);
    // A fan of four corners makes the two triangles 0-1-2 and 0-2-3.
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, q, sizeof(TLVertex)), D3D_OK);
  }
  void PointSampling(DWORD stage = 0) {
    // Point filters without mipmaps give whole texels, so a pixel can be compared with one texel
    // value and not with a blend of neighbours.
    device->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  }
  IDirect3DTexture9* FilledTexture(UINT w, UINT h, D3DFORMAT f, const void* data, UINT rowBytes,
                                   UINT rows) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(device->CreateTexture(w, h, 1, 0, f, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    // Null is handed back to the caller, whose ASSERT_NE then ends the test; an ASSERT could not
    // be used in a function that returns a value.
    if (!t) return nullptr;
    D3DLOCKED_RECT lr;
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Rows are copied one at a time because Pitch may be larger than rowBytes. For block formats a
    // row is a row of blocks, so a DXT texture 4 pixels high has rows = 1.
    for (UINT y = 0; y < rows; ++y)
      std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch,
                  static_cast<const uint8_t*>(data) + y * rowBytes, rowBytes);
    t->UnlockRect(0);
    return t;
  }
  void Read() {
    ASSERT_TRUE(d3d9::ReadBackBuffer(device, pixels, &width, &height));
  }
  // Needs a Read before it: until then pixels is empty and width is 0.
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  static bool Near(uint32_t a, uint32_t b, int tolerance) {
    // Each of the four bytes, alpha included, is compared by itself. 0x7F against 0x80 is a
    // difference of 1 and passes with a tolerance of 1 or more.
    for (int s = 0; s < 32; s += 8) {
      int d = static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255);
      if (d < -tolerance || d > tolerance) return false;
    }
    return true;
  }

  GlTestDevice gl;
  IDirect3DDevice9*& device = gl.device;
  std::vector<uint32_t> pixels;
  UINT width = 0, height = 0;
};

TEST_F(GLDraw, BlendedTexturedQuadLandsOnItsPixels) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 255), 1.0f, 0);
  // 2 x 2 texture: left column red at half alpha, right column opaque green.
  const uint32_t texels[4] = {0x80FF0000, 0xFF00FF00, 0x80FF0000, 0xFF00FF00};
  // 8 bytes to a row are two texels of 4 bytes each.
  IDirect3DTexture9* t = FilledTexture(2, 2, D3DFMT_A8R8G8B8, texels, 8, 2);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(device->SetTexture(0, t), D3D_OK);
  PointSampling();
  // The quad's diffuse is opaque white, so modulating leaves colour and alpha of the texel
  // unchanged.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  DrawQuad(8, 4, 24, 20);  // 16 x 16 pixels: texel columns of 8 pixels
  ASSERT_EQ(device->EndScene(), D3D_OK);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  Read();
  // The destination alpha blends with the same factors: 0.5 x 0.5 + 1 x 0.5.
  const uint32_t blue = 0xFF0000FF, mixed = 0xBF80007F, green = 0xFF00FF00;
  // The probes stand in pairs on either side of an edge: columns 7 and 8, 15 and 16, 23 and 24,
  // and rows 3 and 4, 19 and 20. A shift by one pixel fails at least one of them.
  struct Probe {
    int x, y;
    uint32_t colour;
  } probes[] = {{7, 10, blue},  {8, 4, mixed},   {15, 19, mixed}, {16, 4, green},
                {23, 19, green}, {24, 10, blue}, {12, 3, blue},   {12, 20, blue}};
  for (const Probe& p : probes)
    EXPECT_TRUE(Near(At(p.x, p.y), p.colour, 2))
        << p.x << "," << p.y << ": " << std::hex << At(p.x, p.y);
  // The device's binding is cleared before the test gives up its own reference.
  device->SetTexture(0, nullptr);
  t->Release();
}

// Two stages, each with a texture drawn for the first time in the same draw
// (so both are uploaded then): stage 1 modulates stage 0's texture with its
// own, and the upload of the second must not take the first one's unit.
TEST_F(GLDraw, TwoTexturedStagesUploadedInOneDrawModulate) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  const uint32_t base[1] = {0xFFFF8000};   // orange
  const uint32_t light[1] = {0xFF808080};  // half grey
  // One texel each, so the texture coordinates play no part in the result.
  IDirect3DTexture9* t0 = FilledTexture(1, 1, D3DFMT_A8R8G8B8, base, 4, 1);
  IDirect3DTexture9* t1 = FilledTexture(1, 1, D3DFMT_A8R8G8B8, light, 4, 1);
  ASSERT_NE(t0, nullptr);
  ASSERT_NE(t1, nullptr);
  device->SetTexture(0, t0);
  device->SetTexture(1, t1);
  PointSampling(0);
  PointSampling(1);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  // Stage 1 leaves alpha alone, so the 0xFF selected by stage 0 is what reaches the pixel.
  device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  // The vertices carry one set of coordinates, while stage 1 reads set 1 by default; this points
  // it to set 0.
  device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
  DrawQuad(0, 0, 16, 16);
  Read();
  // Orange times half grey: 255 x 128 / 255 = 128 (0x80), 128 x 128 / 255 = 64 (0x40), and blue
  // stays 0. Plain orange here would mean stage 1 had no effect, plain grey that its texture took
  // the place of the first.
  EXPECT_TRUE(Near(At(8, 8), 0xFF804000, 2)) << std::hex << At(8, 8);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetTexture(0, nullptr);
  device->SetTexture(1, nullptr);
  t0->Release();
  t1->Release();
}

TEST_F(GLDraw, DiffuseTextureFactorAndSelectArgs) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  // No texture: stage 0 takes the texture factor only.
  device->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_XRGB(10, 200, 30));
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
  // The red diffuse is there to be ignored: if it showed up, the stage would not be reading the
  // texture factor alone.
  DrawQuad(0, 0, 10, 10, 0xFFFF0000);
  // Diffuse plus the factor, saturated.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  // The first argument is still the factor: 10 + 250 and 200 + 100 both stop at 255, and 30 + 0
  // stays 30 (0x1E).
  DrawQuad(10, 0, 20, 10, D3DCOLOR_XRGB(250, 100, 0));
  Read();
  EXPECT_TRUE(Near(At(5, 5), 0xFF0AC81E, 1)) << std::hex << At(5, 5);
  EXPECT_TRUE(Near(At(15, 5), 0xFFFFFF1E, 1)) << std::hex << At(15, 5);
  // With colour writes of red only, the green and blue drawn before stay.
  device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED);
  // The second argument is still the diffuse colour, so the quad offers 99, 0, 0 and only the 99
  // may be written.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  DrawQuad(0, 0, 10, 10, D3DCOLOR_XRGB(99, 0, 0));
  Read();
  // Red is the new 99 (0x63); 0xC8 and 0x1E are left from the first quad, where the offered zeros
  // were masked out.
  EXPECT_TRUE(Near(At(5, 5), 0xFF63C81E, 1)) << std::hex << At(5, 5);
}

TEST_F(GLDraw, Dxt1TextureDecodesToItsColours) {
  // 8 x 4: two blocks. Block 0: red / blue with rows of index 0, 1, 2, 3;
  // block 1: three-colour mode with a transparent last row.
  const uint8_t blocks[16] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF,
                              0x1F, 0x00, 0xE0, 0x07, 0x00, 0x55, 0xAA, 0xFF};
  // Two blocks of 8 bytes side by side make one row of 16 bytes, so a single row is copied.
  IDirect3DTexture9* t = FilledTexture(8, 4, D3DFMT_DXT1, blocks, 16, 1);
  ASSERT_NE(t, nullptr);
  uint32_t expected[32];
  // The expected colours come from the library's own decoder, so the loop below checks that the
  // drawn texture and that decoder agree.
  ASSERT_TRUE(D3DDecodeToARGB(D3DFMT_DXT1, blocks, 16, 8, 4, expected));
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  device->SetTexture(0, t);
  PointSampling();
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  DrawQuad(0, 0, 16, 8);  // two pixels per texel
  Read();
  // Each texel covers 2 x 2 pixels and the top left one is read. The tolerance of 3 leaves room
  // for different rounding of the in-between colours.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      uint32_t want = expected[y * 8 + x];
      // The back buffer keeps the alpha written.
      EXPECT_TRUE(Near(At(2 * x, 2 * y), want, 3))
          << x << "," << y << ": " << std::hex << At(2 * x, 2 * y) << " want " << want;
    }
  // Two fixed values check the decoder itself; otherwise an error shared by both sides would go
  // unseen.
  EXPECT_TRUE(Near(expected[0], 0xFFFF0000, 0));
  EXPECT_EQ(expected[3 * 8 + 7] >> 24, 0u);  // last row of block 1: transparent
  device->SetTexture(0, nullptr);
  t->Release();
}

TEST_F(GLDraw, AlphaTestDiscardsBelowTheReference) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  const uint8_t alphas[4] = {0x10, 0x7F, 0x80, 0xF0};  // A8: alpha only
  IDirect3DTexture9* t = FilledTexture(4, 1, D3DFMT_A8, alphas, 4, 1);
  ASSERT_NE(t, nullptr);
  device->SetTexture(0, t);
  PointSampling();
  // An A8 texture carries no colour, so the colour is taken from the white diffuse and only the
  // alpha from the texture.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  device->SetRenderState(D3DRS_ALPHAREF, 0x80);
  device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  // 16 pixels for 4 texels: each alpha value covers 4 columns, and the probes at 1, 5, 9 and 13
  // hit one each.
  DrawQuad(0, 0, 16, 4, 0xFFFFFFFF);
  Read();
  // Alpha is masked off because a pixel that passes also stores its texel's alpha. 0x7F is just
  // below the reference and is dropped; 0x80 equals it and is kept.
  EXPECT_EQ(At(1, 1) & 0xFFFFFF, 0u);
  EXPECT_EQ(At(5, 1) & 0xFFFFFF, 0u);
  EXPECT_EQ(At(9, 1) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(At(13, 1) & 0xFFFFFF, 0xFFFFFFu);
  device->SetTexture(0, nullptr);
  t->Release();
}

TEST_F(GLDraw, ScissorKeepsDrawsInsideTheRectangle) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  RECT r{10, 5, 20, 15};
  // The clear comes before the scissor test is switched on, as Clear would be cut to the rectangle
  // too.
  ASSERT_EQ(device->SetScissorRect(&r), D3D_OK);
  device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
  DrawQuad(0, 0, 64, 48, 0xFFFFFFFF);
  Read();
  // Right and bottom are exclusive: columns 10 to 19 and rows 5 to 14 are drawn. The three black
  // probes lie one pixel past the left, bottom and right edges.
  EXPECT_EQ(At(10, 5), 0xFFFFFFFFu);
  EXPECT_EQ(At(19, 14), 0xFFFFFFFFu);
  EXPECT_EQ(At(9, 5), 0xFF000000u);
  EXPECT_EQ(At(10, 15), 0xFF000000u);
  EXPECT_EQ(At(20, 10), 0xFF000000u);
}

TEST_F(GLDraw, TransformedTrianglesFollowTheMatricesAndCulling) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  struct V {
    float x, y, z;
    D3DCOLOR c;
  };
  // Identity view and projection; a world matrix scaling by 0.5 and moving
  // up by 0.5: the quad covers x -0.5..0.5 and y 0..1 of the clip space,
  // the upper half of the screen's middle. Clockwise on screen.
  D3DMATRIX world{};
  // Vertices are row vectors, so the translation stands in the fourth row. A y of -1 becomes -0.5
  // + 0.5 = 0 and a y of 1 becomes 1, while z 0.5 becomes 0.25.
  world._11 = world._22 = world._33 = 0.5f;
  world._44 = 1.0f;
  world._42 = 0.5f;
  device->SetTransform(D3DTS_WORLD, &world);
  V quad[6] = {{-1, -1, 0.5f, 0xFFFF0000}, {-1, 1, 0.5f, 0xFFFF0000}, {1, 1, 0.5f, 0xFFFF0000},
               {-1, -1, 0.5f, 0xFFFF0000}, {1, 1, 0.5f, 0xFFFF0000}, {1, -1, 0.5f, 0xFFFF0000}};
  // This mode drops triangles that are counter-clockwise on screen, so the first quad stays. SetUp
  // had switched both culling and depth test off.
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(V)), D3D_OK);
  // The same quad wound the other way is culled.
  for (V& v : quad) v.c = 0xFF00FF00;
  // Swapping two corners in each triangle reverses its winding and leaves the covered area the
  // same. The colour is changed as well, so green pixels would prove that culling failed.
  std::swap(quad[1], quad[2]);
  std::swap(quad[4], quad[5]);
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(V)), D3D_OK);
  Read();
  // On the 64 x 48 screen the quad covers columns 16 to 47 and rows 0 to 23; the two black probes
  // lie below it and to its left.
  EXPECT_EQ(At(32, 12), 0xFFFF0000u);  // upper middle
  EXPECT_EQ(At(32, 36), 0xFF000000u);  // lower middle
  EXPECT_EQ(At(4, 12), 0xFF000000u);
  // z test: a farther quad does not cover the red one.
  world._42 = 0.5f;
  for (V& v : quad) {
    v.z = 0.9f;
    v.c = 0xFF0000FF;
  }
  // The second swap restores the clockwise order. Without it culling would hide the blue quad and
  // the depth test would not be tested at all.
  std::swap(quad[1], quad[2]);
  std::swap(quad[4], quad[5]);
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(V)), D3D_OK);
  Read();
  // The blue quad has depth 0.9 x 0.5 = 0.45, behind the 0.25 stored by the red one.
  EXPECT_EQ(At(32, 12), 0xFFFF0000u);
}

TEST_F(GLDraw, RenderToTextureThenDrawIt) {
  IDirect3DTexture9* target = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                  &target, nullptr),
            D3D_OK);
  IDirect3DSurface9 *level = nullptr, *back = nullptr, *depth = nullptr;
  ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
  ASSERT_EQ(device->GetRenderTarget(0, &back), D3D_OK);
  // Target and depth surface are saved here because both are replaced for the texture pass and
  // have to be put back afterwards.
  ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
  // Setting a render target also sets the viewport to its full size, here 8 x 8.
  ASSERT_EQ(device->SetRenderTarget(0, level), D3D_OK);
  device->SetDepthStencilSurface(nullptr);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
  // Top-left 4 x 4 of the texture red, drawn with pre-transformed vertices.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  DrawQuad(0, 0, 4, 4, 0xFFFF0000);
  // Its contents read back into system memory keep the rows in order.
  IDirect3DSurface9* sys = nullptr;
  ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
  // The copy needs a system-memory surface of the same size and format as the render target.
  ASSERT_EQ(device->GetRenderTargetData(level, sys), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(sys->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  // lr is captured by reference, so after the second LockRect the same lambda reads the new
  // mapping. It may be called only while sys is locked.
  auto texel = [&](int x, int y) {
    uint32_t v;
    std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
    return v;
  };
  EXPECT_EQ(texel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(texel(3, 3), 0xFFFF0000u);
  EXPECT_EQ(texel(4, 0), 0xFF00FF00u);
  // If the rows were stored bottom up, the red square would be found here and not at (0, 0).
  EXPECT_EQ(texel(0, 7), 0xFF00FF00u);
  sys->UnlockRect();

  // Back to the back buffer; the texture drawn 4 times larger.
  device->SetRenderTarget(0, back);
  device->SetDepthStencilSurface(depth);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  // The texture is bound for reading only after it has stopped being the render target; using it
  // as both at once is not allowed.
  device->SetTexture(0, target);
  PointSampling();
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  // 32 pixels for 8 texels: the 4 x 4 red part covers columns 16 to 31 and rows 8 to 23.
  DrawQuad(16, 8, 48, 40);
  Read();
  EXPECT_EQ(At(16, 8), 0xFFFF0000u);
  EXPECT_EQ(At(31, 23), 0xFFFF0000u);
  EXPECT_EQ(At(32, 8), 0xFF00FF00u);
  EXPECT_EQ(At(16, 39), 0xFF00FF00u);
  EXPECT_EQ(At(15, 8), 0xFF000000u);

  // StretchRect of the texture's level into a corner of the back buffer.
  RECT corner{56, 40, 64, 48};
  // The source is the full 8 x 8 level and the corner is 8 x 8 too, so nothing is scaled and texel
  // (0, 0) lands on (56, 40).
  ASSERT_EQ(device->StretchRect(level, nullptr, back, &corner, D3DTEXF_NONE), D3D_OK);
  // ColorFill of a part of the target, seen through GetRenderTargetData.
  RECT part{4, 4, 8, 8};
  ASSERT_EQ(device->ColorFill(level, &part, 0xFF0000FF), D3D_OK);
  ASSERT_EQ(device->GetRenderTargetData(level, sys), D3D_OK);
  ASSERT_EQ(sys->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(texel(5, 5), 0xFF0000FFu);
  EXPECT_EQ(texel(0, 0), 0xFFFF0000u);
  sys->UnlockRect();
  // The back buffer is read again to see the copy. Its last pixel comes from texel (7, 7) and is
  // still green, because the fill to blue was made after the copy.
  Read();
  EXPECT_EQ(At(56, 40), 0xFFFF0000u);
  EXPECT_EQ(At(63, 47), 0xFF00FF00u);

  device->SetTexture(0, nullptr);
  // Each of these four came from a Get or Create call that handed the test a reference, so each is
  // released once, and then the texture itself.
  for (IDirect3DSurface9* s : {level, back, depth, sys}) s->Release();
  target->Release();
}

TEST_F(GLDraw, VertexAndIndexBuffersWithADeclaration) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  // Position and colour come from two separate streams. The POSITIONT usage marks the positions as
  // already in screen space, so no matrices apply.
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
      {1, 0, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
      D3DDECL_END()};
  IDirect3DVertexDeclaration9* decl = nullptr;
  ASSERT_EQ(device->CreateVertexDeclaration(elements, &decl), D3D_OK);
  IDirect3DVertexBuffer9 *pos = nullptr, *col = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(8 * 16, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &pos, nullptr), D3D_OK);
  ASSERT_EQ(device->CreateVertexBuffer(8 * 4, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &col, nullptr), D3D_OK);
  ASSERT_EQ(device->CreateIndexBuffer(12 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
  float* p = nullptr;
  // Offset 0 and size 0 lock the whole buffer.
  ASSERT_EQ(pos->Lock(0, 0, reinterpret_cast<void**>(&p), 0), D3D_OK);
  // Two quads: [0,8)x[0,8) and [20,28)x[0,8).
  const float quads[8][4] = {{-0.5f, -0.5f, 0, 1}, {7.5f, -0.5f, 0, 1}, {7.5f, 7.5f, 0, 1}, {-0.5f, 7.5f, 0, 1},
                             {19.5f, -0.5f, 0, 1}, {27.5f, -0.5f, 0, 1}, {27.5f, 7.5f, 0, 1}, {19.5f, 7.5f, 0, 1}};
  std::memcpy(p, quads, sizeof quads);
  pos->Unlock();
  D3DCOLOR* c = nullptr;
  ASSERT_EQ(col->Lock(0, 0, reinterpret_cast<void**>(&c), 0), D3D_OK);
  // The first quad is magenta and the second cyan, so the colour tells which vertices a draw has
  // used.
  for (int i = 0; i < 8; ++i) c[i] = i < 4 ? 0xFFFF00FF : 0xFF00FFFF;
  col->Unlock();
  WORD* ix = nullptr;
  ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&ix), 0), D3D_OK);
  const WORD indices[6] = {0, 1, 2, 0, 2, 3};
  // Both halves of the index buffer hold the same six values, 0 to 3. What selects the quad is the
  // base vertex, not the indices.
  std::memcpy(ix, indices, sizeof indices);
  std::memcpy(ix + 6, indices, sizeof indices);
  ib->Unlock();
  device->SetVertexDeclaration(decl);
  // The strides are the bytes of one vertex in each stream: four floats, 16, and one colour, 4.
  device->SetStreamSource(0, pos, 0, 16);
  device->SetStreamSource(1, col, 0, 4);
  device->SetIndices(ib);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  // The second quad through the base vertex index.
  ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 6, 2), D3D_OK);
  Read();
  // Base vertex 4 turns indices 0 to 3 into vertices 4 to 7, and start index 6 uses the second
  // half. Cyan shows that the base was applied to the colour stream as well as to the positions.
  EXPECT_EQ(At(24, 4), 0xFF00FFFFu);
  EXPECT_EQ(At(4, 4), 0xFF000000u);
  ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
  Read();
  EXPECT_EQ(At(4, 4), 0xFFFF00FFu);
  // Streams, indices and declaration are unbound first, so that the releases below do not drop
  // buffers the device still has set.
  device->SetStreamSource(0, nullptr, 0, 0);
  device->SetStreamSource(1, nullptr, 0, 0);
  device->SetIndices(nullptr);
  device->SetVertexDeclaration(nullptr);
  decl->Release();
  pos->Release();
  col->Release();
  ib->Release();
}

TEST_F(GLDraw, TexturesFilledOnAnotherThreadAreUploadedOnDraw) {
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
  device->SetTexture(0, t);
  PointSampling();
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  DrawQuad(0, 0, 4, 4);  // uploads the first (black) contents
  // The thread only locks, writes and unlocks. A GL context is current on one thread at a time, so
  // the new contents have to wait for the next draw on the main thread.
  std::thread loader([t] {
    D3DLOCKED_RECT lr;
    if (t->LockRect(0, &lr, nullptr, 0) == D3D_OK) {
      const uint32_t v = 0x00123456;  // X8: the alpha byte is ignored
      std::memcpy(lr.pBits, &v, 4);
      t->UnlockRect(0);
    }
  });
  // The join puts the write before the draw; without it the quad could be drawn with the old black
  // texel.
  loader.join();
  DrawQuad(0, 0, 4, 4);
  Read();
  // Since the texture was uploaded once already, this colour shows that the later lock made the
  // next draw upload it again. The stored alpha byte is 0, yet the pixel has 0xFF.
  EXPECT_EQ(At(1, 1), 0xFF123456u);
  device->SetTexture(0, nullptr);
  t->Release();
}

}  // namespace
