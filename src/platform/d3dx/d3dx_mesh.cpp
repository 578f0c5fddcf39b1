/*
 * Builds box, cylinder and sphere meshes for a Direct3D 9 device. Each creator first runs Check,
 * which clears the outputs and refuses a null device or mesh pointer, then collects vertices and
 * 16-bit indices in two vectors. Build copies them into managed buffers and wraps these in a
 * reference-counted Mesh, which draws them as one triangle list. The adjacency output is set to
 * null and not filled.
 */
#include "platform/d3dx/d3dx_mesh.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Layout must match D3DFVF_XYZ | D3DFVF_NORMAL: position, then normal, 24 bytes. DrawSubset uses
// its size as the stream stride.
struct MeshVertex {
  float p[3];
  float n[3];
};

class Mesh : public ID3DXMesh {
 public:
  // Takes over the caller's references to both buffers without an AddRef, but adds its own to the
  // device. The destructor releases all three.
  Mesh(IDirect3DDevice9* device, IDirect3DVertexBuffer9* vb, IDirect3DIndexBuffer9* ib, DWORD vertices,
       DWORD faces)
      : m_device(device), m_vb(vb), m_ib(ib), m_vertices(vertices), m_faces(faces) {
    m_device->AddRef();
  }
  ULONG AddRef() override { return ++m_ref; }
  // The count is kept in a local because m_ref is gone once the object has deleted itself.
  ULONG Release() override {
    ULONG r = --m_ref;
    if (r == 0) delete this;
    return r;
  }
  // An id other than 0 succeeds without drawing. The FVF, stream 0 and the index buffer stay set
  // on the device afterwards.
  HRESULT DrawSubset(DWORD id) override {
    if (id != 0) return D3D_OK;
    m_device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    m_device->SetStreamSource(0, m_vb, 0, sizeof(MeshVertex));
    m_device->SetIndices(m_ib);
    return m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, m_vertices, 0, m_faces);
  }
  DWORD GetNumFaces() override { return m_faces; }
  DWORD GetNumVertices() override { return m_vertices; }
  DWORD GetFVF() override { return D3DFVF_XYZ | D3DFVF_NORMAL; }
  // Like the two buffer getters below, this hands out a counted reference that the caller must
  // release.
  HRESULT GetDevice(IDirect3DDevice9** d) override {
    if (!d) return D3DERR_INVALIDCALL;
    m_device->AddRef();
    *d = m_device;
    return D3D_OK;
  }
  HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** vb) override {
    if (!vb) return D3DERR_INVALIDCALL;
    m_vb->AddRef();
    *vb = m_vb;
    return D3D_OK;
  }
  HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** ib) override {
    if (!ib) return D3DERR_INVALIDCALL;
    m_ib->AddRef();
    *ib = m_ib;
    return D3D_OK;
  }

 private:
  ~Mesh() override {
    m_vb->Release();
    m_ib->Release();
    m_device->Release();
  }
  IDirect3DDevice9* m_device;
  IDirect3DVertexBuffer9* m_vb;
  IDirect3DIndexBuffer9* m_ib;
  DWORD m_vertices, m_faces;
  std::atomic<ULONG> m_ref{1};
};

// Turns the collected geometry into a Mesh. On success the new mesh owns both buffers and its
// first reference belongs to the caller.
HRESULT Build(IDirect3DDevice9* device, const std::vector<MeshVertex>& v, const std::vector<WORD>& idx,
              LPD3DXMESH* out) {
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  UINT vbBytes = static_cast<UINT>(v.size() * sizeof(MeshVertex));
  UINT ibBytes = static_cast<UINT>(idx.size() * sizeof(WORD));
  // Managed buffers survive a device reset, so the mesh needs no lost-device handling.
  HRESULT hr = device->CreateVertexBuffer(vbBytes, 0, D3DFVF_XYZ | D3DFVF_NORMAL, D3DPOOL_MANAGED, &vb, nullptr);
  if (hr < 0) return hr;
  hr = device->CreateIndexBuffer(ibBytes, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr);
  if (hr < 0) {
    // No Mesh exists yet to own the vertex buffer, so it has to be released here.
    vb->Release();
    return hr;
  }
  void* p = nullptr;
  if (vb->Lock(0, 0, &p, 0) >= 0) {
    // Field by field: three positions then three normals per vertex.
    float* f = static_cast<float*>(p);
    for (const MeshVertex& mv : v) {
      for (int i = 0; i < 3; ++i) *f++ = mv.p[i];
      for (int i = 0; i < 3; ++i) *f++ = mv.n[i];
    }
    vb->Unlock();
  }
  if (ib->Lock(0, 0, &p, 0) >= 0) {
    std::memcpy(p, idx.data(), ibBytes);
    ib->Unlock();
  }
  *out = new Mesh(device, vb, ib, static_cast<DWORD>(v.size()), static_cast<DWORD>(idx.size() / 3));
  return D3D_OK;
}

// The creators call this first in their condition, so the outputs are null even when a size is
// then refused.
bool Check(IDirect3DDevice9* device, LPD3DXMESH* out, ID3DXBuffer** adjacency) {
  if (out) *out = nullptr;
  if (adjacency) *adjacency = nullptr;
  return device && out;
}

}  // namespace

// Makes 24 vertices and 36 indices: the six faces share no corners because each needs its own
// normal.
HRESULT D3DXCreateBox(IDirect3DDevice9* device, float w, float h, float d, LPD3DXMESH* out,
                      ID3DXBuffer** adjacency) {
  if (!Check(device, out, adjacency) || w < 0 || h < 0 || d < 0) return D3DERR_INVALIDCALL;
  std::vector<MeshVertex> v;
  std::vector<WORD> idx;
  const float e[3] = {w / 2, h / 2, d / 2};
  for (int axis = 0; axis < 3; ++axis)
    for (int sign = -1; sign <= 1; sign += 2) {
      // The other two axes in cyclic order: for axis 1 (y), u is 2 (z) and t is 0 (x).
      int u = (axis + 1) % 3, t = (axis + 2) % 3;
      WORD base = static_cast<WORD>(v.size());
      static const float kCorner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (const auto& c : kCorner) {
        MeshVertex mv{};
        mv.p[axis] = sign * e[axis];
        mv.p[u] = c[0] * e[u];
        // The factor sign mirrors t on the negative side, so opposite faces have the same winding
        // seen from outside.
        mv.p[t] = c[1] * e[t] * sign;
        mv.n[axis] = static_cast<float>(sign);
        v.push_back(mv);
      }
      for (WORD k : {0, 1, 2, 0, 2, 3}) idx.push_back(static_cast<WORD>(base + k));
    }
  return Build(device, v, idx, out);
}

HRESULT D3DXCreateCylinder(IDirect3DDevice9* device, float r1, float r2, float length, UINT slices,
                           UINT stacks, LPD3DXMESH* out, ID3DXBuffer** adjacency) {
  // Indices are WORDs, hence the vertex limit. The sides take (slices + 1) * (stacks + 1) vertices
  // and each cap slices + 1: 16 slices and 1 stack give 34 + 34 = 68.
  if (!Check(device, out, adjacency) || r1 < 0 || r2 < 0 || length < 0 || slices < 2 || stacks < 1 ||
      (slices + 1) * (stacks + 1) + 2 * (slices + 1) > 65535)
    return D3DERR_INVALIDCALL;
  std::vector<MeshVertex> v;
  std::vector<WORD> idx;
  const float kPi = 3.14159265358979f;
  // The z part of the side normal before scaling. Radii 2 and 1 over length 1 give slope 1, so the
  // normal leans 45 degrees towards the narrow end. Length 0 divides by 1 instead.
  float slope = (r1 - r2) / (length > 0 ? length : 1.0f);
  for (UINT j = 0; j <= stacks; ++j) {
    float z = -length / 2 + length * j / stacks;
    float r = r1 + (r2 - r1) * j / stacks;
    // Runs to slices inclusive: the last vertex repeats the first one's place, so the index loop
    // can use i + 1 without wrapping.
    for (UINT i = 0; i <= slices; ++i) {
      float a = 2 * kPi * i / slices;
      MeshVertex mv{{r * std::cos(a), r * std::sin(a), z}, {std::cos(a), std::sin(a), slope}};
      float len = std::sqrt(1 + slope * slope);
      for (float& n : mv.n) n /= len;
      v.push_back(mv);
    }
  }
  for (UINT j = 0; j < stacks; ++j)
    for (UINT i = 0; i < slices; ++i) {
      // a lies on ring j and b at the same angle on the next ring. With 8 slices, j = 1 and i = 2
      // give a = 11 and b = 20.
      WORD a = static_cast<WORD>(j * (slices + 1) + i), b = static_cast<WORD>(a + slices + 1);
      for (WORD k : {a, b, static_cast<WORD>(a + 1), static_cast<WORD>(a + 1), b, static_cast<WORD>(b + 1)})
        idx.push_back(k);
    }
  // The caps get vertices of their own because their normals point along z.
  for (int end = 0; end < 2; ++end) {
    float z = end ? length / 2 : -length / 2, r = end ? r2 : r1, nz = end ? 1.0f : -1.0f;
    WORD centre = static_cast<WORD>(v.size());
    v.push_back({{0, 0, z}, {0, 0, nz}});
    for (UINT i = 0; i < slices; ++i) {
      float a = 2 * kPi * i / slices;
      v.push_back({{r * std::cos(a), r * std::sin(a), z}, {0, 0, nz}});
    }
    for (UINT i = 0; i < slices; ++i) {
      // A cap has no repeated seam vertex, so the last triangle wraps: with 4 slices, i = 3 joins
      // centre + 4 to centre + 1.
      WORD p = static_cast<WORD>(centre + 1 + i), q = static_cast<WORD>(centre + 1 + (i + 1) % slices);
      // The lower cap swaps p and q so that both caps wind alike seen from outside.
      if (end) idx.insert(idx.end(), {centre, p, q});
      else idx.insert(idx.end(), {centre, q, p});
    }
  }
  return Build(device, v, idx, out);
}

// Rings run from the +z pole (j = 0) to the -z pole. Pole rings keep all slices + 1 vertices, so
// triangles there collapse yet count as faces: 8 slices and 4 stacks give 45 vertices and 64
// faces, 16 of them collapsed.
HRESULT D3DXCreateSphere(IDirect3DDevice9* device, float radius, UINT slices, UINT stacks,
                         LPD3DXMESH* out, ID3DXBuffer** adjacency) {
  if (!Check(device, out, adjacency) || radius < 0 || slices < 2 || stacks < 2 ||
      (slices + 1) * (stacks + 1) > 65535)
    return D3DERR_INVALIDCALL;
  std::vector<MeshVertex> v;
  std::vector<WORD> idx;
  const float kPi = 3.14159265358979f;
  for (UINT j = 0; j <= stacks; ++j) {
    float phi = kPi * j / stacks;
    for (UINT i = 0; i <= slices; ++i) {
      float a = 2 * kPi * i / slices;
      // The unit direction is the normal and, times the radius, the position.
      float n[3] = {std::sin(phi) * std::cos(a), std::sin(phi) * std::sin(a), std::cos(phi)};
      v.push_back({{radius * n[0], radius * n[1], radius * n[2]}, {n[0], n[1], n[2]}});
    }
  }
  for (UINT j = 0; j < stacks; ++j)
    for (UINT i = 0; i < slices; ++i) {
      WORD a = static_cast<WORD>(j * (slices + 1) + i), b = static_cast<WORD>(a + slices + 1);
      for (WORD k : {a, static_cast<WORD>(a + 1), b, static_cast<WORD>(a + 1), static_cast<WORD>(b + 1), b})
        idx.push_back(k);
    }
  return Build(device, v, idx, out);
}
