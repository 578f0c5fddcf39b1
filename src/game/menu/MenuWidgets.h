// Small widget helpers of the front-end menu: look-ups by name that stay
// quiet when the element is missing (the menu hides and shows many optional
// elements on every page change), run under the widget manager's lock.
#pragma once

#include <mutex>
#include <string>

#include "scripts/interface/SIInterfaceElement.h"
#include "scripts/interface/SIManager.h"
#include "scripts/interface/SIStaticText.h"

namespace menuwidgets {

// The element of that name, null without a widget manager or element.
inline SIInterfaceElement* Find(const std::string& name) {
  ScripInterfaceManager* m = GetWidgetManager();
  if (!m || name.empty()) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(m->RegistryLock());
  return m->Lookup(name, -1);
}

// The element when it has that type code, else null.
inline SIInterfaceElement* FindOfType(const std::string& name, int type) {
  SIInterfaceElement* e = Find(name);
  return e && e->type == type ? e : nullptr;
}

// A static text or a text edit (both are static texts underneath).
inline SIStaticText* FindText(const std::string& name) {
  SIInterfaceElement* e = Find(name);
  if (!e || (e->type != kSIStaticText && e->type != kSITextEdit)) return nullptr;
  return static_cast<SIStaticText*>(e);
}

inline void SetVisible(const std::string& name, bool on) {
  ScripInterfaceManager* m = GetWidgetManager();
  if (!m || name.empty()) return;
  std::lock_guard<std::recursive_mutex> lock(m->RegistryLock());
  if (SIInterfaceElement* e = m->Lookup(name, -1)) e->SetVisible(on);
}

inline void SetQueue(const std::string& name, int queue) {
  if (SIInterfaceElement* e = Find(name)) e->SetRenderQueue(queue);
}

inline void SetColor(const std::string& name, const SIColor& colour) {
  if (SIInterfaceElement* e = Find(name)) e->SetColor(colour);
}

inline void SetInputActive(const std::string& name, bool on) {
  if (SIInterfaceElement* e = Find(name)) e->SetAcceptsInput(on);
}

inline bool IsVisible(const std::string& name) {
  SIInterfaceElement* e = Find(name);
  return e && e->visible;
}

}  // namespace menuwidgets
