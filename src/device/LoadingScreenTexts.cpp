/*
 * Holds one help text under a mutex, so a reader copies either the whole old text or the whole new
 * one; null and empty text both yield an empty list.
 */
#include "device/LoadingScreenTexts.h"

#include <mutex>

namespace {

std::mutex g_lock;
std::u16string g_helpText;

}  // namespace

void SetLoadingScreenHelpText(const char16_t* text) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_helpText = text ? text : u"";
}

std::vector<LevelScreenText> GetLevelScreenTexts() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_helpText.empty()) return {};
  LevelScreenText help;
  help.left = kHelpTextLeft;
  help.top = kHelpTextTop;
  help.right = kHelpTextRight;
  help.bottom = kHelpTextBottom;
  help.colour = kHelpTextColour;
  help.text = g_helpText;
  return {help};
}
