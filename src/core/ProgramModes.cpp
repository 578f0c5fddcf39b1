#include "core/ProgramModes.h"

#include <mutex>

uint8_t TextureConverterMode = 0;
uint8_t MapCompileMode = 0;
int32_t MapBatchMode = 0;
uint8_t ImportToolMode = 0;
uint8_t SettingsOnlyMode = 0;
uint8_t ForceWindowDefault = 0;
uint8_t WindowedDefault = 0;
uint32_t TextureConverterFormat = 0x31545844u;  // "DXT1"
std::atomic<int32_t> ToolThreadDone{0};

namespace {
std::mutex statusLock;
std::string statusTitle;
std::string statusText;
}  // namespace

void SetToolStatusTitle(const std::string& title) {
  std::lock_guard<std::mutex> hold(statusLock);
  statusTitle = title.substr(0, 255);
}

void SetToolStatusText(const std::string& text) {
  std::lock_guard<std::mutex> hold(statusLock);
  statusText = text.substr(0, 255);
}

std::string ToolStatusTitle() {
  std::lock_guard<std::mutex> hold(statusLock);
  return statusTitle;
}

std::string ToolStatusText() {
  std::lock_guard<std::mutex> hold(statusLock);
  return statusText;
}
