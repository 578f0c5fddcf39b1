#include "editor/Tools.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/SettingsDialogTools.h"
#include "core/ProgramModes.h"
#include "editor/compiler/MapCompiler.h"

std::string MapCompileScenePath;
std::atomic<int32_t> ToolFailed{0};

bool ReadToolSwitches(int argc, char** argv) {
  for (int i = 1; i < argc && argv[i]; ++i) {
    if (std::strcmp(argv[i], "-mapcompile") != 0) continue;
    if (i + 1 >= argc || !argv[i + 1] || argv[i + 1][0] == '-') {
      std::fprintf(stderr, "engine: -mapcompile needs the scene file (engine -mapcompile <scene.ase>)\n");
      return false;
    }
    MapCompileMode = 1;
    // Absolute: the start-up may move the current directory to the
    // program's folder before the compile reads the file.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(argv[i + 1], ec);
    MapCompileScenePath = ec ? std::string(argv[i + 1]) : absolute.string();
    ++i;
  }
  return true;
}

namespace {

// The phase text: in the window (drawn by the main thread) and on stderr.
void ShowStatus(const char* text) {
  std::snprintf(ToolStatusText, sizeof ToolStatusText, "%s", text);
  // Progress lines repeat per polygon: stderr gets the first line of each
  // new phase only.
  static std::string lastPhase;
  const char* end = std::strpbrk(text, "\n");
  std::string phase = end ? std::string(text, end) : std::string(text);
  const size_t colon = phase.find(':');
  const std::string key = colon == std::string::npos ? phase : phase.substr(0, colon);
  if (key != lastPhase) {
    lastPhase = key;
    std::fprintf(stderr, "mapcompile: %s\n", phase.c_str());
  }
}

}  // namespace

void CompileMap() {
  ToolFailed = 0;
  if (MapCompileScenePath.empty()) {
    std::fprintf(stderr, "mapcompile: no scene file given (engine -mapcompile <scene.ase>)\n");
    ToolFailed = 1;
    return;
  }
  const std::string& path = MapCompileScenePath;
  const size_t slash = path.find_last_of("/\\");
  std::snprintf(ToolStatusTitle, sizeof ToolStatusTitle, "%s",
                slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1);
  mapc::CompileSettings settings;
  settings.Antialiasing = LightMapAntialiasing;
  settings.LightmapQuality = LightMapQualityLevel;
  settings.SoftShadows = LightMapSoftShadows != 0;
  settings.BuildAmbientOcclusion = BuildAoLightMap != 0;
  settings.QuickCalc = QuickCalc != 0;
  settings.ToonShading = ToonShading != 0;
  settings.EnableWarnings = EnableWarnings != 0;
  const int result = mapc::CompileSceneFile(path, settings, ShowStatus);
  if (result != 0) ToolFailed = 1;
}

// The texture tools are not built yet; their switches are off in every build.
void CleanMapTextures() {}
void ConvertTexturesTool(uint32_t) {}
