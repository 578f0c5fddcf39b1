#include "editor/Tools.h"

// The tools are not built yet; their switches are off in every build.
void CompileMap() {}
void CleanMapTextures() {}
void ConvertTexturesTool(uint32_t) {}
