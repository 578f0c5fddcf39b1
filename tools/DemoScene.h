// The demo level as a scene export (".ase") for the level compiler: the two
// rooms' floor tiles with their two materials, the wall between the rooms,
// the sun and the two lamps of the demo map, a portal in the wall, a mirror,
// a placed model and a dynamic object. `engine -mapcompile` turns it into a
// level map with baked light maps and the wall's shadows.
#pragma once

#include <string>

#include "../tests/support/AseWriter.h"
#include "DemoLevel.h"

namespace demoscene {

// tiles x tiles floor quads of 100 units per room (the demo map's layout).
inline asewriter::Scene DemoAse(int tiles = 5) {
  using asewriter::Vec3;
  asewriter::Scene s;
  // The map's stored ambient byte (16): the engine multiplies it by 4.
  s.ambient = {16.5f / 255.0f, 16.5f / 255.0f, 16.5f / 255.0f};
  s.materials.push_back({"floor", "textures/demo/floor.dds"});
  s.materials.push_back({"floor1", "textures/demo/floor1.dds"});
  s.materials.push_back({"collide_wall", "textures/demo/floor.dds"});
  const float size = 100.0f * float(tiles);
  for (int room = 0; room < 2; ++room) {
    asewriter::Object floor;
    floor.name = room == 0 ? "\"floor_room1\"" : "\"floor_room2\"";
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
  // The wall in the plane x = 0, facing the second room (+x).
  s.objects.push_back(asewriter::Quad("wall", {0, 0, 0}, {0, 0, size}, {0, 300, size}, {0, 300, 0}, 2));
  s.objects.push_back(asewriter::Quad("portal_door", {0, 0, 200}, {0, 0, 300}, {0, 200, 300}, {0, 200, 200}, -1));
  s.objects.push_back(asewriter::Quad("mirror_01", {-size + 1, 50, 200}, {-size + 1, 50, 300}, {-size + 1, 150, 300},
                                      {-size + 1, 150, 200}, -1));
  // Placed models stand upright (the demo's model files are in engine axes).
  s.objects.push_back(asewriter::Placed("static_crate.msh", {-200, 0, 150}));
  s.objects.back().rotation = asewriter::kUpright;
  s.objects.push_back(asewriter::Placed("dynamic_door.msh", {0, 0, 250}));
  s.objects.back().rotation = asewriter::kUpright;
  asewriter::Light sun;
  sun.name = "\"sun\"";
  sun.type = 'D';
  sun.position = {0, 1000, 0};
  sun.target = {0, 0, 0};
  sun.attenuation = false;
  sun.intensity = 0.25f;
  s.lights.push_back(sun);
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
