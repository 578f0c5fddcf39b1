// The state of an open dialog, shared by the dialog mechanism and its ImGui
// drawing.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/win32/dialogs.h"

namespace dialogs {

struct Control {
  HWND handle = nullptr;
  int id = 0;
  DialogControlKind kind = DLGC_STATIC;
  short x = 0, y = 0, cx = 0, cy = 0;
  bool visible = true;
  bool enabled = true;
  std::string text;                // UTF-8
  std::vector<std::string> items;  // combo box entries, UTF-8
  int selection = -1;
  int check = 0;
  int rangeMin = 0, rangeMax = 100;
  int position = 0;
};

struct PostedMessage {
  int id;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

struct Dialog {
  HWND handle = nullptr;
  const DialogTemplate* source = nullptr;
  DLGPROC proc = nullptr;
  HWND owner = nullptr;
  std::vector<Control> controls;
  std::deque<PostedMessage> posted;
  bool ended = false;
  INT_PTR result = 0;
  std::string caption;  // the title bar's text, UTF-8 (the template's until set)
};

// A user action collected while a frame is drawn, applied after it.
struct UserAction {
  enum Kind { Click, Check, Select, Trackbar, Text, CloseRequest } kind;
  int id;
  int value;
  std::string text;
};

// The drawing side (dialogs_imgui.cpp). Open returns null when no window or
// GL 3.3 context can be made.
struct Renderer;
Renderer* OpenRenderer(const Dialog& dialog);
// Handles window events and draws one frame; the user's actions go to
// actions. Returns the number of vertices drawn.
int DrawFrame(Renderer* renderer, const Dialog& dialog, std::vector<UserAction>& actions,
              int* nonBackgroundPixels);
void CloseRenderer(Renderer* renderer);

// Pixels per dialog unit across and down.
constexpr float kUnitX = 1.5f;
constexpr float kUnitY = 1.625f;

// Labels (static texts, check boxes, group boxes, buttons) are drawn on one
// line; a text wider than the room its control gives it is drawn smaller,
// by this scale (at most 1, at least kMinLabelScale).
constexpr float kMinLabelScale = 0.6f;
float LabelScale(float textWidth, float room);
// The room in pixels a control gives its text at the given font size; 0 for
// controls without a label (lists, edits, trackbars) and multi-line texts.
float LabelRoom(const Control& control, float fontSize);

struct LabelFit {
  int id;
  std::string text;
  float textWidth, scale, room;
};
// Measures the labels with the drawing's font (no window or GL context needed).
std::vector<LabelFit> MeasureLabels(const Dialog& dialog);

std::string Utf16ToUtf8(const char16_t* text);
std::u16string Utf8ToUtf16(const char* text);

}  // namespace dialogs
