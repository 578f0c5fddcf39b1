/*
 * Builds wound geometry from a person's skinned mesh and draws it with the person's current pose.
 * AddPersonWoundDecal skins the model on the CPU into a shared scratch buffer, BuildWoundTriangles
 * selects and maps the triangles, and the result is appended to the person's vertex buffer. The
 * stored vertices are in the bind pose, so DrawSkinnedDecals can skin them again at each draw.
 * DrawPersonWoundDecals sets the render states once and calls it for each eligible instance. The
 * scratch buffer has no lock, so additions must not overlap.
 */
#include "render/PersonWoundDecals.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "persons/ModelTable.h"
#include "persons/ModelSkinning.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_effect.h"
#include "render/EffectSets.h"
#include "render/RenderDevice.h"
#include "render/TextureTables.h"

uint8_t WoundDecalsOn = 0;

namespace {

constexpr size_t kSkinnedFloats = 8;  // 32-byte skinned vertices
constexpr float kWoundDrawDistance = 1500.0f;

// The skinning scratch buffer: grown, never shrunk.
std::vector<float> g_scratch;

// Vertex 3 starts at float 24; the first three of its eight floats are the position.
D3DXVECTOR3 At(const float* skinned, uint16_t v) { return D3DXVECTOR3(skinned + size_t(v) * kSkinnedFloats); }

// The axis the wound is projected along: the largest of |x|, |z|, |y|,
// tested in that order, a later equal one winning (0 x, 1 z, 2 y).
int ProjectionAxis(const D3DXVECTOR3& d) {
  int axis = 0;
  float best = std::fabs(d.x);
  if (std::fabs(d.z) >= best) axis = 1, best = std::fabs(d.z);
  if (std::fabs(d.y) >= best) axis = 2;
  return axis;
}

// Model-space point -> (u, v) of the wound's square (0 to 1 across it).
void Project(const D3DXVECTOR3& p, const D3DXVECTOR3& hit, float scale, int axis, float* u, float* v) {
  // scale is 2 / WoundSize, so the square spans half of WoundSize. With size 20, a point 5 units
  // from the hit gives 5 * 0.1 + 0.5 = 1, the square's edge.
  const D3DXVECTOR3 q = (p - hit) * scale;
  switch (axis) {
    case 0: *u = q.z, *v = q.y; break;
    case 1: *u = q.x, *v = q.y; break;
    default: *u = q.x, *v = q.z; break;
  }
  *u += 0.5f;
  *v += 0.5f;
}

bool Finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

}  // namespace

size_t BuildWoundTriangles(PersonRecord& p, const ModelRecord& model, const float* skinned, int32_t code,
                           std::vector<WoundVertex>& out) {
  if (!p.DecalTriangles || p.decalTriangles >= p.decalMaximum) return 0;
  // A zero or non-finite size would spoil the division for scale below, and a non-finite point
  // would spoil the coordinates.
  if (!Finite3(p.WoundPoint) || !Finite3(p.WoundDirection) || !std::isfinite(p.WoundRadius) ||
      !(std::isfinite(p.WoundSize) && p.WoundSize > 0.0f))
    return 0;
  // Only the low byte counts. Code 6 gives column 2 and row 1.
  code &= 0xFF;
  const float column = float(code % 4), row = float(code / 4);
  // Into model space by the inverse of the model's transform.
  D3DXMATRIX transform, inverse;
  std::memcpy(&transform, model.ModelMatrix, sizeof(transform));
  // A matrix without an inverse falls back to identity, which treats the hit as already in model
  // space.
  if (!D3DXMatrixInverse(&inverse, nullptr, &transform)) D3DXMatrixIdentity(&inverse);
  D3DXVECTOR3 hit, dir;
  const D3DXVECTOR3 worldHit(p.WoundPoint), worldDir(p.WoundDirection);
  D3DXVec3TransformCoord(&hit, &worldHit, &inverse);
  D3DXVec3TransformNormal(&dir, &worldDir, &inverse);
  const float r2 = p.WoundRadius * p.WoundRadius;
  const float scale = 2.0f / p.WoundSize;

  // The guard above made the difference positive. Stopping at this many triangles keeps the append
  // inside decalMaximum.
  const size_t room = size_t(p.decalMaximum - p.decalTriangles);
  // The same count sizes the scratch buffer in AddPersonWoundDecal, so indices below it stay
  // inside the skinned data.
  const size_t vertexCount = std::max<size_t>(model.VertexCount, model.VertexSlots);
  std::vector<uint32_t> taken;
  D3DXVECTOR3 normalSum(0, 0, 0);
  for (size_t t = 0; t + 2 < model.Triangles.size() && taken.size() < room; t += 3) {
    const uint16_t a = model.Triangles[t], b = model.Triangles[t + 1], c = model.Triangles[t + 2];
    if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
    const D3DXVECTOR3 A = At(skinned, a), B = At(skinned, b), C = At(skinned, c);
    bool near = false;
    for (const D3DXVECTOR3* q : {&A, &B, &C}) {
      const D3DXVECTOR3 d = *q - hit;
      near = near || D3DXVec3LengthSq(&d) < r2;
    }
    if (!near) continue;
    const D3DXVECTOR3 e1 = B - C, e2 = A - C;
    D3DXVECTOR3 n;
    D3DXVec3Cross(&n, &e1, &e2);
    // Keeps triangles whose normal points against the wound direction, so the far side of the body
    // takes no wound. With dir (0, 0, 1) and n (0, 0, -2) the dot is -2 and the triangle stays.
    if (D3DXVec3Dot(&n, &dir) >= 0.0f) continue;
    taken.push_back(uint32_t(t / 3));
    // The normals are not normalised, so larger triangles weigh more in the choice of axis.
    normalSum += n;
  }
  if (taken.empty()) return 0;
  // One axis for the whole wound keeps the coordinates continuous across shared edges.
  const int axis = ProjectionAxis(normalSum);

  // A wound of size 10 allows 15 repeats. Repeats are summed over all its triangles, counting
  // every earlier entry of the same triangle in the person's list.
  const size_t repeatLimit = size_t(p.WoundSize * 1.5f);
  size_t repeats = 0;
  // Collected locally, so giving up at the repeat limit leaves the person's list and out
  // untouched.
  std::vector<WoundVertex> written;
  std::vector<int32_t> numbers;
  // Each cell is a quarter of the atlas both ways: column 2, row 1 covers u 0.5 to 0.75 and v 0.25
  // to 0.5.
  const float left = column * 0.25f, right = left + 0.25f, top = row * 0.25f, bottom = top + 0.25f;
  for (uint32_t t : taken) {
    const uint16_t* tri = &model.Triangles[size_t(t) * 3];
    float u[3], v[3];
    for (int k = 0; k < 3; ++k) {
      Project(At(skinned, tri[k]), hit, scale, axis, &u[k], &v[k]);
      u[k] = u[k] * 0.25f + left;
      v[k] = v[k] * 0.25f + top;
    }
    auto all = [](const float* x, auto test) { return test(x[0]) && test(x[1]) && test(x[2]); };
    // Dropped only when all three corners lie beyond the same edge of the cell; a triangle that
    // crosses an edge stays whole, with coordinates outside the cell.
    if (all(u, [&](float x) { return x <= left; }) || all(u, [&](float x) { return x >= right; }) ||
        all(v, [&](float x) { return x <= top; }) || all(v, [&](float x) { return x >= bottom; }))
      continue;
    for (int32_t known : *p.DecalTriangles)
      if (known == int32_t(t) && ++repeats > repeatLimit) return 0;  // this spot is full
    numbers.push_back(int32_t(t));
    for (int k = 0; k < 3; ++k) {
      const uint16_t vi = tri[k];
      WoundVertex w{};
      // The position comes from the model, not from the skinned data, because drawing applies the
      // bones again. Arrays too short for the vertex leave zeros.
      if (size_t(vi) * 4 + 3 < model.Positions.size()) std::memcpy(w.position, &model.Positions[size_t(vi) * 4], 12);
      w.u = u[k];
      w.v = v[k];
      w.column = column;
      w.row = row;
      if (size_t(vi) * 4 + 3 < model.PaletteWeights.size())
        std::memcpy(w.weights, &model.PaletteWeights[size_t(vi) * 4], 16);
      if (vi < model.PaletteIndices.size()) std::memcpy(w.bones, &model.PaletteIndices[vi], 4);
      written.push_back(w);
    }
  }
  p.DecalTriangles->insert(p.DecalTriangles->end(), numbers.begin(), numbers.end());
  out.insert(out.end(), written.begin(), written.end());
  return numbers.size();
}

void AddPersonWoundDecal(int32_t person, int32_t code) {
  if (!WoundDecalsOn) return;
  PersonRecord* p = GetPersonRecord(person);
  if (!p || !p->ModelInstance || !p->ModelInstance->SkinMatrices) return;
  if (p->decalTriangles >= p->decalMaximum) return;
  const ModelRecord* model = GetModel(p->modelIndex);
  if (!model || model->Bones.size() < 2) return;
  const size_t slots = std::max<size_t>(model->VertexCount, model->VertexSlots);
  if (g_scratch.size() < slots * kSkinnedFloats) g_scratch.assign(slots * kSkinnedFloats, 0.0f);
  SkinModelVertices(model, g_scratch.data(), p->ModelInstance->SkinMatrices);
  std::vector<WoundVertex> vertices;
  const size_t triangles = BuildWoundTriangles(*p, *model, g_scratch.data(), code, vertices);
  if (triangles == 0) return;
  void* data = nullptr;
  // A triangle takes 3 * 48 = 144 bytes, so with 10 already stored the new ones start at byte
  // 1440.
  const UINT offset = UINT(p->decalTriangles) * 144, bytes = UINT(triangles * 144);
  if (p->DecalVertexBuffer && SUCCEEDED(p->DecalVertexBuffer->Lock(offset, bytes, &data, 0)) && data) {
    std::memcpy(data, vertices.data(), bytes);
    p->DecalVertexBuffer->Unlock();
  }
  p->decalTriangles += int32_t(triangles);
}

// Draws the person's stored triangles in one call, skinned by a technique matched to the model's
// influence count. Blending, bias and depth states come from the caller, DrawPersonWoundDecals.
void PersonModelInstance::DrawSkinnedDecals() {
  IDirect3DDevice9* d = RenderDevice.device;
  PersonRecord* p = Person;
  const ModelRecord* model = p ? GetModel(p->modelIndex) : nullptr;
  if (!d || !p || !model || model->Positions.empty() || p->decalTriangles <= 0 || model->Bones.empty() ||
      !p->DecalVertexBuffer || !SkinMatrices)
    return;
  ID3DXEffect* fx = DecalEffectSet.effects[0];
  if (!fx) return;
  const char* technique = model->MaxInfluences <= 2   ? "SkinMeshDecals2Bone"
                          : model->MaxInfluences == 3 ? "SkinMeshDecals3Bone"
                                                      : "SkinMeshDecals4Bone";
  if (FAILED(fx->SetTechnique(technique))) return;
  // Made for this draw and released after it: no device object is kept
  // past the device that drew.
  static const D3DVERTEXELEMENT9 kElements[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {0, 12, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
      {0, 28, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDWEIGHT, 0},
      {0, 44, D3DDECLTYPE_UBYTE4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
      D3DDECL_END()};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  if (FAILED(d->CreateVertexDeclaration(kElements, &declaration)) || !declaration) return;
  D3DXMATRIX world, view, projection;
  std::memcpy(&world, WorldMatrix, sizeof(world));
  d->GetTransform(D3DTS_VIEW, &view);
  d->GetTransform(D3DTS_PROJECTION, &projection);
  const D3DXMATRIX wvp = world * view * projection;
  fx->SetMatrix("WorldViewProj", &wvp);
  std::vector<D3DXMATRIX> bones;
  // Matrices go in palette order, since the vertices carry palette indices, not bone numbers.
  for (uint16_t bone : model->Palette)
    if (int32_t(bone) < MaxBones) bones.push_back(*reinterpret_cast<const D3DXMATRIX*>(SkinMatrices + size_t(bone) * 16));
  if (!bones.empty()) fx->SetMatrixArray("boneMat", bones.data(), UINT(bones.size()));
  d->SetVertexDeclaration(declaration);
  d->SetStreamSource(0, p->DecalVertexBuffer, 0, 48);
  fx->CommitChanges();
  UINT passes = 0;
  // Begin with 0 makes the effect save the states it changes and restore them at End.
  if (SUCCEEDED(fx->Begin(&passes, 0))) {
    fx->BeginPass(0);
    d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(p->decalTriangles));
    fx->EndPass();
    fx->End();
  }
  d->SetVertexDeclaration(nullptr);
  declaration->Release();
}

void DrawPersonWoundDecals() {
  if (!WoundDecalsOn) return;
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  bool drew = false;
  for (PersonModelInstance* instance : PersonModelInstanceList) {
    if (!instance || !instance->Visible || !instance->PoseReady) continue;
    if (instance->CameraDistance > kWoundDrawDistance) continue;
    PersonRecord* p = instance->Person;
    if (!p || !PersonIsActive(*p) || p->IsPlayer || p->decalTriangles <= 0) continue;
    // States are set at the first person that qualifies, so a frame without wounds changes
    // nothing.
    if (!drew) {
      drew = true;
      d->SetRenderState(D3DRS_COLORWRITEENABLE,
                        D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE);
      float bias = 0.0f;
      d->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, *reinterpret_cast<DWORD*>(&bias));
      // The float's bits are passed as a DWORD. The small negative bias pulls the wound toward the
      // camera, so it wins over the skin it lies on.
      bias = -0.00001f;
      d->SetRenderState(D3DRS_DEPTHBIAS, *reinterpret_cast<DWORD*>(&bias));
      d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
      d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
      d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
      d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
      d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
      d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
      d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
      d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    }
    instance->DrawSkinnedDecals();
  }
  if (!drew) return;
  float zero = 0.0f;
  // Colour mask, cull mode, alpha test, blend factors and depth function stay as set above.
  d->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, *reinterpret_cast<DWORD*>(&zero));
  d->SetRenderState(D3DRS_DEPTHBIAS, *reinterpret_cast<DWORD*>(&zero));
  d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}
