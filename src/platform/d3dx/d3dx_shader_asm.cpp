/*
 * Translates vertex and pixel shader assembly text into the Direct3D 9 token stream. Preprocess
 * strips comments, follows directives and includes and expands macros, giving a flat list of
 * lines. Run passes these in order to Statement, where the first must be the version line: it sets
 * the stage and shader model that later checks read. Operands go through Dest and Source, which
 * both rely on ParseRegister. Errors are collected over the whole text instead of ending at the
 * first one, and Finish returns either the tokens or E_FAIL, with the messages in their own
 * buffer.
 */
#include "platform/d3dx/d3dx_shader_asm.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/files/FileSystem.h"

namespace {

// Register types of the token format (types above 7 split over two fields).
enum RegType {
  // Some values serve two kinds: 3 is an address register in a vertex shader and a texture
  // register in a pixel shader, and 6 covers both oT# and the o# of model 3. Code that must tell
  // them apart looks at the stage or the name prefix.
  kTemp = 0, kInput = 1, kConst = 2, kAddr = 3, kTexture = 3, kRastOut = 4, kAttrOut = 5,
  kTexCrdOut = 6, kOutput = 6, kConstInt = 7, kColorOut = 8, kDepthOut = 9, kSampler = 10,
  kConstBool = 14, kLoop = 15, kMisc = 17, kLabel = 18, kPredicate = 19,
};

// Packs a register into a parameter token: number in bits 0..10, low three type bits in 28..30,
// the upper two in 11..12, and bit 31 set. For s1 (type 10, number 1) that gives 0xA0000801.
DWORD RegBits(int type, int number) {
  return 0x80000000u | (static_cast<DWORD>(number) & 0x7FF) | ((static_cast<DWORD>(type) & 7) << 28) |
         ((static_cast<DWORD>(type) & 0x18) << 8);
}

// The swizzle .xyzw, two bits per component from the lowest up: 0, 1, 2, 3.
constexpr DWORD kIdentity = 0xE4;

// Where an instruction may appear.
enum Where { kBoth, kVSOnly, kPSOnly };

// One mnemonic and the rules Statement checks it by. Both source bounds are inclusive, and
// Statement replaces those of texld by version.
struct OpInfo {
  const char* name;
  DWORD opcode;
  int dst;           // 1: has a destination
  int minSrc, maxSrc;
  Where where;
  int minMajor;      // first shader model that has it
  DWORD control;     // bits 16..23 of the instruction token
};

// Searched by the lower-case base name. Names may share an opcode: texld, texldp and texldb are
// all 66 and differ in control. texkill just reads its register, but that register is encoded as a
// destination, so dst is 1. Statement handles dcl, def, phase and the comparison forms itself.
const OpInfo kOps[] = {
    {"nop", 0, 0, 0, 0, kBoth, 1, 0},       {"mov", 1, 1, 1, 1, kBoth, 1, 0},
    {"add", 2, 1, 2, 2, kBoth, 1, 0},       {"sub", 3, 1, 2, 2, kBoth, 1, 0},
    {"mad", 4, 1, 3, 3, kBoth, 1, 0},       {"mul", 5, 1, 2, 2, kBoth, 1, 0},
    {"rcp", 6, 1, 1, 1, kBoth, 1, 0},       {"rsq", 7, 1, 1, 1, kBoth, 1, 0},
    {"dp3", 8, 1, 2, 2, kBoth, 1, 0},       {"dp4", 9, 1, 2, 2, kBoth, 1, 0},
    {"min", 10, 1, 2, 2, kBoth, 1, 0},      {"max", 11, 1, 2, 2, kBoth, 1, 0},
    {"slt", 12, 1, 2, 2, kBoth, 1, 0},      {"sge", 13, 1, 2, 2, kBoth, 1, 0},
    {"exp", 14, 1, 1, 1, kBoth, 1, 0},      {"log", 15, 1, 1, 1, kBoth, 1, 0},
    {"lit", 16, 1, 1, 1, kVSOnly, 1, 0},    {"dst", 17, 1, 2, 2, kVSOnly, 1, 0},
    {"lrp", 18, 1, 3, 3, kBoth, 1, 0},      {"frc", 19, 1, 1, 1, kBoth, 1, 0},
    {"m4x4", 20, 1, 2, 2, kBoth, 1, 0},     {"m4x3", 21, 1, 2, 2, kBoth, 1, 0},
    {"m3x4", 22, 1, 2, 2, kBoth, 1, 0},     {"m3x3", 23, 1, 2, 2, kBoth, 1, 0},
    {"m3x2", 24, 1, 2, 2, kBoth, 1, 0},     {"call", 25, 0, 1, 1, kBoth, 2, 0},
    {"callnz", 26, 0, 2, 2, kBoth, 2, 0},   {"loop", 27, 0, 2, 2, kBoth, 2, 0},
    {"ret", 28, 0, 0, 0, kBoth, 2, 0},      {"endloop", 29, 0, 0, 0, kBoth, 2, 0},
    {"label", 30, 0, 1, 1, kBoth, 2, 0},    {"pow", 32, 1, 2, 2, kBoth, 2, 0},
    {"crs", 33, 1, 2, 2, kBoth, 2, 0},      {"sgn", 34, 1, 1, 3, kBoth, 2, 0},
    {"abs", 35, 1, 1, 1, kBoth, 2, 0},      {"nrm", 36, 1, 1, 1, kBoth, 2, 0},
    {"sincos", 37, 1, 1, 3, kBoth, 2, 0},   {"rep", 38, 0, 1, 1, kBoth, 2, 0},
    {"endrep", 39, 0, 0, 0, kBoth, 2, 0},   {"if", 40, 0, 1, 1, kBoth, 2, 0},
    {"else", 42, 0, 0, 0, kBoth, 2, 0},     {"endif", 43, 0, 0, 0, kBoth, 2, 0},
    {"break", 44, 0, 0, 0, kBoth, 2, 0},    {"mova", 46, 1, 1, 1, kVSOnly, 2, 0},
    {"texcoord", 64, 1, 0, 0, kPSOnly, 1, 0}, {"texcrd", 64, 1, 1, 1, kPSOnly, 1, 0},
    {"texkill", 65, 1, 0, 0, kPSOnly, 1, 0}, {"tex", 66, 1, 0, 0, kPSOnly, 1, 0},
    {"texld", 66, 1, 1, 2, kPSOnly, 1, 0},  {"texldp", 66, 1, 2, 2, kPSOnly, 2, 1},
    {"texldb", 66, 1, 2, 2, kPSOnly, 2, 2}, {"texbem", 67, 1, 1, 1, kPSOnly, 1, 0},
    {"texbeml", 68, 1, 1, 1, kPSOnly, 1, 0}, {"texreg2ar", 69, 1, 1, 1, kPSOnly, 1, 0},
    {"texreg2gb", 70, 1, 1, 1, kPSOnly, 1, 0}, {"texm3x2pad", 71, 1, 1, 1, kPSOnly, 1, 0},
    {"texm3x2tex", 72, 1, 1, 1, kPSOnly, 1, 0}, {"texm3x3pad", 73, 1, 1, 1, kPSOnly, 1, 0},
    {"texm3x3tex", 74, 1, 1, 1, kPSOnly, 1, 0}, {"texm3x3spec", 76, 1, 2, 2, kPSOnly, 1, 0},
    {"texm3x3vspec", 77, 1, 1, 1, kPSOnly, 1, 0}, {"expp", 78, 1, 1, 1, kBoth, 1, 0},
    {"logp", 79, 1, 1, 1, kBoth, 1, 0},     {"cnd", 80, 1, 3, 3, kPSOnly, 1, 0},
    {"texreg2rgb", 82, 1, 1, 1, kPSOnly, 1, 0}, {"texdp3tex", 83, 1, 1, 1, kPSOnly, 1, 0},
    {"texm3x2depth", 84, 1, 1, 1, kPSOnly, 1, 0}, {"texdp3", 85, 1, 1, 1, kPSOnly, 1, 0},
    {"texm3x3", 86, 1, 1, 1, kPSOnly, 1, 0}, {"texdepth", 87, 1, 0, 0, kPSOnly, 1, 0},
    {"cmp", 88, 1, 3, 3, kPSOnly, 1, 0},    {"bem", 89, 1, 2, 2, kPSOnly, 1, 0},
    {"dp2add", 90, 1, 3, 3, kPSOnly, 2, 0}, {"dsx", 91, 1, 1, 1, kPSOnly, 2, 0},
    {"dsy", 92, 1, 1, 1, kPSOnly, 2, 0},    {"texldd", 93, 1, 4, 4, kPSOnly, 2, 0},
    {"texldl", 95, 1, 2, 2, kBoth, 3, 0},   {"breakp", 96, 0, 1, 1, kBoth, 2, 0},
};

// Comparisons of if_xx, break_xx and setp_xx.
int Comparison(const std::string& s) {
  static const char* kNames[] = {"", "gt", "eq", "ge", "lt", "ne", "le"};
  for (int i = 1; i < 7; ++i)
    if (s == kNames[i]) return i;
  return 0;
}

// The index is the D3DDECLUSAGE value (texcoord is 5), so the order of the names is fixed. Returns
// -1 for an unknown name.
int UsageOf(const std::string& s) {
  static const char* kNames[] = {"position", "blendweight", "blendindices", "normal", "psize",
                                 "texcoord", "tangent", "binormal", "tessfactor", "positiont",
                                 "color", "fog", "depth", "sample"};
  for (int i = 0; i < 14; ++i)
    if (s == kNames[i]) return i;
  return -1;
}

std::string Lower(std::string s) {
  // The cast matters because tolower is undefined for negative char values.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  // Text of blanks alone gives an empty string.
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// One line ready for Statement, with comments gone and macros expanded. The line number counts
// within its own text, so it starts again at 1 inside an include.
struct SourceLine {
  std::string text;
  int line;
};

// Holds the state of a single assembly: tokens, errors and macros pile up and are not reset, so
// each shader needs a new object.
class Assembler {
 public:
  Assembler(const std::string& name, const D3DXMACRO* defines, LPD3DXINCLUDE include,
            const std::string& folder)
      : m_name(name), m_include(include), m_folder(folder) {
    // The array ends at an entry with a null Name. A null Definition becomes "1", unlike a #define
    // without a value, which becomes empty text.
    for (const D3DXMACRO* d = defines; d && d->Name; ++d)
      m_macros[d->Name] = d->Definition ? d->Definition : "1";
  }

  bool Run(const std::string& text, std::vector<DWORD>* tokens);
  std::string Errors() const { return m_errors; }

 private:
  // Just records the message; the caller must still report failure through its own result.
  void Error(int line, const std::string& message) {
    m_errors += m_name + "(" + std::to_string(line) + "): error: " + message + "\n";
  }
  bool Preprocess(const std::string& text, int depth, std::vector<SourceLine>* out);
  std::string Expand(const std::string& line);
  bool Statement(const SourceLine& l);
  bool Version(const std::string& word);
  bool ParseRegister(const std::string& text, int line, int* type, int* number, bool* relative,
                     DWORD* relToken, std::string* rest);
  bool Dest(const std::string& text, int line, DWORD mods, DWORD shift, std::vector<DWORD>* out,
            bool declaration = false);
  bool Source(const std::string& text, int line, std::vector<DWORD>* out);

  std::string m_name;
  // Not owned, and used until Run is over. When null, includes are read from disk relative to
  // m_folder.
  LPD3DXINCLUDE m_include;
  std::string m_folder;
  std::map<std::string, std::string> m_macros;
  std::string m_errors;
  bool m_pixel = false;
  // A major version of 0 tells Statement that the version line is still to come.
  int m_major = 0, m_minor = 0;
  // Grows by whole instructions: Statement appends only after every operand of a line has been
  // accepted.
  std::vector<DWORD> m_tokens;
};

// Appends the active lines of text to out and calls itself for includes. Macros live in the
// object, so a definition made in an include holds after it, whereas conditionals are local to one
// text. After an error it goes on, to report further ones, and returns false at the end.
bool Assembler::Preprocess(const std::string& text, int depth, std::vector<SourceLine>* out) {
  // Block comments go first (keeping line breaks), then line by line.
  std::string s;
  s.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      size_t end = text.find("*/", i + 2);
      // A comment that is not closed runs to the end of the text.
      size_t stop = end == std::string::npos ? text.size() : end + 2;
      for (size_t k = i; k < stop; ++k)
        if (text[k] == '\n') s += '\n';
      // The loop's own increment then moves to the first character after the comment.
      i = stop - 1;
      continue;
    }
    // A NUL, such as a terminator counted in the source length, becomes a blank that Trim can
    // remove.
    s += text[i] == '\0' ? ' ' : text[i];
  }
  // A stack with one entry per open conditional above a base entry for the text outside them. The
  // top tells whether lines are kept, and an entry is true only if the one below it is.
  std::vector<bool> active{true};
  int lineNo = 0;
  size_t pos = 0;
  bool ok = true;
  // With <= a last line without a line break is still read; pos then becomes size + 1 and ends the
  // loop.
  while (pos <= s.size()) {
    size_t nl = s.find('\n', pos);
    std::string line = s.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? s.size() + 1 : nl + 1;
    ++lineNo;
    size_t c = line.find("//");
    if (c != std::string::npos) line.erase(c);
    // A semicolon starts a comment as well, so it cannot separate statements.
    c = line.find(';');
    if (c != std::string::npos) line.erase(c);
    line = Trim(line);
    if (line.empty()) continue;
    if (line[0] == '#') {
      std::string rest = Trim(line.substr(1));
      size_t sp = rest.find_first_of(" \t");
      std::string word = rest.substr(0, sp);
      std::string arg = sp == std::string::npos ? std::string() : Trim(rest.substr(sp));
      bool on = active.back();
      if (word == "ifdef" || word == "ifndef") {
        bool def = m_macros.count(arg) != 0;
        active.push_back(on && (word == "ifdef" ? def : !def));
      } else if (word == "if") {
        // The expanded text is read by atoi: a leading integer decides, and a name that is no
        // macro counts as 0.
        active.push_back(on && std::atoi(Expand(arg).c_str()) != 0);
      } else if (word == "else") {
        if (active.size() < 2) {
          Error(lineNo, "#else without #if");
          ok = false;
        } else {
          // The new state also needs the enclosing level to be active; without that, the #else of
          // an #if inside a skipped block would switch lines back on.
          bool cur = active.back();
          active.pop_back();
          active.push_back(active.back() && !cur);
        }
      } else if (word == "endif") {
        if (active.size() < 2) {
          Error(lineNo, "#endif without #if");
          ok = false;
        } else {
          active.pop_back();
        }
      } else if (!on) {
        // Conditionals above are tracked even in skipped text to keep the nesting right. The
        // directives below have no effect there, and unknown ones raise no error.
        continue;
      } else if (word == "define") {
        // The name ends at the first blank and the rest is the value. There are no macro
        // parameters, and a later definition replaces an earlier one.
        size_t s2 = arg.find_first_of(" \t");
        std::string name = arg.substr(0, s2);
        m_macros[name] = s2 == std::string::npos ? std::string() : Trim(arg.substr(s2));
      } else if (word == "undef") {
        m_macros.erase(arg);
      } else if (word == "include") {
        std::string file = arg;
        // Drops the first and last character, so quotes and angle brackets are treated alike.
        if (file.size() >= 2 && (file[0] == '"' || file[0] == '<')) file = file.substr(1, file.size() - 2);
        std::string body;
        bool found = false;
        // When a handler is given, it alone decides: a file it does not find is not looked for on
        // disk.
        if (m_include) {
          const void* data = nullptr;
          UINT bytes = 0;
          if (m_include->Open(D3DXINC_LOCAL, file.c_str(), nullptr, &data, &bytes) >= 0 && data) {
            // The data belongs to the handler, so it is copied before Close gives it back.
            body.assign(static_cast<const char*>(data), bytes);
            m_include->Close(data);
            found = true;
          }
        } else {
          FILE* f = OpenDiskFile((m_folder + file).c_str(), "rb");
          if (f) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) body.append(buffer, n);
            std::fclose(f);
            found = true;
          }
        }
        // The depth limit ends the recursion of a file that includes itself; it is reported like a
        // file that cannot be opened.
        if (!found || depth > 16) {
          Error(lineNo, "cannot open include file " + file);
          ok = false;
        } else {
          // The call stands before ok, so the include is processed even after an earlier error.
          ok = Preprocess(body, depth + 1, out) && ok;
        }
      } else {
        Error(lineNo, "unknown directive #" + word);
        ok = false;
      }
      continue;
    }
    if (!active.back()) continue;
    // Expansion happens as each line is reached, so a macro affects the lines after its #define
    // and not those before it.
    out->push_back({Expand(line), lineNo});
  }
  return ok;
}

// Replaces whole identifiers and scans the result again, so macros may name other macros. With A
// as B and B as c4, the text A becomes B, then c4, and a third round finds nothing to change. The
// limit of 8 rounds stops a macro that names itself.
std::string Assembler::Expand(const std::string& line) {
  if (m_macros.empty()) return line;
  std::string s = line;
  for (int round = 0; round < 8; ++round) {
    std::string r;
    bool changed = false;
    for (size_t i = 0; i < s.size();) {
      // The whole word is compared, so a macro called r leaves r0 alone.
      if (IsIdentChar(s[i]) && !std::isdigit(static_cast<unsigned char>(s[i]))) {
        size_t j = i;
        while (j < s.size() && IsIdentChar(s[j])) ++j;
        std::string word = s.substr(i, j - i);
        auto it = m_macros.find(word);
        if (it != m_macros.end()) {
          r += it->second;
          changed = true;
        } else {
          r += word;
        }
        i = j;
      } else {
        r += s[i++];
      }
    }
    s = r;
    if (!changed) break;
  }
  return s;
}

// Tests for a version word such as vs_1_1 or ps.2.0 and stores its stage and numbers in the
// members as it goes.
bool Assembler::Version(const std::string& w) {
  std::string v = Lower(w);
  for (char& c : v)
    if (c == '.') c = '_';
  if (v.size() < 6 || (v.compare(0, 3, "vs_") != 0 && v.compare(0, 3, "ps_") != 0)) return false;
  m_pixel = v[0] == 'p';
  if (!std::isdigit(static_cast<unsigned char>(v[3])) || v[4] != '_') return false;
  m_major = v[3] - '0';
  std::string minor = v.substr(5);
  // The named variants all count as minor version 1: ps_2_x, ps_2_a and ps_2_b become 2.1.
  if (minor == "x" || minor == "a" || minor == "b" || minor == "sw")
    m_minor = 1;
  else if (minor.size() == 1 && std::isdigit(static_cast<unsigned char>(minor[0])))
    m_minor = minor[0] - '0';
  else
    return false;
  // Accepts pixel versions 1.0 to 1.4, 2.0, 2.1 and 3.0, and vertex versions 1.0, 1.1, 2.0, 2.1
  // and 3.0.
  bool ok = m_pixel ? (m_major == 1 && m_minor >= 0 && m_minor <= 4) || (m_major == 2 && m_minor <= 1) ||
                          (m_major == 3 && m_minor == 0)
                    : (m_major == 1 && m_minor <= 1) || (m_major == 2 && m_minor <= 1) ||
                          (m_major == 3 && m_minor == 0);
  return ok;
}

// Reads a register with its number and optional [..] part, and leaves what follows, in lower case,
// in rest for the caller. In a vertex shader c[a0.x + 5].xyz gives type kConst, number 5, relative
// set, the address token in relToken and .xyz in rest.
bool Assembler::ParseRegister(const std::string& text, int line, int* type, int* number,
                              bool* relative, DWORD* relToken, std::string* rest) {
  std::string s = Lower(text);
  *relative = false;
  *relToken = 0;
  struct Name {
    const char* prefix;
    int type;
    int fixed;  // register number of a named register, -1 when digits follow
  };
  static const Name kNames[] = {
      {"odepth", kDepthOut, 0}, {"opos", kRastOut, 0}, {"ofog", kRastOut, 1}, {"opts", kRastOut, 2},
      {"oc", kColorOut, -1}, {"od", kAttrOut, -1}, {"ot", kTexCrdOut, -1}, {"o", kOutput, -1},
      {"vpos", kMisc, 0}, {"vface", kMisc, 1}, {"al", kLoop, 0}, {"a", kAddr, -1},
      {"r", kTemp, -1}, {"v", kInput, -1}, {"c", kConst, -1}, {"t", kTexture, -1},
      {"s", kSampler, -1}, {"i", kConstInt, -1}, {"b", kConstBool, -1}, {"l", kLabel, -1},
      {"p", kPredicate, -1}};
  size_t at = 0;
  const Name* found = nullptr;
  for (const Name& n : kNames) {
    size_t len = std::strlen(n.prefix);
    if (s.compare(0, len, n.prefix) != 0) continue;
    // A named register must not run on into more letters or digits, though an underscore may
    // follow and start a modifier. A numbered prefix needs a digit or [ right after it, so oC0 is
    // not taken for o, nor vPos for v.
    if (n.fixed >= 0) {
      if (len < s.size() && IsIdentChar(s[len]) && s[len] != '_') continue;
    } else if (len >= s.size() || (!std::isdigit(static_cast<unsigned char>(s[len])) && s[len] != '[')) {
      continue;
    }
    found = &n;
    at = len;
    break;
  }
  if (!found) {
    Error(line, "unknown register " + text);
    return false;
  }
  *type = found->type;
  // Register kinds that depend on the stage.
  const std::string prefix = found->prefix;
  bool allowed = true;
  // The checks use the prefix because type numbers overlap. Pixel shaders have no address register
  // or vertex outputs, and get aL, vPos and vFace with model 3.
  if (m_pixel) {
    allowed = prefix != "opos" && prefix != "ofog" && prefix != "opts" && prefix != "od" &&
              prefix != "ot" && prefix != "o" && prefix != "a" && (prefix != "al" || m_major >= 3) &&
              ((prefix != "vpos" && prefix != "vface") || m_major >= 3);
  } else {
    // Model 3 replaces the named vertex outputs by o# and adds samplers to vertex shaders.
    bool vs3 = m_major >= 3;
    allowed = prefix != "oc" && prefix != "odepth" && prefix != "vpos" && prefix != "vface" &&
              prefix != "t" && (prefix != "s" || vs3) && (prefix != "o" || vs3) &&
              ((prefix != "opos" && prefix != "ofog" && prefix != "opts" && prefix != "od" &&
                prefix != "ot") || !vs3);
  }
  if (!allowed) {
    Error(line, "register " + text + " does not exist in this shader version");
    return false;
  }
  if (found->fixed >= 0) {
    *number = found->fixed;
  } else {
    int n = 0;
    bool digits = false;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) {
      n = n * 10 + (s[at] - '0');
      // Stops before a long number can overflow. c99999 leaves the loop with n = 9999, which the
      // range check further down refuses.
      if (n > 2047) break;
      ++at;
      digits = true;
    }
    *number = n;
    // The number may be left out before a bracket and then counts as 0.
    if (!digits && (at >= s.size() || s[at] != '[')) {
      Error(line, "register number missing in " + text);
      return false;
    }
  }
  if (at < s.size() && s[at] == '[') {
    size_t close = s.find(']', at);
    if (close == std::string::npos) {
      Error(line, "missing ] in " + text);
      return false;
    }
    std::string inside = s.substr(at + 1, close - at - 1);
    at = close + 1;
    // Parts separated by '+': a number and an address register.
    int offset = 0;
    std::string reg;
    size_t start = 0;
    // Numbers in the brackets add up on top of the register's own: c2[a0.x + 5] has number 7. The
    // part that is not a number is kept as the address register.
    while (start <= inside.size()) {
      size_t plus = inside.find('+', start);
      std::string part = Trim(inside.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
      start = plus == std::string::npos ? inside.size() + 1 : plus + 1;
      if (part.empty()) continue;
      if (std::isdigit(static_cast<unsigned char>(part[0])))
        offset += std::atoi(part.c_str());
      else
        reg = part;
    }
    *number += offset;
    if (reg.empty()) {
      // c[5] is c5.
    } else if (reg == "al") {
      // Passes vertex shaders from model 2 on and pixel shaders of model 3.
      if (m_major < 3 && !(m_major == 2 && !m_pixel)) {
        Error(line, "aL addressing needs shader model 2 or 3");
        return false;
      }
      *relative = true;
      *relToken = RegBits(kLoop, 0) | (kIdentity << 16);
    } else if (reg.compare(0, 2, "a0") == 0 && !m_pixel) {
      // A bare a0 means a0.x. The component is repeated in all four swizzle slots through the
      // factor 0x55: y (1) gives 0x55, z (2) gives 0xAA.
      int comp = 0;
      if (reg.size() == 4 && reg[2] == '.') {
        const char* p = std::strchr("xyzw", reg[3]);
        if (!p) {
          Error(line, "bad address component in " + text);
          return false;
        }
        comp = static_cast<int>(p - "xyzw");
      } else if (reg.size() != 2) {
        Error(line, "bad address register in " + text);
        return false;
      }
      if (m_major < 2 && comp != 0) {
        Error(line, "vs_1_1 addresses with a0.x only");
        return false;
      }
      *relative = true;
      *relToken = RegBits(kAddr, 0) | (static_cast<DWORD>(comp * 0x55) << 16);
    } else {
      Error(line, "bad relative address " + reg);
      return false;
    }
  }
  // Catches both an oversized number and a sum of register number and offset that grew too large.
  if (*number > 2047 || *number < 0) {
    Error(line, "register number out of range in " + text);
    return false;
  }
  // Register counts of the stages.
  int limit = 2048;
  switch (*type) {
    case kTemp: limit = m_pixel ? (m_major == 1 ? (m_minor == 4 ? 6 : 2) : 32) : (m_major == 1 ? 12 : 32); break;
    case kConst: limit = m_pixel ? (m_major == 1 ? 8 : 224) : 256; break;
    case kInput: limit = m_pixel ? (m_major >= 3 ? 10 : 2) : 16; break;
    case kConstInt: case kConstBool: limit = 16; break;
    case kSampler: limit = 16; break;
    case kColorOut: limit = 4; break;
    case kAttrOut: limit = 2; break;
    case kTexCrdOut: limit = m_pixel ? (m_major == 1 ? (m_minor == 4 ? 6 : 4) : 8) : (m_major >= 3 ? 12 : 8); break;
    case kAddr: if (!m_pixel) limit = 1; break;
    default: break;
  }
  // A relative register is exempt because its final index is known only at run time. For a direct
  // one the limit is exclusive: vs_1_1 has 12 temporaries, so r11 passes and r12 fails.
  if (!*relative && *number >= limit) {
    Error(line, "register " + text + " out of range");
    return false;
  }
  *rest = s.substr(at);
  return true;
}

// Maps xyzw and rgba alike to 0..3 and accepts one to four letters. Callers use the result as a
// write mask or as a swizzle.
bool ParseComponents(const std::string& s, std::vector<int>* comps) {
  for (char c : s) {
    const char* xyzw = "xyzw";
    const char* rgba = "rgba";
    const char* p = std::strchr(xyzw, c);
    const char* q = std::strchr(rgba, c);
    // strchr also finds the terminator of the string, so a NUL character has to be excluded by
    // hand.
    if (c && p) comps->push_back(static_cast<int>(p - xyzw));
    else if (c && q) comps->push_back(static_cast<int>(q - rgba));
    else return false;
  }
  return !comps->empty() && comps->size() <= 4;
}

// Appends a destination token: write mask in bits 16..19, result modifiers from bit 20, shift in
// bits 24..27. With _sat (mods 1), r1.xz gives mask 5 and the token 0x80150001. The flag
// declaration admits registers that dcl and def name but instructions cannot write.
bool Assembler::Dest(const std::string& text, int line, DWORD mods, DWORD shift,
                     std::vector<DWORD>* out, bool declaration) {
  int type, number;
  bool rel;
  DWORD relToken;
  std::string rest;
  if (!ParseRegister(Trim(text), line, &type, &number, &rel, &relToken, &rest)) return false;
  DWORD mask = 0xF;
  if (!rest.empty()) {
    std::vector<int> comps;
    if (rest[0] != '.' || !ParseComponents(rest.substr(1), &comps)) {
      Error(line, "bad write mask in " + text);
      return false;
    }
    mask = 0;
    int last = -1;
    for (int c : comps) {
      // Components must rise strictly, so .zx and .xx are both refused.
      if (c <= last) {
        Error(line, "write mask components out of order in " + text);
        return false;
      }
      last = c;
      mask |= 1u << c;
    }
  }
  if (!declaration && (type == kConst || type == kInput || type == kConstInt ||
                       type == kConstBool || type == kSampler || type == kLabel ||
                       type == kMisc)) {
    Error(line, "register " + text + " cannot be written");
    return false;
  }
  DWORD tok = RegBits(type, number) | (mask << 16) | (mods << 20) | (shift << 24);
  if (rel) {
    if (m_major < 3) {
      Error(line, "relative destinations need shader model 3");
      return false;
    }
    // Bit 13 marks relative addressing; the address token has to follow directly.
    tok |= 0x2000;
  }
  out->push_back(tok);
  if (rel) out->push_back(relToken);
  return true;
}

// Appends a source token: swizzle in bits 16..23 and modifier in bits 24..27. For -c4.x the minus
// is taken off first, the swizzle is x four times (0) and the modifier is 1, which gives
// 0xA1000004.
bool Assembler::Source(const std::string& text, int line, std::vector<DWORD>* out) {
  std::string s = Lower(Trim(text));
  bool neg = false, comp = false;
  if (!s.empty() && s[0] == '-') {
    neg = true;
    s = Trim(s.substr(1));
  }
  // The complement form 1-r0, with or without blanks. No register name starts with a digit, so the
  // leading 1 is unambiguous.
  if (s.size() > 2 && s[0] == '1' && Trim(s.substr(1))[0] == '-') {
    comp = true;
    s = Trim(Trim(s.substr(1)).substr(1));
  }
  // The register, then modifiers and the swizzle in either order.
  int type, number;
  bool rel;
  DWORD relToken;
  std::string rest;
  if (!ParseRegister(s, line, &type, &number, &rel, &relToken, &rest)) return false;
  DWORD swizzle = kIdentity;
  std::string suffix;
  // Each pass takes one piece off rest, so r0_bias.x and r0.x_bias read the same. An index in
  // brackets was already consumed by ParseRegister.
  while (!rest.empty()) {
    if (rest[0] == '.') {
      size_t end = 1;
      while (end < rest.size() && std::isalpha(static_cast<unsigned char>(rest[end]))) ++end;
      std::vector<int> comps;
      if (!ParseComponents(rest.substr(1, end - 1), &comps)) {
        Error(line, "bad swizzle in " + text);
        return false;
      }
      while (comps.size() < 4) comps.push_back(comps.back());
      // A short swizzle has been filled up with its last component: .xy stands for .xyyy and packs
      // to 0x54.
      swizzle = 0;
      for (int i = 0; i < 4; ++i) swizzle |= static_cast<DWORD>(comps[i]) << (2 * i);
      rest = rest.substr(end);
    } else if (rest[0] == '_') {
      size_t end = 1;
      while (end < rest.size() && std::isalnum(static_cast<unsigned char>(rest[end]))) ++end;
      if (!suffix.empty()) {
        Error(line, "two source modifiers in " + text);
        return false;
      }
      suffix = rest.substr(1, end - 1);
      rest = rest.substr(end);
    } else {
      Error(line, "unexpected text in " + text);
      return false;
    }
  }
  DWORD mod = 0;
  // Without a suffix, the modifier comes from the leading minus or the complement, which exclude
  // each other.
  if (suffix.empty()) {
    mod = comp ? 6 : neg ? 1 : 0;
    if (comp && neg) {
      Error(line, "negated complement in " + text);
      return false;
    }
  } else if (comp) {
    Error(line, "complement with a modifier in " + text);
    return false;
  } else if (suffix == "bias") {
    mod = neg ? 3 : 2;
  } else if (suffix == "bx2") {
    mod = neg ? 5 : 4;
  } else if (suffix == "x2") {
    mod = neg ? 8 : 7;
  } else if (suffix == "dz" || suffix == "db") {
    mod = 9;
  } else if (suffix == "dw" || suffix == "da") {
    mod = 10;
  } else if (suffix == "abs") {
    mod = neg ? 12 : 11;
  } else {
    Error(line, "unknown source modifier _" + suffix);
    return false;
  }
  // These modifiers exist in ps_1_x alone; plain negation and _abs pass in other versions too.
  if ((mod == 2 || mod == 3 || mod == 4 || mod == 5 || mod == 7 || mod == 8 || mod == 9 || mod == 10) &&
      !(m_pixel && m_major == 1)) {
    Error(line, "modifier _" + suffix + " needs a ps_1_x shader");
    return false;
  }
  DWORD tok = RegBits(type, number) | (swizzle << 16) | (mod << 24);
  if (rel) {
    tok |= 0x2000;
    // Before model 3 only constants can be read through an address.
    if (type != kConst && m_major < 3) {
      Error(line, "relative addressing of " + text + " is not allowed");
      return false;
    }
  }
  out->push_back(tok);
  // Model 1 has no separate address token: a0.x is the sole choice there, so bit 13 says enough.
  if (rel && m_major >= 2) out->push_back(relToken);
  return true;
}

// Splits at commas outside brackets. An empty operand is kept, so r0,,r1 yields three entries and
// the middle one fails as an unknown register instead of being skipped. Blank text yields no
// operands.
std::vector<std::string> SplitOperands(const std::string& s) {
  std::vector<std::string> out;
  int depth = 0;
  std::string cur;
  for (char c : s) {
    if (c == '[') ++depth;
    if (c == ']') --depth;
    if (c == ',' && depth == 0) {
      out.push_back(Trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!Trim(cur).empty() || !out.empty()) out.push_back(Trim(cur));
  return out;
}

// Assembles one line. The version line, phase, dcl and the def family are handled first and return
// early; other instructions are looked up in kOps and checked against stage, model and operand
// count. The operands are encoded into params before anything reaches m_tokens.
bool Assembler::Statement(const SourceLine& l) {
  std::string text = l.text;
  bool coissue = false;
  // A leading plus pairs the instruction with the one before it and later sets bit 30 of its
  // token.
  if (!text.empty() && text[0] == '+') {
    coissue = true;
    text = Trim(text.substr(1));
  }
  size_t sp = text.find_first_of(" \t");
  std::string word = Lower(text.substr(0, sp));
  std::string rest = sp == std::string::npos ? std::string() : Trim(text.substr(sp));
  if (m_major == 0) {
    if (!Version(word) || !rest.empty()) {
      Error(l.line, "a shader starts with its version (vs_1_1 .. ps_3_0), not " + text);
      return false;
    }
    // The high word tells the stage: vs_1_1 gives 0xFFFE0101 and ps_2_0 gives 0xFFFF0200.
    m_tokens.push_back((m_pixel ? 0xFFFF0000u : 0xFFFE0000u) | (static_cast<DWORD>(m_major) << 8) |
                       static_cast<DWORD>(m_minor));
    return true;
  }
  if (Version(word)) {
    Error(l.line, "a second version line");
    return false;
  }
  if (coissue && (!m_pixel || m_major != 1)) {
    Error(l.line, "co-issue (+) needs a ps_1_x shader");
    return false;
  }
  std::vector<std::string> ops = SplitOperands(rest);
  // The mnemonic: base, then a usage or comparison, then modifiers.
  std::vector<std::string> parts;
  {
    // Splits at underscores: mad_sat_pp becomes mad, sat and pp. From here on, next is the index
    // of the first part not yet used.
    size_t start = 0;
    while (start <= word.size()) {
      size_t u = word.find('_', start);
      parts.push_back(word.substr(start, u == std::string::npos ? std::string::npos : u - start));
      start = u == std::string::npos ? word.size() + 1 : u + 1;
    }
  }
  std::string base = parts[0];
  size_t next = 1;
  DWORD instr = 0;
  std::vector<DWORD> params;
  // Writes the instruction token and then params, which must be complete because model 2 and later
  // store their count in bits 24..27. In ps_2_0 add r0, r1, r2 has three and starts with
  // 0x03000002.
  auto emit = [&](DWORD opcode, DWORD control) {
    DWORD tok = opcode | (control << 16);
    if (m_major >= 2) tok |= static_cast<DWORD>(params.size() & 0xF) << 24;
    if (coissue) tok |= 0x40000000u;
    m_tokens.push_back(tok);
    m_tokens.insert(m_tokens.end(), params.begin(), params.end());
  };
  if (base == "phase") {
    if (!m_pixel || m_major != 1 || m_minor != 4) {
      Error(l.line, "phase needs ps_1_4");
      return false;
    }
    // phase is a bare token without parameters or a length.
    m_tokens.push_back(0x0000FFFDu);
    return true;
  }
  if (base == "dcl") {
    // Without a usage suffix the token stays as it is here, which reads as usage 0 with index 0.
    DWORD usage = 0x80000000u;
    bool sampler = false;
    if (next < parts.size()) {
      std::string u = parts[next++];
      // Sampler kinds are tested first because 2d begins with a digit and would be split wrongly
      // by the usage branch below.
      if (u == "2d" || u == "cube" || u == "volume") {
        sampler = true;
        usage |= static_cast<DWORD>(u == "2d" ? 2 : u == "cube" ? 3 : 4) << 27;
      } else {
        // Letters give the usage and trailing digits the index, 0 if absent: dcl_texcoord1 becomes
        // usage 5, index 1, and the token 0x80010005.
        size_t d = u.find_first_of("0123456789");
        int idx = d == std::string::npos ? 0 : std::atoi(u.c_str() + d);
        int usageCode = UsageOf(u.substr(0, d));
        if (usageCode < 0 || idx > 15) {
          Error(l.line, "unknown usage " + u);
          return false;
        }
        usage |= static_cast<DWORD>(usageCode) | (static_cast<DWORD>(idx) << 16);
      }
    }
    DWORD mods = 0;
    for (; next < parts.size(); ++next) {
      if (parts[next] == "centroid") mods |= 4;
      else if (parts[next] == "pp") mods |= 2;
      else {
        Error(l.line, "unknown modifier _" + parts[next]);
        return false;
      }
    }
    if (ops.size() != 1) {
      Error(l.line, "dcl takes one register");
      return false;
    }
    if (m_major < 2 && m_pixel) {
      Error(l.line, "dcl is not part of ps_1_x");
      return false;
    }
    params.push_back(usage);
    if (!Dest(ops[0], l.line, mods, 0, &params, true)) return false;
    // Undoes the split made by RegBits. For s0, bits 28..30 give 2 and bits 11..12 give 8,
    // together type 10.
    int type = static_cast<int>(((params[1] >> 28) & 7) | ((params[1] >> 8) & 0x18));
    // A sampler kind needs an s register, and an s register needs a sampler kind.
    if (sampler != (type == kSampler)) {
      Error(l.line, "dcl type does not fit " + ops[0]);
      return false;
    }
    emit(31, 0);
    return true;
  }
  if (base == "def" || base == "defi" || base == "defb") {
    // The count includes the register: defb takes one value, def and defi take four.
    size_t want = base == "defb" ? 2 : 5;
    if (ops.size() != want) {
      Error(l.line, base + " takes a register and " + std::to_string(want - 1) + " values");
      return false;
    }
    if (!Dest(ops[0], l.line, 0, 0, &params, true)) return false;
    int type = static_cast<int>(((params[0] >> 28) & 7) | ((params[0] >> 8) & 0x18));
    int wantType = base == "def" ? kConst : base == "defi" ? kConstInt : kConstBool;
    if (type != wantType) {
      Error(l.line, base + " needs a " + (base == "def" ? "c" : base == "defi" ? "i" : "b") + " register");
      return false;
    }
    if (base != "def" && m_major < 2) {
      Error(l.line, base + " needs shader model 2");
      return false;
    }
    // Constant registers of def keep the full mask as written by the platform.
    params[0] = (params[0] & ~0x000F0000u) | 0x000F0000u;
    for (size_t i = 1; i < ops.size(); ++i) {
      std::string v = Lower(Trim(ops[i]));
      // A sign may stand apart from its number ("- 1").
      if (!v.empty() && (v[0] == '-' || v[0] == '+')) v = v.substr(0, 1) + Trim(v.substr(1));
      // Allows numbers written with a suffix, such as 1.0f.
      if (!v.empty() && v.back() == 'f') v.pop_back();
      char* end = nullptr;
      DWORD bits;
      if (base == "def") {
        float f = std::strtof(v.c_str(), &end);
        // Copies the raw bits of the float, so 1.0 is stored as 0x3F800000.
        std::memcpy(&bits, &f, 4);
      } else if (base == "defi") {
        long long n = std::strtoll(v.c_str(), &end, 10);
        // strtoll returns its own limits for larger input, so this test catches these too. A null
        // end leads to the common error below.
        if (n < INT32_MIN || n > INT32_MAX) end = nullptr;
        bits = static_cast<DWORD>(static_cast<int32_t>(n));
      } else {
        bits = v == "true" ? 1u : 0u;
        // Points end at the terminator so that the words true and false pass the same test as a
        // fully read number.
        end = (v == "true" || v == "false") ? &v[0] + v.size() : nullptr;
      }
      // The whole value must have been read. Empty text needs its own test because the number
      // parsers also stop at a terminator there.
      if (!end || *end || v.empty()) {
        Error(l.line, "bad value " + ops[i]);
        return false;
      }
      params.push_back(bits);
    }
    DWORD tok = (base == "def" ? 81u : base == "defi" ? 48u : 47u);
    // Five parameters for def and defi, two for defb: def in ps_2_0 starts with 0x05000051.
    if (m_major >= 2) tok |= static_cast<DWORD>(params.size()) << 24;
    m_tokens.push_back(tok);
    m_tokens.insert(m_tokens.end(), params.begin(), params.end());
    return true;
  }
  DWORD control = 0;
  // if_gt becomes ifc with control 1, whereas a plain if keeps its one-operand entry in kOps. The
  // same holds for break.
  if ((base == "if" || base == "break" || base == "setp") && next < parts.size() && Comparison(parts[next])) {
    control = static_cast<DWORD>(Comparison(parts[next++]));
    base = base == "if" ? "ifc" : base == "break" ? "breakc" : "setp";
  }
  const OpInfo* info = nullptr;
  static const OpInfo kIfc = {"ifc", 41, 0, 2, 2, kBoth, 2, 0};
  static const OpInfo kBreakc = {"breakc", 45, 0, 2, 2, kBoth, 2, 0};
  static const OpInfo kSetp = {"setp", 94, 1, 2, 2, kBoth, 2, 0};
  if (base == "ifc") info = &kIfc;
  else if (base == "breakc") info = &kBreakc;
  else if (base == "setp") info = &kSetp;
  for (const OpInfo& o : kOps)
    if (!info && base == o.name) info = &o;
  // setp has no form without a comparison, so it counts as unknown when none was given.
  if (!info || (base == "setp" && !control)) {
    Error(l.line, "unknown instruction " + word);
    return false;
  }
  // Reached when the source spells ifc or breakc itself, which carries no comparison.
  if ((base == "ifc" || base == "breakc") && !control) {
    Error(l.line, base + " needs a comparison");
    return false;
  }
  // The shift is a signed four-bit power of two: _x4 is 2, while _d2 is 15, meaning -1, and _d8 is
  // 13, meaning -3.
  DWORD mods = 0, shift = 0;
  for (; next < parts.size(); ++next) {
    const std::string& m = parts[next];
    if (m == "sat") mods |= 1;
    else if (m == "pp") mods |= 2;
    else if (m == "centroid") mods |= 4;
    else if (m == "x2") shift = 1;
    else if (m == "x4") shift = 2;
    else if (m == "x8") shift = 3;
    else if (m == "d2") shift = 15;
    else if (m == "d4") shift = 14;
    else if (m == "d8") shift = 13;
    else {
      Error(l.line, "unknown modifier _" + m + " of " + base);
      return false;
    }
  }
  if (shift && !(m_pixel && m_major == 1)) {
    Error(l.line, "result shifts need a ps_1_x shader");
    return false;
  }
  if ((info->where == kPSOnly && !m_pixel) || (info->where == kVSOnly && m_pixel)) {
    Error(l.line, base + std::string(" is not a ") + (m_pixel ? "pixel" : "vertex") + " shader instruction");
    return false;
  }
  if (m_major < info->minMajor) {
    Error(l.line, base + " needs shader model " + std::to_string(info->minMajor));
    return false;
  }
  // Texture instructions by pixel shader version.
  bool ps1 = m_pixel && m_major == 1;
  bool ps14 = ps1 && m_minor == 4;
  if ((base == "tex" || base == "texcoord") && (!ps1 || ps14)) {
    Error(l.line, base + " is for ps_1_1 .. ps_1_3");
    return false;
  }
  if ((base == "texld" || base == "texcrd") && ps1 && !ps14) {
    Error(l.line, base + " needs ps_1_4 or later");
    return false;
  }
  if (base == "texcrd" && !ps14) {
    Error(l.line, "texcrd is ps_1_4 only");
    return false;
  }
  // Covers the remaining tex names by excluding those that have rules of their own. Plain tex
  // sorts before texbem and so falls outside; texdepth is let through for ps_1_4 as well.
  if (base >= "texbem" && base.compare(0, 3, "tex") == 0 && base != "texkill" && base != "texld" &&
      base != "texldp" && base != "texldb" && base != "texldd" && base != "texldl" && base != "texcrd" &&
      base != "texcoord" && !(ps1 && !ps14) && !(base == "texdepth" && ps14)) {
    Error(l.line, base + " is for ps_1_1 .. ps_1_3");
    return false;
  }
  // Wraps to a huge value when a required destination is missing, so the test below compares the
  // operand count with dst before anything else.
  size_t nsrc = ops.size() - (info->dst ? 1 : 0);
  size_t minSrc = info->minSrc, maxSrc = info->maxSrc;
  // In ps_1_4 texld has one source, the coordinates; from model 2 on the sampler is a second one.
  if (base == "texld") {
    minSrc = maxSrc = ps14 ? 1 : 2;
  }
  if (ops.size() < static_cast<size_t>(info->dst) || nsrc < minSrc || nsrc > maxSrc ||
      (ops.empty() && info->dst)) {
    Error(l.line, base + " takes " + std::to_string(info->dst + minSrc) + " operands");
    return false;
  }
  size_t first = 0;
  if (info->dst) {
    if (!Dest(ops[0], l.line, mods, shift, &params)) return false;
    first = 1;
  } else if (mods || shift) {
    Error(l.line, base + " takes no result modifiers");
    return false;
  }
  for (size_t i = first; i < ops.size(); ++i)
    if (!Source(ops[i], l.line, &params)) return false;
  instr = info->opcode;
  // At most one of the two is set: the comparison for ifc, breakc and setp, or the table's value
  // for texldp and texldb.
  emit(instr, control | info->control);
  return true;
}

// Assembles the whole text. tokens is written on success alone.
bool Assembler::Run(const std::string& text, std::vector<DWORD>* tokens) {
  std::vector<SourceLine> lines;
  bool ok = Preprocess(text, 0, &lines);
  // Statement stands before ok so that lines after a failed one are still checked and their errors
  // reported.
  for (const SourceLine& l : lines) ok = Statement(l) && ok;
  if (m_major == 0) {
    Error(lines.empty() ? 1 : lines.back().line, "no version line");
    return false;
  }
  if (!ok) return false;
  // The end token that closes a shader.
  m_tokens.push_back(0x0000FFFFu);
  *tokens = m_tokens;
  return true;
}

// Shared ending of both entry points. Messages are copied with their terminator; if that buffer
// cannot be made, the result code stays the same. On failure ppShader is not touched, and the
// callers have already set it to null.
HRESULT Finish(bool ok, const std::vector<DWORD>& tokens, const std::string& errors,
               LPD3DXBUFFER* ppShader, LPD3DXBUFFER* ppErrorMsgs) {
  if (ppErrorMsgs) {
    *ppErrorMsgs = nullptr;
    if (!errors.empty() && D3DXCreateBuffer(static_cast<DWORD>(errors.size() + 1), ppErrorMsgs) >= 0)
      std::memcpy((*ppErrorMsgs)->GetBufferPointer(), errors.c_str(), errors.size() + 1);
  }
  if (!ok) return E_FAIL;
  HRESULT hr = D3DXCreateBuffer(static_cast<DWORD>(tokens.size() * 4), ppShader);
  if (hr < 0) return hr;
  std::memcpy((*ppShader)->GetBufferPointer(), tokens.data(), tokens.size() * 4);
  return D3D_OK;
}

}  // namespace

// Assembles from memory. SrcDataLen decides where the text ends, so no terminator is needed.
// Messages name the source as memory, and with an empty folder an include without a handler is
// opened by its path as written.
HRESULT D3DXAssembleShader(LPCSTR pSrcData, UINT SrcDataLen, const D3DXMACRO* pDefines,
                           LPD3DXINCLUDE pInclude, DWORD Flags, LPD3DXBUFFER* ppShader,
                           LPD3DXBUFFER* ppErrorMsgs) {
  (void)Flags;
  // The outputs are cleared before the arguments are checked, so an early return leaves no stale
  // pointers.
  if (ppErrorMsgs) *ppErrorMsgs = nullptr;
  if (!ppShader) return D3DERR_INVALIDCALL;
  *ppShader = nullptr;
  if (!pSrcData) return D3DERR_INVALIDCALL;
  Assembler a("memory", pDefines, pInclude, "");
  std::vector<DWORD> tokens;
  bool ok = a.Run(std::string(pSrcData, SrcDataLen), &tokens);
  return Finish(ok, tokens, a.Errors(), ppShader, ppErrorMsgs);
}

// Reads the file in full, then assembles it with its folder as the base for includes. A file that
// cannot be opened gives E_FAIL and a message, not D3DERR_INVALIDCALL.
HRESULT D3DXAssembleShaderFromFileA(LPCSTR pSrcFile, const D3DXMACRO* pDefines,
                                    LPD3DXINCLUDE pInclude, DWORD Flags, LPD3DXBUFFER* ppShader,
                                    LPD3DXBUFFER* ppErrorMsgs) {
  (void)Flags;
  if (ppErrorMsgs) *ppErrorMsgs = nullptr;
  if (!ppShader) return D3DERR_INVALIDCALL;
  *ppShader = nullptr;
  if (!pSrcFile) return D3DERR_INVALIDCALL;
  std::string text;
  FILE* f = OpenDiskFile(pSrcFile, "rb");
  if (!f) return Finish(false, {}, std::string(pSrcFile) + ": error: cannot open the file\n", ppShader, ppErrorMsgs);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    text.append(buffer, n);
    // Leaves with the text just over the limit, which is how the size tests below recognise a file
    // that was cut off.
    if (text.size() > (16u << 20)) break;  // no shader is this large
  }
  std::fclose(f);
  std::string path = pSrcFile;
  // Needed only to find the folder; messages keep the path as the caller wrote it.
  for (char& c : path)
    if (c == '\\') c = '/';
  size_t slash = path.rfind('/');
  // The slash is kept because Preprocess joins folder and file name directly: shaders/a.vsh gives
  // shaders/.
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  Assembler a(pSrcFile, pDefines, pInclude, folder);
  std::vector<DWORD> tokens;
  // The size test comes first, so a text that was cut off is not assembled.
  bool ok = text.size() <= (16u << 20) && a.Run(text, &tokens);
  std::string errors = a.Errors();
  if (text.size() > (16u << 20)) errors = std::string(pSrcFile) + ": error: file too large\n";
  return Finish(ok, tokens, errors, ppShader, ppErrorMsgs);
}
