/*
 * Builds a panel of interface elements from an XML file and shows, hides and deletes them as a
 * group; a second element draws a zoom picture in a rectangle. The panel's elements are made and
 * deleted through the manager, and the panel holds just their names, which it looks up again on
 * each use, so it keeps no pointer that could dangle. Its Draw paints nothing itself: it raises
 * FireKeyBlocked and moves the panel's cursor to the mouse. Vertical layout values are divided by
 * 768 to give fractions of the screen.
 */
#include "scripts/interface/SIElementPanel.h"

#include <cstdlib>

#include "base/log/LogMgr.h"
#include "scripts/interface/SIManager.h"
#include "scripts/interface/SIStaticText.h"
#include "scripts/interface/SIXml.h"
#include "core/Config.h"
#include "base/files/ConfigFile.h"
#include "base/winapi/win32_types.h"
#include "device/Font.h"
#include "scene/ZoomCapture.h"

bool FireKeyBlocked = false;


SIElementPanel::SIElementPanel(const std::string& name, const std::string& path)
    : SIInterfaceElement(kSIElementPanel, name, nullptr), panelName(name), xmlPath(path) {
  // The other queues are offsets from this one: images get 10, buttons and texts 11, cameras 12
  // and the mouse button 13.
  renderQueue = 10;
  const int Q = renderQueue;
  ScripInterfaceManager* manager = GetWidgetManager();
  SIXmlTree root = LoadWidgetXml(path);
  if (!manager || !root) {
    if (!root) ENGINE_LOG(3, "panel [%s]: file [%s] not read", name.c_str(), path.c_str());
    SIElementPanel::SetVisible(true);
    return;
  }
  int fontSlot = -1;
  const std::vector<CVar> f = SIValues(root.get(), "font");
  // A font is requested only for four values with a name and a size from 1 to 256; otherwise the
  // slot stays -1 and the texts keep the font they have.
  if (f.size() == 4 && !f[0].text.empty() && f[1].intValue != -1 && f[1].intValue > 0 && f[1].intValue <= 256)
    fontSlot = GetFont(f[0].text.c_str(), f[1].intValue, f[2].boolValue, f[3].boolValue, true);
  const std::string P = name;
  if (const XmlNode* buttons = root->FindChild("Buttons")) {
    // Buttons, images and cameras share one limit, since their names go into the same list; texts
    // are counted on their own.
    for (int i = 0; i < buttons->GetAttributeCount() && elementNames.size() < kSIMaxListEntries; ++i) {
      const XmlAttribute* a = buttons->GetAttribute(i);
      // The panel's name as suffix keeps equal entries of two panels apart: "ok" in panel "menu"
      // becomes "ok_menu".
      const std::string n = a->GetName() + "_" + P;
      manager->AddButtonFromXml(n, a->GetValue(), std::string(), true);
      if (SIInterfaceElement* e = manager->Lookup(n, kSIButton)) e->SetRenderQueue(Q + 1);
      // The name is recorded even if the lookup found nothing; SetVisible skips such names.
      elementNames.push_back(n);
    }
  }
  if (const XmlNode* texts = root->FindChild("StaticTexts")) {
    for (int i = 0; i < texts->GetAttributeCount() && textNames.size() < kSIMaxListEntries; ++i) {
      const XmlAttribute* a = texts->GetAttribute(i);
      const std::string n = a->GetName() + "_" + P;
      const std::string& value = a->GetValue();
      SIStaticText* text = nullptr;
      // A value without ".xml" is itself a list of ten fields: the text file, a number passed
      // along with it, x, y, row width, row height and four colour components.
      if (value.find(".xml") == std::string::npos) {
        std::vector<std::string> fields;
        SplitList("fields", value, fields);
        if (fields.size() != 10) continue;
        int v[10] = {};
        for (int k = 1; k < 10; ++k) v[k] = SIInt(std::strtof(fields[static_cast<size_t>(k)].c_str(), nullptr));
        if (!manager->AddStaticTextFromUniFile(n, fields[0], v[1])) continue;
        text = static_cast<SIStaticText*>(manager->Lookup(n, kSIStaticText));
        if (!text) continue;
        text->rowWidth = VirtualX(static_cast<float>(v[4]));
        text->rowHeight = static_cast<float>(v[5]) / 768.0f;
        text->SetRect(VirtualX(static_cast<float>(v[2])), static_cast<float>(v[3]) / 768.0f, 0.0f, 0.0f);
        text->SetColor({static_cast<float>(v[6]), static_cast<float>(v[7]), static_cast<float>(v[8]),
                        static_cast<float>(v[9])});
      } else {
        text = manager->AddStaticText(n, value);
        if (!text) continue;
      }
      text->SetRenderQueue(Q + 1);
      if (fontSlot != -1) text->SetFont(fontSlot);
      textNames.push_back(n);
    }
  }
  if (const XmlNode* images = root->FindChild("StaticImages")) {
    for (int i = 0; i < images->GetAttributeCount() && elementNames.size() < kSIMaxListEntries; ++i) {
      const XmlAttribute* a = images->GetAttribute(i);
      const std::string n = a->GetName() + "_" + P;
      manager->AddStaticImageFromXml(n, a->GetValue(), std::string());
      if (SIInterfaceElement* e = manager->Lookup(n, -1)) e->SetRenderQueue(Q);
      elementNames.push_back(n);
    }
  }
  if (const XmlNode* cameras = root->FindChild("Cameras")) {
    for (int i = 0; i < cameras->GetAttributeCount() && elementNames.size() < kSIMaxListEntries; ++i) {
      const XmlAttribute* a = cameras->GetAttribute(i);
      const std::string n = a->GetName() + "_" + P;
      manager->AddCameraRender(n, a->GetValue(), std::string());
      if (SIInterfaceElement* e = manager->Lookup(n, kSICameraRender)) e->SetRenderQueue(Q + 2);
      elementNames.push_back(n);
    }
  }
  if (const XmlAttribute* mouse = root->FindAttribute("Mouse")) {
    // Kept out of elementNames because Draw has to find this one element to move it.
    mouseName = P + "Mouse";
    manager->AddButtonFromXml(mouseName, mouse->GetValue(), std::string(), false);
    if (SIInterfaceElement* e = manager->Lookup(mouseName, kSIButton)) e->SetRenderQueue(Q + 3);
  }
  SIElementPanel::SetVisible(true);
}

SIElementPanel::~SIElementPanel() {
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager) return;
  for (const std::string& n : elementNames) manager->DeleteElementNow(n);
  for (const std::string& n : textNames) manager->DeleteElementNow(n);
  if (!mouseName.empty()) manager->DeleteElementNow(mouseName);
}

// With no manager only the panel's own flag changes.
void SIElementPanel::SetVisible(bool on) {
  SIInterfaceElement::SetVisible(on);
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager) return;
  for (const std::string& n : elementNames)
    if (SIInterfaceElement* e = manager->Lookup(n, -1)) e->SetVisible(on);
  for (const std::string& n : textNames)
    if (SIInterfaceElement* e = manager->Lookup(n, -1)) e->SetVisible(on);
  if (!mouseName.empty())
    if (SIInterfaceElement* e = manager->Lookup(mouseName, -1)) e->SetVisible(on);
}

void SIElementPanel::Draw(float) {
  if (!visible) return;
  FireKeyBlocked = true;
  if (mouseName.empty()) return;
  ScripInterfaceManager* manager = GetWidgetManager();
  SIInterfaceElement* cursor = manager ? manager->Lookup(mouseName, -1) : nullptr;
  if (!cursor) return;
  const MouseEvent m = GetNormalisedMouseState();
  cursor->SetVisible(true);
  // The size is taken from the current rectangle, so only the place changes: a cursor spanning
  // 0.10 to 0.15 with the mouse at 0.50 moves to 0.50 to 0.55.
  const float w = cursor->rect.x2 - cursor->rect.x1, h = cursor->rect.y2 - cursor->rect.y1;
  cursor->SetRect(m.posX, m.posY, m.posX + w, m.posY + h);
}

SICameraRender::SICameraRender(const std::string& name, const std::string& path)
    : SIInterfaceElement(kSICameraRender, name, nullptr), xmlPath(path), cameraName(name) {
  SIXmlTree root = LoadWidgetXml(path);
  if (!root) return;
  const std::vector<CVar> pos = SIValues(root.get(), "position");
  if (pos.size() == 2) {
    rect.x1 = VirtualX(pos[0].floatValue);
    rect.y1 = pos[1].floatValue / 768.0f;
  }
  const std::vector<CVar> size = SIValues(root.get(), "size");
  if (size.size() == 2) {
    // The size is added to the corner set above, so the position must be handled first: y 384 and
    // height 192 give 0.5 and 0.75.
    rect.x2 = rect.x1 + VirtualX(size[0].floatValue);
    rect.y2 = rect.y1 + size[1].floatValue / 768.0f;
  }
}

void SICameraRender::Draw(float) {
  if (!visible) return;
  // Fractions become whole pixels here, cut towards zero: 0.5 of a screen 1080 high is 540.
  const RECT r{static_cast<LONG>(rect.x1 * ScreenWidth), static_cast<LONG>(rect.y1 * ScreenHeight),
               static_cast<LONG>(rect.x2 * ScreenWidth), static_cast<LONG>(rect.y2 * ScreenHeight)};
  DrawZoomCapture(r);
}
