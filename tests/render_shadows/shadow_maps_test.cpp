// The shadow maps of the shadow lights on the null device, with the demo's
// caster effect: which cube faces get drawn and which casters go into each,
// the caster lists as the source of casters, the pool shared out nearest
// light first, spot maps, the device left as found, and the pool released
// and made again around a device reset. Also the main walk's light marks.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>

#include "NullTestDevice.h"
#include "ShadowsFixture.h"
#include "TestFiles.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/d3dx/d3dx_effect.h"
#include "persons/models/MapModelData.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"
#include "scene/DeferredPasses.h"
#include "effects/DynamicLights.h"
#include "scene/visibility/MapCells.h"
#include "device/surfaces/RenderSurfaces.h"
#include "scene/shadows/ShadowMaps.h"

namespace shadowtest {
namespace {

class ShadowMapsTest : public ShadowsTest {
 protected:
  void SetUp() override {
    ShadowsTest::SetUp();
    char cwd[4096];
    oldDir_ = getcwd(cwd, sizeof cwd) ? cwd : ".";
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    mkdir("pshaders", 0755);
    ASSERT_TRUE(testfiles::WriteFile(
        "pshaders/shadowmaps.psh", testfiles::ReadFile(std::string(ENGINE_SOURCE_DIR) + "/demo/pshaders/shadowmaps.psh")));
    ASSERT_EQ(null_.Open(NullTestDevice::Params(64, 48)), D3D_OK);
    RenderDevice.device = null_.device;
    CreateShadowMaps(null_.device);
    Map().loaded = 1;
    // Every test model is one triangle of one bone.
    for (ModelRecord& m : models_) {
      m.VertexCount = 3;
      m.FaceCount = 1;
      m.BoneCount = 1;
      m.Positions = {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1};
      m.Triangles = {0, 1, 2};
    }
  }
  void TearDown() override {
    ReleaseShadowMaps();
    Map().loaded = 0;
    RenderDevice.device = nullptr;
    null_.Close();
    if (!oldDir_.empty()) EXPECT_EQ(chdir(oldDir_.c_str()), 0);
    ShadowsTest::TearDown();
  }

  // A visible shadow-casting light; faces: its visible cube faces.
  static int32_t VisibleLight(uint8_t kind, const D3DXVECTOR3& at, float radius, float viewDistance,
                              std::array<uint8_t, 6> faces = {1, 1, 1, 1, 1, 1}) {
    const int32_t i = AddLight(kind, at.x, at.y, at.z, radius);
    WorldLight& l = *Map().lights[size_t(i)];
    l.VisibleThisFrame = 1;
    l.ViewDistance = viewDistance;
    l.CosOuter = 0.7071f;
    for (int f = 0; f < 6; ++f) l.FaceVisible[f] = faces[size_t(f)];
    return i;
  }
  // A caster of half size 10 with its world matrix at the position.
  static int32_t Caster(const D3DXVECTOR3& at) {
    const int32_t i = AddObject(at.x, at.y, at.z, 10, 10, 10);
    NakModel& o = NakModels.rows[size_t(i)];
    for (int k = 0; k < 3; ++k) {
      o.scale[k] = 1.0f;
      o.boundsCentre[k] = (&at.x)[k];
    }
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, at.x, at.y, at.z);
    std::memcpy(o.worldMatrix, &world, sizeof o.worldMatrix);
    return i;
  }

  const d3d9::CallRecord& Record() const { return d3d9::DeviceRecord(null_.device); }
  // The caster draws (user-memory triangle draws) of the last render.
  std::vector<const d3d9::DrawRecord*> CasterDraws() const {
    std::vector<const d3d9::DrawRecord*> out;
    for (const d3d9::DrawRecord& r : Record().draws)
      if (r.userMemory && r.indexed) out.push_back(&r);
    return out;
  }
  void Render() {
    d3d9::ClearDeviceRecord(null_.device);
    RenderShadowMaps(Map());
  }

  NullTestDevice null_;
  testfiles::TempDir dir_;
  std::string oldDir_;
};

// Six casters, one along each axis; with one cube face in view, only the
// caster on that face's side is drawn, into that face of the light's cube.
TEST_F(ShadowMapsTest, EachVisibleFaceGetsTheCastersOnItsSide) {
  const D3DXVECTOR3 axes[6] = {{200, 0, 0}, {-200, 0, 0}, {0, 200, 0}, {0, -200, 0}, {0, 0, 200}, {0, 0, -200}};
  for (int face = 0; face < 6; ++face) {
    SCOPED_TRACE(face);
    Clear();
    Map().loaded = 1;
    std::array<uint8_t, 6> faces{};
    faces[size_t(face)] = 1;
    const int32_t light = VisibleLight(0, D3DXVECTOR3(0, 0, 0), 500, 0, faces);
    for (const D3DXVECTOR3& a : axes) Caster(a);
    CreateShadowLights(Map());
    ASSERT_EQ(ShadowLights[size_t(light)].Casters.size(), 6u);
    Render();
    const LightShadow* s = ShadowOfLight(light);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->texture, ShadowMapPool.omni[0]);
    for (int f = 0; f < 6; ++f) EXPECT_EQ(s->facesDrawn[f], f == face ? 1 : 0);
    EXPECT_EQ(s->casterDraws, 1u);
    const std::vector<const d3d9::DrawRecord*> draws = CasterDraws();
    ASSERT_EQ(draws.size(), 1u);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(ShadowMapPool.omni[0]->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, &surface), D3D_OK);
    EXPECT_EQ(draws[0]->renderTarget, surface);
    surface->Release();
    EXPECT_EQ(draws[0]->renderStates[D3DRS_CULLMODE], DWORD(D3DCULL_NONE));
    // The face looks along its axis: the caster on that side lies in the
    // middle of the face's view, in front of the light and inside the radius.
    D3DXVECTOR4 clip;
    const D3DXMATRIX faceView = OmniFaceViewProjection(D3DXVECTOR3(0, 0, 0), face, 500);
    D3DXVec3Transform(&clip, &axes[face], &faceView);
    EXPECT_GT(clip.w, 0.0f);
    EXPECT_NEAR(clip.x / clip.w, 0.0f, 1e-4f);
    EXPECT_NEAR(clip.y / clip.w, 0.0f, 1e-4f);
    EXPECT_GT(clip.z / clip.w, 0.0f);
    EXPECT_LT(clip.z / clip.w, 1.0f);
  }
}

// Casters come from the light's caster list: an object the list lost, one
// out of reach and a hidden one are not drawn.
TEST_F(ShadowMapsTest, OnlyCurrentCandidatesOfTheCasterListAreDrawn) {
  const int32_t light = VisibleLight(0, D3DXVECTOR3(0, 0, 0), 500, 0);
  const int32_t kept = Caster(D3DXVECTOR3(100, 0, 0));
  const int32_t dropped = Caster(D3DXVECTOR3(0, 100, 0));
  Caster(D3DXVECTOR3(0, 0, 900));  // beyond the radius: never a caster
  const int32_t hidden = Caster(D3DXVECTOR3(-100, 0, 0));
  CreateShadowLights(Map());
  EXPECT_EQ(ShadowLights[size_t(light)].Casters, (std::vector<int32_t>{kept, dropped, hidden}));
  RemoveCaster(ShadowLights[size_t(light)], dropped);
  NakModels.rows[size_t(hidden)].visible = 0;
  Render();
  ASSERT_NE(ShadowOfLight(light), nullptr);
  EXPECT_EQ(ShadowOfLight(light)->casterDraws, 1u);
  EXPECT_EQ(CasterDraws().size(), 1u);
}

// The pool goes to the nearest lights; lights that are not visible, cast no
// shadow or are directional get none; spot lights have their own maps.
TEST_F(ShadowMapsTest, NearestShadowLightsGetTheMaps) {
  const float distances[5] = {50, 10, 40, 20, 30};
  int32_t omni[5];
  for (int i = 0; i < 5; ++i) omni[i] = VisibleLight(0, D3DXVECTOR3(float(i) * 1000, 0, 0), 100, distances[i]);
  const int32_t spot = VisibleLight(2, D3DXVECTOR3(0, 500, 0), 100, 60);
  const int32_t unseen = VisibleLight(0, D3DXVECTOR3(0, 0, 0), 100, 0);
  Map().lights[size_t(unseen)]->VisibleThisFrame = 0;
  const int32_t plain = VisibleLight(0, D3DXVECTOR3(0, 0, 0), 100, 0);
  Map().lights[size_t(plain)]->ShadowMode = 0;
  const int32_t sun = VisibleLight(1, D3DXVECTOR3(0, 0, 0), 100, 0);
  CreateShadowLights(Map());
  Render();
  const std::vector<LightShadow>& shadows = FrameLightShadows();
  ASSERT_EQ(shadows.size(), 5u);
  const int32_t order[4] = {omni[1], omni[3], omni[4], omni[2]};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(shadows[size_t(i)].light, order[i]);
    EXPECT_EQ(shadows[size_t(i)].texture, ShadowMapPool.omni[i]);
  }
  EXPECT_EQ(shadows[4].light, spot);
  EXPECT_FALSE(shadows[4].omni);
  EXPECT_EQ(shadows[4].texture, ShadowMapPool.spot[0]);
  for (int32_t none : {omni[0], unseen, plain, sun}) EXPECT_EQ(ShadowOfLight(none), nullptr) << none;
}

// A spot light draws one map along its cone: the caster in the cone goes
// in, the one beside it does not.
TEST_F(ShadowMapsTest, SpotLightDrawsTheCastersInItsCone) {
  // The stored direction is reversed: (0, 1, 0) points the spot down.
  const int32_t spot = VisibleLight(2, D3DXVECTOR3(0, 300, 0), 500, 0);
  Caster(D3DXVECTOR3(0, 100, 0));
  Caster(D3DXVECTOR3(0, 600, 0));  // above the lamp, behind it
  Map().lights[size_t(spot)]->Direction[1] = 1.0f;
  CreateShadowLights(Map());
  ASSERT_EQ(ShadowLights[size_t(spot)].Casters.size(), 2u);
  Render();
  const LightShadow* s = ShadowOfLight(spot);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->casterDraws, 1u);
  // The map's view: the point under the lamp projects to its centre.
  D3DXVECTOR4 clip;
  const D3DXVECTOR3 below(0, 0, 0);
  D3DXVec3Transform(&clip, &below, &s->viewProjection);
  EXPECT_NEAR(clip.x / clip.w, 0.0f, 1e-4f);
  EXPECT_NEAR(clip.y / clip.w, 0.0f, 1e-4f);
  EXPECT_GT(clip.w, 0.0f);
  // The light passes get the map with the spot's matrix; a light without a
  // map this frame gets none.
  LightShadowMap map;
  ASSERT_EQ(LightShadowSource, &LightShadowOf);
  ASSERT_TRUE(LightShadowSource(*Map().lights[size_t(spot)], &map));
  EXPECT_EQ(map.map, s->texture);
  EXPECT_EQ(map.matrix, s->viewProjection);
  EXPECT_EQ(map.params, D3DXVECTOR4(kSpotShadowBias, 1.0f / 500, 1.0f / kSpotShadowMapSize, 0));
  const int32_t other = VisibleLight(0, D3DXVECTOR3(0, 0, 0), 100, 0);
  EXPECT_FALSE(LightShadowOf(*Map().lights[size_t(other)], &map));
}

// An omni light's cube goes to the light passes with its radius; the cube
// is looked up by direction, so the matrix is the identity.
TEST_F(ShadowMapsTest, OmniLightPassGetsTheCube) {
  const int32_t light = VisibleLight(0, D3DXVECTOR3(0, 0, 0), 400, 0);
  Caster(D3DXVECTOR3(100, 0, 0));
  CreateShadowLights(Map());
  Render();
  LightShadowMap map;
  ASSERT_TRUE(LightShadowOf(*Map().lights[size_t(light)], &map));
  EXPECT_EQ(map.map, ShadowMapPool.omni[0]);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  EXPECT_EQ(map.matrix, identity);
  EXPECT_EQ(map.params, D3DXVECTOR4(kOmniShadowBias, 1.0f / 400, 1.0f / kOmniShadowMapSize, 0));
}

// The pass leaves the render target, depth surface, viewport and the states
// it uses as it found them.
TEST_F(ShadowMapsTest, LeavesTheDeviceAsFound) {
  VisibleLight(0, D3DXVECTOR3(0, 0, 0), 500, 0);
  Caster(D3DXVECTOR3(100, 0, 0));
  CreateShadowLights(Map());
  IDirect3DDevice9* d = null_.device;
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);
  IDirect3DSurface9 *target = nullptr, *depth = nullptr;
  d->GetRenderTarget(0, &target);
  d->GetDepthStencilSurface(&depth);
  Render();
  ASSERT_NE(FrameLightShadows().size(), 0u);
  IDirect3DSurface9 *targetAfter = nullptr, *depthAfter = nullptr;
  d->GetRenderTarget(0, &targetAfter);
  d->GetDepthStencilSurface(&depthAfter);
  EXPECT_EQ(targetAfter, target);
  EXPECT_EQ(depthAfter, depth);
  D3DVIEWPORT9 vp{};
  d->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 64u);
  EXPECT_EQ(vp.Height, 48u);
  const std::pair<D3DRENDERSTATETYPE, DWORD> states[] = {{D3DRS_ZWRITEENABLE, FALSE},
                                                          {D3DRS_CULLMODE, D3DCULL_CW},
                                                          {D3DRS_ALPHABLENDENABLE, TRUE},
                                                          {D3DRS_COLORWRITEENABLE, 0x7}};
  for (const auto& s : states) {
    DWORD v = 0;
    d->GetRenderState(s.first, &v);
    EXPECT_EQ(v, s.second) << s.first;
  }
  for (IDirect3DSurface9* s : {target, depth, targetAfter, depthAfter}) SafeRelease(s);
}

// The maps live in the default pool: the device cannot be reset while they
// exist; released with the main objects, the reset goes through and the
// pool is made again with them.
TEST_F(ShadowMapsTest, PoolIsReleasedForAResetAndMadeAgain) {
  VisibleLight(0, D3DXVECTOR3(0, 0, 0), 500, 0);
  Caster(D3DXVECTOR3(100, 0, 0));
  CreateShadowLights(Map());
  for (IDirect3DCubeTexture9* cube : ShadowMapPool.omni) ASSERT_NE(cube, nullptr);
  for (IDirect3DTexture9* spot : ShadowMapPool.spot) ASSERT_NE(spot, nullptr);
  ASSERT_NE(ShadowMapPool.omniDepth, nullptr);
  D3DPRESENT_PARAMETERS pp = null_.params;
  EXPECT_EQ(null_.device->Reset(&pp), D3DERR_INVALIDCALL);

  ReleaseMainObjects();
  for (IDirect3DCubeTexture9* cube : ShadowMapPool.omni) EXPECT_EQ(cube, nullptr);
  EXPECT_EQ(ShadowMapPool.omniDepth, nullptr);
  EXPECT_EQ(ShadowMapPool.spotDepth, nullptr);
  Render();
  EXPECT_TRUE(FrameLightShadows().empty());  // no maps, no shadows
  pp = null_.params;
  EXPECT_EQ(null_.device->Reset(&pp), D3D_OK);

  CreateShadowMaps(null_.device);
  Render();
  ASSERT_EQ(FrameLightShadows().size(), 1u);
  EXPECT_EQ(FrameLightShadows()[0].casterDraws, 1u);
}

// Persons cast with the pose they show: a shown, living person in the
// light's reach goes into the face on its side; the player, a dead person,
// one without a pose and one out of reach do not.
TEST_F(ShadowMapsTest, PersonsInReachCastInTheirPose) {
  ModelRecord& body = models_[1];
  body.Normals.assign(12, 0.0f);
  body.Bones.resize(1);
  body.Bones[0].rigidVertices = {0, 1, 2};
  struct Case {
    const char* name;
    float x;
    uint8_t player, dead, posed;
    uint32_t draws;
  };
  const Case cases[] = {
      {"in reach", 200, 0, 0, 1, 1},   {"the player", 200, 1, 0, 1, 0}, {"dead", 200, 0, 1, 1, 0},
      {"not posed", 200, 0, 0, 0, 0}, {"out of reach", 900, 0, 0, 1, 0},
  };
  const int32_t light = VisibleLight(0, D3DXVECTOR3(0, 0, 0), 500, 0, {1, 0, 0, 0, 0, 0});
  CreateShadowLights(Map());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PersonRecord person;
    person.modelIndex = kFirstModel + 1;
    person.sceneByte128 = person.sceneByte164 = person.inUse = 1;
    person.IsPlayer = c.player;
    person.dead = c.dead;
    PersonTable[kPersonTableSize - 1] = &person;
    {
      PersonModelInstance instance(kPersonTableSize - 1);
      ASSERT_EQ(instance.MaxBones, 1);
      D3DXMATRIX place;
      D3DXMatrixTranslation(&place, c.x, 0, 0);
      if (c.posed) ASSERT_TRUE(instance.PublishPose(&place._11, &place._11, 1));
      PersonModelInstanceList.push_back(&instance);
      Render();
      PersonModelInstanceList.pop_back();
    }
    PersonTable[kPersonTableSize - 1] = nullptr;
    ASSERT_NE(ShadowOfLight(light), nullptr);
    EXPECT_EQ(ShadowOfLight(light)->casterDraws, c.draws);
    const std::vector<const d3d9::DrawRecord*> draws = CasterDraws();
    ASSERT_EQ(draws.size(), size_t(c.draws));
    if (c.draws) {
      // Skinned into the world: the first vertex sits at the person's place.
      ASSERT_GE(draws[0]->vertices.size(), 12u);
      float first[3];
      std::memcpy(first, draws[0]->vertices.data(), sizeof first);
      EXPECT_FLOAT_EQ(first[0], c.x);
      EXPECT_EQ(draws[0]->stride, 32u);
    }
  }
}

// Static placed map models in the light's reach cast: their opaque and
// alpha-tested materials go into the face on their side; a disabled
// instance, one whose model casts no shadow, one out of reach and a
// jointed model do not.
TEST_F(ShadowMapsTest, PlacedMapModelsInReachCast) {
  for (int i = 0; i < kModelCount; ++i) {
    MapModelModelData* data = MakeMapModelData(kFirstModel + i);
    data->vertexCount = 3;
    data->polygonCount = 1;
    data->vertexStride = 12;
    ASSERT_EQ(null_.device->CreateVertexBuffer(36, 0, 0, D3DPOOL_MANAGED, &data->vertexBuffer, nullptr), D3D_OK);
    for (uint8_t alpha : {uint8_t(0), uint8_t(1), uint8_t(2)}) {  // opaque, alpha-tested, blended
      MapModelMaterialData mat;
      ASSERT_EQ(null_.device->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &mat.indexBuffer, nullptr),
                D3D_OK);
      mat.triangleCount = 1;
      mat.alphaKind = alpha;
      data->materials.push_back(mat);
    }
  }
  MakeMapModelData(kFirstModel + 2)->boneCount = 2;
  SetShadowTraits(kFirstModel + 3).CastsNoShadow = 1;
  const int32_t light = VisibleLight(0, D3DXVECTOR3(0, 0, 0), 500, 0, {1, 0, 0, 0, 0, 0});
  AddInstance(D3DXVECTOR3(200, 0, 0), 20, 0);                       // casts
  AddInstance(D3DXVECTOR3(560, 0, 0), 80, 0);                       // its box reaches into the sphere: casts
  AddInstance(D3DXVECTOR3(200, 0, 0), 20, 0).stored.enabled = 0;    // disabled
  AddInstance(D3DXVECTOR3(200, 0, 0), 20, 0, 3);                    // casts no shadow
  AddInstance(D3DXVECTOR3(900, 0, 0), 20, 0);                       // out of reach
  AddInstance(D3DXVECTOR3(200, 0, 0), 20, 0, 2);                    // jointed
  AddInstance(D3DXVECTOR3(-200, 0, 0), 20, 0);                      // on the face not in view
  CreateShadowLights(Map());
  Render();
  ASSERT_NE(ShadowOfLight(light), nullptr);
  EXPECT_EQ(ShadowOfLight(light)->casterDraws, 2u);
  int materialDraws = 0;
  for (const d3d9::DrawRecord& r : Record().draws)
    if (r.indexed && !r.userMemory) ++materialDraws;
  EXPECT_EQ(materialDraws, 4);  // two instances, two materials each
  for (MapModelModelData& data : MapModelModels) {
    SafeRelease(data.vertexBuffer);
    for (MapModelMaterialData& mat : data.materials) SafeRelease(mat.indexBuffer);
  }
  MapModelModels.clear();
}

// The forward frame's walk marks the dynamic lights in view whose squared
// radius plus the node's squared half diagonal reaches the node's centre.
TEST(MapWalkLightMarks, LightsInViewAndInReachTouchTheNode) {
  MapNode node;
  node.centre = D3DXVECTOR3(0, 0, 0);
  node.halfDiagonalSq = 300;  // with RadiusSq 100: reach up to a squared distance of 400
  struct Case {
    const char* name;
    float x;
    int32_t visible;
    int32_t touches;
  };
  const Case cases[] = {
      {"inside", 10, 1, 1},
      {"at the reach", 20, 1, 1},
      {"just beyond", 20.01f, 1, 0},
      {"out of view", 10, 0, 0},
  };
  const int32_t savedCount = DynamicLightCount;
  DynamicLightCount = int32_t(sizeof cases / sizeof cases[0]);
  for (int i = 0; i < DynamicLightCount; ++i) {
    DynamicLight& l = DynamicLights[i];
    l = DynamicLight();
    l.Position[0] = cases[i].x;
    l.RadiusSq = 100;
    l.Visible = cases[i].visible;
    l.TouchesNode = 7;
  }
  MarkDynamicLightsTouchingNode(node);
  for (int i = 0; i < DynamicLightCount; ++i) EXPECT_EQ(DynamicLights[i].TouchesNode, cases[i].touches) << cases[i].name;
  DynamicLightCount = savedCount;
}

}  // namespace
}  // namespace shadowtest
