// The level list ("scripts/levels.xml") and the level choice page: a carousel
// of level thumbnails with the chosen level in the middle, the results of the
// levels the player passed, and the start of the chosen level.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>

#include "base/files/XmlTree.h"
#include "base/log/LogMgr.h"
#include "base/math/MathUtil.h"
#include "core/Config.h"
#include "core/LevelRequest.h"
#include "core/TextTables.h"
#include "game/Menu.h"
#include "game/menu/MenuProfileFiles.h"
#include "scripts/ScriptInterface.h"
#include "scripts/interface/SIManager.h"

namespace menulev {

// Reads the level list, makes the screen elements of its entries and runs the page on which a
// level is chosen and started. BuildLevelPage comes first: it fills `levels` and the element names
// by which the page addresses its elements. RefreshLevelResults then loads the results and picks
// the entry to offer. NextLevel and PrevLevel change only selectedLevel; UpdateLevelPage, called
// per frame, slides the stored iconRect of each entry towards the place ComputeLevelEntryRect
// gives it. SelectLevel and RefreshLevelResults write those rectangles directly, so there the
// thumbnails jump instead of sliding.
constexpr const char* kLevelListFile = "scripts/levels.xml";
constexpr const char* kCaptionTable = "txt/dialogs.txt";
constexpr const char* kThumbnailFolder = "textures/interface/level_thumbnails/";
constexpr const char* kPlateTexture = "textures/interface/start_game_back.dds";
constexpr const char* kGoldCupTexture = "textures/interface/gold_cup.dds";
// Placeholder entry of the result texts until the page writes them.
constexpr int kPlaceholderEntry = 1;

// The format must hold exactly one int conversion: "level_%i_icon" with index 3 gives
// "level_3_icon". Results longer than 63 characters are cut.
std::string ElementName(const char* format, size_t index) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, static_cast<int>(index));
  return buf;
}

// Makes the elements of one level entry (done once per index: an existing
// thumbnail sprite means they were made before).
void CreateEntryElements(const LevelEntry& e) {
  // Because of this early return, a list built again keeps the pictures first loaded for an index,
  // even if its entry now names other ones.
  if (FindScriptSprite(e.iconElement + "_sprite")) return;
  addImageSet(e.iconElement, "");
  addScriptSprite(e.iconElement + "_sprite", kThumbnailFolder + e.icon, 0, 0, 256, 256);
  // The order of adding matters: the open picture becomes number 0 and the locked one number 1,
  // the numbers UpdateLevelPage selects by.
  imageSetAddSprite(e.iconElement, e.iconElement + "_sprite");
  addScriptSprite(e.iconElement + "_sprite_unactive", kThumbnailFolder + e.iconInactive, 0, 0, 256, 256);
  imageSetAddSprite(e.iconElement, e.iconElement + "_sprite_unactive");
  for (const std::string* text : {&e.ratingElement, &e.timeElement, &e.actionElement})
    addStaticTextFromUniFile(*text, kCaptionTable, kPlaceholderEntry);
  addScriptSprite(e.textBackElement + "_sprite", kPlateTexture, 227, 814, 338, 892);
  addStaticImage(e.textBackElement, e.textBackElement + "_sprite", "");
  addScriptSprite(e.goldCupElement + "_sprite", kGoldCupTexture, 0, 0, 128, 128);
  addStaticImage(e.goldCupElement, e.goldCupElement + "_sprite", "");
}

// Target rectangle of a carousel place, d places right of the chosen one,
// in pixels of the 1024 x 768 virtual screen.
void PlaceRect(int d, float out[4]) {
  // Places two or more steps away lie wholly off the screen: d = -2 gives x from -270 to -44, and
  // d = 2 gives 1063 to 1298 on a width of 1024. Each further step adds 356, so only the chosen
  // entry and its two neighbours are seen at rest.
  if (d <= -2) {
    const float shift = 356.0f * static_cast<float>(-d - 1);
    out[0] = 86.0f - shift;
    out[1] = 209.0f;
    out[2] = 312.0f - shift;
    out[3] = 412.0f;
  } else if (d == -1) {
    out[0] = 113.0f, out[1] = 222.0f, out[2] = 310.0f, out[3] = 420.0f;
  } else if (d == 0) {
    out[0] = 389.0f, out[1] = 200.0f, out[2] = 638.0f, out[3] = 444.0f;
  } else if (d == 1) {
    out[0] = 715.0f, out[1] = 222.0f, out[2] = 911.0f, out[3] = 420.0f;
  } else {
    const float shift = 356.0f * static_cast<float>(d - 1);
    out[0] = 707.0f + shift;
    out[1] = 209.0f;
    out[2] = 942.0f + shift;
    out[3] = 412.0f;
  }
}

// Keys of two level paths agree: the same level file, with or without
// "levels/" in front.
bool SameLevel(const std::string& a, const std::string& b) {
  const std::string ka = LevelResultFileName(a);
  // An empty key matches nothing, not even another empty key.
  return !ka.empty() && ka == LevelResultFileName(b);
}

}  // namespace menulev

// ---------------------------------------------------------------------------
// The level list file
// ---------------------------------------------------------------------------

int ParseLeadingNumber(const std::string& text) {
  // Skips white space, takes one sign and then digits up to the first other character: " -12abc"
  // gives -12, and text without a leading number gives 0.
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  // The value is held at INT_MAX + 1 while digits keep coming, so the long long cannot overflow
  // and INT_MIN can still be reached after negation. "99999999999" ends as 2147483647.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min<long long>(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

std::vector<LevelEntry> ReadLevelList(const XmlNode& root, const char* sourceName) {
  std::vector<LevelEntry> list;
  const int count = root.GetChildCount();
  if (static_cast<size_t>(count) > kMaxLevelEntries)
    ENGINE_LOG(3, "level list %s names %d levels; only the first %zu are offered", sourceName ? sourceName : "",
               count, kMaxLevelEntries);
  for (int i = 0; i < count && list.size() < kMaxLevelEntries; ++i) {
    const XmlNode* node = root.GetChild(i);
    // A null child is skipped and does not count towards the limit; the entries stay consecutive,
    // as their index later names their elements.
    if (!node) continue;
    LevelEntry entry;
    entry.levelPath = node->AttributeValue("level");
    if (const XmlAttribute* up = node->FindAttribute("upText"))
      entry.upText = GetTextLineString(menulev::kCaptionTable, ParseLeadingNumber(up->GetValue()));
    if (const XmlAttribute* down = node->FindAttribute("downText"))
      entry.downText = GetTextLineString(menulev::kCaptionTable, ParseLeadingNumber(down->GetValue()));
    entry.icon = node->AttributeValue("icon");
    entry.iconInactive = node->AttributeValue("iconUnactive");
    list.push_back(std::move(entry));
  }
  return list;
}

void MenuManager::BuildLevelPage() {
  // Cleared before the file is read, so a failed load leaves an empty list and not the previous
  // one.
  levels.clear();
  XmlNode* tree = LoadXmlTree(menulev::kLevelListFile);
  if (!tree) {
    ENGINE_LOG(3, "level list %s cannot be read: no levels to choose", menulev::kLevelListFile);
    return;
  }
  levels = ReadLevelList(*tree, menulev::kLevelListFile);
  // The loaded tree belongs to this method: its contents are released first, then the root node
  // itself.
  tree->Destroy();
  delete tree;
  for (size_t i = 0; i < levels.size(); ++i) {
    LevelEntry& e = levels[i];
    e.iconElement = menulev::ElementName("level_%i_icon", i);
    e.ratingElement = menulev::ElementName("level_%i_rating", i);
    e.timeElement = menulev::ElementName("level_%i_time", i);
    e.actionElement = menulev::ElementName("level_%i_action", i);
    e.textBackElement = menulev::ElementName("level_%i_text_back", i);
    e.goldCupElement = menulev::ElementName("level_%i_gold_cup", i);
    menulev::CreateEntryElements(e);
    siElementSetBlendType(e.iconElement, 1);
    siElementSetBlendType(e.goldCupElement, 1);
    // The plate and the cup are drawn above the thumbnail; UpdateLevelPage puts the result texts
    // one queue above the plate, at 18.
    siElementSetRenderQueue(e.iconElement, 16);
    siElementSetRenderQueue(e.textBackElement, 17);
    siElementSetRenderQueue(e.goldCupElement, 17);
    siElementHide(e.iconElement);
    siElementHide(e.ratingElement);
    siElementHide(e.textBackElement);
    siElementSetBlendType(e.textBackElement, 1);
    siElementSetColor(e.ratingElement, InterfaceTextColor);
    siElementSetColor(e.actionElement, InterfaceTextColor);
    siElementSetColor(e.timeElement, InterfaceTextColor);
  }
  // Starts every thumbnail at its place, so that the first update has nothing to slide.
  for (size_t k = 0; k < levels.size(); ++k) ComputeLevelEntryRect(static_cast<int>(k), levels[k].iconRect);
}

// ---------------------------------------------------------------------------
// The level choice page
// ---------------------------------------------------------------------------

bool MenuManager::IsLevelAvailable(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= levels.size()) return false;
  // The first level is always open, and testing index 0 first also keeps index - 1 in range. With
  // levels 0 and 1 passed, level 2 is open and level 3 is locked; a passed level stays open
  // whatever precedes it.
  return index == 0 || levels[index].passed || levels[index - 1].passed;
}

void MenuManager::SelectLevel(int index) {
  const int n = static_cast<int>(levels.size());
  // Clamps to the list: index 9 of 5 levels selects 4. For an empty list the clamp gives 0, which
  // the next line turns into -1, the mark for no choice.
  selectedLevel = std::max(0, std::min(index, n - 1));
  if (n == 0) selectedLevel = -1;
  for (int i = 0; i < n; ++i) ComputeLevelEntryRect(i, levels[i].iconRect);
}

void MenuManager::NextLevel() {
  const int n = static_cast<int>(levels.size());
  if (n == 0) {
    selectedLevel = -1;
    return;
  }
  // Wraps from the last level to the first; an index outside the list also lands on a valid one.
  // The rectangles are left alone, which is what makes the thumbnails slide.
  selectedLevel = (selectedLevel < 0 || selectedLevel >= n - 1) ? 0 : selectedLevel + 1;
}

void MenuManager::PrevLevel() {
  const int n = static_cast<int>(levels.size());
  if (n == 0) {
    selectedLevel = -1;
    return;
  }
  selectedLevel = (selectedLevel <= 0 || selectedLevel > n - 1) ? n - 1 : selectedLevel - 1;
}

void MenuManager::ComputeLevelEntryRect(int index, float rect[4]) const {
  const int n = static_cast<int>(levels.size());
  const int s = selectedLevel;
  int d = index - s;
  // With six levels and the last one chosen, entry 0 has a distance of -5 and is moved to 1, entry
  // 1 to 2. With entry 0 chosen, entry 5 goes to -1 and entry 4 to -2. This keeps both sides of
  // the chosen level filled at the ends of the list.
  if (index != s) {
    // The entries next to the chosen one wrap around the ends of the list.
    if (s == n - 1 && index == 0) d = 1;
    if (s == n - 1 && index == 1) d = 2;
    if (s == n - 2 && index == 0) d = 2;
    if (s == 0 && index == n - 2) d = -2;
    if (s == 0 && index == n - 1) d = -1;
    if (s == 1 && index == n - 1) d = -2;
  }
  float px[4];
  menulev::PlaceRect(d, px);
  // Turned into fractions of the screen, the unit of iconRect and of the element positions.
  rect[0] = px[0] / 1024.0f;
  rect[1] = px[1] / 768.0f;
  rect[2] = px[2] / 1024.0f;
  rect[3] = px[3] / 768.0f;
}

void MenuManager::RefreshLevelResults() {
  // Sets the default for a player who has passed nothing: the first level, or -1 for an empty
  // list.
  SelectLevel(0);
  const int n = static_cast<int>(levels.size());
  for (int i = 0; i < n; ++i) {
    LevelEntry& e = levels[i];
    int32_t* r = e.results;
    e.passed = LoadLevelResult(e.levelPath, r[0], r[1], r[2], r[3], r[4]);
    // The level after the last passed one is offered first.
    if (e.passed) selectedLevel = std::min(i + 1, n - 1);
  }
  // The selection may have moved since SelectLevel placed the thumbnails, so they are placed
  // again.
  for (int i = 0; i < n; ++i) ComputeLevelEntryRect(i, levels[i].iconRect);
}

int MenuManager::FindLevelIndex(const std::string& name) const {
  for (size_t i = 0; i < levels.size(); ++i)
    if (menulev::SameLevel(levels[i].levelPath, name)) return static_cast<int>(i);
  return -1;
}

void MenuManager::StartSelectedLevel() {
  // Also catches a selection of -1, so the index below is valid.
  if (!IsLevelAvailable(selectedLevel)) return;
  // The first level is entered through the intro comics; no level request is made here and the
  // menu is not closed by this method.
  if (selectedLevel == 0) {
    StartIntroComics();
    return;
  }
  // A refused level path leaves the menu up (the request logs why).
  if (RequestLevelLoad(levels[selectedLevel].levelPath.c_str(), 0)) Close(false);
}

void MenuManager::UpdateLevelPage(float frameTime) {
  const int n = static_cast<int>(levels.size());
  for (int i = 0; i < n; ++i) {
    LevelEntry& e = levels[i];
    // 1. The thumbnail: the open or the locked picture.
    siElementShow(e.iconElement);
    imageSetSetCurrent(e.iconElement, IsLevelAvailable(i) ? 0 : 1);
    // 2. The result texts of a passed level.
    float lowered = 0.0f;
    if (e.passed) {
      siElementShow(e.ratingElement);
      siElementShow(e.timeElement);
      siElementShow(e.actionElement);
      char text[64];
      // Results are shown as follows: entry 1 as a percentage, entry 0 as seconds in the form
      // minutes:seconds (125 gives "2:05"), and entry 3 out of entry 2. The cup appears only when
      // entry 4 is 2.
      std::snprintf(text, sizeof text, "%i%%", e.results[1]);
      staticTextSetText(e.ratingElement, text);
      std::snprintf(text, sizeof text, "%i:%.2i", e.results[0] / 60, e.results[0] % 60);
      staticTextSetText(e.timeElement, text);
      std::snprintf(text, sizeof text, "%i/%i", e.results[3], e.results[2]);
      staticTextSetText(e.actionElement, text);
      siElementShow(e.textBackElement);
      // The first two levels show no rating, and their remaining texts move down by 0.01.
      if (i < 2) {
        siElementHide(e.ratingElement);
        lowered = 0.01f;
      }
      siElementSetVisible(e.goldCupElement, e.results[4] == 2);
    } else {
      siElementHide(e.ratingElement);
      siElementHide(e.timeElement);
      siElementHide(e.actionElement);
      siElementHide(e.textBackElement);
      siElementHide(e.goldCupElement);
    }
    // 3. Entries that would sweep across the whole screen jump to its other side.
    float target[4];
    ComputeLevelEntryRect(i, target);
    // The rectangle is kept in the entry between frames; changing it here is what carries the
    // slide on.
    float* r = e.iconRect;
    const float width = target[2] - target[0];
    // Both the old and the new place are off the screen, so the jump is not seen. With six levels,
    // entry 5 waits at the left while level 1 is chosen; choosing level 2 gives it distance 3, so
    // it is set to 1.1 at the right and slides on from there.
    if (r[2] < 0.0f && target[0] > 0.5f) {
      r[0] = 1.1f;
      r[2] = 1.1f + width;
    } else if (r[0] > 1.0f && target[2] < 0.0f) {
      r[2] = -0.1f;
      r[0] = -0.1f - width;
    }
    // 4. Slide towards the place.
    r[0] = MoveTowards(r[0], target[0], frameTime);
    r[2] = MoveTowards(r[2], target[2], frameTime);
    r[1] = MoveTowards(r[1], target[1], frameTime * 0.1f);
    r[3] = MoveTowards(r[3], target[3], frameTime * 0.1f);
    siElementSetPosition(e.iconElement, r[0], r[1], r[2], r[3]);
    // 5. The other elements follow the thumbnail.
    siElementSetPosition(e.goldCupElement, r[0] - 0.06f, r[3] + 0.01f - 1.0f / 6.0f, r[0] + 0.065f, r[3] + 0.01f);
    // The size is that of the sprite's cut-out at 1024 x 768: 0.10839844 is 111 pixels (338 - 227)
    // and 0.1015625 is 78 (892 - 814).
    siElementSetPosition(e.textBackElement, r[2] - 0.07f, r[3] - 0.07f, r[2] - 0.07f + 0.10839844f,
                         r[3] - 0.07f + 0.1015625f);
    // The right limit is the plate's right edge (-0.07 + 0.10839844). From top to bottom the texts
    // are time, action and rating, 0.02 apart.
    const float left = r[2] - 0.02f, right = r[2] + 0.03839844f;
    siElementSetPosition(e.ratingElement, left, r[3] - 0.01f + lowered, right, 1.0f);
    siElementSetPosition(e.actionElement, left, r[3] - 0.03f + lowered, right, 1.0f);
    siElementSetPosition(e.timeElement, left, r[3] - 0.05f + lowered, right, 1.0f);
    const int plateQueue = siElementGetRenderQueue(e.textBackElement);
    // A negative queue gives nothing to build on, so the texts then keep the queue they have.
    if (plateQueue >= 0) {
      const uint8_t textQueue = static_cast<uint8_t>(plateQueue + 1);
      siElementSetRenderQueue(e.ratingElement, textQueue);
      siElementSetRenderQueue(e.actionElement, textQueue);
      siElementSetRenderQueue(e.timeElement, textQueue);
    }
  }
  // From here on only the chosen level's captions are handled; an empty list or a selection of -1
  // stops here, before the list is indexed.
  if (selectedLevel < 0 || selectedLevel >= n) return;
  ScripInterfaceManager* m = GetWidgetManager();
  if (!m) return;
  const LevelEntry& chosen = levels[selectedLevel];
  // Captions are laid out for 1024 x 768 and scaled to pixels: on a 2048 x 1536 screen, 45 and 35
  // become 90 and 70.
  const float sx = ScreenWidth / 1024.0f, sy = ScreenHeight / 768.0f;
  const uint32_t colour = InterfaceTextColor.Packed();
  if (!chosen.upText.empty()) m->AddScreenText(0, 45 * sx, 35 * sy, chosen.upText, colour, 975 * sx, 25 * sy, 128);
  if (!chosen.downText.empty())
    m->AddScreenText(0, 45 * sx, 660 * sy, chosen.downText, colour, 975 * sx, 25 * sy, 128);
}
