// Particle drawing: the vertices both paths write, the colours they carry,
// which instances are drawn, and on gl the blend kinds (additive brightens,
// alpha blends), the soft fade near a wall and a projector's texture.
#include <cmath>

#include "../../tools/DemoParticles.h"
#include "GlGameFolder.h"
#include "NullTestDevice.h"
#include "ParticlesFixture.h"
#include "TextureFiles.h"
#include "platform/d3d9/d3d9.h"
#include "scene/DeferredPasses.h"
#include "effects/EffectPasses.h"
#include "device/EffectSets.h"
#include "device/RenderDevice.h"
#include "effects/particles/ParticleDrawing.h"
#include "effects/particles/SpriteLists.h"
#include "effects/TextureProjectors.h"
#include "device/TextureTables.h"
#include "device/ViewFrustum.h"
#include "device/CameraState.h"
#include "world/SceneRecords.h"

namespace {

// One live particle at a point with an 8.8 colour.
void Live(EmitterInstance& e, uint32_t index, const D3DXVECTOR3& at, uint32_t argb, float size) {
  // The index must lie below the particle count given to Place, since the element is used without
  // a check.
  Particle& p = e.particles[index];
  p.life = 10;
  p.position = at;
  p.size = size;
  // Channels are stored blue, green, red, alpha, with the byte in the high half of the 8.8 value:
  // 0x80FF8040 becomes 0x4000, 0x8000, 0xFF00, 0x8000.
  p.colour[0] = uint16_t((argb & 0xFF) << 8);
  p.colour[1] = uint16_t(((argb >> 8) & 0xFF) << 8);
  p.colour[2] = uint16_t(((argb >> 16) & 0xFF) << 8);
  p.colour[3] = uint16_t(((argb >> 24) & 0xFF) << 8);
  // Both counts become one past the highest index used, so free elements in between are counted
  // too: after elements 0 and 2 they are 3. The max keeps a later call with a lower index from
  // shrinking them.
  e.liveCount = e.drawCount = std::max(e.drawCount, index + 1);
  e.vertexBytes = 64 * e.drawCount;
}

// Used as a view matrix it keeps the camera's side and up axes on world x and y, so corner
// positions can be checked by adding the size to the centre.
D3DXMATRIX Identity() {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  return m;
}

}  // namespace

// One particle and one emitter serve all the cases. The loop writes each field that a case varies,
// so no setting carries over from the case before.
TEST_F(ParticlesTest, DrawColoursOfBothPathsAndPasses) {
  EmitterInstance& e = Place(0, 1);
  Live(e, 0, D3DXVECTOR3(0, 0, 0), 0x80FF8040u, 1.0f);
  Particle& p = e.particles[0];
  struct Case {
    const char* what;
    uint8_t kind, tint, haze, alphaKind, atlasColour;
    int mode;
    bool fixed;
    uint32_t colour;
  };
  // The two tints multiply one after the other and drop the fraction each time. Red: 0xFF x 0x80
  // >> 8 = 0x7F, then 0x7F x 0xFF >> 8 = 0x7E. Rounding once at the end would give other values
  // than the 0x807E3F1F expected below.
  p.tintA = 0x00808080u;
  p.tintB = 0x00FFFFFFu;
  // Colour by frame returns this value whole, alpha included, in place of the particle's own four
  // channels.
  p.packedColour = 0x11223344u;
  const Case cases[] = {
      {"plain", 0, 0, 0, 0, 0, 0, false, 0x80FF8040u},
      {"tinted twice, >> 8 each", 0, 1, 0, 0, 0, 0, false, 0x807E3F1Fu},
      {"no tint in the distortion pass (shader path)", 0, 1, 0, 0, 0, 1, false, 0x80FF8040u},
      {"kind 2 draws its alpha in the distortion pass", 2, 0, 0, 0, 0, 1, false, 0x80808080u},
      {"fixed distortion pass: 24/256", 0, 0, 0, 0, 0, 1, true, 0x80170C06u},
      {"haze marker alpha", 0, 0, 1, 0, 0, 0, false, 0x06FF8040u},
      {"haze with an alpha kind keeps its alpha", 2, 0, 1, 1, 0, 0, false, 0x80FF8040u},
      {"colour by frame", 0, 0, 0, 0, 1, 0, false, 0x11223344u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e.kind = c.kind;
    p.tintOn = c.tint;
    e.heatHaze = c.haze;
    e.kindUsesAlpha = c.alphaKind;
    // The two flags are switched together here, so the table does not cover colour by frame
    // without atlas animation.
    e.atlasAnimation = e.colourByFrame = c.atlasColour;
    EXPECT_EQ(ParticleDrawColour(e, p, c.mode, c.fixed), c.colour);
  }
}

// Checks the quad layout of the shader path: four vertices for each live particle, all with the
// same centre and size and told apart by their corner bytes. Free elements take no space in the
// output, although the room reported beforehand counts them.
TEST_F(ParticlesTest, ShaderPathVerticesCarryCentreCornerSizeCellsAndAxis) {
  EmitterInstance& e = Place(0, 3);
  Live(e, 0, D3DXVECTOR3(1, 2, 3), 0xFFFFFFFFu, 5.0f);
  Live(e, 2, D3DXVECTOR3(4, 5, 6), 0xFFFFFFFFu, 5.0f);  // element 1 is free
  e.atlasAnimation = 1;
  e.atlasColumns = 4;
  e.lastFrame = 6;
  e.particles[0].frame = 5.25f;
  e.particles[0].angle = 0.5f;
  e.particles[0].axis = D3DXVECTOR3(0, 1, 0);
  e.particles[2].frame = 6.0f;
  EXPECT_EQ(ParticleQuadRoom(e, false), 3u) << "room for every element below the draw count";
  std::vector<ShaderParticleVertex> v(8);
  // Element 1 is skipped, so element 2 fills vertices 4 to 7 directly behind element 0. The last
  // argument is room in quads, not vertices: 2 quads need the 8 vertices allocated above.
  ASSERT_EQ(FillShaderParticleVertices(e, 0, v.data(), 2), 2u);
  const uint8_t corners[4][4] = {{0, 0, 0, 255}, {0, 255, 0, 0}, {0, 0, 255, 255}, {0, 255, 255, 0}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(std::memcmp(v[k].corner, corners[k], 4), 0) << "corner " << k;
    EXPECT_EQ(v[k].position[1], 2.0f);
    EXPECT_EQ(v[k].sizeAngle[0], 5.0f);
    EXPECT_EQ(v[k].sizeAngle[1], 0.5f);
  }
  // Frame 5.25 of a 4-column atlas: cell (1, 1), next (2, 1), blend 0.25.
  EXPECT_EQ(v[0].cells[0], 1);
  // The cells are column, row, next column, next row. Frame 5 in 4 columns is column 5 % 4 = 1,
  // row 5 / 4 = 1.
  EXPECT_EQ(v[0].cells[1], 1);
  EXPECT_EQ(v[0].cells[2], 2);
  EXPECT_EQ(v[0].cells[3], 1);
  // The blend goes in the top byte: 0.25 x 255 = 63.75, cut to 63. Each axis part is moved from
  // -1..1 to 0..255, so 0 becomes 127 and 1 becomes 255; the y part sits in the second lowest
  // byte.
  EXPECT_EQ(v[0].axisBlend, 63u << 24 | 127u << 16 | 255u << 8 | 127u);
  // The last frame's next cell is itself.
  EXPECT_EQ(v[4].cells[2], 2);
  // Frame 6 equals lastFrame, so the next cell stays at (2, 1) instead of moving on to (3, 1).
  EXPECT_EQ(v[4].cells[3], 1);
  EXPECT_EQ(v[4].position[0], 4.0f);
  // The distortion pass grows the quads by 10 and lifts them by 15.
  ASSERT_EQ(FillShaderParticleVertices(e, 1, v.data(), 2), 2u);
  // Size 5 + 10 = 15 and height 2 + 15 = 17. The particle itself keeps its values; only the
  // vertices change.
  EXPECT_EQ(v[0].sizeAngle[0], 15.0f);
  EXPECT_EQ(v[0].position[1], 17.0f);
  // The room given bounds the quads written.
  EXPECT_EQ(FillShaderParticleVertices(e, 0, v.data(), 1), 1u);
}

// On the fixed path the corners are worked out on the CPU from the camera's axes. The test first
// checks a plain quad, then the extra streak quad that motion alignment adds.
TEST_F(ParticlesTest, FixedPathQuadsAndMotionStreaks) {
  EmitterInstance& e = Place(0, 2);
  Live(e, 0, D3DXVECTOR3(10, 0, 0), 0xFFFFFFFFu, 2.0f);
  const ParticleCamera camera = ParticleCamera::FromView(Identity(), D3DXVECTOR3(0, 0, -10));
  std::vector<FixedParticleVertex> v(8);
  ASSERT_EQ(FillFixedParticleVertices(e, 0, camera, v.data(), 2), 1u);
  // The size is the distance from the centre to each side, not the full width: centre 10 with size
  // 2 spans x from 8 to 12.
  const float expected[4][2] = {{8, -2}, {8, 2}, {12, -2}, {12, 2}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(v[k].position[0], expected[k][0]) << k;
    EXPECT_FLOAT_EQ(v[k].position[1], expected[k][1]) << k;
  }
  // Motion-aligned: a streak quad along the movement, counted in the lock.
  e.alignMode = 1;
  e.particles[0].delta = D3DXVECTOR3(0, 0.5f, 0);
  // Only the fixed path needs the doubled room. A buffer locked for the shader path's count would
  // be one quad short for this particle.
  EXPECT_EQ(ParticleQuadRoom(e, true), 2u) << "a streak quad beside each particle";
  EXPECT_EQ(ParticleQuadRoom(e, false), 1u);
  // The streak follows its particle's own quad, so it occupies vertices 4 to 7.
  ASSERT_EQ(FillFixedParticleVertices(e, 0, camera, v.data(), 2), 2u);
  // h = 1, m = delta x 8h = (0, 4, 0), side = the view's side x h.
  EXPECT_FLOAT_EQ(v[6].position[1] - v[4].position[1], 4.0f);
  // The streak works with half the size, h = 2 / 2 = 1, and reaches h to either side, which makes
  // it 2 wide. Vertices 4 and 5 lie across the movement, 4 and 6 along it.
  EXPECT_FLOAT_EQ(std::fabs(v[4].position[0] - v[5].position[0]), 2.0f);
}

// Covers the decisions made while drawing, on a device whose render states can be read back. Slot
// order matters: kind 2 in slot 0 must set the blend before kind 13 in slot 1 leaves it alone.
TEST_F(ParticlesTest, BlendTableAndDrawSelectionOnTheNullDevice) {
  uint32_t src = 0, dst = 0;
  ASSERT_TRUE(ParticleBlend(0, &src, &dst));
  EXPECT_EQ(src, uint32_t(D3DBLEND_ONE));
  EXPECT_EQ(dst, uint32_t(D3DBLEND_ONE));
  ASSERT_TRUE(ParticleBlend(2, &src, &dst));
  EXPECT_EQ(src, uint32_t(D3DBLEND_SRCALPHA));
  EXPECT_EQ(dst, uint32_t(D3DBLEND_INVSRCALPHA));
  ASSERT_TRUE(ParticleBlend(12, &src, &dst));
  EXPECT_EQ(dst, uint32_t(D3DBLEND_INVSRCALPHA));
  // Kind 12 is the last with a blend. The false result tells the caller to leave the render states
  // as they are.
  EXPECT_FALSE(ParticleBlend(13, &src, &dst));

  NullTestDevice null;
  ASSERT_EQ(null.Open(NullTestDevice::Params(64, 64)), D3D_OK);
  IDirect3DDevice9* d = null.device;
  // DrawEmitterInstances takes no device argument, so the global has to point at this one before
  // the first draw and be cleared again before the device goes out of scope.
  RenderDevice.device = d;
  EmitterInstance& drawn = Place(0, 2);
  Live(drawn, 0, D3DXVECTOR3(0, 0, 0), 0xFFFFFFFFu, 2.0f);
  drawn.alwaysVisible = 1;
  drawn.kind = 2;
  // Set by hand to show that drawing resets it.
  drawn.spawnedSinceDraw = 1;
  EmitterInstance& above = Place(1, 1);  // kind above 12: the previous blend stays
  Live(above, 0, D3DXVECTOR3(0, 0, 0), 0xFFFFFFFFu, 2.0f);
  above.alwaysVisible = 1;
  above.kind = 13;
  EmitterInstance& hidden = Place(2, 1);  // pooled and not shown: not drawn, not unseen
  Live(hidden, 0, D3DXVECTOR3(0, 0, 0), 0xFFFFFFFFu, 2.0f);
  hidden.isPooled = 1;
  EmitterInstance& done = Place(3, 1);  // finished with nothing left: switched off
  done.alwaysVisible = 1;
  done.isFinished = 1;
  // The draw count and byte count claim one element although no particle was made live, so the
  // instance has something to draw by its counts while already marked finished.
  done.vertexBytes = 64;
  done.drawCount = 1;
  DrawEmitterInstances(0);
  DWORD value = 0;
  d->GetRenderState(D3DRS_SRCBLEND, &value);
  EXPECT_EQ(value, DWORD(D3DBLEND_SRCALPHA)) << "kind 13 kept kind 2's blend";
  EXPECT_EQ(drawn.spawnedSinceDraw, 0);
  EXPECT_EQ(hidden.isUnseen, 0);
  EXPECT_EQ(done.isOn, 0);
  EXPECT_EQ(done.isFinished, 0);
  // Out of view: marked unseen at the scene clock, once.
  D3DXMATRIX view, projection;
  const D3DXVECTOR3 eye(0, 0, -100), at(0, 0, 0), up(0, 1, 0);
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 1.0f, 1.0f, 1000.0f);
  // Row vectors are used, so the view comes first in the product. The frustum is global and is put
  // back to its default at the end of the test.
  FrameViewFrustum.SetFromMatrix(view * projection);
  // With alwaysVisible off, the box decides. The eye is at z = -100 looking towards +z, so a box
  // from -500 to -400 lies wholly behind it.
  drawn.alwaysVisible = 0;
  drawn.boxMin = D3DXVECTOR3(-10, -10, -500);
  drawn.boxMax = D3DXVECTOR3(10, 10, -400);  // behind the eye
  SceneClock = 3.0;
  DrawEmitterInstances(0);
  // The second draw at a later clock proves that the time is taken only on the change to unseen:
  // unseenSince must stay 3, not move to 4.
  SceneClock = 4.0;
  DrawEmitterInstances(0);
  EXPECT_EQ(drawn.isUnseen, 1);
  EXPECT_EQ(drawn.unseenSince, 3.0f);
  FrameViewFrustum = ViewFrustum();
  ClearEmitterInstanceTable();
  // Objects made while drawing belong to this device, so they are released while it is still open.
  ReleaseParticleObjects();
  RenderDevice.device = nullptr;
}

TEST_F(ParticlesTest, FlareSpritesAreOneFrameAndBounded) {
  // The list is static and outlives a test, so it is emptied at the start and again after the
  // flare checks.
  FlareSpriteList::items.clear();
  const float at[3] = {1, 2, 3};
  FlareSpriteList::Append(at, 0xFFFFFFFFu, 2.0f, 7);
  FlareSpriteList::Append(at, 0xFFFFFFFFu, 2.0f, 9);
  D3DXVECTOR3 corners[4];
  FlareCorners(*FlareSpriteList::items[0], Identity(), corners);
  // The size is added to and taken from the centre: (1, 2) with size 2 spans from (-1, 0) to (3,
  // 4), and z stays that of the centre.
  EXPECT_EQ(corners[0], D3DXVECTOR3(-1, 0, 3));
  EXPECT_EQ(corners[3], D3DXVECTOR3(3, 4, 3));
  EXPECT_EQ(DrawFlareSprites(), 0) << "no device: cleared without drawing";
  // The entries are only marked inactive and the list keeps its length. A caller must look at the
  // active flag, not at the size, to know what is pending.
  EXPECT_EQ(FlareSpriteList::items.size(), 2u);
  EXPECT_FALSE(FlareSpriteList::items[0]->active);
  // Appending past the limit is harmless to the list: it stops growing at kMaxFlareSprites and the
  // surplus calls have no entry of their own.
  for (int i = 0; i < 300; ++i) FlareSpriteList::Append(at, 0, 1.0f, -1);
  EXPECT_EQ(FlareSpriteList::items.size(), kMaxFlareSprites) << "the flare buffer's 512 vertices";
  FlareSpriteList::items.clear();
  // Sprite batches: 0.25 frames per unit, 8 frames: 32 units; cells by rows of 4.
  SpriteBatch batch;
  batch.frameCount = 8;
  SpriteBatchItem item;
  item.active = 1;
  item.frameSpeed = 0.25f;
  int units = 0;
  while (AdvanceSpriteItem(item, batch, 1.0f)) ++units;
  // The call that reaches the frame count returns false and is not counted by the loop, hence the
  // + 1: 31 calls end at frame 7.75 and the 32nd reaches 8. The step 0.25 is exact in binary, so
  // no rounding shifts the count.
  EXPECT_EQ(units + 1, 32);
  uint32_t column = 0, row = 0;
  // Only the whole part of the frame picks the cell: 5.5 is frame 5, column 1 of row 1.
  SpriteAtlasCell(5.5f, 4, &column, &row);
  EXPECT_EQ(column, 1u);
  EXPECT_EQ(row, 1u);
}

// ---------------------------------------------------------------------------
// On gl.

namespace {

class ParticlesGl : public ParticlesTest {
 protected:
  void SetUp() override {
    // The base comes first, because it enters the game folder and makes the log. A skip below
    // still leads to TearDown, which therefore has to cope with members that were never set.
    ParticlesTest::SetUp();
    if (!game.Open(64, 64)) GTEST_SKIP() << GlTestDevice::kNoGL;
    d = game.gl.device;
    ASSERT_NE(d, nullptr);
    game.MakeFolders({"textures"});
    ASSERT_TRUE(game.CopyDemoShaders({"effects.psh"}));
    ASSERT_TRUE(WriteTexture("textures/white.dds", 0xFFFFFFFFu));
    white = CreateMdlTexture("textures/white.dds");
    ASSERT_NE(white, -1);
    D3DXMATRIX view, projection;
    const D3DXVECTOR3 eye(0, 0, -100), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 2, 1.0f, 1.0f, 1000.0f);
    d->SetTransform(D3DTS_VIEW, &view);
    d->SetTransform(D3DTS_PROJECTION, &projection);
    // The eye is held here as well as in the view matrix, and the two must agree.
    CameraState.eye[0] = 0;
    CameraState.eye[1] = 0;
    CameraState.eye[2] = -100;
    savedZfar = cv::zfar;
    // Equals the far plane of the projection above. The soft particle test relies on it, since its
    // depth texture holds view depth divided by this distance.
    cv::zfar = 1000.0f;
  }
  // Everything made from the device is released before the game folder closes it, and the base
  // class leaves the folder last.
  void TearDown() override {
    ClearEmitterInstanceTable();
    // The buffers are released before the records that hold their pointers are cleared; afterwards
    // there would be nothing left to release them by.
    for (TextureProjector& p : TextureProjectors) SafeRelease(p.slabBuffer);
    TextureProjectors.clear();
    SafeRelease(DeferredBuffers[1]);
    ClearEffectSet(MiscEffectSet);
    // White is still -1 when SetUp ended before loading it.
    if (white != -1) ReleaseModelTexture(white);
    game.Close();
    cv::hal_emt = 0;
    cv::zfar = savedZfar;
    ParticlesTest::TearDown();
  }
  bool WriteTexture(const std::string& name, uint32_t argb) {
    return game.WriteFiles({{name, [&] {
                               const std::string s = texfiles::SolidArgbDds(4, 4, argb);
                               return std::vector<uint8_t>(s.begin(), s.end());
                             }()}});
  }
  // One particle at the centre of the view, of the given kind and colour.
  EmitterInstance& Emitter(uint8_t kind, uint32_t argb, float size = 20.0f, float z = 0.0f) {
    // Place puts a new instance in slot 0 and destroys the one there, so a reference from an
    // earlier call must not be used after this one.
    EmitterInstance& e = Place(0, 1);
    e.textureSlot = white;
    e.kind = kind;
    e.alwaysVisible = 1;
    Live(e, 0, D3DXVECTOR3(0, 0, z), argb, size);
    return e;
  }
  // Clears colour and depth, draws the main pass and returns the centre pixel, where Emitter puts
  // its particle. Other pixels can still be read after it returns.
  uint32_t Frame(uint32_t clear) {
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
    d->BeginScene();
    DrawEmitterInstances(0);
    d->EndScene();
    return game.gl.Pixel(32, 32);
  }
  static int Red(uint32_t c) { return int((c >> 16) & 0xFF); }
  static int Green(uint32_t c) { return int((c >> 8) & 0xFF); }

  GlGameFolder game;
  IDirect3DDevice9* d = nullptr;
  int32_t white = -1;
  float savedZfar = 0.0f;
};

}  // namespace

// Size 20 reaches 20 units each way, about 13 pixels across in all, so the centre pixel is inside
// the quad and pixel (2, 2) well outside.
TEST_F(ParticlesGl, AdditiveBrightensAndAlphaBlends) {
  for (uint8_t shaders : {0, 1}) {
    SCOPED_TRACE(shaders ? "shader path" : "fixed path");
    cv::hal_emt = shaders;
    if (shaders) LoadMiscEffects();
    // Kind 0 blends one to one, so the alpha of 0x80 does not weaken the colour: 0x40 + 0x80 =
    // 0xC0.
    Emitter(0, 0x80808080u);
    const uint32_t added = Frame(0xFF404040u);
    EXPECT_NEAR(Red(added), 0x40 + 0x80, 4) << std::hex << added;
    EXPECT_NEAR(Green(added), 0x40 + 0x80, 4);
    EXPECT_EQ(game.gl.Pixel(2, 2) & 0xFFFFFF, 0x404040u) << "outside the quad";
    // Alpha 0x80 is about one half, so red lands midway between 0xFF and 0x40, and green, which
    // the particle lacks, drops to half the background.
    Emitter(2, 0x80FF0000u);
    const uint32_t blended = Frame(0xFF404040u);
    EXPECT_NEAR(Red(blended), (0xFF + 0x40) / 2, 4) << std::hex << blended;
    EXPECT_NEAR(Green(blended), 0x40 / 2, 4);
  }
}

// The fade compares the particle's view depth with the depth of the scene behind it. Size 40
// covers about 26 pixels, so columns 26 and 38 are both inside the quad and equally far from its
// centre; only the scene depth differs between them.
TEST_F(ParticlesGl, SoftParticlesFadeNearAWall) {
  cv::hal_emt = 1;
  LoadMiscEffects();
  ASSERT_NE(MiscEffectSet.effects[0], nullptr);
  // The scene depth (view depth / far distance): nothing on the left half, a
  // wall 6 units behind the particle (view depth 100) on the right.
  std::vector<uint32_t> texels(64 * 64);
  // Red 0 has to mean that there is no scene, not a wall at the eye. Otherwise the left half would
  // fade out completely instead of staying at full strength.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) texels[size_t(y * 64 + x)] = x < 32 ? 0xFF000000u : 0xFF1B0000u;
  DeferredBuffers[1] = game.gl.Texture(64, 64, texels);  // red 27/255 x 1000 = 105.9
  EmitterInstance& e = Emitter(0, 0xFFFFFFFFu, 40.0f);
  // The gap is 105.9 - 100 = 5.9 units, 0.29 of this distance. A straight fade would leave about
  // 75 of 255, in the middle of the limits checked below.
  e.softDistance = 20.0f;
  d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  d->BeginScene();
  DrawEmitterInstances(0);
  d->EndScene();
  const int open = Red(game.gl.Pixel(26, 32));
  const int nearWall = Red(game.gl.Pixel(38, 32));
  EXPECT_GT(open, 240) << "no scene behind: full strength";
  EXPECT_LT(nearWall, 110) << "about 6 of 20 units from the wall";
  EXPECT_GT(nearWall, 40);
}

TEST_F(ParticlesGl, ProjectorThrowsItsTextureDownToTheFloor) {
  ASSERT_TRUE(WriteTexture("textures/slide.dds", 0xFFFF0000u));
  TextureProjectors.resize(1);
  TextureProjector& p = TextureProjectors[0];
  // The record is read and written by byte offset: a vector's y is 4 bytes and its z 8 bytes past
  // its start. The reference holds only while TextureProjectors is not resized.
  auto& r = p.record;
  r.SetU8(projector::kPresent, 1);
  r.SetU8(projector::kEnabled, 1);
  r.SetF32(projector::kPosition + 4, 40.0f);  // 40 above the floor at y = -40
  r.SetF32(projector::kFov, 60.0f);
  r.SetF32(projector::kFar, 200.0f);
  r.SetU8(projector::kKind, 1);
  r.SetU8(projector::kBlendKind, 1);  // additive
  r.SetF32(projector::kLength, 80.0f);
  r.SetF32(projector::kWidth, 10.0f);
  r.SetF32(projector::kHeight, 60.0f);
  r.SetU32(projector::kSlices, 4);
  r.SetU32(projector::kStartColour, 0xFFFFFFFFu);
  r.SetU32(projector::kEndColour, 0xFFFFFFFFu);
  r.SetI32(projector::kTexture, CreateMdlTexture("textures/slide.dds"));
  // Runs once the record is filled in; the geometry is built from it afterwards.
  SetUpTextureProjector(0);
  // World up is parallel to a straight down direction and cannot serve as the frame's up, so +z is
  // expected.
  EXPECT_EQ(MakeProjectorFrame(D3DXVECTOR3(0, 40, 0), 0, 0, 0).up, D3DXVECTOR3(0, 0, 1)) << "straight down";
  BuildProjectorGeometry(0);
  EXPECT_EQ(p.slabVertexCount, 40u);
  // Position 40 less the length of 80 gives the floor at -40.
  EXPECT_FLOAT_EQ(p.worldBoxMin.y, -40.0f);
  d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  d->BeginScene();
  DrawTextureProjectors();
  d->EndScene();
  ASSERT_NE(p.slabBuffer, nullptr) << "made when first drawn";
  // Near the floor (view y -38 of -100..100 at depth 100: row 51) inside the
  // cone's cross-section, and far beside it.
  const uint32_t floor = game.gl.Pixel(32, 50);
  EXPECT_GT(Red(floor), 100) << std::hex << floor;
  EXPECT_LT(Green(floor), 40);
  EXPECT_EQ(game.gl.Pixel(2, 50) & 0xFFFFFF, 0u);
  // The texture's own spin moves with the frame clock only while drawn.
  r.SetF32(projector::kSpinSpeed + 8, 1.0f);
  DrawTextureProjectors();
  // One draw adds speed x frame factor, and the fixture holds the factor at 1, so the spin goes
  // from 0 to 1.
  EXPECT_FLOAT_EQ(r.F32(projector::kSpin + 8), 1.0f);
  // TearDown releases only the white texture; those a test loads itself are released by the test.
  ReleaseModelTexture(r.I32(projector::kTexture));
}

TEST_F(ParticlesGl, ParticlesShowTheirTextureOnBothPaths) {
  // A texture bright in its middle and black at its border.
  std::vector<uint32_t> texels(16 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      texels[size_t(y * 16 + x)] = (x >= 4 && x < 12 && y >= 4 && y < 12) ? 0xFFFFFFFFu : 0xFF000000u;
  IDirect3DTexture9* spot = game.gl.Texture(16, 16, texels);
  ASSERT_NE(spot, nullptr);
  // The table entry owns its texture, so the old one is released and the new one handed over.
  // TearDown then releases it through the white slot.
  ModelTextureTable[white].texture->Release();
  ModelTextureTable[white].texture = spot;
  for (uint8_t shaders : {0, 1}) {
    SCOPED_TRACE(shaders ? "shader path" : "fixed path");
    cv::hal_emt = shaders;
    if (shaders) LoadMiscEffects();
    // Size 25 spans 50 units, 16 pixels, so one texel covers one pixel: the quad runs from 24 to
    // 40 and the bright square from 28 to 36. Pixel 26 is therefore in the black border.
    EmitterInstance& e = Emitter(0, 0xFFFFFFFFu, 25.0f);  // 16 pixels across
    // A half turn maps the centred square onto itself, so the same pixels can be checked on both
    // paths.
    e.particles[0].angle = shaders ? 3.1415927f : 0.0f;
    Frame(0xFF000000u);
    EXPECT_GT(Red(game.gl.Pixel(32, 32)), 200) << "the texture's middle";
    EXPECT_LT(Red(game.gl.Pixel(32 - 6, 32 - 6)), 40) << "its border, inside the quad";
  }
}

TEST_F(ParticlesGl, DemoFlameTextureKeepsItsShapeOnTheShaderPath) {
  const std::vector<uint8_t> flame = demoparticles::SpotTexture(true);
  ASSERT_TRUE(game.WriteFiles({{"textures/flame.dds", flame}}));
  const int32_t slot = CreateMdlTexture("textures/flame.dds", 0, 0.0f, 0, D3DFMT_DXT3);
  ASSERT_NE(slot, -1);
  cv::hal_emt = 1;
  LoadMiscEffects();
  EmitterInstance& e = Emitter(0, 0xFFFFFFFFu, 25.0f);
  e.textureSlot = slot;
  Frame(0xFF000000u);
  EXPECT_GT(Red(game.gl.Pixel(32, 32)), 150) << "the flame's middle";
  // The quad again runs from 24 to 40, so pixel 25 is one in from its corner. A flame stretched
  // over the whole quad, or drawn as a plain square, would be bright here.
  EXPECT_LT(Red(game.gl.Pixel(32 - 7, 32 - 7)), 60) << "its corner, inside the quad";
  ReleaseModelTexture(slot);
}

// An animated texture (anim000, anim001, anim002 in consecutive slots, the
// first holding the frame count): the main pass draws the frame the cursor
// is in, on both paths; the frame pass moves the cursor by its rate, wraps it
// at the frame count and ends a one-shot instance there.
TEST_F(ParticlesGl, AnimatedTextureDrawsTheCursorsFrame) {
  const uint32_t colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(WriteTexture("textures/anim00" + std::to_string(i) + ".dds", colours[i]));
  // Naming the first file loads the whole series, one slot for each frame, which is why the end of
  // the test releases three slots.
  const int32_t slot = CreateMdlTexture("textures/anim000.dds");
  ASSERT_NE(slot, -1);
  EXPECT_EQ(ModelTextureFrames(slot), 3);
  EXPECT_EQ(ModelTextureFrames(white), 1);
  // A slot of -1 counts as no texture and gives 0 frames, while a still texture gives 1.
  EXPECT_EQ(ModelTextureFrames(-1), 0);
  struct Case {
    float cursor;
    uint8_t animate;
    uint32_t colour;
  } cases[] = {{0.0f, 1, colours[0]}, {1.5f, 1, colours[1]}, {2.99f, 1, colours[2]}, {1.5f, 0, colours[0]}};
  for (uint8_t shaders : {0, 1}) {
    cv::hal_emt = shaders;
    if (shaders) LoadMiscEffects();
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (shaders ? "shader path" : "fixed path") << " cursor " << c.cursor
                                      << " animate " << int(c.animate));
      EmitterInstance& e = Emitter(0, 0xFFFFFFFFu);
      e.textureSlot = slot;
      e.animateTexture = c.animate;
      e.textureFrame = c.cursor;
      const uint32_t pixel = Frame(0xFF000000u);
      for (int channel = 0; channel < 3; ++channel) {
        const int want = int((c.colour >> (8 * channel)) & 0xFF), got = int((pixel >> (8 * channel)) & 0xFF);
        EXPECT_NEAR(got, want, 8) << "channel " << channel << std::hex << " pixel " << pixel;
      }
    }
  }
  // The frame pass: 0.8 frames per frame unit; the fourth step passes 3 and
  // starts again at 0; a one-shot instance stops there with its particles.
  cv::hal_emt = 0;
  EmitterInstance& e = Emitter(0, 0xFFFFFFFFu);
  e.textureSlot = slot;
  e.animateTexture = 1;
  e.textureFrameRate = 0.8f;
  e.textureFrame = 0.0f;
  std::vector<float> cursor;
  // The cursor goes 0.8, 1.6, 2.4 and then 3.2, which is past the 3 frames. It restarts at exactly
  // 0 and the surplus 0.2 is dropped.
  for (int frame = 0; frame < 4; ++frame) {
    UpdateEmitterInstances();
    cursor.push_back(e.textureFrame);
  }
  EXPECT_NEAR(cursor[0], 0.8f, 1e-5f);
  EXPECT_NEAR(cursor[2], 2.4f, 1e-5f);
  EXPECT_EQ(cursor[3], 0.0f);
  EXPECT_EQ(e.isOn, 1);
  e.oneShot = 1;
  // One step takes 2.5 to 3.3, past the end, so a single update is enough to finish the instance.
  e.textureFrame = 2.5f;
  UpdateEmitterInstances();
  EXPECT_EQ(e.isOn, 0);
  EXPECT_EQ(e.isFinished, 1);
  for (const Particle& p : e.particles) EXPECT_EQ(p.life, 0);
  for (int i = 0; i < 3; ++i) ReleaseModelTexture(slot + i);
  // A released slot reports 0 frames, like no texture at all.
  EXPECT_EQ(ModelTextureFrames(slot), 0);
}

// Consecutive instances of different techniques: each keeps its texture
// and blend (the effect does not put back the state of the one before).
TEST_F(ParticlesGl, EachInstanceKeepsItsTextureAcrossTechniqueChanges) {
  cv::hal_emt = 1;
  LoadMiscEffects();
  ASSERT_TRUE(WriteTexture("textures/grey.dds", 0xFF404040u));
  const int32_t grey = CreateMdlTexture("textures/grey.dds");
  ASSERT_NE(grey, -1);
  // The order is the point of the test: from 0 to 1 only the texture changes, from 1 to 2 the
  // technique changes too. State left over from the instance before would show as a wrong
  // brightness.
  for (int i = 0; i < 3; ++i) {
    EmitterInstance& e = Place(i, 1);
    e.textureSlot = i == 1 ? white : grey;  // a new texture with the technique kept
    e.alwaysVisible = 1;
    e.atlasAnimation = i == 2;  // billboard, billboard (same technique), animated billboard
    // With a single cell the animated technique shows the whole texture, so its result can be
    // compared with the plain one.
    e.atlasColumns = e.atlasRows = 1;
    // 60 units are about 19 pixels, which gives columns 13, 32 and 51. Each quad is under 8 pixels
    // wide, so the instances do not overlap.
    Live(e, 0, D3DXVECTOR3(-60.0f + 60.0f * float(i), 0, 0), 0xFF808080u, 12.0f);
  }
  d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  d->BeginScene();
  DrawEmitterInstances(0);
  d->EndScene();
  // 0x80 x 0x40 / 0xFF is about 0x20, and white leaves 0x80 unchanged.
  const int expected[3] = {0x20, 0x80, 0x20};  // colour 0x80 x texture
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(Red(game.gl.Pixel(32 - 19 + 19 * i, 32)), expected[i], 6) << "instance " << i;
  ReleaseModelTexture(grey);
}

// The first projector whose volume holds an emitter lays its texture over
// the emitter's particles on the fixed path (blend kind 2: modulate).
TEST_F(ParticlesGl, ProjectorTintsTheParticlesInItsVolume) {
  ASSERT_TRUE(WriteTexture("textures/red.dds", 0xFFFF0000u));
  TextureProjectors.resize(1);
  auto& r = TextureProjectors[0].record;
  r.SetU8(projector::kPresent, 1);
  r.SetU8(projector::kEnabled, 1);
  r.SetU8(projector::kAffectsParticles, 1);
  // From 100 units up, a 90 degree cone is 100 units to each side at y = 0, so the emitter's box
  // of 10 units each way lies well inside.
  r.SetF32(projector::kPosition + 4, 100.0f);
  r.SetF32(projector::kFov, 90.0f);
  r.SetF32(projector::kFar, 400.0f);
  r.SetU8(projector::kBlendKind, 2);
  r.SetI32(projector::kTexture, CreateMdlTexture("textures/red.dds"));
  SetUpTextureProjector(0);
  EmitterInstance& e = Emitter(2, 0xFFFFFFFFu);
  e.boxMin = D3DXVECTOR3(-10, -10, -10);
  e.boxMax = D3DXVECTOR3(10, 10, 10);
  // The argument is the emitter's slot and the result the projector's index, or -1 when no volume
  // holds the emitter.
  EXPECT_EQ(ProjectorForEmitter(0), 0);
  const uint32_t tinted = Frame(0xFF000000u);
  EXPECT_GT(Red(tinted), 200) << std::hex << tinted;
  // White times red leaves red at full and takes green away, so green tells whether the
  // projector's texture was applied.
  EXPECT_LT(Green(tinted), 40);
  // Outside its volume (beside it, above its position): untouched.
  e.boxMin = D3DXVECTOR3(-10, 150, -10);
  // Only the box moves; the particle stays at the centre of the view. The white pixel that follows
  // shows that the box, not the particle's position, selects the projector.
  e.boxMax = D3DXVECTOR3(10, 170, 10);
  EXPECT_EQ(ProjectorForEmitter(0), -1);
  const uint32_t plain = Frame(0xFF000000u);
  EXPECT_GT(Green(plain), 200) << std::hex << plain;
  ReleaseModelTexture(r.I32(projector::kTexture));
}
