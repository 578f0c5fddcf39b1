/*
 * Packs light-map blocks into square pages and moves the polygons' coordinates along with them.
 * LightmapBlockPlacer drives the work: its constructor empties the page table and indexes which
 * polygon layers use each block, and PlaceLightmapBlock then gets a place from LightmapPages,
 * remaps those layers and frees the lumels. The index has to be built before the first placement,
 * because RemapLayer writes page numbers over the block numbers.
 */
#include "editor/lightmaps/LightmapPages.h"

#include <algorithm>
#include <cstring>

namespace mapc {

bool LightmapPages::LightmapBlockFits(const LightmapPage& page, int x, int y, int width, int height) const {
  if (m_alwaysFits) return true;
  if (x + width > kPageSize || y + height > kPageSize) return false;
  for (int j = 0; j < height; ++j) {
    const uint8_t* row = &page.occupancy[size_t(y + j) * kPageSize + size_t(x)];
    for (int i = 0; i < width; ++i)
      if (row[i]) return false;
  }
  return true;
}

// Tries pages in order, then rows, then columns, and takes the first place where the whole block
// is free. With m_alwaysFits the occupancy is not looked at: the block lands at the first row
// whose firstFree column is inside the page, and what passes the edges is clipped.
bool LightmapPages::AllocateLightmapBlock(const LightmapBlock& block, int& outPage, int& outX, int& outY) {
  const int w = block.width, h = block.height;
  for (int pi = 0; pi < m_maxPages; ++pi) {
    if (size_t(pi) >= m_pages.size()) m_pages.emplace_back();
    LightmapPage& page = m_pages[size_t(pi)];
    if (page.used >= uint32_t(kPageSize * kPageSize)) continue;
    // A page without that many free texels has no place for the block.
    if (!m_alwaysFits && page.used + uint32_t(w * h) > uint32_t(kPageSize * kPageSize)) continue;
    if (!page.Created()) {
      page.texels.assign(size_t(kPageSize) * kPageSize * 3, 0.0f);
      page.occupancy.assign(size_t(kPageSize) * kPageSize, 0);
      page.firstFree.assign(kPageSize, 0);
      page.size = kPageSize;
      page.blocks = 0;
    }
    for (int y = 0; y < kPageSize; ++y) {
      if (!m_alwaysFits && y + h > kPageSize) break;  // no later row can hold it either
      // Columns left of firstFree are taken in this row, so the scan can start there. It is only a
      // lower bound: placing a block updates its top row alone, and the rows below catch up
      // through the increment further down.
      const int c = page.firstFree[size_t(y)];
      for (int x = c; x < kPageSize; ++x) {
        if (!m_alwaysFits && x + w > kPageSize) break;
        // The rightmost taken texel of the first row that has one: no
        // place from here to that column fits, so the search goes on past it.
        int blocked = -1;
        if (!m_alwaysFits)
          for (int j = 0; j < h && blocked < 0; ++j) {
            const uint8_t* row = &page.occupancy[size_t(y + j) * kPageSize + size_t(x)];
            for (int i = w - 1; i >= 0; --i)
              if (row[i]) {
                blocked = i;
                break;
              }
          }
        if (blocked < 0) {
          // The full area counts even when the copy is clipped, so with m_alwaysFits used can pass
          // the page's area.
          page.used += uint32_t(w * h);
          if (x == c) page.firstFree[size_t(y)] = uint16_t(std::min(x + w, kPageSize));
          for (int j = 0; j < h && y + j < kPageSize; ++j)
            for (int i = 0; i < w && x + i < kPageSize; ++i) {
              const size_t t = size_t(y + j) * kPageSize + size_t(x + i);
              std::memcpy(&page.texels[t * 3], &block.lumels[(size_t(j) * w + i) * 3], 12);
              page.occupancy[t] = 1;
            }
          outPage = pi;
          outX = x;
          outY = y;
          return true;
        }
        if (x == c && page.occupancy[size_t(y) * kPageSize + size_t(x)]) page.firstFree[size_t(y)]++;
        // With w = 10 and the taken texel at i = 6, starts x to x + 6 would all cover it, so the
        // next one tried is x + 7.
        x += blocked;  // the loop adds the one past it
      }
    }
  }
  // Pages created only for the search stay out of the count.
  while (!m_pages.empty() && m_pages.back().blocks == 0 && m_pages.back().used == 0) m_pages.pop_back();
  return false;
}

float BlockToPage(float u, int w, int x) {
  const float P = float(kPageSize);
  // The scale pulls 0..1 inside the border lumels. With w = 10 and x = 20, u = 0 gives 21 / 512
  // and u = 1 gives 29 / 512.
  return ((u - 0.5f) * (1.0f - 2.0f / float(w)) + 0.5f) * (float(w) / P) + float(x) / P;
}

LightmapBlockPlacer::LightmapBlockPlacer(std::vector<MapPolygon>& polygons, std::vector<MergedVertex>& vertices,
                                         std::vector<LightmapBlock>& blocks, LightmapPages& pages,
                                         std::vector<std::array<int, 3>>& placements, bool quickAmbientOcclusion)
    : m_polygons(polygons),
      m_vertices(vertices),
      m_blocks(blocks),
      m_pages(pages),
      m_placements(placements),
      m_quickAmbientOcclusion(quickAmbientOcclusion) {
  m_pages = LightmapPages(quickAmbientOcclusion);
  m_users.resize(blocks.size());
  for (uint32_t pi = 0; pi < polygons.size(); ++pi) {
    polygons[pi].placed = 0;
    m_users[polygons[pi].staticBlock].push_back({pi, -1});
    for (int k = 0; k < 8; ++k)
      if (polygons[pi].slots[k].block != kNoBlock) m_users[polygons[pi].slots[k].block].push_back({pi, k});
  }
  for (LightmapBlock& b : blocks) b.placed = 0;
  placements.assign(blocks.size(), {-1, 0, 0});
}

void LightmapBlockPlacer::RemapLayer(MapPolygon& p, int layer, int page, int x, int y, int w, int h) {
  // Entry 0 is the static layer and entry k + 1 is slot k. Callers test the flag first, since a
  // second pass would shrink and shift the same coordinates again.
  p.layerPlaced[layer < 0 ? 0 : layer + 1] = 1;
  for (uint32_t c = 0; c < p.Corners(); ++c) {
    MergedVertex& v = m_vertices[p.firstVertex + c];
    float* uv = layer < 0 ? &v.tex[2] : &v.layers[2 * layer];
    uv[0] = BlockToPage(uv[0], w, x);
    uv[1] = BlockToPage(uv[1], h, y);
  }
  if (layer < 0)
    p.staticBlock = uint32_t(page);
  else
    p.slots[layer].block = uint32_t(page);
}

bool LightmapBlockPlacer::PlaceLightmapBlock(uint32_t bi, std::string& error) {
  LightmapBlock& b = m_blocks[bi];
  int page = 0, x = 0, y = 0;
  if (!m_pages.AllocateLightmapBlock(b, page, x, y)) {
    error = "the light maps need more than 256 pages of 512 x 512 texels";
    return false;
  }
  if (m_quickAmbientOcclusion) {
    // Every polygon's static layer goes to the first block placed.
    if (!m_allStaticMapped)
      for (MapPolygon& p : m_polygons)
        if (!p.layerPlaced[0]) RemapLayer(p, -1, page, x, y, b.width, b.height);
    m_allStaticMapped = true;
  } else {
    for (const auto& u : m_users[bi]) {
      MapPolygon& p = m_polygons[u.first];
      if (!p.layerPlaced[u.second < 0 ? 0 : u.second + 1]) RemapLayer(p, u.second, page, x, y, b.width, b.height);
    }
  }
  m_pages.Pages()[size_t(page)].blocks++;
  m_placements[bi] = {page, x, y};
  b.placed = 1;
  // The page holds the texels by now. The swap gives the memory back, which clear() need not do,
  // and leaves the block with nothing to place a second time.
  std::vector<float>().swap(b.lumels);
  return true;
}

}  // namespace mapc
