#include "platform/d3d9/gl/gl_ffp.h"

#include <cstdio>

namespace d3d9 {

namespace {

std::string Num(int v) { return std::to_string(v); }

// The texture-coordinate set a stage reads, or -1.
int CoordSet(const FFPKey& key, int stage) {
  int set = static_cast<int>(key.stages[stage].texCoordIndex & 0xFFFF);
  if (set < 0 || set > 7 || key.texCoordSize[set] == 0) return -1;
  return set;
}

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

std::string Op(DWORD op, const std::string& a0, const std::string& a1, const std::string& a2,
               int stage, bool alpha) {
  auto sat = [&](const std::string& e) { return "clamp(" + e + ", 0.0, 1.0)"; };
  switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 + " * " + a2;
    case D3DTOP_MODULATE2X: return sat(a1 + " * " + a2 + " * 2.0");
    case D3DTOP_MODULATE4X: return sat(a1 + " * " + a2 + " * 4.0");
    case D3DTOP_ADD: return sat(a1 + " + " + a2);
    case D3DTOP_ADDSIGNED: return sat(a1 + " + " + a2 + " - 0.5");
    case D3DTOP_ADDSIGNED2X: return sat("(" + a1 + " + " + a2 + " - 0.5) * 2.0");
    case D3DTOP_SUBTRACT: return sat(a1 + " - " + a2);
    case D3DTOP_ADDSMOOTH: return sat(a1 + " + " + a2 + " - " + a1 + " * " + a2);
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", v_diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", tex" + Num(stage) + ".a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", u_tfactor.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM:
      return sat(a1 + " + " + a2 + " * (1.0 - tex" + Num(stage) + ".a)");
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", cur.a)";
    case D3DTOP_MULTIPLYADD: return sat(a0 + " + " + a1 + " * " + a2);
    case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    case D3DTOP_DOTPRODUCT3: {
      std::string d = "clamp(dot((" + a1 + ").rgb * 2.0 - 1.0, (" + a2 +
                      ").rgb * 2.0 - 1.0), 0.0, 1.0)";
      return alpha ? d : "vec3(" + d + ")";
    }
    default: return a1 + " * " + a2;  // operations without an emulation modulate
  }
}

}  // namespace

std::string FFPVertexSource(const FFPKey& k) {
  std::string s = "#version 330 core\n";
  s += "layout(location = 0) in vec4 a_pos;\n";
  if (k.hasDiffuse) s += "layout(location = 1) in vec4 a_diffuse;\n";
  if (k.hasSpecular) s += "layout(location = 2) in vec4 a_specular;\n";
  for (int i = 0; i < 8; ++i)
    if (k.texCoordSize[i]) s += "layout(location = " + Num(3 + i) + ") in vec4 a_tc" + Num(i) + ";\n";
  s += "uniform vec4 u_viewport;\nuniform mat4 u_wvp;\nuniform mat4 u_texm[8];\n";
  s += "out vec4 v_diffuse;\nout vec4 v_specular;\n";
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
  s += k.hasDiffuse ? "  v_diffuse = a_diffuse;\n" : "  v_diffuse = vec4(1.0);\n";
  s += k.hasSpecular ? "  v_specular = a_specular;\n" : "  v_specular = vec4(0.0);\n";
  for (int i = 0; i < k.stageCount; ++i) {
    if (!k.stages[i].textureKind) continue;
    int set = CoordSet(k, i);
    std::string out = "v_tc" + Num(i);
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
    static const char* kSampler[] = {"", "", "sampler2D", "samplerCube", "sampler3D"};
    if (!k.stages[i].textureKind) continue;
    s += "in vec4 v_tc" + Num(i) + ";\n";
    s += std::string("uniform ") + kSampler[k.stages[i].textureKind] + " s" + Num(i) + ";\n";
  }
  s += "uniform vec4 u_tfactor;\nuniform vec4 u_alpharef;\nout vec4 o_color;\n";
  s += "void main() {\n  vec4 cur = v_diffuse;\n  vec4 temp = vec4(0.0);\n";
  for (int i = 0; i < k.stageCount; ++i) {
    const FFPKey::Stage& st = k.stages[i];
    std::string t = "tex" + Num(i);
    switch (st.textureKind) {
      case 2: s += "  vec4 " + t + " = texture(s" + Num(i) + ", v_tc" + Num(i) + ".xy);\n"; break;
      case 3:
      case 4: s += "  vec4 " + t + " = texture(s" + Num(i) + ", v_tc" + Num(i) + ".xyz);\n"; break;
      default: s += "  vec4 " + t + " = vec4(1.0);\n"; break;
    }
    std::string c = Op(st.colorOp, Arg(st.colorArg0, i, false), Arg(st.colorArg1, i, false),
                       Arg(st.colorArg2, i, false), i, false);
    std::string a = st.alphaOp == D3DTOP_DISABLE
                        ? std::string("cur.a")
                        : Op(st.alphaOp, Arg(st.alphaArg0, i, true), Arg(st.alphaArg1, i, true),
                             Arg(st.alphaArg2, i, true), i, true);
    std::string target = (st.resultArg & D3DTA_SELECTMASK) == D3DTA_TEMP ? "temp" : "cur";
    s += "  " + target + " = vec4(" + c + ", " + a + ");\n";
  }
  if (k.specularAdd) s += "  cur.rgb = clamp(cur.rgb + v_specular.rgb, 0.0, 1.0);\n";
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
