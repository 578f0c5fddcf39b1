// Comics: still-picture cut scenes. A comics file (XML under "scripts/comics/")
// names pages that fade in one after the other at given times, each with
// captions from "txt/dialogs.txt", and may name the comics file that follows.
// The player loads one file into widgets and fades them in as its clock runs;
// the menu updates it every frame, skips pages on a click and starts the next
// file when it is due.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class XmlNode;

struct ComicsText {
  std::string elementName;  // "comics_text_<n>", n counting over all files
  int textNumber = 0;       // entry of "txt/dialogs.txt"
  uint32_t colour = 0;      // ARGB
  float rect[4] = {};       // left, top, right, bottom as screen fractions
};

struct ComicsPage {
  std::string imageName;  // "comics_<file>_image_<page>"
  std::string texture;
  float textureRect[4] = {};  // left, top, right, bottom in texture pixels
  float screenRect[4] = {};   // left, top, right, bottom as screen fractions
  float startFade = 0.0f;     // seconds
  float endFade = 0.0f;
  float alpha = 0.0f;  // 0..255
  int renderQueue = 1;
  std::vector<ComicsText> texts;
};

// What a comics file holds, before any element is made.
struct ComicsFile {
  std::string nextComics;
  float nextComicsStartTime = -1.0f;
  std::vector<ComicsPage> pages;
};

// Reads a comics tree (null gives an empty file). A page or text attribute
// that is missing or holds no usable value keeps the value of the page or
// text before it; non-finite numbers count as missing. Names nothing.
ComicsFile ParseComicsFile(const XmlNode* root);
// A caption colour: the decimal number's low 32 bits, so that opaque colours
// (0x80000000 and above) and negative spellings of them keep their bits.
uint32_t ParseComicsColour(const std::string& text);
// The page's alpha at `clock`: rising through the fade window, 255 after it,
// unchanged before it.
float ComicsPageAlpha(const ComicsPage& page, float clock);

class ComicsPlayer {
 public:
  // Loads the file into hidden widgets; the end prompt is entry 2920 of
  // "txt/dialogs.txt".
  explicit ComicsPlayer(const std::string& fileName);
  // Hides every page image and caption (they stay with the widget manager).
  ~ComicsPlayer();
  ComicsPlayer(const ComicsPlayer&) = delete;
  ComicsPlayer& operator=(const ComicsPlayer&) = delete;

  // Advances the clock by dt seconds, fades the pages and blinks the prompt.
  void Update(float dt);
  void Update();
  // Moves the clock forward to the next page's fade start (or the next
  // comics' start); the clock never moves back.
  void SkipToNextPage();
  bool IsNextComicsDue() const { return !nextComics.empty() && clock >= nextComicsStartTime; }
  bool AllPagesShown() const { return allPagesShown; }
  std::string GetNextComicsName() const { return nextComics; }

  std::string fileName;
  std::vector<ComicsPage> pages;
  float clock = 0.0f;
  bool allPagesShown = false;
  std::string nextComics;
  float nextComicsStartTime = -1.0f;
  std::u16string prompt;
  bool promptOn = false;

 private:
  void Load();
};
