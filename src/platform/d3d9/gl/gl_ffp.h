// The fixed-function pipeline of the gl backend: GLSL 3.30 generated from
// the vertex layout and the texture-stage states of a draw.
#pragma once

#include <string>

#include "base/winapi/d3d9_types.h"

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

  // Vertex lighting (transformed vertices with D3DRS_LIGHTING on).
  bool lighting = false;
  bool hasNormal = false;
  bool normalizeNormals = false;
  bool localViewer = false;
  bool specularLighting = false;  // D3DRS_SPECULARENABLE while lighting
  int lightCount = 0;             // enabled lights, at most 8
  DWORD lightTypes[8] = {};
  // Where each material colour comes from: 0 the material, 1 the vertex
  // diffuse, 2 the vertex specular (already resolved against the layout
  // and D3DRS_COLORVERTEX).
  DWORD diffuseSource = 0, ambientSource = 0, specularSource = 0, emissiveSource = 0;

  // Fog: mode D3DFOG_* (0 off); per pixel for table fog, per vertex else.
  DWORD fogMode = 0;
  bool fogTable = false;
  bool fogRange = false;        // vertex fog by distance instead of depth
  bool fogFromSpecular = false; // fog factor from the vertex specular alpha
  DWORD clipPlanes = 0;         // enabled user clip planes, bits 0..5
};

// Values of the lighting, fog and clip uniforms, computed from the device
// state. Matrices are stored as D3D stores them (row vectors).
struct FFPStateInput {
  D3DMATRIX world, view;
  D3DMATERIAL9 material;
  const D3DLIGHT9* lights[8];
  int lightCount;
  DWORD ambient;  // D3DRS_AMBIENT
  float fogStart, fogEnd, fogDensity;
  DWORD fogColor;
  float clipPlanes[6][4];
};
struct FFPStateValues {
  D3DMATRIX worldView;    // u_wv
  D3DMATRIX normalMatrix; // u_nrm: inverse transpose of the world-view 3 x 3
  D3DMATRIX world;        // u_world
  // Per light (view space): position (w 1), unit direction (w 0), diffuse,
  // specular, ambient, (att0, att1, att2, range), (cos theta/2, cos phi/2,
  // falloff, 0).
  float lightPos[8][4], lightDir[8][4], lightDiffuse[8][4], lightSpecular[8][4],
      lightAmbient[8][4], lightAtt[8][4], lightSpot[8][4];
  float matDiffuse[4], matAmbient[4], matSpecular[4], matEmissive[4];
  float matPower[4];  // x
  float ambient[4];
  float fog[4];  // start, end, density, 0
  float fogColor[4];
  float clip[6][4];  // world-space planes
};
FFPStateValues ComputeFFPStateValues(const FFPStateInput& in);

// Uniforms: u_viewport (x, y, width, height), u_wvp (world x view x
// projection as D3D stores it), u_texm[8] (texture transforms),
// u_tfactor, u_alpharef (0..255), samplers s0..s7 on units 0..7; with
// lighting, fog or clip planes also the FFPStateValues under the names of
// kFFPStateUniforms.
extern const char* const kFFPStateUniforms[];
constexpr int kFFPStateUniformCount = 19;

std::string FFPVertexSource(const FFPKey& key);
std::string FFPFragmentSource(const FFPKey& key);

}  // namespace d3d9
