/*
 * Keeps a fixed table of fires and draws their haze as camera-facing quads. AddFire claims the
 * first slot whose strength is 0; DrawFires walks the table, has FireHazeCorners build eight quads
 * for each shown fire, gathers them in one locked vertex buffer and issues a single indexed draw.
 * AddFire leaves hazeShown alone, and DrawFires skips a fire without it.
 */
#include "effects/particles/FireTable.h"

#include <cstring>

#include "platform/d3d9/d3d9.h"
#include "effects/FrameDrawCounters.h"
#include "device/RenderDevice.h"
#include "effects/particles/ParticleDrawing.h"
#include "device/TextureTables.h"
#include "sound/VoiceTable.h"
#include "sound/VoiceTable.h"

Fire FireTable[kFireTableSize];
int32_t CarriedFireIndex = -1;

int AddFire(const D3DXVECTOR3& position, float size, uint32_t colour, uint32_t strength) {
  int index = -1;
  for (int i = 0; i < kFireTableSize; ++i)
    if (FireTable[i].strength == 0) {
      index = i;
      break;
    }
  if (index < 0) return -1;
  Fire& f = FireTable[index];
  // Must be 1 to 255: the value is stored as a byte, and 0 marks a slot as free.
  f.strength = uint8_t(strength);
  f.position[0] = position.x;
  f.position[1] = position.y;
  f.position[2] = position.z;
  // Starts the whole trail at the fire, so that its quads do not first appear at a reused slot's
  // old points.
  if (strength > 100)
    for (FireTrailPoint& t : f.trail) std::memcpy(t.point, f.position, sizeof t.point);
  f.size = f.baseSize = size;
  f.colour = colour;
  f.isOn = 1;
  if (strength >= 200) {
    f.soundVoice = RegisterSound("SOUNDS/AMBIENT/FLAMES/fackel_l_01.wav", 80.0f, 850.0f, 0, 1, &position, 1, 0, 0, 0,
                                 0);
    if (SoundVoice* v = GetSoundVoice(f.soundVoice)) v->Active = 1;
  }
  return index < 512 ? index : -1;
}

// Fire must stay plain data, since its bytes are zeroed without running constructors.
void ClearFireTable() { std::memset(static_cast<void*>(FireTable), 0, sizeof FireTable); }

void FireHazeCorners(const Fire& f, const D3DXMATRIX& billboard, D3DXVECTOR3 out[32]) {
  for (int k = 0; k < 8; ++k) {
    // Half the quad's side: size 20 and weight 0.5 give 2 x 20 x 0.5 + 10 = 30, and weight 0 still
    // gives 10.
    const float q = 2.0f * f.size * f.trail[k].weight + 10.0f;
    D3DXMATRIX t, m;
    D3DXMatrixTranslation(&t, f.trail[k].point[0], f.trail[k].point[1] + 50.0f, f.trail[k].point[2]);
    // Row-vector order: a corner is turned toward the camera first, then moved to 50 units above
    // the trail point.
    m = billboard * t;
    const D3DXVECTOR3 corners[4] = {{-q, -q, 0}, {-q, q, 0}, {q, -q, 0}, {q, q, 0}};
    for (int c = 0; c < 4; ++c) D3DXVec3TransformCoord(&out[k * 4 + c], &corners[c], &m);
  }
}

void DrawFires(bool onlyCarried) {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  // With no fire carried the index is -1, and the range test below returns.
  const int first = onlyCarried ? CarriedFireIndex : 0;
  const int last = onlyCarried ? CarriedFireIndex + 1 : kFireTableSize;
  if (first < 0 || last > kFireTableSize) return;
  ParticleDeviceObjects& o = ParticleObjects(d);
  if (!o.fireBuffer || !o.quadIndices || !o.cornerStream) return;
  D3DMATRIX view{};
  d->GetTransform(D3DTS_VIEW, &view);
  const D3DXMATRIX billboard = ParticleCamera::FromView(D3DXMATRIX(view), D3DXVECTOR3(0, 0, 0)).billboard;
  float* vertices = nullptr;
  uint32_t quads = 0;
  for (int i = first; i < last; ++i) {
    const Fire& f = FireTable[i];
    // AddFire fills from the front, so the pass ends at the first free slot.
    if (f.strength == 0) break;
    if (!f.isOn || !f.hazeShown) continue;
    // States are set and the buffer is locked at the first shown fire, so a call with nothing to
    // show leaves both alone.
    if (!vertices) {
      d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
      d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
      d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
      d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
      d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
      for (DWORD s = 1; s <= 4; ++s) d->SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
      d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
      d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
      d->SetTexture(0, BumpFireTexture);
      void* data = nullptr;
      if (FAILED(o.fireBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD)) || !data) return;
      vertices = static_cast<float*>(data);
    }
    D3DXVECTOR3 corners[32];
    FireHazeCorners(f, billboard, corners);
    // A quad takes 12 floats (4 corners of 3), so the second fire, with quads at 8, starts at
    // float 96.
    std::memcpy(vertices + size_t(quads) * 12, corners, sizeof corners);
    quads += 8;
  }
  if (!vertices) return;
  o.fireBuffer->Unlock();
  if (quads == 0) return;
  static const D3DVERTEXELEMENT9 kElements[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {1, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
      D3DDECL_END()};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  if (FAILED(d->CreateVertexDeclaration(kElements, &declaration))) return;
  d->SetVertexDeclaration(declaration);
  d->SetStreamSource(0, o.fireBuffer, 0, 12);
  d->SetStreamSource(1, o.cornerStream, 0, 8);
  d->SetIndices(o.quadIndices);
  // Two shown fires make 16 quads: 64 vertices and 32 triangles.
  d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, quads * 4, 0, quads * 2);
  FrameDrawCounters.Add(quads * 4, quads * 2);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  d->SetStreamSource(1, nullptr, 0, 0);
  d->SetVertexDeclaration(nullptr);
  declaration->Release();
}
