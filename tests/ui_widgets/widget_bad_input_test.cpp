// Widget files and calls with bad content: missing files, missing or
// malformed attributes, unknown kinds, huge sizes and counts, missing
// textures. Each gives no widget (or the kind's default) and never reads or
// writes out of bounds.
#include <gtest/gtest.h>

#include <string>

#include "scripts/interface/SIListBox.h"
#include "scripts/interface/SIStaticImage.h"
#include "scripts/interface/SISwitcher.h"
#include "scripts/interface/SITextEdit.h"
#include "scripts/ScriptInterface.h"
#include "scripts/interface/SIDigitCounter.h"
#include "scripts/interface/siButton.h"
#include "scripts/scripts.h"
#include "LuaSnippet.h"
#include "WidgetKindsSupport.h"

namespace {

// Feeds the widget layer broken files, oversized texts, clashing names and bad indices, mostly
// through the calls scripts use. The tests then read the return values and the manager's widgets
// to see what was refused, cut or left at its default. Several also run frames, since a half-built
// widget may fail only when it is drawn. The fixture adds nothing to the shared one but the
// group's name.
class WidgetBadInput : public widgettest::WidgetGame {};

TEST_F(WidgetBadInput, BadWidgetFilesGiveDefaultsNotCrashes) {
  // As a number this is near 1e100000, beyond the range of a double as well as of the integer
  // types.
  const std::string huge(100000, '9');
  const struct {
    const char* what;
    std::string xml;
  } files[] = {
      {"missing file", ""},
      {"not xml", "<<<>>>"},
      {"empty root", "<b/>"},
      {"texture missing", "<b texture_name=\"none.dds\" active_sprite_texture_coord=\"0 0 16 16\"/>"},
      {"too few coordinates", "<b texture_name=\"sheet.dds\" active_sprite_texture_coord=\"0 0\" position=\"1\"/>"},
      {"words for numbers", "<b texture_name=\"sheet.dds\" unactive_sprite_texture_coord=\"a b c d\" position=\"x y z w\"/>"},
      {"huge numbers", "<b texture_name=\"sheet.dds\" unactive_sprite_texture_coord=\"1e30 -1e30 " + huge +
                           " 5\" position=\"1e38 1e38 -1e38 3e38\" text_index=\"" + huge + "\"/>"},
      {"child texts missing", "<b><ChildElements a=\"StaticText scripts/interface/none.xml\" b=\"1\"/></b>"},
      {"bar without buttons", "<b roll_button=\"scripts/interface/none.xml\" position=\"0 0 1\"/>"},
      {"switch lines missing", "<b addSwitch=\"1 none.txt 2\" default=\"9\" text_coordinat=\"1 2 3\"/>"},
      {"check without sprites", "<b text=\"5 none.txt\" check_sprite_coord=\"0 0 0 0\"/>"},
      {"edit text missing", "<b parse_file=\"7 none.txt\" texture_name=\"none.dds\" position=\"0.1\"/>"},
  };
  // Numbers both the file and its widgets, so that no name is taken already; an existing name
  // would make the add calls fail for another reason.
  int n = 0;
  for (const auto& f : files) {
    // An empty text stands for a file that is never written: the path then names nothing in the
    // game folder.
    const std::string path = f.xml.empty() ? std::string("scripts/interface/absent.xml")
                                           : "scripts/interface/bad" + std::to_string(n) + ".xml";
    if (!f.xml.empty()) ASSERT_TRUE(game.Write(path, f.xml));
    // The same file goes to each of these kinds, so attributes meant for one kind are also met by
    // the loaders of the others.
    for (int kind : {kSIButton, kSISwitcher, kSIBar, kSICheck}) {
      const std::string name = "w" + std::to_string(n) + "_" + std::to_string(kind);
      // A bad file does not make the call fail: it still returns 1, and the widget exists under
      // its name.
      EXPECT_EQ(addInterfaceElement(name, kind, path), 1) << f.what;
      ASSERT_NE(manager->FindElement(name), nullptr) << f.what;
    }
    EXPECT_EQ(addTextEdit("e" + std::to_string(n), path), 1) << f.what;
    EXPECT_EQ(addElementPanel("p" + std::to_string(n), path, ""), 1) << f.what;
    EXPECT_EQ(addCameraRender("c" + std::to_string(n), path, ""), 1) << f.what;
    // The result is left out of the checks; here the call only has to come back.
    addStaticImageFromXml("i" + std::to_string(n), path, "");
    ++n;
  }
  // All of it draws and goes away again.
  Mouse(500, 300, true);
  // The press and the release each get a frame, so the widgets handle both changes as well as
  // draw.
  Frame();
  Mouse(500, 300, false);
  Frame();
  // Walks a copy of the map, so the loop stays valid even if deleting changes the manager's own.
  // The deletions are only queued here; the update below carries them out.
  for (const auto& entry : std::map<std::string, SIInterfaceElement*>(manager->Roots()))
    manager->QueueElementDeletion(entry.first);
  manager->Update(0.0f);
  EXPECT_TRUE(manager->Roots().empty());
}

// A text entry in a panel has ten fields: table, line, four for the place and four for the colour.
// These 300 entries have 22 each, so the first must make no widget, while the panel itself is
// still added.
TEST_F(WidgetBadInput, PanelWithHugeListsStaysBounded) {
  std::string buttons = "<p><StaticTexts";
  for (int i = 0; i < 300; ++i)
    buttons += " t" + std::to_string(i) + "=\"txt/t.txt;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1\"";
  buttons += "/></p>";
  ASSERT_TRUE(game.Write("scripts/interface/big.xml", buttons));
  ASSERT_EQ(addElementPanel("big", "scripts/interface/big.xml", ""), 1);
  EXPECT_EQ(manager->FindElement("t0_big"), nullptr);  // 22 fields, not 10
}

// A static text named like a button, from a script or from an element
// panel's text list, is refused: the button is not written into as a text.
TEST_F(WidgetBadInput, StaticTextNamedLikeAButtonIsRefused) {
  ASSERT_TRUE(game.Write("scripts/interface/caption.xml",
                         "<text text_file=\"txt/t.txt\" text_line_num=\"2\" position=\"0 0 100 20\" "
                         "font=\"missing.ttf 20 0 0\"/>"));
  ASSERT_TRUE(game.Write("scripts/interface/texts.xml",
                         "<p><StaticTexts ok=\"scripts/interface/caption.xml\"/></p>"));
  ASSERT_EQ(addInterfaceElement("ok", kSIButton, "scripts/interface/button.xml"), 1);
  // A panel names its elements with its own name behind theirs, so the entry "ok" of the panel
  // "dlg" becomes "ok_dlg" and meets this button.
  ASSERT_EQ(addInterfaceElement("ok_dlg", kSIButton, "scripts/interface/button.xml"), 1);
  SIInterfaceElement* button = manager->FindElement("ok_dlg");
  // Kept because a panel may move its elements to another render queue; a changed number would
  // show that it had taken the button for its own text.
  const int queue = button->renderQueue;
  lua_State* L = CreateLuaState();
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(RunLuaSnippet(L, "return addStaticText('ok', 'scripts/interface/caption.xml')"), "0");
  EXPECT_EQ(RunLuaSnippet(L, "return addStaticText('caption', 'scripts/interface/caption.xml'), "
                             "addStaticText('caption', 'scripts/interface/caption.xml')"),
            "1 1");  // a static text of that name is the one there is
  // Refusing one entry does not refuse the panel: the call still reports 1.
  EXPECT_EQ(RunLuaSnippet(L, "return addElementPanel('dlg', 'scripts/interface/texts.xml', '')"), "1");
  lua_close(L);
  EXPECT_EQ(manager->FindElement("ok")->type, kSIButton);
  EXPECT_EQ(manager->FindElement("ok_dlg"), button);
  EXPECT_EQ(button->type, kSIButton);
  EXPECT_EQ(button->renderQueue, queue) << "the panel left the button alone";
  Mouse(300, 250, false);
  Frame();  // the buttons still draw as buttons
}

TEST_F(WidgetBadInput, LongTextsAreCutToTheirLimits) {
  ASSERT_EQ(addTextEdit("ed", "scripts/interface/edit.xml"), 1);
  auto* ed = static_cast<SITextEdit*>(manager->FindElementOfType("ed", kSITextEdit));
  ed->SetMaxLength(10);
  // The limit cuts the appended text instead of refusing it: 100000 characters come in and the
  // first 10 stay, with the count of shown characters following.
  ed->AppendText(std::u16string(100000, u'q'));
  EXPECT_EQ(ed->text.size(), 10u);
  EXPECT_EQ(ed->numSymbols, 10);
  ed->SetMaxLength(-5);  // below -1 means no limit
  EXPECT_EQ(ed->maxLength, -1);
  // A surrogate pair goes as a whole.
  ed->SetText(u"a\U0001F600");
  // The emoji takes two UTF-16 units, so the text has three. Taking off just one would leave half
  // a pair behind the "a".
  ed->DeleteLastChar();
  EXPECT_EQ(ed->text, u"a");
  // The typed-input buffer never takes more than its capacity.
  char small[4] = {};
  TextEditFocus = 1;
  // Four bytes hold three characters and the closing zero, so "d", "e" and "f" are dropped. The
  // check below reads the buffer as a C string and relies on that zero.
  for (char c : std::string("abcdef")) TypeIntoTextInput(small, sizeof small, c);
  EXPECT_EQ(std::string(small), "abc");
  TextEditFocus = 0;
  // The characters shown are never more than the text.
  ASSERT_EQ(addStaticTextFromUniFile("st", "txt/t.txt", 1), 1);
  // This count would be -1 if it were kept as a signed number; it has to end up as the length of
  // the text.
  EXPECT_EQ(staticTextSetNumSimbols("st", 0xFFFFFFFFu), 1);
  EXPECT_EQ(staticTextGetNumSimbols("st"), staticTextGetOriginalLen("st"));
}

TEST_F(WidgetBadInput, BadCountsAndIndicesAreRefused) {
  EXPECT_EQ(addDigitCounter("", 3, "", 0, 0, 1, 1), 0);
  // 255 digits are accepted, but the widget makes no more than 32 images for them.
  EXPECT_EQ(addDigitCounter("dc", 255, "", 0, 0, 1, 1), 1);
  auto* dc = static_cast<SIDigitCounter*>(manager->FindElementOfType("dc", kSIDigitCounter));
  EXPECT_LE(dc->digitImages.size(), 32u);
  // Twelve sprites are more than the ten digits need, so no sprite can be picked reliably for a
  // digit.
  for (int i = 0; i < 12; ++i) {
    addScriptSprite("s" + std::to_string(i), "sheet.dds", 0, 0, 1, 1);
    digitCounterAddSprite("dc", "s" + std::to_string(i));
  }
  digitCounterSetValue("dc", 5);  // eleven or more sprites: refused
  EXPECT_EQ(dc->value, 0);
  EXPECT_EQ(addDigitCounter("dc2", 2, "nope", 0, 0, 1, 1), 0);
  EXPECT_EQ(addScriptSprite("x", "missing.dds", 0, 0, 1, 1), 0);
  EXPECT_EQ(addScriptSprite("", "sheet.dds", 0, 0, 1, 1), 0);
  EXPECT_EQ(addStaticImage("img", "nosprite", ""), 0);
  EXPECT_EQ(addImageSet("set", "nope"), 0);
  EXPECT_EQ(addListBox("", ""), 0);
  EXPECT_EQ(listBoxAddItem("nope", "a"), 0);
  EXPECT_EQ(listBoxGetSelectedText("nope"), u"");
  EXPECT_EQ(NextPowerOfTwo(300), 512);
  // The next power would be 32768; the function answers 0 instead, so callers must be ready for a
  // zero size.
  EXPECT_EQ(NextPowerOfTwo(16385), 0);
  // A widget deleted while it is drawn is deleted at the next update.
  ASSERT_EQ(addImageSet("late", ""), 1);
  // Static because the local struct below cannot use an ordinary local variable of the test.
  static ScripInterfaceManager* s_manager;
  s_manager = manager;
  struct Deleter : SIInterfaceElement {
    Deleter() : SIInterfaceElement(kSIStaticImage, "deleter", nullptr) {}
    // Asks for an immediate deletion in the middle of the render pass. The manager has to put it
    // off, or the pass could go on to a freed widget; so "late" is still found after the frame and
    // gone after the update.
    void Draw(float) override { s_manager->DeleteElementNow("late"); }
  };
  (new Deleter())->SetParent(nullptr);
  Frame();
  EXPECT_NE(manager->FindElement("late"), nullptr);
  manager->Update(0.0f);
  EXPECT_EQ(manager->FindElement("late"), nullptr);
}

}  // namespace
