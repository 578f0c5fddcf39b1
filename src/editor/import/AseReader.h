// The scene export's reader, shared by the files that read its parts: the
// scene header and the counting (AseScene.cpp), the materials and material
// slots (SceneMaterials.cpp), the lights (SceneLights.cpp) and the objects
// with the scene triangle list (SceneObjects.cpp).
#pragma once

#include <strings.h>

#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "editor/import/AseScene.h"

namespace mapc {
namespace ase {

// A formatted line of at most 2047 characters.
std::string FormatLine(const char* format, va_list args);

// Lines of the scene text, at most kAseLineLength - 1 characters each; a
// longer line is cut there (with a warning) and its rest skipped.
class LineReader {
 public:
  LineReader(const std::string& text, SummaryLog& log) : m_text(text), m_log(log) { line[0] = 0; }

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
    size_t end = m_text.find('\n', m_pos);
    if (end == std::string::npos) end = m_text.size();
    size_t length = end - m_pos;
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
  void Skip(int n) {
    for (int i = 0; i < n; ++i) Next();
  }
  void Rewind() {
    m_pos = 0;
    m_lineNumber = 0;
    m_eof = false;
    m_pushedBack = false;
    line[0] = 0;
  }
  // The current line is delivered again by the next Next().
  void PushBack() { m_pushedBack = true; }
  bool Eof() const { return m_eof && !m_pushedBack; }
  uint32_t LineNumber() const { return m_lineNumber; }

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
inline bool Match(const char* line, const char* format, int n, ...) __attribute__((format(scanf, 2, 4)));
inline bool Match(const char* line, const char* format, int n, ...) {
  va_list args;
  va_start(args, n);
  int got = std::vsscanf(line, format, args);
  va_end(args);
  return got == n;
}

inline bool Prefix(const char* name, const char* prefix) { return strncasecmp(name, prefix, std::strlen(prefix)) == 0; }

// The name after its opening quote.
inline const char* AfterQuote(const char* token) { return token[0] == '"' ? token + 1 : token; }

// Character i of a name, 0 past its end.
inline char CharAt(const char* s, size_t i) {
  size_t n = std::strlen(s);
  return i < n ? s[i] : 0;
}
// The decimal number of characters [from, to] (stops at a non-digit).
inline int DigitsAt(const char* s, size_t from, size_t to) {
  int v = 0;
  for (size_t i = from; i <= to; ++i) {
    char c = CharAt(s, i);
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
  }
  return v;
}
inline float SignAt(const char* s, size_t i) {
  char c = CharAt(s, i);
  return (c >= '1' && c <= '9') ? 1.0f : -1.0f;
}

inline bool Finite3(const float* v) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(v[i]) || std::fabs(v[i]) > kMaxCoordinate) return false;
  return true;
}

// 4x4 row-vector matrices.
struct Mat4 {
  float m[4][4];
  static Mat4 Identity() {
    Mat4 r{};
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1;
    return r;
  }
};
inline Mat4 Mul(const Mat4& a, const Mat4& b) {
  Mat4 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}
inline void TransformPoint(const Mat4& M, const float in[3], float out[3]) {
  float t[3];
  for (int j = 0; j < 3; ++j) t[j] = in[0] * M.m[0][j] + in[1] * M.m[1][j] + in[2] * M.m[2][j] + M.m[3][j];
  out[0] = -t[0];
  out[1] = t[2];
  out[2] = -t[1];
}
inline void TransformDirection(const Mat4& M, const float in[3], float out[3]) {
  float t[3];
  for (int j = 0; j < 3; ++j) t[j] = in[0] * M.m[0][j] + in[1] * M.m[1][j] + in[2] * M.m[2][j];
  float len = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
  if (len > 0) for (float& c : t) c /= len;
  out[0] = -t[0];
  out[1] = t[2];
  out[2] = -t[1];
}

struct AseReader {
  LineReader r;
  const CompileSettings& settings;
  AseScene& scene;
  SummaryLog& log;
  std::string& error;
  std::minstd_rand random{12345};

  AseReader(const std::string& text, const CompileSettings& s, AseScene& sc, SummaryLog& l, std::string& e)
      : r(text, l), settings(s), scene(sc), log(l), error(e) {}

  float RandomPhase() { return float(random() % 32768) * (1.0f / 32767.0f); }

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
    while (r.Next())
      if (pred()) return true;
    return false;
  }
  // The same, starting with the current line.
  template <class P>
  bool UntilFromCurrent(P pred) {
    if (!r.Eof() && pred()) return true;
    return Until(pred);
  }
  // Until pred; a line that starts the next object first is left for the
  // object loop (false, with a warning naming what was missing).
  template <class P>
  bool UntilInObject(P pred, const char* missing, const char* objectName) {
    char c;
    while (r.Next()) {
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

  // The scene header, then materials, lights and objects.
  bool Run(const StatusText& status);

  // Materials and material slots (SceneMaterials.cpp).
  bool ReadMaterials();
  void ApplyProperties(MaterialSlot& slot, bool& diffuse);
  static bool CutAtExtension(char* token);
  int TextureStep(MaterialSlot& slot, bool sub, const char* caption);

  // Lights, volumetric, fire and smoke sources (SceneLights.cpp).
  bool ReadLights();

  // Objects and the triangle list (SceneObjects.cpp).
  bool ReadObjects(const StatusText& status);
  static Mat4 WorldMatrix(const Mat4& M);
  static std::string ModelPath(const char* name);
  bool ReadPlacedModel(const char* name, std::vector<MapModelInstance>& into, const char* missing);
  void ReadPortal(const char* name, const Mat4& M, const std::vector<std::array<int, 3>>& faces,
                  const std::vector<uint8_t>& faceOk, const std::vector<std::array<float, 3>>& vertices,
                  std::vector<MapPortal>* table, bool lightPortal, bool isMirror);
  void AddTriangles(const char* token, const std::vector<std::array<float, 3>>& world,
                    const std::vector<std::array<int, 3>>& faces, const std::vector<uint8_t>& faceOk,
                    const std::vector<std::array<int, 3>>& tfaces, const std::vector<std::array<float, 2>>& tverts,
                    const std::vector<std::array<float, 3>>& faceNormals,
                    const std::vector<std::array<std::array<float, 3>, 3>>& vertexNormals,
                    const std::vector<uint16_t>& faceMaterial, const std::vector<uint32_t>& faceFlags,
                    const Mat4& M);
};

}  // namespace ase
}  // namespace mapc
