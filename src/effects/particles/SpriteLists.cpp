/*
 * Turns flares and bone-attached sprites into quads and draws them through Direct3D 9, with vertex
 * buffers, a corner stream and quad indices shared through ParticleObjects. Flares are gathered by
 * Append, drawn in one fixed-function call and marked inactive by that draw, so their storage is
 * reused in the next frame. Sprite batches stay until cleared; DrawSpriteBatches sets the common
 * device state once and then draws each batch that has items through an effect. Drawing a batch
 * also advances its animation, so a second draw in one frame would play it twice as fast.
 */
#include "effects/particles/SpriteLists.h"

#include <cmath>
#include <cstring>

#include "effects/particles/EmitterRecord.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_effect.h"
#include "device/EffectSets.h"
#include "effects/FrameDrawCounters.h"
#include "device/RenderDevice.h"
#include "effects/particles/ParticleDrawing.h"
#include "effects/particles/ParticleSimulation.h"
#include "device/TextureTables.h"
#include "device/CameraState.h"

std::vector<std::unique_ptr<FlareSprite>> FlareSpriteList::items;
std::vector<std::unique_ptr<SpriteBatch>> SpriteBatches;

namespace {

// The transpose of a pure rotation is its inverse. The translation is zeroed first, as transposing
// would otherwise carry it into the fourth column.
D3DXMATRIX InverseViewRotation(const D3DXMATRIX& view) {
  D3DXMATRIX r = view, out;
  r._41 = r._42 = r._43 = 0.0f;
  D3DXMatrixTranspose(&out, &r);
  return out;
}

D3DXMATRIX DeviceView(IDirect3DDevice9* d) {
  D3DMATRIX v{};
  d->GetTransform(D3DTS_VIEW, &v);
  return D3DXMATRIX(v);
}

const float* (*g_personBone)(int32_t person, int32_t bone) = nullptr;

// A bone's world matrix of a person's posed model, or null.
const D3DXMATRIX* PersonBone(int32_t person, int32_t bone) {
  return g_personBone ? reinterpret_cast<const D3DXMATRIX*>(g_personBone(person, bone)) : nullptr;
}

D3DXVECTOR3 Unit(const D3DXVECTOR3& v) {
  const float l = D3DXVec3Length(&v);
  return l > 0.0f ? v / l : D3DXVECTOR3(0, 0, 0);
}

}  // namespace

void FlareSpriteList::Append(const float position[3], uint32_t colour, float size, int32_t texture) {
  FlareSprite* f = nullptr;
  // Drawn flares stay allocated and only turn inactive, so a list that has reached its usual size
  // allocates nothing more.
  for (auto& item : items)
    if (!item->active) {
      f = item.get();
      break;
    }
  if (!f) {
    if (items.size() >= kMaxFlareSprites) return;
    items.push_back(std::make_unique<FlareSprite>());
    f = items.back().get();
  }
  f->active = 1;
  std::memcpy(f->position, position, sizeof f->position);
  f->colour = colour;
  f->size = size;
  f->texture = texture;
}

void FlareCorners(const FlareSprite& f, const D3DXMATRIX& inverseView, D3DXVECTOR3 out[4]) {
  const float s = f.size;
  const D3DXVECTOR3 corners[4] = {{-s, -s, 0}, {-s, s, 0}, {s, -s, 0}, {s, s, 0}};
  const D3DXVECTOR3 p(f.position);
  for (int k = 0; k < 4; ++k) {
    D3DXVECTOR3 c;
    // Transformed as a direction, so only the rotation acts on the corner; the flare's own
    // position is added afterwards.
    D3DXVec3TransformNormal(&c, &corners[k], &inverseView);
    out[k] = p + c;
  }
}

int DrawFlareSprites() {
  auto& items = FlareSpriteList::items;
  bool any = false;
  for (auto& f : items) any = any || f->active;
  if (!any) return 0;
  IDirect3DDevice9* d = RenderDevice.device;
  int drawn = 0;
  if (!d) {
    // The flares are dropped even when they cannot be drawn; otherwise they would appear late, in
    // a frame they do not belong to.
    for (auto& f : items) f->active = 0;
    return 0;
  }
  ParticleDeviceObjects& o = ParticleObjects(d);
  const D3DXMATRIX billboard = InverseViewRotation(DeviceView(d));
  void* data = nullptr;
  // The locked range covers the whole list, not just the active flares: at most 128 x 4 = 512
  // vertices. Discarding the old contents lets the driver hand out fresh memory instead of waiting
  // for the previous draw.
  if (!o.flareBuffer || FAILED(o.flareBuffer->Lock(0, UINT(items.size() * 4 * kFixedParticleVertexBytes), &data,
                                                   D3DLOCK_DISCARD)) ||
      !data) {
    for (auto& f : items) f->active = 0;
    return 0;
  }
  FixedParticleVertex* v = static_cast<FixedParticleVertex*>(data);
  for (auto& f : items) {
    if (!f->active) continue;
    f->active = 0;
    D3DXVECTOR3 corners[4];
    FlareCorners(*f, billboard, corners);
    for (int k = 0; k < 4; ++k) {
      // Indexed by drawn and not by list position, so active flares are packed without gaps and
      // one draw call from vertex 0 covers them.
      FixedParticleVertex& out = v[drawn * 4 + k];
      out.position[0] = corners[k].x;
      out.position[1] = corners[k].y;
      out.position[2] = corners[k].z;
      out.colour = f->colour;
    }
    ++drawn;
  }
  o.flareBuffer->Unlock();
  // One draw call means one texture for all flares, that of the first element. Append fills from
  // the front after each clearing, so this is the first flare added since the last draw. A value
  // of -1 leaves the bound texture in place.
  const int32_t texture = items.front()->texture;
  if (texture != -1) LoadModelTexture(0, texture);
  d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  d->SetVertexShader(nullptr);
  d->SetPixelShader(nullptr);
  d->SetVertexDeclaration(o.fixedDeclaration);
  d->SetStreamSource(0, o.flareBuffer, 0, kFixedParticleVertexBytes);
  d->SetStreamSource(1, o.cornerStream, 0, 8);
  d->SetIndices(o.quadIndices);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  d->SetTransform(D3DTS_WORLD, &identity);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // Texture times colour times four: a colour byte of 64 already gives about full texture
  // brightness (64 / 255 x 4 = 1.004), and larger ones overbrighten it.
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE4X);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  // Plain addition gives the same result in any order, so the flares need no sorting; black texels
  // add nothing.
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  // Four vertices and two triangles per flare: 3 flares make 12 vertices and 6 triangles.
  d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(drawn * 4), 0, UINT(drawn * 2));
  FrameDrawCounters.Add(uint32_t(drawn * 4), uint32_t(drawn * 2));
  // The states from here on are put back by hand for the drawing that follows; a state newly
  // changed above needs its counterpart here.
  d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetStreamSource(1, nullptr, 0, 0);
  return drawn;
}

void SpriteAtlasCell(float frame, uint32_t tilesAcross, uint32_t* column, uint32_t* row) {
  const float f = std::floor(frame);
  // A negative frame is clamped to cell 0. Frame 9.7 with 4 tiles across becomes 9, which is row
  // 2, column 1.
  uint32_t c = uint32_t(TruncateClamped(f, 0, UINT32_MAX)), r = 0;
  if (tilesAcross == 0) tilesAcross = 1;
  r = c / tilesAcross;
  c = c % tilesAcross;
  *column = c;
  *row = r;
}

bool AdvanceSpriteItem(SpriteBatchItem& item, const SpriteBatch& batch, float ticks) {
  // With 16 frames and a frameSpeed of 0.5, an item starting at frame 0 ends after 32 ticks. An
  // ended item only turns inactive; it stays in the batch's list.
  item.frame += item.frameSpeed * ticks;
  if (item.frame >= float(batch.frameCount)) item.active = 0;
  return item.active != 0;
}

void DrawSpriteBatch(SpriteBatch& batch) {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  ParticleDeviceObjects& o = ParticleObjects(d);
  struct Vertex {
    float position[3];
    uint32_t colour;
    float cell[2];
  };
  std::vector<Vertex> vertices;
  const D3DXVECTOR3 eye(CameraState.eye);
  const float ticks = ParticleFrameTicks();
  for (auto& itemPtr : batch.items) {
    SpriteBatchItem& item = *itemPtr;
    if (!item.active) continue;
    D3DXVECTOR3 position(item.localPosition), direction(item.localDirection);
    // A person's bone takes precedence over skeletonBones, where each matrix takes 16 floats. With
    // neither, the local position and direction are used as world values.
    const D3DXMATRIX* bone = item.person != -1 ? PersonBone(item.person, item.bone)
                             : item.skeletonBones ? reinterpret_cast<const D3DXMATRIX*>(item.skeletonBones +
                                                                                        size_t(item.bone) * 16)
                                                  : nullptr;
    if (bone) {
      D3DXVec3TransformCoord(&position, &position, bone);
      D3DXVec3TransformNormal(&direction, &direction, bone);
    }
    uint32_t column = 0, row = 0;
    SpriteAtlasCell(item.frame, batch.tilesAcross, &column, &row);
    const D3DXVECTOR3 toEye = Unit(eye - position);
    D3DXVECTOR3 side;
    // Perpendicular to both the sprite's direction and the line to the eye, so the quad turns
    // about its own length to face the camera. When the two are parallel the cross product is
    // zero, and Unit makes the quad collapse to no width instead of producing NaN.
    D3DXVec3Cross(&side, &direction, &toEye);
    side = Unit(side) * item.halfWidth;
    // The direction is not normalised, so its own length and any scale in the bone matrix stretch
    // the quad.
    const D3DXVECTOR3 along = direction * item.length;
    const D3DXVECTOR3 corners[4] = {position + side, position - side, position - side + along, position + side + along};
    for (const D3DXVECTOR3& c : corners) vertices.push_back({{c.x, c.y, c.z}, item.colour, {float(column), float(row)}});
    // Advanced after its vertices are stored, so the starting frame is shown once. This happens
    // even when a later step fails and nothing is drawn.
    AdvanceSpriteItem(item, batch, ticks);
  }
  if (vertices.empty() || !o.shaderBuffer) return;
  // Quads beyond the buffer's capacity are left out of this draw, though their animation has
  // already moved on.
  const uint32_t quads = std::min<uint32_t>(uint32_t(vertices.size() / 4), kParticleQuadCapacity);
  void* data = nullptr;
  if (FAILED(o.shaderBuffer->Lock(0, quads * 4 * sizeof(Vertex), &data, D3DLOCK_DISCARD)) || !data) return;
  std::memcpy(data, vertices.data(), quads * 4 * sizeof(Vertex));
  o.shaderBuffer->Unlock();
  LoadModelTexture(0, batch.texture);
  static const uint32_t kBlend[3][2] = {
      {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {D3DBLEND_ONE, D3DBLEND_ONE}, {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO}};
  // An unknown kind falls back to alpha blending, which also keeps the table index in range.
  const uint8_t kind = batch.blendKind <= 2 ? batch.blendKind : 0;
  d->SetRenderState(D3DRS_SRCBLEND, kBlend[kind][0]);
  d->SetRenderState(D3DRS_DESTBLEND, kBlend[kind][1]);
  ID3DXEffect* fx = MiscEffectSet.effects[0];
  if (!fx || FAILED(fx->SetTechnique("AnimPlane"))) return;
  // The size of one atlas cell in texture coordinates: 4 x 4 tiles give 0.25 and 0.25. The lower
  // bound of 1 avoids a division by zero.
  const D3DXVECTOR4 soft(1.0f / float(std::max(1u, batch.tilesAcross)), 1.0f / float(std::max(1u, batch.tilesDown)),
                         0, 0);
  fx->SetVector("soft_param", &soft);
  UINT passes = 0;
  // The effect neither saves nor restores device state, so what its pass changes stays changed
  // after End.
  if (FAILED(fx->Begin(&passes, D3DXFX_DONOTSAVESTATE))) return;
  fx->BeginPass(0);
  d->SetStreamSource(0, o.shaderBuffer, 0, sizeof(Vertex));
  d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, quads * 4, 0, quads * 2);
  fx->EndPass();
  fx->End();
  FrameDrawCounters.Add(quads * 4, quads * 2);
}

void SetSpritePersonBones(const float* (*personBone)(int32_t person, int32_t bone)) { g_personBone = personBone; }

void DrawSpriteBatches() {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  bool setUp = false;
  for (auto& batch : SpriteBatches) {
    if (batch->items.empty()) continue;
    // Done at the first batch that has items, so a frame without sprites leaves the device state
    // untouched.
    if (!setUp) {
      setUp = true;
      ParticleDeviceObjects& o = ParticleObjects(d);
      // Writes red, green and blue and leaves the target's alpha as it is.
      d->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);
      d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
      d->SetStreamSource(1, o.cornerStream, 0, 8);
      d->SetIndices(o.quadIndices);
      d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
      d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
      d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
      d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
      if (ID3DXEffect* fx = MiscEffectSet.effects[0]) {
        D3DMATRIX v{}, p{};
        d->GetTransform(D3DTS_VIEW, &v);
        d->GetTransform(D3DTS_PROJECTION, &p);
        // There is no world matrix in the product, because DrawSpriteBatch already builds its
        // vertices in world space.
        const D3DXMATRIX wvp = D3DXMATRIX(v) * D3DXMATRIX(p);
        fx->SetMatrix("WorldViewProj", &wvp);
      }
    }
    DrawSpriteBatch(*batch);
  }
  if (setUp) {
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetStreamSource(1, nullptr, 0, 0);
  }
}

void ClearSpriteBatches() { SpriteBatches.clear(); }
