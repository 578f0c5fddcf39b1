// Bodies of the editor tools that the entry can start.
#pragma once

#include <cstdint>

void CompileMap();
void CleanMapTextures();
void ConvertTexturesTool(uint32_t targetFormat);
