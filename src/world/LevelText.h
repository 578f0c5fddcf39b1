// The level text file: "levels/<name>", one key and its value(s) per line.
//
// Every key is searched on its own from the top of the file (AMBIENT goes on
// from the line after SCENED); the first line that fits the key's pattern
// ends the search. A line fits when its value converts, or when the line ends
// right after the key word (found, value unchanged). The blank in a pattern
// matches any run of blanks, also none, so "MUSIC %s" fits a "MUSIC2 x" line
// (value "2"): files keep MUSIC before MUSIC2 and SKY_TONE_TEX before its
// companions.
//
// Values never overflow their fields: words are scanned with the width of the
// field they go to, numbers that do not fit 32 bits are clamped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Longest line kept (the rest of a longer line is skipped, not read as a line
// of its own).
constexpr size_t kLevelLineLength = 1023;

// Fitting one line to a key's pattern. Results: -1 the line ends right after
// the key word (found, nothing stored), 0 the line does not fit, n > 0 the
// number of values converted and stored.
int ScanLevelInt(const char* line, const char* key, int32_t* out);
int ScanLevelFloat(const char* line, const char* key, float* out);
int ScanLevelFloatPair(const char* line, const char* key, float* first, float* second);
int ScanLevelHex(const char* line, const char* key, uint32_t* out);
// A word without blanks, at most size - 1 characters (the rest of a longer
// word is left unread); out is always terminated.
int ScanLevelWord(const char* line, const char* key, char* out, size_t size);

// The stored name of a map, scene, VIEWMAP or SCREEN value: the value from its
// second character on (dropFirst) or from its first, cut after the third
// character that follows its first '.'. A value without '.' is kept whole.
std::string CutLevelFileName(const char* value, bool dropFirst);

// The lines of an opened level text file and the search position.
class LevelFile {
 public:
  // Reads every line of the file (the file stays open; the caller closes it).
  void Load(FILE* file);
  // The same from text (tests, tools).
  void LoadText(const std::string& text);

  void Rewind() { m_next = 0; }
  size_t LineCount() const { return m_lines.size(); }
  // Lines longer than kLevelLineLength that were cut.
  size_t LongLineCount() const { return m_longLines; }

  // Searches from the current position for the first line that fits; the
  // position is then the line after it. True when one was found.
  template <class Fit>
  bool SearchFrom(Fit fit) {
    while (m_next < m_lines.size()) {
      const char* line = m_lines[m_next++].c_str();
      if (fit(line) != 0) return true;
    }
    return false;
  }
  // Rewinds, then searches.
  template <class Fit>
  bool Search(Fit fit) {
    Rewind();
    return SearchFrom(fit);
  }

  bool FindInt(const char* key, int32_t* out);
  bool FindFloat(const char* key, float* out);
  bool FindFloatPair(const char* key, float* first, float* second);
  bool FindHex(const char* key, uint32_t* out);
  bool FindWord(const char* key, char* out, size_t size);

 private:
  void AddLine(std::string line, bool cut);

  std::vector<std::string> m_lines;
  size_t m_next = 0;
  size_t m_longLines = 0;
};

// Values of the level text file that have no console variable of their own.
struct HdrValueSet {
  float coeff = 1.0f;
  float max = 2.5f;
  float min = 0.01f;
  float up = 1.0f;
  float glow = 1.5f;
};

struct LevelFileSettings {
  // Before the maps.
  char loadingMusic[256] = {};
  uint8_t noLoadInfo = 0;
  char viewMap[256] = {};
  float parallaxAmbient = 0.5f;
  char screenName[256] = {};
  uint8_t hasScreen = 0;
  char skyToneTex[128] = {};
  uint8_t skyToneSwitch = 0;
  int32_t skyToneTexture = -1;
  char colorCorrectTex[256] = {};
  uint8_t colorCorrectSwitch = 0;
  int32_t colorCorrectTexture = -1;
  char waterTexPath[256] = "textures/water/water000.dds";
  float waterTexAnimSpeed = 0.75f;
  uint8_t waterTexKey = 1;  // 0 when WATER_TEX_NORMALMAP is non-zero
  uint8_t wind = 0;
  int32_t helpTextEntry = -1;
  char16_t helpText[512] = {};
  uint8_t rendererHdr = 0;  // the renderer's copy of the level's HDR switch
  float hdrGlow = 1.5f;
  float hdrGlowBase = 0.75f;
  HdrValueSet currentHdr;   // the HDR values in use
  HdrValueSet gHdr;         // the G_ set
  float goldTime = 0.0f;
  float silverTime = 0.0f;
  float trapsCount = 0.0f;
  float passTrapsCount = 0.0f;
  float cameraMinX = 0.0f, cameraMaxX = 0.0f, cameraMinY = 0.0f, cameraMaxY = 0.0f;
  int32_t overlay = 0;
  uint32_t overlayColor = 0;
  float fogMaskSize = 0.5f;
  float map3dLeftTop[2] = {0.0f, 0.0f};
  float map2dLeftTop[2] = {0.0f, 0.0f};
  float map3dRightBottom[2] = {0.0f, 0.0f};
  float map2dRightBottom[2] = {0.0f, 0.0f};
  int32_t lightningState[2] = {0, 0};
  int32_t grassDensity = 5;
  float lightMult = 1.0f;
  float lightAdd = 0.0f;
  float lightCutoff = 0.3f;
  // The maps and the scene (names as stored after cutting).
  char currentMapName[256] = {};
  char mainMapName[256] = {};
  char sceneName[256] = {};
  uint8_t environmentMap = 0;
  // After the scene.
  uint32_t fogColor = 0;
  // Near the end.
  char music[256] = {};
  char music2[256] = {};
  int32_t levelNameEntry = 0;
  // "MAIN_HERO": the person the player steers, -1 none.
  int32_t mainHero = -1;
};
// The values of the level being loaded or last loaded.
extern LevelFileSettings LevelSettings;
// The level's camera limits (MINIMAL_CAMERA_X, MAXIMAL_CAMERA_X,
// MINIMAL_CAMERA_Y, MAXIMAL_CAMERA_Y of the level text, stored as integers).
// A level whose four limits are 0 (no keys) does not limit the focus; a pair
// whose minimum equals its maximum gives no tilt on that axis.
extern int32_t CameraLimits[4];

// The searches of the level load, each in the key order of its group.
// Keys LOADING_MUSIC to SUNRAYS_LEN (before the maps).
void ReadLevelKeysBeforeMaps(LevelFile& file);
// A map or scene key: the stored name of its value (cut as for map names);
// false and out untouched when absent.
bool FindLevelFileName(LevelFile& file, const char* key, char* out, size_t size);
// Keys AMBIENT to HFOG_COLOR: AMBIENT from the current position (the line
// after SCENED), the others from the top.
void ReadLevelKeysAfterScene(LevelFile& file);
// Keys MUSIC, MUSIC2 and LEVELNAME.
void ReadLevelKeysAtEnd(LevelFile& file);
