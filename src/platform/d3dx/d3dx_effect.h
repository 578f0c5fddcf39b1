// D3DX effects: effect files (HLSL with parameters, annotations, techniques,
// passes and state assignments) compiled into effects whose parameters and
// techniques are addressed by handles.
//
// An effect source is preprocessed (defines given as macros, #include beside
// the file or below its folder), the effect syntax around the code is read by our own parser, and
// each pass's shaders are compiled from the remaining HLSL to GLSL 3.30. The
// compiled form (D3DXCreateEffectCompiler... / CompileEffect) is our own
// binary layout; D3DXCreateEffect and D3DXCreateEffectFromFile accept either
// form and tell them apart by its header.
//
// Applying a pass sets render and sampler states, textures, fixed-function
// states (texture stages, material, lights, transforms, shader constants),
// the pass's shader objects and their constants through the device: every
// numeric parameter a shader uses lives in its float constant registers (c0
// upwards), samplers in the stages their order of use gives, as D3DX's
// constant tables do. Shaders come from `compile` expressions, shader
// variables (VertexShader vs = compile ...) or asm { } blocks (assembled to
// token streams); a pass may leave either stage to the fixed pipeline. A
// pass may pick its shader from a shader array by a numeric parameter
// (VertexShader = Shaders[Index]), and give a state's value as an expression
// of constants and parameters (AlphaRef = Layer * 16): both follow the
// parameters' values at BeginPass and again at CommitChanges.
#pragma once

#include "platform/d3dx/d3dx_errors.h"
#include "platform/d3d9/d3d9.h"
#include "base/winapi/d3dx_math.h"

typedef const char* D3DXHANDLE;

struct D3DXMACRO {
  const char* Name;
  const char* Definition;
};

// Include handlers and effect pools are not supported: pass null.
struct ID3DXInclude;
struct ID3DXEffectPool;

// A block of bytes (compiled effects, error texts).
struct ID3DXBuffer : IUnknown {
  virtual void* GetBufferPointer() = 0;
  virtual DWORD GetBufferSize() = 0;
};
HRESULT D3DXCreateBuffer(DWORD numBytes, ID3DXBuffer** buffer);

// Effect creation flags.
constexpr DWORD D3DXFX_DONOTSAVESTATE = 1u << 0;
constexpr DWORD D3DXFX_DONOTSAVESHADERSTATE = 1u << 1;
constexpr DWORD D3DXFX_DONOTSAVESAMPLERSTATE = 1u << 2;
constexpr DWORD D3DXFX_NOT_CLONEABLE = 1u << 11;
constexpr DWORD D3DXFX_LARGEADDRESSAWARE = 1u << 17;
// Compiler flags.
constexpr DWORD D3DXSHADER_DEBUG = 1u << 0;
constexpr DWORD D3DXSHADER_USE_LEGACY_D3DX9_31_DLL = 1u << 16;


enum D3DXPARAMETER_CLASS : DWORD {
  D3DXPC_SCALAR,
  D3DXPC_VECTOR,
  D3DXPC_MATRIX_ROWS,
  D3DXPC_MATRIX_COLUMNS,
  D3DXPC_OBJECT,
  D3DXPC_STRUCT,
};

enum D3DXPARAMETER_TYPE : DWORD {
  D3DXPT_VOID,
  D3DXPT_BOOL,
  D3DXPT_INT,
  D3DXPT_FLOAT,
  D3DXPT_STRING,
  D3DXPT_TEXTURE,
  D3DXPT_TEXTURE1D,
  D3DXPT_TEXTURE2D,
  D3DXPT_TEXTURE3D,
  D3DXPT_TEXTURECUBE,
  D3DXPT_SAMPLER,
  D3DXPT_SAMPLER1D,
  D3DXPT_SAMPLER2D,
  D3DXPT_SAMPLER3D,
  D3DXPT_SAMPLERCUBE,
  D3DXPT_PIXELSHADER,
  D3DXPT_VERTEXSHADER,
};

struct D3DXPARAMETER_DESC {
  const char* Name;
  const char* Semantic;  // null without one
  D3DXPARAMETER_CLASS Class;
  D3DXPARAMETER_TYPE Type;
  UINT Rows;
  UINT Columns;
  UINT Elements;  // 0 unless an array
  UINT Annotations;
  UINT StructMembers;
  DWORD Flags;
  UINT Bytes;
};

struct D3DXTECHNIQUE_DESC {
  const char* Name;
  UINT Passes;
  UINT Annotations;
};

struct D3DXPASS_DESC {
  const char* Name;
  UINT Annotations;
  const DWORD* pVertexShaderFunction;  // always null here (no token streams)
  const DWORD* pPixelShaderFunction;
};

struct D3DXEFFECT_DESC {
  const char* Creator;
  UINT Parameters;
  UINT Techniques;
  UINT Functions;
};

// Handles are the effect's own; the functions that take a parameter or
// technique handle also accept its name. A null or unknown handle fails with
// D3DERR_INVALIDCALL (lookups answer null).
struct ID3DXEffect : IUnknown {
  virtual HRESULT GetDesc(D3DXEFFECT_DESC* desc) = 0;
  virtual HRESULT GetParameterDesc(D3DXHANDLE parameter, D3DXPARAMETER_DESC* desc) = 0;
  virtual HRESULT GetTechniqueDesc(D3DXHANDLE technique, D3DXTECHNIQUE_DESC* desc) = 0;
  virtual HRESULT GetPassDesc(D3DXHANDLE pass, D3DXPASS_DESC* desc) = 0;

  // parent null: the top-level parameters.
  virtual D3DXHANDLE GetParameter(D3DXHANDLE parent, UINT index) = 0;
  virtual D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) = 0;
  virtual D3DXHANDLE GetParameterBySemantic(D3DXHANDLE parent, const char* semantic) = 0;
  // object: a parameter, technique or pass.
  virtual D3DXHANDLE GetAnnotation(D3DXHANDLE object, UINT index) = 0;
  virtual D3DXHANDLE GetAnnotationByName(D3DXHANDLE object, const char* name) = 0;
  virtual D3DXHANDLE GetTechnique(UINT index) = 0;
  virtual D3DXHANDLE GetTechniqueByName(const char* name) = 0;
  virtual D3DXHANDLE GetPass(D3DXHANDLE technique, UINT index) = 0;
  virtual D3DXHANDLE GetPassByName(D3DXHANDLE technique, const char* name) = 0;

  // Values. Bytes beyond the parameter's size fail; numeric values convert
  // between bool, int and float as D3DX does.
  virtual HRESULT SetValue(D3DXHANDLE parameter, const void* data, UINT bytes) = 0;
  virtual HRESULT GetValue(D3DXHANDLE parameter, void* data, UINT bytes) = 0;
  virtual HRESULT SetBool(D3DXHANDLE parameter, BOOL value) = 0;
  virtual HRESULT GetBool(D3DXHANDLE parameter, BOOL* value) = 0;
  virtual HRESULT SetBoolArray(D3DXHANDLE parameter, const BOOL* values, UINT count) = 0;
  virtual HRESULT SetInt(D3DXHANDLE parameter, INT value) = 0;
  virtual HRESULT GetInt(D3DXHANDLE parameter, INT* value) = 0;
  virtual HRESULT SetIntArray(D3DXHANDLE parameter, const INT* values, UINT count) = 0;
  virtual HRESULT SetFloat(D3DXHANDLE parameter, float value) = 0;
  virtual HRESULT GetFloat(D3DXHANDLE parameter, float* value) = 0;
  virtual HRESULT SetFloatArray(D3DXHANDLE parameter, const float* values, UINT count) = 0;
  virtual HRESULT GetFloatArray(D3DXHANDLE parameter, float* values, UINT count) = 0;
  virtual HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector) = 0;
  virtual HRESULT GetVector(D3DXHANDLE parameter, D3DXVECTOR4* vector) = 0;
  virtual HRESULT SetVectorArray(D3DXHANDLE parameter, const D3DXVECTOR4* vectors, UINT count) = 0;
  virtual HRESULT GetVectorArray(D3DXHANDLE parameter, D3DXVECTOR4* vectors, UINT count) = 0;
  virtual HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) = 0;
  virtual HRESULT GetMatrix(D3DXHANDLE parameter, D3DXMATRIX* matrix) = 0;
  virtual HRESULT SetMatrixArray(D3DXHANDLE parameter, const D3DXMATRIX* matrices, UINT count) = 0;
  virtual HRESULT SetMatrixTranspose(D3DXHANDLE parameter, const D3DXMATRIX* matrix) = 0;
  virtual HRESULT SetString(D3DXHANDLE parameter, const char* string) = 0;
  virtual HRESULT GetString(D3DXHANDLE parameter, const char** string) = 0;
  virtual HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) = 0;
  // Adds a reference to the texture it returns.
  virtual HRESULT GetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9** texture) = 0;

  // Techniques.
  virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
  virtual D3DXHANDLE GetCurrentTechnique() = 0;
  // S_OK when every pass's shaders compiled and the device's shader versions
  // cover their profiles.
  virtual HRESULT ValidateTechnique(D3DXHANDLE technique) = 0;
  // The first valid technique after `technique` (null: from the first);
  // *next null when there is none.
  virtual HRESULT FindNextValidTechnique(D3DXHANDLE technique, D3DXHANDLE* next) = 0;
  virtual BOOL IsParameterUsed(D3DXHANDLE parameter, D3DXHANDLE technique) = 0;

  // Drawing with the current technique. Begin saves the states the
  // technique changes (unless D3DXFX_DONOTSAVESTATE) and End restores them.
  virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
  virtual HRESULT BeginPass(UINT pass) = 0;
  // Sends parameter values changed inside a pass to the device.
  virtual HRESULT CommitChanges() = 0;
  virtual HRESULT EndPass() = 0;
  virtual HRESULT End() = 0;

  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  virtual HRESULT OnLostDevice() = 0;
  virtual HRESULT OnResetDevice() = 0;
};

// Compiles an effect source into the compiled form.
struct ID3DXEffectCompiler : IUnknown {
  virtual HRESULT CompileEffect(DWORD flags, ID3DXBuffer** effect, ID3DXBuffer** errorMsgs) = 0;
};

// Creates an effect from a source text or a compiled form in memory. On
// failure *effect is null and *compilationErrors (when asked for) holds the
// error text.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* srcData, UINT srcDataLen,
                         const D3DXMACRO* defines, ID3DXInclude* include, DWORD flags,
                         ID3DXEffectPool* pool, ID3DXEffect** effect,
                         ID3DXBuffer** compilationErrors);
// The same from a file on disk (the name is resolved ignoring letter case).
HRESULT D3DXCreateEffectFromFileA(IDirect3DDevice9* device, const char* srcFile,
                                  const D3DXMACRO* defines, ID3DXInclude* include, DWORD flags,
                                  ID3DXEffectPool* pool, ID3DXEffect** effect,
                                  ID3DXBuffer** compilationErrors);
inline HRESULT D3DXCreateEffectFromFile(IDirect3DDevice9* device, const char* srcFile,
                                        const D3DXMACRO* defines, ID3DXInclude* include,
                                        DWORD flags, ID3DXEffectPool* pool, ID3DXEffect** effect,
                                        ID3DXBuffer** compilationErrors) {
  return D3DXCreateEffectFromFileA(device, srcFile, defines, include, flags, pool, effect,
                                   compilationErrors);
}

// An effect compiler over a source file on disk or in memory. The source is
// preprocessed and parsed at creation (errors end up in *parseErrors); the
// shaders are compiled by CompileEffect.
HRESULT D3DXCreateEffectCompilerFromFileA(const char* srcFile, const D3DXMACRO* defines,
                                          ID3DXInclude* include, DWORD flags,
                                          ID3DXEffectCompiler** compiler,
                                          ID3DXBuffer** parseErrors);
inline HRESULT D3DXCreateEffectCompilerFromFile(const char* srcFile, const D3DXMACRO* defines,
                                                ID3DXInclude* include, DWORD flags,
                                                ID3DXEffectCompiler** compiler,
                                                ID3DXBuffer** parseErrors) {
  return D3DXCreateEffectCompilerFromFileA(srcFile, defines, include, flags, compiler,
                                           parseErrors);
}
HRESULT D3DXCreateEffectCompiler(const char* srcData, UINT srcDataLen, const D3DXMACRO* defines,
                                 ID3DXInclude* include, DWORD flags,
                                 ID3DXEffectCompiler** compiler, ID3DXBuffer** parseErrors);
