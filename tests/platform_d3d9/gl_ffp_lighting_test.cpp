// Fixed-function lighting, material colour sources, fog and user clip planes
// on the gl backend, checked on read-back pixels against hand-computed
// colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "GlTestDevice.h"

namespace {

struct LitVertex {
  float x, y, z;
  float nx, ny, nz;
  D3DCOLOR diffuse;
};
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE;

D3DMATRIX Identity() {
  D3DMATRIX m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

// Left-handed perspective with w = view z: x and y pass unchanged, so a
// point (x, y, z) lands at (x / z, y / z) in normalised device coordinates.
D3DMATRIX Perspective(float zn, float zf) {
  D3DMATRIX m{};
  m.m[0][0] = 1.0f;
  m.m[1][1] = 1.0f;
  m.m[2][2] = zf / (zf - zn);
  m.m[2][3] = 1.0f;
  m.m[3][2] = -zn * zf / (zf - zn);
  return m;
}

D3DCOLORVALUE Col(float r, float g, float b, float a = 1.0f) { return D3DCOLORVALUE{r, g, b, a}; }

uint32_t Argb(float r, float g, float b) {
  auto c = [](float v) {
    v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
    return static_cast<uint32_t>(std::lround(v * 255.0f));
  };
  return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int s = 0; s < 24; s += 8) {
    int d = static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

class GLLighting : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl.Open(64, 48)) GTEST_SKIP() << GlTestDevice::kNoGL;
    ASSERT_NE(device, nullptr);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    D3DMATRIX id = Identity(), proj = Perspective(1.0f, 100.0f);
    device->SetTransform(D3DTS_WORLD, &id);
    device->SetTransform(D3DTS_VIEW, &id);
    device->SetTransform(D3DTS_PROJECTION, &proj);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  }
  void TearDown() override {
    gl.Close();
  }
  // A quad facing the camera at depth z covering x, y in [-half, half]
  // (with half = 2z it covers the whole screen), normal towards the viewer.
  void DrawQuad(float z, float half, D3DCOLOR colour = 0xFFFFFFFF) {
    LitVertex q[4] = {{-half, -half, z, 0, 0, -1, colour},
                      {half, -half, z, 0, 0, -1, colour},
                      {half, half, z, 0, 0, -1, colour},
                      {-half, half, z, 0, 0, -1, colour}};
    ASSERT_EQ(device->SetFVF(kLitFvf), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, q, sizeof(LitVertex)), D3D_OK);
  }
  uint32_t Render(float z, float half, D3DCOLOR colour = 0xFFFFFFFF) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    DrawQuad(z, half, colour);
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(d3d9::ReadBackBuffer(device, pixels, &width, &height));
    return At(32, 24);
  }
  uint32_t At(int x, int y) const {
    return pixels.empty() ? 0 : pixels[static_cast<size_t>(y) * width + x];
  }

  GlTestDevice gl;
  IDirect3DDevice9*& device = gl.device;
  std::vector<uint32_t> pixels;
  UINT width = 0, height = 0;
};

// Each case: one light (or none), the material and sources, the expected
// colour of the quad at depth 10 whose corners lie at (+-20, +-20, 10) - the
// same distance (30) and angle (cos 1/3) from a light at the eye, so the
// per-vertex result is uniform over the quad.
TEST_F(GLLighting, LitQuadMatchesTheHandComputedColour) {
  const float kCorner = 1.0f / 3.0f;  // N.L at the corners for a light at the eye
  struct Case {
    const char* name;
    D3DLIGHTTYPE type;  // 0: no light
    D3DCOLORVALUE lightDiffuse, lightAmbient, lightSpecular;
    D3DVECTOR position, direction;
    float range, att0, att1, theta, phi, falloff;
    D3DCOLORVALUE matDiffuse, matAmbient, matEmissive, matSpecular;
    float power;
    DWORD ambient, diffuseSource;
    bool specular;
    bool localViewer;
    D3DCOLOR vertexColour;
    uint32_t expected;
  } cases[] = {
      {"directional head-on", D3DLIGHT_DIRECTIONAL, Col(1, 1, 0.5f), Col(0, 0, 0), Col(0, 0, 0),
       {0, 0, 0}, {0, 0, 1}, 0, 0, 0, 0, 0, 0, Col(0.5f, 0.25f, 1), Col(1, 1, 1), Col(0, 0, 0),
       Col(0, 0, 0), 0, 0x00202020, D3DMCS_MATERIAL, false, false, 0xFFFFFFFF,
       Argb(32 / 255.0f + 0.5f, 32 / 255.0f + 0.25f, 32 / 255.0f + 0.5f)},
      {"directional at 60 degrees", D3DLIGHT_DIRECTIONAL, Col(1, 1, 1), Col(0, 0, 0), Col(0, 0, 0),
       {0, 0, 0}, {0.8660254f, 0, 0.5f}, 0, 0, 0, 0, 0, 0, Col(0.8f, 0.6f, 0.4f), Col(0, 0, 0),
       Col(0, 0, 0), Col(0, 0, 0), 0, 0, D3DMCS_MATERIAL, false, false, 0xFFFFFFFF,
       Argb(0.4f, 0.3f, 0.2f)},
      {"vertex colour as diffuse", D3DLIGHT_DIRECTIONAL, Col(0.5f, 0.5f, 0.5f), Col(0, 0, 0),
       Col(0, 0, 0), {0, 0, 0}, {0, 0, 1}, 0, 0, 0, 0, 0, 0, Col(0, 0, 0), Col(0, 0, 0),
       Col(0, 0, 0), Col(0, 0, 0), 0, 0, D3DMCS_COLOR1, false, false, 0xFFC86432,
       Argb(100 / 255.0f, 50 / 255.0f, 25 / 255.0f)},
      {"point light with attenuation", D3DLIGHT_POINT, Col(0.9f, 0.6f, 0.3f), Col(0.2f, 0, 0),
       Col(0, 0, 0), {0, 0, 0}, {0, 0, 1}, 1000, 0.0f, 1.0f / 60.0f, 0, 0, 0, Col(1, 1, 1),
       Col(1, 1, 1), Col(0, 0, 0), Col(0, 0, 0), 0, 0, D3DMCS_MATERIAL, false, false, 0xFFFFFFFF,
       // attenuation 1 / (30 / 60) = 2
       Argb(2 * (0.2f + 0.9f * kCorner), 2 * 0.6f * kCorner, 2 * 0.3f * kCorner)},
      {"point light out of range", D3DLIGHT_POINT, Col(1, 1, 1), Col(1, 1, 1), Col(0, 0, 0),
       {0, 0, 0}, {0, 0, 1}, 29.0f, 1, 0, 0, 0, 0, Col(1, 1, 1), Col(1, 1, 1), Col(0, 0, 0.25f),
       Col(0, 0, 0), 0, 0x00400000, D3DMCS_MATERIAL, false, false, 0xFFFFFFFF,
       Argb(64 / 255.0f, 0, 0.25f)},
      {"spot light between its cones", D3DLIGHT_SPOT, Col(1, 1, 1), Col(0, 0, 0), Col(0, 0, 0),
       {0, 0, 0}, {0, 0, 1}, 1000, 1, 0, 2.0f * std::acos(0.5f), 2.0f * std::acos(0.2f), 1.0f,
       Col(1, 1, 1), Col(0, 0, 0), Col(0, 0, 0), Col(0, 0, 0), 0, 0, D3DMCS_MATERIAL, false,
       false, 0xFFFFFFFF, Argb(kCorner * (kCorner - 0.2f) / 0.3f, kCorner * (kCorner - 0.2f) / 0.3f,
                        kCorner * (kCorner - 0.2f) / 0.3f)},
      {"specular highlight", D3DLIGHT_DIRECTIONAL, Col(0.25f, 0.25f, 0.25f), Col(0, 0, 0),
       Col(0.5f, 0.5f, 0.5f), {0, 0, 0}, {0, 0, 1}, 0, 0, 0, 0, 0, 0, Col(1, 1, 1), Col(0, 0, 0),
       Col(0, 0, 0), Col(1, 0.5f, 0), 8.0f, 0, D3DMCS_MATERIAL, true, false, 0xFFFFFFFF,
       Argb(0.25f + 0.5f, 0.25f + 0.25f, 0.25f)},
      // With a local viewer the half vector at the corners leans away from
      // the normal: N.H = sqrt(2/3), so the highlight is (2/3)^4 as strong.
      {"specular with a local viewer", D3DLIGHT_DIRECTIONAL, Col(0.25f, 0.25f, 0.25f),
       Col(0, 0, 0), Col(0.5f, 0.5f, 0.5f), {0, 0, 0}, {0, 0, 1}, 0, 0, 0, 0, 0, 0, Col(1, 1, 1),
       Col(0, 0, 0), Col(0, 0, 0), Col(1, 0.5f, 0), 8.0f, 0, D3DMCS_MATERIAL, true, true,
       0xFFFFFFFF, Argb(0.25f + 0.5f * 16 / 81.0f, 0.25f + 0.25f * 16 / 81.0f, 0.25f)},
      {"emissive without lights", static_cast<D3DLIGHTTYPE>(0), Col(0, 0, 0), Col(0, 0, 0),
       Col(0, 0, 0), {0, 0, 0}, {0, 0, 1}, 0, 0, 0, 0, 0, 0, Col(1, 1, 1), Col(0.5f, 0.5f, 0.5f),
       Col(0.1f, 0.2f, 0.3f), Col(0, 0, 0), 0, 0x00808080, D3DMCS_MATERIAL, false, false, 0xFFFFFFFF,
       Argb(0.1f + 0.5f * 128 / 255.0f, 0.2f + 0.5f * 128 / 255.0f, 0.3f + 0.5f * 128 / 255.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, c.ambient);
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, c.diffuseSource);
    device->SetRenderState(D3DRS_SPECULARENABLE, c.specular ? TRUE : FALSE);
    device->SetRenderState(D3DRS_LOCALVIEWER, c.localViewer ? TRUE : FALSE);
    D3DMATERIAL9 m{};
    m.Diffuse = c.matDiffuse;
    m.Ambient = c.matAmbient;
    m.Emissive = c.matEmissive;
    m.Specular = c.matSpecular;
    m.Power = c.power;
    device->SetMaterial(&m);
    if (c.type) {
      D3DLIGHT9 l{};
      l.Type = c.type;
      l.Diffuse = c.lightDiffuse;
      l.Ambient = c.lightAmbient;
      l.Specular = c.lightSpecular;
      l.Position = c.position;
      l.Direction = c.direction;
      l.Range = c.range;
      l.Attenuation0 = c.att0;
      l.Attenuation1 = c.att1;
      l.Theta = c.theta;
      l.Phi = c.phi;
      l.Falloff = c.falloff;
      ASSERT_EQ(device->SetLight(0, &l), D3D_OK);
      device->LightEnable(0, TRUE);
    } else {
      device->LightEnable(0, FALSE);
    }
    const uint32_t got = Render(10.0f, 20.0f, c.vertexColour);
    EXPECT_TRUE(Near(got, c.expected, 2)) << std::hex << got << " want " << c.expected;
  }
}

// Lights are given in world space: a directional light keeps lighting a quad
// that the view turns towards it, and its direction turns with the view.
TEST_F(GLLighting, LightDirectionIsInWorldSpace) {
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  D3DMATERIAL9 m{};
  m.Diffuse = Col(1, 1, 1);
  device->SetMaterial(&m);
  D3DLIGHT9 l{};
  l.Type = D3DLIGHT_DIRECTIONAL;
  l.Diffuse = Col(1, 1, 1);
  l.Direction = {-1, 0, 0};  // shining towards -x in the world
  device->SetLight(0, &l);
  device->LightEnable(0, TRUE);
  // The view turns the world by 90 degrees about y: world -x becomes view +z.
  D3DMATRIX view{};
  view.m[0][2] = -1.0f;  // x' = z, z' = -x (row vectors)
  view.m[1][1] = 1.0f;
  view.m[2][0] = 1.0f;
  view.m[3][3] = 1.0f;
  device->SetTransform(D3DTS_VIEW, &view);
  // World quad on the plane x = -10 facing +x: in view space at z = 10
  // facing the eye.
  LitVertex q[4] = {{-10, -20, 20, 1, 0, 0, 0xFFFFFFFF},
                    {-10, -20, -20, 1, 0, 0, 0xFFFFFFFF},
                    {-10, 20, -20, 1, 0, 0, 0xFFFFFFFF},
                    {-10, 20, 20, 1, 0, 0, 0xFFFFFFFF}};
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  device->SetFVF(kLitFvf);
  device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, q, sizeof(LitVertex));
  ASSERT_TRUE(d3d9::ReadBackBuffer(device, pixels, &width, &height));
  EXPECT_TRUE(Near(At(32, 24), 0xFFFFFFFF, 2)) << std::hex << At(32, 24);
}

TEST_F(GLLighting, FogAtAKnownDepth) {
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_FOGENABLE, TRUE);
  device->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
  auto bits = [](float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
  };
  const float e1 = std::exp(-1.0f);
  struct Case {
    const char* name;
    DWORD tableMode, vertexMode;
    bool range;
    float start, end, density;
    float factor;  // share of the white quad colour
  } cases[] = {
      {"table linear", D3DFOG_LINEAR, D3DFOG_NONE, false, 0, 20, 1, 0.5f},
      {"table exp", D3DFOG_EXP, D3DFOG_NONE, false, 0, 1, 0.1f, e1},
      {"table exp2", D3DFOG_EXP2, D3DFOG_NONE, false, 0, 1, 0.1f, e1},
      {"vertex linear", D3DFOG_NONE, D3DFOG_LINEAR, false, 5, 15, 1, 0.5f},
      {"vertex exp2", D3DFOG_NONE, D3DFOG_EXP2, false, 0, 1, 0.05f, std::exp(-0.25f)},
      // Range fog measures the distance (30 at the corners), not the depth.
      {"vertex linear by range", D3DFOG_NONE, D3DFOG_LINEAR, true, 0, 60, 1, 0.5f},
      {"table linear before the start", D3DFOG_LINEAR, D3DFOG_NONE, false, 12, 20, 1, 1.0f},
      {"table linear past the end", D3DFOG_LINEAR, D3DFOG_NONE, false, 0, 8, 1, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device->SetRenderState(D3DRS_FOGTABLEMODE, c.tableMode);
    device->SetRenderState(D3DRS_FOGVERTEXMODE, c.vertexMode);
    device->SetRenderState(D3DRS_RANGEFOGENABLE, c.range);
    device->SetRenderState(D3DRS_FOGSTART, bits(c.start));
    device->SetRenderState(D3DRS_FOGEND, bits(c.end));
    device->SetRenderState(D3DRS_FOGDENSITY, bits(c.density));
    const uint32_t got = Render(10.0f, 20.0f);
    const uint32_t want = Argb(c.factor, c.factor, 1.0f);
    EXPECT_TRUE(Near(got, want, 2)) << std::hex << got << " want " << want;
  }
  // With fog switched off the quad keeps its own colour.
  device->SetRenderState(D3DRS_FOGENABLE, FALSE);
  const uint32_t plain = Render(10.0f, 20.0f);
  EXPECT_TRUE(Near(plain, 0xFFFFFFFF, 1)) << std::hex << plain;
}

// A clip plane is given in world space: with the world moved 10 units to the
// right, the plane x = 5 cuts the screen at 3/4 of its width (x / z = 0.5);
// taken in object space it would hide the whole quad.
TEST_F(GLLighting, ClipPlaneInWorldSpace) {
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  D3DMATRIX world = Identity();
  world.m[3][0] = 10.0f;
  device->SetTransform(D3DTS_WORLD, &world);
  const float plane[4] = {1.0f, 0.0f, 0.0f, -5.0f};
  ASSERT_EQ(device->SetClipPlane(0, plane), D3D_OK);
  device->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
  Render(10.0f, 30.0f);
  EXPECT_EQ(At(44, 24), 0xFF000000u) << std::hex << At(44, 24);
  EXPECT_EQ(At(51, 24), 0xFFFFFFFFu) << std::hex << At(51, 24);
  EXPECT_EQ(At(10, 10), 0xFF000000u);
  // Switched off, the whole screen is covered again.
  device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
  Render(10.0f, 30.0f);
  EXPECT_EQ(At(10, 10), 0xFFFFFFFFu);
}

}  // namespace
