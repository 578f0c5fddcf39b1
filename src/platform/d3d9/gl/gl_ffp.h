// The fixed-function pipeline of the gl backend: GLSL 3.30 generated from
// the vertex layout and the texture-stage states of a draw.
#pragma once

#include <string>

#include "platform/d3d9/d3d9_types.h"

namespace d3d9 {

// Vertex attribute locations the gl backend binds.
enum FFPAttribute {
  kAttrPosition = 0,
  kAttrDiffuse = 1,
  kAttrSpecular = 2,
  kAttrTexCoord0 = 3,  // .. kAttrTexCoord0 + 7
  kAttrNormal = 11,
};

// What a generated program depends on.
struct FFPKey {
  bool pretransformed = false;
  bool hasDiffuse = false;
  bool hasSpecular = false;
  int texCoordSize[8] = {};  // components of each coordinate set, 0 when absent
  struct Stage {
    DWORD colorOp, colorArg0, colorArg1, colorArg2;
    DWORD alphaOp, alphaArg0, alphaArg1, alphaArg2;
    DWORD resultArg;
    DWORD texCoordIndex;
    DWORD transformFlags;
    int textureKind;  // 0 none, 2 2D, 3 cube, 4 volume
  } stages[8] = {};
  int stageCount = 0;  // stages before the first with colour DISABLE
  bool alphaTest = false;
  DWORD alphaFunc = 8;
  bool specularAdd = false;
};

// Uniforms: u_viewport (x, y, width, height), u_wvp (world x view x
// projection as D3D stores it), u_texm[8] (texture transforms),
// u_tfactor, u_alpharef (0..255), samplers s0..s7 on units 0..7.
std::string FFPVertexSource(const FFPKey& key);
std::string FFPFragmentSource(const FFPKey& key);

}  // namespace d3d9
