// The on-screen debug queues: lines and texts that any part of the game (AI,
// perception, animation, triggers, scripts) puts on the screen for one frame.
// The main thread draws and empties both queues once per frame in
// DrawDebugQueues. Producers run on the main thread and on the game worker,
// so each queue has a lock; the drawing takes the queued entries out under
// the lock and draws them without it.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/winapi/d3d9_types.h"
#include "base/winapi/d3dx_math.h"

struct DebugLine {
  D3DXVECTOR3 from;
  D3DXVECTOR3 to;
  DWORD colour;
};

// Position kinds of a debug text.
enum DebugTextKind : int {
  kDebugTextScreen = 0,  // x and y are screen pixels
  kDebugTextWorld = 1,   // projected with the camera
};

struct DebugText {
  int kind;
  D3DXVECTOR3 position;
  std::string text;
  DWORD colour;
};

// An ordered list of entries, safe to append to from any thread.
template <class Entry>
class DebugQueue {
 public:
  void Append(Entry entry) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.push_back(std::move(entry));
  }
  // Removes and returns every entry, in the order appended.
  std::vector<Entry> TakeAll() {
    std::vector<Entry> taken;
    std::lock_guard<std::mutex> guard(m_lock);
    taken.swap(m_entries);
    return taken;
  }
  size_t Size() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries.size();
  }

 private:
  mutable std::mutex m_lock;
  std::vector<Entry> m_entries;
};

using DebugLineQueue = DebugQueue<DebugLine>;
using DebugTextQueue = DebugQueue<DebugText>;

// The two queues.
extern DebugLineQueue DebugLineList;
extern DebugTextQueue DebugTextList;

// Appends the line from `from` to `to`.
void DrawVector2Point(const D3DXVECTOR3& from, const D3DXVECTOR3& to, DWORD colour);
// Appends the line from `from` to from + direction x length.
void DrawVector(const D3DXVECTOR3& from, const D3DXVECTOR3& direction, float length, DWORD colour);
// Appends a text only while the console switch "debug" equals 3.
void DrawScriptText(const std::string& text, const D3DXVECTOR3& position, DWORD colour, int kind);
// Appends a text always.
void DrawScriptText2(const std::string& text, const D3DXVECTOR3& position, DWORD colour, int kind);

// What the queues are drawn with: the device, the console font and the
// camera of the frame being drawn.
class DebugQueueRenderer {
 public:
  virtual ~DebugQueueRenderer() = default;
  // The viewport and the camera's view, projection and world matrices that
  // world-position texts are projected with.
  virtual void GetProjection(D3DVIEWPORT9* viewport, D3DXMATRIX* view, D3DXMATRIX* projection,
                             D3DXMATRIX* world) = 0;
  // Draws a text at screen pixels with the console font.
  virtual void DrawText(float x, float y, DWORD colour, const std::string& text) = 0;
  // Sets the states of the line pass: identity world transform, no shaders,
  // no alpha blending or alpha test, depth test less-or-equal, texture
  // factor as stage 0's colour, no culling, solid fill, position-only vertices.
  virtual void BeginLines() = 0;
  // One line primitive in the line's colour (set as the texture factor).
  virtual void DrawLine(const DebugLine& line) = 0;
};

// The renderer DrawDebugQueues uses; null selects the default renderer (the
// device renderer, which draws on the render device with the console font,
// set by the application at start-up; nothing is drawn without one).
void SetDebugQueueRenderer(DebugQueueRenderer* renderer);
void SetDefaultDebugQueueRenderer(DebugQueueRenderer* renderer);
DebugQueueRenderer* GetDebugQueueRenderer();

// Projects a world point to the screen; false unless the projected depth lies
// strictly between the viewport's depth range and the point falls inside the
// viewport's rectangle.
bool ProjectDebugText(const D3DXVECTOR3& position, const D3DVIEWPORT9& viewport, const D3DXMATRIX& view,
                      const D3DXMATRIX& projection, const D3DXMATRIX& world, float* x, float* y);

// Draws the queued texts, then the queued lines, and empties both queues.
// Main thread, once per frame. Entries appended meanwhile wait for the next frame.
void DrawDebugQueues();
