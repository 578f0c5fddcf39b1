/*
 * Builds a selector from an XML description and steps through its values, showing one text widget
 * at a time. Child widgets are held by name and looked up in the manager at each use, so one that
 * is not found is skipped. A finished click on an arrow button reaches a static callback, which
 * calls the virtual Next or Prev of the parent; the bar overrides both to move its roll button.
 * The bar stores no value: it is worked out from where the roll button lies, so dragging, stepping
 * and SetValue all come down to placing that button.
 */
#include "scripts/interface/SISwitcher.h"

#include <algorithm>
#include <cstdio>

#include "base/log/LogMgr.h"
#include "scripts/interface/SIManager.h"
#include "scripts/interface/SIStaticImage.h"
#include "scripts/interface/SIStaticText.h"
#include "scripts/interface/SIXml.h"
#include "core/TextTables.h"
#include "device/Font.h"

namespace {

int ValueFont() { return GetFont("font.ttf", 10, false, false, true); }

}  // namespace

SISwitcher::SISwitcher(const std::string& name)
    : SIInterfaceElement(kSISwitcher, name, nullptr),
      backgroundName(name + "_backGround"),
      prevButtonName(name + "_prevButton"),
      nextButtonName(name + "_nextButton") {}

void SISwitcher::ShowValue(int index, bool show) {
  if (index < 0 || index >= static_cast<int>(values.size())) return;
  if (ScripInterfaceManager* manager = GetWidgetManager())
    if (SIInterfaceElement* e = manager->Lookup(values[static_cast<size_t>(index)], -1)) e->SetVisible(show);
}

// Stops at the last value instead of wrapping: with three values and current at 2, current stays
// 2, yet kSIEventSwitched is still sent.
int SISwitcher::Next() {
  if (values.empty()) return 0;
  ScripInterfaceManager* manager = GetWidgetManager();
  if (manager && !defaultName.empty())
    if (SIInterfaceElement* d = manager->Lookup(defaultName, -1)) d->SetVisible(false);
  ShowValue(current, false);
  current = std::min(current + 1, static_cast<int32_t>(values.size()) - 1);
  ShowValue(current, true);
  Send(kSIEventSwitched);
  return 1;
}

int SISwitcher::Prev() {
  if (values.empty()) return 0;
  ScripInterfaceManager* manager = GetWidgetManager();
  if (manager && !defaultName.empty())
    if (SIInterfaceElement* d = manager->Lookup(defaultName, -1)) d->SetVisible(false);
  ShowValue(current, false);
  current = std::max(current - 1, 0);
  ShowValue(current, true);
  Send(kSIEventSwitched);
  return 1;
}

// Sends no event, unlike Next and Prev. With a default text, -1 shows that text and leaves current
// alone, so if current was 2 a following Next goes on to value 3; without one, -1 is clamped to 0.
void SISwitcher::SetCurrent(int index) {
  if (values.empty()) return;
  ShowValue(current, false);
  SIInterfaceElement* def = nullptr;
  if (ScripInterfaceManager* manager = GetWidgetManager())
    if (!defaultName.empty()) def = manager->Lookup(defaultName, -1);
  if (def) def->SetVisible(false);
  if (def && index == -1) {
    def->SetVisible(true);
    return;
  }
  current = std::clamp(index, 0, static_cast<int>(values.size()) - 1);
  ShowValue(current, true);
}

void SISwitcher::SetRect(float x1, float y1, float x2, float y2) {
  SIInterfaceElement::SetRect(x1, y1, x2, y2);
  // The left edge of a text depends on the widget's width, so the texts are placed again once the
  // base class has stored the new rectangle.
  LayoutValues();
}

void SISwitcher::PlaceText(SIStaticText* text) {
  if (!text) return;
  const float w = text->MeasureTextWidth(text->text) / 1024.0f;
  const float width = rect.x2 - rect.x1;
  // Indent that centres the text across the text area. The measured width is turned into a share
  // of this widget: 256 pixels are 0.25 of the 1024 wide screen, which is 0.5 of a widget 0.5
  // wide, so in an area from 0 to 1 the text starts at 0.5 - 0.25 = 0.25.
  const float d = (textArea[3] - textArea[0]) / 2.0f - (width != 0.0f ? (w / width) / 2.0f : 0.0f);
  text->SetRect(textArea[0] + d, textArea[1], textArea[3], textArea[2] - d);
}

void SISwitcher::LayoutValues() {
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager) return;
  for (const std::string& v : values)
    PlaceText(static_cast<SIStaticText*>(manager->Lookup(v, kSIStaticText)));
  if (!defaultName.empty()) PlaceText(static_cast<SIStaticText*>(manager->Lookup(defaultName, kSIStaticText)));
}

std::string SISwitcher::MakeValueName() const { return FirstFreeStaticName(name, values); }

void SISwitcher::AddValue(const std::u16string& t) {
  if (t.empty() || values.size() >= kSIMaxListEntries) return;
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager) return;
  const std::string valueName = MakeValueName();
  // MakeValueName looks just at this switcher's own list, so the name may still be taken
  // elsewhere. The value is then dropped, because values refer to their widgets by name alone.
  if (manager->Lookup(valueName, -1)) return;  // a widget of that name exists already
  SIStaticText* text = new SIStaticText(valueName, std::string(), -1);
  text->SetParent(this);
  text->SetText(t);
  text->SetRenderQueue(1);
  // The name is pushed after this, so the first text added starts visible and later ones hidden,
  // in line with current starting at 0.
  text->SetVisible(values.empty());
  text->SetFont(ValueFont());
  PlaceText(text);
  values.push_back(valueName);
}

void SISwitcher::OnArrowButtonEvent(SIInterfaceElement* element, int code) {
  if (code != kSIEventClickEnded || !element || !element->parent) return;
  SIInterfaceElement* p = element->parent;
  // The cast below is valid for these two types only. Next and Prev are virtual, so the same
  // callback steps a switcher or moves a bar.
  if (p->type != kSISwitcher && p->type != kSIBar) return;
  auto* s = static_cast<SISwitcher*>(p);
  if (element->name == s->nextButtonName)
    s->Next();
  else if (element->name == s->prevButtonName)
    s->Prev();
}

void SISwitcher::LoadFromXml(const std::string& path, bool) {
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager) return;
  SIXmlTree root = LoadWidgetXml(path);
  if (!root) {
    ENGINE_LOG(3, "switcher [%s]: file [%s] not read", name.c_str(), path.c_str());
    return;
  }
  bool haveBackground = false;
  float bg[4] = {};
  std::string bgTexture;
  // Attributes take effect in file order. Values are placed as they are added, so a text_coordinat
  // that follows addSwitch moves them only if a later position lays them out again.
  for (int i = 0; i < root->GetAttributeCount(); ++i) {
    const XmlAttribute* a = root->GetAttribute(i);
    std::vector<CVar> v;
    a->ParseValueList(v);
    const std::string& key = a->GetName();
    if (key == "texture_backGround" && v.size() == 5) {
      for (int k = 0; k < 4; ++k) bg[k] = v[static_cast<size_t>(k)].floatValue;
      bgTexture = v[4].text;
      haveBackground = true;
    } else if (key == "text_coordinat" && v.size() == 4) {
      // The file gives left, top, right, bottom, while the switcher's array holds bottom at index
      // 2 and right at index 3, hence the crossed indices.
      textArea[0] = v[0].floatValue;
      textArea[1] = v[1].floatValue;
      textArea[3] = v[2].floatValue;
      textArea[2] = v[3].floatValue;
    } else if ((key == "buttonNext" || key == "buttonPrevious") && !v.empty()) {
      const std::string& button = key == "buttonNext" ? nextButtonName : prevButtonName;
      manager->AddButtonFromXml(button, a->GetValue(), name, false);
      if (SIInterfaceElement* b = manager->Lookup(button, kSIButton)) {
        b->SetEventCallback(&SISwitcher::OnArrowButtonEvent);
        b->SetRenderQueue(1);
      }
    } else if (key == "addSwitch") {
      // The list holds pairs of line number and file name, so "3 a.txt 5 a.txt" asks for two
      // values; an odd entry at the end is ignored.
      for (size_t k = 0; k + 1 < v.size() && values.size() < kSIMaxListEntries; k += 2) {
        char16_t buffer[1024] = {};
        GetTextLine(v[k + 1].text.c_str(), v[k].intValue, buffer, sizeof buffer / sizeof buffer[0]);
        if (!buffer[0]) {
          ENGINE_LOG(3, "addSwitch: textFromUniFile(...) file[%s] or line [%d] not found", v[k + 1].text.c_str(),
                     v[k].intValue);
          continue;
        }
        AddValue(buffer);
      }
    } else if (key == "position" && v.size() == 4) {
      SetRect(v[0].floatValue, v[1].floatValue, v[2].floatValue, v[3].floatValue);
    } else if (key == "default" && v.size() == 2) {
      defaultName = name + "_defaultSwitch";
      manager->AddStaticTextFromUniFile(defaultName, v[1].text, v[0].intValue);
      if (auto* d = static_cast<SIStaticText*>(manager->Lookup(defaultName, kSIStaticText))) {
        d->SetParent(this);
        d->SetFont(ValueFont());
        PlaceText(d);
        d->SetRenderQueue(1);
        // Stays hidden until SetCurrent(-1) asks for it.
        d->SetVisible(false);
      }
    }
  }
  if (!haveBackground) return;
  const std::string spriteName = backgroundName + "_strite";
  manager->AddScriptSprite(spriteName, bgTexture, SIInt(bg[0]), SIInt(bg[1]),
                           SIInt(bg[2]), SIInt(bg[3]));
  manager->AddStaticImage(backgroundName, spriteName, name);
  SIInterfaceElement* image = manager->Lookup(backgroundName, kSIStaticImage);
  if (!image) return;
  image->blendType = 1;
  image->SetRect(0.0f, 0.0f, 1.0f, 1.0f);
  // Done after the loop because both buttons must exist by now, whatever their order in the file.
  // The image fills the gap between them, whichever is on the left: arrows ending at 0.1 and
  // starting at 0.9 give an image from 0.1 to 0.9.
  SIInterfaceElement* prev = FindChild(prevButtonName);
  SIInterfaceElement* next = FindChild(nextButtonName);
  if (prev && next) {
    if (prev->rect.x1 < next->rect.x1)
      image->SetRect(prev->rect.x2, 0.0f, next->rect.x1, 1.0f);
    else
      image->SetRect(next->rect.x2, 0.0f, prev->rect.x1, 1.0f);
  }
  image->SetVisible(true);
}

SIBar::SIBar(const std::string& name) : SISwitcher(name), rollButtonName(name + "_rollButton") { type = kSIBar; }

SIInterfaceElement* SIBar::RollButton() const {
  ScripInterfaceManager* manager = GetWidgetManager();
  return manager ? manager->Lookup(rollButtonName, -1) : nullptr;
}

// The bar uses textArea[2] as the right end of its track. The roll button can travel the track
// less its own width: on a track from 0.1 to 0.9 with a button 0.2 wide the span is 0.6, and a
// right edge at 0.6 gives 1 - 0.3 / 0.6 = 0.5.
float SIBar::GetValue() const {
  const SIInterfaceElement* roll = RollButton();
  if (!roll) return 0.0f;
  const float left = textArea[0], right = textArea[2];
  const float span = (right - left) - (roll->rect.x2 - roll->rect.x1);
  if (span <= 0.0f) return 0.0f;
  return 1.0f - (right - roll->rect.x2) / span;
}

// Inverse of GetValue: 0.5 on that track puts the left edge at 0.1 + 0.6 * 0.5 = 0.4. The value is
// not limited here; Next and Prev keep it within 0 to 1 themselves.
void SIBar::SetValue(float v) {
  SIInterfaceElement* roll = RollButton();
  if (!roll) return;
  const float w = roll->rect.x2 - roll->rect.x1;
  const float x1 = textArea[0] + (textArea[2] - textArea[0] - w) * v;
  roll->SetRect(x1, roll->rect.y1, x1 + w, roll->rect.y2);
}

int SIBar::Next() {
  SetValue(std::min(GetValue() + 0.1f, 1.0f));
  Send(kSIEventBarUp);
  return 1;
}

int SIBar::Prev() {
  SetValue(std::max(GetValue() - 0.1f, 0.0f));
  Send(kSIEventBarDown);
  return 1;
}

void SIBar::SetGrabbed(bool g) {
  grabbed = g;
  Send(g ? kSIEventBarGrabbed : kSIEventBarReleased);
  // Dragging is measured from here, so the roll button does not jump when it is grabbed.
  dragAnchorX = GetNormalisedMouseState().posX;
}

void SIBar::Draw(float) {
  const MouseEvent mouse = GetNormalisedMouseState();
  if (mouse.b1Up) {
    if (grabbed) SetGrabbed(false);
    return;
  }
  if (!grabbed) return;
  SIInterfaceElement* roll = RollButton();
  if (!roll) return;
  const float width = absRect.x2 - absRect.x1;
  // Mouse travel is in fractions of the screen, the roll button's rectangle in fractions of the
  // bar: a move of 0.05 over a bar 0.5 wide shifts the button by 0.1.
  float delta = width != 0.0f ? (mouse.posX - dragAnchorX) / width : 0.0f;
  const float left = textArea[0], right = textArea[2];
  const SIRect r = roll->rect;
  // The shift is cut so that the button stops exactly at the end of the track.
  if (left > r.x1 + delta) delta = left - r.x1;
  if (r.x2 + delta > right) delta = right - r.x2;
  // Follows the mouse even when the shift was cut, so the button moves as soon as the mouse turns
  // back.
  dragAnchorX = mouse.posX;
  roll->SetRect(r.x1 + delta, r.y1, r.x2 + delta, r.y2);
  // Sent on each pass while the button is held, even if the mouse did not move.
  Send(kSIEventBarDragged);
  if (!IsMouseOver()) SetGrabbed(false);
}

void SIBar::OnRollButtonEvent(SIInterfaceElement* element, int code) {
  // SIButton sends this code after its click time has run out, following kSIEventClickEnded.
  if (code != kSIEventClicked || !element || !element->parent || element->parent->type != kSIBar) return;
  auto* bar = static_cast<SIBar*>(element->parent);
  if (element->name == bar->rollButtonName) bar->SetGrabbed(true);
}

void SIBar::LoadFromXml(const std::string& path, bool) {
  // The base class must load first: it creates the arrow buttons whose inner edges become the ends
  // of the track.
  SISwitcher::LoadFromXml(path, false);
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager) return;
  SIXmlTree root = LoadWidgetXml(path);
  if (!root) return;
  if (const XmlAttribute* a = root->FindAttribute("roll_button")) {
    manager->AddButtonFromXml(rollButtonName, a->GetValue(), name, false);
    if (SIInterfaceElement* roll = manager->Lookup(rollButtonName, kSIButton)) {
      roll->SetEventCallback(&SIBar::OnRollButtonEvent);
      roll->SetVisible(true);
    }
    SIInterfaceElement* prev = FindChild(prevButtonName);
    SIInterfaceElement* next = FindChild(nextButtonName);
    if (prev && next) {
      textArea[0] = prev->rect.x2;
      textArea[1] = 0.0f;
      textArea[2] = next->rect.x1;
      textArea[3] = 1.0f;
      if (path.find("bar_mouse_speed") != std::string::npos || path.find("bar_sound_music") != std::string::npos ||
          path.find("bar_sound_effects") != std::string::npos) {
        // For these files the track reaches 0.01 of the bar's width under each arrow.
        textArea[0] -= 0.01f;
        textArea[2] += 0.01f;
      }
    }
  }
  const std::vector<CVar> ti = SIValues(root.get(), "text_index");
  if (!ti.empty()) textIndex = ti[0].intValue;
}
