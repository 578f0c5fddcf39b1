/*
 * Holds and draws text for the widget layer. Text arrives as UTF-16, as narrow UTF-8 that is
 * widened first, or from a file, and these paths set numSymbols to the full length. Draw shows the
 * first numSymbols characters, so a smaller count reveals only part of the text. It turns the
 * rectangle into pixels according to the metrics mode, then draws an optional shadow and the text
 * over it, either as one line or laid out in rows.
 */
#include "scripts/interface/SIStaticText.h"

#include "base/log/LogMgr.h"
#include "scripts/interface/SIManager.h"
#include "core/Config.h"
#include "core/TextTables.h"
#include "base/winapi/win32_types.h"
#include "device/Font.h"

std::u16string WidenNarrowText(const std::string& text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the number of continuation bytes; -1 marks a byte that can't
    // start a sequence. Such bytes, and sequences cut off by the end of the string, become U+FFFF.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + extra >= text.size() + (extra == 0 ? 1 : 0)) {
      out.push_back(extra == 0 ? c : u'\xFFFF');
      ++i;
      continue;
    }
    // The mask keeps the payload bits of the lead byte. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    uint32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char n = static_cast<unsigned char>(text[i + k]);
      if ((n & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (n & 0x3F);
    }
    if (!ok) {
      out.push_back(u'\xFFFF');
      // Only the lead byte is skipped, so the bytes after it are decoded afresh: C3 41 gives
      // U+FFFF and then 'A'.
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // Code points above the 16-bit range become a surrogate pair: 0x1F600 leaves 0xF600, giving
      // D83D and DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += extra + 1;
  }
  return out;
}

SIStaticText::SIStaticText(const std::string& name, const std::string& fileName, int lineIndex)
    : SIInterfaceElement(kSIStaticText, name, nullptr), fileName(fileName), lineIndex(lineIndex) {
  LoadText(fileName, lineIndex);
  SetFont(0);
}

SIStaticText::SIStaticText() : SIInterfaceElement(kSIStaticText, std::string(), nullptr) {}

void SIStaticText::SetRect(float x1, float y1, float x2, float y2) {
  rect = {x1, y1, x2, y2};
  // layoutRect keeps the rectangle as given, because Draw overwrites rect.y2 in absolute mode;
  // clipping and SetText read the kept copy.
  layoutRect = rect;
  UpdateAbsoluteRect();
}

void SIStaticText::SetText(const std::u16string& t) {
  text = t;
  rect.y1 = layoutRect.y1;
  numSymbols = static_cast<int32_t>(text.size());
}

void SIStaticText::SetTextNarrow(const std::string& t) { SetText(WidenNarrowText(t)); }

void SIStaticText::SetFont(int number) {
  fontNumber = number;
  // A number out of range or an empty cache entry falls back to MainFont, while fontNumber keeps
  // the number asked for.
  font = (number >= 0 && number < kFontCacheSize && FontCache[number]) ? FontCache[number] : MainFont;
}

float SIStaticText::MeasureTextWidth(const std::u16string& s) const {
  if (!font) return 0.0f;
  float w = 0.0f, h = 0.0f;
  const_cast<Font*>(font)->MeasureText(s.c_str(), &w, &h);
  return w;
}

float SIStaticText::MeasureTextHeight(const std::u16string& s) const {
  if (!font) return 0.0f;
  float w = 0.0f, h = 0.0f;
  const_cast<Font*>(font)->MeasureText(s.c_str(), &w, &h);
  return h;
}

void SIStaticText::StripHeader() {
  // Cuts up to and including the last '#', so "a#b#c" becomes "c". numSymbols is not adjusted
  // here; Draw limits it to the shorter text.
  const size_t hash = text.rfind(u'#');
  if (hash != std::u16string::npos) text.erase(0, hash + 1);
}

void SIStaticText::LoadText(const std::string& file, int line) {
  if (file.empty()) return;
  // Line -1 means the whole file. When nothing is found, the previous text and count stay.
  if (line != -1) {
    char16_t buffer[4096];
    GetTextLine(file.c_str(), line, buffer, sizeof buffer / sizeof buffer[0]);
    if (!buffer[0]) {
      ENGINE_LOG(3, "addStaticTextFromUniFile(...) file[%s] or line [%d] not found", file.c_str(), line);
      return;
    }
    text = buffer;
  } else {
    std::u16string whole;
    if (!ReadUnicodeTextFile(file.c_str(), whole) || whole.empty()) return;
    text = whole;
  }
  // Files spell a line break as a backslash and an 'n'; each such pair becomes one newline
  // character, so the count is taken afterwards.
  for (size_t at = text.find(u"\\n"); at != std::u16string::npos; at = text.find(u"\\n", at + 1))
    text.replace(at, 2, u"\n");
  numSymbols = static_cast<int32_t>(text.size());
}

void SIStaticText::Draw(float dt) {
  if (!visible || numSymbols == 0 || !font) return;
  if (numSymbols > static_cast<int32_t>(text.size())) numSymbols = static_cast<int32_t>(text.size());
  // Returning here also holds back the colour and fade steps on hidden frames.
  if (!FlashingShows(dt)) return;
  StepColorLerp(dt, colorLoop);
  UpdateFade(dt);
  const uint32_t colour = color.Packed();
  const float W = ScreenWidth, H = ScreenHeight;
  // Shadow offsets are in units of a 1024x768 screen: an offset of 2 is 4 pixels at width 2048.
  const float sx = W / 1024.0f, sy = H / 768.0f;
  float x = 0.0f, y = 0.0f, r = 0.0f, h = 0.0f;
  if (metricsMode == kMetricsAbsolute) {
    x = absRect.x1;
    y = absRect.y1;
    r = x + rowWidth;
    h = rowHeight;
  } else if (metricsMode == kMetricsRelative) {
    if (parent) {
      UpdateAbsoluteRect();
      x = absRect.x1 * W;
      y = absRect.y1 * H;
      // With a parent, the row size is a fraction of the widget's own rectangle, otherwise of the
      // screen. For x from 0.25 to 0.75, rowWidth 0.5 and W 1000, r is 500 here and 750 without a
      // parent.
      r = x + (absRect.x2 - absRect.x1) * rowWidth * W;
      h = (absRect.y2 - absRect.y1) * rowHeight * H;
    } else {
      x = absRect.x1 * W;
      y = absRect.y1 * H;
      r = x + rowWidth * W;
      h = rowHeight * H;
    }
  } else {
    return;  // Inherited and ClipByParent texts are not placed
  }
  const std::u16string shown = text.substr(0, static_cast<size_t>(numSymbols < 0 ? 0 : numSymbols));
  // The shadow takes the text's alpha so that both fade together; shadowColor's own alpha is not
  // used.
  const SIColor sc{color.a, shadowColor.r, shadowColor.g, shadowColor.b};
  const float dx = shadowOffsetX * sx, dy = shadowOffsetY * sy;
  // A negative row width selects a single line without a row limit; centring then uses an empty
  // rectangle at the point itself.
  if (rowWidth < 0.0f) {
    auto line = [&](float px, float py, uint32_t c) {
      if (centered) {
        const RECT rc{static_cast<LONG>(px), static_cast<LONG>(py), static_cast<LONG>(px), static_cast<LONG>(py)};
        font->DrawTextWideCentered(c, shown.c_str(), 128, &rc);
      } else {
        font->DrawTextWide(px, py, c, shown.c_str(), 128);
      }
    };
    if (shadow) line(x + dx, y + dy, sc.Packed());
    line(x, y, colour);
    return;
  }
  RECT clip{};
  const RECT* clipRect = nullptr;
  int kind = 0;
  if (metricsMode == kMetricsAbsolute) {
    clip = {static_cast<LONG>(layoutRect.x1), static_cast<LONG>(layoutRect.y1), static_cast<LONG>(layoutRect.x2),
            static_cast<LONG>(layoutRect.y2)};
    clipRect = &clip;
    // Right alignment wins over centring, and is honoured only in absolute mode.
    kind = alignRight ? 2 : (centered ? 1 : 0);
  } else {
    if (clipToRect) {
      clip = {static_cast<LONG>(layoutRect.x1 * W), static_cast<LONG>(layoutRect.y1 * H),
              static_cast<LONG>(layoutRect.x2 * W), static_cast<LONG>(layoutRect.y2 * H)};
      clipRect = &clip;
    }
    kind = centered ? 1 : 0;
  }
  if (shadow) {
    // The draw call takes y by pointer, so the shadow gets its own copy and the text still starts
    // at y. Its clip rectangle moves by the same offset.
    float shadowY = y + dy;
    RECT moved{};
    const RECT* movedClip = nullptr;
    if (clipRect) {
      moved = {static_cast<LONG>(clip.left + dx), static_cast<LONG>(clip.top + dy), static_cast<LONG>(clip.right + dx),
               static_cast<LONG>(clip.bottom + dy)};
      movedClip = &moved;
    }
    font->DrawTextWideInRect(x + dx, &shadowY, sc.Packed(), shown.c_str(), r + dx, h, 128, movedClip, kind);
  }
  font->DrawTextWideInRect(x, &y, colour, shown.c_str(), r, h, 128, clipRect, kind);
  // Stores the y handed back through the pointer as the bottom of rect.
  if (metricsMode == kMetricsAbsolute) rect.y2 = y;
}
