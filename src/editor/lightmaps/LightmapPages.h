// Light-map pages: every light-map block is packed first-fit into square
// pages of 512 x 512 texels, and the light-map coordinates of the polygon
// layers that use it move from block space into page space.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "editor/compiler/MapPolygon.h"

namespace mapc {

constexpr int kPageSize = 512;
constexpr int kMaxPages = 256;

// One polygon's light map: one border lumel on each side.
struct LightmapBlock {
  uint8_t width = 0, height = 0;
  std::vector<float> lumels;  // width x height x (blue, green, red)
  uint8_t placed = 0;
};

struct LightmapPage {
  uint32_t used = 0;
  uint16_t size = 0;
  int32_t blocks = 0;
  std::vector<float> texels;       // 512 x 512 x 3
  std::vector<uint8_t> occupancy;  // 512 x 512
  std::vector<uint16_t> firstFree; // 512
  bool Created() const { return !occupancy.empty(); }
};

// The page table.
class LightmapPages {
 public:
  explicit LightmapPages(bool alwaysFits = false, int maxPages = kMaxPages)
      : m_alwaysFits(alwaysFits), m_maxPages(maxPages) {}
  bool LightmapBlockFits(const LightmapPage& page, int x, int y, int width, int height) const;
  // Places a block first-fit; false when no page has room.
  bool AllocateLightmapBlock(const LightmapBlock& block, int& page, int& x, int& y);
  std::vector<LightmapPage>& Pages() { return m_pages; }
  uint32_t PageCount() const { return uint32_t(m_pages.size()); }

 private:
  bool m_alwaysFits;
  int m_maxPages;
  std::vector<LightmapPage> m_pages;
};

// Maps block coordinates (0..1) into a block of width w placed at x.
float BlockToPage(float u, int w, int x);

// Places blocks of the light-map block table on the pages and remaps the
// polygon layers that use them. Made once per packing: it resets the pages,
// the placed bytes and flags, and indexes which layers use each block.
class LightmapBlockPlacer {
 public:
  LightmapBlockPlacer(std::vector<MapPolygon>& polygons, std::vector<MergedVertex>& vertices,
                      std::vector<LightmapBlock>& blocks, LightmapPages& pages,
                      std::vector<std::array<int, 3>>& placements, bool quickAmbientOcclusion);
  // Places block b and remaps its users; false with a message in error when
  // no page has room.
  bool PlaceLightmapBlock(uint32_t b, std::string& error);

 private:
  void RemapLayer(MapPolygon& p, int layer, int page, int x, int y, int w, int h);

  std::vector<MapPolygon>& m_polygons;
  std::vector<MergedVertex>& m_vertices;
  std::vector<LightmapBlock>& m_blocks;
  LightmapPages& m_pages;
  std::vector<std::array<int, 3>>& m_placements;
  bool m_quickAmbientOcclusion;
  bool m_allStaticMapped = false;
  // Which polygon layers use each block (static layer -1, slot k).
  std::vector<std::vector<std::pair<uint32_t, int>>> m_users;
};

}  // namespace mapc
