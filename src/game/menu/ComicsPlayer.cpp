// Comics: a comics file names pages (pictures fading in over set times) with
// captions from "txt/dialogs.txt"; the player builds them as hidden widgets
// and fades them in as its clock runs, then blinks the end prompt or hands
// over to the next comics file.
#include "game/menu/ComicsPlayer.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/files/XmlTree.h"
#include "base/log/LogMgr.h"
#include "core/Config.h"
#include "core/TextTables.h"
#include "device/FrameClock.h"
#include "game/Menu.h"
#include "scripts/ScriptInterface.h"
#include "scripts/interface/SIManager.h"

namespace comics_player {

// Comics files loaded so far (names the page images) and captions made so
// far over all files (names the texts); the end prompt's blink timer.
int FileCounter = 0;
// Runs on across files, so captions of a later comics do not take the element names of an earlier
// one.
int TextCounter = 0;
// Shared by all players, unlike promptOn, which belongs to one player.
float BlinkTimer = 0.0f;

constexpr const char* kDialogTable = "txt/dialogs.txt";
constexpr int kPromptEntry = 2920;
constexpr float kByteFactor = 0.003921569f;  // 1 / 255

// The first four numbers of a space-separated list; false (out untouched)
// when the attribute is missing or holds fewer than four.
bool ReadFour(const XmlNode* node, const char* name, float out[4]) {
  const XmlAttribute* attribute = node->FindAttribute(name);
  if (!attribute) return false;
  std::vector<CVar> list;
  if (attribute->ParseValueList(list) < 4) return false;
  for (int i = 0; i < 4; ++i) out[i] = list[i].floatValue;
  return true;
}

bool HasAttribute(const XmlNode* node, const char* name) { return node->FindAttribute(name) != nullptr; }

// The fallback stands in only for a missing attribute, not for one whose text is no number.
float ReadFloat(const XmlNode* node, const char* name, float fallback) {
  const XmlAttribute* attribute = node->FindAttribute(name);
  return attribute ? static_cast<float>(ReadLeadingDecimal(attribute->GetValue().c_str())) : fallback;
}

// A decimal integer as atoi reads it, held to the int range.
int32_t ReadInt(const XmlNode* node, const char* name, int32_t fallback) {
  const XmlAttribute* attribute = node->FindAttribute(name);
  if (!attribute) return fallback;
  // Parsing in 64 bits lets the range tests see the real value: 3000000000 becomes INT_MAX. Text
  // without digits gives 0, not the fallback.
  const long long value = std::strtoll(attribute->GetValue().c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int32_t>(value);
}

// An ARGB colour: the low 32 bits of the decimal number, so that opaque
// colours (0x80000000 and above) keep their bits.
int32_t ReadColour(const XmlNode* node, const char* name) {
  const XmlAttribute* attribute = node->FindAttribute(name);
  if (!attribute) return 0;
  // 4294967295 keeps the bits 0xFFFFFFFF and is stored as -1; Update turns it back to unsigned
  // before splitting the channels.
  const long long value = std::strtoll(attribute->GetValue().c_str(), nullptr, 10);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(value)));
}

// A texture coordinate truncated to a whole pixel, held to the int range.
int Pixel(float value) {
  if (!std::isfinite(value)) return 0;
  // 2147483520 is the largest float below 2^31. Converting a float outside the int range is
  // undefined, so both limits are tested before the cast; 12.9 gives 12.
  if (value >= 2147483520.0f) return INT_MAX;
  if (value <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(value);
}

// The page's alpha at the clock (kept while the clock is before its window).
float PageAlpha(const ComicsPage& page, float clock) {
  // With a window from 2 to 4, clock 3 gives 127.5. Both comparisons are strict, so a window of
  // zero length never reaches the division: such a page goes straight to 255 once the clock passes
  // it.
  if (clock > page.startFade && clock < page.endFade) {
    const float alpha = (clock - page.startFade) / (page.endFade - page.startFade) * 255.0f;
    return alpha > 255.0f ? 255.0f : alpha;
  }
  if (clock > page.endFade) return 255.0f;
  return page.alpha;
}

}  // namespace comics_player

ComicsPlayer::ComicsPlayer(const std::string& file) : fileName(file) {
  // A failed load leaves pages empty and the player still usable; the prompt is fetched either
  // way.
  Load();
  prompt = GetTextLineString(comics_player::kDialogTable, comics_player::kPromptEntry);
}

ComicsPlayer::~ComicsPlayer() {
  // The elements are known to the widget layer by name only, so they are hidden while pages still
  // holds those names.
  for (const ComicsPage& page : pages) {
    siElementHide(page.imageName);
    for (const ComicsText& text : page.texts) siElementHide(text.elementName);
  }
  pages.clear();
}

void ComicsPlayer::Load() {
  XmlNode* root = LoadXmlTree(fileName.c_str());
  if (!root) {
    ENGINE_LOG(3, "comics file [%s] is missing or unreadable: no pages", fileName.c_str());
    return;
  }
  LoadTree(*root);
  // The tree belongs to this function. It can go now because LoadTree has copied its strings and
  // numbers into the player.
  root->Destroy();
  delete root;
}

void ComicsPlayer::LoadFromText(const std::string& text) {
  XmlNode* root = ParseXmlTree(text, fileName.c_str());
  if (!root) {
    ENGINE_LOG(3, "comics file [%s] is unreadable: no pages", fileName.c_str());
    return;
  }
  LoadTree(*root);
  root->Destroy();
  delete root;
}

// Appends to pages and then names every page in the list, so it expects a player that has no pages
// yet. Captions get their widgets while the tree is read, pictures in a second pass afterwards.
void ComicsPlayer::LoadTree(const XmlNode& root) {
  if (const XmlAttribute* next = root.FindAttribute("next_comics")) nextComics = next->GetValue();
  nextComicsStartTime = comics_player::ReadFloat(&root, "next_comics_start_time", nextComicsStartTime);

  // A page without a coordinate list, and a text without its number or
  // place, keep the values of the one before.
  float textureRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float screenRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Declared outside the page loop, so the first caption of a page can inherit from the last
  // caption of an earlier page.
  ComicsText previous;
  for (int i = 0; i < root.GetChildCount(); ++i) {
    const XmlNode* node = root.GetChild(i);
    ComicsPage page;
    if (const XmlAttribute* texture = node->FindAttribute("texture")) page.texture = texture->GetValue();
    page.startFade = comics_player::ReadFloat(node, "start_fade", 0.0f);
    page.endFade = comics_player::ReadFloat(node, "end_fade", 0.0f);
    page.renderQueue = comics_player::ReadInt(node, "render_queue", 1);
    comics_player::ReadFour(node, "texture_coord", textureRect);
    float virtualRect[4];
    if (comics_player::ReadFour(node, "screen_coord", virtualRect)) {
      // Screen places are given for a 1024 x 768 picture and stored as fractions: 512, 384 becomes
      // 0.5, 0.5. Texture coordinates stay in pixels.
      screenRect[0] = virtualRect[0] / 1024.0f;
      screenRect[1] = virtualRect[1] / 768.0f;
      screenRect[2] = virtualRect[2] / 1024.0f;
      screenRect[3] = virtualRect[3] / 768.0f;
    }
    for (int k = 0; k < 4; ++k) {
      page.textureRect[k] = textureRect[k];
      page.screenRect[k] = screenRect[k];
    }
    // Captions share their picture's queue. Only the low 8 bits survive, so 257 acts as 1.
    const uint8_t queue = static_cast<uint8_t>(page.renderQueue);

    for (int j = 0; j < node->GetChildCount(); ++j) {
      const XmlNode* textNode = node->GetChild(j);
      ComicsText text = previous;
      text.textNumber = comics_player::ReadInt(textNode, "text", previous.textNumber);
      // Colour is not inherited: a caption without one gets 0 in all four channels, whatever the
      // previous caption had.
      text.colour = comics_player::ReadColour(textNode, "color");
      float pos[4];
      if (comics_player::ReadFour(textNode, "pos", pos)) {
        text.rect[0] = pos[0] / 1024.0f;
        text.rect[1] = pos[1] / 768.0f;
        text.rect[2] = pos[2] / 1024.0f;
        text.rect[3] = pos[3] / 768.0f;
      }
      char name[32];
      std::snprintf(name, sizeof name, "comics_text_%i", comics_player::TextCounter);
      ++comics_player::TextCounter;
      // Replaces the name copied from the previous caption, which would otherwise make both
      // captions drive one element.
      text.elementName = name;
      addStaticTextFromUniFile(text.elementName, comics_player::kDialogTable, static_cast<uint32_t>(text.textNumber));
      siElementSetPosition(text.elementName, text.rect[0], text.rect[1], text.rect[2], text.rect[3]);
      siElementSetBlendType(text.elementName, 1);
      // Stays hidden until Update finds the page's alpha above 0.
      siElementHide(text.elementName);
      staticTextSetRowWidthHeight(text.elementName, text.rect[2], text.rect[3]);
      siElementSetRenderQueue(text.elementName, queue);
      page.texts.push_back(text);
      previous = text;
    }
    pages.push_back(std::move(page));
  }

  // Counted up before use, so the first file's pictures are comics_1_image_0 and onwards, while
  // captions start at comics_text_0.
  ++comics_player::FileCounter;
  for (size_t j = 0; j < pages.size(); ++j) {
    ComicsPage& page = pages[j];
    char name[48];
    std::snprintf(name, sizeof name, "comics_%i_image_%i", comics_player::FileCounter, static_cast<int>(j));
    page.imageName = name;
    const std::string sprite = page.imageName + "_sprite";
    // The sprite is added first because the static image refers to it by name.
    addScriptSprite(sprite, page.texture, comics_player::Pixel(page.textureRect[0]), comics_player::Pixel(page.textureRect[1]),
                    comics_player::Pixel(page.textureRect[2]), comics_player::Pixel(page.textureRect[3]));
    addStaticImage(page.imageName, sprite, "");
    siElementHide(page.imageName);
    siElementSetBlendType(page.imageName, 1);
    siElementSetPosition(page.imageName, page.screenRect[0], page.screenRect[1], page.screenRect[2],
                         page.screenRect[3]);
    siElementSetRenderQueue(page.imageName, static_cast<uint8_t>(page.renderQueue));
  }
}

void ComicsPlayer::Update() {
  // Read once, so the clock and the blink timer advance by the same amount in this frame.
  const float step = FrameTime.load();
  clock += step;

  // Stays true when there are no pages, so a comics that failed to load counts as fully shown.
  bool all = true;
  for (ComicsPage& page : pages) {
    // Stored back because PageAlpha returns the old value while the page's window has not opened.
    page.alpha = comics_player::PageAlpha(page, clock);
    if (page.alpha > 0.0f) {
      // The picture takes whole levels, 127.5 giving 127, and all four channels fade together.
      // Captions below use the untruncated alpha.
      const float a = static_cast<float>(static_cast<int>(page.alpha));
      siElementShow(page.imageName);
      siElementSetColor(page.imageName, SIColor{a, a, a, a});
      const float factor = page.alpha * comics_player::kByteFactor;
      for (const ComicsText& text : page.texts) {
        // Unsigned, so the shifts bring in no sign bits. At page alpha 127.5 the factor is about
        // 0.5, and 0xFFC08040 is shown as roughly 127.5, 96, 64, 32.
        const uint32_t argb = static_cast<uint32_t>(text.colour);
        siElementShow(text.elementName);
        siElementSetColor(text.elementName,
                          SIColor{static_cast<float>((argb >> 24) & 0xFFu) * factor,
                                  static_cast<float>((argb >> 16) & 0xFFu) * factor,
                                  static_cast<float>((argb >> 8) & 0xFFu) * factor,
                                  static_cast<float>(argb & 0xFFu) * factor});
      }
    }
    if (page.alpha < 255.0f) all = false;
  }
  allPagesShown = all;

  // The prompt belongs to the last comics of a chain; with a next file named, IsNextComicsDue
  // signals the handover instead.
  if (!allPagesShown || !nextComics.empty()) return;
  comics_player::BlinkTimer += step;
  if (comics_player::BlinkTimer > 0.5f) {
    comics_player::BlinkTimer = 0.0f;
    promptOn = !promptOn;
  }
  if (!promptOn) return;
  // Nothing is drawn without a manager. The height scales from a 768-line screen: 705 there, 1410
  // at 1536.
  if (ScripInterfaceManager* manager = GetWidgetManager())
    manager->AddScreenTextInRect(0, 0.0f, 705.0f * ScreenHeight / 768.0f, prompt, InterfaceTextColor.Packed(),
                                 1024.0f * ScreenWidth / 1024.0f, 10.0f, 0);
}

void ComicsPlayer::SkipToNextPage() {
  // Acts as "no later page found"; the cap below brings it down to a real time.
  float nextStart = 1000.0f;
  float lastStart = 0.0f;
  for (size_t i = 0; i < pages.size(); ++i) {
    const float start = pages[i].startFade;
    if (start > clock && start < nextStart) nextStart = start;
    // The first page seeds the value, so the pages need not be sorted by start time.
    if (i == 0 || start > lastStart) lastStart = start;
  }
  // With pages starting at 0, 3 and 6, clock 1 skips to 3. At clock 7 no page is left and the
  // clock stays, but a next comics starting at 9 moves it to 9, which makes the handover due.
  if (nextComicsStartTime > 0.0f) lastStart = nextComicsStartTime;
  if (nextStart > lastStart) nextStart = lastStart;
  // Skipping never turns the clock back. A page skipped to is still at alpha 0 until Update moves
  // the clock past its start.
  if (nextStart > clock) clock = nextStart;
}

// Without a start time in the file the value stays at -1, so a named next comics is due at once.
bool ComicsPlayer::IsNextComicsDue() const { return !nextComics.empty() && clock >= nextComicsStartTime; }
bool ComicsPlayer::AllPagesShown() const { return allPagesShown; }
std::string ComicsPlayer::GetNextComicsName() const { return nextComics; }

// Names start over from here, so new elements can take the names of ones made earlier; call it
// only when no player still uses them.
void ResetComicsCounters() {
  comics_player::FileCounter = 0;
  comics_player::TextCounter = 0;
  comics_player::BlinkTimer = 0.0f;
}
