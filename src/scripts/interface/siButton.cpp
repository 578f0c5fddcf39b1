/*
 * Draws a button by choosing a frame of its image set and turns mouse input into sounds, events
 * and an optional script. Draw is the state machine: a press only sets clicked, later passes count
 * down the click time, and when it runs out the script, the events and the click sound follow. The
 * check box builds on this with a second image set for its mark and narrows the active area to
 * that box. LoadFromXml creates the sprites and image sets under names derived from the button's
 * own, which later lookups rely on.
 */
#include "scripts/interface/siButton.h"

#include "base/log/LogMgr.h"
#include "scripts/interface/SIManager.h"
#include "scripts/interface/SIStaticImage.h"
#include "scripts/interface/SIStaticText.h"
#include "scripts/interface/SIXml.h"
#include "scripts/scripts.h"
#include "base/files/FileSystem.h"
#include "core/Input.h"
#include "sound/SoundSources.h"

namespace {

// The order fixes the frame numbers used in Draw: 0 idle, 1 hovered, 2 disabled, 3 checked, 4
// clicked.
const char* const kSpriteSuffixes[5] = {"unactiveSprite", "activeSprite", "disabledSprite", "buttonCheckSprite",
                                        "buttonClickedSprite"};

// Leaves out untouched unless there are exactly four values, so callers that ignore the result
// keep their zeros.
bool Rect4(const XmlNode* root, const char* name, float out[4]) {
  const std::vector<CVar> v = SIValues(root, name);
  if (v.size() != 4) return false;
  for (int i = 0; i < 4; ++i) out[i] = v[static_cast<size_t>(i)].floatValue;
  return true;
}

}  // namespace

SIButton::SIButton(const std::string& name) : SIInterfaceElement(kSIButton, name, nullptr) {}

SIButton::~SIButton() {
  if (ScripInterfaceManager* manager = GetWidgetManager()) {
    // Without a name the derived names would be the bare suffixes, which do not belong to this
    // button.
    if (!name.empty()) {
      for (const char* suffix : kSpriteSuffixes) manager->DeleteSprite(name + suffix);
      manager->DeleteElementNow(name + "imageSet");
    }
  }
}

SIImageSet* SIButton::ImageSet() const {
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager || name.empty()) return nullptr;
  return static_cast<SIImageSet*>(manager->Lookup(name + "imageSet", kSIImageSet));
}

void SIButton::PlaySound(const std::string& file) {
  if (file.empty()) return;
  SoundSource* source = GetInterfaceSoundSource(file, false, false, false);
  if (!source) return;
  if (ScripInterfaceManager* manager = GetWidgetManager()) manager->AddInterfaceSound(source);
  PlaySoundAtListener(source, 0.0f, 1000.0f, 1.0f);
}

// Runs before the click events are sent, so callbacks find the button ready for another click.
// Setting shownTime to 0 makes inputDelay count afresh.
void SIButton::ResetClick() {
  clickTimer = clickTime;
  clicked = false;
  shownTime = 0.0f;
  if (script.empty()) return;
  // The first quoted part of the script is taken as the file it needs: run("a.scr") gives a.scr.
  // Without two quotes, or if that file does not exist, the script is not run.
  const size_t q1 = script.find('"');
  const size_t q2 = q1 == std::string::npos ? std::string::npos : script.find('"', q1 + 1);
  if (q2 == std::string::npos) return;
  const std::string file = script.substr(q1 + 1, q2 - q1 - 1);
  if (!FileExists(file.c_str())) {
    ENGINE_LOG(1, "not found file %s", file.c_str());
    return;
  }
  RunScriptChunk(script, 0, -1);
}

void SIButton::Draw(float dt) {
  SIImageSet* set = ImageSet();
  if (!visible) {
    // The image set is a widget of its own, so it has to be hidden along with the button.
    if (set) set->SetVisible(false);
    return;
  }
  if (!enabled) {
    if (set) set->SetCurrent(2);
    return;
  }
  shownTime += dt;
  if (clicked) {
    if (set) {
      set->SetCurrent(4);
      set->SetVisible(true);
    }
    // The button ignores the mouse during this time. A click time of 0.5 with passes of 0.25 ends
    // on the second pass; a time of 0 ends on the first pass after the press.
    clickTimer -= dt;
    if (clickTimer <= 0.0f) {
      ResetClick();
      Send(kSIEventClickEnded);
      PlaySound(soundClick);
      Send(kSIEventClicked);
    }
    return;
  }
  const MouseEvent mouse = GetNormalisedMouseState();
  // The delay keeps a button that has just appeared, or was just clicked, from reacting to a mouse
  // already resting on it.
  const bool hovered = shownTime >= inputDelay && IsMouseOver() && acceptsInput;
  if (!hovered) {
    if (hovering) {
      PlaySound(soundDeactivate);
      hovering = false;
      Send(kSIEventLeave);
    }
    if (set) set->SetCurrent(0);
  } else {
    if (!hovering) {
      PlaySound(soundActivate);
      hovering = true;
      Send(kSIEventEnter);
    }
    if (set) set->SetCurrent(1);
    if (eventCallback && mouse.b1DoubleClick) Send(kSIEventDoubleClick);
    if (mouse.b1Down) {
      clicked = true;
      return;
    }
  }
  if (set) set->SetVisible(true);
  // 0x01 is the DirectInput scan code of Escape, and the high bit means the key is down. It starts
  // the same click as the mouse, without hovering.
  if (escapeKey && (KeyboardState[0x01] & 0x80)) {
    clicked = true;
  } else if (checked && set) {
    // Set last, so a checked button shows this frame in place of the idle or hovered one.
    set->SetCurrent(3);
  }
}

void SIButton::LoadFromXml(const std::string& path, bool suffixChildNames) {
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager) return;
  SIXmlTree root = LoadWidgetXml(path);
  if (!root) {
    ENGINE_LOG(3, "button [%s]: file [%s] not read", name.c_str(), path.c_str());
    return;
  }
  float rects[5][4] = {};  // idle, hovered, disabled, checked, clicked
  Rect4(root.get(), "active_sprite_texture_coord", rects[1]);
  Rect4(root.get(), "unactive_sprite_texture_coord", rects[0]);
  Rect4(root.get(), "disabled_sprite_texture_coord", rects[2]);
  Rect4(root.get(), "check_sprite_texture_coord", rects[3]);
  Rect4(root.get(), "clicked_sprite_texture_coord", rects[4]);
  // Size of the hovered sprite in texels, used when a position has just two numbers. Coordinates
  // 10 20 110 60 give 100 x 40, so position 512 384 spans x from 0.5 to 612 / 1024.
  const float hoverW = static_cast<float>(SIInt(rects[1][2]) - SIInt(rects[1][0]));
  const float hoverH = static_cast<float>(SIInt(rects[1][3]) - SIInt(rects[1][1]));
  std::string texture;
  if (const XmlAttribute* a = root->FindAttribute("texture_name")) texture = a->GetValue();
  const std::vector<CVar> pos = SIValues(root.get(), "position");
  if (pos.size() == 4) {
    rect = {VirtualX(pos[0].floatValue), pos[1].floatValue / 768.0f, VirtualX(pos[2].floatValue),
            pos[3].floatValue / 768.0f};
  } else if (pos.size() == 2) {
    rect = {VirtualX(pos[0].floatValue), pos[1].floatValue / 768.0f, VirtualX(pos[0].floatValue + hoverW),
            (pos[1].floatValue + hoverH) / 768.0f};
  }
  // Read after position and therefore wins if both are given; its values are passed on without
  // scaling to the virtual screen.
  const std::vector<CVar> abs = SIValues(root.get(), "absolute_position");
  if (abs.size() == 4) {
    SetRect(abs[0].floatValue, abs[1].floatValue, abs[2].floatValue, abs[3].floatValue);
  } else if (abs.size() == 2) {
    // Pixels plus the hovered sprite's size in pixels.
    SetRect(abs[0].floatValue, abs[1].floatValue, abs[0].floatValue + hoverW, abs[1].floatValue + hoverH);
  }
  if (root->FindAttribute("escape_key")) escapeKey = true;
  const std::vector<CVar> ti = SIValues(root.get(), "text_index");
  if (!ti.empty()) textIndex = ti[0].intValue;
  if (const XmlAttribute* a = root->FindAttribute("script")) script = a->GetValue();
  if (const XmlAttribute* a = root->FindAttribute("sound_activate")) soundActivate = a->GetValue();
  if (const XmlAttribute* a = root->FindAttribute("sound_deactivate")) soundDeactivate = a->GetValue();
  if (const XmlAttribute* a = root->FindAttribute("sound_click")) soundClick = a->GetValue();

  for (int i = 0; i < 5; ++i) {
    const float* r = rects[i];
    manager->AddScriptSprite(name + kSpriteSuffixes[i], texture, SIInt(r[0]), SIInt(r[1]),
                             SIInt(r[2]), SIInt(r[3]));
  }
  manager->AddImageSet(name + "imageSet", name);
  if (SIImageSet* set = ImageSet()) {
    // Sprites are added in suffix order, because SetCurrent picks them by index.
    for (const char* suffix : kSpriteSuffixes) set->AddSprite(manager->FindSprite(name + suffix));
    set->blendType = 1;
    set->SetRect(0.0f, 0.0f, 1.0f, 1.0f);
    set->SetVisible(false);
    set->SetRenderQueue(0);
  }
  if (const XmlNode* children = root->FindChild("ChildElements")) {
    for (int i = 0; i < children->GetAttributeCount(); ++i) {
      const XmlAttribute* a = children->GetAttribute(i);
      std::vector<CVar> v;
      a->ParseValueList(v);
      if (v.size() != 2) continue;
      std::string childName = a->GetName();
      // Keeps buttons loaded from one file from sharing a text: child "title" of button "ok"
      // becomes "title_ok".
      if (suffixChildNames) childName += "_" + name;
      SIInterfaceElement* child = manager->FindOrCreateStaticText(childName, v[0].text, v[1].text);
      if (child && child != this) child->SetParent(this);
    }
  }
}

SICheck::SICheck(const std::string& name)
    : SIButton(name), checkImageSetName(name + "_check_image_set"), captionName(name + "_text") {
  // With no delay and no click time, the check box reacts at once and finishes a click on the next
  // pass.
  type = kSICheck;
  inputDelay = 0.0f;
  SetClickTime(0.0f);
}

SICheck::SICheck() {
  type = kSICheck;
  inputDelay = 0.0f;
  SetClickTime(0.0f);
}

void SICheck::SetChecked(bool on) {
  // Stored even when the image set does not exist yet; LoadFromXml then picks the frame from it.
  checkedState = on;
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager) return;
  if (auto* set = static_cast<SIImageSet*>(manager->Lookup(checkImageSetName, kSIImageSet)))
    set->SetCurrent(on ? 1 : 0);
}

void SICheck::Toggle() {
  SetChecked(!IsChecked());
  Send(kSIEventChecked);
}

void SICheck::Draw(float dt) {
  if (!visible || (parent && !parent->visible)) return;
  const SIRect saved = absRect;
  // The absolute rectangle is narrowed while the button code runs, so only the box reacts and not
  // the caption. The third and fourth insets are shares of what remains: from 0.2 to 0.6 with 0.25
  // the right edge is 0.2 + 0.4 * 0.25 = 0.3.
  const float l = absRect.x1 + (absRect.x2 - absRect.x1) * hoverInsets[0];
  const float t = absRect.y1 + (absRect.y2 - absRect.y1) * hoverInsets[1];
  const float r = l + (absRect.x2 - l) * hoverInsets[2];
  const float b = t + (absRect.y2 - t) * hoverInsets[3];
  absRect = {l, t, r, b};
  SIButton::Draw(dt);
  absRect = saved;
  // Must follow SIButton::Draw, which brings hovering up to date.
  if (GetNormalisedMouseState().b1Click && hovering) Toggle();
}

void SICheck::LoadFromXml(const std::string& path, bool suffixChildNames) {
  SIButton::LoadFromXml(path, suffixChildNames);
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager) return;
  SIXmlTree root = LoadWidgetXml(path);
  if (!root) return;
  float check[4] = {}, uncheck[4] = {};
  Rect4(root.get(), "check_sprite_coord", check);
  Rect4(root.get(), "uncheck_sprite_coord", uncheck);
  std::string texture;
  if (const XmlAttribute* a = root->FindAttribute("texture_check")) texture = a->GetValue();
  const std::vector<CVar> text = SIValues(root.get(), "text");
  if (text.size() == 2 && manager->AddStaticTextFromUniFile(captionName, text[1].text, text[0].intValue)) {
    if (SIInterfaceElement* caption = manager->FindElement(captionName)) caption->SetParent(this);
  }
  manager->AddScriptSprite(name + "checkSprite", texture, SIInt(check[0]), SIInt(check[1]),
                           SIInt(check[2]), SIInt(check[3]));
  manager->AddScriptSprite(name + "uncheckSprite", texture, SIInt(uncheck[0]),
                           SIInt(uncheck[1]), SIInt(uncheck[2]), SIInt(uncheck[3]));
  float ratio = 25.0f;
  if (SISprite* s = manager->FindSprite(name + "checkSprite")) {
    const float rw = rect.x2 - rect.x1, rh = rect.y2 - rect.y1;
    if (s->Height() != 0 && rw != 0.0f && rh != 0.0f)
      ratio = (static_cast<float>(s->Width()) / s->Height()) / (rw / rh);
  }
  manager->AddImageSet(checkImageSetName, name);
  if (auto* set = static_cast<SIImageSet*>(manager->Lookup(checkImageSetName, kSIImageSet))) {
    // The unchecked sprite goes first, so that frame 0 means off and 1 means on, as SetChecked
    // expects.
    set->AddSprite(manager->FindSprite(name + "uncheckSprite"));
    set->AddSprite(manager->FindSprite(name + "checkSprite"));
    set->blendType = 1;
    set->SetRect(0.0f, 0.0f, ratio, 1.0f);
    set->SetRenderQueue(1);
    set->SetCurrent(checkedState ? 1 : 0);
  }
  hoverInsets[0] = 0.0f;
  hoverInsets[1] = 0.0f;
  // Same width as the image set above, so the active area matches the visible box.
  hoverInsets[2] = ratio;
  hoverInsets[3] = 1.0f;
  if (SIInterfaceElement* caption = manager->FindElement(captionName)) {
    // The caption begins 0.08 to the right of the box, at 0.33 for a ratio of 0.25.
    caption->SetRect(ratio + 0.08f, 0.13f, 1.0f, 1.0f);
    caption->blendType = 1;
    caption->SetVisible(true);
    caption->SetRenderQueue(2);
  }
}
