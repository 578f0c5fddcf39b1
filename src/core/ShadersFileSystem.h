// The file access layer's shader assembling: shader files are read from the
// disk (never from the package).
#pragma once

#include "platform/d3dx/d3dx_shader_asm.h"

// Writes "CreateShader" and the path to the start-up log; assembles the file
// when it opens under its full name, else the file OpenDataFile finds with
// the extension cut to three characters; else writes "File not found" and
// the path and leaves the outputs untouched.
void CreateShaderFromFile(const char* path, const D3DXMACRO* defines, LPD3DXINCLUDE include,
                          DWORD flags, LPD3DXBUFFER* outShader, LPD3DXBUFFER* outErrors);
