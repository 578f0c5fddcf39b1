// Comics: still pictures that fade in one after the other at set times, each
// with captions from the dialog text table, loaded from a comics file onto
// the widget layer and played by the front-end menu.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class XmlNode;

struct ComicsText {
  std::string elementName;
  int32_t textNumber = 0;
  int32_t colour = 0;  // ARGB
  float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

struct ComicsPage {
  std::string imageName;
  std::string texture;
  float textureRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float screenRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float startFade = 0.0f;
  float endFade = 0.0f;
  float alpha = 0.0f;
  int32_t renderQueue = 1;
  std::vector<ComicsText> texts;
};

class ComicsPlayer {
 public:
  explicit ComicsPlayer(const std::string& file);
  ~ComicsPlayer();
  ComicsPlayer(const ComicsPlayer&) = delete;
  ComicsPlayer& operator=(const ComicsPlayer&) = delete;

  void Load();
  // The same from the file's text already in memory (fileName names it in
  // the log).
  void LoadFromText(const std::string& text);
  void Update();
  void SkipToNextPage();
  bool IsNextComicsDue() const;
  bool AllPagesShown() const;
  std::string GetNextComicsName() const;

  std::string fileName;
  std::vector<ComicsPage> pages;
  float clock = 0.0f;
  bool allPagesShown = false;
  std::string nextComics;
  float nextComicsStartTime = -1.0f;
  std::u16string prompt;
  bool promptOn = false;

 private:
  void LoadTree(const XmlNode& root);
};

// Tests: the process-wide counters that name the comics elements, and the
// prompt's blink timer, back to 0.
void ResetComicsCounters();
