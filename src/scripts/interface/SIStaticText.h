// A widget showing a UTF-16 text with one of the engine's fonts: one line or
// laid out in lines of a width and line height, centred or right-aligned,
// clipped, with a shadow, a limit on the characters shown, and the flashing,
// colour interpolation (optionally looping) and fading of every widget.
#pragma once

#include <string>

#include "scripts/interface/SIInterfaceElement.h"

class Font;

class SIStaticText : public SIInterfaceElement {
 public:
  // Loads the text (line of a text table, or the whole file for line -1)
  // and takes font 0.
  SIStaticText(const std::string& name, const std::string& fileName, int lineIndex);
  // Empty name, no text, no font (text edits and switcher values).
  SIStaticText();

  void SetRect(float x1, float y1, float x2, float y2) override;
  void Draw(float dt) override;
  virtual void SetText(const std::u16string& text);
  virtual void SetTextNarrow(const std::string& text);
  virtual const std::u16string& GetText() const { return text; }

  // Font slot `number` of the font table; the default font for an empty
  // slot or a number of 16 or more.
  void SetFont(int number);
  void SetColorLoop(bool loop) { colorLoop = loop; }
  float MeasureTextWidth(const std::u16string& s) const;
  float MeasureTextHeight(const std::u16string& s) const;
  // Removes everything up to and including the last '#'.
  void StripHeader();
  void LoadText(const std::string& file, int line);

  std::string fileName;
  int32_t lineIndex = -1;
  std::u16string text;
  float rowWidth = -1.0f;
  float rowHeight = 1.0f;
  SIRect layoutRect;
  bool clipToRect = false;
  bool colorLoop = false;
  int32_t numSymbols = 0;
  int32_t fontNumber = -1;
  bool centered = false;
  bool alignRight = false;
  bool shadow = false;
  SIColor shadowColor{255.0f, 0.0f, 0.0f, 0.0f};
  float shadowOffsetX = 3.0f;
  float shadowOffsetY = 3.0f;
  Font* font = nullptr;
};

// Narrow text widened byte by byte (UTF-8 sequences decoded; a byte that is
// not valid UTF-8 becomes 0xFFFF).
std::u16string WidenNarrowText(const std::string& text);
