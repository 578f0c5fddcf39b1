// The widget kinds driven by simulated mouse and keys: buttons and check
// boxes with their events, switchers and bars, the list box's selection and
// wheel scrolling, the text edit's typing, the digit counter, image sets,
// panels, and the typed look-ups by name.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "scripts/interface/SIElementPanel.h"
#include "scripts/interface/SIListBox.h"
#include "scripts/interface/SIStaticImage.h"
#include "scripts/interface/SISwitcher.h"
#include "scripts/interface/SITextEdit.h"
#include "scripts/ScriptInterface.h"
#include "scripts/interface/SIDigitCounter.h"
#include "scripts/interface/siButton.h"
#include "WidgetKindsSupport.h"
#include "core/Input.h"
#include "scene/FixedFrame.h"

namespace {

// Drives the widgets as a player and a script would: a test builds them through the script calls,
// moves the mouse or types, runs frames, and reads the widgets' state and events. The events
// arrive in Record, a plain function, and so are kept in this global list, which SetUp empties
// before each test. Frames handle input and drawing, while a queued deletion is carried out by
// manager->Update, so the tests call it before they look for a widget that should be gone.
std::vector<std::pair<std::string, int>> g_events;
// Leaves out kSIEventCallbackSet, so that setting the handler does not show in the lists the tests
// compare. The name is copied, so an entry outlives its widget.
void Record(SIInterfaceElement* e, int code) {
  if (code != kSIEventCallbackSet) g_events.emplace_back(e->name, code);
}

class WidgetKinds : public widgettest::WidgetGame {
 protected:
  // The base sets up the game folder and the manager first; the list is emptied last, so nothing
  // from the set-up or an earlier test stays in it.
  void SetUp() override {
    WidgetGame::SetUp();
    g_events.clear();
  }
  // Gives one widget's events in the order they came. The result is empty if it sent none, so a
  // caller using back() relies on at least one event.
  std::vector<int> Codes(const std::string& name) const {
    std::vector<int> codes;
    for (const auto& e : g_events)
      if (e.first == name) codes.push_back(e.second);
    return codes;
  }
};

TEST_F(WidgetKinds, ButtonHoversClicksAndEndsItsClickAfterTheClickTime) {
  ASSERT_EQ(addButtonFromXml("ok", "scripts/interface/button.xml", "", false), 1);
  auto* ok = static_cast<SIButton*>(manager->FindElementOfType("ok", kSIButton));
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(siElementSetEventHandler("ok", &Record));
  SIImageSet* look = ok->ImageSet();
  ASSERT_NE(look, nullptr);
  // Over the button before the input delay: nothing.
  Mouse(384, 288, false);
  Frame(0.1f);
  EXPECT_TRUE(g_events.empty());
  // With the frame above this makes 0.6 s, past the input delay. The pointer stays over the button
  // for several frames, yet only one enter event may come.
  for (int i = 0; i < 5; ++i) Frame(0.1f);
  EXPECT_EQ(Codes("ok"), std::vector<int>({kSIEventEnter}));
  // The current image is the button's look: in this test 0 is at rest, 1 hovered, 2 disabled and 4
  // clicked.
  EXPECT_EQ(look->GetCurrent(), 1);
  Mouse(384, 288, true);
  Frame(0.1f);
  Frame(0.1f);
  EXPECT_EQ(look->GetCurrent(), 4);  // the clicked look
  // The mouse button is still down here. The click ends because its time has run out, so both
  // click events are there without a release.
  Frame(0.1f);
  EXPECT_EQ(Codes("ok"), std::vector<int>({kSIEventEnter, kSIEventClickEnded, kSIEventClicked}));
  // Leaving: event 11 once.
  Mouse(10, 10, false);
  for (int i = 0; i < 8; ++i) Frame(0.1f);
  EXPECT_EQ(Codes("ok").back(), kSIEventLeave);
  EXPECT_EQ(look->GetCurrent(), 0);
  // Disabled: sprite 2, no events.
  g_events.clear();
  EXPECT_EQ(buttonEnable("ok", false), 1);
  Mouse(384, 288, true);
  Frame(0.1f);
  EXPECT_EQ(look->GetCurrent(), 2);
  EXPECT_TRUE(g_events.empty());
}

TEST_F(WidgetKinds, DeletingAButtonFreesItsSpritesAndImageSet) {
  ASSERT_EQ(addButtonFromXml("gone", "scripts/interface/button.xml", "", false), 1);
  // The button makes its own sprites and image set and names them by adding to its name, as in
  // "gone" + "activeSprite". They have to go with it, or the names would stay taken.
  EXPECT_NE(manager->FindSprite("goneactiveSprite"), nullptr);
  siElementDelete("gone");
  manager->Update(0.0f);
  EXPECT_EQ(manager->FindSprite("goneactiveSprite"), nullptr);
  EXPECT_EQ(manager->Lookup("goneimageSet", -1), nullptr);
  EXPECT_TRUE(manager->Textures().empty());  // the last sprite on the sheet released it
}

TEST_F(WidgetKinds, CheckBoxTogglesOnReleaseOverItsMark) {
  ASSERT_EQ(addInterfaceElement("c", kSICheck, "scripts/interface/check.xml"), 1);
  auto* c = static_cast<SICheck*>(manager->FindElementOfType("c", kSICheck));
  ASSERT_NE(c, nullptr);
  siElementSetEventHandler("c", &Record);
  // A square mark on a 400 x 100 pixel box of a 4:3 screen: the box is 3
  // times wider than high in screen fractions, so the mark takes a third.
  EXPECT_NEAR(c->hoverInsets[2], 1.0f / 3.0f, 1e-3f);
  ASSERT_NE(manager->FindElement("c_text"), nullptr);
  // Puts the box at the corner, 400 pixels wide. The mark covers a third of that, about 133
  // pixels, so the click at x = 300 misses it and the one at x = 20 hits.
  c->SetRect(0.0f, 0.0f, 400.0f / 1024, 100.0f / 768);
  Mouse(300, 50, true);  // right of the mark
  // The press needs a frame of its own: the toggle comes with the release, which has to follow a
  // press the box has seen.
  Frame();
  Mouse(300, 50, false);
  Frame();
  EXPECT_FALSE(c->IsChecked());
  Mouse(20, 50, true);
  Frame();
  Mouse(20, 50, false);
  Frame();
  EXPECT_TRUE(c->IsChecked());
  EXPECT_EQ(Codes("c").back(), kSIEventChecked);
}

TEST_F(WidgetKinds, SwitcherStepsThroughItsValuesAndSkipsMissingLines) {
  ASSERT_EQ(addSwitcher("sw", "scripts/interface/switch.xml"), 1);
  auto* sw = static_cast<SISwitcher*>(manager->FindElementOfType("sw", kSISwitcher));
  ASSERT_NE(sw, nullptr);
  ASSERT_EQ(sw->values.size(), 2u);  // line 9 is missing
  EXPECT_TRUE(manager->FindElement("sw_static_0")->visible);
  EXPECT_FALSE(manager->FindElement("sw_static_1")->visible);
  siElementSetEventHandler("sw", &Record);
  // From index 0 the first call goes to 1. The second finds no further value and stays there
  // instead of going round to 0, but it still sends its event.
  sw->Next();
  sw->Next();
  int current = -1;
  sw->GetCurrent(current);
  EXPECT_EQ(current, 1);
  EXPECT_EQ(Codes("sw"), std::vector<int>({kSIEventSwitched, kSIEventSwitched}));
  sw->SetCurrent(-1);  // no default text: index 0
  sw->GetCurrent(current);
  EXPECT_EQ(current, 0);
}

TEST_F(WidgetKinds, BarValuesPlaceTheRollButtonOnTheTrack) {
  ASSERT_EQ(addInterfaceElement("bar", kSIBar, "scripts/interface/bar.xml"), 1);
  auto* bar = static_cast<SIBar*>(manager->FindElementOfType("bar", kSIBar));
  ASSERT_NE(bar, nullptr);
  SIInterfaceElement* roll = bar->RollButton();
  ASSERT_NE(roll, nullptr);
  EXPECT_NEAR(bar->textArea[0], 0.1f, 1e-4f);
  EXPECT_NEAR(bar->textArea[2], 0.9f, 1e-4f);
  // The button is 0.1 wide on a track from 0.1 to 0.9, so its left edge can travel 0.7: left = 0.1
  // + value * 0.7. For 0.25 that is 0.1 + 0.175 = 0.275, and the value 1 ends at 0.8, not 0.9.
  const struct {
    float value, left;
  } cases[] = {{0.25f, 0.275f}, {0.75f, 0.625f}, {0.0f, 0.1f}, {1.0f, 0.8f}};
  for (const auto& c : cases) {
    bar->SetValue(c.value);
    EXPECT_NEAR(roll->rect.x1, c.left, 1e-4f) << c.value;
    EXPECT_NEAR(bar->GetValue(), c.value, 1e-4f);
  }
  bar->SetValue(0.95f);
  // A step from 0.95 stops at 1 instead of going past it.
  bar->Next();
  EXPECT_NEAR(bar->GetValue(), 1.0f, 1e-4f);
  // Dragging past the end stops at the end; the release sends 30.
  siElementSetEventHandler("bar", &Record);
  bar->SetValue(0.5f);
  // Placed before the grab, on the middle of the button: at value 0.5 it spans 0.45 to 0.55, and
  // 512 of 1024 pixels is 0.5.
  Mouse(512, 38, false);
  bar->SetGrabbed(true);
  Mouse(1000, 38, false);
  Frame();
  // The pointer moved 488 pixels, about 0.48 of the screen, which would carry the right edge to
  // about 1.03. It is held at the track's end.
  EXPECT_NEAR(roll->rect.x2, 0.9f, 1e-4f);
  // The grab was set by a call, without the mouse, so a press has to come first for the release to
  // count as one.
  Mouse(1000, 38, true);
  Mouse(1000, 38, false);
  Frame();
  EXPECT_FALSE(bar->grabbed);
  EXPECT_EQ(Codes("bar").back(), kSIEventBarReleased);
}

TEST_F(WidgetKinds, ListBoxSelectsByClickAndScrollsByTheWheel) {
  ASSERT_EQ(addListBox("lb", ""), 1);
  auto* lb = static_cast<SIListBox*>(manager->FindElementOfType("lb", kSIListBox));
  lb->SetRect(0.0f, 0.0f, 0.5f, 0.5f);
  // The row height is a share of the box, not of the screen. The box is 384 pixels high, so a row
  // takes 192 and two rows fit; y = 250 falls in the second.
  ASSERT_EQ(listBoxSetRowHeight("lb", 0.5f), 1);
  listBoxAddItem("lb", "one");
  listBoxAddItem("lb", "two");
  // A text already in the list is not added again: four calls leave three rows.
  listBoxAddItem("lb", "one");
  listBoxAddItem("lb", "three");
  ASSERT_EQ(lb->rows.size(), 3u);
  EXPECT_EQ(lb->rows[1], "lb_static_1");
  siElementSetEventHandler("lb", &Record);
  // A click in the lower half selects row 1.
  Mouse(100, 250, true);
  Mouse(100, 250, false);
  Frame();
  EXPECT_EQ(listBoxGetSelectedText("lb"), u"two");
  EXPECT_EQ(Codes("lb"), std::vector<int>({kSIEventClickEnded}));
  EXPECT_TRUE(manager->FindElement("lb_static_0")->visible);
  // One notch down: the first row shown is the next entry.
  Mouse(100, 100, false, -120);
  // Scrolling moves the row widgets: the first is hidden and the second goes to the top of the
  // box.
  Frame();
  EXPECT_FALSE(manager->FindElement("lb_static_0")->visible);
  EXPECT_NEAR(manager->FindElement("lb_static_1")->rect.y1, 0.0f, 1e-5f);
  // Selects index 2. Removing that entry leaves only 0 and 1, so the selection may not stay where
  // it was.
  EXPECT_EQ(listBoxSelectItem("lb", "three"), 1);
  listBoxRemoveItem("lb", "three");
  EXPECT_EQ(lb->selected, 0);  // out of range after the removal
}

TEST_F(WidgetKinds, TextEditTakesTypedTextUpToItsLimit) {
  ASSERT_EQ(addTextEdit("ed", "scripts/interface/edit.xml"), 1);
  auto* ed = static_cast<SITextEdit*>(manager->FindElementOfType("ed", kSITextEdit));
  ASSERT_NE(ed, nullptr);
  ed->SetMaxLength(8);
  siElementSetEventHandler("ed", &Record);
  Mouse(300, 100, true);
  Mouse(300, 100, false);
  Frame();
  EXPECT_EQ(Codes("ed"), std::vector<int>({kSIEventClickEnded, kSIEventInputStarted}));
  EXPECT_EQ(TextEditFocus, 1);
  // The pointer leaves the edit, which must go on taking the typed text: the click gave it the
  // input, not the hovering.
  Mouse(10, 700, false);
  // The characters gather in the shared buffer, and the next frame hands them to the edit. Ten are
  // typed and the limit of 8 is applied there, so "ij" is lost.
  for (char c : std::string("abcdefghij")) TypeIntoTextInput(TextEditBuffer, sizeof TextEditBuffer, c);
  Frame();
  EXPECT_EQ(ed->text, u"abcdefgh");
  // 8 is the backspace character. The frame before has emptied the buffer, so there is nothing in
  // it to take back.
  TypeIntoTextInput(TextEditBuffer, sizeof TextEditBuffer, 8);  // empty buffer: the edit's last character
  Frame();
  EXPECT_EQ(ed->text, u"abcdefg");
  // 13 is the Enter key's character; it ends the input and is not added to the text.
  TypeIntoTextInput(TextEditBuffer, sizeof TextEditBuffer, 13);
  Frame();
  EXPECT_FALSE(ed->editing);
  EXPECT_EQ(Codes("ed").back(), kSIEventInputEnded);
  // A buffer of 256 takes at most 255 characters.
  BeginTextInput();
  // The last place of the buffer is kept for the closing zero, so the other 145 characters are
  // dropped.
  for (int i = 0; i < 400; ++i) TypeIntoTextInput(TextEditBuffer, sizeof TextEditBuffer, 'x');
  EXPECT_EQ(TakeTypedText().size(), 255u);
  TextEditFocus = 0;
}

// Two game steps between two frames: the release latched by the first is
// still a click for the frame.
TEST_F(WidgetKinds, ClickLatchedBetweenFramesReachesTheWidgets) {
  ASSERT_EQ(addTextEdit("ed", "scripts/interface/edit.xml"), 1);
  siElementSetEventHandler("ed", &Record);
  // Sets the device state by hand instead of using Mouse, so that the test decides how many game
  // steps pass before a frame. The high bit, 0x80, means the button is down.
  MouseCursor[0] = 300;
  MouseCursor[1] = 100;
  MouseDeviceState.rgbButtons[0] = 0x80;
  manager->Update(0.0f);
  Frame();
  MouseDeviceState.rgbButtons[0] = 0;
  manager->Update(0.0f);  // the release
  // This step sees the button up, as the step before did, and so finds no new release. If it
  // cleared the click, the frame would never learn of it.
  manager->Update(0.0f);  // a second step before the frame
  Frame();
  EXPECT_EQ(Codes("ed"), std::vector<int>({kSIEventClickEnded, kSIEventInputStarted}));
  manager->Update(0.0f);
  EXPECT_FALSE(MouseState.b1Click);  // seen once, then gone
  TextEditFocus = 0;
}

TEST_F(WidgetKinds, DigitCounterShowsRightAlignedDigits) {
  ASSERT_EQ(addDigitCounter("dc", 3, "", 0.0f, 0.0f, 0.3f, 0.1f), 1);
  auto* dc = static_cast<SIDigitCounter*>(manager->FindElementOfType("dc", kSIDigitCounter));
  // The order of adding matters: the sprite added at place i is shown for the digit i.
  for (int i = 0; i < 10; ++i) {
    const std::string s = "d" + std::to_string(i);
    ASSERT_EQ(addScriptSprite(s, "sheet.dds", i, 0, i + 1, 1), 1);
    EXPECT_EQ(digitCounterAddSprite("dc", s), 1);
  }
  digitCounterSetValue("dc", 7);
  // Unused places on the left show the zero sprite, so 7 appears as 0, 0, 7.
  EXPECT_EQ(dc->digitImages[0]->sprite->name, "d0");
  EXPECT_EQ(dc->digitImages[2]->sprite->name, "d7");
  // 1000 needs four places and the counter has three, so the call is ignored and the old value
  // stays.
  digitCounterSetValue("dc", 1000);
  EXPECT_EQ(dc->value, 7);
  digitCounterSetRect("dc", 0.1f, 0.2f, 0.5f, 0.1f);
  // The lower edge y2 comes before the right edge, and y1 comes last. The setter takes the same
  // order, and since all are floats a mix-up would compile.
  float x1, y2, x2, y1;
  EXPECT_EQ(digitCounterGetRect("dc", x1, y2, x2, y1), 1);
  EXPECT_FLOAT_EQ(y1, 0.1f);
  EXPECT_FLOAT_EQ(y2, 0.2f);
  // A sprite deleted while the counter shows it leaves no dangling place.
  EXPECT_EQ(manager->DeleteSprite("d7"), 1);
  EXPECT_EQ(dc->digitImages[2]->sprite, nullptr);
  float r, g, b, a;
  EXPECT_EQ(digitCounterGetColor("none", r, g, b, a), 255);
}

TEST_F(WidgetKinds, ImageSetSelectionRules) {
  ASSERT_EQ(addImageSet("set", ""), 1);
  for (const char* s : {"a", "b", "c"}) {
    ASSERT_EQ(addScriptSprite(s, "sheet.dds", 0, 0, 16, 16), 1);
    EXPECT_EQ(imageSetAddSprite("set", s), 1);
  }
  EXPECT_EQ(imageSetSetCurrentName("set", "b"), 1);
  EXPECT_EQ(imageSetGetCurrent("set"), 1);
  // An unknown name does more than fail: it also puts the selection back to the first image.
  EXPECT_EQ(imageSetSetCurrentName("set", "zz"), -1);
  EXPECT_EQ(imageSetGetCurrent("set"), 0);
  // Three sprites make 0 to 2 the valid indices. The next call covers the value that would turn
  // into -1 if it were read as signed.
  EXPECT_EQ(imageSetSetCurrent("set", 3), -1);
  EXPECT_EQ(imageSetSetCurrent("set", 0xFFFFFFFFu), -1);
  EXPECT_EQ(imageSetGetCurrentName("set"), "a");
  // The whole picture: (0, 0) to the next powers of two.
  ASSERT_EQ(addScriptSprite("whole", "sheet.dds", -1, -1, -1, -1), 1);
  EXPECT_EQ(manager->FindSprite("whole")->x2, 64);
  EXPECT_EQ(manager->FindSprite("whole")->y2, 16);
  EXPECT_EQ(addScriptSprite("a", "sheet.dds", 1, 1, 2, 2), 0);  // the first one stays
  EXPECT_EQ(manager->FindSprite("a")->x2, 16);
}

TEST_F(WidgetKinds, PanelBuildsShowsHidesAndDeletesItsElements) {
  ASSERT_TRUE(game.Write("scripts/interface/img.xml",
                         "<i texture_name=\"sheet.dds\" sprite_texture_coord=\"0 0 16 16\" position=\"10 10\"/>"));
  ASSERT_TRUE(game.Write("scripts/interface/panel.xml",
                         "<p><Buttons ok=\"scripts/interface/button.xml\"/>"
                         "<StaticTexts t1=\"txt/t.txt;1;10;10;200;30;255;255;255;255\" t2=\"txt/t.txt;1;2\"/>"
                         "<StaticImages pic=\"scripts/interface/img.xml\"/></p>"));
  ASSERT_EQ(addElementPanel("dlg", "scripts/interface/panel.xml", ""), 1);
  SIInterfaceElement* ok = manager->FindElement("ok_dlg");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->renderQueue, 11);
  EXPECT_NE(manager->FindElement("t1_dlg"), nullptr);
  EXPECT_EQ(manager->FindElement("t2_dlg"), nullptr);  // three fields, not ten
  // The file gives only a corner, so the size comes from the sprite: 10 + 16 = 26 pixels of 1024.
  EXPECT_NEAR(manager->FindElement("pic_dlg")->rect.x2, 26.0f / 1024, 1e-5f);
  // Hiding, showing and deleting the panel reach the elements it built; the test reads them from
  // the button, not from the panel.
  siElementHide("dlg");
  EXPECT_FALSE(ok->visible);
  siElementShow("dlg");
  EXPECT_TRUE(ok->visible);
  // Cleared by hand, so that only the frame with the shown panel can set it again.
  FireKeyBlocked = false;
  Frame();
  EXPECT_TRUE(FireKeyBlocked);
  FireKeyBlocked = false;
  siElementDelete("dlg");
  manager->Update(0.0f);
  EXPECT_EQ(manager->FindElement("ok_dlg"), nullptr);
  EXPECT_EQ(manager->FindElement("pic_dlg"), nullptr);
}

TEST_F(WidgetKinds, CameraViewTakesItsPlaceFromItsFile) {
  ASSERT_TRUE(game.Write("scripts/interface/cam.xml", "<c position=\"256 192\" size=\"512 384\"/>"));
  ASSERT_EQ(addCameraRender("cam", "scripts/interface/cam.xml", ""), 1);
  SIInterfaceElement* cam = manager->FindElementOfType("cam", kSICameraRender);
  ASSERT_NE(cam, nullptr);
  EXPECT_FLOAT_EQ(cam->rect.x1, 0.25f);
  // The file gives a position and a size, the rectangle holds edges: (192 + 384) / 768 = 0.75.
  EXPECT_FLOAT_EQ(cam->rect.y2, 0.75f);
  ASSERT_TRUE(game.Write("scripts/interface/cam3.xml", "<c position=\"1 2 3\" size=\"4\"/>"));
  ASSERT_EQ(addCameraRender("cam3", "scripts/interface/cam3.xml", ""), 1);
  EXPECT_FLOAT_EQ(manager->FindElement("cam3")->rect.x2, 0.0f);  // values of the wrong count are ignored
  Frame();  // no capture surface: nothing is drawn, nothing fails
}

TEST_F(WidgetKinds, ImageScrollsByItsSpeedAndWrapsAtTheTextureWidth) {
  ASSERT_EQ(addScriptSprite("tile", "sheet.dds", 0, 0, 16, 16), 1);
  ASSERT_EQ(addStaticImage("img", "tile", ""), 1);
  siElementSetPosition("img", 0.0f, 0.0f, 0.5f, 0.5f);
  ASSERT_EQ(siElementSetScrollParams("img", 32.0f, 0.0f, 0.0f), 1);
  SIInterfaceElement* img = manager->FindElement("img");
  // 32 texels a second for half a second is 16, so the offsets run 16, 32, 48 and the fourth frame
  // reaches 64, which counts as 0 again.
  Frame(0.5f);
  EXPECT_FLOAT_EQ(img->scrollOffsetX, 16.0f);
  Frame(0.5f);
  Frame(0.5f);
  EXPECT_FLOAT_EQ(img->scrollOffsetX, 48.0f);
  Frame(0.5f);  // 64 texels: the sheet's width
  EXPECT_FLOAT_EQ(img->scrollOffsetX, 0.0f);
  // Flashing with half period 0.25: shown, then hidden.
  siElementSetFlashingParam("img", true, 0.25f);
  EXPECT_TRUE(img->FlashingShows(0.1f));
  // The times add up: 0.1 + 0.25 = 0.35, which lies in the hidden half from 0.25 to 0.5.
  EXPECT_FALSE(img->FlashingShows(0.25f));
}

// Every accessor's failure path: empty name, missing widget, wrong kind.
TEST_F(WidgetKinds, AccessorsReportFailuresWithTheirFailureValue) {
  ASSERT_EQ(addImageSet("set", ""), 1);
  ASSERT_EQ(addScriptSprite("s", "sheet.dds", 0, 0, 1, 1), 1);
  ASSERT_EQ(addStaticImage("img", "s", ""), 1);
  // The calls run from top to bottom while the table is being filled, before the first check. The
  // order matters: "img" must already be under "set" when the loop is tried, and the checks after
  // the table read the state these calls leave behind.
  const struct {
    const char* what;
    int got, expected;
  } cases[] = {
      {"queue, empty name", siElementSetRenderQueue("", 1), -1},
      {"queue, missing", siElementSetRenderQueue("nope", 1), -1},
      {"queue 200 -> 31", siElementSetRenderQueue("img", 200), 1},
      {"image set on an image", imageSetAddSprite("img", "s"), -1},
      {"missing sprite first", imageSetAddSprite("img", "nosprite"), -1},
      {"button on an image set", buttonEnable("set", true), -1},
      {"counter on an image", digitCounterGetAlphaTest("img"), 255},
      {"font 16", staticTextSetFont("img", 16), -1},
      {"text on an image", staticTextSetText("img", "x"), -1},
      {"parent: same names", siElementSetParent("img", "img"), 0},
      {"parent: empty", siElementSetParent("", "img"), -1},
      {"parent: missing parent", siElementSetParent("img", "nope"), -1},
      {"parent: ok", siElementSetParent("img", "set"), 1},
      {"parent: loop refused", siElementSetParent("set", "img"), 0},
      {"kind 7 makes nothing", addInterfaceElement("x", 7, ""), 0},
      {"existing name", addInterfaceElement("img", kSIButton, ""), 0},
      {"text edit without file", addTextEdit("e", ""), -1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  EXPECT_EQ(siElementGetRenderQueue("img"), 31);
  EXPECT_EQ(siElementGetParent("img"), "set");
  // A widget without a parent answers "NULL", while a missing widget gives an empty string, so a
  // script can tell the two apart.
  EXPECT_EQ(siElementGetParent("set"), "NULL");
  EXPECT_EQ(siElementGetParent("nope"), "");
  EXPECT_EQ(siElementGetColor("nope").a, 0.0f);
  EXPECT_FLOAT_EQ(siElementGetRotation("nope"), -1.0f);
}

}  // namespace
