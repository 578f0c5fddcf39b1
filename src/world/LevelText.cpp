/*
 * Turns the lines of a level text file into LevelSettings, CameraLimits and console variables.
 * Load splits the file into lines; Search hands them from the top to a Scan function, which finds
 * the key word with MatchKey and reads the value with a Convert helper, until one fits. The
 * ReadLevelKeys functions build on this: many keys store a default and let the search overwrite
 * it, while a field without a default keeps what the last level left. ReadLevelKeysAfterScene
 * depends on the search position, so it has to run straight after the search that found SCENED.
 */
#include "world/LevelText.h"

#include "base/files/XmlCVar.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/log/LogMgr.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "base/files/FileSystem.h"
#include "core/LevelRequest.h"
#include "core/TextTables.h"
#include "device/LoadingScreenTexts.h"
#include "world/LevelScoring.h"
#include "device/LevelFileTextures.h"
#include "world/LevelLoadEntry.h"

// One instance serves every level, so a field that the readers below do not reset carries over
// from the level loaded before.
LevelFileSettings LevelSettings;
int32_t CameraLimits[4] = {0, 0, 0, 0};

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Matches the key word at the start of the line, a blank in the key matching
// any run of blanks (also none). Then skips blanks. Null when the key does not
// match; else the position of the value (which may be the end of the line).
const char* MatchKey(const char* line, const char* key) {
  // Leading blanks of the line are not skipped, so an indented key does not match. With the key
  // "FOG ", the line "FOG   1" gives a pointer to "1", and "FOG_END 9" gives one to "_END 9";
  // turning the latter down is left to the conversion.
  const char* p = line;
  for (const char* k = key; *k; ++k) {
    if (IsBlank(*k)) {
      while (IsBlank(*p)) ++p;
      continue;
    }
    if (*p != *k) return nullptr;
    ++p;
  }
  while (IsBlank(*p)) ++p;
  return p;
}

// Decimal integer as a scan reads it: optional sign and at least one digit;
// clamped to 32 bits.
bool ConvertInt(const char*& p, int32_t* out) {
  // strtoll returns 0 both for "0" and for text it cannot read, so the digit test decides whether
  // there is a number. p and out change only on success: "12.7" stores 12 and leaves p at ".7".
  const char* q = p;
  if (*q == '+' || *q == '-') ++q;
  if (!std::isdigit(static_cast<unsigned char>(*q))) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(p, &end, 10);
  // 3000000000 becomes 2147483647. strtoll itself stops at the 64-bit limits, so longer numbers
  // end up clamped too.
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  *out = static_cast<int32_t>(v);
  p = end;
  return true;
}

bool ConvertFloat(const char*& p, float* out) {
  char* end = nullptr;
  const float v = std::strtof(p, &end);
  // strtof leaves end at p when nothing converts. p and out then stay as they were, which lets
  // ScanLevelFloatPair keep its second value.
  if (end == p) return false;
  *out = v;
  p = end;
  return true;
}

// Hexadecimal number with an optional "0x" prefix; clamped to 32 bits.
bool ConvertHex(const char*& p, uint32_t* out) {
  const char* q = p;
  if (*q == '+' || *q == '-') ++q;
  // The prefix is passed over only when a hex digit follows it; otherwise its "0" is the number,
  // so "0xg" stores 0.
  if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X') && std::isxdigit(static_cast<unsigned char>(q[2]))) q += 2;
  if (!std::isxdigit(static_cast<unsigned char>(*q))) return false;
  char* end = nullptr;
  unsigned long long v = std::strtoull(p, &end, 16);
  // A minus sign makes strtoull wrap around in 64 bits. Clamping would turn "-2" into FFFFFFFF,
  // whereas the plain cast keeps the low 32 bits, FFFFFFFE.
  if (v > UINT32_MAX && *p != '-') v = UINT32_MAX;
  *out = static_cast<uint32_t>(v);
  p = end;
  return true;
}

// Text longer than size - 1 bytes is cut to leave room for the terminator; a size of 0 writes
// nothing.
void CopyName(char* out, size_t size, const std::string& text) {
  if (size == 0) return;
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

// A file name read from the level file, normalised in place and confined to
// the game folder and the package as the level name is; a refused name gets
// a log row and is emptied (an empty name would open the folder itself).
bool ConfineLevelFileName(const char* key, char* name, size_t size) {
  char confined[1024];
  // The smaller of the two sizes is passed so that the confined path fits both this buffer and the
  // caller's field.
  if (!NormalizeConfinedPath(name, confined, size < sizeof confined ? size : sizeof confined)) {
    // The searches pass keys with a trailing blank for MatchKey; the log row shows them without
    // it.
    std::string k(key);
    while (!k.empty() && k.back() == ' ') k.pop_back();
    ENGINE_LOG(3, "level file %s: %s value \"%s\" names no file inside the game folder and is ignored", LoadedLevelName,
               k.c_str(), name);
    // Emptied only after the log row above has printed the refused name.
    name[0] = 0;
    return false;
  }
  CopyName(name, size, confined);
  return true;
}

}  // namespace

// The newline counts as a blank, so "RAIN\n" reaches the end of the line and gives -1 with out
// unchanged.
int ScanLevelInt(const char* line, const char* key, int32_t* out) {
  const char* p = MatchKey(line, key);
  if (!p) return 0;
  if (!*p) return -1;
  return ConvertInt(p, out) ? 1 : 0;
}

int ScanLevelFloat(const char* line, const char* key, float* out) {
  const char* p = MatchKey(line, key);
  if (!p) return 0;
  if (!*p) return -1;
  return ConvertFloat(p, out) ? 1 : 0;
}

int ScanLevelFloatPair(const char* line, const char* key, float* first, float* second) {
  const char* p = MatchKey(line, key);
  if (!p) return 0;
  if (!*p) return -1;
  // A missing first number rejects the line, but a missing second one still returns 1, with first
  // stored and second untouched.
  if (!ConvertFloat(p, first)) return 0;
  while (IsBlank(*p)) ++p;
  return ConvertFloat(p, second) ? 2 : 1;
}

int ScanLevelHex(const char* line, const char* key, uint32_t* out) {
  const char* p = MatchKey(line, key);
  if (!p) return 0;
  if (!*p) return -1;
  return ConvertHex(p, out) ? 1 : 0;
}

int ScanLevelWord(const char* line, const char* key, char* out, size_t size) {
  const char* p = MatchKey(line, key);
  if (!p) return 0;
  // On this path out is not even terminated, so callers fill their buffer before the search.
  if (!*p) return -1;
  if (size == 0) return 0;
  size_t n = 0;
  // One place is held back for the terminator: with a size of 4 the word "abcdef" is stored as
  // "abc".
  while (p[n] && !IsBlank(p[n]) && n < size - 1) {
    out[n] = p[n];
    ++n;
  }
  out[n] = 0;
  return 1;
}

std::string CutLevelFileName(const char* value, bool dropFirst) {
  std::string s = value ? value : "";
  if (dropFirst && !s.empty()) s.erase(0, 1);
  // The first '.' decides, even one in a folder name. With dropFirst, "/maps/a.mapold" becomes
  // "maps/a.mapold", its dot is at index 6, and the resize to 10 leaves "maps/a.map". A shorter
  // ending such as "a.x" is kept.
  const size_t dot = s.find('.');
  if (dot != std::string::npos && s.size() > dot + 4) s.resize(dot + 4);
  return s;
}

void LevelFile::AddLine(std::string line, bool cut) {
  // A line is text up to its first NUL byte, as a C string would be.
  const size_t nul = line.find('\0');
  if (nul != std::string::npos) line.resize(nul);
  if (cut) ++m_longLines;
  m_lines.push_back(std::move(line));
}

void LevelFile::Load(FILE* file) {
  // Resetting first lets one object be loaded again; a null file leaves it empty, so later
  // searches find nothing.
  m_lines.clear();
  m_next = 0;
  m_longLines = 0;
  if (!file) return;
  std::string line;
  bool cut = false;
  // An int, since a char could not tell the byte 0xFF from EOF.
  int c;
  while ((c = std::fgetc(file)) != EOF) {
    if (c == '\n') {
      // The newline is added even to a line already at the length limit, so a stored line can hold
      // kLevelLineLength + 1 characters.
      line.push_back('\n');
      AddLine(std::move(line), cut);
      // A moved-from string has no guaranteed content, so it is cleared before the next line is
      // collected.
      line.clear();
      cut = false;
      continue;
    }
    if (line.size() < kLevelLineLength)
      line.push_back(static_cast<char>(c));
    else
      cut = true;
  }
  // Keeps a last line that has no newline after it.
  if (!line.empty() || cut) AddLine(std::move(line), cut);
  if (m_longLines) ENGINE_LOG(3, "level file: %zu lines longer than %zu characters were cut", m_longLines, kLevelLineLength);
}

void LevelFile::LoadText(const std::string& text) {
  // fmemopen takes a non-const pointer, but the mode "rb" only reads, so the caller's text is not
  // changed.
  FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  if (!file) {
    // fmemopen refuses an empty buffer.
    m_lines.clear();
    m_next = 0;
    m_longLines = 0;
    return;
  }
  Load(file);
  std::fclose(file);
}

// True also for a line with nothing after the key word, where out is not written. Callers
// therefore put their default into out first.
bool LevelFile::FindInt(const char* key, int32_t* out) {
  return Search([&](const char* line) { return ScanLevelInt(line, key, out); });
}
bool LevelFile::FindFloat(const char* key, float* out) {
  return Search([&](const char* line) { return ScanLevelFloat(line, key, out); });
}
bool LevelFile::FindFloatPair(const char* key, float* first, float* second) {
  return Search([&](const char* line) { return ScanLevelFloatPair(line, key, first, second); });
}
bool LevelFile::FindHex(const char* key, uint32_t* out) {
  return Search([&](const char* line) { return ScanLevelHex(line, key, out); });
}
bool LevelFile::FindWord(const char* key, char* out, size_t size) {
  return Search([&](const char* line) { return ScanLevelWord(line, key, out, size); });
}

namespace {

// An integer key stored into a byte: its low byte.
void FindByte(LevelFile& file, const char* key, uint8_t* out) {
  // v starts as the current byte so that a bare key word writes the same byte back. Only the low 8
  // bits survive: 256 stores 0 and -1 stores 255.
  int32_t v = *out;
  if (file.FindInt(key, &v)) *out = static_cast<uint8_t>(v & 0xFF);
}

// A float key stored scaled; default first.
void FindScaled(LevelFile& file, const char* key, float* out, float defaultValue, float scale) {
  *out = defaultValue;
  float v = 0.0f;
  int r = 0;
  // The lambda keeps the scan result in r, because the bool from Search cannot tell a bare key
  // word (-1) from a stored value (1).
  file.Search([&](const char* line) { return r = ScanLevelFloat(line, key, &v); });
  // The default is already in final units and is not scaled: SKY_TONE_TEX_SIZE 50 gives 50 * 0.01
  // = 0.5, a missing key gives 1.0.
  if (r > 0) *out = v * scale;
}

// A file-name key whose value is cut as a map name; out untouched when the
// key is absent or its line ends after the key word. A name that leaves the
// game folder counts as absent (found 0).
bool FindCutName(LevelFile& file, const char* key, char* out, size_t size, bool dropFirst, int* found) {
  char word[1024] = {};
  int r = 0;
  const bool hit = file.Search([&](const char* line) { return r = ScanLevelWord(line, key, word, sizeof word); });
  // found receives 1 for a value, -1 for a bare key word and 0 for no fitting line.
  if (found) *found = hit ? r : 0;
  if (!hit || r < 0) return hit;
  const std::string cut = CutLevelFileName(word, dropFirst);
  if (cut.size() >= size) ENGINE_LOG(3, "level file: value of %s is longer than %zu characters and was cut", key, size - 1);
  // The name is checked in a separate buffer so that a refused one does not reach out. size must
  // not exceed the 1024 bytes of this buffer.
  char name[1024];
  CopyName(name, size, cut);
  if (!ConfineLevelFileName(key, name, size)) {
    if (found) *found = 0;
    return false;
  }
  CopyName(out, size, name);
  return true;
}

// A file-name key taken as written; a name that leaves the game folder
// leaves out as it was before the search.
void FindConfinedWord(LevelFile& file, const char* key, char* out, size_t size) {
  // A bare key word counts as found but stores nothing, so the buffer starts with the old content
  // of out; the check then runs on that instead of on unset memory.
  char name[1024];
  CopyName(name, size, out);
  if (file.FindWord(key, name, size) && ConfineLevelFileName(key, name, size)) CopyName(out, size, name);
}

}  // namespace

bool FindLevelFileName(LevelFile& file, const char* key, char* out, size_t size) {
  int r = 0;
  // Callers pass the bare key; the blank added here lets MatchKey skip the gap before the value. A
  // key word without a value gives r = -1 and so false.
  const std::string k = std::string(key) + " ";
  const bool hit = FindCutName(file, k.c_str(), out, size, true, &r);
  return hit && r > 0;
}

void ReadLevelKeysBeforeMaps(LevelFile& file) {
  LevelFileSettings& s = LevelSettings;

  // Emptied first, so a level without the key passes an empty name to SetLevelMusicName instead of
  // the last level's.
  s.loadingMusic[0] = 0;
  FindConfinedWord(file, "LOADING_MUSIC ", s.loadingMusic, sizeof s.loadingMusic);
  SetLevelMusicName(s.loadingMusic);

  int32_t dummy = 0;
  // The key's presence is what counts, not its number: "NO_LOAD_INFO 0" also stores 1.
  s.noLoadInfo = file.FindInt("NO_LOAD_INFO ", &dummy) ? 1 : 0;
  LevelLoadControl.loadingTextHidden = s.noLoadInfo;

  cv::moon = 0;
  FindByte(file, "MOON ", &cv::moon);

  s.viewMap[0] = 0;
  FindCutName(file, "VIEWMAP ", s.viewMap, sizeof s.viewMap, true, nullptr);

  s.parallaxAmbient = 0.5f;
  file.FindFloat("PARALLAX_AMBIENT ", &s.parallaxAmbient);

  // screenName is not cleared and may still hold an earlier level's name; hasScreen tells whether
  // this level gave one.
  s.hasScreen = 0;
  int r = 0;
  FindCutName(file, "SCREEN ", s.screenName, sizeof s.screenName, true, &r);
  s.hasScreen = r > 0 ? 1 : 0;

  s.skyToneTexture = -1;
  s.skyToneSwitch = 0;
  // Unlike VIEWMAP and SCREEN, this value keeps its first character. r can be reused because
  // FindCutName sets it on every call.
  FindCutName(file, "SKY_TONE_TEX  ", s.skyToneTex, sizeof s.skyToneTex, false, &r);
  s.skyToneSwitch = r > 0 ? 1 : 0;

  FindScaled(file, "SKY_TONE_TEX_SIZE ", &cv::SKY_TONE_TEX_SIZE, 1.0f, 0.01f);
  cv::SKY_TONE_TEX_ROT = 0.0f;
  file.FindFloat("SKY_TONE_TEX_ROT ", &cv::SKY_TONE_TEX_ROT);

  // Both fields are reset first, so a missing, bare or refused name leaves colour correction off
  // with texture -1. The name is used whole, without the cut made for map names.
  s.colorCorrectSwitch = 0;
  s.colorCorrectTexture = -1;
  {
    char word[256] = {};
    int cr = 0;
    file.Search([&](const char* line) { return cr = ScanLevelWord(line, "COLOR_CORRECT_TEX ", word, sizeof word); });
    if (cr > 0 && ConfineLevelFileName("COLOR_CORRECT_TEX", word, sizeof word)) {
      CopyName(s.colorCorrectTex, sizeof s.colorCorrectTex, word);
      s.colorCorrectTexture = CreateMdlTexture(s.colorCorrectTex, kColorCorrectTextureUsage, 0.0f, 0, 0, 0, 0, 0, 0, 0);
      s.colorCorrectSwitch = 1;
    }
  }

  // There is no reset here: without the key the path stays that of the previous level, or the
  // struct's default on the first load.
  FindConfinedWord(file, "WATER_TEX_PATH ", s.waterTexPath, sizeof s.waterTexPath);
  FindScaled(file, "WATER_TEX_ANIM_SPD ", &s.waterTexAnimSpeed, 0.75f, 0.01f);
  {
    int32_t v = 0;
    int wr = 0;
    // The stored value is inverted: WATER_TEX_NORMALMAP 1 gives 0, while 0, a bare key word or no
    // key gives 1.
    s.waterTexKey = 1;
    file.Search([&](const char* line) { return wr = ScanLevelInt(line, "WATER_TEX_NORMALMAP ", &v); });
    if (wr > 0) s.waterTexKey = v != 0 ? 0 : 1;
  }

  s.wind = 0;
  FindByte(file, "WIND ", &s.wind);

  {
    int32_t entry = -1;
    int hr = 0;
    s.helpTextEntry = -1;
    s.helpText[0] = 0;
    file.Search([&](const char* line) { return hr = ScanLevelInt(line, "HELPTXT ", &entry); });
    if (hr > 0) {
      s.helpTextEntry = entry;
      GetTextLine("txt/system.txt", entry, s.helpText, sizeof s.helpText / sizeof s.helpText[0]);
    }
    // Called with or without the key, so a level without HELPTXT replaces an earlier help text
    // with an empty one.
    SetLoadingScreenHelpText(s.helpText);
  }

  {
    int32_t v = 0;
    int hr = 0;
    // The level can only switch HDR off: "HDR 0" stores 0, while "HDR 1" leaves the value of
    // HdrEffects, even when that is 0.
    cv::hdr = HdrEffects;
    file.Search([&](const char* line) { return hr = ScanLevelInt(line, "HDR ", &v); });
    if (hr > 0 && v == 0) cv::hdr = 0;
    s.rendererHdr = cv::hdr;
  }

  cv::hdr_coeff = 1.0f;
  file.FindFloat("HDR_COEFF ", &cv::hdr_coeff);
  cv::hdr_max = 2.5f;
  file.FindFloat("HDR_MAX ", &cv::hdr_max);
  cv::hdr_min = 0.01f;
  file.FindFloat("HDR_MIN ", &cv::hdr_min);
  cv::hdr_up = 1.0f;
  file.FindFloat("HDR_UP ", &cv::hdr_up);
  {
    float v = 0.0f;
    int gr = 0;
    s.hdrGlow = 1.5f;
    s.hdrGlowBase = 0.75f;
    file.Search([&](const char* line) { return gr = ScanLevelFloat(line, "HDR_GLOW ", &v); });
    // One key sets both glow values, whose defaults differ: HDR_GLOW 2 replaces 1.5 and 0.75 with
    // 2.
    if (gr > 0) s.hdrGlow = s.hdrGlowBase = v;
  }
  // Built after the HDR keys and before the G_ keys, so each G_ value that the file leaves out
  // equals the level's ordinary one.
  const HdrValueSet set{cv::hdr_coeff, cv::hdr_max, cv::hdr_min, cv::hdr_up, s.hdrGlowBase};
  s.currentHdr = set;
  s.gHdr = set;

  file.FindFloat("G_HDR_COEFF ", &s.gHdr.coeff);
  file.FindFloat("G_HDR_MAX ", &s.gHdr.max);
  // The scoring values keep the previous level's value without their key.
  if (file.FindFloat("LEVEL_GOLD_TIME ", &s.goldTime)) SetLevelGoldTime(s.goldTime);
  if (file.FindFloat("LEVEL_SILVER_TIME ", &s.silverTime)) SetLevelSilverTime(s.silverTime);
  // Read as a float and truncated for the setter: "12.8" leaves 12.8 in the settings and passes on
  // 12.
  if (file.FindFloat("TRAPS_COUNT ", &s.trapsCount)) SetTrapsCount(static_cast<int32_t>(s.trapsCount));
  if (file.FindFloat("PASS_LEVEL_TRAPS_COUNT ", &s.passTrapsCount))
    SetPassLevelTrapsCount(static_cast<int32_t>(s.passTrapsCount));
  // These four keep the limits as floats; ReadLevelKeysAtEnd searches the same keys again to fill
  // CameraLimits.
  file.FindFloat("MINIMAL_CAMERA_X ", &s.cameraMinX);
  file.FindFloat("MAXIMAL_CAMERA_X ", &s.cameraMaxX);
  file.FindFloat("MINIMAL_CAMERA_Y ", &s.cameraMinY);
  file.FindFloat("MAXIMAL_CAMERA_Y ", &s.cameraMaxY);
  file.FindFloat("G_HDR_MIN ", &s.gHdr.min);
  file.FindFloat("G_HDR_UP ", &s.gHdr.up);
  file.FindFloat("G_HDR_GLOW ", &s.gHdr.glow);

  // The default is the glow read above, so this must come after HDR_GLOW: with HDR_GLOW 2 and no
  // key of its own, the model glow is 2.
  cv::hdr_mdl_glow = s.hdrGlow;
  file.FindFloat("HDR_MDL_GLOW ", &cv::hdr_mdl_glow);
  cv::hdr_env_glow = 1.35f;
  file.FindFloat("HDR_ENV_GLOW ", &cv::hdr_env_glow);
  cv::hdr_spec = 0.3f;
  file.FindFloat("HDR_SPEC ", &cv::hdr_spec);
  cv::DEF_SUN_MULT = 2.0f;
  file.FindFloat("DEF_SUN_MULT ", &cv::DEF_SUN_MULT);
  cv::DEF_LIGHT_MULT = 2.0f;
  file.FindFloat("DEF_LIGHT_MULT ", &cv::DEF_LIGHT_MULT);
  cv::MH_AMBIENT_MUL = 100.0f;
  file.FindFloat("MH_AMBIENT_MUL ", &cv::MH_AMBIENT_MUL);

  {
    int32_t overlay = 0;
    int orr = 0;
    file.Search([&](const char* line) { return orr = ScanLevelInt(line, "OVERLAY ", &overlay); });
    s.overlay = orr > 0 ? overlay : 0;
    s.overlayColor = 0;
    file.FindHex("OVERLAY_COLOR ", &s.overlayColor);
    if (s.overlay != 0) {
      cv::overlay = 1;
      // The colour is laid out as RRGGBB: FF8000 gives 255 / 255 = 1.0, 128 / 255 = 0.502 and 0.0.
      cv::overlay_r = static_cast<float>((s.overlayColor >> 16) & 0xFF) / 255.0f;
      cv::overlay_g = static_cast<float>((s.overlayColor >> 8) & 0xFF) / 255.0f;
      cv::overlay_b = static_cast<float>(s.overlayColor & 0xFF) / 255.0f;
    }
  }

  FindScaled(file, "FOG_MASK_SIZE ", &cv::Fog_Mask_Size, 0.5f, 0.01f);

  {
    float a = 0.0f, b = 0.0f;
    int pr = 0;
    // a and b are shared by the four calls, so pr decides what is copied; a left-over b from an
    // earlier key is not stored when only one number was read. The 3D corners change sign: "10
    // -20" is stored as -10 and 20.
    auto pair = [&](const char* key, float* out, bool negate) {
      pr = 0;
      file.Search([&](const char* line) { return pr = ScanLevelFloatPair(line, key, &a, &b); });
      if (pr >= 1) out[0] = negate ? -a : a;
      if (pr >= 2) out[1] = negate ? -b : b;
    };
    pair("MAP3DCOORDLEFTTOP ", s.map3dLeftTop, true);
    pair("MAP2DCOORDLEFTTOP ", s.map2dLeftTop, false);
    pair("MAP3DCOORDRIGHTBOTTOM ", s.map3dRightBottom, true);
    pair("MAP2DCOORDRIGHTBOTTOM ", s.map2dRightBottom, false);
  }

  s.lightningState[0] = s.lightningState[1] = 0;
  cv::rain = 0;
  file.FindInt("RAIN ", &cv::rain);
  {
    int32_t snow = 0;
    // Read after RAIN so that snow wins: RAIN 1 with SNOW 1 gives 2, while SNOW 0 leaves RAIN as
    // it was.
    if (file.FindInt("SNOW ", &snow) && snow != 0) cv::rain = 2;
  }
  cv::grass = 1;
  file.FindInt("GRASS ", &cv::grass);
  s.grassDensity = 5;
  file.FindInt("GRASS_DENSITY ", &s.grassDensity);
  s.lightMult = 1.0f;
  file.FindFloat("LIGHT_MULT ", &s.lightMult);
  s.lightAdd = 0.0f;
  file.FindFloat("LIGHT_ADD ", &s.lightAdd);
  s.lightCutoff = 0.3f;
  file.FindFloat("LIGHT_CUTOFF ", &s.lightCutoff);
  cv::light_disable_dist = 5000.0f;
  file.FindFloat("LIGHT_DISABLE_DIST ", &cv::light_disable_dist);
  cv::light_disable_spec = 1500.0f;
  file.FindFloat("LIGHT_DISABLE_SPEC ", &cv::light_disable_spec);
  cv::ZClip = 0.0f;
  file.FindFloat("ZCLIP ", &cv::ZClip);
  cv::sunrays = 0;
  FindByte(file, "SUNRAYS ", &cv::sunrays);
  FindScaled(file, "SUNRAYS_FORCE ", &cv::sunrays_force, 1.0f, 0.0001f);
  // With this scale SUNRAYS_LEN 25 gives 0.025, the same as the default.
  FindScaled(file, "SUNRAYS_LEN ", &cv::sunrays_len, 0.025f, 0.001f);
}

void ReadLevelKeysAfterScene(LevelFile& file) {
  // AMBIENT: from the line after SCENED to the end; the last line wins.
  file.SearchFrom([&](const char* line) {
    // The scan result is dropped and 0 returned, so the search runs on to the last line and each
    // fitting line overwrites the one before.
    ScanLevelHex(line, "AMBIENT ", &cv::ambient);
    return 0;
  });
  // Rewinds, so it must follow the AMBIENT search. "FOG " also matches the start of "FOG_START",
  // but "_START" has no digit and that line is passed over. Keys missing in this group keep their
  // previous values.
  FindByte(file, "FOG ", &cv::fog);
  file.FindFloat("FOG_START ", &cv::fog_start);
  file.FindFloat("FOG_END ", &cv::fog_end);
  file.FindHex("FOG_COLOR ", &LevelSettings.fogColor);
  FindByte(file, "HFOG ", &cv::hfog);
  file.FindFloat("HFOG_Y_START ", &cv::hfog_y_start);
  file.FindFloat("HFOG_Y_END ", &cv::hfog_y_end);
  file.FindHex("HFOG_COLOR ", &cv::hfog_color);
}

void ReadLevelKeysAtEnd(LevelFile& file) {
  LevelFileSettings& s = LevelSettings;
  // Both music names are emptied first, so silence in the file does not bring back the last
  // level's music.
  s.music[0] = 0;
  FindConfinedWord(file, "MUSIC ", s.music, sizeof s.music);
  s.music2[0] = 0;
  FindConfinedWord(file, "MUSIC2 ", s.music2, sizeof s.music2);
  file.FindInt("LEVELNAME ", &s.levelNameEntry);
  // The camera limits (a level without them keeps the previous ones).
  const char* const limitKeys[4] = {"MINIMAL_CAMERA_X ", "MAXIMAL_CAMERA_X ", "MINIMAL_CAMERA_Y ", "MAXIMAL_CAMERA_Y "};
  for (int i = 0; i < 4; ++i) {
    // A limit key without a number counts as found and passes this 0 on; only a missing key keeps
    // the old limit.
    float value = 0.0f;
    if (file.FindFloat(limitKeys[i], &value)) CameraLimits[i] = TruncateToInt32(value);
  }
  // The hero person of the level (its index in the scene's persons).
  s.mainHero = -1;
  file.FindInt("MAIN_HERO ", &s.mainHero);
}
