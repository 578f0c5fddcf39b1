/*
 * Serialises the compiled scene into two byte buffers, one for the level map and one for the
 * dynamic objects. The map starts with a version and a tag, followed by the octree, the light-map
 * pages and a series of tables. Most tables store a count, a record size and then fixed-size
 * records filled by byte offset, so a changed offset, size or order breaks whatever reads the
 * format. On failure the function returns false with mapBytes possibly half written and nakBytes
 * untouched, so the caller must not use either buffer then.
 */
#include "editor/compiler/LevelMapWriter.h"

#include <algorithm>
#include <cstring>

#include "editor/compiler/MapBytes.h"
#include "editor/compiler/MapOctree.h"

namespace mapc {

bool WriteLevelMap(const AseScene& scene, const CompileSettings& settings, CompiledMap& map,
                   std::vector<uint8_t>& mapBytes, std::vector<uint8_t>& nakBytes, SummaryLog& log,
                   std::string& error, const StatusText& status) {
  mapBytes.clear();
  // The level world draws by (material, light-map page) pairs and holds at
  // most 1024 of them: a map that needs more would be refused at load.
  {
    // Each key packs the material above the low 16 bits of the block value: material 3 with 5
    // becomes 0x00030005. Sorting comes first because std::unique removes only neighbouring
    // duplicates.
    std::vector<uint32_t> pairs;
    for (const MapPolygon& p : map.polygons) {
      pairs.push_back(uint32_t(p.material) << 16 | (p.staticBlock & 0xFFFF));
      for (const DynamicLightSlot& slot : p.slots)
        if (slot.light != kFree) pairs.push_back(uint32_t(p.material) << 16 | (slot.block & 0xFFFF));
    }
    std::sort(pairs.begin(), pairs.end());
    const size_t distinct = size_t(std::unique(pairs.begin(), pairs.end()) - pairs.begin());
    if (distinct > kMaxMaterialPagePairs) {
      error = "the map needs " + std::to_string(distinct) + " pairs of material and light-map page (the level " +
              "world holds " + std::to_string(kMaxMaterialPagePairs) + "): use fewer materials";
      return false;
    }
  }
  ByteOut o{mapBytes};
  const bool ao = settings.BuildAmbientOcclusion;
  o.U32(ao ? 0x300 : 0x200);
  char tag[16] = {};
  // The lengths 12 and 13 leave out the terminator; the zeroed array pads the tag to its fixed 16
  // bytes.
  std::memcpy(tag, ao ? "Kravo AO Map" : "Kravo Hdr Map", ao ? 12 : 13);
  o.Raw(tag, 16);
  // The octree is appended to the same buffer that o writes to, so this call has to stay between
  // the tag and the page count.
  if (!WriteMapOctree(scene, map, mapBytes, error, status)) return false;
  auto& pages = map.pages.Pages();
  o.U32(uint32_t(pages.size()));
  for (const LightmapPage& page : pages) {
    o.U16(kPageSize);
    o.U16(kPageSize);
    // Ambient occlusion maps store one byte per texel here, the others three floats, so the size
    // of a page depends on the version written at the start.
    if (ao)
      mapBytes.insert(mapBytes.end(), size_t(kPageSize) * kPageSize, 0xFF);
    else
      o.Fs(page.texels.data(), size_t(kPageSize) * kPageSize * 3);
  }
  // This count takes 16 bits, unlike the 32-bit counts of the tables after it.
  o.U16(uint16_t(scene.slots.size()));
  o.U32(852);
  for (const MaterialSlot& s : scene.slots) {
    ByteRecord r(852);
    r.Text(0, s.path, 256);
    r.Put<uint8_t>(256, s.cull);
    r.Put<uint8_t>(257, s.blend);
    r.Put<uint8_t>(258, s.used);
    r.Put<float>(260, s.scrollU);
    r.Put<float>(264, s.scrollV);
    r.Put<uint32_t>(272, s.flags);
    r.Put<float>(276, s.selfIllum);
    r.Put<uint8_t>(312, s.specularKind);
    r.Put<uint8_t>(313, s.specularLevel);
    // The level world's defaults of the fields the compiler leaves alone.
    r.Put<int32_t>(456, -1);
    r.Put<int32_t>(752, -1);
    r.Put<float>(772, 50.0f);
    r.Put<float>(776, 32.0f);
    r.Put<float>(784, 255.0f);
    r.Put<int32_t>(792, -1);
    r.Put<uint32_t>(796, 0xFFA5A5A5u);
    r.Put<uint8_t>(802, 255);
    o.Raw(r.bytes.data(), r.bytes.size());
  }
  log.Printf("Num Fires:%d\n", int(scene.fires.size()));
  o.U32(uint32_t(scene.fires.size()));
  o.U32(568);
  for (const FireEntry& f : scene.fires) {
    ByteRecord r(568);
    r.Put<uint8_t>(0, 1);
    r.Floats(4, f.position, 3);
    r.Put<float>(16, f.size);
    r.Put<uint32_t>(20, f.value);
    r.Put<float>(24, -1.0f);
    o.Raw(r.bytes.data(), r.bytes.size());
  }
  o.U32(scene.ambient);
  o.U32(uint32_t(scene.lights.size()));
  o.U32(548);
  for (const LevelLight& l : scene.lights) {
    ByteRecord r(548);
    r.Put<uint8_t>(0, l.used);
    r.Put<uint8_t>(1, l.shadows);
    r.Put<uint8_t>(2, l.type);
    r.Floats(4, l.colour, 3);
    r.Put<float>(16, l.intensity);
    r.Put<uint8_t>(20, l.attenuation);
    r.Put<float>(24, l.nearDist);
    r.Put<float>(28, l.farDist);
    r.Put<float>(32, l.hotspot);
    r.Put<float>(36, l.falloff);
    r.Floats(40, l.position, 3);
    r.Floats(52, l.direction, 3);
    r.Put<float>(64, l.targetDistance);
    r.Put<uint8_t>(68, l.dynamicNumber);
    r.Put<float>(72, l.phase);
    r.Put<float>(76, l.speed);
    r.Put<int32_t>(80, -1);
    r.Floats(236, l.plane, 4);
    r.Put<uint8_t>(277, l.specularOff);
    std::memcpy(&r.bytes[332], l.name, 32);
    r.Put<uint8_t>(452, 1);
    o.Raw(r.bytes.data(), r.bytes.size());
  }
  char reflection[256] = {};
  // Copying 255 of the 256 bytes keeps the last one zero, so the stored name is terminated even
  // when the source fills its buffer.
  std::memcpy(reflection, scene.reflectionTexture, 255);
  o.Raw(reflection, 256);
  // Portals and mirrors share one record layout and are told apart only by their order in the
  // file. The address comparison below picks out the portal table, whose records alone carry the
  // kind byte.
  for (const auto* table : {&scene.portals, &scene.mirrors}) {
    o.U32(uint32_t(table->size()));
    o.U32(92);
    for (const MapPortal& p : *table) {
      ByteRecord r(92);
      r.Floats(0, &p.corners[0][0], 12);
      if (table == &scene.portals) r.Put<uint8_t>(89, p.kind);
      o.Raw(r.bytes.data(), r.bytes.size());
    }
  }
  o.U32(uint32_t(scene.volumetrics.size()));
  o.U32(44);
  for (const VolumetricEntry& v : scene.volumetrics) {
    ByteRecord r(44);
    r.Put<uint8_t>(1, v.kind);
    r.Floats(4, v.position, 3);
    r.Put<float>(16, v.radius);
    // The squared radius is stored next to the radius, 25 for a radius of 5, so the two fields
    // must change together.
    r.Put<float>(20, v.radius * v.radius);
    r.Put<uint32_t>(24, v.colour);
    r.Put<float>(28, v.density);
    r.Put<uint8_t>(32, v.parameter);
    r.Put<float>(36, v.phase);
    r.Put<float>(40, v.speed);
    o.Raw(r.bytes.data(), r.bytes.size());
  }
  // Static meshes: the record, its vertex colours, then per instance its
  // dynamic lights' colours. A mesh whose model was not found is stored as
  // such (no colours); the level world skips it.
  o.U32(uint32_t(scene.staticMeshes.size()));
  o.U32(768);
  for (size_t i = 0; i < scene.staticMeshes.size(); ++i) {
    const MapModelInstance& m = scene.staticMeshes[i];
    // b is null when the mesh has no bake entry or its model index is negative. The record is
    // still written, with byte 612 set to 1 and model and lights at -1, so the table keeps one
    // record per mesh.
    const MeshBake* b = i < map.meshes.size() && map.meshes[i].model >= 0 ? &map.meshes[i] : nullptr;
    ByteRecord r(768);
    r.Text(0, m.path.c_str(), 512);
    r.Floats(512, m.world, 16);
    r.Put<uint8_t>(612, b ? 0 : 1);
    r.Put<uint8_t>(613, 1);
    r.Put<uint8_t>(615, 1);
    r.Put<int32_t>(616, b ? b->model : -1);
    for (int k = 0; k < 8; ++k) r.Put<int32_t>(696 + 4 * k, b ? b->lights[k] : -1);
    if (b) {
      r.Floats(624, b->centre, 3);
      r.Floats(636, b->minMinusCentre, 3);
      r.Floats(648, b->maxMinusCentre, 3);
      r.Floats(660, b->half, 3);
      r.Put<float>(672, b->radius);
      r.Put<uint8_t>(676, 1);
      // The number of colours that directly follow this record. Records are therefore not evenly
      // spaced, and a reader needs this value to find the next one.
      r.Put<uint32_t>(688, uint32_t(b->colours.size()));
    }
    o.Raw(r.bytes.data(), r.bytes.size());
    if (b) o.Raw(b->colours.data(), b->colours.size() * 4);
  }
  for (size_t i = 0; i < scene.staticMeshes.size(); ++i) {
    const MeshBake* b = i < map.meshes.size() && map.meshes[i].model >= 0 ? &map.meshes[i] : nullptr;
    // Counts the lights up to the first -1, so used entries must sit at the front: {4, 9, -1, ...}
    // gives 2, and an entry behind a gap gets no colours written. Meshes without a bake still
    // write a count of 0, which keeps this list in step with the mesh table.
    uint32_t k = 0;
    while (b && k < 8 && b->lights[k] != -1) ++k;
    o.U32(k);
    for (uint32_t j = 0; j < k; ++j) o.Raw(b->lightColours[j].data(), b->lightColours[j].size() * 4);
  }

  // The dynamic objects go to their own buffer with the same count and size header. A record is a
  // path of 292 bytes plus a matrix of 16 floats, 292 + 64 = 356.
  nakBytes.clear();
  ByteOut n{nakBytes};
  n.U32(uint32_t(scene.dynamicObjects.size()));
  n.U32(356);
  for (const MapNakRecord& m : scene.dynamicObjects) {
    ByteRecord r(356);
    r.Text(0, m.path.c_str(), 292);
    r.Floats(292, m.world, 16);
    n.Raw(r.bytes.data(), r.bytes.size());
  }
  return true;
}

}  // namespace mapc
