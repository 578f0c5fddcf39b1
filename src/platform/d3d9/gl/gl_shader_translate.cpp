// Token streams of the platform's shader format to GLSL 3.30. Every
// register is a vec4 (a0 an ivec4, aL an int); constants come from the
// uniform arrays vs_c/ps_c (def'd ones are literals), integer and boolean
// constants from vs_i/vs_b; varyings between the stages are named by usage
// and index (VaryingName) so both halves of a program agree.
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "platform/d3d9/d3d9_glsl.h"
#include "platform/d3d9/gl/gl_shader.h"

namespace d3d9 {

namespace {

// Values equal the low 16 bits of an instruction token, which ParseShaderTokens stores as the
// opcode unchanged. kSetP and kBreakP are named here but have no case in Instruction, so a shader
// using them fails to translate.
enum Op : DWORD {
  kNop = 0, kMov = 1, kAdd = 2, kSub = 3, kMad = 4, kMul = 5, kRcp = 6, kRsq = 7, kDp3 = 8,
  kDp4 = 9, kMin = 10, kMax = 11, kSlt = 12, kSge = 13, kExp = 14, kLog = 15, kLit = 16,
  kDst = 17, kLrp = 18, kFrc = 19, kM4x4 = 20, kM4x3 = 21, kM3x4 = 22, kM3x3 = 23, kM3x2 = 24,
  kCall = 25, kCallNZ = 26, kLoop = 27, kRet = 28, kEndLoop = 29, kLabel = 30, kDcl = 31,
  kPow = 32, kCrs = 33, kSgn = 34, kAbs = 35, kNrm = 36, kSinCos = 37, kRep = 38, kEndRep = 39,
  kIf = 40, kIfC = 41, kElse = 42, kEndIf = 43, kBreak = 44, kBreakC = 45, kMova = 46,
  kDefB = 47, kDefI = 48, kTexCoord = 64, kTexKill = 65, kTex = 66, kExpP = 78, kLogP = 79,
  kCnd = 80, kDef = 81, kCmp = 88, kDp2Add = 90, kDsx = 91, kDsy = 92, kTexLdd = 93,
  kSetP = 94, kTexLdl = 95, kBreakP = 96, kPhase = 0xFFFD, kComment = 0xFFFE, kEnd = 0xFFFF,
};

std::string Num(int v) { return std::to_string(v); }

// Nine significant digits are enough to restore a float exactly, and ".0" is added to whole
// numbers so that GLSL reads them as float: 1 becomes "1.0", 0.1 "0.100000001", while 1e+10 is
// left alone. GLSL has no text for infinity, so values beyond 3.0e38 are held at that magnitude.
std::string Float(float f) {
  char b[48];
  if (f != f) return "(0.0/0.0)";
  if (f > 3.0e38f || f < -3.0e38f) return f > 0 ? "3.0e38" : "-3.0e38";
  std::snprintf(b, sizeof b, "%.9g", static_cast<double>(f));
  std::string s = b;
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

const char* kComp = "xyzw";

// Bits 16 to 23 hold two bits per component, x first. 0xE4 is the identity xyzw and needs no text;
// 0x1B reads 3, 2, 1, 0 and gives ".wzyx", 0x00 gives ".xxxx".
std::string SwizzleText(DWORD token) {
  DWORD sw = (token >> 16) & 0xFF;
  if (sw == 0xE4) return "";
  std::string s = ".";
  for (int i = 0; i < 4; ++i) s += kComp[(sw >> (2 * i)) & 3];
  return s;
}

std::string MaskText(DWORD token) {
  DWORD m = (token >> 16) & 0xF;
  if (m == 0 || m == 0xF) return "";
  std::string s = ".";
  for (int i = 0; i < 4; ++i)
    if (m & (1u << i)) s += kComp[i];
  return s;
}

// Parameter count of ps/vs 1_x instructions (without the length field).
int Sm1Length(DWORD op, const DWORD* t, size_t left) {
  // The def literals are raw numbers whose top bit may be set or clear, so the length is fixed
  // (register plus four values) and cannot be found by the scan below.
  if (op == kDef) return 5;
  if (op == kDcl) return 2;
  // Parameter tokens have bit 31 set and the next instruction token does not, so the run of set
  // bits is the length; `left` stops the scan at the end of the stream.
  int n = 0;
  while (static_cast<size_t>(n) < left && (t[n] & 0x80000000u)) ++n;
  return n;
}

// Turns a parsed shader into GLSL text in two passes. Collect gathers registers, constants and
// declarations; Instruction then appends statements to m_body through Line. The callers write the
// global declarations from the collected sets and put Body after them. Sampler kinds are completed
// while instructions are translated, so read m_samplerKind after Run; PixelShaderInputs and
// VertexShaderOutputs need Collect alone.
class Translator {
 public:
  Translator(const SMShader& s) : m_s(s), m_pre(s.pixel ? "ps_" : "vs_") {}

  bool Run(std::string* error);
  std::string& Body() { return m_body; }
  std::string m_error;

  const SMShader& m_s;
  std::string m_pre;
  std::string m_body;         // functions and shader_main
  std::map<int, std::string> m_defs;   // c register -> literal
  std::map<int, std::string> m_defi;
  std::map<int, std::string> m_defb;
  std::set<int> m_temps, m_inputs, m_tex, m_colorOut, m_oT, m_oD, m_o, m_labels;
  std::map<int, int> m_samplerKind;       // sampler -> 2/3/4
  std::map<int, SMSemantic> m_inputSem;   // v<n> -> usage (vs inputs, ps_3_0 inputs)
  std::map<int, SMSemantic> m_outputSem;  // o<n> -> usage (vs_3_0)
  bool m_relConst = false, m_usesA0 = false, m_usesAL = false, m_depth = false;
  bool m_fog = false, m_pts = false, m_vpos = false, m_vface = false;
  int m_loopDepth = 0, m_indent = 1;
  // Each loop saves aL in a variable of its own (loops in a row share a scope).
  int m_loopCount = 0;
  std::vector<int> m_openLoops;
  const PixelShaderState* m_psState = nullptr;

  void Fail(const std::string& e) {
    // Translation carries on after a failure with placeholder text, so the first message is the
    // one kept and Run checks it at the end.
    if (m_error.empty()) m_error = e;
  }
  void Line(const std::string& s) { m_body += std::string(2 * m_indent, ' ') + s + "\n"; }

  void Collect();
  std::string RelIndex(const SMParam& p);
  std::string Read(const SMParam& p, int offset = 0);
  std::string Src(const SMParam& p, int offset = 0);
  std::string Scalar(const SMParam& p);
  std::string IntReg(const SMParam& p);
  std::string BoolReg(const SMParam& p);
  void Write(const SMInstruction& in, const std::string& value, bool mova = false);
  void Instruction(const SMInstruction& in);
  std::string Sample(int sampler, const std::string& coords, DWORD control, const std::string& extra,
                     const std::string& ddx = "", const std::string& ddy = "");
  // A dcl or a kind recorded earlier by Sample comes first, then the bound texture's kind, and 2D
  // when neither is known.
  int KindOfSampler(int n) const {
    auto it = m_samplerKind.find(n);
    if (it != m_samplerKind.end()) return it->second;
    if (m_psState && n < 16 && m_psState->textureKinds[n]) return m_psState->textureKinds[n];
    return 2;
  }
};

// Has to run before any text is made: Read looks up m_defs, and the registers found here decide
// which globals are declared.
void Translator::Collect() {
  auto reg = [&](const SMParam& p) {
    int type = SMRegTypeOf(p.token), n = SMRegNumber(p.token);
    switch (type) {
      case kRegTemp: m_temps.insert(n); break;
      case kRegInput: m_inputs.insert(n); break;
      case kRegAddr:  // kRegTexture
        if (m_s.pixel) m_tex.insert(n); else m_usesA0 = true;
        break;
      case kRegRastOut:
        // 1 is fog and 2 point size; 0, the position, needs no flag because TranslateVertexShader
        // declares o_pos on its own.
        if (n == 1) m_fog = true;
        if (n == 2) m_pts = true;
        break;
      case kRegAttrOut: m_oD.insert(n); break;
      case kRegOutput:
        if (m_s.major >= 3) m_o.insert(n); else m_oT.insert(n);
        break;
      case kRegColorOut: m_colorOut.insert(n); break;
      case kRegDepthOut: m_depth = true; break;
      case kRegLoop: m_usesAL = true; break;
      case kRegMisc:
        if (n == 0) m_vpos = true; else m_vface = true;
        break;
      case kRegPredicate: Fail("predicate registers are not supported"); break;
      default: break;
    }
    if ((p.token & 0x2000) && type == kRegConst) m_relConst = true;
    if (p.token & 0x2000) {
      // Bit 0x2000 marks relative addressing. Without an address token of its own the index is
      // implicitly a0.x. Pixel shaders have no a0, so the flag is not raised for them.
      if (!p.hasRelative || SMRegTypeOf(p.relative) == kRegAddr) m_usesA0 = !m_s.pixel || m_usesA0;
      else if (SMRegTypeOf(p.relative) == kRegLoop) m_usesAL = true;
    }
  };
  for (const SMInstruction& in : m_s.instructions) {
    if (in.predicated) Fail("predicated instructions are not supported");
    if (in.opcode == kDef && !in.params.empty()) {
      float f[4];
      // The literal holds raw bits; copying them reinterprets the value without converting it, so
      // 0x3F800000 is written as 1.0.
      std::memcpy(f, in.literal, sizeof f);
      m_defs[SMRegNumber(in.params[0].token)] =
          "vec4(" + Float(f[0]) + ", " + Float(f[1]) + ", " + Float(f[2]) + ", " + Float(f[3]) + ")";
      continue;
    }
    if (in.opcode == kDefI && !in.params.empty()) {
      int v[4];
      std::memcpy(v, in.literal, sizeof v);
      m_defi[SMRegNumber(in.params[0].token)] =
          "ivec4(" + Num(v[0]) + ", " + Num(v[1]) + ", " + Num(v[2]) + ", " + Num(v[3]) + ")";
      continue;
    }
    if (in.opcode == kDefB && !in.params.empty()) {
      m_defb[SMRegNumber(in.params[0].token)] = in.literal[0] ? "true" : "false";
      continue;
    }
    if (in.opcode == kLabel && !in.params.empty()) m_labels.insert(SMRegNumber(in.params[0].token));
    if (in.opcode == kDcl && !in.params.empty()) {
      const SMParam& p = in.params[0];
      int type = SMRegTypeOf(p.token), n = SMRegNumber(p.token);
      // Usage sits in bits 0 to 4 and its index in bits 16 to 19: 0x80010005 is usage 5, index 1,
      // the second texture coordinate set.
      SMSemantic sem{static_cast<BYTE>(in.usage & 0x1F), static_cast<BYTE>((in.usage >> 16) & 0xF)};
      if (type == kRegSampler) {
        // The kind is in bits 27 to 30: 0x98000000 gives 3, a cube map. Anything except 3 and 4 is
        // treated as 2D.
        int kind = static_cast<int>((in.usage >> 27) & 0xF);
        m_samplerKind[n] = kind == 3 ? 3 : kind == 4 ? 4 : 2;
      } else if (type == kRegInput && (!m_s.pixel || m_s.major >= 3)) {
        m_inputSem[n] = sem;
      } else if (type == kRegOutput && !m_s.pixel && m_s.major >= 3) {
        m_outputSem[n] = sem;
      }
    }
    for (const SMParam& p : in.params) reg(p);
  }
}

std::string Translator::RelIndex(const SMParam& p) {
  if (!p.hasRelative) return "a0.x";  // vs_1_1: the address register's x
  int type = SMRegTypeOf(p.relative);
  if (type == kRegLoop) return "aL";
  return std::string("a0.") + kComp[(p.relative >> 16) & 3];
}

std::string Translator::Read(const SMParam& p, int offset) {
  // The matrix instructions pass an offset to reach the rows: c4 with offset 2 is c6.
  int type = SMRegTypeOf(p.token), n = SMRegNumber(p.token) + offset;
  bool rel = (p.token & 0x2000) != 0;
  switch (type) {
    case kRegTemp: return "r" + Num(n);
    case kRegInput:
      if (rel) Fail("relative input addressing is not supported");
      return "v" + Num(n);
    case kRegConst:
      // The index is not known until run time, so a helper written by Common checks its range and
      // finds def'd constants: c[a0.x + 10] becomes vs_cread(a0.x + 10).
      if (rel) return m_pre + "cread(" + RelIndex(p) + " + " + Num(n) + ")";
      if (m_defs.count(n)) return "d_c" + Num(n);
      if (n < 0 || n >= (m_s.pixel ? 224 : 256)) return "vec4(0.0)";
      return m_pre + "c[" + Num(n) + "]";
    case kRegAddr: return m_s.pixel ? "t" + Num(n) : "vec4(a0)";
    case kRegRastOut: return n == 0 ? "o_pos" : n == 1 ? "o_fog" : "o_pts";
    case kRegAttrOut: return "o_d" + Num(n);
    case kRegOutput: return m_s.major >= 3 ? "o" + Num(n) : "o_t" + Num(n);
    case kRegConstInt: return "vec4(" + IntReg(p) + ")";
    case kRegColorOut: return "o_c" + Num(n);
    case kRegDepthOut: return "o_depth";
    case kRegConstBool: return "vec4(float(" + BoolReg(p) + "))";
    case kRegLoop: return "vec4(float(aL))";
    case kRegMisc: return n == 0 ? "vpos" : "vface";
    default: Fail("register type " + Num(type) + " is not supported"); return "vec4(0.0)";
  }
}

std::string Translator::IntReg(const SMParam& p) {
  int n = SMRegNumber(p.token);
  if (m_defi.count(n)) return m_defi[n];
  return m_pre + "i[" + Num(n & 15) + "]";
}

std::string Translator::BoolReg(const SMParam& p) {
  int n = SMRegNumber(p.token);
  if (m_defb.count(n)) return m_defb[n];
  return m_pre + "b[" + Num(n & 15) + "]";
}

std::string Translator::Src(const SMParam& p, int offset) {
  std::string v = "(" + Read(p, offset) + ")" + SwizzleText(p.token);
  // Bits 24 to 27 hold the source modifier, applied after the swizzle. Modifier 4 spreads [0, 1]
  // over [-1, 1], so 0.75 becomes 0.5, and 5 is its negation; 9 and 10 divide by the z or w of the
  // swizzled value.
  switch ((p.token >> 24) & 0xF) {
    case 0: return v;
    case 1: return "(-" + v + ")";
    case 2: return "(" + v + " - 0.5)";
    case 3: return "(-(" + v + " - 0.5))";
    case 4: return "(2.0 * " + v + " - 1.0)";
    case 5: return "(-(2.0 * " + v + " - 1.0))";
    case 6: return "(1.0 - " + v + ")";
    case 7: return "(2.0 * " + v + ")";
    case 8: return "(-2.0 * " + v + ")";
    case 9: return "(" + v + " / " + v + ".z)";
    case 10: return "(" + v + " / " + v + ".w)";
    case 11: return "abs(" + v + ")";
    case 12: return "(-abs(" + v + "))";
    default: Fail("source modifier not supported"); return v;
  }
}

std::string Translator::Scalar(const SMParam& p) {
  // Scalar operations read a replicated component; without a swizzle, w.
  return Src(p) + (((p.token >> 16) & 0xFF) == 0xE4 ? ".w" : ".x");
}

// `value` must be a vec4 expression, because the mask is put on both sides: with mask xy the line
// reads r0.xy = (value).xy. Components outside the mask keep their old contents.
void Translator::Write(const SMInstruction& in, const std::string& value, bool mova) {
  if (in.params.empty()) return Fail("missing destination");
  const SMParam& d = in.params[0];
  int type = SMRegTypeOf(d.token);
  std::string name = Read(d);
  std::string mask = MaskText(d.token);
  // A value of 2.7 gives 2 with mov and 3 with mova. This branch returns before the scale and
  // clamp below, which a0 does not get.
  if (!m_s.pixel && type == kRegAddr) {
    // vs_1_1 mov to a0 rounds down, mova to the nearest.
    std::string v = mova ? "ivec4(floor(" + value + " + 0.5))" : "ivec4(floor(" + value + "))";
    Line("a0" + mask + " = (" + v + ")" + mask + ";");
    return;
  }
  if (d.token & 0x2000) return Fail("relative destinations are not supported");
  std::string v = value;
  // The result shift in bits 24 to 27 is a signed four-bit number: 1 to 3 multiply by 2, 4 and 8,
  // and 13 to 15 are -3 to -1, dividing by 8, 4 and 2.
  switch ((d.token >> 24) & 0xF) {
    case 1: v = "(" + v + ") * 2.0"; break;
    case 2: v = "(" + v + ") * 4.0"; break;
    case 3: v = "(" + v + ") * 8.0"; break;
    case 13: v = "(" + v + ") * 0.125"; break;
    case 14: v = "(" + v + ") * 0.25"; break;
    case 15: v = "(" + v + ") * 0.5"; break;
    default: break;
  }
  // Saturation comes after the scale: 0.75 doubled is 1.5 and is stored as 1.0. Clamping first
  // would let 1.5 through.
  if ((d.token >> 20) & 1) v = "clamp(" + v + ", 0.0, 1.0)";
  Line(name + mask + " = (" + v + ")" + mask + ";");
}

std::string Translator::Sample(int sampler, const std::string& coords, DWORD control,
                               const std::string& extra, const std::string& ddx,
                               const std::string& ddy) {
  int kind = KindOfSampler(sampler);
  // Recorded so that TranslatePixelShader declares a uniform for this sampler even when the shader
  // had no dcl for it, as with the 1.x versions.
  m_samplerKind[sampler] = kind;
  std::string s = "ps_s" + Num(sampler);
  std::string c = kind == 2 ? coords + ".xy" : coords + ".xyz";
  // Explicit gradients win over an explicit level, and that over the control bits; callers pass ""
  // for what they do not use.
  if (!ddx.empty()) {
    std::string dx = kind == 2 ? ddx + ".xy" : ddx + ".xyz", dy = kind == 2 ? ddy + ".xy" : ddy + ".xyz";
    return "textureGrad(" + s + ", " + c + ", " + dx + ", " + dy + ")";
  }
  if (!extra.empty()) return "textureLod(" + s + ", " + c + ", " + extra + ")";
  if (control & 1) {  // projected
    // textureProj on a 2D sampler divides xy by w itself. Cube maps have no such overload, so the
    // other kinds divide by hand.
    if (kind == 2) return "textureProj(" + s + ", " + coords + ")";
    return "texture(" + s + ", " + coords + ".xyz / " + coords + ".w)";
  }
  if (control & 2) return "texture(" + s + ", " + c + ", " + coords + ".w)";  // biased
  return "texture(" + s + ", " + c + ")";
}

void Translator::Instruction(const SMInstruction& in) {
  const auto& p = in.params;
  auto need = [&](size_t n) {
    if (p.size() < n) {
      Fail("instruction " + Num(static_cast<int>(in.opcode)) + " lacks parameters");
      return false;
    }
    return true;
  };
  auto S = [&](size_t i) { return Src(p[i]); };
  auto V = [](const std::string& s) { return "vec4(" + s + ")"; };
  // The low three bits pick the comparison: 1 is ">", 3 is ">=", 6 is "<=". 0 and 7 have no
  // operator and fail the shader.
  auto cmp = [&](DWORD c) -> std::string {
    static const char* kOps[] = {"", ">", "==", ">=", "<", "!=", "<=", ""};
    const char* o = kOps[c & 7];
    if (!*o) Fail("comparison not supported");
    return o;
  };
  switch (in.opcode) {
    case kNop: case kDcl: case kDef: case kDefI: case kDefB: case kPhase: return;
    case kMov: if (need(2)) Write(in, S(1)); return;
    case kMova: if (need(2)) Write(in, S(1), true); return;
    case kAdd: if (need(3)) Write(in, S(1) + " + " + S(2)); return;
    case kSub: if (need(3)) Write(in, S(1) + " - " + S(2)); return;
    case kMul: if (need(3)) Write(in, S(1) + " * " + S(2)); return;
    case kMad: if (need(4)) Write(in, S(1) + " * " + S(2) + " + " + S(3)); return;
    case kRcp: if (need(2)) Write(in, V("1.0 / " + Scalar(p[1]))); return;
    case kRsq: if (need(2)) Write(in, V("inversesqrt(abs(" + Scalar(p[1]) + "))")); return;
    case kExp: if (need(2)) Write(in, V("exp2(" + Scalar(p[1]) + ")")); return;
    case kLog: if (need(2)) Write(in, V("log2(abs(" + Scalar(p[1]) + "))")); return;
    case kExpP:
      if (!need(2)) return;
      // Below 2.0 this instruction returns parts of the result: for 2.5 it writes (4, 0.5, about
      // 5.657, 1). From 2.0 on the full power goes to all four components.
      if (m_s.major < 2) {
        std::string x = Scalar(p[1]);
        Write(in, "vec4(exp2(floor(" + x + ")), fract(" + x + "), exp2(" + x + "), 1.0)");
      } else {
        Write(in, V("exp2(" + Scalar(p[1]) + ")"));
      }
      return;
    case kLogP: if (need(2)) Write(in, V("log2(abs(" + Scalar(p[1]) + "))")); return;
    case kDp3: if (need(3)) Write(in, V("dot(" + S(1) + ".xyz, " + S(2) + ".xyz)")); return;
    case kDp4: if (need(3)) Write(in, V("dot(" + S(1) + ", " + S(2) + ")")); return;
    case kMin: if (need(3)) Write(in, "min(" + S(1) + ", " + S(2) + ")"); return;
    case kMax: if (need(3)) Write(in, "max(" + S(1) + ", " + S(2) + ")"); return;
    case kSlt: if (need(3)) Write(in, "vec4(lessThan(" + S(1) + ", " + S(2) + "))"); return;
    case kSge: if (need(3)) Write(in, "vec4(greaterThanEqual(" + S(1) + ", " + S(2) + "))"); return;
    case kLit: if (need(2)) Write(in, "d3d_lit(" + S(1) + ")"); return;
    case kDst: if (need(3)) Write(in, "vec4(1.0, " + S(1) + ".y * " + S(2) + ".y, " + S(1) + ".z, " + S(2) + ".w)"); return;
    // mix takes the value for weight 0 first and the weight last, hence the reversed operands:
    // weight 0.25 with 8 as second source and 4 as third gives 5.
    case kLrp: if (need(4)) Write(in, "mix(" + S(3) + ", " + S(2) + ", " + S(1) + ")"); return;
    case kFrc: if (need(2)) Write(in, "fract(" + S(1) + ")"); return;
    case kM4x4: case kM4x3: case kM3x4: case kM3x3: case kM3x2: {
      if (!need(3)) return;
      int rows = in.opcode == kM4x4 || in.opcode == kM3x4 ? 4 : in.opcode == kM3x2 ? 2 : 3;
      // The first digit in the name is the vector's size and the second the number of rows, which
      // lie in consecutive registers. kM4x3 makes three four-component products and fills w with
      // 0.
      bool four = in.opcode == kM4x4 || in.opcode == kM4x3;
      std::string v = "vec4(";
      for (int r = 0; r < 4; ++r) {
        if (r) v += ", ";
        if (r >= rows) { v += "0.0"; continue; }
        v += four ? "dot(" + S(1) + ", " + Src(p[2], r) + ")"
                  : "dot(" + S(1) + ".xyz, " + Src(p[2], r) + ".xyz)";
      }
      Write(in, v + ")");
      return;
    }
    case kPow: if (need(3)) Write(in, V("pow(abs(" + Scalar(p[1]) + "), " + Scalar(p[2]) + ")")); return;
    case kCrs: if (need(3)) Write(in, "vec4(cross(" + S(1) + ".xyz, " + S(2) + ".xyz), 0.0)"); return;
    case kSgn: if (need(2)) Write(in, "sign(" + S(1) + ")"); return;
    case kAbs: if (need(2)) Write(in, "abs(" + S(1) + ")"); return;
    // The length comes from xyz alone, yet all four components are scaled: (3, 4, 0, 5) becomes
    // (0.6, 0.8, 0, 1).
    case kNrm: if (need(2)) Write(in, S(1) + " * inversesqrt(dot(" + S(1) + ".xyz, " + S(1) + ".xyz))"); return;
    case kSinCos: {
      if (!need(2)) return;
      std::string x = Scalar(p[1]);
      Write(in, "vec4(cos(" + x + "), sin(" + x + "), 0.0, 0.0)");
      return;
    }
    // mix with a bvec4 selects per component: true takes the second source, false the third, so a
    // value of exactly 0 takes the second. kCnd below compares against 0.5, and there equality
    // takes the third.
    case kCmp: if (need(4)) Write(in, "mix(" + S(3) + ", " + S(2) + ", greaterThanEqual(" + S(1) + ", vec4(0.0)))"); return;
    case kCnd: if (need(4)) Write(in, "mix(" + S(3) + ", " + S(2) + ", greaterThan(" + S(1) + ", vec4(0.5)))"); return;
    case kDp2Add: if (need(4)) Write(in, V("dot(" + S(1) + ".xy, " + S(2) + ".xy) + " + Scalar(p[3]))); return;
    case kDsx: if (need(2)) Write(in, "dFdx(" + S(1) + ")"); return;
    case kDsy: if (need(2)) Write(in, "dFdy(" + S(1) + ")"); return;
    case kTexKill: {
      if (!need(1)) return;
      std::string r = Read(p[0]);
      std::string mask = MaskText(p[0].token);
      // Before 2.0 x, y and z are tested whatever the mask; later versions use a partial mask and
      // fall back on xyz for a full one.
      if (mask.empty() || m_s.major < 2) mask = ".xyz";
      Line("if (any(lessThan((" + r + ")" + mask + ", " +
           (mask.size() == 2 ? std::string("0.0") : "vec" + Num(static_cast<int>(mask.size() - 1)) + "(0.0)") +
           "))) discard;");
      return;
    }
    case kTexCoord:
      // From 1.0 to 1.3 the coordinate register is clamped to [0, 1] in place and its w set to 1;
      // 1.4 copies a source to a destination instead.
      if (m_s.major == 1 && m_s.minor < 4) {
        if (!need(1)) return;
        std::string t = Read(p[0]);
        Line(t + " = vec4(clamp(" + t + ".xyz, 0.0, 1.0), 1.0);");
      } else if (need(2)) {
        Write(in, S(1));  // texcrd
      }
      return;
    case kTex:
      // Up to 1.3 one register is coordinate, sampler number and destination at once: tex t1 on a
      // 2D texture gives t1 = texture(ps_s1, t1.xy). In 1.4 the destination still names the
      // sampler; from 2.0 on it is the third parameter.
      if (m_s.major == 1 && m_s.minor < 4) {
        if (!need(1)) return;
        std::string t = Read(p[0]);
        Line(t + " = " + Sample(SMRegNumber(p[0].token), t, 0, "") + ";");
      } else if (m_s.major == 1) {
        if (need(2)) Write(in, Sample(SMRegNumber(p[0].token), S(1), 0, ""));
      } else if (need(3)) {
        Write(in, Sample(SMRegNumber(p[2].token), S(1), in.control, ""));
      }
      return;
    case kTexLdl: if (need(3)) Write(in, Sample(SMRegNumber(p[2].token), S(1), 0, S(1) + ".w")); return;
    case kTexLdd: if (need(5)) Write(in, Sample(SMRegNumber(p[2].token), S(1), 0, "", S(3), S(4))); return;
    // Flow control.
    case kRep:
      if (!need(1)) return;
      // The counter takes its number from the indentation, so nested repeats get different names:
      // rep1 outside, rep2 directly inside.
      Line("for (int rep" + Num(m_indent) + " = 0; rep" + Num(m_indent) + " < " + IntReg(p[0]) +
           ".x; ++rep" + Num(m_indent) + ") {");
      ++m_indent;
      return;
    case kLoop: {
      if (!need(2)) return;
      // The integer constant holds count, start and step: (4, 10, 2) runs four times with aL at
      // 10, 12, 14 and 16. aL is one global, so its value is saved first and an inner loop does
      // not disturb the outer one.
      const std::string i = IntReg(p[1]), d = Num(m_loopCount);
      m_openLoops.push_back(m_loopCount++);
      Line("int aLsave" + d + " = aL;");
      Line("aL = " + i + ".y;");
      Line("for (int lc" + d + " = 0; lc" + d + " < " + i + ".x; ++lc" + d + ", aL += " + i + ".z) {");
      ++m_indent;
      ++m_loopDepth;
      return;
    }
    case kEndRep:
      --m_indent;
      Line("}");
      return;
    case kEndLoop:
      --m_indent;
      --m_loopDepth;
      Line("}");
      if (!m_openLoops.empty()) {
        Line("aL = aLsave" + Num(m_openLoops.back()) + ";");
        m_openLoops.pop_back();
      }
      return;
    case kIf: if (need(1)) { Line("if (" + BoolReg(p[0]) + ") {"); ++m_indent; } return;
    case kIfC:
      if (need(2)) {
        Line("if (" + Src(p[0]) + ".x " + cmp(in.control) + " " + Src(p[1]) + ".x) {");
        ++m_indent;
      }
      return;
    case kElse:
      --m_indent;
      Line("} else {");
      ++m_indent;
      return;
    case kEndIf:
      --m_indent;
      Line("}");
      return;
    case kBreak: Line("break;"); return;
    case kBreakC:
      if (need(2)) Line("if (" + Src(p[0]) + ".x " + cmp(in.control) + " " + Src(p[1]) + ".x) break;");
      return;
    case kCall: if (need(1)) Line("label" + Num(SMRegNumber(p[0].token)) + "();"); return;
    case kCallNZ:
      if (need(2)) Line("if (" + BoolReg(p[1]) + ") label" + Num(SMRegNumber(p[0].token)) + "();");
      return;
    case kRet: Line("return;"); return;
    default: Fail("instruction " + Num(static_cast<int>(in.opcode)) + " is not supported"); return;
  }
}

bool Translator::Run(std::string* error) {
  Collect();
  // Subroutines: the instructions after each label up to the next.
  std::string protos, functions, main;
  std::string* out = &main;
  // m_body serves as the buffer for whichever function is being translated. At a label the text so
  // far goes to `main` if no label came before, otherwise to `functions`.
  bool inLabel = false;
  for (const SMInstruction& in : m_s.instructions) {
    if (in.opcode == kLabel) {
      if (inLabel) {
        m_indent = 0;
        Line("}");
        functions += m_body;
      } else {
        main = m_body;
      }
      m_body.clear();
      int n = in.params.empty() ? 0 : SMRegNumber(in.params[0].token);
      protos += "void label" + Num(n) + "();\n";
      m_indent = 0;
      Line("void label" + Num(n) + "() {");
      m_indent = 1;
      inLabel = true;
      continue;
    }
    Instruction(in);
  }
  if (inLabel) {
    m_indent = 0;
    Line("}");
    functions += m_body;
  } else {
    main = m_body;
  }
  (void)out;
  // Calls to labels that were never defined.
  for (const SMInstruction& in : m_s.instructions)
    if ((in.opcode == kCall || in.opcode == kCallNZ) && !in.params.empty() &&
        !m_labels.count(SMRegNumber(in.params[0].token)))
      Fail("call to a missing label");
  m_body = protos + functions + "void shader_main() {\n" + main + "}\n";
  if (!m_error.empty()) {
    if (error) *error = m_error;
    return false;
  }
  return true;
}

// Declarations common to both stages.
std::string Common(const Translator& t) {
  std::string s;
  const std::string& pre = t.m_pre;
  // Must agree with the limits in Read and with the counts DrawWithShaders uploads.
  int count = t.m_s.pixel ? 224 : 256;
  s += "uniform vec4 " + pre + "c[" + Num(count) + "];\n";
  s += "uniform ivec4 " + pre + "i[16];\n";
  s += "uniform bool " + pre + "b[16];\n";
  for (const auto& d : t.m_defs) s += "const vec4 d_c" + Num(d.first) + " = " + d.second + ";\n";
  // The literals are tested before the array, so a relative read that lands on a def'd register
  // sees the literal; outside the range it gives zero.
  if (t.m_relConst) {
    s += "vec4 " + pre + "cread(int i) {\n";
    for (const auto& d : t.m_defs) s += "  if (i == " + Num(d.first) + ") return d_c" + Num(d.first) + ";\n";
    s += "  return (i < 0 || i >= " + Num(count) + ") ? vec4(0.0) : " + pre + "c[i];\n}\n";
  }
  // Registers are globals because subroutines share them with shader_main; starting at zero gives
  // a defined value to reads before any write.
  for (int r : t.m_temps) s += "vec4 r" + Num(r) + " = vec4(0.0);\n";
  if (t.m_usesA0 && !t.m_s.pixel) s += "ivec4 a0 = ivec4(0);\n";
  s += "int aL = 0;\n";
  // The specular term needs x and y both above zero: (0.5, 0.5, 0, 2) gives (1, 0.5, 0.25, 1). The
  // exponent is held between -128 and 128.
  s += "vec4 d3d_lit(vec4 s) {\n"
       "  float p = clamp(s.w, -128.0, 128.0);\n"
       "  return vec4(1.0, max(s.x, 0.0), (s.x > 0.0 && s.y > 0.0) ? pow(s.y, p) : 0.0, 1.0);\n"
       "}\n";
  return s;
}

}  // namespace

std::string VaryingName(SMSemantic s) { return "vr_" + Num(s.usage) + "_" + Num(s.index); }

// Unpacks a token stream into `out`. Success is reported at the end token; a bad version, a short
// or overlong instruction or a missing end returns false with a message, and `out` may then hold
// the instructions read so far.
bool ParseShaderTokens(const DWORD* t, size_t n, SMShader* out, std::string* error) {
  auto fail = [&](const char* e) {
    if (error) *error = e;
    return false;
  };
  if (!t || n < 2) return fail("too short");
  // The high half tells the stage and the low half the version: 0xFFFE0200 is vertex shader 2.0,
  // 0xFFFF0104 pixel shader 1.4.
  DWORD prefix = t[0] & 0xFFFF0000u;
  if (prefix != 0xFFFE0000u && prefix != 0xFFFF0000u) return fail("no version token");
  *out = SMShader();
  out->pixel = prefix == 0xFFFF0000u;
  out->major = static_cast<int>((t[0] >> 8) & 0xFF);
  out->minor = static_cast<int>(t[0] & 0xFF);
  if (out->major < 1 || out->major > 3) return fail("unknown shader version");
  size_t i = 1;
  while (i < n) {
    DWORD tok = t[i];
    if (tok == kEnd) return true;
    DWORD op = tok & 0xFFFF;
    if (op == kComment) {
      i += 1 + ((tok >> 16) & 0x7FFF);
      continue;
    }
    if (op == kPhase) {
      ++i;
      continue;
    }
    // From 2.0 on the length is in bits 24 to 27 of the token; older streams have to be measured.
    size_t len = out->major >= 2 ? (tok >> 24) & 0xF : static_cast<size_t>(Sm1Length(op, t + i + 1, n - i - 1));
    // Checked before the parameters are read, so the code below can index up to len.
    if (i + 1 + len > n) return fail("instruction runs past the end");
    SMInstruction in;
    in.opcode = op;
    in.control = (tok >> 16) & 0xFF;
    in.coissue = (tok & 0x40000000u) != 0;
    in.predicated = (tok & 0x10000000u) != 0;
    const DWORD* p = t + i + 1;
    if (op == kDcl) {
      if (len < 2) return fail("short dcl");
      // The usage token precedes the register. Storing the register as params[0] puts it where
      // Collect also looks for the register of a def.
      in.usage = p[0];
      in.params.push_back({p[1], 0, false});
    } else if (op == kDef || op == kDefI) {
      if (len < 5) return fail("short def");
      in.params.push_back({p[0], 0, false});
      for (int k = 0; k < 4; ++k) in.literal[k] = p[1 + k];
    } else if (op == kDefB) {
      if (len < 2) return fail("short defb");
      in.params.push_back({p[0], 0, false});
      in.literal[0] = p[1];
    } else {
      for (size_t k = 0; k < len; ++k) {
        SMParam prm;
        prm.token = p[k];
        // From 2.0 on an address token follows a relative parameter and is consumed with it, so
        // params counts registers, not tokens. In 1.x the index is the implied a0.x.
        if ((p[k] & 0x2000) && out->major >= 2) {
          if (k + 1 >= len) return fail("relative address token missing");
          prm.relative = p[++k];
          prm.hasRelative = true;
        }
        in.params.push_back(prm);
      }
    }
    out->instructions.push_back(in);
    i += 1 + len;
  }
  return fail("no end token");
}

std::vector<SMSemantic> PixelShaderInputs(const SMShader& ps) {
  Translator t(ps);
  t.Collect();
  std::vector<SMSemantic> list;
  if (ps.major >= 3) {
    for (const auto& s : t.m_inputSem) list.push_back(s.second);
  } else {
    for (int n : t.m_inputs) list.push_back({D3DDECLUSAGE_COLOR, static_cast<BYTE>(n)});
    for (int n : t.m_tex) list.push_back({D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(n)});
  }
  return list;
}

std::vector<SMSemantic> VertexShaderOutputs(const SMShader& vs) {
  Translator t(vs);
  t.Collect();
  std::vector<SMSemantic> list;
  if (vs.major >= 3) {
    for (const auto& s : t.m_outputSem) list.push_back(s.second);
  } else {
    list.push_back({D3DDECLUSAGE_POSITION, 0});
    for (int n : t.m_oD) list.push_back({D3DDECLUSAGE_COLOR, static_cast<BYTE>(n)});
    for (int n : t.m_oT) list.push_back({D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(n)});
    if (t.m_fog) list.push_back({D3DDECLUSAGE_FOG, 0});
    if (t.m_pts) list.push_back({D3DDECLUSAGE_PSIZE, 0});
  }
  return list;
}

namespace {

// The default of a varying nobody wrote.
std::string DefaultOf(SMSemantic s) {
  return s.usage == D3DDECLUSAGE_COLOR ? "vec4(1.0)" : "vec4(0.0, 0.0, 0.0, 1.0)";
}

// Expects `vec4 p` and u_viewport in scope. Adding p.w / width shifts by 1 / width after the
// divide, and since -1 to 1 spans the whole width, that is half a pixel: at 800 wide, 1/800 moves
// the vertex by 0.5.
const char* kFixPosition =
    "  gl_Position = vec4(p.x + p.w / u_viewport.z, -p.y + p.w / u_viewport.w, 2.0 * p.z - p.w, p.w);\n";

}  // namespace

// Assembles the whole vertex stage: inputs, uniforms, registers, the varyings its consumer wants,
// the translated body, and a main that runs shader_main, fixes the position and copies the
// outputs. `inputs` and `inputNames` are emptied and refilled in step; on failure they are left as
// they were.
bool TranslateVertexShader(const SMShader& vs, const VertexConsumer& consumer, std::string* glsl,
                           std::vector<GLShaderAttrib>* inputs,
                           std::vector<std::string>* inputNames, std::string* error) {
  if (vs.pixel) {
    if (error) *error = "not a vertex shader";
    return false;
  }
  Translator t(vs);
  if (!t.Run(error)) return false;
  std::string s = "#version 330 core\n";
  // Inputs by their dcl usage; an input without dcl reads position-like 0.
  inputs->clear();
  inputNames->clear();
  for (int n : t.m_inputs) {
    s += "in vec4 v" + Num(n) + ";\n";
    SMSemantic sem = t.m_inputSem.count(n) ? t.m_inputSem[n] : SMSemantic{D3DDECLUSAGE_POSITION, static_cast<BYTE>(n)};
    // The location is the position in inputNames, not the register number: v0 and v3 get 0 and 1,
    // as LinkStages binds them.
    inputs->push_back({sem.usage, sem.index, static_cast<GLuint>(inputNames->size())});
    inputNames->push_back("v" + Num(n));
  }
  s += "uniform vec4 u_viewport;\n";
  s += Common(t);
  // Output registers.
  std::map<std::pair<int, int>, std::string> written;  // semantic -> register
  std::string pos = "o_pos";
  if (vs.major >= 3) {
    for (int n : t.m_o) {
      s += "vec4 o" + Num(n) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
      if (t.m_outputSem.count(n)) {
        SMSemantic sem = t.m_outputSem[n];
        if (sem.usage == D3DDECLUSAGE_POSITION && sem.index == 0) pos = "o" + Num(n);
        else written[{sem.usage, sem.index}] = "o" + Num(n);
      }
    }
    if (pos == "o_pos") s += "vec4 o_pos = vec4(0.0, 0.0, 0.0, 1.0);\n";
  } else {
    s += "vec4 o_pos = vec4(0.0, 0.0, 0.0, 1.0);\n";
    for (int n : t.m_oD) {
      s += "vec4 o_d" + Num(n) + " = vec4(1.0);\n";
      written[{D3DDECLUSAGE_COLOR, n}] = "o_d" + Num(n);
    }
    for (int n : t.m_oT) {
      s += "vec4 o_t" + Num(n) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
      written[{D3DDECLUSAGE_TEXCOORD, n}] = "o_t" + Num(n);
    }
    if (t.m_fog) {
      s += "vec4 o_fog = vec4(0.0);\n";
      written[{D3DDECLUSAGE_FOG, 0}] = "o_fog";
    }
    if (t.m_pts) s += "vec4 o_pts = vec4(0.0);\n";
  }
  std::string epilogue;
  // A varying that the pixel half reads but this shader does not write still gets a value, so the
  // stages link and the pixel half sees the default.
  auto value = [&](SMSemantic sem) {
    auto it = written.find({sem.usage, sem.index});
    return it != written.end() ? it->second : DefaultOf(sem);
  };
  if (consumer.fixedFunction) {
    s += "out vec4 v_diffuse;\nout vec4 v_specular;\n";
    epilogue += "  v_diffuse = " + value({D3DDECLUSAGE_COLOR, 0}) + ";\n";
    auto specular = written.find({D3DDECLUSAGE_COLOR, 1});
    // DefaultOf would give white here; a missing specular colour must be black so that adding it
    // changes nothing.
    epilogue += "  v_specular = " + (specular != written.end() ? specular->second : std::string("vec4(0.0)")) + ";\n";
    for (int i = 0; i < 8; ++i) {
      // Stage i takes the set the device maps to it: below 3.0, stage 1 on set 0 gives v_tc1 =
      // o_t0.
      if (consumer.stageSets[i] < 0) continue;
      s += "out vec4 v_tc" + Num(i) + ";\n";
      epilogue += "  v_tc" + Num(i) + " = " +
                  value({D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(consumer.stageSets[i])}) + ";\n";
    }
  } else {
    for (SMSemantic sem : consumer.varyings) {
      s += "out vec4 " + VaryingName(sem) + ";\n";
      epilogue += "  " + VaryingName(sem) + " = " + value(sem) + ";\n";
    }
  }
  s += t.Body();
  s += "void main() {\n  shader_main();\n  vec4 p = " + pos + ";\n" + kFixPosition + epilogue + "}\n";
  *glsl = s;
  return true;
}

bool TranslatePixelShader(const SMShader& ps, const PixelShaderState& state, std::string* glsl,
                          uint32_t* samplerMask, std::string* error) {
  if (!ps.pixel) {
    if (error) *error = "not a pixel shader";
    return false;
  }
  Translator t(ps);
  t.m_psState = &state;
  if (!t.Run(error)) return false;
  std::string s = "#version 330 core\n";
  std::string prologue;
  // Inputs.
  if (ps.major >= 3) {
    for (int n : t.m_inputs) {
      s += "vec4 v" + Num(n) + " = vec4(0.0);\n";
      if (t.m_inputSem.count(n)) {
        std::string name = VaryingName(t.m_inputSem[n]);
        s += "in vec4 " + name + ";\n";
        prologue += "  v" + Num(n) + " = " + name + ";\n";
      }
    }
  } else {
    for (int n : t.m_inputs) {
      std::string name = VaryingName({D3DDECLUSAGE_COLOR, static_cast<BYTE>(n)});
      s += "in vec4 " + name + ";\nvec4 v" + Num(n) + " = vec4(0.0);\n";
      prologue += "  v" + Num(n) + " = " + name + ";\n";
    }
    for (int n : t.m_tex) {
      std::string name = VaryingName({D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(n)});
      // Inputs are read-only in GLSL while 1.x shaders write their t registers, so the prologue
      // copies them into plain globals.
      s += "in vec4 " + name + ";\nvec4 t" + Num(n) + " = vec4(0.0);\n";
      prologue += "  t" + Num(n) + " = " + name + ";\n";
    }
  }
  if (t.m_vpos) {
    s += "vec4 vpos = vec4(0.0);\n";
    // gl_FragCoord lies at pixel centres; taking off 0.5 gives whole pixel numbers, 10.5 becoming
    // 10.
    prologue += "  vpos = vec4(gl_FragCoord.xy - 0.5, 0.0, 0.0);\n";
  }
  if (t.m_vface) {
    s += "vec4 vface = vec4(0.0);\n";
    prologue += "  vface = vec4(gl_FrontFacing ? 1.0 : -1.0);\n";
  }
  uint32_t mask = 0;
  for (const auto& k : t.m_samplerKind) {
    static const char* kTypes[] = {"", "", "sampler2D", "samplerCube", "sampler3D"};
    s += std::string("uniform ") + kTypes[k.second] + " ps_s" + Num(k.first) + ";\n";
    if (k.first < 16) mask |= 1u << k.first;
  }
  *samplerMask = mask;
  // Outputs: ps_1_x writes its colour in r0.
  std::set<int> colors = t.m_colorOut;
  if (ps.major < 2) colors = {0};
  // The outputs o_col<n> stay apart from the registers o_c<n>; main copies them after shader_main,
  // which is also where alpha gets tested.
  for (int n : colors)
    s += "layout(location = " + Num(n) + ") out vec4 o_col" + Num(n) + ";\n" +
         (ps.major < 2 ? "" : "vec4 o_c" + Num(n) + " = vec4(0.0);\n");
  if (t.m_depth) s += "vec4 o_depth = vec4(0.0);\n";
  s += "uniform vec4 u_alpharef;\n";
  s += Common(t);
  // r0 is the output of these versions, so it must exist even if no instruction mentions it.
  if (ps.major < 2 && !t.m_temps.count(0)) s += "vec4 r0 = vec4(0.0);\n";
  s += t.Body();
  s += "void main() {\n" + prologue + "  shader_main();\n";
  for (int n : colors) s += "  o_col" + Num(n) + " = " + (ps.major < 2 ? "r0" : "o_c" + Num(n)) + ";\n";
  if (t.m_depth) s += "  gl_FragDepth = clamp(o_depth.x, 0.0, 1.0);\n";
  // Alpha is rounded to an 8-bit step before the comparison: 0.5 becomes 128. Colour 0 alone is
  // tested, whatever other outputs exist.
  if (state.alphaTest && colors.count(0)) {
    static const char* kCmp[] = {"", "false", "<", "==", "<=", ">", "!=", ">=", "true"};
    DWORD f = state.alphaFunc >= 1 && state.alphaFunc <= 8 ? state.alphaFunc : 8;
    std::string test = f == 1 ? "false"
                              : std::string("floor(clamp(o_col0.a, 0.0, 1.0) * 255.0 + 0.5) ") +
                                    kCmp[f] + " u_alpharef.x";
    s += "  if (!(" + test + ")) discard;\n";
  }
  s += "}\n";
  *glsl = s;
  return true;
}

namespace {

// One output of a fixed-function vertex stage: the varying's name, its
// semantic and how many components the pixel half declares.
struct FixedOutput {
  SMSemantic sem;
  std::string name;
  std::string qualifiers;  // interpolation written before "out"
  std::string type;        // float, vec2 .. vec4
  int components = 4;
};

const char* const kSwizzles[] = {"", ".x", ".xy", ".xyz", ""};

// Writes the complete vertex stage for draws without a vertex shader: it transforms by u_wvp or
// takes screen coordinates, and fills the outputs from the declaration's elements.
std::string FixedVertex(const std::vector<D3DVERTEXELEMENT9>& layout, bool pretransformed,
                        const std::vector<FixedOutput>& outputs, const int stageSets[8],
                        std::vector<GLShaderAttrib>* inputs, std::vector<std::string>* inputNames) {
  std::string s = "#version 330 core\nuniform vec4 u_viewport;\nuniform mat4 u_wvp;\n";
  inputs->clear();
  inputNames->clear();
  std::map<std::pair<int, int>, std::string> in;
  for (const auto& e : layout) {
    const int usage = ShaderInputUsage(e.Usage);
    // The first element of a usage and index wins, as in the matching done by DrawWithShaders, so
    // repeats add no attribute.
    if (in.count({usage, e.UsageIndex})) continue;
    std::string name = "a" + Num(static_cast<int>(inputNames->size()));
    s += "in vec4 " + name + ";\n";
    in[{usage, e.UsageIndex}] = name;
    inputs->push_back({static_cast<BYTE>(usage), e.UsageIndex, static_cast<GLuint>(inputNames->size())});
    inputNames->push_back(name);
  }
  auto get = [&](int usage, int index, const std::string& def) {
    auto it = in.find({usage, index});
    return it != in.end() ? it->second : def;
  };
  for (const FixedOutput& o : outputs) s += o.qualifiers + "out " + o.type + " " + o.name + ";\n";
  s += "void main() {\n";
  std::string pos = get(D3DDECLUSAGE_POSITION, 0, "vec4(0.0, 0.0, 0.0, 1.0)");
  if (pretransformed) {
    // The fourth component holds 1/w here. Multiplying by the recovered w cancels GL's divide for
    // the position while varyings still interpolate with perspective. With viewport 0, 0, 800,
    // 600, x = 399.5 gives 400 / 800 * 2 - 1 = 0. Y is not flipped, as screen rows already run
    // top-down.
    s += "  float w = " + pos + ".w > 0.0 ? 1.0 / " + pos + ".w : 1.0;\n"
         "  vec2 ndc = (" + pos + ".xy + 0.5 - u_viewport.xy) / u_viewport.zw * 2.0 - 1.0;\n"
         "  gl_Position = vec4(ndc, " + pos + ".z * 2.0 - 1.0, 1.0) * w;\n";
  } else {
    s += "  vec4 p = u_wvp * vec4(" + pos + ".xyz, 1.0);\n";
    s += kFixPosition;
  }
  for (const FixedOutput& o : outputs) {
    const SMSemantic sem = o.sem;
    std::string v;
    if (sem.usage == D3DDECLUSAGE_COLOR)
      v = get(D3DDECLUSAGE_COLOR, sem.index, sem.index == 0 ? "vec4(1.0)" : "vec4(0.0)");
    else if (sem.usage == D3DDECLUSAGE_TEXCOORD) {
      // Texture coordinate n is fetched from the set that stage n names; an unmapped stage or an
      // index above 7 uses its own number.
      int set = sem.index < 8 && stageSets[sem.index] >= 0 ? stageSets[sem.index] : sem.index;
      v = get(D3DDECLUSAGE_TEXCOORD, set, "vec4(0.0, 0.0, 0.0, 1.0)");
    } else {
      v = get(sem.usage, sem.index, DefaultOf(sem));
    }
    s += "  " + o.name + " = (" + v + ")" + kSwizzles[o.components] + ";\n";
  }
  s += "}\n";
  return s;
}

// The varyings a GLSL stage declares with `direction` ("in" or "out") and
// the "v_" prefix: "flat in vec2 v_TEXCOORD0;" is TEXCOORD 0, 2 components.
// Calls `f` with each line of `source`.
template <class F>
void ForEachLine(const std::string& source, F f) {
  size_t lineStart = 0;
  while (lineStart < source.size()) {
    size_t lineEnd = source.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = source.size();
    f(source.substr(lineStart, lineEnd - lineStart));
    lineStart = lineEnd + 1;
  }
}

std::vector<FixedOutput> GLSLVaryings(const std::string& source, const std::string& direction) {
  std::vector<FixedOutput> list;
  ForEachLine(source, [&](const std::string& line) {
    const size_t at = line.find(direction + " ");
    // An empty line leaves by the first test, so line.back() is not reached for it. The keyword
    // must start the line or follow a space.
    if (at == std::string::npos || (at > 0 && line[at - 1] != ' ') || line.back() != ';') return;
    const std::string qualifiers = line.substr(0, at);
    // A parenthesis or "=" before the keyword means a function's parameters or a layout qualifier;
    // such lines are not taken.
    if (qualifiers.find('(') != std::string::npos || qualifiers.find('=') != std::string::npos)
      return;
    // "flat in vec2 v_TEXCOORD0;" leaves "vec2 v_TEXCOORD0" here, with "flat " kept as the
    // qualifiers.
    const std::string rest = line.substr(at + direction.size() + 1, line.size() - at - direction.size() - 2);
    const size_t space = rest.find(' ');
    if (space == std::string::npos) return;
    FixedOutput o;
    o.qualifiers = qualifiers;
    o.type = rest.substr(0, space);
    o.name = rest.substr(space + 1);
    if (o.name.compare(0, 2, "v_") != 0) return;
    static const char* const kTypes[] = {"", "float", "vec2", "vec3", "vec4"};
    o.components = 0;
    for (int c = 1; c <= 4; ++c)
      if (o.type == kTypes[c]) o.components = c;
    if (!o.components) return;
    if (!SemanticUsage(o.name.substr(2), &o.sem.usage, &o.sem.index)) return;
    list.push_back(o);
  });
  return list;
}

// A varying of `components` values widened to a vec4 (w 1, missing
// components 0).
std::string Widened(const std::string& name, int components) {
  switch (components) {
    case 1: return "vec4(" + name + ", 0.0, 0.0, 1.0)";
    case 2: return "vec4(" + name + ", 0.0, 1.0)";
    case 3: return "vec4(" + name + ", 1.0)";
    default: return name;
  }
}

}  // namespace

// Bit n means the source writes colour output n, from 0 to 3. "layout(location = 2) out vec4 c;"
// sets value 4; a line starting with "out" and no location counts as output 0, and a source where
// nothing is found gives 1.
uint32_t FragmentOutputMask(const std::string& source) {
  uint32_t mask = 0;
  ForEachLine(source, [&](const std::string& line) {
    const size_t out = line.find("out ");
    if (out == std::string::npos || (out > 0 && line[out - 1] != ' ' && line[out - 1] != ')')) return;
    if (line.find('(') != std::string::npos && line.find("layout") == std::string::npos) return;
    const size_t at = line.find("location");
    if (at == std::string::npos || at > out) {
      if (line.compare(0, 4, "out ") == 0) mask |= 1u;
      return;
    }
    const size_t eq = line.find('=', at);
    if (eq == std::string::npos || eq > out) return;
    const int location = std::atoi(line.c_str() + eq + 1);
    if (location >= 0 && location < 4) mask |= 1u << location;
  });
  return mask ? mask : 1u;
}


std::string FixedVertexForPixelShader(const std::vector<D3DVERTEXELEMENT9>& layout,
                                      bool pretransformed, const std::vector<SMSemantic>& varyings,
                                      const int stageSets[8], std::vector<GLShaderAttrib>* inputs,
                                      std::vector<std::string>* inputNames) {
  std::vector<FixedOutput> outputs;
  for (SMSemantic sem : varyings) outputs.push_back({sem, VaryingName(sem), "", "vec4", 4});
  return FixedVertex(layout, pretransformed, outputs, stageSets, inputs, inputNames);
}

std::string FixedVertexForGLSLPixelShader(const std::vector<D3DVERTEXELEMENT9>& layout,
                                          bool pretransformed, const std::string& pixelSource,
                                          const int stageSets[8], std::vector<GLShaderAttrib>* inputs,
                                          std::vector<std::string>* inputNames) {
  // Names, types and qualifiers are taken from the pixel source, so the linker finds a match for
  // the varyings GLSLVaryings recognises.
  return FixedVertex(layout, pretransformed, GLSLVaryings(pixelSource, "in"), stageSets, inputs,
                     inputNames);
}

std::string GLSLVertexForFixedPixel(const std::string& source, const int stageSets[8]) {
  std::string s = source;
  const size_t at = s.find("void main(");
  if (at == std::string::npos) return WrapVertexGLSL(s);
  // 10 is the length of "void main(". The source's main becomes d3d_vs_main, the main added below
  // is in turn renamed d3d_main by WrapVertexGLSL, and that function adds the final one.
  s.replace(at, 10, "void d3d_vs_main(");
  std::map<std::pair<int, int>, FixedOutput> outs;
  // The source's own outputs feed the fixed stage's names: for stage 0 on set 0, a vec2
  // v_TEXCOORD0 gives v_tc0 = vec4(v_TEXCOORD0, 0.0, 1.0).
  for (const FixedOutput& o : GLSLVaryings(source, "out")) outs[{o.sem.usage, o.sem.index}] = o;
  auto value = [&](int usage, int index, const std::string& def) {
    auto it = outs.find({usage, index});
    return it != outs.end() ? Widened(it->second.name, it->second.components) : def;
  };
  s += "\nout vec4 v_diffuse;\nout vec4 v_specular;\n";
  std::string body = "  d3d_vs_main();\n";
  body += "  v_diffuse = " + value(D3DDECLUSAGE_COLOR, 0, "vec4(1.0)") + ";\n";
  body += "  v_specular = " + value(D3DDECLUSAGE_COLOR, 1, "vec4(0.0)") + ";\n";
  for (int i = 0; i < 8; ++i) {
    if (stageSets[i] < 0) continue;
    s += "out vec4 v_tc" + Num(i) + ";\n";
    body += "  v_tc" + Num(i) + " = " +
            value(D3DDECLUSAGE_TEXCOORD, stageSets[i], "vec4(0.0, 0.0, 0.0, 1.0)") + ";\n";
  }
  s += "void main() {\n" + body + "}\n";
  return WrapVertexGLSL(s);
}

std::string WrapVertexGLSL(const std::string& source) {
  // The platform's clip space to OpenGL's: rows stay top-down as the
  // targets store them, z from [0, w] to [-w, w], and pixel centres half a
  // pixel over (u_viewport: x, y, width, height).
  std::string s = source;
  size_t at = s.find("void main(");
  // A source without this exact text is returned unchanged.
  if (at == std::string::npos) return s;
  s.replace(at, 10, "void d3d_main(");
  // The new main runs the source's own first and then reads gl_Position back, so the source can
  // keep writing the platform's clip space.
  s += "\nuniform vec4 u_viewport;\n"
       "void main() {\n"
       "  d3d_main();\n"
       "  vec4 p = gl_Position;\n" +
       std::string(kFixPosition) + "}\n";
  return s;
}

}  // namespace d3d9
