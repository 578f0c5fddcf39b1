// The modal dialog mechanism: templates, controls and their messages, the
// modal loop, the headless answer and the test hook. Drawing is in
// dialogs_imgui.cpp.
#include "platform/win32/dialogs.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/win32/dialogs_internal.h"
#include "platform/win32/process.h"

namespace dialogs {

// Runs Win32-style modal dialogs without Windows: a call builds the dialog from a template, sends
// WM_INITDIALOG and loops until the procedure calls EndDialog. Input comes from the test hook or
// from the drawn frames, and both go through the same functions, which change the control and then
// notify the procedure. If nobody can answer, the template's default or cancel button is pressed
// instead. Dialogs and controls are reached by handle through tables under one mutex and exist
// only during the modal call. Text is kept as UTF-8 and converted for the wide calls.
std::string Utf16ToUtf8(const char16_t* text) {
  std::string out;
  if (!text) return out;
  for (size_t i = 0; text[i]; ++i) {
    uint32_t c = text[i];
    // Looking one unit ahead stays inside the string, since at worst it reads the terminator,
    // which is no low surrogate.
    if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Joins the two ten-bit halves: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone surrogate
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(const char* text) {
  std::u16string out;
  if (!text) return out;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  while (*s) {
    uint32_t c = *s;
    int extra = 0;
    // The lead byte tells how many continuation bytes follow; the mask keeps its payload bits.
    if (c >= 0xF0 && c < 0xF8) {
      c &= 0x07;
      extra = 3;
    } else if (c >= 0xE0) {
      c &= 0x0F;
      extra = 2;
    } else if (c >= 0xC0) {
      c &= 0x1F;
      extra = 1;
    } else if (c >= 0x80) {
      c = 0xFFFD;  // a stray continuation byte
    }
    ++s;
    for (int k = 0; k < extra; ++k) {
      // The terminator is no continuation byte either, so a sequence cut off by the end of the
      // string stops here. The offending byte is not consumed and starts the next character.
      if ((*s & 0xC0) != 0x80) {
        c = 0xFFFD;
        break;
      }
      c = (c << 6) | (*s & 0x3F);
      ++s;
    }
    if (c >= 0x10000 && c <= 0x10FFFF) {
      // Beyond 16 bits the code point is split into a surrogate pair: 0x1F600 less 0x10000 is
      // 0xF600, giving D83D and DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c > 0x10FFFF ? 0xFFFD : c);
    }
  }
  return out;
}

}  // namespace dialogs

using dialogs::Control;
using dialogs::Dialog;

namespace {

std::mutex g_mutex;  // guards the tables below (not the dialogs' contents)
std::map<WORD, const DialogTemplate*> g_templates;
std::map<uintptr_t, Dialog*> g_dialogs;  // dialog handle -> open dialog
// Maps a control handle to its dialog and its index there. Both entries are valid only while the
// dialog is open.
std::map<uintptr_t, std::pair<Dialog*, size_t>> g_controls;
uintptr_t g_nextHandle = 0x7D000000;  // apart from the window layer's handles
DialogTestHook g_hook = nullptr;
void* g_hookUser = nullptr;
DialogDrawStats g_lastStats;

// The caller holds g_mutex. Dialogs and controls draw from one counter, so their handles differ
// from each other, and the handle of a closed dialog is not given out again.
HWND NewHandle() { return reinterpret_cast<HWND>(g_nextHandle++); }

// The lock is released on return, so the pointer is good only until the dialog's modal call ends.
// Do not call this with g_mutex held: the mutex is not recursive.
Dialog* FindDialog(HWND handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_dialogs.find(reinterpret_cast<uintptr_t>(handle));
  return it == g_dialogs.end() ? nullptr : it->second;
}

Control* FindControl(HWND dialog, int id) {
  Dialog* d = FindDialog(dialog);
  if (!d) return nullptr;
  // The first control with this id wins when a template repeats one, as static texts often do with
  // -1.
  for (Control& c : d->controls)
    if (c.id == id) return &c;
  return nullptr;
}

Control* FindControlByHandle(HWND handle, Dialog** owner = nullptr) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_controls.find(reinterpret_cast<uintptr_t>(handle));
  if (it == g_controls.end()) return nullptr;
  if (owner) *owner = it->second.first;
  return &it->second.first->controls[it->second.second];
}

// Truncates to fit and terminates: with max 4, "Button" is stored as "But". Without a buffer, or
// with max 0 or less, nothing is written.
void CopyOut(const std::string& text, char* out, int max) {
  if (!out || max <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(max - 1));
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

void CopyOut(const std::u16string& text, char16_t* out, int max) {
  if (!out || max <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(max - 1));
  std::copy(text.begin(), text.begin() + n, out);
  out[n] = 0;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A message to a control, as the control answers it.
LRESULT ControlMessage(Control& c, UINT message, WPARAM wParam, LPARAM lParam, bool wide) {
  // This acts on the control alone and does not notify the dialog procedure, so a procedure can
  // change its controls without triggering itself.
  switch (c.kind) {
    case DLGC_COMBOBOX:
      switch (message) {
        case CB_ADDSTRING:
          // A null text adds an empty item. The new item's index is returned.
          c.items.push_back(wide ? dialogs::Utf16ToUtf8(reinterpret_cast<const char16_t*>(lParam))
                                 : std::string(lParam ? reinterpret_cast<const char*>(lParam) : ""));
          return static_cast<LRESULT>(c.items.size() - 1);
        case CB_GETCOUNT: return static_cast<LRESULT>(c.items.size());
        case CB_GETCURSEL: return c.selection;
        case CB_SETCURSEL: {
          const auto index = static_cast<int>(static_cast<intptr_t>(wParam));
          if (index >= 0 && static_cast<size_t>(index) < c.items.size()) {
            c.selection = index;
            return index;
          }
          // An index out of range, including the usual -1, clears the selection and still reports
          // CB_ERR.
          c.selection = -1;
          return CB_ERR;
        }
        case CB_GETLBTEXTLEN:
        case CB_GETLBTEXT: {
          // A negative index arrives as a huge unsigned value and is refused here as well.
          if (wParam >= c.items.size()) return CB_ERR;
          const std::string& item = c.items[wParam];
          if (wide) {
            const std::u16string w = dialogs::Utf8ToUtf16(item.c_str());
            if (message == CB_GETLBTEXT && lParam) {
              // No buffer size comes with the message, so the caller must provide the length from
              // CB_GETLBTEXTLEN plus one for the terminator. That length counts 16-bit units here
              // and bytes in the narrow form.
              std::copy(w.begin(), w.end(), reinterpret_cast<char16_t*>(lParam));
              reinterpret_cast<char16_t*>(lParam)[w.size()] = 0;
            }
            return static_cast<LRESULT>(w.size());
          }
          if (message == CB_GETLBTEXT && lParam) std::strcpy(reinterpret_cast<char*>(lParam), item.c_str());
          return static_cast<LRESULT>(item.size());
        }
        case CB_RESETCONTENT:
          c.items.clear();
          c.selection = -1;
          return 0;
        default: return 0;
      }
    case DLGC_CHECKBOX:
      if (message == BM_GETCHECK) return c.check;
      if (message == BM_SETCHECK) c.check = static_cast<int>(wParam & 3);
      return 0;
    case DLGC_TRACKBAR:
      switch (message) {
        case TBM_GETPOS: return c.position;
        case TBM_GETRANGEMIN: return c.rangeMin;
        case TBM_GETRANGEMAX: return c.rangeMax;
        case TBM_SETRANGE:
          // Both limits are packed as signed 16-bit halves, minimum in the low one: 0x000AFFFB
          // means -5 to 10.
          c.rangeMin = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)));
          c.rangeMax = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)));
          if (c.rangeMax < c.rangeMin) c.rangeMax = c.rangeMin;
          // The old position may lie outside the new range, so it is pulled in to keep rangeMin <=
          // position <= rangeMax.
          c.position = Clamp(c.position, c.rangeMin, c.rangeMax);
          return 0;
        case TBM_SETPOS:
          c.position = Clamp(static_cast<int>(lParam), c.rangeMin, c.rangeMax);
          return 0;
        default: return 0;
      }
    default: return 0;
  }
}

void DeliverPosted(Dialog& d) {
  while (!d.posted.empty()) {
    const dialogs::PostedMessage m = d.posted.front();
    // Taken off the queue before delivery. A message whose control does not exist is dropped.
    d.posted.pop_front();
    for (Control& c : d.controls)
      if (c.id == m.id) {
        ControlMessage(c, m.message, m.wParam, m.lParam, false);
        break;
      }
  }
}

void Send(Dialog& d, UINT message, WPARAM wParam, LPARAM lParam) {
  // Once the dialog has ended, its procedure gets no more messages, whatever is still being
  // processed.
  if (d.ended || !d.proc) return;
  d.proc(d.handle, message, wParam, lParam);
  // Posted messages take effect after the procedure has returned, so they override what the
  // procedure itself set directly.
  DeliverPosted(d);
}

void SendCommand(Dialog& d, const Control& c, WORD code) {
  // The control id goes in the low word and the notification code in the high word, which is how
  // WM_COMMAND packs them.
  Send(d, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(c.id), code), reinterpret_cast<LPARAM>(c.handle));
}

// The control of an open dialog that a user can act on.
Control* UsableControl(HWND dialog, int id, DialogControlKind kind, Dialog** owner) {
  Dialog* d = FindDialog(dialog);
  if (!d || d->ended) return nullptr;
  for (Control& c : d->controls) {
    if (c.id != id) continue;
    // A hidden or disabled control, or one of another kind, refuses the action, just as a user
    // could not reach it.
    if (c.kind != kind || !c.visible || !c.enabled) return nullptr;
    *owner = d;
    return &c;
  }
  return nullptr;
}

// Input from the drawn dialog takes the same public functions as a test hook, so both meet the
// same checks and cause the same notifications.
void ApplyAction(Dialog& d, const dialogs::UserAction& a) {
  switch (a.kind) {
    case dialogs::UserAction::Click: DialogClickButton(d.handle, a.id); break;
    case dialogs::UserAction::Check: DialogSetCheck(d.handle, a.id, a.value != 0); break;
    case dialogs::UserAction::Select: DialogSelectItem(d.handle, a.id, a.value); break;
    case dialogs::UserAction::Trackbar: DialogMoveTrackbar(d.handle, a.id, a.value); break;
    case dialogs::UserAction::Text: DialogTypeText(d.handle, a.id, a.text.c_str()); break;
    case dialogs::UserAction::CloseRequest:
      // The close box and Escape send IDCANCEL; a procedure that does not
      // handle it keeps the dialog open.
      Send(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      break;
  }
}

// How long a hook may drive one dialog.
constexpr int kHookFrameLimit = 100000;

}  // namespace

void RegisterDialogTemplate(WORD resourceId, const DialogTemplate* dialogTemplate) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Only the pointer is stored, so the template must outlive its registration. Registering an id
  // again replaces the earlier template.
  g_templates[resourceId] = dialogTemplate;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM initParam) {
  const auto id = reinterpret_cast<uintptr_t>(templateName);
  const DialogTemplate* t = nullptr;
  // A resource id travels in the pointer value itself, so anything above 0xFFFF is a real string.
  // Named templates are not supported and give -1, like an unknown id.
  if (id <= 0xFFFF) {
    // The lock covers just the lookup; it must be released before the dialog is opened, because
    // opening takes it again.
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_templates.find(static_cast<WORD>(id));
    if (it != g_templates.end()) t = it->second;
  }
  if (!t) return -1;
  return DialogBoxIndirectParamA(instance, t, owner, proc, initParam);
}

bool DialogDisplayAvailable() {
  // The variable merely has to exist; even an empty value turns the display off.
  if (std::getenv("ENGINE_TEST")) return false;
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return false;
  // SDL may have settled on a driver without the environment naming one, so an initialised video
  // system is asked as well.
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    const char* current = SDL_GetCurrentVideoDriver();
    if (current && (std::strcmp(current, "offscreen") == 0 || std::strcmp(current, "dummy") == 0)) return false;
  }
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && x11[0]) || (wayland && wayland[0]);
}

DialogMode GetDialogMode() {
  const char* v = std::getenv("ENGINE_DIALOGS");
  if (v && std::strcmp(v, "show") == 0) return DialogMode::Show;
  if (v && std::strcmp(v, "confirm") == 0) return DialogMode::Confirm;
  if (v && std::strcmp(v, "cancel") == 0) return DialogMode::Cancel;
  // Reached when the variable is unset or holds another word: the dialog is shown if there is a
  // display and confirmed otherwise.
  return DialogDisplayAvailable() ? DialogMode::Show : DialogMode::Confirm;
}

void SetDialogTestHook(DialogTestHook hook, void* user) {
  g_hook = hook;
  g_hookUser = user;
}

DialogDrawStats GetLastDialogDrawStats() { return g_lastStats; }

INT_PTR DialogBoxIndirectParamA(HINSTANCE, const DialogTemplate* t, HWND owner, DLGPROC proc, LPARAM initParam) {
  if (!t || !proc) return -1;
  // The dialog lives on this stack frame while the tables point to it, so each way out after
  // registration must pass through the removal at the end.
  Dialog d;
  d.source = t;
  d.caption = t->caption ? t->caption : "";
  d.proc = proc;
  d.owner = owner;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    d.handle = NewHandle();
    // The controls get their final number here. Resizing later would invalidate the control
    // pointers that callers hold.
    d.controls.resize(static_cast<size_t>(std::max(0, t->controlCount)));
    for (size_t i = 0; i < d.controls.size(); ++i) {
      const DialogControlTemplate& ct = t->controls[i];
      Control& c = d.controls[i];
      c.handle = NewHandle();
      c.id = ct.id;
      c.kind = ct.kind;
      c.x = ct.x;
      c.y = ct.y;
      c.cx = ct.cx;
      c.cy = ct.cy;
      c.visible = (ct.flags & DLGC_HIDDEN) == 0;
      c.enabled = (ct.flags & DLGC_DISABLED) == 0;
      c.text = ct.text ? ct.text : "";
      g_controls[reinterpret_cast<uintptr_t>(c.handle)] = {&d, i};
    }
    g_dialogs[reinterpret_cast<uintptr_t>(d.handle)] = &d;
  }

  const DialogMode mode = GetDialogMode();
  const bool display = DialogDisplayAvailable();
  // Kept local until the end so that a dialog opened from within this one cannot mix its counts
  // into these.
  DialogDrawStats stats;
  dialogs::Renderer* renderer = mode == DialogMode::Show ? dialogs::OpenRenderer(d) : nullptr;

  bool closedBySignal = false;
  // Windows passes the control that would get the focus first; here it is the first one in the
  // template, or null without controls. The procedure may already end the dialog in this call, in
  // which case the loop does not run.
  Send(d, WM_INITDIALOG, reinterpret_cast<WPARAM>(d.controls.empty() ? nullptr : d.controls[0].handle),
       initParam);
  for (int frame = 0; !d.ended; ++frame) {
    bool driven = false;
    if (g_hook) {
      // The hook goes before drawing, so the frame shows what it changed. Its result says whether
      // it wants another frame.
      driven = g_hook(d.handle, frame, g_hookUser);
      DeliverPosted(d);
      if (d.ended) break;
    }
    if (renderer) {
      std::vector<dialogs::UserAction> actions;
      int pixels = 0;
      // Pixels are counted only when there is no display, so the figure stays 0 in a visible
      // dialog.
      stats.lastFrameVertices = dialogs::DrawFrame(renderer, d, actions, display ? nullptr : &pixels);
      stats.lastFrameNonBackgroundPixels = pixels;
      ++stats.framesDrawn;
      for (const dialogs::UserAction& a : actions) {
        // An earlier action of the same frame may have ended the dialog; the remaining ones are
        // then dropped.
        if (d.ended) break;
        ApplyAction(d, a);
      }
      if (d.ended) break;
    }
    if (g_hook) {
      // A hook that gives up, or one that runs past the limit, leaves the dialog to the automatic
      // answer below instead of hanging the program.
      if (!driven || frame >= kHookFrameLimit) break;
      continue;
    }
    if (renderer && display) {
      // A close signal ends the dialog as its Cancel button does.
      if (CloseSignalReceived()) {
        closedBySignal = true;
        break;
      }
      SDL_Delay(15);  // the user answers
      continue;
    }
    break;  // nobody can answer: the headless answer below
  }

  if (!d.ended) {
    // A close signal cancels even in the other modes. Show mode without anyone to answer counts as
    // confirming.
    const bool cancel = mode == DialogMode::Cancel || closedBySignal;
    const int id = cancel ? t->cancelId : t->defaultId;
    const Control* button = nullptr;
    for (const Control& c : d.controls)
      if (id != 0 && c.id == id) button = &c;
    if (!closedBySignal)
      std::fprintf(stderr, "dialog%s%s%s: nobody to answer it, answered as %s\n",
                 t->caption && t->caption[0] ? " \"" : "", t->caption ? t->caption : "",
                 t->caption && t->caption[0] ? "\"" : "", cancel ? "cancelled" : "confirmed");
    // The button is pressed through the procedure, so the program runs its normal code for OK or
    // Cancel and sets its own result.
    if (button) SendCommand(d, *button, BN_CLICKED);
    // If there was no button, or the procedure did not close the dialog on it, the dialog is ended
    // here so that the call returns in any case.
    if (!d.ended) {
      d.ended = true;
      d.result = IDCANCEL;
    }
  }

  if (renderer) dialogs::CloseRenderer(renderer);
  g_lastStats = stats;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The handles stop working before d goes out of scope; later calls with them find nothing.
    for (const Control& c : d.controls) g_controls.erase(reinterpret_cast<uintptr_t>(c.handle));
    g_dialogs.erase(reinterpret_cast<uintptr_t>(d.handle));
  }
  return d.result;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  Dialog* d = FindDialog(dialog);
  if (!d) return FALSE;
  // Only marks the dialog: the modal loop notices after the procedure has returned, so the
  // procedure may still read its controls. A second call replaces the result.
  d->ended = true;
  d->result = result;
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
  Control* c = FindControl(dialog, id);
  return c ? c->handle : nullptr;
}

int GetDlgCtrlID(HWND control) {
  Control* c = FindControlByHandle(control);
  return c ? c->id : 0;
}

int GetClassNameA(HWND control, LPSTR name, int max) {
  Control* c = FindControlByHandle(control);
  if (!c) {
    CopyOut(std::string(), name, max);
    return 0;
  }
  // Check boxes and group boxes are "Button" on Windows too; GetDlgItemButtonStyle tells the three
  // apart.
  const char* cls = "Static";
  switch (c->kind) {
    case DLGC_BUTTON:
    case DLGC_CHECKBOX:
    case DLGC_GROUPBOX: cls = "Button"; break;
    case DLGC_COMBOBOX: cls = "ComboBox"; break;
    case DLGC_EDIT: cls = "Edit"; break;
    case DLGC_TRACKBAR: cls = "msctls_trackbar32"; break;
    case DLGC_STATIC: break;
  }
  CopyOut(std::string(cls), name, max);
  return static_cast<int>(std::min(std::strlen(cls), static_cast<size_t>(max > 0 ? max - 1 : 0)));
}

LONG GetDlgItemButtonStyle(HWND dialog, int id) {
  Control* c = FindControl(dialog, id);
  if (!c) return -1;
  switch (c->kind) {
    case DLGC_BUTTON: return BS_PUSHBUTTON;
    case DLGC_CHECKBOX: return BS_AUTOCHECKBOX;
    case DLGC_GROUPBOX: return BS_GROUPBOX;
    default: return -1;
  }
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  Control* c = FindControl(dialog, id);
  if (!c) return FALSE;
  c->text = text ? text : "";
  return TRUE;
}

namespace {

INT_PTR MessageBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  // IDCANCEL is accepted although the box has no such button, because the close box and Escape
  // send it.
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void ShowMessageBoxDialog(const char* caption, const char* text) {
  const std::string body = text ? text : "";
  // About four dialog units a character; lines wrap at the box's width.
  int longest = 0, lines = 1, run = 0;
  for (char ch : body) {
    if (ch == '\n') {
      ++lines;
      run = 0;
    } else {
      longest = std::max(longest, ++run);
    }
  }
  // The width stays between 120 and 320 units. A single line of 100 characters asks for 420, gets
  // 320, and counts as 1 + 400 / 306 = 2 lines, so the text is 20 units high and the box 60.
  const short cx = static_cast<short>(std::clamp(longest * 4 + 20, 120, 320));
  lines += (longest * 4) / (cx - 14);
  const short textHeight = static_cast<short>(std::min(lines, 20) * 10);
  const short cy = static_cast<short>(textHeight + 40);
  const DialogControlTemplate controls[] = {
      {-1, DLGC_STATIC, body.c_str(), 7, 7, static_cast<short>(cx - 14), textHeight, 0},
      {IDOK, DLGC_BUTTON, "OK", static_cast<short>(cx / 2 - 21), static_cast<short>(cy - 21), 42, 14, 0},
  };
  // OK serves as both default and cancel button, so each automatic answer presses it. The template
  // and its texts are locals, which is enough because the call below does not return before the
  // box is closed.
  const DialogTemplate box = {caption ? caption : "", cx, cy, controls, 2, IDOK, IDOK};
  DialogBoxIndirectParamA(nullptr, &box, nullptr, MessageBoxProc, 0);
}

BOOL SetDialogCaptionW(HWND dialog, const char16_t* text) {
  // The caption is written under the lock, and GetDialogCaption copies it under the same lock.
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_dialogs.find(reinterpret_cast<uintptr_t>(dialog));
  if (it == g_dialogs.end()) return FALSE;
  it->second->caption = dialogs::Utf16ToUtf8(text);
  return TRUE;
}

std::vector<DialogLabelFit> MeasureDialogLabels(HWND dialog) {
  std::vector<DialogLabelFit> out;
  Dialog* d = FindDialog(dialog);
  if (!d) return out;
  // Copies the renderer's measurements into the public type; an unknown dialog gives an empty
  // list.
  for (const dialogs::LabelFit& f : dialogs::MeasureLabels(*d)) out.push_back({f.id, f.text, f.textWidth, f.scale, f.room});
  return out;
}

std::string GetDialogCaption(HWND dialog) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_dialogs.find(reinterpret_cast<uintptr_t>(dialog));
  return it == g_dialogs.end() ? std::string() : it->second->caption;
}

BOOL SetDlgItemTextW(HWND dialog, int id, const char16_t* text) {
  Control* c = FindControl(dialog, id);
  if (!c) return FALSE;
  c->text = dialogs::Utf16ToUtf8(text);
  return TRUE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int max) {
  Control* c = FindControl(dialog, id);
  const std::string value = c ? c->text : std::string();
  CopyOut(value, text, max);
  // Returns the length after truncation, without the terminator. A missing control reads as empty
  // text.
  return text && max > 0 ? static_cast<UINT>(std::strlen(text)) : 0;
}

UINT GetDlgItemTextW(HWND dialog, int id, char16_t* text, int max) {
  Control* c = FindControl(dialog, id);
  const std::u16string value = c ? dialogs::Utf8ToUtf16(c->text.c_str()) : std::u16string();
  CopyOut(value, text, max);
  return text && max > 0 ? static_cast<UINT>(std::min(value.size(), static_cast<size_t>(max - 1))) : 0;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  Control* c = FindControl(dialog, id);
  return c ? ControlMessage(*c, message, wParam, lParam, false) : 0;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  Control* c = FindControl(dialog, id);
  return c ? ControlMessage(*c, message, wParam, lParam, true) : 0;
}

BOOL PostDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  Dialog* d = FindDialog(dialog);
  if (!d || !FindControl(dialog, id)) return FALSE;
  // Delivered after the next message to the procedure or the next hook call. A pointer in lParam
  // must stay valid until then, and text in it is read as 8-bit.
  d->posted.push_back({id, message, wParam, lParam});
  return TRUE;
}

BOOL EnableWindow(HWND control, BOOL enable) {
  Control* c = FindControlByHandle(control);
  if (!c) return FALSE;
  // As on Windows, the result is the former state, not success: TRUE if the control was disabled
  // before. An unknown handle also gives FALSE.
  const BOOL wasDisabled = c->enabled ? FALSE : TRUE;
  c->enabled = enable != FALSE;
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND control) {
  Control* c = FindControlByHandle(control);
  return c && c->enabled ? TRUE : FALSE;
}

BOOL IsDlgItemVisible(HWND dialog, int id) {
  Control* c = FindControl(dialog, id);
  return c && c->visible ? TRUE : FALSE;
}

bool DialogClickButton(HWND dialog, int id) {
  Dialog* d = nullptr;
  Control* c = UsableControl(dialog, id, DLGC_BUTTON, &d);
  if (!c) {
    // A push button with this id is preferred; a check box is tried next and changes state before
    // the procedure hears of it.
    c = UsableControl(dialog, id, DLGC_CHECKBOX, &d);
    if (!c) return false;
    c->check = c->check ? 0 : 1;  // an automatic check box toggles
  }
  SendCommand(*d, *c, BN_CLICKED);
  return true;
}

bool DialogSetCheck(HWND dialog, int id, bool checked) {
  Dialog* d = nullptr;
  Control* c = UsableControl(dialog, id, DLGC_CHECKBOX, &d);
  if (!c) return false;
  // Clicking would toggle the box, so a box already in the wanted state is left alone and the
  // procedure is not notified.
  if ((c->check != 0) == checked) return true;  // nothing to click
  c->check = checked ? 1 : 0;
  SendCommand(*d, *c, BN_CLICKED);
  return true;
}

bool DialogSelectItem(HWND dialog, int id, int index) {
  Dialog* d = nullptr;
  Control* c = UsableControl(dialog, id, DLGC_COMBOBOX, &d);
  if (!c || index < 0 || static_cast<size_t>(index) >= c->items.size()) return false;
  // Set before the notification, so the procedure can read the new choice with CB_GETCURSEL.
  // Picking the current item again still notifies.
  c->selection = index;
  SendCommand(*d, *c, CBN_SELCHANGE);
  return true;
}

bool DialogMoveTrackbar(HWND dialog, int id, int position) {
  Dialog* d = nullptr;
  Control* c = UsableControl(dialog, id, DLGC_TRACKBAR, &d);
  if (!c) return false;
  // A position outside the range is clamped, not refused: 15 on a track of 0 to 10 becomes 10.
  c->position = Clamp(position, c->rangeMin, c->rangeMax);
  // The header is a local, so the procedure may use the pointer only while it handles this
  // message.
  NMHDR header{c->handle, static_cast<UINT_PTR>(c->id), NM_RELEASEDCAPTURE};
  Send(*d, WM_NOTIFY, static_cast<WPARAM>(c->id), reinterpret_cast<LPARAM>(&header));
  return true;
}

bool DialogTypeText(HWND dialog, int id, const char* text) {
  Dialog* d = nullptr;
  Control* c = UsableControl(dialog, id, DLGC_EDIT, &d);
  if (!c) return false;
  // Replaces the whole text instead of appending, and sends one EN_CHANGE however long the text
  // is.
  c->text = text ? text : "";
  SendCommand(*d, *c, EN_CHANGE);
  return true;
}
