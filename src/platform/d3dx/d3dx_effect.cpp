/*
 * Runs D3DX effects on an IDirect3DDevice9. Source text or an already compiled form goes through
 * one loader into fx::Effect data, which an Effect object then owns with the textures set on it
 * and the shaders it creates. Setters change the stored parameter values and mark them dirty;
 * Begin saves the device state the technique may touch, BeginPass applies a pass, CommitChanges
 * sends later parameter changes, and End puts the saved state back. Calls must follow that order,
 * since each checks the begun and active pass fields. A compiler object turns source into the
 * compiled form without a device.
 */
#include "platform/d3dx/d3dx_effect.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/files/FileSystem.h"
#include "platform/d3dx/d3dx_disk_file.h"
#include "platform/d3dx/d3dx_effect_data.h"
#include "platform/d3dx/d3dx_effect_device.h"

namespace {

constexpr DWORD kVertexSamplerBase = 257;  // D3DVERTEXTEXTURESAMPLER0

// A reference counted block of bytes. The count starts at one, so whoever creates the buffer owns
// it and needs no AddRef of its own.
class Buffer final : public ID3DXBuffer {
 public:
  // The vector zero-fills its storage, so a new buffer reads as zeros until someone writes into
  // it.
  explicit Buffer(size_t size) : bytes_(size) {}
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The new count is kept in a local because the member is gone once the object deletes itself.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  // A buffer of zero bytes answers null, so callers must look at the size before they use the
  // pointer.
  void* GetBufferPointer() override { return bytes_.empty() ? nullptr : bytes_.data(); }
  DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
  std::atomic<ULONG> refs_{1};
};

// Copies the bytes into a new buffer and hands its single reference to the caller. The size test
// keeps memcpy from being given the null pointer that an empty buffer returns.
ID3DXBuffer* MakeBuffer(const void* data, size_t size) {
  auto* b = new Buffer(size);
  if (size) memcpy(b->GetBufferPointer(), data, size);
  return b;
}

// Gives the caller the error text as a buffer, or null when there is no text. The size includes
// the terminating zero, so "abc" makes a buffer of 4 bytes that can be read as a C string. A
// caller who passed no output pointer gets nothing.
void SetErrors(ID3DXBuffer** out, const std::string& text) {
  if (!out) return;
  *out = text.empty() ? nullptr : MakeBuffer(text.c_str(), text.size() + 1);
}

// Texture stage states whose DWORD holds the bit pattern of a float. For these a parameter must be
// passed on as float bits; converting it to an integer would hand the device a wildly different
// number.
bool IsFloatStageState(uint32_t state) {
  switch (state) {
    case D3DTSS_BUMPENVMAT00:
    case D3DTSS_BUMPENVMAT01:
    case D3DTSS_BUMPENVMAT10:
    case D3DTSS_BUMPENVMAT11:
    case D3DTSS_BUMPENVLSCALE:
    case D3DTSS_BUMPENVLOFFSET:
      return true;
    default:
      return false;
  }
}

// Reinterprets the bits without converting the number: 0x3F800000 becomes 1.0. memcpy is the form
// of this that does not break the aliasing rules.
float BitsToFloat(uint32_t bits) {
  float f;
  memcpy(&f, &bits, 4);
  return f;
}

// The render state counterpart of IsFloatStageState: the DWORD of these states is read by Direct3D
// as float bits, so FloatState must know them.
bool IsFloatRenderState(uint32_t state) {
  switch (state) {
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
    case D3DRS_POINTSIZE:
    case D3DRS_POINTSIZE_MIN:
    case D3DRS_POINTSIZE_MAX:
    case D3DRS_SLOPESCALEDEPTHBIAS:
    case D3DRS_DEPTHBIAS:
      return true;
    default:
      return false;
  }
}

using fx::UnitToFloat;

// Turns a number into the 32-bit unit in which a parameter of this type is stored. Floats keep
// their bits, booleans become 0 or 1, and other types are truncated to a signed integer: 2.7 is
// stored as 2, and -2.5 as -2, which is 0xFFFFFFFE.
uint32_t FloatToUnit(const fx::Param& p, float f) {
  if (p.type == D3DXPT_FLOAT) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
  }
  if (p.type == D3DXPT_BOOL) return f != 0.0f ? 1u : 0u;
  // Written as a negated range test so that NaN, for which both comparisons are false, also ends
  // up as 0. The upper limit is exclusive because 2147483648 is one past the largest int32_t, and
  // converting an out of range float is undefined behaviour.
  if (!(f >= -2147483648.0f && f < 2147483648.0f)) return 0;
  return static_cast<uint32_t>(static_cast<int32_t>(f));
}

// The integer counterpart of FloatToUnit. An integer stored in a float parameter becomes a float
// first, so 1 is kept as 0x3F800000 and not as the bits 0x00000001.
uint32_t IntToUnit(const fx::Param& p, int32_t i) {
  if (p.type == D3DXPT_FLOAT) return FloatToUnit(p, static_cast<float>(i));
  if (p.type == D3DXPT_BOOL) return i != 0 ? 1u : 0u;
  return static_cast<uint32_t>(i);
}

int32_t UnitToInt(const fx::Param& p, uint32_t unit) {
  if (p.type == D3DXPT_FLOAT) {
    const float f = UnitToFloat(p, unit);
    if (!(f >= -2147483648.0f && f < 2147483648.0f)) return 0;
    return static_cast<int32_t>(f);
  }
  if (p.type == D3DXPT_BOOL) return unit ? 1 : 0;
  return static_cast<int32_t>(unit);
}

// Relies on the texture types being consecutive values in the D3DX enumeration, from the untyped
// texture through 1D, 2D and 3D to cube. Sampler types lie outside the range.
bool IsTextureType(uint32_t type) { return type >= D3DXPT_TEXTURE && type <= D3DXPT_TEXTURECUBE; }
bool IsMatrix(const fx::Param& p) {
  return p.cls == D3DXPC_MATRIX_ROWS || p.cls == D3DXPC_MATRIX_COLUMNS;
}

// The effect object. It owns its data and is bound to one device for its whole life. Values live
// in fx_.params as 32-bit units and texture pointers in textures_, so every setter ends in one of
// these two and the drawing calls read from them.
class Effect final : public ID3DXEffect {
 public:
  // Takes a reference on the device and takes over the data. From here on only fx_ may be read, as
  // the argument has been moved from.
  Effect(IDirect3DDevice9* device, fx::Effect data) : device_(device), fx_(std::move(data)) {
    if (device_) device_->AddRef();
    // Parameters come first in handles_, so a parameter's handle position equals its index in
    // fx_.params. Annotations are parameters too and get handles, but they stay out of topLevel_
    // and so cannot be found by plain name or index.
    for (size_t i = 0; i < fx_.params.size(); ++i) {
      handles_.push_back({0, static_cast<uint32_t>(i), 0});
      if (!fx_.params[i].annotation) topLevel_.push_back(static_cast<uint32_t>(i));
    }
    // Each technique is followed directly by its passes. With 3 parameters and a first technique
    // of 2 passes, that technique sits at 3, its passes at 4 and 5, and the next technique at 6.
    // GetPass and GetPassByName depend on this layout.
    for (size_t t = 0; t < fx_.techniques.size(); ++t) {
      techniqueHandle_.push_back(handles_.size());
      handles_.push_back({1, static_cast<uint32_t>(t), 0});
      for (size_t p = 0; p < fx_.techniques[t].passes.size(); ++p)
        handles_.push_back({2, static_cast<uint32_t>(t), static_cast<uint32_t>(p)});
    }
    // These arrays run parallel to the parameter and shader lists, so an index into fx_ is used in
    // them unchanged.
    textures_.assign(fx_.params.size(), nullptr);
    vertexShaders_.assign(fx_.shaders.size(), nullptr);
    pixelShaders_.assign(fx_.shaders.size(), nullptr);
    shaderTried_.assign(fx_.shaders.size(), false);
    // The first technique is current by default, so Begin works without a SetTechnique. An effect
    // without techniques keeps -1 and Begin refuses it.
    if (!fx_.techniques.empty()) technique_ = 0;
  }

  // An effect destroyed between Begin and End still puts the device state back. That has to come
  // first, because it uses the device and the saved references; the device's own reference is
  // dropped after the last use.
  ~Effect() override {
    RestoreSaved();
    for (auto*& t : textures_) SafeRelease(t);
    for (auto*& s : vertexShaders_) SafeRelease(s);
    for (auto*& s : pixelShaders_) SafeRelease(s);
    if (device_) device_->Release();
  }

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // ---------------------------------------------------------------- descriptions
  HRESULT GetDesc(D3DXEFFECT_DESC* desc) override {
    // Only top-level parameters are counted, which matches the indices GetParameter accepts.
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Creator = "engine effect compiler";
    desc->Parameters = static_cast<UINT>(topLevel_.size());
    desc->Techniques = static_cast<UINT>(fx_.techniques.size());
    desc->Functions = static_cast<UINT>(fx_.shaders.size());
    return D3D_OK;
  }

  HRESULT GetParameterDesc(D3DXHANDLE h, D3DXPARAMETER_DESC* desc) override {
    const fx::Param* p = Param(h);
    if (!p || !desc) return D3DERR_INVALIDCALL;
    // The strings in all the descriptions point into the effect's own data, so they must not be
    // used after the effect is released.
    desc->Name = p->name.c_str();
    desc->Semantic = p->semantic.empty() ? nullptr : p->semantic.c_str();
    desc->Class = static_cast<D3DXPARAMETER_CLASS>(p->cls);
    desc->Type = static_cast<D3DXPARAMETER_TYPE>(p->type);
    desc->Rows = p->rows;
    desc->Columns = p->columns;
    desc->Elements = p->elements;
    desc->Annotations = static_cast<UINT>(p->annotations.size());
    desc->StructMembers = 0;
    desc->Flags = 0;
    // The size counts stored units of 4 bytes, so a float4x4 reports 64. A parameter without
    // numeric values, such as one holding only a texture pointer, has no units to count here.
    desc->Bytes = static_cast<UINT>(p->value.size() * 4);
    return D3D_OK;
  }

  HRESULT GetTechniqueDesc(D3DXHANDLE h, D3DXTECHNIQUE_DESC* desc) override {
    const int t = TechniqueIndex(h);
    if (t < 0 || !desc) return D3DERR_INVALIDCALL;
    desc->Name = fx_.techniques[t].name.c_str();
    desc->Passes = static_cast<UINT>(fx_.techniques[t].passes.size());
    desc->Annotations = static_cast<UINT>(fx_.techniques[t].annotations.size());
    return D3D_OK;
  }

  HRESULT GetPassDesc(D3DXHANDLE h, D3DXPASS_DESC* desc) override {
    const fx::Pass* p = PassOf(h);
    if (!p || !desc) return D3DERR_INVALIDCALL;
    desc->Name = p->name.c_str();
    desc->Annotations = static_cast<UINT>(p->annotations.size());
    // Both pointers start as null and are filled only if a state of the pass supplies tokens. The
    // loop runs over all the states, so with two states of one kind the later wins.
    desc->pVertexShaderFunction = nullptr;
    desc->pPixelShaderFunction = nullptr;
    // Only asm blocks have token streams.
    for (uint32_t s : p->states) {
      const fx::State& st = fx_.states[s];
      // For a shader picked from an array this is the one the index parameter names at this
      // moment, so the answer can change after a SetInt or SetFloat.
      const int shader = ShaderOf(st);
      if (shader < 0 || fx_.shaders[shader].tokens.empty()) continue;
      const DWORD* tokens = reinterpret_cast<const DWORD*>(fx_.shaders[shader].tokens.data());
      if (st.kind == fx::StateKind::VertexShader) desc->pVertexShaderFunction = tokens;
      if (st.kind == fx::StateKind::PixelShader) desc->pPixelShaderFunction = tokens;
    }
    return D3D_OK;
  }

  // ---------------------------------------------------------------- handles
  D3DXHANDLE GetParameter(D3DXHANDLE parent, UINT index) override {
    // Parameters have no children here, so a parent always gives null. The index counts through
    // topLevel_ and is translated to a position in fx_.params.
    if (parent || index >= topLevel_.size()) return nullptr;
    return HandleAt(topLevel_[index]);
  }
  D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) override {
    if (parent || !name) return nullptr;
    const int i = FindTopLevel(name);
    return i < 0 ? nullptr : HandleAt(static_cast<size_t>(i));
  }
  // Semantics are compared without regard to case, unlike parameter names, which must match
  // exactly. The first match in top-level order is returned.
  D3DXHANDLE GetParameterBySemantic(D3DXHANDLE parent, const char* semantic) override {
    if (parent || !semantic) return nullptr;
    for (uint32_t i : topLevel_)
      if (strcasecmp(fx_.params[i].semantic.c_str(), semantic) == 0) return HandleAt(i);
    return nullptr;
  }
  D3DXHANDLE GetAnnotation(D3DXHANDLE object, UINT index) override {
    const std::vector<uint32_t>* list = AnnotationsOf(object);
    if (!list || index >= list->size()) return nullptr;
    return HandleAt((*list)[index]);
  }
  // Annotations are reachable only through the object that carries them, so the search covers that
  // object's list and not the whole effect.
  D3DXHANDLE GetAnnotationByName(D3DXHANDLE object, const char* name) override {
    const std::vector<uint32_t>* list = AnnotationsOf(object);
    if (!list || !name) return nullptr;
    for (uint32_t i : *list)
      if (fx_.params[i].name == name) return HandleAt(i);
    return nullptr;
  }
  D3DXHANDLE GetTechnique(UINT index) override {
    if (index >= fx_.techniques.size()) return nullptr;
    return HandleAt(techniqueHandle_[index]);
  }
  D3DXHANDLE GetTechniqueByName(const char* name) override {
    if (!name) return nullptr;
    for (size_t t = 0; t < fx_.techniques.size(); ++t)
      if (fx_.techniques[t].name == name) return HandleAt(techniqueHandle_[t]);
    return nullptr;
  }
  D3DXHANDLE GetPass(D3DXHANDLE technique, UINT index) override {
    const int t = TechniqueIndex(technique);
    if (t < 0 || index >= fx_.techniques[t].passes.size()) return nullptr;
    // Steps from the technique's handle to its pass: a technique at position 3 has pass 0 at 4 and
    // pass 1 at 5.
    return HandleAt(techniqueHandle_[t] + 1 + index);
  }
  D3DXHANDLE GetPassByName(D3DXHANDLE technique, const char* name) override {
    const int t = TechniqueIndex(technique);
    if (t < 0 || !name) return nullptr;
    for (size_t p = 0; p < fx_.techniques[t].passes.size(); ++p)
      if (fx_.techniques[t].passes[p].name == name) return HandleAt(techniqueHandle_[t] + 1 + p);
    return nullptr;
  }

  // ---------------------------------------------------------------- values
  HRESULT SetValue(D3DXHANDLE h, const void* data, UINT bytes) override {
    const int i = ParamIndex(h);
    if (i < 0 || !data) return D3DERR_INVALIDCALL;
    fx::Param& p = fx_.params[i];
    // A texture parameter's value is the pointer itself. It goes through SetTexture so that the
    // references are counted, and memcpy reads it because the caller's data need not be aligned.
    if (IsTextureType(p.type)) {
      if (bytes != sizeof(IDirect3DBaseTexture9*)) return D3DERR_INVALIDCALL;
      IDirect3DBaseTexture9* t;
      memcpy(&t, data, sizeof t);
      return SetTexture(h, t);
    }
    if (p.value.empty() || bytes > p.value.size() * 4) return D3DERR_INVALIDCALL;
    memcpy(p.value.data(), data, bytes);
    dirty_ = true;
    return D3D_OK;
  }
  HRESULT GetValue(D3DXHANDLE h, void* data, UINT bytes) override {
    const int i = ParamIndex(h);
    if (i < 0 || !data) return D3DERR_INVALIDCALL;
    const fx::Param& p = fx_.params[i];
    if (IsTextureType(p.type)) {
      if (bytes != sizeof(IDirect3DBaseTexture9*)) return D3DERR_INVALIDCALL;
      memcpy(data, &textures_[i], sizeof(IDirect3DBaseTexture9*));
      return D3D_OK;
    }
    if (p.value.empty() || bytes > p.value.size() * 4) return D3DERR_INVALIDCALL;
    memcpy(data, p.value.data(), bytes);
    return D3D_OK;
  }
  HRESULT SetBool(D3DXHANDLE h, BOOL v) override { return SetInts(h, &v, 1); }
  HRESULT GetBool(D3DXHANDLE h, BOOL* v) override {
    INT i = 0;
    // Reads through GetInt, so a failure leaves the caller's variable untouched and any stored
    // value other than zero comes back as TRUE.
    const HRESULT hr = GetInt(h, &i);
    if (SUCCEEDED(hr) && v) *v = i != 0;
    return hr;
  }
  HRESULT SetBoolArray(D3DXHANDLE h, const BOOL* v, UINT n) override {
    // Works on a copy because every non-zero value is first reduced to 1; otherwise an int or
    // float parameter would store whatever number the caller used for true. A null pointer makes
    // an empty range here.
    std::vector<INT> ints(v, v + (v ? n : 0));
    for (INT& x : ints) x = x != 0;
    return SetInts(h, ints.data(), n);
  }
  HRESULT SetInt(D3DXHANDLE h, INT v) override { return SetInts(h, &v, 1); }
  HRESULT GetInt(D3DXHANDLE h, INT* v) override {
    const fx::Param* p = Numeric(h);
    // Numeric returns only parameters that hold at least one unit, so reading the first needs no
    // check of its own.
    if (!p || !v) return D3DERR_INVALIDCALL;
    *v = UnitToInt(*p, p->value[0]);
    return D3D_OK;
  }
  HRESULT SetIntArray(D3DXHANDLE h, const INT* v, UINT n) override { return SetInts(h, v, n); }
  HRESULT SetFloat(D3DXHANDLE h, float v) override { return SetFloatArray(h, &v, 1); }
  HRESULT GetFloat(D3DXHANDLE h, float* v) override { return GetFloatArray(h, v, 1); }
  // Writes the numbers one after the other from the first unit, converting each to the parameter's
  // type. A shorter array leaves the remaining units as they were, and one longer than the
  // parameter is refused before anything is written.
  HRESULT SetFloatArray(D3DXHANDLE h, const float* v, UINT n) override {
    fx::Param* p = Numeric(h);
    if (!p || !v || n > p->value.size()) return D3DERR_INVALIDCALL;
    for (UINT k = 0; k < n; ++k) p->value[k] = FloatToUnit(*p, v[k]);
    dirty_ = true;
    return D3D_OK;
  }
  // The counterpart of SetFloatArray: units are read in storage order and converted to float, so a
  // matrix comes out row after row.
  HRESULT GetFloatArray(D3DXHANDLE h, float* v, UINT n) override {
    const fx::Param* p = Numeric(h);
    if (!p || !v || n > p->value.size()) return D3DERR_INVALIDCALL;
    for (UINT k = 0; k < n; ++k) v[k] = UnitToFloat(*p, p->value[k]);
    return D3D_OK;
  }
  HRESULT SetVector(D3DXHANDLE h, const D3DXVECTOR4* v) override { return SetVectorArray(h, v, 1); }
  HRESULT GetVector(D3DXHANDLE h, D3DXVECTOR4* v) override { return GetVectorArray(h, v, 1); }
  // Stores up to n vectors into the elements of a vector or scalar parameter. Matrices are
  // refused, since their elements span several rows. A parameter that is not an array has zero
  // elements and counts as one.
  HRESULT SetVectorArray(D3DXHANDLE h, const D3DXVECTOR4* v, UINT n) override {
    fx::Param* p = Numeric(h);
    if (!p || !v || IsMatrix(*p) || n > std::max<uint32_t>(1, p->elements)) return D3DERR_INVALIDCALL;
    // Elements are packed by the parameter's own width, not by four. In a float3 array element 1
    // starts at unit 3, and the w of each given vector is dropped.
    const uint32_t cols = p->columns;
    for (UINT e = 0; e < n; ++e) {
      const float c[4] = {v[e].x, v[e].y, v[e].z, v[e].w};
      for (uint32_t k = 0; k < cols && k < 4; ++k) p->value[e * cols + k] = FloatToUnit(*p, c[k]);
    }
    dirty_ = true;
    return D3D_OK;
  }
  HRESULT GetVectorArray(D3DXHANDLE h, D3DXVECTOR4* v, UINT n) override {
    const fx::Param* p = Numeric(h);
    if (!p || !v || IsMatrix(*p) || n > std::max<uint32_t>(1, p->elements)) return D3DERR_INVALIDCALL;
    const uint32_t cols = p->columns;
    for (UINT e = 0; e < n; ++e) {
      // Components the parameter does not have are returned as 0, so a float2 of (5, 6) reads as
      // (5, 6, 0, 0).
      float c[4] = {0, 0, 0, 0};
      for (uint32_t k = 0; k < cols && k < 4; ++k) c[k] = UnitToFloat(*p, p->value[e * cols + k]);
      v[e] = D3DXVECTOR4(c[0], c[1], c[2], c[3]);
    }
    return D3D_OK;
  }
  HRESULT SetMatrix(D3DXHANDLE h, const D3DXMATRIX* m) override { return SetMatrixArray(h, m, 1); }
  // Reads the stored rows back into a 4x4 matrix. In a parameter of 3 rows and 4 columns, row 1
  // column 2 comes from unit 1 * 4 + 2 = 6.
  HRESULT GetMatrix(D3DXHANDLE h, D3DXMATRIX* m) override {
    const fx::Param* p = Numeric(h);
    if (!p || !m || !IsMatrix(*p)) return D3DERR_INVALIDCALL;
    // Cleared first because a parameter smaller than 4x4 fills only its own rows and columns; the
    // rest must not keep what the caller had there.
    memset(m->m, 0, sizeof m->m);
    for (uint32_t r = 0; r < p->rows; ++r)
      for (uint32_t c = 0; c < p->columns; ++c)
        m->m[r][c] = UnitToFloat(*p, p->value[r * p->columns + c]);
    return D3D_OK;
  }
  // Matrices are stored row by row for both the row-major and column-major classes. The difference
  // is made only when registers are built, in ConstantRegisters and WriteRegisters, so a setter
  // that transposed by class would have it done twice.
  HRESULT SetMatrixArray(D3DXHANDLE h, const D3DXMATRIX* m, UINT n) override {
    fx::Param* p = Numeric(h);
    if (!p || !m || !IsMatrix(*p) || n > std::max<uint32_t>(1, p->elements))
      return D3DERR_INVALIDCALL;
    // Units from one array element to the next: a float4x3 array has elements 12 units apart, so
    // element 2 begins at unit 24.
    const uint32_t size = p->rows * p->columns;
    for (UINT e = 0; e < n; ++e)
      for (uint32_t r = 0; r < p->rows; ++r)
        for (uint32_t c = 0; c < p->columns; ++c)
          p->value[e * size + r * p->columns + c] = FloatToUnit(*p, m[e].m[r][c]);
    dirty_ = true;
    return D3D_OK;
  }
  HRESULT SetMatrixTranspose(D3DXHANDLE h, const D3DXMATRIX* m) override {
    if (!m) return D3DERR_INVALIDCALL;
    // The transpose goes into a local, so the caller's matrix is untouched and SetMatrix does the
    // checks and the storing.
    D3DXMATRIX t;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) t.m[r][c] = m->m[c][r];
    return SetMatrix(h, &t);
  }
  // Keeps a copy of the text. Strings never reach the device, so the dirty mark is left alone.
  HRESULT SetString(D3DXHANDLE h, const char* s) override {
    const int i = ParamIndex(h);
    if (i < 0 || !s || fx_.params[i].type != D3DXPT_STRING) return D3DERR_INVALIDCALL;
    fx_.params[i].text = s;
    return D3D_OK;
  }
  // The returned pointer belongs to the effect and is good until the string is set again or the
  // effect is released.
  HRESULT GetString(D3DXHANDLE h, const char** s) override {
    const int i = ParamIndex(h);
    if (i < 0 || !s || fx_.params[i].type != D3DXPT_STRING) return D3DERR_INVALIDCALL;
    *s = fx_.params[i].text.c_str();
    return D3D_OK;
  }
  HRESULT SetTexture(D3DXHANDLE h, IDirect3DBaseTexture9* texture) override {
    const int i = ParamIndex(h);
    if (i < 0 || !IsTextureType(fx_.params[i].type)) return D3DERR_INVALIDCALL;
    // The new reference is taken before the old one is dropped. With the other order, setting the
    // texture that is already there could destroy it when the effect held the last reference.
    if (texture) texture->AddRef();
    SafeRelease(textures_[i]);
    textures_[i] = texture;
    dirty_ = true;
    return D3D_OK;
  }
  HRESULT GetTexture(D3DXHANDLE h, IDirect3DBaseTexture9** texture) override {
    const int i = ParamIndex(h);
    if (i < 0 || !texture || !IsTextureType(fx_.params[i].type)) return D3DERR_INVALIDCALL;
    *texture = textures_[i];
    // The caller receives a reference of its own and has to release it.
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
  }

  // ---------------------------------------------------------------- techniques
  HRESULT SetTechnique(D3DXHANDLE h) override {
    const int t = TechniqueIndex(h);
    // Refused between Begin and End, because the pass calls index into the current technique, and
    // the saved state was gathered for it.
    if (t < 0 || begun_) return D3DERR_INVALIDCALL;
    technique_ = t;
    return D3D_OK;
  }
  D3DXHANDLE GetCurrentTechnique() override {
    return technique_ < 0 ? nullptr : HandleAt(techniqueHandle_[technique_]);
  }
  // Checks every shader the technique could set against the device's shader versions. For a state
  // that picks from an array this includes the shaders not chosen now, since the index may change
  // while drawing.
  HRESULT ValidateTechnique(D3DXHANDLE h) override {
    const int t = TechniqueIndex(h);
    if (t < 0 || !device_) return D3DERR_INVALIDCALL;
    D3DCAPS9 caps{};
    if (FAILED(device_->GetDeviceCaps(&caps))) return D3DERR_INVALIDCALL;
    for (const fx::Pass& pass : fx_.techniques[t].passes)
      for (uint32_t s : pass.states)
        for (int shader : ShadersOf(fx_.states[s])) {
          const fx::Shader& sh = fx_.shaders[shader];
          const DWORD have = sh.stage == 0 ? caps.VertexShaderVersion : caps.PixelShaderVersion;
          // The low 16 bits hold major and minor version, while the high half marks the stage.
          // 0xFFFF0300 gives 0x0300, so a device reporting 0x0200 fails such a pixel shader. A
          // shader with neither GLSL nor tokens cannot be created and fails as well.
          if ((have & 0xFFFF) < (sh.version & 0xFFFF) || (sh.glsl.empty() && sh.tokens.empty()))
            return E_FAIL;
        }
    return D3D_OK;
  }
  // Searches the techniques after the given one, or from the first when the handle is null.
  // Finding none is still D3D_OK, with a null result, so callers must test the handle and not the
  // return code.
  HRESULT FindNextValidTechnique(D3DXHANDLE h, D3DXHANDLE* next) override {
    if (!next) return D3DERR_INVALIDCALL;
    *next = nullptr;
    size_t start = 0;
    if (h) {
      const int t = TechniqueIndex(h);
      if (t < 0) return D3DERR_INVALIDCALL;
      start = static_cast<size_t>(t) + 1;
    }
    for (size_t t = start; t < fx_.techniques.size(); ++t)
      if (SUCCEEDED(ValidateTechnique(HandleAt(techniqueHandle_[t])))) {
        *next = HandleAt(techniqueHandle_[t]);
        break;
      }
    return D3D_OK;
  }
  // Looks at everything that could read the parameter in any pass: states bound to it,
  // expressions, shader constants, samplers, and the textures named by those samplers. Shaders
  // from an array count even if they are not picked now.
  BOOL IsParameterUsed(D3DXHANDLE h, D3DXHANDLE technique) override {
    const int i = ParamIndex(h), t = TechniqueIndex(technique);
    if (i < 0 || t < 0) return FALSE;
    for (const fx::Pass& pass : fx_.techniques[t].passes)
      for (uint32_t s : pass.states) {
        const fx::State& st = fx_.states[s];
        // A state's own parameter also covers the index that picks a shader from an array.
        if (st.param == i || ExprReads(st, i)) return TRUE;
        for (int shader : ShadersOf(st)) {
          for (const auto& c : fx_.shaders[shader].constants)
            if (static_cast<int>(c.param) == i) return TRUE;
          for (const auto& b : fx_.shaders[shader].samplers)
            if (static_cast<int>(b.param) == i || SamplerTexture(b.param) == i) return TRUE;
        }
      }
    return FALSE;
  }

  // ---------------------------------------------------------------- drawing
  HRESULT Begin(UINT* passes, DWORD flags) override {
    if (technique_ < 0 || begun_ || !device_) return D3DERR_INVALIDCALL;
    if (passes) *passes = static_cast<UINT>(fx_.techniques[technique_].passes.size());
    begun_ = true;
    if (!(flags & D3DXFX_DONOTSAVESTATE)) SaveState(flags);
    return D3D_OK;
  }
  // Only one pass may be open at a time, so EndPass is needed before the next.
  HRESULT BeginPass(UINT pass) override {
    if (!begun_ || activePass_ >= 0 || pass >= fx_.techniques[technique_].passes.size())
      return D3DERR_INVALIDCALL;
    // Set before the upload below, which finds the shaders through this field.
    activePass_ = static_cast<int>(pass);
    const fx::Pass& p = fx_.techniques[technique_].passes[pass];
    // The states go first and the shaders' samplers and constants after them, so where both touch
    // the same stage or register, the values bound to the shader are the ones left on the device.
    for (uint32_t s : p.states) ApplyState(fx_.states[s]);
    UploadPassShaders(true);
    return D3D_OK;
  }
  // Sends parameter changes made inside an open pass. Without any change since the last upload it
  // does nothing, so calling it before each draw costs little.
  HRESULT CommitChanges() override {
    if (!begun_ || activePass_ < 0) return D3DERR_INVALIDCALL;
    if (dirty_) {
      // States that follow parameters: shaders picked by an index, expressions.
      // A newly picked shader gets its samplers' states as at BeginPass.
      bool picked = false;
      for (uint32_t s : fx_.techniques[technique_].passes[activePass_].states) {
        const fx::State& st = fx_.states[s];
        if (fx::IndexedShaderState(st)) {
          const int stage = st.kind == fx::StateKind::VertexShader ? 0 : 1;
          // An index that still names the same shader needs no new SetVertexShader or
          // SetPixelShader; its constants are refreshed by the upload below anyway.
          if (ShaderOf(st) == appliedShader_[stage]) continue;
          picked = true;
          ApplyState(st);
        } else if (fx::ScalarState(st) && !st.data.empty()) {
          ApplyState(st);
        }
      }
      // With no new shader only constants and textures are sent. A new one may use other samplers,
      // whose filter and address states are not on the device yet.
      UploadPassShaders(picked);
    }
    return D3D_OK;
  }
  // Only closes the pass. The device keeps the pass's state until the next pass changes it or End
  // restores it.
  HRESULT EndPass() override {
    if (activePass_ < 0) return D3DERR_INVALIDCALL;
    activePass_ = -1;
    return D3D_OK;
  }
  // Closes a pass that is still open as well, then restores what Begin saved. The technique can be
  // changed again after this.
  HRESULT End() override {
    if (!begun_) return D3DERR_INVALIDCALL;
    activePass_ = -1;
    begun_ = false;
    RestoreSaved();
    return D3D_OK;
  }

  // The caller gets its own reference to the device.
  HRESULT GetDevice(IDirect3DDevice9** device) override {
    if (!device || !device_) return D3DERR_INVALIDCALL;
    *device = device_;
    device_->AddRef();
    return D3D_OK;
  }
  HRESULT OnLostDevice() override { return D3D_OK; }
  HRESULT OnResetDevice() override { return D3D_OK; }

 private:
  // What a D3DXHANDLE points at. Its address is the handle, and the contents say which object of
  // fx_ is meant; pass is meaningful only for kind 2.
  struct Handle {
    uint32_t kind;  // 0 parameter or annotation, 1 technique, 2 pass
    uint32_t index;
    uint32_t pass;
  };

  // The handle is the address of an entry in handles_. The vector is filled in the constructor and
  // not changed afterwards; adding to it later could move the entries and break every handle
  // already given out.
  D3DXHANDLE HandleAt(size_t k) const {
    return reinterpret_cast<D3DXHANDLE>(&handles_[k]);
  }
  // One of our handles, or null (the pointer is then taken for a name).
  const Handle* Lookup(D3DXHANDLE h) const {
    if (!h || handles_.empty()) return nullptr;
    // Compared as integers because the pointer may be a name from anywhere, and ordering pointers
    // into unrelated objects has no defined meaning.
    const auto at = reinterpret_cast<std::uintptr_t>(h);
    const auto first = reinterpret_cast<std::uintptr_t>(handles_.data());
    const auto last = reinterpret_cast<std::uintptr_t>(handles_.data() + handles_.size());
    // Only an address inside the array and exactly at the start of an entry counts. With 12-byte
    // entries, an offset of 24 is entry 2, while an offset of 25 is taken as a name.
    if (at < first || at >= last || (at - first) % sizeof(Handle) != 0) return nullptr;
    return &handles_[(at - first) / sizeof(Handle)];
  }
  int FindTopLevel(const char* name) const {
    for (uint32_t i : topLevel_)
      if (fx_.params[i].name == name) return static_cast<int>(i);
    return -1;
  }
  // Accepts a handle or a parameter name. A handle of a technique or pass gives -1 at once and is
  // not tried as a name, since its bytes are no string. Annotations are found by handle only.
  int ParamIndex(D3DXHANDLE h) const {
    if (!h) return -1;
    if (const Handle* k = Lookup(h)) return k->kind == 0 ? static_cast<int>(k->index) : -1;
    return FindTopLevel(h);
  }
  fx::Param* Param(D3DXHANDLE h) {
    const int i = ParamIndex(h);
    return i < 0 ? nullptr : &fx_.params[i];
  }
  // Returns the parameter only if it holds numeric units. Textures and strings without any give
  // null, which lets the numeric getters and setters read unit 0 safely.
  fx::Param* Numeric(D3DXHANDLE h) {
    fx::Param* p = Param(h);
    return p && !p->value.empty() ? p : nullptr;
  }
  // Works as ParamIndex does, but for techniques: a handle must be of kind 1, and any other
  // pointer is compared with the technique names.
  int TechniqueIndex(D3DXHANDLE h) const {
    if (!h) return -1;
    if (const Handle* k = Lookup(h)) return k->kind == 1 ? static_cast<int>(k->index) : -1;
    for (size_t t = 0; t < fx_.techniques.size(); ++t)
      if (fx_.techniques[t].name == h) return static_cast<int>(t);
    return -1;
  }
  // Passes are accepted by handle only. A bare name would not say which technique to look in.
  const fx::Pass* PassOf(D3DXHANDLE h) const {
    const Handle* k = Lookup(h);
    if (!k || k->kind != 2) return nullptr;
    return &fx_.techniques[k->index].passes[k->pass];
  }
  // Resolves any object that can carry annotations. A pointer that is not a handle is tried as a
  // top-level parameter name, not as a technique or pass name.
  const std::vector<uint32_t>* AnnotationsOf(D3DXHANDLE h) const {
    const Handle* k = Lookup(h);
    if (!k) {
      const int i = h ? FindTopLevel(h) : -1;
      return i < 0 ? nullptr : &fx_.params[i].annotations;
    }
    if (k->kind == 0) return &fx_.params[k->index].annotations;
    if (k->kind == 1) return &fx_.techniques[k->index].annotations;
    return &fx_.techniques[k->index].passes[k->pass].annotations;
  }

  // The common end of the boolean and integer setters. The whole count is checked first, so a call
  // that is refused changes nothing.
  HRESULT SetInts(D3DXHANDLE h, const INT* v, UINT n) {
    fx::Param* p = Numeric(h);
    if (!p || !v || n > p->value.size()) return D3DERR_INVALIDCALL;
    for (UINT k = 0; k < n; ++k) p->value[k] = IntToUnit(*p, v[k]);
    dirty_ = true;
    return D3D_OK;
  }

  // The texture parameter a sampler's sampler_state names (-1: none).
  int SamplerTexture(uint32_t sampler) const {
    for (uint32_t s : fx_.params[sampler].states)
      if (fx_.states[s].kind == fx::StateKind::Texture) return fx_.states[s].param;
    return -1;
  }

  // The shader a shader state sets now (-1: none); for a state picking from
  // a shader array, the element its index parameter names.
  int ShaderOf(const fx::State& s) const {
    // A state with a fixed shader keeps its index in the state itself. Otherwise the first unit of
    // the index parameter is converted to float, whatever its type, before the element is looked
    // up.
    if (!fx::IndexedShaderState(s)) return s.shader;
    const fx::Param& p = fx_.params[s.param];
    return fx::IndexedShader(s, UnitToFloat(p, p.value[0]));
  }
  // Every shader a state may set.
  std::vector<int> ShadersOf(const fx::State& s) const {
    std::vector<int> out;
    if (fx::IndexedShaderState(s)) {
      // The array's entries are shader indices stored unsigned. A negative one after the cast
      // marks an element without a shader and is left out.
      for (uint32_t d : s.data)
        if (static_cast<int32_t>(d) >= 0) out.push_back(static_cast<int32_t>(d));
    } else if (s.shader >= 0) {
      out.push_back(s.shader);
    }
    return out;
  }
  // Whether a state's expression reads parameter `param`.
  bool ExprReads(const fx::State& s, int param) const {
    if (!fx::ScalarState(s) || s.data.empty()) return false;
    // Walks the expression word by word. Numbers and parameter reads take three words, the
    // operation and two more, and other operations take one. With a parameter read, a number and
    // an addition, the operations are at words 0, 3 and 6. A wrong step would read an operand as
    // an operation.
    for (size_t i = 0; i < s.data.size();) {
      const auto op = static_cast<fx::ExprOp>(s.data[i]);
      if (op == fx::ExprOp::Param && static_cast<int>(s.data[i + 1]) == param) return true;
      i += op == fx::ExprOp::Number || op == fx::ExprOp::Param ? 3 : 1;
    }
    return false;
  }

  // Says whether a state's DWORD carries float bits. Every light member except the type is a float
  // or made of floats, and so are all material members; among sampler states only the mip level
  // bias is.
  bool FloatState(const fx::State& s) const {
    return (s.kind == fx::StateKind::Render && IsFloatRenderState(s.state)) ||
           (s.kind == fx::StateKind::TextureStage && IsFloatStageState(s.state)) ||
           s.kind == fx::StateKind::Material ||
           (s.kind == fx::StateKind::Light &&
            s.state != static_cast<uint32_t>(fx::LightMember::Type)) ||
           (s.kind == fx::StateKind::Sampler && s.state == D3DSAMP_MIPMAPLODBIAS);
  }

  // The DWORD to send for a state. An expression is evaluated first, then a state without a
  // parameter gives the number written in the pass, and otherwise the first unit of the parameter
  // counts. The value is computed anew on each call, so it follows the parameters.
  DWORD StateValue(const fx::State& s) const {
    if (!s.data.empty() && fx::ScalarState(s))
      return fx::StateBits(fx::RunStateExpr(s.data, fx_), FloatState(s));
    if (s.param < 0) return s.value;
    const fx::Param& p = fx_.params[s.param];
    if (p.value.empty()) return s.value;
    // The parameter's type need not match the state's. An int parameter of 10 used for
    // D3DRS_FOGSTART becomes 10.0 and is sent as 0x41200000.
    if (FloatState(s)) {
      const float f = UnitToFloat(p, p.value[0]);
      DWORD bits;
      memcpy(&bits, &f, 4);
      return bits;
    }
    return static_cast<DWORD>(UnitToInt(p, p.value[0]));
  }

  // A float state's value (written as a number or taken from a parameter).
  float StateFloat(const fx::State& s) const { return BitsToFloat(StateValue(s)); }

  // The numbers of a vector or matrix state, at least `count` of them:
  // those written in the pass, or its parameter's values (a matrix as its
  // rows, as SetMatrix stores it).
  std::vector<float> StateFloats(const fx::State& s, size_t count) const {
    std::vector<float> out;
    if (s.param >= 0) {
      const fx::Param& p = fx_.params[s.param];
      for (uint32_t u : p.value) out.push_back(UnitToFloat(p, u));
      // A colour parameter of three values is opaque.
      if (count == 4 && out.size() == 3) out.push_back(1.0f);
    } else {
      for (uint32_t u : s.data) out.push_back(BitsToFloat(u));
    }
    // Only ever lengthens the list, with zeros. A longer list is returned whole, so callers take
    // the first count values and may rely on that many being there.
    if (out.size() < count) out.resize(count, 0.0f);
    return out;
  }

  // A shader constant state's registers: numbers as written, or the
  // parameter laid out as shaders read it (a column-major matrix a column
  // per register, everything else a row or element per register).
  std::vector<float> ConstantRegisters(const fx::State& s) const {
    std::vector<float> regs;
    if (s.param < 0) {
      // A count of 0 asks for the numbers exactly as written, without padding.
      regs = StateFloats(s, 0);
    } else {
      const fx::Param& p = fx_.params[s.param];
      // For a column-major matrix the roles swap: one register per column with as many components
      // as there are rows. Other parameters use a register per row.
      const bool columns = p.cls == D3DXPC_MATRIX_COLUMNS;
      const uint32_t perElement = columns ? p.columns : p.rows;
      const uint32_t comps = columns ? p.rows : p.columns;
      const uint32_t size = p.rows * p.columns;
      for (uint32_t e = 0; e < std::max<uint32_t>(1, p.elements); ++e)
        for (uint32_t r = 0; r < perElement; ++r)
          for (uint32_t k = 0; k < 4; ++k) {
            // Finds the unit in the row-by-row storage. For a column-major matrix of 3 rows and 4
            // columns, register 1 component 2 is row 2, column 1, so unit 2 * 4 + 1 = 9. Component
            // 3 has no row and is filled with 0.
            const uint32_t unit = e * size + (columns ? k * p.columns + r : r * p.columns + k);
            regs.push_back(k < comps && unit < p.value.size() ? UnitToFloat(p, p.value[unit]) : 0.0f);
          }
    }
    // A register count given by the state wins and cuts or zero-fills the list; 0 means as many as
    // the values make. Five loose numbers make one register here, because only full groups of four
    // are counted.
    const size_t count = s.value ? s.value : regs.size() / 4;
    regs.resize(count * 4, 0.0f);
    return regs;
  }

  // Returns where the member starts and how many floats it has. Colours are four floats in a row
  // from r, so the caller can write through the one pointer; power is the single float left for
  // the default case.
  static float* MaterialMember(D3DMATERIAL9& m, uint32_t member, size_t* count) {
    *count = 4;
    switch (static_cast<fx::MaterialMember>(member)) {
      case fx::MaterialMember::Diffuse: return &m.Diffuse.r;
      case fx::MaterialMember::Ambient: return &m.Ambient.r;
      case fx::MaterialMember::Specular: return &m.Specular.r;
      case fx::MaterialMember::Emissive: return &m.Emissive.r;
      default: *count = 1; return &m.Power;
    }
  }

  // The light as the device has it; a light never set is the device's
  // default light (white, directional along +z).
  D3DLIGHT9 DeviceLight(DWORD index) const {
    D3DLIGHT9 l{};
    if (FAILED(device_->GetLight(index, &l))) {
      l = D3DLIGHT9{};
      l.Type = D3DLIGHT_DIRECTIONAL;
      l.Diffuse = {1, 1, 1, 0};
      l.Direction = {0, 0, 1};
    }
    return l;
  }

  // SetLight replaces a whole light, while a state names one member. The light is therefore read,
  // changed in that member and written back, which lets several states of a pass build up one
  // light.
  void ApplyLight(const fx::State& s) {
    D3DLIGHT9 l = DeviceLight(s.index);
    using LM = fx::LightMember;
    const auto member = static_cast<LM>(s.state);
    // StateFloats returns at least n values, so the copy cannot run past the end of a short list.
    auto vector = [&](float* dst, size_t n) {
      const std::vector<float> v = StateFloats(s, n);
      for (size_t i = 0; i < n; ++i) dst[i] = v[i];
    };
    switch (member) {
      case LM::Type: l.Type = static_cast<D3DLIGHTTYPE>(StateValue(s)); break;
      case LM::Diffuse: vector(&l.Diffuse.r, 4); break;
      case LM::Specular: vector(&l.Specular.r, 4); break;
      case LM::Ambient: vector(&l.Ambient.r, 4); break;
      case LM::Position: vector(&l.Position.x, 3); break;
      case LM::Direction: vector(&l.Direction.x, 3); break;
      case LM::Range: l.Range = StateFloat(s); break;
      case LM::Falloff: l.Falloff = StateFloat(s); break;
      case LM::Attenuation0: l.Attenuation0 = StateFloat(s); break;
      case LM::Attenuation1: l.Attenuation1 = StateFloat(s); break;
      case LM::Attenuation2: l.Attenuation2 = StateFloat(s); break;
      case LM::Theta: l.Theta = StateFloat(s); break;
      case LM::Phi: l.Phi = StateFloat(s); break;
      // An unknown member leaves before SetLight, so the device's light stays as it was.
      default: return;
    }
    device_->SetLight(s.index, &l);
  }

  // Handles the kinds ApplyState does not treat itself. Material and light states change one
  // member of a larger structure, so they read the device's current one first.
  void ApplyFixedState(const fx::State& s) {
    switch (s.kind) {
      case fx::StateKind::TextureStage:
        device_->SetTextureStageState(s.index, static_cast<D3DTEXTURESTAGESTATETYPE>(s.state),
                                      StateValue(s));
        break;
      case fx::StateKind::Material: {
        D3DMATERIAL9 m{};
        // Read first so that the members other states have set survive the SetMaterial below.
        device_->GetMaterial(&m);
        size_t n = 0;
        float* dst = MaterialMember(m, s.state, &n);
        if (n == 1) {
          *dst = StateFloat(s);
        } else {
          const std::vector<float> v = StateFloats(s, n);
          for (size_t i = 0; i < n; ++i) dst[i] = v[i];
        }
        device_->SetMaterial(&m);
        break;
      }
      case fx::StateKind::Light:
        ApplyLight(s);
        break;
      case fx::StateKind::LightEnable:
        device_->LightEnable(s.index, StateValue(s) != 0);
        break;
      case fx::StateKind::Transform: {
        // Sixteen values are asked for, so the copy of 64 bytes always has its full source, even
        // when the parameter is a smaller matrix.
        const std::vector<float> v = StateFloats(s, 16);
        D3DMATRIX m;
        memcpy(&m.m[0][0], v.data(), sizeof m.m);
        device_->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(s.state), &m);
        break;
      }
      case fx::StateKind::ShaderConstant: {
        const std::vector<float> regs = ConstantRegisters(s);
        // Keeps the range within 256 registers: 8 registers from index 250 are cut to 6.
        // SaveConstants uses the same limit, so what is overwritten is also what was saved.
        const UINT count = static_cast<UINT>(std::min<size_t>(regs.size() / 4, 256 - s.index));
        if (count == 0) break;
        if (s.state == 0)
          device_->SetVertexShaderConstantF(s.index, regs.data(), count);
        else
          device_->SetPixelShaderConstantF(s.index, regs.data(), count);
        break;
      }
      default:
        break;
    }
  }

  // Applies a sampler parameter's states to one device stage. The stage comes from the caller,
  // because the same sampler may be bound to different stages by different shaders.
  void ApplySampler(uint32_t sampler, DWORD stage) {
    for (uint32_t s : fx_.params[sampler].states) {
      const fx::State& st = fx_.states[s];
      if (st.kind == fx::StateKind::Texture)
        device_->SetTexture(stage, st.param >= 0 ? textures_[st.param] : nullptr);
      else if (st.kind == fx::StateKind::Sampler)
        device_->SetSamplerState(stage, static_cast<D3DSAMPLERSTATETYPE>(st.state), StateValue(st));
    }
  }

  // Sends one state to the device. Values are resolved here and not earlier, so the same call
  // serves BeginPass and the refresh in CommitChanges.
  void ApplyState(const fx::State& s) {
    switch (s.kind) {
      case fx::StateKind::Render:
        device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s.state), StateValue(s));
        break;
      case fx::StateKind::Sampler:
        device_->SetSamplerState(s.index, static_cast<D3DSAMPLERSTATETYPE>(s.state), StateValue(s));
        break;
      case fx::StateKind::Texture:
        device_->SetTexture(s.index, s.param >= 0 ? textures_[s.param] : nullptr);
        break;
      case fx::StateKind::SamplerParam:
        if (s.param >= 0) ApplySampler(static_cast<uint32_t>(s.param), s.index);
        break;
      case fx::StateKind::VertexShader: {
        // The choice is recorded so that CommitChanges can tell whether the index has moved to
        // another shader since. An index of -1 sets no shader, which selects the fixed function
        // pipeline.
        const int shader = appliedShader_[0] = ShaderOf(s);
        device_->SetVertexShader(shader >= 0 ? VertexShaderObject(shader) : nullptr);
        break;
      }
      case fx::StateKind::PixelShader: {
        const int shader = appliedShader_[1] = ShaderOf(s);
        device_->SetPixelShader(shader >= 0 ? PixelShaderObject(shader) : nullptr);
        break;
      }
      default:
        ApplyFixedState(s);
        break;
    }
  }

  // Creates the device shader on first use and keeps it until the effect is destroyed. The attempt
  // is marked before the call, so a shader that fails is not created again on each pass; its entry
  // stays null and no shader is set.
  IDirect3DVertexShader9* VertexShaderObject(int i) {
    if (!shaderTried_[i]) {
      shaderTried_[i] = true;
      fx::CreateEffectVertexShader(device_, fx_.shaders[i], &vertexShaders_[i]);
    }
    return vertexShaders_[i];
  }
  IDirect3DPixelShader9* PixelShaderObject(int i) {
    if (!shaderTried_[i]) {
      shaderTried_[i] = true;
      fx::CreateEffectPixelShader(device_, fx_.shaders[i], &pixelShaders_[i]);
    }
    return pixelShaders_[i];
  }

  // Constants and sampler textures of the active pass's shaders.
  void UploadPassShaders(bool samplerStates) {
    // Cleared at the start: after this call the device matches the parameters, and the next setter
    // marks them again.
    dirty_ = false;
    if (activePass_ < 0) return;
    const fx::Pass& p = fx_.techniques[technique_].passes[activePass_];
    for (uint32_t s : p.states) {
      const fx::State& st = fx_.states[s];
      if (st.kind != fx::StateKind::VertexShader && st.kind != fx::StateKind::PixelShader) continue;
      const int shader = ShaderOf(st);
      if (shader < 0) continue;
      const fx::Shader& sh = fx_.shaders[shader];
      if (sh.registers > 0) {
        // The image starts at register 0 and is zeroed for each shader, so values of the previous
        // one cannot leak in and registers that no binding fills are sent as 0.
        registers_.assign(static_cast<size_t>(sh.registers) * 4, 0.0f);
        for (const fx::ConstantBinding& c : sh.constants) WriteRegisters(c);
        if (sh.stage == 0)
          device_->SetVertexShaderConstantF(0, registers_.data(), sh.registers);
        else
          device_->SetPixelShaderConstantF(0, registers_.data(), sh.registers);
      }
      for (const fx::SamplerBinding& b : sh.samplers) {
        // Vertex samplers follow their own numbering on the device: sampler 0 is stage 257 and
        // sampler 1 is stage 258, while pixel samplers use their number directly.
        const DWORD stage = sh.stage == 0 ? kVertexSamplerBase + b.stage : b.stage;
        if (samplerStates) {
          ApplySampler(b.param, stage);
        } else {
          // A sampler the effect gives no texture keeps the device's, as in
          // BeginPass.
          const int tex = SamplerTexture(b.param);
          if (tex >= 0) device_->SetTexture(stage, textures_[tex]);
        }
      }
    }
  }

  // A parameter's values into the register image (bounds checked when the
  // compiled form was read).
  void WriteRegisters(const fx::ConstantBinding& c) {
    const fx::Param& p = fx_.params[c.param];
    uint32_t regs, comps;
    fx::BindingShape(p, c, &regs, &comps);
    const uint32_t elements = p.elements ? p.elements : 1;
    const uint32_t size = p.rows * p.columns;
    // A binding without a matrix stride places each row or column in a register of its own, 16
    // bytes apart.
    const uint32_t matrixStride = c.matrixStride ? c.matrixStride : 16;
    const bool matrix = IsMatrix(p);
    for (uint32_t e = 0; e < elements; ++e)
      for (uint32_t r = 0; r < regs; ++r)
        for (uint32_t k = 0; k < comps; ++k) {
          uint32_t unit = e * size + k;
          // Storage is row by row, so when registers hold columns the component selects the row
          // and the register the column.
          if (matrix) unit = e * size + (c.columnRegisters ? k * p.columns + r : r * p.columns + k);
          // Offsets and strides are in bytes and the image is in floats, hence the division. With
          // offset 32, array stride 64, element 1, row 2 and component 3 it is (32 + 64 + 32 + 12)
          // / 4 = 35, the w of register 8.
          const size_t at = (c.offset + e * c.arrayStride + r * matrixStride + k * 4) / 4;
          if (unit < p.value.size() && at < registers_.size())
            registers_[at] = UnitToFloat(p, p.value[unit]);
        }
  }

  // ---------------------------------------------------------------- state saving
  void SaveState(DWORD flags) {
    const fx::Technique& t = fx_.techniques[technique_];
    auto saveSamplerStage = [&](uint32_t sampler, DWORD stage) {
      for (uint32_t s : fx_.params[sampler].states) {
        const fx::State& st = fx_.states[s];
        if (st.kind == fx::StateKind::Sampler) SaveSampler(stage, st.state);
      }
      // The texture is saved along with the states, since applying a sampler can change both.
      SaveTexture(stage);
    };
    for (const fx::Pass& pass : t.passes)
      for (uint32_t s : pass.states) {
        const fx::State& st = fx_.states[s];
        switch (st.kind) {
          case fx::StateKind::Render:
            SaveRender(st.state);
            break;
          case fx::StateKind::Sampler:
            if (!(flags & D3DXFX_DONOTSAVESAMPLERSTATE)) SaveSampler(st.index, st.state);
            break;
          case fx::StateKind::Texture:
            SaveTexture(st.index);
            break;
          case fx::StateKind::SamplerParam:
            if (st.param >= 0 && !(flags & D3DXFX_DONOTSAVESAMPLERSTATE))
              saveSamplerStage(static_cast<uint32_t>(st.param), st.index);
            break;
          case fx::StateKind::TextureStage:
            SaveStageState(st.index, st.state);
            break;
          case fx::StateKind::Material:
            // The material is saved whole and once, however many states change its members. If the
            // read fails the flag stays false and the restore skips it.
            if (!materialSaved_) materialSaved_ = SUCCEEDED(device_->GetMaterial(&savedMaterial_));
            break;
          case fx::StateKind::Light:
          case fx::StateKind::LightEnable:
            // A light's data and its enable flag are saved together, so either kind of state is
            // enough to cover both.
            SaveLight(st.index);
            break;
          case fx::StateKind::Transform:
            SaveTransform(st.state);
            break;
          case fx::StateKind::ShaderConstant:
            SaveConstants(st);
            break;
          case fx::StateKind::VertexShader:
          case fx::StateKind::PixelShader:
            if (!(flags & D3DXFX_DONOTSAVESHADERSTATE)) SaveShaders();
            if (!(flags & D3DXFX_DONOTSAVESAMPLERSTATE))
              for (int shader : ShadersOf(st)) {
                const fx::Shader& sh = fx_.shaders[shader];
                for (const auto& b : sh.samplers)
                  saveSamplerStage(b.param, sh.stage == 0 ? kVertexSamplerBase + b.stage : b.stage);
              }
            break;
        }
      }
    // Set even if nothing was recorded; it tells RestoreSaved that a save is waiting.
    saving_ = true;
  }
  // Several passes often set the same state, so one already recorded is skipped. A state the
  // device cannot report is not recorded and is left alone by the restore.
  void SaveRender(uint32_t state) {
    for (const auto& r : savedRender_)
      if (r.first == state) return;
    DWORD v = 0;
    if (SUCCEEDED(device_->GetRenderState(static_cast<D3DRENDERSTATETYPE>(state), &v)))
      savedRender_.push_back({state, v});
  }
  void SaveSampler(DWORD stage, uint32_t state) {
    for (const auto& s : savedSampler_)
      if (s.stage == stage && s.state == state) return;
    DWORD v = 0;
    if (SUCCEEDED(device_->GetSamplerState(stage, static_cast<D3DSAMPLERSTATETYPE>(state), &v)))
      savedSampler_.push_back({stage, state, v});
  }
  // A stage is recorded even when it has no texture, so that the restore clears it again. A
  // texture returned by GetTexture carries a reference, which is held until RestoreSaved releases
  // it; a duplicate entry would hold a second.
  void SaveTexture(DWORD stage) {
    for (const auto& t : savedTextures_)
      if (t.first == stage) return;
    IDirect3DBaseTexture9* tex = nullptr;
    device_->GetTexture(stage, &tex);
    savedTextures_.push_back({stage, tex});
  }
  void SaveStageState(DWORD stage, uint32_t state) {
    for (const auto& s : savedStage_)
      if (s.stage == stage && s.state == state) return;
    DWORD v = 0;
    if (SUCCEEDED(device_->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(state), &v)))
      savedStage_.push_back({stage, state, v});
  }
  void SaveLight(DWORD index) {
    for (const auto& l : savedLights_)
      if (l.index == index) return;
    SavedLight l;
    l.index = index;
    // For a light the device does not know, this yields the default light, and the flag below
    // becomes FALSE, so the restore leaves it defined but switched off.
    l.light = DeviceLight(index);
    if (FAILED(device_->GetLightEnable(index, &l.enabled))) l.enabled = FALSE;
    savedLights_.push_back(l);
  }
  void SaveTransform(uint32_t state) {
    for (const auto& t : savedTransforms_)
      if (t.first == state) return;
    D3DMATRIX m;
    if (SUCCEEDED(device_->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(state), &m)))
      savedTransforms_.push_back({state, m});
  }
  // Reads back the registers a constant state will overwrite. Its register list is built only for
  // its length, with the same cut at 256 as when it is applied. There is no search for duplicates,
  // because ranges can overlap without being equal.
  void SaveConstants(const fx::State& s) {
    const UINT count =
        static_cast<UINT>(std::min<size_t>(ConstantRegisters(s).size() / 4, 256 - s.index));
    SavedConstants c;
    c.pixel = s.state != 0;
    c.start = s.index;
    c.values.resize(static_cast<size_t>(count) * 4);
    // An empty range counts as a failure, so no device call is made and nothing is recorded.
    const HRESULT hr = count == 0 ? E_FAIL
                       : c.pixel  ? device_->GetPixelShaderConstantF(c.start, c.values.data(), count)
                                  : device_->GetVertexShaderConstantF(c.start, c.values.data(), count);
    if (SUCCEEDED(hr)) savedConstants_.push_back(std::move(c));
  }
  // Saves both stages at once, whichever kind of shader state asked first. The references from the
  // two calls are held until the restore.
  void SaveShaders() {
    if (shadersSaved_) return;
    shadersSaved_ = true;
    device_->GetVertexShader(&savedVertexShader_);
    device_->GetPixelShader(&savedPixelShader_);
  }
  // Puts the saved state back and empties the lists. End and the destructor both call it; the flag
  // makes the call do nothing when no save is waiting.
  void RestoreSaved() {
    if (!saving_) return;
    saving_ = false;
    for (const auto& r : savedRender_)
      device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(r.first), r.second);
    for (const auto& s : savedSampler_)
      device_->SetSamplerState(s.stage, static_cast<D3DSAMPLERSTATETYPE>(s.state), s.value);
    for (auto& t : savedTextures_) {
      // The texture is set first, so that the device holds it again before the saved reference is
      // released.
      device_->SetTexture(t.first, t.second);
      SafeRelease(t.second);
    }
    for (const auto& s : savedStage_)
      device_->SetTextureStageState(s.stage, static_cast<D3DTEXTURESTAGESTATETYPE>(s.state), s.value);
    if (materialSaved_) device_->SetMaterial(&savedMaterial_);
    for (const auto& l : savedLights_) {
      // The light is defined before its enable flag is set, so that the flag applies to the
      // restored data.
      device_->SetLight(l.index, &l.light);
      device_->LightEnable(l.index, l.enabled);
    }
    for (const auto& t : savedTransforms_)
      device_->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(t.first), &t.second);
    // Later saves hold the older values of registers saved twice: put them back last.
    for (auto c = savedConstants_.rbegin(); c != savedConstants_.rend(); ++c) {
      const UINT count = static_cast<UINT>(c->values.size() / 4);
      if (c->pixel)
        device_->SetPixelShaderConstantF(c->start, c->values.data(), count);
      else
        device_->SetVertexShaderConstantF(c->start, c->values.data(), count);
    }
    // The lists must be empty before the next Begin. The save methods skip what they find
    // recorded, so a leftover entry would bring back an outdated value.
    savedStage_.clear();
    materialSaved_ = false;
    savedLights_.clear();
    savedTransforms_.clear();
    savedConstants_.clear();
    if (shadersSaved_) {
      // Set before the references are dropped, since the saved one may be the last that keeps the
      // shader alive. A null shader is restored as well and brings back the fixed function
      // pipeline.
      device_->SetVertexShader(savedVertexShader_);
      device_->SetPixelShader(savedPixelShader_);
      SafeRelease(savedVertexShader_);
      SafeRelease(savedPixelShader_);
    }
    savedRender_.clear();
    savedSampler_.clear();
    savedTextures_.clear();
    shadersSaved_ = false;
  }

  // One state value of one stage. Sampler states and texture stage states have the same shape and
  // share this type, in separate lists.
  struct SavedSampler {
    DWORD stage;
    uint32_t state;
    DWORD value;
  };
  struct SavedLight {
    DWORD index = 0;
    D3DLIGHT9 light{};
    BOOL enabled = FALSE;
  };
  // A run of registers of one stage: four floats for each register, from start on.
  struct SavedConstants {
    bool pixel = false;
    UINT start = 0;
    std::vector<float> values;
  };

  std::atomic<ULONG> refs_{1};
  // Holds a reference from the constructor to the destructor.
  IDirect3DDevice9* device_;
  fx::Effect fx_;
  // Must not grow after construction, because the addresses of its entries are the handles callers
  // keep.
  std::vector<Handle> handles_;
  // Indices into fx_.params of the parameters that are no annotations, in the order GetParameter
  // counts them.
  std::vector<uint32_t> topLevel_;
  // For each technique, the position of its entry in handles_; its passes follow it.
  std::vector<size_t> techniqueHandle_;
  // One entry per parameter, null for those without a texture. Each pointer that is set holds a
  // reference.
  std::vector<IDirect3DBaseTexture9*> textures_;
  std::vector<IDirect3DVertexShader9*> vertexShaders_;
  std::vector<IDirect3DPixelShader9*> pixelShaders_;
  // One flag per shader, shared by both stages, as a shader's index is the same in either list.
  std::vector<bool> shaderTried_;
  // Working space for one shader's register image, kept as a member so that its memory is reused
  // between uploads.
  std::vector<float> registers_;
  int technique_ = -1;
  // The open pass, or -1 between passes.
  int activePass_ = -1;
  int appliedShader_[2] = {-1, -1};  // the vertex and pixel shader the pass set last
  bool begun_ = false;
  // Set by the setters whose values the device can see, and cleared by UploadPassShaders.
  bool dirty_ = false;
  bool saving_ = false;
  bool shadersSaved_ = false;
  std::vector<std::pair<uint32_t, DWORD>> savedRender_;
  std::vector<SavedSampler> savedSampler_;
  // Stage and texture, with a reference held for each texture that is not null.
  std::vector<std::pair<DWORD, IDirect3DBaseTexture9*>> savedTextures_;
  std::vector<SavedSampler> savedStage_;
  bool materialSaved_ = false;
  D3DMATERIAL9 savedMaterial_{};
  std::vector<SavedLight> savedLights_;
  std::vector<std::pair<uint32_t, D3DMATRIX>> savedTransforms_;
  std::vector<SavedConstants> savedConstants_;
  IDirect3DVertexShader9* savedVertexShader_ = nullptr;
  IDirect3DPixelShader9* savedPixelShader_ = nullptr;
};

// Copies the macros into owned strings. The list ends at the first entry with a null name, a null
// list gives no macros, and a macro without a definition gets an empty one.
std::vector<std::pair<std::string, std::string>> DefineList(const D3DXMACRO* defines) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const D3DXMACRO* m = defines; m && m->Name; ++m)
    out.push_back({m->Name, m->Definition ? m->Definition : ""});
  return out;
}

// Compiles a source, or checks a compiled form, into validated effect data.
bool LoadEffectData(const void* data, size_t size, const std::string& name,
                    const D3DXMACRO* defines, fx::Effect* out, std::string* errors) {
  // A compiled form is recognised by its contents, so callers can pass either kind of data through
  // the same function. Macros have no effect on it, as they were used up when it was compiled.
  if (fx::IsCompiledEffect(data, size)) {
    std::string why;
    if (fx::DeserializeEffect(data, size, out, &why)) return true;
    *errors = (name.empty() ? std::string("memory") : name) + ": " + why + "\n";
    return false;
  }
  fx::Effect compiled;
  // Built from pointer and length, so the source needs no terminating zero.
  const std::string source(static_cast<const char*>(data), size);
  if (!fx::CompileEffectSource(source, name, DefineList(defines), &compiled, errors)) return false;
  // Through the compiled form, so a fresh compile and a cached one are the same.
  const std::vector<uint8_t> bytes = fx::SerializeEffect(compiled);
  std::string why;
  if (!fx::DeserializeEffect(bytes.data(), bytes.size(), out, &why)) {
    *errors += name + ": " + why + "\n";
    return false;
  }
  return true;
}

// The shared end of the two effect creation functions. On success the caller owns the one
// reference to the new effect.
HRESULT CreateFromData(IDirect3DDevice9* device, const void* data, size_t size,
                       const std::string& name, const D3DXMACRO* defines, ID3DXEffect** effect,
                       ID3DXBuffer** errorsOut) {
  // Both outputs are set to null before the checks that can fail, so a caller never sees a stale
  // pointer after an error.
  if (errorsOut) *errorsOut = nullptr;
  if (!effect) return D3DERR_INVALIDCALL;
  *effect = nullptr;
  if (!device || !data) return D3DERR_INVALIDCALL;
  fx::Effect fxData;
  std::string errors;
  if (!LoadEffectData(data, size, name, defines, &fxData, &errors)) {
    SetErrors(errorsOut, errors);
    return D3DXERR_INVALIDDATA;
  }
  *effect = new Effect(device, std::move(fxData));
  return D3D_OK;
}

// Holds a source until it is compiled. Source, name and macros are copies, so the caller may free
// its own right after creation. Errors in the text show up in CompileEffect and not when the
// object is created.
class Compiler final : public ID3DXEffectCompiler {
 public:
  Compiler(std::string source, std::string name, const D3DXMACRO* defines)
      : source_(std::move(source)), name_(std::move(name)), defines_(DefineList(defines)) {}
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  // Can be called repeatedly, as the stored source is not changed. The buffer it returns holds the
  // serialized form that LoadEffectData also reads.
  HRESULT CompileEffect(DWORD, ID3DXBuffer** effect, ID3DXBuffer** errorMsgs) override {
    if (errorMsgs) *errorMsgs = nullptr;
    if (!effect) return D3DERR_INVALIDCALL;
    *effect = nullptr;
    fx::Effect compiled;
    std::string errors;
    if (!fx::CompileEffectSource(source_, name_, defines_, &compiled, &errors)) {
      SetErrors(errorMsgs, errors);
      return D3DXERR_INVALIDDATA;
    }
    // The bytes are copied into the buffer, which lives on its own after this vector and the
    // compiler are gone.
    const std::vector<uint8_t> bytes = fx::SerializeEffect(compiled);
    *effect = MakeBuffer(bytes.data(), bytes.size());
    return D3D_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
  std::string source_, name_;
  std::vector<std::pair<std::string, std::string>> defines_;
};

bool ReadDiskFile(const char* path, std::string* out) { return d3dx_disk::ReadWholeFile(path, out); }

}  // namespace

// The new buffer is filled with zeros and belongs to the caller. A size of 0 is allowed and gives
// a buffer whose pointer is null.
HRESULT D3DXCreateBuffer(DWORD numBytes, ID3DXBuffer** buffer) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = new Buffer(numBytes);
  return D3D_OK;
}

HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* srcData, UINT srcDataLen,
                         const D3DXMACRO* defines, ID3DXInclude*, DWORD, ID3DXEffectPool*,
                         ID3DXEffect** effect, ID3DXBuffer** compilationErrors) {
  // Data from memory has no name; a compiled form that is rejected is then reported under
  // "memory".
  return CreateFromData(device, srcData, srcDataLen, "", defines, effect, compilationErrors);
}

HRESULT D3DXCreateEffectFromFileA(IDirect3DDevice9* device, const char* srcFile,
                                  const D3DXMACRO* defines, ID3DXInclude*, DWORD,
                                  ID3DXEffectPool*, ID3DXEffect** effect,
                                  ID3DXBuffer** compilationErrors) {
  // The outputs are cleared here too, because the file can fail to load before CreateFromData gets
  // to do it.
  if (compilationErrors) *compilationErrors = nullptr;
  if (effect) *effect = nullptr;
  if (!srcFile || !effect) return D3DERR_INVALIDCALL;
  std::string data;
  if (!ReadDiskFile(srcFile, &data)) {
    SetErrors(compilationErrors, std::string(srcFile) + ": cannot open file\n");
    return D3DXERR_INVALIDDATA;
  }
  // The resolved path goes along as the name, so messages about the effect point to the file that
  // was really read. The data is copied or parsed during the call and may be freed after it.
  return CreateFromData(device, data.data(), data.size(), ResolveDiskPath(srcFile), defines,
                        effect, compilationErrors);
}

HRESULT D3DXCreateEffectCompiler(const char* srcData, UINT srcDataLen, const D3DXMACRO* defines,
                                 ID3DXInclude*, DWORD, ID3DXEffectCompiler** compiler,
                                 ID3DXBuffer** parseErrors) {
  if (parseErrors) *parseErrors = nullptr;
  if (!compiler) return D3DERR_INVALIDCALL;
  *compiler = nullptr;
  // An empty source is accepted, a null one is not, as a string cannot be built from it.
  if (!srcData) return D3DERR_INVALIDCALL;
  *compiler = new Compiler(std::string(srcData, srcDataLen), "", defines);
  return D3D_OK;
}

HRESULT D3DXCreateEffectCompilerFromFileA(const char* srcFile, const D3DXMACRO* defines,
                                          ID3DXInclude*, DWORD, ID3DXEffectCompiler** compiler,
                                          ID3DXBuffer** parseErrors) {
  if (parseErrors) *parseErrors = nullptr;
  if (!compiler) return D3DERR_INVALIDCALL;
  *compiler = nullptr;
  std::string data;
  // The null test comes first and sends a missing file name down the same path as an unreadable
  // file. It also guarantees that the name is valid when it is resolved below.
  if (!srcFile || !ReadDiskFile(srcFile, &data)) {
    // A null name is replaced by a word before the message is built, because constructing a string
    // from a null pointer is undefined.
    SetErrors(parseErrors, std::string(srcFile ? srcFile : "(null)") + ": cannot open file\n");
    return D3DXERR_INVALIDDATA;
  }
  *compiler = new Compiler(std::move(data), ResolveDiskPath(srcFile), defines);
  return D3D_OK;
}
