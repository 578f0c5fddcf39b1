// The modal dialog mechanism of the window layer: headless answers, control
// messages, user actions and a frame drawn with ImGui under the offscreen
// video driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "platform/win32/dialogs.h"

namespace {

using dialogtest::Env;
using dialogtest::Hook;

// The procedure below ends the dialog with 7 for kOk and 3 for kCancel. Neither equals IDCANCEL,
// which is 2, so a test can tell an end chosen by the procedure from one forced by the dialog
// layer.
constexpr int kOk = 1, kCancel = 10, kCheck = 20, kHiddenCheck = 21, kDisabledCheck = 22, kCombo = 30,
              kTrackbar = 40, kEdit = 50;

// One control of each kind the tests need, plus a hidden and a disabled check box that user
// actions must not reach. Two labels share the id -1 so that a lookup by that id has to choose
// between them.
const DialogControlTemplate kControls[] = {
    {-1, DLGC_STATIC, "first label", 5, 5, 60, 8, 0},
    {kOk, DLGC_BUTTON, "OK", 5, 80, 40, 14, 0},
    {kCancel, DLGC_BUTTON, "Cancel", 60, 80, 40, 14, 0},
    {kCheck, DLGC_CHECKBOX, "Check", 5, 20, 60, 10, 0},
    {kHiddenCheck, DLGC_CHECKBOX, "Hidden", 5, 32, 60, 10, DLGC_HIDDEN},
    {kDisabledCheck, DLGC_CHECKBOX, "Disabled", 5, 44, 60, 10, DLGC_DISABLED},
    {kCombo, DLGC_COMBOBOX, "", 80, 20, 60, 60, 0},
    {-1, DLGC_STATIC, "second label", 80, 5, 60, 8, 0},
    {kTrackbar, DLGC_TRACKBAR, "", 5, 60, 140, 14, 0},
    {kEdit, DLGC_EDIT, "", 80, 40, 60, 12, 0},
    {99, DLGC_GROUPBOX, "Group", 0, 0, 150, 100, 0},
};
// The last two fields name the buttons that a headless run presses for confirm and cancel; a
// cancelId of 0 means there is no cancel button. The template only points to kControls, which is
// static and so outlives it.
DialogTemplate MakeTemplate(int cancelId) {
  return {"Test dialog", 150, 100, kControls, static_cast<int>(sizeof kControls / sizeof kControls[0]), kOk, cancelId};
}

// One message as TestProc saw it. The trackbar position is read only for WM_NOTIFY and stays 0 for
// the others.
struct Received {
  UINT message;
  int id;
  int code;
  int trackbarPosition;
};
// Written by TestProc and read by the tests; SetUp clears it, and tests that run several dialogs
// clear it again in between.
std::vector<Received> g_received;
// When false, TestProc records button clicks but does not end the dialog, which stands for a
// procedure that never closes itself.
bool g_endOnButtons = true;

// Records the messages the tests look at, fills the controls on WM_INITDIALOG, and ends the dialog
// with a different result for each button.
INT_PTR TestProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      g_received.push_back({message, 0, 0, 0});
      for (const char* item : {"zero", "one", "two"})
        SendDlgItemMessageA(dialog, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
      // MAKELONG packs the minimum 0 into the low word and the maximum 7 into the high word. The
      // range is posted before the position so that 5 is applied to a range that contains it.
      PostDlgItemMessageA(dialog, kTrackbar, TBM_SETRANGE, TRUE, MAKELONG(0, 7));
      PostDlgItemMessageA(dialog, kTrackbar, TBM_SETPOS, TRUE, 5);
      // Posted messages are handled after the procedure returns.
      EXPECT_EQ(SendDlgItemMessageA(dialog, kTrackbar, TBM_GETPOS, 0, 0), 0);
      return TRUE;
    case WM_COMMAND:
      // The low word of wParam is the control's id and the high word is the notification code.
      g_received.push_back({message, LOWORD(wParam), HIWORD(wParam), 0});
      if (g_endOnButtons && LOWORD(wParam) == kOk) EndDialog(dialog, 7);
      if (g_endOnButtons && LOWORD(wParam) == kCancel) EndDialog(dialog, 3);
      return FALSE;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // Reading the position here, inside the notification, shows that the trackbar has already
      // moved when the procedure hears of it.
      g_received.push_back({message, static_cast<int>(header->idFrom), static_cast<int>(header->code),
                            static_cast<int>(SendDlgItemMessageA(dialog, kTrackbar, TBM_GETPOS, 0, 0))});
      return FALSE;
    }
    default: return FALSE;
  }
}

class DialogLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_received.clear();
    g_endOnButtons = true;
  }
  // The template is a local variable, which is enough because the call is modal and returns only
  // after the dialog has ended.
  INT_PTR Run(int cancelId = kCancel) {
    const DialogTemplate t = MakeTemplate(cancelId);
    return DialogBoxIndirectParamA(nullptr, &t, nullptr, TestProc, 0);
  }
};

// Only "cancel" presses the cancel button; "confirm", an unset variable and an unknown word all
// press OK.
TEST_F(DialogLayerTest, HeadlessAnswerFollowsTheSetting) {
  const struct {
    const char* setting;
    INT_PTR result;
    int button;
  } cases[] = {{"confirm", 7, kOk}, {"cancel", 3, kCancel}, {nullptr, 7, kOk}, {"bogus", 7, kOk}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(unset)");
    Env env("ENGINE_DIALOGS", c.setting);
    g_received.clear();
    EXPECT_EQ(GetDialogMode(), c.setting && std::string(c.setting) == "cancel" ? DialogMode::Cancel
                                                                                : DialogMode::Confirm);
    EXPECT_EQ(Run(), c.result);
    // A headless run sends exactly two recorded messages, the initialisation and then one click.
    ASSERT_EQ(g_received.size(), 2u);
    EXPECT_EQ(g_received[0].message, WM_INITDIALOG);
    EXPECT_EQ(g_received[1].message, WM_COMMAND);
    EXPECT_EQ(g_received[1].id, c.button);
    EXPECT_EQ(g_received[1].code, BN_CLICKED);
  }
}

TEST_F(DialogLayerTest, DialogsThatDoNotCloseThemselvesAreClosedAsCancelled) {
  // No cancel button: the dialog is closed without a message.
  {
    Env env("ENGINE_DIALOGS", "cancel");
    // With no cancel button to press, the procedure gets only WM_INITDIALOG and the result is
    // IDCANCEL.
    EXPECT_EQ(Run(0), IDCANCEL);
    ASSERT_EQ(g_received.size(), 1u);
  }
  // A procedure that ignores OK does not hang the headless run.
  g_received.clear();
  g_endOnButtons = false;
  Env env("ENGINE_DIALOGS", "confirm");
  EXPECT_EQ(Run(), IDCANCEL);
  // The click on OK did reach the procedure; only because it left the dialog open did the layer
  // close it as cancelled.
  EXPECT_EQ(g_received.back().id, kOk);
}

TEST_F(DialogLayerTest, UnknownTemplateOrProcedureFails) {
  // No template is registered under 9999, so the call fails with -1, which differs from every
  // result TestProc gives. A missing procedure fails in the same way.
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(9999), nullptr, TestProc, 0), -1);
  const DialogTemplate t = MakeTemplate(kCancel);
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &t, nullptr, nullptr, 0), -1);
  // Once registered, the template is found through the same number wrapped by MAKEINTRESOURCEA.
  RegisterDialogTemplate(9998, &t);
  Env env("ENGINE_DIALOGS", "confirm");
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(9998), nullptr, TestProc, 0), 7);
}

TEST_F(DialogLayerTest, ControlsAnswerTheirMessages) {
  Env env("ENGINE_DIALOGS", "confirm");
  int frames = 0;
  // The hook runs while the dialog is open, the only time its controls can be queried. It returns
  // false, so the headless answer follows after this single frame and Run gives 7.
  Hook hook([&](HWND d, int frame) {
    ++frames;
    // The posted range and position arrived before the first frame.
    EXPECT_EQ(SendDlgItemMessageA(d, kTrackbar, TBM_GETRANGEMAX, 0, 0), 7);
    EXPECT_EQ(SendDlgItemMessageA(d, kTrackbar, TBM_GETPOS, 0, 0), 5);
    SendDlgItemMessageA(d, kTrackbar, TBM_SETPOS, TRUE, 50);
    // A position outside the range is clamped: 50 becomes the maximum 7.
    EXPECT_EQ(SendDlgItemMessageA(d, kTrackbar, TBM_GETPOS, 0, 0), 7);

    EXPECT_EQ(SendDlgItemMessageA(d, kCombo, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendDlgItemMessageA(d, kCombo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendDlgItemMessageA(d, kCombo, CB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(dialogtest::ItemText(d, kCombo, 2), "two");
    // The list has items 0 to 2, so selecting 3 fails. The failed call also clears the earlier
    // selection of item 2, as the next query shows.
    EXPECT_EQ(SendDlgItemMessageA(d, kCombo, CB_SETCURSEL, 3, 0), CB_ERR);
    EXPECT_EQ(SendDlgItemMessageA(d, kCombo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendDlgItemMessageA(d, kCombo, CB_GETLBTEXT, 9, 0), CB_ERR);
    // A check-state query to a combo box or a push button gives 0.
    EXPECT_EQ(SendDlgItemMessageA(d, kCombo, BM_GETCHECK, 0, 0), 0);
    // A push button has no check state, so setting one leaves it at 0.
    SendDlgItemMessageA(d, kOk, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendDlgItemMessageA(d, kOk, BM_GETCHECK, 0, 0), 0);
    SendDlgItemMessageA(d, kCheck, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendDlgItemMessageA(d, kCheck, BM_GETCHECK, 0, 0), 1);

    // Missing controls: nothing is set, 0 and empty texts are read.
    EXPECT_EQ(GetDlgItem(d, 1234), nullptr);
    EXPECT_EQ(SendDlgItemMessageA(d, 1234, BM_GETCHECK, 0, 0), 0);
    // For a control that does not exist the answer is 0, not CB_ERR, so a caller cannot tell it
    // from "item 0 is selected".
    EXPECT_EQ(SendDlgItemMessageA(d, 1234, CB_GETCURSEL, 0, 0), 0);
    EXPECT_FALSE(SetDlgItemTextA(d, 1234, "x"));
    EXPECT_EQ(dialogtest::ControlText(d, 1234), "");
    EXPECT_EQ(GetDlgItemButtonStyle(d, 1234), -1);
    EXPECT_EQ(GetDlgItemButtonStyle(d, kCheck), BS_AUTOCHECKBOX);
    EXPECT_EQ(GetDlgItemButtonStyle(d, kOk), BS_PUSHBUTTON);
    EXPECT_EQ(GetDlgItemButtonStyle(d, kCombo), -1);

    // Id -1 addresses the first control with that id.
    EXPECT_EQ(dialogtest::ControlText(d, -1), "first label");
    EXPECT_EQ(GetDlgCtrlID(GetDlgItem(d, kEdit)), kEdit);
    char cls[32];
    GetClassNameA(GetDlgItem(d, kTrackbar), cls, sizeof cls);
    EXPECT_STREQ(cls, "msctls_trackbar32");

    // UTF-16 texts round trip; reads are cut to the buffer.
    const char16_t cyrillic[] = u"Оконный режим";
    EXPECT_TRUE(SetDlgItemTextW(d, kCheck, cyrillic));
    char16_t back[64];
    // The returned length counts UTF-16 units without the end mark: 7 letters, a space and 5
    // letters give 13.
    EXPECT_EQ(GetDlgItemTextW(d, kCheck, back, 64), 13u);
    EXPECT_EQ(std::u16string(back), std::u16string(cyrillic));
    SetDlgItemTextA(d, kEdit, "123456");
    char small[4];
    // The buffer of 4 bytes holds three characters and the terminating zero, so "123456" is cut to
    // "123".
    EXPECT_EQ(GetDlgItemTextA(d, kEdit, small, sizeof small), 3u);
    EXPECT_STREQ(small, "123");
    EXPECT_EQ(frame, 0);
    return false;
  });
  EXPECT_EQ(Run(), 7);
  EXPECT_EQ(frames, 1);
}

// Unlike the messages sent with SendDlgItemMessageA, the Dialog... helpers act as a user would:
// they refuse hidden, disabled or unsuitable controls and notify the procedure.
TEST_F(DialogLayerTest, UserActionsNotifyTheProcedure) {
  Env env("ENGINE_DIALOGS", "cancel");
  Hook hook([&](HWND d, int frame) {
    if (frame == 0) {
      EXPECT_TRUE(DialogSelectItem(d, kCombo, 1));
      EXPECT_FALSE(DialogSelectItem(d, kCombo, 3));
      EXPECT_TRUE(DialogSetCheck(d, kCheck, true));
      EXPECT_TRUE(DialogSetCheck(d, kCheck, true));  // already ticked: no click
      EXPECT_TRUE(DialogMoveTrackbar(d, kTrackbar, 500));
      EXPECT_TRUE(DialogTypeText(d, kEdit, "12.5"));
      EXPECT_FALSE(DialogSetCheck(d, kHiddenCheck, true));
      EXPECT_FALSE(DialogSetCheck(d, kDisabledCheck, true));
      EXPECT_FALSE(DialogSelectItem(d, kCheck, 0));  // not a combo box
      // After enabling, the same check box that refused a moment ago accepts a click, and the
      // click ticks it.
      EnableWindow(GetDlgItem(d, kDisabledCheck), TRUE);
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, kDisabledCheck)));
      EXPECT_TRUE(DialogClickButton(d, kDisabledCheck));
      EXPECT_EQ(SendDlgItemMessageA(d, kDisabledCheck, BM_GETCHECK, 0, 0), 1);
      EXPECT_FALSE(IsDlgItemVisible(d, kHiddenCheck));
      // Returning true keeps the dialog open for another frame without the headless answer, which
      // here would be cancel.
      return true;
    }
    // The click makes TestProc call EndDialog, so a second click in the same frame finds a dialog
    // that no longer accepts input.
    EXPECT_TRUE(DialogClickButton(d, kOk));
    EXPECT_FALSE(DialogClickButton(d, kOk));  // the dialog has ended
    return true;
  });
  EXPECT_EQ(Run(), 7);
  // The notifications in the order of the actions. Refused actions and the repeated tick have no
  // entry.
  const std::vector<std::vector<int>> expected = {
      {WM_COMMAND, kCombo, CBN_SELCHANGE}, {WM_COMMAND, kCheck, BN_CLICKED},
      {WM_NOTIFY, kTrackbar, static_cast<int>(NM_RELEASEDCAPTURE)}, {WM_COMMAND, kEdit, EN_CHANGE},
      {WM_COMMAND, kDisabledCheck, BN_CLICKED}, {WM_COMMAND, kOk, BN_CLICKED}};
  // One more than expected, because entry 0 is WM_INITDIALOG; the loop below therefore compares
  // with i + 1.
  ASSERT_EQ(g_received.size(), expected.size() + 1);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(static_cast<int>(g_received[i + 1].message), expected[i][0]);
    EXPECT_EQ(g_received[i + 1].id, expected[i][1]);
    EXPECT_EQ(g_received[i + 1].code, expected[i][2]);
  }
  // Entry 3 is the trackbar's notification. The move to 500 had already been cut to 7 when the
  // procedure was told.
  EXPECT_EQ(g_received[3].trackbarPosition, 7);  // clamped to the range
}

TEST_F(DialogLayerTest, DrawsFramesWithImGuiOffscreen) {
  Env env("ENGINE_DIALOGS", "show");
  int frames = 0;
  Hook hook([&](HWND d, int frame) {
    frames = frame + 1;
    if (frame == 0) DialogSelectItem(d, kCombo, 2);
    // The hook runs before the frame is drawn: frames 0 and 1 are drawn, while frame 2 ends the
    // dialog first. That gives three hook calls but two drawn frames.
    if (frame == 2) EndDialog(d, 42);
    // The limit is a backstop: if EndDialog did not work, the hook would stop holding the dialog
    // open after ten frames.
    return frame < 10;
  });
  EXPECT_EQ(Run(), 42);
  EXPECT_EQ(frames, 3);
  const DialogDrawStats stats = GetLastDialogDrawStats();
  EXPECT_EQ(stats.framesDrawn, 2);
  // Loose lower bounds that show something was really drawn without tying the test to an exact
  // layout or font.
  EXPECT_GT(stats.lastFrameVertices, 100);
  EXPECT_GT(stats.lastFrameNonBackgroundPixels, 500);
}

TEST_F(DialogLayerTest, ShownDialogWithNobodyToAnswerDoesNotHang) {
  // Under the offscreen driver a shown dialog draws one frame, then answers.
  Env env("ENGINE_DIALOGS", "show");
  EXPECT_EQ(Run(), 7);
  EXPECT_EQ(GetLastDialogDrawStats().framesDrawn, 1);
}

}  // namespace
