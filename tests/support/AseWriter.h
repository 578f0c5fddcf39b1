// Writer of scene exports (".ase" text) in the exporter's line layout that
// the level compiler reads: positional lines, numeric vertex, face and
// normal rows. Header-only; shared by the compiler tests, the fuzz seeds,
// the benchmarks and the demo content tools. Positions are given in engine
// coordinates and written in the export's (an engine point (x, y, z) is the
// export point (-x, -z, y)).
#pragma once

#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace asewriter {

using Vec3 = std::array<float, 3>;

struct Material {
  Material() = default;
  Material(std::string n, std::string b) : name(std::move(n)), bitmap(std::move(b)) {}
  std::string name;
  std::string bitmap;  // empty: no diffuse map (no slot)
  bool twoSided = false;
  int selfIllum = -1;  // -1: no line
  bool opacity = false;
  std::vector<Material> subs;
};

struct Light {
  std::string name = "\"omni01\"";
  char type = 'O';  // 'O' omni, 'D' directional, 'T' target spot
  bool shadows = true;
  int use = 1;
  Vec3 colour = {1, 1, 1};
  float intensity = 1;
  float hotspot = 43, falloff = 45;  // degrees
  bool attenuation = true;
  float nearDist = 0, farDist = 500;
  Vec3 position = {0, 0, 0};  // engine coordinates
  Vec3 target = {0, 0, 0};    // spots and directional lights
  bool writeTarget = true;
};

struct Face {
  int a, b, c;
  int material = 0, sub = 0;
};

struct Object {
  std::string name = "\"box\"";
  std::vector<Vec3> vertices;  // engine coordinates
  std::vector<Face> faces;
  std::vector<std::array<float, 2>> tverts;  // (u, v) as exported (the compiler flips v)
  std::vector<std::array<int, 3>> tfaces;
  Vec3 translation = {0, 0, 0};  // engine coordinates
  // Rotation rows of the transform, in export coordinates. A placed model
  // whose file is in engine axes stands upright with kUpright.
  std::array<Vec3, 3> rotation = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  bool placedModel = false;      // static meshes and dynamic objects: no mesh
  bool writeNormals = true;
};

struct Scene {
  bool ambientLine = true;
  Vec3 ambient = {0.1f, 0.1f, 0.1f};
  std::vector<Material> materials;
  std::vector<Light> lights;
  std::vector<Object> objects;
};

inline Vec3 ToExport(const Vec3& e) { return {-e[0], -e[2], e[1]}; }

inline void Line(std::string& s, int tabs, const char* format, ...) __attribute__((format(printf, 3, 4)));
inline void Line(std::string& s, int tabs, const char* format, ...) {
  char text[1200];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  s.append(size_t(tabs), '\t');
  s += text;
  s += '\n';
}

// The rotation that makes the compiler's world matrix of a placed model a
// plain translation (for model files in engine axes).
constexpr std::array<Vec3, 3> kUpright = {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};

inline void Transform(std::string& s, int tabs, const Vec3& translation,
                      const std::array<Vec3, 3>& rotation = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}) {
  const Vec3 t = ToExport(translation);
  Line(s, tabs, "*CONTROL_POS_TRACK {");
  Line(s, tabs + 1, "*ROWS");
  for (const Vec3& r : rotation) Line(s, tabs + 1, "%.4f\t%.4f\t%.4f", r[0], r[1], r[2]);
  Line(s, tabs + 1, "%.4f\t%.4f\t%.4f", t[0], t[1], t[2]);
  Line(s, tabs, "}");
}

inline void WriteMaterialBody(std::string& s, int tabs, const Material& m) {
  Line(s, tabs, "*MATERIAL_NAME \"%s\"", m.name.c_str());
  if (!m.subs.empty()) {
    Line(s, tabs, "*MATERIAL_CLASS \"Multi/Sub-Object\"");
    Line(s, tabs, "*NUMSUBMTLS %d", int(m.subs.size()));
    for (size_t i = 0; i < m.subs.size(); ++i) {
      Line(s, tabs, "*SUBMATERIAL %d {", int(i));
      WriteMaterialBody(s, tabs + 1, m.subs[i]);
      Line(s, tabs, "}");
    }
    return;
  }
  Line(s, tabs, "*MATERIAL_CLASS \"Standard\"");
  if (m.twoSided) Line(s, tabs, "*MATERIAL_TWOSIDED 1");
  if (m.selfIllum >= 0) Line(s, tabs, "*SELF_ILLUM %d", m.selfIllum);
  if (m.bitmap.empty()) {
    Line(s, tabs, "*MATERIAL_SHADING Blinn");
    return;
  }
  Line(s, tabs, "*MAP_DIFFUSE {");
  Line(s, tabs + 1, "*BITMAP \"C:\\%s\"", m.bitmap.c_str());
  Line(s, tabs, "}");
  if (m.opacity) {
    Line(s, tabs, "*MAP_OPACITY {");
    for (int i = 0; i < 4; ++i) Line(s, tabs + 1, "*MAP_SUBNO %d", i);
    Line(s, tabs + 1, "*BITMAP \"C:\\%s\"", m.bitmap.c_str());
    Line(s, tabs, "}");
  }
}

inline std::string Write(const Scene& scene) {
  std::string s;
  Line(s, 0, "*3DSMAX_ASCIIEXPORT\t200");
  Line(s, 0, "*SCENE {");
  Line(s, 1, "*SCENE_FILENAME \"scene.max\"");
  Line(s, 1, "*SCENE_FIRSTFRAME 0");
  Line(s, 1, "*SCENE_LASTFRAME 100");
  Line(s, 1, "*SCENE_FRAMESPEED 30");
  Line(s, 1, "*SCENE_TICKSPERFRAME 160");
  if (scene.ambientLine)
    Line(s, 1, "*SCENE_AMBIENT_STATIC %.4f\t%.4f\t%.4f", scene.ambient[0], scene.ambient[1], scene.ambient[2]);
  else
    Line(s, 1, "*SCENE_BACKGROUND_STATIC 0.0000\t0.0000\t0.0000");
  Line(s, 0, "}");
  Line(s, 0, "*MATERIAL_LIST {");
  Line(s, 1, "*MATERIAL_COUNT %d", int(scene.materials.size()));
  for (size_t i = 0; i < scene.materials.size(); ++i) {
    Line(s, 1, "*MATERIAL %d {", int(i));
    WriteMaterialBody(s, 2, scene.materials[i]);
    Line(s, 1, "}");
  }
  Line(s, 0, "}");
  for (const Object& o : scene.objects) {
    Line(s, 0, "*GEOMOBJECT {");
    Line(s, 1, "*NODE_NAME %s", o.name.c_str());
    if (!o.placedModel) {
      Line(s, 1, "*MESH {");
      Line(s, 2, "*TIMEVALUE 0");
      Line(s, 2, "*MESH_NUMVERTEX %d", int(o.vertices.size()));
      Line(s, 2, "*MESH_NUMFACES %d", int(o.faces.size()));
      Line(s, 2, "*MESH_VERTEX_LIST {");
      for (size_t i = 0; i < o.vertices.size(); ++i) {
        const Vec3 v = ToExport(o.vertices[i]);
        Line(s, 3, "%d\t%.4f\t%.4f\t%.4f", int(i), v[0], v[1], v[2]);
      }
      Line(s, 2, "}");
      Line(s, 2, "*MESH_FACE_LIST {");
      for (size_t i = 0; i < o.faces.size(); ++i) {
        const Face& f = o.faces[i];
        Line(s, 3, "%d\t%d\t%d\t%d\t%d\t%d", int(i), f.a, f.b, f.c, f.material, f.sub);
      }
      Line(s, 2, "}");
      Line(s, 2, "*MESH_NUMTVERTEX %d", int(o.tverts.size()));
      if (!o.tverts.empty()) {
        Line(s, 2, "*MESH_TVERTLIST {");
        for (size_t i = 0; i < o.tverts.size(); ++i)
          Line(s, 3, "%d\t%.4f\t%.4f", int(i), o.tverts[i][0], o.tverts[i][1]);
        Line(s, 2, "}");
        Line(s, 2, "*MESH_NUMTVFACES %d", int(o.tfaces.size()));
        Line(s, 2, "*MESH_TFACELIST {");
        for (size_t i = 0; i < o.tfaces.size(); ++i)
          Line(s, 3, "%d\t%d\t%d\t%d", int(i), o.tfaces[i][0], o.tfaces[i][1], o.tfaces[i][2]);
        Line(s, 2, "}");
      }
      if (o.writeNormals) {
        Line(s, 2, "*MESH_NORMALS {");
        for (size_t i = 0; i < o.faces.size(); ++i) {
          const Face& f = o.faces[i];
          // The export-space normal of the face (its corners' cross product).
          const Vec3 a = ToExport(o.vertices[size_t(f.a)]), b = ToExport(o.vertices[size_t(f.b)]),
                     c = ToExport(o.vertices[size_t(f.c)]);
          const Vec3 e1 = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2 = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
          Vec3 n = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
          float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
          if (len > 0)
            for (float& x : n) x /= len;
          Line(s, 3, "*MESH_FACENORMAL %d\t%.4f\t%.4f\t%.4f", int(i), n[0], n[1], n[2]);
          for (int k = 0; k < 3; ++k) Line(s, 4, "%d\t%.4f\t%.4f\t%.4f", k, n[0], n[1], n[2]);
        }
        Line(s, 2, "}");
      }
      Line(s, 1, "}");
    }
    Transform(s, 1, o.translation, o.rotation);
    Line(s, 0, "}");
  }
  for (const Light& l : scene.lights) {
    Line(s, 0, "*LIGHTOBJECT {");
    Line(s, 1, "*NODE_NAME %s", l.name.c_str());
    Line(s, 1, "*LIGHT_TYPE %s", l.type == 'T' ? "Target" : l.type == 'D' ? "Directional" : "Omni");
    Line(s, 1, "*LIGHT_SHADOWS %s", l.shadows ? "Mapped" : "Off");
    Line(s, 1, "*LIGHT_USELIGHT %d", l.use);
    Line(s, 1, "*LIGHT_SETTINGS {");
    Line(s, 2, "*LIGHT_COLOR %.4f\t%.4f\t%.4f", l.colour[0], l.colour[1], l.colour[2]);
    Line(s, 2, "*LIGHT_INTENS %.4f", l.intensity);
    Line(s, 2, "*LIGHT_HOTSPOT %.4f", l.hotspot);
    Line(s, 2, "*LIGHT_FALLOFF %.4f", l.falloff);
    if (l.attenuation) {
      Line(s, 2, "*LIGHT_ATTNSTART %.4f", l.nearDist);
      Line(s, 2, "*LIGHT_ATTNEND %.4f", l.farDist);
    } else {
      Line(s, 2, "*LIGHT_TDIST 240.0000");
    }
    Line(s, 2, "*LIGHT_SPECULAR 1");
    Line(s, 1, "}");
    Transform(s, 1, l.position);
    if (l.type != 'O' && l.writeTarget) Transform(s, 1, l.target);
    Line(s, 0, "}");
  }
  return s;
}

// An axis-aligned rectangle as two triangles (corner order so that the face
// normal of each points along `normal`): corners in engine coordinates.
inline Object Quad(const std::string& name, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d,
                   int material = 0) {
  Object o;
  o.name = "\"" + name + "\"";
  o.vertices = {a, b, c, d};
  o.faces = {{0, 1, 2, material, 0}, {0, 2, 3, material, 0}};
  o.tverts = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  o.tfaces = {{0, 1, 2}, {0, 2, 3}};
  return o;
}

// A placed model (static mesh or dynamic object) at a position.
inline Object Placed(const std::string& name, const Vec3& position) {
  Object o;
  o.name = "\"" + name + "\"";
  o.placedModel = true;
  o.translation = position;
  return o;
}

}  // namespace asewriter

namespace asewriter {

// The small scene of the compiler tests: materials with a diffuse map, a
// scrolling name and submaterials; a floor of two triangles (one quad), a
// wall, a doubled and a degenerate triangle, a portal, a static mesh and a
// dynamic object; an omni light, a target spot, a fire, a smoke source, a
// dynamic light and an unused light.
inline Scene TinyScene() {
  Scene s;
  s.ambient = {0.1f, 0.1f, 0.1f};
  s.materials.push_back({"wall", "textures\\wall.bmp"});
  s.materials.push_back({"scroll_10_050_100", "textures\\water.bmp"});
  Material multi;
  multi.name = "multi";
  multi.subs.push_back({"floor", "textures\\floor.bmp"});
  multi.subs.push_back({"phong_metal", "textures\\metal.bmp"});
  s.materials.push_back(multi);
  s.objects.push_back(Quad("floor", {-200, 0, -200}, {200, 0, -200}, {200, 0, 200}, {-200, 0, 200}, 2));
  s.objects.push_back(Quad("wall", {-50, 0, 100}, {50, 0, 100}, {50, 100, 100}, {-50, 100, 100}, 0));
  Object doubled;
  doubled.name = "\"doubled\"";
  doubled.vertices = {{-150, 10, -150}, {-100, 10, -150}, {-100, 10, -100}};
  doubled.faces = {{0, 1, 2, 0, 0}, {0, 1, 2, 0, 0}};
  doubled.tverts = {{0, 0}, {1, 0}, {1, 1}};
  doubled.tfaces = {{0, 1, 2}, {0, 1, 2}};
  s.objects.push_back(doubled);
  Object degenerate = doubled;
  degenerate.name = "\"degenerate\"";
  degenerate.vertices = {{150, 10, 150}, {150, 10, 150}, {160, 10, 150}};
  degenerate.faces = {{0, 1, 2, 1, 0}};
  degenerate.tfaces = {{0, 1, 2}};
  s.objects.push_back(degenerate);
  Object portal = Quad("portal_01", {-50, 0, 0}, {50, 0, 0}, {50, 100, 0}, {-50, 100, 0}, -1);
  portal.tverts.clear();
  portal.tfaces.clear();
  s.objects.push_back(portal);
  s.objects.push_back(Placed("static_crate.msh", {-100, 0, 50}));
  s.objects.push_back(Placed("dynamic_door.msh", {100, 0, 100}));
  Light omni;
  omni.name = "\"omni01\"";
  omni.position = {0, 150, 0};
  omni.nearDist = 50;
  omni.farDist = 500;
  omni.colour = {1.0f, 0.5f, 0.0f};
  s.lights.push_back(omni);
  Light spot;
  spot.name = "\"spot01\"";
  spot.type = 'T';
  spot.position = {100, 200, 0};
  spot.target = {100, 0, 0};
  spot.hotspot = 40;
  spot.falloff = 60;
  spot.attenuation = false;
  s.lights.push_back(spot);
  Light fire;
  fire.name = "\"fire05\"";
  fire.position = {-100, 50, -100};
  fire.intensity = 2;
  fire.shadows = false;
  s.lights.push_back(fire);
  Light smoke = fire;
  smoke.name = "\"smoke_01\"";
  s.lights.push_back(smoke);
  Light dynamic = omni;
  dynamic.name = "\"dynamic_03_250\"";
  dynamic.position = {0, 50, 50};
  dynamic.farDist = 200;
  s.lights.push_back(dynamic);
  Light unused = omni;
  unused.name = "\"unused\"";
  unused.use = 0;
  s.lights.push_back(unused);
  return s;
}

}  // namespace asewriter
