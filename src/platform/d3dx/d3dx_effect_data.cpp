// The compiled-effect layout, written and read field by field.
//
//   "FXGL" magic, u32 version, u32 byte count of the rest
//   params:     u32 count, each: str name, str semantic, u32 class, type, rows,
//               columns, elements, u32 annotation flag, u32 n + n u32 value,
//               str text, u32 n + n u32 annotations, u32 n + n u32 states
//   states:     u32 count, each: u32 kind, state, index, value, i32 param, shader,
//               u32 n + n u32 data
//   techniques: u32 count, each: str name, u32 n + annotations, u32 pass count,
//               each pass: str name, u32 n + annotations, u32 n + states
//   shaders:    u32 count, each: u32 stage, version, str profile, entry, glsl,
//               u32 n + n u32 tokens, u32 registers, u32 n + n x (param, offset, arrayStride,
//               matrixStride, columnRegisters), u32 n + n x (param, stage)
// Strings are u32 length + bytes. All integers little-endian.
#include "platform/d3dx/d3dx_effect_data.h"

#include "platform/d3dx/d3dx_effect.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace fx {
namespace {

// Packs an Effect into one flat byte block, unpacks it again, and evaluates the small stack
// programs that states can carry. SerializeEffect writes the tables through Writer, and ReadAll
// must take the fields back through Reader in exactly the same order. DeserializeEffect checks the
// header, lets ReadAll fill a local Effect, then has Validate check the cross references between
// tables before the caller's object is replaced. RunStateExpr indexes its program, stack and
// parameters unchecked, so it depends on StateExprValid having accepted the program against the
// same Effect.
constexpr char kMagic[4] = {'F', 'X', 'G', 'L'};
// DeserializeEffect accepts exactly this number. Fields carry no tags, so any change to their
// order or width needs a new value here; otherwise older data would be read into the wrong fields.
constexpr uint32_t kVersion = 2;
// Limits that keep a corrupt file from asking for absurd tables.
constexpr uint32_t kMaxRegisters = 4096;
// Exclusive bound, used both for the index of sampler and texture states and for the stage of a
// shader's sampler bindings.
constexpr uint32_t kMaxStage = 16;
constexpr uint32_t kMaxDimension = 4;
constexpr uint32_t kMaxElements = 65536;
constexpr uint32_t kMaxLights = 64;
constexpr uint32_t kMaxShaderConstants = 256;

// Appends to a growing byte vector. Strings and lists are prefixed with their length, which is
// what lets Reader check a size before it allocates.
class Writer {
 public:
  void U32(uint32_t v) {
    // Shifting instead of copying memory fixes the byte order whatever the host: 0x01020304 is
    // stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Str(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
  }
  void List(const std::vector<uint32_t>& v) {
    U32(static_cast<uint32_t>(v.size()));
    for (uint32_t x : v) U32(x);
  }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Cursor over a buffer it does not own, so the bytes must outlive it. Each read checks the space
// left first and returns false when short, which lets callers chain reads with || and stop at the
// first failure.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool U32(uint32_t* v) {
    // pos_ never passes size_, so this subtraction cannot wrap. Testing pos_ + 4 > size_ instead
    // could overflow.
    if (size_ - pos_ < 4) return Fail();
    *v = static_cast<uint32_t>(data_[pos_]) | static_cast<uint32_t>(data_[pos_ + 1]) << 8 |
         static_cast<uint32_t>(data_[pos_ + 2]) << 16 | static_cast<uint32_t>(data_[pos_ + 3]) << 24;
    pos_ += 4;
    return true;
  }
  bool I32(int32_t* v) {
    uint32_t u;
    if (!U32(&u)) return false;
    *v = static_cast<int32_t>(u);
    return true;
  }
  bool Str(std::string* s) {
    uint32_t n;
    if (!U32(&n)) return false;
    // The length is compared with the bytes left before assign, so a corrupt length cannot cause a
    // huge allocation or a read past the end.
    if (n > size_ - pos_) return Fail();
    s->assign(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return true;
  }
  // A count of items of at least `minBytes` each: never more than the bytes left allow.
  bool Count(uint32_t* n, size_t minBytes) {
    if (!U32(n)) return false;
    // Dividing the space left avoids the overflow that multiplying the count could cause. With 100
    // bytes left and items of at least 48 bytes, a count of 2 passes and 3 fails.
    if (minBytes && *n > (size_ - pos_) / minBytes) return Fail();
    return true;
  }
  bool List(std::vector<uint32_t>* v) {
    uint32_t n;
    if (!Count(&n, 4)) return false;
    // Count has already bounded n by a quarter of the bytes left, so the resize is never larger
    // than the input justifies.
    v->resize(n);
    for (uint32_t& x : *v)
      if (!U32(&x)) return false;
    return true;
  }
  bool AtEnd() const { return pos_ == size_; }
  bool failed() const { return failed_; }

 private:
  bool Fail() {
    failed_ = true;
    return false;
  }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool failed_ = false;
};

// Reads the tables in file order and checks only that the bytes suffice and that state kinds are
// known. Indices between tables are left to Validate, because params refer to states and states to
// shaders that have not been read yet.
bool ReadAll(Reader& r, Effect* e) {
  uint32_t n;
  // 48 is the smallest encoded param: twelve 4-byte words, with its strings and lists empty and
  // only their lengths present. The other counts use minimums worked out the same way, so adding a
  // field means raising the matching number.
  if (!r.Count(&n, 48)) return false;
  e->params.resize(n);
  for (Param& p : e->params) {
    uint32_t flag;
    if (!r.Str(&p.name) || !r.Str(&p.semantic) || !r.U32(&p.cls) || !r.U32(&p.type) ||
        !r.U32(&p.rows) || !r.U32(&p.columns) || !r.U32(&p.elements) || !r.U32(&flag) ||
        !r.List(&p.value) || !r.Str(&p.text) || !r.List(&p.annotations) || !r.List(&p.states))
      return false;
    p.annotation = flag != 0;
  }
  // Six fixed words plus the length of an empty data list make 28 bytes.
  if (!r.Count(&n, 28)) return false;
  e->states.resize(n);
  for (State& s : e->states) {
    uint32_t kind;
    if (!r.U32(&kind) || !r.U32(&s.state) || !r.U32(&s.index) || !r.U32(&s.value) ||
        !r.I32(&s.param) || !r.I32(&s.shader) || !r.List(&s.data))
      return false;
    // Checked before the cast so that later switches on kind see no value above ShaderConstant. A
    // kind added after it in the enum would be rejected until this bound moves.
    if (kind > static_cast<uint32_t>(StateKind::ShaderConstant)) return false;
    s.kind = static_cast<StateKind>(kind);
  }
  if (!r.Count(&n, 12)) return false;
  e->techniques.resize(n);
  for (Technique& t : e->techniques) {
    uint32_t passes;
    if (!r.Str(&t.name) || !r.List(&t.annotations) || !r.Count(&passes, 12)) return false;
    t.passes.resize(passes);
    for (Pass& p : t.passes)
      if (!r.Str(&p.name) || !r.List(&p.annotations) || !r.List(&p.states)) return false;
  }
  // Nine words at least: stage, version, three string lengths, the token count, registers and the
  // two binding counts.
  if (!r.Count(&n, 36)) return false;
  e->shaders.resize(n);
  for (Shader& s : e->shaders) {
    uint32_t count;
    if (!r.U32(&s.stage) || !r.U32(&s.version) || !r.Str(&s.profile) || !r.Str(&s.entry) ||
        !r.Str(&s.glsl) || !r.List(&s.tokens) || !r.U32(&s.registers) || !r.Count(&count, 20))
      return false;
    s.constants.resize(count);
    for (ConstantBinding& c : s.constants)
      if (!r.U32(&c.param) || !r.U32(&c.offset) || !r.U32(&c.arrayStride) ||
          !r.U32(&c.matrixStride) || !r.U32(&c.columnRegisters))
        return false;
    if (!r.Count(&count, 8)) return false;
    s.samplers.resize(count);
    for (SamplerBinding& b : s.samplers)
      if (!r.U32(&b.param) || !r.U32(&b.stage)) return false;
  }
  return true;
}

// Stage, light, member and register numbers of a state the effect object
// hands to the device or indexes its own tables with.
bool StateInRange(const State& s) {
  switch (s.kind) {
    case StateKind::Sampler:
    case StateKind::Texture:
    case StateKind::SamplerParam:
      return s.index < kMaxStage;
    case StateKind::TextureStage:
      return s.index < 8;
    case StateKind::Material:
      return s.state < static_cast<uint32_t>(MaterialMember::Count);
    case StateKind::Light:
      return s.index < kMaxLights && s.state < static_cast<uint32_t>(LightMember::Count);
    case StateKind::LightEnable:
      return s.index < kMaxLights;
    case StateKind::ShaderConstant:
      // The index test must come first, since it keeps the subtractions that follow from wrapping.
      // For index 250, value may be at most 6 and data at most 24 words, four per constant.
      return s.state <= 1 && s.index < kMaxShaderConstants &&
             s.value <= kMaxShaderConstants - s.index &&
             s.data.size() <= (kMaxShaderConstants - s.index) * 4;
    // Kinds not listed have no number checked here; their param and shader references are still
    // checked by Validate.
    default:
      return true;
  }
}

bool IndicesValid(const std::vector<uint32_t>& list, size_t size) {
  for (uint32_t i : list)
    if (i >= size) return false;
  return true;
}

// Everything the effect object indexes or sizes by must be in range.
bool Validate(const Effect& e, std::string* why) {
  const size_t np = e.params.size(), ns = e.states.size(), nsh = e.shaders.size();
  for (const Param& p : e.params) {
    if (p.rows == 0 || p.rows > kMaxDimension || p.columns == 0 || p.columns > kMaxDimension ||
        p.elements > kMaxElements) {
      *why = "parameter dimensions out of range";
      return false;
    }
    // An empty value is allowed, and the places that need numbers test for it themselves. A value
    // that is present must have exactly the size ValueUnits derives from the parameter.
    if (!p.value.empty() && p.value.size() != ValueUnits(p)) {
      *why = "parameter value size does not match its dimensions";
      return false;
    }
    if (!IndicesValid(p.annotations, np) || !IndicesValid(p.states, ns)) {
      *why = "parameter refers past the tables";
      return false;
    }
  }
  for (const State& s : e.states) {
    // -1 is accepted as "no reference" for both fields; anything lower, or at or above the table
    // size, is refused.
    if (s.param >= static_cast<int32_t>(np) || s.param < -1 ||
        s.shader >= static_cast<int32_t>(nsh) || s.shader < -1 || !StateInRange(s)) {
      *why = "state assignment refers past the tables";
      return false;
    }
    // Here data is a list of shader indices, not an expression. Each entry must be -1 or a shader
    // of the stage matching the state's kind, and the stage lookup is reached only after the index
    // has passed its range test.
    if (IndexedShaderState(s)) {
      const uint32_t stage = s.kind == StateKind::VertexShader ? 0 : 1;
      bool ok = !e.params[s.param].value.empty() && !s.data.empty();
      for (uint32_t d : s.data) {
        const auto shader = static_cast<int32_t>(d);
        ok = ok && shader >= -1 && shader < static_cast<int32_t>(nsh) &&
             (shader < 0 || e.shaders[shader].stage == stage);
      }
      if (!ok) {
        *why = "shader array state refers past the tables";
        return false;
      }
    } else if (ScalarState(s) && !s.data.empty() && !StateExprValid(s.data, e)) {
      *why = "state expression is corrupt";
      return false;
    }
  }
  for (const Technique& t : e.techniques) {
    if (!IndicesValid(t.annotations, np)) {
      *why = "technique annotation out of range";
      return false;
    }
    for (const Pass& p : t.passes)
      if (!IndicesValid(p.annotations, np) || !IndicesValid(p.states, ns)) {
        *why = "pass refers past the tables";
        return false;
      }
  }
  for (const Shader& s : e.shaders) {
    if (s.stage > 1 || s.registers > kMaxRegisters) {
      *why = "shader stage or register count out of range";
      return false;
    }
    // An assembled shader's version token names its stage.
    if (!s.tokens.empty() && (s.tokens[0] >> 16) != (s.stage == 0 ? 0xFFFEu : 0xFFFFu)) {
      *why = "assembled shader of the other stage";
      return false;
    }
    // Size of the register block in bytes, 16 per register. The 64-bit type matters for the
    // comparison below, where offsets and strides from the file could overflow 32 bits.
    const uint64_t limit = static_cast<uint64_t>(s.registers) * 16;
    for (const ConstantBinding& c : s.constants) {
      if (c.param >= np || e.params[c.param].value.empty()) {
        *why = "constant binding names no numeric parameter";
        return false;
      }
      const Param& p = e.params[c.param];
      // The last unit written must lie inside the registers.
      const uint64_t elements = p.elements ? p.elements : 1;
      uint32_t regs, comps;
      BindingShape(p, c, &regs, &comps);
      // A matrixStride of 0 stands for the usual 16 bytes, one full register.
      const uint64_t stride = c.matrixStride ? c.matrixStride : 16;
      // End of the last component of the last register of the last element. With offset 16, one
      // element, 4 registers, stride 16 and 4 components this is 16 + 0 + 48 + 16 = 80, so the
      // shader needs at least 5 registers.
      const uint64_t end =
          c.offset + (elements - 1) * c.arrayStride + (regs - 1) * stride + comps * 4;
      // With more than one element, a zero arrayStride would put each element on top of the first,
      // so it is refused even when the end fits.
      if (end > limit || (elements > 1 && c.arrayStride == 0)) {
        *why = "constant binding lies outside the registers";
        return false;
      }
    }
    for (const SamplerBinding& b : s.samplers)
      if (b.param >= np || b.stage >= kMaxStage) {
        *why = "sampler binding out of range";
        return false;
      }
  }
  return true;
}

}  // namespace

// Tells whether a state takes a single number, and so whether Validate checks its data as a stack
// expression. Of the material members only Power qualifies; light members not listed return false.
bool ScalarState(const State& s) {
  switch (s.kind) {
    case StateKind::Render:
    case StateKind::Sampler:
    case StateKind::TextureStage:
    case StateKind::LightEnable:
      return true;
    case StateKind::Material:
      return s.state == static_cast<uint32_t>(MaterialMember::Power);
    case StateKind::Light:
      switch (static_cast<LightMember>(s.state)) {
        case LightMember::Type:
        case LightMember::Range:
        case LightMember::Falloff:
        case LightMember::Attenuation0:
        case LightMember::Attenuation1:
        case LightMember::Attenuation2:
        case LightMember::Theta:
        case LightMember::Phi:
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

// Picks an entry by clamping the index to the list and cutting the fraction. With three entries,
// -4 and NaN give entry 0, 1.9 gives entry 1 and 7 gives entry 2. Clamping comes before the cast
// because converting an out-of-range double to size_t is undefined. The result may be -1, from an
// empty list or a stored entry.
int32_t IndexedShader(const State& s, double index) {
  if (s.data.empty()) return -1;
  const double last = static_cast<double>(s.data.size() - 1);
  const double at = std::isnan(index) ? 0.0 : std::trunc(std::fmin(std::fmax(index, 0.0), last));
  return static_cast<int32_t>(s.data[static_cast<size_t>(at)]);
}

float UnitToFloat(const Param& p, uint32_t unit) {
  if (p.type == D3DXPT_FLOAT) {
    float f;
    std::memcpy(&f, &unit, 4);
    return f;
  }
  if (p.type == D3DXPT_BOOL) return unit ? 1.0f : 0.0f;
  // Other types are read as signed, so the unit 0xFFFFFFFF becomes -1.0. Magnitudes above 2^24 may
  // be rounded, as a float cannot hold each such integer.
  return static_cast<float>(static_cast<int32_t>(unit));
}

namespace {

// Words an operation takes after its own.
int ExprOperands(uint32_t op) {
  switch (static_cast<ExprOp>(op)) {
    case ExprOp::Number:
    case ExprOp::Param:
      return 2;
    case ExprOp::Negate:
    case ExprOp::Add:
    case ExprOp::Subtract:
    case ExprOp::Multiply:
    case ExprOp::Divide:
    case ExprOp::Or:
    case ExprOp::And:
      return 0;
    default:
      // Marks an unknown operation, which makes StateExprValid reject the program.
      return -1;
  }
}

// A whole number for the bit operations (fractions cut, clamped to 32 bits).
int64_t WholeNumber(double v) {
  if (std::isnan(v)) return 0;
  // The range spans both signed and unsigned 32-bit values, so -1 and 4294967295 both survive. The
  // int64_t result holds either, and the clamp keeps the cast defined.
  return static_cast<int64_t>(std::trunc(std::fmin(std::fmax(v, -2147483648.0), 4294967295.0)));
}

}  // namespace

// Walks the postfix program without computing, tracking only how deep the stack would be. Number
// 2, Number 3, Add takes 3 + 3 + 1 words and gives depths 1, 2, 1, so it passes. An empty program
// ends at depth 0 and fails, which is why Validate skips empty data.
bool StateExprValid(const std::vector<uint32_t>& program, const Effect& effect) {
  size_t depth = 0;
  for (size_t i = 0; i < program.size();) {
    const uint32_t op = program[i];
    const int operands = ExprOperands(op);
    // i is below the size here, so the subtraction cannot wrap. This also ensures that the operand
    // words read below exist.
    if (operands < 0 || program.size() - i - 1 < static_cast<size_t>(operands)) return false;
    switch (static_cast<ExprOp>(op)) {
      case ExprOp::Number:
        ++depth;
        break;
      case ExprOp::Param: {
        const uint32_t param = program[i + 1], unit = program[i + 2];
        // The unit is checked against the value's present size. Shrinking a parameter's value
        // later would invalidate this result, as RunStateExpr does not check again.
        if (param >= effect.params.size() || unit >= effect.params[param].value.size())
          return false;
        ++depth;
        break;
      }
      case ExprOp::Negate:
        if (depth < 1) return false;
        break;
      default:
        // Binary operations take two values and leave one, hence a net drop of one.
        if (depth < 2) return false;
        --depth;
        break;
    }
    // Tested after each operation, not just at the end, because RunStateExpr keeps its values in a
    // fixed array of kMaxExprDepth entries.
    if (depth > kMaxExprDepth) return false;
    i += 1 + static_cast<size_t>(operands);
  }
  return depth == 1;
}

double RunStateExpr(const std::vector<uint32_t>& program, const Effect& effect) {
  double stack[kMaxExprDepth];
  size_t depth = 0;
  for (size_t i = 0; i < program.size();) {
    const auto op = static_cast<ExprOp>(program[i]);
    switch (op) {
      case ExprOp::Number: {
        // A Number is a double split into two words, low half first.
        const uint64_t bits = program[i + 1] | static_cast<uint64_t>(program[i + 2]) << 32;
        std::memcpy(&stack[depth++], &bits, 8);
        i += 3;
        continue;
      }
      case ExprOp::Param: {
        const Param& p = effect.params[program[i + 1]];
        stack[depth++] = UnitToFloat(p, p.value[program[i + 2]]);
        i += 3;
        continue;
      }
      case ExprOp::Negate:
        stack[depth - 1] = -stack[depth - 1];
        ++i;
        continue;
      default:
        break;
    }
    // The right operand is on top because it was pushed last. The left one is overwritten in
    // place, so 5, 3, Subtract leaves 5 - 3 = 2 in its slot.
    const double r = stack[--depth];
    double& l = stack[depth - 1];
    switch (op) {
      case ExprOp::Add: l += r; break;
      case ExprOp::Subtract: l -= r; break;
      case ExprOp::Multiply: l *= r; break;
      // Division by zero yields 0 instead of infinity or NaN.
      case ExprOp::Divide: l = r == 0 ? 0.0 : l / r; break;
      case ExprOp::Or: l = static_cast<double>(WholeNumber(l) | WholeNumber(r)); break;
      case ExprOp::And: l = static_cast<double>(WholeNumber(l) & WholeNumber(r)); break;
      default: break;
    }
    ++i;
  }
  return depth ? stack[0] : 0.0;
}

// Converts an expression result to the 32-bit word of a state. As a float, 1.0 becomes the bit
// pattern 0x3F800000; as an integer, 2.7 becomes 2 and -1.0 becomes 0xFFFFFFFF. NaN counts as 0 in
// both cases.
uint32_t StateBits(double v, bool isFloat) {
  if (std::isnan(v)) v = 0;
  if (isFloat) {
    // Clamping first keeps the narrowing defined and the result finite, since a double can exceed
    // what a float holds.
    const float f = static_cast<float>(std::fmin(std::fmax(v, -FLT_MAX), FLT_MAX));
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
  }
  return static_cast<uint32_t>(WholeNumber(v));
}

std::vector<uint8_t> SerializeEffect(const Effect& e) {
  Writer w;
  // The tables go into their own buffer because the header, which precedes them, needs their total
  // byte count.
  Writer body;
  body.U32(static_cast<uint32_t>(e.params.size()));
  for (const Param& p : e.params) {
    body.Str(p.name);
    body.Str(p.semantic);
    body.U32(p.cls);
    body.U32(p.type);
    body.U32(p.rows);
    body.U32(p.columns);
    body.U32(p.elements);
    body.U32(p.annotation ? 1 : 0);
    body.List(p.value);
    body.Str(p.text);
    body.List(p.annotations);
    body.List(p.states);
  }
  body.U32(static_cast<uint32_t>(e.states.size()));
  for (const State& s : e.states) {
    body.U32(static_cast<uint32_t>(s.kind));
    body.U32(s.state);
    body.U32(s.index);
    body.U32(s.value);
    body.I32(s.param);
    body.I32(s.shader);
    body.List(s.data);
  }
  body.U32(static_cast<uint32_t>(e.techniques.size()));
  for (const Technique& t : e.techniques) {
    body.Str(t.name);
    body.List(t.annotations);
    body.U32(static_cast<uint32_t>(t.passes.size()));
    for (const Pass& p : t.passes) {
      body.Str(p.name);
      body.List(p.annotations);
      body.List(p.states);
    }
  }
  body.U32(static_cast<uint32_t>(e.shaders.size()));
  for (const Shader& s : e.shaders) {
    body.U32(s.stage);
    body.U32(s.version);
    body.Str(s.profile);
    body.Str(s.entry);
    body.Str(s.glsl);
    body.List(s.tokens);
    body.U32(s.registers);
    body.U32(static_cast<uint32_t>(s.constants.size()));
    for (const ConstantBinding& c : s.constants) {
      body.U32(c.param);
      body.U32(c.offset);
      body.U32(c.arrayStride);
      body.U32(c.matrixStride);
      body.U32(c.columnRegisters);
    }
    body.U32(static_cast<uint32_t>(s.samplers.size()));
    for (const SamplerBinding& b : s.samplers) {
      body.U32(b.param);
      body.U32(b.stage);
    }
  }
  std::vector<uint8_t>& out = w.bytes();
  out.insert(out.end(), kMagic, kMagic + 4);
  w.U32(kVersion);
  // Counts only the body, without the 12 header bytes, matching the size - 12 test in
  // DeserializeEffect.
  w.U32(static_cast<uint32_t>(body.bytes().size()));
  out.insert(out.end(), body.bytes().begin(), body.bytes().end());
  return out;
}

// Looks at the magic alone, and returns false for null or fewer than 4 bytes. A true result does
// not mean that the data will load.
bool IsCompiledEffect(const void* data, size_t size) {
  return data && size >= 4 && std::memcmp(data, kMagic, 4) == 0;
}

// Returns true and replaces *effect only if each check passes; on failure *effect stays untouched
// and the reason goes to error, which may be null. An empty why means success, so any new failure
// path must set a message.
bool DeserializeEffect(const void* data, size_t size, Effect* effect, std::string* error) {
  std::string why;
  Effect e;
  if (!IsCompiledEffect(data, size) || size < 12) {
    why = "not a compiled effect";
  } else {
    // Covers the two words after the magic. The size test above guarantees those 8 bytes, so the
    // results of the two reads need no check.
    Reader header(static_cast<const uint8_t*>(data) + 4, 8);
    uint32_t version = 0, length = 0;
    header.U32(&version);
    header.U32(&length);
    if (version != kVersion) {
      why = "compiled effect of version " + std::to_string(version) + ", expected " +
            std::to_string(kVersion);
    } else if (length != size - 12) {
      // The length must match exactly: a 100-byte input has to state 88.
      why = "compiled effect is truncated or has trailing bytes";
    } else {
      Reader r(static_cast<const uint8_t*>(data) + 12, length);
      // Bytes left over after the last table also count as corrupt, since they mean the counts and
      // the stated length disagree.
      if (!ReadAll(r, &e) || !r.AtEnd())
        why = "compiled effect is corrupt";
      else
        Validate(e, &why);
    }
  }
  if (!why.empty()) {
    if (error) *error = why;
    return false;
  }
  *effect = std::move(e);
  return true;
}

}  // namespace fx
