// The scene's lights: the level lights with their light planes, and the
// lights that stand for volumetric, fire and smoke sources.
#include "editor/import/AseScene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "editor/import/AseReader.h"

namespace mapc {

namespace ase {

// Walks the light objects in file order. The searches run forward, so the lines of a light must
// stand in the order in which they are asked for here. A light that breaks off ends the loop with
// a warning and the lights read so far are kept; a missing target is the one case that fails the
// import. One light can feed several tables: fires, volumetric sources, the smoke count and the
// light list.
bool AseReader::ReadLights() {
  r.Rewind();
  for (uint32_t k = 0; k < scene.lightObjectCount; ++k) {
    char c;
    if (!Until([&] { return Match(r.line, "*LIGHTOBJECT %c", 1, &c); })) break;
    LevelLight light;
    char token[kAseLineLength] = {};
    r.Next();
    if (!Match(r.line, " *NODE_NAME %1023s", 1, token)) {
      log.Warning("light object at line %u has no name line", r.LineNumber());
      token[0] = 0;
    }
    std::memcpy(light.name, token, std::min(sizeof light.name, std::strlen(token)));
    const char* name = AfterQuote(token);
    VolumetricEntry vol;
    bool volumetric = false;
    char word[kAseLineLength] = {};
    bool typed = false;
    // The name is parsed again for each line up to the type line, so a dynamic or volumetric name
    // calls RandomPhase once per line; moving this out of the loop changes how many phases are
    // drawn.
    do {
      light.dynamicNumber = kStaticLight;
      volumetric = false;
      if (Prefix(name, "dynamic")) {
        // "dynamic_05_250" gives number 5 and speed 0.25.
        light.dynamicNumber = uint8_t(DigitsAt(name, 8, 9));
        light.speed = DigitsAt(name, 11, 13) * 0.001f;
        light.phase = RandomPhase();
      }
      // Volumetric sources: kind, then the positions of the parameter and
      // the speed digits in the name.
      auto volumetricFrom = [&](uint8_t kind, size_t parameterAt, size_t speedAt) {
        vol = VolumetricEntry();
        vol.kind = kind;
        vol.parameter = uint8_t(DigitsAt(name, parameterAt, parameterAt + 1));
        vol.speed = DigitsAt(name, speedAt, speedAt + 2) * 0.001f;
        vol.phase = RandomPhase();
        volumetric = true;
      };
      // "volumetric_fog_12_250" gives kind 1, parameter 12 and speed 0.25; after
      // "volumetric_light" the digits sit two places further on.
      if (Prefix(name, "volumetric_fog")) volumetricFrom(1, 15, 18);
      if (Prefix(name, "volumetric_light")) volumetricFrom(2, 17, 20);
      if (!r.Next()) break;
      typed = Match(r.line, " *LIGHT_TYPE %1023s", 1, word);
    } while (!typed);
    if (!typed) {
      log.Warning("light %s has no type line; the scene ends", name);
      break;
    }
    // Only the first letter counts. Types 1 and 2 need a target, read further down; type 0 has
    // none.
    light.type = word[0] == 'D' ? 1 : word[0] == 'T' ? 2 : 0;
    int value = 0;
    float f[3];
    if (Until([&] { return Match(r.line, " *LIGHT_SHADOWS %1023s", 1, word); })) light.shadows = word[0] != 'O';
    if (Until([&] { return Match(r.line, " *LIGHT_USELIGHT %d", 1, &value); })) light.used = uint8_t(value != 0);
    if (Until([&] { return Match(r.line, " *LIGHT_COLOR %f %f %f", 3, &f[0], &f[1], &f[2]); }))
      for (int i = 0; i < 3; ++i) light.colour[i] = std::isfinite(f[i]) ? f[i] : 0.0f;
    if (Until([&] { return Match(r.line, " *LIGHT_INTENS %f", 1, &f[0]); }))
      light.intensity = std::isfinite(f[0]) ? f[0] : 0.0f;
    // The angle in the file is the full cone in degrees, and the light keeps the cosine of half of
    // it: 60 gives cos 30°, about 0.866.
    if (Until([&] { return Match(r.line, " *LIGHT_HOTSPOT %f", 1, &f[0]); }))
      light.hotspot = std::cos(f[0] * 0.017453292f * 0.5f);
    if (Until([&] { return Match(r.line, " *LIGHT_FALLOFF %f", 1, &f[0]); }))
      light.falloff = std::cos(f[0] * 0.017453292f * 0.5f);
    // The line after the falloff decides the attenuation: a target distance there means none,
    // anything else means that start and end distances are looked for, beginning with this same
    // line.
    r.Next();
    if (Match(r.line, " *LIGHT_TDIST %f", 1, &f[0])) {
      light.attenuation = 0;
    } else {
      light.attenuation = 1;
      if (UntilFromCurrent([&] { return Match(r.line, " *LIGHT_ATTNSTART %f", 1, &f[0]); }))
        light.nearDist = std::isfinite(f[0]) ? f[0] : 0.0f;
      if (UntilFromCurrent([&] { return Match(r.line, " *LIGHT_ATTNEND %f", 1, &f[0]); }))
        light.farDist = std::isfinite(f[0]) ? f[0] : 0.0f;
    }
    if (Until([&] { return Match(r.line, " *LIGHT_SPECULAR %d", 1, &value); })) light.specularOff = value == 0;
    if (!Until([&] { return Match(r.line, " *CONTROL_POS_TRACK %c", 1, &c); })) {
      log.Warning("light %s has no position track; the scene ends", name);
      break;
    }
    const float origin[3] = {0, 0, 0};
    TransformPoint(ReadTransform(), origin, light.position);
    const uint32_t colour = PackLightColour(light.colour);
    if (Prefix(name, "fire")) {
      if (scene.fires.size() < kMaxFires) {
        FireEntry fire;
        std::memcpy(fire.position, light.position, sizeof fire.position);
        fire.size = light.intensity;
        // The colour fills the low 24 bits and two digits of the name the top byte: "fire07" with
        // colour FF7F00 gives 0x07FF7F00.
        fire.value = (colour & 0xFFFFFFu) | (uint32_t(DigitsAt(name, 4, 5) & 0xFF) << 24);
        scene.fires.push_back(fire);
      } else {
        log.Warning("fire light %s: the fire table is full", name);
      }
    }
    // The next position track inside the same light object is the target's; reaching another light
    // object first means there is none.
    if (light.type == 1 || light.type == 2) {
      bool found = false;
      while (r.Next()) {
        if (Match(r.line, "*LIGHTOBJECT %c", 1, &c)) break;
        if (Match(r.line, " *CONTROL_POS_TRACK %c", 1, &c)) {
          found = true;
          break;
        }
      }
      if (!found) return Fail("Error, light without target: %s", light.name[0] ? name : "(no name)");
      float target[3];
      TransformPoint(ReadTransform(), origin, target);
      // The direction runs from the target to the light. A light at (0, 200, 0) aimed at the
      // origin gets direction (0, 1, 0), distance 200 and plane (0, 1, 0, -200), which passes
      // through the light.
      float d[3] = {light.position[0] - target[0], light.position[1] - target[1], light.position[2] - target[2]};
      float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      light.targetDistance = len;
      if (len > 0)
        for (float& x : d) x /= len;
      else
        d[1] = 1;  // a target on the light: straight down
      std::memcpy(light.direction, d, sizeof d);
      light.plane[0] = d[0];
      light.plane[1] = d[1];
      light.plane[2] = d[2];
      light.plane[3] = -(d[0] * light.position[0] + d[1] * light.position[1] + d[2] * light.position[2]);
    }
    // Needs an attenuated light, because the far distance becomes the radius and divides the
    // density: intensity 1 and distance 255 give 0.5.
    if (volumetric && light.type == 0 && light.attenuation) {
      if (scene.volumetrics.size() < kMaxVolumetricSources) {
        std::memcpy(vol.position, light.position, sizeof vol.position);
        vol.radius = light.farDist;
        vol.colour = colour;
        vol.density = light.farDist > 0 ? light.intensity / (2.0f * light.farDist) * 255.0f : 0.0f;
        scene.volumetrics.push_back(vol);
      } else {
        log.Warning("volumetric light %s: the table of %u sources is full", name, kMaxVolumetricSources);
      }
    }
    if (Prefix(name, "smoke_")) {
      if (scene.smokeSources < kMaxSmokeSources)
        scene.smokeSources++;
      else
        log.Warning("smoke light %s: the emitter table is full", name);
    }
    // The used flag governs just the light list; the fire, volumetric and smoke entries made above
    // stay even for an unused light.
    if (light.used && scene.lights.size() >= kMaxLights) {
      log.Warning("light %s: the map holds at most %u lights", name, kMaxLights);
    } else if (light.used) {
      if (light.dynamicNumber != kStaticLight) scene.dynamicLightsUsed++;
      scene.lights.push_back(light);
    }
  }
  r.Rewind();
  return true;
}

}  // namespace ase

uint32_t PackLightColour(const float rgb[3]) {
  auto channel = [](float f) -> uint32_t {
    float v = std::trunc(f * 255.0f);
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0.
    // Fractions are cut: 0.5 gives 127.
    if (!(v >= 0)) v = 0;
    if (v > 255) v = 255;
    return uint32_t(v);
  };
  return (channel(rgb[0]) << 16) | (channel(rgb[1]) << 8) | channel(rgb[2]);
}

}  // namespace mapc
