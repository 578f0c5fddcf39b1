/*
 * Plays timed picture pages that fade in with their captions, then blinks an end prompt when no
 * further comics follows. ParseComicsFile turns the XML tree into plain data, Load makes hidden
 * widgets from it, and Update derives each page's alpha from one clock and passes it to the
 * widgets. SkipToNextPage moves only that clock, so its effect shows at the next Update. Widget
 * names are numbered by counters shared between players, because a destroyed player's widgets are
 * only hidden and their names must not be reused.
 */
#include "game/ComicsPlayer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "LUA/LogMgr.h"
#include "LUA/SIManager.h"
#include "LUA/ScriptInterface.h"
#include "core/Config.h"
#include "core/XmlTree.h"
#include "game/Menu.h"
#include "game/TextTables.h"
#include "render/FrameClock.h"

namespace {

const char* const kDialogTexts = "txt/dialogs.txt";

// Loaded comics files (the first file's pages carry 1), captions over all
// files, and the end prompt's blink timer.
int g_comicsFiles = 0;
int g_comicsTexts = 0;
// Shared by all players, so a new one continues the count its predecessor left.
float g_promptBlink = 0.0f;

// Leaves out untouched when the attribute is missing or not finite, so callers preset their
// default. Text that is no number at all reads as 0 through atof and is stored.
bool FiniteNumber(const XmlNode* node, const char* name, float& out) {
  const XmlAttribute* a = node->FindAttribute(name);
  if (!a) return false;
  const float v = static_cast<float>(std::atof(a->GetValue().c_str()));
  if (!std::isfinite(v)) return false;
  out = v;
  return true;
}

// Four finite numbers, each divided by the matching divisor; false (out
// unchanged) when the attribute is missing or short.
bool FourNumbers(const XmlNode* node, const char* name, const float divisor[2], float out[4]) {
  const XmlAttribute* a = node->FindAttribute(name);
  if (!a) return false;
  std::vector<CVar> list;
  if (a->ParseValueList(list) < 4) return false;
  float v[4];
  for (int i = 0; i < 4; ++i) {
    // Even entries are x values and odd ones y values, hence the alternating divisor: 512, 384,
    // 1024, 768 over 1024 by 768 become 0.5, 0.5, 1, 1.
    v[i] = list[i].floatValue / divisor[i % 2];
    if (!std::isfinite(v[i])) return false;
  }
  // Copied only after all four have passed, so a bad last number cannot leave a mixed rectangle.
  for (int i = 0; i < 4; ++i) out[i] = v[i];
  return true;
}

// A texture coordinate as whole pixels, kept inside the int range.
int WholePixels(float v) {
  // Written as a negated compare so that NaN is caught here too; casting NaN or an out-of-range
  // float to int is undefined.
  if (!(v > -1.0e9f)) return -1000000000;
  if (v > 1.0e9f) return 1000000000;
  return static_cast<int>(v);
}

}  // namespace

uint32_t ParseComicsColour(const std::string& text) {
  errno = 0;
  // Parsed in 64 bits because a 32-bit long would stop at 2147483647. Both 4294967295 and -1 end
  // up as 0xFFFFFFFF.
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<uint32_t>(static_cast<unsigned long long>(v));
}

ComicsFile ParseComicsFile(const XmlNode* root) {
  ComicsFile file;
  if (!root) return file;
  if (const XmlAttribute* a = root->FindAttribute("next_comics")) file.nextComics = a->GetValue();
  FiniteNumber(root, "next_comics_start_time", file.nextComicsStartTime);
  static const float kVirtual[2] = {1024.0f, 768.0f};
  static const float kPixels[2] = {1.0f, 1.0f};
  ComicsPage previous;
  ComicsText previousText;
  for (int i = 0; i < root->GetChildCount(); ++i) {
    const XmlNode* node = root->GetChild(i);
    ComicsPage page;
    if (const XmlAttribute* a = node->FindAttribute("texture")) page.texture = a->GetValue();
    FiniteNumber(node, "start_fade", page.startFade);
    FiniteNumber(node, "end_fade", page.endFade);
    if (const XmlAttribute* a = node->FindAttribute("render_queue")) page.renderQueue = std::atoi(a->GetValue().c_str());
    // Only the two rectangles carry over from the page before, and they must be copied before
    // FourNumbers, which leaves them alone when an attribute is unusable. Texture, fade times and
    // render queue start from their defaults on each page.
    std::copy(previous.textureRect, previous.textureRect + 4, page.textureRect);
    std::copy(previous.screenRect, previous.screenRect + 4, page.screenRect);
    FourNumbers(node, "texture_coord", kPixels, page.textureRect);
    FourNumbers(node, "screen_coord", kVirtual, page.screenRect);
    for (int j = 0; j < node->GetChildCount(); ++j) {
      const XmlNode* t = node->GetChild(j);
      // A caption inherits its text number and rectangle from the caption before it, even across a
      // page boundary. The colour does not carry over: without a "color" attribute it is 0.
      ComicsText text = previousText;
      text.colour = 0;
      if (const XmlAttribute* a = t->FindAttribute("text")) text.textNumber = std::atoi(a->GetValue().c_str());
      if (const XmlAttribute* a = t->FindAttribute("color")) text.colour = ParseComicsColour(a->GetValue());
      FourNumbers(t, "pos", kVirtual, text.rect);
      previousText = text;
      page.texts.push_back(text);
    }
    previous = page;
    file.pages.push_back(std::move(page));
  }
  return file;
}

// With a fade from 2 to 4 seconds, clock 3 gives 127.5. The strict compares let the division run
// only when endFade lies above startFade, so the divisor is positive. A page with neither time
// given has 0 for both and is at 255 as soon as the clock passes 0.
float ComicsPageAlpha(const ComicsPage& page, float clock) {
  if (clock > page.startFade && clock < page.endFade)
    return std::min((clock - page.startFade) / (page.endFade - page.startFade) * 255.0f, 255.0f);
  if (clock > page.endFade) return 255.0f;
  return page.alpha;
}

ComicsPlayer::ComicsPlayer(const std::string& name) : fileName(name) {
  Load();
  prompt = GetTextLineString(kDialogTexts, 2920);
}

ComicsPlayer::~ComicsPlayer() {
  for (const ComicsPage& page : pages) {
    siElementHide(page.imageName);
    for (const ComicsText& text : page.texts) siElementHide(text.elementName);
  }
}

void ComicsPlayer::Load() {
  std::unique_ptr<XmlNode> root(LoadXmlTree(fileName.c_str()));
  // An unreadable file is only logged. The null tree then parses to an empty one, leaving a player
  // with no pages.
  if (!root) ENGINE_LOG(1, "comics: cannot read %s", fileName.c_str());
  ComicsFile file = ParseComicsFile(root.get());
  if (root) root->Destroy();
  nextComics = file.nextComics;
  nextComicsStartTime = file.nextComicsStartTime;
  pages = std::move(file.pages);
  for (ComicsPage& page : pages) {
    for (ComicsText& text : page.texts) {
      // The counter runs on over pages, files and players, so no two captions share a name.
      text.elementName = "comics_text_" + std::to_string(g_comicsTexts++);
      addStaticTextFromUniFile(text.elementName, kDialogTexts, static_cast<uint32_t>(text.textNumber));
      siElementSetPosition(text.elementName, text.rect[0], text.rect[1], text.rect[2], text.rect[3]);
      siElementSetBlendType(text.elementName, 1);
      siElementHide(text.elementName);
      staticTextSetRowWidthHeight(text.elementName, text.rect[2], text.rect[3]);
      // The queue is cut to its low 8 bits: 256 would become 0.
      siElementSetRenderQueue(text.elementName, static_cast<uint8_t>(page.renderQueue));
    }
  }
  ++g_comicsFiles;
  for (size_t j = 0; j < pages.size(); ++j) {
    ComicsPage& page = pages[j];
    page.imageName = "comics_" + std::to_string(g_comicsFiles) + "_image_" + std::to_string(j);
    const std::string sprite = page.imageName + "_sprite";
    // The sprite must exist under its name before the static image below refers to it.
    addScriptSprite(sprite, page.texture, WholePixels(page.textureRect[0]), WholePixels(page.textureRect[1]),
                    WholePixels(page.textureRect[2]), WholePixels(page.textureRect[3]));
    addStaticImage(page.imageName, sprite, "");
    siElementHide(page.imageName);
    siElementSetBlendType(page.imageName, 1);
    siElementSetPosition(page.imageName, page.screenRect[0], page.screenRect[1], page.screenRect[2],
                         page.screenRect[3]);
    siElementSetRenderQueue(page.imageName, static_cast<uint8_t>(page.renderQueue));
  }
  ENGINE_LOG(1, "comics %s: %d pages", fileName.c_str(), static_cast<int>(pages.size()));
}

void ComicsPlayer::Update() { Update(FrameTime.load()); }

void ComicsPlayer::Update(float dt) {
  clock += dt;
  // Stays true when there are no pages, so an empty comics counts as fully shown at its first
  // Update.
  bool all = true;
  for (ComicsPage& page : pages) {
    const float before = page.alpha;
    page.alpha = ComicsPageAlpha(page, clock);
    // The alpha from before this step is compared as well, so the message appears once, on the
    // frame that reaches 255.
    if (page.alpha >= 255.0f && before < 255.0f) ENGINE_LOG(1, "comics page %s shown", page.imageName.c_str());
    if (page.alpha > 0.0f) {
      siElementShow(page.imageName);
      const float a = std::floor(page.alpha);
      siElementSetColor(page.imageName, SIColor{a, a, a, a});
      // 0.003921569 is 1/255, turning the alpha into a factor from 0 to 1. Each colour byte of a
      // caption, its alpha included, is scaled by it: at alpha 127.5 a byte of 128 becomes about
      // 64.
      const float k = page.alpha * 0.003921569f;
      for (const ComicsText& text : page.texts) {
        siElementShow(text.elementName);
        const uint32_t c = text.colour;
        siElementSetColor(text.elementName, SIColor{float((c >> 24) & 0xFF) * k, float((c >> 16) & 0xFF) * k,
                                                    float((c >> 8) & 0xFF) * k, float(c & 0xFF) * k});
      }
    }
    if (page.alpha < 255.0f) all = false;
  }
  if (all && !allPagesShown) ENGINE_LOG(1, "comics %s: all pages shown", fileName.c_str());
  allPagesShown = all;
  // The prompt belongs to the last comics of a chain; with a successor named, the function ends
  // here.
  if (!allPagesShown || !nextComics.empty()) return;
  g_promptBlink += dt;
  // Toggles after more than half a second and restarts from 0, dropping the excess; a long frame
  // therefore flips the prompt once, not several times.
  if (g_promptBlink > 0.5f) {
    g_promptBlink = 0.0f;
    promptOn = !promptOn;
  }
  if (!promptOn) return;
  // The text is requested anew on each frame while the prompt is on. Its height is laid out for
  // 768 lines: on a 1080-line screen 705 becomes about 991.
  if (ScripInterfaceManager* m = GetWidgetManager())
    m->AddScreenTextInRect(0, 0.0f, 705.0f * ScreenHeight / 768.0f, prompt, InterfaceTextColor.Packed(),
                           1024.0f * ScreenWidth / 1024.0f, 10.0f, 0);
}

void ComicsPlayer::SkipToNextPage() {
  // 1000 stands for "no later page found" until the loop finds a nearer start.
  float nextStart = 1000.0f;
  float lastStart = 0.0f;
  bool any = false;
  for (const ComicsPage& page : pages) {
    if (page.startFade > clock && page.startFade < nextStart) nextStart = page.startFade;
    lastStart = any ? std::max(lastStart, page.startFade) : page.startFade;
    any = true;
  }
  // A positive start time of the next comics replaces the last page's start as the furthest point
  // a skip can reach.
  if (nextComicsStartTime > 0.0f) lastStart = nextComicsStartTime;
  if (nextStart > lastStart) nextStart = lastStart;
  // With pages at 0, 5 and 10 and no next comics, clock 3 moves to 5, while clock 12 is capped at
  // 10 and therefore stays at 12.
  if (nextStart > clock) clock = nextStart;
}
