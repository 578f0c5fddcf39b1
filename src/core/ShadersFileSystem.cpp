/*
 * Assembles shader source from a plain disk file when one opens, else from the bytes OpenDataFile
 * yields, and logs the path before trying either.
 */
#include "core/ShadersFileSystem.h"

#include <cstdio>
#include <string>

#include "base/files/FileSystem.h"
#include "base/log/StartupLog.h"

void CreateShaderFromFile(const char* path, const D3DXMACRO* defines, LPD3DXINCLUDE include,
                          DWORD flags, LPD3DXBUFFER* outShader, LPD3DXBUFFER* outErrors) {
  if (!path) return;
  WriteStartupLog("CreateShader");
  WriteStartupLog(path);
  // Only a probe: the handle is closed at once and D3DX opens the path again itself.
  if (FILE* f = OpenDiskFile(path, "rb")) {
    std::fclose(f);
    D3DXAssembleShaderFromFileA(path, defines, include, flags, outShader, outErrors);
    return;
  }
  int length = 0;
  if (FILE* f = OpenDataFile(path, "rb", &length, nullptr)) {
    std::string text;
    // Outside 1 byte to just under 16 MiB the text stays empty; the second resize trims it to the
    // bytes really read.
    if (length > 0 && length < (16 << 20)) {
      text.resize(static_cast<size_t>(length));
      text.resize(std::fread(&text[0], 1, text.size(), f));
    }
    std::fclose(f);
    D3DXAssembleShader(text.data(), static_cast<UINT>(text.size()), defines, include, flags, outShader,
                       outErrors);
    return;
  }
  WriteStartupLog("File not found");
  WriteStartupLog(path);
}
