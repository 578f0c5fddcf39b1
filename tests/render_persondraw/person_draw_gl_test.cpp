// Person drawing on the gl backend with the demo's scene effect: the same
// published pose skinned by the vertex shaders ("hwskin" on) and by the
// processor gives the same pixels; which persons are drawn; the draw state a
// person gives its shared model (fade, normal mapping by distance); parts
// that share the person's bones; wireframe only for the person pass; the
// demo's guard set walking by its trigger's person animation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../tools/DemoAnims.h"
#include "../../tools/DemoModels.h"
#include "../../tools/MeshWriter.h"
#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/BehaviorAb.h"
#include "entity/behaviours/StayBehavior.h"
#include "entity/Entity.h"
#include "core/StepTime.h"
#include "entity/control/EntityList.h"
#include "entity/control/GameMgr.h"
#include "GlGameFolder.h"
#include "ModelDrawScene.h"
#include "TestFiles.h"
#include "TextureFiles.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"

#include "persons/animation/AnimationMapping.h"
#include "scene/persons/PersonsFrame.h"
#include "persons/models/ModelDraw.h"
#include "persons/models/ModelFile.h"
#include "persons/models/ModelTable.h"
#include "scene/persons/PersonDraw.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonControl.h"
#include "persons/PersonTable.h"
#include "effects/EffectPasses.h"
#include "device/EffectSets.h"
#include "device/FrameClock.h"
#include "device/RenderDevice.h"
#include "scene/MaterialPasses.h"
#include "scene/ModelMesh.h"
#include "device/TextureTables.h"
#include "device/ViewFrustum.h"
#include "device/CameraState.h"

namespace {

namespace mw = meshwriter;

constexpr uint32_t kClear = 0xFF000000u;
constexpr uint32_t kSkinColour = 0xFFC08040u;
constexpr int kSize = 96;        // back buffer, pixels
constexpr float kView = 240.0f;  // orthographic view width and height, units

// A bendable bar: a strip from x = -80 to +80, 24 high, facing the camera
// from both sides; every vertex hangs on bones "Upper" and "Lower" with a
// weight that runs from all-upper at the left end to all-lower at the right,
// so the vertex shaders blend two bones everywhere.
mw::Mesh BendBar(const char* texture) {
  mw::Mesh m;
  constexpr int kSegments = 8;
  for (int i = 0; i <= kSegments; ++i) {
    const float x = -80.0f + 160.0f * float(i) / kSegments;
    for (float y : {-12.0f, 12.0f}) {
      m.positions.push_back({x, y, 0});
      m.normals.push_back({0, 0, -1});
      m.uvs.push_back({float(i) / kSegments, y < 0 ? 1.0f : 0.0f});
    }
  }
  for (int i = 0; i < kSegments; ++i) {
    const uint16_t a = uint16_t(2 * i), b = uint16_t(a + 1), c = uint16_t(a + 2), d = uint16_t(a + 3);
    for (uint16_t v : {a, b, c, c, b, d, a, c, b, c, d, b}) m.triangles.push_back(v);
  }
  mw::Bone root("Bip01", "Scene Root");
  mw::Bone upper("Upper", "Bip01");
  mw::Bone lower("Lower", "Upper");
  m.bones = {root, upper, lower};
  for (uint16_t v = 0; v < m.positions.size(); ++v) {
    const float w = (m.positions[v].x + 80.0f) / 160.0f;
    mw::Weighted wv;
    wv.vertex = v;
    wv.bones = {1, 2};
    wv.weights = {1.0f - w, w};
    m.weighted.push_back(wv);
  }
  m.materials.push_back({texture, m.triangles});
  return m;
}

// A pose that moves "Upper" up by 20 and turns "Lower" by 35 degrees about z
// around the bar's middle, shifted right by 10: blended vertices land
// between the two bones, which is where GPU and processor skinning could
// part ways.
void BentPose(float bones[48], float skins[48]) {
  D3DXMATRIX m[3];
  D3DXMatrixIdentity(&m[0]);
  D3DXMatrixTranslation(&m[1], 0, 20, 0);
  D3DXMATRIX turn, shift;
  D3DXMatrixRotationZ(&turn, 35.0f * 3.14159265f / 180.0f);
  D3DXMatrixTranslation(&shift, 10, -5, 0);
  D3DXMatrixMultiply(&m[2], &turn, &shift);
  for (int b = 0; b < 3; ++b)
    for (int k = 0; k < 16; ++k) bones[b * 16 + k] = skins[b * 16 + k] = (&m[b]._11)[k];
}

class GlPersonDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!game.Open(kSize, kSize)) GTEST_SKIP() << GlTestDevice::kNoGL;
    ASSERT_NE(gl.device, nullptr);
    scene.Start();
    savedDraw_ = cv::drawpersons;
    savedWire_ = cv::wire;
    savedClock_ = SceneClock.load();
    cv::drawpersons = 1;
    game.MakeFolders({"textures", "models"});
    ASSERT_TRUE(game.CopyDemoSceneEffect());
    testfiles::WriteFile("textures/skin.dds", texfiles::SolidArgbDds(8, 8, kSkinColour));
    testfiles::WriteFile("models/bar.msh", Bytes(BendBar("textures/skin.dds")));
    // The camera looks along +z at the origin; kView units fill the screen.
    FrameViewFrustum.SetFromMatrix(ModelDrawScene::LookAlongZ(gl.device, kView));
    CameraState.eye[0] = CameraState.eye[1] = 0.0f;
    CameraState.eye[2] = -500.0f;
  }
  void TearDown() override {
    if (PassCache.slot != -1) EndEffectPass(PassCache.slot);
    ReleaseModelInstances();
    ReleasePersonTable();
    if (gl.device) {
      cv::drawpersons = savedDraw_;
      cv::wire = savedWire_;
      SceneClock = savedClock_;
      PersonFadeTexture = -1;
    }
    scene.End();
    game.Close();
  }

  static std::string Bytes(const mw::Mesh& m) { return ModelDrawScene::Bytes(m); }

  // The shader path with or without vertex-shader skinning; the models load
  // afterwards (their skinning buffers are made with the shader path on).
  void UseShaderPath(bool gpuSkinning) {
    NewRendererSwitch = 1;
    cv::hwskin = gpuSkinning ? 1 : 0;
    LoadSceneEffects();
    ASSERT_NE(SceneEffectSet.effects[0], nullptr) << "the demo scene effect did not load";
  }

  // A person in slot `slot` using `model`, active and seen, with the bent
  // pose published; its instance is in the instance list.
  PersonModelInstance* AddPerson(int slot, int model) {
    PersonRecord* p = AllocatePersonSlot(slot);
    p->sceneByte128 = p->sceneByte164 = p->inUse = 1;
    for (int32_t& b : p->BoneAttachedModels) b = -1;  // nothing hung on the bones
    p->modelIndex = model;
    p->LodCount = 1;
    p->LodModels[0] = model;
    const float box[6] = {-100, -60, -20, 100, 60, 20};
    std::copy(box, box + 6, p->VisibilityBox);
    auto* instance = new PersonModelInstance(slot);
    PersonModelInstanceList.push_back(instance);
    float bones[48], skins[48];
    BentPose(bones, skins);
    EXPECT_TRUE(instance->PublishPose(bones, skins, 3));
    return instance;
  }

  // The shader path with processor skinning and one person of the bar
  // model; the model's index, -1 when it does not load.
  int BarPerson() {
    UseShaderPath(false);
    const int bar = GetOrLoadModel("models/bar.msh", 0);
    if (bar >= 0) AddPerson(0, bar);
    return bar;
  }

  // The demo persons' models, descriptions and clips, and the folder of
  // their textures (each test writes the cloth it looks for).
  void WriteDemoPersonFiles() {
    using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;
    for (const Files& files : {demomodels::Files(), demoanims::Files()})
      for (const auto& file : files) {
        (void)std::system(("mkdir -p '" + file.first.substr(0, file.first.rfind('/')) + "'").c_str());
        ASSERT_TRUE(testfiles::WriteFile(file.first, std::string(file.second.begin(), file.second.end())));
      }
    game.MakeFolders({"textures/demo"});
  }

  // The camera on +x, 90 up, looks back along -x at the point (0, 90, z),
  // with an orthographic view `wide` units across.
  void LookFromTheSide(float z, float wide) {
    D3DXMATRIX view, projection, vp;
    const D3DXVECTOR3 eye(600, 90, z), at(0, 90, z), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixOrthoLH(&projection, wide, wide, 1.0f, 2000.0f);
    gl.device->SetTransform(D3DTS_VIEW, &view);
    gl.device->SetTransform(D3DTS_PROJECTION, &projection);
    D3DXMatrixMultiply(&vp, &view, &projection);
    FrameViewFrustum.SetFromMatrix(vp);
    for (int k = 0; k < 3; ++k) CameraState.eye[k] = eye[k];
  }

  // One frame of the renderers' person pass.
  void PersonFrame() {
    gl.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    gl.device->BeginScene();
    gl.device->SetRenderState(D3DRS_ZENABLE, TRUE);
    UpdatePersonsIfEnabled(0);
    gl.device->EndScene();
  }

  std::vector<uint32_t> Pixels() const {
    std::vector<uint32_t> out;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) out.push_back(gl.Pixel(x, y));
    return out;
  }
  static int CountNot(const std::vector<uint32_t>& px, uint32_t colour) {
    int n = 0;
    for (uint32_t c : px) n += (c & 0xFFFFFF) != (colour & 0xFFFFFF);
    return n;
  }
  static int MaxChannelDifference(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8) worst = std::max(worst, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
    return worst;
  }

  GlGameFolder game;
  FrameTestDevice& gl = game.gl;
  ModelDrawScene scene;
  uint8_t savedWire_ = 0;
  int32_t savedDraw_ = 0;
  double savedClock_ = 0;
};

TEST_F(GlPersonDraw, GpuAndProcessorSkinningOfOnePoseGiveTheSamePixels) {
  std::vector<uint32_t> frames[2];
  for (int gpu = 0; gpu < 2; ++gpu) {
    SCOPED_TRACE(gpu ? "vertex-shader skinning" : "processor skinning");
    UseShaderPath(gpu == 1);
    const int bar = GetOrLoadModel("models/bar.msh", 0);
    ASSERT_GE(bar, 0);
    if (gpu) ASSERT_NE(GetModel(bar)->SkinningBuffer, nullptr) << "no shader-skinning buffer";
    AddPerson(0, bar);
    PersonFrame();
    EXPECT_EQ(PersonsDrawnCount, 1u);
    EXPECT_EQ(ModelPassStateOf(bar).VsSkinning, gpu) << "the skinning path taken";
    frames[gpu] = Pixels();
    ReleaseModelInstances();
    ReleasePersonTable();
    ClearSceneModels();
    ResetModelPassStates();
    ReleaseSoftwareSkinBuffer();
    ClearEffectSet(SceneEffectSet);
  }
  // Both paths apply the pose: the upper end (all "Upper") is raised by 20,
  // off the middle line where the bind pose would put it.
  const auto at = [](const std::vector<uint32_t>& px, float x, float y) {
    return px[size_t(int(kSize / 2 - y * kSize / kView)) * kSize + size_t(int(kSize / 2 + x * kSize / kView))];
  };
  for (const auto& frame : frames) {
    EXPECT_NE(at(frame, -70.0f, 20.0f) & 0xFFFFFF, kClear & 0xFFFFFF);
    EXPECT_EQ(at(frame, -70.0f, -2.0f) & 0xFFFFFF, kClear & 0xFFFFFF);
  }
  const int covered = CountNot(frames[0], kClear);
  // The bent bar covers a good part of the screen, and the bend shows:
  // the upper end is raised, the lower end turned below the middle line.
  ASSERT_GT(covered, kSize * kSize / 20);
  int differing = 0;
  for (size_t i = 0; i < frames[0].size(); ++i)
    if (MaxChannelDifference(frames[0][i], frames[1][i]) > 6) ++differing;
  // Rasterisation may split an edge pixel differently; the surface agrees.
  EXPECT_LE(differing, covered / 50) << differing << " of " << covered << " pixels differ";
}

// The player's hero is drawn too (the game camera looks at it from outside),
// in the pose it stands in.
TEST_F(GlPersonDraw, OnlyActiveVisiblePosedPersonsAreDrawn) {
  const int bar = BarPerson();
  ASSERT_GE(bar, 0);
  PersonModelInstance* instance = PersonModelInstanceList[0];
  PersonRecord* p = instance->Person;
  PersonFrame();
  ASSERT_EQ(PersonsDrawnCount, 1u);
  ASSERT_GT(CountNot(Pixels(), kClear), 0);
  p->IsPlayer = 1;
  PersonFrame();
  EXPECT_EQ(PersonsDrawnCount, 1u) << "the player's hero";
  EXPECT_GT(CountNot(Pixels(), kClear), 0);
  p->IsPlayer = 0;
  struct Case {
    const char* what;
    uint8_t* flag;
    uint8_t value;
  } cases[] = {
      {"no pose this frame", &instance->PoseReady, 0},
      {"left out of the level", &p->dead, 1},    {"not drawn", &p->sceneByte164, 0},
      {"not enabled", &p->sceneByte128, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint8_t old = *c.flag;
    *c.flag = c.value;
    PersonFrame();
    EXPECT_EQ(PersonsDrawnCount, 0u);
    EXPECT_EQ(CountNot(Pixels(), kClear), 0);
    *c.flag = old;
  }
  // Out of view.
  for (int k = 0; k < 3; ++k) {
    p->VisibilityBox[k] += 5000.0f;
    p->VisibilityBox[k + 3] += 5000.0f;
  }
  PersonFrame();
  EXPECT_EQ(PersonsDrawnCount, 0u);
}

TEST_F(GlPersonDraw, DrawStateOfFadeAndNormalMappingByDistance) {
  const int bar = BarPerson();
  ASSERT_GE(bar, 0);
  PersonModelInstance* instance = PersonModelInstanceList[0];
  PersonRecord* p = instance->Person;
  ModelPassState& s = ModelPassStateOf(bar);
  ModelRecord* m = GetModel(bar);
  p->ModelOptions[1] = 1;  // the person's model asks for normal mapping
  struct Case {
    const char* what;
    uint8_t fadeState;
    int32_t fadeTexture;
    float distance;
    int expectLevel;  // -1: untouched
    uint8_t expectNormalMapped, expectNoSpecular;
  } cases[] = {
      {"near, no fade", 0, 3, 500.0f, -1, 1, 0},
      {"at the bump distance", 0, 3, 1500.0f, -1, 0, 1},
      {"fading halfway", 1, 3, 500.0f, 127, 0, 1},
      {"faded in", 2, 3, 500.0f, 255, 0, 1},
      {"fade without an overlay texture", 1, -1, 500.0f, -1, 0, 1},
  };
  SceneClock = 100.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p->FadeState = c.fadeState;
    p->FadeStart = 99.0f;
    p->FadeDuration = 2.0f;
    PersonFadeTexture = c.fadeTexture;
    s.SelfIllumLevel = 7;
    s.SelfIllumOn = 0;
    instance->CameraDistance = c.distance;
    instance->Visible = 1;
    gl.device->BeginScene();
    DrawPersonInstance(*instance);
    gl.device->EndScene();
    EXPECT_EQ(int(s.SelfIllumLevel), c.expectLevel == -1 ? 7 : c.expectLevel);
    EXPECT_EQ(s.SelfIllumOn, 0) << "restored after the person";
    EXPECT_EQ(m->NormalMapped, c.expectNormalMapped);
    EXPECT_EQ(s.NoSpecular, c.expectNoSpecular);
    EXPECT_EQ(s.UseGivenPose, 0);
  }
}

TEST_F(GlPersonDraw, PartsShareThePersonsBonesAndSkipTheirOwnModel) {
  mw::Mesh other = BendBar("textures/skin.dds");
  for (mw::Vec3& v : other.positions) v.y += 40.0f;  // a second part above the first
  testfiles::WriteFile("models/part.msh", Bytes(other));
  mw::Mesh fewer = mw::RigidBox(10.0f, 0.0f, "textures/skin.dds");
  testfiles::WriteFile("models/box.msh", Bytes(fewer));
  const int bar = BarPerson();
  const int part = GetOrLoadModel("models/part.msh", 0);
  const int box = GetOrLoadModel("models/box.msh", 0);
  ASSERT_GE(bar, 0);
  ASSERT_GE(part, 0);
  ASSERT_GE(box, 0);
  PersonModelInstance* instance = PersonModelInstanceList[0];
  instance->HasParts = 1;
  instance->PartModels[0] = bar;   // the composed mesh: the person's model
  instance->PartModels[1] = bar;   // names the model itself: skipped
  instance->PartModels[2] = box;   // another bone count: skipped
  const uint32_t faces = GetModel(bar)->FaceCount;
  uint32_t before = ModelDrawnTriangleCount;
  PersonFrame();
  EXPECT_EQ(ModelDrawnTriangleCount - before, faces);
  const int alone = CountNot(Pixels(), kClear);
  instance->PartModels[3] = part;
  before = ModelDrawnTriangleCount;
  PersonFrame();
  EXPECT_EQ(ModelDrawnTriangleCount - before, faces + GetModel(part)->FaceCount);
  EXPECT_GT(CountNot(Pixels(), kClear), alone + kSize) << "the part shows at the pose";
}

TEST_F(GlPersonDraw, WireframeOnlyDuringThePersonPass) {
  ASSERT_GE(BarPerson(), 0);
  PersonFrame();
  const int solid = CountNot(Pixels(), kClear);
  cv::wire = 1;
  PersonFrame();
  const int wire = CountNot(Pixels(), kClear);
  EXPECT_GT(wire, 0);
  EXPECT_LT(wire, solid);
  DWORD fill = 0;
  gl.device->GetRenderState(D3DRS_FILLMODE, &fill);
  EXPECT_EQ(fill, DWORD(D3DFILL_SOLID));
}

// The demo's guard with its clips: idle by itself; the start trigger's
// person animation (number 1, what the demo level's trigger asks) sets it
// walking. Seen from the side, two frames a second apart differ where the
// guard stands and walks and nowhere else.
TEST_F(GlPersonDraw, DemoGuardWalkChangesOnlyWhereItStands) {
  UseShaderPath(true);
  WriteDemoPersonFiles();
  if (HasFatalFailure()) return;
  testfiles::WriteFile("textures/demo/guard.dds", texfiles::SolidArgbDds(8, 8, kSkinColour));
  CreatePersonRecord(0);
  const float origin[3] = {0, 0, 0};
  ASSERT_EQ(CreatePerson(demomodels::kGuardModel, origin, 0.0f, false, 0, false, false, 0, -1), 0);
  PersonRecord* guard = PersonTable[0];
  guard->sceneByte128 = guard->sceneByte164 = 1;
  ASSERT_NE(guard->ModelInstance, nullptr);
  const uint8_t savedAi = cv::ai;
  cv::ai = 1;
  // The guard as the game's entity: the trigger's animation reaches it there.
  guard->group = kEntityPersonGroup;
  EntityList entities(1);
  entities.Attach(PersonTable);
  // The demo guard patrols; here it stands.
  if (auto* behaviors = entities.GetByID(0) ? entities.GetByID(0)->Ability<CBehaviorAb>(kBehaviorSlot) : nullptr) {
    behaviors->SetBehavior(new CStayBehavior());
    behaviors->SetAsDefault();
  }
  ::game()->m_pEM = &entities;
  struct Unhook {
    ~Unhook() { ::game()->m_pEM = nullptr; }
  } unhook;
  GetStepTime()->step = 1.0f / 30.0f;
  const auto steps = [&entities](int n) {
    for (int i = 0; i < n; ++i) {
      // The behaviour ability too: the default Stay behaviour plays the idle.
      entities.UpdateAbilities(kAnimationMask | (1u << kBehaviorSlot));
      for (unsigned k = 0; k < entities.GetActiveCount(); ++k) entities.GetActive(k)->PostStepAbilities();
    }
  };
  // From the side: the camera on +x looks back along -x at the guard.
  constexpr float kWide = 800.0f;
  LookFromTheSide(75.0f, kWide);
  CameraState.eye[2] = 25.0f;
  // The demo's crate stands beside the guard: part of "elsewhere".
  const int crate = GetOrLoadModel("models/props/crate.msh", 0);
  ASSERT_GE(crate, 0);
  const auto frame = [&] {
    gl.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    gl.device->BeginScene();
    gl.device->SetRenderState(D3DRS_ZENABLE, TRUE);
    ModelRecord* m = GetModel(crate);
    m->Position[0] = 0.0f;
    m->Position[1] = 0.0f;
    m->Position[2] = -170.0f;
    DrawModel(crate, 0, 0, 0);
    UpdatePersonsIfEnabled(0);
    if (PassCache.slot != -1) EndEffectPass(PassCache.slot);
    gl.device->EndScene();
  };
  // Where the guard stands: around its position, 100 units to either side
  // and from below its feet to above its head.
  const auto stands = [&](int x, int y) {
    const float side = (float(x) / kSize - 0.5f) * kWide, up = (0.5f - float(y) / kSize) * kWide + 90.0f;
    // The camera looks along -x: the screen's right is world +z.
    const float z = 25.0f + side;
    return std::fabs(z - guard->position[2]) < 100.0f && up > -20.0f && up < 220.0f;
  };

  steps(20);
  frame();  // loads what the draws need
  ASSERT_NE(GetPersonAnimationAbility(0), nullptr);
  ASSERT_NE(GetPersonAnimationAbility(0)->CurrentEntry(), nullptr);
  EXPECT_EQ(GetPersonAnimationAbility(0)->CurrentEntry()->name, "idle") << "its Stay behaviour idles";
  frame();
  ASSERT_EQ(PersonsDrawnCount, 1u);
  const std::vector<uint32_t> first = Pixels();
  EXPECT_GT(CountNot(first, kClear), kSize / 2) << "the guard and the crate are on screen";

  // The trigger's person animation, then one second of game steps.
  ASSERT_TRUE(SetPersonAnimationIfPresent(0, 1, 1, 0.5f, 2));
  steps(30);
  ASSERT_NE(GetPersonAnimationAbility(0)->CurrentEntry(), nullptr);
  EXPECT_EQ(GetPersonAnimationAbility(0)->CurrentEntry()->name, "walk");
  frame();
  const std::vector<uint32_t> second = Pixels();
  // A quarter of the walk's cycle later the legs have swung on.
  steps(8);
  frame();
  const std::vector<uint32_t> third = Pixels();
  cv::ai = savedAi;
  int swung = 0;
  for (size_t i = 0; i < second.size(); ++i) swung += second[i] != third[i];
  EXPECT_GT(swung, kSize / 8) << "the walk plays on";

  // Changes only where the guard stands; the crate and the background stay.
  int inside = 0, outside = 0, crateShown = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const size_t i = size_t(y) * kSize + size_t(x);
      if (!stands(x, y) && (first[i] & 0xFFFFFF) != (kClear & 0xFFFFFF)) ++crateShown;
      if (first[i] == second[i]) continue;
      if (stands(x, y))
        ++inside;
      else
        ++outside;
    }
  EXPECT_GT(crateShown, 4) << "the crate is on screen";
  EXPECT_GT(inside, 20) << "the walking guard changes the picture where it stands";
  EXPECT_EQ(outside, 0) << "nothing else changes";
}

// The demo's hero: the level's player person, of its own model in its own
// cloth. Its entity (the player's) is animated from the set its description
// names, standing on the floor where it was put: seen from the side,
// what is drawn is its cloth, from its feet at the floor to its head a
// person's height above, and no wider than a person.
TEST_F(GlPersonDraw, DemoHeroStandsOnTheFloorInItsCloth) {
  UseShaderPath(true);
  WriteDemoPersonFiles();
  if (HasFatalFailure()) return;
  constexpr uint32_t kViolet = 0xFF8C28AAu;
  testfiles::WriteFile("textures/demo/hero.dds", texfiles::SolidArgbDds(8, 8, kViolet));
  CreatePersonRecord(0);
  const float at[3] = {0, 0, 50};
  ASSERT_EQ(CreatePerson(demomodels::kHeroModel, at, 0.0f, false, 0, false, false, 0, -1), 0);
  PersonRecord* hero = PersonTable[0];
  hero->sceneByte164 = 1;
  hero->group = kEntityPersonGroup;
  const int32_t heroIndex = 0;
  MarkHeroPersons(&heroIndex, 1);
  EntityList entities(1);
  entities.Attach(PersonTable);
  ASSERT_NE(entities.GetPlayer(), nullptr);
  EXPECT_NE(entities.GetPlayer()->Ability<CAnimationAb>(kAnimationSlot), nullptr)
      << "the player is animated from its description's set";
  ::game()->m_pEM = &entities;
  struct Unhook {
    ~Unhook() { ::game()->m_pEM = nullptr; }
  } unhook;
  GetStepTime()->step = 1.0f / 30.0f;
  for (int i = 0; i < 10; ++i) {
    entities.UpdateAbilities(~0u);
    entities.GetPlayer()->PostStepAbilities();
  }
  // From the side, as for the guard.
  constexpr float kWide = 400.0f;
  LookFromTheSide(50.0f, kWide);
  PersonFrame();  // loads what the draw needs
  PersonFrame();
  if (PassCache.slot != -1) EndEffectPass(PassCache.slot);
  ASSERT_EQ(PersonsDrawnCount, 1u) << "the hero is drawn";
  const std::vector<uint32_t> px = Pixels();
  // Rows and columns of the drawn pixels, in world units; its cloth keeps
  // red and blue above green.
  float low = 1e9f, high = -1e9f, left = 1e9f, right = -1e9f;
  int drawn = 0, violet = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const uint32_t c = px[size_t(y) * kSize + size_t(x)];
      if ((c & 0xFFFFFF) == (kClear & 0xFFFFFF)) continue;
      ++drawn;
      const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
      violet += r > g && b > g;
      const float up = (0.5f - (float(y) + 0.5f) / kSize) * kWide + 90.0f;
      const float side = ((float(x) + 0.5f) / kSize - 0.5f) * kWide + 50.0f;  // world z
      low = std::min(low, up);
      high = std::max(high, up);
      left = std::min(left, side);
      right = std::max(right, side);
    }
  ASSERT_GT(drawn, kSize);
  EXPECT_EQ(violet, drawn) << "its own cloth";
  const float pixel = kWide / kSize;
  EXPECT_NEAR(low, 0.0f, 2 * pixel) << "its feet on the floor";
  EXPECT_NEAR(high, 171.0f, 3 * pixel) << "its head a person's height up";
  EXPECT_GT(left, 50.0f - 40.0f);
  EXPECT_LT(right, 50.0f + 40.0f);
}

}  // namespace
