/*
 * Draws the water surfaces with Direct3D 9 and asks for their reflection cubes. DrawWaterQuads
 * sends the plain quads either to the distortion target or through the fixed pipeline, as
 * NewRendererSwitch says. DrawWaterShaderPasses runs three passes whose tests exclude each other,
 * so a surface is drawn by at most one of them: grid, own texture or soft. Both entry points make
 * their vertex declarations and read the camera from the device first, so the view and projection
 * transforms must already be set. Drawing also changes the surfaces: it moves their animation
 * times and scroll offsets on.
 */
#include "render/WaterDraw.h"

#include <cmath>

#include "core/Config.h"
#include "render/CameraState.h"
#include "render/Capture.h"
#include "render/EffectSets.h"
#include "render/FrameClock.h"
#include "render/RenderDevice.h"
#include "render/RenderSurfaces.h"
#include "render/TextureTables.h"
#include "render/ViewFrustum.h"
#include "render/WaterSurfaces.h"
#include "render/Weather.h"

namespace {

// The two vertex declarations, made for one draw call and released after
// it, so that no object of the device outlives the frame.
struct WaterDrawObjects {
  // Stays null when its creation fails, which Ready reports and the destructor allows for.
  IDirect3DVertexDeclaration9* grid = nullptr;  // the 56-byte grid vertex
  IDirect3DVertexDeclaration9* quad = nullptr;  // the 68-byte quad vertex
  explicit WaterDrawObjects(IDirect3DDevice9* d) {
    // The offsets follow WaterGridVertex: position 0, normal 12, texture coordinates 24, tangent
    // 32, binormal 44, and 44 + 12 = 56 bytes in all. A change to that struct must be made here
    // too, or the shader reads the wrong floats.
    static const D3DVERTEXELEMENT9 kGrid[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 32, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
        {0, 44, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BINORMAL, 0},
        D3DDECL_END()};
    // The offsets follow WaterVertex: the 4-byte colour at 24 moves the first texture coordinates
    // to 28, the second pair sits at 36, the tangent at 44 and the binormal at 56, which ends at
    // 68. D3DCOLOR matches the blue, green, red, alpha byte order of the colour field.
    static const D3DVERTEXELEMENT9 kQuad[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 28, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 36, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
        {0, 44, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
        {0, 56, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BINORMAL, 0},
        D3DDECL_END()};
    // The results are not tested here; a failed call leaves its pointer null and the entry points
    // then return before drawing.
    d->CreateVertexDeclaration(kGrid, &grid);
    d->CreateVertexDeclaration(kQuad, &quad);
  }
  ~WaterDrawObjects() {
    if (grid) grid->Release();
    if (quad) quad->Release();
  }
  // A copy would hold the same two pointers, and both destructors would release them.
  WaterDrawObjects(const WaterDrawObjects&) = delete;
  WaterDrawObjects& operator=(const WaterDrawObjects&) = delete;
  bool Ready() const { return grid && quad; }
};

// One frame's camera, read once per entry point so that the passes share the same matrices and
// eye.
struct Camera {
  D3DXMATRIX view, projection, viewProjection;
  D3DXVECTOR3 eye;
};

// The matrices come from the device's current transforms, while the eye comes from the weather
// code.
Camera FrameCamera(IDirect3DDevice9* d) {
  Camera c;
  d->GetTransform(D3DTS_VIEW, &c.view);
  d->GetTransform(D3DTS_PROJECTION, &c.projection);
  // D3DX multiplies row vectors, so the view stands on the left; swapped, the product would not
  // map world positions to clip space.
  c.viewProjection = c.view * c.projection;
  c.eye = WeatherCameraEye();
  return c;
}

// Nothing is drawn into mirror views.
bool MayDraw() { return MainPassFlag != 0 && RenderDevice.device != nullptr; }

// The bounds are in world space and are passed with the maximum first. Passes test this before
// they bind a texture, so a surface out of view keeps its animation time and scroll offset where
// they were.
bool Visible(const WaterSurface& w) { return w.inUse && FrameViewFrustum.IsBoxVisible(w.boundsMax, w.boundsMin) != 0; }

// Selects a technique by name. A missing name returns false and leaves the effect's current
// technique in place, so callers must not draw after a false.
bool Technique(ID3DXEffect* fx, const char* name) {
  D3DXHANDLE t = fx->GetTechniqueByName(name);
  if (!t) return false;
  fx->SetTechnique(t);
  return true;
}

// Binds the animated pair of a texture set on two stages and returns the
// blend weight towards the second.
float BindFramePair(DWORD first, DWORD second, int32_t slot, float& time, float speed) {
  // Moves the caller's time on, so each call counts as one frame's step for that clock. Calling it
  // twice in a frame with the same time would run the animation at double speed.
  const WaterFramePair pair = AdvanceWaterFrames(time, speed, WeatherFrameTicks(), ModelTextureFrames(slot));
  // Without a texture set neither stage is bound, so both keep what they had.
  if (slot < 0) return 0.0f;
  LoadModelTexture(first, slot + pair.frame);
  LoadModelTexture(second, slot + pair.next);
  return pair.weight;
}

// Puts a cube from the table on a stage. An index out of range, such as -1 for no cube, or an
// empty table entry clears the stage instead, so that no earlier texture shows through.
void BindCube(DWORD stage, int32_t cube) {
  IDirect3DDevice9* d = RenderDevice.device;
  if (cube >= 0 && cube < kCubeTextureTableSize && CubeTextureTable[cube].texture)
    d->SetTexture(stage, CubeTextureTable[cube].texture);
  else
    d->SetTexture(stage, nullptr);
}

// Splits a packed colour into floats from 0 to 1 and ignores its alpha byte, since w comes from
// the caller. 0xFF808080 with w = 1 gives 128 / 255 = 0.502 three times, then 1.
D3DXVECTOR4 Rgb(uint32_t argb, float w) {
  return D3DXVECTOR4(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                     float(argb & 0xFF) / 255.0f, w);
}

// Sends the four vertices and two triangles straight from the surface's own arrays. It suits
// surfaces without a grid: the indices of a grid surface count into gridVertices and would run
// past this array.
void DrawQuad(const WaterSurface& w) {
  RenderDevice.device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(w.vertices.size()), w.TriangleCount(),
                                              w.indices.data(), D3DFMT_INDEX16, w.vertices.data(),
                                              sizeof(WaterVertex));
}

// Runs draw inside the first pass of the current technique; further passes are not run. EndPass
// and End are called just when their matching begin succeeded, so a failed start skips the drawing
// and leaves the effect closed. Parameters must be set before the call.
template <typename F>
void InPass(ID3DXEffect* fx, F draw) {
  UINT passes = 0;
  if (fx->Begin(&passes, 0) != D3D_OK) return;
  if (fx->BeginPass(0) == D3D_OK) {
    draw();
    fx->EndPass();
  }
  fx->End();
}

// States shared by the quad passes. Culling is off, so the water shows from above and below. Depth
// is tested but not written, so the water is hidden behind nearer geometry without hiding what is
// drawn later; each pass turns depth writes back on when it ends.
void CommonQuadStates(IDirect3DDevice9* d) {
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  // Wrapping lets texture coordinates go past 1, which the repeating quad texture and the growing
  // scroll offsets need.
  for (DWORD s = 0; s < 7; ++s) {
    d->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
  }
}

// Draws the surfaces flagged as shader water with the first water effect. It returns before
// touching any device state when the effect or its technique is missing.
void GridPass(IDirect3DDevice9* d, const Camera& cam, WaterDrawObjects& o) {
  ID3DXEffect* fx = WaterEffectSet.effects[0];
  if (!fx || !Technique(fx, "Water1")) return;
  d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetVertexDeclaration(o.grid);
  D3DXMATRIX world;
  // Grid vertices are stored in world space, turned and moved by PlaceWaterSurface, so the world
  // matrix is the identity and one combined matrix serves all surfaces.
  D3DXMatrixIdentity(&world);
  d->SetTransform(D3DTS_WORLD, &world);
  const D3DXMATRIX wvp = world * cam.viewProjection;
  for (WaterSurface& w : WaterSurfaces) {
    // An empty grid is skipped because a surface can be flagged as shader water before its mesh is
    // built.
    if (!w.settings.shaderWater || w.gridVertices.empty() || !Visible(w)) continue;
    if (w.settings.blendMode <= 2) d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    if (w.settings.blendMode == 3) d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The grid's alpha is fixed at 240.
    w.settings.ownAlpha = 1;
    // Written back into the surface's settings, so the level's own alpha is replaced from the
    // first draw on. The effect gets 240 / 255 = 0.941.
    w.settings.alpha = 240;
    fx->SetMatrix("World", &world);
    fx->SetValue("From", &cam.eye, sizeof(float) * 3);
    fx->SetMatrix("WorldViewProj", &wvp);
    fx->SetFloat("Alpha", float(w.settings.alpha) / 255.0f);
    fx->SetFloat("BumpScale", 0.2f);
    const float textureScale[2] = {2.0f, 2.0f}, bumpSpeed[2] = {-0.0095f, 0.00615f};
    fx->SetFloatArray("textureScale", textureScale, 2);
    fx->SetFloatArray("bumpSpeed", bumpSpeed, 2);
    // The waves move with the scene clock and not with a time kept by the surface.
    fx->SetFloat("time", float(SceneClock.load()));
    fx->SetFloat("waveFreq", 0.108f);
    fx->SetFloat("waveAmp", 1.5f);
    fx->SetFloat("fresnelPower", 4.0f);
    fx->SetFloat("fresnelBias", 0.3f);
    fx->SetFloat("hdrMultiplier", 10.0f);
    const D3DXVECTOR4 deep(0, 0, 0, 0), shallow = Rgb(w.settings.colour, 1.0f), one(1, 1, 1, 1);
    fx->SetVector("deepColor", &deep);
    fx->SetVector("shallowColor", &shallow);
    fx->SetVector("reflectionColor", &one);
    fx->SetVector("reflectionAmount", &one);
    fx->SetVector("waterAmount", &one);
    LoadModelTexture(0, WaterWaveTexture());
    if (w.cubeTexture != -1) BindCube(1, w.cubeTexture);
    // Parameters and textures are in place by now. The draw uses the grid's vertices with the
    // surface's indices, which were built together.
    InPass(fx, [&] {
      d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(w.gridVertices.size()), w.TriangleCount(),
                                w.indices.data(), D3DFMT_INDEX16, w.gridVertices.data(), sizeof(WaterGridVertex));
    });
  }
  d->SetVertexShader(nullptr);
  d->SetPixelShader(nullptr);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

// Draws the quads that have a texture of their own, blending two frames of the animated water set
// on stages 0 and 1 with the own texture on stage 2. The states are set again for each surface.
void OwnTexturePass(IDirect3DDevice9* d, const Camera& cam, WaterDrawObjects& o) {
  ID3DXEffect* fx = MiscEffectSet.effects[0];
  if (fx && Technique(fx, "Water")) {
    for (WaterSurface& w : WaterSurfaces) {
      if (w.settings.shaderWater || !w.settings.hasOwnTexture || !Visible(w)) continue;
      // 0x7 writes red, green and blue and leaves the target's alpha as it is.
      d->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);
      CommonQuadStates(d);
      for (DWORD s = 0; s < 4; ++s) {
        d->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        d->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        d->SetSamplerState(s, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
      }
      // The view-projection matrix stands in for the full one because the quad's vertices are
      // already in world space.
      fx->SetMatrix("WorldViewProj", &cam.viewProjection);
      const D3DXVECTOR4 eye(cam.eye.x, cam.eye.y, cam.eye.z, 1.0f);
      fx->SetVector("EyeVector", &eye);
      d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
      d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
      d->SetVertexDeclaration(o.quad);
      const float weight = BindFramePair(0, 1, w.waterTexture, w.waterTime, w.waterSpeed);
      LoadModelTexture(2, w.ownTexture);
      if (w.cubeTexture != -1) BindCube(3, w.cubeTexture);
      // The scroll offset is copied into the constant before it moves on below, so this frame
      // shows the old offset and the next one the new.
      const D3DXVECTOR4 values(0.0f, weight, 0.0f, 0.0f), scroll(w.scrollUV[0], w.scrollUV[1], 0, 0);
      fx->SetVector("WaterValues", &values);
      fx->SetVector("ScrollUV", &scroll);
      const float ticks = WeatherFrameTicks();
      // Scaled by the frame's ticks, so the speed does not depend on the frame rate. A surface
      // takes one of the three shader passes, so its offset moves once a frame.
      w.scrollUV[0] += w.scrollSpeed[0] * ticks;
      w.scrollUV[1] += w.scrollSpeed[1] * ticks;
      fx->CommitChanges();
      InPass(fx, [&] { DrawQuad(w); });
    }
  }
  d->SetVertexShader(nullptr);
  d->SetPixelShader(nullptr);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

// Draws the remaining quads, those with neither a grid nor an own texture, using SecondSceneTarget
// and, in rain, the rain's depth map. Unlike the other passes it chooses its technique inside the
// loop.
void SoftPass(IDirect3DDevice9* d, const Camera& cam, WaterDrawObjects& o) {
  ID3DXEffect* fx = MiscEffectSet.effects[0];
  const bool rain = WeatherMode == 1;
  for (WaterSurface& w : WaterSurfaces) {
    if (!fx || w.settings.shaderWater || w.settings.hasOwnTexture || !Visible(w)) continue;
    // In rain the rain technique is tried first and the plain one is the fallback; when dry the
    // first test stops at rain. If neither exists the loop ends, since the effect is the same for
    // all surfaces.
    if (!(rain && Technique(fx, "WaterSoftRain")) && !Technique(fx, "WaterSoft")) break;
    d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    CommonQuadStates(d);
    // Stages 0 and 3 take the rain's depth map and the scene target. Point filtering without mip
    // levels reads single texels and does not mix neighbours.
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    d->SetSamplerState(3, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    d->SetSamplerState(3, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    d->SetSamplerState(3, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    for (DWORD s : {1u, 2u, 4u}) {
      d->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
      d->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    }
    fx->SetMatrix("WorldView", &cam.view);
    fx->SetMatrix("WorldViewProj", &cam.viewProjection);
    const D3DXVECTOR4 eye(cam.eye.x, cam.eye.y, cam.eye.z, 1.0f);
    fx->SetVector("EyeVector", &eye);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetVertexDeclaration(o.quad);
    // Must be bound before the draw; DistortionShare reads the same target from stage 2 instead.
    d->SetTexture(3, SecondSceneTarget);
    if (rain) {
      d->SetTexture(0, Def_Rain.depthMap);
      fx->SetMatrix("ShadowTrans", &Def_Rain.shadowTrans);
    }
    // The water pair sits on stages 1 and 2 here, one higher than in OwnTexturePass, because stage
    // 0 belongs to the rain map.
    const float weight = BindFramePair(1, 2, w.waterTexture, w.waterTime, w.waterSpeed);
    // Called without a test for -1, so a surface without a cube clears the stage and does not keep
    // the last surface's cube.
    BindCube(4, w.cubeTexture);
    // Without an alpha of its own the surface uses 200, so the shader gets 200 / 255 = 0.784.
    const float alpha = w.settings.ownAlpha ? float(w.settings.alpha) : 200.0f;
    const D3DXVECTOR4 values(0.0f, weight, alpha / 255.0f, 0.0f), scroll(w.scrollUV[0], w.scrollUV[1], 0, 0);
    fx->SetVector("WaterValues", &values);
    fx->SetVector("ScrollUV", &scroll);
    const float ticks = WeatherFrameTicks();
    w.scrollUV[0] += w.scrollSpeed[0] * ticks;
    w.scrollUV[1] += w.scrollSpeed[1] * ticks;
    const D3DXVECTOR4 colour = Rgb(w.settings.colour, 1.0f);
    fx->SetVector("WaterColor", &colour);
    const D3DXVECTOR4 wave(float(SceneClock.load()), 0, 0, 0);
    fx->SetVector("soft_param", &wave);
    fx->CommitChanges();
    InPass(fx, [&] { DrawQuad(w); });
  }
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  // Stage 0 goes back to linear filtering, so that later draws do not inherit the point filter.
  d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
}

// The distortion target's share: the soft quads' ripples.
void DistortionShare(IDirect3DDevice9* d, const Camera& cam, WaterDrawObjects& o) {
  // Uses the same effect object as the soft pass with another technique. If either is missing
  // nothing is drawn and no device state changes.
  ID3DXEffect* fx = MiscEffectSet.effects[0];
  if (!fx || !Technique(fx, "WaterSoftEBM")) return;
  bool drew = false;
  for (WaterSurface& w : WaterSurfaces) {
    if (w.settings.shaderWater || w.settings.hasOwnTexture || !Visible(w)) continue;
    // The shared states are set at the first visible surface, so a view without such water leaves
    // the device as it was.
    if (!drew) {
      d->SetTexture(2, SecondSceneTarget);
      CommonQuadStates(d);
      d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
      d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
      d->SetVertexDeclaration(o.quad);
      fx->SetMatrix("WorldViewProj", &cam.viewProjection);
      drew = true;
    }
    // Runs on frameTime, while the soft pass runs on waterTime. The same surface goes through
    // both, and one shared clock would advance twice a frame.
    const float weight = BindFramePair(0, 1, w.frameTexture, w.frameTime, w.frameSpeed);
    // The scroll offset is read but not moved here; SoftPass moves it.
    const D3DXVECTOR4 values(0.15f, weight, 0.0f, 0.0f), scroll(w.scrollUV[0], w.scrollUV[1], 0, 0);
    fx->SetVector("WaterValues", &values);
    fx->SetVector("ScrollUV", &scroll);
    fx->CommitChanges();
    InPass(fx, [&] { DrawQuad(w); });
  }
  if (!drew) return;
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

// The fixed frame: the current frame of the water texture, darkened by the
// texture factor, no blending.
void FixedFunctionWater(IDirect3DDevice9* d, const Camera& cam, WaterDrawObjects& o) {
  // Set at the first visible surface, as in DistortionShare; it also decides whether there are
  // states to put back at the end.
  bool drew = false;
  for (WaterSurface& w : WaterSurfaces) {
    if (w.settings.shaderWater || w.settings.hasOwnTexture || !Visible(w)) continue;
    if (!drew) {
      d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
      CommonQuadStates(d);
      // Multiplies the texture by the factor below: 0x10 is 16 of 255, so about 6 percent of the
      // texture's brightness is left.
      d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
      d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
      d->SetRenderState(D3DRS_TEXTUREFACTOR, 0x10101010u);
      // The fixed pipeline works only with no shaders bound; it then takes its matrices from the
      // transforms set below.
      d->SetVertexShader(nullptr);
      d->SetPixelShader(nullptr);
      D3DXMATRIX world;
      D3DXMatrixIdentity(&world);
      d->SetTransform(D3DTS_WORLD, &world);
      d->SetTransform(D3DTS_VIEW, &cam.view);
      d->SetTransform(D3DTS_PROJECTION, &cam.projection);
      d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
      d->SetVertexDeclaration(o.quad);
      drew = true;
    }
    // Called to advance the time and bind the current frame. The weight is not used, and the
    // second texture is taken off stage 1 again because this path does not blend frames.
    BindFramePair(0, 1, w.frameTexture, w.frameTime, w.frameSpeed);
    d->SetTexture(1, nullptr);
    DrawQuad(w);
  }
  if (!drew) return;
  // The second argument returns to its usual source, so later fixed-function draws are not
  // darkened by the factor.
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

}  // namespace

// Needs the main pass, a device and both declarations; without any of them it returns with nothing
// drawn. The declarations live in o and are released when the function returns.
void DrawWaterQuads() {
  if (!MayDraw()) return;
  IDirect3DDevice9* d = RenderDevice.device;
  WaterDrawObjects o(d);
  if (!o.Ready()) return;
  const Camera cam = FrameCamera(d);
  if (NewRendererSwitch)
    DistortionShare(d, cam, o);
  else
    FixedFunctionWater(d, cam, o);
  d->SetVertexDeclaration(nullptr);
}

void DrawWaterShaderPasses() {
  if (!MayDraw()) return;
  IDirect3DDevice9* d = RenderDevice.device;
  WaterDrawObjects o(d);
  if (!o.Ready()) return;
  const Camera cam = FrameCamera(d);
  // Alpha writes are off for the grid pass, which does not set the mask itself; the two quad
  // passes set their own for each surface.
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);
  GridPass(d, cam, o);
  OwnTexturePass(d, cam, o);
  SoftPass(d, cam, o);
  d->SetVertexDeclaration(nullptr);
  // Full colour writes are restored here, because the own-texture pass may have left alpha off.
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
}

// Serves the surfaces whose rebuild flag is up, whether or not they are in view.
void RenderWaterReflections() {
  for (WaterSurface& w : WaterSurfaces) {
    if (!w.inUse || !w.cubeRebuild) continue;
    // Lowered before the build, so one request gives one attempt, whatever index comes back.
    w.cubeRebuild = 0;
    // The centre cancels out, leaving the top centre plus the offset. With a centre at height 100,
    // a half height of 20 and an offset of 5, the cube is taken from height 125.
    const D3DXVECTOR3 at = w.centre + w.settings.reflectionOffset + (w.topCentre - w.centre);
    const float point[3] = {at.x, at.y, at.z};
    w.cubeTexture = BuildCubeTex(point);
  }
}
