// The front-end menu's level list, read from "scripts/levels.xml": one child
// element of the root per level, in the order of the list, with the
// attributes "level" (the level file, "levels/..."), "upText" and "downText"
// (entry numbers of "txt/dialogs.txt") and "icon" and "iconUnactive" (the
// thumbnails in "textures/interface/level_thumbnails/").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/PlayerProfiles.h"

class XmlNode;

struct LevelEntry {
  std::string levelPath;
  std::string icon;
  std::string iconInactive;
  std::string iconElement;
  std::u16string upText;
  std::u16string downText;
  std::string ratingElement;
  std::string timeElement;
  std::string actionElement;
  std::string goldCupElement;
  // Where the thumbnail is now: left, top, right, bottom in screen fractions.
  float iconRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool passed = false;
  LevelResult results;
  std::string textBackElement;
  // The entry numbers behind upText and downText (-1 when the attribute is missing).
  int32_t upTextEntry = -1;
  int32_t downTextEntry = -1;
};

// The value of a number attribute: its leading decimal digits (0 without
// any; values beyond the int32 range stop growing at its maximum).
int32_t LeadingDecimal(const std::string& text);
// The entries of a parsed level list (texts not yet read); an empty list
// for a null tree.
std::vector<LevelEntry> ParseLevelList(const XmlNode* root);
// Fills the six element names of entry i ("level_<i>_icon" and so on).
void NameLevelElements(LevelEntry& entry, int index);
// Reads the list file, the caption texts of its entries from
// "txt/dialogs.txt" and names their elements. A missing file gives an empty
// list; a damaged one an empty list and a log row naming the file.
std::vector<LevelEntry> LoadLevelList(const char* path);
