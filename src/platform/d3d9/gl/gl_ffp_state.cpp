// The gl backend's fixed-function lighting, material sources, fog and user
// clip planes: the parts of a draw's program key they decide, and their
// uniforms.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/gl/gl_device.h"

namespace d3d9 {

namespace {
// Turns the device's render states, lights, material, transforms and clip planes into two things:
// the part of the program key that selects a shader variant, and the uniform values that variant
// reads. FillFFPStateKey writes the first; UploadFFPState takes a program with its key and sends
// the second. Both walk the enabled lights in the same order, so slot i of the key's light types
// and slot i of the uploaded light arrays describe the same light.
float FloatOf(DWORD v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}
}  // namespace

// Reads pretransformed, hasDiffuse and hasSpecular, so the vertex layout must already be in the
// key. Fields are set but not cleared, and lightCount counts up from its current value, so the
// rest must still hold defaults.
void GLDevice::FillFFPStateKey(FFPKey& key) {
  const DWORD* rs = m_rs;
  if (!key.pretransformed && rs[D3DRS_LIGHTING]) {
    key.lighting = true;
    key.normalizeNormals = rs[D3DRS_NORMALIZENORMALS] != 0;
    key.localViewer = rs[D3DRS_LOCALVIEWER] != 0;
    key.specularLighting = rs[D3DRS_SPECULARENABLE] != 0;
    for (DWORD index : m_enabledLights) {
      if (key.lightCount >= 8) break;
      // An enabled index without an entry in m_lights takes no slot: with 0, 2 and 5 enabled but 2
      // undefined, lights 0 and 5 get slots 0 and 1.
      for (const auto& l : m_lights)
        if (l.first == index) {
          key.lightTypes[key.lightCount++] = l.second.Type;
          break;
        }
    }
    // A vertex colour as a material source needs D3DRS_COLORVERTEX and the
    // colour in the vertex; otherwise the material's own colour is used.
    auto source = [&](DWORD v) -> DWORD {
      if (!rs[D3DRS_COLORVERTEX]) return D3DMCS_MATERIAL;
      if (v == D3DMCS_COLOR1 && key.hasDiffuse) return D3DMCS_COLOR1;
      if (v == D3DMCS_COLOR2 && key.hasSpecular) return D3DMCS_COLOR2;
      return D3DMCS_MATERIAL;
    };
    key.diffuseSource = source(rs[D3DRS_DIFFUSEMATERIALSOURCE]);
    key.ambientSource = source(rs[D3DRS_AMBIENTMATERIALSOURCE]);
    key.specularSource = source(rs[D3DRS_SPECULARMATERIALSOURCE]);
    key.emissiveSource = source(rs[D3DRS_EMISSIVEMATERIALSOURCE]);
  }
  if (rs[D3DRS_FOGENABLE]) {
    // Table (per-pixel) fog wins over vertex fog; with neither, the vertex
    // specular alpha carries the fog factor.
    if (rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE) {
      key.fogMode = rs[D3DRS_FOGTABLEMODE];
      key.fogTable = true;
    } else if (rs[D3DRS_FOGVERTEXMODE] != D3DFOG_NONE && !key.pretransformed) {
      key.fogMode = rs[D3DRS_FOGVERTEXMODE];
      key.fogRange = rs[D3DRS_RANGEFOGENABLE] != 0;
    } else if (key.hasSpecular && !key.lighting) {
      // The mode must be non-zero here because 0 means fog off, and UploadFFPState could then
      // return before sending the fog colour.
      key.fogMode = D3DFOG_LINEAR;
      key.fogFromSpecular = true;
    }
  }
  if (!key.pretransformed) {
    DWORD planes = std::min<DWORD>(6, m_d3d->Adapter().caps.MaxUserClipPlanes);
    // Keeps the bits of supported planes: with 6 planes the mask is 0x3F, so an enable value of
    // 0xC1 leaves 0x01.
    key.clipPlanes = rs[D3DRS_CLIPPLANEENABLE] & ((1u << planes) - 1u);
  }
}

// Program p must be the one in use, since the glUniform calls write to the current program.
void GLDevice::UploadFFPState(Program* p, const FFPKey& key) {
  // Clip distances are context state that outlives a draw, so this runs before the early return;
  // otherwise planes enabled for an earlier draw would stay on.
  for (int i = 0; i < 6; ++i) {
    if (key.clipPlanes & (1u << i))
      m_gl.Enable(GL_CLIP_DISTANCE0 + i);
    else
      m_gl.Disable(GL_CLIP_DISTANCE0 + i);
  }
  bool cameraSpaceCoords = false;
  for (int i = 0; i < key.stageCount; ++i)
    if ((key.stages[i].texCoordIndex & 0xFFFF0000u) == D3DTSS_TCI_CAMERASPACEPOSITION) cameraSpaceCoords = true;
  if (!key.lighting && !key.fogMode && !key.clipPlanes && !cameraSpaceCoords) return;
  // The flag lets a location of -1 be cached too, so absent uniforms are not looked up again.
  if (!p->stateResolved) {
    for (int i = 0; i < kFFPStateUniformCount; ++i)
      p->state[i] = m_gl.GetUniformLocation(p->id, kFFPStateUniforms[i]);
    p->stateResolved = true;
  }
  FFPStateInput in{};
  in.world = m_transforms[D3DTS_WORLD];
  in.view = m_transforms[D3DTS_VIEW];
  in.material = m_material;
  for (DWORD index : m_enabledLights) {
    if (in.lightCount >= 8) break;
    for (const auto& l : m_lights)
      if (l.first == index) {
        // Points into m_lights, which must stay unchanged until ComputeFFPStateValues has read it.
        in.lights[in.lightCount++] = &l.second;
        break;
      }
  }
  in.ambient = m_rs[D3DRS_AMBIENT];
  // These states hold float bits in a DWORD: 0x3F800000 is 1.0, where a numeric cast would give
  // 1065353216.
  in.fogStart = FloatOf(m_rs[D3DRS_FOGSTART]);
  in.fogEnd = FloatOf(m_rs[D3DRS_FOGEND]);
  in.fogDensity = FloatOf(m_rs[D3DRS_FOGDENSITY]);
  in.fogColor = m_rs[D3DRS_FOGCOLOR];
  std::memcpy(in.clipPlanes, m_clipPlanes, sizeof in.clipPlanes);
  const FFPStateValues v = ComputeFFPStateValues(in);

  const GLint* u = p->state;
  // GL_FALSE uploads the rows as they lie in memory; GLSL takes them as columns, so matrix *
  // vector there equals D3D's vector * matrix.
  auto mat = [&](int i, const D3DMATRIX& m) {
    if (u[i] >= 0) m_gl.UniformMatrix4fv(u[i], 1, GL_FALSE, &m.m[0][0]);
  };
  auto vec = [&](int i, const float* data, int count) {
    if (u[i] >= 0) m_gl.Uniform4fv(u[i], count, data);
  };
  // The numbers are positions in kFFPStateUniforms, so reordering that table means changing these
  // calls as well.
  mat(0, v.worldView);
  mat(1, v.normalMatrix);
  mat(2, v.world);
  vec(3, &v.lightPos[0][0], 8);
  vec(4, &v.lightDir[0][0], 8);
  vec(5, &v.lightDiffuse[0][0], 8);
  vec(6, &v.lightSpecular[0][0], 8);
  vec(7, &v.lightAmbient[0][0], 8);
  vec(8, &v.lightAtt[0][0], 8);
  vec(9, &v.lightSpot[0][0], 8);
  vec(10, v.matDiffuse, 1);
  vec(11, v.matAmbient, 1);
  vec(12, v.matSpecular, 1);
  vec(13, v.matEmissive, 1);
  vec(14, v.matPower, 1);
  vec(15, v.ambient, 1);
  vec(16, v.fog, 1);
  vec(17, v.fogColor, 1);
  vec(18, &v.clip[0][0], 6);
}

}  // namespace d3d9
