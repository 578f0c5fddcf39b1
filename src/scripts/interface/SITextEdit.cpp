/*
 * Runs a text input on top of the static text widget, with its state advanced from Draw. Each pass
 * blinks the caret, draws the text with the caret added for that moment, puts the plain text back,
 * and then handles the mouse, typed characters and Backspace. The global TextEditFocus decides
 * whether input goes on: when it is cleared elsewhere, the next visible pass ends editing. The
 * background is a separate widget found by name, so visibility and position are passed on to it.
 */
#include "scripts/interface/SITextEdit.h"

#include "scripts/interface/SIManager.h"
#include "scripts/interface/SIStaticImage.h"
#include "scripts/interface/SIXml.h"
#include "scripts/ScriptInterfaceEdit.h"
#include "core/Config.h"
#include "device/FrameClock.h"

SITextEdit::SITextEdit(const std::string& n) {
  type = kSITextEdit;
  name = n;
  SetFont(0);
}

SITextEdit::SITextEdit() { type = kSITextEdit; }

void SITextEdit::SetVisible(bool on) {
  SIStaticText::SetVisible(on);
  if (backgroundName.empty()) return;
  if (ScripInterfaceManager* manager = GetWidgetManager())
    if (SIInterfaceElement* bg = manager->Lookup(backgroundName, -1)) bg->SetVisible(on);
}

void SITextEdit::SetRect(float x1, float y1, float x2, float y2) {
  SIStaticText::SetRect(x1, y1, x2, y2);
  rowWidth = x2 - x1;
  rowHeight = y2 - y1;
  if (backgroundName.empty()) return;
  if (ScripInterfaceManager* manager = GetWidgetManager())
    if (SIInterfaceElement* bg = manager->Lookup(backgroundName, -1)) bg->SetRect(x1, y1, x2, y2);
}

void SITextEdit::BeginInput() {
  BeginTextInput();
  editing = true;
}

std::string SITextEdit::TakeTypedText() { return ::TakeTypedText(); }

// With full set the length limit is skipped, which lets Draw show the caret behind a text that is
// already at its maximum.
void SITextEdit::SetDisplayText(const std::u16string& t, bool full) {
  if (!full && maxLength >= 0 && static_cast<int32_t>(t.size()) > maxLength)
    SetText(t.substr(0, static_cast<size_t>(maxLength)));
  else
    SetText(t);
}

void SITextEdit::AppendText(const std::u16string& t) {
  if (t.empty()) return;
  text += t;
  // Kept equal to the text length, since it limits how many characters are shown. With a maximum
  // of 5, "abc" plus "def" ends as "abcde" and 5.
  numSymbols = static_cast<int32_t>(text.size());
  if (maxLength >= 0 && static_cast<int32_t>(text.size()) > maxLength) {
    text.resize(static_cast<size_t>(maxLength));
    numSymbols = maxLength;
  }
}

void SITextEdit::AppendTextNarrow(const std::string& t) {
  if (t.empty()) return;
  // The typed characters are single bytes: each becomes one character.
  std::u16string wide;
  for (unsigned char c : t) wide.push_back(static_cast<char16_t>(c));
  AppendText(wide);
}

void SITextEdit::DeleteLastChar() {
  if (text.empty()) return;
  text.pop_back();
  // Never leave half of a surrogate pair behind.
  if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
  numSymbols = static_cast<int32_t>(text.size());
}

void SITextEdit::SetMaxLength(int n) {
  // Anything below -1 means no limit, just as -1 does; 0 allows no text at all. A text that is
  // already longer is cut at once.
  maxLength = n < -1 ? -1 : n;
  if (maxLength != -1 && static_cast<int32_t>(text.size()) > maxLength) {
    text.resize(static_cast<size_t>(maxLength));
    numSymbols = maxLength;
  }
}

void SITextEdit::Draw(float dt) {
  caretTimer += FrameTime.load();
  if (caretTimer > 0.3f) {
    caretTimer = 0.0f;
    caretOn = !caretOn;
  }
  const std::u16string copy = text;
  if (caretOn && editing) SetDisplayText(copy + u"I", true);
  const float savedLeft = absRect.x1, savedTop = absRect.y1;
  absRect.y1 = rect.y1 + 0.005f;
  // Centres the line on the screen: 512 pixels on a 1024 wide screen start at 0.25. The caret is
  // left out of the measurement, so the text does not shift as it blinks.
  if (ScreenWidth > 0.0f) absRect.x1 = 0.5f - (MeasureTextWidth(copy) / ScreenWidth) / 2.0f;
  // The static text places itself from its absolute rectangle.
  const SIRect keep = rect;
  SIStaticText::Draw(dt);
  rect = keep;
  absRect.x1 = savedLeft;
  absRect.y1 = savedTop;
  // The caret must be gone before input is handled below, or typed characters would be appended
  // after it.
  SetDisplayText(copy, false);
  if (visible) {
    const MouseEvent mouse = GetNormalisedMouseState();
    if (mouse.b1Click && IsMouseOver()) {
      Send(kSIEventClickEnded);
      // The flag is shared, so a click does not start input while it is already set;
      // kSIEventClickEnded is sent either way.
      if (!TextEditFocus) {
        BeginInput();
        Send(kSIEventInputStarted);
      }
    }
    if (editing && TextEditFocus) {
      const std::string typed = TakeTypedText();
      if (!typed.empty()) {
        AppendTextNarrow(typed);
        Send(kSIEventTextChanged);
      }
      // Handled after the typed characters, so when both arrive in one pass the newest character
      // goes. Clearing the flag makes one Backspace remove one character.
      if (TextEditBackspace) {
        TextEditBackspace = 0;
        DeleteLastChar();
        Send(kSIEventTextChanged);
      }
    }
    if (editing && !TextEditFocus) {
      editing = false;
      Send(kSIEventInputEnded);
    }
  } else if (editing && TextEditFocus) {
    // An edit hidden during input gives up the shared focus, which would otherwise stop other
    // edits from starting; no kSIEventInputEnded is sent here.
    TextEditFocus = 0;
    editing = false;
  }
}

void SITextEdit::LoadFromXml(const std::string& path, bool) {
  ScripInterfaceManager* manager = GetWidgetManager();
  SIXmlTree root = LoadWidgetXml(path);
  if (!manager || !root) return;
  std::string texture;
  if (const XmlAttribute* a = root->FindAttribute("texture_name")) texture = a->GetValue();
  float tc[4] = {};
  const std::vector<CVar> c = SIValues(root.get(), "texture_coord");
  if (c.size() == 4)
    for (int i = 0; i < 4; ++i) tc[i] = c[static_cast<size_t>(i)].floatValue;
  const std::vector<CVar> pos = SIValues(root.get(), "position");
  if (pos.size() == 4)
    SetRect(pos[0].floatValue, pos[1].floatValue, pos[2].floatValue, pos[3].floatValue);
  else if (pos.size() == 2)
    SetRect(pos[0].floatValue, pos[1].floatValue, pos[0].floatValue + 0.1f, pos[1].floatValue + 0.1f);
  std::string textFile;
  int line = -1;
  const std::vector<CVar> parse = SIValues(root.get(), "parse_file");
  if (parse.size() == 2) {
    line = parse[0].intValue;
    textFile = parse[1].text;
  }
  const std::vector<CVar> limit = SIValues(root.get(), "max_length");
  if (!limit.empty()) SetMaxLength(limit[0].intValue);
  if (!texture.empty()) {
    // From here on SetVisible and SetRect also reach the background.
    backgroundName = name + "_background";
    const std::string sprite = backgroundName + "_sprite";
    manager->AddScriptSprite(sprite, texture, SIInt(tc[0]), SIInt(tc[1]),
                             SIInt(tc[2]), SIInt(tc[3]));
    manager->AddStaticImage(backgroundName, sprite, std::string());
    if (SIInterfaceElement* bg = manager->Lookup(backgroundName, kSIStaticImage)) {
      bg->blendType = 1;
      bg->SetRect(0.0f, 0.0f, 1.0f, 1.0f);
      bg->SetVisible(true);
      // Both are roots; within one queue the background ("..._background")
      // would be drawn after the edit, over its text.
      if (renderQueue <= bg->renderQueue && bg->renderQueue < 31) SetRenderQueue(bg->renderQueue + 1);
    }
    // The position was applied before the background existed, so it is set again to carry the
    // image along.
    SetRect(rect.x1, rect.y1, rect.x2, rect.y2);
  }
  if (!textFile.empty()) {
    fileName = textFile;
    lineIndex = line;
    LoadText(textFile, line);
    // The limit was set before this text was loaded, so it is applied once more to cut it.
    if (maxLength >= 0) SetMaxLength(maxLength);
  }
}
