// The demo level as a scene export (".ase") for the level compiler: the two
// rooms' floor tiles with their two materials, the wall between the rooms
// with its doorway (a portal and the door's place), a ramp in the second
// room, the sun and the two lamps, the beam of light under the first lamp
// (a static mesh), the door as a dynamic object and, with the views, the
// mirror of the second room. `engine -mapcompile` turns it into the demo's
// level map with baked light maps: the sun falls in slantwise, so the wall
// casts its shadow into the second room.
#pragma once

#include <array>
#include <string>

#include "../tests/support/AseWriter.h"
#include "DemoEffects.h"
#include "DemoLevel.h"
#include "DemoViews.h"

namespace demoscene {

// The doorway in the wall (x = 0): z from kDoorZ0 to kDoorZ1, up to kDoorTop.
constexpr float kDoorZ0 = 200.0f, kDoorZ1 = 300.0f, kDoorTop = 200.0f, kWallHeight = 300.0f;
// The ramp in the second room's far corner: x from kRampX0 to kRampX1, rising
// from the floor at z = kRampZ0 to kRampTop at z = kRampZ1.
constexpr float kRampX0 = 400.0f, kRampX1 = 490.0f, kRampZ0 = 300.0f, kRampZ1 = 470.0f, kRampTop = 60.0f;
// The sun: its direction (from the sky down, towards +x) and strength; and
// the sky's light, from above the second room's open side, which casts no
// shadows and also lights the wall's face. With the baked ambient they give
// the floors and the wall about the light they had before the maps were
// baked; in the wall's shadow the ambient, the sky and the lamps remain.
constexpr asewriter::Vec3 kSunFrom = {-400.0f, 1000.0f, -100.0f}, kSkyFrom = {1000.0f, 1000.0f, 0.0f};
constexpr float kSunIntensity = 0.08f, kSkyIntensity = 0.25f;
// The ambient light baked into every lumel; the map stores it as the byte 16,
// which the engine multiplies by 4 for models.
constexpr float kAmbient = 16.5f / 255.0f;

// A mirror (or portal) object whose record in the compiled map lists the
// corners in this order.
inline asewriter::Object MirrorQuad(const std::string& name, const std::array<asewriter::Vec3, 4>& corners) {
  return asewriter::Quad(name, corners[1], corners[2], corners[3], corners[0], -1);
}

// tiles x tiles floor quads of 100 units per room; `views` adds the mirror
// the demo's camera path looks into.
inline asewriter::Scene DemoAse(int tiles = 5, bool views = false) {
  using asewriter::Vec3;
  asewriter::Scene s;
  s.ambient = {kAmbient, kAmbient, kAmbient};
  s.materials.push_back({"floor", "textures/demo/floor.dds"});
  s.materials.push_back({"floor1", "textures/demo/floor1.dds"});
  s.materials.push_back({"collide_wall", "textures/demo/floor.dds"});
  const float size = 100.0f * float(tiles);
  // Four times the light-map density of the defaults on the floors and the
  // wall (their shadows and the lamps' pools stay sharp).
  for (int room = 0; room < 2; ++room) {
    asewriter::Object floor;
    floor.name = room == 0 ? "\"hi_floor_room1\"" : "\"hi_floor_room2\"";
    const float x0 = room == 0 ? -size : 0.0f;
    for (int i = 0; i < tiles; ++i)
      for (int j = 0; j < tiles; ++j) {
        const int first = int(floor.vertices.size());
        const float xa = x0 + 100.0f * float(i), za = 100.0f * float(j);
        floor.vertices.push_back({xa, 0, za});
        floor.vertices.push_back({xa + 100, 0, za});
        floor.vertices.push_back({xa + 100, 0, za + 100});
        floor.vertices.push_back({xa, 0, za + 100});
        // The compiler flips v: these give (0, 0) at the tile's low corner.
        floor.tverts.push_back({0, 1});
        floor.tverts.push_back({1, 1});
        floor.tverts.push_back({1, 0});
        floor.tverts.push_back({0, 0});
        const int material = (room + i + j) % 2;
        floor.faces.push_back({first, first + 1, first + 2, material, 0});
        floor.faces.push_back({first, first + 2, first + 3, material, 0});
        floor.tfaces.push_back({first, first + 1, first + 2});
        floor.tfaces.push_back({first, first + 2, first + 3});
      }
    s.objects.push_back(floor);
  }
  // The wall in the plane x = 0, facing the second room (+x), around its
  // doorway: the part before it, the part after it and the lintel.
  auto wall = [&s](const char* name, float z0, float z1, float y0) {
    s.objects.push_back(asewriter::Quad(name, {0, y0, z0}, {0, y0, z1}, {0, kWallHeight, z1},
                                        {0, kWallHeight, z0}, 2));
  };
  wall("hi_wall_a", 0, kDoorZ0, 0);
  wall("hi_wall_b", kDoorZ1, size, 0);
  wall("hi_wall_lintel", kDoorZ0, kDoorZ1, kDoorTop);
  s.objects.push_back(asewriter::Quad("portal_door", {0, 0, kDoorZ0}, {0, 0, kDoorZ1}, {0, kDoorTop, kDoorZ1},
                                      {0, kDoorTop, kDoorZ0}, -1));
  // The ramp: its slope, the face at its high end and its two sides.
  {
    asewriter::Object ramp;
    ramp.name = "\"ramp\"";
    ramp.vertices = {{kRampX0, 0, kRampZ0}, {kRampX1, 0, kRampZ0}, {kRampX1, kRampTop, kRampZ1},
                     {kRampX0, kRampTop, kRampZ1}, {kRampX0, 0, kRampZ1}, {kRampX1, 0, kRampZ1}};
    // Corner order: each face's normal points out of the ramp.
    const std::array<int, 3> faces[] = {{0, 1, 2}, {0, 2, 3}, {4, 2, 5}, {4, 3, 2}, {0, 3, 4}, {1, 5, 2}};
    for (const auto& f : faces) {
      ramp.faces.push_back({f[0], f[1], f[2], 1, 0});
      ramp.tfaces.push_back(f);
    }
    ramp.tverts = {{0, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 0}, {1, 0}};
    s.objects.push_back(ramp);
  }
  if (views) {
    const auto& c = demoviews::kMirrorCorners;
    auto v = [&c](int i) { return Vec3{c[i][0], c[i][1], c[i][2]}; };
    s.objects.push_back(MirrorQuad("mirror_01", {v(0), v(1), v(2), v(3)}));
  }
  // Placed models stand upright (the demo's model files are in engine axes):
  // the beam hangs from the first lamp; the door (a dynamic object of the
  // object list) stands in the doorway.
  const demolevel::PointLight warm = demolevel::PointLights()[0];
  s.objects.push_back(asewriter::Placed("static_lightbeam.msh", warm.position));
  s.objects.back().rotation = asewriter::kUpright;
  s.objects.push_back(asewriter::Placed("dynamic_door.msh", {0, 0, 0.5f * (kDoorZ0 + kDoorZ1)}));
  s.objects.back().rotation = asewriter::kUpright;
  asewriter::Light sun;
  sun.name = "\"sun\"";
  sun.type = 'D';
  sun.position = kSunFrom;
  sun.target = {0, 0, 0};
  sun.attenuation = false;
  sun.intensity = kSunIntensity;
  s.lights.push_back(sun);
  asewriter::Light sky = sun;
  sky.name = "\"sky\"";
  sky.position = kSkyFrom;
  sky.intensity = kSkyIntensity;
  sky.shadows = false;
  s.lights.push_back(sky);
  int n = 0;
  for (const demolevel::PointLight& l : demolevel::PointLights()) {
    asewriter::Light lamp;
    lamp.name = "\"lamp" + std::to_string(++n) + "\"";
    lamp.position = l.position;
    lamp.colour = l.colour;
    lamp.nearDist = l.nearDistance;
    lamp.farDist = l.farDistance;
    lamp.shadows = true;
    s.lights.push_back(lamp);
  }
  return s;
}

}  // namespace demoscene
