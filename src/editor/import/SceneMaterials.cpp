// The scene's materials: every material and submaterial becomes a material
// slot (texture path, blend, cull, scroll, specular and lighting flags from
// its name and its lines); equal slots are shared.
#include "editor/import/AseScene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "editor/import/AseReader.h"

namespace mapc {

namespace ase {

// Expects the reader on the line after the material class. The optional lines are tested in one
// fixed order, and each match moves the reader one line on, so a line that comes out of this order
// is not recognised. When diffuse comes back true the reader still stands on the diffuse map line,
// from where TextureStep searches for the bitmap.
void AseReader::ApplyProperties(MaterialSlot& slot, bool& diffuse) {
  char word[kAseLineLength];
  int value = 0;
  diffuse = false;
  if (Match(r.line, "\t*MATERIAL_WIRESIZE %1023s", 1, word)) {
    // Added with OR, so the flags that the name prefixes have already set stay in place.
    slot.flags |= PolygonFlags::NeverShared;
    r.Next();
  }
  if (Match(r.line, "\t*MATERIAL_TWOSIDED %1023s", 1, word)) {
    slot.cull = kCullTwoSided;
    r.Next();
  } else {
    slot.cull = kCullOneSided;
  }
  if (Match(r.line, "\t*FILTER_ADD %1023s", 1, word)) {
    slot.blend = BlendKind::Additive;
    r.Next();
  }
  if (Match(r.line, "\t*FILTER_SUB %1023s", 1, word)) {
    slot.blend = BlendKind::Subtractive;
    r.Next();
  }
  if (Match(r.line, "\t*FILTER_NONE %1023s", 1, word)) r.Next();
  // A percentage: 50 is stored as 0.5, and 100 also turns lighting off for the slot.
  if (Match(r.line, "\t*SELF_ILLUM %d", 1, &value)) {
    slot.selfIllum = std::min(std::max(value, 0), 100) * 0.01f;
    if (value == 100) slot.flags |= PolygonFlags::NoLighting;
    r.Next();
  }
  if (Match(r.line, "\t*SPECULAR_GLOW %d", 1, &value)) {
    value = std::min(std::max(value, 0), 100);
    // Scales 0..100 to a byte: 50 gives 127 and 100 gives 255. Kind 1 is set for a level above
    // zero; a shine map found later in TextureStep replaces it with kind 2.
    slot.specularLevel = uint8_t(value * 2.55f);
    if (value != 0) slot.specularKind = 1;
    r.Next();
  }
  if (Match(r.line, "\t*MAP_DIFFUSE %1023s", 1, word)) diffuse = true;
}

// Cuts a bitmap token four characters after its first '.'; false when it has none.
bool AseReader::CutAtExtension(char* token) {
  char* dot = std::strchr(token, '.');
  if (!dot) return false;
  // Keeps the dot and three characters, which also drops the closing quote: .tga" becomes .tga.
  if (std::strlen(dot) > 4) dot[4] = 0;
  return true;
}

// Returns the slot index, -1 when the material gets no slot, -2 on a stop.
int AseReader::TextureStep(MaterialSlot& slot, bool sub, const char* caption) {
  char token[kAseLineLength];
  if (!Until([&] { return Match(r.line, "\t*BITMAP %1023s", 1, token); })) {
    log.Warning("material %s: no bitmap line before the end of the scene", caption);
    return -1;
  }
  if (!CutAtExtension(token)) {
    log.Warning("Wrong texture name: material %s, line %u: texture skipped", caption, r.LineNumber());
    return -1;
  }
  // Keeps the path from the textures folder on, so "D:\art\textures\wall.tga" is stored as
  // textures\wall.tga. strstr is case-sensitive, hence the three spellings; a path with none of
  // them is kept whole.
  const char* path = std::strstr(token, "textures");
  if (!path) path = std::strstr(token, "TEXTURES");
  if (!path) path = std::strstr(token, "Textures");
  if (!path) path = token;
  // A path as long as the field is refused too, since the terminating zero needs the last byte.
  if (std::strlen(path) >= sizeof slot.path) {
    log.Warning("material %s: texture path longer than %zu characters: texture skipped", caption,
                sizeof slot.path - 1);
    return -1;
  }
  std::snprintf(slot.path, sizeof slot.path, "%s", path);
  r.Skip(2);
  char word[kAseLineLength];
  const char* trimmed = r.line + std::strspn(r.line, " \t");
  // For a submaterial, a closing brace here means that it ends without a second map. Otherwise at
  // most one further map is taken: shine, opacity or reflection, whichever stands on this line.
  if (!(sub && trimmed[0] == '}')) {
    if (Match(r.line, "\t*MAP_SHINE %1023s", 1, word)) {
      slot.specularKind = 2;
      r.Skip(7);
    } else if (Match(r.line, "\t*MAP_OPACITY %1023s", 1, word)) {
      // A provisional value: RegisterMaterialSlot replaces it once the image has been loaded and
      // classified.
      slot.blend = BlendKind::OpacityMap;
      r.Skip(7);
    } else if (Match(r.line, "\t*MAP_REFLECT %1023s", 1, word)) {
      slot.flags |= PolygonFlags::Reflective;
      // Stops on the bitmap line of the reflection map, which is matched next without a search.
      r.Skip(5);
      char reflect[kAseLineLength];
      if (Match(r.line, "\t*BITMAP %1023s", 1, reflect) && CutAtExtension(reflect)) {
        // The name after the opening quote and a drive prefix such as C:\ .
        const size_t n = std::strlen(reflect);
        const char* from = n > 4 ? reflect + 4 : reflect + n;
        // The scene holds a single reflection texture, so the last reflective material read
        // decides it.
        std::snprintf(scene.reflectionTexture, sizeof scene.reflectionTexture, "%.255s", from);
      } else {
        log.Warning("material %s: reflection map without a bitmap (line %u)", caption, r.LineNumber());
      }
    }
  }
  int index = RegisterMaterialSlot(scene, slot);
  if (index < 0) {
    Fail("Error Materials>65535");
    return -2;
  }
  return index;
}

// Gives each submaterial a fresh slot, so that neither the parent's name prefixes nor the previous
// submaterial's settings carry over.
static void ResetPending(MaterialSlot& s) { s = MaterialSlot(); }

// Goes from the material list to the map that ReadObjects uses to turn a face's material and
// submaterial numbers into a slot. For each entry the name prefixes come first, then
// ApplyProperties, then TextureStep if there is a diffuse map. A list that is missing or breaks
// off gives a warning and true, keeping the slots gathered so far; bad counts, numbers out of
// sequence or a full slot table fail the import.
bool AseReader::ReadMaterials() {
  int count = 0;
  if (!UntilFromCurrent([&] { return Match(r.line, "\t*MATERIAL_COUNT %d", 1, &count); })) {
    log.Warning("the scene has no material list");
    return true;
  }
  // The limit matches ReadObjects, which accepts material and submaterial numbers from 0 to 255.
  if (count > 256) return Fail("Error, MATERIAL > 256 (%d materials)", count);
  if (count < 0) return Fail("Error, MATERIAL: count %d", count);
  for (int m = 0; m < count; ++m) {
    int number = -1;
    if (!UntilFromCurrent([&] { return Match(r.line, "\t*MATERIAL %d", 1, &number); })) {
      log.Warning("the scene lists %d materials but ends after %d", count, m);
      return true;
    }
    if (number != m) return Fail("Error, MATERIAL: material %d expected, %d found", m, number);
    char name[kAseLineLength] = {};
    if (!Until([&] { return Match(r.line, "\t*MATERIAL_NAME %1023s", 1, name); })) {
      log.Warning("material %d has no name; the scene ends", m);
      return true;
    }
    char caption[64];
    std::snprintf(caption, sizeof caption, "%.63s", AfterQuote(name));
    MaterialSlot pending;
    ApplyMaterialNamePrefixes(AfterQuote(name), pending);
    char cls[kAseLineLength];
    if (!Until([&] { return Match(r.line, "\t*MATERIAL_CLASS %1023s", 1, cls); })) {
      log.Warning("material %s has no class line; the scene ends", caption);
      return true;
    }
    r.Next();
    int subCount = 0;
    // The line right after the class tells the two forms apart. With submaterials the parent gets
    // no slot of its own; without them the material is stored as submaterial 0.
    if (Match(r.line, "\t*NUMSUBMTLS %d", 1, &subCount)) {
      if (subCount > 256) return Fail("Error, SUBMATERIAL > 256 (material %s: %d)", caption, subCount);
      if (subCount < 0) return Fail("Error, SUBMATERIAL: material %s count %d", caption, subCount);
      for (int s = 0; s < subCount; ++s) {
        int subNumber = -1;
        char subName[kAseLineLength];
        if (!UntilFromCurrent(
                [&] { return Match(r.line, "\t*SUBMATERIAL %d %1023s", 2, &subNumber, subName); })) {
          log.Warning("material %s lists %d submaterials but the scene ends after %d", caption, subCount, s);
          return true;
        }
        if (subNumber != s) return Fail("in material %d submaterial %d not found (%s)", m, s, caption);
        ResetPending(pending);
        r.Next();
        if (Match(r.line, "\t*MATERIAL_NAME %1023s", 1, subName))
          ApplyMaterialNamePrefixes(AfterQuote(subName), pending);
        if (!Until([&] { return Match(r.line, "\t*MATERIAL_CLASS %1023s", 1, cls); })) {
          log.Warning("submaterial %d of %s has no class line; the scene ends", s, caption);
          return true;
        }
        r.Next();
        bool diffuse = false;
        ApplyProperties(pending, diffuse);
        if (diffuse) {
          int slot = TextureStep(pending, true, caption);
          if (slot == -2) return false;
          // Without a diffuse map or a usable texture the map entry is left untouched and no slot
          // is made.
          if (slot >= 0) scene.MapEntry(m, s) = int16_t(slot);
        }
      }
    } else {
      bool diffuse = false;
      ApplyProperties(pending, diffuse);
      if (diffuse) {
        int slot = TextureStep(pending, false, caption);
        if (slot == -2) return false;
        if (slot >= 0) scene.MapEntry(m, 0) = int16_t(slot);
      }
    }
  }
  return true;
}

}  // namespace ase

using namespace ase;

// Tests run from top to bottom and a later match overwrites an earlier one. "water_sin_" names
// also match "water_", whose digits lie elsewhere, so the more special test must come second to
// set the right scroll.
void ApplyMaterialNamePrefixes(const char* name, MaterialSlot& slot) {
  using namespace PolygonFlags;
  auto scroll = [&](size_t us, size_t vs, size_t u0, size_t v0) {
    // Three digits are thousandths and the sign stands apart: "scroll_+-_250_100" gives 0.25 for U
    // and -0.1 for V.
    slot.scrollU = DigitsAt(name, u0, u0 + 2) * SignAt(name, us) * 0.001f;
    slot.scrollV = DigitsAt(name, v0, v0 + 2) * SignAt(name, vs) * 0.001f;
  };
  if (Prefix(name, "no_shade_scroll_")) {
    slot.flags = CastsNoShadow;
    scroll(16, 17, 19, 23);
  }
  if (Prefix(name, "scroll_")) scroll(7, 8, 10, 14);
  if (Prefix(name, "water_")) {
    slot.blend = BlendKind::Water;
    scroll(6, 7, 9, 13);
  }
  if (Prefix(name, "water_sin")) {
    slot.flags = WaterSine;
    slot.blend = BlendKind::Water;
    scroll(10, 11, 13, 17);
  }
  static const struct {
    const char* prefix;
    uint32_t value;
  } kFlags[] = {
      {"caustic_", Caustic},
      {"nolight_", SelfIllumOnly},
      {"caustic1_", SecondCaustic},
      {"no_shadow", CastsNoShadow},
      {"dirt_", RandomDarkening},
      {"no_cast_shadow", ReceivesNoShadows},
      {"ambient_", AmbientOnly | CastsNoShadow},
      {"2x2_", SmallestLightmap},
      {"low2_", HalfLightmap},
      {"low4_", Low4Lightmap},
      {"low8_", Low8Lightmap},
      {"low2_phong_", SmoothNormals | HalfLightmap},
      {"low4_phong_", Low4Lightmap | SmoothNormals},
      {"low8_phong_", Low8Lightmap | SmoothNormals},
      {"phong_", SmoothNormals},
      {"hi2_", Low8Lightmap},  // the same bit as "low8_"
      {"hi4_", QuadrupleLightmap},
      {"hi8_", Hi8Lightmap},
      {"hi2_phong_", Low8Lightmap | SmoothNormals},
      {"hi4_phong_", SmoothNormals | QuadrupleLightmap},
      {"hi8_phong_", Hi8Lightmap | SmoothNormals},
      {"collide_", Collide},
      {"glass_", Glass | Collide},
  };
  // Assigned, not combined, so the last matching row wins: "low2_phong_" matches "low2_" first and
  // then its own row. A longer prefix must stay below the shorter one it begins with.
  for (const auto& p : kFlags)
    if (Prefix(name, p.prefix)) slot.flags = p.value;
}

// Returns the index of an equal slot or appends a new one; -1 means that the table is full, which
// TextureStep turns into a failed import.
int RegisterMaterialSlot(AseScene& scene, const MaterialSlot& pending) {
  // A NeverShared material skips the search and takes a new slot even if an equal one exists.
  if (!(pending.flags & PolygonFlags::NeverShared)) {
    for (size_t i = 0; i < scene.slots.size(); ++i) {
      const MaterialSlot& s = scene.slots[i];
      if (strcasecmp(s.path, pending.path) == 0 && s.blend == pending.blend && s.cull == pending.cull &&
          s.flags == pending.flags && s.selfIllum == pending.selfIllum && s.scrollU == pending.scrollU &&
          s.scrollV == pending.scrollV && s.specularKind == pending.specularKind &&
          s.specularLevel == pending.specularLevel && !(s.flags & PolygonFlags::NeverShared))
        return int(i);
    }
  }
  if (scene.slots.size() >= kMaxMaterialSlots) return -1;
  scene.slots.push_back(pending);
  MaterialSlot& slot = scene.slots.back();
  // The alpha image is loaded once, when the slot is created, and not for opaque or water slots.
  // If it can't be loaded, an opacity-mapped slot keeps its provisional blend.
  if (slot.blend != BlendKind::None && slot.blend != BlendKind::Water) {
    slot.alphaImage = LoadMaterialAlphaImage(slot.path);
    if (slot.alphaImage && slot.blend == BlendKind::OpacityMap) slot.blend = ClassifyOpacityMap(*slot.alphaImage);
  }
  return int(scene.slots.size() - 1);
}

}  // namespace mapc
