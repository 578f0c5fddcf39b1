/*
 * Opens the effect pass in which one material of a model is drawn. The Begin functions look up the
 * model and material with Gather, pick a slot and technique from the model's state, the material's
 * textures and the pass flags, then open or continue a CachedPass and fill its parameters. A
 * texture entry's scroll offsets are read for the pass and then cleared, so the clearing has to
 * come last. The map model per-pixel pass also remembers its last parallax texture and cube
 * between calls. Two further functions choose the nearest lights for a model and set up vertex
 * blending outside the effects.
 */
#include "scene/MaterialPasses.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/Config.h"
#include "persons/models/ModelTable.h"
#include "effects/EffectPasses.h"
#include "device/EffectSets.h"
#include "effects/VisualEffects.h"
#include "device/TextureTables.h"
#include "world/WorldLights.h"
#include "device/RenderDevice.h"
#include "device/ShaderSets.h"
#include "core/DeviceSetup.h"
#include "platform/d3d9/d3d9.h"
#include "scene/SceneRender.h"
#include "scene/WorldDraw.h"
#include "scene/FixedFrame.h"
#include "scene/FixedCamera.h"
#include "effects/DynamicLights.h"
#include "device/DeviceObjects.h"

namespace {

// Null when the index is outside the texture entries. Gather checks a different array, the
// material rows, so a material can have a row but no texture entry; PassRow's accessors cover that
// case.
MaterialTextureEntry* TexturesOf(ModelRecord& m, int32_t material) {
  return material >= 0 && size_t(material) < m.materials.size() ? &m.materials[material].textures : nullptr;
}

// Takes red from bits 16-23, green from 8-15 and blue from 0-7, and drops the top byte: 0xFF804000
// gives about (0.502, 0.251, 0, 0). A caller that needs w sets it afterwards, as the ambient
// colour does.
D3DXVECTOR4 ColourVector(uint32_t c) {
  return D3DXVECTOR4(((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f, 0.0f);
}

// One kind per caller of SetParameters: kMP for BeginMaterialPass, kPP for its per-pixel form, kMM
// for map models and kMX for map models per pixel.
enum PassKind { kMP, kPP, kMM, kMX };

// What a pass needs of its model and material.
// The material's own row and, when its textures are set up, its texture
// entry (diffuse slot, self-illumination, scroll offsets, cube, height map).
struct PassRow {
  const MaterialRow* row = nullptr;
  // May be null. The accessors then return neutral values: zero scroll and glow, and -1 for the
  // cube and parallax texture, which the slot choice reads as absent.
  const MaterialTextureEntry* tex = nullptr;
  uint8_t AlphaSelfIllum() const { return tex ? tex->special : 0; }
  float ScrollOffsetU() const { return tex ? tex->zeros[0] : 0.0f; }
  float ScrollOffsetV() const { return tex ? tex->zeros[1] : 0.0f; }
  int32_t ReflectionCube() const { return tex ? tex->cubeIndex : -1; }
  uint32_t GlowPercent() const { return tex ? uint32_t(tex->parameter) : 0u; }
  int32_t ParallaxTexture() const { return tex ? tex->secondSlot : -1; }
  bool Parallax() const { return ParallaxTexture() != -1; }
  // The flag alone is not enough: with an index of -1 there is no cube to bind, and the reflecting
  // slot must not be chosen.
  bool HasCube() const { return tex && tex->environmentFlag && tex->cubeIndex != -1; }
};

// Borrowed pointers into the model tables, good for the one Begin call that gathered them. They
// are set only when Gather returns true.
struct PassInput {
  ModelRecord* model = nullptr;
  ModelPassState* state = nullptr;
  PassRow row;
  int32_t material = -1;
};

// Checks everything before writing, so a false return leaves the input untouched. The Begin
// functions turn false into -1 without opening a pass.
bool Gather(int32_t model, int32_t material, PassInput* in) {
  ModelRecord* m = GetModel(model);
  if (!m || material < 0 || size_t(material) >= m->MaterialRows.size()) return false;
  in->row.row = &m->MaterialRows[size_t(material)];
  in->row.tex = TexturesOf(*m, material);
  in->model = m;
  in->state = &ModelPassStateOf(model);
  in->material = material;
  return true;
}

// Needs both the model's own flag and the global shader skinning switch; without either, no
// palette is sent.
bool Skinned(const PassInput& in) { return in.state->VsSkinning && PassState.shaderSkinning; }

// The palette's matrices, in palette order, to the bone parameter.
void SendBones(CachedPass& pass, int index, const PassInput& in) {
  const ModelPassState& s = *in.state;
  if (!s.SkinMatrixArray) return;
  // Static so that its storage is reused from call to call; this relies on the passes staying on
  // one thread.
  static std::vector<D3DXMATRIX> palette;
  palette.clear();
  for (uint16_t bone : in.model->Palette)
    if (bone < in.model->BoneCount) palette.push_back(s.SkinMatrixArray[bone]);
  pass.SetMatrixArray(index, palette.data(), unsigned(palette.size()));
}

// An offset lasts for one pass unless it is written again. This must follow SetParameters, which
// reads the same entry through PassRow. Outline passes skip it, so the offset is still there for
// the pass that follows.
void ClearScroll(ModelRecord& m, int32_t material) {
  if (MaterialTextureEntry* t = TexturesOf(m, material)) t->zeros[0] = t->zeros[1] = 0.0f;
}

// The placed models' parallax switch (their draw sets it per instance).
uint8_t g_mapModelParallax = 1;

// Whether a pass of this kind takes the parallax variant of a row.
bool ParallaxOn(PassKind kind, const PassRow& r) {
  // The placed models' switch is consulted for the two map model kinds only; the other kinds
  // depend on the global setting and the row.
  const bool mapModel = kind == kMM || kind == kMX;
  return ParallaxMapping && r.Parallax() && (!mapModel || g_mapModelParallax);
}

// Fills the parameters shared by the four scene pass kinds. Several vectors pack unrelated values,
// and some components change meaning or are forced to zero by kind, so a change to one component
// has to be checked against each kind.
void SetParameters(CachedPass& pass, PassKind kind, const PassInput& in, const D3DXMATRIX& world) {
  const PassRow& pr = in.row;
  const MaterialRow& r = *pr.row;
  const ModelRecord& m = *in.model;
  const ModelPassState& s = *in.state;
  const bool perPixel = kind == kPP || kind == kMX;
  const bool mapModel = kind == kMM || kind == kMX;
  const D3DXMATRIX viewProj = PassState.PassView() * PassState.projection;

  if (kind == kMP || kind == kMM) pass.SetVector(kHClipPlane0, PassState.clipPlane);
  // The kMP pass has no parallax variant, so these three parameters are left alone for it even
  // when the row has a parallax texture.
  if (kind != kMP && ParallaxOn(kind, pr)) {
    pass.SetMatrix(kHViewProj, viewProj);
    pass.SetVector(kHParallaxHiColor, ColourVector(r.ParallaxHiColor));
    pass.SetVector(kHParallaxLoColor, ColourVector(r.ParallaxLoColor));
  }
  if (kind == kMP) {
    D3DXVECTOR4 ambient = ColourVector(PassState.ambient);
    ambient.w = s.AmbientMode == 2 ? 2.0f : 1.0f;
    pass.SetVector(kHAmbient, ambient);
  }
  pass.SetVector(kHTexDuDv, D3DXVECTOR4(pr.ScrollOffsetU(), pr.ScrollOffsetV(), 0, 0));

  // The model's NoSpecular flag acts on the two non per-pixel kinds only. It clears both the back
  // light in burn.w and the specular strength in specular.x.
  const bool noSpecular = !perPixel && s.NoSpecular;
  D3DXVECTOR4 burn(0, r.Burnable ? 512.0f : 0.0f, m.BurnClip, r.BackLight / 255.0f);
  // A negative x marks a shadow receiver, for the kPP kind only; otherwise x stays 0.
  if (kind == kPP && s.ShadowReceiver) burn.x = -1.0f;
  if (noSpecular) burn.w = 0;
  pass.SetVector(kHBurnClipValueBackLightOffset, burn);

  // The strength is divided by 256, not 255, so 128 gives exactly 0.5. The third component is the
  // alpha reference in per-pixel kinds and the model's specular boost in the others.
  D3DXVECTOR4 specular(r.SpecularAlpha / 256.0f, float(r.SpecularMode), perPixel ? r.AlphaRef / 255.0f : s.SpecBoost,
                   r.BumpScale());
  if (noSpecular) specular.x = 0;
  pass.SetVector(kHSpecAlphaBumpParam, specular);

  pass.SetWorld(kHWorld, kHWorldViewProj, world, viewProj);

  // y adds the model's self-illumination to the material's glow percentage: level 51 with 30
  // percent gives 0.2 + 0.3 = 0.5. z is 256 for rows with cull mode 0, and w stays 0 for map
  // models.
  D3DXVECTOR4 glow(m.GlowBase, (s.SelfIllumOn ? s.SelfIllumLevel / 255.0f : 0.0f) + pr.GlowPercent() * 0.01f,
                   r.CullMode == 0 ? 256.0f : 0.0f, mapModel ? 0.0f : s.GlowExtra);
  // With night vision on, models of more than 20 bones gain 0.4 self-illumination and lose their
  // base glow, so the 0.5 above becomes 0.9.
  if (!mapModel && m.BoneCount > 20 && NightVisionOn()) {
    glow.y += 0.4f;
    glow.x = 0;
  }
  pass.SetVector(kHGlowParamTwoSided, glow);
}

// An index outside the table leaves the stage's current texture bound instead of clearing it.
void BindCube(DWORD stage, int32_t cube) {
  IDirect3DDevice9* device = RenderDevice.device;
  if (!device || cube < 0 || cube >= kCubeTextureTableSize) return;
  device->SetTexture(stage, CubeTextureTable[cube].texture);
}

// The per-pixel slot before the cube and shadow variants.
int32_t PerPixelBaseSlot(PassKind kind, const PassRow& r, const ModelPassState& s) {
  const bool selfLit = r.AlphaSelfIllum() && !s.NoSelfIllumVariant;
  // A blended row takes slot 2 whatever its other features. Otherwise parallax selects 6 over 0,
  // and self-illumination adds 3, giving 9 or 3.
  if (r.row->BlendMode != 0) return 2;
  if (ParallaxOn(kind, r)) return selfLit ? 9 : 6;
  return selfLit ? 3 : 0;
}

// What BeginMapModelPerPixelPass last put on stages 2 and 7, with -1 for nothing.
// BeginPerPixelMaterialPass binds the same stages without updating these, so they must be reset
// after such passes or the map model pass would skip a binding it needs.
int32_t g_lastParallaxTexture = -1;
int32_t g_lastCube = -1;
}  // namespace

void ResetMaterialPassBindings() { g_lastParallaxTexture = g_lastCube = -1; }

// Collects the qualifying lights first, then picks the nearest one up to four times. Each light
// fills three consecutive vectors of out, and unused places stay zero.
int ChooseMaterialLights(const float centre[3], D3DXVECTOR4 out[12]) {
  struct Candidate {
    const WorldLight* light;
    float distance;
  };
  Candidate candidates[256];
  int count = 0;
  // Held until the function returns, because the candidates point at lights in the shared list.
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  for (const auto& light : WorldLightList()) {
    const WorldLight& l = *light;
    // Matches the size of the candidate and taken arrays; lights later in the list are not
    // considered once 256 have qualified.
    if (count == 256) break;
    if (!l.Enabled || !l.VisibleThisFrame || l.LightKind != 0) continue;
    const float dx = l.Position[0] - centre[0], dy = l.Position[1] - centre[1], dz = l.Position[2] - centre[2];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Keeps a light up to 100 units beyond its reach, as the distance is to the model's centre and
    // its near side may still be lit. A light ending at 300 is kept at distance 399 and dropped at
    // 400.
    if (l.AttenEnd <= d - 100.0f) continue;
    candidates[count++] = {&l, d};
  }
  for (int i = 0; i < 12; ++i) out[i] = D3DXVECTOR4(0, 0, 0, 0);
  int chosen = 0;
  bool taken[256] = {};
  for (; chosen < 4 && chosen < count; ++chosen) {
    int best = -1;
    // The comparison is strict, so of two equally distant lights the earlier one in the list wins.
    for (int i = 0; i < count; ++i)
      if (!taken[i] && (best < 0 || candidates[i].distance < candidates[best].distance)) best = i;
    taken[best] = true;
    const WorldLight& l = *candidates[best].light;
    out[chosen * 3] = D3DXVECTOR4(l.Position[0], l.Position[1], l.Position[2], 2.0f);
    // The first component is the reciprocal of the fade range, so the shader can multiply instead
    // of divide: a fade from 100 to 300 gives 0.005.
    out[chosen * 3 + 1] = D3DXVECTOR4(1.0f / (l.AttenEnd - l.AttenStart), l.AttenStart, 2.0f * l.CurrentColour[2],
                                      l.CosOuter);
    out[chosen * 3 + 2] =
        D3DXVECTOR4(2.0f * l.CurrentColour[0], 2.0f * l.CurrentColour[1], 2.0f * l.CurrentColour[2], 2.0f);
  }
  return chosen;
}

int32_t BeginMaterialPass(int32_t model, int32_t material, bool bonesAlreadySet) {
  PassInput in;
  if (!Gather(model, material, &in)) return -1;
  const ModelRecord& m = *in.model;
  const ModelPassState& s = *in.state;
  // The outline uses slot 1 instead of 0, and passes outside the main one, such as the mirrors',
  // use the same pair ten higher: an outline there gives 11.
  int32_t slot = (s.OutlineFlag ? 1 : 0) + (MainPassFlag ? 0 : 10);
  slot = ResolveSceneSlot(slot);
  int32_t technique = 83;
  // A packed single-bone model is tested first, so it keeps its own technique even when skinning
  // is on. Skinned models index by influence count: 3 influences give 121.
  if (m.BoneCount == 1 && m.PackedLayout) technique = 101;
  else if (Skinned(in)) technique = 118 + int32_t(m.MaxInfluences);

  D3DXVECTOR4 lights[12];
  ChooseMaterialLights(m.DrawCentre, lights);
  CachedPass pass(0, slot, technique);
  pass.SetVectorArray(kHLightParam, lights, 12);
  // A newly opened pass needs the palette. In a continued one it is sent again only at the model's
  // first material, unless the caller says it is already set; later materials reuse it.
  if (Skinned(in) && (!pass.continuing() || (material == 0 && !bonesAlreadySet))) SendBones(pass, kHBoneMat, in);
  SetParameters(pass, kMP, in, s.ModelWorld);
  if (!s.OutlineFlag) ClearScroll(*in.model, material);
  pass.Finish();
  return slot;
}

int32_t BeginPerPixelMaterialPass(int32_t model, int32_t material, bool bonesAlreadySet, bool forceBones) {
  // Without shader lighting the glass pass does the whole job, so nothing below may be assumed to
  // have run.
  if (!PassState.shaderLighting) return BeginGlassPass(model, material, bonesAlreadySet, forceBones);
  PassInput in;
  if (!Gather(model, material, &in)) return -1;
  const ModelRecord& m = *in.model;
  const ModelPassState& s = *in.state;
  const PassRow& r = in.row;
  int32_t slot = PerPixelBaseSlot(kPP, r, s);
  // Compares the base slot, so this has to come before the cube and shadow offsets are added.
  if (slot == 6 || slot == 9) LoadModelTexture(2, r.ParallaxTexture());
  if (r.HasCube()) {
    // The variants add up: a self-lit parallax material with a cube on a shadow receiver ends at 9
    // + 16 + 50 = 75 before the slot is resolved.
    slot += 16;
    BindCube(7, r.ReflectionCube());
  }
  if (s.ShadowReceiver) {
    slot += 50;
    if (IDirect3DDevice9* device = RenderDevice.device) {
      device->SetTexture(3, PassState.shadowTextures[0]);
      device->SetTexture(4, PassState.shadowTextures[1]);
    }
  }
  slot = ResolveSceneSlot(slot);
  int32_t technique = 82;
  if (m.BoneCount == 1 && m.PackedLayout) technique = 100;
  else if (Skinned(in)) technique = 121 + int32_t(m.MaxInfluences);

  CachedPass pass(0, slot, technique);
  // Same rule as in BeginMaterialPass, except that forceBones sends the palette whatever the
  // material or pass state.
  if (Skinned(in) && (!pass.continuing() || (material == 0 && !bonesAlreadySet) || forceBones))
    SendBones(pass, kHBoneMat, in);
  SetParameters(pass, kPP, in, s.ModelWorld);
  ClearScroll(*in.model, material);
  pass.Finish();
  return slot;
}

int32_t BeginGlassPass(int32_t model, int32_t material, bool bonesAlreadySet, bool forceBones) {
  PassInput in;
  if (!Gather(model, material, &in)) return -1;
  const ModelRecord& m = *in.model;
  const ModelPassState& s = *in.state;
  int32_t slot = 0;
  if (in.row.HasCube()) {
    slot = 2;
    // The glass effect takes its cube on stage 2, where the scene effect's per-pixel passes use
    // stage 7.
    BindCube(2, in.row.ReflectionCube());
  }
  // The bone-count variants exist for 2 to 4 influences; any other model
  // (rigid, packed) takes the plain technique rather than an unrelated entry.
  const bool boneVariant = !(m.BoneCount == 1 && m.PackedLayout) && m.MaxInfluences >= 2 && m.MaxInfluences <= 4;
  const int32_t technique = boneVariant ? 117 + int32_t(m.MaxInfluences) : kFxGlassBumpReflect;
  CachedPass pass(1, slot, technique);
  // Whether the pass is continued is not asked here: the palette goes out at material 0 or when
  // the caller forces it.
  if (boneVariant && Skinned(in) && ((material == 0 && !bonesAlreadySet) || forceBones))
    SendBones(pass, kFxBoneMat, in);
  pass.SetWorld(kFxWorld, kFxWorldViewProj, s.ModelWorld, PassState.PassView() * PassState.projection);
  ClearScroll(*in.model, material);
  pass.Finish();
  return slot;
}

int32_t BeginMapModelPass(int32_t model, int32_t material) {
  PassInput in;
  if (!Gather(model, material, &in)) return -1;
  const ModelPassState& s = *in.state;
  int32_t slot = 0;
  // The outline wins over the self-illumination variant, so an outlined self-lit material still
  // gets slot 1.
  if (s.OutlineFlag) slot = 1;
  else if (in.row.AlphaSelfIllum() && !s.NoSelfIllumVariant) slot = 2;
  if (!MainPassFlag) slot += 10;
  slot = ResolveSceneSlot(slot);
  CachedPass pass(0, slot, 84);
  // Map models take their world matrix from the pass state, not from the model's own state, so the
  // caller must set it for each instance.
  SetParameters(pass, kMM, in, PassState.world);
  if (!s.OutlineFlag) ClearScroll(*in.model, material);
  pass.Finish();
  return slot;
}

int32_t BeginMapModelPerPixelPass(int32_t model, int32_t material) {
  PassInput in;
  if (!Gather(model, material, &in)) return -1;
  const PassRow& r = in.row;
  int32_t slot = PerPixelBaseSlot(kMX, r, *in.state);
  // Consecutive instances often share a material, so the texture is loaded only when it differs
  // from the last one bound.
  if ((slot == 6 || slot == 9) && r.ParallaxTexture() != g_lastParallaxTexture) {
    LoadModelTexture(2, r.ParallaxTexture());
    g_lastParallaxTexture = r.ParallaxTexture();
  }
  if (r.HasCube()) {
    slot += 16;
    if (r.ReflectionCube() != g_lastCube) {
      BindCube(7, r.ReflectionCube());
      g_lastCube = r.ReflectionCube();
    }
  }
  slot = ResolveSceneSlot(slot);
  CachedPass pass(0, slot, 99);
  SetParameters(pass, kMX, in, PassState.world);
  ClearScroll(*in.model, material);
  pass.Finish();
  return slot;
}

uint8_t VertexTweening = 0;
IDirect3DVertexShader9* ModelShaderSet[kModelShaderSetSize] = {};

bool SetModelVertexShader(int32_t model, bool secondStream) {
  ModelRecord* m = GetModel(model);
  IDirect3DDevice9* device = RenderDevice.device;
  if (!m || !device) return false;
  const ModelPassState& s = ModelPassStateOf(model);
  const ModelRecord* blend = secondStream ? GetModel(s.BlendModel) : nullptr;
  // Both streams are read with the same vertex index, so the second model must have exactly as
  // many vertices as the first.
  if (secondStream && (!blend || blend->VertexCount != m->VertexCount || !blend->VertexBuffer)) return false;
  // Deferred until the checks are done, so a false return leaves the device's streams as they
  // were.
  auto bindStreams = [&]() {
    device->SetStreamSource(0, m->VertexBuffer, 0, m->VertexStride);
    if (blend) device->SetStreamSource(1, blend->VertexBuffer, 0, blend->VertexStride);
  };
  if (!m->VertexBuffer) return false;
  D3DCAPS9 caps{};
  if (VertexTweening && device->GetDeviceCaps(&caps) == D3D_OK && (caps.VertexProcessingCaps & D3DVTXPCAPS_TWEENING)) {
    // 255 is Direct3D's tweening mode for this state, not a count of blend weights.
    device->SetRenderState(D3DRS_VERTEXBLEND, 255);
    float factor = s.TweenFactor;
    DWORD bits;
    // Render states take a DWORD, so the float's bits are copied unchanged; a numeric conversion
    // would turn 0.5 into 0.
    std::memcpy(&bits, &factor, 4);
    device->SetRenderState(D3DRS_TWEENFACTOR, bits);
    bindStreams();
    return true;
  }
  if (!secondStream && PixelShaderLevel < 20) return false;
  IDirect3DVertexShader9* shader = ModelShaderSet[secondStream ? 7 : 0];
  IDirect3DVertexDeclaration9* decl = VertexDeclTable[secondStream ? 8 : 15];
  if (!shader || !decl) return false;
  D3DXMATRIX wvp = s.ModelWorld * PassState.PassView() * PassState.projection, transposed;
  // D3DX matrices are laid out for row vectors; transposing puts one column in each register, so
  // the shader gets each output component from one dot product.
  D3DXMatrixTranspose(&transposed, &wvp);
  device->SetVertexShaderConstantF(0, &transposed._11, 4);
  const float tween[4] = {s.TweenFactor, s.TweenFactor, s.TweenFactor, 0.0f};
  device->SetVertexShaderConstantF(11, tween, 1);
  // The ambient, eye and c10 constants belong to the one-stream shader; the blending shader gets
  // only the matrix and the tween factor.
  if (!secondStream) {
    const uint32_t a = PassState.ambient;
    const float ambient[4] = {((a >> 16) & 255) / 255.0f, ((a >> 8) & 255) / 255.0f, (a & 255) / 255.0f,
                              ((a >> 24) & 255) / 255.0f};
    device->SetVertexShaderConstantF(5, ambient, 1);
    D3DXMATRIX inverse;
    D3DXVECTOR4 eye(PassState.eye.x, PassState.eye.y, PassState.eye.z, 1.0f);
    // Moves the eye into model space. If the world matrix has no inverse, the eye stays in world
    // space.
    if (D3DXMatrixInverse(&inverse, nullptr, &s.ModelWorld)) {
      const D3DXVECTOR3 e(PassState.eye.x, PassState.eye.y, PassState.eye.z);
      D3DXVec3Transform(&eye, &e, &inverse);
    }
    device->SetVertexShaderConstantF(9, &eye.x, 1);
    const float c10[4] = {0.0f, 1.0f, 0.5f, 0.5f};
    device->SetVertexShaderConstantF(10, c10, 1);
  }
  device->SetVertexShader(shader);
  device->SetVertexDeclaration(decl);
  bindStreams();
  return true;
}

// Read by ParallaxOn for the map model kinds, so it has to be set before the instance's pass
// begins.
void SetParallaxSwitch(bool on) { g_mapModelParallax = on ? 1 : 0; }
