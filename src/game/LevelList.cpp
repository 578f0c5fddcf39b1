/*
 * Turns the level list file into LevelEntry records. LoadLevelList parses the tree into entries
 * that hold only entry numbers, frees the tree, then fetches the caption texts and derives the
 * element names from each entry's position.
 */
#include "game/LevelList.h"

#include <climits>
#include <cstdio>
#include <memory>

#include "core/XmlTree.h"
#include "game/TextTables.h"

int32_t LeadingDecimal(const std::string& text) {
  // 64 bits leave room for one more digit after the largest int32 value, so the limit check sees
  // the excess before anything overflows.
  int64_t value = 0;
  for (char c : text) {
    // "12abc" gives 12, while "-5" gives 0 because the sign already ends the number.
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

std::vector<LevelEntry> ParseLevelList(const XmlNode* root) {
  std::vector<LevelEntry> levels;
  if (!root) return levels;
  for (int i = 0; i < root->GetChildCount(); ++i) {
    const XmlNode* child = root->GetChild(i);
    LevelEntry entry;
    if (const XmlAttribute* a = child->FindAttribute("level")) entry.levelPath = a->GetValue();
    if (const XmlAttribute* a = child->FindAttribute("upText")) entry.upTextEntry = LeadingDecimal(a->GetValue());
    if (const XmlAttribute* a = child->FindAttribute("downText")) entry.downTextEntry = LeadingDecimal(a->GetValue());
    if (const XmlAttribute* a = child->FindAttribute("icon")) entry.icon = a->GetValue();
    if (const XmlAttribute* a = child->FindAttribute("iconUnactive")) entry.iconInactive = a->GetValue();
    // A child without attributes is added too, so positions in the list match those in the file.
    levels.push_back(entry);
  }
  return levels;
}

void NameLevelElements(LevelEntry& entry, int index) {
  char name[64];
  const auto make = [&](const char* role) {
    std::snprintf(name, sizeof name, "level_%i_%s", index, role);
    return std::string(name);
  };
  entry.iconElement = make("icon");
  entry.ratingElement = make("rating");
  entry.timeElement = make("time");
  entry.actionElement = make("action");
  entry.textBackElement = make("text_back");
  entry.goldCupElement = make("gold_cup");
}

std::vector<LevelEntry> LoadLevelList(const char* path) {
  std::unique_ptr<XmlNode> root(LoadXmlTree(path));
  std::vector<LevelEntry> levels = ParseLevelList(root.get());
  if (root) root->Destroy();
  for (size_t i = 0; i < levels.size(); ++i) {
    LevelEntry& entry = levels[i];
    // Entry 0 is a valid text; only -1, a missing attribute, leaves the caption empty.
    if (entry.upTextEntry >= 0) entry.upText = GetTextLineString("txt/dialogs.txt", entry.upTextEntry);
    if (entry.downTextEntry >= 0) entry.downText = GetTextLineString("txt/dialogs.txt", entry.downTextEntry);
    NameLevelElements(entry, static_cast<int>(i));
  }
  return levels;
}
