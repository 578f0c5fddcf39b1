/*
 * Builds a level's widgets from an XML file and ties some of them to game variables.
 * LoadLevelInterface first releases the earlier set, then turns each child of the root into a
 * widget or a link. The names of created widgets go into the shared state, from which
 * ReleaseLevelInterface deletes them. Button and bar of a link meet only through the variable:
 * OnLinkedButton writes it on a click, and FollowVariables, run as a step hook, copies it to the
 * bar.
 */
#include "game/LevelInterface.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "base/log/LogMgr.h"
#include "scripts/interface/SIManager.h"
#include "scripts/interface/SISwitcher.h"
#include "scripts/interface/SIXml.h"
#include "scripts/ScriptInterface.h"
#include "base/files/ConfigFile.h"
#include "base/files/FileSystem.h"
#include "world/LevelTrigger.h"

namespace {

// A bar that shows a game variable as value / maximum, and a button that
// steps the variable (wrapping past the maximum to 0).
struct VariableLink {
  int32_t index = -1;
  int32_t maximum = 10;
  int32_t step = 1;
  std::string bar;
  std::string button;
};

// An index outside the table reads as -1.
int32_t ReadFlag(int32_t index) {
  return index >= 0 && index < kGlobalFlagCount ? GlobalFlags[index].load() : -1;
}

struct LevelInterfaceState {
  std::vector<std::string> names;
  std::vector<VariableLink> links;
};

LevelInterfaceState* g_state = nullptr;

void OnLinkedButton(SIInterfaceElement* element, int code) {
  if (code != kSIEventClicked || !element || !g_state) return;
  for (const VariableLink& link : g_state->links) {
    if (link.button != element->name || link.index < 0 || link.index >= kGlobalFlagCount) continue;
    // With maximum 10, a step of 3 from 9 gives 12 and so 0, not 2: the excess is dropped. A
    // negative step that passes below 0 also ends at 0.
    const int32_t next = ReadFlag(link.index) + link.step;
    GlobalFlags[link.index] = next > link.maximum || next < 0 ? 0 : next;
  }
}

// Once per game step, under the registry lock: the bars follow their
// variables, and a linked button without a handler gets the link's again
// (widgets read back from a saved game carry no handlers).
void FollowVariables() {
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager || !g_state) return;
  for (const VariableLink& link : g_state->links) {
    // Widgets are looked up by name on every step, so no pointer is kept to one that has been
    // deleted or rebuilt. A handler already set on the button stays.
    if (!link.button.empty())
      if (SIInterfaceElement* button = manager->Lookup(link.button, -1))
        if (!button->eventCallback) button->SetEventCallback(&OnLinkedButton);
    if (link.bar.empty() || link.maximum <= 0) continue;
    auto* bar = static_cast<SIBar*>(manager->Lookup(link.bar, kSIBar));
    if (!bar) continue;
    // The cast forces a float division: 3 of 10 gives 0.3. Values below 0 or above the maximum
    // rest at the ends of the bar.
    const float share = std::clamp(static_cast<float>(ReadFlag(link.index)) / link.maximum, 0.0f, 1.0f);
    // A bar being dragged is left alone, or this step would pull it back to the variable's value.
    if (!bar->grabbed) bar->SetValue(share);
  }
}

LevelInterfaceState& State() {
  if (!g_state) g_state = new LevelInterfaceState();  // lives for the program
  return *g_state;
}

}  // namespace

void ReleaseLevelInterface() {
  if (!g_state) return;
  ScripInterfaceManager* manager = GetWidgetManager();
  if (manager) {
    // FollowVariables walks the links under this same lock, so they cannot be cleared in the
    // middle of its loop.
    std::lock_guard<std::recursive_mutex> lock(manager->RegistryLock());
    for (const std::string& name : g_state->names) manager->DeleteElementNow(name);
    g_state->names.clear();
    g_state->links.clear();
  }
}

void LoadLevelInterface(const std::string& path) {
  // Runs before the file is checked, so a level without a description still drops the widgets of
  // the level before.
  ReleaseLevelInterface();
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager || !FileExists(path.c_str())) return;
  SIXmlTree root = LoadWidgetXml(path);
  if (!root) {
    ENGINE_LOG(3, "level interface [%s] not read", path.c_str());
    return;
  }
  LevelInterfaceState& state = State();
  std::lock_guard<std::recursive_mutex> lock(manager->RegistryLock());
  manager->AddStepHook(&FollowVariables);
  // The limit counts recorded widgets, not children. Once it is reached the loop ends, and later
  // Variable entries are not read either.
  for (int i = 0; i < root->GetChildCount() && state.names.size() < kSIMaxListEntries; ++i) {
    const XmlNode* node = root->GetChild(i);
    const std::string kind = node->GetName();
    const std::string name = node->AttributeValue("name");
    const std::string file = node->AttributeValue("file");
    int made = 0;
    if (kind == "Panel") {
      made = addElementPanel(name, file, "");
    } else if (kind == "Button") {
      made = addButtonFromXml(name, file, "", false);
    } else if (kind == "CheckBox") {
      made = addInterfaceElement(name, kSICheck, file);
    } else if (kind == "Bar") {
      made = addInterfaceElement(name, kSIBar, file);
    } else if (kind == "Switcher") {
      made = addSwitcher(name, file);
    } else if (kind == "TextEdit") {
      made = addTextEdit(name, file);
    } else if (kind == "ListBox") {
      made = addListBox(name, "");
      if (made == 1) {
        const std::vector<CVar> pos = SIValues(node, "position");
        // A position needs exactly four values; with another count the list box keeps the one it
        // was created with.
        if (pos.size() == 4) siElementSetPosition(name, pos[0].floatValue, pos[1].floatValue, pos[2].floatValue,
                                                  pos[3].floatValue);
        const std::vector<CVar> rowHeight = SIValues(node, "row_height");
        if (!rowHeight.empty()) listBoxSetRowHeight(name, rowHeight[0].floatValue);
        std::vector<std::string> rows;
        SplitList("rows", node->AttributeValue("rows"), rows);
        for (const std::string& row : rows) listBoxAddItem(name, row);
      }
    } else if (kind == "Variable") {
      VariableLink link;
      const std::vector<CVar> index = SIValues(node, "index");
      const std::vector<CVar> maximum = SIValues(node, "max");
      const std::vector<CVar> step = SIValues(node, "step");
      if (!index.empty()) link.index = index[0].intValue;
      if (!maximum.empty()) link.maximum = maximum[0].intValue;
      if (!step.empty()) link.step = step[0].intValue;
      link.bar = node->AttributeValue("bar");
      link.button = node->AttributeValue("button");
      // A missing index is still -1 here and is rejected. Links that pass have a positive maximum,
      // which FollowVariables divides by.
      if (link.index < 0 || link.index >= kGlobalFlagCount || link.maximum <= 0) {
        ENGINE_LOG(3, "level interface [%s]: variable %d out of range", path.c_str(), link.index);
        continue;
      }
      // A button listed after its variable still gets the handler, because FollowVariables
      // attaches it on a later step.
      if (!link.button.empty()) siElementSetEventHandler(link.button, &OnLinkedButton);
      state.links.push_back(link);
      continue;
    } else {
      ENGINE_LOG(3, "level interface [%s]: unknown kind [%s]", path.c_str(), kind.c_str());
      continue;
    }
    // Only a result of 1 is recorded, so a release leaves alone a widget that this load did not
    // create.
    if (made == 1) state.names.push_back(name);
  }
}
