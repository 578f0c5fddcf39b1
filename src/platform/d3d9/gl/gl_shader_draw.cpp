// Draws with vertex or pixel shaders on the gl backend: the program for the
// bound pair (GLSL source shaders, translated token streams, or one of them
// with a fixed-function half), its vertex inputs matched to the
// declaration by usage, constants and samplers from the device state.
#include <algorithm>
#include <cstring>

#include "base/log/LogMgr.h"
#include "platform/d3d9/d3d9_glsl_impl.h"
#include "platform/d3d9/gl/gl_device.h"
#include "platform/d3d9/gl/gl_ffp.h"

namespace d3d9 {

namespace {


// Whether a declaration element feeds an input of the given usage.
bool Feeds(const D3DVERTEXELEMENT9& e, const GLShaderAttrib& a) {
  // Both usages go through ShaderInputUsage, so two usages that it maps to one value match each
  // other, while the usage index has to be equal as it stands.
  return ShaderInputUsage(e.Usage) == ShaderInputUsage(a.usage) && e.UsageIndex == a.usageIndex;
}

// Becomes part of the program key: a pretransformed flag, then usage, index and type per element.
// Position as float3 and one float2 texture coordinate give "P0.0.2,5.0.1,". Streams and offsets
// stay out because they change how inputs are bound, not the shader text.
std::string LayoutSignature(const VertexLayout& layout) {
  std::string s = layout.pretransformed ? "T" : "P";
  for (const auto& e : layout.elements) {
    s += std::to_string(e.Usage) + "." + std::to_string(e.UsageIndex) + "." +
         std::to_string(e.Type) + ",";
  }
  return s;
}

// Parsed token streams by shader id (a shader's stream never changes).
struct ParsedCache {
  // An entry whose major is 0 marks a stream that failed to parse, since ParseShaderTokens accepts
  // just majors 1 to 3.
  std::map<uint32_t, SMShader> shaders;
};

}  // namespace

// ---------------------------------------------------------------------------
// Compiling and linking.


GLuint GLDevice::CompileStage(GLenum type, const std::string& source, std::string* log) {
  // On failure the shader object is deleted, the driver's message goes to `log` if given, and 0
  // comes back; on success the caller owns the object and must delete it.
  GLuint sh = m_gl.CreateShader(type);
  const char* text = source.c_str();
  m_gl.ShaderSource(sh, 1, &text, nullptr);
  m_gl.CompileShader(sh);
  GLint ok = 0;
  m_gl.GetShaderiv(sh, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buffer[2048] = {};
    m_gl.GetShaderInfoLog(sh, sizeof buffer, nullptr, buffer);
    if (log) *log = buffer;
    m_gl.DeleteShader(sh);
    return 0;
  }
  return sh;
}

GLuint GLDevice::LinkStages(GLuint vs, GLuint fs, const std::vector<std::string>& attribs,
                            std::string* log) {
  GLuint p = m_gl.CreateProgram();
  m_gl.AttachShader(p, vs);
  m_gl.AttachShader(p, fs);
  // Locations take effect at link time, so they are bound before LinkProgram. Name i gets location
  // i, which is what GLShaderAttrib::location relies on when DrawWithShaders binds the vertex
  // data.
  for (size_t i = 0; i < attribs.size() && i < 16; ++i)
    m_gl.BindAttribLocation(p, static_cast<GLuint>(i), attribs[i].c_str());
  m_gl.LinkProgram(p);
  GLint ok = 0;
  m_gl.GetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buffer[2048] = {};
    m_gl.GetProgramInfoLog(p, sizeof buffer, nullptr, buffer);
    if (log) *log = buffer;
    m_gl.DeleteProgram(p);
    return 0;
  }
  return p;
}

// Returns 1 when the stage compiles, 0 when it does not, and -1 when no answer is possible because
// the caller is on another thread or the context cannot be made current.
int GLDevice::CheckShaderStage(bool vertex, const std::string& source, std::string* log) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!OnOwnerThread() || !MakeCurrent()) return -1;
  GLuint sh = CompileStage(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER,
                           vertex ? WrapVertexGLSL(source) : source, log);
  if (!sh) return 0;
  m_gl.DeleteShader(sh);
  return 1;
}

int GLDevice::CheckShaderPair(const std::string& vsSource, const std::string& psSource,
                              std::string* log) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!OnOwnerThread() || !MakeCurrent()) return -1;
  GLuint v = CompileStage(GL_VERTEX_SHADER, WrapVertexGLSL(vsSource), log);
  if (!v) return 0;
  GLuint f = CompileStage(GL_FRAGMENT_SHADER, psSource, log);
  if (!f) {
    m_gl.DeleteShader(v);
    return 0;
  }
  GLuint p = LinkStages(v, f, {}, log);
  m_gl.DeleteShader(v);
  m_gl.DeleteShader(f);
  if (!p) return 0;
  m_gl.DeleteProgram(p);
  return 1;
}

int GLCheckShaderStage(DeviceBase* device, bool vertex, const std::string& source,
                       std::string* log) {
  auto* gl = dynamic_cast<GLDevice*>(device);
  return gl ? gl->CheckShaderStage(vertex, source, log) : -1;
}

int GLCheckShaderPair(DeviceBase* device, GLSLVertexShaderImpl* vs, GLSLPixelShaderImpl* ps,
                      std::string* log) {
  auto* gl = dynamic_cast<GLDevice*>(device);
  return gl ? gl->CheckShaderPair(vs->Source(), ps->Source(), log) : -1;
}

// Builds the program for `key` once. A failure is stored too, with id 0, so a broken shader is
// compiled and logged one time and later requests get null straight from the cache.
GLShaderProgram* GLDevice::ShaderProgramFor(const std::string& key, const GLShaderSources& src) {
  auto it = m_shaderPrograms.find(key);
  if (it != m_shaderPrograms.end()) return it->second.id ? &it->second : nullptr;
  GLShaderProgram p;
  std::string log;
  GLuint v = CompileStage(GL_VERTEX_SHADER, src.vertex, &log);
  // The fragment stage is compiled just when the vertex stage succeeded, so `log` holds the
  // message of the first step that failed.
  GLuint f = v ? CompileStage(GL_FRAGMENT_SHADER, src.fragment, &log) : 0;
  if (v && f) p.id = LinkStages(v, f, src.inputNames, &log);
  if (v) m_gl.DeleteShader(v);
  if (f) m_gl.DeleteShader(f);
  if (!p.id) {
    ENGINE_LOG(3, "gl device: shader program fails: %s", log.c_str());
  } else {
    p.outputs = FragmentOutputMask(src.fragment);
    m_programs["shader:" + key].id = p.id;  // deleted with the others at shutdown
    // Uniform1i below writes to the program in use, so this one must be made current before the
    // sampler units are set.
    m_gl.UseProgram(p.id);
    // Uniforms that the linked program does not use come back as -1; the draw tests the constant
    // arrays for that before uploading them.
    p.viewport = m_gl.GetUniformLocation(p.id, "u_viewport");
    p.vsC = m_gl.GetUniformLocation(p.id, "vs_c");
    p.psC = m_gl.GetUniformLocation(p.id, "ps_c");
    p.vsI = m_gl.GetUniformLocation(p.id, "vs_i");
    p.psI = m_gl.GetUniformLocation(p.id, "ps_i");
    p.vsB = m_gl.GetUniformLocation(p.id, "vs_b");
    p.psB = m_gl.GetUniformLocation(p.id, "ps_b");
    p.wvp = m_gl.GetUniformLocation(p.id, "u_wvp");
    p.texm = m_gl.GetUniformLocation(p.id, "u_texm");
    p.tfactor = m_gl.GetUniformLocation(p.id, "u_tfactor");
    p.alpharef = m_gl.GetUniformLocation(p.id, "u_alpharef");
    p.inputs = src.inputs;
    p.samplerMask = src.samplerMask;
    for (int i = 0; i < 16; ++i) {
      // Translated and GLSL shaders name pixel samplers ps_s<n>, the
      // fixed-function pixel stage s<n>.
      std::string names[2] = {"ps_s" + std::to_string(i), "s" + std::to_string(i)};
      for (const std::string& n : names) {
        GLint loc = m_gl.GetUniformLocation(p.id, n.c_str());
        if (loc >= 0) {
          // Sampler n reads texture unit n. Setting the bit here also covers GLSL source shaders,
          // for which samplerMask was not filled in: an active ps_s3 adds bit 3, value 8.
          m_gl.Uniform1i(loc, i);
          p.samplerMask |= 1u << i;
        }
      }
    }
  }
  GLShaderProgram& stored = m_shaderPrograms[key] = p;
  return stored.id ? &stored : nullptr;
}

// ---------------------------------------------------------------------------
// The draw.

void GLDevice::DrawWithShaders(const DrawParams& d) {
  if (!BindTargets()) return;
  VertexLayout layout;
  if (!CurrentLayout(&layout)) return;
  static ParsedCache parsed;  // by shader id; ids are unique per process
  static uint32_t s_nextId = 1;
  // Ids start at 1, so 0 in the key stands for an unbound stage. Vertex and pixel shaders draw
  // from one counter, and the id stays in the shader's backendName.
  auto idOf = [&](auto* shader) -> uint32_t {
    if (!shader) return 0;
    if (!shader->backendName) shader->backendName = s_nextId++;
    return shader->backendName;
  };
  // Parses a shader's tokens on first use and returns null for one that cannot be read; the stored
  // empty result keeps it from being parsed and logged again at the next draw.
  auto parsedOf = [&](auto* shader) -> const SMShader* {
    uint32_t id = idOf(shader);
    auto it = parsed.shaders.find(id);
    if (it != parsed.shaders.end()) return it->second.major ? &it->second : nullptr;
    SMShader s;
    std::string error;
    const auto& tokens = shader->Tokens();
    if (!ParseShaderTokens(tokens.data(), tokens.size(), &s, &error)) {
      ENGINE_LOG(3, "gl device: shader tokens unreadable: %s", error.c_str());
      s = SMShader();
    }
    SMShader& stored = parsed.shaders[id] = s;
    return stored.major ? &stored : nullptr;
  };

  auto* glslVs = dynamic_cast<GLSLVertexShaderImpl*>(m_vs);
  auto* glslPs = dynamic_cast<GLSLPixelShaderImpl*>(m_ps);
  uint32_t vsId = idOf(m_vs), psId = idOf(m_ps);

  // The fixed-function pixel stage state, for a vertex shader without a
  // pixel shader.
  FFPKey ffp;
  int stageSets[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  for (int i = 0; i < 8; ++i) {
    const DWORD* t = m_tss[i];
    // The low 16 bits name the coordinate set, the upper ones hold other flags; a set of 8 or more
    // becomes -1, meaning no set.
    int set = static_cast<int>(t[D3DTSS_TEXCOORDINDEX] & 0xFFFF);
    stageSets[i] = set < 8 ? set : -1;
  }
  // The key has to hold whatever shapes the program text. Vertex shader 3 without a pixel shader
  // starts "3|0|P"; the suffixes added below cover the device state that gets compiled in.
  std::string key = std::to_string(vsId) + "|" + std::to_string(psId) + "|" + LayoutSignature(layout);
  if (!m_ps) {
    for (int i = 0; i < 8; ++i) {
      const DWORD* t = m_tss[i];
      if (t[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
      FFPKey::Stage& st = ffp.stages[i];
      CopyStageOps(t, st);
      // A depth-stencil texture counts as none, kind 0; the binding loop below leaves such
      // textures out as well.
      st.textureKind = m_textures[i] && !m_textures[i]->IsDepthStencil() ? KindOf(m_textures[i]) : 0;
      ffp.stageCount = i + 1;
    }
    // The vertex halves made for the fixed pixel stage, by GLSLVertexForFixedPixel and
    // TranslateVertexShader, write both colours and vec4 coordinates, so the fragment source may
    // rely on them.
    ffp.hasDiffuse = ffp.hasSpecular = true;
    for (int i = 0; i < 8; ++i) ffp.texCoordSize[i] = 4;
    ffp.alphaTest = m_rs[D3DRS_ALPHATESTENABLE] != 0;
    ffp.alphaFunc = m_rs[D3DRS_ALPHAFUNC];
    ffp.specularAdd = m_rs[D3DRS_SPECULARENABLE] != 0;
    std::string fs = FFPFragmentSource(ffp);
    // With the whole text in the key, any state that alters the fragment source alters the key,
    // and there is no list of states to keep in step.
    key += "|F" + fs;
  }
  PixelShaderState psState;
  psState.alphaTest = m_rs[D3DRS_ALPHATESTENABLE] != 0 && m_rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS;
  psState.alphaFunc = m_rs[D3DRS_ALPHAFUNC];
  const SMShader* pps = (m_ps && !glslPs) ? parsedOf(m_ps) : nullptr;
  if (m_ps && !glslPs) {
    if (!pps) return;
    // Shaders below 2.0 carry no sampler declarations, so the kind of the bound texture picks the
    // GLSL sampler type and has to be in the key.
    if (pps->major < 2)
      for (int i = 0; i < 16; ++i) psState.textureKinds[i] = KindOf(m_textures[i]);
    key += "|K";
    for (int i = 0; i < 16; ++i) key += static_cast<char>('0' + psState.textureKinds[i]);
    key += psState.alphaTest ? "A" + std::to_string(psState.alphaFunc) : "";
  }
  if (!m_vs || !m_ps) {
    // A fixed-function half has the stage-to-set mapping written into the vertex text, so another
    // mapping needs another program.
    key += "|S";
    for (int s : stageSets) key += std::to_string(s) + ",";
  }

  GLShaderProgram* program = nullptr;
  auto found = m_shaderPrograms.find(key);
  if (found != m_shaderPrograms.end()) {
    program = found->second.id ? &found->second : nullptr;
    if (!program) return;  // failed before (logged then)
  } else {
    GLShaderSources src;
    std::string error;
    bool ok = true;
    // Pixel half.
    std::vector<SMSemantic> varyings;
    if (glslPs) {
      src.fragment = glslPs->Source();
    } else if (m_ps) {
      ok = TranslatePixelShader(*pps, psState, &src.fragment, &src.samplerMask, &error);
      // The pixel half comes first because the vertex half must write the varyings that it reads.
      varyings = PixelShaderInputs(*pps);
    } else {
      src.fragment = FFPFragmentSource(ffp);
    }
    // Vertex half.
    if (ok) {
      if (glslVs) {
        if (glslPs) {
          src.vertex = WrapVertexGLSL(glslVs->Source());
        } else if (!m_ps) {
          int textured[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
          for (int i = 0; i < ffp.stageCount; ++i)
            if (ffp.stages[i].textureKind) textured[i] = stageSets[i];
          src.vertex = GLSLVertexForFixedPixel(glslVs->Source(), textured);
        } else {
          // GLSL sources name varyings with a "v_" prefix and translated shaders with "vr_", so
          // the two halves would not link to each other.
          ok = false;
          error = "a GLSL vertex shader needs a GLSL pixel shader or the fixed pixel stage";
        }
        for (size_t i = 0; i < glslVs->Inputs().size(); ++i) {
          const GLSLInputDesc& in = glslVs->Inputs()[i];
          src.inputNames.push_back(in.name);
          src.inputs.push_back({in.usage, in.usageIndex, static_cast<GLuint>(i)});
        }
      } else if (m_vs) {
        const SMShader* vs = parsedOf(m_vs);
        if (!vs) return;
        VertexConsumer consumer;
        if (glslPs) {
          ok = false;
          error = "a GLSL pixel shader needs a GLSL vertex shader";
        } else if (m_ps) {
          consumer.varyings = varyings;
        } else {
          consumer.fixedFunction = true;
          for (int i = 0; i < ffp.stageCount; ++i)
            if (ffp.stages[i].textureKind) consumer.stageSets[i] = stageSets[i];
        }
        if (ok)
          ok = TranslateVertexShader(*vs, consumer, &src.vertex, &src.inputs, &src.inputNames,
                                     &error);
      } else if (glslPs) {
        src.vertex = FixedVertexForGLSLPixelShader(layout.elements, layout.pretransformed,
                                                   src.fragment, stageSets, &src.inputs,
                                                   &src.inputNames);
      } else {
        src.vertex = FixedVertexForPixelShader(layout.elements, layout.pretransformed, varyings,
                                               stageSets, &src.inputs, &src.inputNames);
      }
    }
    if (!ok) {
      ENGINE_LOG(3, "gl device: shader draw skipped: %s", error.c_str());
      // An empty program under the key makes later draws stop at the cache lookup without
      // translating or logging again.
      m_shaderPrograms[key] = GLShaderProgram();
      return;
    }
    program = ShaderProgramFor(key, src);
    if (!program) return;
  }

  // Vertex inputs.
  BeginVertexInputs(d);
  for (const GLShaderAttrib& a : program->inputs) {
    const D3DVERTEXELEMENT9* e = nullptr;
    for (const auto& el : layout.elements)
      if (Feeds(el, a)) {
        e = &el;
        break;
      }
    AttribFormat af = e ? AttribOf(e->Type) : AttribFormat{0, 0, GL_FALSE, 0};
    if (!e || af.size == 0) continue;  // reads the default (0, 0, 0, 1)
    BindVertexInput(d, layout, *e, af, a.location);
  }

  // Textures of the pixel samplers the program reads.
  for (int i = 0; i < 16; ++i) {
    if (!(program->samplerMask & (1u << i))) continue;
    TextureCore* tex = m_textures[i];
    m_gl.ActiveTexture(GL_TEXTURE0 + i);
    if (tex && EnsureTexture(tex) && !tex->IsDepthStencil()) {
      m_gl.BindTexture(TargetOf(tex), tex->backendName);
      ConfigureSampler(i, tex);
      // A bound sampler object overrides the texture's own sampling parameters, so the loop after
      // SubmitDraw unbinds it for later draws that use the unit without one.
      m_gl.BindSampler(static_cast<GLuint>(i), m_samplers[i]);
    }
  }
  m_gl.ActiveTexture(GL_TEXTURE0);

  // Uniforms.
  m_gl.UseProgram(program->id);
  UploadDrawUniforms(program->viewport, program->wvp, program->texm, program->tfactor, program->alpharef);
  if (program->vsC >= 0) m_gl.Uniform4fv(program->vsC, 256, m_vsConstF.data());
  if (program->psC >= 0) m_gl.Uniform4fv(program->psC, 224, m_psConstF.data());
  if (program->vsI >= 0) m_gl.Uniform4iv(program->vsI, 16, &m_vsConstI[0][0]);
  if (program->psI >= 0) m_gl.Uniform4iv(program->psI, 16, &m_psConstI[0][0]);
  // GL accepts integers for bool uniforms and takes nonzero as true, so the BOOL arrays go up as
  // they are.
  if (program->vsB >= 0) m_gl.Uniform1iv(program->vsB, 16, reinterpret_cast<const GLint*>(m_vsConstB));
  if (program->psB >= 0) m_gl.Uniform1iv(program->psB, 16, reinterpret_cast<const GLint*>(m_psConstB));

  m_programOutputs = program->outputs;
  SubmitDraw(d);
  for (int i = 0; i < 16; ++i)
    if (program->samplerMask & (1u << i)) m_gl.BindSampler(static_cast<GLuint>(i), 0);
}

}  // namespace d3d9
