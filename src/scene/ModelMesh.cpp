/*
 * Draws a model one material at a time, each as one indexed draw with its own index buffer and
 * render states. The three draw functions run the same loop over the material rows but keep
 * different blend modes and use different effects. They bind the vertex stream once per call
 * through SetModelStreams, which picks the buffer and a matching declaration for rigid,
 * shader-skinned or software-skinned models. Declarations are made on first use and cached for one
 * device at a time. The software path reads a buffer shared by models, so the vertices of the
 * model to be drawn must already be in it.
 */
#include "scene/ModelMesh.h"

#include <cmath>
#include <utility>

#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "persons/models/ModelDraw.h"
#include "persons/models/ModelFile.h"
#include "persons/models/ModelTable.h"
#include "platform/d3d9/d3d9.h"
#include "base/winapi/d3dx_math.h"
#include "effects/EffectPasses.h"
#include "device/EffectSets.h"
#include "device/RenderDevice.h"
#include "scene/MaterialPasses.h"
#include "device/TextureTables.h"
#include "device/video/VideoTexture.h"
#include "world/WorldLights.h"
#include "scene/WorldDraw.h"
#include "effects/VisualEffects.h"
#include "scene/FixedFrame.h"
#include "scene/FixedCamera.h"
#include "effects/DynamicLights.h"
#include "device/DeviceObjects.h"

namespace {

// Leaves alpha out, so the alpha channel of the render target survives the draws. DrawLevelMesh
// sets this mask and does not put the old one back.
constexpr DWORD kColourWriteRgb = D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE;

// The device that g_decls was made for. A different current device means the cached pointers can
// no longer be used.
IDirect3DDevice9* g_declDevice = nullptr;
IDirect3DVertexDeclaration9* g_decls[kModelVertexLayouts] = {};

// Spells out one vertex element as stream, byte offset, type, usage and usage index; the offsets
// below must match the layout of the buffers exactly.
#define E(stream, offset, type, usage, index) \
  { stream, offset, D3DDECLTYPE_##type, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_##usage, index }
// 12 + 12 + 8 = 32 bytes per vertex.
const D3DVERTEXELEMENT9 kStatic[] = {E(0, 0, FLOAT3, POSITION, 0), E(0, 12, FLOAT3, NORMAL, 0),
                                     E(0, 24, FLOAT2, TEXCOORD, 0), D3DDECL_END()};
// Also 32 bytes, since the three direction vectors take 4 bytes each. D3DCOLOR components reach
// the vertex shader as 0..1, so signed directions have to be expanded there.
const D3DVERTEXELEMENT9 kStaticPacked[] = {E(0, 0, FLOAT3, POSITION, 0), E(0, 12, D3DCOLOR, NORMAL, 0),
                                           E(0, 16, FLOAT2, TEXCOORD, 0), E(0, 24, D3DCOLOR, TANGENT, 0),
                                           E(0, 28, D3DCOLOR, BINORMAL, 0), D3DDECL_END()};
// Ends at byte 44, after four float weights and four byte indices.
const D3DVERTEXELEMENT9 kShaderSkin[] = {E(0, 0, FLOAT3, POSITION, 0), E(0, 12, D3DCOLOR, NORMAL, 0),
                                         E(0, 16, FLOAT2, TEXCOORD, 0), E(0, 24, FLOAT4, BLENDWEIGHT, 0),
                                         E(0, 40, UBYTE4, BLENDINDICES, 0), D3DDECL_END()};
// The layout above plus tangent and binormal, ending at byte 52. SetModelStreams recognises it by
// that stride.
const D3DVERTEXELEMENT9 kShaderSkinTangent[] = {
    E(0, 0, FLOAT3, POSITION, 0),     E(0, 12, D3DCOLOR, NORMAL, 0),    E(0, 16, FLOAT2, TEXCOORD, 0),
    E(0, 24, FLOAT4, BLENDWEIGHT, 0), E(0, 40, UBYTE4, BLENDINDICES, 0), E(0, 44, D3DCOLOR, TANGENT, 0),
    E(0, 48, D3DCOLOR, BINORMAL, 0),  D3DDECL_END()};
// Every vector starts on a 16-byte boundary although only 12 bytes of it are read. Texture
// coordinates come from stream 1, so the skinned buffer holds none.
const D3DVERTEXELEMENT9 kSoftwareSkin[] = {E(0, 0, FLOAT3, POSITION, 0), E(0, 16, FLOAT3, NORMAL, 0),
                                           E(1, 0, FLOAT2, TEXCOORD, 0), D3DDECL_END()};
// Four 16-byte vectors give the 64-byte stride that SetModelStreams tests for.
const D3DVERTEXELEMENT9 kSoftwareSkinTangent[] = {E(0, 0, FLOAT3, POSITION, 0), E(0, 16, FLOAT3, NORMAL, 0),
                                                  E(0, 32, FLOAT3, TANGENT, 0),  E(0, 48, FLOAT3, BINORMAL, 0),
                                                  E(1, 0, FLOAT2, TEXCOORD, 0),  D3DDECL_END()};
// The colour layouts read a D3DCOLOR from stream 1. SetModelStreams does not choose them, so code
// that does must bind stream 1 itself.
const D3DVERTEXELEMENT9 kStaticColour[] = {E(0, 0, FLOAT3, POSITION, 0), E(0, 12, FLOAT3, NORMAL, 0),
                                           E(0, 24, FLOAT2, TEXCOORD, 0), E(1, 0, D3DCOLOR, COLOR, 0),
                                           D3DDECL_END()};
const D3DVERTEXELEMENT9 kStaticPackedColour[] = {E(0, 0, FLOAT3, POSITION, 0), E(0, 12, D3DCOLOR, NORMAL, 0),
                                                 E(0, 16, FLOAT2, TEXCOORD, 0), E(0, 24, D3DCOLOR, TANGENT, 0),
                                                 E(0, 28, D3DCOLOR, BINORMAL, 0), E(1, 0, D3DCOLOR, COLOR, 0),
                                                 D3DDECL_END()};
#undef E
// Indexed directly by ModelVertexLayout, so the order here has to follow the values of that
// enumeration.
const D3DVERTEXELEMENT9* const kLayouts[kModelVertexLayouts] = {
    kStatic,       kStaticPacked, kShaderSkin, kShaderSkinTangent, kSoftwareSkin, kSoftwareSkinTangent,
    kStaticColour, kStaticPackedColour};

IDirect3DDevice9* Device() { return RenderDevice.device; }

// A reflection turns clockwise triangles into counter-clockwise ones, so the draw functions pass
// this on as the reversed argument of SetMaterialCull.
bool MirrorView() { return MainPassFlag == 0; }

void BlendAlpha(IDirect3DDevice9* d) {
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

// The source factor is ONE, so the alpha of the texture does not weaken what is added.
void BlendAdd(IDirect3DDevice9* d) {
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
}

// Indices start at 0 because each row owns its index buffer, while the vertex range covers the
// whole model. The stream and the row's index buffer must be bound before the call.
void DrawMaterialTriangles(IDirect3DDevice9* d, const ModelRecord& m, const MaterialRow& row) {
  d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, m.VertexCount, 0, row.faceCount);
}

}  // namespace

void SetMaterialCull(IDirect3DDevice9* d, uint8_t cull, bool reversed) {
  if (cull == 0)
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  else if (cull == 1)
    d->SetRenderState(D3DRS_CULLMODE, reversed ? D3DCULL_CCW : D3DCULL_CW);
  else if (cull == 2)
    d->SetRenderState(D3DRS_CULLMODE, reversed ? D3DCULL_CW : D3DCULL_CCW);
}

// Only switches states on. Nothing here undoes what an earlier material left behind, so a caller
// that mixes blend modes has to reset the states between draws, as DrawLevelMesh does.
void SetMaterialBlend(IDirect3DDevice9* d, uint8_t blendMode, uint8_t alphaRef) {
  if (blendMode == 1) {
    d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHAREF, alphaRef);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  } else if (blendMode == 2 || blendMode == 3) {
    if (blendMode == 2)
      BlendAlpha(d);
    else
      BlendAdd(d);
    // Without depth writes a see-through surface does not hide what is drawn behind it later; the
    // caller turns them on again.
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  }
}

// The texture of stage 0 for a material: the mip-level test texture, a
// video texture advanced by one step, or the model texture (frame n of an
// animated one); the frame is used once.
void BindMaterialTexture(ModelRecord& m, int32_t material) {
  // Rows and materials are two arrays whose sizes are checked separately: an index outside the
  // rows is ignored, and a row without a material gets slot -1.
  if (material < 0 || size_t(material) >= m.MaterialRows.size()) return;
  MaterialRow& row = m.MaterialRows[size_t(material)];
  const ModelMaterial* mat = size_t(material) < m.materials.size() ? &m.materials[size_t(material)] : nullptr;
  const int32_t slot = mat ? mat->textures.diffuseSlot : -1;
  IDirect3DDevice9* d = Device();
  if (cv::drawmipmap && slot != -1) {
    if (MipMapTestTextureIndex >= 0) LoadModelTexture(0, MipMapTestTextureIndex);
    return;
  }
  if (mat && row.VideoTexture && mat->videoTexture >= 0 && size_t(mat->videoTexture) < VideoTextureList.size()) {
    if (VideoTexture* v = VideoTextureList[size_t(mat->videoTexture)]) {
      v->Update(false);
      if (d) d->SetTexture(0, v->texture);
    }
  } else {
    int32_t bound = slot;
    // The frames of an animated texture lie in consecutive slots: with slot 40 and TextureFrame 3,
    // slot 43 is bound. The frame is not limited here, so whoever sets it must keep it below
    // animatedFrames.
    if (mat && mat->animatedFrames >= 2 && row.TextureFrame != 0 && slot != -1) bound = slot + row.TextureFrame;
    LoadModelTexture(0, bound);
  }
  row.TextureFrame = 0;
}

IDirect3DVertexDeclaration9* ModelVertexDeclaration(ModelVertexLayout layout) {
  IDirect3DDevice9* d = Device();
  if (!d || layout < 0 || layout >= kModelVertexLayouts) return nullptr;
  if (d != g_declDevice) {
    // Declarations of a device that is gone are dropped, not released.
    for (auto*& decl : g_decls) decl = nullptr;
    g_declDevice = d;
  }
  // A failed creation leaves the entry null, so the next request for this layout tries again.
  if (!g_decls[layout] && FAILED(d->CreateVertexDeclaration(kLayouts[layout], &g_decls[layout])))
    g_decls[layout] = nullptr;
  return g_decls[layout];
}

void ForgetModelVertexDeclarations() {
  // The references are released only while the device that made them is still current; otherwise
  // the pointers are just cleared.
  if (g_declDevice && g_declDevice == Device())
    for (auto*& decl : g_decls)
      if (decl) decl->Release();
  for (auto*& decl : g_decls) decl = nullptr;
  g_declDevice = nullptr;
}

bool SetModelStreams(int32_t model) {
  ModelRecord* m = GetModel(model);
  IDirect3DDevice9* d = Device();
  if (!m || !d) return false;
  const ModelPassState& s = ModelPassStateOf(model);
  // With at most one bone there is nothing to skin, so the static buffer is used whatever the
  // skinning settings say.
  if (m->BoneCount <= 1) {
    if (!m->VertexBuffer) return false;
    d->SetVertexDeclaration(ModelVertexDeclaration(m->PackedLayout ? kLayoutStaticPacked : kLayoutStatic));
    d->SetStreamSource(0, m->VertexBuffer, 0, m->VertexStride);
    return true;
  }
  // Shader skinning needs both the model's own flag and the global switch; if either is off, the
  // software buffer is used.
  if (s.VsSkinning && cv::hwskin) {
    if (!m->SkinningBuffer) return false;
    d->SetVertexDeclaration(
        ModelVertexDeclaration(m->SkinningStride == 52 ? kLayoutShaderSkinTangent : kLayoutShaderSkin));
    d->SetStreamSource(0, m->SkinningBuffer, 0, m->SkinningStride);
    return true;
  }
  if (!SoftwareSkinBuffer) return false;
  // A stride set for the pass wins over the model's own. It also decides the declaration, so it
  // must describe what was really written to the shared buffer.
  const uint32_t stride = s.SkinStride ? s.SkinStride : m->SoftwareSkinStride;
  d->SetVertexDeclaration(ModelVertexDeclaration(stride == 64 ? kLayoutSoftwareSkinTangent : kLayoutSoftwareSkin));
  d->SetStreamSource(0, SoftwareSkinBuffer, 0, stride);
  // Two floats per vertex, hence the 8-byte stride.
  d->SetStreamSource(1, m->TexCoordBuffer, 0, 8);
  return true;
}

bool DrawLevelMesh(int32_t model) {
  ModelRecord* m = GetModel(model);
  IDirect3DDevice9* d = Device();
  if (!m || !d) return false;
  const ModelPassState& s = ModelPassStateOf(model);
  const bool ghost = s.Ghost != 0;
  // The stream is bound at the first material that passes the filters, so a model with nothing to
  // draw leaves the device's streams alone.
  bool streams = false, drew = false;
  for (size_t i = 0; i < m->MaterialRows.size(); ++i) {
    const MaterialRow& row = m->MaterialRows[i];
    if (ghost && row.BlendMode != 0) continue;
    if (row.BlendMode == 0) {
      d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
      d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    } else {
      SetMaterialBlend(d, row.BlendMode, row.AlphaRef);
    }
    // Fading forces alpha blending, even on opaque and additive materials. Opaque ones keep their
    // depth writes, since only blend modes 2 and 3 turned them off above. A ghost that is also
    // fading draws nothing.
    if (s.Fade < 1.0f) {
      if (ghost) continue;
      BlendAlpha(d);
    }
    if (!streams) {
      d->SetRenderState(D3DRS_COLORWRITEENABLE, kColourWriteRgb);
      if (!SetModelStreams(model)) return drew;
      streams = true;
    }
    // Ghost reverses the winding like a mirror view.
    SetMaterialCull(d, row.CullMode, MirrorView() || ghost);
    BindMaterialTexture(*m, int32_t(i));
    d->SetIndices(row.indexBuffer);
    BeginMaterialPass(model, int32_t(i), false);
    DrawMaterialTriangles(d, *m, row);
    drew = true;
    // Puts the states back after every material, so that neither the next row nor the next model
    // inherits them.
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  }
  return drew;
}

bool DrawLevelMeshBlended(int32_t model) {
  ModelRecord* m = GetModel(model);
  IDirect3DDevice9* d = Device();
  if (!m || !d) return false;
  // Deferred mode of the shader path ("deffered" 1) draws the opaque
  // materials here; the forward mode the blended ones.
  const bool deferred = NewRendererSwitch == 1;
  bool streams = false, first = true, drew = false;
  for (size_t i = 0; i < m->MaterialRows.size(); ++i) {
    const MaterialRow& row = m->MaterialRows[i];
    // Forward mode takes only modes above 1. This loop sets just the blend factors; it does not
    // itself enable blending or stop depth writes.
    if (!deferred) {
      if (row.BlendMode <= 1) continue;
      if (row.BlendMode == 2) {
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
      } else {
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
      }
    } else if (row.BlendMode > 1) {
      // Deferred mode keeps modes 0 and 1, so alpha-tested materials count as opaque here.
      continue;
    }
    if (!streams) {
      if (!SetModelStreams(model)) return drew;
      streams = true;
    }
    d->SetIndices(row.indexBuffer);
    SetMaterialCull(d, row.CullMode, MirrorView());
    BindMaterialTexture(*m, int32_t(i));
    // The last argument is true for the first material drawn in forward mode only; skipped rows do
    // not use it up.
    BeginPerPixelMaterialPass(model, int32_t(i), false, first && !deferred);
    first = false;
    if (i < m->materials.size()) LoadModelTexture(1, m->materials[i].textures.normalSlot);
    DrawMaterialTriangles(d, *m, row);
    drew = true;
  }
  return drew;
}

void DrawLevelMeshTransparent(int32_t model) {
  ModelRecord* m = GetModel(model);
  IDirect3DDevice9* d = Device();
  if (!m || !d || !SetModelStreams(model)) return;
  const ModelPassState& s = ModelPassStateOf(model);
  // The pass cache does not know this effect: end any open pass first.
  if (PassCache.slot != -1) EndEffectPass(PassCache.slot);
  // Row-vector order: world, then view, then projection. It is the same for all materials, so it
  // is computed once.
  const D3DXMATRIX wvp = s.ModelWorld * PassState.PassView() * PassState.projection;
  for (size_t i = 0; i < m->MaterialRows.size(); ++i) {
    const MaterialRow& row = m->MaterialRows[i];
    if (row.BlendMode <= 1) continue;
    const MaterialTextureEntry* tex = i < m->materials.size() ? &m->materials[i].textures : nullptr;
    // The cube variant needs both the flag and a cube index. The same choice of 2 or 0 must pick
    // the effect and its handles, since handles belong to the effect they came from.
    const bool cube = tex && tex->environmentFlag && tex->cubeIndex != -1;
    ID3DXEffect* effect = MiscEffectSet.effects[cube ? 2 : 0];
    d->SetIndices(row.indexBuffer);
    SetMaterialCull(d, row.CullMode, MirrorView());
    // Modes above 2 are all treated as additive. The alpha reference has no effect here, because
    // mode 1 was skipped above.
    SetMaterialBlend(d, row.BlendMode == 2 ? 2 : 3, row.AlphaRef);
    BindMaterialTexture(*m, int32_t(i));
    if (cube && tex->cubeIndex < kCubeTextureTableSize) d->SetTexture(2, CubeTextureTable[tex->cubeIndex].texture);
    if (tex) LoadModelTexture(1, tex->normalSlot);
    if (!effect) continue;
    effect->SetMatrix(MiscEffectSet.handles[cube ? 2 : 0][kFxWorldViewProj], &wvp);
    effect->SetMatrix(MiscEffectSet.handles[cube ? 2 : 0][kFxWorld], &s.ModelWorld);
    effect->SetFloatArray("EyePosition", &PassState.eye.x, 3);
    effect->SetTechnique(MiscEffectSet.handles[cube ? 2 : 0][kFxGlassBumpReflect]);
    UINT passes = 0;
    // With D3DXFX_DONOTSAVESTATE the effect does not restore the device states it changes. The
    // parameters are set before BeginPass, so no CommitChanges is needed.
    effect->Begin(&passes, D3DXFX_DONOTSAVESTATE);
    effect->BeginPass(0);
    DrawMaterialTriangles(d, *m, row);
    effect->EndPass();
    effect->End();
  }
  // Undoes SetMaterialBlend once for the whole loop, which works because every row drawn here
  // blends.
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

