/*
 * Gives up the level map's Direct3D 9 objects and makes its index buffers again, as default-pool
 * resources must be released before a device reset. The index buffers come back at their recorded
 * sizes; the light queries are only released here.
 */
#include "world/SurfacesMapDeviceObjects.h"

#include "core/DeviceSetup.h"
#include "platform/d3d9/d3d9.h"
#include "device/DeviceObjects.h"
#include "device/RenderDevice.h"
#include "device/surfaces/RenderSurfaces.h"
#include "world/LevelMapFile.h"

std::vector<MapLightQuery> MapLightQueries;

namespace {

// The slots that hold render buffers: the main map, then the environment map.
constexpr int kDrawnSlots[2] = {0, 1};

}  // namespace

void ReleaseMapLightQueries() {
  for (MapLightQuery& q : MapLightQueries) {
    // Only an issued query has a result to drain; clearing the mark keeps a later query from
    // looking outstanding.
    DrainAndReleaseQuery(q.query, q.issued == 1);
    q.issued = 0;
  }
}

void ReleaseMapSlotIndexBuffers() {
  for (int s : kDrawnSlots) {
    LevelMap& map = LevelMaps[s];
    if (!map.loaded) continue;
    SafeRelease(map.dynamicLightIndexBuffer);
    for (UsedMaterialBuffers& b : map.buffers) SafeRelease(b.indexBuffer);
  }
}

void CreateMapSlotIndexBuffers() {
  IDirect3DDevice9* device = RenderDevice.device;
  if (!device) return;
  for (int s : kDrawnSlots) {
    LevelMap& map = LevelMaps[s];
    if (!map.loaded || map.nodes.empty()) continue;
    // Called again after a load that made them: never two buffers per slot.
    SafeRelease(map.dynamicLightIndexBuffer);
    map.dynamicLightIndexBuffer = CreateDynamicLightIndexBuffer(device);
    for (UsedMaterialBuffers& b : map.buffers) {
      // A material without index bytes gets no buffer, since Direct3D refuses a zero-length one.
      if (b.indexBytes == 0) continue;
      SafeRelease(b.indexBuffer);
      device->CreateIndexBuffer(b.indexBytes, static_cast<DWORD>(VertexBufferUsage),
                                b.index32 ? D3DFMT_INDEX32 : D3DFMT_INDEX16, D3DPOOL_DEFAULT, &b.indexBuffer,
                                nullptr);
    }
  }
}
