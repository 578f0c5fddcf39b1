/*
 * While the console is open and a device exists, draws it across the top of the screen as a shaded
 * band with text rows ConsoleRowHeight apart.
 */
#include "render/ConsoleDraw.h"

#include <cstring>

#include "core/Console.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "platform/d3d9/d3d9.h"
#include "render/Font.h"
#include "render/RenderDevice.h"
#include "render/ScreenDraw.h"

namespace Console {

void Draw() {
  if (ConsoleOpen.load() == 0) return;
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  const int h = ConsoleRowHeight;
  const float width = ScreenWidth;
  // The text indent scales from a 1024-wide screen: at 2048 it becomes 60.
  const float s = width / 1024.0f;

  // The half-transparent band behind the ten rows.
  DrawScreenShade(0.0f, 0.0f, width, 10.0f * static_cast<float>(h), 0x80000000u);

  // Rows: stars, the seven history lines from the oldest, the input line, stars.
  if (Font* font = MainFont) {
    const DWORD colour = 0xFFFFFF00u;
    char stars[64];
    std::memset(stars, '*', 63);
    stars[63] = 0;
    font->DrawText(0.0f, 0.0f, colour, stars, 0);
    for (int row = 1; row <= 8; ++row) {
      const float y = static_cast<float>(row * h);
      // Row 1 shows ConsoleLines[7], row 7 shows ConsoleLines[1], and row 8 shows the input line.
      const char* line = row < 8 ? ConsoleLines[8 - row] : ConsoleLines[0];
      font->DrawText(0.0f, y, colour, ">>", 0);
      font->DrawText(30.0f * s, y, colour, line, 0);
    }
    font->DrawText(0.0f, static_cast<float>(9 * h), colour, stars, 0);
  }
  // Runs even without a font, leaving the fill mode that cv::wire selects.
  d->SetRenderState(D3DRS_FILLMODE, cv::wire ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
}

}  // namespace Console
