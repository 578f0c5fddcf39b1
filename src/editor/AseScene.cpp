/*
 * Reads the text of an exported 3D scene into an AseScene: material slots, lights, placed models,
 * portals, mirrors and triangles. Run counts the objects, then reads materials, lights and meshes
 * over one shared line cursor, which goes back to the start for the lights and again for the
 * meshes. Materials come first because mesh faces find their slot through the material map. Most
 * defects in the text cost a warning and the affected item, while a few stop the read with a
 * reason in the error string.
 */
#include "editor/AseScene.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <array>
#include <map>
#include <random>

namespace mapc {

// Settings 1, 2 and 3 give 2, 3 and 4 samples per axis, so setting 3 means 16 per square. Ambient
// occlusion overrides the setting with a single sample.
int CompileSettings::SamplesPerAxis() const {
  if (ambientOcclusion) return 1;
  switch (antialiasing) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    default: return 1;
  }
}

// ---------------------------------------------------------------------------
// Summary log
// ---------------------------------------------------------------------------

SummaryLog::~SummaryLog() { Close(); }

// Closes a log that is still open and empties an existing file. If opening fails, Printf goes on
// collecting text in memory.
bool SummaryLog::Open(const std::string& path) {
  Close();
  m_file = std::fopen(path.c_str(), "wb");
  return m_file != nullptr;
}

// Clearing the pointer lets the destructor or a later Open call this again without closing the
// file twice.
void SummaryLog::Close() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}

namespace {
// A formatted line of at most 2047 characters.
std::string FormatLine(const char* format, va_list args) {
  char text[2048];
  std::vsnprintf(text, sizeof text, format, args);
  return text;
}
}  // namespace

// The text is kept in memory whether or not a file is open. Flushing after each call leaves the
// file complete up to the last message if the process dies.
void SummaryLog::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatLine(format, args);
  va_end(args);
  m_text += text;
  if (m_file) {
    std::fputs(text.c_str(), m_file);
    std::fflush(m_file);
  }
}

void SummaryLog::Warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string line = FormatLine(format, args);
  va_end(args);
  const char* text = line.c_str();
  ++m_warnings;
  // The finished text goes in as an argument, not as the format, so a percent sign from a scene
  // name is printed as it is.
  Printf("*******************************************\nWarning !!! %s \n ", text);
  std::fprintf(stderr, "mapcompile: warning: %s\n", text);
}

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

namespace {

// Lines of the scene text, at most kAseLineLength - 1 characters each; a
// longer line is cut there (with a warning) and its rest skipped.
class LineReader {
 public:
  // Keeps a reference to the text, which must outlive the reader.
  LineReader(const std::string& text, SummaryLog& log) : m_text(text), m_log(log) { line[0] = 0; }

  // Moves to the next line, or delivers the current one again after PushBack. At the end of the
  // text it empties the line, so patterns tried afterwards match nothing instead of matching the
  // last line again.
  bool Next() {
    if (m_pushedBack) {
      m_pushedBack = false;
      return true;
    }
    if (m_pos >= m_text.size()) {
      line[0] = 0;
      m_eof = true;
      return false;
    }
    // A last line without a newline counts too. The position then ends one past the size, which is
    // why the end test uses >=.
    size_t end = m_text.find('\n', m_pos);
    if (end == std::string::npos) end = m_text.size();
    size_t length = end - m_pos;
    // Drops the carriage return of a CRLF line end.
    if (length > 0 && m_text[m_pos + length - 1] == '\r') --length;
    ++m_lineNumber;
    if (length >= kAseLineLength) {
      m_log.Warning("scene line %u is longer than %zu characters; its rest is skipped", m_lineNumber,
                    kAseLineLength - 1);
      length = kAseLineLength - 1;
    }
    std::memcpy(line, m_text.data() + m_pos, length);
    line[length] = 0;
    // A NUL inside the text ends the line for the patterns; it is harmless.
    m_pos = end + 1;
    return true;
  }
  // Running past the end is harmless: the line is then empty.
  void Skip(int n) {
    for (int i = 0; i < n; ++i) Next();
  }
  // Clears the pushed-back state as well, since otherwise the next Next() would deliver the
  // emptied line and not the first one.
  void Rewind() {
    m_pos = 0;
    m_lineNumber = 0;
    m_eof = false;
    m_pushedBack = false;
    line[0] = 0;
  }
  // The current line is delivered again by the next Next().
  void PushBack() { m_pushedBack = true; }
  // A pushed-back line still has to be delivered, so the end is not reported while one is pending.
  bool Eof() const { return m_eof && !m_pushedBack; }
  uint32_t LineNumber() const { return m_lineNumber; }

  // The current line, matched directly by the parsing code. Buffers of this same length receive
  // %1023s conversions, so kAseLineLength must not drop below 1024.
  char line[kAseLineLength];

 private:
  const std::string& m_text;
  SummaryLog& m_log;
  size_t m_pos = 0;
  uint32_t m_lineNumber = 0;
  bool m_eof = false;
  bool m_pushedBack = false;
};

// sscanf that tells whether all n conversions matched.
bool Match(const char* line, const char* format, int n, ...) __attribute__((format(scanf, 2, 4)));
// Blanks in a format match any run of white space, even none, so a leading tab in a pattern is
// optional. A pattern that starts with the asterisk needs its keyword in the first column. An
// empty line gives EOF, which never equals n.
bool Match(const char* line, const char* format, int n, ...) {
  va_list args;
  va_start(args, n);
  int got = std::vsscanf(line, format, args);
  va_end(args);
  return got == n;
}

bool Prefix(const char* name, const char* prefix) { return strncasecmp(name, prefix, std::strlen(prefix)) == 0; }

// The name after its opening quote.
const char* AfterQuote(const char* token) { return token[0] == '"' ? token + 1 : token; }

// Character i of a name, 0 past its end.
char CharAt(const char* s, size_t i) {
  // The length test lets callers probe fixed positions in names that may be shorter.
  size_t n = std::strlen(s);
  return i < n ? s[i] : 0;
}
// The decimal number of characters [from, to] (stops at a non-digit).
int DigitsAt(const char* s, size_t from, size_t to) {
  // In "dynamic_03_250" the range 8 to 9 gives 3 and 11 to 13 gives 250. A missing or non-digit
  // first character gives 0.
  int v = 0;
  for (size_t i = from; i <= to; ++i) {
    char c = CharAt(s, i);
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
  }
  return v;
}
// Only the digits 1 to 9 mean plus; a 0, another character or the end of the name means minus.
float SignAt(const char* s, size_t i) {
  char c = CharAt(s, i);
  return (c >= '1' && c <= '9') ? 1.0f : -1.0f;
}

// Rejects NaN and infinities as well as finite values beyond kMaxCoordinate.
bool Finite3(const float* v) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(v[i]) || std::fabs(v[i]) > kMaxCoordinate) return false;
  return true;
}

// 4x4 row-vector matrices.
struct Mat4 {
  // Points are rows multiplied from the left, so row 3 holds the translation.
  float m[4][4];
  static Mat4 Identity() {
    Mat4 r{};
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1;
    return r;
  }
};
// With row vectors the product applies a first and then b.
Mat4 Mul(const Mat4& a, const Mat4& b) {
  Mat4 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}
// After the matrix the axes are changed from (x, y, z) to (-x, z, -y): with an identity matrix (1,
// 2, 3) becomes (-1, 3, -2). The temporary lets in and out be the same array.
void TransformPoint(const Mat4& M, const float in[3], float out[3]) {
  float t[3];
  for (int j = 0; j < 3; ++j) t[j] = in[0] * M.m[0][j] + in[1] * M.m[1][j] + in[2] * M.m[2][j] + M.m[3][j];
  out[0] = -t[0];
  out[1] = t[2];
  out[2] = -t[1];
}
// Leaves out the translation, scales to unit length and changes the axes as TransformPoint does. A
// zero vector stays zero, so a normal that was not read does not turn into NaN.
void TransformDirection(const Mat4& M, const float in[3], float out[3]) {
  float t[3];
  for (int j = 0; j < 3; ++j) t[j] = in[0] * M.m[0][j] + in[1] * M.m[1][j] + in[2] * M.m[2][j];
  float len = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
  if (len > 0) for (float& c : t) c /= len;
  out[0] = -t[0];
  out[1] = t[2];
  out[2] = -t[1];
}

void Cross(const float a[3], const float b[3], float r[3]) {
  r[0] = a[1] * b[2] - a[2] * b[1];
  r[1] = a[2] * b[0] - a[0] * b[2];
  r[2] = a[0] * b[1] - a[1] * b[0];
}

// Holds the state of one scene read. The Read methods share the line cursor r, so where one of
// them stops decides what the next one sees first.
struct Reader {
  LineReader r;
  const CompileSettings& settings;
  AseScene& scene;
  SummaryLog& log;
  std::string& error;
  // The fixed seed gives the same phases for the same scene on every run. An added or removed draw
  // shifts the phases of the lights that follow.
  std::minstd_rand random{12345};

  Reader(const std::string& text, const CompileSettings& s, AseScene& sc, SummaryLog& l, std::string& e)
      : r(text, l), settings(s), scene(sc), log(l), error(e) {}

  // Gives 0 to 1 with both ends included, in 32768 steps.
  float RandomPhase() { return float(random() % 32768) * (1.0f / 32767.0f); }

  // Returns false so that callers can set the reason and leave in one statement.
  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    error = FormatLine(format, args);
    va_end(args);
    return false;
  }

  // Reads lines until pred holds (true) or the text ends (false).
  template <class P>
  bool Until(P pred) {
    // Steps to a new line before testing, so the current line is never considered. Passed lines
    // are not revisited, and a keyword that is absent uses up the rest of the text.
    while (r.Next())
      if (pred()) return true;
    return false;
  }
  // The same, starting with the current line.
  template <class P>
  bool UntilFromCurrent(P pred) {
    // Needed where an earlier step has already read ahead and may be standing on the wanted line.
    if (!r.Eof() && pred()) return true;
    return Until(pred);
  }
  // Until pred; a line that starts the next object first is left for the
  // object loop (false, with a warning naming what was missing).
  template <class P>
  bool UntilInObject(P pred, const char* missing, const char* objectName) {
    char c;
    while (r.Next()) {
      // Without this test a missing keyword would be taken from the next object. Putting the
      // header back lets the loop in ReadObjects find it.
      if (Match(r.line, "*GEOMOBJECT %c", 1, &c)) {
        log.Warning("%s %s (line %u): object skipped", missing, objectName, r.LineNumber());
        r.PushBack();
        return false;
      }
      if (pred()) return true;
    }
    log.Warning("%s %s: the scene ends inside the object", missing, objectName);
    return false;
  }

  // Expects the cursor on the line that opens the track, steps over one more line and takes four
  // rows of three numbers. An unreadable or out-of-range row keeps its identity values, so the
  // matrix stays finite.
  Mat4 ReadTransform() {
    Mat4 M = Mat4::Identity();
    r.Next();
    for (int row = 0; row < 4; ++row) {
      r.Next();
      float v[3];
      if (Match(r.line, "%f%f%f", 3, &v[0], &v[1], &v[2])) {
        if (Finite3(v)) {
          for (int j = 0; j < 3; ++j) M.m[row][j] = v[j];
        } else {
          log.Warning("transform row with a coordinate out of range (line %u)", r.LineNumber());
        }
      }
    }
    return M;
  }

  // ---- materials ----------------------------------------------------------

  void ApplyProperties(MaterialSlot& slot, bool& diffuse) {
    // The properties are optional but expected in this order. A match moves on one line, and a
    // line that does not match stays for the next test. The cursor therefore ends on the diffuse
    // map line or on the line that fitted none of the remaining tests, which may already open the
    // next material.
    char word[kAseLineLength];
    int value = 0;
    diffuse = false;
    if (Match(r.line, "\t*MATERIAL_WIRESIZE %1023s", 1, word)) {
      slot.flags |= PolygonFlags::NeverShared;
      r.Next();
    }
    if (Match(r.line, "\t*MATERIAL_TWOSIDED %1023s", 1, word)) {
      slot.cull = kCullTwoSided;
      r.Next();
    } else {
      slot.cull = kCullOneSided;
    }
    if (Match(r.line, "\t*FILTER_ADD %1023s", 1, word)) {
      slot.blend = BlendKind::Additive;
      r.Next();
    }
    if (Match(r.line, "\t*FILTER_SUB %1023s", 1, word)) {
      slot.blend = BlendKind::Subtractive;
      r.Next();
    }
    if (Match(r.line, "\t*FILTER_NONE %1023s", 1, word)) r.Next();
    if (Match(r.line, "\t*SELF_ILLUM %d", 1, &value)) {
      // 35 becomes 0.35. The flag below tests the unclamped value, so it needs exactly 100.
      slot.selfIllum = std::min(std::max(value, 0), 100) * 0.01f;
      if (value == 100) slot.flags |= PolygonFlags::NoLighting;
      r.Next();
    }
    if (Match(r.line, "\t*SPECULAR_GLOW %d", 1, &value)) {
      value = std::min(std::max(value, 0), 100);
      // Maps 0 to 100 onto a byte: 50 gives 127 and 100 gives 255. A level of 0 leaves the
      // specular kind alone.
      slot.specularLevel = uint8_t(value * 2.55f);
      if (value != 0) slot.specularKind = 1;
      r.Next();
    }
    if (Match(r.line, "\t*MAP_DIFFUSE %1023s", 1, word)) diffuse = true;
  }

  // Cuts a bitmap token four characters after its first '.'; false when it has none.
  static bool CutAtExtension(char* token) {
    // For a quoted name such as "wall.tga" the cut after .tga also removes the closing quote.
    char* dot = std::strchr(token, '.');
    if (!dot) return false;
    if (std::strlen(dot) > 4) dot[4] = 0;
    return true;
  }

  // Returns the slot index, -1 when the material gets no slot, -2 on a stop.
  int TextureStep(MaterialSlot& slot, bool sub, const char* caption) {
    // Starts on the diffuse map line, takes the texture path from the bitmap line after it, looks
    // at one further map and then registers the slot. The flags, blend and specular kind have to
    // be final by then, because slots are compared by them.
    char token[kAseLineLength];
    if (!Until([&] { return Match(r.line, "\t*BITMAP %1023s", 1, token); })) {
      log.Warning("material %s: no bitmap line before the end of the scene", caption);
      return -1;
    }
    if (!CutAtExtension(token)) {
      log.Warning("Wrong texture name: material %s, line %u: texture skipped", caption, r.LineNumber());
      return -1;
    }
    // Starting at the textures folder drops the drive and folders in front, so the same image
    // referenced from different places yields the same path and can share a slot.
    const char* path = std::strstr(token, "textures");
    if (!path) path = std::strstr(token, "TEXTURES");
    if (!path) path = std::strstr(token, "Textures");
    if (!path) path = token;
    // Tested before the copy, so snprintf never shortens a path into the name of a different file.
    if (std::strlen(path) >= sizeof slot.path) {
      log.Warning("material %s: texture path longer than %zu characters: texture skipped", caption,
                  sizeof slot.path - 1);
      return -1;
    }
    std::snprintf(slot.path, sizeof slot.path, "%s", path);
    r.Skip(2);
    char word[kAseLineLength];
    const char* trimmed = r.line + std::strspn(r.line, " \t");
    // In a submaterial a closing brace here means the block has ended. Just one of shine, opacity
    // and reflection is taken, whichever stands on this line.
    if (!(sub && trimmed[0] == '}')) {
      if (Match(r.line, "\t*MAP_SHINE %1023s", 1, word)) {
        slot.specularKind = 2;
        r.Skip(7);
      } else if (Match(r.line, "\t*MAP_OPACITY %1023s", 1, word)) {
        slot.blend = BlendKind::OpacityMap;
        r.Skip(7);
      } else if (Match(r.line, "\t*MAP_REFLECT %1023s", 1, word)) {
        slot.flags |= PolygonFlags::Reflective;
        r.Skip(5);
        char reflect[kAseLineLength];
        // A reflection texture is stored once for the scene, so a later material with one replaces
        // it.
        if (Match(r.line, "\t*BITMAP %1023s", 1, reflect) && CutAtExtension(reflect)) {
          // The name after the opening quote and a drive prefix such as C:\ .
          const size_t n = std::strlen(reflect);
          const char* from = n > 4 ? reflect + 4 : reflect + n;
          std::snprintf(scene.reflectionTexture, sizeof scene.reflectionTexture, "%.255s", from);
        } else {
          log.Warning("material %s: reflection map without a bitmap (line %u)", caption, r.LineNumber());
        }
      }
    }
    int index = RegisterMaterialSlot(scene, slot);
    if (index < 0) {
      Fail("Error Materials>65535");
      return -2;
    }
    return index;
  }

  static void ResetPending(MaterialSlot& s) { s = MaterialSlot(); }

  bool ReadMaterials() {
    int count = 0;
    // Starts with the current line because Run has already read ahead. A scene without a list is
    // accepted; its faces then end up without a material.
    if (!UntilFromCurrent([&] { return Match(r.line, "\t*MATERIAL_COUNT %d", 1, &count); })) {
      log.Warning("the scene has no material list");
      return true;
    }
    // The material map has 256 rows of 256 entries, so larger numbers would have no place in it.
    if (count > 256) return Fail("Error, MATERIAL > 256 (%d materials)", count);
    if (count < 0) return Fail("Error, MATERIAL: count %d", count);
    for (int m = 0; m < count; ++m) {
      int number = -1;
      if (!UntilFromCurrent([&] { return Match(r.line, "\t*MATERIAL %d", 1, &number); })) {
        log.Warning("the scene lists %d materials but ends after %d", count, m);
        return true;
      }
      // Materials have to be numbered 0, 1, 2 and so on without gaps, since the faces refer to
      // these numbers.
      if (number != m) return Fail("Error, MATERIAL: material %d expected, %d found", m, number);
      char name[kAseLineLength] = {};
      if (!Until([&] { return Match(r.line, "\t*MATERIAL_NAME %1023s", 1, name); })) {
        log.Warning("material %d has no name; the scene ends", m);
        return true;
      }
      char caption[64];
      // A short copy used in messages; the full name is still used for the prefixes.
      std::snprintf(caption, sizeof caption, "%.63s", AfterQuote(name));
      MaterialSlot pending;
      ApplyMaterialNamePrefixes(AfterQuote(name), pending);
      char cls[kAseLineLength];
      if (!Until([&] { return Match(r.line, "\t*MATERIAL_CLASS %1023s", 1, cls); })) {
        log.Warning("material %s has no class line; the scene ends", caption);
        return true;
      }
      // This line either announces submaterials or is already the first property line, so the
      // other branch uses it without reading on.
      r.Next();
      int subCount = 0;
      if (Match(r.line, "\t*NUMSUBMTLS %d", 1, &subCount)) {
        if (subCount > 256) return Fail("Error, SUBMATERIAL > 256 (material %s: %d)", caption, subCount);
        if (subCount < 0) return Fail("Error, SUBMATERIAL: material %s count %d", caption, subCount);
        for (int s = 0; s < subCount; ++s) {
          int subNumber = -1;
          char subName[kAseLineLength];
          // The previous submaterial may have stopped on this header, so the current line is
          // tested first.
          if (!UntilFromCurrent(
                  [&] { return Match(r.line, "\t*SUBMATERIAL %d %1023s", 2, &subNumber, subName); })) {
            log.Warning("material %s lists %d submaterials but the scene ends after %d", caption, subCount, s);
            return true;
          }
          if (subNumber != s) return Fail("in material %d submaterial %d not found (%s)", m, s, caption);
          // A submaterial starts from defaults; flags and scrolling from the parent's name do not
          // carry over.
          ResetPending(pending);
          r.Next();
          if (Match(r.line, "\t*MATERIAL_NAME %1023s", 1, subName)) ApplyMaterialNamePrefixes(AfterQuote(subName), pending);
          if (!Until([&] { return Match(r.line, "\t*MATERIAL_CLASS %1023s", 1, cls); })) {
            log.Warning("submaterial %d of %s has no class line; the scene ends", s, caption);
            return true;
          }
          r.Next();
          bool diffuse = false;
          ApplyProperties(pending, diffuse);
          // Without a diffuse map no slot is registered and the map entry is left as it was.
          // ReadObjects treats a negative entry as no material.
          if (diffuse) {
            int slot = TextureStep(pending, true, caption);
            if (slot == -2) return false;
            if (slot >= 0) scene.MapEntry(m, s) = int16_t(slot);
          }
        }
      } else {
        bool diffuse = false;
        ApplyProperties(pending, diffuse);
        if (diffuse) {
          int slot = TextureStep(pending, false, caption);
          if (slot == -2) return false;
          if (slot >= 0) scene.MapEntry(m, 0) = int16_t(slot);
        }
      }
    }
    return true;
  }

  // ---- lights -------------------------------------------------------------

  bool ReadLights() {
    // The material pass has moved the cursor on, so the lights are searched from the top. A scene
    // that ends inside a light ends the loop, and the lights read before it are kept.
    r.Rewind();
    for (uint32_t k = 0; k < scene.lightObjectCount; ++k) {
      char c;
      if (!Until([&] { return Match(r.line, "*LIGHTOBJECT %c", 1, &c); })) break;
      SceneLight light;
      char token[kAseLineLength] = {};
      r.Next();
      if (!Match(r.line, " *NODE_NAME %1023s", 1, token)) {
        log.Warning("light object at line %u has no name line", r.LineNumber());
        token[0] = 0;
      }
      std::memcpy(light.name, token, std::min(sizeof light.name, std::strlen(token)));
      const char* name = AfterQuote(token);
      VolumetricEntry vol;
      bool volumetric = false;
      char word[kAseLineLength] = {};
      bool typed = false;
      do {
        // The body runs once per line up to the type line and decodes the name again each time. It
        // also draws a new phase each time, so the number of lines between name and type affects
        // the random values of later lights.
        light.dynamicNumber = kStaticLight;
        volumetric = false;
        if (Prefix(name, "dynamic")) {
          // "dynamic_03_250" gives number 3 and speed 0.25.
          light.dynamicNumber = uint8_t(DigitsAt(name, 8, 9));
          light.speed = DigitsAt(name, 11, 13) * 0.001f;
          light.phase = RandomPhase();
        }
        // Volumetric sources: kind, then the positions of the parameter and
        // the speed digits in the name.
        auto volumetricFrom = [&](uint8_t kind, size_t parameterAt, size_t speedAt) {
          // Starts from a fresh entry so nothing is left from an earlier pass.
          // "volumetric_fog_12_500" gives parameter 12 and speed 0.5; for "volumetric_light_" the
          // digits sit two places further on.
          vol = VolumetricEntry();
          vol.kind = kind;
          vol.parameter = uint8_t(DigitsAt(name, parameterAt, parameterAt + 1));
          vol.speed = DigitsAt(name, speedAt, speedAt + 2) * 0.001f;
          vol.phase = RandomPhase();
          volumetric = true;
        };
        if (Prefix(name, "volumetric_fog")) volumetricFrom(1, 15, 18);
        if (Prefix(name, "volumetric_light")) volumetricFrom(2, 17, 20);
        if (!r.Next()) break;
        typed = Match(r.line, " *LIGHT_TYPE %1023s", 1, word);
      } while (!typed);
      if (!typed) {
        log.Warning("light %s has no type line; the scene ends", name);
        break;
      }
      // Types 1 and 2 need a target further down; other letters give type 0, which has none.
      light.type = word[0] == 'D' ? 1 : word[0] == 'T' ? 2 : 0;
      int value = 0;
      float f[3];
      // These lookups follow the order of the lines in the text. Each one continues where the last
      // stopped, so they cannot be rearranged freely.
      if (Until([&] { return Match(r.line, " *LIGHT_SHADOWS %1023s", 1, word); })) light.shadows = word[0] != 'O';
      if (Until([&] { return Match(r.line, " *LIGHT_USELIGHT %d", 1, &value); })) light.used = uint8_t(value != 0);
      if (Until([&] { return Match(r.line, " *LIGHT_COLOR %f %f %f", 3, &f[0], &f[1], &f[2]); }))
        for (int i = 0; i < 3; ++i) light.colour[i] = std::isfinite(f[i]) ? f[i] : 0.0f;
      if (Until([&] { return Match(r.line, " *LIGHT_INTENS %f", 1, &f[0]); }))
        light.intensity = std::isfinite(f[0]) ? f[0] : 0.0f;
      // Stores the cosine of half the angle: 90 degrees gives cos 45, about 0.707. The factor
      // converts degrees to radians.
      if (Until([&] { return Match(r.line, " *LIGHT_HOTSPOT %f", 1, &f[0]); }))
        light.hotspot = std::cos(f[0] * 0.017453292f * 0.5f);
      if (Until([&] { return Match(r.line, " *LIGHT_FALLOFF %f", 1, &f[0]); }))
        light.falloff = std::cos(f[0] * 0.017453292f * 0.5f);
      r.Next();
      // A target distance directly after the falloff means there is no attenuation range.
      // Otherwise this line may already be the start distance, so the search begins with it.
      if (Match(r.line, " *LIGHT_TDIST %f", 1, &f[0])) {
        light.attenuation = 0;
      } else {
        light.attenuation = 1;
        if (UntilFromCurrent([&] { return Match(r.line, " *LIGHT_ATTNSTART %f", 1, &f[0]); }))
          light.nearDist = std::isfinite(f[0]) ? f[0] : 0.0f;
        if (UntilFromCurrent([&] { return Match(r.line, " *LIGHT_ATTNEND %f", 1, &f[0]); }))
          light.farDist = std::isfinite(f[0]) ? f[0] : 0.0f;
      }
      if (Until([&] { return Match(r.line, " *LIGHT_SPECULAR %d", 1, &value); })) light.specularOff = value == 0;
      if (!Until([&] { return Match(r.line, " *CONTROL_POS_TRACK %c", 1, &c); })) {
        log.Warning("light %s has no position track; the scene ends", name);
        break;
      }
      const float origin[3] = {0, 0, 0};
      // Transforming the origin picks out the translation, already in the changed axes.
      TransformPoint(ReadTransform(), origin, light.position);
      const uint32_t colour = PackLightColour(light.colour);
      if (Prefix(name, "fire")) {
        if (scene.fires.size() < kMaxFires) {
          FireEntry fire;
          std::memcpy(fire.position, light.position, sizeof fire.position);
          fire.size = light.intensity;
          // The low 24 bits hold the colour and the top byte the two digits after "fire", so
          // "fire07" puts 7 there.
          fire.value = (colour & 0xFFFFFFu) | (uint32_t(DigitsAt(name, 4, 5) & 0xFF) << 24);
          scene.fires.push_back(fire);
        } else {
          log.Warning("fire light %s: the fire table is full", name);
        }
      }
      if (light.type == 1 || light.type == 2) {
        bool found = false;
        // The target's transform is the next position track. Meeting another light first means
        // this one has no target, and the read stops.
        while (r.Next()) {
          if (Match(r.line, "*LIGHTOBJECT %c", 1, &c)) break;
          if (Match(r.line, " *CONTROL_POS_TRACK %c", 1, &c)) {
            found = true;
            break;
          }
        }
        if (!found) return Fail("Error, light without target: %s", light.name[0] ? name : "(no name)");
        float target[3];
        TransformPoint(ReadTransform(), origin, target);
        // Points from the target to the light, against the direction in which the light shines.
        float d[3] = {light.position[0] - target[0], light.position[1] - target[1], light.position[2] - target[2]};
        float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        light.targetDistance = len;
        if (len > 0)
          for (float& x : d) x /= len;
        else
          d[1] = 1;  // a target on the light: straight down
        std::memcpy(light.direction, d, sizeof d);
        light.plane[0] = d[0];
        light.plane[1] = d[1];
        light.plane[2] = d[2];
        // Puts the plane through the light: with direction (0, 1, 0) and a height of 200 the last
        // term is -200.
        light.plane[3] = -(d[0] * light.position[0] + d[1] * light.position[1] + d[2] * light.position[2]);
      }
      // Only lights of type 0 with attenuation qualify, because the end distance serves as the
      // radius.
      if (volumetric && light.type == 0 && light.attenuation) {
        if (scene.volumetrics.size() < kMaxVolumetricSources) {
          std::memcpy(vol.position, light.position, sizeof vol.position);
          vol.radius = light.farDist;
          vol.colour = colour;
          // Intensity 1 with an end distance of 255 gives 0.5. The test avoids a division by zero.
          vol.density = light.farDist > 0 ? light.intensity / (2.0f * light.farDist) * 255.0f : 0.0f;
          scene.volumetrics.push_back(vol);
        } else {
          log.Warning("volumetric light %s: the table of %u sources is full", name, kMaxVolumetricSources);
        }
      }
      // Only the count is kept here; the light itself goes on to the lights table like any other.
      if (Prefix(name, "smoke_")) {
        if (scene.smokeSources < kMaxSmokeSources)
          scene.smokeSources++;
        else
          log.Warning("smoke light %s: the emitter table is full", name);
      }
      // A light that is switched off is not stored, but its fire, volumetric or smoke entry has
      // been added by now and stays.
      if (light.used && scene.lights.size() >= kMaxLights) {
        log.Warning("light %s: the map holds at most %u lights", name, kMaxLights);
      } else if (light.used) {
        if (light.dynamicNumber != kStaticLight) scene.dynamicLightsUsed++;
        scene.lights.push_back(light);
      }
    }
    r.Rewind();
    return true;
  }

  // ---- objects ------------------------------------------------------------

  static Mat4 WorldMatrix(const Mat4& M) {
    // Multiplied from left to right: rz and F together take (x, y, z) to (x, -z, -y) ahead of the
    // object's matrix, then rx and Q bring the result to (-x, z, -y), the same change of axes as
    // in TransformPoint.
    const float pi = 3.14159265358979f;
    Mat4 rz = Mat4::Identity();
    rz.m[0][0] = std::cos(pi);
    rz.m[0][1] = std::sin(pi);
    rz.m[1][0] = -std::sin(pi);
    rz.m[1][1] = std::cos(pi);
    Mat4 F{};
    F.m[0][0] = -1;
    F.m[1][2] = 1;
    F.m[2][1] = -1;
    F.m[3][3] = 1;
    Mat4 rx = Mat4::Identity();
    const float a = -pi / 2;
    rx.m[1][1] = std::cos(a);
    rx.m[1][2] = std::sin(a);
    rx.m[2][1] = -std::sin(a);
    rx.m[2][2] = std::cos(a);
    Mat4 Q = Mat4::Identity();
    Q.m[0][0] = -1;
    return Mul(Mul(Mul(Mul(rz, F), M), rx), Q);
  }

  static std::string ModelPath(const char* name) {
    // The closing quote goes with the cut after the extension: static_box.abc" becomes
    // models\static_box.abc. The prefix stays part of the path.
    std::string n = name;
    size_t dot = n.find('.');
    if (dot != std::string::npos && n.size() > dot + 4) n.resize(dot + 4);
    // A quote that was kept (a name without extension) goes too.
    while (!n.empty() && n.back() == '"') n.pop_back();
    return "models\\" + n;
  }

  // Reads just the object's transform; a mesh that comes with it is passed over. The caller
  // ignores the result, as a failure has already been reported and the object loop carries on.
  bool ReadPlacedModel(const char* name, std::vector<MapModelInstance>& into, const char* missing) {
    char c;
    if (!UntilInObject([&] { return Match(r.line, " *CONTROL_POS_TRACK %c", 1, &c); }, missing, name))
      return false;
    MapModelInstance model;
    model.path = ModelPath(name);
    // The folder prefix takes 7 characters, so a name of 284 makes 291, the longest path accepted.
    if (model.path.size() >= 292) {
      log.Warning("model name %s is too long (at most 284 characters): object skipped", name);
      return false;
    }
    Mat4 W = WorldMatrix(ReadTransform());
    // Stored row by row, so entries 12 to 14 are the translation.
    for (int i = 0; i < 16; ++i) model.world[i] = W.m[i / 4][i % 4];
    into.push_back(model);
    return true;
  }

  bool ReadObjects(const std::function<void(const char*)>& status) {
    // Counts the headers in a first pass and reads in a second. Within the loop, continue drops
    // the current object, and the search at its top then finds the next header.
    r.Rewind();
    uint32_t geomCount = 0;
    char c;
    while (r.Next())
      if (Match(r.line, "*GEOMOBJECT %c", 1, &c)) geomCount++;
    r.Rewind();
    uint32_t read = 0;
    // Declared outside the loop to reuse their memory. assign resets them for each mesh, so
    // nothing from the previous object remains.
    std::vector<std::array<float, 3>> vertices;
    std::vector<uint8_t> vertexOk;
    std::vector<std::array<int, 3>> faces, tfaces;
    std::vector<uint8_t> faceOk;
    std::vector<std::array<float, 2>> tverts;
    for (uint32_t k = 0; k < geomCount; ++k) {
      if (!Until([&] { return Match(r.line, "*GEOMOBJECT %c", 1, &c); })) break;
      read++;
      char token[kAseLineLength] = {};
      r.Next();
      if (!Match(r.line, " *NODE_NAME %1023s", 1, token)) {
        log.Warning("object at line %u has no name line: skipped", r.LineNumber());
        // The line found instead of a name may itself be the next header, so it is delivered
        // again.
        r.PushBack();
        continue;
      }
      const char* name = AfterQuote(token);
      if (status) {
        char text[300];
        std::snprintf(text, sizeof text, "Find Objects\n%.200s", name);
        status(text);
      }
      uint32_t flags = ObjectNameFlags(name);
      if (settings.ambientOcclusion && settings.quickCalc) flags |= PolygonFlags::SmallestLightmap;
      const bool lightPortal = Prefix(name, "light_portal");
      const bool portal = Prefix(name, "portal") || lightPortal;
      const bool mirror = Prefix(name, "mirror");
      // Placed models refer to files of their own, so they are handled before the mesh is looked
      // for.
      if (Prefix(name, "static")) {
        ReadPlacedModel(name, scene.staticMeshes, "Error, anim matrix:");
        continue;
      }
      if (Prefix(name, "dynamic")) {
        ReadPlacedModel(name, scene.dynamicObjects, "Error, no anim matrix:");
        continue;
      }
      if (!UntilInObject([&] { return Match(r.line, " *MESH %c", 1, &c); }, "Error, no mesh info:", name)) continue;
      // The line after the mesh header is stepped over; the two counts are expected right behind
      // it.
      r.Next();
      int nv = -1, nf = -1;
      r.Next();
      bool countsOk = Match(r.line, " *MESH_NUMVERTEX %d", 1, &nv);
      r.Next();
      countsOk = countsOk && Match(r.line, " *MESH_NUMFACES %d", 1, &nf);
      // Tested before the arrays are sized, so a damaged count cannot cause a huge allocation. The
      // sign is tested first because the limits are compared as unsigned.
      if (!countsOk || nv < 0 || nf < 0 || uint32_t(nv) > kMaxObjectVertices || uint32_t(nf) > kMaxObjectFaces) {
        log.Warning("object %s: vertex and face counts missing or out of range (%d, %d; at most %u and %u): "
                    "object skipped", name, nv, nf, kMaxObjectVertices, kMaxObjectFaces);
        continue;
      }
      r.Next();
      log.Printf("object %u %s\n numverts %d \n numfaces %d \n", k, token, nv, nf);
      vertices.assign(size_t(nv), {0, 0, 0});
      vertexOk.assign(size_t(nv), 0);
      uint32_t badRows = 0;
      for (int i = 0; i < nv; ++i) {
        r.Next();
        int index;
        float v[3];
        // Rows are stored by their position, not by the number printed in them. A bad row still
        // uses up its line, so the rows after it keep their places.
        if (Match(r.line, "%d%f%f%f", 4, &index, &v[0], &v[1], &v[2]) && Finite3(v)) {
          vertices[i] = {v[0], v[1], v[2]};
          vertexOk[i] = 1;
        } else {
          badRows++;
        }
      }
      if (badRows)
        log.Warning("object %s: %u vertex rows unreadable or out of range (before line %u)", name, badRows,
                    r.LineNumber());
      r.Skip(2);
      faces.assign(size_t(nf), {0, 0, 0});
      faceOk.assign(size_t(nf), 0);
      std::vector<uint16_t> faceMaterial(size_t(nf), 0);
      std::vector<uint32_t> faceFlags(size_t(nf), flags);
      uint32_t badFaces = 0, noMaterial = 0, bigNumbers = 0;
      for (int i = 0; i < nf; ++i) {
        r.Next();
        int index, a, b, cc, mat, sub;
        if (!Match(r.line, "%d%d%d%d%d%d", 6, &index, &a, &b, &cc, &mat, &sub)) {
          badFaces++;
          continue;
        }
        // A corner must be in range and its row must have been readable. Otherwise the face would
        // use the placeholder at the origin.
        if (a < 0 || b < 0 || cc < 0 || a >= nv || b >= nv || cc >= nv || !vertexOk[a] || !vertexOk[b] ||
            !vertexOk[cc]) {
          badFaces++;
          continue;
        }
        faces[i] = {a, b, cc};
        faceOk[i] = 1;
        // A material without submaterials has its slot in column 0.
        if (sub == -1) sub = 0;
        int slot = -1;
        // Material -1 is a regular way to say none, so it counts as missing but not as out of
        // range.
        if (mat > 255 || sub > 255 || mat < -1 || sub < 0) {
          bigNumbers++;
        } else if (mat >= 0) {
          slot = scene.MapEntry(mat, sub);
        }
        if (slot < 0) {
          faceMaterial[i] = 0;
          faceFlags[i] = flags;
          noMaterial++;
        } else {
          MaterialSlot& s = scene.slots[size_t(slot)];
          // Marks the slot as needed by at least one face; slots no face refers to stay unmarked.
          s.used = 1;
          faceMaterial[i] = uint16_t(slot);
          // The flags of the material and those of the object name are combined.
          faceFlags[i] = s.flags | flags;
        }
      }
      if (badFaces)
        log.Warning("object %s: %u face rows unreadable or with vertex indices outside 0..%d: faces skipped", name,
                    badFaces, nv - 1);
      if (bigNumbers) log.Warning("Material number > 255: object %s, %u faces", name, bigNumbers);
      // Portals and mirrors supply just an outline, so neither a material nor texture coordinates
      // are missed there.
      if (noMaterial && !portal && !mirror) log.Warning("No Material %s", token);

      // Texture coordinates.
      r.Next();
      int ntv = 0;
      r.Next();
      if (!Match(r.line, " *MESH_NUMTVERTEX %d", 1, &ntv)) ntv = 0;
      r.Next();
      log.Printf("nutverts %d \n", ntv);
      // Faces without a texture row point at texture vertex 0, so tverts must never be empty. The
      // branch for objects without coordinates provides one entry for this.
      tfaces.assign(size_t(nf), {0, 0, 0});
      if (ntv < 0 || uint32_t(ntv) > kMaxObjectVertices) {
        log.Warning("object %s: texture vertex count %d out of range: no texture coordinates", name, ntv);
        ntv = 0;
      }
      if (ntv > 0) {
        tverts.assign(size_t(ntv), {0, 0});
        for (int i = 0; i < ntv; ++i) {
          r.Next();
          int index;
          float u, v;
          if (Match(r.line, "%d%f%f", 3, &index, &u, &v) && std::isfinite(u) && std::isfinite(v))
            tverts[i] = {u, 1.0f - v};
        }
        r.Next();
        int ntf = 0;
        r.Next();
        if (!Match(r.line, " *MESH_NUMTVFACES %d", 1, &ntf)) ntf = 0;
        r.Next();
        log.Printf("numtfaces %d \n", ntf);
        if (ntf < 0 || uint32_t(ntf) > kMaxObjectFaces) {
          log.Warning("object %s: texture face count %d out of range", name, ntf);
          ntf = 0;
        }
        uint32_t badT = 0;
        for (int i = 0; i < ntf; ++i) {
          r.Next();
          int index, a, b, cc;
          if (!Match(r.line, "%d%d%d%d", 4, &index, &a, &b, &cc) || a < 0 || b < 0 || cc < 0 || a >= ntv ||
              b >= ntv || cc >= ntv) {
            badT++;
            continue;
          }
          // Surplus rows are still read, so the cursor stays in step with the text.
          if (i < nf) tfaces[i] = {a, b, cc};
        }
        if (badT) log.Warning("object %s: %u texture faces unreadable or out of range", name, badT);
        r.Skip(2);
      } else {
        tverts.assign(1, {0, 0});
        if (!portal && !mirror) log.Warning("No Texture coords %s", token);
      }

      // Normals.
      float n[4];
      int f = 0;
      // A face whose normal cannot be read keeps (0, 1, 0); vertex normals that cannot be read
      // stay zero.
      std::vector<std::array<float, 3>> faceNormals(size_t(nf), {0, 1, 0});
      std::vector<std::array<std::array<float, 3>, 3>> vertexNormals(static_cast<size_t>(nf));
      if (!UntilInObject([&] { return Match(r.line, " *MESH_FACENORMAL %d%f%f%f", 4, &f, &n[0], &n[1], &n[2]); },
                         "Error, No normals:", name))
        continue;
      for (int i = 0; i < nf; ++i) {
        // The search above already stands on the first normal, so the first round must not read
        // on.
        if (i > 0) r.Next();
        int fn = -1;
        // A line that does not fit uses up one round, and the next round tries the line after it.
        if (!Match(r.line, " *MESH_FACENORMAL %d%f%f%f", 4, &fn, &n[0], &n[1], &n[2])) continue;
        r.Next();
        const bool inRange = fn >= 0 && fn < nf;
        for (int j = 0; j < 3; ++j) {
          int index;
          float vn[3];
          // Filed under the face number from the text, which is checked first, and by the order of
          // the three rows; the printed vertex number is ignored.
          if (Match(r.line, "%d%f%f%f", 4, &index, &vn[0], &vn[1], &vn[2]) && inRange && Finite3(vn))
            vertexNormals[fn][j] = {vn[0], vn[1], vn[2]};
          // After the third row the cursor stays put, because the loop head reads the next line.
          if (j < 2) r.Next();
        }
        if (inRange && Finite3(n)) faceNormals[fn] = {n[0], n[1], n[2]};
      }
      if (!UntilInObject([&] { return Match(r.line, " *CONTROL_POS_TRACK %c", 1, &c); }, "Error, No anim matrix:",
                         name))
        continue;
      const Mat4 M = ReadTransform();

      // Their faces go into a portal or mirror table and never become scene triangles.
      if (portal || mirror) {
        ReadPortal(name, M, faces, faceOk, vertices, portal ? &scene.portals : &scene.mirrors, lightPortal,
                   mirror && !portal);
        continue;
      }
      std::vector<std::array<float, 3>> world(vertices.size());
      for (size_t i = 0; i < vertices.size(); ++i) TransformPoint(M, vertices[i].data(), world[i].data());
      AddTriangles(token, world, faces, faceOk, tfaces, tverts, faceNormals, vertexNormals, faceMaterial,
                   faceFlags, M);
    }
    scene.objectCount = read;
    // Level box.
    float mn[3] = {1e7f, 1e7f, 1e7f}, mx[3] = {-1e7f, -1e7f, -1e7f};
    // Includes triangles marked invalid. The extreme start values give way to the first triangle,
    // and the box is widened by 100 on each side afterwards.
    for (const SceneTriangle& t : scene.triangles)
      for (int c3 = 0; c3 < 3; ++c3)
        for (int i = 0; i < 3; ++i) {
          mn[i] = std::min(mn[i], t.p[c3][i]);
          mx[i] = std::max(mx[i], t.p[c3][i]);
        }
    log.Printf("MinX:%f \n", mn[0]);
    log.Printf("MinY:%f \n", mn[1]);
    log.Printf("MinZ:%f \n", mn[2]);
    log.Printf("MaxX:%f \n", mx[0]);
    log.Printf("MaxY:%f \n", mx[1]);
    log.Printf("MaxZ:%f \n", mx[2]);
    for (int i = 0; i < 3; ++i) {
      scene.boxMin[i] = mn[i] - 100.0f;
      scene.boxMax[i] = mx[i] + 100.0f;
    }
    return true;
  }

  void ReadPortal(const char* name, const Mat4& M, const std::vector<std::array<int, 3>>& faces,
                  const std::vector<uint8_t>& faceOk, const std::vector<std::array<float, 3>>& vertices,
                  std::vector<MapPortal>* table, bool lightPortal, bool isMirror) {
    // Joins the first two triangles of the mesh into one four-cornered outline; further faces are
    // ignored.
    if (faces.size() < 2 || !faceOk[0] || !faceOk[1]) {
      log.Warning("portal or mirror %s needs two readable faces: skipped", name);
      return;
    }
    const auto& A = faces[0];
    const auto& B = faces[1];
    auto inB = [&](int v) { return v == B[0] || v == B[1] || v == B[2]; };
    int order[4] = {-1, -1, -1, -1};
    int s = -1;
    // Finds the corner of B that A lacks. It stays -1 when both faces use the same corners, and
    // the mirror is then skipped like one without a shared edge.
    for (int v : B)
      if (v != A[0] && v != A[1] && v != A[2]) s = v;
    // The extra corner goes between the two shared ones, so the outline runs around the quad
    // without crossing itself. A = (0, 1, 2) and B = (0, 2, 3) share 0 and 2, which gives 3, 0, 1,
    // 2.
    if (s >= 0 && inB(A[0]) && inB(A[1])) {
      order[0] = A[0]; order[1] = s; order[2] = A[1]; order[3] = A[2];
    } else if (s >= 0 && inB(A[1]) && inB(A[2])) {
      order[0] = A[0]; order[1] = A[1]; order[2] = s; order[3] = A[2];
    } else if (s >= 0 && inB(A[2]) && inB(A[0])) {
      order[0] = s; order[1] = A[0]; order[2] = A[1]; order[3] = A[2];
    } else {
      log.Warning("portal or mirror %s: its first two faces share no edge: skipped", name);
      return;
    }
    MapPortal e;
    for (int i = 0; i < 4; ++i) TransformPoint(M, vertices[size_t(order[i])].data(), e.corners[i]);
    e.kind = isMirror ? 0 : (lightPortal ? 1 : 0);
    table->push_back(e);
  }

  // Appends an object's readable faces to the scene as triangles, then looks for doubles among
  // them. Dropped triangles stay in the list with valid set to 0, so indices do not move.
  void AddTriangles(const char* token, const std::vector<std::array<float, 3>>& world,
                    const std::vector<std::array<int, 3>>& faces, const std::vector<uint8_t>& faceOk,
                    const std::vector<std::array<int, 3>>& tfaces, const std::vector<std::array<float, 2>>& tverts,
                    const std::vector<std::array<float, 3>>& faceNormals,
                    const std::vector<std::array<std::array<float, 3>, 3>>& vertexNormals,
                    const std::vector<uint16_t>& faceMaterial, const std::vector<uint32_t>& faceFlags,
                    const Mat4& M) {
    const size_t nf = faces.size();
    // Marks where this object begins, so triangles of different objects are never compared.
    const size_t first = scene.triangles.size();
    std::vector<uint8_t> degenerate(nf, 0);
    for (size_t i = 0; i < nf; ++i) {
      if (!faceOk[i]) continue;
      if (scene.triangles.size() >= kMaxSceneTriangles) {
        log.Warning("the scene has more than %u triangles: the rest of %s and later objects are left out",
                    kMaxSceneTriangles, token);
        break;
      }
      SceneTriangle t;
      for (int c3 = 0; c3 < 3; ++c3) {
        std::memcpy(t.p[c3], world[size_t(faces[i][c3])].data(), 12);
        const auto& tv = tverts[size_t(tfaces[i][c3])];
        t.uv[c3][0] = tv[0];
        t.uv[c3][1] = tv[1];
        TransformDirection(M, vertexNormals[i][c3].data(), t.vertexNormals[c3]);
      }
      TransformDirection(M, faceNormals[i].data(), t.normal);
      t.material = faceMaterial[i];
      t.flags = faceFlags[i];
      // Two edges from corner 2. Their cross product is zero when the corners lie on one line or
      // coincide; the comparison is exact, so a very thin triangle remains valid.
      float e1[3], e2[3], nn[3];
      for (int j = 0; j < 3; ++j) {
        e1[j] = t.p[1][j] - t.p[2][j];
        e2[j] = t.p[0][j] - t.p[2][j];
      }
      Cross(e1, e2, nn);
      if (nn[0] == 0 && nn[1] == 0 && nn[2] == 0) {
        t.valid = 0;
        log.Warning("Полигон линия %s", token);
      }
      scene.triangles.push_back(t);
    }
    // Doubled triangles: a triangle whose corners a later triangle of the
    // object repeats (in any order) is dropped, once per repeat.
    std::map<std::array<float, 9>, std::vector<size_t>> byCorners;
    for (size_t i = first; i < scene.triangles.size(); ++i) {
      const SceneTriangle& t = scene.triangles[i];
      if (!t.valid) continue;
      std::array<std::array<float, 3>, 3> cs;
      for (int c3 = 0; c3 < 3; ++c3) cs[c3] = {t.p[c3][0], t.p[c3][1], t.p[c3][2]};
      // Sorting the corners makes the key independent of their order, so two triangles facing
      // opposite ways also count as doubles. The coordinates must be exactly equal.
      std::sort(cs.begin(), cs.end());
      std::array<float, 9> key;
      for (int c3 = 0; c3 < 3; ++c3)
        for (int j = 0; j < 3; ++j) key[size_t(c3 * 3 + j)] = cs[size_t(c3)][size_t(j)];
      byCorners[key].push_back(i);
    }
    for (auto& entry : byCorners) {
      const auto& list = entry.second;
      // Indices in a list ascend, so the last copy survives. Copies 4, 9 and 12 give two warnings
      // for 4 and one for 9, and leave 12 valid.
      for (size_t a = 0; a + 1 < list.size(); ++a) {
        scene.triangles[list[a]].valid = 0;
        for (size_t b = a + 1; b < list.size(); ++b)
          log.Warning("Сдвоенный полигон %s", token);
      }
    }
  }

  // Resets slots, map and lights, but the triangle, portal, model, fire and volumetric tables are
  // only added to, so the scene passed in should be fresh.
  bool Run(const std::function<void(const char*)>& status) {
    scene.slots.clear();
    // One entry for each pair of 256 materials and 256 submaterials, where -1 means no slot.
    scene.materialMap.assign(256 * 256, -1);
    scene.lights.clear();
    // The callback may be empty, and calling an empty std::function throws.
    auto say = [&](const char* t) {
      if (status) status(t);
    };
    say("Loading File");
    char c;
    r.Rewind();
    uint32_t geom = 0;
    scene.lightObjectCount = 0;
    // A first pass over the text for the counts. ReadLights uses the light count as its loop
    // limit, and a text with neither kind of object is refused before anything else is read.
    while (r.Next()) {
      if (Match(r.line, "*GEOMOBJECT %c", 1, &c)) geom++;
      if (Match(r.line, "*LIGHTOBJECT %c", 1, &c)) scene.lightObjectCount++;
    }
    if (geom == 0 && scene.lightObjectCount == 0) {
      return Fail("the scene holds no objects and no lights (an empty, truncated or foreign file)");
    }
    r.Rewind();
    int v = 0;
    if (Until([&] { return Match(r.line, "\t*SCENE_FIRSTFRAME %d", 1, &v); })) scene.firstFrame = v;
    if (Until([&] { return Match(r.line, "\t*SCENE_LASTFRAME %d", 1, &v); })) scene.lastFrame = v;
    // The ambient colour is expected on the third line after the last frame. If it is not there,
    // the scene keeps its default.
    r.Skip(3);
    float a[3];
    if (Match(r.line, " *SCENE_AMBIENT_STATIC %f %f %f", 3, &a[0], &a[1], &a[2]) && std::isfinite(a[0]) &&
        std::isfinite(a[1]) && std::isfinite(a[2])) {
      for (int i = 0; i < 3; ++i) scene.ambientRgb[i] = a[i];
      scene.ambient = PackLightColour(a);
    }
    // Both ends count, so frames 0 to 100 make 101.
    const int frames = scene.lastFrame - scene.firstFrame + 1;
    log.Printf("движение %d \n ", 0);
    log.Printf("объектов %d \n кадров %d \n первый кадр %d \n последний кадр %d \n\n", geom, frames, 0, frames - 1);
    say("Find Materials");
    if (!ReadMaterials()) return false;
    say("Find Lights");
    if (!ReadLights()) return false;
    say("Find Objects");
    if (!ReadObjects(status)) return false;
    log.Printf("общее количество кадров %d \n", 0);
    return true;
  }
};

}  // namespace

// Packs red, green and blue into bits 16 to 23, 8 to 15 and 0 to 7. (1, 0.5, 0) gives 0xFF7F00, as
// 127.5 is cut to 127.
uint32_t PackLightColour(const float rgb[3]) {
  auto channel = [](float f) -> uint32_t {
    float v = std::trunc(f * 255.0f);
    // Written as a negation so that NaN becomes 0 too; the conversion to an integer would be
    // undefined for it.
    if (!(v >= 0)) v = 0;
    if (v > 255) v = 255;
    return uint32_t(v);
  };
  return (channel(rgb[0]) << 16) | (channel(rgb[1]) << 8) | channel(rgb[2]);
}

uint32_t ObjectNameFlags(const char* name) {
  using namespace PolygonFlags;
  static const struct {
    const char* prefix;
    uint32_t value;
  } kPrefixes[] = {
      {"nolight_", SelfIllumOnly},
      {"low_", HalfLightmap},
      {"low_phong_", SmoothNormals | HalfLightmap},
      {"low_phong_no_shadow_", SmoothNormals | CastsNoShadow | HalfLightmap},
      {"low_no_shadow_", CastsNoShadow | HalfLightmap},
      {"hi_", SmoothNormals | QuadrupleLightmap},
      {"2x2_", SmallestLightmap},
      {"verylow_", EighthLightmap},
      {"verylow_phong_", EighthLightmap | SmoothNormals},
      {"terrain", SmoothNormals | Terrain},
      {"terrain_low_", SmoothNormals | Terrain | HalfLightmap},
      {"phong_", SmoothNormals},
      {"no_shadow", CastsNoShadow},
      {"no_cast_shadow", ReceivesNoShadows},
      {"no_cast_no_shadow", CastsNoShadow | ReceivesNoShadows},
      {"nocollide_", NoCollide},
      {"no_collide_", NoCollideGeometry},
      {"2x2_no_collide_", NoCollideGeometry | QuadrupleLightmap},
      {"phong_no_collide_", NoCollideGeometry | SmoothNormals},
      {"hi_no_collide_", NoCollideGeometry | SmoothNormals | QuadrupleLightmap},
      {"verylow_no_collide_", NoCollideGeometry | EighthLightmap},
  };
  uint32_t flags = 0;
  // The last matching row wins and replaces earlier values. "low_phong_wall" first matches "low_"
  // and then "low_phong_", so a longer prefix has to stand below the shorter one it begins with.
  for (const auto& p : kPrefixes)
    if (Prefix(name, p.prefix)) flags = p.value;
  return flags;
}

void ApplyMaterialNamePrefixes(const char* name, MaterialSlot& slot) {
  using namespace PolygonFlags;
  // Takes the places of the two sign characters and the first of three digits for each axis.
  // "scroll_10_250_100" gives 0.25 for U and -0.1 for V, since a 0 in the sign place means minus.
  auto scroll = [&](size_t us, size_t vs, size_t u0, size_t v0) {
    slot.scrollU = DigitsAt(name, u0, u0 + 2) * SignAt(name, us) * 0.001f;
    slot.scrollV = DigitsAt(name, v0, v0 + 2) * SignAt(name, vs) * 0.001f;
  };
  if (Prefix(name, "no_shade_scroll_")) {
    slot.flags = CastsNoShadow;
    scroll(16, 17, 19, 23);
  }
  if (Prefix(name, "scroll_")) scroll(7, 8, 10, 14);
  if (Prefix(name, "water_")) {
    slot.blend = BlendKind::Water;
    scroll(6, 7, 9, 13);
  }
  // Such a name has also passed the "water_" test above, so this block must follow it to replace
  // the scroll values read from the wrong places.
  if (Prefix(name, "water_sin")) {
    slot.flags = WaterSine;
    slot.blend = BlendKind::Water;
    scroll(10, 11, 13, 17);
  }
  static const struct {
    const char* prefix;
    uint32_t value;
  } kFlags[] = {
      {"caustic_", Caustic},
      {"nolight_", SelfIllumOnly},
      {"caustic1_", SecondCaustic},
      {"no_shadow", CastsNoShadow},
      {"dirt_", RandomDarkening},
      {"no_cast_shadow", ReceivesNoShadows},
      {"ambient_", AmbientOnly | CastsNoShadow},
      {"2x2_", SmallestLightmap},
      {"low2_", HalfLightmap},
      {"low4_", Low4Lightmap},
      {"low8_", Low8Lightmap},
      {"low2_phong_", SmoothNormals | HalfLightmap},
      {"low4_phong_", Low4Lightmap | SmoothNormals},
      {"low8_phong_", Low8Lightmap | SmoothNormals},
      {"phong_", SmoothNormals},
      {"hi2_", Low8Lightmap},  // the same bit as "low8_"
      {"hi4_", QuadrupleLightmap},
      {"hi8_", Hi8Lightmap},
      {"hi2_phong_", Low8Lightmap | SmoothNormals},
      {"hi4_phong_", SmoothNormals | QuadrupleLightmap},
      {"hi8_phong_", Hi8Lightmap | SmoothNormals},
      {"collide_", Collide},
      {"glass_", Glass | Collide},
  };
  // As with object names, the last match wins and replaces the flags set so far. ApplyProperties
  // adds its own flags afterwards, so this has to run first.
  for (const auto& p : kFlags)
    if (Prefix(name, p.prefix)) slot.flags = p.value;
}

int RegisterMaterialSlot(AseScene& scene, const MaterialSlot& pending) {
  // Returns an existing slot when path, ignoring case, and the compared settings agree. A material
  // flagged NeverShared skips the search and gets a slot of its own.
  if (!(pending.flags & PolygonFlags::NeverShared)) {
    for (size_t i = 0; i < scene.slots.size(); ++i) {
      const MaterialSlot& s = scene.slots[i];
      if (strcasecmp(s.path, pending.path) == 0 && s.blend == pending.blend && s.cull == pending.cull &&
          s.flags == pending.flags && s.selfIllum == pending.selfIllum && s.scrollU == pending.scrollU &&
          s.scrollV == pending.scrollV && s.specularKind == pending.specularKind &&
          s.specularLevel == pending.specularLevel && !(s.flags & PolygonFlags::NeverShared))
        return int(i);
    }
  }
  // The caller turns this into a failure of the whole read.
  if (scene.slots.size() >= kMaxMaterialSlots) return -1;
  scene.slots.push_back(pending);
  MaterialSlot& slot = scene.slots.back();
  // Water and unblended slots need no alpha image. An opacity map is classified from its image and
  // keeps its kind when none could be loaded.
  if (slot.blend != BlendKind::None && slot.blend != BlendKind::Water) {
    slot.alphaImage = LoadMaterialAlphaImage(slot.path);
    if (slot.alphaImage && slot.blend == BlendKind::OpacityMap) slot.blend = ClassifyOpacityMap(*slot.alphaImage);
  }
  return int(scene.slots.size() - 1);
}

// Passes the text on by reference for the length of the call. On false, error holds the reason and
// the scene keeps what was read before the stop.
bool ReadAseScene(const std::string& text, const CompileSettings& settings, AseScene& scene, SummaryLog& log,
                  std::string& error, const std::function<void(const char*)>& status) {
  Reader reader(text, settings, scene, log, error);
  return reader.Run(status);
}

}  // namespace mapc
