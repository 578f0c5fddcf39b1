/*
 * Draws one model of the model table. DrawModel computes the bone pose, skins the vertices on the
 * processor when the vertex shader will not, builds the world matrix and then either hands the
 * mesh to the scene's drawing through the persons' hooks or runs the fixed-function material loop
 * in this file. What to draw and how comes from a pass state kept per model index, which callers
 * fill before the call and which persists between calls. Both paths end by putting shared device
 * states back, because later draws rely on them.
 */
#include "persons/models/ModelDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log/LogMgr.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/LoopState.h"
#include "persons/models/ModelFile.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"
#include "persons/PersonsHooks.h"
#include "platform/d3d9/d3d9.h"
#include "effects/EffectPasses.h"
#include "device/FrameClock.h"
#include "device/RenderDevice.h"
#include "device/ShaderSets.h"
#include "core/DeviceSetup.h"
#include "device/TextureTables.h"
#include "device/CameraState.h"

uint32_t ModelDrawnVertexCount = 0;
uint32_t ModelDrawnTriangleCount = 0;
// Counts draws given up because processor skinning failed or the fixed-function streams could not
// be set. Models left out earlier, for instance for lack of vertices, are not counted.
uint32_t ModelDrawsSkipped = 0;
// Holds the draws of one frame; the first draw of a new frame empties it.
std::vector<ModelDrawCall> ModelDrawCalls;
uint8_t GhostPassSwitch = 0;

namespace {

// A fixed array, so a reference to an entry stays valid for the whole run, also across a reset.
ModelPassState g_states[kModelTableSize];
int32_t g_drawCallsFrame = -1;
constexpr size_t kMaxListedDraws = 4096;

// Without the alpha bit a draw leaves the target's alpha as it was.
constexpr DWORD kColourWriteRgb = D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE;
constexpr DWORD kColourWriteAll = kColourWriteRgb | D3DCOLORWRITEENABLE_ALPHA;

IDirect3DDevice9* Device() { return RenderDevice.device; }

// The world's cull mode through the persons' hooks; without them the cull
// mode at the world pass's start (clockwise).
uint32_t WorldCullMode() {
  uint32_t (*mode)() = GetPersonsHooks().worldCullMode;
  return mode ? mode() : D3DCULL_CW;
}

// The scene's mesh drawing through the persons' hooks; without them no
// declaration, no state change and nothing drawn.
IDirect3DVertexDeclaration9* ModelVertexDeclaration(ModelVertexLayout layout) {
  const PersonsHooks& hooks = GetPersonsHooks();
  return hooks.modelVertexDeclaration ? hooks.modelVertexDeclaration(layout) : nullptr;
}
void SetMaterialCull(IDirect3DDevice9* d, uint8_t cull, bool reversed) {
  if (GetPersonsHooks().setMaterialCull) GetPersonsHooks().setMaterialCull(d, cull, reversed);
}
void SetMaterialBlend(IDirect3DDevice9* d, uint8_t blendMode, uint8_t alphaRef) {
  if (GetPersonsHooks().setMaterialBlend) GetPersonsHooks().setMaterialBlend(d, blendMode, alphaRef);
}
void BindMaterialTexture(ModelRecord& m, int32_t material) {
  if (GetPersonsHooks().bindMaterialTexture) GetPersonsHooks().bindMaterialTexture(m, material);
}
void DrawLevelMesh(int32_t model) {
  if (GetPersonsHooks().drawLevelMesh) GetPersonsHooks().drawLevelMesh(model);
}
void DrawLevelMeshBlended(int32_t model) {
  if (GetPersonsHooks().drawLevelMeshBlended) GetPersonsHooks().drawLevelMeshBlended(model);
}
void DrawLevelMeshTransparent(int32_t model) {
  if (GetPersonsHooks().drawLevelMeshTransparent) GetPersonsHooks().drawLevelMeshTransparent(model);
}

// Reinterprets the floats in place without a copy, so the pointer must lead to 16 floats that
// outlive the reference.
const D3DXMATRIX& AsMatrix(const float* m) { return *reinterpret_cast<const D3DXMATRIX*>(m); }

// The frame length in thirtieths of a second, limited as the frame clock does.
float FrameTicksNow() { return std::min(2.0f, std::max(0.0001f, FrameTime.load() * 30.0f)); }

// Processor skinning into the shared buffer in the layout the draw needs.
// False (nothing drawn) when the arrays do not cover the model, the buffer is
// missing or too small, or the lock fails.
bool SkinIntoSharedBuffer(ModelRecord& m, ModelPassState& s, uint32_t stride) {
  // The arrays must cover the larger of the two counts, since this many vertices are reserved in
  // the buffer.
  const size_t n = std::max<size_t>(m.VertexCount, m.VertexSlots);
  const bool tangent = stride == 64;
  if (m.Positions.size() < n * 4 || m.Normals.size() < n * 4 ||
      (tangent && (m.Tangents.size() < n * 4 || m.Binormals.size() < n * 4)) ||
      m.Pose.SkinMatrixArray.size() < size_t(m.BoneCount) * 16)
    return false;
  // Computed in 64 bits so that the comparison with the buffer size cannot wrap. 1000 vertices at
  // stride 64 need 64000 bytes.
  const uint64_t bytes = uint64_t(n) * stride;
  if (!SoftwareSkinBuffer || bytes > SoftwareSkinBufferSize) return false;
  void* data = nullptr;
  // The lock discards the former contents, so skinned vertices must be drawn before the next model
  // is skinned into the same buffer.
  if (FAILED(SoftwareSkinBuffer->Lock(0, UINT(bytes), &data, D3DLOCK_DISCARD)) || !data) return false;
  float* out = static_cast<float*>(data);
  // When a copy is wanted, the skinning writes to ordinary memory first and the result is copied
  // into the buffer, which avoids reading back from locked video memory.
  if (s.KeepSkinnedCopy) {
    s.SkinnedCopy.resize(size_t(bytes / 4));
    out = s.SkinnedCopy.data();
  }
  if (tangent)
    SkinModelVerticesTangent(&m, out, m.Pose.SkinMatrixArray.data());
  else
    SkinModelVertices(&m, out, m.Pose.SkinMatrixArray.data());
  if (s.KeepSkinnedCopy) std::memcpy(data, out, size_t(bytes));
  SoftwareSkinBuffer->Unlock();
  // SetFixedStreams reads this stride later to choose the matching vertex declaration.
  s.SkinStride = stride;
  return true;
}

// The fixed-function path's stream: static buffer, or the skinned one with
// the model's texture coordinates.
bool SetFixedStreams(IDirect3DDevice9* d, int32_t model, const ModelRecord& m, const ModelPassState& s) {
  if (m.BoneCount <= 1) {
    if (!m.VertexBuffer) return false;
    // A blend model counts only if it has the same number of vertices, as the two are paired
    // vertex by vertex. If the hook reports success, the declaration and stream are left as the
    // hook set them.
    const ModelRecord* blend = GetModel(s.BlendModel);
    bool (*blendShader)(int32_t, bool) = GetPersonsHooks().setModelVertexShader;
    if (blend && blend->VertexCount == m.VertexCount && blendShader && blendShader(model, true)) return true;
    d->SetVertexDeclaration(ModelVertexDeclaration(m.PackedLayout ? kLayoutStaticPacked : kLayoutStatic));
    d->SetStreamSource(0, m.VertexBuffer, 0, m.VertexStride);
    return true;
  }
  if (!SoftwareSkinBuffer || !m.TexCoordBuffer) return false;
  const uint32_t stride = s.SkinStride ? s.SkinStride : 32;
  d->SetVertexDeclaration(ModelVertexDeclaration(stride == 64 ? kLayoutSoftwareSkinTangent : kLayoutSoftwareSkin));
  d->SetStreamSource(0, SoftwareSkinBuffer, 0, stride);
  // The skinned vertices carry no texture coordinates, so these come from the model's own buffer
  // on stream 1, two floats per vertex.
  d->SetStreamSource(1, m.TexCoordBuffer, 0, 8);
  return true;
}

// Indexed by the colour scale: 0, 1 and 2 multiply by 1, 2 and 4, the same factors the
// self-illumination shader gets as 1 << scale.
const DWORD kColourScaleOps[3] = {D3DTOP_MODULATE, D3DTOP_MODULATE2X, D3DTOP_MODULATE4X};
// Fixed shader slots of the device layer used here.
constexpr int kOutlineVertexShader = 65;     // "mesh_scale_normal_dir.vsh"
constexpr int kSelfIllumPixelShader = 55;    // "models_nobump_SI_ps11.psh"
// Indexed by HeightShaderMode. Entry 0 is no valid slot, so callers must come here with mode 1 or
// 2 only.
constexpr int kHeightPixelShaders[3] = {-1, 77, 75};  // "ebm_height.psh", "2texlerp_height.psh"

// The transposed world-view-projection of the model into vertex shader
// constants 0-3.
void SetWorldViewProjConstants(IDirect3DDevice9* d, const D3DXMATRIX& world) {
  D3DMATRIX view{}, projection{};
  d->GetTransform(D3DTS_VIEW, &view);
  d->GetTransform(D3DTS_PROJECTION, &projection);
  // Row vectors go through world, view and projection in this order. The transpose puts one column
  // of the product into each constant register, so that the shader gets each output coordinate
  // from one dot product.
  D3DXMATRIX wvp = world * D3DXMATRIX(&view._11) * D3DXMATRIX(&projection._11), transposed;
  D3DXMatrixTranspose(&transposed, &wvp);
  d->SetVertexShaderConstantF(0, &transposed._11, 4);
}

// The outline of the fixed-function path: the model extruded along its
// normals by the outline vertex shader, in the outline colour, every
// material once.
void DrawFixedOutline(IDirect3DDevice9* d, const ModelRecord& m, const ModelPassState& s) {
  IDirect3DVertexShader9* shader = VertexShaderTable[kOutlineVertexShader];
  if (!shader) return;
  SetWorldViewProjConstants(d, s.ModelWorld);
  const float width[4] = {s.OutlineWidth, s.OutlineWidth, s.OutlineWidth, 1.0f};
  d->SetVertexShaderConstantF(10, width, 1);
  d->SetRenderState(D3DRS_LIGHTING, FALSE);
  d->SetPixelShader(nullptr);
  d->SetVertexShader(shader);
  // Colour and alpha both come from the texture factor, which gives a flat silhouette whatever the
  // material's texture is.
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
  d->SetRenderState(D3DRS_TEXTUREFACTOR, s.OutlineColor);
  // The extruded hull writes no depth; otherwise it could hide the model itself, which is drawn
  // after it.
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  d->SetRenderState(D3DRS_COLORWRITEENABLE, kColourWriteAll);
  d->SetTexture(0, nullptr);
  for (const MaterialRow& row : m.MaterialRows) {
    SetMaterialCull(d, row.CullMode, MainPassFlag == 0);
    d->SetIndices(row.indexBuffer);
    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, m.VertexCount, 0, row.faceCount);
  }
  // Undoes what would disturb the material loop that follows: depth writing, the stage 0 colour
  // setup and the vertex shader.
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetVertexShader(nullptr);
}

// Texture scrolling of stage 0 by the material's offsets of this frame,
// which are used once.
void ScrollStage0(IDirect3DDevice9* d, MaterialTextureEntry* tex) {
  if (!tex || (tex->zeros[0] == 0.0f && tex->zeros[1] == 0.0f)) return;
  D3DXMATRIX shift;
  D3DXMatrixIdentity(&shift);
  // For two-component texture coordinates the fixed-function pipeline takes the translation from
  // the third row. An offset of 0.25 moves u from 0.5 to 0.75.
  shift._31 = tex->zeros[0];
  shift._32 = tex->zeros[1];
  d->SetTransform(D3DTS_TEXTURE0, &shift);
  d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  tex->zeros[0] = tex->zeros[1] = 0.0f;
}

// Height shading: its pixel shader with the shading value and alpha in
// constant 0; mode 2 also lerps towards the material texture on stage 1.
void SetHeightShading(IDirect3DDevice9* d, ModelRecord& m, const ModelPassState& s, size_t material) {
  d->SetRenderState(D3DRS_COLORWRITEENABLE, kColourWriteAll);
  d->SetPixelShader(PixelShaderTable[kHeightPixelShaders[s.HeightShaderMode]]);
  // The alpha is stored in percent: 50 becomes 0.5.
  const float c0[4] = {s.HeightShaderValue, s.HeightShaderValue, s.HeightShaderValue, m.HeightShaderAlpha * 0.01f};
  d->SetPixelShaderConstantF(0, c0, 1);
  if (s.HeightShaderMode == 2 && material < m.materials.size()) {
    const ModelMaterial& mat = m.materials[material];
    int32_t slot = mat.textures.diffuseSlot;
    // The frames of an animated texture lie in consecutive slots from the diffuse slot on: slot 12
    // with frame 3 gives 15. A missing texture stays -1.
    if (slot != -1 && mat.animatedFrames >= 2) slot += s.HeightShaderFrame;
    LoadModelTexture(1, slot);
  }
}

void DrawFixedMaterials(IDirect3DDevice9* d, int32_t model, ModelRecord& m, ModelPassState& s) {
  d->SetRenderState(D3DRS_LIGHTING, s.LightingOn);
  d->SetPixelShader(nullptr);
  d->SetVertexShader(nullptr);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  // On failure nothing has been drawn, but states have been changed already, so the caller
  // restores them in either case.
  if (!SetFixedStreams(d, model, m, s)) {
    ++ModelDrawsSkipped;
    return;
  }
  // A scale above 2 has no operation in the table and falls back to plain modulation.
  const uint8_t scale = s.ColorScale <= 2 ? s.ColorScale : 0;
  // Zero means no tint is set and opaque white would change nothing, so both save the second
  // stage.
  const bool tinted = s.TintColor != 0 && s.TintColor != 0xFFFFFFFFu;
  for (size_t i = 0; i < m.MaterialRows.size(); ++i) {
    MaterialRow& row = m.MaterialRows[i];
    d->SetIndices(row.indexBuffer);
    SetMaterialCull(d, row.CullMode, MainPassFlag == 0);
    SetMaterialBlend(d, row.BlendMode, row.AlphaRef);
    // There can be more rows than materials; such a row is drawn without scrolling or
    // self-illumination.
    MaterialTextureEntry* tex = i < m.materials.size() ? &m.materials[i].textures : nullptr;
    // Self-illuminated opaque materials: the texture's alpha lights it.
    IDirect3DPixelShader9* selfIllum = PixelShaderTable[kSelfIllumPixelShader];
    // The shader is used only for opaque rows and only if the device level and the shader table
    // provide it; otherwise the texture stages do the work.
    if (tex && tex->special && PixelShaderLevel != 0 && row.BlendMode == 0 && selfIllum) {
      const float k = float(1 << scale);
      const float c1[4] = {k, k, k, 1.0f};
      d->SetPixelShader(selfIllum);
      d->SetPixelShaderConstantF(1, c1, 1);
    } else {
      d->SetPixelShader(nullptr);
    }
    BindMaterialTexture(m, int32_t(i));
    ScrollStage0(d, tex);
    // Stage 0: texture x diffuse at the colour scale; a tint modulates on stage 1.
    d->SetTextureStageState(0, D3DTSS_COLOROP, kColourScaleOps[scale]);
    // Cuts the stage chain after stage 0, so that a tint or texture stage left by an earlier draw
    // has no effect.
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(3, D3DTSS_COLOROP, D3DTOP_DISABLE);
    // Stage 1 multiplies the result of stage 0 by the texture factor and passes the alpha through
    // unchanged.
    if (tinted) {
      d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
      d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
      d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
      d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
      d->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    }
    if (row.BlendMode != 0) {
      // Blended materials leave the target's alpha alone, which keeps the glow mask written by the
      // opaque ones.
      d->SetRenderState(D3DRS_COLORWRITEENABLE, kColourWriteRgb);
      if (tinted) d->SetRenderState(D3DRS_TEXTUREFACTOR, s.TintColor);
    } else {
      // Opaque materials write alpha from the texture factor (the glow mask).
      d->SetRenderState(D3DRS_COLORWRITEENABLE, kColourWriteAll);
      d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
      d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
      // The top byte is the alpha and is cleared in both cases: a tint of 0x80FF0000 becomes
      // 0x00FF0000, so opaque surfaces write an alpha of 0.
      d->SetRenderState(D3DRS_TEXTUREFACTOR, tinted ? (s.TintColor & 0xFFFFFFu) : 0xFFFFFFu);
    }
    // The light colour replaces the vertex lighting as second argument of stage 0. It takes over
    // the one texture factor, so it must be set after the tint. The pixel shader is unbound
    // because it would bypass the texture stages.
    if (s.LightColor) {
      d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
      d->SetRenderState(D3DRS_TEXTUREFACTOR, s.LightColor);
      d->SetPixelShader(nullptr);
    }
    // Has to come after the light colour step, which unbinds the pixel shader that is set here.
    if (s.HeightShaderMode == 1 || s.HeightShaderMode == 2) SetHeightShading(d, m, s, i);
    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, m.VertexCount, 0, row.faceCount);
    // Scrolling, light colour and blending belong to one material; they are taken back so that the
    // next row does not inherit them.
    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  }
}

// Back to the states every other fixed-function draw expects.
void RestoreFixedStates(IDirect3DDevice9* d) {
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetRenderState(D3DRS_COLORWRITEENABLE, kColourWriteRgb);
  d->SetPixelShader(nullptr);
  d->SetVertexShader(nullptr);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  d->SetRenderState(D3DRS_LIGHTING, FALSE);
  for (DWORD stage = 1; stage <= 4; ++stage) {
    d->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_CURRENT);
  }
  // Stream 1 is released too, as it may still hold this model's texture coordinates.
  d->SetStreamSource(1, nullptr, 0, 0);
  d->SetRenderState(D3DRS_CULLMODE, WorldCullMode());
  d->SetRenderState(D3DRS_VERTEXBLEND, 0);
  d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  d->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

// After shader-path batches inside a frame of the fixed-function path: the
// open pass is ended and its shaders unbound, so that later fixed-function
// draws are not drawn through them.
void EndShaderPathDraw(IDirect3DDevice9* d) {
  // A slot of -1 means that no effect pass is open.
  if (PassCache.slot != -1) EndEffectPass(PassCache.slot);
  d->SetVertexShader(nullptr);
  d->SetPixelShader(nullptr);
  d->SetStreamSource(1, nullptr, 0, 0);
  d->SetRenderState(D3DRS_COLORWRITEENABLE, kColourWriteRgb);
  d->SetRenderState(D3DRS_CULLMODE, WorldCullMode());
}

// Level objects hand over a whole world matrix, their animation frame and
// their brightness in the record's level-object draw state.
bool UseLevelObjectDrawState(const ModelRecord& m, ModelPassState& s, D3DXMATRIX* world) {
  // A matrix with any non-zero element counts as handed over; one of all zeros means the model is
  // not drawn as a level object, and the pass state keeps its own frame and tint.
  bool set = false;
  for (float v : m.draw.worldMatrix) set = set || v != 0.0f;
  if (!set) return false;
  *world = AsMatrix(m.draw.worldMatrix);
  // The frame goes into the state's own animation, which DrawModel poses from only when the caller
  // has set neither a current nor a target animation.
  s.OwnState.Frame = m.draw.animFrame;
  s.TintColor = m.draw.colour;
  return true;
}

void RecordDraw(int model, int flags, const ModelRecord& m) {
  // The list is emptied by comparing frame numbers, so no separate call at the start of a frame is
  // needed. Each entry copies the draw state as it is at this moment, since the record is reused
  // by later draws.
  const int32_t frame = FrameCounter.load();
  if (frame != g_drawCallsFrame) {
    ModelDrawCalls.clear();
    g_drawCallsFrame = frame;
  }
  // A frame that never ends (a tool mode) does not grow the list for ever.
  if (ModelDrawCalls.size() < kMaxListedDraws) ModelDrawCalls.push_back({model, flags, m.draw});
}

}  // namespace

ModelPassState::ModelPassState() { D3DXMatrixIdentity(&ModelWorld); }

// An index outside the table yields a shared dummy that is reset on every such call. Callers need
// no null check, but what they write there is lost at the next invalid index.
ModelPassState& ModelPassStateOf(int32_t model) {
  static ModelPassState none;
  if (model < 0 || model >= kModelTableSize) {
    none = ModelPassState();
    return none;
  }
  return g_states[model];
}

// Resetting also drops the animation pointers held in the pose inputs, so none of them survives
// the data it led to.
void ResetModelPassStates() {
  for (ModelPassState& s : g_states) s = ModelPassState();
  if (GetPersonsHooks().resetMaterialPassBindings) GetPersonsHooks().resetMaterialPassBindings();
}

// Goes from the model to the person recorded as its owner and picks a special bone of that
// person's model by hold mode: 0 right hand, 1 left hand, 2 root. Any other mode, a missing owner
// or an owner without a model gives -1.
int GetAttachmentBone(int32_t model) {
  const ModelPassState& s = ModelPassStateOf(model);
  if (s.OwnerPerson < 0 || s.OwnerPerson >= PersonCount || s.OwnerPerson >= kPersonTableSize) return -1;
  const PersonRecord* p = PersonTable[s.OwnerPerson];
  const ModelRecord* owner = p ? GetModel(p->modelIndex) : nullptr;
  if (!owner) return -1;
  switch (p->WeaponHoldMode) {
    case 0: return owner->SpecialBones[kBoneRightHand];
    case 1: return owner->SpecialBones[kBoneLeftHand];
    case 2: return owner->SpecialBones[kBoneRoot];
    default: return -1;
  }
}

// The order of the steps matters: the pose must exist before the centre and the skinning, and the
// world matrix before either drawing path. Several early returns leave after the pose is computed,
// so a call can serve to update the pose without drawing.
void DrawModel(int model, int, int flags, int) {
  ModelRecord* m = GetModel(model);
  if (!m) return;
  // Recorded before any further test, so the list also holds models that turn out to draw nothing.
  RecordDraw(model, flags, *m);
  // 1. Nothing without vertex positions.
  if (m->VertexCount == 0 || m->Positions.empty()) return;
  ModelPassState& s = ModelPassStateOf(model);
  // Height shading exists only in the fixed-function material loop, so a height mode sends the
  // model there even with the new renderer on.
  const bool shaderPath = NewRendererSwitch != 0 && s.HeightShaderMode == 0;
  // 2. The vertex shader skins multi-bone models on the shader path while
  // "hwskin" is on; otherwise they are skinned here, and the passes must not
  // pick the bone-palette techniques for vertices already skinned.
  s.VsSkinning = NewRendererSwitch && m->BoneCount > 1 && cv::hwskin ? 1 : 0;

  D3DXMATRIX objectWorld;
  // Runs before the pose and the centre are computed, because it supplies the animation frame and,
  // through the fourth row of the matrix, the position both are based on.
  const bool levelObject = UseLevelObjectDrawState(*m, s, &objectWorld);
  if (levelObject)
    for (int k = 0; k < 3; ++k) m->Position[k] = objectWorld.m[3][k];
  // 3. The bone pose.
  bool staticShortcut = false;
  if (!s.UseGivenPose) {
    ModelPoseInput& in = s.Pose;
    // With neither animation set, the state's own one serves as both current and target. If the
    // caller set just one of them, it is left that way.
    if (!in.current && !in.target) in.current = in.target = &s.OwnState;
    in.NewRenderer = NewRendererSwitch ? 1 : 0;
    in.FrameTicks = FrameTicksNow();
    const ModelAnimState* target = in.target ? in.target : in.current;
    // A one-bone model at frame 0 that hangs on no other model. With the new renderer it goes past
    // steps 4 and 5, so its DrawCentre is not recomputed here.
    staticShortcut = m->BoneCount == 1 && target && target->Frame == 0.0f && !in.AttachedToModel;
    if (!ComputeModelBonePose(m, in)) return;
  }
  // Also covers a given pose, where the matrices were filled in by the caller and
  // ComputeModelBonePose has not run.
  if (m->Pose.SkinMatrixArray.size() < size_t(m->BoneCount) * 16 || m->BoneCount == 0) return;
  // Points into the model's own array and is valid only until that array is resized.
  s.SkinMatrixArray = reinterpret_cast<const D3DXMATRIX*>(m->Pose.SkinMatrixArray.data());

  // Draw mode 3 stops with the pose alone; any other non-zero mode also gets the ragdoll pose and
  // the new centre, then stops before the device is touched.
  if (!(staticShortcut && NewRendererSwitch)) {
    // 4.
    if (s.DrawMode == 3) return;
    if (s.PoseFromRagdoll == 2 && !s.Pose.ObjectDraw && GetPersonsHooks().poseModelFromRagdoll)
      GetPersonsHooks().poseModelFromRagdoll(s.OwnerPerson);
    // The centre is the position plus the middle of the bounds: from -10 to 30 along an axis it
    // lies 10 beyond the position.
    if (!s.Pose.AttachedToModel && s.Pose.ObjectDraw != 1)
      for (int k = 0; k < 3; ++k)
        m->DrawCentre[k] = m->Position[k] + (m->Pose.BoundsMin[k] + m->Pose.BoundsMax[k]) * 0.5f;
    // 5.
    if (s.DrawMode != 0) return;
  }
  // Fetched only now, so poses and centres are also updated while there is no device.
  IDirect3DDevice9* d = Device();
  if (!d) return;
  // 6.
  if (!shaderPath) d->SetRenderState(D3DRS_LIGHTING, FALSE);
  // 7.
  if (s.CentreAtCamera)
    for (int k = 0; k < 3; ++k) m->DrawCentre[k] = CameraState.eye[k];

  // 8. Processor skinning.
  const bool normalMapped = m->NormalMapped && BumpMapping;
  if (m->BoneCount > 1 && !s.VsSkinning) {
    // 64 bytes per vertex make room for the tangents and binormals that normal mapping needs; 32
    // hold the plain layout.
    const uint32_t stride = normalMapped ? 64 : 32;
    if (!SkinIntoSharedBuffer(*m, s, stride)) {
      ++ModelDrawsSkipped;
      return;
    }
  }

  // 10. World: orientation, then position; a one-bone model first takes its
  // bone's skin matrix.
  D3DXMATRIX translation, world;
  D3DXMatrixTranslation(&translation, m->Position[0], m->Position[1], m->Position[2]);
  D3DXMatrixMultiply(&world, &AsMatrix(m->ModelOrientation), &translation);
  if (levelObject) world = objectWorld;
  // A given pose must already contain the placement in the world, as orientation and position are
  // left out here.
  if (s.UseGivenPose) D3DXMatrixIdentity(&world);
  // The skin matrix stands on the left, so with row vectors the vertex passes through its bone
  // first and the model's placement second. Models with more bones get this from skinning instead.
  if (m->BoneCount == 1) D3DXMatrixMultiply(&world, &AsMatrix(m->Pose.SkinMatrixArray.data()), &world);
  s.ModelWorld = world;
  if (!shaderPath) d->SetTransform(D3DTS_WORLD, &world);
  // Both ways of skinning a multi-bone model read the texture coordinates from this second stream.
  if (m->BoneCount > 1) d->SetStreamSource(1, m->TexCoordBuffer, 0, 8);
  // 11.
  if (s.Pose.HidePartsByOwner) s.TopDown = 0;

  if (shaderPath) SyncPassViewFromDevice();
  // 12. Normal-mapped models.
  if (normalMapped && !s.Burning) {
    if (shaderPath) {
      ModelDrawnVertexCount += m->VertexCount;
      ModelDrawnTriangleCount += m->FaceCount;
      DrawLevelMeshBlended(model);
      // An outline request holds for one draw on the shader path and has to be set again for the
      // next.
      s.OutlineFlag = 0;
      EndShaderPathDraw(d);
      return;
    }
    // In the fixed-function path one material with a loaded environment cube sends the whole model
    // to the transparent mesh drawing. Without such a material the model goes on to the ordinary
    // material loop.
    for (const ModelMaterial& mat : m->materials)
      if (mat.textures.environmentFlag && mat.textures.cubeIndex != -1) {
        DrawLevelMeshTransparent(model);
        RestoreFixedStates(d);
        return;
      }
  }
  // 13.
  ModelDrawnVertexCount += m->VertexCount;
  ModelDrawnTriangleCount += m->FaceCount;
  if (shaderPath) {
    // The second pass needs the state's request, the main pass and the global switch together.
    // Ghost is set during the first of two passes only, and a single pass is drawn with it off.
    const int passes = (s.TwoPass && MainPassFlag && GhostPassSwitch) ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      s.Ghost = passes == 2 && pass == 0;
      DrawLevelMesh(model);
      s.Ghost = 0;
    }
    s.OutlineFlag = 0;
    EndShaderPathDraw(d);
    return;
  }
  // 9. Outline (the fixed-function path draws it itself).
  if (s.OutlineFlag && MainPassFlag && SetFixedStreams(d, model, *m, s)) DrawFixedOutline(d, *m, s);
  // 14-15. The fixed-function material path.
  DrawFixedMaterials(d, model, *m, s);
  // Reached also when the material loop gave up for lack of streams, so the next draw finds the
  // usual states.
  RestoreFixedStates(d);
}
