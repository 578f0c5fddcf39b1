/*
 * Drives the reading of a scene text and keeps the log that the reading writes to. A first pass
 * over the text counts objects and lights and rejects a text with neither; after a rewind the
 * header values are taken, then materials, lights and objects are read in that order through one
 * shared line reader. The first stage to return false ends the run. Log text is formatted into a
 * bounded buffer, collected in memory and copied to the file if one is open.
 */
#include "editor/import/AseScene.h"

#include "editor/import/AseReader.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <array>
#include <map>
#include <random>

namespace mapc {

// The count is per axis, so setting 3 gives 4 x 4 = 16 samples. Ambient occlusion overrides the
// setting, and unknown values fall back to one sample.
int CompileSettings::SamplesPerAxis() const {
  if (BuildAmbientOcclusion) return 1;
  switch (Antialiasing) {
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

// Replaces an existing file. Text and warning count from before are kept, and after a failed open
// Printf still collects in memory.
bool SummaryLog::Open(const std::string& path) {
  Close();
  m_file = std::fopen(path.c_str(), "wb");
  return m_file != nullptr;
}

void SummaryLog::Close() {
  if (m_file) std::fclose(m_file);
  // Clearing the pointer lets Close run again, as it does from Open and the destructor.
  m_file = nullptr;
}

namespace ase {
std::string FormatLine(const char* format, va_list args) {
  char text[2048];
  std::vsnprintf(text, sizeof text, format, args);
  return text;
}
}  // namespace ase
using ase::FormatLine;

void SummaryLog::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatLine(format, args);
  va_end(args);
  m_text += text;
  if (m_file) {
    // The text is already formatted, so it must not pass through a format function again: a
    // percent sign from the scene would be read as a conversion.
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
  // Printf applies the length limit again with the banner included, so a very long warning can
  // lose its end in the log but not on stderr.
  Printf("*******************************************\nWarning !!! %s \n ", text);
  std::fprintf(stderr, "mapcompile: warning: %s\n", text);
}

// ---------------------------------------------------------------------------
// Reading: the scene header, then materials, lights and objects
// ---------------------------------------------------------------------------

namespace ase {

bool AseReader::Run(const StatusText& status) {
  scene.slots.clear();
  // MapEntry indexes this table without a check, so it needs its full size before any entry is
  // used.
  scene.MaterialMap.assign(256 * 256, -1);
  scene.lights.clear();
  auto say = [&](const char* t) {
    if (status) status(t);
  };
  say("Loading File");
  char c;
  r.Rewind();
  uint32_t geom = 0;
  scene.lightObjectCount = 0;
  while (r.Next()) {
    // Match counts conversions only, so the %c is there to prove that the keyword matched and
    // something follows it; c itself is not used. Indented lines do not count, as the pattern
    // starts with the asterisk.
    if (Match(r.line, "*GEOMOBJECT %c", 1, &c)) geom++;
    if (Match(r.line, "*LIGHTOBJECT %c", 1, &c)) scene.lightObjectCount++;
  }
  if (geom == 0 && scene.lightObjectCount == 0) {
    return Fail("the scene holds no objects and no lights (an empty, truncated or foreign file)");
  }
  r.Rewind();
  int v = 0;
  // A search that fails runs to the end of the text. Without a first frame line the last frame is
  // not found either, and both keep the values they had.
  if (Until([&] { return Match(r.line, "\t*SCENE_FIRSTFRAME %d", 1, &v); })) scene.firstFrame = v;
  if (Until([&] { return Match(r.line, "\t*SCENE_LASTFRAME %d", 1, &v); })) scene.lastFrame = v;
  r.Skip(3);
  float a[3];
  // scanf accepts "nan" and "inf" as floats, hence the finite checks; on a mismatch the ambient
  // values stay as they were.
  if (Match(r.line, " *SCENE_AMBIENT_STATIC %f %f %f", 3, &a[0], &a[1], &a[2]) && std::isfinite(a[0]) &&
      std::isfinite(a[1]) && std::isfinite(a[2])) {
    for (int i = 0; i < 3; ++i) scene.ambientRgb[i] = a[i];
    scene.ambient = PackLightColour(a);
  }
  // Both ends count: frames 10 to 20 make 11, logged as 0 to 10 because the log numbers them from
  // zero.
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

}  // namespace ase

bool ReadAseScene(const std::string& text, const CompileSettings& settings, AseScene& scene, SummaryLog& log,
                  std::string& error, const StatusText& status) {
  ase::AseReader reader(text, settings, scene, log, error);
  return reader.Run(status);
}

}  // namespace mapc
