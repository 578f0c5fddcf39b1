// The volumetric light models: which map model instances, level objects and
// lamp models of world lights are drawn, the technique each one gets, the
// additive pass states set for the draws and restored afterwards, and the
// fog end of the pass (the user's "fog_end" is never rewritten).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "NullTestDevice.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "persons/models/ModelTable.h"
#include "platform/d3dx/d3dx_effect.h"
#include "device/EffectSets.h"
#include "device/RenderDevice.h"
#include "scene/SceneSetup.h"
#include "scene/lights/VolumetricLights.h"
#include "scene/WorldDraw.h"
#include "world/WorldLights.h"
#include "world/LevelMapFile.h"
#include "world/MapModels.h"
#include "world/NakModel.h"

namespace {

// All three techniques compile the same two shaders, so the draws look alike and a test has to
// compare the current technique with the one it expects. The terms multiplied by 0.0 bring
// FogValues, cZExtract and noiseUVscroll into the pixel shader without changing its colour.
const char* kEffect = R"(
float4x4 WorldViewProj;
float4x4 WorldView;
float4 EyeVector;
float4 VFogColor;
float4 VFogValues;
float4 cZExtract;
float4 noiseUVscroll;
float4 FogValues;
float4 VS(float4 p : POSITION) : POSITION { return mul(p, WorldViewProj); }
float4 PS() : COLOR { return VFogColor * VFogValues.x + FogValues * 0.0 + cZExtract * 0.0 + noiseUVscroll * 0.0; }
technique VolLightBackFacesOnePass { pass P0 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
technique VolLightBackFacesNoNoiseOnePass { pass P0 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
technique VolLightNMap { pass P0 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
)";

// Model table slots of the test's models.
constexpr int kFirstSlot = 900;
// The entry of FixedTextures that SetUp fills with a blank 4x4 texture. The tests recognise it by
// pointer on sampler 2 of a recorded draw.
constexpr int kNoiseTexture = 15;

// Gives each test a null device that records its calls, one effect in both slots of MiscEffectSet,
// and empty lists of map models, objects and world lights. A test fills the lists with the Add
// helpers, calls Draw and reads the recorded draws or the effect's parameters. Two tests call
// TearDown and SetUp themselves between cases, so the pair has to stay repeatable within one test.
class VolumetricModels : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(null_.Open(NullTestDevice::Params(64, 64)), D3D_OK);
    device_ = null_.device;
    RenderDevice.device = device_;
    // Taken before the settings are overwritten below. The values fill Saved by position, so their
    // order has to follow its members.
    saved_ = {cv::fog_def, cv::fog, cv::fog_start, cv::fog_end, cv::zfar, cv::deffered, cv::bump, cv::hdr};
    cv::fog_def = cv::fog = 0;
    cv::deffered = 1;
    cv::bump = 0;
    cv::zfar = 10000.0f;
    const std::string source(kEffect);
    ID3DXEffect* fx = nullptr;
    ASSERT_EQ(D3DXCreateEffect(device_, source.data(), UINT(source.size()), nullptr, nullptr, 0, nullptr, &fx,
                               nullptr),
              D3D_OK);
    effect_ = fx;
    // Both slots share the single reference held in effect_, which is why TearDown clears both but
    // releases once.
    MiscEffectSet.effects[0] = fx;
    MiscEffectSet.effects[1] = fx;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &noise_, nullptr), D3D_OK);
    FixedTextures[kNoiseTexture] = noise_;
    FreeLevelMapContents(LevelMaps[0]);
    NakModels.rows.clear();
    WorldLightList().clear();
    // A fresh state for the pass, so that "begun", the scroll offset and the kept target do not
    // carry over from an earlier case.
    VolumetricPass = VolumetricPassState{};
  }
  // The lists are emptied first, so nothing still names a model slot when the records behind the
  // slots are deleted.
  void TearDown() override {
    WorldLightList().clear();
    NakModels.rows.clear();
    FreeLevelMapContents(LevelMaps[0]);
    // Covers slots 900 to 903. A test that needs a fifth model has to raise this limit, or its
    // record stays in the table for later tests.
    for (int slot = kFirstSlot; slot < kFirstSlot + 4; ++slot) {
      ModelRecord* m = ModelTable[slot];
      if (!m) continue;
      // AddModel created the vertex and index buffers, so they are released here, before the
      // record that holds the pointers is deleted.
      if (m->VertexBuffer) m->VertexBuffer->Release();
      m->VertexBuffer = nullptr;
      for (MaterialRow& row : m->MaterialRows)
        if (row.indexBuffer) row.indexBuffer->Release();
      m->MaterialRows.clear();
      delete m;
      ModelTable[slot] = nullptr;
    }
    // The table entry is cleared before the release, so it never points at a texture that is gone.
    FixedTextures[kNoiseTexture] = nullptr;
    if (noise_) noise_->Release();
    MiscEffectSet.effects[0] = MiscEffectSet.effects[1] = nullptr;
    if (effect_) effect_->Release();
    cv::fog_def = saved_.fogDef;
    cv::fog = saved_.fog;
    cv::fog_start = saved_.fogStart;
    cv::fog_end = saved_.fogEnd;
    cv::zfar = saved_.zfar;
    cv::deffered = saved_.deffered;
    cv::bump = saved_.bump;
    cv::hdr = saved_.hdr;
    RenderDevice.device = nullptr;
  }

  // A loaded one-triangle model in the slot with the volumetric kind.
  int32_t AddModel(int slot, uint8_t kind, uint8_t normalMapped = 0) {
    // The table slot owns the record until TearDown deletes it. Use each slot once between SetUp
    // and TearDown, because a second record would simply replace the pointer to the first.
    auto* m = new ModelRecord();
    m->Loaded = 1;
    m->VolumetricKind = kind;
    m->NormalMapped = normalMapped;
    m->VertexCount = 3;
    m->VertexStride = 32;
    // These values come back as shader parameters in TechniqueByKindAndNormalMap: density 200 as
    // 1/200, length 50 as 0.5, and the colour bytes 255 and 51 as 1.0 and 51 / 255 = 0.2.
    m->VolumetricDensity = 200.0f;
    m->VolumetricLength = 50.0f;
    m->VolumetricColour[0] = 255;
    m->VolumetricColour[1] = 51;
    m->VolumetricColour[2] = 0;
    EXPECT_EQ(device_->CreateVertexBuffer(3 * 32, 0, 0, D3DPOOL_MANAGED, &m->VertexBuffer, nullptr), D3D_OK);
    MaterialRow row;
    row.faceCount = 1;
    // Six bytes hold the three 16-bit indices of the one face.
    EXPECT_EQ(device_->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &row.indexBuffer, nullptr), D3D_OK);
    m->MaterialRows.push_back(row);
    ModelTable[slot] = m;
    return slot;
  }

  // Sets the fields an instance needs to be drawn, so a test can clear a single one and know that
  // it alone made the difference. The model's kind still decides whether it counts as volumetric.
  static MapModelInstance& AddInstance(int32_t model) {
    LevelMaps[0].mapModels.emplace_back();
    MapModelInstance& m = LevelMaps[0].mapModels.back();
    m.stored.modelIndex = model;
    m.stored.enabled = 1;
    m.visible = 1;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    std::memcpy(m.stored.world, &identity, sizeof m.stored.world);
    return m;
  }

  // Like AddInstance, a row that passes the checks on its state. Its position in NakModels.rows is
  // the number a lamp names as its owner: the first object added is 0, the second 1.
  static NakModel& AddObject(int32_t model) {
    NakModels.rows.emplace_back();
    NakModel& o = NakModels.rows.back();
    o.model = model;
    o.active = o.visible = o.modelReady = 1;
    o.visibleNow = 1;
    o.scale[0] = o.scale[1] = o.scale[2] = 1.0f;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    std::memcpy(o.worldMatrix, &identity, sizeof o.worldMatrix);
    return o;
  }

  // The owner is an index into NakModels.rows, so the object has to be added as well for the lamp
  // to be drawn. The list holds pointers, so the returned reference stays good when more lights
  // are added.
  static WorldLight& AddLamp(int32_t model, int32_t owner) {
    auto l = std::make_unique<WorldLight>(ZeroWorldLight());
    l->Enabled = 1;
    l->EffectKind = -1;
    l->VisibleThisFrame = 1;
    l->HasLightModel = 1;
    l->LightModel = model;
    l->OwnerObject = owner;
    l->LightModelScale[0] = l->LightModelScale[1] = l->LightModelScale[2] = 1.0f;
    WorldLightList().push_back(std::move(l));
    return *WorldLightList().back();
  }

  // Clears the record first, so the draws returned belong to this one call. The record is left as
  // it is afterwards, and a test may go on to read the state changes from it.
  std::vector<d3d9::DrawRecord> Draw() {
    d3d9::ClearDeviceRecord(device_);
    DrawVolumetricLightModels(LevelMaps[0]);
    return d3d9::DeviceRecord(device_).draws;
  }

  DWORD State(D3DRENDERSTATETYPE type) {
    DWORD v = 0;
    device_->GetRenderState(type, &v);
    return v;
  }

  NullTestDevice null_;
  IDirect3DDevice9* device_ = nullptr;
  ID3DXEffect* effect_ = nullptr;
  IDirect3DTexture9* noise_ = nullptr;
  // SetUp fills this by position: a member added or moved here needs the same change in the list
  // there.
  struct Saved {
    uint8_t fogDef, fog;
    float fogStart, fogEnd, zfar;
    uint8_t deffered;
    int32_t bump;
    uint8_t hdr;
  } saved_{};
};

// Each case starts from a member that would be drawn and changes at most one thing, so a count of
// 0 is down to that field or to the plain kind 0.
TEST_F(VolumetricModels, ChoosesModelsByStateAndKind) {
  struct Case {
    const char* name;
    int member;  // 0 map model instance, 1 level object, 2 lamp of a world light
    uint8_t kind;
    // Receives null for the members the case did not create, so a change may only touch the member
    // its case is about. A null function leaves the member as the Add helper made it.
    void (*change)(MapModelInstance*, NakModel*, WorldLight*);
    size_t draws;
  };
  const Case cases[] = {
      {"instance", 0, 2, nullptr, 1},
      {"instance of a plain model", 0, 0, nullptr, 0},
      {"instance excluded", 0, 2, [](MapModelInstance* m, NakModel*, WorldLight*) { m->stored.noModel = 1; }, 0},
      {"instance not visible", 0, 2, [](MapModelInstance* m, NakModel*, WorldLight*) { m->visible = 0; }, 0},
      {"instance disabled", 0, 2, [](MapModelInstance* m, NakModel*, WorldLight*) { m->stored.enabled = 0; }, 0},
      {"object", 1, 1, nullptr, 1},
      {"object always drawn", 1, 1, [](MapModelInstance*, NakModel* o, WorldLight*) { o->visibleNow = 10; }, 1},
      {"object of a plain model", 1, 0, nullptr, 0},
      {"object culled", 1, 1, [](MapModelInstance*, NakModel* o, WorldLight*) { o->visibleNow = 0; }, 0},
      {"object inactive", 1, 1, [](MapModelInstance*, NakModel* o, WorldLight*) { o->active = 0; }, 0},
      {"object hidden", 1, 1, [](MapModelInstance*, NakModel* o, WorldLight*) { o->visible = 0; }, 0},
      {"object not ready", 1, 1, [](MapModelInstance*, NakModel* o, WorldLight*) { o->modelReady = 0; }, 0},
      {"object removed", 1, 1, [](MapModelInstance*, NakModel* o, WorldLight*) { o->removed = 1; }, 0},
      {"lamp", 2, 3, nullptr, 1},
      {"lamp of a plain model", 2, 0, nullptr, 0},
      {"lamp of a light out of view", 2, 3, [](MapModelInstance*, NakModel*, WorldLight* l) { l->VisibleThisFrame = 0; }, 0},
      {"lamp of a removed light", 2, 3, [](MapModelInstance*, NakModel*, WorldLight* l) { l->Removed = 1; }, 0},
      {"lamp of effect kind 8", 2, 3, [](MapModelInstance*, NakModel*, WorldLight* l) { l->EffectKind = 8; }, 0},
      {"lamp of a disabled light", 2, 3, [](MapModelInstance*, NakModel*, WorldLight* l) { l->Enabled = 0; }, 0},
      {"light without a lamp", 2, 3, [](MapModelInstance*, NakModel*, WorldLight* l) { l->HasLightModel = 0; }, 0},
      {"lamp model -1", 2, 3, [](MapModelInstance*, NakModel*, WorldLight* l) { l->LightModel = -1; }, 0},
      {"lamp without its object", 2, 3, [](MapModelInstance*, NakModel*, WorldLight* l) { l->OwnerObject = 5; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t model = AddModel(kFirstSlot, c.kind);
    MapModelInstance* instance = nullptr;
    NakModel* object = nullptr;
    WorldLight* light = nullptr;
    if (c.member == 0) instance = &AddInstance(model);
    // A lamp case needs an object too, since AddLamp below names row 0 as the owner. In an object
    // case the same row carries the model under test.
    if (c.member >= 1) {
      // The lamp's owner object carries a plain model so that only the lamp counts.
      object = &AddObject(c.member == 1 ? model : AddModel(kFirstSlot + 1, 0));
    }
    if (c.member == 2) light = &AddLamp(model, 0);
    if (c.change) c.change(instance, object, light);
    EXPECT_EQ(Draw().size(), c.draws);
    // Holds for the cases with no draw as well: the pass is never left open.
    EXPECT_EQ(VolumetricPass.begun, 0);
    // Empties the lists and slots for the next case; without this the members of earlier cases
    // would be counted too. The last SetUp is matched by the TearDown that the test framework runs
    // itself.
    TearDown();
    SetUp();
  }
}

// All three kinds of member in one frame, in order: map models, level
// objects, lamps; the pass is set up once.
TEST_F(VolumetricModels, DrawsEachMemberInOrderAdditively) {
  // Three draws come from four members: the instance with a, the object with b and the lamp with
  // b. The object with c has kind 0 and only serves as the lamp's owner.
  const int32_t a = AddModel(kFirstSlot, 1), b = AddModel(kFirstSlot + 1, 2), c = AddModel(kFirstSlot + 2, 0);
  AddInstance(a);
  AddObject(b);
  AddObject(c).lightOffset[1] = 10.0f;
  // With an identity view, WorldView equals the world matrix, so the lamp's height can be read
  // from _42 directly.
  D3DXMatrixIdentity(&FrameViewMatrix);
  // Owner 1 is the second object, the one whose lamp offset is 10 on y.
  AddLamp(b, 1);
  IDirect3DSurface9* target = nullptr;
  // GetRenderTarget adds a reference to the surface it hands out, so this one and the one fetched
  // after the draw are both released at the end.
  device_->GetRenderTarget(0, &target);
  const std::vector<d3d9::DrawRecord> draws = Draw();
  ASSERT_EQ(draws.size(), 3u);
  for (const d3d9::DrawRecord& r : draws) {
    EXPECT_TRUE(r.indexed);
    // ONE plus ONE adds each model's light to the frame, and with depth writes off one volume
    // cannot hide the next.
    EXPECT_EQ(r.renderStates[D3DRS_ALPHABLENDENABLE], DWORD(TRUE));
    EXPECT_EQ(r.renderStates[D3DRS_SRCBLEND], DWORD(D3DBLEND_ONE));
    EXPECT_EQ(r.renderStates[D3DRS_DESTBLEND], DWORD(D3DBLEND_ONE));
    EXPECT_EQ(r.renderStates[D3DRS_ZWRITEENABLE], DWORD(FALSE));
    EXPECT_EQ(r.renderStates[D3DRS_ZFUNC], DWORD(D3DCMP_LESSEQUAL));
    EXPECT_EQ(r.renderStates[D3DRS_CULLMODE], DWORD(D3DCULL_NONE));
    EXPECT_EQ(r.renderStates[D3DRS_COLORWRITEENABLE], 0xFu);
    EXPECT_EQ(r.samplerStates[1][D3DSAMP_MAGFILTER], DWORD(D3DTEXF_POINT));
    EXPECT_EQ(r.textures[2], noise_);
  }
  // The lamp, drawn last, sits at its object's lamp vector.
  D3DXMATRIX worldView;
  // The effect keeps the last value set, so this is the matrix of the final draw.
  ASSERT_EQ(effect_->GetMatrix("WorldView", &worldView), D3D_OK);
  EXPECT_FLOAT_EQ(worldView._42, 10.0f);
  // Afterwards: blending off, the kept target bound again, sampler 1 linear.
  EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
  IDirect3DSurface9* after = nullptr;
  device_->GetRenderTarget(0, &after);
  EXPECT_EQ(after, target);
  DWORD filter = 0;
  device_->GetSamplerState(1, D3DSAMP_MAGFILTER, &filter);
  EXPECT_EQ(filter, DWORD(D3DTEXF_LINEAR));
  EXPECT_EQ(VolumetricPass.keptTarget, nullptr);
  if (after) after->Release();
  if (target) target->Release();
}

// With nothing volumetric to draw, the pass must not even set a state to the value it already has:
// the recorded lists are empty. The noise scroll stands still as well.
TEST_F(VolumetricModels, FrameWithoutVolumetricModelsChangesNoState) {
  AddInstance(AddModel(kFirstSlot, 0));
  AddObject(kFirstSlot);
  const float scroll = VolumetricPass.scrollOffset[0];
  EXPECT_TRUE(Draw().empty());
  const d3d9::CallRecord& record = d3d9::DeviceRecord(device_);
  EXPECT_TRUE(record.renderStates.empty());
  EXPECT_TRUE(record.samplerStates.empty());
  EXPECT_EQ(VolumetricPass.scrollOffset[0], scroll);
}

// Kind 1 selects the technique without noise, while 2 and 7 select the one with it. A
// normal-mapped model gets VolLightNMap only while "bump" is on and otherwise falls back to the
// choice by kind.
TEST_F(VolumetricModels, TechniqueByKindAndNormalMap) {
  struct Case {
    const char* name;
    uint8_t kind, normalMapped;
    int32_t bump;
    const char* technique;
    // Whether the noise texture is bound to sampler 2. That is so for the technique without noise
    // too; only the normal-mapped one has something else there.
    bool noise;
  };
  const Case cases[] = {
      {"kind 1", 1, 0, 1, "VolLightBackFacesNoNoiseOnePass", true},
      {"kind 2", 2, 0, 1, "VolLightBackFacesOnePass", true},
      {"kind 7", 7, 0, 0, "VolLightBackFacesOnePass", true},
      {"normal-mapped with bump", 1, 1, 1, "VolLightNMap", false},
      {"normal-mapped without bump, kind 1", 1, 1, 0, "VolLightBackFacesNoNoiseOnePass", true},
      {"normal-mapped without bump, kind 2", 2, 1, 0, "VolLightBackFacesOnePass", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for every case, because SetUp puts "bump" back to 0.
    cv::bump = c.bump;
    AddInstance(AddModel(kFirstSlot, c.kind, c.normalMapped));
    const std::vector<d3d9::DrawRecord> draws = Draw();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(effect_->GetCurrentTechnique(), effect_->GetTechniqueByName(c.technique));
    EXPECT_EQ(draws[0].textures[2] == noise_, c.noise);
    D3DXVECTOR4 colour, values;
    effect_->GetVector("VFogColor", &colour);
    effect_->GetVector("VFogValues", &values);
    EXPECT_FLOAT_EQ(colour.x, 1.0f);
    EXPECT_FLOAT_EQ(colour.y, 0.2f);
    EXPECT_FLOAT_EQ(values.x, 1.0f / 200.0f);
    EXPECT_FLOAT_EQ(values.y, 0.5f);
    TearDown();
    SetUp();
  }
}

// A "fog_end" beyond "zfar" is used as "zfar" by the pass, and the user's
// setting stays as it was.
TEST_F(VolumetricModels, FogEndBeyondZfarIsLoweredForThePassOnly) {
  // SetUp made "zfar" 10000, so the end used is 10000 instead of 50000. The second fog value is
  // then 1 / (10000 - 2000) = 1/8000.
  cv::fog_def = 1;
  cv::fog_start = 2000.0f;
  cv::fog_end = 50000.0f;
  AddInstance(AddModel(kFirstSlot, 2));
  ASSERT_EQ(Draw().size(), 1u);
  EXPECT_EQ(cv::fog_end, 50000.0f);
  D3DXVECTOR4 fog;
  ASSERT_EQ(effect_->GetVector("FogValues", &fog), D3D_OK);
  EXPECT_FLOAT_EQ(fog.x, 10000.0f);
  EXPECT_FLOAT_EQ(fog.y, 1.0f / 8000.0f);
  EXPECT_FLOAT_EQ(fog.z, 10000.0f);

  // A negative end also gives "zfar", while an end below or equal to it is kept.
  EXPECT_FLOAT_EQ(VolumetricFogEnd(-1.0f, 10000.0f), 10000.0f);
  EXPECT_FLOAT_EQ(VolumetricFogEnd(4000.0f, 10000.0f), 4000.0f);
  EXPECT_FLOAT_EQ(VolumetricFogEnd(10000.0f, 10000.0f), 10000.0f);
}

}  // namespace
