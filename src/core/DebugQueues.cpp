/*
 * Collects debug lines and texts from the whole game and draws them once per frame. The Draw
 * functions only append to the two locked queues; DrawDebugQueues later takes everything out,
 * projects world texts to pixels and hands the results to the selected renderer. Texts are drawn
 * before lines.
 */
#include "core/DebugQueues.h"

#include <atomic>

#include "core/ConsoleVars.h"

DebugLineQueue DebugLineList;
DebugTextQueue DebugTextList;

namespace {
std::atomic<DebugQueueRenderer*> g_renderer{nullptr};
std::atomic<DebugQueueRenderer*> g_defaultRenderer{nullptr};
}

void DrawVector2Point(const D3DXVECTOR3& from, const D3DXVECTOR3& to, DWORD colour) {
  DebugLineList.Append(DebugLine{from, to, colour});
}

void DrawVector(const D3DXVECTOR3& from, const D3DXVECTOR3& direction, float length, DWORD colour) {
  // The direction is not normalised, so length is a multiplier: direction (0, 2, 0) with length 3
  // ends 6 units along y.
  const D3DXVECTOR3 to(from.x + direction.x * length, from.y + direction.y * length,
                       from.z + direction.z * length);
  DebugLineList.Append(DebugLine{from, to, colour});
}

void DrawScriptText(const std::string& text, const D3DXVECTOR3& position, DWORD colour, int kind) {
  if (cv::debug != 3) return;
  DebugTextList.Append(DebugText{kind, position, text, colour});
}

void DrawScriptText2(const std::string& text, const D3DXVECTOR3& position, DWORD colour, int kind) {
  DebugTextList.Append(DebugText{kind, position, text, colour});
}

void SetDebugQueueRenderer(DebugQueueRenderer* renderer) { g_renderer = renderer; }
DebugQueueRenderer* GetDebugQueueRenderer() {
  // Read once into a local, so the null test and the returned value agree even if another thread
  // changes the renderer in between.
  DebugQueueRenderer* renderer = g_renderer;
  return renderer ? renderer : g_defaultRenderer.load();
}

void SetDefaultDebugQueueRenderer(DebugQueueRenderer* renderer) { g_defaultRenderer = renderer; }

bool ProjectDebugText(const D3DXVECTOR3& position, const D3DVIEWPORT9& viewport, const D3DXMATRIX& view,
                      const D3DXMATRIX& projection, const D3DXMATRIX& world, float* x, float* y) {
  D3DXVECTOR3 screen;
  D3DXVec3Project(&screen, &position, &viewport, &projection, &view, &world);
  // Written as a negated "inside" test so that a NaN depth is rejected too.
  if (!(screen.z > viewport.MinZ && screen.z < viewport.MaxZ)) return false;
  // The viewport's rectangle, measured from its own corner (a letterboxed
  // viewport starts below the top of the screen).
  const float left = static_cast<float>(viewport.X), top = static_cast<float>(viewport.Y);
  // The left and top edges count as inside, the right and bottom ones do not: with Y 60 and Height
  // 480, y = 60 passes and y = 540 fails.
  if (!(screen.x >= left && screen.x < left + static_cast<float>(viewport.Width))) return false;
  if (!(screen.y >= top && screen.y < top + static_cast<float>(viewport.Height))) return false;
  *x = screen.x;
  *y = screen.y;
  return true;
}

void DrawDebugQueues() {
  DebugQueueRenderer* renderer = GetDebugQueueRenderer();

  // Taken even without a renderer, otherwise the queue would grow every frame.
  const std::vector<DebugText> texts = DebugTextList.TakeAll();
  if (renderer && !texts.empty()) {
    D3DVIEWPORT9 viewport = {0, 0, 0, 0, 0.0f, 1.0f};
    D3DXMATRIX view, projection, world;
    bool haveProjection = false;
    for (const DebugText& t : texts) {
      if (t.kind == kDebugTextScreen) {
        renderer->DrawText(t.position.x, t.position.y, t.colour, t.text);
        continue;
      }
      if (t.kind != kDebugTextWorld) continue;
      // The camera is asked for once, at the first world text, and not at all when there are only
      // screen texts.
      if (!haveProjection) {
        renderer->GetProjection(&viewport, &view, &projection, &world);
        haveProjection = true;
      }
      float x = 0.0f, y = 0.0f;
      if (ProjectDebugText(t.position, viewport, view, projection, world, &x, &y))
        renderer->DrawText(x, y, t.colour, t.text);
    }
  }

  const std::vector<DebugLine> lines = DebugLineList.TakeAll();
  if (renderer && !lines.empty()) {
    renderer->BeginLines();
    for (const DebugLine& line : lines) renderer->DrawLine(line);
  }
}
