#include "editor/Tools.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/SettingsDialogTools.h"
#include "core/ProgramModes.h"
#include "LUA/LogMgr.h"
#include "render/RenderDevice.h"
#include "editor/ImportTools.h"
#include "editor/MapCompiler.h"
#include "editor/MapTextureTools.h"
#include "editor/Radiosity.h"

std::string MapCompileScenePath;
std::atomic<int32_t> ToolFailed{0};

namespace {
// The summary log of a compile whose radiosity is still to run (empty: none).
std::string g_pendingRadiosityLog;
}  // namespace

bool ReadToolSwitches(int argc, char** argv) {
  struct FileSwitch {
    const char* name;
    const char* usage;
  };
  static const FileSwitch kSwitches[] = {
      {"-mapcompile", "the scene file (engine -mapcompile <scene.ase>)"},
      {"-importmodel", "a model file of the folder (engine -importmodel <folder/000.msh>)"},
      {"-importanim", "the animation file (engine -importanim <file.anm>)"},
      {"-convertextures", "a file of the folder to convert (engine -convertextures <textures/any.bmp>)"},
  };
  for (int i = 1; i < argc && argv[i]; ++i) {
    if (std::strcmp(argv[i], "-cleanmaps") == 0) {
      MapBatchMode = 1;
      continue;
    }
    const FileSwitch* s = nullptr;
    for (const FileSwitch& k : kSwitches)
      if (std::strcmp(argv[i], k.name) == 0) s = &k;
    if (!s) continue;
    if (i + 1 >= argc || !argv[i + 1] || argv[i + 1][0] == '-') {
      std::fprintf(stderr, "engine: %s needs %s\n", s->name, s->usage);
      return false;
    }
    // Absolute: the start-up may move the current directory to the
    // program's folder before the tool reads the file.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(argv[i + 1], ec);
    const std::string path = ec ? std::string(argv[i + 1]) : absolute.string();
    if (s == &kSwitches[0]) {
      MapCompileMode = 1;
      MapCompileScenePath = path;
    } else if (s == &kSwitches[3]) {
      TextureConverterMode = 1;
      TextureConverterFile = path;
    } else {
      ImportToolMode = s == &kSwitches[1] ? 1 : 2;
      ImportToolFile = path;
    }
    ++i;
  }
  return true;
}

namespace {

// The phase text: in the window (drawn by the main thread) and on stderr.
void ShowStatus(const char* text) {
  SetToolStatusText(text);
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
  SetToolStatusTitle(slash == std::string::npos ? path : path.substr(slash + 1));
  mapc::CompileSettings settings;
  settings.antialiasing = LightMapAntialiasing;
  settings.lightmapQuality = LightMapQualityLevel;
  settings.softShadows = LightMapSoftShadows != 0;
  settings.buildAmbientOcclusion = BuildAoLightMap != 0;
  settings.quickCalc = QuickCalc != 0;
  settings.toonShading = ToonShading != 0;
  settings.enableWarnings = EnableWarnings != 0;
  const int result = mapc::CompileSceneFile(path, settings, ShowStatus);
  if (result != 0) ToolFailed = 1;
  // The radiosity renders on the device, whose thread is the main thread: it
  // runs there once this thread has ended. An occlusion map built with the
  // quick calculation has no radiosity.
  g_pendingRadiosityLog.clear();
  if (result == 0 && !(settings.buildAmbientOcclusion && settings.quickCalc))
    g_pendingRadiosityLog = mapc::ReplaceExtension(path, ".txt");
}

bool RunPendingRadiosity() {
  if (g_pendingRadiosityLog.empty()) return false;
  const std::string log = g_pendingRadiosityLog;
  g_pendingRadiosityLog.clear();
  ShowStatus("Radiosity");
  rad::RadiosityRender(log);
  std::fprintf(stderr, "mapcompile: radiosity done\n");
  return true;
}

void ToolLogLine(const char* tool, const std::string& line) {
  ENGINE_LOG(3, "%s: %s", tool, line.c_str());
  std::fprintf(stderr, "%s: %s\n", tool, line.c_str());
}

namespace {
void FileToolLog(const std::string& line) { ToolLogLine("textures", line); }
}  // namespace

void CleanMapTextures() {
  const int deleted = textools::CleanMapTexturesIn("maps", FileToolLog);
  SetToolStatusText("Deleted " + std::to_string(deleted) + " files");
  std::fprintf(stderr, "textures: the map batch deleted %d files\n", deleted);
}

void ConvertTexturesTool(uint32_t targetFormat) {
  if (TextureConverterFile.empty()) return;
  const std::string& chosen = TextureConverterFile;
  const size_t slash = chosen.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : chosen.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
  if (FILE* f = std::fopen("files.txt", "w")) {
    std::fprintf(f, "DIR: %s*.* CurName: %s FileName: %s \n", folder.c_str(), chosen.c_str(), name.c_str());
    std::fclose(f);
  }
  const textools::ConvertCounts c = textools::ConvertTexturesIn(
      RenderDevice.device, folder.empty() ? std::string(".") : folder, D3DFORMAT(targetFormat), FileToolLog);
  std::fprintf(stderr, "textures: %d converted, %d kept beside an older conversion, %d not converted\n", c.converted,
               c.kept, c.failed);
}
