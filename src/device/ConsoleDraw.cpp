/*
 * Draws the open console straight through the device: first a translucent band, then the text rows
 * over it. Both take their height from ConsoleRowHeight, so they stay aligned. Nothing is drawn
 * without a device, and without a main font only the band appears.
 */
#include "device/ConsoleDraw.h"

#include <cstring>

#include "core/Console.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "platform/d3d9/d3d9.h"
#include "device/Font.h"
#include "device/RenderDevice.h"

namespace Console {

void Draw() {
  if (ConsoleOpen.load() == 0) return;
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  const int h = ConsoleRowHeight;
  const float width = ScreenWidth;
  const float s = width / 1024.0f;

  // The half-transparent band behind the ten rows.
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  d->SetTexture(0, nullptr);
  d->SetVertexShader(nullptr);
  // XYZRHW vertices are already in screen pixels, so no transform applies.
  d->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  struct BandVertex {
    float x, y, z, rhw;
    DWORD colour;
  };
  const float bottom = 10.0f * static_cast<float>(h);
  // Black with alpha 128 of 255, about half.
  const DWORD shade = 0x80000000u;
  const BandVertex band[4] = {{0.0f, 0.0f, 0.0f, 1.0f, shade},
                              {width, 0.0f, 0.0f, 1.0f, shade},
                              {width, bottom, 0.0f, 1.0f, shade},
                              {0.0f, bottom, 0.0f, 1.0f, shade}};
  d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, band, sizeof(BandVertex));
  // Depth test and blending are put back before the text and later drawing.
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);

  // Rows: stars, the seven history lines from the oldest, the input line, stars.
  if (Font* font = MainFont) {
    const DWORD colour = 0xFFFFFF00u;
    char stars[64];
    std::memset(stars, '*', 63);
    stars[63] = 0;
    font->DrawText(0.0f, 0.0f, colour, stars, 0);
    for (int row = 1; row <= 8; ++row) {
      const float y = static_cast<float>(row * h);
      const char* line = row < 8 ? ConsoleLines[8 - row] : ConsoleLines[0];
      font->DrawText(0.0f, y, colour, ">>", 0);
      font->DrawText(30.0f * s, y, colour, line, 0);
    }
    font->DrawText(0.0f, static_cast<float>(9 * h), colour, stars, 0);
  }
  // Set last, so drawing after the overlay follows the wire setting.
  d->SetRenderState(D3DRS_FILLMODE, cv::wire ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
}

}  // namespace Console
