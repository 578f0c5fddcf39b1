// Effect source to compiled form.
//
// 1. glslang's preprocessor runs over the source (defines as a preamble,
//    #include files beside the source, read from disk).
// 2. Our parser walks the top level: technique blocks, texture and string
//    declarations, annotations, semantics, default values and sampler_state
//    blocks are recorded and removed; numeric parameters are handed on as
//    float declarations (bool and int values live in float registers, as
//    Direct3D 9 shaders read them), samplers as plain sampler declarations;
//    functions, structs and static declarations pass through unchanged.
// 3. Every distinct (profile, entry, arguments) of the passes is compiled by
//    glslang's HLSL front end (DX9-compatible) to SPIR-V and by SPIRV-Cross to
//    GLSL 3.30: the global constants become one vec4 register array, samplers,
//    inputs and outputs get the names the device layer binds.
#define ENABLE_HLSL 1
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross_c.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "base/files/FileSystem.h"
#include "base/winapi/d3d9_types.h"
#include "platform/d3dx/d3dx_disk_file.h"
#include "platform/d3dx/d3dx_effect.h"
#include "platform/d3dx/d3dx_effect_data.h"
#include "platform/d3dx/d3dx_effect_states.h"
#include "platform/d3dx/d3dx_shader_asm.h"

namespace fx {
namespace {

// ---------------------------------------------------------------- preprocess

std::string FolderOf(const std::string& path) {
  // The last separator, of either kind, stays on the result so that a caller can append a file
  // name directly: "fx/water.fx" gives "fx/". A path without a separator gives an empty string,
  // which DiskIncluder reads as "no folder".
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool ReadWholeFile(const std::string& path, std::string* out) {
  return d3dx_disk::ReadWholeFile(path.c_str(), out);
}

// An include name that stays in the including file's folder or below it:
// not absolute and without "..", so a source never reads outside the game.
bool InsideFolder(const char* name) {
  // An empty name, a leading slash of either kind and a colon anywhere in the name are refused
  // first. The colon test also stops drive-relative names such as "C:x.h", which do not begin with
  // a slash.
  if (!name || !*name || name[0] == '/' || name[0] == '\\' || strchr(name, ':')) return false;
  const std::string n = name;
  // Only a ".." that is a whole path part counts. "lib/../x.h" is refused because the dots have a
  // slash on both sides, while "a..b.h" passes because neither end of the dots touches a slash or
  // the end of the name.
  for (size_t at = n.find(".."); at != std::string::npos; at = n.find("..", at + 1)) {
    const bool startsPart = at == 0 || n[at - 1] == '/' || n[at - 1] == '\\';
    const bool endsPart = at + 2 == n.size() || n[at + 2] == '/' || n[at + 2] == '\\';
    if (startsPart && endsPart) return false;
  }
  return true;
}

// #include "file": beside the including source (or the top source), from disk.
class DiskIncluder : public glslang::TShader::Includer {
 public:
  explicit DiskIncluder(std::string folder) : folder_(std::move(folder)) {}
  IncludeResult* includeLocal(const char* headerName, const char* includerName,
                              size_t depth) override {
    // The depth limit ends headers that include each other in a circle, which would otherwise
    // recurse without bound. Returning null tells the preprocessor that the header was not found,
    // so the problem is reported as an ordinary include error.
    if (depth > 16 || !InsideFolder(headerName)) return nullptr;
    // A nested include is looked up beside the file that names it. For a source "fx/a.fx"
    // including "lib/b.h", the result carries the path "fx/lib/b.h", and an include of "c.h"
    // inside that header then looks for "fx/lib/c.h". An includer without a folder falls back to
    // the top source's folder.
    std::string base = includerName && *includerName ? FolderOf(includerName) : folder_;
    if (base.empty()) base = folder_;
    const std::string path = base + headerName;
    // The text lives on the heap because the preprocessor reads it after this method has returned.
    // The IncludeResult points into the string and carries it as user data, and releaseInclude
    // deletes both, so the string must not be changed or freed in between.
    auto* text = new std::string;
    if (!ReadWholeFile(path, text)) {
      delete text;
      return nullptr;
    }
    return new IncludeResult(path, text->data(), text->size(), text);
  }
  IncludeResult* includeSystem(const char* headerName, const char* includerName,
                               size_t depth) override {
    return includeLocal(headerName, includerName, depth);
  }
  // The counterpart of includeLocal: the user data is the std::string allocated there and has to
  // be deleted as that type, before the result that holds the only pointer to it.
  void releaseInclude(IncludeResult* result) override {
    if (!result) return;
    delete static_cast<std::string*>(result->userData);
    delete result;
  }

 private:
  std::string folder_;
};

void InitGlslang() {
  // glslang's process-wide setup must come before its other calls and is wanted once, however many
  // effects are compiled and from whichever thread. call_once makes later callers wait until a
  // running first call has finished.
  static std::once_flag once;
  std::call_once(once, [] { glslang::InitializeProcess(); });
}

// Preprocessing, parsing and linking share these flags, so the three steps read the same dialect.
// A flag changed for only one of them could make the preprocessor accept text that the later parse
// reads differently.
const EShMessages kHlslMessages = static_cast<EShMessages>(
    EShMsgReadHlsl | EShMsgSpvRules | EShMsgHlslDX9Compatible | EShMsgHlslLegalization);

bool Preprocess(const std::string& source, const std::string& name,
                const std::vector<std::pair<std::string, std::string>>& defines,
                std::string* out, std::string* errors) {
  InitGlslang();
  std::string preamble;
  // The defines are handed over as a preamble and not glued in front of the source, so the
  // source's own line numbers stay as they are. A define with an empty definition becomes "#define
  // NAME ", which is enough for #ifdef.
  for (const auto& d : defines) preamble += "#define " + d.first + " " + d.second + "\n";
  // The stage matters little here, because the text is only preprocessed. The result serves vertex
  // and pixel shaders alike, and ToSpirv makes a shader object of the right stage for each entry
  // point.
  glslang::TShader shader(EShLangFragment);
  const char* text = source.c_str();
  const int length = static_cast<int>(source.size());
  const char* names = name.c_str();
  shader.setStringsWithLengthsAndNames(&text, &length, &names, 1);
  shader.setPreamble(preamble.c_str());
  shader.setEnvInput(glslang::EShSourceHlsl, EShLangFragment, glslang::EShClientOpenGL, 100);
  DiskIncluder includer(FolderOf(name));
  if (!shader.preprocess(GetDefaultResources(), 100, ENoProfile, false, false, kHlslMessages, out,
                         includer)) {
    *errors += shader.getInfoLog();
    return false;
  }
  return true;
}

// Assembly comments (";" to the end of the line) inside asm { } blocks are
// blanked before preprocessing: they may hold quotes or braces the HLSL
// preprocessor and the block's brace matching would trip over. Line breaks
// stay, so messages keep their line numbers.
void BlankAsmComments(std::string* source) {
  std::string& s = *source;
  auto ident = [](char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  // Past a comment or string starting at i; i itself when there is none.
  auto skipOther = [&](size_t i) {
    if (s.compare(i, 2, "//") == 0) {
      const size_t end = s.find('\n', i);
      return end == std::string::npos ? s.size() : end;
    }
    if (s.compare(i, 2, "/*") == 0) {
      const size_t end = s.find("*/", i + 2);
      return end == std::string::npos ? s.size() : end + 2;
    }
    if (s[i] == '"') {
      // An escaped character is stepped over as a pair, so \" does not end the string. The scan
      // also gives up at a line break, which keeps one stray quote from swallowing the rest of the
      // source.
      size_t k = i + 1;
      while (k < s.size() && s[k] != '"' && s[k] != '\n') k += s[k] == '\\' ? 2 : 1;
      // The index can stand at or past the end here, after an unclosed string or a trailing
      // backslash, so the result is clamped to the size that the callers' loops test against.
      return std::min(s.size(), k + 1);
    }
    return i;
  };
  size_t i = 0;
  while (i < s.size()) {
    const size_t past = skipOther(i);
    if (past != i) {
      i = past;
      continue;
    }
    // "asm" must stand as a word of its own. Names such as "asm_tint" or "myasm" have an
    // identifier character next to it and are walked over like other text.
    const bool word = s.compare(i, 3, "asm") == 0 && (i == 0 || !ident(s[i - 1])) &&
                      (i + 3 >= s.size() || !ident(s[i + 3]));
    if (!word) {
      ++i;
      continue;
    }
    size_t k = i + 3;
    while (k < s.size() && isspace(static_cast<unsigned char>(s[k]))) ++k;
    // The word without a brace opens no block. Scanning resumes at the character just found and
    // not after it, because it may begin a comment or a string that has to be skipped as a whole.
    if (k >= s.size() || s[k] != '{') {
      i = k;
      continue;
    }
    // Inside the block: blank ";" comments, stop at its closing brace.
    for (++k; k < s.size() && s[k] != '}';) {
      // Strings and C-style comments are stepped over before the semicolon test, so a brace or
      // semicolon inside them neither closes the block nor starts an assembly comment. Assembly
      // comments are overwritten with spaces in place, so the source keeps its length.
      const size_t after = skipOther(k);
      if (after != k) {
        k = after;
      } else if (s[k] == ';') {
        while (k < s.size() && s[k] != '\n') s[k++] = ' ';
      } else {
        ++k;
      }
    }
    // The index is left on the closing brace, or at the end of the source for an unclosed block.
    // The outer loop then walks past it and goes on looking for further asm blocks.
    i = k;
  }
}

// ---------------------------------------------------------------- tokens

// "#line N" or "#line N "name"": the line after it is line N (of that file).
void LineDirective(const std::string& text, std::vector<std::string>* files, int* line,
                   uint32_t* file) {
  size_t k = 1;
  while (k < text.size() && isspace(static_cast<unsigned char>(text[k]))) ++k;
  if (text.compare(k, 4, "line") != 0) return;
  k += 4;
  char* end = nullptr;
  const long n = strtol(text.c_str() + k, &end, 10);
  // Text without digits or with a number outside 1 to 1000000000 leaves line and file unchanged.
  // The upper bound keeps the cast to int in range and leaves room for counting on.
  if (end == text.c_str() + k || n < 1 || n > 1000000000) return;
  *line = static_cast<int>(n) - 1;  // the directive's own line break counts it up
  // The file name is optional. Without a complete quoted name only the line changes and tokens
  // stay with the current file.
  const size_t open = text.find('"', static_cast<size_t>(end - text.c_str()));
  const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
  if (close == std::string::npos) return;
  const std::string name = text.substr(open + 1, close - open - 1);
  const auto at = std::find(files->begin(), files->end(), name);
  *file = static_cast<uint32_t>(at - files->begin());
  // The index was taken from the end position before this push, so it equals the slot the new name
  // gets. With files holding only "a.fx", a directive naming "b.h" sets the index to 1 and then
  // stores "b.h" at 1. A name seen before reuses its old slot.
  if (at == files->end()) files->push_back(name);
}

// One token of a source. begin and end are byte offsets into the tokenized string, and the parser
// uses them to cut function bodies, asm text and dropped declarations out of the source, so tokens
// are only meaningful together with the exact string they came from.
struct Tok {
  enum Kind { Ident, Number, String, Punct, Directive, End } kind = End;
  std::string text;
  size_t begin = 0, end = 0;
  int line = 1;
  uint32_t file = 0;  // index into the file names Tokenize gathers
};

// With `files` (holding the source's own name first), "#line N "name""
// directives the preprocessor leaves at #include boundaries give each token
// the file and line it came from.
std::vector<Tok> Tokenize(const std::string& s, std::vector<std::string>* files = nullptr) {
  std::vector<Tok> out;
  size_t i = 0;
  int line = 1;
  uint32_t file = 0;
  // True until the line's first token has been stored. Blanks and comments go round the loop
  // without clearing it, so an indented "#line" still counts as a directive, while a '#' later in
  // a line becomes punctuation.
  bool lineStart = true;
  static const char* const kTwo[] = {"==", "!=", "<=", ">=", "&&", "||", "++", "--", "+=",
                                     "-=", "*=", "/=", "<<", ">>", "::", "->"};
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\n') {
      ++line;
      ++i;
      lineStart = true;
      continue;
    }
    if (isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    Tok t;
    t.begin = i;
    t.line = line;
    t.file = file;
    if (c == '#' && lineStart) {
      while (i < s.size() && s[i] != '\n') ++i;
      t.kind = Tok::Directive;
      // The directive token stops before its line break. The main loop counts that break
      // afterwards, which is why LineDirective sets the line to one less than the number written.
      if (files) LineDirective(s.substr(t.begin, i - t.begin), files, &line, &file);
    } else if (c == '/' && i + 1 < s.size() && (s[i + 1] == '/' || s[i + 1] == '*')) {
      // Comments normally go in preprocessing; skip any left.
      if (s[i + 1] == '/') {
        while (i < s.size() && s[i] != '\n') ++i;
      } else {
        i += 2;
        while (i + 1 < s.size() && !(s[i] == '*' && s[i + 1] == '/')) {
          if (s[i] == '\n') ++line;
          ++i;
        }
        i = std::min(s.size(), i + 2);
      }
      continue;
    } else if (isalpha(static_cast<unsigned char>(c)) || c == '_') {
      while (i < s.size() && (isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
      t.kind = Tok::Ident;
    } else if (isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && i + 1 < s.size() && isdigit(static_cast<unsigned char>(s[i + 1])))) {
      // Hex digits get their own loop because 'e' and 'f' are digits there: 0x1EF is one number,
      // with no exponent and no suffix. Decimal numbers take an optional exponent, and both forms
      // then swallow suffix letters such as f or u.
      if (c == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        i += 2;
        while (i < s.size() && isxdigit(static_cast<unsigned char>(s[i]))) ++i;
      } else {
        while (i < s.size() && (isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
          ++i;
          if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
          while (i < s.size() && isdigit(static_cast<unsigned char>(s[i]))) ++i;
        }
      }
      while (i < s.size() && strchr("fFhHlLuU", s[i]) && s[i] != '\0') ++i;
      t.kind = Tok::Number;
    } else if (c == '"') {
      ++i;
      while (i < s.size() && s[i] != '"' && s[i] != '\n') {
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        ++i;
      }
      // The token's text keeps its quotes. Initializer strips them, and the check here lets a
      // string that is cut off by a line break end without one.
      if (i < s.size() && s[i] == '"') ++i;
      t.kind = Tok::String;
    } else {
      // Any character not recognised above becomes a punctuation token of its own, so the
      // tokenizer never fails. It is the parser that reports unexpected text, where it can name
      // the position.
      t.kind = Tok::Punct;
      i += 1;
      for (const char* two : kTwo)
        if (c == two[0] && i < s.size() && s[i] == two[1]) {
          ++i;
          break;
        }
    }
    lineStart = false;
    t.end = i;
    t.text = s.substr(t.begin, t.end - t.begin);
    out.push_back(std::move(t));
  }
  // The list always closes with this empty token. The parser relies on it: Peek clamps to the last
  // token and Next does not move beyond it, so reading ahead at the end of a source needs no
  // further checks. Its offsets equal the source size.
  Tok end;
  end.kind = Tok::End;
  end.begin = end.end = s.size();
  end.line = line;
  out.push_back(end);
  return out;
}

// ---------------------------------------------------------------- types

struct TypeInfo {
  uint32_t cls = D3DXPC_SCALAR;
  uint32_t type = D3DXPT_VOID;
  uint32_t rows = 1, columns = 1;
  // False for structures and other names that Classify does not recognise. Such parameters get no
  // value storage and cannot serve in state expressions.
  bool known = false;
  // Empty for textures and strings, which the shader code does not see. Declarator adds no piece
  // for them.
  std::string hlsl;  // declaration type handed to the shader compiler
};

bool IEquals(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Scalar, vector and matrix names: float, float3, float4x4, half2, int, bool4 ...
bool NumericType(const std::string& name, TypeInfo* t) {
  static const struct {
    const char* base;
    uint32_t type;
  } kBases[] = {{"float", D3DXPT_FLOAT}, {"half", D3DXPT_FLOAT},  {"double", D3DXPT_FLOAT},
                {"int", D3DXPT_INT},     {"uint", D3DXPT_INT},    {"dword", D3DXPT_INT},
                {"bool", D3DXPT_BOOL},   {"min16float", D3DXPT_FLOAT}};
  for (const auto& b : kBases) {
    const size_t n = strlen(b.base);
    // The base name only has to be a prefix, and what follows decides the shape. "float4x3" leaves
    // "4x3" and gives 4 rows and 3 columns, "int2" leaves "2" and gives a vector, and "floaty"
    // leaves "y", fits no shape and goes on to the next base.
    if (name.compare(0, n, b.base) != 0) continue;
    std::string rest = name.substr(n);
    t->type = b.type;
    t->known = true;
    if (rest.empty()) {
      t->cls = D3DXPC_SCALAR;
      t->rows = t->columns = 1;
    } else if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4') {
      t->cls = D3DXPC_VECTOR;
      t->rows = 1;
      t->columns = rest[0] - '0';
    } else if (rest.size() == 3 && rest[0] >= '1' && rest[0] <= '4' && rest[1] == 'x' &&
               rest[2] >= '1' && rest[2] <= '4') {
      t->cls = D3DXPC_MATRIX_ROWS;
      t->rows = rest[0] - '0';
      t->columns = rest[2] - '0';
    } else {
      // The type field has already been overwritten at this point. When the function answers
      // false, a caller must set the class and type itself, as Classify does, and not rely on the
      // old contents.
      t->known = false;
      continue;
    }
    return true;
  }
  return false;
}

std::string FloatTypeText(const TypeInfo& t) {
  // Only the shape of the type survives, since int and bool parameters are declared as floats too:
  // an int3 yields "float3" and a bool yields "float".
  if (t.cls == D3DXPC_SCALAR) return "float";
  if (t.cls == D3DXPC_VECTOR) return "float" + std::to_string(t.columns);
  return "float" + std::to_string(t.rows) + "x" + std::to_string(t.columns);
}

// ---------------------------------------------------------------- parser

struct Function {
  std::string name;
  std::string returnType;       // text before the name
  std::string returnSemantic;   // ": COLOR0" or empty
  std::vector<std::string> params;      // each parameter's text
  std::vector<std::string> paramNames;
  std::string body;  // the text between the braces
};

// One shader to build. Its position in the parser's request list is the shader number stored in
// pass states and shader variables, and CompileEffectSource appends one Shader per request in the
// same order, so requests must not be reordered or removed.
struct ShaderRequest {
  uint32_t stage = 0;
  std::string profile, entry;
  std::vector<std::string> args;
  // Also the mark that tells the two kinds apart: a request with tokens is finished and skips
  // glslang entirely, one without is compiled from its profile, entry and arguments.
  std::vector<uint32_t> tokens;  // an asm block, already assembled
};

// A shader variable (VertexShader vs = compile ...): its stage and the
// shader of each element (-1 for NULL).
struct ShaderVar {
  uint32_t stage = 0;
  std::vector<int32_t> shaders;
};

// A piece of the code handed to the shader compiler: literal text, or the
// declaration of a parameter (which can be turned static when a shader has
// too many constants).
struct Piece {
  std::string text;
  int param = -1;
  // A numeric parameter the code writes to or uses as a whole array: the
  // uniform under another name and a copy under the parameter's name,
  // filled at the entry point.
  std::string shadow;
};

// The name a written parameter's uniform gets in the shader code.
constexpr const char* kShadowPrefix = "fx_uniform_";

// A shader array element picked when the state is applied.
constexpr uint32_t kPickedLater = 0xFFFFFFFFu;

// Recursive descent over the token list. Parameters, states and techniques are appended to the
// effect and refer to each other by index, while the text for the shader compiler collects in
// pieces_. Parse methods return false after Error, which records only the first problem and clears
// ok_, and the loops stop on that.
class Parser {
 public:
  // The source is kept by reference and the effect by pointer, so both must outlive the parser.
  // files_ has to be declared before toks_, because Tokenize fills it while toks_ is being
  // initialised; it starts with the source's own name, the file of index 0.
  Parser(const std::string& src, const std::string& name, Effect* fx, std::string* errors)
      : src_(src), name_(name), fx_(fx), errors_(errors), files_{name}, toks_(Tokenize(src, &files_)) {}

  bool Run() {
    while (ok_ && Peek().kind != Tok::End) TopLevel();
    // Top-level code is copied lazily, only when something after it gets replaced. This call
    // brings over whatever follows the last replaced declaration, without which the final
    // functions would be missing from the pieces.
    Flush(src_.size());
    return ok_;
  }

  std::vector<Piece>& pieces() { return pieces_; }
  std::vector<Function>& functions() { return functions_; }
  std::vector<ShaderRequest>& requests() { return requests_; }

 private:
  // --- token access
  const Tok& Peek(size_t ahead = 0) const {
    return toks_[std::min(pos_ + ahead, toks_.size() - 1)];
  }
  const Tok& Next() {
    const Tok& t = toks_[pos_];
    // The End token is not consumed, so the position stays valid however often this is called. The
    // returned reference stays good as well, since the token list is not changed after
    // construction.
    if (pos_ + 1 < toks_.size()) ++pos_;
    return t;
  }
  bool Is(const char* text, size_t ahead = 0) const {
    const Tok& t = Peek(ahead);
    return t.kind != Tok::End && t.kind != Tok::String && t.text == text;
  }
  // NULL in any letter case (effect authors write Null and null too).
  bool IsNull(size_t ahead) const {
    const Tok& t = Peek(ahead);
    return t.kind == Tok::Ident && IEquals(t.text, "NULL");
  }
  bool Accept(const char* text) {
    if (!Is(text)) return false;
    Next();
    return true;
  }
  bool Expect(const char* text) {
    if (Accept(text)) return true;
    return Error(std::string("'") + text + "' expected");
  }
  bool Error(const std::string& what) {
    // Later errors are mostly consequences of the first, so only that one is written. Returning
    // false lets callers end with "return Error(...)".
    if (ok_) {
      *errors_ += files_[Peek().file] + "(" + std::to_string(Peek().line) + "): error: " + what +
                  (Peek().kind == Tok::End ? " at end of file" : " near '" + Peek().text + "'") +
                  "\n";
    }
    ok_ = false;
    return false;
  }
  // Skips a balanced group starting at the current opening token.
  bool SkipGroup() {
    // The three bracket kinds share one counter. The call must start on the opening token, and on
    // success the position is just behind the matching closing one, which callers use by looking
    // at the token before pos_.
    int depth = 0;
    do {
      const Tok& t = Peek();
      if (t.kind == Tok::End) return Error("unbalanced brackets");
      if (t.kind == Tok::Punct) {
        if (t.text == "{" || t.text == "(" || t.text == "[") ++depth;
        if (t.text == "}" || t.text == ")" || t.text == "]") --depth;
      }
      Next();
    } while (depth > 0);
    return true;
  }

  // --- output
  // Copies the source up to `at` into the current literal piece.
  void Flush(size_t at) {
    // copied_ is the source offset up to which text has been handed on or dropped. A position at
    // or before it is ignored, so text cannot be copied twice.
    if (at > copied_) {
      Literal().append(src_, copied_, at - copied_);
      copied_ = at;
    }
  }
  std::string& Literal() {
    // A parameter's declaration keeps a piece to itself, since Code may prefix it with "static" or
    // swap it for its shadow. Literal text after it therefore starts a new piece and is not
    // appended to it.
    if (pieces_.empty() || pieces_.back().param >= 0) pieces_.push_back({});
    return pieces_.back().text;
  }
  // Drops the source [begin, end), keeping its line breaks.
  void Drop(size_t begin, size_t end) {
    Flush(begin);
    // One line break is written for each one removed. A three-line declaration leaves two breaks,
    // so the compiler's messages about the functions below still name the right lines.
    Literal().append(static_cast<size_t>(std::count(src_.begin() + begin, src_.begin() + end, '\n')),
                     '\n');
    copied_ = end;
  }

  // --- top level
  void TopLevel() {
    const Tok& t = Peek();
    if (t.kind == Tok::Directive || Is(";")) {
      Next();
      return;
    }
    if (t.kind == Tok::Ident && (t.text == "technique" || t.text == "technique9")) {
      Technique();
      return;
    }
    if (t.kind == Tok::Ident && (t.text == "struct" || t.text == "typedef")) {
      // A braced body is skipped as one group, because the semicolons after its members would
      // otherwise end the loop early. Nothing is dropped, so the text reaches the shader compiler
      // with the next Flush.
      while (ok_ && !Is(";") && Peek().kind != Tok::End) {
        if (Is("{"))
          SkipGroup();
        else
          Next();
      }
      Accept(";");
      return;
    }
    Declaration();
  }

  void Declaration() {
    const size_t startTok = pos_;
    const size_t begin = Peek().begin;
    // The code before the declaration has to be in pieces_ before Declarator adds a piece of its
    // own. Without this the declaration would land ahead of text that precedes it in the source.
    Flush(begin);
    bool isStatic = false, isConst = false, rowMajor = false, colMajor = false;
    static const char* const kModifiers[] = {"static", "const", "uniform", "extern", "shared",
                                             "volatile", "row_major", "column_major", "inline",
                                             "precise"};
    // The list is run through again until a whole pass matches nothing, so modifiers may come in
    // any order, as in "row_major uniform" or "static const".
    for (;;) {
      bool matched = false;
      for (const char* m : kModifiers)
        if (Is(m)) {
          if (!strcmp(m, "static")) isStatic = true;
          if (!strcmp(m, "const")) isConst = true;
          if (!strcmp(m, "row_major")) rowMajor = true;
          if (!strcmp(m, "column_major")) colMajor = true;
          Next();
          matched = true;
        }
      if (!matched) break;
    }
    if (Peek().kind != Tok::Ident) {
      Error("declaration expected");
      return;
    }
    // The type, with template arguments (matrix<float, 4, 4>, vector<float, 3>).
    std::string typeName = Next().text;
    // Shader variables leave here, before the general type handling, because their values are
    // compile expressions or asm blocks. The start offset goes along so that the modifiers are
    // dropped with the rest.
    if (IEquals(typeName, "VertexShader") || IEquals(typeName, "PixelShader")) {
      ShaderVariable(begin, IEquals(typeName, "VertexShader") ? 0 : 1);
      return;
    }
    std::vector<std::string> templateArgs;
    if (Is("<") && (typeName == "matrix" || typeName == "vector")) {
      Next();
      while (ok_ && !Is(">") && Peek().kind != Tok::End) {
        // Only the commas are left out: matrix<float, 3, 4> gives the list "float", "3", "4",
        // which Classify reads by position.
        if (!Is(",")) templateArgs.push_back(Peek().text);
        Next();
      }
      Expect(">");
    }
    if (Peek().kind != Tok::Ident) {
      Error("name expected");
      return;
    }
    // A function: pass it through, remembering its signature for entry points.
    if (Is("(", 1)) {
      // A name followed by a bracket is a function. startTok still points at the first modifier,
      // so the remembered return type starts there. No text is dropped.
      FunctionDefinition(startTok, Peek().text);
      return;
    }
    if (isStatic) {
      // Constants (static const int N = 4, M = N * 2;) may size arrays
      // declared later; the declaration itself passes through.
      const bool declarators = isConst;
      bool atName = true;
      while (ok_ && !Is(";") && Peek().kind != Tok::End) {
        // Values are recorded for static const declarators in which "=" follows the name directly,
        // so arrays are passed over. "static const int N = 4, M = N * 2;" records 4 for N and then
        // 8 for M, since N is already known when M is read.
        if (declarators && atName && Peek().kind == Tok::Ident && Is("=", 1)) {
          const std::string name = Next().text;
          Next();
          double value = 0;
          std::string why;
          const size_t at = pos_;
          if (ConstExpr(&value, &why) && (Is(";") || Is(","))) {
            TypeInfo t;
            // Integer types drop the fraction as the shader language would: "static const int N =
            // 2.5" is recorded as 2.
            if (NumericType(typeName, &t) && t.type != D3DXPT_FLOAT) value = std::trunc(value);
            constants_[name] = value;
            atName = false;
            continue;
          }
          // The initializer was not a plain constant, for instance a float3 constructor. The
          // position goes back to its start, and the loop below walks over it token by token
          // without recording anything.
          pos_ = at;
        }
        atName = false;
        // Groups are skipped whole so that a comma inside { } or ( ) is not taken for the one that
        // starts the next declarator.
        if (Is("{") || Is("(")) {
          SkipGroup();
        } else if (Is(",")) {
          Next();
          atName = true;
        } else {
          Next();
        }
      }
      Accept(";");
      return;
    }
    TypeInfo type;
    Classify(typeName, templateArgs, &type);
    // One or more declarators; the declarations handed on replace the source.
    do {
      if (!Declarator(type, rowMajor, colMajor, isConst)) return;
    } while (Accept(","));
    if (!Expect(";")) return;
    // The declaration is cut out up to and including its semicolon. The pieces Declarator added
    // take its place, and only the line breaks of the original remain.
    Drop(begin, toks_[pos_ - 1].end);
  }

  void Classify(const std::string& name, const std::vector<std::string>& templ, TypeInfo* t) {
    if (NumericType(name, t)) {
      t->hlsl = FloatTypeText(*t);
      return;
    }
    if (name == "matrix" || name == "vector") {
      t->type = D3DXPT_FLOAT;
      t->known = true;
      // The first argument sets the component type only. Class and sizes are filled in below, so
      // matrix<int, 3, 2> becomes an int parameter of 3 rows and 2 columns, declared to the shader
      // as float3x2.
      if (!templ.empty()) NumericType(templ[0], t);
      // Missing sizes mean 4, so a plain "matrix" is 4 by 4 and a plain "vector" has 4 components.
      // The clamp below keeps a written size within the four rows or columns a type can have.
      const int a = templ.size() > 1 ? atoi(templ[1].c_str()) : 4;
      const int b = templ.size() > 2 ? atoi(templ[2].c_str()) : 4;
      if (name == "matrix") {
        t->cls = D3DXPC_MATRIX_ROWS;
        t->rows = std::clamp(a, 1, 4);
        t->columns = std::clamp(b, 1, 4);
      } else {
        t->cls = D3DXPC_VECTOR;
        t->rows = 1;
        t->columns = std::clamp(a, 1, 4);
      }
      t->hlsl = FloatTypeText(*t);
      return;
    }
    // Names match in any letter case. The third column is the type declared to the shader code,
    // empty where nothing is declared; a plain "sampler" is declared as sampler2D.
    static const struct {
      const char* name;
      uint32_t type;
      const char* hlsl;
    } kObjects[] = {{"texture", D3DXPT_TEXTURE, ""},          {"texture1D", D3DXPT_TEXTURE1D, ""},
                    {"texture2D", D3DXPT_TEXTURE2D, ""},      {"texture3D", D3DXPT_TEXTURE3D, ""},
                    {"textureCUBE", D3DXPT_TEXTURECUBE, ""},  {"sampler", D3DXPT_SAMPLER, "sampler2D"},
                    {"sampler1D", D3DXPT_SAMPLER1D, "sampler1D"},
                    {"sampler2D", D3DXPT_SAMPLER2D, "sampler2D"},
                    {"sampler3D", D3DXPT_SAMPLER3D, "sampler3D"},
                    {"samplerCUBE", D3DXPT_SAMPLERCUBE, "samplerCUBE"},
                    {"string", D3DXPT_STRING, ""}};
    for (const auto& o : kObjects)
      if (IEquals(name, o.name)) {
        t->cls = D3DXPC_OBJECT;
        t->type = o.type;
        t->known = true;
        t->hlsl = o.hlsl;
        return;
      }
    // A structure or other type: handed on unchanged, no value kept here.
    t->cls = D3DXPC_STRUCT;
    t->type = D3DXPT_VOID;
    t->known = false;
    t->hlsl = name;
  }

  // A range test, valid because the sampler types stand next to each other in D3DXPARAMETER_TYPE.
  // A type inserted between them would count as a sampler too.
  bool IsSampler(uint32_t type) const { return type >= D3DXPT_SAMPLER && type <= D3DXPT_SAMPLERCUBE; }

  bool Declarator(const TypeInfo& type, bool rowMajor, bool colMajor, bool isConst) {
    if (Peek().kind != Tok::Ident) return Error("name expected");
    Param p;
    p.name = Next().text;
    p.cls = type.cls;
    p.type = type.type;
    p.rows = type.rows;
    p.columns = type.columns;
    // Matrices are column-major unless declared row_major.
    if (p.cls == D3DXPC_MATRIX_ROWS && !rowMajor) p.cls = D3DXPC_MATRIX_COLUMNS;
    std::string arraySuffix;
    if (!ArraySizes(&p.elements, &arraySuffix)) return false;
    // A semantic and a register binding may both follow, in either order. The binding is read past
    // and not kept, because the registers come from the layout that the compiled shader reports.
    while (Accept(":")) {
      if (Is("register")) {
        Next();
        if (!Is("(") || !SkipGroup()) return Error("register binding expected");
      } else if (Peek().kind == Tok::Ident) {
        p.semantic = Next().text;
      } else {
        return Error("semantic expected");
      }
    }
    if (Is("<") && !Annotations(&p.annotations)) return false;
    const bool numeric = type.known && p.cls != D3DXPC_OBJECT && p.cls != D3DXPC_STRUCT;
    // The storage is zeroed before the initializer is read, so a numeric parameter without one
    // starts at zero. A non-empty value is also how later code recognises a numeric parameter.
    if (numeric) p.value.assign(ValueUnits(p), 0);
    if (Accept("=")) {
      if (IsSampler(type.type) && Is("sampler_state")) {
        Next();
        if (!SamplerState(&p.states)) return false;
      } else if (!Initializer(&p)) {
        return false;
      }
    }
    if (p.type == D3DXPT_STRING && p.cls == D3DXPC_OBJECT) p.value.clear();
    // A const scalar that is not static remains a parameter, but its value can size arrays and
    // index states from here on as well.
    if (isConst && numeric && p.elements == 0 && p.value.size() == 1)
      constants_[p.name] = p.type == D3DXPT_FLOAT ? UnitAsFloat(p.value[0])
                                                  : static_cast<int32_t>(p.value[0]);
    // The index is taken only now because the annotations read above were added to the same list.
    // For a parameter with two annotations in an otherwise empty effect it is 2, not 0.
    const int index = static_cast<int>(fx_->params.size());
    fx_->params.push_back(std::move(p));
    // Declaration handed to the shader compiler.
    if (!type.hlsl.empty()) {
      std::string decl;
      if (numeric && (rowMajor || colMajor)) decl = rowMajor ? "row_major " : "column_major ";
      const std::string& name = fx_->params[index].name;
      // For "float4 tint" the shadow text is "float4 fx_uniform_tint; static float4 tint;". The
      // uniform takes the value from the registers and the static is what the functions read and
      // write. Which of the two texts is used is decided later, in Code.
      const std::string shadow = decl + type.hlsl + " " + kShadowPrefix + name + arraySuffix +
                                 "; static " + type.hlsl + " " + name + arraySuffix + ";";
      decl += type.hlsl + " " + name + arraySuffix + ";";
      pieces_.push_back({decl, index, numeric ? shadow : std::string()});
    }
    return true;
  }

  // Numbers of an initializer ({1, 2}, float4(1, 2, 3, 4), -0.5, true),
  // converted to the parameter's type; a string literal for strings.
  bool Initializer(Param* p) {
    // The shape of the initializer is not checked. Constructor names, brackets and nested braces
    // are passed over and the numbers are collected in the order written, so {1, 2} and float2(1,
    // 2) give the same result.
    std::vector<double> numbers;
    int depth = 0;
    bool negative = false;
    while (ok_) {
      const Tok& t = Peek();
      if (t.kind == Tok::End) return Error("';' expected");
      // A comma outside brackets belongs to the declaration and starts its next declarator, so it
      // is left for the caller along with the semicolon.
      if (depth == 0 && (t.text == ";" || t.text == ",") && t.kind == Tok::Punct) break;
      if (t.kind == Tok::Punct && (t.text == "{" || t.text == "(")) ++depth;
      if (t.kind == Tok::Punct && (t.text == "}" || t.text == ")")) --depth;
      if (t.kind == Tok::Punct && t.text == "-") {
        negative = true;
      } else if (t.kind == Tok::Number) {
        const double v = strtod(t.text.c_str(), nullptr);
        // Hex text is read as an integer. The range test that follows uses FLT_MAX, so the later
        // conversion to float cannot overflow.
        const double hex = t.text.size() > 2 && (t.text[1] == 'x' || t.text[1] == 'X')
                               ? static_cast<double>(strtoul(t.text.c_str(), nullptr, 16))
                               : v;
        if (!std::isfinite(hex) || std::fabs(hex) > FLT_MAX) return Error("number out of range");
        numbers.push_back(negative ? -hex : hex);
        negative = false;
      } else if (t.kind == Tok::Ident && (t.text == "true" || t.text == "TRUE")) {
        numbers.push_back(1);
      } else if (t.kind == Tok::Ident && (t.text == "false" || t.text == "FALSE")) {
        numbers.push_back(0);
      } else if (t.kind == Tok::String) {
        p->text = t.text.substr(1, t.text.size() >= 2 ? t.text.size() - 2 : 0);
      } else {
        negative = false;
      }
      Next();
    }
    // Surplus numbers are ignored and missing ones leave the zeros in place: float4 c = {1, 2}
    // holds 1, 2, 0, 0.
    for (size_t i = 0; i < numbers.size() && i < p->value.size(); ++i)
      p->value[i] = StoreNumber(p->type, numbers[i]);
    return ok_;
  }

  // Values are kept as raw 32-bit units. A float 1.0 is stored as its bits 0x3F800000, a bool as 0
  // or 1, and an int without its fraction, so -2.7 becomes -2. An int outside the 32-bit range is
  // stored as 0, since the cast would be undefined; the negated test catches NaN too.
  static uint32_t StoreNumber(uint32_t type, double v) {
    if (type == D3DXPT_FLOAT) {
      const float f = static_cast<float>(v);
      uint32_t bits;
      memcpy(&bits, &f, 4);
      return bits;
    }
    if (type == D3DXPT_BOOL) return v != 0 ? 1u : 0u;
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) return 0;
    return static_cast<uint32_t>(static_cast<int32_t>(v));
  }

  // < type name = value; type name = value, name = value; ... >
  bool Annotations(std::vector<uint32_t>* out) {
    if (!Expect("<")) return false;
    while (ok_ && !Is(">")) {
      if (Peek().kind != Tok::Ident) return Error("annotation type expected");
      const std::string typeName = Next().text;
      TypeInfo type;
      Classify(typeName, {}, &type);
      do {
        if (!Annotation(type, out)) return false;
      } while (Accept(","));
      if (!Expect(";")) return false;
    }
    return Expect(">");
  }

  // One annotation of a declaration: name, array sizes, "=" and the value.
  bool Annotation(const TypeInfo& type, std::vector<uint32_t>* out) {
    if (Peek().kind != Tok::Ident) return Error("annotation name expected");
    Param a;
    a.name = Next().text;
    // Annotations share the parameter list with real parameters. This flag keeps FindParam and
    // TopLevelParam from finding them, so an annotation may carry the same name as a parameter.
    a.annotation = true;
    a.cls = type.cls == D3DXPC_MATRIX_ROWS ? D3DXPC_MATRIX_ROWS : type.cls;
    a.type = type.type;
    a.rows = type.rows;
    a.columns = type.columns;
    std::string suffix;
    if (!ArraySizes(&a.elements, &suffix)) return false;
    if (type.known && a.cls != D3DXPC_OBJECT && a.cls != D3DXPC_STRUCT)
      a.value.assign(ValueUnits(a), 0);
    if (!Expect("=") || !Initializer(&a)) return false;
    out->push_back(static_cast<uint32_t>(fx_->params.size()));
    fx_->params.push_back(std::move(a));
    return true;
  }

  // sampler_state { Texture = <t>; MinFilter = LINEAR; ... }
  bool SamplerState(std::vector<uint32_t>* states) {
    if (!Expect("{")) return false;
    while (ok_ && !Accept("}")) {
      if (Peek().kind != Tok::Ident) return Error("sampler state expected");
      const std::string name = Next().text;
      if (!Expect("=")) return false;
      State s;
      if (IEquals(name, "Texture")) {
        s.kind = StateKind::Texture;
        // The texture must already have been declared, because references are resolved to an index
        // at once. The same holds wherever ParamReference is used.
        if (!ParamReference(&s.param)) return false;
      } else {
        const StateName* sn = FindStateName(name);
        // The state table also holds render states, and those have no meaning inside
        // sampler_state, so a known name without the sampler mark is refused as well.
        if (!sn || !sn->sampler) return Error("unknown sampler state '" + name + "'");
        s.kind = StateKind::Sampler;
        s.state = sn->state;
        if (!StateValue(*sn, &s)) return false;
      }
      if (!Expect(";")) return false;
      states->push_back(static_cast<uint32_t>(fx_->states.size()));
      fx_->states.push_back(s);
    }
    return true;
  }

  int FindParam(const std::string& name) const {
    for (size_t i = 0; i < fx_->params.size(); ++i)
      if (!fx_->params[i].annotation && fx_->params[i].name == name) return static_cast<int>(i);
    return -1;
  }

  // <name>, (name), name or NULL.
  bool ParamReference(int32_t* param) {
    // The closing bracket must match the one that was opened, so the kind is remembered. NULL
    // gives -1, which stands for "no parameter" in a state.
    const bool angle = Accept("<");
    const bool paren = !angle && Accept("(");
    if (Peek().kind != Tok::Ident) return Error("parameter name expected");
    const std::string name = Next().text;
    if (IEquals(name, "NULL")) {
      *param = -1;
    } else {
      *param = FindParam(name);
      if (*param < 0) return Error("undeclared parameter '" + name + "'");
    }
    if (angle) return Expect(">");
    if (paren) return Expect(")");
    return true;
  }

  // A state's value: a parameter in <>, one named value or hex number (its
  // bits as written), or an expression of numbers, named values, TRUE and
  // FALSE, constants and numeric parameters (P, P.y, P[2]) with | & + - * /,
  // unary - and brackets. An expression of constants is folded into the
  // value, which must fit the state; one reading parameters is kept as a
  // program the effect runs when it applies the state.
  bool StateValue(const StateName& sn, State* s) {
    if (Is("<")) return ParamReference(&s->param);
    const bool isFloat = sn.kind == ValueKind::Float;
    const Tok& t = Peek();
    // True when the value is a single token, since its terminator comes next. A hex number is then
    // stored bit for bit, even for a float state: 0x3F800000 there means 1.0. Inside a longer
    // expression the same text counts as a plain number.
    if (Is(";", 1) || Is("}", 1)) {
      uint32_t v = 0;
      if (t.kind == Tok::Number && IsHex(t.text)) {
        const unsigned long long h = strtoull(t.text.c_str(), nullptr, 16);
        if (h > 0xFFFFFFFFull) return Error("state value out of range");
        s->value = static_cast<uint32_t>(h);
        Next();
        return true;
      }
      if (t.kind == Tok::Ident && FindStateValue(sn.kind, t.text, &v)) {
        s->value = v;
        Next();
        return true;
      }
      // A lone parameter of any kind, as before expressions.
      if (t.kind == Tok::Ident && !IsStateConstant(sn, t.text) && FindParam(t.text) >= 0) {
        s->param = FindParam(Next().text);
        return true;
      }
    }
    std::vector<uint32_t> program;
    // The value is turned into a postfix program. "Layer * 16" becomes Param, parameter index,
    // unit, Number, low word, high word, Multiply: seven words, with the operator behind its
    // operands.
    if (!ExprOr(sn, &program)) return false;
    if (!StateExprValid(program, *fx_)) return Error("state expression too deep");
    bool readsParams = false;
    // The walk goes from operator to operator and not word by word, because an index or half of a
    // number could equal the code of Param by chance.
    for (size_t i = 0; i < program.size(); i += ExprStep(program[i]))
      readsParams = readsParams || program[i] == static_cast<uint32_t>(ExprOp::Param);
    if (readsParams) {
      // A program of three words is one parameter read, and unit 0 is its first component. That is
      // kept as a plain parameter reference, without a program to run.
      if (program.size() == 3 && program[2] == 0)
        s->param = static_cast<int32_t>(program[1]);
      else
        s->data = std::move(program);
      return true;
    }
    const double v = RunStateExpr(program, *fx_);
    // Integer states accept signed and unsigned 32-bit values alike, from -2147483648 up to
    // 4294967295, because either can be meant by the same DWORD. Float states only have to fit a
    // float.
    const bool fits = isFloat ? std::fabs(v) <= FLT_MAX : (v >= -2147483648.0 && v <= 4294967295.0);
    if (!std::isfinite(v) || !fits) return Error("state value out of range for '" + std::string(sn.name) + "'");
    s->value = StateBits(v, isFloat);
    return true;
  }

  static bool IsHex(const std::string& text) {
    return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  }
  static size_t ExprStep(uint32_t op) {
    // Number is followed by the two halves of a double and Param by the parameter index and unit,
    // so both take three words. Operators take one. A new operator with operands must be added
    // here.
    return op == static_cast<uint32_t>(ExprOp::Number) || op == static_cast<uint32_t>(ExprOp::Param)
               ? 3
               : 1;
  }
  // A name that is a value of the state or a constant rather than a parameter.
  bool IsStateConstant(const StateName& sn, const std::string& name) const {
    // Value names and constants win over a parameter of the same name. ExprTerm looks names up in
    // the same order, so a name means the same thing alone and inside an expression.
    uint32_t v;
    return FindStateValue(sn.kind, name, &v) || FindStateValue(ValueKind::Bool, name, &v) ||
           constants_.count(name) != 0;
  }
  static void PushNumber(double v, std::vector<uint32_t>* out) {
    // The double is carried as its 64 bits, low word first, so that no precision is lost between
    // parsing and running the program.
    uint64_t bits;
    memcpy(&bits, &v, 8);
    out->push_back(static_cast<uint32_t>(ExprOp::Number));
    out->push_back(static_cast<uint32_t>(bits));
    out->push_back(static_cast<uint32_t>(bits >> 32));
  }

  // Binary levels, loosest first: | then & then + - then * /.
  bool ExprOr(const StateName& sn, std::vector<uint32_t>* out) {
    // Each level emits its operands first and the operator after them, and its loop makes
    // operators of equal rank group to the left: 8 - 2 - 1 is emitted as 8 2 - 1 - and gives 5.
    if (!ExprAnd(sn, out)) return false;
    while (Accept("|")) {
      if (!ExprAnd(sn, out)) return false;
      out->push_back(static_cast<uint32_t>(ExprOp::Or));
    }
    return true;
  }
  bool ExprAnd(const StateName& sn, std::vector<uint32_t>* out) {
    if (!ExprSum(sn, out)) return false;
    while (Accept("&")) {
      if (!ExprSum(sn, out)) return false;
      out->push_back(static_cast<uint32_t>(ExprOp::And));
    }
    return true;
  }
  bool ExprSum(const StateName& sn, std::vector<uint32_t>* out) {
    if (!ExprProduct(sn, out)) return false;
    while (Is("+") || Is("-")) {
      const ExprOp op = Next().text == "+" ? ExprOp::Add : ExprOp::Subtract;
      if (!ExprProduct(sn, out)) return false;
      out->push_back(static_cast<uint32_t>(op));
    }
    return true;
  }
  bool ExprProduct(const StateName& sn, std::vector<uint32_t>* out) {
    if (!ExprUnary(sn, out)) return false;
    while (Is("*") || Is("/")) {
      const ExprOp op = Next().text == "*" ? ExprOp::Multiply : ExprOp::Divide;
      if (!ExprUnary(sn, out)) return false;
      out->push_back(static_cast<uint32_t>(op));
    }
    return true;
  }
  bool ExprUnary(const StateName& sn, std::vector<uint32_t>* out) {
    // Each sign and bracket adds a level of recursion, so the depth is capped before the call
    // stack can be exhausted. The counter goes back down on failure too, because VectorUnary uses
    // the same one.
    if (exprDepth_ >= 64) return Error("state expression too deep");
    ++exprDepth_;
    const bool ok = ExprTerm(sn, out);
    --exprDepth_;
    return ok;
  }
  bool ExprTerm(const StateName& sn, std::vector<uint32_t>* out) {
    // A cap on the program's length, for long flat expressions that the depth limit does not stop.
    if (out->size() > 3 * 4096) return Error("state expression too long");
    if (Accept("+")) return ExprUnary(sn, out);
    if (Accept("-")) {
      if (!ExprUnary(sn, out)) return false;
      out->push_back(static_cast<uint32_t>(ExprOp::Negate));
      return true;
    }
    if (Accept("(")) return ExprOr(sn, out) && Expect(")");
    const Tok& t = Peek();
    if (t.kind == Tok::Number) {
      const double v = IsHex(t.text) ? static_cast<double>(strtoull(t.text.c_str(), nullptr, 16))
                                     : strtod(t.text.c_str(), nullptr);
      if (!std::isfinite(v) || std::fabs(v) > 1e38) return Error("number out of range");
      PushNumber(v, out);
      Next();
      return true;
    }
    if (t.kind != Tok::Ident) return Error("state value expected");
    uint32_t v = 0;
    if (FindStateValue(sn.kind, t.text, &v) || FindStateValue(ValueKind::Bool, t.text, &v)) {
      PushNumber(v, out);
      Next();
      return true;
    }
    const auto c = constants_.find(t.text);
    if (c != constants_.end()) {
      PushNumber(c->second, out);
      Next();
      return true;
    }
    const int param = FindParam(t.text);
    if (param < 0) return Error("unknown value '" + t.text + "' for state '" + sn.name + "'");
    const Param& p = fx_->params[param];
    // Textures, samplers, strings and structures keep no numeric units, so they cannot be part of
    // an expression.
    if (p.value.empty()) return Error("'" + t.text + "' is not a numeric parameter");
    Next();
    uint32_t unit = 0;
    if (Accept("[")) {
      double e = 0;
      std::string why;
      if (!ConstExpr(&e, &why)) return Error("element index must be a constant: " + why);
      // An array accepts indexes below its element count, and a parameter that is not an array
      // accepts only [0]. Fractions are refused and not rounded.
      if (!(e >= 0 && e < std::max<uint32_t>(1, p.elements)) || e != std::trunc(e))
        return Error("element index out of range");
      // The position is counted in 32-bit units. For an array of float4, P[2].y is 2 * 1 * 4 + 1 =
      // 9. Without a component, the element's first unit is read.
      unit = static_cast<uint32_t>(e) * p.rows * p.columns;
      if (!Expect("]")) return false;
    }
    if (Accept(".")) {
      static const char* const kComponents[] = {"x", "y", "z", "w", "r", "g", "b", "a"};
      int component = -1;
      // The table holds xyzw and then rgba, so k % 4 maps both spellings to components 0 to 3.
      for (int k = 0; k < 8; ++k)
        if (Is(kComponents[k])) component = k % 4;
      if (component < 0 || static_cast<uint32_t>(component) >= p.rows * p.columns)
        return Error("component expected");
      Next();
      unit += static_cast<uint32_t>(component);
    }
    if (unit >= p.value.size()) return Error("element index out of range");
    out->push_back(static_cast<uint32_t>(ExprOp::Param));
    out->push_back(static_cast<uint32_t>(param));
    out->push_back(unit);
    return true;
  }

  // technique name <annotations> { pass name <annotations> { states } ... }
  void Technique() {
    const size_t begin = Peek().begin;
    Next();
    // The qualified name is needed because inside the class Technique is this method. The finished
    // technique is stored only at the end, so a failed parse does not leave half of one in the
    // list.
    fx::Technique t;
    if (Peek().kind == Tok::Ident) t.name = Next().text;
    if (Is("<") && !Annotations(&t.annotations)) return;
    if (!Expect("{")) return;
    while (ok_ && !Accept("}")) {
      if (!Is("pass")) {
        Error("'pass' expected");
        return;
      }
      Next();
      fx::Pass p;
      if (Peek().kind == Tok::Ident) p.name = Next().text;
      if (Is("<") && !Annotations(&p.annotations)) return;
      if (!Expect("{")) return;
      while (ok_ && !Accept("}"))
        if (!PassState(&p)) return;
      t.passes.push_back(std::move(p));
    }
    Accept(";");
    // The whole block leaves the shader code, as HLSL for the shader compiler has no use for it.
    // Its line breaks stay.
    Drop(begin, toks_[pos_ - 1].end);
    fx_->techniques.push_back(std::move(t));
  }

  bool PassState(fx::Pass* pass) {
    if (Peek().kind != Tok::Ident) return Error("state name expected");
    const std::string name = Next().text;
    uint32_t index = 0;
    bool indexed = false;
    if (Accept("[")) {
      double v = 0;
      std::string why;
      // The index may be an expression of constants, such as Sampler[BASE + 1] with a static const
      // BASE. The negated range test also refuses NaN.
      if (!ConstExpr(&v, &why)) return Error(why);
      if (!(v >= 0 && v < 65536) || v != std::trunc(v)) return Error("state index out of range");
      index = static_cast<uint32_t>(v);
      indexed = true;
      if (!Expect("]")) return false;
    }
    if (!Expect("=")) return false;
    State s;
    s.index = index;
    const FixedStateName* fixed = nullptr;
    if (IEquals(name, "VertexShader") || IEquals(name, "PixelShader")) {
      const uint32_t stage = IEquals(name, "VertexShader") ? 0 : 1;
      s.kind = stage == 0 ? StateKind::VertexShader : StateKind::PixelShader;
      if (!ShaderValue(stage, &s.shader, &s)) return false;
    } else if (IEquals(name, "Texture") || IEquals(name, "Sampler")) {
      // Texture and Sampler are tested before the state tables, so these two names are always read
      // as parameter references. Stages run from 0 to 15, as in the sampler states below.
      if (index >= 16) return Error("state index out of range");
      s.kind = IEquals(name, "Texture") ? StateKind::Texture : StateKind::SamplerParam;
      if (!ParamReference(&s.param)) return false;
    } else if (const StateName* sn = FindStateName(name)) {
      if (sn->sampler && index >= 16) return Error("state index out of range");
      s.kind = sn->sampler ? StateKind::Sampler : StateKind::Render;
      s.state = sn->state;
      if (!StateValue(*sn, &s)) return false;
    } else if ((fixed = FindFixedState(name)) != nullptr) {
      // An index defaults to 0 when none is written, so the separate flag is needed to refuse
      // "[0]" on a state that takes no index.
      if (indexed && !fixed->indexed) return Error("state '" + name + "' takes no index");
      if (!FixedState(*fixed, &s)) return false;
    } else {
      return Error("unknown state '" + name + "'");
    }
    if (!Expect(";")) return false;
    pass->states.push_back(static_cast<uint32_t>(fx_->states.size()));
    fx_->states.push_back(s);
    return true;
  }

  // A fixed-function state's value; s->index holds the [n] written.
  bool FixedState(const FixedStateName& f, State* s) {
    s->kind = f.kind;
    s->state = f.state;
    // A temporary description in the form StateValue expects, so fixed-function scalars go through
    // the same value parsing, range checks and parameter expressions as render states.
    const StateName scalar{f.name, false, f.state, f.value};
    switch (f.kind) {
      case StateKind::TextureStage:
        if (s->index >= 8) return Error("texture stage out of range");
        return StateValue(scalar, s);
      case StateKind::Material:
        return f.floats == 1 ? StateValue(scalar, s) : VectorValue(f.floats, s);
      case StateKind::Light:
        if (s->index >= 64) return Error("light index out of range");
        return f.floats <= 1 ? StateValue(scalar, s) : VectorValue(f.floats, s);
      case StateKind::LightEnable:
        if (s->index >= 64) return Error("light index out of range");
        return StateValue(scalar, s);
      case StateKind::Transform:
        // Transforms carry their index in the state number: world matrix 3 becomes D3DTS_WORLD + 3
        // and texture matrix 2 becomes D3DTS_TEXTURE0 + 2. The separate index is then cleared so
        // it cannot be applied a second time.
        if (f.state == D3DTS_WORLD) {
          if (s->index >= 256) return Error("world matrix index out of range");
          s->state = D3DTS_WORLD + s->index;
        } else if (f.state == D3DTS_TEXTURE0) {
          if (s->index >= 8) return Error("texture stage out of range");
          s->state = D3DTS_TEXTURE0 + s->index;
        }
        s->index = 0;
        return VectorValue(16, s);
      case StateKind::ShaderConstant:
        // The first test has to come first. With an index above 256 the unsigned subtraction would
        // wrap to a huge number and let the second test pass.
        if (s->index >= 256 || f.registers > 256 - s->index)
          return Error("shader constant register out of range");
        s->value = f.registers;
        if (!VectorValue(kAnyFloats, s)) return false;
        // The data holds four units to a register. A value starting at register 254 may therefore
        // have at most 8 units, which fill 254 and 255.
        if (s->data.size() > (256 - s->index) * 4)
          return Error("shader constant value runs past the last register");
        return true;
      default:
        return Error(std::string("state '") + f.name + "' is not a fixed-function state");
    }
  }

  // A vector or matrix value: a numeric parameter (<P>, (P) or P), or
  // numbers ({1, 0, 0, 1}, float4(1, 0, 0, 1), 0.5). `floats` is the size
  // the state takes (kAnyFloats: whole registers of four).
  bool VectorValue(uint32_t floats, State* s) {
    const bool angle = Is("<");
    if (angle || (Peek().kind == Tok::Ident && FindParam(Peek().text) >= 0) ||
        (Is("(") && Peek(1).kind == Tok::Ident && Is(")", 2) && FindParam(Peek(1).text) >= 0)) {
      if (!ParamReference(&s->param)) return false;
      // A NULL reference gives -1 and is refused here, as are textures and other parameters
      // without numeric storage.
      if (s->param < 0 || fx_->params[s->param].value.empty())
        return Error("state value must be a numeric parameter");
      return true;
    }
    std::vector<double> values;
    std::string why;
    if (!VectorList(&values, &why)) return Error("value expected for a vector state: " + why);
    if (!Is(";")) return Error("';' expected");
    std::vector<float> numbers(values.begin(), values.end());
    if (numbers.empty()) return Error("value expected for a vector state");
    if (floats == kAnyFloats) {
      // The size is rounded up to whole registers and filled with zeros: 5 numbers become 8, which
      // is two registers.
      numbers.resize((numbers.size() + 3) / 4 * 4, 0.0f);
    } else {
      if (numbers.size() > floats) return Error("too many values for the state");
      // A colour written with three values is opaque.
      const bool opaque = floats == 4 && numbers.size() == 3;
      // Values left out are zero. With a size of 4, {1, 0} becomes 1, 0, 0, 0, while {1, 0, 0}
      // becomes 1, 0, 0, 1 through the opaque rule.
      numbers.resize(floats, 0.0f);
      if (opaque) numbers[3] = 1.0f;
    }
    for (float f : numbers) {
      uint32_t bits;
      memcpy(&bits, &f, 4);
      s->data.push_back(bits);
    }
    return true;
  }

  // A vector state's value: numbers, true and false, constants, { } lists,
  // brackets, scalar, vector and matrix constructors (a longer value keeps
  // its first components, as HLSL truncates), unary - and +, and * / + -
  // between values, component by component (a single value applies to every
  // component; of two vectors the shorter size is kept). Values separated by
  // commas follow one another.
  bool VectorList(std::vector<double>* out, std::string* why) {
    // Parts are laid end to end, so float3(1, 2, 3), 4 yields four numbers. Nested lists flatten
    // in the same way, because VectorPrimary calls back into this method.
    do {
      std::vector<double> v;
      if (!VectorTerms(0, &v, why)) return false;
      out->insert(out->end(), v.begin(), v.end());
    } while (Accept(","));
    return true;
  }

  static bool Combine(std::vector<double>* l, std::vector<double> r, char op, std::string* why) {
    if (l->size() == 1 && r.size() > 1) l->assign(r.size(), (*l)[0]);
    if (r.size() == 1 && l->size() > 1) r.assign(l->size(), r[0]);
    // After single values have been spread over the other side, the shorter operand sets the size:
    // {1, 2, 3} + {10, 20} gives 11, 22.
    const size_t n = std::min(l->size(), r.size());
    l->resize(n);
    for (size_t i = 0; i < n; ++i) {
      double& a = (*l)[i];
      if (op == '/' && r[i] == 0) {
        *why = "division by zero";
        return false;
      }
      a = op == '+' ? a + r[i] : op == '-' ? a - r[i] : op == '*' ? a * r[i] : a / r[i];
      // The bound lies well below the largest float, so the conversion to float in VectorValue
      // cannot overflow.
      if (!std::isfinite(a) || std::fabs(a) > 1e30) {
        *why = "value out of range";
        return false;
      }
    }
    return true;
  }

  // Sums (level 0) of products (level 1) of unary values.
  bool VectorTerms(int level, std::vector<double>* v, std::string* why) {
    static const char* const kOps[2][2] = {{"+", "-"}, {"*", "/"}};
    // One routine serves both levels. At level 0 the operands are products, which makes * and /
    // bind tighter than + and -; at level 1 they are signed values.
    const auto operand = [&](std::vector<double>* out) {
      return level == 0 ? VectorTerms(1, out, why) : VectorUnary(out, why);
    };
    if (!operand(v)) return false;
    while (Is(kOps[level][0]) || Is(kOps[level][1])) {
      const char op = Next().text[0];
      std::vector<double> r;
      if (!operand(&r) || !Combine(v, std::move(r), op, why)) return false;
    }
    return true;
  }

  bool VectorUnary(std::vector<double>* v, std::string* why) {
    if (exprDepth_ >= 64) {
      *why = "expression too deep";
      return false;
    }
    ++exprDepth_;
    bool result;
    if (Is("-") || Is("+")) {
      const bool negate = Next().text == "-";
      result = VectorUnary(v, why);
      if (result && negate)
        for (double& x : *v) x = -x;
    } else {
      result = VectorPrimary(v, why);
    }
    --exprDepth_;
    return result;
  }

  bool VectorPrimary(std::vector<double>* v, std::string* why) {
    const Tok& t = Peek();
    const bool brace = Is("{");
    if (brace || Is("(")) {
      Next();
      if (!VectorList(v, why)) return false;
      if (!Accept(brace ? "}" : ")")) {
        *why = brace ? "'}' expected" : "')' expected";
        return false;
      }
      return true;
    }
    TypeInfo type;
    if (t.kind == Tok::Ident && NumericType(t.text, &type) && Is("(", 1)) {
      Next();
      Next();
      if (!VectorList(v, why)) return false;
      if (!Accept(")")) {
        *why = "')' expected";
        return false;
      }
      const size_t n = size_t(type.rows) * type.columns;
      // A constructor with one value fills all its components, so float4(0.5) gives four times
      // 0.5. A longer list is cut to the type's size and a shorter one stays as it is.
      if (v->size() == 1 && n > 1) v->assign(n, (*v)[0]);
      if (v->size() > n) v->resize(n);
      return true;
    }
    double value = 0;
    if (t.kind == Tok::Number || t.kind == Tok::Ident) {
      // Unary reads exactly one number or constant here and leaves operators alone. They belong to
      // VectorTerms, which applies them to each component.
      if (!Unary(&value, why)) return false;
      v->assign(1, value);
      return true;
    }
    *why = "value expected";
    return false;
  }

  // A shader state's or shader variable's value: NULL, compile profile
  // entry(arguments), asm { ... }, or a shader variable (vs, (vs), <vs>,
  // vs[1]).
  // With `indexed`, an array may be indexed by a numeric parameter
  // (Shaders[Index]): the state then picks the element when applied.
  bool ShaderValue(uint32_t stage, int32_t* shader, State* indexed = nullptr) {
    int brackets = 0;
    // Outer brackets are taken off only before compile, asm, NULL or a further bracket. In "(vs)"
    // the bracket is left for the variable branch below, which takes it together with the name and
    // expects its own closing one.
    while (Is("(") && (Is("compile", 1) || Is("asm", 1) || Is("(", 1) || IsNull(1))) {
      Next();
      ++brackets;
    }
    if (IsNull(0)) {
      Next();
      *shader = -1;
    } else if (Accept("compile")) {
      if (!CompileValue(stage, shader)) return false;
    } else if (Accept("asm")) {
      if (!AsmBlock(stage, shader)) return false;
    } else {
      const bool angle = Accept("<");
      const bool paren = !angle && Accept("(");
      if (Peek().kind != Tok::Ident) return Error("shader expected");
      const std::string name = Next().text;
      const auto var = shaderVars_.find(name);
      if (var == shaderVars_.end()) return Error("'" + name + "' is no shader");
      if (var->second.stage != stage) return Error("'" + name + "' is a shader of the other stage");
      uint32_t element = 0;
      if (Accept("[")) {
        // A name that is a declared constant is left to the constant expression below, even when a
        // parameter is called the same. Only a lone name directly followed by "]" can select the
        // element at run time.
        const int param = Peek().kind == Tok::Ident && !constants_.count(Peek().text) && Is("]", 1)
                              ? FindParam(Peek().text)
                              : -1;
        if (param >= 0) {
          const Param& p = fx_->params[param];
          if (p.value.empty() || p.elements || p.rows * p.columns != 1)
            return Error("shader array index '" + p.name + "' is not a numeric scalar");
          if (!indexed)
            return Error("a shader picked by '" + p.name + "' cannot be stored in a shader variable");
          Next();
          if (!Expect("]")) return false;
          indexed->param = param;
          // The state receives its own copy of the array's shader numbers beside the parameter
          // that selects among them. An element that is NULL travels as -1 cast to 0xFFFFFFFF.
          for (int32_t sh : var->second.shaders) indexed->data.push_back(static_cast<uint32_t>(sh));
          element = kPickedLater;
        } else {
          double v = 0;
          std::string why;
          if (!ConstExpr(&v, &why))
            return Error("shader array index must be a constant or a parameter: " + why);
          // The array was padded to its declared size when the variable was parsed, so its element
          // count is the right bound and the lookup below stays inside it.
          if (!(v >= 0 && v < var->second.shaders.size()) || v != std::trunc(v))
            return Error("shader array index out of range");
          element = static_cast<uint32_t>(v);
          if (!Expect("]")) return false;
        }
      }
      *shader = element == kPickedLater ? -1 : var->second.shaders[element];
      if ((angle && !Expect(">")) || (paren && !Expect(")"))) return false;
    }
    for (; brackets > 0; --brackets)
      if (!Expect(")")) return false;
    return true;
  }

  // compile profile entry(arguments), after "compile".
  bool CompileValue(uint32_t stage, int32_t* shader) {
    ShaderRequest req;
    req.stage = stage;
    if (Peek().kind != Tok::Ident) return Error("shader profile expected");
    req.profile = Next().text;
    if (Peek().kind != Tok::Ident) return Error("entry point expected");
    req.entry = Next().text;
    if (!Expect("(")) return false;
    std::string arg;
    int depth = 0;
    while (ok_) {
      if (Peek().kind == Tok::End) return Error("')' expected");
      // Only commas outside nested brackets separate arguments, so main(float2(1, 2), 3) has two.
      // Each is kept as text, its tokens joined by spaces, and is pasted into a wrapper function
      // later.
      if (depth == 0 && (Is(",") || Is(")"))) {
        if (!arg.empty()) req.args.push_back(arg);
        arg.clear();
        if (Accept(")")) break;
        Next();
        continue;
      }
      if (Is("(")) ++depth;
      if (Is(")")) --depth;
      if (!arg.empty()) arg += ' ';
      arg += Next().text;
    }
    *shader = RequestShader(req);
    // RequestShader answers -1 only after it has reported an error, so a negative number here is a
    // failure and not the NULL shader.
    return *shader >= 0;
  }

  // asm { ... }, after "asm": the block's text goes to the shader assembler.
  bool AsmBlock(uint32_t stage, int32_t* shader) {
    if (!Is("{")) return Error("'{' expected after asm");
    // The block's text lies between the end of the opening brace and the start of the closing one,
    // which is the token just before the position after SkipGroup. It is taken from the source and
    // not from tokens, because the assembler needs the line breaks.
    const size_t textBegin = Peek().end;
    if (!SkipGroup()) return false;
    const size_t textEnd = toks_[pos_ - 1].begin;
    const std::string text = AsmText(src_.substr(textBegin, textEnd - textBegin));
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* messages = nullptr;
    const HRESULT hr = D3DXAssembleShader(text.c_str(), static_cast<UINT>(text.size()), nullptr,
                                          nullptr, 0, &code, &messages);
    // The message is copied into a string before its buffer is released, since the error below
    // still needs it.
    std::string why = messages ? static_cast<const char*>(messages->GetBufferPointer()) : "";
    SafeRelease(messages);
    if (FAILED(hr) || !code) {
      SafeRelease(code);
      return Error("asm block does not assemble: " + why);
    }
    ShaderRequest req;
    req.stage = stage;
    const auto* words = static_cast<const uint32_t*>(code->GetBufferPointer());
    req.tokens.assign(words, words + code->GetBufferSize() / 4);
    SafeRelease(code);
    // A Direct3D 9 token stream opens with its version token, whose upper half is 0xFFFE for
    // vertex and 0xFFFF for pixel shaders. This catches a pixel shader written in a VertexShader
    // state.
    if (req.tokens.empty() || (req.tokens[0] >> 16) != (stage == 0 ? 0xFFFEu : 0xFFFFu))
      return Error("asm block is a shader of the other stage");
    // The profile name is built from the two lower bytes of the version token, major then minor:
    // 0xFFFE0200 gives "vs_2_0".
    req.profile = std::string(stage == 0 ? "vs_" : "ps_") + std::to_string((req.tokens[0] >> 8) & 0xFF) +
                  "_" + std::to_string(req.tokens[0] & 0xFF);
    req.entry = "asm";
    requests_.push_back(std::move(req));
    *shader = static_cast<int32_t>(requests_.size() - 1);
    return true;
  }

  // The preprocessor spaces the tokens of an asm block apart ("r0 . xy",
  // "c [ 5 ]"): registers are joined to their swizzles, masks and subscripts
  // again. Line breaks stay, one instruction to a line.
  static std::string AsmText(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == ' ' || c == '\t') {
        size_t next = i;
        while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
        const char before = out.empty() ? '\n' : out.back();
        const char after = next < text.size() ? text[next] : '\n';
        // A run of blanks goes when it touches a dot or an opening bracket on either side, or
        // comes before a closing one. "mov r0 . xy, c [ 5 ]" becomes "mov r0.xy, c[5]", with the
        // blank after "mov" kept because the assembler needs it.
        if (before == '.' || before == '[' || after == '.' || after == '[' || after == ']') {
          i = next - 1;
          continue;
        }
      }
      out += c;
    }
    return out;
  }

  // VertexShader name = ...; PixelShader name[2] = { ..., ... };
  void ShaderVariable(size_t begin, uint32_t stage) {
    do {
      if (Peek().kind != Tok::Ident) {
        Error("name expected");
        return;
      }
      Param p;
      p.name = Next().text;
      p.cls = D3DXPC_OBJECT;
      p.type = stage == 0 ? D3DXPT_VERTEXSHADER : D3DXPT_PIXELSHADER;
      if (Accept("[") && !ArraySize(&p.elements)) return;
      if (Is("<") && !Annotations(&p.annotations)) return;
      ShaderVar var;
      var.stage = stage;
      if (Accept("=")) {
        // With braces several shaders are read and a comma may stand before the closing brace.
        // Without them exactly one is read, and a comma after it starts the next variable.
        const bool list = Accept("{");
        do {
          if (list && Is("}")) break;
          int32_t shader = -1;
          // No state is passed, so an element picked by a parameter is refused here: a variable
          // has no place to keep the selection.
          if (!ShaderValue(stage, &shader)) return;
          var.shaders.push_back(shader);
        } while (list && Accept(","));
        if (list && !Expect("}")) return;
      }
      const size_t count = p.elements ? p.elements : 1;
      if (var.shaders.size() > count) {
        Error("too many shaders for '" + p.name + "'");
        return;
      }
      // Elements without a shader count as NULL. PixelShader ps[3] = { a, b } holds the numbers of
      // a and b and then -1.
      var.shaders.resize(count, -1);
      shaderVars_[p.name] = std::move(var);
      fx_->params.push_back(std::move(p));
    } while (Accept(","));
    if (!Expect(";")) return;
    Drop(begin, toks_[pos_ - 1].end);
  }

  // [size][size] ...: the element count of all dimensions, and the sizes
  // as numbers for the shader code.
  bool ArraySizes(uint32_t* elements, std::string* suffix) {
    while (Accept("[")) {
      uint32_t n = 0;
      if (!ArraySize(&n)) return false;
      // The running product is checked in 64 bits before it is stored. [2][3] gives 6 elements and
      // the suffix "[2][3]"; a count of 0 keeps meaning "not an array", because ArraySize does not
      // accept a size of 0.
      if (static_cast<uint64_t>(*elements ? *elements : 1) * n > 65536)
        return Error("array size out of range");
      *elements = *elements ? *elements * n : n;
      *suffix += "[" + std::to_string(n) + "]";
    }
    return true;
  }

  // [size], after "[": a constant expression of at least 1.
  bool ArraySize(uint32_t* n) {
    double v = 0;
    std::string why;
    if (!ConstExpr(&v, &why)) return Error("array size: " + why);
    if (!(v >= 1 && v <= 65536) || v != std::trunc(v)) return Error("array size out of range");
    *n = static_cast<uint32_t>(v);
    return Expect("]");
  }

  // A constant expression: numbers, true and false, constants declared
  // before (static const or const), + - * / % << >> & | ^ && ||,
  // comparisons, unary - + ! ~ and brackets. Stops before the first token
  // that cannot continue it; false with the reason.
  bool ConstExpr(double* value, std::string* why) { return Binary(1, value, why); }

  // A higher number binds tighter and 0 means "not a binary operator", which is what ends an
  // expression in Binary.
  static int Precedence(const Tok& t) {
    if (t.kind != Tok::Punct) return 0;
    static const struct {
      const char* op;
      int precedence;
    } kOps[] = {{"||", 1}, {"&&", 2}, {"|", 3},  {"^", 4},  {"&", 5},  {"==", 6}, {"!=", 6},
                {"<", 7},  {">", 7},  {"<=", 7}, {">=", 7}, {"<<", 8}, {">>", 8}, {"+", 9},
                {"-", 9},  {"*", 10}, {"/", 10}, {"%", 10}};
    for (const auto& o : kOps)
      if (t.text == o.op) return o.precedence;
    return 0;
  }

  bool Binary(int minPrecedence, double* value, std::string* why) {
    if (!Unary(value, why)) return false;
    for (;;) {
      const int precedence = Precedence(Peek());
      if (precedence == 0 || precedence < minPrecedence) return true;
      const std::string op = Next().text;
      double r = 0;
      // The right side may only contain operators that bind tighter, which makes equal ones group
      // to the left: 10 - 4 - 3 is 3. In 2 + 3 * 4 the right side of "+" takes in the product,
      // giving 14.
      if (!Binary(precedence + 1, &r, why)) return false;
      const double l = *value;
      // Whole operands are calculated as 64-bit integers where that matters, so 7 / 2 is 3 while 7
      // / 2.5 is 2.8. The limit of 9e15 lies just below 2^53, up to which a double holds every
      // whole number exactly.
      const bool ints = l == std::trunc(l) && r == std::trunc(r) && std::fabs(l) < 9e15 &&
                        std::fabs(r) < 9e15;
      const auto il = static_cast<int64_t>(ints ? l : 0), ir = static_cast<int64_t>(ints ? r : 0);
      // Checked before the operators run, because an integer division or remainder by zero would
      // be undefined. Both sides have been evaluated by now, so a failing right side of && or ||
      // fails the whole expression.
      if ((op == "/" || op == "%") && r == 0) {
        *why = "division by zero";
        return false;
      }
      if (!ints && (op == "%" || op == "<<" || op == ">>" || op == "&" || op == "|" || op == "^")) {
        *why = "integer operator on a fraction";
        return false;
      }
      if (op == "+") *value = l + r;
      else if (op == "-") *value = l - r;
      else if (op == "*") *value = l * r;
      else if (op == "/") *value = ints ? static_cast<double>(il / ir) : l / r;
      else if (op == "%") *value = static_cast<double>(il % ir);
      else if (op == "<<")
        *value = static_cast<double>(
            ir >= 0 && ir < 32 ? static_cast<int64_t>(static_cast<uint64_t>(il) << ir) : 0);
      else if (op == ">>") *value = static_cast<double>(ir >= 0 && ir < 63 ? il >> ir : 0);
      else if (op == "&") *value = static_cast<double>(il & ir);
      else if (op == "|") *value = static_cast<double>(il | ir);
      else if (op == "^") *value = static_cast<double>(il ^ ir);
      else if (op == "&&") *value = (l != 0 && r != 0);
      else if (op == "||") *value = (l != 0 || r != 0);
      else if (op == "==") *value = l == r;
      else if (op == "!=") *value = l != r;
      else if (op == "<") *value = l < r;
      else if (op == ">") *value = l > r;
      else if (op == "<=") *value = l <= r;
      else if (op == ">=") *value = l >= r;
      // Results stay within 1e15, which keeps the next operator's casts to 64-bit integers in
      // range. Products and shifts that grow beyond it are refused.
      if (!std::isfinite(*value) || std::fabs(*value) > 1e15) {
        *why = "constant out of range";
        return false;
      }
    }
  }

  bool Unary(double* value, std::string* why) {
    const Tok& t = Peek();
    if (t.kind == Tok::Punct && (t.text == "-" || t.text == "+" || t.text == "!" || t.text == "~")) {
      const std::string op = Next().text;
      if (!Unary(value, why)) return false;
      if (op == "-") *value = -*value;
      if (op == "!") *value = *value == 0;
      if (op == "~") {
        // The range is checked before the cast, since converting an oversized double to an integer
        // is undefined. Within it, ~5 gives -6.
        if (!(std::fabs(*value) <= 1e15)) {
          *why = "constant out of range";
          return false;
        }
        *value = static_cast<double>(~static_cast<int64_t>(*value));
      }
      return true;
    }
    if (t.kind == Tok::Punct && t.text == "(") {
      Next();
      if (!Binary(1, value, why)) return false;
      if (!Is(")")) {
        *why = "')' expected";
        return false;
      }
      Next();
      return true;
    }
    if (t.kind == Tok::Number) {
      const bool hex = t.text.size() > 2 && (t.text[1] == 'x' || t.text[1] == 'X');
      *value = hex ? static_cast<double>(strtoull(t.text.c_str(), nullptr, 16))
                   : strtod(t.text.c_str(), nullptr);
      if (!(std::fabs(*value) <= 1e15)) {
        *why = "constant out of range";
        return false;
      }
      Next();
      return true;
    }
    if (t.kind == Tok::Ident) {
      if (IEquals(t.text, "true") || IEquals(t.text, "false")) {
        *value = IEquals(t.text, "true");
        Next();
        return true;
      }
      const auto c = constants_.find(t.text);
      // A name that is not a recorded constant fails with a reason and without calling Error. That
      // lets the static const loop in Declaration rewind and carry on, while other callers turn
      // the reason into an error.
      if (c == constants_.end()) {
        *why = "'" + t.text + "' is not a constant";
        return false;
      }
      *value = c->second;
      Next();
      return true;
    }
    *why = "constant expected";
    return false;
  }

  static float UnitAsFloat(uint32_t unit) {
    float f;
    memcpy(&f, &unit, 4);
    return f;
  }

  int32_t RequestShader(const ShaderRequest& req) {
    const char* prefix = req.stage == 0 ? "vs_" : "ps_";
    // The checks on length and on the digit at position 3 matter beyond the message:
    // ProfileVersion reads those positions without testing the first of them again.
    if (req.profile.compare(0, 3, prefix) != 0 || req.profile.size() < 6 ||
        !isdigit(static_cast<unsigned char>(req.profile[3]))) {
      Error("profile '" + req.profile + "' does not fit the shader state");
      return -1;
    }
    // Passes that name the same profile, entry and arguments share one request, so the shader is
    // compiled once. Arguments are compared as text, so 1 and 1.0 count as different. Assembled
    // blocks are left out because their requests all carry the entry name "asm".
    for (size_t i = 0; i < requests_.size(); ++i)
      if (requests_[i].tokens.empty() && requests_[i].stage == req.stage &&
          requests_[i].profile == req.profile &&
          requests_[i].entry == req.entry && requests_[i].args == req.args)
        return static_cast<int32_t>(i);
    requests_.push_back(req);
    return static_cast<int32_t>(requests_.size() - 1);
  }

  void FunctionDefinition(size_t startTok, const std::string& name) {
    Function f;
    f.name = name;
    // The text from the first modifier up to the name, for example "static float4 ". Wrapper
    // repeats it for the function it writes and removes "static" and "inline" there.
    f.returnType = src_.substr(toks_[startTok].begin, Peek().begin - toks_[startTok].begin);
    Next();  // name
    const size_t open = pos_;
    if (!SkipGroup()) return;
    // Parameters: split the text inside the brackets at top-level commas.
    std::string current;
    std::string lastIdent;
    std::string nameOf;
    int depth = 0;
    bool pastName = false;
    for (size_t k = open + 1; k + 1 < pos_; ++k) {
      const Tok& t = toks_[k];
      if (t.kind == Tok::Punct && (t.text == "(" || t.text == "[" || t.text == "{")) ++depth;
      if (t.kind == Tok::Punct && (t.text == ")" || t.text == "]" || t.text == "}")) --depth;
      if (depth == 0 && t.text == "," && t.kind == Tok::Punct) {
        f.params.push_back(current);
        f.paramNames.push_back(pastName ? nameOf : lastIdent);
        current.clear();
        lastIdent.clear();
        pastName = false;
        continue;
      }
      // A parameter's name is the last identifier before a colon, an equals sign or a subscript.
      // In "uniform float4 tint : COLOR0" that is tint; identifiers after the colon no longer
      // count.
      if (depth == 0 && !pastName && t.kind == Tok::Punct &&
          (t.text == ":" || t.text == "=" || t.text == "[")) {
        pastName = true;
        nameOf = lastIdent;
      }
      if (t.kind == Tok::Ident && !pastName) lastIdent = t.text;
      // Tokens are joined by single spaces whatever the source used. IsUniformParam relies on this
      // when it looks for the word with a space behind it.
      if (!current.empty()) current += ' ';
      current += t.text;
    }
    if (!current.empty()) {
      f.params.push_back(current);
      f.paramNames.push_back(pastName ? nameOf : lastIdent);
    }
    if (Accept(":")) {
      if (Peek().kind != Tok::Ident) {
        Error("semantic expected");
        return;
      }
      f.returnSemantic = ": " + Next().text;
    }
    if (Is("{")) {
      const size_t bodyBegin = Peek().end;
      SkipGroup();
      f.body = src_.substr(bodyBegin, toks_[pos_ - 1].begin - bodyBegin);
      // Only functions with a body are remembered. A prototype passes through to the shader code
      // but cannot be chosen as an entry point.
      functions_.push_back(std::move(f));
    } else {
      Expect(";");
    }
  }

  const std::string& src_;
  std::string name_;
  Effect* fx_;
  std::string* errors_;
  std::vector<std::string> files_;  // the source and the files it includes
  std::vector<Tok> toks_;
  size_t pos_ = 0;
  size_t copied_ = 0;
  bool ok_ = true;
  std::vector<Piece> pieces_;
  std::vector<Function> functions_;
  std::vector<ShaderRequest> requests_;
  std::map<std::string, ShaderVar> shaderVars_;
  std::map<std::string, double> constants_;
  int exprDepth_ = 0;  // brackets and signs open in a state expression
};

// ---------------------------------------------------------------- shaders

uint32_t ProfileVersion(const ShaderRequest& r) {
  // "vs_3_0" gives 3 and 0. A letter in the minor place, as in "ps_2_a", counts as minor 0.
  const unsigned major = r.profile[3] - '0';
  unsigned minor = 0;
  if (r.profile.size() >= 6 && isdigit(static_cast<unsigned char>(r.profile[5])))
    minor = r.profile[5] - '0';
  return r.stage == 0 ? D3DVS_VERSION(major, minor) : D3DPS_VERSION(major, minor);
}

// Semantic names as the device layer uses them: upper case with an index
// (COLOR -> COLOR0, SV_Target1 -> COLOR1).
std::string NormalizeSemantic(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  // The system-value names map to their Direct3D 9 counterparts with the index kept, and a missing
  // index becomes 0: SV_Position ends as POSITION0. Vertex outputs and pixel inputs link by these
  // names, so both sides must pass through here.
  if (s.compare(0, 9, "SV_TARGET") == 0) s = "COLOR" + s.substr(9);
  if (s.compare(0, 11, "SV_POSITION") == 0) s = "POSITION" + s.substr(11);
  if (s.empty() || !isdigit(static_cast<unsigned char>(s.back()))) s += "0";
  return s;
}

std::string SemanticBase(const std::string& normalized) {
  size_t end = normalized.size();
  while (end > 0 && isdigit(static_cast<unsigned char>(normalized[end - 1]))) --end;
  return normalized.substr(0, end);
}

// Owns a SPIRV-Cross context, which in turn owns the handles and strings made from it, so these
// are gone once this object is. The error callback holds the object's address, and a copy or move
// would leave it pointing at the wrong place.
struct SpvcContext {
  spvc_context ctx = nullptr;
  std::string error;
  SpvcContext() {
    spvc_context_create(&ctx);
    spvc_context_set_error_callback(
        ctx, [](void* self, const char* e) { static_cast<SpvcContext*>(self)->error += e; }, this);
  }
  ~SpvcContext() { spvc_context_destroy(ctx); }
};

// Turns requests into GLSL one at a time: a wrapper is written where needed, the pieces are joined
// with it, and the result goes through SPIR-V. The pieces and functions are held by reference, so
// the parser has to outlive this object.
class ShaderCompiler {
 public:
  ShaderCompiler(Effect* fx, const std::vector<Piece>& pieces,
                 const std::vector<Function>& functions, const std::string& name,
                 std::string* errors)
      : fx_(fx), pieces_(pieces), functions_(functions), name_(name), errors_(errors) {
    FindCopiedParameters();
  }

  bool Compile(const ShaderRequest& req, Shader* out) {
    out->stage = req.stage;
    out->profile = req.profile;
    out->entry = req.entry;
    // An assembled block is complete already. Its token stream is stored as it is, the first token
    // doubles as the version, and the GLSL text stays empty.
    if (!req.tokens.empty()) {
      out->tokens = req.tokens;
      out->version = req.tokens[0];
      return true;
    }
    out->version = ProfileVersion(req);
    std::string entry, wrapper;
    if (!Wrapper(req, &entry, &wrapper)) return false;
    std::vector<uint32_t> spirv;
    std::set<std::string> none;
    if (!ToSpirv(req, Code(none) + wrapper, entry, &spirv)) return false;
    std::set<std::string> unused;
    if (!ToGlsl(req, spirv, out, &unused)) return false;
    // Too many constants for the stage: again with the unused ones made static.
    const uint32_t limit = req.stage == 0 ? 256 : 224;
    // Unread parameters still take up room in the constant block. A static declaration is no
    // longer a uniform and leaves the block, so the remaining ones move together. The first pass
    // has to finish before it is known which names are unread.
    if (out->registers > limit && !unused.empty()) {
      if (!ToSpirv(req, Code(unused) + wrapper, entry, &spirv)) return false;
      std::set<std::string> ignored;
      if (!ToGlsl(req, spirv, out, &ignored)) return false;
    }
    if (out->registers > limit) {
      *errors_ += name_ + ": error: " + req.entry + " (" + req.profile + ") needs " +
                  std::to_string(out->registers) + " constant registers, more than " +
                  std::to_string(limit) + "\n";
      return false;
    }
    return true;
  }

  std::string Code(const std::set<std::string>& staticNames) const {
    std::string code;
    for (const Piece& p : pieces_) {
      // A copied parameter uses its two-part text. A "static" put in front applies to the first
      // part, the uniform, and the second part is static anyway, so both changes can be combined.
      const bool shadowed = p.param >= 0 && copied_.count(p.param);
      if (p.param >= 0 && staticNames.count(fx_->params[p.param].name)) code += "static ";
      code += shadowed ? p.shadow : p.text;
    }
    return code;
  }

  // Numeric parameters the code works on through a copy: those it assigns
  // to (X = .., X.y += .., X[i]++ ..), as Direct3D 9's compiler lets shaders
  // write to globals, each shader run working on its own copy; and arrays
  // used whole (passed to a function, copied), which the constant registers
  // cannot hand out. Names that a function's own parameter or local hides
  // count too; their copy is simply unused.
  void FindCopiedParameters() {
    std::string code;
    // Only literal code is searched. The parameters' own declarations would otherwise look like
    // uses, and an array's declaration in particular names it.
    for (const Piece& p : pieces_)
      if (p.param < 0) code += p.text;
    const std::vector<Tok> toks = Tokenize(code);
    static const char* const kAssign[] = {"=", "+=", "-=", "*=", "/=", "%=", "++", "--"};
    auto isAssign = [](const Tok& t) {
      if (t.kind != Tok::Punct) return false;
      for (const char* a : kAssign)
        if (t.text == a) return true;
      return false;
    };
    for (size_t i = 0; i < toks.size(); ++i) {
      if (toks[i].kind != Tok::Ident) continue;
      const int param = TopLevelParam(toks[i].text);
      if (param < 0 || fx_->params[param].value.empty()) continue;
      // A "++" or "--" in front is a write, so the parameter is copied. After a dot the name is a
      // member or swizzle that only happens to be spelled like a parameter.
      if (i > 0 && toks[i - 1].kind == Tok::Punct &&
          (toks[i - 1].text == "++" || toks[i - 1].text == "--" || toks[i - 1].text == ".")) {
        if (toks[i - 1].text != ".") copied_.insert(param);
        continue;
      }
      // An array name without a subscript is a use of the whole array. With one, the code goes on
      // to see whether the element is being written.
      if (fx_->params[param].elements && !(i + 1 < toks.size() && toks[i + 1].kind == Tok::Punct &&
                                           toks[i + 1].text == "[")) {
        copied_.insert(param);
        continue;
      }
      // Past member selections and subscripts to the operator.
      size_t k = i + 1;
      // In "X[i].y += 1" this walks over the subscript, its nested brackets included, and the
      // member, and stops on "+=". In a plain read it stops on another token and the parameter
      // stays an ordinary uniform.
      while (k < toks.size()) {
        if (toks[k].kind == Tok::Punct && toks[k].text == "." && k + 1 < toks.size()) {
          k += 2;
        } else if (toks[k].kind == Tok::Punct && toks[k].text == "[") {
          int depth = 0;
          for (; k < toks.size(); ++k) {
            if (toks[k].kind == Tok::Punct && toks[k].text == "[") ++depth;
            if (toks[k].kind == Tok::Punct && toks[k].text == "]" && --depth == 0) break;
          }
          ++k;
        } else {
          break;
        }
      }
      if (k < toks.size() && isAssign(toks[k])) copied_.insert(param);
    }
  }

  // The copied parameters a shader reads: those named in the functions its
  // entry point reaches (by name, through every overload) or in its
  // arguments. Filling only these keeps other shaders off their registers.
  std::set<int> CopiesFor(const Function& entry, const std::vector<std::string>& args) const {
    std::set<int> out;
    if (copied_.empty()) return out;
    std::set<std::string> reached{entry.name};
    std::vector<const std::string*> texts;
    for (const std::string& a : args) texts.push_back(&a);
    for (const std::string& p : entry.params) texts.push_back(&p);
    texts.push_back(&entry.body);
    // The list grows while it is being read, because functions found on the way add their bodies,
    // so it is walked by index. The set of names already reached lets each name in once, which
    // also ends the walk for functions that call each other.
    for (size_t t = 0; t < texts.size(); ++t)
      for (const Tok& tok : Tokenize(*texts[t])) {
        if (tok.kind != Tok::Ident || !reached.insert(tok.text).second) continue;
        const int param = TopLevelParam(tok.text);
        if (param >= 0 && copied_.count(param)) out.insert(param);
        for (const Function& f : functions_)
          if (f.name == tok.text) texts.push_back(&f.body);
      }
    return out;
  }

  // The statements that fill the copies of parameters.
  std::string ShadowCopies(const std::set<int>& copies) const {
    std::string code;
    for (int param : copies) {
      const Param& p = fx_->params[param];
      if (!p.elements) {
        code += p.name + " = " + kShadowPrefix + p.name + "; ";
        continue;
      }
      // Arrays are filled one element at a time, with constant subscripts, because the flattened
      // registers cannot be assigned as a whole array.
      for (uint32_t e = 0; e < p.elements; ++e) {
        const std::string at = "[" + std::to_string(e) + "]";
        code += p.name + at + " = " + kShadowPrefix + p.name + at + "; ";
      }
    }
    return code;
  }

  // Arguments given in `compile` bind the entry function's uniform
  // parameters in order: a wrapper passes them and takes the other parameters.
  static bool IsUniformParam(const std::string& text) {
    return text.compare(0, 8, "uniform ") == 0 || text.find(" uniform ") != std::string::npos;
  }

  bool Wrapper(const ShaderRequest& req, std::string* entry, std::string* wrapper) {
    const Function* f = nullptr;
    for (const Function& fn : functions_) {
      if (fn.name != req.entry) continue;
      size_t uniforms = 0;
      for (const std::string& p : fn.params) uniforms += IsUniformParam(p) ? 1 : 0;
      // The first function with the right name and at least as many uniform parameters as there
      // are arguments is taken, so overloads can be told apart by that number.
      if (uniforms >= req.args.size()) {
        f = &fn;
        break;
      }
    }
    if (!f) {
      *errors_ += name_ + ": error: entry point '" + req.entry + "' with " +
                  std::to_string(req.args.size()) + " uniform arguments not found\n";
      return false;
    }
    const std::set<int> copies = CopiesFor(*f, req.args);
    // Without arguments to bind or copies to fill, the function serves as the entry point itself
    // and no wrapper text is added.
    if (req.args.empty() && copies.empty()) {
      *entry = req.entry;
      return true;
    }
    *entry = "fx_entry_" + std::to_string(counter_++);
    // The copies are filled in front of the call, since the function reads them as soon as it
    // starts. Parameters that receive no argument are repeated with their semantics in the
    // wrapper's own list and handed through by name.
    std::string params, call, prologue = ShadowCopies(copies);
    size_t arg = 0;
    for (size_t i = 0; i < f->params.size(); ++i) {
      call += call.empty() ? "" : ", ";
      // For "compile vs_3_0 main(2)" and main(float4 p : POSITION, uniform int n), the first
      // wrapper written is fx_entry_0(float4 p : POSITION), and its body returns main(p, (2)).
      if (arg < req.args.size() && IsUniformParam(f->params[i])) {
        // A whole array parameter is passed as a local copy made element
        // by element (the constant registers cannot hand out whole arrays).
        const std::string& a = req.args[arg++];
        const int param = TopLevelParam(a);
        if (param >= 0 && fx_->params[param].elements && !fx_->params[param].value.empty()) {
          const Param& p = fx_->params[param];
          const std::string local = "fx_arg" + std::to_string(i);
          TypeInfo t;
          t.cls = p.cls == D3DXPC_MATRIX_COLUMNS ? D3DXPC_MATRIX_ROWS : p.cls;
          t.rows = p.rows;
          t.columns = p.columns;
          prologue += FloatTypeText(t) + " " + local + "[" + std::to_string(p.elements) + "]; ";
          for (uint32_t e = 0; e < p.elements; ++e) {
            const std::string at = "[" + std::to_string(e) + "]";
            prologue += local + at + " = " + a + at + "; ";
          }
          call += local;
        } else {
          // The brackets keep an argument that is an expression in one piece.
          call += "(" + a + ")";
        }
      } else {
        params += (params.empty() ? "" : ", ") + f->params[i];
        call += f->paramNames[i];
      }
    }
    std::string ret = f->returnType;
    // These modifiers belong to the original function. An entry point that was static could not be
    // seen from outside, so they are removed from the copied return type.
    for (const char* m : {"inline ", "static "}) {
      const size_t at = ret.find(m);
      if (at != std::string::npos) ret.erase(at, strlen(m));
    }
    const bool isVoid = ret.find("void") != std::string::npos;
    *wrapper = "\n" + ret + " " + *entry + "(" + params + ") " + f->returnSemantic + " { " +
               prologue + (isVoid ? "" : "return ") + req.entry + "(" + call + "); }\n";
    return true;
  }

  bool ToSpirv(const ShaderRequest& req, const std::string& code, const std::string& entry,
               std::vector<uint32_t>* spirv) {
    const EShLanguage stage = req.stage == 0 ? EShLangVertex : EShLangFragment;
    glslang::TShader shader(stage);
    const char* text = code.c_str();
    const int length = static_cast<int>(code.size());
    const char* names = name_.c_str();
    shader.setStringsWithLengthsAndNames(&text, &length, &names, 1);
    // The source entry point is the name in the HLSL text and the other one the name written to
    // the SPIR-V. Both are the same here.
    shader.setEntryPoint(entry.c_str());
    shader.setSourceEntryPoint(entry.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientOpenGL, 100);
    shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // Makes the SPIR-V carry the HLSL semantics as decorations. ToGlsl reads them to name inputs
    // and outputs, and without them it would leave those variables under their original names.
    shader.setEnvTargetHlslFunctionality1();
    shader.setAutoMapLocations(true);
    // The source gives no bindings of its own, as register declarations were dropped, so glslang
    // assigns them. ToGlsl sorts samplers by these numbers to choose their stages.
    shader.setAutoMapBindings(true);
    if (!shader.parse(GetDefaultResources(), 100, false, kHlslMessages)) {
      *errors_ += name_ + ": " + req.entry + " (" + req.profile + "):\n" + shader.getInfoLog();
      return false;
    }
    // Declared after the shader so that it is destroyed before it, which glslang requires of a
    // program that has shaders attached.
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(kHlslMessages) || !program.mapIO()) {
      *errors_ += name_ + ": " + req.entry + " (" + req.profile + "):\n" + program.getInfoLog();
      return false;
    }
    glslang::SpvOptions options;
    // The SPIR-V optimizer of this glslang crashes on some constant
    // conversions; SPIRV-Cross reads the unoptimized form fine.
    options.disableOptimizer = true;
    options.validate = false;
    // Compile passes the same vector again for its second attempt, so the first result must be
    // cleared before new words are written.
    spirv->clear();
    glslang::GlslangToSpv(*program.getIntermediate(stage), *spirv, &options);
    return !spirv->empty();
  }

  // The parameter of a name in the shader code (a written parameter's
  // uniform carries the shadow prefix).
  int TopLevelParam(const std::string& codeName) const {
    const size_t prefix = strlen(kShadowPrefix);
    // Shader code may know a parameter as "fx_uniform_tint", while the effect lists it as "tint".
    // Stripping the prefix lets the reflected block members and the identifiers in the code lead
    // to the same parameter.
    const std::string name = codeName.compare(0, prefix, kShadowPrefix) == 0
                                 ? codeName.substr(prefix)
                                 : codeName;
    for (size_t i = 0; i < fx_->params.size(); ++i)
      if (!fx_->params[i].annotation && fx_->params[i].name == name) return static_cast<int>(i);
    return -1;
  }

  bool Fail(const ShaderRequest& req, const std::string& what) {
    *errors_ += name_ + ": " + req.entry + " (" + req.profile + "): " + what + "\n";
    return false;
  }

  bool ToGlsl(const ShaderRequest& req, const std::vector<uint32_t>& spirv, Shader* out,
              std::set<std::string>* unused) {
    SpvcContext sc;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler comp = nullptr;
    // The compiler takes ownership of the parsed module, so ir must not be used after this call.
    // Both stay alive until the context is destroyed at the end of the method.
    if (spvc_context_parse_spirv(sc.ctx, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(sc.ctx, SPVC_BACKEND_GLSL, ir,
                                     SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &comp) != SPVC_SUCCESS)
      return Fail(req, sc.error);
    // Only what the entry point reaches counts.
    spvc_set active = nullptr;
    spvc_resources res = nullptr;
    if (spvc_compiler_get_active_interface_variables(comp, &active) != SPVC_SUCCESS ||
        spvc_compiler_create_shader_resources_for_active_variables(comp, &res, active) !=
            SPVC_SUCCESS)
      return Fail(req, sc.error);
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    const bool vertex = req.stage == 0;
    // The same Shader may come through here twice, when Compile tries again with fewer constants.
    // Bindings left from the first round would point at registers that have since moved.
    out->constants.clear();
    out->samplers.clear();
    out->registers = 0;

    // The global constants: one block, flattened into a vec4 register array.
    spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
    // Global parameters share one block. A second one can only come from a constant buffer written
    // in the source, for which there is no register array.
    if (count > 1) return Fail(req, "constant buffers are not supported");
    for (size_t i = 0; i < count; ++i) {
      const spvc_type_id typeId = list[i].base_type_id;
      spvc_type type = spvc_compiler_get_type_handle(comp, typeId);
      size_t declared = 0;
      spvc_compiler_get_declared_struct_size(comp, type, &declared);
      // The byte size is rounded up to registers of 16 bytes: 20 bytes need 2 registers.
      out->registers = static_cast<uint32_t>((declared + 15) / 16);
      const spvc_buffer_range* ranges = nullptr;
      size_t numRanges = 0;
      spvc_compiler_get_active_buffer_ranges(comp, list[i].id, &ranges, &numRanges);
      std::set<unsigned> active;
      for (size_t r = 0; r < numRanges; ++r) active.insert(ranges[r].index);
      const unsigned members = spvc_type_get_num_member_types(type);
      for (unsigned m = 0; m < members; ++m) {
        const std::string member = spvc_compiler_get_member_name(comp, typeId, m);
        // Nothing in the entry point's reach reads this member. It gets no binding, and its name
        // is reported so that Compile can take it out of the block if registers run short.
        if (!active.count(m)) {
          const int param = TopLevelParam(member);
          if (param >= 0) unused->insert(fx_->params[param].name);
          continue;
        }
        const int param = TopLevelParam(member);
        if (param < 0 || fx_->params[param].value.empty()) continue;
        ConstantBinding b;
        b.param = static_cast<uint32_t>(param);
        unsigned offset = 0;
        spvc_compiler_type_struct_member_offset(comp, type, m, &offset);
        // Offset and strides are in bytes, as SPIR-V lays out the block. Strides are set only for
        // arrays and for matrices, where they tell how far apart elements and matrix registers
        // lie.
        b.offset = offset;
        spvc_type memberType = spvc_compiler_get_type_handle(comp, spvc_type_get_member_type(type, m));
        if (spvc_type_get_num_array_dimensions(memberType) > 0) {
          unsigned stride = 0;
          spvc_compiler_type_struct_member_array_stride(comp, type, m, &stride);
          b.arrayStride = stride;
        }
        if (spvc_type_get_columns(memberType) > 1) {
          unsigned stride = 0;
          spvc_compiler_type_struct_member_matrix_stride(comp, type, m, &stride);
          b.matrixStride = stride;
          // HLSL's column-major matrices arrive as row-major SPIR-V types
          // (their rows and columns swap): then each register is a column.
          b.columnRegisters =
              spvc_compiler_has_member_decoration(comp, typeId, m, SpvDecorationRowMajor) ? 1 : 0;
        }
        out->constants.push_back(b);
      }
      // Flattening turns the block into a plain vec4 array. The members were examined before this,
      // and the shared name given to the variable and its type below is the one under which the
      // array is set.
      if (spvc_compiler_flatten_buffer_block(comp, list[i].id) != SPVC_SUCCESS)
        return Fail(req, sc.error);
      const char* arrayName = vertex ? kVertexConstantsName : kPixelConstantsName;
      spvc_compiler_set_name(comp, list[i].id, arrayName);
      spvc_compiler_set_name(comp, typeId, arrayName);
    }

    // Samplers: stages in order of their bindings.
    spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_SEPARATE_IMAGE, &list, &count);
    if (count) return Fail(req, "separate textures are not supported; use sampler declarations");
    spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &count);
    // Pairs of binding and list position, so sorting puts samplers in binding order while keeping
    // the way back to the list. Bindings 3 and 7 become stages 0 and 1, without gaps.
    std::vector<std::pair<unsigned, size_t>> order;
    for (size_t i = 0; i < count; ++i)
      order.push_back({spvc_compiler_get_decoration(comp, list[i].id, SpvDecorationBinding), i});
    std::sort(order.begin(), order.end());
    for (size_t s = 0; s < order.size(); ++s) {
      const spvc_reflected_resource& r = list[order[s].second];
      const int param = TopLevelParam(r.name);
      if (param < 0) return Fail(req, std::string("sampler '") + r.name + "' is not a parameter");
      if (s >= 16) return Fail(req, "more than 16 samplers");
      out->samplers.push_back({static_cast<uint32_t>(param), static_cast<uint32_t>(s)});
      const std::string glslName =
          (vertex ? kVertexSamplerPrefix : kPixelSamplerPrefix) + std::to_string(s);
      spvc_compiler_set_name(comp, r.id, glslName.c_str());
      // A binding qualifier needs a newer GLSL than 3.30. The sampler is found by the name set
      // above, so the number can go.
      spvc_compiler_unset_decoration(comp, r.id, SpvDecorationBinding);
    }

    // Inputs and outputs, named by semantic.
    spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_STAGE_INPUT, &list, &count);
    for (size_t i = 0; i < count; ++i) {
      const char* sem = spvc_compiler_get_decoration_string(comp, list[i].id, SpvDecorationUserSemantic);
      if (!sem || !*sem) continue;
      const std::string n = NormalizeSemantic(sem);
      const std::string glslName = (vertex ? kVertexInputPrefix : kVaryingPrefix) + n;
      // Inputs are tied by name and not by location. A pixel input with semantic TEXCOORD gets the
      // varying prefix and TEXCOORD0, the same name the vertex stage gives the output of that
      // semantic below.
      spvc_compiler_set_name(comp, list[i].id, glslName.c_str());
      spvc_compiler_unset_decoration(comp, list[i].id, SpvDecorationLocation);
    }
    spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &list, &count);
    // Colour outputs take render targets from their semantic's index on; an
    // array takes one per element, and the elements of an array in a
    // structure (split into outputs of the same semantic) the next free ones.
    std::set<unsigned> targets;
    for (size_t i = 0; i < count; ++i) {
      const char* sem = spvc_compiler_get_decoration_string(comp, list[i].id, SpvDecorationUserSemantic);
      if (!sem || !*sem) continue;
      const std::string n = NormalizeSemantic(sem);
      const std::string base = SemanticBase(n);
      if (vertex && base == "POSITION") {
        spvc_compiler_unset_decoration(comp, list[i].id, SpvDecorationLocation);
        // Position and point size become GLSL's built-in outputs. Their locations go first,
        // because a built-in variable cannot carry one.
        spvc_compiler_set_decoration(comp, list[i].id, SpvDecorationBuiltIn, SpvBuiltInPosition);
      } else if (vertex && base == "PSIZE") {
        spvc_compiler_unset_decoration(comp, list[i].id, SpvDecorationLocation);
        spvc_compiler_set_decoration(comp, list[i].id, SpvDecorationBuiltIn, SpvBuiltInPointSize);
      } else if (vertex) {
        spvc_compiler_set_name(comp, list[i].id, (kVaryingPrefix + n).c_str());
        spvc_compiler_unset_decoration(comp, list[i].id, SpvDecorationLocation);
      } else if (base == "DEPTH" || base == "SV_DEPTH") {
        spvc_compiler_unset_decoration(comp, list[i].id, SpvDecorationLocation);
        spvc_compiler_set_decoration(comp, list[i].id, SpvDecorationBuiltIn, SpvBuiltInFragDepth);
      } else if (base == "COLOR") {
        // The number starts after the five letters of COLOR, and a target already taken moves the
        // output up to the next free one. If COLOR0 is an array of 2 it fills targets 0 and 1, and
        // a following output of the same semantic lands on 2.
        unsigned index = static_cast<unsigned>(atoi(n.c_str() + 5));
        while (targets.count(index)) ++index;
        spvc_type type = spvc_compiler_get_type_handle(comp, list[i].type_id);
        unsigned elements = 1;
        if (spvc_type_get_num_array_dimensions(type) > 0)
          elements = std::max(1u, static_cast<unsigned>(spvc_type_get_array_dimension(type, 0)));
        // Four render targets are the limit. An array is counted with its full length, so an array
        // of 2 starting at COLOR3 fails.
        if (index + elements > 4) return Fail(req, "more than 4 colour outputs");
        for (unsigned e = 0; e < elements; ++e) targets.insert(index + e);
        spvc_compiler_set_name(comp, list[i].id, (kFragmentOutputPrefix + std::to_string(index)).c_str());
        // Unlike the varyings, colour outputs keep an explicit location, which GLSL 3.30 allows
        // and which ties each output to its render target.
        spvc_compiler_set_decoration(comp, list[i].id, SpvDecorationLocation, index);
      }
    }

    spvc_compiler_options options = nullptr;
    spvc_compiler_create_compiler_options(comp, &options);
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION,
                                   SPVC_FALSE);
    // gl_Position stays in Direct3D's clip space: the device layer converts it.
    spvc_compiler_install_compiler_options(comp, options);
    const char* glsl = nullptr;
    if (spvc_compiler_compile(comp, &glsl) != SPVC_SUCCESS || !glsl)
      return Fail(req, sc.error.empty() ? "GLSL generation failed" : sc.error);
    // The text belongs to the SPIRV-Cross context and goes away with it when this method returns,
    // so it is copied into the shader here.
    out->glsl = glsl;
    return true;
  }

  Effect* fx_;
  const std::vector<Piece>& pieces_;
  const std::vector<Function>& functions_;
  std::string name_;
  std::string* errors_;
  // Numbers the wrappers, so that each one written by this compiler has a name of its own.
  int counter_ = 0;
  std::set<int> copied_;  // parameters the code works on through a copy
};

// Preprocesses (asm comments blanked first) and parses a source, then hands
// the parser and its effect to `then`, whose answer is the result.
template <class Then>
bool ParseThen(const std::string& source, const std::string& sourceName,
               const std::vector<std::pair<std::string, std::string>>& defines, std::string* errors,
               Then then) {
  // A source without a name is called "memory" in messages. That name has no folder, so the
  // source's includes are looked up by their bare names relative to the working directory.
  const std::string name = sourceName.empty() ? std::string("memory") : sourceName;
  std::string blanked = source, text;
  BlankAsmComments(&blanked);
  if (!Preprocess(blanked, name, defines, &text, errors)) return false;
  // The work is done on a local effect that is handed over only on success, so the caller's effect
  // keeps its contents when something fails. The parser points at this object and at the text, and
  // both live until `then` has returned.
  Effect fx;
  Parser parser(text, name, &fx, errors);
  if (!parser.Run()) return false;
  return then(parser, fx, name);
}

}  // namespace

bool ParseEffectSource(const std::string& source, const std::string& sourceName,
                       const std::vector<std::pair<std::string, std::string>>& defines,
                       Effect* effect, std::string* errors) {
  // Only the parse result is handed on. The states already hold shader numbers, but the effect's
  // shader list stays empty because no request is compiled.
  return ParseThen(source, sourceName, defines, errors, [&](Parser&, Effect& fx, const std::string&) {
    *effect = std::move(fx);
    return true;
  });
}

bool CompileEffectSource(const std::string& source, const std::string& sourceName,
                         const std::vector<std::pair<std::string, std::string>>& defines,
                         Effect* effect, std::string* errors) {
  return ParseThen(source, sourceName, defines, errors,
                   [&](Parser& parser, Effect& fx, const std::string& name) {
                     ShaderCompiler compiler(&fx, parser.pieces(), parser.functions(), name, errors);
                     bool ok = true;
                     // The loop goes on after a failure so that the error text covers the other
                     // shaders as well.
                     for (const ShaderRequest& req : parser.requests()) {
                       Shader shader;
                       if (!compiler.Compile(req, &shader)) ok = false;
                       // Failed shaders are stored too, to keep each shader at the number of its
                       // request. The effect is given up below in that case.
                       fx.shaders.push_back(std::move(shader));
                     }
                     if (!ok) return false;
                     *effect = std::move(fx);
                     return true;
                   });
}

}  // namespace fx
