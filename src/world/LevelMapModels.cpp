/*
 * Loads the placed models of a level map and prepares them for drawing. ReadMapModels pulls the
 * instance records and their colour arrays through a MapReader, resolves names to model indices
 * and ends by calling BuildMapModelDrawOrder, which puts instances of one model next to each
 * other. InitStaticMeshes works from the stored records, so it needs them read first.
 * ReleaseMapModels gives back the vertex buffers, which the instances hold as raw pointers.
 */
#include "world/LevelMapModels.h"

#include <algorithm>
#include <cstring>

#include "core/StartupLog.h"
#include "persons/SceneModels.h"
#include "platform/d3d9/d3d9.h"
#include "world/LevelMapFile.h"
#include "world/LevelMapReader.h"

namespace {

// A vertex buffer of 4-byte colours filled with the array (null without a device).
IDirect3DVertexBuffer9* ColourBuffer(const std::vector<uint32_t>& colours) {
  if (!MapLoadDevice || colours.empty()) return nullptr;
  IDirect3DVertexBuffer9* vb = nullptr;
  UINT bytes = UINT(colours.size() * 4);
  if (FAILED(MapLoadDevice->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr)))
    return nullptr;
  void* data = nullptr;
  if (SUCCEEDED(vb->Lock(0, 0, &data, 0))) {
    std::memcpy(data, colours.data(), bytes);
    vb->Unlock();
  }
  return vb;
}

// The count is checked against the bytes left before the resize, so a damaged count cannot ask for
// a huge allocation. A count of zero succeeds and leaves the array empty.
bool ReadColours(MapReader& r, std::vector<uint32_t>& colours, uint32_t count, const char* what) {
  if (!r.CheckCount(count, 4, what)) return false;
  colours.resize(count);
  return r.Bytes(colours.data(), uint64_t(count) * 4, what);
}

}  // namespace

void ReleaseMapModels(LevelMap& map) {
  for (MapModelInstance& m : map.mapModels) {
    SafeRelease(m.baseColourBuffer);
    for (auto*& vb : m.lightStreamBuffers) SafeRelease(vb);
  }
  // The buffers are released first because their pointers go away with the instances. Swapping
  // with an empty vector also frees the storage, which clear() would keep.
  std::vector<MapModelInstance>().swap(map.mapModels);
  std::vector<uint32_t>().swap(map.drawOrder);
  map.mapModelCount = 0;
  map.drawOrderCount = 0;
}

bool ReadMapModels(LevelMap& map, MapReader& r) {
  map.mapModelCount = 0;
  uint32_t count = 0, size = 0;
  if (!r.Get(count, "placed-model count") || !r.Get(size, "placed-model record size")) return false;
  auto reject = [&](const char* why) {
    r.Reject("%s", why);
    return false;
  };
  if (!r.CheckRecords(count, size, kMapModelStoredSize, "placed-model")) return false;
  // Each instance also has its light colour stream count.
  if (!r.CheckCount(count, uint64_t(size) + 4, "placed-model count")) goto fail;
  map.mapModels.assign(count, MapModelInstance());
  map.drawOrder.assign(count, 0);
  {
    const bool keepBuffers = MapSlotKind == 0 || MapSlotKind == 1;
    for (MapModelInstance& m : map.mapModels) {
      MapModelStored& s = m.stored;
      // A record may be shorter than kMapModelStoredSize; the fields past size keep what
      // MapModelInstance() gave them.
      if (!r.Bytes(&s, size, "placed model")) goto fail;
      s.modelName[sizeof(s.modelName) - 1] = 0;
      // Words that were pointers of the writer.
      s.toolPositions = s.toolNormals = s.baseColourWord = 0;
      for (uint32_t& w : s.lightStreamWords) w = 0;
      m.opacity = 1;
      m.fadeState = 0;
      s.enabled = 1;
      s.modelIndex = s.noModel ? -1 : LoadModel(s.modelName, 0, 0, 0);
      m.bumpMapped = 0;
      if (s.modelIndex == -1 && !s.noModel) {
        WriteStartupLog("Error, No static mesh");
        WriteStartupLog(s.modelName);
        // A model that fails to load does not reject the map: the instance stays in the list,
        // marked as having none.
        s.noModel = 1;
      }
      m.distanceMode = 0;
      m.colourFilePosition = r.Position();
      if (!ReadColours(r, m.baseColours, s.colourCount, "placed-model colours")) goto fail;
      // The colours are read even when they are not kept, because the next record starts right
      // after them.
      if (keepBuffers)
        m.baseColourBuffer = ColourBuffer(m.baseColours);
      else
        std::vector<uint32_t>().swap(m.baseColours);
    }
    // The light streams of all instances follow the last record, hence a second pass. Each stream
    // is as long as the colourCount read in the first.
    for (MapModelInstance& m : map.mapModels) {
      m.drawOrderMark = 0;
      uint32_t streams = 0;
      if (!r.Get(streams, "light colour stream count")) goto fail;
      if (streams > uint32_t(kMapModelLightStreams)) return reject("placed model with more than 8 light colour streams");
      if (streams == 0)
        for (int32_t& n : m.stored.lightNumbers) n = -1;
      for (uint32_t j = 0; j < streams; ++j) {
        if (!ReadColours(r, m.lightStreams[j], m.stored.colourCount, "light colour stream")) goto fail;
        if (keepBuffers)
          m.lightStreamBuffers[j] = ColourBuffer(m.lightStreams[j]);
        else
          std::vector<uint32_t>().swap(m.lightStreams[j]);
      }
      m.lightStreamCount = streams;
    }
  }
  // Set only now, so a read that fails part way leaves the count at 0.
  map.mapModelCount = count;
  BuildMapModelDrawOrder(map);
  return true;
fail:
  return false;
}

// Each unmarked instance pulls every later one with the same model index in behind it, so model
// indices 5, 7, 5, 7 give the order 0, 2, 1, 3. Every instance appears exactly once, those with
// index -1 included. The marks are cleared first, so the order can be built again.
void BuildMapModelDrawOrder(LevelMap& map) {
  const size_t n = map.mapModels.size();
  map.drawOrder.clear();
  for (auto& m : map.mapModels) m.drawOrderMark = 0;
  for (size_t i = 0; i < n; ++i) {
    if (map.mapModels[i].drawOrderMark) continue;
    map.drawOrder.push_back(uint32_t(i));
    map.mapModels[i].drawOrderMark = 1;
    for (size_t j = i + 1; j < n; ++j) {
      if (map.mapModels[j].drawOrderMark) continue;
      if (map.mapModels[j].stored.modelIndex != map.mapModels[i].stored.modelIndex) continue;
      map.drawOrder.push_back(uint32_t(j));
      map.mapModels[j].drawOrderMark = 1;
    }
  }
  map.drawOrderCount = uint32_t(map.drawOrder.size());
}

void InitStaticMeshes(LevelMap& map) {
  // Bounds from the stored record until the model table exists; the slot's
  // extended box grows over every instance.
  map.extendedMin = map.boundsMin;
  // Both corners restart from the map's own bounds, so a second call does not build on the first.
  map.extendedMax = map.boundsMax;
  for (MapModelInstance& m : map.mapModels) {
    // The corners are stored relative to the centre: centre 10 with offsets -2 and 3 gives 8 to
    // 13.
    const MapModelStored& s = m.stored;
    for (int i = 0; i < 3; ++i) {
      (&m.worldMin.x)[i] = s.centre[i] + s.minMinusCentre[i];
      (&m.worldMax.x)[i] = s.centre[i] + s.maxMinusCentre[i];
      (&map.extendedMin.x)[i] = std::min((&map.extendedMin.x)[i], (&m.worldMin.x)[i]);
      (&map.extendedMax.x)[i] = std::max((&map.extendedMax.x)[i], (&m.worldMax.x)[i]);
    }
  }
}

void BuildStaticMeshesTransform(LevelMap&) {}
