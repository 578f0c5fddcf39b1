/*
 * Turns the live particles of the emitter instances into textured quads and draws them, one draw
 * call per instance. DrawEmitterInstances picks the shader or the fixed-function path, and both
 * run the same steps: get the device objects, lock the emitter table, select an instance, lock
 * vertex memory, fill it, set the blend and draw. The fill functions touch no device and write
 * only to the memory passed in, so they depend on the caller having locked enough of it. The
 * buffers, their write offsets and the ring position last from call to call, while render state is
 * set up and put back by each path.
 */
#include "effects/particles/ParticleDrawing.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "core/ConsoleVars.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_effect.h"
#include "effects/EffectPasses.h"
#include "device/EffectSets.h"
#include "effects/particles/EmitterInstances.h"
#include "device/FrameClock.h"
#include "effects/FrameDrawCounters.h"
#include "device/RenderDevice.h"
#include "device/surfaces/RenderSurfaces.h"
#include "effects/particles/SpriteLists.h"
#include "effects/TextureProjectors.h"
#include "device/TextureTables.h"
#include "device/ViewFrustum.h"
#include "device/CameraState.h"

int FixedDrawRing = 0;
FrameDrawCounterRecord FrameDrawCounters;

namespace {

// One set for the whole program, tied to the device that made it. The dynamic buffers live in the
// default pool, which Direct3D 9 requires to be released before a device reset.
ParticleDeviceObjects g_objects;

uint32_t Byte(uint32_t v, int shift) { return (v >> shift) & 0xFFu; }

// Red, green and blue of c multiplied by the matching bytes of t (>> 8).
uint32_t TintRgb(uint32_t c, uint32_t t) {
  // Alpha passes through unchanged. The shift divides by 256 and not 255, so even a white tint
  // darkens slightly: 255 x 255 >> 8 = 254.
  uint32_t out = c & 0xFF000000u;
  for (int shift : {16, 8, 0}) out |= ((Byte(c, shift) * Byte(t, shift)) >> 8) << shift;
  return out;
}

// Quad 1 gives 4,5,6 and 5,6,7. The two triangles wind in opposite directions, so both draw paths
// have to turn culling off or half of each quad would vanish.
void WriteStripQuadIndices(uint32_t* out, uint32_t quads) {
  for (uint32_t q = 0; q < quads; ++q) {
    const uint32_t b = q * 4;
    const uint32_t tri[6] = {b, b + 1, b + 2, b + 1, b + 2, b + 3};
    std::memcpy(out + q * 6, tri, sizeof tri);
  }
}

// Works for vertex and index buffers alike. True means the buffer is locked and data is usable, so
// the caller must unlock it; after false there is nothing to unlock. Direct3D reads offset 0 with
// size 0 as the whole buffer.
template <class T>
bool LockBuffer(T* buffer, UINT offset, UINT size, void** data, DWORD flags) {
  *data = nullptr;
  return buffer && SUCCEEDED(buffer->Lock(offset, size, data, flags)) && *data;
}

// A zero vector comes back as zero instead of being divided by its zero length.
D3DXVECTOR3 Unit(const D3DXVECTOR3& v) {
  const float l = D3DXVec3Length(&v);
  return l > 0.0f ? v / l : D3DXVECTOR3(0, 0, 0);
}

// The camera of the pass being drawn: the device's view and the eye.
ParticleCamera DeviceCamera(IDirect3DDevice9* d, D3DXMATRIX* projection) {
  D3DMATRIX view{}, proj{};
  d->GetTransform(D3DTS_VIEW, &view);
  d->GetTransform(D3DTS_PROJECTION, &proj);
  if (projection) *projection = D3DXMATRIX(proj);
  return ParticleCamera::FromView(D3DXMATRIX(view), D3DXVECTOR3(CameraState.eye));
}

// Instance selection shared by both paths: whether it draws in this pass
// (marking instances out of view).
bool Selected(EmitterInstance& e, int drawMode) {
  // The pass test comes first, so an instance that does not belong to this pass keeps its
  // visibility marks. An instance with hazeStyle 3 and hazeOnly clear passes in both modes.
  if (drawMode == 1) {
    if (e.hazeOnly + e.hazeStyle + e.heatHaze == 0) return false;
  } else if (e.hazeStyle == 2 || e.hazeOnly) {
    return false;
  }
  if (!e.isOn || e.isReleased || !e.hasParticles || e.textureSlot == -1) return false;
  // A pooled instance follows its owner's flag and skips the frustum test, so it is not marked
  // unseen here.
  if (e.isPooled) {
    if (!e.ownerShows) return false;
  } else if (!e.alwaysVisible && !FrameViewFrustum.IsBoxVisible(e.boxMax, e.boxMin)) {
    // The time is stored only on the change from seen to unseen. Writing it on every hidden frame
    // would keep restarting the time spent out of view.
    if (!e.isUnseen) e.unseenSince = float(SceneClock.load());
    e.isUnseen = 1;
    return false;
  }
  // Cleared before the test for vertices, so a visible instance with nothing to draw still counts
  // as seen.
  e.isUnseen = 0;
  e.spawnedSinceDraw = 0;
  return e.vertexBytes != 0 && e.drawCount != 0;
}

// The instance in slot i when it draws in this pass, else null.
EmitterInstance* SelectedAt(uint32_t i, int drawMode) {
  // Table slots can be empty, hence the null test before the selection.
  EmitterInstance* e = EmitterInstanceTable[i].get();
  return e && Selected(*e, drawMode) ? e : nullptr;
}

// The texture slot an instance draws with in the main pass.
int32_t MainTexture(const EmitterInstance& e) {
  // Animation frames occupy consecutive texture slots: slot 40 with 4 frames at frame 2 draws slot
  // 42. A frame outside 0 to 3 would reach into another texture's slots, so it falls back to slot
  // 40.
  const int32_t frames = ModelTextureFrames(e.textureSlot);
  if (frames > 1 && e.animateTexture) {
    int32_t frame = TruncateToInt32(e.textureFrame);
    if (frame < 0 || frame >= frames) frame = 0;
    return e.textureSlot + frame;
  }
  return e.textureSlot;
}

// After building an instance: a finished one with nothing drawn is switched off.
void SwitchOffWhenDone(EmitterInstance& e, uint32_t quads) {
  // quads must be the count the fill wrote, not the room reserved, because dead particles take up
  // room too. Clearing isFinished along with isOn makes the switch-off happen once.
  if (quads == 0 && e.isFinished) {
    e.isOn = 0;
    e.isFinished = 0;
  }
}

void SetBlend(IDirect3DDevice9* d, uint8_t kind) {
  uint32_t src = 0, dst = 0;
  // For a kind outside the table the device keeps the blend of whatever was drawn before.
  if (!ParticleBlend(kind, &src, &dst)) return;
  d->SetRenderState(D3DRS_SRCBLEND, src);
  d->SetRenderState(D3DRS_DESTBLEND, dst);
}

}  // namespace

// The fixed path takes this as its base and then changes only the colour operation per instance,
// to brighten by 2 or 4.
void SetStageTextureTimesDiffuse(IDirect3DDevice9* d, uint32_t stage) {
  d->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(stage, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

ParticleCamera ParticleCamera::FromView(const D3DXMATRIX& view, const D3DXVECTOR3& eye) {
  ParticleCamera c;
  c.view = view;
  D3DXMATRIX rotation = view;
  // With the translation removed, and as long as the view has no scale, the transpose is the
  // inverse. It therefore turns camera-space offsets into world space.
  rotation._41 = rotation._42 = rotation._43 = 0.0f;
  D3DXMatrixTranspose(&c.billboard, &rotation);
  c.eye = eye;
  // Direct3D views use row vectors, so the view direction is the third column. Looking along
  // (0,0,1) gives the side (1,0,0); looking straight up or down leaves a zero side, and streak
  // quads then have no width.
  const D3DXVECTOR3 forward(view._13, view._23, view._33);
  c.side = Unit(D3DXVECTOR3(forward.z, 0.0f, -forward.x));
  return c;
}

// The kind is the row index, so the row order must not change: kind 2 is ordinary alpha blending
// and kind 9 adds colour weighted by alpha. On false neither output is written.
bool ParticleBlend(uint8_t kind, uint32_t* source, uint32_t* destination) {
  static const uint32_t kTable[13][2] = {
      {D3DBLEND_ONE, D3DBLEND_ONE},                   {D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO},
      {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},      {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO},
      {D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR},           {D3DBLEND_INVSRCALPHA, D3DBLEND_INVSRCCOLOR},
      {D3DBLEND_INVDESTCOLOR, D3DBLEND_INVSRCCOLOR},  {D3DBLEND_INVSRCALPHA, D3DBLEND_INVSRCCOLOR},
      {D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR},        {D3DBLEND_SRCALPHA, D3DBLEND_ONE},
      {D3DBLEND_INVSRCALPHA, D3DBLEND_ONE},           {D3DBLEND_ONE, D3DBLEND_SRCALPHA},
      {D3DBLEND_ONE, D3DBLEND_INVSRCALPHA},
  };
  if (kind > 12) return false;
  *source = kTable[kind][0];
  *destination = kTable[kind][1];
  return true;
}

namespace {

// What decides a particle's drawn colour, read once per instance.
struct ColourRules {
  // The flags depend on the instance, the pass and the path, not on the particle, so the fill
  // loops work them out once. Tinting is skipped only in the distortion pass of the shader path.
  bool tint, fixedDistortion, alphaAsColour, atlasColour, hazeMarker;
  ColourRules(const EmitterInstance& e, int drawMode, bool fixedPath)
      : tint(drawMode == 0 || fixedPath),
        fixedDistortion(drawMode == 1 && fixedPath),
        alphaAsColour(drawMode == 1 && !fixedPath && e.kind == 2),
        atlasColour(!fixedPath && e.atlasAnimation && e.colourByFrame),
        hazeMarker(e.heatHaze && !e.kindUsesAlpha) {}
};

// The order of the steps matters: the atlas colour replaces all that was computed before it, and
// the marker alpha goes in last so that nothing overwrites it.
inline uint32_t DrawColour(const ColourRules& r, const Particle& p) {
  uint32_t c = p.ColourArgb();
  // The second tint works on the result of the first, so both darken the colour.
  if (p.tintOn && r.tint) c = TintRgb(TintRgb(c, p.tintA), p.tintB);
  if (r.fixedDistortion) {
    uint32_t out = c & 0xFF000000u;
    // Scales each channel to 24/256, about 9 percent: 255 becomes 23.
    for (int shift : {16, 8, 0}) out |= ((Byte(c, shift) * 24u) >> 8) << shift;
    c = out;
  } else if (r.alphaAsColour) {
    const uint32_t a = Byte(c, 24);
    // An alpha of 0x80 becomes 0x80808080, so the particle's opacity is what gets drawn.
    c = (a << 24) | (a << 16) | (a << 8) | a;
  }
  if (r.atlasColour) c = p.packedColour;
  // Alpha 6 reaches the target only if alpha writes are on. The write mask test in both draw
  // functions uses the same heatHaze and kindUsesAlpha condition and has to stay in step with this
  // one.
  if (r.hazeMarker) c = (c & 0x00FFFFFFu) | (6u << 24);
  return c;
}

}  // namespace

// Builds the rules anew for each call; the fill loops call DrawColour directly with rules they
// already hold.
uint32_t ParticleDrawColour(const EmitterInstance& e, const Particle& p, int drawMode, bool fixedPath) {
  return DrawColour(ColourRules(e, drawMode, fixedPath), p);
}

uint32_t ParticleQuadRoom(const EmitterInstance& e, bool fixedPath) {
  // drawCount may exceed the particle array, so the smaller of the two counts. With drawCount 100,
  // 60 particles and motion alignment on the fixed path, the room is 120 quads.
  const uint32_t n = std::min<uint32_t>(e.drawCount, uint32_t(e.particles.size()));
  return (fixedPath && e.alignMode == 1) ? 2 * n : n;
}

uint32_t FillShaderParticleVertices(const EmitterInstance& e, int drawMode, ShaderParticleVertex* out,
                                    uint32_t maxQuads) {
  static const uint8_t kCorners[4][4] = {{0, 0, 0, 255}, {0, 255, 0, 0}, {0, 0, 255, 255}, {0, 255, 255, 0}};
  // In the distortion pass emitters that also draw normally get larger, raised quads, while
  // haze-only ones keep their own size and place.
  const bool grow = drawMode == 1 && !e.hazeOnly;
  const float sizeIncrease = grow ? 10.0f : 0.0f;
  const float lift = grow ? 15.0f : 0.0f;
  const uint32_t n = std::min<uint32_t>(e.drawCount, uint32_t(e.particles.size()));
  // Zero columns count as one, which keeps the modulo and division below from dividing by zero.
  const uint32_t columns = e.atlasColumns ? e.atlasColumns : 1;
  const ColourRules rules(e, drawMode, false);
  const bool atlas = e.atlasAnimation != 0;
  uint32_t quads = 0;
  for (uint32_t j = 0; j < n && quads < maxQuads; ++j) {
    const Particle& p = e.particles[j];
    // Dead particles leave no gap: the output position follows quads and not j, because the draw
    // call covers the first quads x 4 vertices without a break.
    if (p.life == 0) continue;
    ShaderParticleVertex v;
    v.position[0] = p.position.x;
    v.position[1] = p.position.y + lift;
    v.position[2] = p.position.z;
    v.colour = DrawColour(rules, p);
    v.sizeAngle[0] = p.size + sizeIncrease;
    v.sizeAngle[1] = p.angle;
    uint32_t blend = 0;
    if (atlas) {
      // Frame 5.25 with 4 columns and lastFrame 15 gives cell column 1, row 1, next cell column 2,
      // row 1, and a blend of 63 (0.25 x 255, truncated). At the last frame the next cell is the
      // same cell, so the animation does not run past its end.
      const float floorFrame = std::floor(p.frame);
      const uint32_t f = uint32_t(TruncateClamped(floorFrame, 0, UINT32_MAX));
      const uint32_t next = std::min<uint32_t>(f + 1, e.lastFrame);
      v.cells[0] = uint8_t(f % columns);
      v.cells[1] = uint8_t(f / columns);
      v.cells[2] = uint8_t(next % columns);
      v.cells[3] = uint8_t(next / columns);
      const float b = (p.frame - floorFrame) * 255.0f;
      blend = b > 0.0f ? (b >= 255.0f ? 255u : uint32_t(b)) : 0u;
    } else {
      std::memset(v.cells, 0, 4);
    }
    // Maps -1..1 to a byte: -1 gives 0, 0 gives 127 and 1 gives 255. Values outside are clamped so
    // they cannot spill into the neighbouring bytes.
    auto pack = [](float a) -> uint32_t {
      const float s = (a + 1.0f) * 127.5f;
      return s > 0.0f ? (s >= 255.0f ? 255u : uint32_t(s)) : 0u;
    };
    // The declaration reads this as a D3DCOLOR, whose red is byte 2, so the shader receives x, y,
    // z and the blend in that order, each scaled to 0..1.
    v.axisBlend = pack(p.axis.z) | pack(p.axis.y) << 8 | pack(p.axis.x) << 16 | blend << 24;
    for (int k = 0; k < 4; ++k) {
      // The vertex is finished in a local and copied out whole, because the target is write-only
      // buffer memory that should not be read back.
      std::memcpy(v.corner, kCorners[k], 4);
      out[quads * 4 + uint32_t(k)] = v;
    }
    ++quads;
  }
  return quads;
}

uint32_t FillFixedParticleVertices(const EmitterInstance& e, int drawMode, const ParticleCamera& camera,
                                   FixedParticleVertex* out, uint32_t maxQuads) {
  const bool grow = drawMode == 1 && !e.hazeOnly;
  // The lift and growth here differ from the shader path's 15 and 10, so the two paths do not give
  // identical distortion quads.
  const float lift = grow ? (e.hazeStyle == 3 ? 5.0f : 75.0f) : 0.0f;
  const float growth = grow ? 20.0f : 0.0f;
  const uint32_t n = std::min<uint32_t>(e.drawCount, uint32_t(e.particles.size()));
  const ColourRules rules(e, drawMode, true);
  uint32_t quads = 0;
  auto put = [&](const D3DXVECTOR3& pos, uint32_t colour, uint32_t at) {
    out[at].position[0] = pos.x;
    out[at].position[1] = pos.y;
    out[at].position[2] = pos.z;
    out[at].colour = colour;
  };
  for (uint32_t j = 0; j < n && quads < maxQuads; ++j) {
    const Particle& p = e.particles[j];
    if (p.life == 0) continue;
    const uint32_t colour = DrawColour(rules, p);
    const D3DXVECTOR3 centre(p.position.x, p.position.y + lift, p.position.z);
    const float s = p.size + growth;
    D3DXMATRIX rz, m;
    D3DXMatrixRotationZ(&rz, p.angle);
    // With row vectors the left matrix acts first: the quad spins in its own plane, then turns to
    // face the camera. The centre is added afterwards, since TransformNormal applies no
    // translation.
    m = rz * camera.billboard;
    const D3DXVECTOR3 corners[4] = {{-s, -s, 0}, {-s, s, 0}, {s, -s, 0}, {s, s, 0}};
    for (uint32_t k = 0; k < 4; ++k) {
      D3DXVECTOR3 c;
      D3DXVec3TransformNormal(&c, &corners[k], &m);
      put(centre + c, colour, quads * 4 + k);
    }
    ++quads;
    // The streak is a second quad after the billboard. quads has already advanced, so this
    // repeated test keeps the streak inside the locked room.
    if (e.alignMode == 1 && quads < maxQuads) {
      const float h = s * 0.5f;
      D3DXVECTOR3 m8 = p.delta;
      // Movement longer than 1 is cut to length 1, shorter movement stays as it is. With s = 10, h
      // is 5: a delta of (3,0,0) becomes (1,0,0) and the streak runs 40 units along x, 10 units
      // wide.
      if (D3DXVec3Length(&m8) > 1.0f) m8 = Unit(m8);
      m8 *= 8.0f * h;
      const D3DXVECTOR3 side = camera.side * h;
      put(p.position + side, colour, quads * 4 + 0);
      put(p.position - side, colour, quads * 4 + 1);
      put(p.position + side + m8, colour, quads * 4 + 2);
      put(p.position - side + m8, colour, quads * 4 + 3);
      ++quads;
    }
  }
  return quads;
}

// Stores the device before creating anything, so an object that could not be made stays null and
// is not retried until a release or a change of device. Callers must test the members they use. A
// null device only releases the old set.
ParticleDeviceObjects& ParticleObjects(IDirect3DDevice9* d) {
  if (g_objects.device == d) return g_objects;
  ReleaseParticleObjects();
  g_objects.device = d;
  if (!d) return g_objects;
  // Dynamic usage is what permits the discard and no-overwrite locks in the draw functions.
  const DWORD dynamic = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
  d->CreateVertexBuffer(kShaderParticleBufferBytes, dynamic, 0, D3DPOOL_DEFAULT, &g_objects.shaderBuffer, nullptr);
  for (auto& b : g_objects.fixedBuffers)
    d->CreateVertexBuffer(kFixedParticleBufferBytes, dynamic, 0, D3DPOOL_DEFAULT, &b, nullptr);
  d->CreateVertexBuffer(512 * kFixedParticleVertexBytes, dynamic, 0, D3DPOOL_DEFAULT, &g_objects.flareBuffer,
                        nullptr);
  // Room for 1024 fires with 32 corners each, 12 bytes of position per corner; it has to grow with
  // the fire table.
  d->CreateVertexBuffer(1024 * 32 * 12, dynamic, 0, D3DPOOL_DEFAULT, &g_objects.fireBuffer, nullptr);
  void* data = nullptr;
  const UINT cornerBytes = kParticleQuadCapacity * 4 * 8;
  if (SUCCEEDED(d->CreateVertexBuffer(cornerBytes, 0, 0, D3DPOOL_MANAGED, &g_objects.cornerStream, nullptr)) &&
      LockBuffer(g_objects.cornerStream, 0, 0, &data, 0)) {
    // The same corner order as the quads of FillFixedParticleVertices: (0,0) belongs to (-s,-s),
    // (0,1) to (-s,s), and so on. Changing one alone would flip or twist the texture.
    static const float kCorners[8] = {0, 0, 0, 1, 1, 0, 1, 1};
    for (uint32_t q = 0; q < kParticleQuadCapacity; ++q)
      std::memcpy(static_cast<uint8_t*>(data) + q * sizeof kCorners, kCorners, sizeof kCorners);
    g_objects.cornerStream->Unlock();
  }
  const UINT indexBytes = kParticleQuadCapacity * 6 * 4;
  if (SUCCEEDED(d->CreateIndexBuffer(indexBytes, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &g_objects.quadIndices,
                                     nullptr)) &&
      LockBuffer(g_objects.quadIndices, 0, 0, &data, 0)) {
    WriteStripQuadIndices(static_cast<uint32_t*>(data), kParticleQuadCapacity);
    g_objects.quadIndices->Unlock();
  }
  // The offsets mirror ShaderParticleVertex byte for byte (36 in all), so a change to that struct
  // needs the same change here.
  static const D3DVERTEXELEMENT9 kElements[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
      {0, 16, D3DDECLTYPE_UBYTE4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
      {0, 20, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
      {0, 28, D3DDECLTYPE_UBYTE4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 2},
      {0, 32, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 3},
      D3DDECL_END()};
  d->CreateVertexDeclaration(kElements, &g_objects.declaration);
  // Texture coordinates come from stream 1, which is the same for every quad, so the fixed path
  // writes only 16 bytes per vertex.
  static const D3DVERTEXELEMENT9 kFixedElements[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
      {1, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
      D3DDECL_END()};
  d->CreateVertexDeclaration(kFixedElements, &g_objects.fixedDeclaration);
  return g_objects;
}

void ReleaseParticleObjects() {
  SafeRelease(g_objects.shaderBuffer);
  for (auto& b : g_objects.fixedBuffers) SafeRelease(b);
  // New buffers start empty, so an offset kept from the old ones would be meaningless.
  for (auto& o : g_objects.fixedOffsets) o = 0;
  SafeRelease(g_objects.flareBuffer);
  SafeRelease(g_objects.fireBuffer);
  SafeRelease(g_objects.cornerStream);
  SafeRelease(g_objects.quadIndices);
  SafeRelease(g_objects.declaration);
  SafeRelease(g_objects.fixedDeclaration);
  // Makes the next ParticleObjects call with a device build everything again.
  g_objects.device = nullptr;
}

void DrawEmitterInstances(int drawMode) {
  // Comes before the drawsmoke test, so switching the particles off leaves the flares.
  DrawFlareSprites();
  if (!cv::drawsmoke) return;
  if (cv::hal_emt)
    DrawEmitterInstancesShaded(drawMode);
  else
    DrawEmitterInstancesFixed(drawMode);
}

void DrawEmitterInstancesShaded(int drawMode) {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  ParticleDeviceObjects& o = ParticleObjects(d);
  if (!o.shaderBuffer || !o.quadIndices || !o.declaration) return;
  ID3DXEffect* fx = MiscEffectSet.effects[0];
  // Held for the whole loop, because the selection and the switch-off write to instances while the
  // fill reads their particles.
  std::lock_guard<std::recursive_mutex> lock(EmitterTableLock());
  bool setUp = false, drewAny = false, passOpen = false;
  std::string technique;
  D3DXMATRIX projection;
  const ParticleCamera camera = DeviceCamera(d, &projection);
  for (uint32_t i = 0; i < EmitterCount && i < uint32_t(kEmitterTableSize); ++i) {
    EmitterInstance* ep = SelectedAt(i, drawMode);
    if (!ep) continue;
    EmitterInstance& e = *ep;
    // State is set at the first selected instance, so a pass that selects none leaves the render
    // state alone.
    if (!setUp) {
      setUp = true;
      d->SetIndices(o.quadIndices);
      d->SetVertexDeclaration(o.declaration);
      d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
      d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
      d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
      d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
      d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
      d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
      if (drawMode == 0) {
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
      } else {
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_MAX);
      }
      d->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_POINT);
      d->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
      d->SetSamplerState(1, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
      // The scene's depth (view depth / far distance) for the soft fade.
      d->SetTexture(1, DeferredBuffers[1]);
      if (fx) {
        const D3DXMATRIX viewProj = camera.view * projection;
        // This matrix is the inverse rotation without the eye position, so it turns offsets but
        // does not place points.
        fx->SetMatrix("InvView", &camera.billboard);
        fx->SetMatrix("WorldViewProj", &viewProj);
        fx->SetMatrix("WorldView", &camera.view);
        const D3DXVECTOR4 eye(camera.eye.x, camera.eye.y, camera.eye.z, 1.0f);
        fx->SetVector("EyeVector", &eye);
        // The scene depth holds view depth / "zfar" (the deferred world pass).
        const D3DXVECTOR4 farNear(cv::zfar, DeferredBuffers[1] && cv::zfar > 0.0f ? 1.0f : 0.0f, 0.0f, 0.0f);
        // The second component is 1 only with a depth texture and a positive zfar, otherwise 0.
        fx->SetVector("FarNearDist", &farNear);
      }
    }
    if (drawMode == 0)
      LoadModelTexture(0, MainTexture(e));
    else
      d->SetTexture(0, BumpFireTexture);
    // Ordinary particles leave the target's alpha untouched (mask 0x7); only the distortion pass
    // and the haze marker write it.
    const bool rgba = drawMode == 1 || (e.heatHaze && !e.kindUsesAlpha);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, rgba ? 0xFu : 0x7u);
    // The cap fills the buffer exactly, 16384 x 4 x 36 = 2359296 bytes, so the capacity and the
    // buffer size must change together.
    uint32_t quads = std::min(ParticleQuadRoom(e, false), kParticleQuadCapacity);
    if (uint64_t(quads) * 4 * kShaderParticleVertexBytes > kShaderParticleBufferBytes) continue;
    if (quads > 0) {
      void* data = nullptr;
      // Every instance writes from offset 0. Discard hands out fresh memory each time, so draws
      // already issued keep their vertices.
      if (!LockBuffer(o.shaderBuffer, 0, quads * 4 * kShaderParticleVertexBytes, &data, D3DLOCK_DISCARD)) continue;
      quads = FillShaderParticleVertices(e, drawMode, static_cast<ShaderParticleVertex*>(data), quads);
      o.shaderBuffer->Unlock();
    }
    // Must run before the skip below, since a finished instance with no live particles is the very
    // case it handles.
    SwitchOffWhenDone(e, quads);
    if (quads == 0) continue;
    if (drawMode == 0) {
      SetBlend(d, e.kind);
      if (e.kind == 9) d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    }
    FrameDrawCounters.Add(4 * quads, 2 * quads);
    if (fx) {
      std::string want;
      if (drawMode == 1) {
        want = e.alignMode == 2 ? "EbmParticleCylinder" : "EbmParticleBillboard";
        const D3DXVECTOR4 modulate(0.05f, 0.05f, 0.05f, 0.05f);
        fx->SetVector("Modulate", &modulate);
      } else {
        const char* base = (e.alignMode == 1 || e.alignMode == 3) ? "SoftParticlePlane"
                           : e.alignMode == 2                       ? "SoftParticleCylinder"
                                                                    : "SoftParticleBillboard";
        want = std::string(base) + (e.atlasAnimation ? "Anim" : "");
        // Matches the 2x and 4x modulate of the fixed path. For a colourScale above 2 Modulate
        // keeps its previous value.
        const float scale = e.colourScale == 1 ? 2.0f : e.colourScale == 2 ? 4.0f : 1.0f;
        if (e.colourScale <= 2) {
          const D3DXVECTOR4 modulate(scale, scale, scale, 1.0f);
          fx->SetVector("Modulate", &modulate);
        }
      }
      // Zero means unset here; 5 is stored back in the instance, giving a factor of 0.2 and
      // avoiding a division by zero.
      if (e.softDistance == 0.0f) e.softDistance = 5.0f;
      const D3DXVECTOR4 soft(1.0f / e.softDistance, 0, 0, 0);
      fx->SetVector("soft_param", &soft);
      // The size of one atlas cell in texture units: 4 columns and 2 rows give (0.25, 0.5).
      // Without an atlas the cell is the whole texture.
      const D3DXVECTOR4 anim = e.atlasAnimation ? D3DXVECTOR4(1.0f / float(std::max(1u, e.atlasColumns)),
                                                              1.0f / float(std::max(1u, e.atlasRows)), 0, 0)
                                                : D3DXVECTOR4(1, 1, 0, 0);
      fx->SetVector("AnimTex", &anim);
      // Neighbouring instances with the same technique share one open pass. Parameters changed
      // inside an open pass reach the device only through CommitChanges, so the other branch needs
      // that call before drawing.
      if (want != technique || !passOpen) {
        if (passOpen) {
          fx->EndPass();
          fx->End();
          passOpen = false;
        }
        technique = want;
        UINT passes = 0;
        // Without saving state: ending one technique must not undo the
        // texture and blend already set for the next instance.
        if (SUCCEEDED(fx->SetTechnique(want.c_str())) && SUCCEEDED(fx->Begin(&passes, D3DXFX_DONOTSAVESTATE))) {
          fx->BeginPass(0);
          passOpen = true;
        }
      } else {
        fx->CommitChanges();
      }
    }
    d->SetStreamSource(0, o.shaderBuffer, 0, kShaderParticleVertexBytes);
    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, quads * 4, 0, quads * 2);
    drewAny = true;
  }
  // The loop closes a pass only when the technique changes, so the last one is still open here.
  if (passOpen) {
    fx->EndPass();
    fx->End();
  }
  // The effect saved no state, so it is put back by hand: shaders cleared, and the depth texture
  // unbound so it is not still being sampled when it is next rendered to.
  if (drewAny) {
    d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    d->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(1, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    d->SetRenderState(D3DRS_DEPTHBIAS, 0);
    d->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, 0);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    d->SetTexture(1, nullptr);
    d->SetVertexShader(nullptr);
    d->SetPixelShader(nullptr);
  }
}

void DrawEmitterInstancesFixed(int drawMode) {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  ParticleDeviceObjects& o = ParticleObjects(d);
  // Each call moves on to the next of five buffers. The main pass uses slots 0 to 4 and the
  // distortion pass 5 to 9, so ring position 3 in the distortion pass is slot 8.
  FixedDrawRing = (FixedDrawRing + 1) % kFixedParticleRing;
  const int slot = FixedDrawRing + (drawMode == 1 ? kFixedParticleRing : 0);
  IDirect3DVertexBuffer9* buffer = o.fixedBuffers[slot];
  uint32_t& offset = o.fixedOffsets[slot];
  if (!buffer || !o.quadIndices || !o.cornerStream || !o.fixedDeclaration) return;
  std::lock_guard<std::recursive_mutex> lock(EmitterTableLock());
  const ParticleCamera camera = DeviceCamera(d, nullptr);
  bool setUp = false, drewAny = false;
  for (uint32_t i = 0; i < EmitterCount && i < uint32_t(kEmitterTableSize); ++i) {
    EmitterInstance* ep = SelectedAt(i, drawMode);
    if (!ep) continue;
    EmitterInstance& e = *ep;
    if (!setUp) {
      setUp = true;
      d->SetPixelShader(nullptr);
      d->SetVertexShader(nullptr);
      d->SetRenderState(D3DRS_LIGHTING, FALSE);
      d->SetIndices(o.quadIndices);
      d->SetVertexDeclaration(o.fixedDeclaration);
      d->SetStreamSource(1, o.cornerStream, 0, 8);
      d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
      d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
      SetStageTextureTimesDiffuse(d, 0);
      for (DWORD s = 1; s <= 4; ++s) d->SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
      d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
      d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
      if (drawMode == 0) d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
      // The vertices are already in world space, so a world matrix left by earlier drawing would
      // move them.
      D3DXMATRIX identity;
      D3DXMatrixIdentity(&identity);
      d->SetTransform(D3DTS_WORLD, &identity);
    }
    if (drawMode == 0) {
      LoadModelTexture(0, MainTexture(e));
      const DWORD ops[3] = {D3DTOP_MODULATE, D3DTOP_MODULATE2X, D3DTOP_MODULATE4X};
      // A colourScale above 2 would index past the table, so the operation set before it stays.
      if (e.colourScale <= 2) d->SetTextureStageState(0, D3DTSS_COLOROP, ops[e.colourScale]);
    } else if (e.hazeStyle == 4) {
      LoadModelTexture(0, e.textureSlot);
    } else {
      d->SetTexture(0, BumpFireTexture);
    }
    const bool rgba = drawMode == 1 || (e.heatHaze && !e.kindUsesAlpha);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, rgba ? 0xFu : 0x7u);
    uint32_t quads = std::min(ParticleQuadRoom(e, true), kParticleQuadCapacity);
    const uint32_t bytes = quads * 4 * kFixedParticleVertexBytes;
    // The buffer holds 8192 quads of 64 bytes; an instance that needs more room is skipped on this
    // path.
    if (bytes > kFixedParticleBufferBytes) continue;
    // No-overwrite promises not to touch vertices already handed to the device, which holds
    // because writing goes on behind them. When the rest is too small, writing restarts at 0 with
    // a discard: offset 500000 plus 64000 bytes (1000 quads) exceeds 524288.
    DWORD flags = D3DLOCK_NOOVERWRITE;
    if (offset + bytes > kFixedParticleBufferBytes) {
      offset = 0;
      flags = D3DLOCK_DISCARD;
    }
    if (quads > 0) {
      void* data = nullptr;
      if (!LockBuffer(buffer, offset, bytes, &data, flags)) continue;
      quads = FillFixedParticleVertices(e, drawMode, camera, static_cast<FixedParticleVertex*>(data), quads);
      buffer->Unlock();
    }
    SwitchOffWhenDone(e, quads);
    if (quads == 0) continue;
    if (drawMode == 0) {
      SetBlend(d, e.kind);
      d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    }
    FrameDrawCounters.Add(4 * quads, 2 * quads);
    if (drawMode == 0) ApplyProjectorToParticles(int32_t(i));
    // The base vertex shifts both streams. It is a multiple of 4, so each quad still meets its
    // four corner coordinates, and the corner stream's 65536 entries cover the 32768 vertices of
    // this buffer.
    const UINT base = offset / kFixedParticleVertexBytes;
    d->SetStreamSource(0, buffer, 0, kFixedParticleVertexBytes);
    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, INT(base), 0, quads * 4, 0, quads * 2);
    // Advances by what was written and not by what was locked, so the room of dead particles is
    // used by the next instance.
    offset += quads * 4 * kFixedParticleVertexBytes;
    // Stage 1 is shut after each draw, so what was set there for one instance does not carry over
    // to the next.
    d->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    drewAny = true;
  }
  if (drewAny) {
    d->SetRenderState(D3DRS_DEPTHBIAS, 0);
    d->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, 0);
    d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    // Unbinds the corner stream so that later drawing does not keep it attached.
    d->SetStreamSource(1, nullptr, 0, 0);
  }
}
