#include "PhysX/ScenePhysics.h"

#include <cctype>
#include <cstring>

int LoadToolByFileName(const char* file, int, int) {
  if (!file) return -1;
  // The tool id is the four digits before the extension ("tools/tool_0012.tol").
  const char* dot = std::strrchr(file, '.');
  if (!dot || dot - file < 4) return 0;
  int id = 0;
  for (const char* p = dot - 4; p < dot; ++p) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
    id = id * 10 + (*p - '0');
  }
  return id;  // no tool descriptions are loaded yet
}

bool GetToolPersonValues(int, float values[2]) {
  values[0] = values[1] = 0.0f;
  return false;
}

void UpdateLevelVolumes() {}
void PlaceNakModelBoneShapes(int) {}
