/*
 * Draws textured, tinted quads for the widget layer through the Direct3D 9 fixed-function
 * pipeline. A draw call advances flashing, scrolling, colour and fade by dt, works out a pixel
 * rectangle and a texel rectangle, and passes both to DrawQuad, which sets the device state,
 * submits the quad and puts part of that state back. An image set copies its current sprite into
 * the inherited pointer and then takes the same path. Sprites are held by plain pointer, so the
 * destructor of a sprite reports to the manager.
 */
#include "scripts/interface/SIStaticImage.h"

#include <cmath>

#include "base/log/LogMgr.h"
#include "scripts/interface/SIManager.h"
#include "scripts/interface/SIXml.h"
#include "core/Config.h"
#include "platform/d3d9/d3d9.h"
#include "device/RenderDevice.h"
#include "device/TextureTables.h"

SISprite::~SISprite() {
  // Without a manager there is no registry to leave, so nothing is done.
  if (ScripInterfaceManager* manager = GetWidgetManager()) manager->ForgetSprite(this);
}

void SISprite::ResolveTexture() {
  ScripInterfaceManager* manager = GetWidgetManager();
  if (name.empty() || textureName.empty() || !manager) {
    ENGINE_LOG(3, "wrong sprite name or texture name");
    return;
  }
  // A failed load (-1) keeps the slot the sprite already had.
  const int32_t slot = manager->LoadSpriteTexture(textureName);
  if (slot != -1) textureSlot = slot;
}

// For 100 the loop stops at i = 7 and gives 128; zero and negative n give 1, because 1 << 0
// already passes the test.
int32_t NextPowerOfTwo(int32_t n) {
  for (int i = 0; i <= 14; ++i)
    if ((1 << i) >= n) return 1 << i;
  return 0;
}

SIStaticImage::SIStaticImage(const std::string& name, SISprite* sprite, SIInterfaceElement* parent)
    : SIInterfaceElement(kSIStaticImage, name, parent), sprite(sprite) {}

void SIStaticImage::Draw(float dt) {
  if (!visible) return;
  // Called before the sprite test, so flashing receives dt even while no sprite is set.
  const bool shown = FlashingShows(dt);
  if (!sprite) {
    UpdateAbsoluteRect();
    return;
  }
  int texW = 0, texH = 0;
  const bool hasTexture = GetMdlTextureSize(sprite->textureSlot, &texW, &texH);
  int srcLeft = sprite->x1, srcTop = sprite->y1;
  if (shown && (scrollSpeedX != 0.0f || scrollSpeedY != 0.0f)) {
    scrollTimer -= dt;
    if (scrollTimer < 0.0f) {
      // The step is speed times this frame's dt: speed 50 at dt 0.02 moves one texel. Passing a
      // full texture size restarts the offset at zero, dropping any remainder.
      scrollTimer = scrollInterval;
      scrollOffsetX += scrollSpeedX * dt;
      scrollOffsetY += scrollSpeedY * dt;
      if (texW > 0 && scrollOffsetX >= static_cast<float>(texW)) scrollOffsetX = 0.0f;
      if (texH > 0 && scrollOffsetY >= static_cast<float>(texH)) scrollOffsetY = 0.0f;
      // A negative speed wraps the other way.
      if (texW > 0 && scrollOffsetX <= -static_cast<float>(texW)) scrollOffsetX = 0.0f;
      if (texH > 0 && scrollOffsetY <= -static_cast<float>(texH)) scrollOffsetY = 0.0f;
    }
  }
  int srcW = sprite->Width(), srcH = sprite->Height();
  // The rectangle is refreshed even on frames hidden by flashing, while the colour and fade steps
  // below wait until the image shows again.
  UpdateAbsoluteRect();
  if (!shown) return;
  StepColorLerp(dt, false);
  UpdateFade(dt);
  const uint32_t colour = color.Packed();
  // Size modes 1 and 2 draw nothing here, though their colour and fade have just advanced.
  if (sizeMode == 1 || sizeMode == 2) return;
  SIRect dst = absRect;
  if (metricsMode != kMetricsAbsolute) {
    dst = {absRect.x1 * ScreenWidth, absRect.y1 * ScreenHeight, absRect.x2 * ScreenWidth, absRect.y2 * ScreenHeight};
  } else if (sizeMode == 3 || sizeMode == 4) {
    // Modes 3 and 4 crop the sprite in proportion to the widget's size. With a stored width of 200
    // and a present one of 100, rx is 0.5, so a 64-texel sprite at x1 = 0 uses 32 texels: from 0
    // in mode 3, from 32 in mode 4, which keeps the right and bottom part. A zero stored size
    // counts as ratio 1.
    const float sw = storedRect.x2 - storedRect.x1, sh = storedRect.y2 - storedRect.y1;
    const float rx = sw != 0.0f ? (dst.x2 - dst.x1) / sw : 1.0f;
    const float ry = sh != 0.0f ? (dst.y2 - dst.y1) / sh : 1.0f;
    const int fullW = sprite->Width(), fullH = sprite->Height();
    srcW = SIInt(rx * fullW);
    srcH = SIInt(ry * fullH);
    if (sizeMode == 4) {
      srcLeft = SIInt(sprite->x1 + fullW - fullW * rx);
      srcTop = SIInt(sprite->y1 + fullH - fullH * ry);
    }
  }
  if (hasTexture) DrawQuad(dst, srcLeft, srcTop, srcW, srcH, colour);
}

void SIStaticImage::DrawQuad(const SIRect& d, int srcLeft, int srcTop, int srcWidth, int srcHeight, uint32_t colour) {
  IDirect3DDevice9* device = RenderDevice.device;
  if (!device || !sprite) return;
  const int32_t slot = sprite->textureSlot;
  int W = 0, H = 0;
  if (!GetMdlTextureSize(slot, &W, &H) || W <= 0 || H <= 0) return;
  device->SetRenderState(D3DRS_FOGENABLE, FALSE);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  device->SetPixelShader(nullptr);
  device->SetVertexShader(nullptr);
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // The vertices carry no colour, so the tint and its alpha reach stage 0 through the texture
  // factor.
  device->SetRenderState(D3DRS_TEXTUREFACTOR, colour);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
  for (DWORD stage = 1; stage <= 4; ++stage) {
    device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  }
  // Type 1 is ordinary alpha blending, type 2 adds to the picture; other values leave the blend
  // state as it stands.
  if (blendType == 1) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  } else if (blendType == 2) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  }
  if (alphaTest) {
    // alphaTest is itself the threshold: pixels with a lower alpha are dropped.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, alphaTest);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  }
  // The scroll offset is in texels: it moves the texture coordinates once,
  // as a fraction of the texture.
  const float su = scrollOffsetX / W, sv = scrollOffsetY / H;
  // The left and top edges start half a texel in, at the texel's centre. For srcLeft 0 and width
  // 64 on a 256-wide texture, uL is 0.5 / 256 and uR is 0.25, before scrolling.
  const float uL = (srcLeft + 0.5f) / W + su, uR = static_cast<float>(srcLeft + srcWidth) / W + su;
  const float vT = (srcTop + 0.5f) / H + sv, vB = static_cast<float>(srcTop + srcHeight) / H + sv;
  // Scrolling can push coordinates outside 0..1, which needs wrapping; a still image clamps so
  // that filtering doesn't bring in texels from the opposite edge.
  device->SetSamplerState(0, D3DSAMP_ADDRESSU, scrollOffsetX != 0.0f ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
  device->SetSamplerState(0, D3DSAMP_ADDRESSV, scrollOffsetY != 0.0f ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
  struct Vertex {
    float x, y, z, rhw, u, v;
  };
  // Positions are already in screen pixels, and the equal rhw values rule out perspective
  // distortion. The member order of Vertex must match the FVF set below.
  Vertex q[4] = {{d.x1, d.y1, 0.0f, 0.5f, uL, vT},
                 {d.x2, d.y1, 0.0f, 0.5f, uR, vT},
                 {d.x2, d.y2, 0.0f, 0.5f, uR, vB},
                 {d.x1, d.y2, 0.0f, 0.5f, uL, vB}};
  if (rotation != 0.0f) {
    // Turns the corners about the centre by an angle in radians, clockwise on screen since y
    // points down. A quarter turn takes the offset (10, -5) to (5, 10).
    const float cx = (d.x1 + d.x2) * 0.5f, cy = (d.y1 + d.y2) * 0.5f;
    const float c = std::cos(rotation), s = std::sin(rotation);
    for (Vertex& v : q) {
      const float ox = v.x - cx, oy = v.y - cy;
      v.x = cx + ox * c - oy * s;
      v.y = cy + ox * s + oy * c;
    }
  }
  LoadModelTexture(0, slot);
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
  device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, q, sizeof(Vertex));
  // Returns addressing, blending, alpha test, stage arguments and depth comparison to fixed
  // values, not to those found on entry.
  device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
}

SIImageSet::SIImageSet(const std::string& name, SIInterfaceElement* parent) : SIStaticImage(name, nullptr, parent) {
  type = kSIImageSet;
}

void SIImageSet::Draw(float dt) {
  // current starts at -1 and AddSprite doesn't change it, so a filled set stays undrawn until a
  // sprite is selected.
  if (!visible || current < 0 || current >= static_cast<int32_t>(sprites.size())) return;
  sprite = sprites[static_cast<size_t>(current)];
  SIStaticImage::Draw(dt);
}

std::string SIImageSet::GetCurrentName() const {
  if (sprites.empty() || current < 0 || current >= static_cast<int32_t>(sprites.size())) return std::string();
  return sprites[static_cast<size_t>(current)]->name;
}

int SIImageSet::SetCurrent(int index) {
  // The unsigned cast turns a negative index into a huge one, so a single comparison rejects both
  // ends; a refused index leaves current alone.
  if (sprites.empty() || static_cast<unsigned>(index) >= sprites.size()) return -1;
  current = index;
  return 1;
}

int SIImageSet::SetCurrentName(const std::string& spriteName) {
  if (spriteName.empty() || sprites.empty()) return -1;
  for (size_t i = 0; i < sprites.size(); ++i)
    if (sprites[i]->name == spriteName) {
      current = static_cast<int32_t>(i);
      return 1;
    }
  // An unknown name still selects the first sprite, although the result is -1; an empty name or
  // list changes nothing.
  current = 0;
  return -1;
}

void SIImageSet::ForgetSprite(const SISprite* s) {
  for (size_t i = 0; i < sprites.size();) {
    // After an erase the next element sits at i, so i stays put; the scan goes on because
    // AddSprite accepts duplicates.
    if (sprites[i] == s)
      sprites.erase(sprites.begin() + static_cast<long>(i));
    else
      ++i;
  }
  // An index past the end falls back to the first sprite: two sprites with current 1, losing the
  // second, give 0.
  if (current >= static_cast<int32_t>(sprites.size())) current = sprites.empty() ? -1 : 0;
}
