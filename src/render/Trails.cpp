/*
 * Collects line segments per owner and draws each owner's list as a fading triangle strip.
 * AddTrailSegment finds or claims a list and appends to it; DrawTrails sets the shared device
 * states once, then DrawList turns each active list into vertices. Expiry is a side effect of
 * drawing: TrailColours computes the fade and empties a list whose segments have all run out,
 * which makes it claimable by another owner. The functions that walk TrailLists hold TrailLock
 * throughout, while the list methods and TrailColours take no lock and rely on their caller.
 */
#include "render/Trails.h"

#include <algorithm>
#include <cmath>

#include "LUA/LogMgr.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_effect.h"
#include "render/EffectSets.h"
#include "render/FrameClock.h"
#include "render/FrameDrawCounters.h"
#include "render/KeptDrawStates.h"
#include "render/RenderDevice.h"
#include "render/TextureTables.h"

std::vector<std::unique_ptr<TrailList>> TrailLists;
std::mutex TrailLock;
int32_t TrailEffectTexture = -1;
int32_t TrailFixedTexture = -1;

namespace {

// Births and ages both come from SceneClock, so a trail fades by scene time and not by wall time.
float Now() { return float(SceneClock.load(std::memory_order_relaxed)); }

bool Finite(const D3DXVECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The field order and the 24-byte size must match kTrailFvf: position, diffuse colour, one texture
// coordinate pair. The size is also the stride of the draw.
struct TrailVertex {
  float position[3];
  uint32_t colour;
  float u, v;
};
constexpr DWORD kTrailFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// One list's strip: two vertices a segment, u alternating from segment to
// segment, v 0 at the start point and 1 at the end point.
void DrawList(IDirect3DDevice9* d, TrailList& list, bool useEffect, ID3DXEffect* fx) {
  // Copied before TrailColours runs, because that call may empty the list. Both use the same cap,
  // so shown and colours have equal length and share an index.
  const std::vector<TrailSegment> shown(list.segments.begin(),
                                        list.segments.begin() + std::ptrdiff_t(std::min(list.segments.size(), kMaxTrailSegments)));
  const std::vector<uint32_t> colours = TrailColours(list, Now(), useEffect);
  // One segment gives only two vertices and no triangle. The test comes after TrailColours so that
  // a lone expired segment still frees its list.
  if (colours.size() < 2) return;
  std::vector<TrailVertex> strip;
  strip.reserve(colours.size() * 2);
  // Three segments, for example, give 6 vertices and 4 triangles, with u running 0, 1, 0.
  for (size_t i = 0; i < colours.size(); ++i) {
    const TrailSegment& s = shown[i];
    const float u = float(i % 2);
    strip.push_back({{s.start.x, s.start.y, s.start.z}, colours[i], u, 0.0f});
    strip.push_back({{s.end.x, s.end.y, s.end.z}, colours[i], u, 1.0f});
  }
  // A list freed by this draw still shows the vertices written this frame.
  const UINT triangles = UINT(strip.size() - 2);
  UINT passes = 0;
  // D3DXFX_DONOTSAVESTATE means End does not restore the device state; the KeptDrawStates object
  // in DrawTrails spans all the lists instead.
  const bool effectOpen = useEffect && fx && SUCCEEDED(fx->Begin(&passes, D3DXFX_DONOTSAVESTATE)) &&
                          SUCCEEDED(fx->BeginPass(0));
  if (useEffect && !effectOpen) return;
  d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, triangles, strip.data(), sizeof(TrailVertex));
  FrameDrawCounters.Add(uint32_t(strip.size()), triangles);
  if (effectOpen) {
    fx->EndPass();
    fx->End();
  }
}

}  // namespace

// Keeps only the three quarters of the line nearest the second point. From (0,0,0) to (4,0,0) the
// length is 3, so the stored segment runs from (1,0,0) to (4,0,0).
void TrailList::AddSegment(const D3DXVECTOR3& first, const D3DXVECTOR3& second) {
  D3DXVECTOR3 d = second - first;
  const float len = D3DXVec3Length(&d) * 0.75f;
  D3DXVec3Normalize(&d, &d);
  const D3DXVECTOR3 start = second - d * len, end = second;
  // An exact repeat of an active segment adds nothing and does not renew its birth time, so a line
  // held still does not pile up duplicates.
  for (const TrailSegment& s : segments)
    if (s.active && s.start == start && s.end == end) return;
  TrailSegment* slot = nullptr;
  for (TrailSegment& s : segments)
    if (!s.active) {
      slot = &s;
      break;
    }
  if (!slot) {
    if (segments.size() >= kMaxTrailSegments) {
      // Full: the expired leading segments go, else the oldest one.
      const float now = Now();
      auto firstLive = std::find_if(segments.begin(), segments.end(),
                                    [&](const TrailSegment& s) { return now - s.birth <= s.lifetime; });
      // When the oldest segment is still alive, stepping past it makes sure the erase removes at
      // least one, which keeps the append below within kMaxTrailSegments.
      if (firstLive == segments.begin()) ++firstLive;
      segments.erase(segments.begin(), firstLive);
    }
    segments.emplace_back();
    slot = &segments.back();
  }
  slot->active = 1;
  slot->birth = Now();
  slot->lifetime = kTrailSegmentLife;
  slot->start = start;
  slot->end = end;
}

void TrailList::Clear() {
  // Swapping with an empty temporary gives the memory back, where clear() would keep the capacity.
  std::vector<TrailSegment>().swap(segments);
  active = 0;
}

// Points with a NaN or infinite coordinate are dropped before the lock is taken, so they never
// reach the vertices.
void AddTrailSegment(const void* owner, const D3DXVECTOR3& first, const D3DXVECTOR3& second) {
  if (!Finite(first) || !Finite(second)) return;
  std::lock_guard<std::mutex> lock(TrailLock);
  TrailList* unused = nullptr;
  for (auto& list : TrailLists) {
    if (list->active && list->owner == owner) {
      list->AddSegment(first, second);
      return;
    }
    // Only remembers the first free list and keeps searching: the owner's active list may come
    // later, and claiming a free one too early would split its trail in two.
    if (!list->active && !unused) unused = list.get();
  }
  if (!unused) {
    TrailLists.push_back(std::make_unique<TrailList>());
    unused = TrailLists.back().get();
  }
  unused->owner = owner;
  unused->active = 1;
  unused->AddSegment(first, second);
}

// The age runs from 0 (new) to 1 (expired) and scales the alpha down to zero over white. At half
// its life a segment gets 25.5 * 0.5 = 12.75, cut to 12, so 0x0CFFFFFF; with the effect 6.4 is cut
// to 6, so 0x06FFFFFF.
std::vector<uint32_t> TrailColours(TrailList& list, float now, bool useEffect) {
  std::vector<uint32_t> colours;
  const size_t n = std::min(list.segments.size(), kMaxTrailSegments);
  colours.reserve(n);
  bool allExpired = true;
  for (size_t i = 0; i < n; ++i) {
    const TrailSegment& s = list.segments[i];
    // A lifetime of zero or less yields 2, which counts as expired and avoids the division. An age
    // equal to the lifetime still counts as alive, as in AddSegment.
    float t = s.lifetime > 0.0f ? (now - s.birth) / s.lifetime : 2.0f;
    if (t > 1.0f) t = 1.0f;
    else allExpired = false;
    // A birth later than now would give a negative age; clamping keeps the alpha at its starting
    // value.
    if (t < 0.0f) t = 0.0f;
    const uint32_t alpha = uint32_t((1.0f - t) * (useEffect ? 12.8f : 25.5f));
    colours.push_back(alpha << 24 | 0x00FFFFFFu);
  }
  if (allExpired) {
    // The strip written this frame is still drawn; the list is free again.
    std::vector<TrailSegment>().swap(list.segments);
    list.active = 0;
  }
  return colours;
}

// The lock is held for the whole draw, so AddTrailSegment waits until the frame's trails are done.
void DrawTrails(bool useEffect) {
  IDirect3DDevice9* d = RenderDevice.device;
  std::lock_guard<std::mutex> lock(TrailLock);
  if (!d) return;
  ID3DXEffect* fx = nullptr;
  if (useEffect) {
    fx = MiscEffectSet.effects[0];
    if (TrailEffectTexture == -1 || !fx || FAILED(fx->SetTechnique("Trail"))) return;
    // The camera's view and projection are the device's during the frame.
    D3DXMATRIX view, projection;
    d->GetTransform(D3DTS_VIEW, &view);
    d->GetTransform(D3DTS_PROJECTION, &projection);
    // No world matrix takes part, because segment points are already in world space; the
    // fixed-function branch sets an identity world for the same reason.
    const D3DXMATRIX wvp = view * projection;
    fx->SetMatrix("WorldViewProj", &wvp);
  }
  bool anyActive = false;
  for (auto& list : TrailLists) anyActive = anyActive || list->active;
  if (!anyActive) return;
  const KeptDrawStates kept(d);
  bool statesSet = false;
  for (auto& list : TrailLists) {
    if (!list->active) continue;
    // The states are the same for all lists, so the first active one sets them and the rest reuse
    // them.
    if (!statesSet) {
      statesSet = true;
      const int32_t texture = useEffect ? TrailEffectTexture : TrailFixedTexture;
      // Without its picture a trail is drawn in its vertex colour alone
      // (not with whatever texture the stage held).
      if (texture != -1) LoadModelTexture(0, texture);
      else d->SetTexture(0, nullptr);
      d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
      d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
      d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
      d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
      // Null shaders select fixed-function processing of the FVF vertices. The effect's BeginPass
      // runs later, in DrawList, after these calls.
      d->SetVertexShader(nullptr);
      d->SetPixelShader(nullptr);
      d->SetFVF(kTrailFvf);
      d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
      d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
      if (!useEffect) {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        d->SetTransform(D3DTS_WORLD, &identity);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        for (DWORD stage = 1; stage <= 4; ++stage) d->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        d->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
      } else {
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
      }
      d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    DrawList(d, *list, useEffect, fx);
  }
}

void ClearTrails() {
  std::lock_guard<std::mutex> lock(TrailLock);
  // The list objects stay in TrailLists, emptied and inactive, for AddTrailSegment to claim again.
  for (auto& list : TrailLists) list->Clear();
}

void LoadTrailTextures() {
  static const char* const kEffectName = "textures/eff/trail_norm.bmp";
  static const char* const kFixedName = "textures/eff/trail.dds";
  TrailEffectTexture = CreateMdlTexture(kEffectName, 0, 0.0f, 0, D3DFMT_X8R8G8B8);
  TrailFixedTexture = CreateMdlTexture(kFixedName);
  // A missing texture stays -1: the shader path then draws no trails, the
  // fixed-function path draws them untextured.
  if (TrailEffectTexture == -1)
    ENGINE_LOG(2, "Trail texture %s not loaded: texture -1, no trails in the shader path", kEffectName);
  if (TrailFixedTexture == -1)
    ENGINE_LOG(2, "Trail texture %s not loaded: texture -1, trails drawn untextured", kFixedName);
}
