#include "persons/PersonParts.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/log/LogMgr.h"
#include "persons/models/ModelFile.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonModelInstance.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/window.h"
#include "device/RenderDevice.h"

namespace {

constexpr const char* kBoneCountMismatch =
    "Multymesh error, \xD0\xBA\xD0\xBE\xD0\xBB\xD0\xB8\xD1\x87\xD0\xB5\xD1\x81\xD1\x82\xD0\xB2\xD0\xBE "
    "\xD0\xBA\xD0\xBE\xD1\x81\xD1\x82\xD0\xB5\xD0\xB9 \xD0\xBD\xD0\xB5 "
    "\xD1\x81\xD0\xBE\xD0\xB2\xD0\xBF\xD0\xB0\xD0\xB4\xD0\xB0\xD0\xB5\xD1\x82";
constexpr uint32_t kTangentStride = 52;
// Per composite model, the candidates refused since it was last read: they
// are not examined (nor reported) again until the composite is.
std::map<const ModelRecord*, std::vector<uint32_t>> g_refused;

bool Contains(const std::vector<uint32_t>& list, uint32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Vertices the model's arrays hold (they are sized for the larger of the
// vertex slots and the vertex count).
uint32_t VertexSlotsOf(const ModelRecord& m) { return std::max(m.VertexSlots, m.VertexCount); }

// Whether part `m` can share the composite's palette: the same bone count,
// every bone it names below that count, every vertex it names inside its
// arrays and the vertex arrays still in memory. Logs why not.
bool FitsComposite(const ModelRecord& m, const ModelRecord& composite) {
  if (m.BoneCount != composite.BoneCount) {
    MessageBoxA(nullptr, kBoneCountMismatch, m.Name, MB_ICONERROR);
    ENGINE_LOG(2, "model \"%s\": %u bones where the composite \"%s\" has %u; not composed", m.Name, m.BoneCount,
               composite.Name, composite.BoneCount);
    return false;
  }
  const uint32_t slots = VertexSlotsOf(m);
  const size_t n = size_t(slots);
  const bool tangents = m.Tangents.size() >= n * 4 && m.Binormals.size() >= n * 4;
  if (m.Bones.size() < m.BoneCount || m.Positions.size() < n * 4 || m.Normals.size() < n * 4 ||
      m.TexCoords.size() < n * 2 || (m.NormalMapped && !tangents)) {
    ENGINE_LOG(2, "model \"%s\": its vertex data is not in memory; not composed", m.Name);
    return false;
  }
  for (const WeightedVertex& w : m.Weighted) {
    bool bad = w.vertex >= slots || w.weights.size() < w.bones.size();
    for (uint16_t b : w.bones) bad = bad || b >= composite.BoneCount;
    if (bad) {
      ENGINE_LOG(2, "model \"%s\": a weighted vertex names a vertex or bone outside the model; not composed", m.Name);
      return false;
    }
  }
  for (uint32_t b = 0; b < m.BoneCount; ++b)
    for (uint16_t v : m.Bones[b].rigidVertices)
      if (v >= slots) {
        ENGINE_LOG(2, "model \"%s\": bone %u names vertex %u outside the model; not composed", m.Name, b, v);
        return false;
      }
  return true;
}

IDirect3DVertexBuffer9* NewSkinningBuffer(uint32_t bytes) {
  IDirect3DDevice9* device = RenderDevice.device;
  IDirect3DVertexBuffer9* vb = nullptr;
  if (!device || bytes == 0) return nullptr;
  if (FAILED(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr))) return nullptr;
  ++DeviceObjectCount;
  return vb;
}

// Gives the part the 52-byte layout with the tangent frame.
void UpgradeToTangentLayout(ModelRecord& m) {
  const size_t n = size_t(VertexSlotsOf(m)) * 4;
  if (m.Tangents.size() < n || m.Binormals.size() < n) {
    ENGINE_LOG(2, "model \"%s\": no tangent frame in memory; it keeps its layout", m.Name);
    return;
  }
  m.NormalMapped = 1;
  if (m.SkinningBuffer) {
    m.SkinningBuffer->Release();
    m.SkinningBuffer = nullptr;
    --DeviceObjectCount;
  }
  m.SkinningBuffer = NewSkinningBuffer(VertexSlotsOf(m) * kTangentStride);
  m.SkinningStride = kTangentStride;
}

}  // namespace

void ComposePersonMultiMesh(PersonModelInstance& instance) {
  if (!instance.HasParts) return;
  ModelRecord* composite = GetModel(instance.CurrentModelIndex);
  if (!composite || composite->BoneCount == 0) return;
  const uint32_t base = uint32_t(instance.BaseModelIndex);
  std::vector<uint32_t>& refused = g_refused[composite];
  if (!composite->Composed) refused.clear();
  const bool baseValid = instance.BaseModelIndex >= 0;

  // The candidates that may join: loaded, and fitting the composite.
  std::vector<uint32_t> candidates;
  for (int c : instance.PartCandidates) {
    if (c == -1) continue;
    ModelRecord* part = GetModel(c);
    if (!part || Contains(candidates, uint32_t(c)) || Contains(refused, uint32_t(c))) continue;
    if (!Contains(composite->ComposedParts, uint32_t(c)) && !FitsComposite(*part, *composite)) {
      refused.push_back(uint32_t(c));
      continue;
    }
    candidates.push_back(uint32_t(c));
  }
  // Composed already with every candidate: nothing to rewrite.
  if (composite->Composed) {
    bool fresh = false;
    for (uint32_t c : candidates) fresh = fresh || !Contains(composite->ComposedParts, c);
    if (!fresh) return;
  }

  // The group: the other bases that use a candidate, the parts composed so
  // far, then the new candidates.
  std::vector<uint32_t> group;
  for (uint32_t c : candidates)
    for (uint32_t b : GetModel(int(c))->UsedByBases)
      if (b != base && !Contains(group, b)) group.push_back(b);
  for (uint32_t p : composite->ComposedParts) group.push_back(p);
  for (uint32_t c : candidates) {
    ModelRecord* part = GetModel(int(c));
    if (baseValid && !Contains(part->UsedByBases, base)) part->UsedByBases.push_back(base);
    if (!Contains(composite->ComposedParts, c)) {
      group.push_back(c);
      composite->ComposedParts.push_back(c);
    }
  }
  composite->Composed = 1;

  // Members the palette cannot serve are left out (a base of another
  // character may have been read again with another skeleton since).
  std::vector<ModelRecord*> members;
  for (uint32_t g : group) {
    ModelRecord* m = GetModel(int(g));
    if (!m || std::find(members.begin(), members.end(), m) != members.end()) continue;
    if (FitsComposite(*m, *composite)) members.push_back(m);
  }

  // Bones some member really uses.
  bool normalMapped = false;
  std::vector<uint8_t> used(composite->BoneCount, 0);
  for (const ModelRecord* m : members) {
    normalMapped = normalMapped || m->NormalMapped;
    for (const WeightedVertex& w : m->Weighted)
      for (uint16_t b : w.bones) used[b] = 1;
    for (uint32_t b = 0; b < m->BoneCount; ++b)
      if (!m->Bones[b].rigidVertices.empty()) used[b] = 1;
  }
  std::vector<int> paletteOf(composite->BoneCount, 0);
  composite->Palette.clear();
  for (uint32_t b = 0; b < composite->BoneCount; ++b)
    if (used[b]) {
      paletteOf[b] = int(composite->Palette.size());
      composite->Palette.push_back(uint16_t(b));
    }

  uint32_t most = 0;
  for (ModelRecord* m : members) {
    if (normalMapped && !m->NormalMapped) UpgradeToTangentLayout(*m);
    if (m != composite) m->Palette = composite->Palette;
    most = std::max(most, FillPaletteWords(*m, paletteOf, VertexSlotsOf(*m)));
    if (m->SkinningBuffer) FillShaderSkinning(*m);
  }
  const uint32_t influences = std::min<uint32_t>(std::max<uint32_t>(most, 2), 4);
  for (ModelRecord* m : members) m->MaxInfluences = influences;
}
