// Modal dialogs of the window-system layer: a dialog template (the program's
// dialog resources), a dialog procedure that receives WM_INITDIALOG,
// WM_COMMAND and WM_NOTIFY, and the control operations dialog procedures use
// (texts, combo boxes, check boxes, trackbars, edits, enabling).
//
// A dialog is shown in a window of its own, drawn with Dear ImGui on an SDL2
// window with its own OpenGL 3.3 context (the dialogs run before any device
// exists). Without a display it does not draw: it answers as confirmed (the
// template's default button is pressed) or as cancelled (its cancel button is
// pressed), chosen by ENGINE_DIALOGS:
//   ENGINE_DIALOGS=show     draw the dialog and wait for the user
//   ENGINE_DIALOGS=confirm  answer at once with the default button
//   ENGINE_DIALOGS=cancel   answer at once with the cancel button
// Unset (or another value): show when a display exists, else confirm.
//
// Dialogs run on the main (window) thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/window.h"

typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr LONG MAKELONG(WORD low, WORD high) {
  return static_cast<LONG>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) { return static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(low, high))); }
inline LPCSTR MAKEINTRESOURCEA(WORD id) { return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id)); }

// Messages.
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr int IDCANCEL = 2;

// Button messages and notifications.
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr WPARAM BST_UNCHECKED = 0;
constexpr WPARAM BST_CHECKED = 1;
constexpr WORD BN_CLICKED = 0;

// Combo box messages and notifications.
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr LRESULT CB_ERR = -1;
constexpr WORD CBN_SELCHANGE = 1;

// Edit notifications.
constexpr WORD EN_CHANGE = 0x0300;

// Trackbar messages (range: lParam = MAKELONG(min, max)).
constexpr UINT TBM_GETPOS = WM_USER;
constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
constexpr UINT TBM_SETPOS = WM_USER + 5;
constexpr UINT TBM_SETRANGE = WM_USER + 6;

// lParam of WM_NOTIFY.
struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
constexpr UINT NM_RELEASEDCAPTURE = static_cast<UINT>(-16);

// Dialog templates. Positions and sizes are in dialog units (a quarter of the
// average character width across, an eighth of the character height down).
enum DialogControlKind : uint8_t {
  DLGC_STATIC,    // text
  DLGC_BUTTON,    // push button
  DLGC_CHECKBOX,  // automatic check box
  DLGC_COMBOBOX,  // drop-down list (its height is that of the open list)
  DLGC_TRACKBAR,
  DLGC_EDIT,
  DLGC_GROUPBOX,
};
// Control flags.
constexpr DWORD DLGC_HIDDEN = 0x1;    // created without WS_VISIBLE
constexpr DWORD DLGC_DISABLED = 0x2;  // created disabled

struct DialogControlTemplate {
  int id;  // -1 for controls that are never addressed (labels)
  DialogControlKind kind;
  const char* text;  // UTF-8
  short x, y, cx, cy;
  DWORD flags;
};

struct DialogTemplate {
  const char* caption;  // UTF-8; empty for none
  short cx, cy;
  const DialogControlTemplate* controls;
  int controlCount;
  int defaultId;  // the button a confirmed headless answer presses (IDOK)
  int cancelId;   // the button a cancelled answer presses; 0: the dialog is
                  // closed with IDCANCEL without a message to its procedure
};

// Makes a template available to DialogBoxParamA under a resource number.
void RegisterDialogTemplate(WORD resourceId, const DialogTemplate* dialogTemplate);

// Shows the registered template modally: WM_INITDIALOG (wParam the first
// control, lParam initParam), then the user's actions, until the procedure
// calls EndDialog. Returns the EndDialog value, or -1 when the template is
// unknown. The owner may be null.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM initParam);
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const DialogTemplate* dialogTemplate, HWND owner,
                                DLGPROC proc, LPARAM initParam);
// Closes the dialog once its procedure returns; the result goes to the caller.
BOOL EndDialog(HWND dialog, INT_PTR result);

// The control with the given id (for -1 the first control with id -1), or
// null when the template has no such control.
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
// "Static", "Button" (push buttons, check boxes, group boxes), "ComboBox",
// "Edit" or "msctls_trackbar32"; 0 for an unknown handle.
int GetClassNameA(HWND control, LPSTR name, int max);
// The button style of a dialog control (BS_PUSHBUTTON, BS_AUTOCHECKBOX or
// BS_GROUPBOX for the "Button" class); -1 for a missing control or another class.
constexpr LONG BS_PUSHBUTTON = 0x0;
constexpr LONG BS_AUTOCHECKBOX = 0x3;
constexpr LONG BS_GROUPBOX = 0x7;
LONG GetDlgItemButtonStyle(HWND dialog, int id);

// Control texts. A missing control: nothing is set, and 0 / an empty text
// is read.
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);  // UTF-8
BOOL SetDlgItemTextW(HWND dialog, int id, const char16_t* text);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int max);
UINT GetDlgItemTextW(HWND dialog, int id, char16_t* text, int max);

// Control messages, as the controls answer them (CB_*, BM_*, TBM_*). The A
// form takes UTF-8 texts, the W form UTF-16 (CB_ADDSTRING, CB_GETLBTEXT).
// A missing control, or a message its kind does not know, answers 0.
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// Posts a control message: it is handled after the procedure returns, before
// the next user action (PostMessage to the control's window).
BOOL PostDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);

BOOL EnableWindow(HWND control, BOOL enable);
BOOL IsWindowEnabled(HWND control);
BOOL IsDlgItemVisible(HWND dialog, int id);

// The headless answer and the test hooks.
enum class DialogMode { Show, Confirm, Cancel };
// From ENGINE_DIALOGS and the display (see above).
DialogMode GetDialogMode();
// Whether a real display exists (not SDL's offscreen or dummy drivers, not a
// test run).
bool DialogDisplayAvailable();

// Called once per frame of every modal dialog (also without a display, where
// frames are not drawn), after the posted messages: frame counts from 0. It
// drives the dialog with the actions below; returning false (or ending the
// dialog) stops it, and a dialog still open then gets the headless answer.
typedef bool (*DialogTestHook)(HWND dialog, int frame, void* user);
void SetDialogTestHook(DialogTestHook hook, void* user);

// A user's actions on an enabled, visible control of an open dialog; each
// changes the control and notifies the procedure as the control would
// (WM_COMMAND with BN_CLICKED, CBN_SELCHANGE or EN_CHANGE; WM_NOTIFY for a
// trackbar). False for a missing, hidden or disabled control.
bool DialogClickButton(HWND dialog, int id);
bool DialogSetCheck(HWND dialog, int id, bool checked);
bool DialogSelectItem(HWND dialog, int id, int index);
bool DialogMoveTrackbar(HWND dialog, int id, int position);
bool DialogTypeText(HWND dialog, int id, const char* text);

// Statistics of the last dialog: frames drawn with ImGui, and the vertices
// of its last drawn frame (0 when it was not drawn).
struct DialogDrawStats {
  int framesDrawn = 0;
  int lastFrameVertices = 0;
  int lastFrameNonBackgroundPixels = 0;
};
DialogDrawStats GetLastDialogDrawStats();

// A message box drawn as a modal dialog of this process (the text and an OK
// button): it ends on OK, on its close box and on a close signal, and so
// never outlives the program. Called by MessageBoxA on the window thread.
void ShowMessageBoxDialog(const char* caption, const char* text);

// The dialog's title bar text (the caption of its template until set).
BOOL SetDialogCaptionW(HWND dialog, const char16_t* text);
std::string GetDialogCaption(HWND dialog);

// How each label of an open dialog fits its control at the drawing's font:
// its text's width at full size, the scale it is drawn at, and its room.
struct DialogLabelFit {
  int id;
  std::string text;
  float textWidth, scale, room;
};
std::vector<DialogLabelFit> MeasureDialogLabels(HWND dialog);
