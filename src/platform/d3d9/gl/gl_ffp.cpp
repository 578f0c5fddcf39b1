/*
 * Turns Direct3D 9 fixed-function state into GLSL 3.30 source and the uniform values that source
 * reads. An FFPKey decides which declarations and statements the vertex and fragment generators
 * append, so state baked into the text needs a new shader when it changes, while matrices,
 * colours, lights and fog numbers reach it as uniforms computed separately. The vertex text does
 * transforms, lighting, vertex fog and texture coordinates; the fragment text runs the texture
 * stages, then specular add, fog and alpha test. Both generators must be given the same key,
 * because their varyings and fog choices are matched by name and condition.
 */
#include "platform/d3d9/gl/gl_ffp.h"

#include <cmath>
#include <cstdio>

namespace d3d9 {

namespace {

std::string Num(int v) { return std::to_string(v); }

// The texture-coordinate set a stage reads, or -1.
int CoordSet(const FFPKey& key, int stage) {
  // The low 16 bits hold the set number and the high 16 bits the generation mode, so 0x00020001
  // gives set 1 here. A set the vertex does not carry returns -1, since its a_tc attribute is not
  // declared and naming it would not compile.
  int set = static_cast<int>(key.stages[stage].texCoordIndex & 0xFFFF);
  if (set < 0 || set > 7 || key.texCoordSize[set] == 0) return -1;
  return set;
}

// Builds the GLSL expression for one stage argument: a vec3 for the colour half, a scalar for the
// alpha half. The outer brackets let Op paste the result into larger expressions without
// precedence trouble. Texture with replicate and complement at stage 0 becomes ((vec4(1.0) -
// vec4((tex0).a))).rgb.
std::string Arg(DWORD arg, int stage, bool alpha) {
  std::string v;
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: v = "v_diffuse"; break;
    case D3DTA_CURRENT: v = "cur"; break;
    case D3DTA_TEXTURE: v = "tex" + Num(stage); break;
    case D3DTA_TFACTOR: v = "u_tfactor"; break;
    case D3DTA_SPECULAR: v = "v_specular"; break;
    case D3DTA_TEMP: v = "temp"; break;
    default: v = "vec4(1.0)"; break;  // per-stage constants are not kept
  }
  if (arg & D3DTA_ALPHAREPLICATE) v = "vec4((" + v + ").a)";
  if (arg & D3DTA_COMPLEMENT) v = "(vec4(1.0) - " + v + ")";
  return alpha ? "(" + v + ").a" : "(" + v + ").rgb";
}

// Combines the argument strings from Arg into one expression of the same width, vec3 or scalar. A
// disabled colour operation has no case here and would reach the default, so stageCount has to end
// before such a stage; disabled alpha is handled by the caller.
std::string Op(DWORD op, const std::string& a0, const std::string& a1, const std::string& a2,
               int stage, bool alpha) {
  // Clamps operations whose result can leave 0 to 1 even when their inputs are inside it. Selects,
  // plain modulate and the mix blends stay in range for such inputs and go without.
  auto sat = [&](const std::string& e) { return "clamp(" + e + ", 0.0, 1.0)"; };
  switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 + " * " + a2;
    case D3DTOP_MODULATE2X: return sat(a1 + " * " + a2 + " * 2.0");
    case D3DTOP_MODULATE4X: return sat(a1 + " * " + a2 + " * 4.0");
    case D3DTOP_ADD: return sat(a1 + " + " + a2);
    // The 0.5 bias makes the second argument act as a signed offset: 0.75 and 0.25 give 0.5, while
    // 0.75 and 0.5 leave 0.75.
    case D3DTOP_ADDSIGNED: return sat(a1 + " + " + a2 + " - 0.5");
    case D3DTOP_ADDSIGNED2X: return sat("(" + a1 + " + " + a2 + " - 0.5) * 2.0");
    case D3DTOP_SUBTRACT: return sat(a1 + " - " + a2);
    case D3DTOP_ADDSMOOTH: return sat(a1 + " + " + a2 + " - " + a1 + " * " + a2);
    // GLSL mix returns its first operand at weight 0, so a2 comes first and a1 takes over as the
    // alpha nears 1. The other blends and the lerp follow the same order.
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", v_diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", tex" + Num(stage) + ".a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", u_tfactor.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM:
      return sat(a1 + " + " + a2 + " * (1.0 - tex" + Num(stage) + ".a)");
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", cur.a)";
    case D3DTOP_MULTIPLYADD: return sat(a0 + " + " + a1 + " * " + a2);
    case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    case D3DTOP_DOTPRODUCT3: {
      // Each channel is expanded from 0..1 to -1..1 before the dot product, so a stored (0.5, 0.5,
      // 1.0) stands for the vector (0, 0, 1).
      std::string d = "clamp(dot((" + a1 + ").rgb * 2.0 - 1.0, (" + a2 +
                      ").rgb * 2.0 - 1.0), 0.0, 1.0)";
      return alpha ? d : "vec3(" + d + ")";
    }
    default: return a1 + " * " + a2;  // operations without an emulation modulate
  }
}


// The fog factor (1 no fog, 0 all fog colour) of a depth or distance.
std::string FogFactor(DWORD mode, const std::string& d) {
  switch (mode) {
    case D3DFOG_LINEAR:
      // With start 10 and end 20, a distance of 15 gives (20 - 15) / 10 = 0.5. When start equals
      // end, the tiny divisor avoids dividing by zero and the clamp makes a hard step: 1 before
      // the end distance, 0 from it on.
      return "clamp((u_fog.y - " + d + ") / (u_fog.y == u_fog.x ? 1e-20 : (u_fog.y - u_fog.x)), 0.0, 1.0)";
    case D3DFOG_EXP: return "exp(-" + d + " * u_fog.z)";
    case D3DFOG_EXP2: return "exp(-(" + d + " * u_fog.z) * (" + d + " * u_fog.z))";
    default: return "1.0";
  }
}

// Picks the vertex colour or the material uniform as a colour source. The attribute names exist in
// the shader only when the key has hasDiffuse or hasSpecular set, so a key selecting COLOR1 or
// COLOR2 must also carry that flag.
std::string MaterialColour(DWORD source, const char* material) {
  if (source == D3DMCS_COLOR1) return "a_diffuse";
  if (source == D3DMCS_COLOR2) return "a_specular";
  return material;
}

// Vertex lighting in view space: emissive + ambient x (global ambient + the
// lights' ambient) + the lights' diffuse and specular, each light weighted
// by its attenuation and spot factor.
std::string LightingSource(const FFPKey& k) {
  std::string s;
  s += "  vec3 P = (u_wv * vec4(a_pos.xyz, 1.0)).xyz;\n";
  // A zero normal makes every dot(N, L) zero, so vertices without normals receive emissive and
  // ambient light but no diffuse or specular.
  s += k.hasNormal ? "  vec3 N = mat3(u_nrm) * a_normal.xyz;\n" : "  vec3 N = vec3(0.0);\n";
  if (k.normalizeNormals && k.hasNormal) s += "  if (dot(N, N) > 0.0) N = normalize(N);\n";
  s += "  vec4 md = " + MaterialColour(k.diffuseSource, "u_mdif") + ";\n";
  s += "  vec4 ma = " + MaterialColour(k.ambientSource, "u_mamb") + ";\n";
  s += "  vec4 ms = " + MaterialColour(k.specularSource, "u_mspe") + ";\n";
  s += "  vec4 me = " + MaterialColour(k.emissiveSource, "u_mems") + ";\n";
  s += "  vec3 amb = vec3(0.0), dif = vec3(0.0), spe = vec3(0.0);\n";
  // View space looks along +z, so (0, 0, -1) points back to the viewer. The local viewer uses the
  // real direction from the vertex to the eye at the origin, and guards against normalizing a zero
  // vector.
  s += k.localViewer ? "  vec3 V = dot(P, P) > 0.0 ? normalize(-P) : vec3(0.0, 0.0, -1.0);\n"
                     : "  vec3 V = vec3(0.0, 0.0, -1.0);\n";
  s += "  vec3 L;\n  float f, nl;\n";
  // The light types are unrolled into the text, so u_l* slot i must hold the light whose type is
  // lightTypes[i]. The uniform arrays have 8 entries, which bounds lightCount.
  for (int i = 0; i < k.lightCount; ++i) {
    std::string n = "[" + Num(i) + "]";
    if (k.lightTypes[i] == D3DLIGHT_DIRECTIONAL) {
      s += "  L = -u_ldir" + n + ".xyz;\n  f = 1.0;\n";
    } else {
      // Attenuation is 1 / (a0 + a1 d + a2 d²), cut to 0 beyond the range kept in w. Factors 1, 0
      // and 0.01 at distance 10 give 1 / 2 = 0.5. A sum that is not positive counts as full
      // strength instead of being divided by.
      s += "  {\n    vec3 D = u_lpos" + n + ".xyz - P;\n    float d = length(D);\n"
           "    L = d > 0.0 ? D / d : vec3(0.0);\n"
           "    float q = u_latt" + n + ".x + u_latt" + n + ".y * d + u_latt" + n + ".z * d * d;\n"
           "    f = d > u_latt" + n + ".w ? 0.0 : (q > 0.0 ? 1.0 / q : 1.0);\n";
      if (k.lightTypes[i] == D3DLIGHT_SPOT) {
        // Here ct and cp are the cosines of the inner and outer half angles. Testing both first
        // means the division runs only for cp < rho <= ct, where ct - cp is positive. With ct
        // 0.866, cp 0.707 and rho 0.787, the base is about 0.5, which is then raised to the
        // falloff.
        s += "    float rho = dot(-L, u_ldir" + n + ".xyz);\n"
             "    float ct = u_lspot" + n + ".x, cp = u_lspot" + n + ".y;\n"
             "    f *= rho > ct ? 1.0 : rho <= cp ? 0.0 : pow(max((rho - cp) / (ct - cp), 0.0), u_lspot" + n + ".z);\n";
      }
      s += "  }\n";
    }
    // Ambient is added outside the nl test, so surfaces facing away from a light still get its
    // ambient share, scaled by the same attenuation and spot factor.
    s += "  amb += u_lamb" + n + ".rgb * f;\n  nl = dot(N, L);\n  if (nl > 0.0) {\n"
         "    dif += u_ldif" + n + ".rgb * (nl * f);\n";
    // Blinn highlight from the half vector between light and viewer. A power of 0 is replaced by
    // the constant 1.0 because GLSL leaves pow(0, 0) undefined.
    if (k.specularLighting)
      s += "    vec3 H = normalize(L + V);\n    float nh = max(dot(N, H), 0.0);\n"
           "    spe += u_lspe" + n + ".rgb * (f * (u_mpow.x > 0.0 ? pow(nh, u_mpow.x) : 1.0));\n";
    s += "  }\n";
  }
  // Output alpha comes from the diffuse source alone; lights affect only the colour channels.
  s += "  v_diffuse = vec4(clamp(me.rgb + ma.rgb * (u_ambient.rgb + amb) + md.rgb * dif, 0.0, 1.0), md.a);\n";
  s += "  v_specular = vec4(clamp(ms.rgb * spe, 0.0, 1.0), 1.0);\n";
  return s;
}

void Colour4(const D3DCOLORVALUE& c, float out[4]) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  out[3] = c.a;
}

}  // namespace

// Names of the uniforms fed from FFPStateValues. They must match the spellings in the generated
// text. A given shader declares just those its key needs, so a location lookup can find nothing
// for some. Others, such as u_wvp, u_viewport, u_texm, u_tfactor and u_alpharef, are not in this
// table.
const char* const kFFPStateUniforms[kFFPStateUniformCount] = {
    "u_wv",   "u_nrm",  "u_world", "u_lpos", "u_ldir", "u_ldif",    "u_lspe",
    "u_lamb", "u_latt", "u_lspot", "u_mdif", "u_mamb", "u_mspe",    "u_mems",
    "u_mpow", "u_ambient", "u_fog", "u_fogcolor", "u_clip"};

// Computes the uniform values for the generated shaders from the raw device state. The result
// starts zeroed, so light slots past lightCount and unused vector components stay 0. Each
// in.lights entry below lightCount must point to a light.
FFPStateValues ComputeFFPStateValues(const FFPStateInput& in) {
  FFPStateValues v{};
  const D3DMATRIX& w = in.world;
  const D3DMATRIX& vw = in.view;
  auto mul = [](const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        float x = 0.0f;
        for (int q = 0; q < 4; ++q) x += a.m[i][q] * b.m[q][j];
        r.m[i][j] = x;
      }
    return r;
  };
  v.world = w;
  // Row vectors multiply from the left, so world comes first and view second; swapping them would
  // apply the view before the object is placed.
  v.worldView = mul(w, vw);
  // Normals transform by the inverse transpose of the upper 3 x 3; with row
  // vectors n' = n x (M^-1)^T. A singular matrix leaves the normals as M
  // moves them.
  const auto& m = v.worldView.m;
  // Cofactors of the first row, used for the determinant and again as the first column of the
  // inverse. Double precision limits the cancellation error in these differences.
  double c00 = double(m[1][1]) * m[2][2] - double(m[1][2]) * m[2][1];
  double c01 = double(m[1][2]) * m[2][0] - double(m[1][0]) * m[2][2];
  double c02 = double(m[1][0]) * m[2][1] - double(m[1][1]) * m[2][0];
  double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
  D3DMATRIX n{};
  n.m[3][3] = 1.0f;
  if (std::fabs(det) > 1e-30) {
    double inv[3][3];
    inv[0][0] = c00 / det;
    inv[0][1] = (double(m[0][2]) * m[2][1] - double(m[0][1]) * m[2][2]) / det;
    inv[0][2] = (double(m[0][1]) * m[1][2] - double(m[0][2]) * m[1][1]) / det;
    inv[1][0] = c01 / det;
    inv[1][1] = (double(m[0][0]) * m[2][2] - double(m[0][2]) * m[2][0]) / det;
    inv[1][2] = (double(m[0][2]) * m[1][0] - double(m[0][0]) * m[1][2]) / det;
    inv[2][0] = c02 / det;
    inv[2][1] = (double(m[0][1]) * m[2][0] - double(m[0][0]) * m[2][1]) / det;
    inv[2][2] = (double(m[0][0]) * m[1][1] - double(m[0][1]) * m[1][0]) / det;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) n.m[i][j] = static_cast<float>(inv[j][i]);
  } else {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) n.m[i][j] = m[i][j];
  }
  v.normalMatrix = n;

  // Lights are given in world space; lighting runs in view space.
  for (int i = 0; i < in.lightCount && i < 8; ++i) {
    const D3DLIGHT9& l = *in.lights[i];
    const float p[3] = {l.Position.x, l.Position.y, l.Position.z};
    const float d[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
    float dl[3];
    for (int j = 0; j < 3; ++j) {
      // Positions take the translation in the matrix's fourth row; directions leave it out, since
      // moving the camera must not turn a light.
      v.lightPos[i][j] = p[0] * vw.m[0][j] + p[1] * vw.m[1][j] + p[2] * vw.m[2][j] + vw.m[3][j];
      dl[j] = d[0] * vw.m[0][j] + d[1] * vw.m[1][j] + d[2] * vw.m[2][j];
    }
    v.lightPos[i][3] = 1.0f;
    // The shader uses this vector as a unit direction in its dot products. A zero direction stays
    // zero rather than dividing by zero.
    float len = std::sqrt(dl[0] * dl[0] + dl[1] * dl[1] + dl[2] * dl[2]);
    for (int j = 0; j < 3; ++j) v.lightDir[i][j] = len > 0.0f ? dl[j] / len : 0.0f;
    Colour4(l.Diffuse, v.lightDiffuse[i]);
    Colour4(l.Specular, v.lightSpecular[i]);
    Colour4(l.Ambient, v.lightAmbient[i]);
    v.lightAtt[i][0] = l.Attenuation0;
    v.lightAtt[i][1] = l.Attenuation1;
    v.lightAtt[i][2] = l.Attenuation2;
    v.lightAtt[i][3] = l.Range;
    // Theta and Phi are full cone angles, while the shader compares against the cosine of the
    // angle from the axis, hence the halves: a Theta of 60 degrees stores cos 30, about 0.866.
    v.lightSpot[i][0] = std::cos(l.Theta * 0.5f);
    v.lightSpot[i][1] = std::cos(l.Phi * 0.5f);
    v.lightSpot[i][2] = l.Falloff;
  }
  Colour4(in.material.Diffuse, v.matDiffuse);
  Colour4(in.material.Ambient, v.matAmbient);
  Colour4(in.material.Specular, v.matSpecular);
  Colour4(in.material.Emissive, v.matEmissive);
  v.matPower[0] = in.material.Power;
  // Unpacks a D3DCOLOR, alpha in the top byte, into RGBA order: 0x80FF0000 becomes (1, 0, 0,
  // 0.502).
  auto argb = [](DWORD c, float out[4]) {
    out[0] = ((c >> 16) & 255) / 255.0f;
    out[1] = ((c >> 8) & 255) / 255.0f;
    out[2] = (c & 255) / 255.0f;
    out[3] = ((c >> 24) & 255) / 255.0f;
  };
  argb(in.ambient, v.ambient);
  argb(in.fogColor, v.fogColor);
  v.fog[0] = in.fogStart;
  v.fog[1] = in.fogEnd;
  v.fog[2] = in.fogDensity;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 4; ++j) v.clip[i][j] = in.clipPlanes[i][j];
  return v;
}

std::string FFPVertexSource(const FFPKey& k) {
  std::string s = "#version 330 core\n";
  s += "layout(location = 0) in vec4 a_pos;\n";
  if (k.hasDiffuse) s += "layout(location = 1) in vec4 a_diffuse;\n";
  if (k.hasSpecular) s += "layout(location = 2) in vec4 a_specular;\n";
  for (int i = 0; i < 8; ++i)
    if (k.texCoordSize[i]) s += "layout(location = " + Num(3 + i) + ") in vec4 a_tc" + Num(i) + ";\n";
  s += "uniform vec4 u_viewport;\nuniform mat4 u_wvp;\nuniform mat4 u_texm[8];\n";
  s += "out vec4 v_diffuse;\nout vec4 v_specular;\n";
  // Pretransformed vertices are already in screen space, so lighting, vertex and table fog and
  // clip planes are switched off for them. The two fog conditions are repeated in
  // FFPFragmentSource and must stay identical, or a fragment input would lack its vertex output.
  const bool lit = k.lighting && !k.pretransformed;
  const bool vertexFog = k.fogMode && !k.fogTable && !k.fogFromSpecular && !k.pretransformed;
  const bool tableFog = k.fogMode && k.fogTable && !k.pretransformed;
  const bool clip = k.clipPlanes && !k.pretransformed;
  if (lit && k.hasNormal) s += "layout(location = " + Num(kAttrNormal) + ") in vec4 a_normal;\n";
  // Camera-space coordinates need u_wv even without lighting or fog. The scan runs ahead because
  // the uniform has to be declared before main.
  bool cameraSpaceCoords = false;
  for (int i = 0; i < k.stageCount; ++i)
    if (k.stages[i].textureKind && (k.stages[i].texCoordIndex & 0xFFFF0000u) == D3DTSS_TCI_CAMERASPACEPOSITION)
      cameraSpaceCoords = true;
  if (lit || vertexFog || tableFog || cameraSpaceCoords) s += "uniform mat4 u_wv;\n";
  if (lit) {
    s += "uniform mat4 u_nrm;\nuniform vec4 u_lpos[8];\nuniform vec4 u_ldir[8];\n"
         "uniform vec4 u_ldif[8];\nuniform vec4 u_lspe[8];\nuniform vec4 u_lamb[8];\n"
         "uniform vec4 u_latt[8];\nuniform vec4 u_lspot[8];\nuniform vec4 u_mdif;\n"
         "uniform vec4 u_mamb;\nuniform vec4 u_mspe;\nuniform vec4 u_mems;\nuniform vec4 u_mpow;\n"
         "uniform vec4 u_ambient;\n";
  }
  if (vertexFog) s += "uniform vec4 u_fog;\nout float v_fog;\n";
  if (tableFog) s += "out float v_fogdist;\n";
  if (clip) s += "uniform mat4 u_world;\nuniform vec4 u_clip[6];\n";
  for (int i = 0; i < k.stageCount; ++i)
    if (k.stages[i].textureKind) s += "out vec4 v_tc" + Num(i) + ";\n";
  s += "void main() {\n";
  if (k.pretransformed) {
    // Screen pixels; pixel centres lie on whole numbers, half a pixel from
    // OpenGL's. Rows count from the top as the targets store them.
    s += "  float w = a_pos.w > 0.0 ? 1.0 / a_pos.w : 1.0;\n"
         "  vec2 ndc = (a_pos.xy + 0.5 - u_viewport.xy) / u_viewport.zw * 2.0 - 1.0;\n"
         "  gl_Position = vec4(ndc, a_pos.z * 2.0 - 1.0, 1.0) * w;\n";
  } else {
    // Row vectors: the matrix as stored reads as its transpose in GLSL.
    s += "  vec4 c = u_wvp * vec4(a_pos.xyz, 1.0);\n"
         "  gl_Position = vec4(c.x + c.w / u_viewport.z, -c.y + c.w / u_viewport.w,\n"
         "                     2.0 * c.z - c.w, c.w);\n";
  }
  if (lit) {
    s += LightingSource(k);
  } else {
    s += k.hasDiffuse ? "  v_diffuse = a_diffuse;\n" : "  v_diffuse = vec4(1.0);\n";
    s += k.hasSpecular ? "  v_specular = a_specular;\n" : "  v_specular = vec4(0.0);\n";
  }
  if (vertexFog || tableFog) {
    s += "  vec3 eye = (u_wv * vec4(a_pos.xyz, 1.0)).xyz;\n";
    // Range-based distance applies to vertex fog only; table fog passes view depth on and computes
    // its factor per pixel.
    std::string dist = k.fogRange && !tableFog ? "length(eye)" : "abs(eye.z)";
    if (tableFog) {
      s += "  v_fogdist = " + dist + ";\n";
    } else {
      s += "  v_fog = " + FogFactor(k.fogMode, dist) + ";\n";
    }
  }
  if (clip) {
    // User clip planes are given in world space.
    s += "  vec4 wp = u_world * vec4(a_pos.xyz, 1.0);\n";
    // A negative distance is clipped: plane (0, 1, 0, -2) keeps a point at y = 5 (distance 3) and
    // cuts one at y = 1 (distance -1).
    for (int i = 0; i < 6; ++i)
      if (k.clipPlanes & (1u << i)) s += "  gl_ClipDistance[" + Num(i) + "] = dot(u_clip[" + Num(i) + "], wp);\n";
  }
  for (int i = 0; i < k.stageCount; ++i) {
    if (!k.stages[i].textureKind) continue;
    int set = CoordSet(k, i);
    // Outputs are numbered by stage, not by set, so two stages can read one set with different
    // transforms.
    std::string out = "v_tc" + Num(i);
    // Generated coordinates: the camera-space position (x, y, z, 1).
    const bool cameraSpace = (k.stages[i].texCoordIndex & 0xFFFF0000u) == D3DTSS_TCI_CAMERASPACEPOSITION;
    // This comes before the missing-set test because generated coordinates need no
    // texture-coordinate attribute.
    if (cameraSpace) {
      std::string in = "vec4((u_wv * vec4(a_pos.xyz, 1.0)).xyz, 1.0)";
      DWORD count = k.stages[i].transformFlags & 0xFF;
      if (count == 0) {
        s += "  " + out + " = " + in + ";\n";
        continue;
      }
      s += "  " + out + " = u_texm[" + Num(i) + "] * " + in + ";\n";
      if (k.stages[i].transformFlags & D3DTTFF_PROJECTED) {
        // Projection divides by the last component in use, chosen by the count: 3 with the
        // projected flag divides by z, 4 by w. Counts above 4 are held at 4 to stay inside the
        // table.
        static const char* kLast[] = {"x", "x", "y", "z", "w"};
        s += "  " + out + " /= " + out + "." + kLast[count > 4 ? 4 : count] + ";\n";
      }
      continue;
    }
    if (set < 0) {
      s += "  " + out + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
      continue;
    }
    std::string tc = "a_tc" + Num(set);
    DWORD count = k.stages[i].transformFlags & 0xFF;
    if (count == 0) {
      s += "  " + out + " = " + tc + ";\n";
      continue;
    }
    // Texture transforms: a set of n components is extended with 1 after
    // its last one, so 2D coordinates move with the third matrix row.
    std::string in;
    switch (k.texCoordSize[set]) {
      case 1: in = "vec4(" + tc + ".x, 1.0, 0.0, 0.0)"; break;
      case 2: in = "vec4(" + tc + ".xy, 1.0, 0.0)"; break;
      case 3: in = "vec4(" + tc + ".xyz, 1.0)"; break;
      default: in = tc; break;
    }
    s += "  " + out + " = u_texm[" + Num(i) + "] * " + in + ";\n";
    if (k.stages[i].transformFlags & D3DTTFF_PROJECTED) {
      static const char* kLast[] = {"x", "x", "y", "z", "w"};
      s += "  " + out + " /= " + out + "." + kLast[count > 4 ? 4 : count] + ";\n";
    }
  }
  s += "}\n";
  return s;
}

std::string FFPFragmentSource(const FFPKey& k) {
  std::string s = "#version 330 core\n";
  s += "in vec4 v_diffuse;\nin vec4 v_specular;\n";
  for (int i = 0; i < k.stageCount; ++i) {
    // Indexed by textureKind: 2, 3 and 4 name usable samplers, and 0 means no texture and is
    // skipped below.
    static const char* kSampler[] = {"", "", "sampler2D", "samplerCube", "sampler3D"};
    if (!k.stages[i].textureKind) continue;
    s += "in vec4 v_tc" + Num(i) + ";\n";
    s += std::string("uniform ") + kSampler[k.stages[i].textureKind] + " s" + Num(i) + ";\n";
  }
  s += "uniform vec4 u_tfactor;\nuniform vec4 u_alpharef;\nout vec4 o_color;\n";
  const bool vertexFog = k.fogMode && !k.fogTable && !k.fogFromSpecular && !k.pretransformed;
  const bool tableFog = k.fogMode && k.fogTable && !k.pretransformed;
  const bool specularFog = k.fogMode && k.fogFromSpecular;
  if (vertexFog) s += "in float v_fog;\n";
  // FogFactor's text refers to u_fog, so the uniform is declared in whichever shader evaluates it:
  // here for table fog, in the vertex shader for vertex fog.
  if (tableFog) s += "in float v_fogdist;\nuniform vec4 u_fog;\n";
  if (vertexFog || tableFog || specularFog) s += "uniform vec4 u_fogcolor;\n";
  // The first stage sees the diffuse colour as its current value, and with no stages it passes
  // straight through.
  s += "void main() {\n  vec4 cur = v_diffuse;\n  vec4 temp = vec4(0.0);\n";
  for (int i = 0; i < k.stageCount; ++i) {
    const FFPKey::Stage& st = k.stages[i];
    std::string t = "tex" + Num(i);
    switch (st.textureKind) {
      case 2: s += "  vec4 " + t + " = texture(s" + Num(i) + ", v_tc" + Num(i) + ".xy);\n"; break;
      case 3:
      case 4: s += "  vec4 " + t + " = texture(s" + Num(i) + ", v_tc" + Num(i) + ".xyz);\n"; break;
      // A stage without a texture still declares its texel, as white, because its arguments or
      // blend operation may name it.
      default: s += "  vec4 " + t + " = vec4(1.0);\n"; break;
    }
    std::string c = Op(st.colorOp, Arg(st.colorArg0, i, false), Arg(st.colorArg1, i, false),
                       Arg(st.colorArg2, i, false), i, false);
    // Disabled alpha carries the current alpha along, also when the stage writes to temp.
    std::string a = st.alphaOp == D3DTOP_DISABLE
                        ? std::string("cur.a")
                        : Op(st.alphaOp, Arg(st.alphaArg0, i, true), Arg(st.alphaArg1, i, true),
                             Arg(st.alphaArg2, i, true), i, true);
    std::string target = (st.resultArg & D3DTA_SELECTMASK) == D3DTA_TEMP ? "temp" : "cur";
    // Both halves go into one assignment, so the colour and alpha expressions read the values from
    // before this stage.
    s += "  " + target + " = vec4(" + c + ", " + a + ");\n";
  }
  if (k.specularAdd) s += "  cur.rgb = clamp(cur.rgb + v_specular.rgb, 0.0, 1.0);\n";
  if (vertexFog || tableFog || specularFog) {
    // Table fog takes precedence over a factor stored in specular alpha; vertex fog already
    // excludes both. A factor of 1 leaves the colour untouched and 0 gives pure fog colour.
    std::string f = vertexFog ? "v_fog" : tableFog ? FogFactor(k.fogMode, "v_fogdist") : "v_specular.a";
    s += "  cur.rgb = mix(u_fogcolor.rgb, cur.rgb, clamp(" + f + ", 0.0, 1.0));\n";
  }
  if (k.alphaTest && k.alphaFunc != D3DCMP_ALWAYS) {
    // The platform compares the alpha as an 8-bit value with the reference.
    static const char* kCmp[] = {"", "false", "<", "==", "<=", ">", "!=", ">=", "true"};
    DWORD f = k.alphaFunc >= 1 && k.alphaFunc <= 8 ? k.alphaFunc : 8;
    std::string test;
    if (f == D3DCMP_NEVER)
      test = "false";
    else
      test = std::string("floor(clamp(cur.a, 0.0, 1.0) * 255.0 + 0.5) ") + kCmp[f] + " u_alpharef.x";
    s += "  if (!(" + test + ")) discard;\n";
  }
  s += "  o_color = cur;\n}\n";
  return s;
}

}  // namespace d3d9
